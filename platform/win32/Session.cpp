#include "platform/Session.h"

namespace platform {

std::string SessionName() {
  return std::string();
}

std::string SessionProblem() {
  return std::string();
}

}  // namespace platform
