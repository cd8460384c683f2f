// Host text: a heap copy of wide characters (the host's own memory, not MainAllocator's).
// Text whose copy cannot be had for lack of memory is empty: no call throws.
#include "host/String.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "host/Alloc.h"
#include "hostlib/Utf.h"

namespace {

// A new zero-terminated copy of length units of text, or nullptr for empty text and when
// memory runs out.
wchar_t *CopyText(const wchar_t *text, size_t length) {
  if (length == 0)
    return nullptr;
  auto *copy = new (std::nothrow) wchar_t[length + 1];
  if (!copy)
    return nullptr;
  std::wmemcpy(copy, text, length);
  copy[length] = L'\0';
  return copy;
}

// Lower case of one unit. The C locale's towlower maps ASCII only, so Latin-1 and Latin
// Extended-A letters are folded here; everything else goes through towlower.
wchar_t FoldCase(wchar_t c) {
  const unsigned u = static_cast<unsigned>(c);
  if (u >= L'A' && u <= L'Z')
    return static_cast<wchar_t>(u + 0x20);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
    return static_cast<wchar_t>(u + 0x20);
  if (u >= 0x100 && u <= 0x137 && u != 0x130)
    return static_cast<wchar_t>(u | 1);
  if (u >= 0x139 && u <= 0x148)
    return static_cast<wchar_t>((u & 1) ? u + 1 : u);
  if (u >= 0x14A && u <= 0x177)
    return static_cast<wchar_t>(u | 1);
  if (u == 0x178)
    return static_cast<wchar_t>(0xFF);
  if (u >= 0x179 && u <= 0x17E)
    return static_cast<wchar_t>((u & 1) ? u + 1 : u);
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

}  // namespace

String::String() : text_(nullptr), length_(0) {}

String::String(const wchar_t *text) : text_(nullptr), length_(0) {
  if (!text)
    return;
  Take(CopyText(text, std::wcslen(text)));
}

String::String(const char *utf8) : text_(nullptr), length_(0) {
  if (!utf8)
    return;
  try {
    const std::wstring wide = hostlib::WideFromUtf8(utf8, std::strlen(utf8));
    Take(CopyText(wide.data(), wide.size()));
  } catch (const std::bad_alloc &) {
  }
}

String::String(const String &other) : text_(nullptr), length_(0) {
  Take(CopyText(other.Array(), other.length_));
}

void String::Take(wchar_t *copy) {
  delete[] text_;
  text_ = copy;
  length_ = copy ? static_cast<unsigned>(std::wcslen(copy)) : 0;
}

String::~String() {
  delete[] text_;
}

String &String::operator=(const String &other) {
  return *this = other.Array();
}

String &String::operator=(const wchar_t *text) {
  // Copy first: text may point into this string.
  Take(CopyText(text, text ? std::wcslen(text) : 0));
  return *this;
}

bool String::IsEmpty() const {
  return length_ == 0;
}

unsigned String::Length() const {
  return length_;
}

const wchar_t *String::Array() const {
  return text_ ? text_ : L"";
}

bool String::CompareI(const wchar_t *other) const {
  const wchar_t *mine = Array();
  if (!other)
    other = L"";
  for (; *mine && *other; ++mine, ++other) {
    if (FoldCase(*mine) != FoldCase(*other))
      return false;
  }
  return *mine == *other;
}

char *String::CreateUTF8String() const {
  try {
    const std::string utf8 = hostlib::Utf8FromWide(Array(), length_);
    char *copy = static_cast<char *>(Allocate(utf8.size() + 1));
    if (!copy)
      return nullptr;
    std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
    return copy;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
