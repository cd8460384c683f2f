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

enum class Length { kNone, kChar, kShort, kInt32, kInt64, kSize, kMax, kPtrDiff, kLongDouble };

// One parsed directive between '%' and its conversion character.
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Length length = Length::kNone;
  bool narrowString = false;  // h, or S/C
  bool wideString = false;    // l or w
  wchar_t conversion = 0;
};

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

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

void ParseFlags(const wchar_t *&p, Spec &spec) {
  for (;; ++p) {
    switch (*p) {
      case L'-':
        spec.left = true;
        break;
      case L'+':
        spec.plus = true;
        break;
      case L' ':
        spec.space = true;
        break;
      case L'#':
        spec.alternate = true;
        break;
      case L'0':
        spec.zero = true;
        break;
      default:
        return;
    }
  }
}

void ParseWidth(const wchar_t *&p, Spec &spec, Args &args) {
  if (*p != L'*') {
    spec.width = ParseNumber(p);
    return;
  }
  ++p;
  int width = va_arg(args.list, int);
  if (width < 0) {
    spec.left = true;
    width = width == INT32_MIN ? kMaxField : -width;
  }
  spec.width = width > kMaxField ? kMaxField : width;
}

void ParsePrecision(const wchar_t *&p, Spec &spec, Args &args) {
  if (*p != L'.')
    return;
  ++p;
  if (*p != L'*') {
    spec.precision = ParseNumber(p);
    return;
  }
  ++p;
  const int precision = va_arg(args.list, int);
  spec.precision = precision < 0 ? -1 : (precision > kMaxField ? kMaxField : precision);
}

void ParseLength(const wchar_t *&p, Spec &spec) {
  if (p[0] == L'h' && p[1] == L'h') {
    spec.length = Length::kChar, p += 2;
  } else if (p[0] == L'h') {
    spec.length = Length::kShort, spec.narrowString = true, ++p;
  } else if (p[0] == L'l' && p[1] == L'l') {
    spec.length = Length::kInt64, p += 2;
  } else if (p[0] == L'l' || p[0] == L'w') {
    spec.length = Length::kInt32, spec.wideString = true, ++p;
  } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
    spec.length = Length::kInt64, p += 3;
  } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
    spec.length = Length::kInt32, p += 3;
  } else if (p[0] == L'I') {
    spec.length = Length::kSize, ++p;
  } else if (p[0] == L'z') {
    spec.length = Length::kSize, ++p;
  } else if (p[0] == L'j') {
    spec.length = Length::kMax, ++p;
  } else if (p[0] == L't') {
    spec.length = Length::kPtrDiff, ++p;
  } else if (p[0] == L'L') {
    spec.length = Length::kLongDouble, ++p;
  }
}

// Pads body to the field width, on the left unless '-' was given.
void AppendField(std::wstring &out, const Spec &spec, const std::wstring &body) {
  const size_t width = static_cast<size_t>(spec.width);
  if (!spec.left && body.size() < width)
    out.append(width - body.size(), L' ');
  out += body;
  if (spec.left && body.size() < width)
    out.append(width - body.size(), L' ');
}

int64_t ReadSigned(const Spec &spec, Args &args) {
  switch (spec.length) {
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

uint64_t ReadUnsigned(const Spec &spec, Args &args) {
  switch (spec.length) {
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
  const wchar_t *symbols = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring digits;
  do {
    digits.insert(digits.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  return digits;
}

// Sign or prefix, zeros for the precision or the '0' flag, then the digits.
void AppendInteger(std::wstring &out, const Spec &spec, uint64_t magnitude, bool negative, unsigned base,
                   bool upper) {
  std::wstring digits = Digits(magnitude, base, upper);
  if (spec.precision == 0 && magnitude == 0)
    digits.clear();
  if (spec.precision > 0 && digits.size() < static_cast<size_t>(spec.precision))
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), L'0');

  std::wstring prefix;
  if (negative)
    prefix = L"-";
  else if ((spec.conversion == L'd' || spec.conversion == L'i') && spec.plus)
    prefix = L"+";
  else if ((spec.conversion == L'd' || spec.conversion == L'i') && spec.space)
    prefix = L" ";
  if (spec.alternate && magnitude != 0 && base == 16)
    prefix += upper ? L"0X" : L"0x";
  if (spec.alternate && base == 8 && (digits.empty() || digits[0] != L'0'))
    digits.insert(digits.begin(), L'0');

  const size_t width = static_cast<size_t>(spec.width);
  if (spec.zero && !spec.left && spec.precision < 0 && prefix.size() + digits.size() < width)
    digits.insert(0, width - prefix.size() - digits.size(), L'0');
  AppendField(out, spec, prefix + digits);
}

void AppendSigned(std::wstring &out, const Spec &spec, Args &args) {
  const int64_t value = ReadSigned(spec, args);
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  AppendInteger(out, spec, magnitude, value < 0, 10, false);
}

void AppendUnsigned(std::wstring &out, const Spec &spec, Args &args) {
  const uint64_t value = ReadUnsigned(spec, args);
  switch (spec.conversion) {
    case L'x':
      AppendInteger(out, spec, value, false, 16, false);
      break;
    case L'X':
      AppendInteger(out, spec, value, false, 16, true);
      break;
    case L'o':
      AppendInteger(out, spec, value, false, 8, false);
      break;
    default:
      AppendInteger(out, spec, value, false, 10, false);
      break;
  }
}

// Pointers print as all their hex digits, upper case, without a prefix.
void AppendPointer(std::wstring &out, const Spec &spec, Args &args) {
  const auto value = reinterpret_cast<uintptr_t>(va_arg(args.list, void *));
  std::wstring digits = Digits(value, 16, true);
  digits.insert(0, sizeof(void *) * 2 - digits.size(), L'0');
  AppendField(out, spec, digits);
}

// Floating point goes through the C library's narrow formatter with the same flags.
void AppendFloat(std::wstring &out, const Spec &spec, Args &args) {
  const double value = spec.length == Length::kLongDouble
                           ? static_cast<double>(va_arg(args.list, long double))
                           : va_arg(args.list, double);
  std::string format = "%";
  if (spec.left)
    format += '-';
  if (spec.plus)
    format += '+';
  if (spec.space)
    format += ' ';
  if (spec.alternate)
    format += '#';
  if (spec.zero)
    format += '0';
  if (spec.width > 0)
    format += std::to_string(spec.width);
  if (spec.precision >= 0)
    format += "." + std::to_string(spec.precision);
  format += static_cast<char>(spec.conversion);

  const int size = std::snprintf(nullptr, 0, format.c_str(), value);
  if (size <= 0)
    return;
  std::vector<char> text(static_cast<size_t>(size) + 1);
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  out += WideFromUtf8(text.data(), static_cast<size_t>(size));
}

// At most precision units of text (never reading past them), then padded.
void AppendWideString(std::wstring &out, const Spec &spec, const wchar_t *text) {
  if (!text)
    text = L"(null)";
  size_t length = 0;
  while ((spec.precision < 0 || length < static_cast<size_t>(spec.precision)) && text[length])
    ++length;
  AppendField(out, spec, std::wstring(text, length));
}

void AppendNarrowString(std::wstring &out, const Spec &spec, const char *text) {
  if (!text)
    text = "(null)";
  size_t length = 0;
  while ((spec.precision < 0 || length < static_cast<size_t>(spec.precision)) && text[length])
    ++length;
  AppendField(out, spec, WideFromUtf8(text, length));
}

void AppendCharacter(std::wstring &out, const Spec &spec, Args &args, bool narrow) {
  const int value = va_arg(args.list, int);
  const std::wstring body = narrow ? WideFromUtf8(std::string(1, static_cast<char>(value)).c_str(), 1)
                                   : std::wstring(1, static_cast<wchar_t>(value));
  AppendField(out, spec, body);
}

// Formats one directive whose conversion is known; returns false when it is not.
bool AppendDirective(std::wstring &out, const Spec &spec, Args &args) {
  switch (spec.conversion) {
    case L'd':
    case L'i':
      AppendSigned(out, spec, args);
      return true;
    case L'u':
    case L'x':
    case L'X':
    case L'o':
      AppendUnsigned(out, spec, args);
      return true;
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A':
      AppendFloat(out, spec, args);
      return true;
    case L'p':
      AppendPointer(out, spec, args);
      return true;
    case L's':
      if (spec.narrowString)
        AppendNarrowString(out, spec, va_arg(args.list, const char *));
      else
        AppendWideString(out, spec, va_arg(args.list, const wchar_t *));
      return true;
    case L'S':
      if (spec.wideString)
        AppendWideString(out, spec, va_arg(args.list, const wchar_t *));
      else
        AppendNarrowString(out, spec, va_arg(args.list, const char *));
      return true;
    case L'c':
      AppendCharacter(out, spec, args, spec.narrowString);
      return true;
    case L'C':
      AppendCharacter(out, spec, args, !spec.wideString);
      return true;
    case L'n':
      (void)va_arg(args.list, void *);
      return true;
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
  va_copy(args.list, list);
  const wchar_t *p = format;
  while (*p) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    const wchar_t *start = p++;
    Spec spec;
    ParseFlags(p, spec);
    ParseWidth(p, spec, args);
    ParsePrecision(p, spec, args);
    ParseLength(p, spec);
    spec.conversion = *p;
    if (*p && AppendDirective(out, spec, args)) {
      ++p;
      continue;
    }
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
  const size_t length =
      text.size() < static_cast<size_t>(capacity) ? text.size() : static_cast<size_t>(capacity) - 1;
  std::wmemcpy(out, text.data(), length);
  out[length] = L'\0';
  return static_cast<int>(length);
}

}  // namespace hostlib
