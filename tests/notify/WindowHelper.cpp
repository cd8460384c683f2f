// A stand-in controller for the cross-process test: owns the controller's window and the
// notification block, and on message 1045 writes the block's text (up to its first zero)
// as UTF-8 to the output file. Usage: notify_window_helper OUTPUT READY; READY is written
// once the window exists. Exits 0 after one notification, 1 when none came in 30 s.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Platform.h"

namespace {

const wchar_t kTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0";
const uint32_t kBlockSize = 8192;

struct State {
  const char16_t *view;
  const char *outputPath;
  bool notified;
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

intptr_t OnMessage(void *context, uint32_t message, uintptr_t, intptr_t) {
  auto *state = static_cast<State *>(context);
  if (message != 1045)
    return 0;
  std::string text;
  for (uint32_t i = 0; i < kBlockSize / 2 && state->view[i] != 0; ++i)
    AppendUtf8(text, state->view[i]);
  WriteFile(state->outputPath, text);
  state->notified = true;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: notify_window_helper OUTPUT READY\n");
    return 2;
  }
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
  State state{static_cast<const char16_t *>(view), argv[1], false};
  platform::MessageWindow window;
  int status = 2;
  if (window.Create(kTitle, OnMessage, &state) && WriteFile(argv[2], "ready")) {
    for (int waited = 0; !state.notified && waited < 30000; waited += 100)
      window.PumpMessages(100);
    status = state.notified ? 0 : 1;
  } else {
    std::fprintf(stderr, "notify_window_helper: no window\n");
  }
  window.Destroy();
  os.UnmapView(view);
  os.CloseHandle(block);
  return status;
}
