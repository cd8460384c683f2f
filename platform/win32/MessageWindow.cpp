// MessageWindow as a plain top-level window whose procedure hands every message at or
// above WM_USER to the handler; sent messages arrive while PumpMessages waits.
#include <windows.h>

#include "platform/Messages.h"

namespace platform {

namespace {

const wchar_t kClassName[] = L"KudovaneMessageWindow";

}  // namespace

struct MessageWindow::Impl {
  HWND window = NULL;
  Handler handler = nullptr;
  void *context = nullptr;
  int handled = 0;  // user messages handled so far

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *impl = reinterpret_cast<Impl *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!impl || message < WM_USER)
      return DefWindowProcW(window, message, wParam, lParam);
    ++impl->handled;
    return impl->handler ? impl->handler(impl->context, message, wParam, lParam) : 0;
  }
};

MessageWindow::MessageWindow() : impl_(nullptr) {}

MessageWindow::~MessageWindow() {
  Destroy();
}

bool MessageWindow::Create(const wchar_t *title, Handler handler, void *context) {
  // The window class, registered once per process.
  static const bool registered = [] {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = Impl::Procedure;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (impl_ || !registered)
    return false;
  Impl *impl = new Impl;
  impl->handler = handler;
  impl->context = context;
  // Hidden, and not message-only: FindWindowW must see it.
  impl->window = CreateWindowW(kClassName, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, GetModuleHandleW(NULL), impl);
  if (!impl->window) {
    delete impl;
    return false;
  }
  impl_ = impl;
  return true;
}

int MessageWindow::PumpMessages(int timeoutMs) {
  if (!impl_)
    return 0;
  int before = impl_->handled;
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
  while (true) {
    MSG message;
    // Sent messages are handled inside PeekMessage; posted ones are dispatched here.
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    ULONGLONG now = GetTickCount64();
    if (now >= deadline)
      break;
    MsgWaitForMultipleObjects(0, NULL, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
  return impl_->handled - before;
}

void MessageWindow::Destroy() {
  if (!impl_)
    return;
  DestroyWindow(impl_->window);
  delete impl_;
  impl_ = nullptr;
}

}  // namespace platform
