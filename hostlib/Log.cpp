// The host's log: the latest lines are kept in memory with their kind, and every line is
// written, as UTF-8 with a time prefix, to standard error (unless turned off) and to the log
// file if one is open.
#include "host/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "hostlib/Format.h"
#include "hostlib/HostLib.h"
#include "hostlib/Utf.h"

namespace hostlib {

namespace {

struct LogLine {
  std::wstring text;
  int kind;
};

// Lines kept for LogText: enough for any test's reading, and bounded for a long run.
const size_t kKeptLines = 1000;

// A deque keeps each line's text in place while lines are added and the oldest dropped.
// Any host thread logs: the lines and the file are kept under it.
std::mutex logMutex;
std::deque<LogLine> lines;
bool toStderr = true;
FILE *logFile = nullptr;
LogWatcher watcher = nullptr;
void *watcherContext = nullptr;

// "HH:MM:SS " and, for warnings, "warning: ", in front of the line on stderr and in the file.
std::string Prefix(int kind) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[16];
  std::strftime(stamp, sizeof(stamp), "%H:%M:%S ", &local);
  return std::string(stamp) + (kind == kLogWarning ? "warning: " : "");
}

void Write(const std::string &line) {
  if (toStderr)
    std::fwrite(line.data(), 1, line.size(), stderr);
  if (logFile) {
    std::fwrite(line.data(), 1, line.size(), logFile);
    std::fflush(logFile);
  }
}

// Keeps the line and writes it out; a copy of its text goes to the watcher, if any, which
// is called outside the lock so that it may read the log. A line that memory cannot be had
// for is dropped: logging never throws into its caller.
void Emit(int kind, const wchar_t *format, va_list args) {
  LogWatcher watching = nullptr;
  void *context = nullptr;
  std::wstring watched;
  try {
    LogLine line{FormatArgs(format, args), kind};
    std::lock_guard<std::mutex> lock(logMutex);
    if (toStderr || logFile)
      Write(Prefix(kind) + Utf8FromWide(line.text.data(), line.text.size()) + "\n");
    if (watcher) {
      watched = line.text;
      watching = watcher;
      context = watcherContext;
    }
    if (lines.size() == kKeptLines)
      lines.pop_front();
    lines.push_back(std::move(line));
  } catch (const std::exception &) {
    return;
  }
  if (watching)
    watching(watched.c_str(), kind, context);
}

}  // namespace

int LogCount() {
  std::lock_guard<std::mutex> lock(logMutex);
  return static_cast<int>(lines.size());
}

const wchar_t *LogText(int index) {
  std::lock_guard<std::mutex> lock(logMutex);
  if (index < 0 || size_t(index) >= lines.size())
    return nullptr;
  return lines[static_cast<size_t>(index)].text.c_str();
}

int LogLineKind(int index) {
  std::lock_guard<std::mutex> lock(logMutex);
  if (index < 0 || size_t(index) >= lines.size())
    return -1;
  return lines[static_cast<size_t>(index)].kind;
}

void LogClear() {
  std::lock_guard<std::mutex> lock(logMutex);
  lines.clear();
}

void LogWatch(LogWatcher newWatcher, void *context) {
  std::lock_guard<std::mutex> lock(logMutex);
  watcher = newWatcher;
  watcherContext = context;
}

void LogToStderr(bool on) {
  std::lock_guard<std::mutex> lock(logMutex);
  toStderr = on;
}

// Starts a new log file at path (UTF-8), replacing any open one; nullptr or "" just closes it.
bool LogToFile(const char *path) {
  std::lock_guard<std::mutex> lock(logMutex);
  if (logFile) {
    std::fclose(logFile);
    logFile = nullptr;
  }
  if (!path || !*path)
    return true;
#if defined(_WIN32)
  const std::wstring widePath = WideFromUtf8(path, std::char_traits<char>::length(path));
  logFile = _wfopen(widePath.c_str(), L"wb");
#else
  logFile = std::fopen(path, "wb");
#endif
  return logFile != nullptr;
}

}  // namespace hostlib

void Log(const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  hostlib::Emit(hostlib::kLogInfo, format, args);
  va_end(args);
}

void AppWarning(const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  hostlib::Emit(hostlib::kLogWarning, format, args);
  va_end(args);
}
