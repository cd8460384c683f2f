/*
 * Gives a test process its pictures: the constructor makes the folder, Write encodes a picture
 * into it, and the destructor removes the folder with its contents. Write finds its file through
 * Expand, so a command that holds the same @name leads to the picture written.
 */
#include "tests/commands/TestImages.h"

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Platform.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

#ifdef _WIN32
const wchar_t kSlash[] = L"\\";
#else
const wchar_t kSlash[] = L"/";
#endif

// The names used here are ASCII, so the narrow path is the wide one unit by unit.
std::string Narrow(const std::wstring &text) {
  return std::string(text.begin(), text.end());
}

}  // namespace

TestImages::TestImages(const std::string &prefix) {
  std::string folder = prefix + "-" + std::to_string(platform::Native().ProcessId());
  folder_.assign(folder.begin(), folder.end());
  // The error_code overload does not throw; a folder that could not be made shows later, as Write
  // returning false.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
}

TestImages::~TestImages() {
  std::error_code error;
  std::filesystem::remove_all(Narrow(folder_), error);
}

bool TestImages::Write(const std::wstring &name, int width, int height, uint32_t rgb) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(rgb >> 16);
    pixels[i + 1] = static_cast<uint8_t>(rgb >> 8);
    pixels[i + 2] = static_cast<uint8_t>(rgb);
    pixels[i + 3] = 0xFF;
  }
  std::string path = Narrow(Expand(name));
  return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

std::wstring TestImages::Expand(const std::wstring &text) const {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'@') {
      out += text[i];
      continue;
    }
    // In "5|@a|1", i is 2 and end stops at 4, the bar, so the name is the one unit between.
    size_t end = i + 1;
    while (end < text.size() && std::iswalnum(text[end]))
      ++end;
    out += folder_ + kSlash + text.substr(i + 1, end - i - 1) + L".png";
    // The loop's ++i then lands on end, so the bar is still copied.
    i = end - 1;
  }
  return out;
}
