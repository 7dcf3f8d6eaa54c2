// BMP files through the library: every depth and coding the writer makes read back the
// same, the refusals of damaged headers, run-length rows in and out of order, the row
// coders, header ids (resolution, aspect ratio, orientation, colour counts), the bilevel
// polarity, and the file header completed at close.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/BMP/bmp.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// ---- Files made by hand -------------------------------------------------------------------

struct Header {
  // The tests fill these fields by position, so their order matters: Header{4, 1, 8, 0, 100} sets
  // clr_used to 100. The colour count given to bmp_file is separate and is not checked against it.
  int32_t width = 4;
  int32_t height = 2;
  uint16_t bits = 8;
  uint32_t compression = 0;
  uint32_t clr_used = 0;
  uint32_t size = 40;          // 40 Windows, 12 OS/2, others as given
  int32_t x_ppm = 0;
  int32_t y_ppm = 0;
  int64_t off_bits = -1;       // -1: just after the colour table
};

// BMP numbers are stored low byte first; building them by shifts gives the same file on a machine
// of either byte order.
void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A file with `colours` grey entries (k, k, k) and the pixel bytes given.
Bytes bmp_file(const Header& h, int colours, const Bytes& pixels) {
  Bytes b = {'B', 'M'};
  // A colour takes three bytes after the 12-byte OS/2 header and four, the last one unused, after
  // the others.
  int entry = h.size == 12 ? 3 : 4;
  // With a 40-byte header and 256 colours the pixels start at 14 + 40 + 4 * 256 = 1078. An offset
  // given in the header is used as it is, even if it does not fit the file.
  uint32_t off = h.off_bits >= 0 ? uint32_t(h.off_bits) : uint32_t(14 + h.size + entry * colours);
  // The file size is not known yet; it is filled in at byte 2 once the pixels are in place.
  put32(b, 0);
  put32(b, 0);
  put32(b, off);
  put32(b, h.size);
  // The OS/2 header holds width and height in 16 bits and has no room for compression, resolution
  // or a colour count, so those fields of h are dropped.
  if (h.size == 12) {
    put16(b, uint32_t(h.width));
    put16(b, uint32_t(h.height));
    put16(b, 1);
    put16(b, h.bits);
  } else {
    put32(b, uint32_t(h.width));
    put32(b, uint32_t(h.height));
    put16(b, 1);
    put16(b, h.bits);
    put32(b, h.compression);
    put32(b, 0);
    put32(b, uint32_t(h.x_ppm));
    put32(b, uint32_t(h.y_ppm));
    put32(b, h.clr_used);
    put32(b, 0);
    // Longer headers are filled up with zeros, so the colour table still starts where the size
    // field says: size 124 adds 84 bytes.
    for (uint32_t i = 40; i < h.size; ++i) b.push_back(0);
  }
  for (int k = 0; k < colours; ++k) {
    for (int c = 0; c < 3; ++c) b.push_back(uint8_t(k));
    if (entry == 4) b.push_back(0);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  plat_put_le32(b.data() + 2, uint32_t(b.size()));
  return b;
}

class BmpFile : public testing::Test {
 protected:
  TempDir tmp;

  // Gives nullptr when the library refuses the file; otherwise the caller closes the record. A
  // second call with the same leaf name overwrites the earlier file.
  GFILE* open_bytes(const Bytes& bytes, const char* leaf = "in.bmp") {
    std::string name = tmp.path(leaf);
    write_file(name, bytes);
    return rqx_open_r(name.c_str());
  }
};

// ---- Writing and reading back --------------------------------------------------------------

struct Depth {
  // The bits are per sample, not per pixel, which is why the 24-bit entry has 8 with three colour
  // planes.
  const char* name;
  int data_type;
  int bits;
};

// Pixels with runs, alternations and single values, so that both codings take every path.
Bytes pattern_row(int width, int y, int levels) {
  Bytes row(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    // Blocks of seven pixels take turns. In every third block the value climbs by 5 per pixel; the
    // others mix pairs of equal pixels with alternating 3 and 4. Row 0 starts 0, 5, 10, 15, 20,
    // 25, 30, 4, 0, 0, 3, 4. The row number shifts the blocks, so neighbouring rows differ.
    int v = (x / 7 + y) % 3 == 0 ? (x * 5 + y) : (x % 4 < 2 ? y : (x + y) % 2 + 3);
    row[size_t(x)] = uint8_t(v % levels);
  }
  return row;
}

Bytes packed_row(const Bytes& bits) {
  // Bilevel lines are passed in whole 16-bit words: 17 pixels need two words, so the result has 4
  // bytes. They are copied out in the machine's own byte order, as the library takes them.
  std::vector<uint16_t> words((bits.size() + 15) / 16, 0);
  rqx_pack_binary(words.data(), bits.data(), int(bits.size()), 1);
  Bytes out(words.size() * 2);
  std::memcpy(out.data(), words.data(), out.size());
  return out;
}

// Opens a BMP for writing and sets the layout, which has to be done before the first row.
// Orientation 0 means it is left unset. The caller closes the record.
GFILE* create(const std::string& name, int width, int height, int data_type, int bits, int orientation) {
  GFILE* f = rqx_open_w(name.c_str());
  if (!f) return nullptr;
  set_int(f, RQX_HDR_STANDARD, RQX_STD_BMP);
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  set_int(f, RQX_HDR_DATA_TYPE, data_type);
  set_int(f, RQX_HDR_BITS, bits);
  if (orientation) set_int(f, RQX_HDR_ORIENTATION, orientation);
  return f;
}

TEST_F(BmpFile, EveryDepthWrittenReadsBackTheSameLines) {
  const Depth depths[] = {{"1 bit", RQX_DT_BILEVEL, 1},  {"4 bits", RQX_DT_BYTE, 4},
                          {"RLE4", RQX_DT_BYTERUNS, 4}, {"8 bits", RQX_DT_BYTE, 8},
                          {"RLE8", RQX_DT_BYTERUNS, 8}, {"24 bits", RQX_DT_RGB, 8}};
  const int height = 5;
  for (const Depth& d : depths) {
    // The widths lie around the limits of nibbles, words and padded rows; 300 is more pixels than
    // one run-length code can count in its single byte.
    for (int width : {1, 2, 5, 16, 17, 33, 300}) {
      for (int orientation : {0, BMP_TOP_FIRST, BMP_BOTTOM_FIRST}) {
        SCOPED_TRACE(std::string(d.name) + " width " + std::to_string(width) + " orientation " +
                     std::to_string(orientation));
        std::string name = tmp.path("out.bmp");
        GFILE* w = create(name, width, height, d.data_type, d.bits, orientation);
        ASSERT_NE(w, nullptr);
        // The values must fit the depth, or they could not come back unchanged: 16 levels for 4
        // bits, 2 for bilevel.
        int levels = d.data_type == RQX_DT_BILEVEL ? 2 : d.bits == 4 ? 16 : 256;
        std::vector<Bytes> given;
        for (int y = 0; y < height; ++y) {
          Bytes row = pattern_row(width, y, levels);
          if (d.data_type == RQX_DT_RGB) {
            // Each plane gets a different row of the pattern, so swapped colours would be noticed.
            Bytes g = pattern_row(width, y + 1, 256), b = pattern_row(width, y + 2, 256);
            ASSERT_EQ(rqx_put_rgb_line(w, row.data(), g.data(), b.data()), 0);
            // The planes are put one after another, the same arrangement in which the lines are
            // read back below.
            row.insert(row.end(), g.begin(), g.end());
            row.insert(row.end(), b.begin(), b.end());
          } else {
            if (d.data_type == RQX_DT_BILEVEL) row = packed_row(row);
            ASSERT_EQ(rqx_put_line(w, row.data()), 0) << std::hex << last_status();
          }
          given.push_back(row);
        }
        rqx_close(w);
        // Rows may reach the file as late as the close, so the status is looked at after it and
        // not just after each row.
        ASSERT_EQ(last_status(), 0);

        GFILE* r = rqx_open_r(name.c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(get_int(r, RQX_HDR_DATA_TYPE), d.data_type);
        EXPECT_EQ(get_int(r, RQX_HDR_BITS), d.bits);
        // Always written bottom-up: the bottom row is line 0.
        EXPECT_EQ(get_int(r, RQX_HDR_ORIENTATION), BMP_BOTTOM_FIRST);
        bool bottom_given_first = orientation == BMP_BOTTOM_FIRST;
        for (int line = 0; line < height; ++line) {
          const Bytes& want = given[size_t(bottom_given_first ? line : height - 1 - line)];
          // Eight extra bytes of 0xEE follow the line; they must survive the read.
          Bytes got(want.size() + 8, 0xEE);
          if (d.data_type == RQX_DT_RGB) {
            unsigned char* p = got.data();
            ASSERT_EQ(rqx_get_rgb_line(r, p, p + width, p + 2 * width), 0);
          } else {
            ASSERT_EQ(rqx_get_line(r, got.data()), 0) << std::hex << last_status();
          }
          EXPECT_EQ(Bytes(got.begin(), got.begin() + long(want.size())), want) << "line " << line;
          // Nothing is written past the line (a 1-bit row is shorter than its file row).
          EXPECT_EQ(Bytes(got.end() - 8, got.end()), Bytes(8, 0xEE));
        }
        rqx_close(r);
      }
    }
  }
}

// The 4- and 8-bit files, plain and coded, in both orientations, as netpbm and ImageMagick
// read them: without a colour table handed in, index k is grey k, so the grey values the
// readers give are the indices written.
TEST_F(BmpFile, IndexedFilesReadInThePeersAsWritten) {
  if (!have_tool("bmptopnm") || !have_tool("/usr/bin/convert")) GTEST_SKIP() << "bmptopnm or ImageMagick is missing";
  const Depth depths[] = {{"4 bits", RQX_DT_BYTE, 4}, {"RLE4", RQX_DT_BYTERUNS, 4},
                          {"8 bits", RQX_DT_BYTE, 8}, {"RLE8", RQX_DT_BYTERUNS, 8}};
  const int width = 37, height = 6;
  for (const Depth& d : depths) {
    for (int orientation : {BMP_TOP_FIRST, BMP_BOTTOM_FIRST}) {
      SCOPED_TRACE(std::string(d.name) + " orientation " + std::to_string(orientation));
      std::string name = tmp.path("peer.bmp");
      GFILE* w = create(name, width, height, d.data_type, d.bits, orientation);
      ASSERT_NE(w, nullptr);
      // The image as the other readers deliver it, top row first, whatever order the rows were
      // given in.
      Bytes top_down(size_t(width) * height);
      for (int y = 0; y < height; ++y) {
        Bytes row = pattern_row(width, y, d.bits == 4 ? 16 : 256);
        ASSERT_EQ(rqx_put_line(w, row.data()), 0);
        // With the bottom row first, row 0 belongs at the foot of the picture, at index 5 of six.
        int top_row = orientation == BMP_TOP_FIRST ? y : height - 1 - y;
        std::copy(row.begin(), row.end(), top_down.begin() + long(top_row) * width);
      }
      rqx_close(w);
      ASSERT_EQ(last_status(), 0);
      int status = 0;
      std::string netpbm = tool_output("bmptopnm '" + name + "' 2>/dev/null | pamtopnm -plain", &status);
      ASSERT_EQ(status, 0) << netpbm;
      // Plain PGM: P2, width, height, maximum, then the values row by row.
      std::istringstream tokens(netpbm);
      std::string kind;
      int cols = 0, rows = 0, top = 0;
      tokens >> kind >> cols >> rows >> top;
      // The maximum of 255 matters for the 4-bit files: indices 0 to 15 appear as the same grey
      // values only if the reader does not scale them to a maximum of 15.
      EXPECT_EQ(kind + " " + std::to_string(cols) + " " + std::to_string(rows) + " " + std::to_string(top),
                "P2 " + std::to_string(width) + " " + std::to_string(height) + " 255");
      Bytes values;
      for (int v; tokens >> v;) values.push_back(uint8_t(v));
      EXPECT_EQ(values, top_down);
      // The gray: output is bare bytes, one per pixel with no header, so it can be compared
      // directly.
      std::string im = tool_output("/usr/bin/convert '" + name + "' -depth 8 gray:-", &status);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(Bytes(im.begin(), im.end()), top_down);
    }
  }
}

TEST_F(BmpFile, FileHeaderIsCompletedAtClose) {
  for (const Depth& d : {Depth{"1", RQX_DT_BILEVEL, 1}, Depth{"4", RQX_DT_BYTERUNS, 4}, Depth{"24", RQX_DT_RGB, 8}}) {
    std::string name = tmp.path("sized.bmp");
    GFILE* w = create(name, 9, 3, d.data_type, d.bits, 0);
    ASSERT_NE(w, nullptr);
    // Used as a line or as each of the three planes; 27 bytes are three times the width, more than
    // either use needs.
    Bytes row(27, 1);
    for (int y = 0; y < 3; ++y) {
      int rc = d.data_type == RQX_DT_RGB ? rqx_put_rgb_line(w, row.data(), row.data(), row.data())
                                         : rqx_put_line(w, row.data());
      ASSERT_EQ(rc, 0);
    }
    rqx_close(w);
    Bytes file = read_file(name);
    ASSERT_GE(file.size(), 54u);
    // The pixels start after 54 bytes of headers and four bytes per colour: 62 for bilevel, 118
    // for 4 bits and 54 for 24 bits, which has no table.
    int entries = d.bits == 1 ? 2 : d.data_type == RQX_DT_RGB ? 0 : 16;
    EXPECT_EQ(plat_get_le32(file.data() + 2), file.size()) << d.name;
    EXPECT_EQ(plat_get_le32(file.data() + 10), uint32_t(54 + 4 * entries)) << d.name;
  }
}

TEST_F(BmpFile, BilevelOneIsBlackInTheWrittenColourTable) {
  std::string name = tmp.path("bw.bmp");
  GFILE* w = create(name, 16, 1, RQX_DT_BILEVEL, 1, 0);
  ASSERT_NE(w, nullptr);
  uint16_t word = 0xF000;  // the first four pixels black
  ASSERT_EQ(rqx_put_line(w, &word), 0);
  rqx_close(w);
  Bytes file = read_file(name);
  // 54 bytes of headers, two colours of four bytes and one row: 16 pixels are 2 bytes, padded to
  // 4.
  ASSERT_GE(file.size(), 66u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 62), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
  // The word's high byte comes first in the file, so the leftmost pixel is the top bit of the
  // first byte.
  EXPECT_EQ(Bytes(file.begin() + 62, file.begin() + 64), (Bytes{0xF0, 0x00}));
}

// A bilevel file read as colours comes one byte per pixel in each plane; resampled, those
// lines are scaled as bytes: without smoothing each pixel of the file covers 2 x 2 of a
// doubled image.
TEST_F(BmpFile, BilevelReadAsColoursResamplesItsPixels) {
  const int width = 21, height = 3;
  std::string name = tmp.path("bw.bmp");
  GFILE* w = create(name, width, height, RQX_DT_BILEVEL, 1, 0);
  ASSERT_NE(w, nullptr);
  for (int y = 0; y < height; ++y) {
    Bytes packed = packed_row(pattern_row(width, y, 2));
    ASSERT_EQ(rqx_put_line(w, packed.data()), 0);
  }
  rqx_close(w);
  // The colours at the file's own size.
  std::vector<Bytes> colours;
  GFILE* r = rqx_open_r(name.c_str());
  ASSERT_NE(r, nullptr);
  for (int y = 0; y < height; ++y) {
    Bytes red(width), green(red.size()), blue(red.size());
    ASSERT_EQ(rqx_get_rgb_line(r, red.data(), green.data(), blue.data()), 0) << y;
    EXPECT_EQ(green, red);
    EXPECT_EQ(blue, red);
    colours.push_back(red);
  }
  rqx_close(r);
  // If the first two rows were alike, the doubled image below could take its lines from the wrong
  // row without being noticed.
  EXPECT_NE(colours[0], colours[1]);

  r = rqx_open_r(name.c_str());
  ASSERT_NE(r, nullptr);
  int32_t smoothing = 0;
  // Without smoothing the doubled lines are plain copies, so the expected pixels can be named
  // exactly.
  ASSERT_EQ(rqx_set_hdr_data(r, RQX_HDR_SMOOTHING, &smoothing), 0);
  ASSERT_EQ(rqx_squetch_rgb_line(r, 2 * width, 2 * height), 0);
  for (int y = 0; y < 2 * height; ++y) {
    Bytes red(2 * width), green(red.size()), blue(red.size()), want(red.size());
    ASSERT_EQ(rqx_get_rgb_line(r, red.data(), green.data(), blue.data()), 0) << y;
    for (int x = 0; x < 2 * width; ++x) want[size_t(x)] = colours[size_t(y / 2)][size_t(x / 2)];
    EXPECT_EQ(red, want) << y;
    EXPECT_EQ(green, want) << y;
    EXPECT_EQ(blue, want) << y;
  }
  rqx_close(r);
}

TEST_F(BmpFile, FileWithBlackFirstIsReadWithOneForBlack) {
  // Colour 0 black, 1 white (as most files have it); first 4 pixels index 1 (white).
  Bytes file = bmp_file(Header{16, 1, 1}, 0, {0xF0, 0x0F, 0, 0});
  const unsigned char table[] = {0, 0, 0, 0, 255, 255, 255, 0};
  file.insert(file.begin() + 54, table, table + 8);
  // The eight bytes of the table were inserted at 54, so the pixels now begin at 62.
  plat_put_le32(file.data() + 10, 62);
  GFILE* r = open_bytes(file);
  ASSERT_NE(r, nullptr);
  uint16_t word[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  ASSERT_EQ(rqx_get_line(r, word), 0);
  // The stored bits are 0xF00F with 1 for white. The library's lines use 1 for black, so every bit
  // is turned over and the result is 0x0FF0.
  EXPECT_EQ(word[0], 0x0FF0);
  // The whole row of the file is 4 bytes; the caller's line is one word.
  EXPECT_EQ(word[1], 0xAAAA);
  GVLT vlt[256] = {};
  ASSERT_EQ(rqx_get_vlt(r, vlt), 0);
  // Table values carry the 8-bit colour in the upper byte of 16. The table is turned round
  // together with the pixels, so index 0 is now the white entry.
  EXPECT_EQ(vlt[0].red, 255 << 8);  // bit 0 shows as white
  EXPECT_EQ(vlt[1].red, 0);
  rqx_close(r);
}

// ---- Refusals ----------------------------------------------------------------------------

struct Damage {
  const char* what;
  Bytes file;
  int32_t status;
};

// Takes the file by value and changes only the copy, so one good file can serve for many damaged
// ones.
Bytes with32(Bytes b, size_t at, uint32_t v) {
  plat_put_le32(b.data() + at, v);
  return b;
}
Bytes with16(Bytes b, size_t at, uint16_t v) {
  plat_put_le16(b.data() + at, v);
  return b;
}

// Each case spoils a field of a file that is otherwise well formed. The offsets count from the
// start of the file: 10 is the pixel offset, 14 the header size, 18 the width, 22 the height, 28
// the bits, 30 the compression and 46 the colour count. INT_MIN is a case of its own because a
// negative height is turned positive, and this value has no positive counterpart in 32 bits.
TEST_F(BmpFile, DamagedHeadersAreRefused) {
  // The headers and 256 colours take 1078 bytes, so the cut at 30 falls in the info header and the
  // one at 300 in the table.
  const Bytes good = bmp_file(Header{4, 2, 8}, 256, Bytes(8, 1));
  const Bytes rgb = bmp_file(Header{4, 2, 24}, 0, Bytes(24, 1));
  const Bytes bilevel = bmp_file(Header{1, 2, 1}, 2, Bytes(8, 0));
  Header os2;
  os2.size = 12;
  const Bytes core = bmp_file(os2, 256, Bytes(8, 1));
  const Damage cases[] = {
      {"a file cut inside the info header", Bytes(good.begin(), good.begin() + 30), RQX_READ_FAILED},
      {"a file cut inside the colour table", Bytes(good.begin(), good.begin() + 300), RQX_READ_FAILED},
      {"width 0", with32(good, 18, 0), RQX_READ_FAILED},
      {"negative width", with32(good, 18, uint32_t(-5)), RQX_READ_FAILED},
      {"height 0", with32(good, 22, 0), RQX_READ_FAILED},
      {"height INT_MIN", with32(good, 22, uint32_t(INT_MIN)), RQX_READ_FAILED},
      {"OS/2 width 0", with16(core, 18, 0), RQX_READ_FAILED},
      {"biClrUsed 257", with32(good, 46, 257), RQX_READ_FAILED},
      {"16-bit pixels", with16(rgb, 28, 16), RQX_READ_FAILED},
      {"32-bit pixels", with16(rgb, 28, 32), RQX_READ_FAILED},
      {"3-bit pixels", with16(good, 28, 3), RQX_READ_FAILED},
      {"a 124-byte header", bmp_file(Header{4, 2, 8, 0, 0, 124}, 256, Bytes(8, 1)), RQX_READ_FAILED},
      {"a 64-byte OS/2 header", bmp_file(Header{4, 2, 8, 0, 0, 64}, 256, Bytes(8, 1)), RQX_READ_FAILED},
      {"a 16-byte OS/2 header", with32(good, 14, 16), RQX_READ_FAILED},
      {"run-length 24-bit data", with32(rgb, 30, 1), BMP_UNSUPPORTED},
      {"run-length 1-bit data", with32(bilevel, 30, 1), BMP_UNSUPPORTED},
      {"bfOffBits past the end", with32(good, 10, 100000), RQX_READ_FAILED},
      {"a width the data cannot hold", with32(good, 18, 0x7FFFFFFF), RQX_READ_FAILED},
      {"a height the data cannot hold", with32(bilevel, 22, 0x7FFFFFFF), RQX_READ_FAILED},
      {"a run-length width the data cannot hold", with32(with32(good, 30, 1), 18, 0x7FFFFFFF), RQX_READ_FAILED},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    GFILE* f = open_bytes(c.file);
    EXPECT_EQ(f, nullptr);
    // A file opened by mistake is closed, so the remaining cases still run without a record left
    // open.
    if (f) rqx_close(f);
    EXPECT_EQ(last_status(), c.status) << std::hex << last_status();
  }
  // Opening the unchanged file shows that the refusals come from the damage and not from something
  // bmp_file does.
  GFILE* f = open_bytes(good);
  ASSERT_NE(f, nullptr) << "the undamaged file opens";
  rqx_close(f);
}

// ---- Run-length rows ---------------------------------------------------------------------

// An RLE8 file of width 4 and the coded rows given.
Bytes rle8_file(int height, const Bytes& codes, int width = 4) {
  // The codes must hold their own end-of-line marks; nothing is added to them. The height goes
  // into the header unchecked against the number of coded rows.
  return bmp_file(Header{width, height, 8, BMP_RLE8}, 256, codes);
}

TEST_F(BmpFile, RunLengthRowsDecodeOrFail) {
  struct Case {
    const char* what;
    uint32_t compression;
    Bytes codes;      // of one row of width 4 (RLE4: width 7)
    Bytes pixels;     // empty: the read fails with 0x0C2A8036
  };
  const Case cases[] = {
      {"runs and an end-of-line", BMP_RLE8, {2, 9, 2, 7, 0, 0}, {9, 9, 7, 7}},
      {"an absolute run with its pad byte", BMP_RLE8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {1, 2, 3, 4}},
      {"a row ended early by end-of-line", BMP_RLE8, {2, 9, 0, 0}, {}},
      {"a row ended early by end-of-bitmap", BMP_RLE8, {2, 9, 0, 1}, {}},
      {"the delta escape", BMP_RLE8, {0, 2, 1, 0, 2, 9}, {}},
      {"more pixels than the width", BMP_RLE8, {5, 9, 0, 0}, {}},
      {"an absolute run past the width", BMP_RLE8, {2, 9, 0, 3, 1, 2, 3, 0}, {}},
      {"codes cut short", BMP_RLE8, {2, 9, 2}, {}},
      {"an absolute run cut short", BMP_RLE8, {0, 4, 1, 2}, {}},
      {"an unknown compression code", 3, {4, 9, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFILE* r = open_bytes(bmp_file(Header{4, 1, 8, c.compression}, 256, c.codes));
    // Bad codes do not stop the file from opening. Even the unknown compression code is reported
    // only when a row is read.
    ASSERT_NE(r, nullptr);
    Bytes line(4 + 8, 0xEE);
    int rc = rqx_get_line(r, line.data());
    if (c.pixels.empty()) {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(last_status(), c.compression == 3 ? BMP_UNSUPPORTED : RQX_READ_FAILED) << std::hex << last_status();
    } else {
      EXPECT_EQ(rc, 0) << std::hex << last_status();
      EXPECT_EQ(Bytes(line.begin(), line.begin() + 4), c.pixels);
    }
    // This is checked for the failing rows too: a run of 5 in a row of 4 must not spill a pixel
    // before it is refused.
    EXPECT_EQ(Bytes(line.begin() + 4, line.end()), Bytes(8, 0xEE));
    rqx_close(r);
  }
}

TEST_F(BmpFile, Rle4AbsoluteRunsArePaddedToWholeWords) {
  // 6 pixels: 3 data bytes and a pad byte; 7 pixels: 4 data bytes and none.
  const Bytes codes = {0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0};
  GFILE* r = open_bytes(bmp_file(Header{7, 2, 4, BMP_RLE4}, 16, codes));
  ASSERT_NE(r, nullptr);
  // The expected values below are the stored indices, so raw values are asked for.
  set_int(r, RQX_HDR_RAW_VALUES, 1);
  Bytes line(7);
  // The failed row must still be used up to its end-of-line, pad byte included. Otherwise the next
  // read would start inside the first row's codes and the seven pixels after it would be wrong.
  ASSERT_EQ(rqx_get_line(r, line.data()), 1) << "a row of 6 pixels is short of the width 7";
  ASSERT_EQ(rqx_get_line(r, line.data()), 0) << std::hex << last_status();
  EXPECT_EQ(line, (Bytes{1, 2, 3, 4, 5, 6, 7}));
  rqx_close(r);
}

TEST_F(BmpFile, RunLengthRowsReadOutOfOrderAsInOrder) {
  Bytes codes;
  std::vector<Bytes> rows;
  for (int y = 0; y < 12; ++y) {
    Bytes row = pattern_row(40, y, 256);
    // The coder needs room for two bytes per pixel, the case where every pixel is a run of one,
    // and two for the end-of-line: 82 bytes here. Its return value is the length used.
    Bytes coded(2 * 40 + 2);
    coded.resize(size_t(RQX_bmp_encode_rle8(row.data(), 40, coded.data())));
    codes.insert(codes.end(), coded.begin(), coded.end());
    rows.push_back(row);
  }
  GFILE* r = open_bytes(rle8_file(12, codes, 40));
  ASSERT_NE(r, nullptr);
  Bytes line(40);
  // Stopping after ten of the twelve rows leaves 10 and 11 unread for the seeks below.
  for (int y = 0; y < 10; ++y) {
    ASSERT_EQ(rqx_get_line(r, line.data()), 0);
    EXPECT_EQ(line, rows[size_t(y)]);
  }
  // Coded rows differ in length, so a row's place cannot be computed from its number. Row 11 lies
  // beyond what has been read and makes the reader pass over row 10; the others go back, or step
  // forward to a row already seen.
  for (int y : {5, 11, 0, 7, 6, 3}) {
    SCOPED_TRACE(y);
    ASSERT_EQ(rqx_seek(r, y), 0);
    ASSERT_EQ(rqx_get_line(r, line.data()), 0);
    EXPECT_EQ(line, rows[size_t(y)]);
  }
  rqx_close(r);
  // A fresh file read out of order first.
  r = open_bytes(rle8_file(12, codes, 40), "fresh.bmp");
  ASSERT_NE(r, nullptr);
  // Here the first seek goes to row 9 with no row read yet, so the places of the rows before it
  // must be found on the way.
  for (int y : {9, 2, 10}) {
    SCOPED_TRACE(y);
    ASSERT_EQ(rqx_seek(r, y), 0);
    ASSERT_EQ(rqx_get_line(r, line.data()), 0);
    EXPECT_EQ(line, rows[size_t(y)]);
  }
  rqx_close(r);
}

TEST(BmpCoders, RowsAreCodedAsTheFormatExpects) {
  struct Case {
    bool rle4;
    Bytes pixels;
    Bytes codes;
  };
  // A literal run needs at least three pixels, because counts 0, 1 and 2 after a zero byte mean
  // end-of-line, end-of-bitmap and delta. So {1, 2, 2} becomes a run of one and a run of two. In
  // the 4-bit coding two alternating values share one run: 1, 2, 1, 2, 1 is {5, 0x12}. Seven
  // literal nibbles fill four bytes, which is even, so no pad byte follows.
  const Case cases[] = {
      {false, {1, 2, 3, 4}, {0, 3, 1, 2, 3, 0, 1, 4, 0, 0}},
      {false, {5, 5, 5}, {3, 5, 0, 0}},
      {false, {7}, {1, 7, 0, 0}},
      {false, {1, 2, 2}, {1, 1, 2, 2, 0, 0}},
      {true, {1, 2, 1, 2, 1}, {5, 0x12, 0, 0}},
      {true, {3}, {1, 0x30, 0, 0}},
      {true, {1, 2}, {2, 0x12, 0, 0}},
      {true, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 7, 0x12, 0x34, 0x56, 0x70, 2, 0x89, 0, 0}},
  };
  for (const Case& c : cases) {
    // The first case uses this room completely: four pixels give 2 * 4 + 2 = 10 bytes.
    Bytes out(2 * c.pixels.size() + 2);
    int w = int(c.pixels.size());
    out.resize(size_t(c.rle4 ? RQX_bmp_encode_rle4(c.pixels.data(), w, out.data())
                             : RQX_bmp_encode_rle8(c.pixels.data(), w, out.data())));
    EXPECT_EQ(out, c.codes);
  }
}

// ---- Header data -------------------------------------------------------------------------

TEST_F(BmpFile, ResolutionAndAspectRatioRoundTrip) {
  GFILE* r = open_bytes(bmp_file(Header{4, 1, 8, 0, 0, 40, 2835, 2835}, 256, Bytes(4, 0)));
  ASSERT_NE(r, nullptr);
  // 2835 pixels per metre times 0.0254 is 72.009, so 72 per inch; the minus sign marks a value per
  // inch, while positive values are pixel sizes in micrometres.
  EXPECT_EQ(get_int(r, RQX_HDR_DEVICE_RESOLUTION), -72);
  rqx_close(r);

  struct Case {
    int32_t micrometres;  // header id 8
    double aspect;
    // The vertical resolution is the horizontal one divided by the aspect ratio: 1000 / 2.0 = 500,
    // and 100000 / 0.5 = 200000. Ratio 0 stands for unspecified and is written as square pixels.
    int32_t y_ppm;
  };
  // 1000 and 100000 pixels per metre horizontally; the second vertical value needs 18 bits.
  for (const Case& c : {Case{1000, 2.0, 500}, Case{10, 0.5, 200000}, Case{1000, 0.0, 1000}}) {
    std::string name = tmp.path("aspect.bmp");
    GFILE* w = create(name, 4, 1, RQX_DT_BYTE, 8, 0);
    ASSERT_NE(w, nullptr);
    set_int(w, RQX_HDR_DEVICE_RESOLUTION, c.micrometres);
    double aspect = c.aspect;
    ASSERT_EQ(rqx_set_hdr_data(w, RQX_HDR_PIXEL_ASPECT, &aspect), 0);
    Bytes row(4, 0);
    ASSERT_EQ(rqx_put_line(w, row.data()), 0);
    rqx_close(w);
    Bytes file = read_file(name);
    // Byte 42 holds the vertical pixels per metre, compared as stored so that a reader's rounding
    // cannot hide an error.
    EXPECT_EQ(int32_t(plat_get_le32(file.data() + 42)), c.y_ppm);
    r = rqx_open_r(name.c_str());
    ASSERT_NE(r, nullptr);
    double back = -1;
    ASSERT_EQ(rqx_get_hdr_data(r, RQX_HDR_PIXEL_ASPECT, &back), 0);
    // A ratio of 0 comes back as 1.0, since the file only holds two equal resolutions.
    EXPECT_DOUBLE_EQ(back, c.aspect == 0.0 ? 1.0 : c.aspect);
    rqx_close(r);
  }

  GFILE* w = create(tmp.path("bad.bmp"), 4, 1, RQX_DT_BYTE, 8, 0);
  ASSERT_NE(w, nullptr);
  set_int(w, RQX_HDR_DEVICE_RESOLUTION, 10);
  // 100000 pixels per metre divided by 1e-9 is 1e14, far beyond the 32-bit field, so the value is
  // refused when it is set.
  double tiny = 1e-9;
  EXPECT_EQ(rqx_set_hdr_data(w, RQX_HDR_PIXEL_ASPECT, &tiny), 1);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  rqx_close(w);
}

// A negative height means that the top row is stored first. It is reported as orientation, and the
// height itself comes back positive. The same pixel bytes with height 2 are then bottom first.
TEST_F(BmpFile, OrientationFollowsTheHeightsSign) {
  GFILE* r = open_bytes(bmp_file(Header{4, -2, 8}, 256, {1, 1, 1, 1, 2, 2, 2, 2}));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get_int(r, RQX_HDR_ORIENTATION), BMP_TOP_FIRST);
  EXPECT_EQ(get_int(r, RQX_HDR_HEIGHT), 2);
  Bytes line(4);
  ASSERT_EQ(rqx_get_line(r, line.data()), 0);
  EXPECT_EQ(line, Bytes(4, 1));  // the first stored row
  rqx_close(r);
  r = open_bytes(bmp_file(Header{4, 2, 8}, 256, {1, 1, 1, 1, 2, 2, 2, 2}), "up.bmp");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get_int(r, RQX_HDR_ORIENTATION), BMP_BOTTOM_FIRST);
  rqx_close(r);
}

TEST_F(BmpFile, Os2FileReadsButTakesNoLayout) {
  Header h;
  h.size = 12;
  GFILE* r = open_bytes(bmp_file(h, 256, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get_int(r, RQX_HDR_ORIENTATION), BMP_BOTTOM_FIRST);
  // The 12-byte header has no resolution fields, so both resolution and ratio are reported as 0,
  // unlike the 1.0 of a file with two equal resolutions.
  EXPECT_EQ(get_int(r, RQX_HDR_DEVICE_RESOLUTION), 0);
  double aspect = -1;
  ASSERT_EQ(rqx_get_hdr_data(r, RQX_HDR_PIXEL_ASPECT, &aspect), 0);
  EXPECT_EQ(aspect, 0.0);
  Bytes r0(4), g0(4), b0(4);
  // Reading through the table checks the size of its entries. Entry 4 starts at byte 12; steps of
  // four bytes would land on byte 16, within grey 5.
  ASSERT_EQ(rqx_get_rgb_line(r, r0.data(), g0.data(), b0.data()), 0);
  EXPECT_EQ(r0, (Bytes{1, 2, 3, 4}));  // grey entry k is (k, k, k)
  GSTAT stat{};
  ASSERT_EQ(rqx_get_stat(r, &stat), 0);
  // Even the unchanged record just fetched is refused, because this kind of header cannot take a
  // layout.
  EXPECT_EQ(rqx_set_stat(r, &stat), 1);
  EXPECT_EQ(last_status(), BMP_UNSUPPORTED);
  rqx_close(r);
}

TEST_F(BmpFile, ColourCountsBelowTheDepthAreKept) {
  // The pixel value 99 is the last entry of the table of 100, so a table read one entry short
  // would show.
  GFILE* r = open_bytes(bmp_file(Header{4, 1, 8, 0, 100}, 100, {99, 0, 1, 2}));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get_int(r, RQX_HDR_VLT_ENTRIES), 100);
  GVLT vlt[256] = {};
  ASSERT_EQ(rqx_get_vlt(r, vlt), 0);
  EXPECT_EQ(vlt[99].green, 99 << 8);
  rqx_close(r);

  // Written with a status record's count of 100: biClrUsed says so.
  std::string name = tmp.path("hundred.bmp");
  GFILE* w = create(name, 4, 1, RQX_DT_BYTE, 8, 0);
  ASSERT_NE(w, nullptr);
  GSTAT stat{};
  // Fetched first so that the fields not set below keep the writer's own values.
  ASSERT_EQ(rqx_get_stat(w, &stat), 0);
  stat.width = 4;
  stat.height = 1;
  stat.vlt_type = 2;
  stat.vlt_entries = 100;
  ASSERT_EQ(rqx_set_stat(w, &stat), 0) << std::hex << last_status();
  Bytes row = {99, 0, 1, 2};
  ASSERT_EQ(rqx_put_line(w, row.data()), 0);
  rqx_close(w);
  Bytes file = read_file(name);
  EXPECT_EQ(plat_get_le32(file.data() + 46), 100u);
  // Only the 100 colours in use are stored, four bytes each, so the pixels start at 454 instead of
  // 1078.
  EXPECT_EQ(plat_get_le32(file.data() + 10), 54u + 400u);
  r = rqx_open_r(name.c_str());
  ASSERT_NE(r, nullptr);
  Bytes line(4);
  ASSERT_EQ(rqx_get_line(r, line.data()), 0);
  EXPECT_EQ(line, row);
  rqx_close(r);

  // Eight bits can address 256 colours, so a count of 300 is refused.
  stat.vlt_entries = 300;
  w = create(tmp.path("toomany.bmp"), 4, 1, RQX_DT_BYTE, 8, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(rqx_set_stat(w, &stat), 1);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  rqx_close(w);
}

TEST_F(BmpFile, DataTypesTheWriterCannotStoreFailTheFile) {
  std::string name = tmp.path("refused.bmp");
  GFILE* w = rqx_open_w(name.c_str());
  ASSERT_NE(w, nullptr);
  set_int(w, RQX_HDR_STANDARD, RQX_STD_BMP);
  set_int(w, RQX_HDR_WIDTH, 4);
  set_int(w, RQX_HDR_HEIGHT, 2);
  int32_t type = RQX_DT_RGB_BYTERUNS;
  // The call is made directly because failing is the expected result. The refusal stays with the
  // record: writing the header and putting a line must fail after it, and the close must not turn
  // the status back to success.
  EXPECT_EQ(rqx_set_hdr_data(w, RQX_HDR_DATA_TYPE, &type), 1);
  EXPECT_EQ(last_status(), BMP_UNSUPPORTED);
  EXPECT_EQ(rqx_write_header(w), 1);
  EXPECT_EQ(last_status(), BMP_UNSUPPORTED);
  Bytes row(4);
  EXPECT_EQ(rqx_put_rgb_line(w, row.data(), row.data(), row.data()), 1);
  rqx_close(w);
  EXPECT_EQ(last_status(), BMP_UNSUPPORTED);
  EXPECT_TRUE(tmp.entries().empty()) << "no file is left";
}

TEST_F(BmpFile, RowsNeverGivenAreColourZero) {
  for (int type : {RQX_DT_BYTE, RQX_DT_BYTERUNS}) {
    std::string name = tmp.path("short.bmp");
    GFILE* w = create(name, 5, 3, type, 8, 0);
    ASSERT_NE(w, nullptr);
    Bytes row(5, 7);
    ASSERT_EQ(rqx_put_line(w, row.data()), 0);
    rqx_close(w);
    ASSERT_EQ(last_status(), 0);
    GFILE* r = rqx_open_r(name.c_str());
    ASSERT_NE(r, nullptr);
    Bytes line(5);
    for (int y = 0; y < 3; ++y) {
      ASSERT_EQ(rqx_get_line(r, line.data()), 0) << type << " line " << y;
      EXPECT_EQ(line, y == 2 ? row : Bytes(5, 0));
    }
    rqx_close(r);
  }
}

// A plain write open lets the layout change after the header; the rows must still fit the
// image buffer the header laid out.
TEST_F(BmpFile, LayoutChangesAfterTheHeaderDoNotReachTheRows) {
  struct Change {
    int id;
    int32_t value;
  };
  for (const Change& c : {Change{RQX_HDR_HEIGHT, 50}, Change{RQX_HDR_WIDTH, 64}, Change{RQX_HDR_DATA_TYPE, RQX_DT_RGB}}) {
    SCOPED_TRACE(c.id);
    std::string name = tmp.path("layout.bmp");
    GFILE* w = create(name, 4, 2, RQX_DT_BYTE, 8, 0);
    ASSERT_NE(w, nullptr);
    // From here on the layout is fixed at 4 x 2 bytes; the change that follows is accepted by the
    // record but must not alter what the rows are written into.
    ASSERT_EQ(rqx_write_header(w), 0);
    set_int(w, c.id, c.value);
    // Long enough for three planes of the widest changed layout, 64 pixels, so the source would
    // not run out whichever way a row was taken.
    Bytes row(3 * 64, 5);
    for (int y = 0; y < 2; ++y) {
      // Both kinds of line must be refused after each change, including the RGB line once the data
      // type says RGB, because the file on disk is still 8-bit.
      EXPECT_EQ(rqx_put_rgb_line(w, row.data(), row.data(), row.data()), 1);
      EXPECT_EQ(rqx_put_line(w, row.data()), 1);
    }
    EXPECT_EQ(last_status(), RQX_BAD_VALUE);
    rqx_close(w);
    GFILE* r = rqx_open_r(name.c_str());
    ASSERT_NE(r, nullptr);
    // The closed file still opens, with the width, height and type its header was written with,
    // and not the changed value.
    EXPECT_EQ(get_int(r, RQX_HDR_WIDTH), 4);
    EXPECT_EQ(get_int(r, RQX_HDR_HEIGHT), 2);
    EXPECT_EQ(get_int(r, RQX_HDR_DATA_TYPE), RQX_DT_BYTE);
    rqx_close(r);
  }
}

}  // namespace
