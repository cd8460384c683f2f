// PNG pictures of chosen sizes in a folder of the current directory that only this test
// process uses, removed with the holder; commands name them as @name.
#pragma once

#include <cstdint>
#include <string>

class TestImages {
public:
  // The folder is prefix, a dash and the process id.
  explicit TestImages(const std::string &prefix);
  ~TestImages();
  TestImages(const TestImages &) = delete;
  TestImages &operator=(const TestImages &) = delete;

  // Writes @name (name given with its @) as a width by height PNG of one opaque colour
  // (0xRRGGBB); false when it cannot be written.
  bool Write(const std::wstring &name, int width, int height, uint32_t rgb = 0x00FF00);
  // text with every @name (letters and digits after the @) made the picture's path.
  std::wstring Expand(const std::wstring &text) const;

private:
  std::wstring folder_;
};
