#include "platform/Session.h"

#include "platform/posix/Internal.h"

namespace platform {

std::string SessionName() {
  return posix::SessionName();
}

std::string SessionProblem() {
  return posix::SessionProblem();
}

}  // namespace platform
