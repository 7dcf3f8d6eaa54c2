// Bump maps: height images of every data type read as grey levels into the wrapped array,
// sizes checked before allocating, images shared by name, the perturbed normal of the
// height slopes, and the codes of ids and surface frames that give no normal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mater/tests/mater_test_support.h"
#include "pen/bumpmap.h"
#include "pen/pen.h"
#include "pen/tests/raster_image.h"
#include "rqx/rqx.h"
#include "tests/support/tiff_fixture.h"
#include "util/qzvals.h"

using namespace matertest;

namespace {

using tiff_fixture::Pixel;

// A one-byte-a-pixel grey TIFF.
bool grey_tiff(const std::string& path, int width, int height, const Pixel& pixel) {
  return tiff_fixture::write(path, RQX_DT_BYTE, width, height, pixel);
}

// Heights of an image as load_bump_map reads it; empty when it fails.
BUMP_MAP load(const std::string& path, int* code) {
  BUMP_MAP map;
  map.name = path;
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) {
    *code = -1;
    return map;
  }
  *code = load_bump_map(f, &map);
  rqx_close(f);
  return map;
}

class BumpMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    bump_map_reset();
    qz_values_reset();
  }
  void TearDown() override {
    bump_map_reset();
    qz_values_reset();
  }
  ScratchDir dir_;
};

// Image rows and columns repeat around the image: one row and column before it, two
// after, so every look-up reads inside the array.
TEST_F(BumpMaps, HeightsHaveAWrappedBorder) {
  ASSERT_TRUE(grey_tiff("g.tif", 3, 2, [](int c, int r, int) { return 10 * r + c + 1; }));
  int code = 0;
  const BUMP_MAP map = load("g.tif", &code);
  ASSERT_EQ(code, BM_OK);
  ASSERT_EQ(map.width, 3);
  ASSERT_EQ(map.height, 2);
  const std::vector<uint8_t> expected = {
      13, 11, 12, 13, 11, 12,  // last image row
      3,  1,  2,  3,  1,  2,   // image rows 0 and 1
      13, 11, 12, 13, 11, 12,
      3,  1,  2,  3,  1,  2,   // rows 0 and 1 again
      13, 11, 12, 13, 11, 12,
  };
  EXPECT_EQ(map.heights, expected);
}

// Whatever the data type, a row becomes one grey byte a pixel: colour-table indices
// through the table, colours as the mean of their bands, 16-bit samples by their top
// byte. Wider samples must not run past the row (the sanitizer build would see it).
TEST_F(BumpMaps, EveryDataTypeIsReadAsGrey) {
  std::vector<GVLT> vlt(256);
  for (int i = 0; i < 256; ++i) vlt[i] = {(uint16_t)i, 0, 0, 0};
  vlt[1] = {1, 65535, 65535, 65535};  // white: 255
  vlt[2] = {2, 0x3000, 0x6000, 0x9000};  // (0x3000 + 0x6000 + 0x9000) / 768 = 96
  vlt[3] = {3, 767, 0, 0};             // just under one level: 0
  struct Case {
    const char* label;
    int type;
    Pixel pixel;
    std::vector<GVLT> vlt;
    std::vector<uint8_t> grey;  // the image's four pixels
  } cases[] = {
      {"grey bytes", RQX_DT_BYTE, [](int c, int, int) { return 60 * c + 5; }, {},
       {5, 65, 125, 185}},
      {"colour table", RQX_DT_BYTE, [](int c, int, int) { return c; }, vlt, {0, 255, 96, 0}},
      {"rgb", RQX_DT_RGB, [](int c, int, int b) { return b == 0 ? 255 : b == 1 ? 30 * c : 3; },
       {}, {86, 96, 106, 116}},
  };
  std::string wide = "P5\n4 1\n65535\n";  // 16-bit grey samples 0x00FF, 0x40FF, 0x80FF, 0xC0FF
  for (int c = 0; c < 4; ++c) wide += {(char)(0x40 * c), (char)0xFF};
  write_file("wide.pgm", wide);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(tiff_fixture::write("t.tif", c.type, 4, 1, c.pixel, c.vlt));
    int code = 0;
    const BUMP_MAP map = load("t.tif", &code);
    ASSERT_EQ(code, BM_OK);
    const std::vector<uint8_t> row(map.heights.begin() + 7 + 1, map.heights.begin() + 7 + 5);
    EXPECT_EQ(row, c.grey);
  }
  // A grey JPEG is one band of bytes, as a one-byte-a-pixel image (a flat one codes
  // without loss).
  {
    SCOPED_TRACE("grey JPEG");
    const std::vector<uint8_t> level(4, 120);
    ASSERT_TRUE(write_one_band_image("grey.jpg", RQX_STD_JFIF, RQX_DT_BYTE, 4, 4, level.data()));
    int code = 0;
    const BUMP_MAP map = load("grey.jpg", &code);
    ASSERT_EQ(code, BM_OK);
    const std::vector<uint8_t> row(map.heights.begin() + 7 + 1, map.heights.begin() + 7 + 5);
    EXPECT_EQ(row, std::vector<uint8_t>(4, 120));
  }
  const std::vector<uint16_t> words = {0x00FF, 0x40FF, 0x80FF, 0xC0FF};
  ASSERT_TRUE(write_one_band_image("wide.tif", RQX_STD_TIFF, RQX_DT_SHORT, 4, 1, words.data()));
  for (const char* name : {"wide.pgm", "wide.tif"}) {
    SCOPED_TRACE(name);
    int code = 0;
    const BUMP_MAP map = load(name, &code);
    ASSERT_EQ(code, BM_OK);
    const std::vector<uint8_t> row(map.heights.begin() + 7 + 1, map.heights.begin() + 7 + 5);
    EXPECT_EQ(row, (std::vector<uint8_t>{0, 0x40, 0x80, 0xC0})) << "16-bit grey";
  }
}

// A 4-bit palette image announces 16 colour-table entries; the library fills 256 all the
// same, and the table read into is never smaller.
TEST_F(BumpMaps, SmallPaletteIsReadWhole) {
  GFILE* f = rqx_open_w("palette4.tif");
  ASSERT_NE(f, nullptr);
  int32_t fields[][2] = {{RQX_HDR_STANDARD, RQX_STD_TIFF}, {RQX_HDR_WIDTH, 4},
                         {RQX_HDR_HEIGHT, 1}, {RQX_HDR_DATA_TYPE, RQX_DT_BYTE},
                         {RQX_HDR_BITS, 4}, {RQX_HDR_VLT_TYPE, 2}, {RQX_HDR_VLT_ENTRIES, 16}};
  bool ok = true;
  for (auto& field : fields) ok = ok && rqx_set_hdr_data(f, field[0], &field[1]) == 0;
  std::vector<GVLT> vlt(16);
  for (int i = 0; i < 16; ++i) vlt[i] = {(uint16_t)i, (uint16_t)(i * 4096), 0, 0};
  ok = ok && rqx_put_vlt(f, vlt.data()) == 0;
  uint8_t line[4] = {0, 3, 9, 15};
  ok = ok && rqx_put_line(f, line) == 0;
  rqx_close(f);
  ASSERT_TRUE(ok);
  GFILE* check = rqx_open_r("palette4.tif");
  ASSERT_NE(check, nullptr);
  int32_t entries = 0;
  rqx_get_hdr_data(check, RQX_HDR_VLT_ENTRIES, &entries);
  rqx_close(check);
  ASSERT_EQ(entries, 16) << "the fixture is no small palette";

  int code = 0;
  const BUMP_MAP map = load("palette4.tif", &code);
  ASSERT_EQ(code, BM_OK);
  const std::vector<uint8_t> row(map.heights.begin() + 7 + 1, map.heights.begin() + 7 + 5);
  // Red i x 4096 alone: (i x 4096) / 768.
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 16, 48, 80}));
}

// Samples of 32 bits have no grey level, and their lines are four times an image row: the
// image is refused, and nothing is written past a buffer.
TEST_F(BumpMaps, WiderSamplesAreRefused) {
  const std::vector<uint32_t> samples = {0x1000FF, 0x4000FF, 0x8000FF, 0xC000FF};
  for (int32_t type : {RQX_DT_INT32, RQX_DT_FLOAT32}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(write_one_band_image("deep.tif", RQX_STD_TIFF, type, 4, 1, samples.data()));
    int id = 77;
    EXPECT_EQ(Bump_map_open("deep.tif", &id), BM_CANNOT_OPEN);
    EXPECT_EQ(id, 77);
  }
}

// A TIFF written by the library (one strip), with its width, height and rows-per-strip
// entries changed to `side`.
bool tiff_claiming(const std::string& path, uint32_t side) {
  if (!grey_tiff(path, 4, 4, [](int, int, int) { return 1; })) return false;
  std::string b = read_file(path);
  auto u16 = [&b](size_t at) {
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8;
  };
  if (b.size() < 8 || b[0] != 'I') return false;
  const size_t ifd = u16(4) | u16(6) << 16;
  if (ifd + 2 > b.size()) return false;
  int patched = 0;
  for (size_t e = ifd + 2, n = u16(ifd); n-- > 0 && e + 12 <= b.size(); e += 12) {
    if (u16(e) != 256 && u16(e) != 257 && u16(e) != 278) continue;
    for (int k = 0; k < (u16(e + 2) == 3 ? 2 : 4); ++k) b[e + 8 + k] = (char)(side >> (8 * k));
    ++patched;
  }
  write_file(path, b);
  return patched == 3;
}

// A header that promises a huge image is refused before anything is allocated; one
// whose lines are missing does not open.
TEST_F(BumpMaps, SizesAreCheckedBeforeAllocating) {
  ASSERT_TRUE(tiff_claiming("huge.tif", 60000));
  ASSERT_TRUE(tiff_claiming("short.tif", 40));
  struct {
    const char* name;
    int code;
  } cases[] = {{"huge.tif", BM_NO_MEMORY}, {"short.tif", BM_CANNOT_OPEN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int id = 77;
    EXPECT_EQ(Bump_map_open(c.name, &id), c.code);
    EXPECT_EQ(bm_error, c.code);
    EXPECT_EQ(id, 77) << "no id is given for an image that did not load";
  }
}

// The name as given, then its base name, then each directory of the search list. An
// image is read once per path that opened it: a later open of that path shares it (the
// file changed on disk in between is not read again), each open with an id of its own,
// and the image lives until its last id is closed.
TEST_F(BumpMaps, ImagesAreFoundSharedAndCounted) {
  std::filesystem::create_directory("maps");
  ASSERT_TRUE(grey_tiff("maps/ridge.tif", 4, 4, [](int, int, int) { return 7; }));
  int id = -1;
  EXPECT_EQ(Bump_map_open("elsewhere/ridge.tif", &id), BM_CANNOT_OPEN);
  EXPECT_EQ(id, -1);
  std::string list = "nowhere;maps";
  opt_bump_search_path = list.data();
  int first = -1, second = -1;
  ASSERT_EQ(Bump_map_open("c:\\textures\\ridge.tif", &first), BM_OK);
  opt_bump_search_path = nullptr;
  ASSERT_TRUE(grey_tiff("maps/ridge.tif", 4, 4, [](int c, int, int) { return 50 * c; }));
  ASSERT_EQ(Bump_map_open("maps/ridge.tif", &second), BM_OK);
  EXPECT_NE(first, second);

  const real Ts[3] = {1, 0, 0}, Tt[3] = {0, 1, 0};
  real n[3];
  EXPECT_EQ(Bump_map_close(first), BM_OK);
  EXPECT_EQ(Bump_map_close(first), BM_BAD_ID);
  EXPECT_EQ(Bump_map_reference(first, 0, 0, 1, Ts, Tt, n), BM_BAD_ID);
  ASSERT_EQ(Bump_map_reference(second, 0.25f, 0.5f, 1, Ts, Tt, n), BM_OK) << "still open";
  EXPECT_EQ(n[2], 1) << "the flat image read first";
  EXPECT_EQ(Bump_map_close(second), BM_OK);
  EXPECT_EQ(Bump_map_reference(second, 0, 0, 1, Ts, Tt, n), BM_BAD_ID);
  EXPECT_EQ(Bump_map_close(-1), BM_BAD_ID);

  int third = -1;
  ASSERT_EQ(Bump_map_open("maps/ridge.tif", &third), BM_OK);
  ASSERT_EQ(Bump_map_reference(third, 0.25f, 0.5f, 1, Ts, Tt, n), BM_OK);
  EXPECT_LT(n[2], 0.1) << "closed with its last id, the image is read again";
  EXPECT_GT(third, second) << "ids are not reused";
}

// The normal of the look-up, worked by hand: with A = (1, 0, 0), B = (0, 1, 0)
// (so N = (0, 0, 1)), normal = N - dt B - ds A scaled to unit length, where ds is the
// height of the column left minus the column right (times the amplitude) and dt the same
// for the rows above and below.
TEST_F(BumpMaps, NormalTiltsWithTheHeightSlopes) {
  // Heights 10 x column (columns), 10 x row (rows); 4 x 4, so that s = 0.25 is column 1.
  ASSERT_TRUE(grey_tiff("cols.tif", 4, 4, [](int c, int, int) { return 10 * c; }));
  ASSERT_TRUE(grey_tiff("rows.tif", 4, 4, [](int, int r, int) { return 10 * r; }));
  ASSERT_TRUE(grey_tiff("flat.tif", 4, 4, [](int, int, int) { return 90; }));
  ASSERT_TRUE(grey_tiff("dot.tif", 1, 1, [](int, int, int) { return 200; }));
  int cols, rows, flat, dot;
  ASSERT_EQ(Bump_map_open("cols.tif", &cols), BM_OK);
  ASSERT_EQ(Bump_map_open("rows.tif", &rows), BM_OK);
  ASSERT_EQ(Bump_map_open("flat.tif", &flat), BM_OK);
  ASSERT_EQ(Bump_map_open("dot.tif", &dot), BM_OK);
  const real r2 = real(std::sqrt(0.5));
  struct Case {
    const char* label;
    int id;
    real s, t, amplitude;
    real Ts[3], Tt[3];
    real normal[3];
  } cases[] = {
      // column 1: left 0, right 20: ds = -20 x 0.05 = -1, normal (1, 0, 1) / sqrt 2
      {"rising along s", cols, 0.25f, 0.5f, 0.05f, {1, 0, 0}, {0, 1, 0}, {r2, 0, r2}},
      // column 0: left is column 3 (30), right 10: ds = 1
      {"wrapped left column", cols, 0.0f, 0.5f, 0.05f, {1, 0, 0}, {0, 1, 0}, {-r2, 0, r2}},
      {"s = 1 reads column 0", cols, 1.0f, 0.5f, 0.05f, {1, 0, 0}, {0, 1, 0}, {-r2, 0, r2}},
      {"s = -0.75 reads as 0.25", cols, -0.75f, 0.5f, 0.05f, {1, 0, 0}, {0, 1, 0}, {r2, 0, r2}},
      {"inverted amplitude", cols, 0.25f, 0.5f, -0.05f, {1, 0, 0}, {0, 1, 0}, {-r2, 0, r2}},
      // row 1: above 0, below 20: dt = -1, normal (0, 1, 1) / sqrt 2
      {"rising along t", rows, 0.5f, 0.25f, 0.05f, {1, 0, 0}, {0, 1, 0}, {0, r2, r2}},
      // unnormalised directions give the same frame
      {"long directions", rows, 0.5f, 0.25f, 0.05f, {3, 0, 0}, {0, 0.5f, 0}, {0, r2, r2}},
      {"flat", flat, 0.3f, 0.7f, 5.0f, {0, 2, 0}, {0, 0, 2}, {1, 0, 0}},
      {"one pixel", dot, 0.9f, -3.2f, 5.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"coordinates not numbers", cols, NAN, INFINITY, 0.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    real n[3] = {9, 9, 9};
    ASSERT_EQ(Bump_map_reference(c.id, c.s, c.t, c.amplitude, c.Ts, c.Tt, n), BM_OK);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.normal[k], 1e-5) << k;
  }
}

// Ids without an image, and frames without a normal (a zero direction: a pattern scale of
// 0; parallel directions), give their code and leave the caller's normal as it was.
TEST_F(BumpMaps, NoNormalWithoutAnImageOrAFrame) {
  ASSERT_TRUE(grey_tiff("flat.tif", 2, 2, [](int, int, int) { return 1; }));
  int id;
  ASSERT_EQ(Bump_map_open("flat.tif", &id), BM_OK);
  const real x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, zero[3] = {0, 0, 0}, twice_x[3] = {2, 0, 0},
             nan[3] = {NAN, 0, 0};
  struct {
    const char* label;
    int id;
    const real* Ts;
    const real* Tt;
    int code;
  } cases[] = {
      {"id past the table", id + 1, x, y, BM_BAD_ID},
      {"negative id", -1, x, y, BM_BAD_ID},
      {"zero s direction", id, zero, y, BM_ZERO_VECTOR},
      {"zero t direction", id, x, zero, BM_ZERO_VECTOR},
      {"direction not a number", id, nan, y, BM_ZERO_VECTOR},
      {"parallel directions", id, x, twice_x, BM_COINCIDENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    real n[3] = {7, 8, 9};
    EXPECT_EQ(Bump_map_reference(c.id, 0.5f, 0.5f, 1.0f, c.Ts, c.Tt, n), c.code);
    EXPECT_EQ(bm_error, c.code);
    EXPECT_EQ(n[0], 7);
    EXPECT_EQ(n[1], 8);
    EXPECT_EQ(n[2], 9);
    EXPECT_STRNE(bm_errlist[c.code], "");
  }
}

// A palette material naming a bump image gets an id from the open; two materials naming
// the same image get ids of their own.
TEST_F(BumpMaps, MaterialsOpenTheirBumpMaps) {
  messages().clear();
  pen_reset();
  set_path_search_batch(1);
  ASSERT_TRUE(grey_tiff("ridge.tif", 2, 2, [](int c, int, int) { return 90 * c; }));
  write_file("b.pal",
             "QZ_PL--0\n\nmaterial one\n bump_map ridge.tif\n bump_map_scale 51\nend\n\n"
             "material two\n bump_map ridge.tif\nend\n\n");
  write_file("b.mat", "QZ_AS--0\n\npalette b.pal\n\nassign\none\n 1 1\ntwo\n 2 1\nend\n");
  pen_table_open("b.dgn");
  const SYMBOLOGY& one = pen_table_lookup(1, 1, 0, 0, nullptr)->symbology;
  const SYMBOLOGY& two = pen_table_lookup(2, 1, 0, 0, nullptr)->symbology;
  EXPECT_GE(one.bump_id, 0);
  EXPECT_GE(two.bump_id, 0);
  EXPECT_NE(one.bump_id, two.bump_id);
  EXPECT_NEAR(one.bump_amplitude, 0.2, 1e-6);
  EXPECT_TRUE(messages().empty()) << messages().front();
  pen_reset();
  mater_cleanup();
  set_path_search_batch(0);
}

}  // namespace
