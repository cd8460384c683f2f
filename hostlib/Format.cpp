// Wide printf-style formatting, Windows meaning: %s and %ls wide strings, %hs and %S 8-bit
// (UTF-8) strings, %c wide and %hc/%C 8-bit characters, h/hh/l/ll/I64/I32/I/z/j/t lengths
// where l is 32 bits, %p as 16 upper-case hex digits. %n takes its pointer and writes nothing.
// An unknown directive is copied as written and takes no argument.
#include "hostlib/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "hostlib/Utf.h"

namespace hostlib {

namespace {

// Widths and precisions beyond this are clamped, so parsing cannot overflow.
const int kMaxField = 1 << 20;

// va_list wrapped so that it can be passed to helpers and advanced there.
struct Args {
  va_list list;
};

// kNone, kInt32 and kLongDouble take the default case of ReadSigned and ReadUnsigned and read a
// plain int; kLongDouble matters only to AppendFloat.
enum class Length { kNone, kChar, kShort, kInt32, kInt64, kSize, kMax, kPtrDiff, kLongDouble };

// One parsed directive between '%' and its conversion character.
struct Directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  // Never negative: ParseWidth turns a negative '*' argument into left alignment.
  int width = 0;
  int precision = -1;  // -1: none given
  Length length = Length::kNone;
  // This flag and the next record only the length modifier. AppendDirective weighs them against
  // the letter, since s and c are wide by default and S and C narrow.
  bool narrowString = false;  // h, or S/C
  bool wideString = false;    // l or w
  wchar_t conversion = 0;
};

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// Leaves p on the first non-digit and returns 0 when there is no digit, which makes "%.f" mean
// precision 0. Clamping at each step keeps the next value * 10 + 9 within int, and digits beyond
// the limit are still consumed.
int ParseNumber(const wchar_t *&p) {
  int value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + (*p - L'0');
    if (value > kMaxField)
      value = kMaxField;
    ++p;
  }
  return value;
}

// Takes flags in any order and number. A leading 0 is consumed here, before ParseWidth sees the
// digits, so "%08d" becomes the zero flag and width 8.
void ParseFlags(const wchar_t *&p, Directive &directive) {
  for (;; ++p) {
    switch (*p) {
      case L'-':
        directive.left = true;
        break;
      case L'+':
        directive.plus = true;
        break;
      case L' ':
        directive.space = true;
        break;
      case L'#':
        directive.alternate = true;
        break;
      case L'0':
        directive.zero = true;
        break;
      default:
        return;
    }
  }
}

void ParseWidth(const wchar_t *&p, Directive &directive, Args &args) {
  if (*p != L'*') {
    directive.width = ParseNumber(p);
    return;
  }
  ++p;
  // Arguments must be taken in the order they were passed: width, then precision, then the value.
  // FormatArgs calls the parsers in that order.
  int width = va_arg(args.list, int);
  // As in C, a negative width means left alignment: -8 acts like "-8" in the format. INT32_MIN has
  // no positive int counterpart, so it goes straight to the limit.
  if (width < 0) {
    directive.left = true;
    width = width == INT32_MIN ? kMaxField : -width;
  }
  directive.width = width > kMaxField ? kMaxField : width;
}

void ParsePrecision(const wchar_t *&p, Directive &directive, Args &args) {
  if (*p != L'.')
    return;
  ++p;
  if (*p != L'*') {
    directive.precision = ParseNumber(p);
    return;
  }
  ++p;
  const int precision = va_arg(args.list, int);
  // A negative argument counts as no precision given, which differs from precision 0.
  directive.precision = precision < 0 ? -1 : (precision > kMaxField ? kMaxField : precision);
}

void ParseLength(const wchar_t *&p, Directive &directive) {
  if (p[0] == L'h' && p[1] == L'h') {
    directive.length = Length::kChar, p += 2;
  } else if (p[0] == L'h') {
    directive.length = Length::kShort, directive.narrowString = true, ++p;
  } else if (p[0] == L'l' && p[1] == L'l') {
    directive.length = Length::kInt64, p += 2;
  } else if (p[0] == L'l' || p[0] == L'w') {
    directive.length = Length::kInt32, directive.wideString = true, ++p;
  } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
    directive.length = Length::kInt64, p += 3;
  } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
    directive.length = Length::kInt32, p += 3;
  } else if (p[0] == L'I') {
    directive.length = Length::kSize, ++p;
  } else if (p[0] == L'z') {
    directive.length = Length::kSize, ++p;
  } else if (p[0] == L'j') {
    directive.length = Length::kMax, ++p;
  } else if (p[0] == L't') {
    directive.length = Length::kPtrDiff, ++p;
  } else if (p[0] == L'L') {
    directive.length = Length::kLongDouble, ++p;
  }
}

// Pads body to the field width, on the left unless '-' was given.
void AppendField(std::wstring &out, const Directive &directive, const std::wstring &body) {
  // A body longer than the width is kept whole. "%5ls" with "ab" puts three spaces before it,
  // "%-5ls" three after it.
  const size_t width = static_cast<size_t>(directive.width);
  if (!directive.left && body.size() < width)
    out.append(width - body.size(), L' ');
  out += body;
  if (directive.left && body.size() < width)
    out.append(width - body.size(), L' ');
}

// Types smaller than int arrive promoted to int, so they are read as int and narrowed afterwards:
// "%hhd" with 300 prints 44. The type read must match the size the caller passed, or later
// arguments are misread.
int64_t ReadSigned(const Directive &directive, Args &args) {
  switch (directive.length) {
    case Length::kChar:
      return static_cast<signed char>(va_arg(args.list, int));
    case Length::kShort:
      return static_cast<short>(va_arg(args.list, int));
    case Length::kInt64:
      return va_arg(args.list, long long);
    case Length::kSize:
      return static_cast<int64_t>(va_arg(args.list, size_t));
    case Length::kMax:
      return va_arg(args.list, intmax_t);
    case Length::kPtrDiff:
      return va_arg(args.list, ptrdiff_t);
    default:
      return va_arg(args.list, int);
  }
}

uint64_t ReadUnsigned(const Directive &directive, Args &args) {
  switch (directive.length) {
    case Length::kChar:
      return static_cast<unsigned char>(va_arg(args.list, unsigned));
    case Length::kShort:
      return static_cast<unsigned short>(va_arg(args.list, unsigned));
    case Length::kInt64:
      return va_arg(args.list, unsigned long long);
    case Length::kSize:
      return va_arg(args.list, size_t);
    case Length::kMax:
      return va_arg(args.list, uintmax_t);
    case Length::kPtrDiff:
      return static_cast<uint64_t>(va_arg(args.list, ptrdiff_t));
    default:
      return va_arg(args.list, unsigned);
  }
}

std::wstring Digits(uint64_t value, unsigned base, bool upper) {
  // Remainders come lowest digit first, hence the insertion at the front: 26 in base 16 gives a,
  // then 1a. The loop runs at least once, so 0 yields "0".
  const wchar_t *symbols = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring digits;
  do {
    digits.insert(digits.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  return digits;
}

// Sign or prefix, zeros for the precision or the '0' flag, then the digits.
void AppendInteger(std::wstring &out, const Directive &directive, uint64_t magnitude, bool negative,
                   unsigned base, bool upper) {
  std::wstring digits = Digits(magnitude, base, upper);
  // An explicit precision of 0 prints zero as no digits at all; a sign and the width still apply.
  if (directive.precision == 0 && magnitude == 0)
    digits.clear();
  // Precision is the least number of digits, not counting the sign: "%.3d" with -7 prints -007.
  if (directive.precision > 0 && digits.size() < static_cast<size_t>(directive.precision))
    digits.insert(0, static_cast<size_t>(directive.precision) - digits.size(), L'0');

  std::wstring prefix;
  // A minus sign comes before the flags, and '+' wins over a space. The flags count only for d and
  // i, so unsigned conversions get no sign.
  if (negative)
    prefix = L"-";
  else if ((directive.conversion == L'd' || directive.conversion == L'i') && directive.plus)
    prefix = L"+";
  else if ((directive.conversion == L'd' || directive.conversion == L'i') && directive.space)
    prefix = L" ";
  if (directive.alternate && magnitude != 0 && base == 16)
    prefix += upper ? L"0X" : L"0x";
  // Runs after the precision zeros and adds a 0 only when none leads already: "%#o" prints 8 as
  // 010 and 0 as 0, and "%#.4o" prints 8 as 0010.
  if (directive.alternate && base == 8 && (digits.empty() || digits[0] != L'0'))
    digits.insert(digits.begin(), L'0');

  const size_t width = static_cast<size_t>(directive.width);
  // The zeros go between prefix and digits, so "%06d" with -42 prints -00042. Left alignment or a
  // given precision switches the zero flag off, and AppendField then pads with spaces.
  if (directive.zero && !directive.left && directive.precision < 0 && prefix.size() + digits.size() < width)
    digits.insert(0, width - prefix.size() - digits.size(), L'0');
  AppendField(out, directive, prefix + digits);
}

void AppendSigned(std::wstring &out, const Directive &directive, Args &args) {
  const int64_t value = ReadSigned(directive, args);
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude does not
  // fit the signed type.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  AppendInteger(out, directive, magnitude, value < 0, 10, false);
}

void AppendUnsigned(std::wstring &out, const Directive &directive, Args &args) {
  const uint64_t value = ReadUnsigned(directive, args);
  switch (directive.conversion) {
    case L'x':
      AppendInteger(out, directive, value, false, 16, false);
      break;
    case L'X':
      AppendInteger(out, directive, value, false, 16, true);
      break;
    case L'o':
      AppendInteger(out, directive, value, false, 8, false);
      break;
    default:
      AppendInteger(out, directive, value, false, 10, false);
      break;
  }
}

// Pointers print as all their hex digits, upper case, without a prefix.
void AppendPointer(std::wstring &out, const Directive &directive, Args &args) {
  const auto value = reinterpret_cast<uintptr_t>(va_arg(args.list, void *));
  std::wstring digits = Digits(value, 16, true);
  // A pointer has at most two hex digits per byte, so the count cannot go below zero. The
  // precision and the zero flag have no effect here.
  digits.insert(0, sizeof(void *) * 2 - digits.size(), L'0');
  AppendField(out, directive, digits);
}

// Floating point goes through the C library's narrow formatter with the same flags.
void AppendFloat(std::wstring &out, const Directive &directive, Args &args) {
  // A long double must be read as its own type to keep the argument list in step; it is then
  // narrowed to double, as the format built below carries no L.
  const double value = directive.length == Length::kLongDouble
                           ? static_cast<double>(va_arg(args.list, long double))
                           : va_arg(args.list, double);
  // Rebuilt from the parsed fields because '*' arguments are already consumed, leaving the value
  // as the only argument. The C library does the padding too, so AppendField is not used.
  std::string format = "%";
  if (directive.left)
    format += '-';
  if (directive.plus)
    format += '+';
  if (directive.space)
    format += ' ';
  if (directive.alternate)
    format += '#';
  if (directive.zero)
    format += '0';
  // A width of 0 must be left out, since the C library would read that digit as the zero flag. A
  // precision of 0 is written, as it differs from none.
  if (directive.width > 0)
    format += std::to_string(directive.width);
  if (directive.precision >= 0)
    format += "." + std::to_string(directive.precision);
  format += static_cast<char>(directive.conversion);

  // The first call only measures; the buffer then has one more char for the terminator, which is
  // not appended.
  const int size = std::snprintf(nullptr, 0, format.c_str(), value);
  if (size <= 0)
    return;
  std::vector<char> text(static_cast<size_t>(size) + 1);
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  out += WideFromUtf8(text.data(), static_cast<size_t>(size));
}

// At most precision units of text (never reading past them), then padded.
void AppendWideString(std::wstring &out, const Directive &directive, const wchar_t *text) {
  if (!text)
    text = L"(null)";
  size_t length = 0;
  // The precision is checked before the character is read, so text without a terminator works when
  // the precision covers no more than its length.
  while ((directive.precision < 0 || length < static_cast<size_t>(directive.precision)) && text[length])
    ++length;
  AppendField(out, directive, std::wstring(text, length));
}

void AppendNarrowString(std::wstring &out, const Directive &directive, const char *text) {
  if (!text)
    text = "(null)";
  size_t length = 0;
  while ((directive.precision < 0 || length < static_cast<size_t>(directive.precision)) && text[length])
    ++length;
  // The precision counts bytes of UTF-8, but the width counts wide units after conversion: a
  // two-byte é needs precision 2 and fills one place of the field.
  AppendField(out, directive, WideFromUtf8(text, length));
}

void AppendCharacter(std::wstring &out, const Directive &directive, Args &args, bool narrow) {
  // Characters passed through variable arguments are promoted to int, so both kinds are read as
  // int.
  const int value = va_arg(args.list, int);
  const std::wstring body = narrow ? WideFromUtf8(std::string(1, static_cast<char>(value)).c_str(), 1)
                                   : std::wstring(1, static_cast<wchar_t>(value));
  AppendField(out, directive, body);
}

// Formats one directive whose conversion is known; returns false when it is not.
bool AppendDirective(std::wstring &out, const Directive &directive, Args &args) {
  switch (directive.conversion) {
    case L'd':
    case L'i':
      AppendSigned(out, directive, args);
      return true;
    case L'u':
    case L'x':
    case L'X':
    case L'o':
      AppendUnsigned(out, directive, args);
      return true;
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A':
      AppendFloat(out, directive, args);
      return true;
    case L'p':
      AppendPointer(out, directive, args);
      return true;
    case L's':
      // s is wide unless h was given; S below is narrow unless l or w was given. c and C follow
      // the same rule.
      if (directive.narrowString)
        AppendNarrowString(out, directive, va_arg(args.list, const char *));
      else
        AppendWideString(out, directive, va_arg(args.list, const wchar_t *));
      return true;
    case L'S':
      if (directive.wideString)
        AppendWideString(out, directive, va_arg(args.list, const wchar_t *));
      else
        AppendNarrowString(out, directive, va_arg(args.list, const char *));
      return true;
    case L'c':
      AppendCharacter(out, directive, args, directive.narrowString);
      return true;
    case L'C':
      AppendCharacter(out, directive, args, !directive.wideString);
      return true;
    // The pointer is still taken, so that the directives after it read their own arguments.
    case L'n':
      (void)va_arg(args.list, void *);
      return true;
    // Takes no argument, and any flags or width before the second '%' are dropped.
    case L'%':
      out += L'%';
      return true;
    default:
      return false;
  }
}

}  // namespace

std::wstring FormatArgs(const wchar_t *format, va_list list) {
  std::wstring out;
  if (!format)
    return out;
  Args args;
  // Works on a copy, so the caller's list is not advanced and the caller still has to end it.
  va_copy(args.list, list);
  const wchar_t *p = format;
  while (*p) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    const wchar_t *start = p++;
    Directive directive;
    ParseFlags(p, directive);
    ParseWidth(p, directive, args);
    ParsePrecision(p, directive, args);
    ParseLength(p, directive);
    directive.conversion = *p;
    // At the end of the format the conversion is 0; p must stay on the terminator so that the loop
    // stops.
    if (*p && AppendDirective(out, directive, args)) {
      ++p;
      continue;
    }
    // p still points at the unknown character, which the next round copies as ordinary text: "%5y"
    // adds "%5" here and then "y".
    out.append(start, static_cast<size_t>(p - start));  // unknown: copied as written
  }
  va_end(args.list);
  return out;
}

int FormatWide(wchar_t *out, int capacity, const wchar_t *format, ...) {
  if (!out || capacity <= 0)
    return 0;
  va_list list;
  va_start(list, format);
  const std::wstring text = FormatArgs(format, list);
  va_end(list);
  // Text that does not fit is cut to leave room for the terminator: capacity 4 turns "hello" into
  // "hel" and returns 3. Unlike snprintf, the result is the length written, not the length needed.
  const size_t length =
      text.size() < static_cast<size_t>(capacity) ? text.size() : static_cast<size_t>(capacity) - 1;
  std::wmemcpy(out, text.data(), length);
  out[length] = L'\0';
  return static_cast<int>(length);
}

}  // namespace hostlib
