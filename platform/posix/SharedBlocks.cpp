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
#include <string>

#include "platform/posix/Internal.h"

namespace platform {
namespace posix {

namespace {

// One handle's open block. It stays alive while its handle or any of its views does,
// as a Windows mapping object outlives its handle while views remain.
struct Block {
  int fd = -1;
  std::string shmName;  // empty for an unnamed block
  int references = 0;   // the handle (until closed) and each view
};

struct View {
  size_t size;
  Block *block;
};

// The views of this process; never destroyed, so that calls during exit still work.
struct ViewTable {
  std::mutex mutex;
  std::map<void *, View> views;
};

ViewTable &Views() {
  static ViewTable *table = new ViewTable;
  return *table;
}

// "/kudovane.<session>.<name>", within the 255 bytes a shared-memory name may have.
std::string ShmName(const wchar_t *name) {
  std::string prefix = "/kudovane." + SessionName() + ".";
  size_t room = prefix.size() < 200 ? 255 - prefix.size() : 55;
  return prefix + SafeName(Utf8FromWide(name), room);
}

// Removes the name when no other handle anywhere holds the block, then closes it.
void ReleaseBlock(Block *block) {
  if (!block->shmName.empty()) {
    SessionLock lock;
    if (flock(block->fd, LOCK_EX | LOCK_NB) == 0)
      shm_unlink(block->shmName.c_str());
  }
  close(block->fd);
  delete block;
}

// Drops one reference under the mutex; releases the block when it was the last.
void DropReference(Block *block) {
  bool last;
  {
    std::lock_guard<std::mutex> guard(Views().mutex);
    last = --block->references == 0;
  }
  if (last)
    ReleaseBlock(block);
}

Handle NewHandle(int fd, const std::string &shmName) {
  Block *block = new Block;
  block->fd = fd;
  block->shmName = shmName;
  block->references = 1;
  return block;
}

Handle CreateUnnamed(uint32_t size) {
  Fd fd(memfd_create("kudovane", MFD_CLOEXEC));
  if (!fd.valid() || ftruncate(fd.get(), size) != 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  SetLastError(0);
  return NewHandle(fd.Release(), std::string());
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
  std::string shmName = ShmName(name);
  SessionLock lock;
  if (!lock.ok())
    return nullptr;
  int fd = OpenLive(shmName);
  if (fd >= 0) {
    SetLastError(kErrorAlreadyExists);
    return NewHandle(fd, shmName);
  }
  fd = CreateFresh(shmName, size);
  if (fd < 0)
    return nullptr;
  SetLastError(0);
  return NewHandle(fd, shmName);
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
  std::lock_guard<std::mutex> guard(Views().mutex);
  ++block->references;
  Views().views[view] = View{length, block};
  return view;
}

void UnmapView(void *view) {
  View found;
  {
    ViewTable &table = Views();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.views.find(view);
    if (it == table.views.end()) {
      SetLastError(kErrorInvalidAddress);
      return;
    }
    found = it->second;
    table.views.erase(it);
  }
  munmap(view, found.size);
  DropReference(found.block);
}

void CloseBlock(Handle handle) {
  if (!handle) {
    SetLastError(kErrorInvalidHandle);
    return;
  }
  DropReference(static_cast<Block *>(handle));
}

}  // namespace posix
}  // namespace platform
