// Host text: wide characters. wchar_t is the host's character type on every platform
// (UTF-16 on Windows, UTF-32 on Linux); shared-memory blocks hold UTF-16 on both, so
// code that reads or writes a block converts at that boundary.
#pragma once

#include "HostExport.h"

class HOST_EXPORT String {
public:
  String();
  String(const wchar_t *text);
  // From 8-bit UTF-8 text.
  String(const char *utf8);
  String(const String &other);
  ~String();

  String &operator=(const String &other);
  String &operator=(const wchar_t *text);

  // True when the text has no characters.
  bool IsEmpty() const;
  // Number of wchar_t units, without the terminator.
  unsigned Length() const;
  // The zero-terminated text; never nullptr.
  const wchar_t *Array() const;
  operator const wchar_t *() const { return Array(); }

  // Case-insensitive equality.
  bool CompareI(const wchar_t *other) const;

  // A UTF-8 copy, zero-terminated, allocated from MainAllocator: give it back with Free;
  // nullptr when memory runs out.
  char *CreateUTF8String() const;

private:
  // Holds copy (nullptr: empty text) in place of the text before.
  void Take(wchar_t *copy);
  wchar_t *text_;
  unsigned length_;
};
