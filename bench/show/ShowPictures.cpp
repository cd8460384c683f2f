// kudovane-show-pictures: writes the pictures of a benchmark show into a folder: photographic
// stills at 1920x1080 and 3840x2160, as PNG and as JPEG, each with its own frame mark, so
// that a host reading the marks back (--marks) can tell which one it drew.
#include <cstdio>
#include <cstring>
#include <string>

#include "framemark/FrameMark.h"
#include "tests/still/StillFiles.h"

namespace {

struct ShowPicture {
  const char *name;
  unsigned width;
  unsigned height;
  bool jpeg;
  int mark;
};

// The marks the show driver reads: 1 and 2 at 1920x1080, 3 and 4 at 3840x2160.
const ShowPicture kPictures[] = {
    {"show-1080-png.png", 1920, 1080, false, 1},
    {"show-1080-jpeg.jpg", 1920, 1080, true, 2},
    {"show-2160-png.png", 3840, 2160, false, 3},
    {"show-2160-jpeg.jpg", 3840, 2160, true, 4},
};

// Paints the mark of number into the top-left corner of an RGBA picture.
void DrawMark(stillfiles::Picture &picture, int number) {
  for (int cell = 0; cell < framemark::kCells; ++cell) {
    const framemark::Area area = framemark::CellArea(cell, int(picture.width), int(picture.height));
    const uint8_t value = framemark::CellIsWhite(cell, number) ? 255 : 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
      uint8_t *row = picture.pixels.data() + (size_t(y) * picture.width + size_t(area.x)) * 4;
      for (int x = 0; x < area.width; ++x) {
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = value;
        row[x * 4 + 3] = 255;
      }
    }
  }
}

bool WritePicture(const std::string &folder, const ShowPicture &shown) {
  stillfiles::Picture picture = stillfiles::Photo(shown.width, shown.height);
  DrawMark(picture, shown.mark);
  const stillfiles::Bytes bytes =
      shown.jpeg ? stillfiles::LibjpegJpeg(picture, stillfiles::JpegOptions()) : stillfiles::StbPng(picture);
  return stillfiles::SaveFile(folder + "/" + shown.name, bytes);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "Usage: kudovane-show-pictures FOLDER\n"
        "Writes show-1080-png.png (mark 1), show-1080-jpeg.jpg (2), show-2160-png.png (3) and\n"
        "show-2160-jpeg.jpg (4), photographic stills with a frame mark each, into FOLDER.\n");
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "kudovane-show-pictures: give one folder (--help says more)\n");
    return 2;
  }
  for (const ShowPicture &picture : kPictures) {
    if (!WritePicture(argv[1], picture)) {
      std::fprintf(stderr, "kudovane-show-pictures: cannot write %s into %s\n", picture.name, argv[1]);
      return 1;
    }
  }
  return 0;
}
