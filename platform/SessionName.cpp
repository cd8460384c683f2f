// The rule for session names, the same on every system.
#include "platform/Session.h"

namespace platform {

bool IsPlainSessionName(const std::string &name) {
  if (name.empty() || name.size() > kLongestSessionName || name == "." || name == "..")
    return false;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-';
    if (!plain)
      return false;
  }
  return true;
}

}  // namespace platform
