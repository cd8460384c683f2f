/*
 * Hands command texts to controlkit for checking and words notifications for printing.
 */
#include "Blocks.h"

#include "controlkit/CommandText.h"

namespace tool {

const char kWindowTitleText[] = "QuendrixKudovane\xE6\x8E\xA7\xE5\x88\xB6\xE5\x8F\xB0";

bool CheckCommandText(const std::string &text, std::u16string *command, std::string *error) {
  return controlkit::CheckText(text, command, error);
}

std::string DescribeNotification(const kudovane_notification &notification) {
  // Text that is not well formed is quoted whole, and its scene and source are left unread.
  if (!notification.well_formed) {
    return "notified with unexpected text \"" + std::string(notification.text) +
           "\" (expected 3|SCENE|SOURCE)";
  }
  return "notified: scene " + std::string(notification.scene) + " source " + notification.source;
}

}  // namespace tool
