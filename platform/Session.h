// The session that the POSIX stand-in's named blocks and windows live in, so that hosts and
// controllers of different runs never meet.
#pragma once

#include <string>

namespace platform {

// Natively KUDOVANE_SESSION (default "default") with every byte outside [A-Za-z0-9._-] made
// '_'; empty on Windows, whose names are the desktop session's.
std::string SessionName();

}  // namespace platform
