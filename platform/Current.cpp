/*
 * Keeps one replaceable Platform pointer, not owned here; while it is null, Current() gives
 * Native().
 */
#include "Platform.h"

namespace platform {

namespace {
Platform *installed = nullptr;
}

Platform &Current() {
  return installed ? *installed : Native();
}

Platform *SetCurrent(Platform *platform) {
  Platform *previous = installed;
  installed = platform;
  return previous;
}

}  // namespace platform
