// The texture store: released blocks kept by size, oldest given back first when the budget
// would be passed.
#include "hostlib/TextureStore.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "hostlib/HostLib.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace hostlib {

namespace {

// Blocks below this come and go through the heap, which reuses small blocks by itself.
const size_t kSmallestKept = 64 << 10;
// Kept blocks at most, whatever their sizes: the search stays a short scan.
const size_t kMostKept = 64;
const size_t kPage = 4096;
const size_t kDefaultBudget = size_t(256) << 20;

// Asks that a fresh block's untouched pages come as whole large pages where the system has
// them: a large texture's first copy then takes a few faults, not thousands.
void PreferLargePages(uint8_t *block, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t kLarge = uintptr_t(2) << 20;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kLarge - 1);
  if (end > start)
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

size_t CapacityFor(size_t size) {
  return size > SIZE_MAX - kPage ? 0 : (size + kPage - 1) / kPage * kPage;
}

// Whether a kept block of capacity holds size bytes without wasting more than a quarter.
bool Fits(size_t capacity, size_t size) {
  return capacity >= size && capacity - size <= size / 4;
}

// Blocks to free once the store's lock is let go: freeing a large block may take a while.
// Fixed room, so that releasing a texture never allocates.
class FreedBlocks {
public:
  FreedBlocks() = default;
  FreedBlocks(const FreedBlocks &) = delete;
  FreedBlocks &operator=(const FreedBlocks &) = delete;
  ~FreedBlocks() {
    for (size_t i = 0; i < count_; ++i)
      ::operator delete(blocks_[i]);
  }
  void Add(uint8_t *block) { blocks_[count_++] = block; }

private:
  uint8_t *blocks_[kMostKept + 1] = {};
  size_t count_ = 0;
};

class Store {
public:
  // A kept block for size bytes (the smallest that fits), or nullptr; its capacity in capacity.
  uint8_t *TakeKept(size_t size, size_t &capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t best = keptCount_;
    for (size_t i = 0; i < keptCount_; ++i) {
      if (Fits(kept_[i].capacity, size) && (best == keptCount_ || kept_[i].capacity < kept_[best].capacity))
        best = i;
    }
    if (best == keptCount_)
      return nullptr;
    const Kept taken = Remove(best);
    capacity = taken.capacity;
    ++counts_.reused;
    return taken.data;
  }

  void CountFresh() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.fresh;
  }

  // Keeps a released block, or frees it when it is small or beyond the budget; the oldest
  // kept blocks go to make room.
  void GiveBack(uint8_t *data, size_t capacity) {
    FreedBlocks freed;
    std::lock_guard<std::mutex> lock(mutex_);
    if (capacity < kSmallestKept || capacity > budget_) {
      freed.Add(data);
      return;
    }
    while (keptCount_ > 0 && (keptBytes_ + capacity > budget_ || keptCount_ == kMostKept))
      freed.Add(Remove(0).data);
    kept_[keptCount_++] = Kept{data, capacity};
    keptBytes_ += capacity;
  }

  void SetBudget(size_t bytes) {
    FreedBlocks freed;
    std::lock_guard<std::mutex> lock(mutex_);
    budget_ = bytes;
    while (keptBytes_ > budget_)
      freed.Add(Remove(0).data);
  }

  TextureStorageCounts Counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    TextureStorageCounts counts = counts_;
    counts.keptBlocks = keptCount_;
    counts.keptBytes = keptBytes_;
    counts.budget = budget_;
    return counts;
  }

private:
  struct Kept {
    uint8_t *data;
    size_t capacity;
  };

  // Takes kept block index out, the younger ones moving up.
  Kept Remove(size_t index) {
    const Kept removed = kept_[index];
    for (size_t i = index + 1; i < keptCount_; ++i)
      kept_[i - 1] = kept_[i];
    --keptCount_;
    keptBytes_ -= removed.capacity;
    return removed;
  }

  std::mutex mutex_;
  Kept kept_[kMostKept] = {};  // oldest first
  size_t keptCount_ = 0;
  size_t keptBytes_ = 0;
  size_t budget_ = kDefaultBudget;
  TextureStorageCounts counts_{};
};

// Never destroyed: a texture released while the process ends still finds it.
Store &TheStore() {
  static Store *store = new Store;
  return *store;
}

}  // namespace

StoredBlock::StoredBlock(StoredBlock &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

StoredBlock &StoredBlock::operator=(StoredBlock &&other) noexcept {
  if (this != &other) {
    GiveBack();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

StoredBlock::~StoredBlock() {
  GiveBack();
}

StoredBlock StoredBlock::Take(size_t size) {
  size_t capacity = 0;
  if (uint8_t *kept = TheStore().TakeKept(size, capacity))
    return StoredBlock(kept, size, capacity);
  capacity = CapacityFor(size);
  if (capacity == 0)
    return StoredBlock();
  auto *fresh = static_cast<uint8_t *>(::operator new(capacity, std::nothrow));
  if (!fresh)
    return StoredBlock();
  PreferLargePages(fresh, capacity);
  TheStore().CountFresh();
  return StoredBlock(fresh, size, capacity);
}

void StoredBlock::GiveBack() {
  if (!data_)
    return;
  TheStore().GiveBack(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void GetTextureStorageCounts(TextureStorageCounts *out) {
  if (out)
    *out = TheStore().Counts();
}

void SetTextureStorageBudget(size_t bytes) {
  TheStore().SetBudget(bytes);
}

}  // namespace hostlib
