// The controller's window and the notification block the plugin writes before each message.
#include <algorithm>
#include <chrono>

#include "controlkit/Controller.h"
#include "controlkit/Notification.h"
#include "controller/Protocol.h"

namespace controlkit {

namespace {

const wchar_t *const kNotificationBlockName = protocol::kNotifyBlockName;
const wchar_t *const kWindowTitle = protocol::kControllerTitle;
using protocol::kNotifyMessage;
// The plugin writes at most this many UTF-16 units, and no terminator.
const size_t kLongestNotification = protocol::kLongestNotification;
// Longest single wait for messages, after which arrived notifications are looked at.
const int kPumpSliceMs = 10;
// Invalid window handle: what creating a window gives under Wine without a display, unless
// the prefix's graphics driver is the null one.
const uint32_t kErrorInvalidWindowHandle = 1400;

// Why the window could not be made, with the cure where the system error has a known one.
std::string WindowError() {
  const bool noDisplayDriver = platform::Current().LastError() == kErrorInvalidWindowHandle;
  std::string message =
      "could not create the window \"QuendrixKudovane\xE6\x8E\xA7\xE5\x88\xB6\xE5\x8F\xB0\"" + SystemError();
  if (noDisplayDriver)
    message +=
        "; under Wine without a display, give the prefix the null graphics driver: wine reg add "
        "'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f, then restart its server: wineserver -k";
  return message;
}

// The window's handler: takes the notification the plugin has just written.
intptr_t OnMessage(void *context, uint32_t message, uintptr_t, intptr_t) {
  if (message != kNotifyMessage)
    return 0;
  kudovane_controller &controller = *static_cast<kudovane_controller *>(context);
  volatile char16_t *units = controller.notification.Units();
  const std::u16string text = ReadText(units, kLongestNotification);
  controller.arrived.push_back(ParseNotification(text));
  // The plugin writes no terminator: clear what was read so that a shorter next text stands alone.
  for (size_t i = 0; i < text.size(); ++i)
    units[i] = u'\0';
  return 0;
}

}  // namespace

}  // namespace controlkit

using namespace controlkit;

extern "C" {

kudovane_result kudovane_open_window(kudovane_controller *controller) {
  if (!controller)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_open_window: no controller");
  if (controller->windowOpen)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_open_window: the window is open already");
  if (platform::Current().FindWindowByTitle(kWindowTitle))
    return Fail(
        KUDOVANE_WINDOW_TAKEN,
        "another controller's window \"QuendrixKudovane\xE6\x8E\xA7\xE5\x88\xB6\xE5\x8F\xB0\" is open");
  // The plugin maps 8192 bytes of the block, which it can only when it exists that large.
  if (!controller->notification.IsOpen() &&
      !controller->notification.Open(kNotificationBlockName, "QuendrixFace"))
    return KUDOVANE_SYSTEM_ERROR;
  // A block that already existed may still hold an older notification.
  volatile char16_t *units = controller->notification.Units();
  for (size_t i = 0; i < kBlockUnits; ++i)
    units[i] = u'\0';
  if (!controller->window.Create(kWindowTitle, &OnMessage, controller))
    return Fail(KUDOVANE_SYSTEM_ERROR, WindowError());
  controller->windowOpen = true;
  return KUDOVANE_OK;
}

kudovane_result kudovane_wait(kudovane_controller *controller, int timeout_ms,
                              kudovane_notification *notification) {
  if (!controller || !notification)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_wait: no controller or no place for the notification");
  if (!controller->windowOpen)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_wait: the window is not open (kudovane_open_window)");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  controller->window.PumpMessages(0);
  while (controller->arrived.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    if (left <= 0)
      return KUDOVANE_TIMEOUT;
    controller->window.PumpMessages(static_cast<int>(std::min<long long>(left, kPumpSliceMs)));
  }
  *notification = controller->arrived.front();
  controller->arrived.pop_front();
  return KUDOVANE_OK;
}

}  // extern "C"
