// Binary PPM (P6, maximum value 255) read into three planes and written from pixels of a
// few bytes each, for the test tools. The reader checks every field: the magic, the
// numbers (whole, at most 16384 a side), the one white-space byte before the samples and
// the samples' length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ppm {

constexpr int kMostSide = 16384;
constexpr int kMaxValue = 255;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> plane[3];  // red, green, blue, rows top first
};

namespace detail {

inline bool space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A header number after white space and comments; -1 when there is none or it is too big.
inline long header_number(FILE* f) {
  int c = std::fgetc(f);
  for (;;) {
    while (space(c)) c = std::fgetc(f);
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return -1;
  long n = 0;
  while (c >= '0' && c <= '9') {
    n = n * 10 + (c - '0');
    if (n > kMostSide) return -1;
    c = std::fgetc(f);
  }
  if (!space(c)) return -1;  // one white-space byte ends every number
  return n;
}

}  // namespace detail

inline bool read(FILE* f, Image* image, std::string* error) {
  if (std::fgetc(f) != 'P' || std::fgetc(f) != '6') {
    *error = "not a binary PPM";
    return false;
  }
  const long w = detail::header_number(f), h = detail::header_number(f);
  const long max = detail::header_number(f);
  if (w < 1 || h < 1) {
    *error = "bad size";
    return false;
  }
  if (max != kMaxValue) {
    *error = "maximum value is not 255";
    return false;
  }
  image->width = int(w);
  image->height = int(h);
  const size_t n = size_t(w) * size_t(h);
  std::vector<uint8_t> samples(n * 3);
  if (std::fread(samples.data(), 1, samples.size(), f) != samples.size()) {
    *error = "short image";
    return false;
  }
  for (auto& p : image->plane) p.resize(n);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) image->plane[c][i] = samples[3 * i + size_t(c)];
  return true;
}

// Pixels of `bytes` bytes each, red, green and blue first.
inline bool write(FILE* f, int w, int h, const uint8_t* pixels, int bytes) {
  if (std::fprintf(f, "P6\n%d %d\n255\n", w, h) < 0) return false;
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = pixels + size_t(y) * size_t(w) * size_t(bytes);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * size_t(x) + size_t(c)] = p[size_t(x) * size_t(bytes) + size_t(c)];
    if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) return false;
  }
  return std::fflush(f) == 0;
}

}  // namespace ppm
