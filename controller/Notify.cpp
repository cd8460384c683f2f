#include "controller/Notify.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "controller/Protocol.h"
#include "platform/Platform.h"

namespace {

using protocol::kControllerTitle;
using protocol::kNotifyBlockName;
using protocol::kNotifyMessage;
// Size requested when this module creates the block: large enough for the view it maps.
const uint32_t kNotifyBlockSize = protocol::kBlockSize;
// Size of the view mapped over the block.
const uint32_t kNotifyViewSize = protocol::kBlockSize;
// How long the host waits for the controller's window to handle kNotifyMessage: a busy or
// hung controller must not hold the broadcast.
const uint32_t kAnswerTimeoutMs = 1000;
// The controller program, relative to the host's current directory.
const char kControllerProgram[] = "plugins\\ZorbanuKudovane\\Kudovane.exe";
// Buffer sizes of the notification text (8-bit and widened) and of the launch parameters.
const int kNotifyTextSize = protocol::kLongestNotification + 1;
const int kParametersSize = 1024;
// Requests closer together than this many seconds are dropped.
const int32_t kThrottleSeconds = 2;

// Any host thread may notify (two sources' scenes starting at once): the state below, and
// the block's text, are used under it.
std::mutex notifyMutex;
// The notification block's mapping, opened on first use; nullptr until then.
platform::Handle notifyMapping = nullptr;
// The view mapped over notifyMapping; nullptr until mapped.
void *notifyView = nullptr;
// Clock reading (whole seconds, 32 bits) of the last request, dropped or not.
int32_t lastNotifyTime = 0;

// A UTF-8 copy of a host String, given back to MainAllocator when it goes.
class Utf8Copy {
public:
  explicit Utf8Copy(const String &text) : text_(text.CreateUTF8String()) {}
  ~Utf8Copy() { Free(text_); }
  Utf8Copy(const Utf8Copy &) = delete;
  Utf8Copy &operator=(const Utf8Copy &) = delete;

  // The copy, or nullptr when it could not be made.
  const char *Get() const { return text_; }

private:
  char *text_;
};

// Prints a line with one %d to standard output through the C runtime's wide printf;
// natively the line goes out as UTF-8 so that stdout keeps its byte orientation.
void PrintLine(const wchar_t *format, int value) {
#if defined(_WIN32)
  wprintf(format, value);
#else
  wchar_t wide[256];
  if (swprintf(wide, sizeof(wide) / sizeof(wide[0]), format, value) < 0)
    return;
  char utf8[sizeof(wide) / sizeof(wide[0]) * 4];
  size_t length = 0;
  for (const wchar_t *unit = wide; *unit; ++unit) {
    uint32_t code = static_cast<uint32_t>(*unit);
    if (code < 0x80) {
      utf8[length++] = static_cast<char>(code);
    } else if (code < 0x800) {
      utf8[length++] = static_cast<char>(0xC0 | (code >> 6));
      utf8[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      utf8[length++] = static_cast<char>(0xE0 | (code >> 12));
      utf8[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8[length++] = static_cast<char>(0xF0 | (code >> 18));
      utf8[length++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      utf8[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8[length++] = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  utf8[length] = '\0';
  fputs(utf8, stdout);
#endif
  fflush(stdout);
}

// Records the request's time and tells whether it comes too soon after the previous one.
bool ThrottleRequest() {
  int32_t now = static_cast<int32_t>(platform::Current().Time64());
  // Wrapping 32-bit difference, as the clock is kept in 32 bits.
  int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lastNotifyTime));
  lastNotifyTime = now;
  return elapsed < kThrottleSeconds;
}

// True when the command line must quote text to keep it one argument.
bool NeedsQuotes(const char *text) {
  if (*text == '\0')
    return true;
  return std::strpbrk(text, " \t\"") != nullptr;
}

// Writes text into out (capacity bytes) as one command-line argument: unchanged when it
// holds no blank or quote, else quoted so that CommandLineToArgvW gives it back whole.
// False when it does not fit.
bool FormatArgument(const char *text, char *out, size_t capacity) {
  if (!NeedsQuotes(text)) {
    size_t length = std::strlen(text);
    if (length + 1 > capacity)
      return false;
    std::memcpy(out, text, length + 1);
    return true;
  }
  size_t used = 0;
  // Appends count copies of c; false when out would overflow (a terminator stays possible).
  auto put = [&](char c, size_t count) {
    if (used + count + 1 > capacity)
      return false;
    std::memset(out + used, c, count);
    used += count;
    return true;
  };
  if (!put('"', 1))
    return false;
  for (const char *at = text;; ++at) {
    size_t backslashes = 0;
    while (*at == '\\') {
      ++backslashes;
      ++at;
    }
    if (*at == '\0') {
      // Backslashes before the closing quote are doubled so it stays a quote.
      if (!put('\\', backslashes * 2))
        return false;
      break;
    }
    if (*at == '"') {
      // Backslashes before a quote are doubled, and the quote itself escaped.
      if (!put('\\', backslashes * 2 + 1) || !put('"', 1))
        return false;
      continue;
    }
    if (!put('\\', backslashes) || !put(*at, 1))
      return false;
  }
  if (!put('"', 1))
    return false;
  out[used] = '\0';
  return true;
}

// Opens the notification block and its view if not yet done. On failure prints why and
// returns false; a view failure also closes the mapping so that the next call starts again.
bool OpenNotifyBlock() {
  platform::Platform &os = platform::Current();
  if (!notifyMapping) {
    notifyMapping = os.CreateSharedBlock(kNotifyBlockName, kNotifyBlockSize);
    if (!notifyMapping) {
      PrintLine(L"Could not create file mapping object (%d).\n", static_cast<int>(os.LastError()));
      return false;
    }
  }
  if (!notifyView) {
    notifyView = os.MapView(notifyMapping, kNotifyViewSize);
    if (!notifyView) {
      PrintLine(L"Could not map view of file (%d).\n", static_cast<int>(os.LastError()));
      os.CloseHandle(notifyMapping);
      notifyMapping = nullptr;
      return false;
    }
  }
  return true;
}

// Sends kNotifyMessage and waits at most kAnswerTimeoutMs for the window to handle it; a
// window that does not answer (or is gone) gets one log line, and the notification counts
// as sent either way.
void SendNotifyMessage(platform::Window window) {
  platform::Platform &os = platform::Current();
  intptr_t answer = 0;
  if (os.SendMessageWithTimeout(window, kNotifyMessage, 0, 0, kAnswerTimeoutMs, &answer))
    return;
  Log(L"NotifyController: the controller did not answer within %u ms (error %u), carrying on",
      static_cast<unsigned>(kAnswerTimeoutMs), static_cast<unsigned>(os.LastError()));
}

// Writes "3|scene|source" into the notification block and sends message 1045 to the window.
int NotifyWindow(platform::Window window, const char *scene, const char *source) {
  char text[kNotifyTextSize];
  int length = std::snprintf(text, sizeof(text), "%s|%s|%s", "3", scene, source);
  if (length < 0 || length >= kNotifyTextSize) {
    Log(L"NotifyController: identifiers too long, controller not notified");
    return -1;
  }
  if (!OpenNotifyBlock())
    return 0;
  platform::Platform &os = platform::Current();
  // The identifiers are the host's UTF-8 copies, so the text is widened from UTF-8.
  char16_t wide[kNotifyTextSize];
  int units = os.Utf8ToUtf16(text, wide, kNotifyTextSize);
  if (units <= 0) {
    Log(L"NotifyController: identifiers could not be converted, controller not notified");
    return -1;
  }
  // The characters only: the controller reads up to its own end of text.
  std::memcpy(notifyView, wide, static_cast<size_t>(units - 1) * sizeof(char16_t));
  SendNotifyMessage(window);
  return 0;
}

// Starts the controller with "3 pid scene source 2" on its command line, passed on as the
// UTF-8 text it is so that the controller receives the identifiers as they stand.
int LaunchController(const char *scene, const char *source) {
  char sceneArgument[kParametersSize];
  char sourceArgument[kParametersSize];
  if (!FormatArgument(scene, sceneArgument, sizeof(sceneArgument)) ||
      !FormatArgument(source, sourceArgument, sizeof(sourceArgument))) {
    Log(L"NotifyController: identifiers too long, controller not launched");
    return -1;
  }
  platform::Platform &os = platform::Current();
  char parameters[kParametersSize];
  int length = std::snprintf(parameters, sizeof(parameters), "%s %d %s %s %d", "3",
                             static_cast<int>(os.ProcessId()), sceneArgument, sourceArgument, 2);
  if (length < 0 || length >= kParametersSize) {
    Log(L"NotifyController: identifiers too long, controller not launched");
    return -1;
  }
  intptr_t result = os.ShellExecute("open", kControllerProgram, parameters, nullptr, platform::kShowWindow);
  if (result > 32) {
    Log(L"Successed!");
    return 0;
  }
  Log(L"return value:%d\n", static_cast<int>(result));
  Log(L"GetLastError: %d", static_cast<int>(os.LastError()));
  return static_cast<int>(os.LastError());
}

}  // namespace

int NotifyController(String guid, String sceneGuid) {
  std::lock_guard<std::mutex> lock(notifyMutex);
  if (ThrottleRequest())
    return -1;
  Utf8Copy source(guid);
  Utf8Copy scene(sceneGuid);
  if (!source.Get() || !scene.Get()) {
    Log(L"NotifyController: out of memory, controller not notified");
    return -1;
  }
  platform::Window window = platform::Current().FindWindowByTitle(kControllerTitle);
  if (window)
    return NotifyWindow(window, scene.Get(), source.Get());
  return LaunchController(scene.Get(), source.Get());
}

void ReleaseNotifyState() {
  std::lock_guard<std::mutex> lock(notifyMutex);
  platform::Platform &os = platform::Current();
  if (notifyView)
    os.UnmapView(notifyView);
  if (notifyMapping)
    os.CloseHandle(notifyMapping);
  notifyView = nullptr;
  notifyMapping = nullptr;
  lastNotifyTime = 0;
}
