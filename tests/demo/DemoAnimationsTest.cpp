// The demo's WebP and APNG: each file, read by the decoder the plugin uses, plays the frames
// drawn, at their times and forever, and each frame differs enough from the one before for
// the contact sheet to show it as a tile of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/apng/ApngAnimation.h"
#include "image/memory/FileBytes.h"
#include "image/webp/WebpAnimation.h"
#include "tests/support/TempFolder.h"
#include "tools/demo-assets/Animations.h"

namespace {

class RecordingLog : public AnimationLog {
public:
  void Warning(const std::wstring &line) override { lines.push_back(line); }
  void Line(const std::wstring &line) override { lines.push_back(line); }
  std::vector<std::wstring> lines;
};

// Pixels that show differently: a pixel transparent in both shows the same whatever its colour.
size_t ShownDifferences(const uint8_t *a, const std::vector<uint8_t> &b) {
  size_t differences = 0;
  for (size_t i = 0; i < b.size(); i += 4) {
    if (a[i + 3] == 0 && b[i + 3] == 0) {
      continue;
    }
    differences += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3];
  }
  return differences;
}

// Writes bytes as name in folder and opens them as the decode worker reads a file.
AnimationOutcome OpenFile(Animation &animation, const TempFolder &folder, const std::string &name,
                          const std::vector<uint8_t> &bytes, RecordingLog &log) {
  FILE *file = std::fopen(folder.File(name).c_str(), "wb");
  if (!file) {
    return AnimationOutcome::kFailed;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    return AnimationOutcome::kFailed;
  }
  FileBytes read;
  const std::wstring path = folder.WideFile(name);
  if (FileReader(RunsOn::kWorker, Heap::kRuntime).Read(path.c_str(), UINT32_MAX, &read) != FileRead::kRead) {
    return AnimationOutcome::kFailed;
  }
  return animation.Open(std::move(read), path.c_str(), log);
}

TEST(DemoAnimations, EachFilePlaysTheFramesDrawnForever) {
  // The contact sheet's threshold, a thousandth of a 640x360 frame, is 230 pixels; at three
  // quarters of its size on the canvas a change of this many pixels clears it several times.
  const size_t kVisibleChange = 2000;
  const struct {
    const char *name;
    demo::RgbaAnimation animation;
    std::vector<uint8_t> (*encode)(const demo::RgbaAnimation &);
    std::unique_ptr<Animation> (*decoder)();
  } cases[] = {
      {"anim.webp", demo::BallAnimation(), demo::EncodeWebp,
       [] { return std::unique_ptr<Animation>(new WebpAnimation); }},
      {"anim.png", demo::BarsAnimation(), demo::EncodeApng,
       [] { return std::unique_ptr<Animation>(new ApngAnimation); }},
  };
  TempFolder folder("demo-animations");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<demo::Canvas> &drawn = c.animation.frames;
    ASSERT_GE(drawn.size(), 2u);
    const std::vector<uint8_t> bytes = c.encode(c.animation);
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<Animation> animation = c.decoder();
    RecordingLog log;
    ASSERT_EQ(OpenFile(*animation, folder, c.name, bytes, log), AnimationOutcome::kAnimated);
    EXPECT_EQ(log.lines, std::vector<std::wstring>{});
    EXPECT_EQ(animation->Width(), unsigned(drawn[0].width));
    EXPECT_EQ(animation->Height(), unsigned(drawn[0].height));
    EXPECT_EQ(animation->Plays(), 0u);
    EXPECT_EQ(animation->FrameTimes(),
              std::vector<uint64_t>(drawn.size(), uint64_t(c.animation.delayMs) * 1000000));
    ASSERT_EQ(animation->FrameCount(), drawn.size());
    for (unsigned frame = 0; frame < drawn.size(); ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      ASSERT_TRUE(animation->DecodeFrame(frame));
      EXPECT_EQ(ShownDifferences(animation->FrameImage(), drawn[frame].rgba), 0u);
      const demo::Canvas &before = drawn[(frame + drawn.size() - 1) % drawn.size()];
      EXPECT_GT(ShownDifferences(before.rgba.data(), drawn[frame].rgba), kVisibleChange);
    }
  }
}

TEST(DemoAnimations, WritesNoApngForFramesOfDifferentSizes) {
  demo::RgbaAnimation animation = demo::BarsAnimation();
  animation.frames[2].width -= 1;
  EXPECT_TRUE(demo::EncodeApng(animation).empty());
}

}  // namespace
