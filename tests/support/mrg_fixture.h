// A small writer of MRG maps for tests, made from the file layout alone and sharing no
// code with the library's module: the header file (kind 1, 218 bytes, or kind 2, 459
// bytes, then the colour records) and the data file of bit planes in columns of 256
// pixels. Pixels come from a function of image position.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace mrg_fixture {

struct Spec {
  int kind = 2;
  int width_units = 2;           // of 256 pixels
  int height_units = 3;          // of 32 lines
  int planes = 4;
  // Colour records as red, green, blue numbers; the unit character of kind 2.
  std::vector<std::array<int, 3>> colours;
  char colour_unit = '0';
  // Text fields placed into the header (offset, text).
  std::vector<std::pair<size_t, std::string>> fields;
  std::function<int(int x, int y)> pixel = [](int x, int y) { return (x / 7 + y / 3) & 15; };
};

struct Files {
  std::vector<unsigned char> header;
  std::vector<unsigned char> data;
};

inline void put(std::vector<unsigned char>& b, size_t at, const std::string& s) {
  std::memcpy(b.data() + at, s.data(), s.size());
}

inline std::string number(long v, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*ld", width, v);
  return buffer;
}

inline Files make(const Spec& s) {
  Files out;
  bool one = s.kind == 1;
  out.header.assign(one ? 218 : 459, ' ');
  for (const auto& [at, text] : s.fields) put(out.header, at, text);
  put(out.header, one ? 200 : 442, number(s.width_units, 6));
  put(out.header, one ? 206 : 448, number(s.height_units, 7));
  put(out.header, one ? 213 : 455, number(s.planes, one ? 2 : 1));
  put(out.header, one ? 216 : 456, number(long(s.colours.size()), 2));
  if (!one) out.header[458] = uint8_t(s.colour_unit);
  for (const auto& c : s.colours) {
    char record[16];
    std::snprintf(record, sizeof record, "%03d%03d%03d", c[0], c[1], c[2]);
    out.header.insert(out.header.end(), record, record + 9);
  }
  int width = s.width_units * 256, height = s.height_units * 32;
  int columns = s.width_units;
  out.data.assign(size_t(columns) * size_t(s.planes) * size_t(height) * 32, 0);
  for (int c = 0; c < columns; ++c)
    for (int p = 0; p < s.planes; ++p)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < 256; ++x)
          if ((s.pixel(c * 256 + x, y) >> p) & 1)
            out.data[((size_t(c) * size_t(s.planes) + size_t(p)) * size_t(height) + size_t(y)) * 32 + size_t(x) / 8] |=
                uint8_t(0x80 >> (x % 8));
  (void)width;
  return out;
}

}  // namespace mrg_fixture
