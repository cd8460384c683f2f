// A benchmark GIF whose every frame carries its frame number as a frame mark, for a host
// that reads back which frame it showed.
#pragma once

#include <string>

namespace bench {

// Frames of the marked GIF: one play lasts frames × 4 hundredths.
constexpr int kMarkedGifFrames = 25;
constexpr double kMarkedGifFrameSeconds = 0.04;

// A width by height GIF of kMarkedGifFrames frames at 4 hundredths each, looping forever,
// LZW-compressed: a moving plasma of 62 colours dithered with one pixel in sixteen random
// (as the other benchmark GIFs), the frame mark of its frame number in the top-left corner
// in black and white. Written once per process into the picture folder; its absolute path.
const std::string &MarkedGifPath(int width, int height);

}  // namespace bench
