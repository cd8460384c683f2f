// The worker's large blocks leave the process when freed, even where the freeing thread's heap
// would keep them; small ones come from the heap; a block the system cannot give is no memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "image/memory/Heap.h"
#include "image/memory/WorkerMemory.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// A block the test holds, writes and frees.
struct BlockKind {
  const char *name;
  std::function<void *(size_t)> allocate;
  std::function<void(void *, size_t)> free;
};

const BlockKind kKinds[] = {
    {"Raw", [](size_t size) { return WorkerAllocate(size); },
     [](void *block, size_t size) { WorkerFree(block, size); }},
    {"Heap", [](size_t size) { return HeapAllocate(Heap::kRuntime, size); },
     [](void *block, size_t) { HeapFree(Heap::kRuntime, block); }},
    {"HeapZeroed", [](size_t size) { return HeapAllocateZeroed(Heap::kRuntime, size); },
     [](void *block, size_t) { HeapFreeZeroed(Heap::kRuntime, block); }},
    {"Pixels", nullptr, nullptr},
};

void PrintTo(const BlockKind &kind, std::ostream *out) {
  *out << kind.name;
}

class WorkerMemoryTest : public testing::TestWithParam<BlockKind> {};

const size_t kSizes[] = {0,
                         64,
                         kMappedBlockSize - 17,
                         kMappedBlockSize - 1,
                         kMappedBlockSize,
                         kMappedBlockSize + 1,
                         3 * kMappedBlockSize + 5};

// Pixels grown from the heap's blocks into mapped ones keep what they held.
void GrowPixels() {
  PixelBuffer pixels;
  for (size_t size : kSizes) {
    const size_t held = pixels.size();
    pixels.resize(size);
    for (size_t i = 0; i < size; ++i)
      ASSERT_EQ(pixels[i], i < held ? uint8_t(i * 7) : 0) << size << " at " << i;
    for (size_t i = held; i < size; ++i)
      pixels[i] = uint8_t(i * 7);
  }
}

// Every byte of blocks on either side of the mapping size starts zero where asked and takes
// a write.
TEST_P(WorkerMemoryTest, BlocksAroundTheMappedSizeHoldWhatIsWritten) {
  const BlockKind &kind = GetParam();
  if (!kind.free) {
    GrowPixels();
    return;
  }
  for (size_t size : kSizes) {
    auto *block = static_cast<uint8_t *>(kind.allocate(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
    if (std::string(kind.name) == "HeapZeroed")
      for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(block[i], 0) << size << " at " << i;
    for (size_t i = 0; i < size; ++i)
      block[i] = uint8_t(i * 7);
    for (size_t i = 0; i < size; i += 4093)
      ASSERT_EQ(block[i], uint8_t(i * 7)) << size;
    kind.free(block, size);
  }
}

// Far more than the system has: no block, never a crash.
TEST_P(WorkerMemoryTest, ABlockTheSystemCannotGiveIsNoMemory) {
  const BlockKind &kind = GetParam();
  const size_t huge = SIZE_MAX / 4;
  if (!kind.free) {
    EXPECT_THROW(PixelBuffer pixels(huge), std::bad_alloc);
    return;
  }
  EXPECT_EQ(kind.allocate(huge), nullptr);
  EXPECT_EQ(kind.allocate(SIZE_MAX - 4), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkerMemoryTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<BlockKind> &info) { return info.param.name; });

#if defined(__linux__)
// Resident memory of this process in bytes.
size_t Resident() {
  long pages = 0, resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (!statm)
    return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
    resident = 0;
  std::fclose(statm);
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

struct Held {
  size_t whileHeld = 0;
  size_t afterFree = 0;
};

// On a thread of its own, as a worker thread: a first large block freed (a heap then serves
// the next ones of that size itself rather than mapping them), then four held and written
// below a small block that stays, and freed. A heap would keep the four: they are not at
// its top.
Held HoldAndFree(const BlockKind &kind) {
  const size_t size = 4 * kMiB;
  Held held;
  std::thread thread([&] {
    PixelBuffer first(size, 1);
    first = PixelBuffer();
    if (kind.free)
      kind.free(kind.allocate(size), size);
    std::vector<PixelBuffer> pixels;
    std::vector<void *> blocks;
    for (int i = 0; i < 4; ++i) {
      if (kind.free) {
        blocks.push_back(kind.allocate(size));
        if (blocks.back())
          std::memset(blocks.back(), 0x5A, size);
      } else {
        pixels.emplace_back(size, uint8_t(0x5A));
      }
    }
    void *stays = HeapAllocate(Heap::kRuntime, 64);
    held.whileHeld = Resident();
    for (void *block : blocks)
      kind.free(block, size);
    pixels.clear();
    held.afterFree = Resident();
    HeapFree(Heap::kRuntime, stays);
  });
  thread.join();
  return held;
}

TEST(WorkerMemoryResidentTest, LargeBlocksLeaveTheProcessWhenFreed) {
  for (const BlockKind &kind : kKinds) {
    const Held held = HoldAndFree(kind);
    ASSERT_GT(held.whileHeld, 16 * kMiB) << kind.name;
    EXPECT_LT(held.afterFree + 12 * kMiB, held.whileHeld)
        << kind.name << ": " << held.whileHeld / kMiB << " MiB held, " << held.afterFree / kMiB
        << " MiB after";
  }
}
#endif

}  // namespace
