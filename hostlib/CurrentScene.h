// Shared inside the host library between the API and the stand-in scenes.
#pragma once

#include "host/API.h"

namespace hostlib {

// Clears the current scene if it is scene, so that API->GetScene never returns a dead one.
void ForgetScene(const Scene *scene);

}  // namespace hostlib
