// A stand-in controller window for the cross-process tests, with the controller's title.
//   notify_window_helper answer OUTPUT READY [HOST]   owns the notification block too;
//       keeps the block's text (up to its first zero) at each message 1045, and at message
//       kQuitMessage writes them, one a line as UTF-8, to OUTPUT and exits 0. With HOST (an
//       ASCII title), each 1045 first sends kAskBackMessage to that window and the line
//       ends with " " and its answer, or " none"
//   notify_window_helper silent READY          never handles a message, as a hung controller
// READY is written once the window exists. Either mode exits 1 after a minute at most.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "tests/notify/WindowHelper.h"

namespace {

const wchar_t kTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0";
const uint32_t kBlockSize = 8192;
const auto kPatience = std::chrono::seconds(60);

struct State {
  const char16_t *view;
  std::string received;  // one line per notification
  bool quit;
  std::wstring host;  // the window to ask back while handling 1045; empty for none
};

// Appends one UTF-16 unit (no surrogate pairs in the tests) as UTF-8.
void AppendUtf8(std::string &out, char16_t unit) {
  if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else if (unit < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  }
}

bool WriteFile(const char *path, const std::string &text) {
  std::string partial = std::string(path) + ".part";
  std::FILE *file = std::fopen(partial.c_str(), "wb");
  if (!file)
    return false;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  std::remove(path);
  return std::rename(partial.c_str(), path) == 0;
}

// Sends kAskBackMessage to the window titled host and gives its answer as text.
std::string AskBack(const std::wstring &host) {
  platform::Platform &os = platform::Native();
  platform::Window window = os.FindWindowByTitle(host.c_str());
  intptr_t answer = 0;
  if (!window || !os.SendMessageWithTimeout(window, notify_helper::kAskBackMessage, 0, 0,
                                            notify_helper::kAskBackTimeoutMs, &answer))
    return "none";
  return std::to_string(answer);
}

intptr_t OnMessage(void *context, uint32_t message, uintptr_t, intptr_t) {
  auto *state = static_cast<State *>(context);
  if (message == notify_helper::kQuitMessage) {
    state->quit = true;
    return 1;
  }
  if (message != 1045)
    return 0;
  for (uint32_t i = 0; i < kBlockSize / 2 && state->view[i] != 0; ++i)
    AppendUtf8(state->received, state->view[i]);
  if (!state->host.empty())
    state->received += " " + AskBack(state->host);
  state->received += '\n';
  return 0;
}

int Answer(const char *output, const char *ready, const char *host) {
  platform::Platform &os = platform::Native();
  platform::Handle block = os.CreateSharedBlock(L"QuendrixFace", kBlockSize);
  if (!block) {
    std::fprintf(stderr, "notify_window_helper: no block (%u)\n", os.LastError());
    return 2;
  }
  void *view = os.MapView(block, kBlockSize);
  if (!view) {
    std::fprintf(stderr, "notify_window_helper: no view (%u)\n", os.LastError());
    os.CloseHandle(block);
    return 2;
  }
  State state{static_cast<const char16_t *>(view), std::string(), false,
              std::wstring(host, host + std::strlen(host))};
  platform::MessageWindow window;
  int status = 2;
  if (window.Create(kTitle, OnMessage, &state) && WriteFile(ready, "ready")) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!state.quit && std::chrono::steady_clock::now() < deadline)
      window.PumpMessages(100);
    status = state.quit && WriteFile(output, state.received) ? 0 : 1;
  } else {
    std::fprintf(stderr, "notify_window_helper: no window\n");
  }
  window.Destroy();
  os.UnmapView(view);
  os.CloseHandle(block);
  return status;
}

int Silent(const char *ready) {
  platform::MessageWindow window;
  if (!window.Create(kTitle, nullptr, nullptr) || !WriteFile(ready, "ready")) {
    std::fprintf(stderr, "notify_window_helper: no window\n");
    return 2;
  }
  // Never pumps: messages wait until the test ends this process.
  std::this_thread::sleep_for(kPatience);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "answer") == 0)
    return Answer(argv[2], argv[3], argc == 5 ? argv[4] : "");
  if (argc == 3 && std::strcmp(argv[1], "silent") == 0)
    return Silent(argv[2]);
  std::fprintf(stderr, "usage: notify_window_helper answer OUTPUT READY [HOST] | silent READY\n");
  return 2;
}
