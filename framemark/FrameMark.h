// A frame mark: a number from 0 to 255 drawn into the top-left corner of a picture as a row
// of black and white cells, so that whoever shows the picture can be asked which frame it
// showed. The cells are a fixed share of the picture, so the mark reads back from the
// picture drawn at any size down to about a twentieth of 1920x1080.
#pragma once

#include <cstdint>

namespace framemark {

// Cells in the mark, left to right: a white one, 8 bits of the number, the most significant
// first (white for 1), and a black one; the first and last tell a mark from a plain area.
constexpr int kCells = 10;
constexpr int kLargest = 255;

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where cell (0 to kCells - 1) lies in a picture of width by height pixels.
Area CellArea(int cell, int width, int height);
// Whether cell is white in the mark of number.
bool CellIsWhite(int cell, int number);

// Draws the mark of number into a picture of colour indices, width by height, rows top to
// bottom, with the given indices for black and white.
void Draw(uint8_t *indices, int width, int height, int number, uint8_t black, uint8_t white);

// The number marked in the picture drawn at area of an RGBA image (4 bytes a pixel, rows top
// to bottom, imageWidth by imageHeight); -1 when area holds no mark: its first cell is not
// white or its last not black, a cell is neither black nor white, or area reaches outside
// the image.
int Read(const uint8_t *rgba, int imageWidth, int imageHeight, const Area &area);

}  // namespace framemark
