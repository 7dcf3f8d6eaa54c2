// The 1-bit tile code of HRF files: each tile line is a sequence of runs of 0x00 bytes,
// of 0xFF bytes and of literal bytes, each behind a code byte, and whole tiles of the
// library's bilevel layout coded and decoded line by line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rqx/HRF/hrf.h"

namespace {

// Code byte: bits 7-6 the run kind, bit 5 the long form, bits 4-0 the count (or its upper
// five bits, the next byte holding the lower eight).
constexpr unsigned char kZeroRun = 0x00;
constexpr unsigned char kLiteralRun = 0x80;
constexpr unsigned char kOnesRun = 0xC0;
constexpr unsigned char kInvalidRun = 0x40;
constexpr unsigned char kKindMask = 0xC0;
constexpr unsigned char kLongForm = 0x20;
constexpr size_t kShortMax = 31;
constexpr size_t kLongMax = 8191;

bool plain_byte(unsigned char b) { return b == 0x00 || b == 0xFF; }

}  // namespace

int RQX_hrf_compress_1bit_line(int pixels, const unsigned char* source, size_t* consumed, unsigned char* coded,
                               size_t* produced) {
  size_t bytes = (size_t(std::max(pixels, 0)) + 7) / 8;
  size_t i = 0, out = 0;
  while (i < bytes) {
    unsigned char b = source[i];
    size_t j = i + 1;
    if (plain_byte(b)) {
      while (j < bytes && source[j] == b && j - i < kLongMax) ++j;
    } else {
      while (j < bytes && !plain_byte(source[j]) && j - i < kLongMax) ++j;
    }
    size_t count = j - i;
    unsigned char kind = b == 0x00 ? kZeroRun : b == 0xFF ? kOnesRun : kLiteralRun;
    if (count <= kShortMax) {
      coded[out++] = static_cast<unsigned char>(kind | count);
    } else {
      coded[out++] = static_cast<unsigned char>(kind | kLongForm | (count >> 8));
      coded[out++] = static_cast<unsigned char>(count & 0xFF);
    }
    if (kind == kLiteralRun) {
      std::memcpy(coded + out, source + i, count);
      out += count;
    }
    i = j;
  }
  *consumed = bytes;
  *produced = out;
  return 1;
}

int RQX_hrf_decompress_1bit_line(int pixels, const unsigned char* coded, size_t coded_length, size_t* consumed,
                                 unsigned char* line, size_t line_room, size_t* produced) {
  size_t need = std::min((size_t(std::max(pixels, 0)) + 7) / 8, line_room);
  size_t p = 0, out = 0;
  *consumed = 0;
  *produced = 0;
  while (out < need) {
    if (p >= coded_length) return 0;
    unsigned char code = coded[p++];
    unsigned char kind = code & kKindMask;
    if (kind == kInvalidRun) return 0;
    size_t count = code & 0x1F;
    if (code & kLongForm) {
      if (p >= coded_length) return 0;
      count = count * 256 + coded[p++];
    }
    // A run that passes the line's end is cut there: the next line has its own place.
    size_t take = std::min(count, need - out);
    if (kind == kLiteralRun) {
      if (count > coded_length - p) return 0;
      std::memcpy(line + out, coded + p, take);
      p += count;
    } else {
      std::memset(line + out, kind == kZeroRun ? 0x00 : 0xFF, take);
    }
    out += take;
  }
  *consumed = p;
  *produced = out;
  return 1;
}

size_t hrf_1bit_coded_room(const HRF_INFO* h) {
  return hrf_1bit_line_room(h->tile_width) * size_t(h->tile_height);
}

size_t RQX_hrf_compress_1bit_tile(const HRF_INFO* h, const unsigned char* tile, unsigned char* coded) {
  size_t line_bytes = hrf_bilevel_line_bytes(h->tile_width);
  // The coder works on a copy of each line: the caller's tile stays as it was given.
  std::vector<unsigned char> line(line_bytes);
  size_t out = 0;
  for (int32_t y = 0; y < h->tile_height; ++y) {
    rqx_swap_byte_pairs(line.data(), tile + size_t(y) * line_bytes, line_bytes, false);
    size_t consumed = 0, produced = 0;
    RQX_hrf_compress_1bit_line(h->tile_width, line.data(), &consumed, coded + out, &produced);
    out += produced;
  }
  return out;
}

int RQX_hrf_decompress_1bit_tile(const HRF_INFO* h, const unsigned char* coded, size_t coded_length,
                                 unsigned char* tile) {
  size_t line_bytes = hrf_bilevel_line_bytes(h->tile_width);
  size_t p = 0;
  for (int32_t y = 0; y < h->tile_height; ++y) {
    unsigned char* line = tile + size_t(y) * line_bytes;
    size_t consumed = 0, produced = 0;
    if (!RQX_hrf_decompress_1bit_line(h->tile_width, coded + p, coded_length - p, &consumed, line, line_bytes,
                                      &produced))
      return 0;
    // A line of an odd byte count ends on the pad byte of its last word.
    if (produced < line_bytes) std::memset(line + produced, 0, line_bytes - produced);
    rqx_swap_byte_pairs(line, line, line_bytes, false);
    p += consumed;
  }
  return 1;
}

void hrf_bits_to_tile(const HRF_INFO* h, const unsigned char* bits, size_t bytes, unsigned char* tile) {
  size_t width = size_t(h->tile_width), line_bytes = hrf_bilevel_line_bytes(h->tile_width);
  std::memset(tile, 0, line_bytes * size_t(h->tile_height));
  size_t n = std::min(width * size_t(h->tile_height), bytes * 8);
  for (size_t i = 0; i < n; ++i) {
    if (!(bits[i / 8] & (0x80 >> (i % 8)))) continue;
    size_t x = i % width;
    uint16_t* line = reinterpret_cast<uint16_t*>(tile + i / width * line_bytes);
    line[x / 16] = uint16_t(line[x / 16] | (0x8000u >> (x % 16)));
  }
}

void hrf_tile_to_bits(const HRF_INFO* h, const unsigned char* tile, unsigned char* bits, size_t bytes) {
  size_t width = size_t(h->tile_width), line_bytes = hrf_bilevel_line_bytes(h->tile_width);
  std::memset(bits, 0, bytes);
  size_t n = std::min(width * size_t(h->tile_height), bytes * 8);
  for (size_t i = 0; i < n; ++i) {
    size_t x = i % width;
    const uint16_t* line = reinterpret_cast<const uint16_t*>(tile + i / width * line_bytes);
    if (line[x / 16] & (0x8000u >> (x % 16))) bits[i / 8] = uint8_t(bits[i / 8] | (0x80 >> (i % 8)));
  }
}
