// The names and numbers the plugin and a controller both speak: the two shared blocks, the
// controller's window and its message. The plugin's side and the controller library both
// take them from here, so the two ends cannot drift apart.
#pragma once

#include <cstdint>

namespace protocol {

// The block the controller writes commands into and every source polls.
inline constexpr wchar_t kCommandBlockName[] = L"JXKudovane";
// The block the plugin writes "3|scene|source" into before it sends kNotifyMessage.
inline constexpr wchar_t kNotifyBlockName[] = L"QuendrixFace";
// Bytes of each block: its creator makes it this large, and every end maps this much.
inline constexpr uint32_t kBlockSize = 8192;
// Title of the controller's window, found by title alone.
inline constexpr wchar_t kControllerTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0";
// Longest command, in UTF-16 units, that the plugin reads whole; the rest is cut.
inline constexpr int kLongestCommand = 1023;
// Longest notification text the plugin writes, in characters, with no terminator.
inline constexpr int kLongestNotification = 127;
// WM_USER + 21: "read the notification block".
inline constexpr uint32_t kNotifyMessage = 1045;

}  // namespace protocol
