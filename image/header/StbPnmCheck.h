// A check of a PNM file before stb_image reads its header from memory.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// stb_image reads a binary PGM's or PPM's width, height and largest value into an int
// without a bound, which overflows for a number of ten digits or more; the numbers are read
// here as it reads them. False for a file whose header stb_image must not read.
inline bool StbPnmNumbersFit(const uint8_t *data, size_t count) {
  if (count < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6'))
    return true;  // not a PNM to stb_image
  size_t at = 2;
  // Past the end stb_image reads zeros.
  auto next = [&]() -> char { return at < count ? char(data[at++]) : 0; };
  auto atEnd = [&] { return at >= count; };
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  char c = next();
  for (int number = 0; number < 3; ++number) {  // width, height, largest value
    for (;;) {
      while (!atEnd() && isSpace(c))
        c = next();
      if (atEnd() || c != '#')
        break;
      while (!atEnd() && c != '\n' && c != '\r')
        c = next();
    }
    int value = 0;
    while (!atEnd() && c >= '0' && c <= '9') {
      if (value > (INT_MAX - (c - '0')) / 10)
        return false;
      value = value * 10 + (c - '0');
      c = next();
    }
  }
  return true;
}
