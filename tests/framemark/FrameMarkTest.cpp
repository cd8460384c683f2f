// The frame mark reader on pictures drawn at their own size: every number the writer draws
// reads back, and a picture that only looks like a mark in part reads as none.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "framemark/FrameMark.h"

namespace {

constexpr uint8_t kGrey = 0;
constexpr uint8_t kBlack = 1;
constexpr uint8_t kWhite = 2;
constexpr int kWidth = 160;
constexpr int kHeight = 90;

// RGBA pixels of a picture of colour indices: grey, black and white.
std::vector<uint8_t> Rgba(const std::vector<uint8_t> &indices) {
  const uint8_t levels[] = {128, 0, 255};
  std::vector<uint8_t> rgba;
  for (uint8_t index : indices)
    rgba.insert(rgba.end(), {levels[index], levels[index], levels[index], 255});
  return rgba;
}

// A grey picture with the mark of number.
std::vector<uint8_t> Marked(int number) {
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight, kGrey);
  framemark::Draw(indices.data(), kWidth, kHeight, number, kBlack, kWhite);
  return indices;
}

// Fills one cell of a picture with index.
void FillCell(std::vector<uint8_t> &indices, int cell, uint8_t index) {
  const framemark::Area area = framemark::CellArea(cell, kWidth, kHeight);
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      indices[size_t(y) * kWidth + x] = index;
}

framemark::Area Whole() {
  return {0, 0, kWidth, kHeight};
}

TEST(FrameMark, EveryNumberReadsBack) {
  for (int number = 0; number <= framemark::kLargest; ++number)
    ASSERT_EQ(framemark::Read(Rgba(Marked(number)).data(), kWidth, kHeight, Whole()), number);
}

struct NoMarkCase {
  const char *name;
  int fill;  // the whole picture's index, or -1 for the mark of 170 (bits 10101010) on grey
  int cell;  // a cell then filled with index, or -1
  uint8_t index;
  framemark::Area area;
};

void PrintTo(const NoMarkCase &c, std::ostream *out) {
  *out << c.name;
}

class NoMark : public ::testing::TestWithParam<NoMarkCase> {};

TEST_P(NoMark, ReadsAsNone) {
  const NoMarkCase &c = GetParam();
  std::vector<uint8_t> indices =
      c.fill < 0 ? Marked(170) : std::vector<uint8_t>(size_t(kWidth) * kHeight, uint8_t(c.fill));
  if (c.cell >= 0)
    FillCell(indices, c.cell, c.index);
  EXPECT_EQ(framemark::Read(Rgba(indices).data(), kWidth, kHeight, c.area), -1);
}

INSTANTIATE_TEST_SUITE_P(
    FrameMark, NoMark,
    ::testing::Values(
        // Before a source shows anything the canvas is black; a white picture is no mark either.
        NoMarkCase{"AllBlack", kBlack, -1, 0, Whole()}, NoMarkCase{"AllWhite", kWhite, -1, 0, Whole()},
        // A marked picture with its first cell black, its last white, or a bit of neither colour.
        NoMarkCase{"FirstCellBlack", -1, 0, kBlack, Whole()},
        NoMarkCase{"LastCellWhite", -1, framemark::kCells - 1, kWhite, Whole()},
        NoMarkCase{"GreyBit", -1, 4, kGrey, Whole()},
        // An item reaching past the canvas.
        NoMarkCase{"AreaPastTheRight", -1, -1, 0, {1, 0, kWidth, kHeight}},
        NoMarkCase{"AreaAboveTheTop", -1, -1, 0, {0, -1, kWidth, kHeight}},
        NoMarkCase{"EmptyArea", -1, -1, 0, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<NoMarkCase> &info) { return std::string(info.param.name); });

}  // namespace
