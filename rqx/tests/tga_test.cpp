// Targa files through the library: every kind the writer makes read back, damaged headers
// refused, colour tables of any index, pixels with attribute bytes, 5-5-5 pixels, the
// run-length packets written and decoded, short files and short writes, the renderer's
// settings, orientation and header ids, and files of other formats that reach the last
// probe row left unclaimed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::get_int;
using rqxtest::last_status;
using rqxtest::MemFile;
using rqxtest::set_int;
using rqxtest::TempDir;

using Bytes = std::vector<unsigned char>;
// The status that WhatTheWriterCannotTakeIsRefused expects, whether the refusal comes from setting
// the data type or from putting the row.
constexpr int32_t kUnsupported = 0x0C2A8176;

// An 18-byte Targa header.
struct Head {
  // The defaults describe a 4 x 2 uncompressed grey image with no id text and no colour map. Eight
  // bytes after the header are its whole pixel data, so a test can change one field and know that
  // the rest still fits.
  uint8_t id_length = 0;
  uint8_t cmap_type = 0;
  uint8_t image_type = 3;
  uint16_t cmap_first = 0;
  uint16_t cmap_length = 0;
  uint8_t entry_size = 0;
  uint16_t width = 4;
  uint16_t height = 2;
  uint8_t depth = 8;
  // 0x20 puts the first row at the top, which the library reports as orientation 4. The low four
  // bits count the attribute bits of a pixel.
  uint8_t descriptor = 0x20;
};

// Sixteen-bit fields go out low byte first, and the four zeros are the x and y origin. The tests
// that index a written file rely on these positions: image type at byte 2, depth at byte 16,
// descriptor at byte 17, data from byte 18.
Bytes header_bytes(const Head& h) {
  return {h.id_length, h.cmap_type, h.image_type, uint8_t(h.cmap_first), uint8_t(h.cmap_first >> 8),
          uint8_t(h.cmap_length), uint8_t(h.cmap_length >> 8), h.entry_size, 0, 0, 0, 0,
          uint8_t(h.width), uint8_t(h.width >> 8), uint8_t(h.height), uint8_t(h.height >> 8), h.depth,
          h.descriptor};
}

// The rest must follow the order of the format: id text, then colour map, then pixels or packets.
// Nothing is checked or padded here, so a header may promise more than the bytes hold.
Bytes tga(const Head& h, const Bytes& rest) {
  Bytes out = header_bytes(h);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// A Targa file created for writing with its size and data type set; null on failure.
GFILE* create(const std::string& name, int data_type, int width, int height) {
  GFILE* f = rqx_open_w(name.c_str());
  if (!f) return nullptr;
  // The results of these three settings are ignored; a bad value would show up in a later call of
  // the test.
  set_int(f, RQX_HDR_STANDARD, RQX_STD_TGA);
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  int32_t type = data_type;
  // EXPECT, because a gtest ASSERT cannot be used in a function that returns a value. The caller
  // gets the open file even when this fails, and must close it. Tests that want the data type
  // refused therefore open the file themselves.
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_DATA_TYPE, &type), 0);
  return f;
}

// gtest builds a new fixture for each test, so each starts with its own folder and a file counter
// of zero. The row readers begin at the file's current row and leave it after the last one read,
// so a second pass over the same rows needs rqx_seek first.
class Tga : public ::testing::Test {
 protected:
  // Opens bytes written to a file of the test's folder; null when the library refuses.
  GFILE* open_bytes(const Bytes& bytes) {
    // The counter gives each input its own name, in0.tga, in1.tga and so on, so a loop over cases
    // does not write over a file opened earlier.
    std::string name = dir_.path("in" + std::to_string(files_++) + ".tga");
    rqxtest::write_file(name, bytes);
    return rqx_open_r(name.c_str());
  }

  // One-band rows read from a file; empty when a read fails.
  std::vector<Bytes> grey_rows(GFILE* f, int width, int height) {
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
      // The buffer has eight bytes to spare while the library fills it and is then cut to the
      // width, so rows can be compared whole with the expected bytes.
      Bytes row(size_t(width) + 8);
      // One failed row discards those already read. Callers compare the number of rows with the
      // height, which catches a failure and also guards their indexing.
      if (rqx_get_line(f, row.data()) != 0) return {};
      row.resize(size_t(width));
      rows.push_back(row);
    }
    return rows;
  }

  // RGB rows (red, green, blue interleaved here) read as three planes.
  std::vector<Bytes> rgb_rows(GFILE* f, int width, int height) {
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
      Bytes r(width), g(width), b(width), row;
      if (rqx_get_rgb_line(f, r.data(), g.data(), b.data()) != 0) return {};
      // Band b of column x ends up at x * 3 + b, the position the tests compute when they compare
      // with tga_sample.
      for (int x = 0; x < width; ++x) row.insert(row.end(), {r[x], g[x], b[x]});
      rows.push_back(row);
    }
    return rows;
  }

  TempDir dir_;
  int files_ = 0;
};

// Runs of three equal pixels and a change every row, so that packets of every kind occur.
unsigned char tga_sample(int x, int y, int band) { return uint8_t((x / 3 + y) * 37 + band * 80); }

// ---- What the writer makes reads back -----------------------------------------------------

TEST_F(Tga, EveryWrittenKindReadsBack) {
  struct Case {
    const char* label;
    // The library's code, not the Targa type: 2 is grey, 29 grey run-length, 28 RGB and 27 RGB
    // run-length. With a colour map, 2 and 29 give file types 1 and 9 instead of 3 and 11.
    int data_type;
    // The size is in bits for one map entry: 16, 24 or 32.
    int entry_size;        // colour map entries; 0: no colour map
    int width, height;
    int image_type;        // of the file written
    int depth;
  };
  const Case kCases[] = {
      {"grey", 2, 0, 7, 3, 3, 8},
      {"grey run-length", 29, 0, 300, 3, 11, 8},
      {"RGB", 28, 0, 5, 4, 2, 24},
      {"RGB run-length", 27, 0, 260, 2, 10, 24},
      {"mapped, 24-bit entries", 2, 24, 6, 2, 1, 8},
      {"mapped run-length, 32-bit entries", 29, 32, 9, 2, 9, 8},
      {"mapped, 16-bit entries", 2, 16, 4, 2, 1, 8},
      // Our own files carry no footer: a file shorter than one is read all the same.
      {"one grey pixel", 2, 0, 1, 1, 3, 8},
      {"one RGB pixel run-length", 27, 0, 1, 1, 10, 24},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const bool rgb = c.data_type == 27 || c.data_type == 28;
    std::string name = dir_.path("out.tga");
    std::vector<GVLT> vlt(256);
    // Colours sit in the high byte of 16 bits. Entry 10 is red 0x0A00, green 0xF500 and blue
    // 0x4600 (10 * 7 = 70), so a swapped channel or a shifted index changes the value.
    for (int i = 0; i < 256; ++i) vlt[i] = {uint16_t(i), uint16_t(i << 8), uint16_t((255 - i) << 8), uint16_t((i * 7 & 255) << 8)};
    GFILE* f = create(name, c.data_type, c.width, c.height);
    ASSERT_NE(f, nullptr);
    if (c.entry_size) {
      // The map is switched on, given its entry size and filled before the first row is put. A row
      // put while the map is on but no table is given fails with RQX_NO_VLT, as
      // AColourMapWithoutATableIsNotWritten shows.
      set_int(f, RQX_HDR_VLT_TYPE, 1);
      set_int(f, 603, c.entry_size);
      ASSERT_EQ(rqx_put_vlt(f, vlt.data()), 0);
    }
    for (int y = 0; y < c.height; ++y) {
      // All three bands are computed for grey images too, but those pass just the first one on.
      Bytes planes[3];
      for (int b = 0; b < 3; ++b)
        for (int x = 0; x < c.width; ++x) planes[b].push_back(tga_sample(x, y, b));
      int rc = rgb ? rqx_put_rgb_line(f, planes[0].data(), planes[1].data(), planes[2].data())
                   : rqx_put_line(f, planes[0].data());
      ASSERT_EQ(rc, 0) << "row " << y << " status " << std::hex << last_status();
    }
    rqx_close(f);
    // The status is read after the close, so a failure while finishing the file counts as well.
    ASSERT_EQ(last_status(), 0);

    Bytes file = rqxtest::read_file(name);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(file[2], c.image_type);
    EXPECT_EQ(file[16], c.depth);
    EXPECT_EQ(file[17], 0x20);

    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.data_type);
    // The map type was set to 1 for writing but is reported as 2 when the file is read back.
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), c.entry_size ? 2 : 0);
    EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), 4);
    std::vector<Bytes> rows = rgb ? rgb_rows(f, c.width, c.height) : grey_rows(f, c.width, c.height);
    // An empty result means a row failed to read; stopping here keeps the loops below from
    // indexing missing rows.
    ASSERT_EQ(rows.size(), size_t(c.height)) << std::hex << last_status();
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int b = 0; b < (rgb ? 3 : 1); ++b)
          ASSERT_EQ(rows[y][size_t(x) * (rgb ? 3 : 1) + b], tga_sample(x, y, b)) << x << "," << y;
    if (c.entry_size) {
      std::vector<GVLT> back(256);
      ASSERT_EQ(rqx_get_vlt(f, back.data()), 0);
      // A 16-bit entry keeps five bits a colour, so the lower three bits of the high byte are
      // lost: blue 0x4600 of entry 10 comes back as 0x4000. Entries of 24 and 32 bits keep the
      // whole byte.
      uint16_t mask = c.entry_size == 16 ? 0xF800 : 0xFF00;
      for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(back[i].red, vlt[i].red & mask) << i;
        EXPECT_EQ(back[i].blue, vlt[i].blue & mask) << i;
      }
      // Indices expand through the colour table.
      ASSERT_EQ(rqx_seek(f, 0), 0);
      std::vector<Bytes> colours = rgb_rows(f, c.width, 1);
      ASSERT_EQ(colours.size(), 1u);
      // The first pixel has index 0, whose green is 255. It reads as 255 with 24-bit and 32-bit
      // entries and as 248 (0xF8) with 16-bit ones.
      EXPECT_EQ(colours[0][1], uint8_t((255 - tga_sample(0, 0, 0)) & (mask >> 8)));
    }
    rqx_close(f);
  }
}

// ---- Damaged files -----------------------------------------------------------------------------

TEST_F(Tga, DamagedHeadersAreRefused) {
  // Exactly the 4 x 2 pixels of a default Head, so a case that changes one field is not refused
  // for lack of data.
  const Bytes pixels(8, 0x40);
  const Bytes map256(256 * 3, 0x11);
  const Bytes head = header_bytes(Head{});
  struct Case {
    const char* label;
    Bytes file;
  };
  // Each case starts from a fresh default Head, so nothing carries over from one case to the next.
  auto with = [&](auto change, const Bytes& rest) {
    Head h;
    change(h);
    return tga(h, rest);
  };
  // Several cases sit just past a limit. A width of 10000 is accepted in
  // ALargeImageInASmallFileAllocatesLittle, so 10001 is one too many. The map cut short needs 300
  // * 3 = 900 bytes and gets 768. The last two cases break the pairing of image type and colour
  // map: a mapped type needs one, and a grey type may not have one.
  const Case kCases[] = {
      {"shorter than a header", Bytes(head.begin(), head.begin() + 12)},
      {"width 0", with([](Head& h) { h.width = 0; }, pixels)},
      {"height 0", with([](Head& h) { h.height = 0; }, pixels)},
      {"width 10001", with([](Head& h) { h.width = 10001; }, pixels)},
      {"height 65535", with([](Head& h) { h.height = 65535; }, pixels)},
      {"pixel depth 12", with([](Head& h) { h.depth = 12; }, pixels)},
      {"descriptor 0x40", with([](Head& h) { h.descriptor = 0x40; }, pixels)},
      {"colour map of 4097 entries",
       with([](Head& h) { h.image_type = 1; h.cmap_type = 1; h.cmap_length = 4097; h.entry_size = 24; }, map256)},
      {"colour map entries of 8 bits",
       with([](Head& h) { h.image_type = 1; h.cmap_type = 1; h.cmap_length = 2; h.entry_size = 8; }, pixels)},
      {"colour map cut short",
       with([](Head& h) { h.image_type = 1; h.cmap_type = 1; h.cmap_length = 300; h.entry_size = 24; }, map256)},
      {"id text past the end", with([](Head& h) { h.id_length = 200; }, pixels)},
      {"no image data", with([](Head&) {}, Bytes{})},
      {"mapped type without a colour map", with([](Head& h) { h.image_type = 1; }, pixels)},
      {"grey type with a colour map",
       with([](Head& h) { h.cmap_type = 1; h.cmap_length = 1; h.entry_size = 24; }, pixels)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    GFILE* f = open_bytes(c.file);
    EXPECT_EQ(f, nullptr);
    // Each kind of damage gives the same status, so a caller cannot tell from it which field was
    // wrong.
    EXPECT_EQ(last_status(), RQX_READ_FAILED) << std::hex << last_status();
    if (f) rqx_close(f);
  }
}

// The file opens even though its data is incomplete. The lack shows up when a row is read, and
// rows that are complete stay readable.
TEST_F(Tga, DataThatEndsEarlyFailsOnlyTheRowsItLacks) {
  struct Case {
    const char* label;
    Head head;
    Bytes data;
    int good_rows;
  };
  Head plain;
  plain.width = 4;
  plain.height = 3;
  Head rle = plain;
  rle.image_type = 11;
  // Rows are 4 pixels. Six plain bytes fill row 0 and half of row 1. In the second case 0x85 is a
  // run of 6, which fills row 0 and two pixels of row 1; 0x03 then promises 4 raw pixels but one
  // byte follows, so row 1 has 3 of its 4. In the last, 0x81 has no pixel value after it, so not
  // even row 0 is complete.
  const Case kCases[] = {
      {"uncompressed", plain, Bytes(6, 9), 1},
      // A run of 6 (two rows crossed in one packet), then a raw packet that stops short.
      {"run-length", rle, {0x85, 9, 0x03, 1}, 1},
      {"run-length header only", rle, {0x81}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    GFILE* f = open_bytes(tga(c.head, c.data));
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    Bytes row(16);
    for (int y = 0; y < 3; ++y) {
      // Seeking to each row tests it on its own, whatever the read before it returned.
      ASSERT_EQ(rqx_seek(f, y), 0);
      int rc = rqx_get_line(f, row.data());
      if (y < c.good_rows) {
        EXPECT_EQ(rc, 0) << y;
        // The last pixel of the row, which shows that the row was filled to its end.
        EXPECT_EQ(row[3], 9);
      } else {
        EXPECT_NE(rc, 0) << y;
        EXPECT_EQ(last_status(), RQX_READ_FAILED) << std::hex << last_status();
      }
    }
    rqx_close(f);
  }
}

TEST_F(Tga, ALargeImageInASmallFileAllocatesLittle) {
  Head h;
  h.image_type = 10;
  h.depth = 24;
  h.width = h.height = 10000;
  // The header promises 10000 * 10000 * 3 = 300 million bytes, while the file has 22. Its one
  // packet, 0xFF, is a run of 128 pixels, far less than the first row, so the first read must
  // fail.
  GFILE* f = open_bytes(tga(h, {0xFF, 1, 2, 3}));
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> r(10000), g(10000), b(10000);
  EXPECT_NE(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
}

// ---- Colour tables ---------------------------------------------------------------------------

TEST_F(Tga, TheColourTableHoldsEveryIndex) {
  struct Case {
    const char* label;
    uint16_t first, length;
  };
  // The first table covers indices 0 and 1. The second covers 250 to 259, of which 256 to 259
  // cannot be reached by an 8-bit pixel or held in a table of 256 entries.
  const Case kCases[] = {{"two entries, index 255 used", 0, 2}, {"entries past 255 in the file", 250, 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Head h;
    h.image_type = 1;
    h.cmap_type = 1;
    h.cmap_first = c.first;
    h.cmap_length = c.length;
    h.entry_size = 24;
    h.width = 3;
    h.height = 1;
    Bytes rest;
    // Entries are stored blue, green, red, so entry k reads as red k + 2, green k + 1 and blue k.
    for (int k = 0; k < c.length; ++k) rest.insert(rest.end(), {uint8_t(k), uint8_t(k + 1), uint8_t(k + 2)});
    // The three pixels use the first entry, the second entry and index 255.
    rest.insert(rest.end(), {uint8_t(c.first), uint8_t(c.first + 1), 255});
    GFILE* f = open_bytes(tga(h, rest));
    ASSERT_NE(f, nullptr);
    Bytes r(3), g(3), b(3);
    ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(r[1], 3);
    // With two entries, index 255 has no colour and reads as black. In the second table it is
    // entry 255 - 250 = 5, whose red is 7.
    EXPECT_EQ(r[2], c.first == 0 ? 0 : 7) << "index 255";
    std::vector<GVLT> vlt(256);  // exactly what callers pass
    // In the second case the file's map runs on to index 259, so the copy has to stop at 255 to
    // stay inside this buffer.
    ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
    EXPECT_EQ(vlt[c.first + 1].red, 3 << 8);
    // A slot the file does not fill keeps index 0; a filled slot carries its own number.
    EXPECT_EQ(vlt[255].index, c.first == 0 ? 0 : 255);
    rqx_close(f);
  }
}

TEST_F(Tga, AColourMapWithoutATableIsNotWritten) {
  std::string name = dir_.path("nomap.tga");
  GFILE* f = create(name, 2, 2, 1);
  ASSERT_NE(f, nullptr);
  // Switching the map on is accepted without a table. The refusal comes with the first row.
  set_int(f, RQX_HDR_VLT_TYPE, 1);
  Bytes row(2, 1);
  EXPECT_NE(rqx_put_line(f, row.data()), 0);
  EXPECT_EQ(last_status(), RQX_NO_VLT);
  rqx_close(f);
}

// ---- Pixel layouts -----------------------------------------------------------------------------

TEST_F(Tga, PixelsAreSteppedByTheirDepth) {
  struct Case {
    const char* label;
    // The attribute bits go into the low bits of the descriptor: 8 gives 0x28. The 32-bit case
    // with 0 shows that the step from pixel to pixel follows the depth and not this count.
    int image_type, depth, attribute_bits;
    Bytes pixel;           // one pixel as stored, repeated over the image
    Bytes expected;        // grey, or red, green, blue
  };
  const Case kCases[] = {
      {"32-bit with alpha", 2, 32, 8, {10, 20, 30, 200}, {30, 20, 10}},
      {"32-bit without attribute bits", 2, 32, 0, {10, 20, 30, 200}, {30, 20, 10}},
      {"24-bit", 2, 24, 0, {10, 20, 30}, {30, 20, 10}},
      {"32-bit run-length with alpha", 10, 32, 8, {10, 20, 30, 200}, {30, 20, 10}},
      {"grey with alpha", 3, 16, 8, {77, 200}, {77}},
      {"grey with alpha run-length", 11, 16, 8, {77, 200}, {77}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Head h;
    h.image_type = uint8_t(c.image_type);
    h.depth = uint8_t(c.depth);
    h.descriptor = uint8_t(0x20 | c.attribute_bits);
    h.width = 5;
    h.height = 3;
    Bytes data;
    for (int i = 0; i < 15; ++i) {
      // Types 9 to 11 are the run-length forms of types 1 to 3.
      if (c.image_type >= 9) data.push_back(0);  // raw packets of one pixel
      data.insert(data.end(), c.pixel.begin(), c.pixel.end());
    }
    GFILE* f = open_bytes(tga(h, data));
    ASSERT_NE(f, nullptr);
    std::vector<Bytes> rows = c.expected.size() == 3 ? rgb_rows(f, 5, 3) : grey_rows(f, 5, 3);
    ASSERT_EQ(rows.size(), 3u) << std::hex << last_status();
    // Each pixel is the same, so a wrong step shows from the second one on: moving 3 bytes over a
    // 32-bit pixel would start at 200, 10, 20 and give red 20 instead of 30.
    for (const Bytes& row : rows)
      for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i], c.expected[i % c.expected.size()]) << i;
    rqx_close(f);
  }
}

TEST_F(Tga, FiveBitPixelsReadAlikeCodedOrNot) {
  // Red 31, green 1, blue 16 in a 5-5-5 word.
  const uint16_t word = 31 << 10 | 1 << 5 | 16;
  // The word is 0x7C30, stored low byte first as 0x30, 0x7C.
  const Bytes pixel = {uint8_t(word), uint8_t(word >> 8)};
  for (bool raw : {false, true}) {
    for (int type : {2, 10}) {
      SCOPED_TRACE(std::string(raw ? "raw values, " : "") + (type == 2 ? "plain" : "run-length"));
      Head h;
      h.image_type = uint8_t(type);
      h.depth = 16;
      // 0x21 is the top-left origin plus one attribute bit, the sixteenth bit of the word.
      h.descriptor = 0x21;
      h.width = 3;
      h.height = 1;
      Bytes data;
      // 0x82 is a run of 3, so the coded file stores the pixel once where the plain one stores it
      // three times.
      if (type == 10) data.push_back(0x82);
      for (int i = 0; i < (type == 10 ? 1 : 3); ++i) data.insert(data.end(), pixel.begin(), pixel.end());
      GFILE* f = open_bytes(tga(h, data));
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(get_int(f, RQX_HDR_BITS), 5);
      // The setting has to be made before the rows are read, as it changes the values they return.
      if (raw) set_int(f, RQX_HDR_RAW_VALUES, 1);
      std::vector<Bytes> rows = rgb_rows(f, 3, 1);
      ASSERT_EQ(rows.size(), 1u);
      // Normally five bits are shifted up to eight with zeros below: 31, 1 and 16 read as 248, 8
      // and 128. Raw values come back unshifted.
      int shift = raw ? 0 : 3;
      EXPECT_EQ(rows[0], Bytes({uint8_t(31 << shift), uint8_t(1 << shift), uint8_t(16 << shift),
                                uint8_t(31 << shift), uint8_t(1 << shift), uint8_t(16 << shift),
                                uint8_t(31 << shift), uint8_t(1 << shift), uint8_t(16 << shift)}));
      rqx_close(f);
    }
  }
}

// ---- Run-length packets ------------------------------------------------------------------------

TEST_F(Tga, RunLengthPacketsAreWrittenAsSpecified) {
  struct Case {
    const char* label;
    Bytes line;
    Bytes packets;
  };
  const Bytes three_hundred(300, 5);
  // A packet byte holds the pixel count less one in its low seven bits, and the high bit marks a
  // run. The 300 equal pixels split into 128, 128 and 44, and 0xAB is 0x80 + 43. A raw packet
  // takes in the first pixel of an equal pair before it ends: 1, 2, 3, 3, 3, 4 gives raw 1, 2, 3,
  // then a run of the two 3s left, then raw 4.
  const Case kCases[] = {
      {"raw, run, lone last pixel", {1, 2, 3, 3, 3, 4}, {0x02, 1, 2, 3, 0x81, 3, 0x00, 4}},
      {"runs cut at 128 pixels", three_hundred, {0xFF, 5, 0xFF, 5, 0xAB, 5}},
      {"one pixel", {7}, {0x00, 7}},
      {"a raw packet ends where a run would start", {1, 2, 2}, {0x01, 1, 2, 0x00, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string name = dir_.path("rle.tga");
    GFILE* f = create(name, 29, int(c.line.size()), 1);
    ASSERT_NE(f, nullptr);
    Bytes line = c.line;
    ASSERT_EQ(rqx_put_line(f, line.data()), 0);
    rqx_close(f);
    Bytes file = rqxtest::read_file(name);
    // With no id text and no colour map the packets start at byte 18. Comparing up to the end also
    // shows that nothing follows them.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), c.packets);
  }
}

TEST_F(Tga, PacketsCrossRowsAndAreCutAtTheImageEnd) {
  Head h;
  h.image_type = 11;
  h.width = 3;
  h.height = 2;
  // A run of 4 crossing the row end, then a raw packet of 3 of which 2 fit.
  GFILE* f = open_bytes(tga(h, {0x83, 8, 0x02, 1, 2, 3}));
  ASSERT_NE(f, nullptr);
  std::vector<Bytes> rows = grey_rows(f, 3, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Bytes({8, 8, 8}));
  EXPECT_EQ(rows[1], Bytes({8, 1, 2}));
  // Read again from memory.
  ASSERT_EQ(rqx_seek(f, 0), 0);
  // The seek also puts decoding back at the start: row 0 must be right although the packet that
  // fills it was already consumed.
  EXPECT_EQ(grey_rows(f, 3, 1)[0], Bytes({8, 8, 8}));
  rqx_close(f);
}

// ---- Writing failures --------------------------------------------------------------------------

TEST_F(Tga, ShortWritesAreReported) {
  // Ten bytes cannot hold the header. The other size holds the header, two rows of 10 and half of
  // a third, so the row with index 2 is the first to fail.
  for (int capacity : {10, 18 + 25}) {
    SCOPED_TRACE(capacity);
    MemFile mem{size_t(capacity)};
    GFILE* f = create(mem.name(), 2, 10, 10);
    // Creating the file succeeds even where the header does not fit; the failure appears with the
    // first row.
    ASSERT_NE(f, nullptr);
    Bytes row(10, 3);
    int failed_at = -1;
    for (int y = 0; y < 10 && failed_at < 0; ++y)
      if (rqx_put_line(f, row.data()) != 0) failed_at = y;
    EXPECT_EQ(failed_at, capacity == 10 ? 0 : 2);
    EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
    EXPECT_NE(rqx_put_line(f, row.data()), 0) << "a file with a hole takes no more rows";
    EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
    rqx_close(f);
    // Closing does not replace the earlier failure with success, so a caller that checks just
    // after the close still learns of it.
    EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  }
}

TEST_F(Tga, WhatTheWriterCannotTakeIsRefused) {
  struct Case {
    const char* label;
    int data_type;
    int count;             // buffers passed
  };
  // The bilevel type is refused by the setter, so no row is put. The RGB type is accepted, and the
  // put then fails because one buffer is passed where three bands are needed.
  const Case kCases[] = {{"bilevel data type", 1, 1}, {"grey line into an RGB file", 28, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string name = dir_.path("refused.tga");
    GFILE* f = rqx_open_w(name.c_str());
    ASSERT_NE(f, nullptr);
    set_int(f, RQX_HDR_STANDARD, RQX_STD_TGA);
    set_int(f, RQX_HDR_WIDTH, 4);
    set_int(f, RQX_HDR_HEIGHT, 1);
    int32_t type = c.data_type;
    // The library is called directly instead of through create, which would count a refusal here
    // as a test failure.
    int rc = rqx_set_hdr_data(f, RQX_HDR_DATA_TYPE, &type);
    Bytes row(8, 1);
    if (rc == 0) {
      // The array holds one pointer, so a case's count must not exceed 1.
      void* planes[1] = {row.data()};
      rc = rqx_put_multiband_line(f, c.count, planes);
    }
    EXPECT_NE(rc, 0);
    EXPECT_EQ(last_status(), kUnsupported) << std::hex << last_status();
    rqx_close(f);
  }
}

TEST_F(Tga, FilesWrittenWithReadBackAndModifiedInPlace) {
  for (int type : {2, 29, 28, 27}) {
    SCOPED_TRACE(type);
    const bool rgb = type == 27 || type == 28;
    std::string name = dir_.path("both.tga");
    GFILE* f = rqx_open_mn(name.c_str());
    ASSERT_NE(f, nullptr);
    set_int(f, RQX_HDR_STANDARD, RQX_STD_TGA);
    set_int(f, RQX_HDR_WIDTH, 6);
    set_int(f, RQX_HDR_HEIGHT, 2);
    ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, type), 0);
    for (int y = 0; y < 2; ++y) {
      Bytes row;
      for (int x = 0; x < 6; ++x) row.push_back(tga_sample(x, y, 0));
      // An RGB file gets the same row in all three planes, so the one-band reads below return
      // these values whichever band they take.
      ASSERT_EQ(rgb ? rqx_put_rgb_line(f, row.data(), row.data(), row.data()) : rqx_put_line(f, row.data()), 0);
    }
    ASSERT_EQ(rqx_seek(f, 1), 0);
    std::vector<Bytes> rows = grey_rows(f, 6, 1);
    ASSERT_EQ(rows.size(), 1u) << std::hex << last_status();
    // The last pixel of row 1 is (5 / 3 + 1) * 37 = 74.
    EXPECT_EQ(rows[0][5], tga_sample(5, 1, 0));
    rqx_close(f);

    // Rows of an uncompressed image are rewritten in place; run-length ones cannot be.
    f = rqx_open_m(name.c_str());
    ASSERT_NE(f, nullptr);
    Bytes row(6, 99);
    ASSERT_EQ(rqx_seek(f, 1), 0);
    int rc = rgb ? rqx_put_rgb_line(f, row.data(), row.data(), row.data()) : rqx_put_line(f, row.data());
    if (type == 2 || type == 28) {
      EXPECT_EQ(rc, 0) << std::hex << last_status();
    } else {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(last_status(), RQX_COMP_MODIFIED);
    }
    // The file is closed and opened again so that the checks see what was stored. Row 0 must be
    // untouched in all four types; row 1 starts with 99 where the rewrite was allowed and with its
    // old 37 where it was refused.
    rqx_close(f);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    rows = grey_rows(f, 6, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], tga_sample(0, 0, 0));
    EXPECT_EQ(rows[1][0], (type == 2 || type == 28) ? 99 : tga_sample(0, 1, 0));
    rqx_close(f);
  }
}

// ---- Settings ----------------------------------------------------------------------------------

TEST_F(Tga, TheDataTypeDecidesTheCoding) {
  struct Case {
    const char* label;
    int data_type;
    int compression;       // header id 501; -1 not set
    int image_type;
  };
  // The image type follows from the data type in each case: 28 gives 2, 27 gives 10 and 2 gives 3.
  // The last case shows that a compression setting does not turn a grey file into a run-length
  // one.
  const Case kCases[] = {
      {"renderer's uncompressed", 28, 1, 2},
      {"renderer's compressed", 27, 5, 10},
      {"RGB by default", 28, -1, 2},
      {"run-length RGB by default", 27, -1, 10},
      {"grey with a run-length setting", 2, 1, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string name = dir_.path("coding.tga");
    GFILE* f = create(name, c.data_type, 4, 1);
    ASSERT_NE(f, nullptr);
    if (c.compression >= 0) set_int(f, RQX_HDR_COMPRESSION, c.compression);
    // The header is written explicitly here, after the settings and before the row, instead of
    // being left to the first put.
    ASSERT_EQ(rqx_write_header(f), 0);
    Bytes r(4, 1), g(4, 2), b(4, 3);
    ASSERT_EQ(c.data_type == 2 ? rqx_put_line(f, r.data()) : rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 0);
    rqx_close(f);
    Bytes file = rqxtest::read_file(name);
    ASSERT_GE(file.size(), 19u);
    EXPECT_EQ(file[2], c.image_type);
    if (c.image_type == 2) {
      // The planes hold 1, 2 and 3 for red, green and blue, and the file stores blue first.
      EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 21), Bytes({3, 2, 1}));
    }
    if (c.image_type == 10) {
      // Four equal pixels make one run, 0x83, followed by a single pixel.
      EXPECT_EQ(Bytes(file.begin() + 18, file.end()), Bytes({0x83, 3, 2, 1}));
    }
  }
}

TEST_F(Tga, OrientationAndHeaderIds) {
  // Bit 0x20 means the first row is at the top and bit 0x10 that the first column is at the right.
  // The pairs cover all four corners.
  const std::pair<uint8_t, int> kOrigins[] = {{0x20, 4}, {0x30, 5}, {0x00, 6}, {0x10, 7}};
  for (auto [bits, code] : kOrigins) {
    Head h;
    h.descriptor = bits;
    GFILE* f = open_bytes(tga(h, Bytes(8, 0)));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), code);
    GSTAT stat{};
    ASSERT_EQ(rqx_get_stat(f, &stat), 0);
    EXPECT_EQ(stat.hdr9, code);
    rqx_close(f);
  }
  // A true-colour file carrying a colour map reads as RGB with no colour table.
  Head h;
  h.image_type = 2;
  h.cmap_type = 1;
  h.cmap_length = 2;
  h.entry_size = 24;
  h.depth = 24;
  h.width = 1;
  h.height = 1;
  // The map takes the first six bytes and must be skipped though it is not used. Otherwise the
  // pixel would read as 9, 9, 9 instead of 3, 2, 1.
  GFILE* f = open_bytes(tga(h, {9, 9, 9, 9, 9, 9, 1, 2, 3}));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_PLANAR), 1);
  double aspect = 0;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect), 0);
  EXPECT_EQ(aspect, 1.0);
  EXPECT_EQ(rgb_rows(f, 1, 1)[0], Bytes({3, 2, 1}));
  rqx_close(f);

  // Orientation 6 after 4 writes bottom-up origin bits.
  std::string name = dir_.path("bottom.tga");
  f = create(name, 2, 1, 1);
  ASSERT_NE(f, nullptr);
  set_int(f, RQX_HDR_ORIENTATION, 4);
  set_int(f, RQX_HDR_ORIENTATION, 6);
  Bytes row(1, 0);
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  rqx_close(f);
  // The later setting wins: 4 alone would leave 0x20 in the descriptor.
  EXPECT_EQ(rqxtest::read_file(name)[17], 0x00);
}

// ---- The last probe row ------------------------------------------------------------------------

TEST_F(Tga, OtherFormatsAreNotClaimed) {
  // Icons and cursors that the icon probe passes over look like Targa types 1 and 2 (a
  // large icon's resource size even gives a plausible pixel depth).
  const Bytes icon = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 0x00, 0x12, 0x08, 0x00, 22, 0, 0, 0};
  // Read as a Targa header this is type 2, 7 x 304 pixels, with a depth of 0. The icon above reads
  // as type 1, 32 x 4608 at depth 8, but its colour map byte is 0, which a mapped type may not
  // have.
  const Bytes cursor = {0, 0, 2, 0, 1, 0, 32, 32, 0, 0, 5, 0, 7, 0, 0x30, 0x01, 0, 0, 22, 0, 0, 0};
  for (const Bytes& head : {icon, cursor}) {
    Bytes file = head;
    // The filler gives the file data after the header, so it cannot be refused merely for having
    // none.
    file.resize(600, 0x33);
    GFILE* f = open_bytes(file);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(last_status(), RQX_READ_FAILED);
    if (f) rqx_close(f);
  }
  std::filesystem::path root = std::filesystem::path(ORVANTA_TESTDATA) / "misc-raster";
  // The skip comes after the icon and cursor checks, so those run even where the sample folder is
  // missing.
  if (!std::filesystem::exists(root)) GTEST_SKIP() << root << " is missing";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Files directly in a folder named tga are left out, as they are meant to be claimed;
    // SamplesOpenAndReadWhole reads them.
    if (!entry.is_regular_file() || entry.path().parent_path().filename() == "tga") continue;
    SCOPED_TRACE(entry.path().string());
    GFILE* f = rqx_open_r(entry.path().c_str());
    // A sample that does not open is no failure here. What matters is that none is taken for a
    // Targa file.
    if (!f) continue;
    EXPECT_NE(get_int(f, RQX_HDR_STANDARD), RQX_STD_TGA);
    rqx_close(f);
  }
}

TEST_F(Tga, SamplesOpenAndReadWhole) {
  std::filesystem::path root = std::filesystem::path(ORVANTA_TESTDATA) / "misc-raster" / "tga";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << root << " is missing";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    SCOPED_TRACE(entry.path().string());
    GFILE* f = rqx_open_r(entry.path().c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    ++seen;
    int width = get_int(f, RQX_HDR_WIDTH), height = get_int(f, RQX_HDR_HEIGHT);
    // Rows are read as RGB whatever the sample's kind, since grey and mapped images can be read
    // that way too. A failed row gives an empty result, which does not match the height.
    EXPECT_EQ(rgb_rows(f, width, height).size(), size_t(height)) << std::hex << last_status();
    rqx_close(f);
  }
  // Without this an empty folder would pass with nothing read.
  EXPECT_GT(seen, 0);
}

}  // namespace
