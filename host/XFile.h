// Host file access.
#pragma once

#include <cstdint>

#include "HostExport.h"
#include "String.h"

// Access codes for XFile::Open.
enum : unsigned { XFILE_READ = 1, XFILE_WRITE = 2 };
// Disposition codes for XFile::Open.
enum : unsigned { XFILE_CREATENEW = 1, XFILE_CREATEALWAYS = 2, XFILE_OPENEXISTING = 3 };

class HOST_EXPORT XFile {
public:
  XFile();
  ~XFile();  // closes the file if still open
  XFile(const XFile &) = delete;
  XFile &operator=(const XFile &) = delete;

  // Opens path; XFILE_READ with XFILE_OPENEXISTING reads an existing file. False on failure.
  bool Open(const wchar_t *path, unsigned access, unsigned disposition);
  // Size in bytes of the open file.
  uint64_t GetFileSize() const;
  // Reads up to size bytes; returns the count read.
  unsigned Read(void *buffer, unsigned size);
  void Close();

private:
  void *file_;
};

// The extension of path without its dot, or empty text when there is none.
HOST_EXPORT String GetPathExtension(const wchar_t *path);
