// UTF-8 decoding and encoding for host text.
#include "hostlib/Utf.h"

namespace hostlib {

namespace {

const char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Appends one code point in the host's wide encoding.
void AppendWide(std::wstring &out, char32_t c) {
  // With a 2-byte wchar_t, code points past U+FFFF become a surrogate pair: U+1F600 less 0x10000
  // is 0xF600, whose top ten bits (0x3D) give 0xD83D and low ten (0x200) give 0xDE00.
  if (sizeof(wchar_t) == 2 && c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    return;
  }
  out += static_cast<wchar_t>(c);
}

// Picks the length from the size of c and puts six bits in each trailing byte: U+20AC becomes E2
// 82 AC. Nothing is checked here, as DecodeWide has already replaced surrogates and values above
// U+10FFFF.
void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the sequence at text[i]; advances i past it. Overlong forms, surrogates and
// values above U+10FFFF give U+FFFD and consume one byte.
char32_t DecodeUtf8(const unsigned char *text, size_t length, size_t &i) {
  const unsigned char lead = text[i];
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t c = 0;
  // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // i + extra is the index of the last byte, which has to lie inside the text before the loop
  // reads it.
  if (i + extra >= length) {  // truncated sequence
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) {
      // Steps over the lead byte only, so the byte that broke the sequence is decoded afresh: C3
      // 41 gives U+FFFD, then 'A'.
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (text[i + k] & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || IsSurrogate(c)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return c;
}

// Decodes the wide unit(s) at text[i]; advances i. A lone surrogate gives U+FFFD.
char32_t DecodeWide(const wchar_t *text, size_t length, size_t &i) {
  char32_t c = static_cast<char32_t>(text[i]);
  if (sizeof(wchar_t) == 4) {
    c &= 0xFFFFFFFFu;
    ++i;
    return (c > 0x10FFFF || IsSurrogate(c)) ? kReplacement : c;
  }
  c &= 0xFFFF;
  ++i;
  // i is already past the first unit, so i < length asks whether a second exists. One that is no
  // low surrogate is left for the next call.
  if (c >= 0xD800 && c <= 0xDBFF && i < length) {
    const char32_t low = static_cast<char32_t>(text[i]) & 0xFFFF;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return IsSurrogate(c) ? kReplacement : c;
}

}  // namespace

std::wstring WideFromUtf8(const char *text, size_t length) {
  std::wstring out;
  if (!text)
    return out;
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  size_t i = 0;
  // Each path through DecodeUtf8 advances i, which ends the loop. Only length bounds the text, so
  // embedded zeros are converted too.
  while (i < length)
    AppendWide(out, DecodeUtf8(bytes, length, i));
  return out;
}

std::string Utf8FromWide(const wchar_t *text, size_t length) {
  std::string out;
  if (!text)
    return out;
  size_t i = 0;
  while (i < length)
    AppendUtf8(out, DecodeWide(text, length, i));
  return out;
}

}  // namespace hostlib
