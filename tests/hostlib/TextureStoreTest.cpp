// Texture storage: a released texture's block goes to the next texture of a similar size,
// and the blocks kept stay within the budget, oldest given back first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"

namespace {

struct ReleaseTexture {
  void operator()(Texture *texture) const { texture->Release(); }
};
using TexturePtr = std::unique_ptr<Texture, ReleaseTexture>;

const size_t kMB = size_t(1) << 20;
const size_t kDefaultBudget = 256 * kMB;

// A texture of width by height pixels, each byte fill.
TexturePtr MakeTexture(unsigned width, unsigned height, uint8_t fill) {
  const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, fill);
  return TexturePtr(GS->CreateTexture(width, height, GS_RGBA, pixels.data(), false, true));
}

hostlib::TextureStorageCounts Counts() {
  hostlib::TextureStorageCounts counts{};
  hostlib::GetTextureStorageCounts(&counts);
  return counts;
}

// Starts with nothing kept and the first budget; leaves the same.
class TextureStoreTest : public ::testing::Test {
protected:
  TextureStoreTest() { EmptyStore(); }
  ~TextureStoreTest() override { EmptyStore(); }

  static void EmptyStore() {
    hostlib::SetTextureStorageBudget(0);
    hostlib::SetTextureStorageBudget(kDefaultBudget);
  }
};

TEST_F(TextureStoreTest, ReleasedStorageGoesToTheNextTextureOfASimilarSize) {
  struct Case {
    const char *name;
    unsigned firstWidth, firstHeight;
    unsigned nextWidth, nextHeight;
    bool reused;
  };
  const Case cases[] = {
      {"same size", 1920, 1080, 1920, 1080, true},
      {"same bytes, other shape", 1080, 1920, 1920, 1080, true},
      {"a little smaller", 1920, 1088, 1920, 1080, true},
      {"kept block a quarter larger", 1280, 1024, 1024, 1024, true},
      {"kept block more than a quarter larger", 1280, 1024, 1020, 1024, false},
      {"half the size", 1920, 1080, 960, 1080, false},
      {"larger", 1920, 1080, 1920, 1088, false},
      {"small ones go through the heap", 64, 64, 64, 64, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EmptyStore();
    const uint8_t *firstBytes = nullptr;
    {
      TexturePtr first = MakeTexture(c.firstWidth, c.firstHeight, 0x11);
      ASSERT_NE(first, nullptr);
      firstBytes = hostlib::TexturePixels(first.get());
    }
    const hostlib::TextureStorageCounts before = Counts();
    TexturePtr next = MakeTexture(c.nextWidth, c.nextHeight, 0x22);
    ASSERT_NE(next, nullptr);
    const hostlib::TextureStorageCounts after = Counts();
    EXPECT_EQ(after.reused - before.reused, c.reused ? 1u : 0u);
    EXPECT_EQ(after.fresh - before.fresh, c.reused ? 0u : 1u);
    if (c.reused) {
      EXPECT_EQ(hostlib::TexturePixels(next.get()), firstBytes);
    }
    // Whatever its storage held before, the texture holds its own pixels.
    const size_t size = static_cast<size_t>(c.nextWidth) * c.nextHeight * 4;
    const std::vector<uint8_t> expected(size, 0x22);
    EXPECT_EQ(std::memcmp(hostlib::TexturePixels(next.get()), expected.data(), size), 0);
  }
}

TEST_F(TextureStoreTest, KeptStorageStaysWithinTheBudgetOldestGoingFirst) {
  hostlib::SetTextureStorageBudget(3 * kMB);
  // Four textures of 1 MB each (512 by 512), released one after another.
  const uint8_t *oldest = nullptr;
  {
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 4; ++i) {
      textures.push_back(MakeTexture(512, 512, 0x33));
      ASSERT_NE(textures.back(), nullptr);
    }
    oldest = hostlib::TexturePixels(textures.front().get());
  }
  hostlib::TextureStorageCounts counts = Counts();
  EXPECT_EQ(counts.keptBlocks, 3u);
  EXPECT_LE(counts.keptBytes, counts.budget);
  EXPECT_EQ(counts.budget, 3 * kMB);

  // Three textures reuse what is kept, none of them the first block released.
  std::vector<TexturePtr> again;
  for (int i = 0; i < 3; ++i) {
    again.push_back(MakeTexture(512, 512, 0x44));
    EXPECT_NE(hostlib::TexturePixels(again.back().get()), oldest);
  }
  EXPECT_EQ(Counts().keptBlocks, 0u);
  EXPECT_EQ(Counts().reused - counts.reused, 3u);
  again.clear();

  // A block larger than the whole budget is not kept; a lower budget gives back at once.
  MakeTexture(1024, 1024, 0x55).reset();
  counts = Counts();
  EXPECT_EQ(counts.keptBlocks, 3u);
  EXPECT_LE(counts.keptBytes, 3 * kMB);
  hostlib::SetTextureStorageBudget(kMB);
  counts = Counts();
  EXPECT_EQ(counts.keptBlocks, 1u);
  EXPECT_LE(counts.keptBytes, kMB);
  hostlib::SetTextureStorageBudget(0);
  EXPECT_EQ(Counts().keptBytes, 0u);
}

// Two host threads making and releasing textures at once: every texture gets its own storage,
// fresh or kept, and what is kept stays within the budget.
TEST_F(TextureStoreTest, TwoThreadsShareTheStore) {
  hostlib::SetTextureStorageBudget(kMB);
  const hostlib::TextureStorageCounts before = Counts();
  const int kRounds = 100;
  auto makeAndRelease = [](uint8_t fill) {
    for (int i = 0; i < kRounds; ++i) {
      TexturePtr texture = MakeTexture(256, 256, fill);
      const uint8_t *bytes = hostlib::TexturePixels(texture.get());
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(bytes[0], fill);
      EXPECT_EQ(bytes[256 * 256 * 4 - 1], fill);
    }
  };
  std::thread other(makeAndRelease, uint8_t{0x66});
  makeAndRelease(0x77);
  other.join();
  const hostlib::TextureStorageCounts after = Counts();
  EXPECT_EQ((after.fresh - before.fresh) + (after.reused - before.reused), 2u * kRounds);
  EXPECT_LE(after.fresh - before.fresh, 4u);
  EXPECT_LE(after.keptBytes, kMB);
}

}  // namespace
