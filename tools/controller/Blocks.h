// The shared blocks and window through which the controller and the plugin meet, and how
// the controller writes commands and reads notifications.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SharedMemory.h"

namespace tool {

// The command block: written by the controller, polled by the plugin.
extern const wchar_t kCommandBlockName[];
// The notification block: written by the plugin before it sends kNotifyMessage.
extern const wchar_t kNotificationBlockName[];
// The controller window's title, by which the plugin finds it.
extern const wchar_t kWindowTitle[];
// The same title in UTF-8, for messages.
extern const char kWindowTitleText[];
// The window message that announces a notification.
constexpr uint32_t kNotifyMessage = 1045;
// Size of each block.
constexpr uint32_t kBlockBytes = 8192;
// Longest command, in UTF-16 units, that fits a block with its terminator.
constexpr size_t kLongestCommand = kBlockBytes / 2 - 1;
// Longest command the plugin reads whole.
constexpr size_t kPluginReadLimit = 1023;

// A named block created (or opened) and mapped whole through the current platform; unmapped
// and closed on destruction.
class SharedBlock {
public:
  SharedBlock() = default;
  ~SharedBlock();
  SharedBlock(const SharedBlock &) = delete;
  SharedBlock &operator=(const SharedBlock &) = delete;

  // Creates or opens the block name of kBlockBytes and maps all of it; false with a message.
  bool Open(const wchar_t *name, std::string *error);
  // The mapped view as UTF-16 units; kBlockBytes / 2 of them.
  char16_t *Units() const { return static_cast<char16_t *>(view_); }
  size_t UnitCount() const { return kBlockBytes / 2; }

private:
  platform::Handle handle_ = nullptr;
  void *view_ = nullptr;
};

// Converts a command's UTF-8 text for the block: false with a message when it is empty,
// not UTF-8, holds a zero character or does not fit the block with its terminator.
bool CheckCommandText(const std::string &text, std::u16string *command, std::string *error);

// One store of a UTF-16 unit into a block.
struct UnitStore {
  size_t index;
  char16_t unit;
};
// The stores that put command and its terminator into a block, in order. The first unit
// is cleared first and written last: a poller that reads between two stores finds either
// no text or the whole new command, never the new id over the tail of the old command.
std::vector<UnitStore> CommandStores(const std::u16string &command);
// Writes command into view (at least command.size() + 1 units) in the order of CommandStores.
void WriteCommand(char16_t *view, const std::u16string &command);

// The text at the start of view up to the first zero unit, at most units long.
std::u16string ReadNotification(const char16_t *view, size_t units);
// The line printed for a notification text "3|SCENE|SOURCE": "notified: scene SCENE source
// SOURCE", or what is unexpected about it.
std::string DescribeNotification(const std::u16string &text);

}  // namespace tool
