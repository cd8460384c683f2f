// Conversions between the host's wide text (UTF-16 on Windows, UTF-32 elsewhere) and UTF-8.
// Malformed input becomes U+FFFD, one per bad unit, so a conversion never fails.
#pragma once

#include <cstddef>
#include <string>

namespace hostlib {

std::wstring WideFromUtf8(const char *text, size_t length);
std::string Utf8FromWide(const wchar_t *text, size_t length);

}  // namespace hostlib
