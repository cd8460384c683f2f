// Stands in for the controller program when it is launched: writes its arguments, one a
// line as UTF-8, to "arguments.txt" in its current directory, and exits. On Windows it
// reads the wide command line, as a controller must to receive any identifier intact.
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

std::vector<std::string> Arguments(int argc, char **argv) {
  std::vector<std::string> arguments;
#if defined(_WIN32)
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide)
    return arguments;
  for (int i = 1; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
    std::string utf8(size > 0 ? size : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &utf8[0], size, NULL, NULL);
    utf8.resize(utf8.size() - 1);  // the terminator
    arguments.push_back(utf8);
  }
  LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i)
    arguments.push_back(argv[i]);
#endif
  return arguments;
}

}  // namespace

int main(int argc, char **argv) {
  std::FILE *file = std::fopen("arguments.part", "wb");
  if (!file)
    return 1;
  for (const std::string &argument : Arguments(argc, argv))
    std::fprintf(file, "%s\n", argument.c_str());
  std::fclose(file);
  // Appears whole or not at all.
  std::remove("arguments.txt");
  return std::rename("arguments.part", "arguments.txt") == 0 ? 0 : 1;
}
