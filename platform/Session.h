// The session that the POSIX stand-in's named blocks and windows live in, so that hosts and
// controllers of different runs never meet.
#pragma once

#include <string>

namespace platform {

// The longest session name taken.
constexpr size_t kLongestSessionName = 64;

// Whether name is one plain name: 1 to kLongestSessionName letters, digits, '-', '_' and
// '.', other than "." and "..".
bool IsPlainSessionName(const std::string &name);

// Natively KUDOVANE_SESSION, or "default" when it is unset or empty; empty when it is no
// plain name, and then no named block or window can be made or found. Empty on Windows,
// whose names are the desktop session's.
std::string SessionName();

// Natively, a sentence telling why KUDOVANE_SESSION is refused; empty when it is taken, and
// always on Windows.
std::string SessionProblem();

}  // namespace platform
