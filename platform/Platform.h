// The operating-system boundary: one interface per concern, assembled into the Platform
// that every call goes through. The current Platform is the real backend unless a test
// installed a fake; each call is documented where its concern declares it.
#pragma once

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Launch.h"
#include "platform/Messages.h"
#include "platform/SharedMemory.h"
#include "platform/System.h"

namespace platform {

class Platform : public SharedMemory,
                 public Messages,
                 public Launch,
                 public System,
                 public Errors,
                 public Files {
public:
  ~Platform() override = default;
};

// The platform calls go to: the real backend unless a test installed another.
Platform &Current();
// Installs platform (nullptr restores the real backend); returns the one it replaces.
Platform *SetCurrent(Platform *platform);
// The real backend of this build (Win32 or the POSIX stand-in).
Platform &Native();

}  // namespace platform
