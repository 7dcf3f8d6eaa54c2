// NITF 2.0 fixtures made byte by byte from the file layout, without the raster file
// library: a file header with its length tables, and per image a subheader (band records,
// look-up tables, comments) and the pixel data, unblocked or in square blocks, samples of
// 8 or 16 stored bits or packed most significant bit first. Header-only; test support.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nitf_fixture {

struct Image {
  int width = 0;
  int height = 0;
  int stored_bits = 8;             // NumberOfBitsPerPixelPerBand
  int actual_bits = 8;             // ActualBPP
  char justification = 'R';
  int block = 0;                   // square blocks of this size; 0: one run of rows
  std::vector<uint16_t> pixels;    // significant values, row by row (band 1)
  int bands = 1;                   // further bands repeat band 1
  char mode = 'B';
  std::string compression = "NC";
  int sync = 0;
  std::string coordinates = "N";
  std::string downgrade;           // ImageSecurityDowngrade
  int lut_tables = 0;
  int lut_entries = 0;
  std::vector<uint8_t> lut;        // lut_tables x lut_entries bytes
  std::vector<std::string> comments;
  std::string title;
  std::string user_data;           // user-defined image data
};

struct File {
  std::string version = "NITF02.00";
  std::string title;
  std::string originator;
  std::string downgrade;           // MessageSecurityDowngrade
  int text_segments = 0;           // each of 1 subheader byte and 1 data byte after the images
  std::string user_data;           // user-defined header data
  std::vector<Image> images;
};

// A field: the text cut or padded to the width (blanks on the right, or zeros on the left
// for numbers).
inline std::string left(const std::string& text, size_t width) {
  std::string t = text.substr(0, std::min(text.size(), width));
  return t + std::string(width - t.size(), ' ');
}
inline std::string number(long long v, size_t width) {
  std::string t = std::to_string(v);
  return std::string(width > t.size() ? width - t.size() : 0, '0') + t;
}

// A test pattern of `bits` significant bits.
inline uint16_t pattern(int x, int y, int bits) {
  uint32_t v = uint32_t(x * 7 + y * 13 + (x * y) / 5);
  return uint16_t(v & ((1u << bits) - 1));
}
inline std::vector<uint16_t> pattern_pixels(int width, int height, int bits) {
  std::vector<uint16_t> p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.push_back(pattern(x, y, bits));
  return p;
}

class BitWriter {
 public:
  explicit BitWriter(std::string* out) : out_(out) {}
  void put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      byte_ = uint8_t(byte_ << 1 | ((v >> i) & 1));
      if (++used_ == 8) flush();
    }
  }
  void flush() {
    if (!used_) return;
    out_->push_back(char(byte_ << (8 - used_)));
    byte_ = 0;
    used_ = 0;
  }

 private:
  std::string* out_;
  uint8_t byte_ = 0;
  int used_ = 0;
};

// The stored sample of pixel (x, y); 0 outside the image (block padding).
inline uint32_t stored(const Image& im, int x, int y) {
  if (x >= im.width || y >= im.height) return 0;
  uint32_t v = im.pixels[size_t(y) * im.width + x];
  if (im.justification == 'L') v <<= (im.stored_bits - im.actual_bits);
  return v;
}

// Band 1's samples of a rectangle (w x h from x0, y0) appended to out as one bit stream.
inline void samples(const Image& im, int x0, int y0, int w, int h, std::string* out) {
  if (im.stored_bits == 8 || im.stored_bits == 16) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        uint32_t v = stored(im, x, y);
        if (im.stored_bits == 16) out->push_back(char(v >> 8));
        out->push_back(char(v));
      }
    return;
  }
  BitWriter bits(out);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) bits.put(stored(im, x, y), im.stored_bits);
  bits.flush();
}

inline std::string image_data(const Image& im) {
  std::string data;
  if (!im.block) {
    for (int b = 0; b < im.bands; ++b) samples(im, 0, 0, im.width, im.height, &data);
    return data;
  }
  int across = (im.width + im.block - 1) / im.block, down = (im.height + im.block - 1) / im.block;
  for (int by = 0; by < down; ++by)
    for (int bx = 0; bx < across; ++bx)
      for (int b = 0; b < im.bands; ++b) samples(im, bx * im.block, by * im.block, im.block, im.block, &data);
  return data;
}

inline std::string subheader(const Image& im) {
  std::string h = "IM" + left("ID", 10) + left("19930525120000", 14) + left("", 17) + left(im.title, 80) + "U";
  h += left("", 40 * 3 + 20 * 2) + left(im.downgrade, 6);
  if (im.downgrade == "999998") h += left("DOWNGRADE EVENT", 40);
  h += "0" + left("generator", 42) + number(im.height, 8) + number(im.width, 8) + "INT";
  h += left(im.lut_tables >= 3 ? "RGB/LUT" : "MONO", 8) + left("VIS", 8) + number(im.actual_bits, 2);
  h += std::string(1, im.justification) + left(im.coordinates, 1);
  if (im.coordinates != "N") h += left("GEO", 60);
  h += std::to_string(im.comments.size());
  for (const auto& c : im.comments) h += left(c, 80);
  h += left(im.compression, 2);
  if (im.compression != "NC") h += "1.00";
  h += std::to_string(im.bands);
  for (int b = 0; b < im.bands; ++b) {
    h += left("M", 2) + left("", 6) + "N" + left("", 3) + std::to_string(b == 0 ? im.lut_tables : 0);
    if (b == 0 && im.lut_tables) {
      h += number(im.lut_entries, 5);
      h += std::string(im.lut.begin(), im.lut.end());
    }
  }
  int across = im.block ? (im.width + im.block - 1) / im.block : 1;
  int down = im.block ? (im.height + im.block - 1) / im.block : 1;
  h += std::to_string(im.sync) + std::string(1, im.mode) + number(across, 4) + number(down, 4);
  h += number(im.block ? im.block : im.width, 4) + number(im.block ? im.block : im.height, 4);
  h += number(im.stored_bits, 2) + "001" + "000" + left("0000000000", 10) + left("1.0", 4);
  h += number(long(im.user_data.size()), 5) + im.user_data + "00000";
  return h;
}

inline std::string bytes(const File& file) {
  std::vector<std::string> subs, datas;
  for (const Image& im : file.images) {
    subs.push_back(subheader(im));
    datas.push_back(image_data(im));
  }
  // The length tables and the rest of the header after the image count.
  std::string tables;
  for (size_t i = 0; i < subs.size(); ++i) tables += number(long(subs[i].size()), 6) + number(long(datas[i].size()), 10);
  tables += "000" + std::string("000") + number(file.text_segments, 3);
  for (int t = 0; t < file.text_segments; ++t) tables += "0001" + number(1, 5);
  tables += "000" + std::string("000");
  tables += number(long(file.user_data.size()), 5) + file.user_data + "00000";
  std::string head = left(file.version, 9) + "01" + left("", 4) + left("STATION", 10) + left("19930525120000", 14);
  head += left(file.title, 80) + "U" + left("", 40 * 3 + 20 * 2) + left(file.downgrade, 6);
  if (file.downgrade == "999998") head += left("EVENT", 40);
  head += "00000" + std::string("00000") + "0" + left(file.originator, 27) + left("", 18);
  size_t header_length = head.size() + 12 + 6 + 3 + tables.size();
  size_t total = header_length;
  for (size_t i = 0; i < subs.size(); ++i) total += subs[i].size() + datas[i].size();
  total += size_t(file.text_segments) * 2;
  std::string out = head + number(long(total), 12) + number(long(header_length), 6) +
                    number(long(file.images.size()), 3) + tables;
  for (size_t i = 0; i < subs.size(); ++i) out += subs[i] + datas[i];
  for (int t = 0; t < file.text_segments; ++t) out += "TX";
  return out;
}

// The image's pixels as a binary PGM (maxval 2^bits - 1; two bytes a sample above 8 bits).
inline std::string pgm(const Image& im) {
  int maxval = (1 << im.actual_bits) - 1;
  std::string out = "P5\n" + std::to_string(im.width) + " " + std::to_string(im.height) + "\n" +
                    std::to_string(maxval) + "\n";
  for (uint16_t v : im.pixels) {
    if (maxval > 255) out.push_back(char(v >> 8));
    out.push_back(char(v));
  }
  return out;
}

inline bool save(const std::string& path, const std::string& contents) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace nitf_fixture
