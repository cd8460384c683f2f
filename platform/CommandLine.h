// The arguments this process was started with.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, as UTF-8: on Windows from the wide command line
// (GetCommandLineW split by CommandLineToArgvW), so that text beyond the ANSI code page
// survives; natively from /proc/self/cmdline. Empty when they cannot be read.
std::vector<std::string> ProcessArguments();

}  // namespace platform
