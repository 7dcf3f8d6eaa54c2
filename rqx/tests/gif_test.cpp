// GIF files: lines written and read back for 8-bit and 1-bit indices, the bytes of the
// written file, the LZW coder against a plain coder and the library's decoder, hand-made
// files with extensions, local colour tables and interlacing, and damaged files refused
// or read without running past their data.

#include <string>
#include <vector>

#include "rqx/GIF/gif.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// ---- A plain LZW coder, written from the rules, to hold the module's coder to ------------------

// The packer of the rules: a byte goes out with every code, a second one first when more
// than 8 bits wait; the bits still waiting at the end (zeros of the flush codes) are dropped.
class PlainBits {
 public:
  void put(uint32_t code, int size) {
    if (pending_ > 8) {
      out.push_back(uint8_t(bits_));
      bits_ >>= 8;
      pending_ -= 8;
    }
    bits_ |= uint64_t(code) << pending_;
    out.push_back(uint8_t(bits_));
    bits_ >>= 8;
    pending_ += size - 8;
  }
  Bytes out;

 private:
  uint64_t bits_ = 0;
  int pending_ = 0;
};

// The codes of `pixels` with a table of every string: Clear, codes one bit wider once a code
// past the width's last has been made, Clear with 12 bits when code 4096 would be made,
// End at the width the decoder expects, four zero codes.
Bytes plain_lzw(const Bytes& pixels) {
  PlainBits b;
  StringTable table;
  int size = 9, next = 258;
  b.put(256, 9);
  int prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const int found = table.find(prefix, pixels[i]);
    if (found >= 0) {
      prefix = found;
      continue;
    }
    b.put(uint32_t(prefix), size);
    if (next < 4096) table.add(prefix, pixels[i], next);
    prefix = pixels[i];
    ++next;
    if (next > (1 << size)) {
      if (size < 12) {
        ++size;
      } else {
        b.put(256, 12);
        table.clear();
        size = 9;
        next = 258;
      }
    }
  }
  b.put(uint32_t(prefix), size);
  if (next == (1 << size) && size < 12) ++size;
  b.put(257, size);
  for (int i = 0; i < 4; ++i) b.put(0, size);
  return b.out;
}

// Images that reach the coder's turning points: one pixel, widths growing, full tables.
std::vector<Bytes> coder_cases() {
  std::vector<Bytes> cases = {{7}, {0, 0}, {1, 2, 3}};
  for (size_t n : {253u, 254u, 255u, 256u, 257u, 511u, 767u, 768u, 769u, 1791u, 3839u, 3840u, 3841u, 10000u})
    cases.push_back(random_bytes(n, uint32_t(n)));
  cases.push_back(Bytes(300000, 9));               // strings ever longer
  cases.push_back(random_bytes(200000, 5));        // many full tables
  Bytes few = random_bytes(150000, 6);
  for (auto& v : few) v &= 3;                      // strings of a few values
  cases.push_back(few);
  return cases;
}

TEST(GifLzwCoder, CodesAsThePlainCoderAndDecodesBack) {
  GFILE* f = RQX_new_record();
  ASSERT_NE(f, nullptr);
  for (const Bytes& pixels : coder_cases()) {
    SCOPED_TRACE(testing::Message() << "pixels " << pixels.size() << " first " << int(pixels[0]));
    Bytes coded;
    ASSERT_TRUE(gif_lzw_encode(pixels.data(), pixels.size(), coded));
    EXPECT_TRUE(coded == plain_lzw(pixels));
    Bytes back(pixels.size());
    EXPECT_EQ(un_lzw_gif(coded.data(), coded.size(), back.data(), 8, back.size(), f), 1);
    EXPECT_TRUE(back == pixels);
  }
  RQX_free_record(f);
}

TEST(GifLzwCoder, OnePixelIsClearThePixelAndEnd) {
  Bytes coded;
  ASSERT_TRUE(gif_lzw_encode(Bytes{0x41}.data(), 1, coded));
  PlainBits b;
  for (uint32_t code : {256u, 0x41u, 257u, 0u, 0u, 0u, 0u}) b.put(code, 9);
  EXPECT_TRUE(coded == b.out);
}

// ---- Hand-made files -------------------------------------------------------------------------

struct GifParts {
  int screen_width = 8, screen_height = 8;
  int screen_flags = 0x80;          // global table of 2 entries
  Bytes global = {0, 0, 0, 255, 255, 255};
  Bytes before_image;               // extensions and stray bytes
  int left = 0, top = 0, width = 4, height = 3;
  int image_flags = 0;
  Bytes local;
  int min_code_size = 8;
  Bytes pixels;                     // coded with the module's coder (values below 256)
  Bytes after;                      // after the data sub-blocks and their terminator
  bool trailer = true;
};

Bytes sub_blocks(const Bytes& data) {
  Bytes out;
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
  }
  out.push_back(0);
  return out;
}

Bytes gif_bytes(const GifParts& p) {
  Bytes screen = {'G', 'I', 'F', '8', '9', 'a'};
  Bytes dims = le_words({uint16_t(p.screen_width), uint16_t(p.screen_height)});
  Bytes image = le_words({uint16_t(p.left), uint16_t(p.top), uint16_t(p.width), uint16_t(p.height)});
  Bytes coded;
  if (!p.pixels.empty()) gif_lzw_encode(p.pixels.data(), p.pixels.size(), coded);
  Bytes trailer = p.trailer ? Bytes{';'} : Bytes{};
  return cat_bytes({screen, dims, {uint8_t(p.screen_flags), 0, 0}, p.global, p.before_image, {','}, image,
                    {uint8_t(p.image_flags)}, p.local, {uint8_t(p.min_code_size)}, sub_blocks(coded), p.after,
                    trailer});
}

Bytes ramp(size_t n, int modulo = 256) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i % size_t(modulo));
  return b;
}

class GifFile : public testing::Test {
 protected:
  TempDir tmp;

  std::string make(const Bytes& bytes, const std::string& leaf = "in.gif") {
    std::string name = tmp.path(leaf);
    write_file(name, bytes);
    return name;
  }
  // The rows of an 8-bit image as the library delivers them.
  static std::vector<Bytes> byte_rows(GFILE* f) {
    std::vector<Bytes> rows;
    for (int y = 0; y < f->height; ++y) {
      Bytes row(size_t(f->width));
      EXPECT_EQ(rqx_get_line(f, row.data()), 0) << std::hex << last_status();
      rows.push_back(row);
    }
    return rows;
  }
  // Writes lines of the data type (packed words for bilevel) as a GIF file.
  std::string write_gif(int type, int width, const std::vector<Bytes>& lines, GVLT* vlt = nullptr) {
    std::string name = tmp.path("out.gif");
    GFILE* f = rqxtest::create_image(name, RQX_STD_GIF, width, int(lines.size()), type, false);
    if (!f) return name;
    if (vlt) EXPECT_EQ(rqx_put_vlt(f, vlt), 0);
    for (const Bytes& line : lines) {
      Bytes copy = line;
      EXPECT_EQ(rqx_put_line(f, copy.data()), 0) << std::hex << last_status();
    }
    rqx_close(f);
    EXPECT_EQ(last_status(), RQX_OK);
    return name;
  }
};

TEST_F(GifFile, ExtensionsBeforeTheImageArePassedOverAndTheImageSizeIsReported) {
  GifParts p;
  p.screen_width = 100;
  p.screen_height = 90;
  p.width = 5;
  p.height = 4;
  p.pixels = {0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  p.before_image = cat_bytes({{'!', 249, 4, 1, 0, 0, 0, 0},                      // graphic control
                              {'!', 254, 3, 'a', ',', 'b', 2, 'c', ',', 0},       // comment holding ','
                              {'!', 255, 11}, bytes_of("NETSCAPE2.0", 11), {3, 1, 0, 0, 0}});
  p.after = cat_bytes({{','}, le_words({0, 0, 1, 1}), {0, 8}, sub_blocks({1, 2, 3})});  // a second image
  GFILE* f = rqx_open_r(make(gif_bytes(p)).c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 5);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 4);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BILEVEL_RLE);
  // Index 1 is white: set bits are the black pixels, index 0.
  for (int y = 0; y < 4; ++y) {
    uint16_t word = 0xFFFF;
    ASSERT_EQ(rqx_get_line(f, &word), 0);
    uint16_t want = 0;
    for (int x = 0; x < 5; ++x)
      if (p.pixels[size_t(y * 5 + x)] == 0) want |= uint16_t(0x8000 >> x);
    EXPECT_EQ(word, want) << y;
  }
  rqx_close(f);
}

TEST_F(GifFile, ALocalColourTableServesTheImage) {
  GifParts p;
  p.image_flags = 0x80 | 1;  // 4 entries
  p.local = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  p.pixels = ramp(12, 4);
  GFILE* f = rqx_open_r(make(gif_bytes(p)).c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, 507), 2);
  Bytes r(4), g(4), b(4);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(r, (Bytes{10, 40, 70, 100}));
  EXPECT_EQ(b, (Bytes{30, 60, 90, 120}));
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(g, (Bytes{20, 50, 80, 110}));
  rqx_close(f);
}

TEST_F(GifFile, EntriesPastTheTableAreTheGreyRampUpToTheLast) {
  GifParts p;
  p.screen_flags = 0x80 | 2;  // 8 entries, bits 3
  p.global = ramp(24, 256);
  p.width = 4;
  p.height = 1;
  p.pixels = {7, 8, 254, 255};
  GFILE* f = rqx_open_r(make(gif_bytes(p)).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTERUNS);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), 8);
  Bytes r(4), g(4), b(4);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(b, (Bytes{23, 8, 254, 255}));
  // The colour table holds the 8 entries announced; nothing past them is written.
  const GVLT untouched{0xABCD, 0xABCD, 0xABCD, 0xABCD};
  std::vector<GVLT> vlt(256, untouched);
  ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
  EXPECT_EQ(vlt[7].index, 7);
  EXPECT_EQ(vlt[7].red, 21 << 8);
  EXPECT_EQ(vlt[8].index, untouched.index);
  EXPECT_EQ(vlt[255].index, untouched.index);
  rqx_close(f);

  p.screen_flags = 3;  // no global table: the grey ramp
  p.global.clear();
  f = rqx_open_r(make(gif_bytes(p)).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), 0);
  EXPECT_EQ(get_int(f, 507), 4);
  Bytes row(4);
  ASSERT_EQ(rqx_get_line(f, row.data()), 0);
  EXPECT_EQ(row, p.pixels);
  rqx_close(f);
}

TEST_F(GifFile, InterlacedRowsComeInImageOrder) {
  GifParts p;
  p.width = 1;
  p.height = 10;
  p.screen_flags = 7;  // 8 bits, no global table
  p.global.clear();
  p.image_flags = 0x40;
  p.pixels = ramp(10);  // stored row k holds k
  GFILE* f = rqx_open_r(make(gif_bytes(p)).c_str());
  ASSERT_NE(f, nullptr);
  // Passes: rows 0, 8; 4; 2, 6; 1, 3, 5, 7, 9.
  const int stored_for_line[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9};
  std::vector<Bytes> rows = byte_rows(f);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(rows[size_t(y)][0], stored_for_line[y]) << y;
  ASSERT_EQ(rqx_seek(f, 9), 0);
  Bytes one(1);
  ASSERT_EQ(rqx_get_line(f, one.data()), 0);
  EXPECT_EQ(one[0], 9);
  rqx_close(f);
}

TEST_F(GifFile, DamagedFilesAreRefused) {
  GifParts good;
  good.pixels = ramp(12, 2);
  const Bytes whole = gif_bytes(good);
  struct Case {
    const char* name;
    Bytes bytes;
    bool opens;       // the open succeeds and the first line read fails
    int32_t status;
  };
  auto with = [&](auto change) {
    GifParts p = good;
    change(p);
    return gif_bytes(p);
  };
  Bytes huge = with([](GifParts& p) { p.width = p.height = 65535; });
  std::vector<Case> cases = {
      {"screen descriptor cut", Bytes(whole.begin(), whole.begin() + 10), false, RQX_READ_FAILED},
      {"colour table cut", Bytes(whole.begin(), whole.begin() + 16), false, RQX_READ_FAILED},
      {"no image", Bytes(whole.begin(), whole.begin() + 19), false, RQX_READ_FAILED},
      {"extension runs off the end", cat_bytes({Bytes(whole.begin(), whole.begin() + 19), {'!', 255, 11, 'N'}}), false, RQX_READ_FAILED},
      {"image descriptor cut", Bytes(whole.begin(), whole.begin() + 24), false, RQX_READ_FAILED},
      {"local table cut", with([](GifParts& p) { p.image_flags = 0x87; p.local = Bytes(30, 1); p.pixels.clear(); }), false, RQX_READ_FAILED},
      {"zero width", with([](GifParts& p) { p.width = 0; }), false, RQX_NOT_STANDARD2},
      {"minimum code size 0", with([](GifParts& p) { p.min_code_size = 0; }), true, RQX_READ_FAILED},
      {"minimum code size 12", with([](GifParts& p) { p.min_code_size = 12; }), true, RQX_READ_FAILED},
      {"sub-block past the end", Bytes(whole.begin(), whole.end() - 4), true, RQX_READ_FAILED},
      {"more pixels than the data could hold", huge, true, RQX_NOT_STANDARD2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GFILE* f = rqx_open_r(make(c.bytes).c_str());
    if (!c.opens) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(last_status(), c.status);
      if (f) rqx_close(f);
      continue;
    }
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    Bytes row(size_t(f->width) * 2 + 2);
    EXPECT_EQ(rqx_get_line(f, row.data()), 1);
    EXPECT_EQ(last_status(), c.status);
    EXPECT_EQ(rqx_get_line(f, row.data()), 1);  // and every read after it
    rqx_close(f);
  }
}

TEST_F(GifFile, DamagedCodesGiveThePixelsBeforeThem) {
  GifParts p;
  p.screen_flags = 7;
  p.global.clear();
  p.width = 16;
  p.height = 16;
  p.pixels = random_bytes(256, 3);
  Bytes bytes = gif_bytes(p);
  // Codes past the table in the middle of the data.
  size_t data = bytes.size() - 1 - 80;
  for (size_t i = data; i < data + 20; ++i) bytes[i] = 0xFF;
  GFILE* f = rqx_open_r(make(bytes).c_str());
  ASSERT_NE(f, nullptr);
  std::vector<Bytes> rows = byte_rows(f);
  EXPECT_EQ(rows[0], Bytes(p.pixels.begin(), p.pixels.begin() + 16));
  EXPECT_EQ(rows[15], Bytes(16, 0));
  rqx_close(f);
}

// ---- Writing ---------------------------------------------------------------------------------

TEST_F(GifFile, WrittenFileHasTheFixedLayout) {
  std::vector<Bytes> lines = {{1, 2, 3}, {4, 5, 6}};
  Bytes file = read_file(write_gif(RQX_DT_BYTE, 3, lines));
  ASSERT_GT(file.size(), 13u + 768 + 10 + 1 + 2);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 13), (Bytes{'G', 'I', 'F', '8', '7', 'a', 3, 0, 2, 0, 0xFF, 0, 0}));
  EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 13 + 768), [] {
    Bytes g;
    for (int i = 0; i < 256; ++i) g.insert(g.end(), 3, uint8_t(i));
    return g;
  }());
  const size_t image = 13 + 768;
  EXPECT_EQ(Bytes(file.begin() + ptrdiff_t(image), file.begin() + ptrdiff_t(image + 11)),
            (Bytes{',', 0, 0, 0, 0, 3, 0, 2, 0, 7, 8}));
  Bytes coded;
  Bytes pixels = {1, 2, 3, 4, 5, 6};
  gif_lzw_encode(pixels.data(), pixels.size(), coded);
  EXPECT_EQ(Bytes(file.begin() + ptrdiff_t(image + 11), file.end()), cat_bytes({sub_blocks(coded), {';'}}));
}

TEST_F(GifFile, LinesComeBackAsWritten) {
  for (int width : {1, 7, 300}) {
    SCOPED_TRACE(width);
    std::vector<Bytes> lines;
    for (int y = 0; y < 9; ++y) lines.push_back(random_bytes(size_t(width), uint32_t(width + y)));
    std::vector<GVLT> vlt(256);
    for (int i = 0; i < 256; ++i) vlt[size_t(i)] = {uint16_t(255 - i), uint16_t(i << 8), uint16_t(0x1200), uint16_t(0xFF00)};
    for (GVLT* table : {static_cast<GVLT*>(nullptr), vlt.data()}) {
      GFILE* f = rqx_open_r(write_gif(RQX_DT_BYTE, width, lines, table).c_str());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTERUNS);
      EXPECT_EQ(byte_rows(f), lines);
      std::vector<GVLT> got(256);
      ASSERT_EQ(rqx_get_vlt(f, got.data()), 0);
      // Entry 255 is set, from the table handed in (at slot 0) or the ramp.
      EXPECT_EQ(got[255].red, table ? 0 : 0xFF00);
      EXPECT_EQ(got[0].red, table ? 0xFF00 : 0);
      rqx_close(f);
    }
  }
}

TEST_F(GifFile, BilevelLinesKeepTheirPixels) {
  const int width = 21;
  std::vector<Bytes> lines;
  for (int y = 0; y < 5; ++y) {
    Bytes line = random_bytes(4, uint32_t(y));
    line[2] &= 0xF8;  // pixels past the width are 0 (bits 21 to 31)
    line[3] = 0;
    std::swap(line[0], line[1]);
    lines.push_back(line);
  }
  std::string name = write_gif(RQX_DT_BILEVEL, width, lines);
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  // A 256-entry table: the file reads back as indices, black (index 0) where a bit was set.
  std::vector<Bytes> rows = byte_rows(f);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t* words = reinterpret_cast<const uint16_t*>(lines[size_t(y)].data());
      bool set = words[x / 16] & (0x8000 >> (x % 16));
      EXPECT_EQ(rows[size_t(y)][size_t(x)], set ? 0 : 1) << y << "," << x;
    }
  rqx_close(f);
}

// The image goes out with its last line; a file closed before that is written with the
// lines it got and blank rows after them (index 0, or for a bilevel image the index of a
// clear pixel), instead of being left as the trailer alone.
TEST_F(GifFile, AFileClosedEarlyKeepsItsLinesAndBlankRows) {
  struct Case {
    int type, width;
    Bytes line, blank_row;
  } cases[] = {{RQX_DT_BYTE, 13, ramp(13, 200), Bytes(13, 0)},
               {RQX_DT_BILEVEL, 9, Bytes{0x80, 0xAA, 0, 0}, Bytes(9, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (int written : {3, 0}) {
      SCOPED_TRACE(written);
      std::string name = tmp.path("early.gif");
      GFILE* w = rqxtest::create_image(name, RQX_STD_GIF, c.width, 7, c.type);
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(rqx_write_header(w), 0);
      for (int y = 0; y < written; ++y) {
        Bytes copy = c.line;
        ASSERT_EQ(rqx_put_line(w, copy.data()), 0);
      }
      rqx_close(w);
      EXPECT_EQ(last_status(), RQX_OK);

      GFILE* f = rqx_open_r(name.c_str());
      ASSERT_NE(f, nullptr) << std::hex << last_status();
      std::vector<Bytes> rows = byte_rows(f);
      rqx_close(f);
      ASSERT_EQ(rows.size(), 7u);
      for (int y = written; y < 7; ++y) EXPECT_EQ(rows[size_t(y)], c.blank_row) << y;
      if (written) {
        EXPECT_NE(rows[0], c.blank_row);
        EXPECT_EQ(rows[written - 1], rows[0]);
      }
    }
  }
}

TEST_F(GifFile, ThreePlaneLinesAreRefusedOnEveryCall) {
  std::string name = tmp.path("rgb.gif");
  GFILE* f = rqx_open_w(name.c_str());
  ASSERT_NE(f, nullptr);
  set_int(f, RQX_HDR_STANDARD, RQX_STD_GIF);
  set_int(f, RQX_HDR_WIDTH, 2);
  set_int(f, RQX_HDR_HEIGHT, 2);
  set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE);
  Bytes r(2), g(2), b(2);
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 1);
    EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't write 3-bands to gif file"), std::string::npos);
  }
  rqx_close(f);
}

TEST_F(GifFile, SizesTheFileCannotHoldAreRefused) {
  GFILE* f = rqx_open_w(tmp.path("big.gif").c_str());
  ASSERT_NE(f, nullptr);
  set_int(f, RQX_HDR_STANDARD, RQX_STD_GIF);
  set_int(f, RQX_HDR_WIDTH, 70000);
  set_int(f, RQX_HDR_HEIGHT, 1);
  set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE);
  EXPECT_NE(rqx_write_header(f), 0);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  rqx_close(f);
}

}  // namespace
