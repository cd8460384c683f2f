/*
 * Splits the kernel's NUL-terminated record of this process's command line into arguments and
 * drops the first; an unreadable file gives an empty list.
 */
#include "platform/CommandLine.h"

#include <fstream>
#include <iterator>

namespace platform {

std::vector<std::string> ProcessArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  // Empty arguments survive: the bytes p\0\0b\0 split into p, an empty text and b.
  for (size_t end = all.find('\0'); end != std::string::npos; end = all.find('\0', start)) {
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!arguments.empty())
    arguments.erase(arguments.begin());  // the program's name
  return arguments;
}

}  // namespace platform
