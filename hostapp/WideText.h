// UTF-8 text of files and the command line to and from the host's wide text.
#pragma once

#include <string>

namespace hostapp {

std::wstring WideFromUtf8(const std::string &utf8);
std::string Utf8FromWide(const wchar_t *wide);

}  // namespace hostapp
