// The notification the plugin writes before it sends its message: "3|SCENE|SOURCE".
#pragma once

#include <string>

#include "controlkit/kudovane_control.h"

namespace controlkit {

// The text as it came, and its two identifiers when it is well formed.
kudovane_notification ParseNotification(const std::u16string &text);

}  // namespace controlkit
