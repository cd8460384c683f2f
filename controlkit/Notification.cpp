/*
 * Turns a notification's UTF-16 text into a struct, keeping the UTF-8 text even when its fields
 * are rejected.
 */
#include "controlkit/Notification.h"

#include <cstdio>
#include <vector>

#include "controlkit/Text.h"

namespace controlkit {

namespace {

void CopyText(const std::string &text, char (&out)[KUDOVANE_TEXT_SIZE]) {
  std::snprintf(out, sizeof out, "%s", text.c_str());
}

}  // namespace

kudovane_notification ParseNotification(const std::u16string &text) {
  kudovane_notification notification = {};
  const std::string utf8 = Utf16ToUtf8(text);
  CopyText(utf8, notification.text);
  std::vector<std::string> fields(1);
  for (char c : utf8) {
    // Comparing bytes suffices: every byte of a multi-byte UTF-8 character is 0x80 or above, so
    // none equals '|'.
    if (c == '|')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  // "3|a|b|" splits into four fields and is rejected.
  if (fields.size() != 3 || fields[0] != "3" || fields[1].empty() || fields[2].empty())
    return notification;
  notification.well_formed = 1;
  CopyText(fields[1], notification.scene);
  CopyText(fields[2], notification.source);
  return notification;
}

}  // namespace controlkit
