#include "framemark/FrameMark.h"

#include <cstddef>

namespace framemark {

namespace {

// Each cell is a sixteenth of the picture's width and a ninth of its height: square in a
// 16:9 picture, 120 pixels a side at 1920x1080, 6 pixels at 96x54.
constexpr int kColumns = 16;
constexpr int kRows = 9;
// A pixel's red, green and blue summed: at least this is white, at most kDarkest black.
constexpr int kLightest = 3 * 192;
constexpr int kDarkest = 3 * 64;

// 1 white, 0 black, -1 neither, for the pixel at (x, y).
int CellValue(const uint8_t *rgba, int imageWidth, int x, int y) {
  const uint8_t *pixel = rgba + (static_cast<std::size_t>(y) * imageWidth + x) * 4;
  const int sum = pixel[0] + pixel[1] + pixel[2];
  if (sum >= kLightest) {
    return 1;
  }
  if (sum <= kDarkest) {
    return 0;
  }
  return -1;
}

}  // namespace

Area CellArea(int cell, int width, int height) {
  Area area;
  area.x = cell * width / kColumns;
  area.width = (cell + 1) * width / kColumns - area.x;
  area.y = 0;
  area.height = height / kRows;
  return area;
}

bool CellIsWhite(int cell, int number) {
  if (cell == 0) {
    return true;
  }
  if (cell == kCells - 1) {
    return false;
  }
  return ((number >> (kCells - 2 - cell)) & 1) != 0;
}

void Draw(uint8_t *indices, int width, int height, int number, uint8_t black, uint8_t white) {
  for (int cell = 0; cell < kCells; ++cell) {
    const Area area = CellArea(cell, width, height);
    const uint8_t index = CellIsWhite(cell, number) ? white : black;
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        indices[static_cast<std::size_t>(y) * width + x] = index;
      }
    }
  }
}

int Read(const uint8_t *rgba, int imageWidth, int imageHeight, const Area &area) {
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 || area.x + area.width > imageWidth ||
      area.y + area.height > imageHeight) {
    return -1;
  }
  int number = 0;
  for (int cell = 0; cell < kCells; ++cell) {
    // The centre of the cell as the area shows it.
    const int x = area.x + static_cast<int>((cell + 0.5) * area.width / kColumns);
    const int y = area.y + static_cast<int>(0.5 * area.height / kRows);
    const int value = CellValue(rgba, imageWidth, x, y);
    if (value < 0 || (cell == 0 && value != 1) || (cell == kCells - 1 && value != 0)) {
      return -1;
    }
    if (cell > 0 && cell < kCells - 1) {
      number = number * 2 + value;
    }
  }
  return number;
}

}  // namespace framemark
