/*
 * Passes text conversion on to controlkit and opens files by UTF-8 name on either platform.
 */
#include "Text.h"

#include "controlkit/Text.h"

namespace tool {

bool Utf8ToUtf16(const std::string &text, std::u16string *out) {
  return controlkit::Utf8ToUtf16(text, out);
}

std::string Utf16ToUtf8(const std::u16string &text) {
  return controlkit::Utf16ToUtf8(text);
}

FILE *OpenFile(const std::string &name, const char *mode) {
#ifdef _WIN32
  std::u16string wideName, wideMode;
  // A name that is not valid UTF-8 looks to the caller like a file that cannot be opened.
  if (!Utf8ToUtf16(name, &wideName) || !Utf8ToUtf16(mode, &wideMode)) {
    return nullptr;
  }
  // wchar_t is 16 bits wide on Windows, so the UTF-16 units pass unchanged.
  return _wfopen(reinterpret_cast<const wchar_t *>(wideName.c_str()),
                 reinterpret_cast<const wchar_t *>(wideMode.c_str()));
#else
  return std::fopen(name.c_str(), mode);
#endif
}

}  // namespace tool
