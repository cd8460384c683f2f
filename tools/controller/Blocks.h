// What the controller tells of the blocks and window through which it meets the plugin:
// their names for its lines, checking a command's text, and describing a notification.
#pragma once

#include <string>

#include "kudovane_control.h"

namespace tool {

// The controller window's title in UTF-8, for messages.
extern const char kWindowTitleText[];
// Longest command the plugin reads whole.
constexpr size_t kPluginReadLimit = 1023;

// Checks a command's UTF-8 text for the block: false with a message when it is empty, not
// UTF-8, holds a zero character or does not fit the block with its terminator; else its
// UTF-16 form in *command.
bool CheckCommandText(const std::string &text, std::u16string *command, std::string *error);

// The line printed for a notification: "notified: scene SCENE source SOURCE", or what is
// unexpected about it.
std::string DescribeNotification(const kudovane_notification &notification);

}  // namespace tool
