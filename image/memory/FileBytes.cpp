#include "image/memory/FileBytes.h"

#include <new>
#include <utility>

#include "host/OBSApi.h"
#include "platform/Files.h"

FileBytes &FileBytes::operator=(FileBytes &&other) noexcept {
  if (this != &other) {
    Reset();
    heap_ = other.heap_;
    block_ = std::exchange(other.block_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void FileBytes::Reset() {
  HeapFree(heap_, block_);
  block_ = nullptr;
  size_ = 0;
}

FileRead FileReader::Read(const wchar_t *path, uint64_t maxSize, FileBytes *bytes) const {
  *bytes = FileBytes();
  bytes->heap_ = heap_;
  return on_ == RunsOn::kCallingThread ? ReadWithHost(path, maxSize, bytes)
                                       : ReadWithPlatform(path, maxSize, bytes);
}

// The host's XFile takes sizes as unsigned counts: maxSize is at most UINT32_MAX here.
FileRead FileReader::ReadWithHost(const wchar_t *path, uint64_t maxSize, FileBytes *bytes) const {
  XFile file;
  if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING))
    return FileRead::kNotOpened;
  const uint64_t size = file.GetFileSize();
  if (size > maxSize || size > UINT32_MAX)
    return FileRead::kTooLarge;
  bytes->block_ = static_cast<uint8_t *>(HeapAllocate(heap_, size_t(size)));
  bytes->size_ = bytes->block_ ? file.Read(bytes->block_, unsigned(size)) : 0;
  return FileRead::kRead;
}

FileRead FileReader::ReadWithPlatform(const wchar_t *path, uint64_t maxSize, FileBytes *bytes) const {
  const auto allocate = [bytes](size_t size) {
    bytes->block_ = static_cast<uint8_t *>(HeapAllocate(bytes->heap_, size));
    if (!bytes->block_ && size > 0)
      throw std::bad_alloc();
    return bytes->block_;
  };
  bool tooLarge = false;
  if (!platform::ReadRegularFile(path, maxSize, allocate, &bytes->size_, &tooLarge)) {
    *bytes = FileBytes();
    return tooLarge ? FileRead::kTooLarge : FileRead::kNotOpened;
  }
  return FileRead::kRead;
}
