// Decimal numbers as the Windows runtime's _wtol and _wtoi read them: white space, an optional
// sign, then digits up to the first character that is not one. The command block's fields and
// the settings tree's integers are read with it.
#pragma once

#include <cstdint>
#include <type_traits>

namespace numbers {

// What a text's leading number holds.
struct Decimal {
  bool hasDigits = false;  // false: no digit after the white space and sign
  bool negative = false;
  // The digits' value, held at kMagnitudeLimit once it goes beyond it.
  uint64_t magnitude = 0;

  // Beyond every 32-bit value, signed or not.
  static constexpr uint64_t kMagnitudeLimit = uint64_t{1} << 33;
};

// The white space the command block's numbers may start with.
inline bool IsDecimalSpace(char32_t c) {
  return c == U' ' || (c >= U'\t' && c <= U'\r');
}

// Reads the number at the start of the text from at to end (end nullptr: up to a zero),
// skipping the characters isSpace takes for white space first. end's type follows at's, so
// that nullptr may stand for it.
template <typename Char, typename SpaceTest>
Decimal ReadDecimal(const Char *at, const std::remove_cv_t<Char> *end, SpaceTest isSpace) {
  auto more = [&] { return end ? at < end : *at != 0; };
  Decimal number;
  while (more() && isSpace(*at))
    ++at;
  if (more() && (*at == '+' || *at == '-'))
    number.negative = *at++ == '-';
  for (; more() && *at >= '0' && *at <= '9'; ++at) {
    number.hasDigits = true;
    number.magnitude = number.magnitude * 10 + static_cast<uint64_t>(*at - '0');
    if (number.magnitude > Decimal::kMagnitudeLimit)
      number.magnitude = Decimal::kMagnitudeLimit;
  }
  return number;
}

template <typename Char>
Decimal ReadDecimal(const Char *at, const Char *end = nullptr) {
  return ReadDecimal(at, end, [](Char c) { return IsDecimalSpace(static_cast<char32_t>(c)); });
}

// The number as a signed 32-bit value, as _wtol and _wtoi give it: no digits read as 0, and
// values beyond the range saturate.
inline int32_t Saturated32(const Decimal &number) {
  const uint64_t limit = uint64_t{INT32_MAX} + 1;
  if (number.negative)
    return number.magnitude >= limit ? INT32_MIN
                                     : static_cast<int32_t>(-static_cast<int64_t>(number.magnitude));
  return number.magnitude >= limit ? INT32_MAX : static_cast<int32_t>(number.magnitude);
}

}  // namespace numbers
