/*
 * Passes the public session name query on to the POSIX layer.
 */
#include "platform/Session.h"

#include "platform/posix/Internal.h"

namespace platform {

std::string SessionName() {
  return posix::SessionName();
}

}  // namespace platform
