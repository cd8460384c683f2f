/*
 * Draws the frames of two looping animations pixel by pixel, with no state kept between frames.
 * BallAnimation and BarsAnimation call their frame function once per step and collect the canvases
 * in playing order. Each pixel starts from a background gradient and is then painted over, so
 * later steps cover earlier ones. Both loops last 2 seconds: 4 frames of 500 ms and 5 of 400 ms.
 */
#include "tools/demo-assets/Animations.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

constexpr int kSide = 240;
constexpr double kPi = 3.14159265358979323846;

// Clamping t keeps the result between a and b, so it fits a byte whenever both ends do.
uint8_t Lerp(int a, int b, double t) {
  return static_cast<uint8_t>(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0)));
}

// 0 outside the edge, 1 a feather's width inside it, smooth between.
double Coverage(double inside, double feather) {
  // Halfway through the feather t is 0.5 and the result 0.5; the slope is 0 at both ends, so no
  // edge line shows.
  const double t = std::clamp(inside / feather, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// How far (x, y) lies inside a square inset by margin with corners of radius r.
double InsideRoundedSquare(double x, double y, double margin, double r) {
  const double low = margin + r;
  const double high = kSide - margin - r;
  const double dx = std::max({low - x, 0.0, x - high});
  const double dy = std::max({low - y, 0.0, y - high});
  // Only in a corner are both positive. With margin 6 and r 44, low is 50, so (10, 10) gives 44 -
  // 56.6, about -12.6: outside.
  if (dx > 0 && dy > 0) {
    return r - std::hypot(dx, dy);
  }
  return std::min({x - margin, kSide - margin - x, y - margin, kSide - margin - y});
}

Canvas BallFrame(int frame, int frames) {
  Canvas canvas{kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide * 4)};
  // Runs from 0 to 1 inclusive; a single frame would otherwise divide by zero. Four frames put
  // ballX at 56, 98.7, 141.3 and 184.
  const double t = frames > 1 ? double(frame) / (frames - 1) : 0;
  const double ballX = 56 + t * 128;
  const double ballY = 140 - 50 * std::sin(t * kPi);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t *p = &canvas.rgba[(size_t(y) * kSide + x) * 4];
      const double g = (x + 2.0 * y) / (3.0 * kSide);
      p[0] = Lerp(0x6A, 0xFF, g);
      p[1] = Lerp(0x1B, 0x8A, g);
      p[2] = Lerp(0x9A, 0x3D, g);
      // Radius 30, fading over the outer 8 pixels, so the ball is solid up to 22 from its centre.
      const double ball = Coverage(30 - std::hypot(x - ballX, y - ballY), 8);
      p[0] = Lerp(p[0], 0xFF, ball);
      p[1] = Lerp(p[1], 0xF5, ball);
      p[2] = Lerp(p[2], 0xC4, ball);
      // Only alpha fades at the sticker's edge; the colours stay unmultiplied. The 0.5 samples
      // pixel centres, which keeps opposite edges symmetric.
      p[3] = Lerp(0, 255, Coverage(InsideRoundedSquare(x + 0.5, y + 0.5, 6, 44), 18));
    }
  }
  return canvas;
}

// bars must be 0 to 4, as it indexes both tables.
Canvas BarsFrame(int bars) {
  constexpr uint32_t kColours[] = {0xFFB300, 0xEC407A, 0x29B6F6, 0xFAFAFA};
  constexpr int kHeights[] = {60, 105, 150, 195};
  Canvas canvas{kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide * 4)};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t *p = &canvas.rgba[(size_t(y) * kSide + x) * 4];
      const double g = double(y) / kSide;
      uint32_t rgb =
          uint32_t(Lerp(0x00, 0x26, g)) << 16 | uint32_t(Lerp(0x4D, 0x32, g)) << 8 | Lerp(0x40, 0x38, g);
      for (int bar = 0; bar < bars; ++bar) {
        // Bars 40 wide with gaps of 12 start at 22, 74, 126 and 178; the last ends at 218, inside
        // the base line's 14 to 226.
        const int left = 22 + bar * 52;
        if (x >= left && x < left + 40 && y >= 220 - kHeights[bar] && y < 220) {
          rgb = kColours[bar];
        }
      }
      if (y >= 220 && y < 224 && x >= 14 && x < 226) {
        rgb = 0xB0BEC5;
      }
      p[0] = uint8_t(rgb >> 16);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb);
      p[3] = 255;
    }
  }
  return canvas;
}

}  // namespace

RgbaAnimation BallAnimation() {
  constexpr int kFrames = 4;
  RgbaAnimation animation;
  animation.delayMs = 500;
  for (int frame = 0; frame < kFrames; ++frame) {
    animation.frames.push_back(BallFrame(frame, kFrames));
  }
  return animation;
}

RgbaAnimation BarsAnimation() {
  RgbaAnimation animation;
  animation.delayMs = 400;
  // Starts at 0, so the loop opens on the bare ground.
  for (int bars = 0; bars <= 4; ++bars) {
    animation.frames.push_back(BarsFrame(bars));
  }
  return animation;
}

}  // namespace demo
