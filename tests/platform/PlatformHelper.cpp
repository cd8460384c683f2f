// The other process of the platform tests:
//   platform_helper block NAME SIZE READYFILE   owns the block NAME (see Helper.h)
//   platform_helper window SUFFIX READYFILE [BACKSUFFIX]
//                                               owns a window titled kWindowTitle + SUFFIX
//   platform_helper args OUTFILE ARG...         writes each ARG on a line of OUTFILE
// READYFILE receives the helper's process id once it is ready. Exit code 0 on success.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "tests/platform/Helper.h"

namespace {

std::wstring Widen(const char *text) {
  return std::wstring(text, text + strlen(text));
}

// Writes text to path through a temporary file, so a reader never sees half of it.
bool WriteFileWhole(const std::string &path, const std::string &text) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    if (!out)
      return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

bool WriteReady(const char *path) {
  return WriteFileWhole(path, std::to_string(platform::Current().ProcessId()));
}

int OwnBlock(const char *name, uint32_t size, const char *ready) {
  platform::Platform &os = platform::Current();
  platform::Handle block = os.CreateSharedBlock(Widen(name).c_str(), size);
  if (!block)
    return 1;
  auto *view = static_cast<char *>(os.MapView(block, size));
  if (!view)
    return 1;
  memcpy(view, helper::kHelperText, sizeof(helper::kHelperText));
  if (!WriteReady(ready))
    return 1;
  int code = 3;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(helper::kPatienceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (memcmp(view + helper::kReplyOffset, helper::kTestText, sizeof(helper::kTestText)) == 0) {
      code = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  os.UnmapView(view);
  os.CloseHandle(block);
  return code;
}

struct WindowState {
  bool quit = false;
  std::wstring back;  // the title to ask back before answering; empty for none
};

// What the window titled back answers to kAskBackMessage with these parameters.
intptr_t AskBack(const std::wstring &back, uintptr_t wParam, intptr_t lParam) {
  platform::Platform &os = platform::Current();
  platform::Window window = os.FindWindowByTitle(back.c_str());
  intptr_t answer = 0;
  if (!window || !os.SendMessageWithTimeout(window, helper::kAskBackMessage, wParam, lParam,
                                            helper::kPatienceMs, &answer))
    return 0;
  return answer;
}

intptr_t HandleMessage(void *context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto *state = static_cast<WindowState *>(context);
  if (message == helper::kQuitMessage) {
    state->quit = true;
    return 1;
  }
  if (message != helper::kAskMessage)
    return 0;
  if (!state->back.empty())
    return AskBack(state->back, wParam, lParam);
  // The delay shows that the sender waits for the answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return helper::Answer(wParam, lParam);
}

int OwnWindow(const char *suffix, const char *ready, const char *backSuffix) {
  std::wstring title = std::wstring(helper::kWindowTitle) + Widen(suffix);
  WindowState state;
  if (backSuffix)
    state.back = std::wstring(helper::kWindowTitle) + Widen(backSuffix);
  platform::MessageWindow window;
  if (!window.Create(title.c_str(), HandleMessage, &state))
    return 1;
  if (!WriteReady(ready))
    return 1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(helper::kPatienceMs);
  while (!state.quit && std::chrono::steady_clock::now() < deadline)
    window.PumpMessages(20);
  window.Destroy();
  return state.quit ? 0 : 3;
}

int WriteArguments(int count, char **arguments, const char *out) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::string(arguments[i]) + "\n";
  return WriteFileWhole(out, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && strcmp(argv[1], "block") == 0)
    return OwnBlock(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)), argv[4]);
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "window") == 0)
    return OwnWindow(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  if (argc >= 3 && strcmp(argv[1], "args") == 0)
    return WriteArguments(argc - 3, argv + 3, argv[2]);
  return 2;
}
