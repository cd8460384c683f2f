// Texture storage as a graphics driver keeps it: a released texture's block is kept, up to a
// budget, and handed to the next texture of a similar size, so that its pages are not faulted
// in afresh. Independent of the process's heap settings and of anybody trimming the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostlib {

// One texture's bytes, taken from the store and given back to it when destroyed.
class StoredBlock {
public:
  StoredBlock() = default;
  StoredBlock(const StoredBlock &) = delete;
  StoredBlock &operator=(const StoredBlock &) = delete;
  StoredBlock(StoredBlock &&other) noexcept;
  StoredBlock &operator=(StoredBlock &&other) noexcept;
  ~StoredBlock();

  // size bytes, reused when a kept block fits; empty when memory runs out.
  static StoredBlock Take(size_t size);

  uint8_t *Data() const { return data_; }
  size_t Size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

private:
  StoredBlock(uint8_t *data, size_t size, size_t capacity) : data_(data), size_(size), capacity_(capacity) {}
  void GiveBack();

  uint8_t *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace hostlib
