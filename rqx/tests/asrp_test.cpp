// The ASRP module: the sample USRP products (stored, nibble-run and byte-run tiles of one
// picture) and small products made by the test for the run codings, the place of the
// pixel data, the tile index map, the colour table and failures.
#include <filesystem>

#include "rqx/ASRP/asrp.h"
#include "rqx_test_support.h"
#include "tests/support/iso8211_fixture.h"

namespace {

using rqxtest::open_status;
using rqxtest::TempDir;
using rqxtest::write_file;
namespace fx = iso8211_fixture;

// The colour indices of a whole image, line after line.
std::vector<unsigned char> read_indices(GFILE* f) {
  int w = rqxtest::get_int(f, RQX_HDR_WIDTH), h = rqxtest::get_int(f, RQX_HDR_HEIGHT);
  // The line buffer has 16 bytes to spare; only the first w bytes of each line are kept.
  std::vector<unsigned char> all, line(size_t(w) + 16);
  for (int y = 0; y < h; ++y) {
    // A failed line marks the test as failed but does not stop the loop, so the result still holds
    // w * h bytes.
    EXPECT_EQ(rqx_get_line(f, line.data()), 0) << "line " << y << " status " << std::hex << rqxtest::last_status();
    all.insert(all.end(), line.begin(), line.begin() + w);
  }
  return all;
}

// A product in dir: general information, quality and image files (FKUSRP01.*).
std::string write_asrp(const TempDir& dir, const fx::Asrp& a, const std::vector<unsigned char>& pixels) {
  // The three files share one base name, by which the companions are found from the image. The
  // returned path is the one to open.
  write_file(dir.path("FKUSRP01.GEN"), fx::asrp_gen(a));
  write_file(dir.path("FKUSRP01.QAL"), fx::asrp_qal(a));
  write_file(dir.path("FKUSRP01.IMG"), fx::asrp_img(a, pixels));
  return dir.path("FKUSRP01.IMG");
}

// ---- Samples -------------------------------------------------------------------------------------

std::string asrp_sample(const std::string& set) { return std::string(ORVANTA_TESTDATA) + "/asrp/" + set + "/FKUSRP01.IMG"; }

TEST(AsrpSamples, ThreeCodingsOfOnePictureWithTheirColourTable) {
  // The samples lie outside the source of this test, so a missing set skips the test rather than
  // failing it.
  if (!std::filesystem::exists(asrp_sample("USRP_PCB0")))
    GTEST_SKIP() << "sample " << asrp_sample("USRP_PCB0") << " is missing";
  std::vector<unsigned char> first;
  for (const char* set : {"USRP_PCB0", "USRP_PCB4", "USRP_PCB8"}) {
    SCOPED_TRACE(set);
    GFILE* f = rqx_open_r(asrp_sample(set).c_str());
    ASSERT_NE(f, nullptr) << std::hex << rqxtest::last_status();
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_STANDARD), RQX_STD_USRP);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_WIDTH), 128);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTE);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_VLT_TYPE), 2);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_VLT_ENTRIES), 4);
    GVLT vlt[256] = {};
    ASSERT_EQ(rqx_get_vlt(f, vlt), 0);
    // Colour values are 16 bits wide with the 8-bit intensity in the high byte, so full red is
    // 0xFF00.
    const uint16_t expected[4][3] = {{0, 0, 0}, {0xFF00, 0, 0}, {0, 0xFF00, 0}, {0, 0, 0xFF00}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(vlt[i].index, i);
      EXPECT_EQ(vlt[i].red, expected[i][0]);
      EXPECT_EQ(vlt[i].green, expected[i][1]);
      EXPECT_EQ(vlt[i].blue, expected[i][2]);
    }
    std::vector<unsigned char> indices = read_indices(f);
    rqx_close(f);
    // The table has four entries, so an index above 3 would have no colour.
    EXPECT_LE(*std::max_element(indices.begin(), indices.end()), 3);
    // The first set serves as the reference; the two run-coded sets must decode to the same
    // indices.
    if (first.empty()) first = indices;
    else EXPECT_TRUE(indices == first);
  }
}

// ---- Products made here ---------------------------------------------------------------------------

TEST(AsrpTiles, RunCodings) {
  // Tiles of 8 x 2 pixels, two across: the width is the tiles across times the tile width.
  struct Case {
    const char* what;
    char compression;
    // In the nibble case the first row is 3 + 2 + 3 = 8 pixels. Its last run takes count 3 and
    // value 0x10 from 0x31 and the high nibble of 0x00; the low nibble is dropped, and the second
    // row starts at the whole byte 0x85, with count 8 and value 0x55.
    std::vector<unsigned char> tile;   // both tiles are stored alike
    // One tile's 16 pixels. The byte runs are pairs of count and value: 3 nines, a run of length 0
    // that yields nothing, 5 ones, then 200 twos, of which only the 8 that still fit are kept.
    std::vector<unsigned char> expected;
  } cases[] = {
      // A = 0x3A, B = 0xB2, C = 0x07: three pixels 0xAB, then two of 0x07; a row ending
      // after the first run leaves B's low nibble unused.
      {"nibble runs", '4', {0x3A, 0xB2, 0x07, 0x31, 0x00, 0x85, 0x5F},
       {0xAB, 0xAB, 0xAB, 0x07, 0x07, 0x10, 0x10, 0x10, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
      {"byte runs, the last cut to the tile", '8', {3, 9, 0, 4, 5, 1, 200, 2},
       {9, 9, 9, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"stored", '0', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fx::Asrp a;
    a.across = 2;
    a.tile_width = 8;
    a.tile_height = 2;
    a.compression = c.compression;
    a.flag = 'Y';
    a.colours = {{0, 0, 0, 0}};
    std::vector<unsigned char> pixels = c.tile;
    // Map positions count from 1. The second copy starts after 7 bytes of nibble runs or 8 bytes
    // of byte runs, so its entry is 8 or 9; as a stored tile it is simply number 2.
    pixels.insert(pixels.end(), c.tile.begin(), c.tile.end());
    // Run-coded tiles are found by byte position, stored ones by tile position.
    a.map = c.compression == '0' ? std::vector<int64_t>{2, 1} : std::vector<int64_t>{int64_t(c.tile.size()) + 1, 1};
    GFILE* f = rqx_open_r(write_asrp(dir, a, pixels).c_str());
    ASSERT_NE(f, nullptr) << std::hex << rqxtest::last_status();
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_WIDTH), 16);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_HEIGHT), 2);
    std::vector<unsigned char> got = read_indices(f);
    rqx_close(f);
    ASSERT_EQ(got.size(), 32u);
    // Both tiles are alike, so each row must repeat after 8 pixels, whichever copy the map chose.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(got[size_t(y * 16 + x)], c.expected[size_t(y * 8 + x % 8)]) << x << "," << y;
  }
}

TEST(AsrpTiles, PixelDataPlacedByTheImageRecord) {
  // Both product kinds, with the pixel field at different places in the image file.
  for (bool kind1 : {true, false}) {
    // Two places for the pixel field, so a reader that assumed a fixed offset could not pass both.
    for (size_t pad : {1100u, 3000u}) {
      SCOPED_TRACE(std::to_string(kind1) + " " + std::to_string(pad));
      TempDir dir;
      fx::Asrp a;
      a.kind1 = kind1;
      a.pad = pad;
      a.tile_width = a.tile_height = 4;
      a.compression = '8';
      a.flag = 'Y';
      a.map = {1};
      a.colours = {{0, 0, 0, 0}, {7, 1, 2, 3}};
      // A single run of 16 sevens fills the whole 4 x 4 tile.
      GFILE* f = rqx_open_r(write_asrp(dir, a, {16, 7}).c_str());
      ASSERT_NE(f, nullptr) << std::hex << rqxtest::last_status();
      EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_STANDARD), kind1 ? RQX_STD_ASRP : RQX_STD_USRP);
      EXPECT_EQ(read_indices(f), std::vector<unsigned char>(16, 7));
      rqx_close(f);
    }
  }
}

TEST(AsrpTiles, BlankTileClearsEveryChannel) {
  TempDir dir;
  fx::Asrp a;
  a.tile_width = a.tile_height = 4;
  a.across = 2;
  a.compression = '8';
  a.flag = 'Y';
  // Entry 0 means that no tile is stored there; entry 1 is the run at the first byte.
  a.map = {0, 1};
  // Index 0 is deliberately not black: zeros in the blank tile show that it was cleared and not
  // looked up as colour 0.
  a.colours = {{0, 50, 60, 70}, {1, 200, 100, 0}};
  GFILE* f = rqx_open_r(write_asrp(dir, a, {16, 1}).c_str());
  ASSERT_NE(f, nullptr);
  // 0xEE appears in neither colour, so a channel left unwritten is noticed.
  std::vector<unsigned char> r(16, 0xEE), g(16, 0xEE), b(16, 0xEE);
  // Without a place to report a solid tile, the call has to write the pixels themselves.
  ASSERT_EQ(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), nullptr), 0);
  EXPECT_EQ(r, std::vector<unsigned char>(16, 0));
  EXPECT_EQ(g, std::vector<unsigned char>(16, 0));
  EXPECT_EQ(b, std::vector<unsigned char>(16, 0));
  ASSERT_EQ(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), nullptr), 0);
  EXPECT_EQ(r[3], 200);
  EXPECT_EQ(g[3], 100);
  EXPECT_EQ(b[3], 0);
  // Both tiles have been read, so a third read runs past the end.
  EXPECT_NE(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), nullptr), 0);
  EXPECT_EQ(rqxtest::last_status(), RQX_PAST_END);
  rqx_close(f);
}

// Bits 0: no samples, a zero tile; stored tiles hold 8-bit samples only, so a stored
// tile of bits 0 is refused with a status.
TEST(AsrpTiles, BitsOfStoredAndCodedTiles) {
  struct Case {
    char compression;
    char bits;
    int32_t status;   // of the tile read
    int value;        // of its pixels when read
  } cases[] = {
      {'0', '8', 0, 7},
      {'8', '8', 0, 7},
      {'8', '0', 0, 0},
      {'4', '0', 0, 0},
      {'0', '0', RQX_NOT_STANDARD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("compression ") + c.compression + " bits " + c.bits);
    TempDir dir;
    fx::Asrp a;
    a.tile_width = a.tile_height = 4;
    a.compression = c.compression;
    a.bits = c.bits;
    a.flag = 'Y';
    a.map = {1};
    a.colours = {{0, 0, 0, 0}, {7, 1, 2, 3}};
    // The coded data hold non-zero samples even where bits is 0, so a zero tile there shows that
    // the samples were not used.
    std::vector<unsigned char> pixels = c.compression == '0' ? std::vector<unsigned char>(16, 7)
                                        : c.compression == '8' ? std::vector<unsigned char>{16, 7}
                                                               : std::vector<unsigned char>{0xF0, 0x70, 0x07};
    GFILE* f = rqx_open_r(write_asrp(dir, a, pixels).c_str());
    ASSERT_NE(f, nullptr) << std::hex << rqxtest::last_status();
    std::vector<unsigned char> tile(16, 0xEE);
    // Starts at a value that is neither 0 nor -1, so the check below proves that the call set it.
    // A tile of bits 0 is reported as -1 too, like other tiles with pixels, and not as a solid
    // one.
    int32_t solid = 5;
    int rc = rqx_get_tile(f, tile.data(), &solid);
    // The return code and the status must agree on whether the read failed.
    EXPECT_EQ(rc != 0, c.status != 0);
    EXPECT_EQ(rqxtest::last_status(), c.status);
    if (!rc) {
      EXPECT_EQ(solid, -1);
      EXPECT_EQ(tile, std::vector<unsigned char>(16, uint8_t(c.value)));
    }
    rqx_close(f);
  }
}

TEST(AsrpColours, CountIsTheLastIndexPlusOne) {
  struct Case {
    // Each entry is index, red, green, blue. Indices may leave gaps: colours 0 and 5 alone give a
    // count of 6.
    std::vector<std::vector<int>> colours;
    int count;
  } cases[] = {
      {{{0, 1, 2, 3}, {5, 9, 8, 7}}, 6},
      {{{0, 1, 2, 3}, {255, 4, 5, 6}}, 256},
      {{{0, 1, 2, 3}, {300, 4, 5, 6}}, 256},   // not stored, clamped
      {{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TempDir dir;
    fx::Asrp a;
    a.tile_width = a.tile_height = 4;
    a.compression = '8';
    a.colours = c.colours;
    GFILE* f = rqx_open_r(write_asrp(dir, a, {16, 0}).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_VLT_ENTRIES), c.count);
    GVLT vlt[256] = {};
    // With no colours the image still opens, but asking for the table fails instead of returning
    // an empty one.
    if (c.count == 0) {
      EXPECT_NE(rqx_get_vlt(f, vlt), 0);
      EXPECT_EQ(rqxtest::last_status(), RQX_NO_VLT);
    } else {
      ASSERT_EQ(rqx_get_vlt(f, vlt), 0);
      // The 8-bit value is moved to the high byte: 3 becomes 0x0300.
      EXPECT_EQ(vlt[0].blue, 3 << 8);
      // Holds for index 300 as well: the count is clamped to 256 and entry 255 carries its number,
      // although no colour was given for it.
      EXPECT_EQ(vlt[c.count - 1].index, c.count - 1);
      if (c.count == 6) {
        EXPECT_EQ(vlt[5].red, 9 << 8);
      }
    }
    rqx_close(f);
  }
}

TEST(AsrpOpen, Failures) {
  TempDir dir;
  fx::Asrp a;
  a.tile_width = 0;
  a.colours = {{0, 0, 0, 0}};
  // A tile width of 0 is refused when the image is opened.
  EXPECT_EQ(open_status(write_asrp(dir, a, {})), RQX_NOT_STANDARD);
  a.tile_width = 4;
  // Not one of the codings '0', '4' and '8' used in the tests above.
  a.compression = '5';
  EXPECT_EQ(open_status(write_asrp(dir, a, {})), RQX_READ_FAILED);
  // Back to a valid coding, and the general information is written again below, so the missing
  // quality file is what makes the open fail.
  a.compression = '0';
  std::filesystem::remove(dir.path("FKUSRP01.QAL"));
  write_file(dir.path("FKUSRP01.GEN"), fx::asrp_gen(a));
  EXPECT_EQ(open_status(dir.path("FKUSRP01.IMG")), RQX_READ_FAILED);
  // A legend name has no image to serve.
  write_file(dir.path("FKUSRP01.QAL"), fx::asrp_qal(a));
  // Built record by record: in the last one, 41 filler characters of the SPR field come before the
  // legend's name, FKUSRP01.L01.
  std::string legend = fx::ddr(3, 4) + fx::record(" D   ", {{"001", std::string("IMG1") + fx::FT}}) +
                       fx::record(" D   ", {{"001", std::string("LEG1") + fx::FT}}) +
                       fx::record(" D   ", {{"001", std::string("SRC1") + fx::FT},
                                             {"SPR", std::string(41, '0') + "FKUSRP01.L01Y" + fx::FT}}, 4, 4);
  write_file(dir.path("FKUSRP01.SOU"), fx::bytes(legend));
  // The legend file gets the bytes of an ordinary image; it is the name that marks it as a legend.
  std::vector<unsigned char> image = fx::asrp_img(a, {});
  write_file(dir.path("FKUSRP01.L01"), image);
  EXPECT_EQ(open_status(dir.path("FKUSRP01.L01")), RQX_NOT_STANDARD2);
}

TEST(AsrpOpen, RowsOfTilesStayBounded) {
  TempDir dir;
  fx::Asrp a;
  // A row would be 999 * 999 = 998001 pixels wide, and one row of tiles about 997 million pixels.
  // The open must refuse this from the header values, as no pixel data is supplied.
  a.across = 999;
  a.tile_width = a.tile_height = 999;
  a.colours = {{0, 0, 0, 0}};
  EXPECT_EQ(open_status(write_asrp(dir, a, {})), RQX_NOT_STANDARD);
}

}  // namespace
