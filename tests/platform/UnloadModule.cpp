// A module that uses every piece of the platform's process-wide state once, so that a test
// can unload it and look for what it left behind.
#include <string>

#include "platform/Platform.h"

namespace {

const uint32_t kAskMessage = 0x0401;
const intptr_t kAnswer = 7;

intptr_t Answer(void *, uint32_t, uintptr_t, intptr_t) {
  return kAnswer;
}

// A block created, mapped, unmapped and closed.
bool UseABlock(platform::Platform &os, const wchar_t *name) {
  platform::Handle block = os.CreateSharedBlock(name, 64);
  if (!block)
    return false;
  void *view = os.MapView(block, 64);
  if (view)
    os.UnmapView(view);
  os.CloseHandle(block);
  return view != nullptr;
}

// A window of this module, found by its title and sent a message.
bool UseAWindow(platform::Platform &os, const wchar_t *title) {
  platform::MessageWindow window;
  if (!window.Create(title, Answer, nullptr))
    return false;
  platform::Window found = os.FindWindowByTitle(title);
  return found && os.SendMessageTo(found, kAskMessage, 0, 0) == kAnswer;
}

}  // namespace

// Names made from name, which the caller owns; true when every call did its work.
extern "C" __attribute__((visibility("default"))) bool UseThePlatform(const wchar_t *name) {
  platform::Platform &os = platform::Current();
  std::wstring title = std::wstring(name) + L"-window";
  return UseABlock(os, name) && UseAWindow(os, title.c_str());
}
