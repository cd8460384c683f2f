/*
 * The session name is always empty on this platform.
 */
#include "platform/Session.h"

namespace platform {

std::string SessionName() {
  return std::string();
}

}  // namespace platform
