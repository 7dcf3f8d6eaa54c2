// The formatter, comparison, scaling and code-page conversions of text.h. The formatter
// parses each conversion itself and hands snprintf only forms it has checked, so a
// template read from a file can neither read arguments of the wrong type nor overrun.

#include "platform/win/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A width or precision above the output limit could only be cut.
constexpr int kLongestField = WSPRINTF_LIMIT;

// Formats text into a caller's buffer of WSPRINTF_LIMIT bytes, compares strings without case,
// scales integers with rounding, and converts UTF-8 or Latin-1 to and from UTF-16. wvsprintf
// rebuilds each conversion from checked parts and sends it through put_formatted into Output,
// which cuts at the limit; finish must come last, as it writes the terminator. Both code-page
// conversions pass each character to an emit lambda that only counts when out_size is 0, so a
// caller can measure first and convert afterwards.
class Output {
 public:
  explicit Output(char* out) : out_(out) {}
  void put(const char* text, size_t n) {
    // One byte stays reserved for finish, so length_ never passes WSPRINTF_LIMIT - 1 and the
    // subtraction cannot wrap; text beyond the room is dropped silently.
    const size_t room = size_t(WSPRINTF_LIMIT - 1) - length_;
    if (n > room) n = room;
    std::memcpy(out_ + length_, text, n);
    length_ += n;
  }
  void put(char c) { put(&c, 1); }
  int finish() {
    out_[length_] = '\0';
    return int(length_);
  }

 private:
  char* out_;
  size_t length_ = 0;
};

int read_number(const char** at) {
  int n = 0;
  while (std::isdigit(static_cast<unsigned char>(**at))) {
    // Once n passes the limit no more digits are added, so it cannot overflow; they are still
    // stepped over, or the rest would be read as the conversion letter. No digits give 0.
    if (n <= kLongestField) n = n * 10 + (**at - '0');
    ++*at;
  }
  return n < kLongestField ? n : kLongestField;
}

// (The conversion is taken as a C string: va_start on a reference parameter is undefined.)
void put_formatted(Output& out, const char* spec, ...) {
  char piece[3 * kLongestField];
  va_list args;
  va_start(args, spec);
  const int n = std::vsnprintf(piece, sizeof piece, spec, args);
  va_end(args);
  // vsnprintf returns the length it wanted, which a long %s can push past piece; only what was
  // written, less the terminator, is copied.
  if (n > 0) out.put(piece, std::min<size_t>(size_t(n), sizeof piece - 1));
}

// The caller must pass a code point up to 0x10FFFF that is not a surrogate, and room for four
// bytes. 0xE9 becomes C3 A9.
int encode_utf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

// Decodes one UTF-8 character from in[0..left); sets *used to the bytes taken. False for
// an invalid, overlong, surrogate or cut-off sequence (then one byte is taken).
bool decode_utf8(const unsigned char* in, size_t left, uint32_t* c, size_t* used) {
  *used = 1;
  const unsigned char b = in[0];
  if (b < 0x80) {
    *c = b;
    return true;
  }
  size_t n = 0;
  // least is the smallest value that needs n bytes. C0 AF decodes to 0x2F, below 0x80, and is
  // refused as overlong.
  uint32_t value = 0, least = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 2, value = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, value = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, value = b & 0x07, least = 0x10000;
  } else {
    return false;
  }
  if (left < n) return false;
  for (size_t i = 1; i < n; ++i) {
    if ((in[i] & 0xC0) != 0x80) return false;
    value = (value << 6) | (in[i] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *c = value;
  *used = n;
  return true;
}

// CP_ACP takes the UTF-8 path in both conversions, which single out only CP_LATIN1.
bool known_code_page(uint32_t code_page) {
  return code_page == CP_ACP || code_page == CP_UTF8 || code_page == CP_LATIN1;
}

}  // namespace

int wvsprintf(char* out, const char* format, va_list args) {
  if (!out) return 0;
  Output o(out);
  if (!format) return o.finish();
  for (const char* at = format; *at;) {
    if (*at != '%') {
      o.put(*at++);
      continue;
    }
    ++at;
    std::string flags;
    // Flags may come in any order and repeats are dropped. Others are not accepted: in "%+d" the
    // plus is taken as an unknown letter, so "+d" is printed.
    while (*at == '-' || *at == '#' || *at == '0') {
      if (flags.find(*at) == std::string::npos) flags += *at;
      ++at;
    }
    const int width = read_number(&at);
    // -1 means no precision was given, whereas a bare dot gives 0, which for %s prints nothing.
    int precision = -1;
    if (*at == '.') {
      ++at;
      precision = read_number(&at);
    }
    bool is_long = false;
    while (*at == 'l' || *at == 'h') is_long = *at++ == 'l' || is_long;
    const char kind = *at;
    if (!kind) break;
    ++at;
    // '#' means something only for hexadecimal, '0' only for numbers.
    std::string kept;
    for (char f : flags)
      if ((f != '#' || kind == 'x' || kind == 'X') && (f != '0' || (kind != 's' && kind != 'c')))
        kept += f;
    std::string spec = "%" + kept + (width ? std::to_string(width) : "");
    if (precision >= 0 && kind != 'c') spec += "." + std::to_string(precision);
    switch (kind) {
      case 'd':
      case 'i': {
        // The argument has to be fetched at the width it was passed with and is then cut to 32
        // bits; spec carries no l, so a 64-bit long of 0x100000005 prints 5.
        const int32_t v = is_long ? int32_t(va_arg(args, long)) : va_arg(args, int);
        put_formatted(o, (spec + "d").c_str(), int(v));
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const uint32_t v =
            is_long ? uint32_t(va_arg(args, unsigned long)) : va_arg(args, unsigned);
        put_formatted(o, (spec + kind).c_str(), unsigned(v));
        break;
      }
      case 'c':
        put_formatted(o, (spec + "c").c_str(), va_arg(args, int) & 0xFF);
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        put_formatted(o, (spec + "s").c_str(), s ? s : "(null)");
        break;
      }
      default:
        o.put(kind);  // "%%" and unknown letters print themselves
        break;
    }
  }
  return o.finish();
}

int wsprintf(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvsprintf(out, format, args);
  va_end(args);
  return n;
}

int lstrcmpi(const char* a, const char* b) {
  // Null equals null and sorts before a string, even an empty one.
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y || !x) return x - y;
  }
}

int MulDiv(int a, int b, int c) {
  // -1 reports a zero divisor or an overflow, but can also be a true result.
  if (c == 0) return -1;
  const int64_t product = int64_t(a) * b;
  int64_t q = product / c;
  const int64_t r = product % c;
  // Round half away from zero: twice the remainder against the divisor.
  const int64_t twice = r < 0 ? -2 * r : 2 * r;
  const int64_t divisor = c < 0 ? -int64_t(c) : int64_t(c);
  // The sign comes from product and c because q may already be 0: 1 * 1 / -2 has q 0 and twice 2,
  // giving -1. 5 * 1 / 2 goes from 2 to 3.
  if (twice >= divisor) q += ((product < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return int(q);
}

int MultiByteToWideChar(uint32_t code_page, uint32_t flags, const char* in, int size,
                        WCHAR* out, int out_size) {
  if (!known_code_page(code_page) || !in || size == 0 || size < -1 || out_size < 0 ||
      (out_size > 0 && !out))
    return 0;
  const size_t length = size == -1 ? std::strlen(in) + 1 : size_t(size);
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  constexpr uint32_t kReplacement = 0xFFFD;
  size_t written = 0;
  auto emit = [&](WCHAR unit) {
    if (out_size > 0) {
      if (written >= size_t(out_size)) return false;
      out[written] = unit;
    }
    ++written;
    return true;
  };
  for (size_t i = 0; i < length;) {
    uint32_t c = bytes[i];
    size_t used = 1;
    // A bad sequence uses one byte, so decoding resumes at the next: a cut-off E2 82 gives two
    // replacements.
    if (code_page != CP_LATIN1 && !decode_utf8(bytes + i, length - i, &c, &used)) {
      if (flags & MB_ERR_INVALID_CHARS) return 0;
      c = kReplacement;
    }
    i += used;
    if (c >= 0x10000) {
      // 0x1F600 less 0x10000 is 0xF600: the top ten bits give D83D, the low ten DE00.
      c -= 0x10000;
      if (!emit(WCHAR(0xD800 | (c >> 10))) || !emit(WCHAR(0xDC00 | (c & 0x3FF)))) return 0;
    } else if (!emit(WCHAR(c))) {
      return 0;
    }
  }
  return int(written);
}

int WideCharToMultiByte(uint32_t code_page, uint32_t, const WCHAR* in, int size, char* out,
                        int out_size, const char* default_char, int* used_default) {
  if (!known_code_page(code_page) || !in || size == 0 || size < -1 || out_size < 0 ||
      (out_size > 0 && !out))
    return 0;
  size_t length = size_t(size);
  if (size == -1) {
    length = 0;
    while (in[length]) ++length;
    ++length;
  }
  const char fallback = default_char ? *default_char : kDefaultNarrowChar;
  if (used_default) *used_default = 0;
  size_t written = 0;
  auto emit = [&](const char* bytes, int n) {
    if (out_size > 0) {
      // The whole character must fit, so a multi-byte sequence is never split at the end of out.
      if (written + size_t(n) > size_t(out_size)) return false;
      std::memcpy(out + written, bytes, size_t(n));
    }
    written += size_t(n);
    return true;
  };
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = in[i];
    char bytes[4];
    int n = 1;
    bool lacking = false;
    if (code_page == CP_LATIN1) {
      // Latin-1 is the first 256 code points. A surrogate pair is seen as two units here, so it
      // gives two fallback characters.
      lacking = c > 0xFF;
      bytes[0] = char(c);
    } else {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && in[i + 1] >= 0xDC00 &&
          in[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i consumes the low
        // half.
        c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        lacking = true;
      }
      if (!lacking) n = encode_utf8(c, bytes);
    }
    if (lacking) {
      bytes[0] = fallback;
      n = 1;
      if (used_default) *used_default = 1;
    }
    if (!emit(bytes, n)) return 0;
  }
  return int(written);
}
