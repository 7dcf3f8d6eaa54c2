// HRF files: the 1-bit line code against coded lines worked out by hand, files made by the
// test generator (every pixel kind, stored and coded, both byte orders, both raster header
// variants, tile grids with origins) read through the library, files written by the
// module read back (with the date of writing), header checks that refuse a file, tiles
// asked for in a kind the file does not hold, files opened to be modified, and damaged
// files.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/HRF/hrf.h"
#include "rqx_test_support.h"
#include "tests/support/hrf_fixture.h"
#include "tests/support/rqx_read_all.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

Bytes hrf_repeat(size_t n, unsigned char b) { return Bytes(n, b); }

// ---- The 1-bit line code ----------------------------------------------------------------------

struct LineCase {
  // Becomes the test's name through the generator lambda below, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  // Packed pixels, eight to a byte. Whole bytes only, since the test takes the pixel count as the
  // size times 8.
  Bytes line;
  Bytes coded;
};

// Plain TESTs further down use the same suite name. They are built on testing::Test, not on this
// class, so GetParam() is not available to them.
class HrfLineCode : public ::testing::TestWithParam<LineCase> {};

// Codes the line, compares the result byte for byte with the expected code, then decodes that same
// output. Comparing the code itself matters because a coder and decoder that share one mistake
// would still pass a round trip.
TEST_P(HrfLineCode, CodesAsWorkedOutAndDecodesBack) {
  const LineCase& c = GetParam();
  int pixels = int(c.line.size()) * 8;
  // Sized for the longest code a line of this many pixels can take, then cut to the bytes
  // produced, so that the vector comparison covers exactly what the coder wrote.
  Bytes coded(hrf_1bit_line_room(pixels));
  size_t consumed = 0, produced = 0;
  ASSERT_EQ(RQX_hrf_compress_1bit_line(pixels, c.line.data(), &consumed, coded.data(), &produced), 1);
  EXPECT_EQ(consumed, c.line.size());
  coded.resize(produced);
  EXPECT_EQ(coded, c.coded);
  Bytes back(c.line.size());
  ASSERT_EQ(RQX_hrf_decompress_1bit_line(pixels, coded.data(), coded.size(), &consumed, back.data(), back.size(),
                                         &produced),
            1);
  // The decoder must use up the whole code as well as fill the line. A code that is longer than
  // needed would otherwise go unnoticed.
  EXPECT_EQ(consumed, coded.size());
  EXPECT_EQ(back, c.line);
}

Bytes literal_then_zero() { return {0x12, 0x34, 0x56, 0x00}; }
// 40 pairs make a line of 80 bytes. No run is longer than one byte, so the coder can never save
// anything here.
Bytes alternating() {
  Bytes b;
  for (int i = 0; i < 40; ++i) b.insert(b.end(), {0x12, 0x00});
  return b;
}
// Each pair becomes 0x81 (one literal byte), the byte 0x12 and 0x01 (a run of one zero byte), so
// 80 bytes grow to 120. The room computed for a line has to allow for this.
Bytes alternating_coded() {
  Bytes b;
  for (int i = 0; i < 40; ++i) b.insert(b.end(), {0x81, 0x12, 0x01});
  return b;
}

// The first byte of a code gives its kind in the top bits: 0x00 a run of zero bytes, 0xC0 a run of
// 0xFF bytes, 0x80 literal bytes that follow. For runs, bit 0x20 marks the long form, with a
// 13-bit count: 0x21 0x2C is 0x12C, or 300 bytes. Short runs count up to 31 (0xDF), so 32 is the
// first to need two bytes (0xE0 0x20). 8192 bytes become 0x3F 0xFF, which is 8191, and 0x01 for
// the last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, HrfLineCode,
    ::testing::Values(LineCase{"Zeros400", hrf_repeat(50, 0x00), {0x20, 0x32}},
                      LineCase{"Ones400", hrf_repeat(50, 0xFF), {0xE0, 0x32}},
                      LineCase{"LiteralThenZero", literal_then_zero(), {0x83, 0x12, 0x34, 0x56, 0x01}},
                      LineCase{"LongRun300", hrf_repeat(300, 0x00), {0x21, 0x2C}},
                      LineCase{"ShortRun31", hrf_repeat(31, 0xFF), {0xDF}},
                      LineCase{"LongRun32", hrf_repeat(32, 0xFF), {0xE0, 0x20}},
                      // The worst case: a literal byte between runs costs three bytes for two.
                      LineCase{"Alternating", alternating(), alternating_coded()},
                      // Runs stop at 8191 bytes.
                      LineCase{"RunOf8192", hrf_repeat(8192, 0x00), {0x3F, 0xFF, 0x01}}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(HrfLineCode, InvalidOrTruncatedCodeStopsTheLine) {
  Bytes line(8, 0xAA);
  // The counts start at 9 so that the first case shows a failure setting them to zero, not just
  // leaving them alone.
  size_t consumed = 9, produced = 9;
  // 0x40 and 0x7F begin with bits that no kind of code uses. 0x21 lacks the second byte of its
  // long count, and 0x85 promises five literal bytes but has two. 0x03 is a sound run of three
  // zero bytes, but the code then ends with five of the line's eight bytes still open.
  for (const Bytes& coded : {Bytes{0x40}, Bytes{0x7F, 0x00}, Bytes{0x21}, Bytes{0x85, 1, 2}, Bytes{0x03}}) {
    EXPECT_EQ(RQX_hrf_decompress_1bit_line(64, coded.data(), coded.size(), &consumed, line.data(), line.size(),
                                           &produced),
              0);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(produced, 0u);
  }
}

TEST(HrfLineCode, RunPastTheLineIsCutAtItsEnd) {
  Bytes line(6, 0xAA);
  Bytes guard = line;
  Bytes coded = {0xC5, 0x21, 0x00};  // 5 bytes 0xFF, then 256 bytes 0x00 for a 4-byte line
  size_t consumed = 0, produced = 0;
  // The line is given as 4 bytes although the vector holds 6. The run of five is cut to four, and
  // the last two bytes must keep 0xAA, which shows that nothing is written past the stated end.
  ASSERT_EQ(RQX_hrf_decompress_1bit_line(32, coded.data(), coded.size(), &consumed, line.data(), 4, &produced), 1);
  EXPECT_EQ(produced, 4u);
  EXPECT_EQ(line, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA}));
}

// ---- Files made by the generator --------------------------------------------------------------

// Every line of an open file through the library, compared with the generator's pixels.
void expect_pixels(GFILE* f, const hrf_fixture::Spec& s, const std::string& what) {
  // An ASSERT in a helper returns from the helper only. The calling test goes on, so callers that
  // may pass null must test the handle themselves before they use it again.
  ASSERT_NE(f, nullptr) << what << " status " << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), s.width) << what;
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), s.height) << what;
  int bands = s.bits == 24 ? 3 : 1;
  // The lines are held as 16-bit words because bilevel lines arrive in that form. One word per
  // pixel is more than any pixel kind here needs, and byte samples are read through a cast.
  std::vector<std::vector<uint16_t>> line(3, std::vector<uint16_t>(size_t(s.width) + 16));
  for (int y = 0; y < s.height; ++y) {
    void* p[3] = {line[0].data(), line[1].data(), line[2].data()};
    int rc = bands == 3 ? rqx_get_rgb_line(f, p[0], p[1], p[2]) : rqx_get_line(f, p[0]);
    ASSERT_EQ(rc, 0) << what << " line " << y << " status " << std::hex << last_status();
    for (int b = 0; b < bands; ++b) {
      for (int x = 0; x < s.width; ++x) {
        // The first pixel of a bilevel word is its highest bit: pixel 17 is bit 14 of word 1. Such
        // files have one band, so line[0] is the right buffer.
        int got = s.bits == 1 ? ((line[0][size_t(x) / 16] >> (15 - x % 16)) & 1)
                              : reinterpret_cast<unsigned char*>(line[size_t(b)].data())[x];
        // The pixel function may return more bits than a sample holds, so it is reduced to the
        // width the file can store before the comparison.
        int want = s.pixel(x, y, b) & (s.bits == 1 ? 1 : 0xFF);
        ASSERT_EQ(got, want) << what << " pixel " << x << "," << y << " band " << b;
      }
    }
  }
}

struct FileCase {
  const char* name;
  int bits;
  bool compressed;
  // The data type the library should report. It differs between stored and coded files with the
  // same pixels, so it also shows that the compression was recognised.
  int expected_type;
};

class HrfGenerated : public ::testing::TestWithParam<FileCase> {};

TEST_P(HrfGenerated, ReadsInBothByteOrdersAndVariants) {
  const FileCase& c = GetParam();
  TempDir dir;
  for (bool big : {false, true}) {
    for (int variant : {0, 1}) {
      // Variant 0 headers have no bits field: only 1-bit files read from them.
      if (variant == 0 && c.bits != 1) continue;
      hrf_fixture::Spec s;
      s.bits = c.bits;
      s.compressed = c.compressed;
      s.big_endian = big;
      s.variant = variant;
      // Neither side is a multiple of the tile's. 45 pixels over tiles of 32 give two across, the
      // second with 13 pixels in use. 37 lines over tiles of 16 give three down, the last with 5
      // lines in use.
      s.width = 45;
      s.height = 37;
      s.tile_width = 32;
      s.tile_height = 16;
      // Column 44 is the last of the image and is set on every line, so a line cut short or
      // shifted at its right end shows up.
      if (c.bits == 1) s.pixel = [](int x, int y, int) { return ((x / 3 + y) % 5 == 0) || x == 44 ? 1 : 0; };
      std::string what = std::string(c.name) + (big ? " reversed" : " little-endian") + " variant " +
                         std::to_string(variant);
      std::string path = dir.path("g.hrf");
      write_file(path, hrf_fixture::file(s));
      GFILE* f = rqx_open_r(path.c_str());
      ASSERT_NE(f, nullptr) << what << std::hex << " status " << last_status();
      EXPECT_EQ(get_int(f, RQX_HDR_STANDARD), RQX_STD_HRF);
      EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.expected_type) << what;
      EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 32);
      EXPECT_EQ(get_int(f, RQX_HDR_TILE_HEIGHT), 16);
      EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), 2);
      EXPECT_EQ(get_int(f, RQX_HDR_TILES_DOWN), 3);
      expect_pixels(f, s, what);
      rqx_close(f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HrfGenerated,
                         ::testing::Values(FileCase{"Bilevel", 1, false, RQX_DT_BILEVEL},
                                           FileCase{"BilevelCoded", 1, true, RQX_DT_BILEVEL_RLE},
                                           FileCase{"Grey", 8, false, RQX_DT_BYTE},
                                           FileCase{"GreyLzw", 8, true, RQX_DT_BYTERUNS},
                                           FileCase{"Rgb", 24, false, RQX_DT_RGB},
                                           FileCase{"RgbLzw", 24, true, RQX_DT_RGB_BYTERUNS}),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

TEST(HrfHeader, VersionDigitsAccepted) {
  TempDir dir;
  struct Version {
    // Two characters without a terminating zero. They must be copied with memcpy and printed one
    // by one, never as a string.
    char digits[2];
    bool accepted;
  };
  // 01, 02 and 03 pass. 04 and 00 lie just outside that range, and 13 has a good second digit
  // behind a wrong first one, so both digits have to be checked.
  for (const Version& v : {Version{{'0', '1'}, true}, Version{{'0', '2'}, true}, Version{{'0', '3'}, true},
                           Version{{'0', '4'}, false}, Version{{'1', '3'}, false}, Version{{'0', '0'}, false}}) {
    hrf_fixture::Spec s;
    std::memcpy(s.version, v.digits, 2);
    write_file(dir.path("v.hrf"), hrf_fixture::file(s));
    GFILE* f = rqx_open_r(dir.path("v.hrf").c_str());
    EXPECT_EQ(f != nullptr, v.accepted) << v.digits[0] << v.digits[1];
    if (f) {
      // The library reports the version as a number taken from the second digit, so "03" reads as
      // 3.
      EXPECT_EQ(get_int(f, RQX_HDR_VERSION), v.digits[1] - '0');
      rqx_close(f);
    } else {
      EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
    }
  }
}

TEST(HrfHeader, VariantZeroReadsResolutionsAtSixtyAndOneBit) {
  TempDir dir;
  hrf_fixture::Spec s;
  s.variant = 0;
  s.bits = 1;
  s.stored_bits = 8;  // not read in this variant
  s.x_resolution = 300;
  s.y_resolution = 150;
  s.pixel = [](int x, int y, int) { return (x + y) % 3 == 0; };
  write_file(dir.path("v0.hrf"), hrf_fixture::file(s));
  GFILE* f = rqx_open_r(dir.path("v0.hrf").c_str());
  ASSERT_NE(f, nullptr);
  // A negative resolution is in dots per inch, so 300 in the file is reported as -300.
  EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), -300);
  double aspect = 0;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect), 0);
  // The aspect is the x resolution over the y resolution: 300 / 150 = 2.0. Unequal values are used
  // so that a swap of the two would give 0.5.
  EXPECT_DOUBLE_EQ(aspect, 2.0);
  // The file carries 8 as its stored bits, yet 1 must come back: the value is fixed for this
  // variant, not read.
  EXPECT_EQ(get_int(f, RQX_HDR_BITS), 1);
  expect_pixels(f, s, "variant 0");
  rqx_close(f);
}

TEST(HrfHeader, WrongKindBytesRefused) {
  TempDir dir;
  struct Damage {
    unsigned char raster_kind;
    unsigned char matrix_kind;
    int32_t status;
  };
  // The status tells which check refused the file: raster kind 2 ends in RQX_READ_FAILED, matrix
  // kind 5 in RQX_NOT_STANDARD2. A change in the order or the status of these checks shows here.
  for (const Damage& d : {Damage{2, 4, RQX_READ_FAILED}, Damage{3, 5, RQX_NOT_STANDARD2}}) {
    hrf_fixture::Spec s;
    s.raster_kind = d.raster_kind;
    s.matrix_kind = d.matrix_kind;
    write_file(dir.path("k.hrf"), hrf_fixture::file(s));
    EXPECT_EQ(rqx_open_r(dir.path("k.hrf").c_str()), nullptr);
    EXPECT_EQ(last_status(), d.status);
  }
}

TEST(HrfOrigin, LinesMoveByTheOrigins) {
  TempDir dir;
  struct OriginCase {
    int bits;
    int origin_x;
    int origin_y;
  };
  for (const OriginCase& c : {OriginCase{8, 5, 0}, OriginCase{8, 3, 7}, OriginCase{8, 0, 9}, OriginCase{1, 5, 2},
                              OriginCase{1, 21, 0}, OriginCase{24, 5, 3}}) {
    hrf_fixture::Spec s;
    s.bits = c.bits;
    s.width = 100;
    s.height = 20;
    // The bilevel case with origin 21 gets tiles of 48, a multiple of 16, so that they can stand
    // side by side: 100 + 21 = 121 pixels need three of them. The other cases fit in one tile of
    // 120.
    s.tile_width = c.bits == 1 && c.origin_x != 5 ? 48 : 120;
    s.tile_height = 8;
    s.origin_x = c.origin_x;
    s.origin_y = c.origin_y;
    if (c.bits == 1) s.pixel = [](int x, int y, int) { return (x % 7 == 0) != (y % 2 == 0); };
    std::string what = "bits " + std::to_string(c.bits) + " origin " + std::to_string(c.origin_x) + "," +
                       std::to_string(c.origin_y);
    // 105 pixels of grid: one tile across.
    if (c.origin_x == 5) ASSERT_EQ(hrf_fixture::Writer(s).across(), 1);
    write_file(dir.path("o.hrf"), hrf_fixture::file(s));
    GFILE* f = rqx_open_r(dir.path("o.hrf").c_str());
    expect_pixels(f, s, what);
    // expect_pixels has already recorded the failure for a null handle, but returned only from
    // itself. The seek below must not run without a file.
    if (!f) continue;
    // A seek counts image lines too.
    ASSERT_EQ(rqx_seek(f, 11), 0);
    std::vector<uint16_t> line(64, 0);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << what;
    int first = c.bits == 1 ? (line[0] >> 15) : reinterpret_cast<unsigned char*>(line.data())[0];
    EXPECT_EQ(first, s.pixel(0, 11, 0) & (c.bits == 1 ? 1 : 0xFF)) << what;
    rqx_close(f);
  }
}

// Bilevel tiles are joined into lines in whole 16-bit units.
TEST(HrfHeader, BilevelTilesSideBySideNeedWholeWords) {
  TempDir dir;
  hrf_fixture::Spec s;
  s.bits = 1;
  // 40 is not a multiple of 16, and an image 70 wide needs two such tiles, so the second would
  // begin in the middle of a word. Opening the file must fail, not the first read.
  s.tile_width = 40;
  s.width = 70;
  s.pixel = [](int x, int, int) { return x % 3 == 0; };
  write_file(dir.path("b.hrf"), hrf_fixture::file(s));
  EXPECT_EQ(rqx_open_r(dir.path("b.hrf").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_TILE_SIZE);
  s.width = 37;  // one tile across reads
  write_file(dir.path("b.hrf"), hrf_fixture::file(s));
  GFILE* f = rqx_open_r(dir.path("b.hrf").c_str());
  expect_pixels(f, s, "one tile of 40 across");
  if (f) rqx_close(f);
}

TEST(HrfTiles, NeverWrittenTileFails) {
  TempDir dir;
  hrf_fixture::Spec s;
  // Tiles count from zero, so this is the fourth of the six in the matrix.
  s.missing_tiles = {3};
  write_file(dir.path("m.hrf"), hrf_fixture::file(s));
  GFILE* f = rqx_open_r(dir.path("m.hrf").c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> tile(32 * 16);
  // Reading tile 2 moves the file on to tile 3. The second call therefore meets the absent tile
  // without a seek of its own.
  ASSERT_EQ(rqx_seek(f, 2), 0);
  EXPECT_EQ(rqx_get_tile(f, tile.data(), nullptr), 0);
  EXPECT_NE(rqx_get_tile(f, tile.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  // Past the last tile: refused, nothing read outside the matrix.
  ASSERT_EQ(rqx_seek(f, 6), 0);
  // The seek to 6 succeeds although the tiles end at 5. The refusal comes from the read, which
  // must check the index before it looks into the matrix.
  EXPECT_NE(rqx_get_tile(f, tile.data(), nullptr), 0);
  rqx_close(f);
}

// A tile asked for with buffers that do not fit the file's pixels fails with a status and
// delivers nothing.
TEST(HrfTiles, UnsupportedTileKindFails) {
  struct KindCase {
    int bits;
    int count;
  };
  TempDir dir;
  // Each pair gives a buffer count that does not match the pixels: two or three for one-band
  // files, one or two for 24-bit files.
  for (const KindCase& c : {KindCase{8, 3}, KindCase{8, 2}, KindCase{1, 3}, KindCase{24, 1}, KindCase{24, 2}}) {
    std::string what = "bits " + std::to_string(c.bits) + " count " + std::to_string(c.count);
    hrf_fixture::Spec s;
    s.bits = c.bits;
    write_file(dir.path("k.hrf"), hrf_fixture::file(s));
    GFILE* f = rqx_open_r(dir.path("k.hrf").c_str());
    ASSERT_NE(f, nullptr) << what;
    // Every buffer has room for three bytes per pixel of a 32 by 16 tile. If samples were
    // delivered by mistake they would overwrite the 0xEE filling and be seen, not run past the
    // end.
    std::vector<std::vector<unsigned char>> buffers(3, std::vector<unsigned char>(3 * 32 * 16, 0xEE));
    void* planes[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), nullptr};
    planes[c.count] = nullptr;   // the solid flag's place
    // The handle's own function is called directly, past the library's checks. It returns 0 for
    // failure, the reverse of the rqx_ calls, and leaves its status in the handle.
    EXPECT_EQ(f->gettile(f, c.count, planes), 0) << what;
    EXPECT_EQ(f->status, RQX_FEATURE) << what;
    for (const auto& b : buffers) EXPECT_EQ(b, std::vector<unsigned char>(b.size(), 0xEE)) << what;
    rqx_close(f);
  }
  // Through the library: colours of a grey file.
  hrf_fixture::Spec s;
  write_file(dir.path("g.hrf"), hrf_fixture::file(s));
  GFILE* f = rqx_open_r(dir.path("g.hrf").c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> r(32 * 16), g(32 * 16), b(32 * 16);
  EXPECT_NE(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  rqx_close(f);
}

// Run-length lines of a 1-bit file equal the runs of its pixels.
TEST(HrfTiles, RunLengthLinesOfBilevelFiles) {
  TempDir dir;
  for (bool compressed : {false, true}) {
    hrf_fixture::Spec s;
    s.bits = 1;
    s.compressed = compressed;
    s.width = 75;
    s.height = 21;
    s.tile_width = 32;
    s.tile_height = 8;
    // The last pixel of every line is set and stands apart from the block before it, so each line
    // ends in a run of ones of length 1.
    s.pixel = [](int x, int y, int) { return (x > y && x < 2 * y + 5) || x == 74; };
    write_file(dir.path("r.hrf"), hrf_fixture::file(s));
    GFILE* f = rqx_open_r(dir.path("r.hrf").c_str());
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < s.height; ++y) {
      std::vector<uint16_t> runs(200);
      // In bytes, not words. It goes in as the size of the buffer and comes back as the size of
      // the runs, which is why it is halved before the comparison.
      int size = int(runs.size() * 2);
      ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0) << y << std::hex << " " << last_status();
      std::vector<uint16_t> want;
      // Runs alternate and the first one counts zeros, so a line that began with a set pixel would
      // have to start with a run of length 0.
      int colour = 0, length = 0;
      for (int x = 0; x < s.width; ++x) {
        if (s.pixel(x, y, 0) != colour) {
          want.push_back(uint16_t(length));
          colour ^= 1;
          length = 0;
        }
        ++length;
      }
      want.push_back(uint16_t(length));
      if (want.size() % 2 == 0) want.push_back(0);
      runs.resize(size_t(size) / 2);
      EXPECT_EQ(runs, want) << "line " << y << (compressed ? " coded" : " stored");
    }
    rqx_close(f);
  }
}

// Every cut of each kind of file and a byte changed all through its raster group: each
// read ends cleanly. The image is as small as still gives a matrix of two by two slices,
// the right and bottom ones partly outside it, so that every damaged copy reads quickly.
TEST(HrfTiles, DamagedFilesFailCleanly) {
  TempDir dir;
  for (int bits : {1, 8, 24}) {
    for (bool compressed : {false, true}) {
      hrf_fixture::Spec s;
      s.bits = bits;
      s.compressed = compressed;
      s.tile_width = 16;
      s.tile_height = 8;
      s.width = 20;
      s.height = 12;
      if (bits == 1) s.pixel = [](int x, int y, int) { return (x + 2 * y) % 3 == 0; };
      Bytes good = hrf_fixture::file(s);
      const std::string what = std::to_string(bits) + (compressed ? " bits coded" : " bits stored");
      write_file(dir.path("good.hrf"), good);
      // The undamaged file is read first. Without this, the damaged copies could all be refused
      // for some unrelated reason and the loops would prove nothing.
      GFILE* f = rqx_open_r(dir.path("good.hrf").c_str());
      ASSERT_NE(f, nullptr) << what;
      expect_pixels(f, s, what);
      rqx_close(f);
      // Starts at zero, so an empty file is tried too.
      for (size_t cut = 0; cut < good.size(); cut += 7) {
        Bytes bad(good.begin(), good.begin() + long(cut));
        // No result is compared, since a damaged file may be refused or may still give pixels. The
        // test asks only that the call comes back.
        rqx_read_all::read_bytes(bad.data(), bad.size());
      }
      for (size_t at = 700; at < good.size(); at += 3) {
        // Each round starts from the good bytes, so exactly one byte differs and the damage does
        // not add up. The XOR value is not zero, so the byte is certain to change.
        Bytes bad = good;
        bad[at] ^= 0x5A;
        rqx_read_all::read_bytes(bad.data(), bad.size());
      }
    }
  }
}

// ---- Files written by the module --------------------------------------------------------------

struct WriteCase {
  const char* name;
  int data_type;
  int width;
  int height;
};

class HrfWritten : public ::testing::TestWithParam<WriteCase> {};

// Depends on x, y and the band, so swapped bands, lines or columns give different samples. The
// remainder of x * y breaks the regular slope.
int hrf_sample(int x, int y, int b) { return (x * 13 + y * 7 + b * 91 + (x * y) % 11) & 0xFF; }
// The third parameter is unused but gives the function the same type as hrf_sample, so either can
// be chosen for Spec::pixel. Beyond x = 400 the first three lines are solid ones, which gives the
// line coder long runs beside the short ones of the pattern.
int bit(int x, int y, int) { return ((x ^ y) % 5 == 0) || (x > 400 && y < 3); }

TEST_P(HrfWritten, ReadsBackWhatWasWritten) {
  const WriteCase& c = GetParam();
  TempDir dir;
  std::string path = dir.path("w.hrf");
  bool bilevel = c.data_type == RQX_DT_BILEVEL || c.data_type == RQX_DT_BILEVEL_RLE;
  bool rgb = c.data_type == RQX_DT_RGB || c.data_type == RQX_DT_RGB_BYTERUNS;
  GFILE* f = create_image(path, RQX_STD_HRF, c.width, c.height, c.data_type);
  ASSERT_NE(f, nullptr);
  std::vector<std::vector<uint16_t>> line(3, std::vector<uint16_t>(size_t(c.width) + 16));
  for (int y = 0; y < c.height; ++y) {
    // Bilevel pixels are ORed into the words, so bits left over from the line before would
    // otherwise stay set.
    for (auto& l : line) std::fill(l.begin(), l.end(), 0);
    for (int b = 0; b < (rgb ? 3 : 1); ++b) {
      for (int x = 0; x < c.width; ++x) {
        if (bilevel) {
          // The mirror of the test in expect_pixels: pixel 17 sets 0x4000 in word 1.
          if (bit(x, y, 0)) line[0][size_t(x) / 16] |= uint16_t(0x8000u >> (x % 16));
        } else {
          reinterpret_cast<unsigned char*>(line[size_t(b)].data())[x] = uint8_t(hrf_sample(x, y, b));
        }
      }
    }
    int rc = rgb ? rqx_put_rgb_line(f, line[0].data(), line[1].data(), line[2].data()) : rqx_put_line(f, line[0].data());
    ASSERT_EQ(rc, 0) << "line " << y << std::hex << " status " << last_status();
  }
  rqx_close(f);
  // Asked for after the close, because work that is left until then can still fail and rqx_close
  // is not checked itself.
  ASSERT_EQ(last_status(), 0);
  Bytes bytes = read_file(path);
  ASSERT_GT(bytes.size(), 2506u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 11), "CADC/KR RST");
  // The date field: month + 1, day and two year digits.
  EXPECT_EQ(bytes[22], '/');
  // The field begins at byte 20 and has the form MM/DD/YY, so the slashes fall on bytes 22 and 25.
  EXPECT_EQ(bytes[25], '/');

  // No file is generated from this Spec. It only carries the size, depth and pixel function that
  // expect_pixels compares against.
  hrf_fixture::Spec s;
  s.width = c.width;
  s.height = c.height;
  s.bits = bilevel ? 1 : rgb ? 24 : 8;
  s.pixel = bilevel ? bit : hrf_sample;
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.data_type);
  expect_pixels(f, s, c.name);
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(Types, HrfWritten,
                         ::testing::Values(WriteCase{"Bilevel", RQX_DT_BILEVEL, 805, 330},
                                           WriteCase{"BilevelCoded", RQX_DT_BILEVEL_RLE, 805, 330},
                                           WriteCase{"Grey", RQX_DT_BYTE, 250, 130},
                                           WriteCase{"GreyLzw", RQX_DT_BYTERUNS, 250, 130},
                                           WriteCase{"Rgb", RQX_DT_RGB, 130, 140},
                                           WriteCase{"RgbLzw", RQX_DT_RGB_BYTERUNS, 130, 140}),
                         [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// A small file of the data type written line by line; its pixels are sample() or bit().
void write_small_file(const std::string& path, int data_type, int width, int height) {
  bool bilevel = data_type == RQX_DT_BILEVEL || data_type == RQX_DT_BILEVEL_RLE;
  bool rgb = data_type == RQX_DT_RGB || data_type == RQX_DT_RGB_BYTERUNS;
  GFILE* f = create_image(path, RQX_STD_HRF, width, height, data_type);
  // A fatal failure leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to avoid going on with a file that was not finished.
  ASSERT_NE(f, nullptr);
  std::vector<std::vector<unsigned char>> line(3, std::vector<unsigned char>(size_t(width) + 16, 0));
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < 3; ++b) {
      std::fill(line[size_t(b)].begin(), line[size_t(b)].end(), 0);
      for (int x = 0; x < width; ++x) {
        unsigned char* p = line[size_t(b)].data();
        if (!bilevel) p[x] = uint8_t(hrf_sample(x, y, b));
        // Bilevel lines are 16-bit words, the first pixel in the high bit.
        else if (bit(x, y, 0)) reinterpret_cast<uint16_t*>(p)[x / 16] |= uint16_t(0x8000u >> (x % 16));
      }
    }
    int rc = rgb ? rqx_put_rgb_line(f, line[0].data(), line[1].data(), line[2].data()) : rqx_put_line(f, line[0].data());
    ASSERT_EQ(rc, 0) << "line " << y << std::hex << " status " << last_status();
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
}

// Today's date in UTC as the date field holds it: month, day, two year digits.
std::string utc_date_field() {
  // The system clock counts from the epoch in UTC, so cutting it to whole days gives the UTC date,
  // whatever the local time zone is.
  std::chrono::year_month_day d{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[32];
  // Month and day are padded with a space, the year with a zero: 7 March 2009 gives " 3/ 7/09".
  // The text is thus 8 characters long on any day.
  std::snprintf(text, sizeof text, "%2u/%2u/%02d", unsigned(d.month()), unsigned(d.day()), int(d.year()) % 100);
  return text;
}

TEST(HrfWritten, DateFieldHoldsTheDayOfWriting) {
  TempDir dir;
  // The date is taken before and after the write, and either may match, so the test does not fail
  // when midnight passes in between.
  std::string before = utc_date_field();
  ASSERT_NO_FATAL_FAILURE(write_small_file(dir.path("d.hrf"), RQX_DT_BYTE, 20, 3));
  std::string after = utc_date_field();
  Bytes bytes = read_file(dir.path("d.hrf"));
  ASSERT_GT(bytes.size(), 28u);
  std::string field(bytes.begin() + 20, bytes.begin() + 28);
  EXPECT_TRUE(field == before || field == after) << "\"" << field << "\", today \"" << after << "\"";
}

// A file opened to be modified keeps its tiles: a tile write is refused, and closing it
// writes nothing (the slice matrix offset has no place in a file this module did not
// write).
TEST(HrfModify, TileWritesRefusedAndCloseWritesNothing) {
  struct ModifyCase {
    int data_type;
    bool write_tile;
  };
  for (const ModifyCase& c : {ModifyCase{RQX_DT_BILEVEL_RLE, false}, ModifyCase{RQX_DT_BILEVEL_RLE, true},
                              ModifyCase{RQX_DT_BYTERUNS, true}, ModifyCase{RQX_DT_BYTE, true},
                              ModifyCase{RQX_DT_RGB, false}, ModifyCase{RQX_DT_RGB, true}}) {
    std::string what = "type " + std::to_string(c.data_type) + (c.write_tile ? " tile written" : " closed");
    TempDir dir;
    std::string path = dir.path("m.hrf");
    ASSERT_NO_FATAL_FAILURE(write_small_file(path, c.data_type, 130, 140));
    Bytes before = read_file(path);
    GFILE* f = rqx_open_m(path.c_str());
    ASSERT_NE(f, nullptr) << what << std::hex << " status " << last_status();
    if (c.write_tile) {
      ASSERT_EQ(rqx_seek(f, 0), 0) << what;
      // Larger than the tile of any type listed, so the refusal is tested with buffers that could
      // have supplied a whole tile.
      std::vector<unsigned char> r(3 * 400 * 320, 0x5A), g(r), b(r);
      int rc = c.data_type == RQX_DT_RGB ? rqx_put_rgb_tile(f, r.data(), g.data(), b.data())
                                         : rqx_put_tile(f, r.data());
      EXPECT_NE(rc, 0) << what;
      // The same status is expected for the stored types, RQX_DT_BYTE and RQX_DT_RGB, as for the
      // coded ones.
      EXPECT_EQ(last_status(), RQX_COMP_MODIFIED) << what;
    }
    rqx_close(f);
    // Compares the whole file byte for byte, after a refused write as well as after a plain open
    // and close.
    EXPECT_TRUE(read_file(path) == before) << what;
  }
}

// A stored tile of 24-bit pixels has a slice record of 46,084 bytes: its length reads as
// an unsigned count.
TEST(HrfWritten, DefaultColourTileRecordIsLongerThan32767) {
  TempDir dir;
  std::string path = dir.path("c.hrf");
  // Exactly one tile of 120 by 128, so the file has a single slice and its place is known.
  GFILE* f = create_image(path, RQX_STD_HRF, 120, 128, RQX_DT_RGB);
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> r(120), g(120), b(120);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 120; ++x) r[size_t(x)] = uint8_t(x), g[size_t(x)] = uint8_t(y), b[size_t(x)] = uint8_t(x + y);
    ASSERT_EQ(rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 0);
  }
  rqx_close(f);
  Bytes bytes = read_file(path);
  size_t slice = 2368 + 24 + 114;
  // 120 x 128 x 3 = 46,080 bytes of pixels and 4 more. Taken as a signed 16-bit number this would
  // be -19,452.
  EXPECT_EQ(plat_get_le16(&bytes[slice]), 46084);
  EXPECT_EQ(bytes[slice + 2], 5);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  hrf_fixture::Spec s;
  s.width = 120;
  s.height = 128;
  s.bits = 24;
  s.pixel = [](int x, int y, int band) { return band == 0 ? x : band == 1 ? y : (x + y) & 0xFF; };
  expect_pixels(f, s, "colour tile");
  rqx_close(f);
}

TEST(HrfWritten, ResolutionInMicrometresOrDotsPerInch) {
  TempDir dir;
  struct Res {
    int32_t set;
    int32_t reported;
  };
  // Positive values are micrometres and negative ones dots per inch; the file gives back dots per
  // inch. 25,400 / 254 = 100, so 254 reads as -100. 25,400 / 85 is about 298.8 and is rounded to
  // 299, not cut to 298. Zero stays zero.
  for (const Res& r : {Res{254, -100}, Res{-300, -300}, Res{0, 0}, Res{85, -299}}) {
    std::string path = dir.path("r.hrf");
    GFILE* f = create_image(path, RQX_STD_HRF, 20, 3, RQX_DT_BYTE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(set_int(f, RQX_HDR_DEVICE_RESOLUTION, r.set), 0);
    std::vector<unsigned char> line(20, 9);
    for (int y = 0; y < 3; ++y) ASSERT_EQ(rqx_put_line(f, line.data()), 0);
    rqx_close(f);
    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), r.reported) << r.set;
    rqx_close(f);
  }
}

TEST(HrfWritten, UnsupportedDataTypeRefused) {
  TempDir dir;
  GFILE* f = create_image(dir.path("u.hrf"), RQX_STD_HRF, 20, 3, RQX_DT_SHORT, false);
  // The handle exists even though the data type was refused. The error is seen only in the status,
  // and the handle must still be closed.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  rqx_close(f);
}

// The caller's tile is coded from a copy: it is the same after the write.
TEST(HrfWritten, CallersTileUnchangedByTheCoder) {
  TempDir dir;
  GFILE* f = create_image(dir.path("t.hrf"), RQX_STD_HRF, 400, 320, RQX_DT_BILEVEL_RLE);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_write_header(f), 0);
  // A row of 400 pixels takes 25 words, and 320 rows make the image's one tile.
  std::vector<uint16_t> tile(25 * 320);
  // The multiplication scatters the bits, so the tile has few runs and any change the coder made
  // in place would be likely to show.
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = uint16_t(i * 2654435761u >> 7);
  std::vector<uint16_t> copy = tile;
  ASSERT_EQ(rqx_put_tile(f, tile.data()), 0) << std::hex << last_status();
  EXPECT_EQ(tile, copy);
  rqx_close(f);
  f = rqx_open_r(dir.path("t.hrf").c_str());
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> back(tile.size());
  // Reading the tile back shows that the copy was coded correctly, not just that the caller's
  // words were left alone.
  ASSERT_EQ(rqx_get_tile(f, back.data(), nullptr), 0);
  EXPECT_EQ(back, tile);
  rqx_close(f);
}

// A tile size the caller sets gives way to the format's; colour lines handed over
// interleaved (the first before the header exists) gather in the same tile rows.
TEST(HrfWritten, CallersTileSizeAndInterleavedLines) {
  TempDir dir;
  std::string path = dir.path("i.hrf");
  GFILE* f = create_image(path, RQX_STD_HRF, 130, 140, RQX_DT_RGB_BYTERUNS);
  ASSERT_NE(f, nullptr);
  // Setting the size succeeds, so the caller gets no error. Only the header read back below shows
  // that 120 was used in place of 64.
  EXPECT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 64), 0);
  std::vector<unsigned char> line(3 * 130);
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 130; ++x)
      for (int b = 0; b < 3; ++b) line[size_t(3 * x + b)] = uint8_t(hrf_sample(x, y, b));
    ASSERT_EQ(rqx_put_interleaved_line(f, line.data()), 0) << y << std::hex << " " << last_status();
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 120);
  hrf_fixture::Spec s;
  s.width = 130;
  s.height = 140;
  s.bits = 24;
  // The samples went in as red, green, blue per pixel and come back as three separate lines, so a
  // mix-up of bands in either direction is caught.
  s.pixel = hrf_sample;
  expect_pixels(f, s, "interleaved lines");
  rqx_close(f);
}

}  // namespace
