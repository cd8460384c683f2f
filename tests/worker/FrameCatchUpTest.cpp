// A frame job catching up on many frames ends within the frame it decodes once cancelled,
// and the next job goes on from the frame it left in the frame image.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/animation/AnimationPlayer.h"
#include "image/worker/DecodeWorker.h"

namespace {

// An animation of frameCount frames of one pixel whose red byte is the frame's number. Its
// decode of frame holdAt waits until the test lets it go; it counts the frames it decoded.
class HeldAnimation : public Animation {
public:
  HeldAnimation(unsigned frameCount, unsigned holdAt) : frameCount_(frameCount), holdAt_(holdAt) {}

  AnimationOutcome Open(FileBytes, const wchar_t *, AnimationLog &) override {
    return AnimationOutcome::kAnimated;
  }
  unsigned Width() const override { return 1; }
  unsigned Height() const override { return 1; }
  unsigned FrameCount() const override { return frameCount_; }
  std::vector<uint64_t> FrameTimes() const override { return std::vector<uint64_t>(frameCount_, 40000000); }
  uint32_t Plays() const override { return 0; }
  const uint8_t *FrameImage() const override { return inImage_ < 0 ? nullptr : pixel_; }
  int FrameInImage() const override { return inImage_; }
  void Release() override {}

  bool DecodeFrame(unsigned frame) override {
    EXPECT_TRUE(frame == 0 || int(frame) == inImage_ + 1) << frame;
    std::unique_lock<std::mutex> lock(mutex_);
    ++decoded_;
    if (frame == holdAt_) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    inImage_ = int(frame);
    pixel_[0] = uint8_t(frame);
    return true;
  }

  // Waits until the decode of frame holdAt has begun.
  void WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void Let() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  unsigned Decoded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoded_;
  }

private:
  const unsigned frameCount_;
  const unsigned holdAt_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  unsigned decoded_ = 0;
  int inImage_ = -1;
  uint8_t pixel_[4] = {0, 0, 0, 255};
};

// Polls job until it is done, sleeping between looks; false after a generous deadline.
bool WaitDone(const DecodeJob &job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!job.Done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::shared_ptr<AnimationFrameJob> FrameJob(const std::shared_ptr<HeldAnimation> &animation,
                                            unsigned target) {
  return std::make_shared<AnimationFrameJob>(animation, target, PixelBuffer(), DecodeJob::kAtOnce);
}

TEST(FrameCatchUpTest, ACancelledCatchUpEndsWithTheFrameItDecodes) {
  DecodeWorker worker(1);
  auto animation = std::make_shared<HeldAnimation>(250, 3);
  const auto catchUp = FrameJob(animation, 195);
  ASSERT_TRUE(worker.Post(catchUp));
  animation->WaitHeld();
  catchUp->Cancel();
  animation->Let();
  ASSERT_TRUE(WaitDone(*catchUp));
  EXPECT_EQ(animation->Decoded(), 4u);  // frames 0 to 3
  EXPECT_EQ(animation->FrameInImage(), 3);

  // The next job goes on from frame 4 and gives its target's picture.
  const auto next = FrameJob(animation, 6);
  ASSERT_TRUE(worker.Post(next));
  ASSERT_TRUE(WaitDone(*next));
  EXPECT_EQ(next->first, 4u);
  EXPECT_TRUE(next->failed.empty());
  ASSERT_EQ(next->pixels.size(), 4u);
  EXPECT_EQ(next->pixels[0], 6);
  EXPECT_EQ(animation->Decoded(), 7u);
}

// The worker's Stop, as at the module's unload, cancels a running catch-up the same way.
TEST(FrameCatchUpTest, TheWorkersStopEndsACatchUpWithTheFrameItDecodes) {
  DecodeWorker worker(1);
  auto animation = std::make_shared<HeldAnimation>(250, 2);
  const auto catchUp = FrameJob(animation, 195);
  ASSERT_TRUE(worker.Post(catchUp));
  animation->WaitHeld();
  std::thread stopper([&worker] { worker.Stop(); });
  // Stop cancels the running job before it waits for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!catchUp->Cancelled() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  animation->Let();
  stopper.join();
  EXPECT_TRUE(catchUp->Done());
  EXPECT_EQ(animation->Decoded(), 3u);
}

class NoFailures : public UndecodedFrames {
public:
  void FrameNotDecoded(unsigned frame) override { ADD_FAILURE() << "frame " << frame << " told undecoded"; }
};

// Polls player with Advance(seconds), then Advance(0), until it has a frame to show.
bool AdvanceUntilShown(AnimationPlayer &player, float seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (bool shown = player.Advance(seconds); !shown; shown = player.Advance(0.0f)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A player whose catch-up is cancelled by a restart shows frame 0, then frame 1, each
// decoded on from the frame the cancelled job left.
TEST(FrameCatchUpTest, APlayerRestartedDuringACatchUpShowsItsFramesInOrder) {
  NoFailures failures;
  AnimationPlayer player(failures);
  auto animation = std::make_shared<HeldAnimation>(250, 3);
  ASSERT_TRUE(animation->DecodeFrame(0));
  player.Start(animation, AnimationTimeline(*animation), true, RunsOn::kWorker);
  EXPECT_FALSE(player.Advance(7.8f));  // 195 frames to catch up on
  animation->WaitHeld();
  player.Restart();
  animation->Let();
  ASSERT_TRUE(AdvanceUntilShown(player, 0.0f));
  ASSERT_EQ(player.Width(), 1u);
  EXPECT_EQ(player.Frame()[0], 0);
  player.Shown();
  ASSERT_TRUE(AdvanceUntilShown(player, 0.05f));
  EXPECT_EQ(player.Frame()[0], 1);
  player.Shown();
  player.Stop();
}

}  // namespace
