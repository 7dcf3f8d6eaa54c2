// TIFF fax codings through the library: data type 23 written as compression 2, 24 as
// compression 4, header id 501 = 3 giving Group 3 rows, in strips and in tiles, read back
// as rows and as run-length lines; libtiff's tools read what is written, and files they
// code (Group 3 one- and two-dimensional, with fill, Group 4, either bit order, several
// strips) read here as the pixels they were made from. A strip that cannot be decoded
// serves none of its rows. The tools' checks are skipped when they are not on PATH.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rqx/TIFF/gtiff.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::have_tool;
using rqxtest::last_status;
using rqxtest::TempDir;

// A drawing-like page: a frame, a diagonal, hatching, blocks of "text", a black row and a
// dotted row that begins black. (libtiff cannot read back a row of more runs than pixels
// plus a few, such as 64 single pixels beginning black, even from its own coder.)
bool ink(int x, int y, int w, int h) {
  if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return true;
  if (y == h / 2) return true;
  if (y == h / 3) return x / 2 % 2 == 0;
  if (std::abs(x - 3 * y) < 2) return true;
  if (x >= w / 2 && x < w / 2 + w / 4 && (x + y) % 9 == 0) return true;
  if (x > 8 && x < w / 3 && y % 16 < 7) return (x * 7 ^ y * 13) % 5 == 0;
  return false;
}

// Row y in the library's bilevel layout: 16-bit units, the first pixel in the top bit.
std::vector<uint16_t> page_row(int y, int w, int h) {
  std::vector<uint16_t> row(size_t(w + 15) / 16, 0);
  for (int x = 0; x < w; ++x)
    if (ink(x, y, w, h)) row[size_t(x) / 16] = uint16_t(row[size_t(x) / 16] | (0x8000u >> (x % 16)));
  return row;
}

// The page's run-length line for row y: 0-runs and 1-runs alternating, from and to a 0-run.
std::vector<uint16_t> page_runs(int y, int w, int h) {
  std::vector<uint16_t> runs;
  int value = 0, length = 0;
  for (int x = 0; x < w; ++x) {
    int v = ink(x, y, w, h) ? 1 : 0;
    if (v != value) {
      runs.push_back(uint16_t(length));
      value = v;
      length = 0;
    }
    if (length == 32767) {
      runs.push_back(uint16_t(length));
      runs.push_back(0);
      length = 0;
    }
    ++length;
  }
  runs.push_back(uint16_t(length));
  if (value == 1) runs.push_back(0);
  return runs;
}

GFILE* tiff_ccitt_create(const std::string& name, int type, int width, int height, int32_t compression, int32_t tile) {
  GFILE* f = rqx_open_w(name.c_str());
  if (!f) return nullptr;
  int32_t values[][2] = {
      {RQX_HDR_STANDARD, RQX_STD_TIFF}, {RQX_HDR_WIDTH, width}, {RQX_HDR_HEIGHT, height}, {RQX_HDR_DATA_TYPE, type}};
  for (auto& v : values) EXPECT_EQ(rqx_set_hdr_data(f, v[0], &v[1]), 0);
  if (compression) {
    EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_COMPRESSION, &compression), 0);
  }
  if (tile) {
    EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_TILE_SIZE, &tile), 0);
  }
  return f;
}

void write_page(const std::string& name, int type, int w, int h, int32_t compression = 0, int32_t tile = 0) {
  GFILE* f = tiff_ccitt_create(name, type, w, h, compression, tile);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < h; ++y) {
    std::vector<uint16_t> row = page_row(y, w, h);
    ASSERT_EQ(rqx_put_line(f, row.data()), 0) << "row " << y;
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0) << std::hex << last_status();
}

// Every row of the file through the library equals the page.
void expect_page(const std::string& name, int w, int h) {
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  ASSERT_EQ(f->width, w);
  ASSERT_EQ(f->height, h);
  for (int y = 0; y < h; ++y) {
    std::vector<uint16_t> got(size_t(w + 15) / 16 + 1, 0xEEEE);
    ASSERT_EQ(rqx_get_line(f, got.data()), 0) << "row " << y << " status " << std::hex << last_status();
    got.pop_back();
    std::vector<uint16_t> want = page_row(y, w, h);
    // Bits past the width are not part of the image.
    if (w % 16) got.back() = uint16_t(got.back() & (0xFFFF << (16 - w % 16)));
    ASSERT_EQ(got, want) << "row " << y;
  }
  rqx_close(f);
}

// A PBM from tifftopnm holds the page (1 is black, as in the library).
void expect_pbm_page(const std::string& pbm, int w, int h) {
  std::vector<unsigned char> data = rqxtest::read_file(pbm);
  std::string header = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  ASSERT_GE(data.size(), header.size());
  ASSERT_EQ(std::string(data.begin(), data.begin() + long(header.size())), header);
  size_t stride = size_t(w + 7) / 8;
  ASSERT_EQ(data.size(), header.size() + stride * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool black = (data[header.size() + size_t(y) * stride + size_t(x) / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(black, ink(x, y, w, h)) << "pixel " << x << ", " << y;
    }
}

class TiffCcitt : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TiffCcitt, WrittenFaxImagesReadBackAndPassLibtiff) {
  struct Case {
    const char* label;
    int type;
    int32_t compression;  // header id 501 after the data type; 0 none
    int32_t tile;
    int width, height;
    int32_t tag;  // the Compression tag the file must carry
    int reported_type;
    const char* scheme;  // as tiffinfo names it
  };
  const Case kCases[] = {
      {"data type 23", RQX_DT_CCITT3, 0, 0, 1728, 120, GTIFF_COMP_CCITT_MH, RQX_DT_CCITT3, "CCITT RLE"},
      {"data type 24", RQX_DT_CCITT4, 0, 0, 1728, 120, GTIFF_COMP_CCITT_G4, RQX_DT_CCITT4, "CCITT Group 4"},
      {"header id 501 = 3", RQX_DT_BILEVEL, 3, 0, 1728, 120, GTIFF_COMP_CCITT_G3, RQX_DT_CCITT3, "CCITT Group 3"},
      {"narrow Modified Huffman rows", RQX_DT_CCITT3, 0, 0, 37, 300, GTIFF_COMP_CCITT_MH, RQX_DT_CCITT3, "CCITT RLE"},
      {"narrow Group 3 rows", RQX_DT_BILEVEL, 3, 0, 37, 300, GTIFF_COMP_CCITT_G3, RQX_DT_CCITT3, "CCITT Group 3"},
      {"narrow Group 4 rows", RQX_DT_CCITT4, 0, 0, 37, 300, GTIFF_COMP_CCITT_G4, RQX_DT_CCITT4, "CCITT Group 4"},
      // Runs longer than 2560 take several make-up codes.
      {"wide Group 4 rows", RQX_DT_CCITT4, 0, 0, 6000, 40, GTIFF_COMP_CCITT_G4, RQX_DT_CCITT4, "CCITT Group 4"},
      {"wide Modified Huffman rows", RQX_DT_CCITT3, 0, 0, 6000, 40, GTIFF_COMP_CCITT_MH, RQX_DT_CCITT3, "CCITT RLE"},
      {"Group 4 tiles", RQX_DT_CCITT4, 0, 64, 200, 150, GTIFF_COMP_CCITT_G4, RQX_DT_CCITT4, "CCITT Group 4"},
      {"Modified Huffman tiles", RQX_DT_CCITT3, 0, 64, 200, 150, GTIFF_COMP_CCITT_MH, RQX_DT_CCITT3, "CCITT RLE"},
      {"Group 3 tiles", RQX_DT_BILEVEL, 3, 64, 200, 150, GTIFF_COMP_CCITT_G3, RQX_DT_CCITT3, "CCITT Group 3"},
  };
  bool tools = have_tool("tiffinfo") && have_tool("tiffcp") && have_tool("tifftopnm");
  if (!tools) std::printf("libtiff's tools or tifftopnm are missing: the files are checked by the library only\n");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string name = dir_.path("fax.tif");
    write_page(name, c.type, c.width, c.height, c.compression, c.tile);
    expect_page(name, c.width, c.height);
    GFILE* f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    int32_t tag = 0;
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_COMPRESSION, &tag), 0);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(f->data_type, c.reported_type);
    rqx_close(f);
    if (!tools) continue;
    int status = 0;
    std::string out = rqxtest::tool_output("tiffinfo -D '" + name + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "") << "tiffinfo complains";
    EXPECT_NE(rqxtest::tool_output("tiffinfo '" + name + "'").find(std::string("Compression Scheme: ") + c.scheme),
              std::string::npos);
    std::string plain = dir_.path("plain.tif"), pbm = dir_.path("page.pbm");
    std::string decode = "tiffcp -c none '" + name + "' '" + plain + "' && tifftopnm '" + plain + "' >'" + pbm + "'";
    if (std::system((decode + " 2>/dev/null").c_str()) != 0) {
      ADD_FAILURE() << "libtiff does not decode the file";
      continue;
    }
    expect_pbm_page(pbm, c.width, c.height);
  }
}

TEST_F(TiffCcitt, FilesCodedByLibtiffReadAsTheirPixels) {
  if (!have_tool("tiffcp")) GTEST_SKIP() << "tiffcp (libtiff-tools) is missing";
  const int w = 1728, h = 90;
  std::string plain = dir_.path("plain.tif");
  write_page(plain, RQX_DT_BILEVEL, w, h);
  // T4Options, fill before end-of-line codes (two-dimensional data begin with fill then),
  // FillOrder 2, several strips.
  const char* kOptions[] = {"-c g3",         "-c g3:1d:fill", "-c g3:2d",         "-c g3:2d:fill",   "-c g4",
                            "-c g3:2d -r 7", "-c g4 -r 10",   "-c g4 -f lsb2msb", "-c g3 -f lsb2msb"};
  std::string coded = dir_.path("coded.tif");
  for (const char* options : kOptions) {
    SCOPED_TRACE(options);
    ASSERT_EQ(std::system(("tiffcp " + std::string(options) + " '" + plain + "' '" + coded + "'").c_str()), 0);
    expect_page(coded, w, h);
  }
}

TEST_F(TiffCcitt, RunLengthLinesOfModifiedHuffmanAndGroup4) {
  // 40000 pixels: stretches longer than a run-length line's 32767 are split.
  for (int type : {RQX_DT_CCITT3, RQX_DT_CCITT4}) {
    for (int w : {40000, 100}) {
      SCOPED_TRACE("type " + std::to_string(type) + " width " + std::to_string(w));
      const int h = 30;
      std::string name = dir_.path("rle.tif");
      GFILE* f = tiff_ccitt_create(name, type, w, h, 0, 0);
      ASSERT_NE(f, nullptr);
      for (int y = 0; y < h; ++y) {
        std::vector<uint16_t> runs = page_runs(y, w, h);
        ASSERT_EQ(rqx_put_rle_line(f, runs.data(), int(runs.size() * 2)), 0) << y;
      }
      rqx_close(f);
      ASSERT_EQ(last_status(), 0);
      expect_page(name, w, h);
      f = rqx_open_r(name.c_str());
      ASSERT_NE(f, nullptr);
      for (int y = 0; y < h; ++y) {
        std::vector<uint16_t> got(50000);
        int size = int(got.size() * 2);
        ASSERT_EQ(rqx_get_rle_line(f, got.data(), &size), 0) << y;
        got.resize(size_t(size) / 2);
        ASSERT_EQ(got, page_runs(y, w, h)) << "row " << y;
      }
      // Too small a buffer is answered with a larger size.
      ASSERT_EQ(rqx_seek(f, 2), 0);
      uint16_t small[4];
      int size = 8;
      EXPECT_EQ(rqx_get_rle_line(f, small, &size), 1);
      EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
      EXPECT_GT(size, 8);
      rqx_close(f);
    }
  }
}

TEST_F(TiffCcitt, Group3HasNoRunLengthLines) {
  std::string name = dir_.path("g3.tif");
  GFILE* f = tiff_ccitt_create(name, RQX_DT_BILEVEL, 64, 2, GTIFF_COMP_CCITT_G3, 0);
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> runs = {64};
  EXPECT_EQ(rqx_put_rle_line(f, runs.data(), 2), 1);
  EXPECT_EQ(last_status(), RQX_SINGLE_STRIP);
  rqx_close(f);
  write_page(name, RQX_DT_BILEVEL, 64, 2, GTIFF_COMP_CCITT_G3);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  uint16_t got[80];
  int size = int(sizeof got);
  EXPECT_EQ(rqx_get_rle_line(f, got, &size), 1);
  EXPECT_EQ(last_status(), RQX_SINGLE_STRIP);
  rqx_close(f);
}

// The offsets and byte counts of a stripped file's strips.
std::vector<uint32_t> strip_table(GFILE* f, uint16_t tag, size_t strips) {
  std::vector<uint32_t> values(strips, 0);
  RQX_TIFF_TAG t{};
  t.tag = tag;
  t.data = values.data();
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_GENERIC_TAG, &t), 0);
  return values;
}

TEST_F(TiffCcitt, AStripThatCannotBeDecodedServesNoRow) {
  const int w = 300, h = 30;
  for (int type : {RQX_DT_CCITT3, RQX_DT_CCITT4}) {
    SCOPED_TRACE(type);
    std::string name = dir_.path("broken.tif");
    GFILE* f = tiff_ccitt_create(name, type, w, h, 0, 0);
    ASSERT_NE(f, nullptr);
    int32_t rows = 10;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_ROWS_PER_STRIP, &rows), 0);
    for (int y = 0; y < h; ++y) {
      std::vector<uint16_t> row = page_row(y, w, h);
      ASSERT_EQ(rqx_put_line(f, row.data()), 0);
    }
    rqx_close(f);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    std::vector<uint32_t> offsets = strip_table(f, GTIFF_TAG_STRIP_OFFSETS, 3);
    std::vector<uint32_t> counts = strip_table(f, GTIFF_TAG_STRIP_BYTE_COUNTS, 3);
    rqx_close(f);
    // The second strip becomes zero bits, which code no row.
    std::vector<unsigned char> bytes = rqxtest::read_file(name);
    for (uint32_t i = 0; i < counts[1]; ++i) bytes[offsets[1] + i] = 0;
    rqxtest::write_file(name, bytes);

    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    std::vector<uint16_t> got(size_t(w + 15) / 16);
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < h; ++y) {
        ASSERT_EQ(rqx_seek(f, y), 0);
        bool in_broken = y >= 10 && y < 20;
        EXPECT_EQ(rqx_get_line(f, got.data()), in_broken ? 1 : 0) << "row " << y;
        if (in_broken) {
          EXPECT_NE(last_status(), 0) << "row " << y;
        } else {
          EXPECT_EQ(got, page_row(y, w, h)) << "row " << y;
        }
      }
    }
    rqx_close(f);
  }
}

}  // namespace

namespace {

// Sets the value of `tag` (SHORT or LONG) in the first directory of a little-endian file.
void patch_value(std::vector<unsigned char>& file, uint16_t tag, uint32_t value) {
  auto u16 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  size_t dir = u32(4);
  for (uint32_t i = 0; i < u16(dir); ++i) {
    size_t e = dir + 2 + 12 * size_t(i);
    if (u16(e) != tag) continue;
    int bytes = u16(e + 2) == GTIFF_LONG ? 4 : 2;
    for (int b = 0; b < bytes; ++b) file[e + 8 + size_t(b)] = static_cast<unsigned char>(value >> (8 * b));
    return;
  }
  FAIL() << "no tag " << tag;
}

TEST_F(TiffCcitt, AFewCodedBytesCannotAskForRowsTheyCannotHold) {
  // A small Group 4 strip said to hold 2^31 - 1 rows: what is decoded is bounded by its
  // bits, the rows it holds read, the others fail.
  const int w = 64, h = 10;
  std::string name = dir_.path("tall.tif");
  write_page(name, RQX_DT_CCITT4, w, h);
  std::vector<unsigned char> bytes = rqxtest::read_file(name);
  patch_value(bytes, GTIFF_TAG_LENGTH, 0x7FFFFFFF);
  patch_value(bytes, GTIFF_TAG_ROWS_PER_STRIP, 0x7FFFFFFF);
  rqxtest::write_file(name, bytes);
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  std::vector<uint16_t> got(size_t(w + 15) / 16);
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(rqx_get_line(f, got.data()), 0) << "row " << y;
    EXPECT_EQ(got, page_row(y, w, h)) << "row " << y;
  }
  ASSERT_EQ(rqx_seek(f, 100000), 0);
  EXPECT_EQ(rqx_get_line(f, got.data()), 1);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
}

TEST_F(TiffCcitt, BlackIsZeroFaxRowsAndRunsAreInverted) {
  // The same coded rows marked BlackIsZero: 0 bits are black, the library's 1, in rows and
  // in run-length lines alike.
  const int w = 100, h = 12;
  std::string name = dir_.path("black0.tif");
  write_page(name, RQX_DT_CCITT4, w, h);
  std::vector<unsigned char> bytes = rqxtest::read_file(name);
  patch_value(bytes, GTIFF_TAG_PHOTOMETRIC, GTIFF_PHOTO_BLACK_IS_ZERO);
  rqxtest::write_file(name, bytes);
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < h; ++y) {
    std::vector<uint16_t> row(size_t(w + 15) / 16), want = page_row(y, w, h);
    ASSERT_EQ(rqx_get_line(f, row.data()), 0);
    for (size_t i = 0; i < want.size(); ++i) want[i] = uint16_t(~want[i]);
    want.back() = uint16_t(want.back() & (0xFFFF << (16 - w % 16)));
    row.back() = uint16_t(row.back() & (0xFFFF << (16 - w % 16)));
    EXPECT_EQ(row, want) << "row " << y;
  }
  ASSERT_EQ(rqx_seek(f, 0), 0);
  for (int y = 0; y < h; ++y) {
    std::vector<uint16_t> runs(4 * w), want = page_runs(y, w, h);
    int size = int(runs.size() * 2);
    ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0);
    runs.resize(size_t(size) / 2);
    // Inverted: an empty 0-run in front, or the first one dropped when it was empty.
    if (want.front() == 0) {
      want.erase(want.begin());
    } else {
      want.insert(want.begin(), 0);
    }
    if (want.size() % 2 == 0) want.push_back(0);
    while (want.size() > 2 && want.back() == 0 && want[want.size() - 2] == 0) want.resize(want.size() - 2);
    EXPECT_EQ(runs, want) << "row " << y;
  }
  rqx_close(f);
}

}  // namespace
