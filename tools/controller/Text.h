// Text conversion between the program's UTF-8 and the blocks' UTF-16, and files opened
// by UTF-8 names.
#pragma once

#include <cstdio>
#include <string>

namespace tool {

// Converts UTF-8 to UTF-16; false (and *out unspecified) for malformed, overlong or
// surrogate-coded input.
bool Utf8ToUtf16(const std::string &text, std::u16string *out);
// Converts UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string &text);
// fopen with a UTF-8 file name, also on Windows where the C runtime takes the ANSI code page.
FILE *OpenFile(const std::string &name, const char *mode);

}  // namespace tool
