// Host file access: only reading an existing file is supported (access code 1, disposition 3).
#include "host/XFile.h"

#include <cwchar>
#include <string>

#include "hostlib/Files.h"
#include "hostlib/Utf.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace hostlib {

FILE *OpenForReading(const wchar_t *path) {
  if (!path || !*path)
    return nullptr;
#if defined(_WIN32)
  return _wfopen(path, L"rb");
#else
  std::string native = Utf8FromWide(path, std::wcslen(path));
  for (char &c : native) {
    if (c == '\\')
      c = '/';
  }
  FILE *file = std::fopen(native.c_str(), "rb");
  if (!file)
    return nullptr;
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    std::fclose(file);  // directories open with fopen on Linux but cannot be read
    return nullptr;
  }
  return file;
#endif
}

bool ReadFileBytes(const wchar_t *path, std::vector<uint8_t> &bytes) {
  XFile file;
  if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING))
    return false;
  const uint64_t size = file.GetFileSize();
  if (size > 0x7FFFFFFFu)
    return false;  // larger than one Read can return
  bytes.resize(static_cast<size_t>(size));
  return file.Read(bytes.data(), static_cast<unsigned>(size)) == size;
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
  file_ = new OpenFile{stream, MeasureSize(stream)};
  return true;
}

uint64_t XFile::GetFileSize() const {
  return file_ ? static_cast<OpenFile *>(file_)->size : 0;
}

unsigned XFile::Read(void *buffer, unsigned size) {
  if (!file_ || !buffer)
    return 0;
  return static_cast<unsigned>(std::fread(buffer, 1, size, static_cast<OpenFile *>(file_)->stream));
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
  return dot ? String(dot + 1) : String();
}
