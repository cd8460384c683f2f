// The texture store: released blocks kept by size, oldest given back first when the budget
// would be passed.
#include "hostlib/TextureStore.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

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

class Store {
public:
  // A kept block for size bytes, or nullptr; its capacity in capacity.
  uint8_t *TakeKept(size_t size, size_t &capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t best = kept_.size();
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (Fits(kept_[i].capacity, size) && (best == kept_.size() || kept_[i].capacity < kept_[best].capacity))
        best = i;
    }
    if (best == kept_.size())
      return nullptr;
    uint8_t *data = kept_[best].data;
    capacity = kept_[best].capacity;
    keptBytes_ -= capacity;
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
    ++counts_.reused;
    return data;
  }

  void CountFresh() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.fresh;
  }

  // Keeps a released block, or frees it when it is small or beyond the budget; the oldest
  // kept blocks go to make room.
  void GiveBack(uint8_t *data, size_t capacity) {
    std::vector<uint8_t *> freed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (capacity < kSmallestKept || capacity > budget_ || !Reserve()) {
        freed.push_back(data);
        data = nullptr;
      } else {
        while (!kept_.empty() && (keptBytes_ + capacity > budget_ || kept_.size() == kMostKept))
          freed.push_back(DropOldest());
        kept_.push_back(Kept{data, capacity});
        keptBytes_ += capacity;
      }
    }
    for (uint8_t *block : freed)
      ::operator delete(block);
  }

  void SetBudget(size_t bytes) {
    std::vector<uint8_t *> freed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      budget_ = bytes;
      while (keptBytes_ > budget_)
        freed.push_back(DropOldest());
    }
    for (uint8_t *block : freed)
      ::operator delete(block);
  }

  TextureStorageCounts Counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    TextureStorageCounts counts = counts_;
    counts.keptBlocks = kept_.size();
    counts.keptBytes = keptBytes_;
    counts.budget = budget_;
    return counts;
  }

private:
  struct Kept {
    uint8_t *data;
    size_t capacity;
  };

  // Room for every block that may be kept, made once, so that keeping one never allocates.
  bool Reserve() {
    if (kept_.capacity() >= kMostKept)
      return true;
    try {
      kept_.reserve(kMostKept);
      return true;
    } catch (const std::bad_alloc &) {
      return false;
    }
  }

  uint8_t *DropOldest() {
    uint8_t *data = kept_.front().data;
    keptBytes_ -= kept_.front().capacity;
    kept_.erase(kept_.begin());
    return data;
  }

  std::mutex mutex_;
  std::vector<Kept> kept_;  // oldest first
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
