// A file read whole for a decoder, and the reading itself, which belongs to where the load
// runs: on the calling thread the host's XFile, on the decode worker the platform's reader
// (a pipe or a device never opened in a way that could wait).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "image/memory/Heap.h"
#include "image/worker/RunsOn.h"

// One block of a file's bytes, from the heap it names and given back to it.
class FileBytes {
public:
  FileBytes() = default;
  ~FileBytes() { Reset(); }
  FileBytes(FileBytes &&other) noexcept { *this = std::move(other); }
  FileBytes &operator=(FileBytes &&other) noexcept;

  const uint8_t *Data() const { return block_; }
  size_t Size() const { return size_; }

private:
  friend class FileReader;
  void Reset();

  Heap heap_ = Heap::kRuntime;
  uint8_t *block_ = nullptr;
  size_t size_ = 0;
};

// How a read ended.
enum class FileRead {
  kRead,       // the bytes, which may be fewer than the file held if memory ran out
  kNotOpened,  // missing, not a regular file, or not ours to read
  kTooLarge,   // larger than the caller's limit: nothing was allocated
};

class FileReader {
public:
  // Reads with the reader of on into memory of heap. The worker calls no host function, so
  // there heap is the runtime's.
  FileReader(RunsOn on, Heap heap) : on_(on), heap_(heap) {}

  // Reads the file at path whole into *bytes (empty unless kRead). A block the host's heap
  // cannot give leaves the bytes empty, kRead: the decoder then finds nothing to read. One
  // the runtime's cannot give throws std::bad_alloc.
  FileRead Read(const wchar_t *path, uint64_t maxSize, FileBytes *bytes) const;
  // The heap the bytes it reads come from.
  Heap Memory() const { return heap_; }

private:
  FileRead ReadWithHost(const wchar_t *path, uint64_t maxSize, FileBytes *bytes) const;
  FileRead ReadWithPlatform(const wchar_t *path, uint64_t maxSize, FileBytes *bytes) const;

  const RunsOn on_;
  const Heap heap_;
};
