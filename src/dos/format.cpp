/*
 * Formats text in one pass over the format string. For each '%' format_text gathers flags, width,
 * precision and length into a Conversion, fetches the matching argument, and hands it to
 * put_number or put_text. All output goes through Output, which drops what does not fit but goes
 * on counting, so the full length is known at the end.
 */
#include "dos/format.h"

namespace {

struct Output {
  char* text;
  size_t capacity;
  size_t length;
  void put(char c) {
    // One byte is kept back for the closing zero. Adding 1 to length, rather than taking 1 from
    // capacity, keeps a capacity of 0 from wrapping round and allowing a write.
    if (length + 1 < capacity) text[length] = c;
    ++length;
  }
  void repeat(char c, int count) {
    for (int i = 0; i < count; ++i) put(c);
  }
};

struct Conversion {
  bool left = false;
  bool zero = false;
  int width = 0;
  // -1 means that no precision was given, which prints differently from an explicit 0.
  int precision = -1;
  int size = 0;  // -2 hh, -1 h, 0 int, 1 long, 2 long long, 3 size_t
};

int read_number(const char*& at) {
  int value = 0;
  while (*at >= '0' && *at <= '9') {
    // Digits past the limit are still consumed but no longer added, so the value cannot exceed
    // 999999 or overflow. With no digits the result is 0, which makes "%.d" a precision of 0.
    if (value < 100000) value = value * 10 + (*at - '0');
    ++at;
  }
  return value;
}

// The list is taken by reference so that the caller's next fetch starts after this argument. Types
// shorter than int are promoted when passed, so they are fetched as int size and then narrowed:
// 300 under %hhu gives 44.
unsigned long long take_unsigned(const Conversion& conversion, va_list& arguments) {
  switch (conversion.size) {
    case -2: return static_cast<unsigned char>(va_arg(arguments, unsigned int));
    case -1: return static_cast<unsigned short>(va_arg(arguments, unsigned int));
    case 1: return va_arg(arguments, unsigned long);
    case 2: return va_arg(arguments, unsigned long long);
    case 3: return va_arg(arguments, size_t);
    default: return va_arg(arguments, unsigned int);
  }
}

long long take_signed(const Conversion& conversion, va_list& arguments) {
  switch (conversion.size) {
    // Narrowing restores the sign of the short type: 200 under %hhd gives -56.
    case -2: return static_cast<signed char>(va_arg(arguments, int));
    case -1: return static_cast<short>(va_arg(arguments, int));
    case 1: return va_arg(arguments, long);
    case 2: return va_arg(arguments, long long);
    case 3: return static_cast<long long>(va_arg(arguments, size_t));
    default: return va_arg(arguments, int);
  }
}

void put_number(Output& out, const Conversion& conversion, unsigned long long magnitude, bool negative, unsigned base,
                bool upper) {
  // Room for the 20 decimal digits of the largest 64-bit value; base 16 needs 16. The digits are
  // stored lowest first and put out backwards.
  char digits[24];
  int count = 0;
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  while (magnitude != 0) {
    digits[count++] = alphabet[magnitude % base];
    magnitude /= base;
  }
  // Zero yields no digits in the loop above, so the default precision of 1 supplies its single
  // '0'; an explicit precision of 0 prints no digit for it.
  const int precision = conversion.precision < 0 ? 1 : conversion.precision;
  const int zeros = precision > count ? precision - count : 0;
  const int body = zeros + count + (negative ? 1 : 0);
  const int padding = conversion.width > body ? conversion.width - body : 0;
  // A '-' flag or a precision cancels zero padding. The sign goes after spaces but before zeros:
  // -42 gives "-00042" under "%06d" and " -0042" under "%6.4d".
  const bool zero_pad = conversion.zero && !conversion.left && conversion.precision < 0;
  if (!conversion.left && !zero_pad) out.repeat(' ', padding);
  if (negative) out.put('-');
  if (zero_pad) out.repeat('0', padding);
  out.repeat('0', zeros);
  while (count > 0) out.put(digits[--count]);
  if (conversion.left) out.repeat(' ', padding);
}

void put_text(Output& out, const Conversion& conversion, const char* text) {
  if (text == nullptr) text = "(null)";
  int length = 0;
  while (text[length] != 0 && (conversion.precision < 0 || length < conversion.precision)) ++length;
  const int padding = conversion.width > length ? conversion.width - length : 0;
  if (!conversion.left) out.repeat(' ', padding);
  for (int i = 0; i < length; ++i) out.put(text[i]);
  if (conversion.left) out.repeat(' ', padding);
}

}  // namespace

int format_text(char* text, size_t capacity, const char* format, va_list arguments) {
  Output out{text, capacity, 0};
  va_list rest;
  // Fetching works on a copy, which can be passed on by reference even where va_list is an array
  // type and the parameter has become a pointer.
  va_copy(rest, arguments);
  bool stopped = false;
  for (const char* at = format; *at != 0; ++at) {
    if (*at != '%') {
      out.put(*at);
      continue;
    }
    ++at;
    Conversion conversion;
    // Flags may come in any order and repeat. A leading 0 is taken here, before the width is read,
    // so "%010d" means zero padding and width 10.
    for (;; ++at) {
      if (*at == '-') {
        conversion.left = true;
      } else if (*at == '0') {
        conversion.zero = true;
      } else {
        break;
      }
    }
    conversion.width = read_number(at);
    if (*at == '.') {
      ++at;
      conversion.precision = read_number(at);
    }
    if (*at == 'h') {
      conversion.size = -1;
      if (*++at == 'h') {
        conversion.size = -2;
        ++at;
      }
    } else if (*at == 'l') {
      conversion.size = 1;
      if (*++at == 'l') {
        conversion.size = 2;
        ++at;
      }
    } else if (*at == 'z') {
      conversion.size = 3;
      ++at;
    }
    switch (*at) {
      case 'd':
      case 'i': {
        const long long value = take_signed(conversion, rest);
        // Negating in unsigned arithmetic also works for the most negative long long, whose
        // magnitude does not fit the signed type.
        const unsigned long long magnitude =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        put_number(out, conversion, magnitude, value < 0, 10, false);
        break;
      }
      case 'u': put_number(out, conversion, take_unsigned(conversion, rest), false, 10, false); break;
      case 'x': put_number(out, conversion, take_unsigned(conversion, rest), false, 16, false); break;
      case 'X': put_number(out, conversion, take_unsigned(conversion, rest), false, 16, true); break;
      case 'c': {
        const char single[2] = {static_cast<char>(va_arg(rest, int)), 0};
        put_text(out, Conversion{conversion.left, false, conversion.width, -1, 0}, single);
        break;
      }
      case 's': put_text(out, conversion, va_arg(rest, const char*)); break;
      case '%': out.put('%'); break;
      default:  // an unknown conversion, or a format ending in '%', ends the text there
        stopped = true;
        break;
    }
    // The break inside the switch leaves only the switch. Stopping here also keeps the loop's ++at
    // from stepping past the closing zero of a format that ends in '%'.
    if (stopped) break;
  }
  va_end(rest);
  // With capacity 8, a length of 5 puts the zero at text[5] and a length of 20 puts it at text[7].
  // With capacity 0 nothing is written, and only the length is returned.
  if (capacity > 0) text[out.length < capacity ? out.length : capacity - 1] = 0;
  return static_cast<int>(out.length);
}
