// Named shared-memory blocks with the lifetime of Windows paging-file mappings: shm_open
// objects where every open handle holds a shared flock, and the last one out removes the name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/posix/Internal.h"

namespace platform {
namespace posix {

namespace {

// One handle's open block: its descriptor, which holds the shared lock, and its name.
struct Block {
  int fd = -1;
  std::string shmName;  // empty for an unnamed block
  std::string session;  // the session of a named block
};

// The views of this process and their sizes. A view outlives its block's handle, but as on
// Windows it no longer keeps the name: once the last handle anywhere is closed, the next
// create makes a new block.
struct ViewTable {
  std::mutex mutex;
  std::map<void *, size_t> sizes;
};

// Built in place on first use and never destroyed, so that calls during exit still work; it
// takes no heap block of its own that an unloaded module would leave behind.
ViewTable &Views() {
  alignas(ViewTable) static unsigned char storage[sizeof(ViewTable)];
  static ViewTable *table = new (storage) ViewTable;
  return *table;
}

// Gives the table's entries back to the heap when this module unloads or the process ends;
// the table stays usable, empty, for any call made after that.
struct ViewsRelease {
  ~ViewsRelease() {
    ViewTable &table = Views();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.sizes.clear();
  }
} viewsRelease;

// "/kudovane.<session>.<name>", within the 255 bytes a shared-memory name may have.
std::string ShmName(const std::string &session, const wchar_t *name) {
  std::string prefix = "/kudovane." + session + ".";
  size_t room = prefix.size() < 200 ? 255 - prefix.size() : 55;
  return prefix + SafeName(Utf8FromWide(name), room);
}

Handle NewHandle(int fd, const std::string &shmName, const std::string &session) {
  Block *block = new Block;
  block->fd = fd;
  block->shmName = shmName;
  block->session = session;
  return block;
}

Handle CreateUnnamed(uint32_t size) {
  Fd fd(memfd_create("kudovane", MFD_CLOEXEC));
  if (!fd.valid() || ftruncate(fd.get(), size) != 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  SetLastError(0);
  return NewHandle(fd.Release(), std::string(), std::string());
}

// Opens the live block of that name, shared-locked; when no handle holds it (left by a
// crashed process) removes it. Returns -1 when there is none to open.
int OpenLive(const std::string &shmName) {
  Fd fd(shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0600));
  if (!fd.valid())
    return -1;
  if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
    shm_unlink(shmName.c_str());
    return -1;
  }
  if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
    return -1;
  return fd.Release();
}

// Creates the block zero-filled and shared-locked; -1 on failure (last error set).
int CreateFresh(const std::string &shmName, uint32_t size) {
  Fd fd(shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    SetLastErrorFromErrno();
    return -1;
  }
  if (ftruncate(fd.get(), size) != 0 || flock(fd.get(), LOCK_SH) != 0) {
    SetLastErrorFromErrno();
    shm_unlink(shmName.c_str());
    return -1;
  }
  return fd.Release();
}

}  // namespace

Handle CreateSharedBlock(const wchar_t *name, uint32_t size) {
  if (size == 0) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  if (!name || !*name)
    return CreateUnnamed(size);
  const std::string session = SessionName();
  if (session.empty()) {
    SetLastError(kErrorInvalidName);
    return nullptr;
  }
  std::string shmName = ShmName(session, name);
  SessionLock lock(session);
  if (!lock.ok())
    return nullptr;
  int fd = OpenLive(shmName);
  if (fd >= 0) {
    SetLastError(kErrorAlreadyExists);
    return NewHandle(fd, shmName, session);
  }
  fd = CreateFresh(shmName, size);
  if (fd < 0)
    return nullptr;
  SetLastError(0);
  return NewHandle(fd, shmName, session);
}

void *MapView(Handle handle, uint32_t size) {
  Block *block = static_cast<Block *>(handle);
  if (!block) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  struct stat info;
  if (fstat(block->fd, &info) != 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  size_t length = size ? size : static_cast<size_t>(info.st_size);
  if (static_cast<size_t>(info.st_size) < length) {
    SetLastError(kErrorAccessDenied);  // what Windows reports for a view past the block's end
    return nullptr;
  }
  void *view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, block->fd, 0);
  if (view == MAP_FAILED) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  ViewTable &table = Views();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.sizes.emplace(view, length);  // mmap never hands out an address still mapped
  return view;
}

void UnmapView(void *view) {
  size_t size;
  {
    ViewTable &table = Views();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.sizes.find(view);
    if (it == table.sizes.end()) {
      SetLastError(kErrorInvalidAddress);
      return;
    }
    size = it->second;
    table.sizes.erase(it);
  }
  munmap(view, size);
}

// Removes the name when no other handle anywhere holds the block, then closes it.
void CloseBlock(Handle handle) {
  Block *block = static_cast<Block *>(handle);
  if (!block) {
    SetLastError(kErrorInvalidHandle);
    return;
  }
  if (!block->shmName.empty()) {
    SessionLock lock(block->session);
    if (flock(block->fd, LOCK_EX | LOCK_NB) == 0)
      shm_unlink(block->shmName.c_str());
    // Closed before the lock ends, so that the session's folder can go with the last block.
    close(block->fd);
  } else {
    close(block->fd);
  }
  delete block;
}

}  // namespace posix
}  // namespace platform
