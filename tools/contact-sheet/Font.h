// A 5 by 7 bitmap font of digits, a few capital letters and some punctuation, for labels.
#pragma once

#include <cstdint>
#include <string>

namespace sheet {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Horizontal distance from one character to the next, in font pixels.
constexpr int kAdvance = kGlyphWidth + 1;

// The rows of the glyph for c, top first, bit 4 the leftmost pixel; a blank glyph for
// characters the font lacks (lower-case letters are drawn as capitals).
const uint8_t *Glyph(char c);
// Width of text in font pixels.
int TextWidth(const std::string &text);

}  // namespace sheet
