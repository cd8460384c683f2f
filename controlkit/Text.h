// Text conversion between the library's UTF-8 and the blocks' UTF-16.
#pragma once

#include <string>

namespace controlkit {

// Converts UTF-8 to UTF-16; false (and *out unspecified) for malformed, overlong or
// surrogate-coded input.
bool Utf8ToUtf16(const std::string &text, std::u16string *out);
// Converts UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string &text);

}  // namespace controlkit
