/*
 * Converts text between UTF-8 and UTF-16, one code point at a time. Decoding UTF-8 is strict and
 * stops at the first bad sequence, while decoding UTF-16 cannot fail because it substitutes a
 * replacement character.
 */
#include "controlkit/Text.h"

#include <cstdint>

namespace controlkit {

namespace {

// Appends code point c (at most U+10FFFF) as one or two UTF-16 units.
void AppendUtf16(char32_t c, std::u16string *out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
    return;
  }
  // The 20 bits left are split ten and ten: U+1F600 leaves 0xF600, giving 0xD83D then 0xDE00.
  c -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

// Picks the shortest form for c, six bits to each continuation byte: U+20AC becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string *out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool Utf8ToUtf16(const std::string &text, std::u16string *out) {
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    int extra;
    char32_t c;
    char32_t smallest;
    if (lead < 0x80) {
      extra = 0, c = lead, smallest = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    // The remaining length counts the lead byte too, so it must exceed extra; this keeps text[i +
    // k] below within the string.
    if (text.size() - i <= static_cast<size_t>(extra)) {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      c = (c << 6) | (next & 0x3F);
    }
    // Catches what the bit patterns let through: C0 80 decodes to 0, below the two-byte minimum
    // 0x80, and F4 90 80 80 to 0x110000.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    AppendUtf16(c, out);
    i += 1 + extra;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    // A high unit at the very end, or one followed by anything but a low unit, falls through to
    // the replacement; the unit after it is then read on its own.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (high || low) {
      c = 0xFFFD;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

}  // namespace controlkit
