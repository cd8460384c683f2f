// Decoding every frame of a GIF once stops before the next frame once asked: a superseded
// load on the worker does not decode the rest of a long GIF.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "image/gif/GifAnimation.h"
#include "tests/support/GifFiles.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"

namespace {

struct StopCase {
  const char *name;
  int stopBefore;  // the frame before which the stop is asked; -1 never
  bool finished;
  std::vector<unsigned> failed;
};
void PrintTo(const StopCase &c, std::ostream *out) {
  *out << c.name;
}

class GifStopTest : public testing::TestWithParam<StopCase> {
protected:
  TempFolder folder{"gif-stop"};
};

// Six frames, of which 1, 3 and 5 cannot be decoded: the failures told are those of the
// frames decoded before the stop.
TEST_P(GifStopTest, DecodesFramesUntilStopped) {
  const StopCase &c = GetParam();
  gifwriter::Image image = gifwriter::SolidSquare(8, 6);
  for (size_t i = 0; i < image.frames.size(); ++i)
    image.frames[i].damaged = i % 2 == 1;
  ASSERT_TRUE(gifwriter::WriteFile(folder.File("six.gif"), gifwriter::Encode(image)));
  GifAnimation gif(Heap::kRuntime);
  ASSERT_EQ(OpenGifFile(gif, Heap::kRuntime, folder.WideFile("six.gif"), RunsOn::kWorker),
            AnimationOutcome::kAnimated);
  ASSERT_EQ(gif.FrameCount(), 6u);

  std::vector<unsigned> failed;
  int asked = 0;
  const bool finished =
      gif.DecodeEveryFrame(failed, [&] { return c.stopBefore >= 0 && asked++ >= c.stopBefore; });
  EXPECT_EQ(finished, c.finished);
  EXPECT_EQ(failed, c.failed);
}

INSTANTIATE_TEST_SUITE_P(Stops, GifStopTest,
                         testing::Values(StopCase{"Never", -1, true, {1, 3, 5}},
                                         StopCase{"BeforeTheFirstFrame", 0, false, {}},
                                         StopCase{"BeforeTheFourthFrame", 3, false, {1}},
                                         StopCase{"BeforeTheLastFrame", 5, false, {1, 3}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
