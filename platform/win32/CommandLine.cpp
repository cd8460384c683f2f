/*
 * Gives the process's arguments as UTF-8, without the program name; the list is empty when
 * splitting the command line fails.
 */
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform/CommandLine.h"

namespace platform {

namespace {

std::string Utf8(const wchar_t *text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0)
    return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  // Length -1 counts the terminator too: "ab" gives 3 bytes, cut to 2 here.
  out.resize(static_cast<size_t>(bytes) - 1);
  return out;
}

}  // namespace

std::vector<std::string> ProcessArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide)
    return arguments;
  for (int i = 1; i < count; ++i)
    arguments.push_back(Utf8(wide[i]));
  // One block holds the pointers and their strings, so it is freed once, after the copying.
  LocalFree(wide);
  return arguments;
}

}  // namespace platform
