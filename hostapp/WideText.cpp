#include "hostapp/WideText.h"

#include "host/OBSApi.h"

namespace hostapp {

// The host's String converts both ways, so the host program and plugins agree on every text.
std::wstring WideFromUtf8(const std::string &utf8) {
  String text(utf8.c_str());
  return std::wstring(text.Array(), text.Length());
}

std::string Utf8FromWide(const wchar_t *wide) {
  String text(wide);
  char *utf8 = text.CreateUTF8String();
  if (utf8 == nullptr) {
    return std::string();
  }
  std::string result(utf8);
  Free(utf8);
  return result;
}

}  // namespace hostapp
