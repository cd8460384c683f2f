// Windows found by their title and the messages sent to them, and a window of our own that
// receives them.
#pragma once

#include <cstdint>

namespace platform {

// A window found by its title; nullptr for none.
typedef void *Window;

class Messages {
public:
  virtual ~Messages() = default;

  // FindWindowW(NULL, title).
  virtual Window FindWindowByTitle(const wchar_t *title) = 0;
  // SendMessageW: waits until the window's owner has handled the message.
  virtual intptr_t SendMessageTo(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
  // timeoutMs, result): true with the owner's answer in *result once handled within
  // timeoutMs. False with LastError kErrorTimeout after timeoutMs, or at once for an owner
  // already known not to answer; false with another error when the window is gone. While
  // it waits, messages sent to the calling thread's own windows are handled, as in
  // SendMessageTo, so an owner may send to them before it answers.
  virtual bool SendMessageWithTimeout(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                      uint32_t timeoutMs, intptr_t *result) = 0;
};

// A window with a title that receives messages, for controllers and tests. Handlers run
// on the thread that calls PumpMessages.
class MessageWindow {
public:
  typedef intptr_t (*Handler)(void *context, uint32_t message, uintptr_t wParam, intptr_t lParam);

  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow &) = delete;
  MessageWindow &operator=(const MessageWindow &) = delete;

  // Creates the window; false on failure.
  bool Create(const wchar_t *title, Handler handler, void *context);
  // Handles messages that arrive within timeoutMs; returns the number handled.
  int PumpMessages(int timeoutMs);
  void Destroy();

private:
  struct Impl;
  Impl *impl_;
};

}  // namespace platform
