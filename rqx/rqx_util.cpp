// Small conversions the format modules share: bilevel bits to bytes and back, bilevel
// run-length lines to bytes, VAX D_floating reals (old headers of the maker's format)
// to IEEE doubles and back, byte-order swaps, and 8-bit samples between interleaved
// pixels and band rows. They work on the caller's buffers and take no lock.
#include <cstring>

#if (defined(__x86_64__) && defined(__GNUC__)) || defined(__SSE2__)
#include <immintrin.h>
#endif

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

// ---- Interleaved pixels and band rows -----------------------------------------------------

namespace {

// The common layouts get loops with the band count and pixel stride fixed and every row
// in a local of its own, which the compiler turns into shuffles; the rest take the plain
// loop.
template <bool kInvert>
unsigned char sample(unsigned char v) {
  return kInvert ? static_cast<unsigned char>(255 - v) : v;
}

template <int kBands, int kStride, bool kInvert>
void split_fixed(const unsigned char* in, unsigned char* const* planes, size_t pixels) {
  unsigned char* const r0 = planes[0];
  unsigned char* const r1 = planes[1];
  unsigned char* const r2 = planes[2];
  unsigned char* const r3 = kBands > 3 ? planes[3] : nullptr;
  for (size_t x = 0; x < pixels; ++x, in += kStride) {
    r0[x] = sample<kInvert>(in[0]);
    r1[x] = sample<kInvert>(in[1]);
    r2[x] = sample<kInvert>(in[2]);
    if constexpr (kBands > 3) r3[x] = sample<kInvert>(in[3]);
  }
}

template <int kBands, int kStride, bool kInvert>
void merge_fixed(const unsigned char* const* planes, unsigned char* out, size_t pixels) {
  const unsigned char* const r0 = planes[0];
  const unsigned char* const r1 = planes[1];
  const unsigned char* const r2 = planes[2];
  const unsigned char* const r3 = kBands > 3 ? planes[3] : nullptr;
  for (size_t x = 0; x < pixels; ++x, out += kStride) {
    out[0] = sample<kInvert>(r0[x]);
    out[1] = sample<kInvert>(r1[x]);
    out[2] = sample<kInvert>(r2[x]);
    if constexpr (kBands > 3) out[3] = sample<kInvert>(r3[x]);
  }
}

// Three-band pixels of three bytes, the JFIF codec's rows and the library's most common
// interleaved layout, go 16 pixels a step with byte shuffles where the processor has
// them: moved one byte at a time, splitting or merging a decoded image cost a third of
// what the JPEG codec itself spends on it. Either way gives the same bytes.
#if defined(__x86_64__) && defined(__GNUC__)
#define RQX_SHUFFLE_RGB 1

// Shuffle controls: splitting, [band][source vector][byte]; merging, [output
// vector][band][byte]. -128 leaves a zero byte.
struct RgbShuffles {
  alignas(16) int8_t split[3][3][16];
  alignas(16) int8_t merge[3][3][16];
};

constexpr RgbShuffles rgb_shuffles() {
  RgbShuffles s{};
  for (int band = 0; band < 3; ++band)
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 16; ++i) {
        int from = 3 * i + band - 16 * v;
        s.split[band][v][i] = int8_t(from >= 0 && from < 16 ? from : -128);
        int at = 16 * v + i;
        s.merge[v][band][i] = int8_t(at % 3 == band ? at / 3 : -128);
      }
  return s;
}
constexpr RgbShuffles kRgbShuffles = rgb_shuffles();

__attribute__((target("ssse3"), always_inline)) inline __m128i pick3(__m128i a, __m128i b, __m128i c, const int8_t (*m)[16]) {
  auto mask = [](const int8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask(m[0])), _mm_shuffle_epi8(b, mask(m[1]))),
                      _mm_shuffle_epi8(c, mask(m[2])));
}

// The pixels done (a multiple of 16); the caller finishes the rest.
__attribute__((target("ssse3"))) size_t split_rgb_shuffled(const unsigned char* in, unsigned char* const* planes,
                                                           size_t pixels) {
  size_t x = 0;
  for (; x + 16 <= pixels; x += 16, in += 48) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    for (int band = 0; band < 3; ++band)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[band] + x), pick3(a, b, c, kRgbShuffles.split[band]));
  }
  return x;
}

__attribute__((target("ssse3"))) size_t merge_rgb_shuffled(const unsigned char* const* planes, unsigned char* out,
                                                           size_t pixels) {
  size_t x = 0;
  for (; x + 16 <= pixels; x += 16, out += 48) {
    __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[0] + x));
    __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[1] + x));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[2] + x));
    for (int v = 0; v < 3; ++v)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), pick3(r, g, b, kRgbShuffles.merge[v]));
  }
  return x;
}

bool have_shuffles() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

void split_rgb(const unsigned char* in, unsigned char* const* planes, size_t pixels) {
  size_t done = 0;
#ifdef RQX_SHUFFLE_RGB
  if (have_shuffles()) done = split_rgb_shuffled(in, planes, pixels);
#endif
  unsigned char* const rest[3] = {planes[0] + done, planes[1] + done, planes[2] + done};
  split_fixed<3, 3, false>(in + 3 * done, rest, pixels - done);
}

void merge_rgb(const unsigned char* const* planes, unsigned char* out, size_t pixels) {
  size_t done = 0;
#ifdef RQX_SHUFFLE_RGB
  if (have_shuffles()) done = merge_rgb_shuffled(planes, out, pixels);
#endif
  const unsigned char* const rest[3] = {planes[0] + done, planes[1] + done, planes[2] + done};
  merge_fixed<3, 3, false>(rest, out + 3 * done, pixels - done);
}

// Which fixed loop serves a layout: 0 none, else the index into the tables below.
int fixed_layout(int bands, size_t stride, bool invert) {
  if (bands == 3 && stride == 3 && !invert) return 1;
  if (bands == 3 && stride == 4 && !invert) return 2;
  if (bands == 4 && stride == 4) return invert ? 4 : 3;
  return 0;
}

}  // namespace

void rqx_split_samples(const unsigned char* in, size_t stride, int bands, unsigned char* const* planes,
                       size_t pixels, bool invert) {
  bool all = true;
  for (int b = 0; b < bands; ++b) all = all && planes[b];
  switch (all ? fixed_layout(bands, stride, invert) : 0) {
    case 1: return split_rgb(in, planes, pixels);
    case 2: return split_fixed<3, 4, false>(in, planes, pixels);
    case 3: return split_fixed<4, 4, false>(in, planes, pixels);
    case 4: return split_fixed<4, 4, true>(in, planes, pixels);
    default: break;
  }
  for (int b = 0; b < bands; ++b)
    if (planes[b]) {
      const unsigned char* from = in + b;
      for (size_t x = 0; x < pixels; ++x, from += stride)
        planes[b][x] = invert ? static_cast<unsigned char>(255 - *from) : *from;
    }
}

void rqx_merge_samples(const unsigned char* const* planes, int bands, unsigned char* out, size_t stride,
                       size_t pixels, bool invert) {
  switch (fixed_layout(bands, stride, invert)) {
    case 1: return merge_rgb(planes, out, pixels);
    case 2: return merge_fixed<3, 4, false>(planes, out, pixels);
    case 3: return merge_fixed<4, 4, false>(planes, out, pixels);
    case 4: return merge_fixed<4, 4, true>(planes, out, pixels);
    default: break;
  }
  for (int b = 0; b < bands; ++b) {
    unsigned char* to = out + b;
    for (size_t x = 0; x < pixels; ++x, to += stride)
      *to = invert ? static_cast<unsigned char>(255 - planes[b][x]) : planes[b][x];
  }
}

void rqx_copy_samples(unsigned char* out, const unsigned char* in, size_t n, bool invert) {
  if (!invert) {
    std::memmove(out, in, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(255 - in[i]);
}

void rqx_swap_byte_pairs(unsigned char* out, const unsigned char* in, size_t n, bool invert) {
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time as 16-bit lanes, whose bytes change places by shifts.
  const __m128i flip16 = invert ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    v = _mm_xor_si128(_mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8)), flip16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
  }
#endif
  // Eight bytes at a time: the same exchange of neighbours in either byte order.
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
  const uint64_t flip = invert ? ~uint64_t(0) : 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    w = (((w >> 8) & kLowBytes) | ((w & kLowBytes) << 8)) ^ flip;
    std::memcpy(out + i, &w, 8);
  }
  const unsigned char flip_byte = invert ? 0xFF : 0x00;
  for (; i + 1 < n; i += 2) {
    unsigned char first = in[i];
    out[i] = static_cast<unsigned char>(in[i + 1] ^ flip_byte);
    out[i + 1] = static_cast<unsigned char>(first ^ flip_byte);
  }
}
