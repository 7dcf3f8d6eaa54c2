// A small writer of HRF files for tests, made from the file layout alone and sharing no
// code with the library's module: the file header, the raster group at a chosen offset,
// one slice per tile and the slice matrix, in either byte order and either raster header
// variant. Pixels come from a function of image position and band; the 1-bit line code
// uses one-byte runs and literals, and LZW slices only literal codes (a Clear code before
// every 250), so that every coded tile is valid without sharing the library's coders.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace hrf_fixture {

struct Spec {
  int width = 40;
  int height = 30;
  int tile_width = 32;
  int tile_height = 16;
  int bits = 8;                  // 1, 8 or 24
  bool compressed = false;
  bool big_endian = false;       // byte 33 set and the marked integers reversed
  int variant = 1;               // raster header variant (byte 35)
  int origin_x = 0;
  int origin_y = 0;
  char version[2] = {'0', '3'};
  unsigned char raster_kind = 3;
  unsigned char matrix_kind = 4;
  int16_t x_resolution = 0;
  int16_t y_resolution = 0;
  int16_t stored_bits = -1;      // the bits field as stored; -1: `bits`
  size_t group_offset = 700;
  // Tiles left out of the file (their matrix entry 0).
  std::vector<int> missing_tiles;
  // Value of image pixel (x, y) in band b (1 bit: 0 or 1).
  std::function<int(int x, int y, int b)> pixel = [](int x, int y, int b) { return (x * 7 + y * 3 + b * 50) & 0xFF; };
};

class Writer {
 public:
  explicit Writer(const Spec& s) : s_(s) {}

  std::vector<unsigned char> bytes() {
    out_.assign(s_.group_offset, 0);
    std::memcpy(out_.data(), "CADC/KR RST", 11);
    out_[16] = uint8_t(s_.version[0]);
    out_[17] = uint8_t(s_.version[1]);
    std::memcpy(out_.data() + 18, "00 1/ 5/26", 10);
    out_[33] = s_.big_endian ? 1 : 0;
    out_[35] = uint8_t(s_.variant);
    const int32_t offsets[10] = {1024, 1152, 0, 2048, 2368, 0, int32_t(s_.group_offset), 0, 0, 1};
    const bool swapped[10] = {true, true, false, true, true, false, true, true, false, true};
    for (int i = 0; i < 10; ++i) {
      if (swapped[i]) put32(256 + 4 * size_t(i), offsets[i]);
      else put_le32(256 + 4 * size_t(i), offsets[i]);
    }
    // Group start and raster header.
    size_t g = out_.size();
    out_.resize(g + 24 + 114, 0);
    put16(g, 24);
    out_[g + 2] = 1;
    size_t r = g + 24;
    put16(r, 24);
    out_[r + 2] = s_.raster_kind;
    std::memset(out_.data() + r + 4, ' ', 30);
    put16(r + 34, 32);
    put_double(r + 36, 1.0);
    put16(r + 44, 8);
    put16(r + 46, 1);
    put16(r + 50, s_.compressed ? 1 : 0);
    put32(r + 52, s_.height);
    put32(r + 56, s_.width);
    size_t reals = s_.variant ? 60 : 68, resolution = s_.variant ? 76 : 60;
    put_double(r + reals, 0.0);
    put_double(r + reals + 8, 0.0);
    put16(r + resolution, s_.x_resolution);
    put16(r + resolution + 2, s_.y_resolution);
    put16(r + resolution + 4, 32);
    put16(r + resolution + 6, 32);
    put16(r + 84, across());
    put16(r + 86, down());
    put32(r + 88, s_.tile_width);
    put32(r + 92, s_.tile_height);
    put16(r + 100, s_.origin_x);
    put16(r + 102, s_.origin_y);
    put16(r + 108, s_.stored_bits >= 0 ? s_.stored_bits : s_.bits);
    // Slices.
    std::vector<int32_t> at(size_t(across() * down()), 0);
    for (int t = 0; t < across() * down(); ++t) {
      bool missing = false;
      for (int m : s_.missing_tiles) missing = missing || m == t;
      if (missing) continue;
      std::vector<unsigned char> data = tile_data(t);
      at[size_t(t)] = int32_t(out_.size());
      size_t p = out_.size();
      out_.resize(p + 4 + data.size());
      put16(p, int(data.size() + 4));
      out_[p + 2] = 5;
      std::memcpy(out_.data() + p + 4, data.data(), data.size());
    }
    // Slice matrix and group end.
    put32(r + 96, int32_t(out_.size()));
    size_t entry = s_.variant ? 8 : 6;
    size_t m = out_.size();
    out_.resize(m + 4 + at.size() * entry + 4, 0);
    put16(m, int(at.size() * entry + 4));
    out_[m + 2] = s_.matrix_kind;
    for (size_t t = 0; t < at.size(); ++t) put32(m + 4 + t * entry, at[t]);
    put16(out_.size() - 4, 4);
    out_[out_.size() - 2] = 2;
    return out_;
  }

  int across() const { return (s_.origin_x + s_.width + s_.tile_width - 1) / s_.tile_width; }
  int down() const { return (s_.origin_y + s_.height + s_.tile_height - 1) / s_.tile_height; }

  // Grid pixel (gx, gy): the image's pixel, 0 outside it.
  int grid_pixel(int gx, int gy, int b) const {
    int x = gx - s_.origin_x, y = gy - s_.origin_y;
    if (x < 0 || y < 0 || x >= s_.width || y >= s_.height) return 0;
    return s_.pixel(x, y, b);
  }

 private:
  std::vector<unsigned char> tile_data(int t) const {
    int x0 = t % across() * s_.tile_width, y0 = t / across() * s_.tile_height;
    std::vector<unsigned char> raw;
    if (s_.bits == 1) {
      if (!s_.compressed) {
        // One bit string of the whole tile, first pixel in the high bit of the first byte.
        size_t n = size_t(s_.tile_width) * size_t(s_.tile_height);
        raw.assign(n / 8 + (n % 4 ? 1 : 0) + 1, 0);
        for (size_t i = 0; i < n; ++i)
          if (grid_pixel(x0 + int(i % size_t(s_.tile_width)), y0 + int(i / size_t(s_.tile_width)), 0))
            raw[i / 8] |= uint8_t(0x80 >> (i % 8));
        raw.resize(n / 8 + (n % 4 ? 1 : 0));
        return raw;
      }
      for (int y = 0; y < s_.tile_height; ++y) {
        std::vector<unsigned char> bits(size_t(s_.tile_width + 7) / 8, 0);
        for (int x = 0; x < s_.tile_width; ++x)
          if (grid_pixel(x0 + x, y0 + y, 0)) bits[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        for (unsigned char b : bits) {
          if (b == 0x00) raw.push_back(0x01);
          else if (b == 0xFF) raw.push_back(0xC1);
          else raw.insert(raw.end(), {0x81, b});
        }
      }
      return raw;
    }
    int bands = s_.bits == 24 ? 3 : 1;
    for (int y = 0; y < s_.tile_height; ++y)
      for (int x = 0; x < s_.tile_width; ++x)
        for (int b = 0; b < bands; ++b) raw.push_back(uint8_t(grid_pixel(x0 + x, y0 + y, b)));
    return s_.compressed ? lzw_literals(raw) : raw;
  }

  static std::vector<unsigned char> lzw_literals(const std::vector<unsigned char>& in) {
    std::vector<unsigned char> out;
    uint32_t acc = 0;
    int held = 0;
    auto code = [&](uint32_t c) {
      acc = (acc << 9) | c;
      held += 9;
      while (held >= 8) {
        out.push_back(uint8_t(acc >> (held - 8)));
        held -= 8;
      }
    };
    for (size_t i = 0; i < in.size(); ++i) {
      if (i % 250 == 0) code(256);
      code(in[i]);
    }
    code(257);
    if (held) out.push_back(uint8_t(acc << (8 - held)));
    return out;
  }

  void put_le32(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
  }
  void put16(size_t at, int v) {
    uint16_t u = uint16_t(v);
    out_[at + (s_.big_endian ? 1 : 0)] = uint8_t(u);
    out_[at + (s_.big_endian ? 0 : 1)] = uint8_t(u >> 8);
  }
  void put32(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + size_t(s_.big_endian ? 3 - i : i)] = uint8_t(uint32_t(v) >> (8 * i));
  }
  void put_double(size_t at, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) out_[at + size_t(s_.big_endian ? 7 - i : i)] = uint8_t(u >> (8 * i));
  }

  Spec s_;
  std::vector<unsigned char> out_;
};

inline std::vector<unsigned char> file(const Spec& s) { return Writer(s).bytes(); }

}  // namespace hrf_fixture
