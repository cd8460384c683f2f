#include "Blocks.h"

#include <atomic>

#include "platform/Platform.h"
#include "tools/controller/Text.h"

namespace tool {

const wchar_t kCommandBlockName[] = L"JXKudovane";
const wchar_t kNotificationBlockName[] = L"QuendrixFace";
const wchar_t kWindowTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0";
const char kWindowTitleText[] = "QuendrixKudovane\xE6\x8E\xA7\xE5\x88\xB6\xE5\x8F\xB0";

namespace {

// The block names are ASCII.
std::string Narrow(const wchar_t *name) {
  std::string text;
  for (; *name; ++name) {
    text.push_back(static_cast<char>(*name));
  }
  return text;
}

}  // namespace

SharedBlock::~SharedBlock() {
  if (view_) {
    platform::Current().UnmapView(view_);
  }
  if (handle_) {
    platform::Current().CloseHandle(handle_);
  }
}

bool SharedBlock::Open(const wchar_t *name, std::string *error) {
  platform::Platform &os = platform::Current();
  handle_ = os.CreateSharedBlock(name, kBlockBytes);
  if (!handle_) {
    *error = "could not create the shared block " + Narrow(name) + " (error " +
             std::to_string(os.LastError()) + ")";
    return false;
  }
  view_ = os.MapView(handle_, kBlockBytes);
  if (!view_) {
    *error = "could not map " + std::to_string(kBlockBytes) + " bytes of the shared block " + Narrow(name) +
             " (error " + std::to_string(os.LastError()) + "); does it exist with fewer bytes?";
    return false;
  }
  return true;
}

bool CheckCommandText(const std::string &text, std::u16string *command, std::string *error) {
  if (text.empty()) {
    *error = "the command is empty";
    return false;
  }
  if (!Utf8ToUtf16(text, command)) {
    *error = "the command is not valid UTF-8";
    return false;
  }
  if (command->find(u'\0') != std::u16string::npos) {
    *error = "the command holds a zero character";
    return false;
  }
  if (command->size() > kLongestCommand) {
    *error = "the command has " + std::to_string(command->size()) + " UTF-16 characters; the block holds " +
             std::to_string(kLongestCommand);
    return false;
  }
  return true;
}

std::vector<UnitStore> CommandStores(const std::u16string &command) {
  std::vector<UnitStore> stores;
  stores.push_back({0, u'\0'});
  for (size_t i = 1; i < command.size(); ++i) {
    stores.push_back({i, command[i]});
  }
  stores.push_back({command.size(), u'\0'});
  stores.push_back({0, command[0]});
  return stores;
}

void WriteCommand(char16_t *view, const std::u16string &command) {
  // Another process reads the block at any moment: every store happens, in this order.
  volatile char16_t *units = view;
  for (const UnitStore &store : CommandStores(command)) {
    units[store.index] = store.unit;
    std::atomic_thread_fence(std::memory_order_release);
  }
}

std::u16string ReadNotification(const char16_t *view, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units && view[i] != u'\0'; ++i) {
    text.push_back(view[i]);
  }
  return text;
}

std::string DescribeNotification(const std::u16string &text) {
  const std::string utf8 = Utf16ToUtf8(text);
  std::vector<std::string> fields(1);
  for (char c : utf8) {
    if (c == '|') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  if (fields.size() != 3 || fields[0] != "3" || fields[1].empty() || fields[2].empty()) {
    return "notified with unexpected text \"" + utf8 + "\" (expected 3|SCENE|SOURCE)";
  }
  return "notified: scene " + fields[1] + " source " + fields[2];
}

}  // namespace tool
