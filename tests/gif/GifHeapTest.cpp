// Each GIF's frame image comes from the heap it was made for and goes back there, whatever
// other GIF of the other heap decodes on another thread at the same time.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/OBSApi.h"
#include "image/gif/GifAnimation.h"
#include "tests/support/GifFiles.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"

namespace {

// Opens the GIF at path in a decoder of heap, decodes every frame and releases it, rounds times.
void PlayRounds(Heap heap, const std::wstring &path, int rounds, int *failures) {
  for (int i = 0; i < rounds; ++i) {
    GifAnimation gif(heap);
    std::vector<unsigned> failed;
    if (OpenGifFile(gif, heap, path, heap == Heap::kHost ? RunsOn::kCallingThread : RunsOn::kWorker) !=
            AnimationOutcome::kAnimated ||
        !gif.DecodeEveryFrame(failed) || !failed.empty())
      ++*failures;
  }
}

TEST(GifHeapTest, TwoThreadsDecodingGifsOfTheTwoHeapsKeepEachHeapsOwn) {
  TempFolder folder{"gif-heap"};
  ASSERT_TRUE(
      gifwriter::WriteFile(folder.File("eight.gif"), gifwriter::Encode(gifwriter::SolidSquare(64, 8))));
  const std::wstring path = folder.WideFile("eight.gif");
  const size_t blocks = MainAllocator->LiveBlocks();
  const size_t bytes = MainAllocator->LiveBytes();

  int hostFailures = 0;
  int runtimeFailures = 0;
  std::thread runtime(PlayRounds, Heap::kRuntime, path, 40, &runtimeFailures);
  PlayRounds(Heap::kHost, path, 40, &hostFailures);
  runtime.join();

  EXPECT_EQ(hostFailures, 0);
  EXPECT_EQ(runtimeFailures, 0);
  // Every host block went back to the host, and the runtime's GIF took none of it.
  EXPECT_EQ(MainAllocator->LiveBlocks(), blocks);
  EXPECT_EQ(MainAllocator->LiveBytes(), bytes);

  // One GIF of the runtime's heap leaves the host's as it was while it is held.
  GifAnimation held(Heap::kRuntime);
  ASSERT_EQ(OpenGifFile(held, Heap::kRuntime, path, RunsOn::kWorker), AnimationOutcome::kAnimated);
  ASSERT_TRUE(held.DecodeFrame(0));
  EXPECT_EQ(MainAllocator->LiveBytes(), bytes);
}

}  // namespace
