// Reading TIFF files through the library: tiny files built here byte by byte in either
// byte order, their rows in the library's layouts, the files refused with a status
// (malformed sizes, strips outside the file, colour maps of the wrong size, directory
// chains that loop), and the header data a file answers.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rqx/TIFF/gtiff.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::TempDir;
using rqxtest::write_file;

struct Tag {
  uint16_t tag;
  uint16_t type;                 // 3 SHORT, 4 LONG, 5 RATIONAL (values in pairs), 2 ASCII
  std::vector<uint32_t> values;
  uint32_t count = 0;            // stored count when not 0 (to damage a file)
};

// A TIFF file: header, then `pixels` at offset 8, then each directory (its long values
// first). `next_of_last` overrides the last directory's next offset (a directory index,
// to make a loop); `bytes` lets a test damage the result.
class TiffFile {
 public:
  bool big = false;
  std::vector<unsigned char> pixels;
  std::vector<std::vector<Tag>> dirs;
  int next_of_last = -1;

  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out = {static_cast<unsigned char>(big ? 'M' : 'I'),
                                      static_cast<unsigned char>(big ? 'M' : 'I')};
    put16(out, 42);
    put32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    std::vector<size_t> dir_at, next_at;
    for (const auto& tags : dirs) {
      std::vector<std::vector<unsigned char>> values;
      std::vector<size_t> value_at;
      for (const Tag& t : tags) {
        std::vector<unsigned char> v;
        for (uint32_t x : t.values) {
          if (t.type == 3) put16(v, uint16_t(x));
          else if (t.type == 2 || t.type == 1) v.push_back(static_cast<unsigned char>(x));
          else put32(v, x);
        }
        if (out.size() & 1) out.push_back(0);
        value_at.push_back(out.size());
        if (v.size() > 4) out.insert(out.end(), v.begin(), v.end());
        values.push_back(v);
      }
      if (out.size() & 1) out.push_back(0);
      dir_at.push_back(out.size());
      put16(out, uint16_t(tags.size()));
      for (size_t i = 0; i < tags.size(); ++i) {
        const Tag& t = tags[i];
        put16(out, t.tag);
        put16(out, t.type);
        put32(out, t.count ? t.count : uint32_t(t.type == 5 ? t.values.size() / 2 : t.values.size()));
        if (values[i].size() > 4) {
          put32(out, uint32_t(value_at[i]));
        } else {
          std::vector<unsigned char> field = values[i];
          field.resize(4, 0);
          out.insert(out.end(), field.begin(), field.end());
        }
      }
      next_at.push_back(out.size());
      put32(out, 0);
    }
    if (!dirs.empty()) set32(out, 4, uint32_t(dir_at[0]));
    for (size_t d = 0; d + 1 < dirs.size(); ++d) set32(out, next_at[d], uint32_t(dir_at[d + 1]));
    if (next_of_last >= 0 && !dirs.empty()) set32(out, next_at.back(), uint32_t(dir_at[size_t(next_of_last)]));
    return out;
  }

 private:
  void put16(std::vector<unsigned char>& o, uint16_t v) const {
    if (big) o.insert(o.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
    else o.insert(o.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
  }
  void put32(std::vector<unsigned char>& o, uint32_t v) const {
    size_t at = o.size();
    o.resize(at + 4);
    set32(o, at, v);
  }
  void set32(std::vector<unsigned char>& o, size_t at, uint32_t v) const {
    for (int i = 0; i < 4; ++i) o[at + size_t(i)] = static_cast<unsigned char>(big ? v >> (24 - 8 * i) : v >> (8 * i));
  }
};

// Replaces (or adds) a tag of a directory.
void set_tag(std::vector<Tag>& tags, Tag t) {
  for (auto& e : tags)
    if (e.tag == t.tag) {
      e = t;
      return;
    }
  tags.push_back(t);
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
}

void drop_tag(std::vector<Tag>& tags, uint16_t tag) {
  tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const Tag& t) { return t.tag == tag; }), tags.end());
}

// A width x height image of one strip at offset 8 with the given samples.
std::vector<Tag> strip_dir(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                           uint32_t bytes) {
  std::vector<uint32_t> bps(samples, bits);
  std::vector<Tag> tags = {{256, 4, {width}}, {257, 4, {height}}, {258, 3, bps},
                           {259, 3, {1}},     {262, 3, {photometric}}, {273, 4, {8}},
                           {277, 3, {samples}}, {278, 4, {height}}, {279, 4, {bytes}}};
  return tags;
}

TiffFile grey_file(uint32_t width, uint32_t height) {
  TiffFile t;
  for (uint32_t i = 0; i < width * height; ++i) t.pixels.push_back(static_cast<unsigned char>(i));
  t.dirs.push_back(strip_dir(width, height, 8, 1, 1, width * height));
  return t;
}

class TiffRead : public ::testing::Test {
 protected:
  GFILE* open(const TiffFile& file) {
    path_ = dir_.path("t.tif");
    write_file(path_, file.bytes());
    return rqx_open_r(path_.c_str());
  }
  TempDir dir_;
  std::string path_;
};

// ---- Refused files ----------------------------------------------------------------------------------

struct RefusedCase {
  const char* name;
  void (*damage)(TiffFile&);
  int32_t status;
};

const RefusedCase kRefused[] = {
    {"RowsPerStrip 0", [](TiffFile& f) { set_tag(f.dirs[0], {278, 4, {0}}); }, RQX_READ_FAILED},
    {"tile size 0",
     [](TiffFile& f) {
       drop_tag(f.dirs[0], 273);
       drop_tag(f.dirs[0], 279);
       set_tag(f.dirs[0], {322, 3, {0}});
       set_tag(f.dirs[0], {323, 3, {16}});
       set_tag(f.dirs[0], {324, 4, {8}});
       set_tag(f.dirs[0], {325, 4, {16}});
     },
     RQX_READ_FAILED},
    {"strip offset past the end", [](TiffFile& f) { set_tag(f.dirs[0], {273, 4, {100000}}); }, RQX_READ_FAILED},
    {"strip bytes past the end", [](TiffFile& f) { set_tag(f.dirs[0], {279, 4, {100000}}); }, RQX_READ_FAILED},
    {"fewer strip offsets than strips", [](TiffFile& f) { set_tag(f.dirs[0], {278, 4, {1}}); }, RQX_READ_FAILED},
    {"StripOffsets running past the end",
     [](TiffFile& f) { set_tag(f.dirs[0], {273, 4, {8, 8}, 0x20000000}); },
     RQX_READ_FAILED},
    {"ColorMap of the wrong size",
     [](TiffFile& f) {
       set_tag(f.dirs[0], {262, 3, {3}});
       set_tag(f.dirs[0], {320, 3, std::vector<uint32_t>(3 * 16, 0)});
     },
     RQX_READ_FAILED},
    {"width x samples x bits overflowing",
     [](TiffFile& f) {
       set_tag(f.dirs[0], {256, 4, {0x7FFFFFFF}});
       set_tag(f.dirs[0], {258, 3, {32, 32, 32, 32}});
       set_tag(f.dirs[0], {277, 3, {4}});
       set_tag(f.dirs[0], {262, 3, {5}});
     },
     RQX_READ_FAILED},
    {"height of 2^31 rows", [](TiffFile& f) { set_tag(f.dirs[0], {257, 4, {0x80000000u}}); }, RQX_READ_FAILED},
    {"width 0", [](TiffFile& f) { set_tag(f.dirs[0], {256, 4, {0}}); }, RQX_READ_FAILED},
    {"BitsPerSample count not the samples",
     [](TiffFile& f) {
       set_tag(f.dirs[0], {277, 3, {3}});
       set_tag(f.dirs[0], {258, 3, {8, 8}});
     },
     RQX_SINGLE_STRIP},
    {"fax coding", [](TiffFile& f) { set_tag(f.dirs[0], {259, 3, {4}}); }, RQX_SINGLE_STRIP},
    {"JPEG coding", [](TiffFile& f) { set_tag(f.dirs[0], {259, 3, {7}}); }, RQX_SINGLE_STRIP},
    {"photometric 4", [](TiffFile& f) { set_tag(f.dirs[0], {262, 3, {4}}); }, RQX_SINGLE_STRIP},
};

TEST_F(TiffRead, MalformedFilesAreRefusedWithAStatus) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    TiffFile file = grey_file(4, 2);
    c.damage(file);
    GFILE* f = open(file);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(last_status(), c.status);
    if (f) rqx_close(f);
  }
}

TEST_F(TiffRead, DamagedHeadersAreRefused) {
  struct Case {
    const char* name;
    size_t at;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"version 43", 2, {43, 0}},
      {"first directory inside the header", 4, {7, 0, 0, 0}},
      {"first directory past the end", 4, {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> b = grey_file(4, 2).bytes();
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + long(c.at));
    write_file(dir_.path("h.tif"), b);
    EXPECT_EQ(rqx_open_r(dir_.path("h.tif").c_str()), nullptr);
    EXPECT_EQ(last_status(), RQX_READ_FAILED);
  }
  // An entry count that runs past the end of the file.
  std::vector<unsigned char> b = grey_file(4, 2).bytes();
  uint32_t dir = b[4] | b[5] << 8;
  b[dir] = 0xFF;
  b[dir + 1] = 0x7F;
  write_file(dir_.path("c.tif"), b);
  EXPECT_EQ(rqx_open_r(dir_.path("c.tif").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
}

TEST_F(TiffRead, LoopingDirectoryChainsEndWhereTheyLoop) {
  TiffFile self = grey_file(4, 2);
  self.next_of_last = 0;
  GFILE* f = open(self);
  ASSERT_NE(f, nullptr);
  int32_t images = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images), 0);
  EXPECT_EQ(images, 1);
  rqx_close(f);

  TiffFile pair = grey_file(4, 2);
  pair.dirs.push_back(pair.dirs[0]);
  pair.next_of_last = 0;
  f = open(pair);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images), 0);
  EXPECT_EQ(images, 2);
  EXPECT_EQ(rqx_set_active_image(f, 1), 0);
  unsigned char row[4];
  EXPECT_EQ(rqx_get_line(f, row), 0);
  EXPECT_EQ(rqx_set_active_image(f, 2), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
}

// ---- Rows -----------------------------------------------------------------------------------------

TEST_F(TiffRead, BigEndianSixteenBitRowsArriveInMachineOrder) {
  TiffFile file;
  file.big = true;
  file.pixels = {0x12, 0x34, 0xAB, 0xCD};
  file.dirs.push_back(strip_dir(2, 1, 16, 1, 1, 4));
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->data_type, 3);
  uint16_t row[2] = {};
  ASSERT_EQ(rqx_get_line(f, row), 0);
  EXPECT_EQ(row[0], 0x1234);
  EXPECT_EQ(row[1], 0xABCD);
  rqx_close(f);
}

TEST_F(TiffRead, FourBitSamplesSpanTheByteUnlessRawValuesAreAsked) {
  TiffFile file;
  file.pixels = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  file.dirs.push_back(strip_dir(16, 1, 4, 1, 1, 8));
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  unsigned char row[16];
  ASSERT_EQ(rqx_get_line(f, row), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(row[i], i * 17);
  unsigned char r[16], g[16], b[16];
  ASSERT_EQ(rqx_get_rgb_line(f, r, g, b), 1) << "the image has one row";
  ASSERT_EQ(rqx_seek(f, 0), 0);
  ASSERT_EQ(rqx_get_rgb_line(f, r, g, b), 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(r[i], i * 17);
    EXPECT_EQ(b[i], i * 17);
  }
  ASSERT_EQ(rqx_seek(f, 0), 0);
  int32_t raw = 1;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_RAW_VALUES, &raw), 0);
  ASSERT_EQ(rqx_get_line(f, row), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(row[i], i);
  rqx_close(f);
}

// Resampled grey rows of 4-bit samples keep the byte's scale when they are asked for as
// red, green and blue: the rows were spread once, by the reader.
TEST_F(TiffRead, ResampledFourBitGreyKeepsItsScaleInColourRows) {
  TiffFile file;
  file.pixels = {0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0};  // 0, 15, 15, 0 ...
  file.dirs.push_back(strip_dir(16, 1, 4, 1, 1, 8));
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  int32_t smooth = 0;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_SMOOTHING, &smooth), 0);
  ASSERT_EQ(rqx_squetch_line(f, 8, 1), 0);
  unsigned char r[16] = {}, g[16] = {}, b[16] = {};
  ASSERT_EQ(rqx_get_rgb_line(f, r, g, b), 0) << std::hex << last_status();
  for (int x = 0; x < 8; ++x) {
    int want = (x % 2) ? 255 : 0;  // source pixels 0, 2, 4 ...: 0, 15, 0, 15
    EXPECT_EQ(r[x], want) << x;
    EXPECT_EQ(g[x], want) << x;
    EXPECT_EQ(b[x], want) << x;
  }
  rqx_close(f);
}

// Grey samples of fewer than 8 bits read on the byte's whole scale, black 0 and white
// 255, as other programs show them: every value of each depth, in strips and in tiles.
TEST_F(TiffRead, GreySamplesBelowEightBitsSpanZeroTo255) {
  struct Case {
    uint16_t bits;
    std::vector<int> want;  // value v of the depth reads as want[v]
  };
  std::vector<int> four;
  for (int v = 0; v < 16; ++v) four.push_back(v * 17);
  const Case kCases[] = {
      {2, {0, 85, 170, 255}},
      {3, {0, 36, 73, 109, 146, 182, 219, 255}},
      {4, four},
  };
  for (const Case& c : kCases) {
    for (bool tiled : {false, true}) {
      SCOPED_TRACE(std::to_string(c.bits) + " bits" + (tiled ? ", tiled" : ""));
      const uint32_t n = 1u << c.bits, width = 16;
      // Row y holds the values 0, 1, ... n - 1, 0, 1 ... packed first sample on top.
      TiffFile file;
      const uint32_t row_bytes = (width * c.bits + 7) / 8, rows = 16;
      file.pixels.assign(size_t(row_bytes) * rows, 0);
      for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          uint32_t v = x % n, bit = x * c.bits;
          for (uint32_t k = 0; k < c.bits; ++k)
            if (v >> (c.bits - 1 - k) & 1)
              file.pixels[size_t(y) * row_bytes + (bit + k) / 8] |= uint8_t(0x80 >> ((bit + k) % 8));
        }
      file.dirs.push_back(strip_dir(width, rows, c.bits, 1, 1, uint32_t(file.pixels.size())));
      if (tiled) {
        for (uint16_t t : {273, 278, 279}) drop_tag(file.dirs[0], t);
        set_tag(file.dirs[0], {322, 3, {16}});
        set_tag(file.dirs[0], {323, 3, {16}});
        set_tag(file.dirs[0], {324, 4, {8}});
        set_tag(file.dirs[0], {325, 4, {uint32_t(file.pixels.size())}});
      }
      GFILE* f = open(file);
      ASSERT_NE(f, nullptr) << std::hex << last_status();
      for (uint32_t y = 0; y < rows; ++y) {
        unsigned char row[16];
        ASSERT_EQ(rqx_get_line(f, row), 0) << "row " << y;
        for (uint32_t x = 0; x < width; ++x) ASSERT_EQ(row[x], c.want[x % n]) << "value " << x % n;
      }
      rqx_close(f);
    }
  }
}

TEST_F(TiffRead, BilevelRowsAreSixteenBitUnitsWithTheFirstPixelOnTop) {
  // 20 pixels: 1000 0000 0000 0001 1111, black as 1 (WhiteIsZero), then the same picture
  // stored BlackIsZero.
  for (uint16_t photometric : {0, 1}) {
    TiffFile file;
    file.pixels = {0x80, 0x01, 0xF0};
    if (photometric == 1)
      for (auto& b : file.pixels) b = static_cast<unsigned char>(~b);
    file.dirs.push_back(strip_dir(20, 1, 1, 1, photometric, 3));
    GFILE* f = open(file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->data_type, 1);
    uint16_t row[2] = {0xFFFF, 0xFFFF};
    ASSERT_EQ(rqx_get_line(f, row), 0);
    EXPECT_EQ(row[0], 0x8001);
    EXPECT_EQ(row[1] & 0xF000, 0xF000);
    EXPECT_EQ(row[1] & 0x00FF, 0) << "the pad byte is written";
    rqx_close(f);
  }
}

TEST_F(TiffRead, PaletteRowsGiveIndicesOrColours) {
  TiffFile file;
  file.pixels = {0x01, 0x20};
  std::vector<Tag> dir = strip_dir(4, 1, 4, 1, 3, 2);
  std::vector<uint32_t> map(48, 0);
  map[1] = 0xFF00;           // red of entry 1
  map[16 + 2] = 0x8000;      // green of entry 2
  map[32 + 2] = 0x4000;      // blue of entry 2
  set_tag(dir, {320, 3, map});
  file.dirs.push_back(dir);
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  int32_t kind = 0, size = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_VLT_TYPE, &kind), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_VLT_ENTRIES, &size), 0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(size, 16);
  unsigned char idx[4], r[4], g[4], b[4];
  ASSERT_EQ(rqx_get_line(f, idx), 0);
  EXPECT_EQ(std::vector<unsigned char>(idx, idx + 4), (std::vector<unsigned char>{0, 1, 2, 0}));
  ASSERT_EQ(rqx_seek(f, 0), 0);
  ASSERT_EQ(rqx_get_rgb_line(f, r, g, b), 0);
  EXPECT_EQ(std::vector<unsigned char>(r, r + 4), (std::vector<unsigned char>{0, 0xFF, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(g, g + 4), (std::vector<unsigned char>{0, 0, 0x80, 0}));
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{0, 0, 0x40, 0}));
  GVLT vlt[256];
  ASSERT_EQ(rqx_get_vlt(f, vlt), 0);
  EXPECT_EQ(vlt[1].red, 0xFF00);
  EXPECT_EQ(vlt[2].blue, 0x4000);
  rqx_close(f);
}

TEST_F(TiffRead, PlanarRgbReadsOnlyThePlanesAsked) {
  // Three planes of 2 x 2 in three strips.
  TiffFile file;
  file.pixels = {1, 2, 3, 4, 10, 20, 30, 40, 100, 101, 102, 103};
  std::vector<Tag> dir = strip_dir(2, 2, 8, 3, 2, 4);
  set_tag(dir, {273, 4, {8, 12, 16}});
  set_tag(dir, {279, 4, {4, 4, 4}});
  set_tag(dir, {284, 3, {2}});
  file.dirs.push_back(dir);
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->data_type, 28);
  unsigned char g[2] = {}, rgb[6] = {};
  ASSERT_EQ(rqx_seek(f, 1), 0);
  ASSERT_EQ(rqx_get_rgb_line(f, nullptr, g, nullptr), 0);
  EXPECT_EQ(g[0], 30);
  EXPECT_EQ(g[1], 40);
  ASSERT_EQ(rqx_seek(f, 0), 0);
  ASSERT_EQ(rqx_get_interleaved_line(f, rgb), 0);
  EXPECT_EQ(std::vector<unsigned char>(rgb, rgb + 6), (std::vector<unsigned char>{1, 10, 100, 2, 20, 101}));
  rqx_close(f);
}

TEST_F(TiffRead, CmykSamplesArriveInverted) {
  TiffFile file;
  file.pixels = std::vector<unsigned char>(8, 0);
  file.pixels[7] = 55;
  file.dirs.push_back(strip_dir(2, 1, 8, 4, 5, 8));
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->data_type, 69);
  unsigned char c[2], m[2], y[2], k[2];
  ASSERT_EQ(rqx_get_cmyk_line(f, c, m, y, k), 0);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(k[0], 255);
  EXPECT_EQ(k[1], 200);
  rqx_close(f);
}

TEST_F(TiffRead, RowsOfStripsAndTilesComeInAnyOrder) {
  // 4 x 6 grey in strips of 2 rows; then a 20 x 3 image in two 16 x 16 tiles, of which
  // only the part inside the image is delivered.
  TiffFile strips = grey_file(4, 6);
  set_tag(strips.dirs[0], {273, 4, {8, 16, 24}});
  set_tag(strips.dirs[0], {278, 4, {2}});
  set_tag(strips.dirs[0], {279, 4, {8, 8, 8}});
  GFILE* f = open(strips);
  ASSERT_NE(f, nullptr);
  unsigned char row[4];
  for (int y : {5, 2, 3, 0}) {
    ASSERT_EQ(rqx_seek(f, y), 0);
    ASSERT_EQ(rqx_get_line(f, row), 0);
    EXPECT_EQ(row[1], 4 * y + 1) << "row " << y;
  }
  rqx_close(f);

  TiffFile tiles;
  tiles.pixels.assign(2 * 16 * 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tiles.pixels[size_t(y * 16 + x)] = static_cast<unsigned char>(y * 16 + x);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tiles.pixels[size_t(256 + y * 16 + x)] = static_cast<unsigned char>(200 + y);
  tiles.dirs.push_back({{256, 4, {20}}, {257, 4, {3}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                        {277, 3, {1}}, {322, 3, {16}}, {323, 3, {16}}, {324, 4, {8, 8 + 256}},
                        {325, 4, {256, 256}}});
  f = open(tiles);
  ASSERT_NE(f, nullptr);
  int32_t across = 0, tile_width = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILE_SIZE, &tile_width), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILES_ACROSS, &across), 0);
  EXPECT_EQ(tile_width, 16);
  EXPECT_EQ(across, 2);
  unsigned char wide[20];
  ASSERT_EQ(rqx_seek(f, 2), 0);
  ASSERT_EQ(rqx_get_line(f, wide), 0);
  EXPECT_EQ(wide[15], 2 * 16 + 15);
  EXPECT_EQ(wide[16], 202);
  EXPECT_EQ(wide[19], 202);
  rqx_close(f);
}

TEST_F(TiffRead, AShortStripFailsItsRowsWithAStatus) {
  TiffFile file = grey_file(4, 2);
  set_tag(file.dirs[0], {279, 4, {6}});
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  unsigned char row[4];
  EXPECT_EQ(rqx_get_line(f, row), 0);
  EXPECT_EQ(rqx_get_line(f, row), 1);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
  // A strip never written (offset 0) has no rows, whatever its size claims.
  set_tag(file.dirs[0], {257, 4, {60000}});
  set_tag(file.dirs[0], {256, 4, {60000}});
  set_tag(file.dirs[0], {273, 4, {0}});
  set_tag(file.dirs[0], {278, 4, {60000}});
  set_tag(file.dirs[0], {279, 4, {0}});
  f = open(file);
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> wide(60000);
  EXPECT_EQ(rqx_get_line(f, wide.data()), 1);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
}

TEST_F(TiffRead, TheTiffPreviewOfADosEpsFile) {
  std::vector<unsigned char> tiff = grey_file(4, 2).bytes();
  std::vector<unsigned char> eps(32, 0);
  const unsigned char magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
  std::copy(magic, magic + 4, eps.begin());
  std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n";
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) eps[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(4, 32);
  put32(8, uint32_t(ps.size()));
  put32(20, uint32_t(32 + ps.size()));
  put32(24, uint32_t(tiff.size()));
  eps[28] = eps[29] = 0xFF;
  eps.insert(eps.end(), ps.begin(), ps.end());
  eps.insert(eps.end(), tiff.begin(), tiff.end());
  write_file(dir_.path("p.eps"), eps);
  GFILE* f = rqx_open_r(dir_.path("p.eps").c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  unsigned char row[4];
  ASSERT_EQ(rqx_seek(f, 1), 0);
  ASSERT_EQ(rqx_get_line(f, row), 0);
  EXPECT_EQ(std::vector<unsigned char>(row, row + 4), (std::vector<unsigned char>{4, 5, 6, 7}));
  rqx_close(f);
}

// ---- Header data ----------------------------------------------------------------------------------

TEST_F(TiffRead, HeaderDataOfAFile) {
  TiffFile file = grey_file(4, 2);
  auto& d = file.dirs[0];
  set_tag(d, {274, 3, {3}});
  set_tag(d, {282, 5, {300, 1}});
  set_tag(d, {283, 5, {300, 1}});
  set_tag(d, {296, 3, {2}});
  set_tag(d, {305, 2, {'o', 'r', 'v', 'a', 'n', 't', 'a', 0}});
  // The maker's packets: one of another kind, then the matrix.
  std::vector<uint32_t> words = {7, 1, 2, 0, 0xAAAA, 0xBBBB, 2, 10, 64, 0};
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = i + 0.5;
  for (double v : m) {
    uint16_t w[4];
    std::memcpy(w, &v, 8);
    words.insert(words.end(), w, w + 4);
  }
  set_tag(d, {33918, 3, words});
  file.dirs.push_back(d);
  set_tag(file.dirs[1], {254, 4, {1}});
  file.dirs.push_back(file.dirs[1]);
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  struct {
    int id;
    int32_t value;
  } expected[] = {{8, -300}, {9, 7}, {7, int32_t(words.size())}, {200, 2}, {402, 1}, {501, 1},
                  {502, 1},  {503, 1}, {504, 1}, {505, 2}, {507, 8}, {5, 0}, {100, 0}, {630, 0}};
  for (const auto& e : expected) {
    int32_t v = -99;
    EXPECT_EQ(rqx_get_hdr_data(f, e.id, &v), 0) << e.id;
    EXPECT_EQ(v, e.value) << "id " << e.id;
  }
  double got[16];
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_MATRIX, got), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], m[i]);
  std::vector<uint16_t> packets(words.size());
  ASSERT_EQ(rqx_get_packet_data(f, packets.data()), 0);
  EXPECT_EQ(packets[4], 0xAAAA);
  EXPECT_EQ(packets[6], 2);

  RQX_TIFF_TAG tag{305, 0, 0, 0, nullptr};
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_GENERIC_TAG, &tag), 1);
  EXPECT_EQ(last_status(), RQX_NO_BUFFER2);
  char text[8];
  tag.data = text;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_GENERIC_TAG, &tag), 0);
  EXPECT_EQ(tag.type, 2);
  EXPECT_EQ(tag.count, 8u);
  EXPECT_STREQ(text, "orvanta");
  tag = RQX_TIFF_TAG{999, 0, 0, 0, nullptr};
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_GENERIC_TAG, &tag), 1);
  EXPECT_EQ(last_status(), RQX_NO_TAG);

  ASSERT_EQ(rqx_set_active_ov(f, 1), 0);
  EXPECT_EQ(rqx_set_active_ov(f, 2), 1);
  EXPECT_EQ(last_status(), RQX_NO_OVERVIEW);
  EXPECT_EQ(rqx_set_active_ov(f, -5), 0);
  int32_t unit_cm = 0;
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_DEVICE_RESOLUTION, &unit_cm), 1);
  EXPECT_EQ(last_status(), RQX_NEED_WRITE);
  rqx_close(f);
}

TEST_F(TiffRead, DeviceResolutionInCentimetresAndAtItsLimits) {
  TiffFile file = grey_file(4, 2);
  set_tag(file.dirs[0], {282, 5, {100, 1}});
  set_tag(file.dirs[0], {296, 3, {3}});
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  int32_t res = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_DEVICE_RESOLUTION, &res), 0);
  EXPECT_EQ(res, 100);
  rqx_close(f);
  set_tag(file.dirs[0], {282, 5, {0, 1}});
  f = open(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_DEVICE_RESOLUTION, &res), 0);
  EXPECT_EQ(res, 0) << "a zero resolution is unknown, not a division by zero";
  rqx_close(f);
  set_tag(file.dirs[0], {282, 5, {4000000000u, 1}});
  set_tag(file.dirs[0], {296, 3, {2}});
  f = open(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_DEVICE_RESOLUTION, &res), 0);
  EXPECT_EQ(res, -0x7FFFFFFF) << "held at the limit of the 32-bit value";
  rqx_close(f);
}

TEST_F(TiffRead, SubfileTypesTellImagesFromOverviews) {
  TiffFile file = grey_file(4, 2);
  file.dirs.push_back(file.dirs[0]);
  file.dirs.push_back(file.dirs[0]);
  set_tag(file.dirs[1], {254, 4, {1}});
  drop_tag(file.dirs[2], 262);
  GFILE* f = open(file);
  ASSERT_NE(f, nullptr);
  int32_t images = 0, overviews = -1;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_OVERVIEWS, &overviews), 0);
  EXPECT_EQ(images, 2);
  EXPECT_EQ(overviews, 0);
  // A directory without a tag keeps the value of the directory before it.
  ASSERT_EQ(rqx_set_active_image(f, 1), 0);
  int32_t photometric = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_PHOTOMETRIC, &photometric), 0);
  EXPECT_EQ(photometric, 1);
  rqx_close(f);
}

}  // namespace

namespace {

using Bytes = std::vector<unsigned char>;

// TIFF LZW of `data`, coded by the library's coder.
Bytes lzw_of(const Bytes& data) {
  rqxtest::Record r;
  GLZWENC state{};
  Bytes out(data.size() * 2 + 64);
  size_t n = RQX_tif_lzw(data.data(), out.data(), out.size(), data.size(), &state, r);
  RQX_tif_lzw_release(&state);
  out.resize(n);
  return out;
}

Bytes tiff_read_cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// A coded 4 x 4 grey image in two strips of two rows. The first strip decodes to
// {1,2,3,4, 9,9,9,9}, so the strip buffer holds data when the second strip (the case's)
// is decoded into it. `want` gives rows 2 and 3: their bytes, or empty for a row that
// fails with a status.
struct CodedStripCase {
  const char* name;
  uint16_t compression;
  uint16_t predictor;
  Bytes second;
  std::vector<Bytes> want;
};

}  // namespace

TEST_F(TiffRead, ShortAndDamagedCodedStripsGiveTheRowsTheyHold) {
  const Bytes first_raw = {1, 2, 3, 4, 9, 9, 9, 9};
  const Bytes packbits_first = {3, 1, 2, 3, 4, 0xFD, 9};
  const Bytes none;
  const CodedStripCase cases[] = {
      {"packbits whole", 32773, 1, {3, 5, 6, 7, 8, 0xFD, 0x11}, {{5, 6, 7, 8}, {0x11, 0x11, 0x11, 0x11}}},
      {"packbits no-op and repeats past the row's end", 32773, 1, {0x80, 0xFB, 7, 0x80, 0x01, 1, 2, 0xFF, 3},
       {{7, 7, 7, 7}, {1, 2, 3, 3}}},
      {"packbits ends after the first row", 32773, 1, {3, 5, 6, 7, 8}, {{5, 6, 7, 8}, none}},
      {"packbits literal cut in the second row", 32773, 1, {3, 5, 6, 7, 8, 3, 1, 2}, {{5, 6, 7, 8}, none}},
      {"packbits repeat without its byte", 32773, 1, {3, 5, 6, 7, 8, 0xFD}, {{5, 6, 7, 8}, none}},
      {"packbits corrupt in the first row", 32773, 1, {0x01, 5, 0x05, 1}, {none, none}},
      {"lzw whole", 5, 1, lzw_of({5, 6, 7, 8, 10, 11, 12, 13}), {{5, 6, 7, 8}, {10, 11, 12, 13}}},
      {"lzw ends early", 5, 1, lzw_of({5, 6, 7, 8, 10}), {{5, 6, 7, 8}, {10, 0, 0, 0}}},
      {"lzw ends within the first row", 5, 1, lzw_of({5, 6}), {{5, 6, 0, 0}, {0, 0, 0, 0}}},
      // Strings of 1, 2, 3 and 4 bytes: the fourth does not fit and is not written.
      {"lzw string past the strip's end", 5, 1, lzw_of(Bytes(12, 7)), {{7, 7, 7, 7}, {7, 7, 0, 0}}},
      {"lzw ends early, differenced", 5, 2, lzw_of({5, 1, 1, 1, 10}), {{5, 6, 7, 8}, {10, 10, 10, 10}}},
      {"lzw cut before its end code", 5, 1, tiff_read_cut(lzw_of({5, 6, 7, 8, 10, 11, 12, 13}), 6), {none, none}},
      {"lzw without a clear code", 5, 1, {0x02, 0x81, 0x40}, {none, none}},
  };
  for (const CodedStripCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes first = c.compression == 5 ? lzw_of(first_raw) : packbits_first;
    TiffFile file;
    file.pixels = first;
    file.pixels.insert(file.pixels.end(), c.second.begin(), c.second.end());
    file.dirs.push_back(strip_dir(4, 4, 8, 1, 1, 0));
    set_tag(file.dirs[0], {259, 3, {c.compression}});
    set_tag(file.dirs[0], {273, 4, {8, 8 + uint32_t(first.size())}});
    set_tag(file.dirs[0], {278, 4, {2}});
    set_tag(file.dirs[0], {279, 4, {uint32_t(first.size()), uint32_t(c.second.size())}});
    if (c.predictor != 1) set_tag(file.dirs[0], {317, 3, {c.predictor}});
    GFILE* f = open(file);
    ASSERT_NE(f, nullptr);
    unsigned char row[4];
    ASSERT_EQ(rqx_get_line(f, row), 0);
    ASSERT_EQ(rqx_get_line(f, row), 0);
    const Bytes second_row(row, row + 4);
    for (int y = 2; y < 4; ++y) {
      const Bytes& want = c.want[size_t(y - 2)];
      std::memset(row, 0xEE, sizeof row);
      ASSERT_EQ(rqx_seek(f, y), 0);
      int result = rqx_get_line(f, row);
      if (want.empty()) {
        EXPECT_EQ(result, 1) << "row " << y;
        EXPECT_EQ(last_status(), RQX_READ_FAILED) << "row " << y;
      } else {
        ASSERT_EQ(result, 0) << "row " << y;
        EXPECT_EQ(Bytes(row, row + 4), want) << "row " << y;
      }
    }
    // The first strip decodes again after the second.
    ASSERT_EQ(rqx_seek(f, 1), 0);
    ASSERT_EQ(rqx_get_line(f, row), 0);
    EXPECT_EQ(Bytes(row, row + 4), second_row);
    rqx_close(f);
  }
}

namespace {

// A read of one row of an RGB image: the call's result, the status of a failed read and
// the row of pixels.
struct RowRead {
  int result;
  int32_t status;
  Bytes pixels;
  bool operator==(const RowRead&) const = default;
};

std::vector<RowRead> read_rows(GFILE* f, const std::vector<int>& order) {
  std::vector<RowRead> out;
  for (int y : order) {
    unsigned char rgb[12];
    std::memset(rgb, 0xEE, sizeof rgb);
    RowRead read{1, 0, {}};
    if (rqx_seek(f, y) == 0) read.result = rqx_get_interleaved_line(f, rgb);
    if (read.result != 0) read.status = last_status();
    read.pixels.assign(rgb, rgb + sizeof rgb);
    out.push_back(read);
  }
  return out;
}

// Sample `band` of pixel x of row y of the test image.
unsigned char sample_of(int band, uint32_t y, uint32_t x) {
  return static_cast<unsigned char>(band * 64 + y * 4 + (y % 3 == 0 ? 0 : x));
}

}  // namespace

// PackBits strips of a mapped file are decoded row by row as rows are asked for (the next
// row of a chunky strip straight into the caller's row); a file read through its handle
// decodes whole strips. Both give the same rows and failures, in any order of rows, across
// strip boundaries, with a strip damaged in the middle and one ending early, each plane
// keeping its own place.
TEST_F(TiffRead, PackBitsRowsAskedOneByOneEqualWholeStrips) {
  // 4 x 10 RGB, 4 rows a strip: three strips a plane (the last of two rows). Row 6 is
  // damaged (in the green plane when planar) and row 9 missing (from the blue plane).
  const uint32_t width = 4, height = 10, rows = 4;
  for (uint16_t planar : {1, 2}) {
    SCOPED_TRACE(planar);
    TiffFile file;
    std::vector<uint32_t> offsets, counts;
    for (int plane = 0; plane < (planar == 2 ? 3 : 1); ++plane)
      for (uint32_t strip = 0; strip < 3; ++strip) {
        offsets.push_back(uint32_t(8 + file.pixels.size()));
        Bytes coded;
        for (uint32_t y = strip * rows; y < std::min(height, (strip + 1) * rows); ++y) {
          if (y == 6 && plane == (planar == 2 ? 1 : 0)) {
            coded.insert(coded.end(), {0x05, 1});   // a literal longer than the strip
            break;
          }
          if (y == 9 && plane == (planar == 2 ? 2 : 0)) break;   // the strip ends after its first row
          if (planar == 2 && y % 3 == 0) {
            coded.insert(coded.end(), {0xFD, sample_of(plane, y, 0)});
            continue;
          }
          Bytes row;
          for (uint32_t x = 0; x < width; ++x)
            for (int band = 0; band < 3; ++band)
              if (planar == 1 || band == plane) row.push_back(sample_of(band, y, x));
          // Chunky rows in one packet, or in two when the row is a multiple of 3.
          size_t half = y % 3 == 0 ? row.size() / 2 : row.size();
          for (size_t at = 0; at < row.size(); at += half) {
            coded.push_back(static_cast<unsigned char>(half - 1));
            coded.insert(coded.end(), row.begin() + long(at), row.begin() + long(at + half));
          }
        }
        counts.push_back(uint32_t(coded.size()));
        file.pixels.insert(file.pixels.end(), coded.begin(), coded.end());
      }
    std::vector<Tag> dir = strip_dir(width, height, 8, 3, 2, 0);
    set_tag(dir, {259, 3, {32773}});
    set_tag(dir, {273, 4, offsets});
    set_tag(dir, {278, 4, {rows}});
    set_tag(dir, {279, 4, counts});
    set_tag(dir, {284, 3, {planar}});
    file.dirs.push_back(dir);

    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {3, 4, 3, 8, 7, 0, 5, 1, 9, 2},
        {0, 1, 2, 1, 3, 5, 4, 5, 6, 5, 8, 9, 8},
    };
    for (const auto& order : orders) {
      GFILE* mapped = open(file);
      ASSERT_NE(mapped, nullptr);
      ASSERT_NE(mapped->mmap, nullptr);
      std::vector<RowRead> by_row = read_rows(mapped, order);
      rqx_close(mapped);

      GFILE* plain = open(file);
      ASSERT_NE(plain, nullptr);
      int off = 0;
      ASSERT_EQ(rqx_set_hdr_data(plain, RQX_HDR_MMAP, &off), 0);
      ASSERT_EQ(plain->mmap, nullptr);
      EXPECT_EQ(by_row, read_rows(plain, order));
      rqx_close(plain);

      for (size_t i = 0; i < order.size(); ++i) {
        uint32_t y = uint32_t(order[i]);
        SCOPED_TRACE(y);
        const RowRead& got = by_row[i];
        if (y == 6 || y == 7 || y == 9) {
          EXPECT_EQ(got.result, 1);
          EXPECT_EQ(got.status, RQX_READ_FAILED);
          continue;
        }
        ASSERT_EQ(got.result, 0);
        for (uint32_t x = 0; x < width; ++x)
          for (int band = 0; band < 3; ++band) EXPECT_EQ(got.pixels[x * 3 + size_t(band)], sample_of(band, y, x));
      }
    }
  }
}
