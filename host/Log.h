// The host's log. Formats are wide printf-style with the Windows meaning on every
// platform: %s takes a wide string, %hs an 8-bit one, %d/%u/%x 32-bit, %lld/%llu 64-bit.
// %n is never written through. Each call is one log line.
#pragma once

#include "HostExport.h"

HOST_EXPORT void Log(const wchar_t *format, ...);
HOST_EXPORT void AppWarning(const wchar_t *format, ...);
