// The host's own printf-style formatter for wide formats, with the Windows meaning of
// every directive on every platform (see host/Log.h).
#pragma once

#include <cstdarg>
#include <string>

namespace hostlib {

std::wstring FormatArgs(const wchar_t *format, va_list args);

}  // namespace hostlib
