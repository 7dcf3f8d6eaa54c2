// Small conversions the format modules share: bilevel bits to bytes and back, bilevel
// run-length lines to bytes, VAX D_floating reals (old headers of the maker's format)
// to IEEE doubles and back, and byte-order swaps. They work on the caller's buffers and
// take no lock.
#include <cstring>

#include "rqx/rqx_module.h"

void rqx_pack_binary(uint16_t* words, const unsigned char* bytes, int count, int threshold) {
  uint16_t word = 0;
  int i = 0;
  for (; i < count; ++i) {
    if (bytes[i] >= threshold) word |= uint16_t(0x8000u >> (i % 16));
    if (i % 16 == 15) {
      words[i / 16] = word;
      word = 0;
    }
  }
  if (i % 16) words[i / 16] = word;
}

const uint16_t* rqx_unpack_binary(const uint16_t* words, unsigned char* bytes, int count, int off_value,
                                  int on_value) {
  for (int i = 0; i < count; ++i)
    bytes[i] = static_cast<unsigned char>((words[i / 16] & (0x8000u >> (i % 16))) ? on_value : off_value);
  return words + (count > 0 ? (count + 15) / 16 : 0);
}

int rqx_unpack_rle(const uint16_t* runs, unsigned char* bytes, int width, int height, int first_value,
                   int second_value) {
  for (int y = 0; y < height; ++y) {
    int x = 0, taken = 0;
    bool second = false;
    // A valid line has at most width + 2 runs (leading and closing zero runs); a line
    // of zero runs that never reaches its width must not run on through memory.
    while (x < width && taken <= width + 2) {
      int run = runs[taken++];
      // A run that passes the end of the line is cut there, never written past it.
      if (run > width - x) run = width - x;
      std::memset(bytes + x, second ? second_value : first_value, static_cast<size_t>(run));
      x += run;
      second = !second;
    }
    // Stored lines have an odd number of runs; an even count is followed by a zero run.
    if (taken % 2 == 0) ++taken;
    runs += taken;
    bytes += width;
  }
  return 0;
}

// VAX D_floating: 0.1f x 2^(e - 128) with a hidden bit, e in bits 14..7 of the first
// word; IEEE: 1.f x 2^(E - 1023). So E = e + 894, and the VAX fraction's 55 bits carry
// the IEEE fraction's 52 in their top.
void rqx_vax_ieee_dbl(const uint16_t* words, double* out) {
  uint64_t v = uint64_t(words[0]) << 48 | uint64_t(words[1]) << 32 | uint64_t(words[2]) << 16 | words[3];
  uint64_t exponent = (v >> 55) & 0xFF;
  if (exponent == 0) {
    *out = 0.0;
    return;
  }
  uint64_t sign = v >> 63;
  uint64_t fraction = (v & ((uint64_t(1) << 55) - 1)) >> 3;
  uint64_t bits = sign << 63 | (exponent + 894) << 52 | fraction;
  std::memcpy(out, &bits, sizeof bits);
}

void rqx_flt32_to_fltvax(int count, const double* in, uint16_t* out) {
  for (int i = 0; i < count; ++i, out += 4) {
    uint64_t bits;
    std::memcpy(&bits, &in[i], sizeof bits);
    int64_t exponent = static_cast<int64_t>((bits >> 52) & 0x7FF) - 894;
    uint64_t v = 0;
    if ((bits & ~(uint64_t(1) << 63)) != 0) {
      // Values beyond the VAX range have no exact form: they go to zero or the largest value.
      uint64_t fraction = (bits & ((uint64_t(1) << 52) - 1)) << 3;
      if (exponent > 255) {
        exponent = 255;
        fraction = (uint64_t(1) << 55) - 1;
      }
      if (exponent >= 1) v = (bits >> 63) << 63 | uint64_t(exponent) << 55 | fraction;
    }
    out[0] = uint16_t(v >> 48);
    out[1] = uint16_t(v >> 32);
    out[2] = uint16_t(v >> 16);
    out[3] = uint16_t(v);
  }
}

uint16_t rqx_swapshort(uint16_t value) { return uint16_t(value << 8 | value >> 8); }

uint32_t rqx_swaplong(uint32_t value) { return __builtin_bswap32(value); }

double rqx_swapdouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits = __builtin_bswap64(bits);
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}
