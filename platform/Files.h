// What can be learnt of a file without reading it: its size, its last write time, and
// whether it can be opened now; and reading a whole file on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

struct FileInfo {
  uint64_t size;
  uint64_t lastWriteTime;  // in the backend's own units; only compared
  bool regularFile;        // false for a directory, a device or anything else
};

class Files {
public:
  virtual ~Files() = default;

  // GetFileAttributesExW(path, GetFileExInfoStandard): false when the path names nothing
  // that can be read now (missing, no access); a device is there but no regular file.
  virtual bool GetFileInfo(const wchar_t *path, FileInfo *info) = 0;
  // One open for reading and its close, nothing read: CreateFileW(path, GENERIC_READ,
  // FILE_SHARE_READ, OPEN_EXISTING) on Windows, open(O_RDONLY | O_NONBLOCK) here. False
  // when the file is missing, held by a writer that shares nothing, or not ours to read.
  virtual bool CanOpenForReading(const wchar_t *path) = 0;
};

/**
 * Reads the whole of the regular file at path into *bytes, on any thread: a pipe, a device
 * or a folder is never opened in a way that could wait. An empty file gives no bytes. A
 * backslash in path reads as a slash on the POSIX stand-in, as the host reads its paths.
 *
 * \param path     the file's path
 * \param maxSize  the largest file read
 * \param bytes    receives the file's contents; left empty on failure
 * \param tooLarge if not null, set when the file is larger than maxSize
 * \return false when the path names no regular file, it cannot be opened or read, or it
 *         is larger than maxSize
 */
bool ReadRegularFile(const wchar_t *path, uint64_t maxSize, std::vector<uint8_t> *bytes, bool *tooLarge);

// Memory for a file's bytes: a block of the size asked for (a failure throws).
using ByteAllocator = std::function<uint8_t *(size_t size)>;

// The same, into a block from allocate (asked once, for the file's size, once the file is
// open), of which *read bytes hold the file; the block is the caller's whatever the result.
bool ReadRegularFile(const wchar_t *path, uint64_t maxSize, const ByteAllocator &allocate, size_t *read,
                     bool *tooLarge);

}  // namespace platform
