// Host file access: only reading an existing file is supported (access code 1, disposition 3).
#include "host/XFile.h"

#include <sys/stat.h>

#include <atomic>
#include <cwchar>
#include <new>
#include <string>

#include "hostlib/Files.h"
#include "hostlib/HostLib.h"
#include "hostlib/Utf.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hostlib {

namespace {

// Only regular files are read: a pipe, FIFO or device could block a read or never end.
bool IsRegularFile(FILE *file) {
#if defined(_WIN32)
  struct _stat64 status;
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

#if defined(_WIN32)
FILE *OpenStream(const wchar_t *path) {
  return _wfopen(path, L"rb");
}
#else
// Opened without blocking, so that a FIFO with no writer cannot hold the open; reads
// block as usual again.
FILE *OpenStream(const wchar_t *path) {
  std::string native = Utf8FromWide(path, std::wcslen(path));
  for (char &c : native) {
    if (c == '\\')
      c = '/';
  }
  const int descriptor = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0)
    return nullptr;
  FILE *file = nullptr;
  if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) == 0)
    file = fdopen(descriptor, "rb");
  if (!file)
    close(descriptor);
  return file;
}
#endif

}  // namespace

FILE *OpenForReading(const wchar_t *path) {
  if (!path || !*path)
    return nullptr;
  FILE *file = OpenStream(path);
  if (file && !IsRegularFile(file)) {
    std::fclose(file);  // directories open with fopen on Linux but cannot be read
    return nullptr;
  }
  return file;
}

// Memory for the bytes that runs out is a failed read.
bool ReadFileBytes(const wchar_t *path, std::vector<uint8_t> &bytes, bool *outOfMemory) {
  XFile file;
  if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING))
    return false;
  const uint64_t size = file.GetFileSize();
  if (size > 0x7FFFFFFFu)
    return false;  // larger than one Read can return
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc &) {
    if (outOfMemory)
      *outOfMemory = true;
    return false;
  }
  return file.Read(bytes.data(), static_cast<unsigned>(size)) == size;
}

namespace {
// Bytes every XFile::Read of the process returned.
std::atomic<uint64_t> bytesRead{0};
}  // namespace

uint64_t FileBytesRead() {
  return bytesRead.load();
}

void CountBytesRead(size_t count) {
  bytesRead += count;
}

}  // namespace hostlib

namespace {

// What file_ points at while a file is open.
struct OpenFile {
  FILE *stream;
  uint64_t size;
};

// Size of the stream, measured once at open.
uint64_t MeasureSize(FILE *stream) {
#if defined(_WIN32)
  _fseeki64(stream, 0, SEEK_END);
  const long long size = _ftelli64(stream);
  _fseeki64(stream, 0, SEEK_SET);
#else
  fseeko(stream, 0, SEEK_END);
  const long long size = ftello(stream);
  fseeko(stream, 0, SEEK_SET);
#endif
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

XFile::XFile() : file_(nullptr) {}

XFile::~XFile() {
  Close();
}

bool XFile::Open(const wchar_t *path, unsigned access, unsigned disposition) {
  Close();
  if (access != XFILE_READ || disposition != XFILE_OPENEXISTING)
    return false;
  FILE *stream = hostlib::OpenForReading(path);
  if (!stream)
    return false;
  file_ = new (std::nothrow) OpenFile{stream, MeasureSize(stream)};
  if (!file_) {
    std::fclose(stream);
    return false;
  }
  return true;
}

uint64_t XFile::GetFileSize() const {
  return file_ ? static_cast<OpenFile *>(file_)->size : 0;
}

unsigned XFile::Read(void *buffer, unsigned size) {
  if (!file_ || !buffer)
    return 0;
  const size_t count = std::fread(buffer, 1, size, static_cast<OpenFile *>(file_)->stream);
  hostlib::CountBytesRead(count);
  return static_cast<unsigned>(count);
}

void XFile::Close() {
  if (!file_)
    return;
  auto *open = static_cast<OpenFile *>(file_);
  std::fclose(open->stream);
  delete open;
  file_ = nullptr;
}

String GetPathExtension(const wchar_t *path) {
  if (!path)
    return String();
  const wchar_t *name = path;
  for (const wchar_t *p = path; *p; ++p) {
    if (*p == L'/' || *p == L'\\')
      name = p + 1;
  }
  const wchar_t *dot = std::wcsrchr(name, L'.');
  return dot ? String(dot + 1) : String();  // empty when memory runs out
}
