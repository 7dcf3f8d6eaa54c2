// The JPEG board and the JPEG data types of the maker's format: the board's tables from a
// quality number, the board interface's messages (observed through a recording driver),
// strips and tiles of data types 30 to 32 through the library, the single-tile calls, and
// files and drivers that do not add up.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpegboard_driver.h"
#include "platform/byteorder.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;

// A smooth test picture: band b of pixel (x, y).
unsigned char jpegboard_sample(int x, int y, int b) {
  // The values stay between 28 and 228, so the cast never wraps, and the slow waves lose little in
  // coding. Each band has its own phase, so planes handed over in the wrong order would show up as
  // large errors.
  return static_cast<unsigned char>(128 + 100 * std::sin(0.05 * x + 0.9 * b) * std::cos(0.07 * y - 0.4 * b));
}

std::vector<unsigned char> band(int width, int height, int b) {
  // Rows are packed with no padding, so line y starts at y * width. The line and tile writers rely
  // on this when they take pointers into the plane.
  std::vector<unsigned char> out(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[size_t(y) * width + x] = jpegboard_sample(x, y, b);
  return out;
}

// Largest difference between two equal-sized buffers.
int max_diff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  // Only the length common to both buffers is compared, and a pair with an empty buffer gives 0,
  // so callers must make sure of the sizes themselves.
  int d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

// ---- Tables -----------------------------------------------------------------------------------

struct Tables {
  // The checks below find a1 and a2 at the front of the block sent for compressing, and b1 and b2
  // at the front of the one for decompressing. Index 1 is computed from the luminance base table
  // and index 2 from the chrominance one.
  int16_t a1[64], a2[64], b1[64], b2[64];
};

Tables make(int quality) {
  // The base tables come from a freshly initialised GJPEG, luminance in the first 64 entries and
  // chrominance in the next 64. They are copied out so that RQX_MakeTheQ works on separate arrays.
  uint32_t lum[64], chr[64];
  GJPEG j{};
  RQX_init_jpeg_packets(&j, nullptr);
  std::copy(j.base_tables, j.base_tables + 64, lum);
  std::copy(j.base_tables + 64, j.base_tables + 128, chr);
  Tables t;
  RQX_MakeTheQ(quality, lum, chr, t.a1, t.a2, t.b1, t.b2);
  return t;
}

TEST(JpegTables, CountBits) {
  // The expected count is the number of zero bits above the highest set bit of the low byte: 4 is
  // 00000100 and gives 5. Higher bits are ignored, so 0x104 also gives 5, and a low byte of zero
  // gives 0 rather than 8.
  struct Case {
    int value, bits;
  } cases[] = {{0, 0}, {0x100, 0}, {1, 7}, {2, 6}, {4, 5}, {0x80, 0}, {0xFF, 0}, {0x104, 5}, {0x7F, 1}};
  for (const Case& c : cases) EXPECT_EQ(RQX_count_bits(c.value), c.bits) << c.value;
}

TEST(JpegTables, QualityGivesTheBoardValues) {
  // At e = 0 the expected values agree with a step of base * quality / 50, cut to a whole number
  // and held at 2 or more, and with 2048 / step rounded. Quality 15 gives 16 * 15 / 50 = 4 and a1
  // = 512, then 17 * 15 / 50 = 5 and a2 = 410.
  struct Case {
    int quality, e;
    // The entries are signed 16-bit, so a board value above 32767 is written as its negative twin:
    // 1024 + (4 << 13) is 33792, which is stored as -31744.
    int16_t a1, a2, b1;
  } cases[] = {
      // Quality 50: the Annex K steps (16, 17 at the origin; 11 and 12 at e = 1 and 9).
      {50, 0, 128, 120, int16_t(1024 + (4 << 13) - 65536)},
      {50, 1, 1033, 631, 0},
      {50, 9, 5253, 3002, 0},
      // Quality 15: QL[0] = 4, nL = 5.
      {15, 0, 512, 410, 17408},
      // Quality 1 and below: every step is 2.
      {1, 0, 1024, 1024, 9216},
      {0, 0, 1024, 1024, 9216},
  };
  for (const Case& c : cases) {
    Tables t = make(c.quality);
    EXPECT_EQ(t.a1[c.e], c.a1) << "quality " << c.quality << " e " << c.e;
    EXPECT_EQ(t.a2[c.e], c.a2) << "quality " << c.quality << " e " << c.e;
    // A b1 of 0 in the case list means that the value is not checked, not that 0 is expected.
    if (c.b1) {
      EXPECT_EQ(t.b1[c.e], c.b1) << "quality " << c.quality << " e " << c.e;
    }
  }
  // With every step held at the minimum of 2, the difference between the luminance and chrominance
  // base tables disappears, so both pairs of arrays must match in all 64 entries.
  Tables one = make(1);
  for (int e = 0; e < 64; ++e) {
    EXPECT_EQ(one.a1[e], one.a2[e]) << e;
    EXPECT_EQ(one.b1[e], one.b2[e]) << e;
  }
}

TEST(JpegTables, DirectionOrdersTheBlockAndFourBandsShareTheFirstArray) {
  Record r;
  GJPEG j{};
  r->data_type = RQX_DT_RGB_JPEG;
  // The direction has to be set before the update, because it decides the order of the four
  // arrays: a1 leads and b2 is last when compressing, while b1 leads and a1 is third when
  // decompressing. Each array is 64 values of 2 bytes, hence the 128.
  j.direction = RQX_JPEG_COMPRESSING;
  RQX_update_q_factor(&j, 15, r);
  Tables t = make(15);
  EXPECT_EQ(0, std::memcmp(j.board_tables[0], t.a1, 128));
  EXPECT_EQ(0, std::memcmp(j.board_tables[3], t.b2, 128));
  j.direction = RQX_JPEG_DECOMPRESSING;
  RQX_update_q_factor(&j, 15, r);
  EXPECT_EQ(0, std::memcmp(j.board_tables[0], t.b1, 128));
  EXPECT_EQ(0, std::memcmp(j.board_tables[2], t.a1, 128));
  // The direction is still decompressing here. With four bands every slot holds the same array as
  // slot 0, whatever the slot means for the other types.
  r->data_type = RQX_DT_CMYK_JPEG;
  RQX_update_q_factor(&j, 15, r);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(0, std::memcmp(j.board_tables[k], j.board_tables[0], 128)) << k;
}

// ---- The board interface ----------------------------------------------------------------------

TEST(JpegBoardInterface, ThreePlanesReachTheDriverInterleaved) {
  // The setting must come before tarvik_open: it registers the recording driver, points the
  // msvideo entry at it and clears the log, which is shared by the whole process.
  BoardSetting setting;
  TARVIK_BOARD* b = nullptr;
  ASSERT_EQ(tarvik_open(&b), 0);
  unsigned char red[4] = {1, 2, 3, 4}, green[4] = {5, 6, 7, 8}, blue[4] = {9, 10, 11, 12};
  std::vector<unsigned char> out(4096);
  int32_t result[2] = {0, 0};
  ASSERT_EQ(tarvik_compress(b, TARVIK_FORMAT_RGB, TARVIK_THREE_PLANES, 2, 2, red, green, blue, out.data(),
                            int32_t(out.size()), 0, result),
            0);
  // Each pixel takes one byte from each plane in the order red, green, blue, so the first pixel is
  // 1, 5, 9. The log holds 2 * 2 * 24 / 8 = 12 bytes.
  EXPECT_EQ(board_log().pixels, (std::vector<unsigned char>{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
  EXPECT_GT(result[1], 0);
  // Closing takes the address of the handle and clears it, so the caller is not left with a stale
  // pointer.
  EXPECT_EQ(tarvik_close(&b), 0);
  EXPECT_EQ(b, nullptr);
}

TEST(JpegBoardInterface, SwitchingModeClosesAndReopensOnce) {
  BoardSetting setting;
  TARVIK_BOARD* b = nullptr;
  ASSERT_EQ(tarvik_open(&b), 0);
  ASSERT_EQ(tarvik_set_mode(b, TARVIK_MODE_COMPRESS), 0);
  unsigned char grey[64];
  for (int i = 0; i < 64; ++i) grey[i] = static_cast<unsigned char>(4 * i);
  std::vector<unsigned char> data(4096);
  int32_t result[2] = {0, 0};
  ASSERT_EQ(tarvik_compress(b, TARVIK_FORMAT_GREY, TARVIK_ONE_BUFFER, 8, 8, grey, nullptr, nullptr, data.data(),
                            int32_t(data.size()), 0, result),
            0);
  // The counts are taken after the first compression, so that opens made by tarvik_open or
  // tarvik_set_mode do not matter and only the switch to decompressing is measured.
  int opens = board_log().opens, closes = board_log().closes;
  // The compressed length is saved because the decompress call reuses result and puts the number
  // of pixel bytes, 64, in the same place.
  int32_t compressed = result[1];
  EXPECT_EQ(board_log().mode, uint32_t(TARVIK_MODE_COMPRESS));
  unsigned char back[64];
  ASSERT_EQ(tarvik_decompress(b, TARVIK_FORMAT_GREY, TARVIK_ONE_BUFFER, 8, 8, back, nullptr, nullptr, data.data(),
                              compressed, 0, result),
            0);
  EXPECT_EQ(board_log().opens, opens + 1);
  EXPECT_EQ(board_log().closes, closes + 1);
  EXPECT_EQ(board_log().mode, uint32_t(TARVIK_MODE_DECOMPRESS));
  EXPECT_EQ(result[1], 64);
  // The same call again finds the board already in the right mode, so the count of opens must stay
  // where the first switch left it.
  ASSERT_EQ(tarvik_decompress(b, TARVIK_FORMAT_GREY, TARVIK_ONE_BUFFER, 8, 8, back, nullptr, nullptr, data.data(),
                              compressed, 0, result),
            0);
  EXPECT_EQ(board_log().opens, opens + 1) << "already decompressing";
  EXPECT_EQ(tarvik_close(&b), 0);
}

TEST(JpegBoardInterface, UnsupportedShapesSendNothing) {
  BoardSetting setting;
  TARVIK_BOARD* b = nullptr;
  ASSERT_EQ(tarvik_open(&b), 0);
  unsigned char pixels[64] = {}, out[256];
  int32_t result[2] = {0, 0};
  // The baseline is taken after the open, since opening may itself send messages. Both counts
  // staying the same shows that the shape is checked before any mode switch or driver call.
  size_t sent = board_log().messages.size();
  int opens = board_log().opens;
  struct Case {
    int format, layout;
  } cases[] = {{TARVIK_FORMAT_FOUR, TARVIK_ONE_BUFFER}, {TARVIK_FORMAT_FOUR, TARVIK_THREE_PLANES},
               {TARVIK_FORMAT_GREY, TARVIK_THREE_PLANES}, {3, TARVIK_ONE_BUFFER}};
  for (const Case& c : cases) {
    EXPECT_EQ(tarvik_compress(b, c.format, c.layout, 4, 4, pixels, pixels, pixels, out, 256, 0, result),
              TARVIK_UNSUPPORTED);
    EXPECT_EQ(tarvik_decompress(b, c.format, c.layout, 4, 4, pixels, pixels, pixels, out, 256, 0, result),
              TARVIK_UNSUPPORTED);
  }
  EXPECT_EQ(board_log().messages.size(), sent);
  EXPECT_EQ(board_log().opens, opens) << "no mode switch either";
  EXPECT_EQ(tarvik_load_dct_table(b, nullptr), TARVIK_INVALID);
  EXPECT_EQ(tarvik_close(&b), 0);
  EXPECT_EQ(tarvik_close(nullptr), TARVIK_INVALID);
  EXPECT_EQ(tarvik_open(nullptr), TARVIK_INVALID);
}

TEST(JpegBoardInterface, ADriverThatClaimsTooMuchIsNotBelieved) {
  BoardSetting setting;
  // The flag is set after the BoardSetting, whose constructor resets the log and would clear it.
  board_log().overclaim = true;
  TARVIK_BOARD* b = nullptr;
  ASSERT_EQ(tarvik_open(&b), 0);
  unsigned char grey[64] = {};
  std::vector<unsigned char> out(2048);
  // The -7 is a marker: a refused call must leave the caller's length alone, so the driver's count
  // of 2049 for a buffer of 2048 may not reach it.
  int32_t result[2] = {0, -7};
  EXPECT_EQ(tarvik_compress(b, TARVIK_FORMAT_GREY, TARVIK_ONE_BUFFER, 8, 8, grey, nullptr, nullptr, out.data(),
                            int32_t(out.size()), 0, result),
            TARVIK_REFUSED);
  EXPECT_EQ(result[1], -7);
  EXPECT_EQ(tarvik_close(&b), 0);
}

TEST(JpegBoardInterface, NoBoardInstalled) {
  // An empty entry and a name that no driver is registered under must fail alike, and the handle
  // must stay null.
  for (const char* setting : {"", "nosuchdriver"}) {
    BoardSetting board(setting);
    TARVIK_BOARD* b = nullptr;
    EXPECT_EQ(tarvik_open(&b), TARVIK_INVALID) << "msvideo=" << setting;
    EXPECT_EQ(b, nullptr);
  }
}

// ---- Files --------------------------------------------------------------------------------

// Writes a width x height image of a JPEG type by lines (three planes for type 31).
void write_lines(GFILE* f, int type, int width, int height) {
  std::vector<std::vector<unsigned char>> bands;
  // Four planes are built whatever the type; the put call chosen below takes the first one, three
  // or four of them.
  for (int b = 0; b < 4; ++b) bands.push_back(band(width, height, b));
  for (int y = 0; y < height; ++y) {
    void* planes[4];
    for (int b = 0; b < 4; ++b) planes[b] = bands[size_t(b)].data() + size_t(y) * width;
    int r = type == RQX_DT_GREY_JPEG ? rqx_put_line(f, planes[0])
            : type == RQX_DT_RGB_JPEG ? rqx_put_rgb_line(f, planes[0], planes[1], planes[2])
                                      : rqx_put_cmyk_line(f, planes[0], planes[1], planes[2], planes[3]);
    if (y + 1 < height) {
      ASSERT_EQ(r, 0) << "line " << y;
    }
  }
}

std::string write_image(const TempDir& dir, const char* leaf, int type, int width, int height, int tile = 0,
                        int quality = 0) {
  std::string path = dir.path(leaf);
  // A tiled image's sides need not be multiples of 4: the tiles come before the type.
  GFILE* f = create_image(path, RQX_STD_CALV, width, height, tile ? -1 : type);
  // EXPECT is used with an explicit return because the fatal ASSERT macros need a function
  // returning void. A failed create still gives back the path, and the caller's read then fails as
  // well.
  EXPECT_NE(f, nullptr);
  if (!f) return path;
  // A quality of 0 means that the library's own default is kept.
  if (quality) {
    EXPECT_EQ(set_int(f, RQX_HDR_JPEG_QUALITY, quality), 0);
  }
  if (tile) {
    // The record is read first, so that setting it back changes only the tile width and the type.
    // Both go in together, which lets the type be checked with the tiling already known.
    GSTAT st{};
    EXPECT_EQ(rqx_get_stat(f, &st), 0);
    st.tile_width = tile;
    st.data_type = type;
    EXPECT_EQ(rqx_set_stat(f, &st), 0) << std::hex << last_status();
    std::vector<std::vector<unsigned char>> bands;
    for (int b = 0; b < 3; ++b) bands.push_back(band(width, height, b));
    // Partial tiles at the right and bottom count as whole ones: 100 x 70 with tiles of 32 gives
    // (100 + 31) / 32 = 4 across and 101 / 32 = 3 down, 12 tiles in all.
    int across = (width + tile - 1) / tile, down = (height + tile - 1) / tile;
    std::vector<unsigned char> t[3];
    for (auto& v : t) v.assign(size_t(tile) * tile, 0);
    // The put calls carry no tile position, so the order of the loops places the tiles: left to
    // right, then top to bottom.
    for (int ty = 0; ty < down; ++ty)
      for (int tx = 0; tx < across; ++tx) {
        for (int b = 0; b < 3; ++b)
          for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x) {
              int gx = tx * tile + x, gy = ty * tile + y;
              // Pixels beyond the image are zero. In a 100-wide image the fourth tile starts at x
              // = 96, so only its first 4 columns hold picture.
              t[b][size_t(y) * tile + x] = gx < width && gy < height ? jpegboard_sample(gx, gy, b) : 0;
            }
        int r = type == RQX_DT_RGB_JPEG ? rqx_put_rgb_tile(f, t[0].data(), t[1].data(), t[2].data())
                                        : rqx_put_tile(f, t[0].data());
        EXPECT_EQ(r, 0) << "tile " << tx << "," << ty << " status " << std::hex << last_status();
      }
  } else {
    write_lines(f, type, width, height);
  }
  rqx_close(f);
  return path;
}

// Reads every line back and gives its PSNR against the picture, in dB.
double read_back(const std::string& path, int type, int width, int height) {
  GFILE* f = rqx_open_r(path.c_str());
  EXPECT_NE(f, nullptr) << std::hex << last_status();
  // Returning 0 dB keeps the caller's comparison failing when the file does not open.
  if (!f) return 0;
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), type);
  int bands = type == RQX_DT_RGB_JPEG ? 3 : 1;
  double squares = 0;
  std::vector<unsigned char> line[3];
  for (auto& l : line) l.assign(size_t(width), 0);
  for (int y = 0; y < height; ++y) {
    int r = bands == 3 ? rqx_get_rgb_line(f, line[0].data(), line[1].data(), line[2].data())
                       : rqx_get_line(f, line[0].data());
    EXPECT_EQ(r, 0) << "line " << y << " status " << std::hex << last_status();
    // Reading stops at the first bad line. The PSNR then covers fewer errors than the image has,
    // but the expectation above has already failed the test.
    if (r != 0) break;
    for (int b = 0; b < bands; ++b)
      for (int x = 0; x < width; ++x) {
        double d = int(line[b][size_t(x)]) - jpegboard_sample(x, y, b);
        squares += d * d;
      }
  }
  rqx_close(f);
  double mse = squares / (double(width) * height * bands);
  // An exact match has no finite PSNR, so 99 stands in for it and avoids a division by zero.
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

TEST(JpegFiles, RoundTripsThroughTheBoard) {
  struct Case {
    int type, width, height, tile;
  } cases[] = {
      {RQX_DT_GREY_JPEG, 64, 60, 0},   {RQX_DT_RGB_JPEG, 100, 44, 0},  {RQX_DT_GREY_JPEG, 100, 70, 32},
      {RQX_DT_RGB_JPEG, 100, 70, 32},
  };
  // The untiled sizes have sides that are multiples of 4. The height of 70 is not one, so those
  // two cases also show that tiling lifts the rule.
  for (const Case& c : cases) {
    BoardSetting setting;
    TempDir dir;
    std::string path = write_image(dir, "j.calv", c.type, c.width, c.height, c.tile);
    // More than 35 dB means a mean squared error below about 20.6, or roughly 4.5 grey levels.
    EXPECT_GT(read_back(path, c.type, c.width, c.height), 35.0)
        << "type " << c.type << " " << c.width << "x" << c.height << " tile " << c.tile;
  }
}

TEST(JpegFiles, TheFirstLineDecodesTheWholeImage) {
  BoardSetting setting;
  TempDir dir;
  std::string path = write_image(dir, "g.calv", RQX_DT_GREY_JPEG, 64, 60);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> line(64);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(board_log().count(TARVIK_MSG_DECOMPRESS), 1);
  std::vector<unsigned char> line10;
  for (int y = 1; y < 60; ++y) {
    ASSERT_EQ(rqx_get_line(f, line.data()), 0);
    if (y == 10) line10 = line;
  }
  EXPECT_EQ(board_log().count(TARVIK_MSG_DECOMPRESS), 1) << "later lines are copied";
  // Seeking reaches a line without reading the ones before it.
  ASSERT_EQ(rqx_seek(f, 10), 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, line10);
  rqx_close(f);
}

TEST(JpegFiles, UntiledSidesMustBeMultiplesOfFour) {
  BoardSetting setting;
  TempDir dir;
  // The debug level is raised because the refusal's text is looked for on stderr as well as its
  // status.
  DebugLevel debug(1);
  struct Case {
    int width, height;
    int32_t status;
    const char* text;
  } cases[] = {{64, 62, RQX_BAD_FIELD, "JPEG ysize must be multiple of 8"},
               {66, 60, RQX_BAD_FIELD, "JPEG xsize must be multiple of 8"},
               {64, 60, RQX_OK, nullptr},
               {100, 60, RQX_OK, nullptr}};
  for (const Case& c : cases) {
    GFILE* f = rqx_open_w(dir.path("s.calv").c_str());
    ASSERT_NE(f, nullptr);
    // Width and height go in before the type, since setting the type is what checks them. Heights
    // of 60 and widths of 100 pass without being multiples of 8, while 62 and 66 leave 2 over when
    // divided by 4.
    set_int(f, RQX_HDR_WIDTH, c.width);
    set_int(f, RQX_HDR_HEIGHT, c.height);
    testing::internal::CaptureStderr();
    int r = set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_GREY_JPEG);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last_status(), c.status) << c.width << "x" << c.height;
    EXPECT_EQ(r != 0, c.status != RQX_OK);
    if (c.text) {
      EXPECT_THAT(said, testing::HasSubstr(c.text));
    }
    rqx_close(f);
  }
}

TEST(JpegFiles, WithoutTheBoardJpegFilesNeitherOpenNorAreMade) {
  TempDir dir;
  std::string path;
  {
    // The file has to be made while a board is present. The inner scope ends that setting before
    // the one with no board begins.
    BoardSetting setting;
    path = write_image(dir, "r.calv", RQX_DT_RGB_JPEG, 64, 32);
  }
  BoardSetting missing("");
  GFILE* f = rqx_open_r(path.c_str());
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(last_status(), RQX_HW_JPEG2);
  f = rqx_open_w(dir.path("w.calv").c_str());
  // Opening for writing needs no board, because the type is not yet known. The refusal comes when
  // the JPEG type is set, and the handle must keep its earlier type.
  ASSERT_NE(f, nullptr);
  set_int(f, RQX_HDR_WIDTH, 64);
  set_int(f, RQX_HDR_HEIGHT, 32);
  EXPECT_NE(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_RGB_JPEG), 0);
  EXPECT_EQ(last_status(), RQX_HW_JPEG2);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTE);
  rqx_close(f);
}

TEST(JpegFiles, FourBandsSendOneArrayFourTimesAndAreRefusedWithoutACompressMessage) {
  BoardSetting setting;
  TempDir dir;
  GFILE* f = create_image(dir.path("c.calv"), RQX_STD_CALV, 32, 8, RQX_DT_CMYK_JPEG);
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> p(32, 7);
  // Seven lines are only gathered. The eighth completes the image, so it sends the tables and then
  // fails, before any compress message goes out.
  for (int y = 0; y < 7; ++y) ASSERT_EQ(rqx_put_cmyk_line(f, p.data(), p.data(), p.data(), p.data()), 0);
  EXPECT_EQ(rqx_put_cmyk_line(f, p.data(), p.data(), p.data(), p.data()), 1);
  EXPECT_NE(last_status(), RQX_OK);
  EXPECT_EQ(board_log().count(TARVIK_MSG_Q_TABLE), 1);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(0, std::memcmp(board_log().tables[k], board_log().tables[0], 128)) << k;
  EXPECT_EQ(board_log().count(TARVIK_MSG_COMPRESS), 0);
  rqx_close(f);
}

// The quantisation steps of the first table of a JPEG stream (zig-zag order).
std::vector<int> first_dqt(const unsigned char* data, size_t n) {
  // A quantisation segment has a 2-byte marker, a 2-byte length and a byte for precision and table
  // number, so the steps start 5 bytes in. The bound keeps all 64 within the data, and the result
  // is empty if no such table is found.
  for (size_t i = 0; i + 5 + 64 <= n; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDB) return std::vector<int>(data + i + 5, data + i + 5 + 64);
  return {};
}

TEST(JpegFiles, TheQualityNumberReachesTheCoder) {
  BoardSetting setting;
  int w = 16, h = 16;
  std::vector<unsigned char> grey = band(w, h, 0);
  for (int quality : {15, 50, 100}) {
    // The block starts with two words, the first being the byte count of the stream that follows
    // them. The extra word covers the remainder lost when the room in bytes is divided by 4.
    std::vector<uint32_t> block(2 + size_t(rqx_jpeg_room(w * h)) / 4 + 1);
    GJPEG* state = nullptr;
    ASSERT_EQ(rqx_comp_only_tile(0x3, RQX_DT_GREY_JPEG, quality, grey.data(), nullptr, nullptr, block.data(), w, h,
                                 nullptr, &state),
              0);
    EXPECT_EQ(state, nullptr);
    std::vector<int> dqt = first_dqt(reinterpret_cast<unsigned char*>(block.data() + 2), block[0]);
    ASSERT_EQ(dqt.size(), 64u);
    // A larger quality number means coarser steps here: 15, 50 and 100 give 4, 16 and 32 at the
    // origin, and 3, 11 and 22 for the next entry.
    EXPECT_EQ(dqt[0], quality * 16 / 50 < 2 ? 2 : quality * 16 / 50) << quality;
    EXPECT_EQ(dqt[1], quality * 11 / 50 < 2 ? 2 : quality * 11 / 50) << quality;
  }
}

TEST(JpegFiles, DamagedAndShortDataAreRefused) {
  BoardSetting setting;
  TempDir dir;
  std::string path = write_image(dir, "d.calv", RQX_DT_GREY_JPEG, 64, 60);
  std::vector<unsigned char> good = read_file(path);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  // The cut keeps 1024 bytes of header and 300 of what follows, while the empty case below keeps
  // the header alone.
  std::vector<unsigned char> cut(good.begin(), good.begin() + 1024 + 300);
  std::vector<unsigned char> huge = good;
  plat_put_le32(huge.data() + 184, 60000);
  plat_put_le32(huge.data() + 188, 60000);
  std::vector<unsigned char> empty(good.begin(), good.begin() + 1024);
  for (const Case& c : {Case{"cut", cut}, Case{"huge", huge}, Case{"no data", empty}}) {
    write_file(path, c.bytes);
    GFILE* f = rqx_open_r(path.c_str());
    if (!f) continue;  // refused at the open is fine too
    std::vector<unsigned char> line(64);
    // A damaged file that does open must fail at its first line, because that line needs the whole
    // image decoded.
    EXPECT_EQ(rqx_get_line(f, line.data()), 1) << c.name;
    EXPECT_EQ(last_status(), RQX_READ_FAILED) << c.name;
    rqx_close(f);
  }
}

TEST(JpegFiles, ADriverThatClaimsTooMuchFailsTheWrite) {
  BoardSetting setting;
  board_log().overclaim = true;
  TempDir dir;
  GFILE* f = create_image(dir.path("o.calv"), RQX_STD_CALV, 16, 8, RQX_DT_GREY_JPEG);
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> p(16, 9);
  // These puts succeed because nothing has been coded yet. The driver's false count is met at the
  // eighth line, which must report the failure to the caller.
  for (int y = 0; y < 7; ++y) ASSERT_EQ(rqx_put_line(f, p.data()), 0);
  EXPECT_EQ(rqx_put_line(f, p.data()), 1);
  EXPECT_NE(last_status(), RQX_OK);
  rqx_close(f);
}

// ---- Single tiles ---------------------------------------------------------------------------

TEST(JpegTileCalls, ATileRoundTrips) {
  BoardSetting setting;
  int w = 24, h = 16;
  std::vector<unsigned char> src[3], dst[3];
  for (int b = 0; b < 3; ++b) {
    src[b] = band(w, h, b);
    dst[b].assign(size_t(w) * h, 0);
  }
  std::vector<uint32_t> block(2 + size_t(rqx_jpeg_room(3 * w * h)) / 4 + 1);
  GJPEG* state = nullptr;
  double ratio = 0;
  ASSERT_EQ(rqx_comp_only_tile(0x1, RQX_DT_RGB_JPEG, 15, src[0].data(), src[1].data(), src[2].data(), block.data(),
                               w, h, &ratio, &state),
            0);
  // With 0x1 the compress call leaves its state with the caller, and the decompress call below
  // takes it over and, with 0xA, releases it and clears the pointer.
  ASSERT_NE(state, nullptr) << "kept for the next call";
  EXPECT_GT(block[0], 0u);
  // The ratio is raw bytes over coded bytes, with 3 * 24 * 16 = 1152 raw bytes for this tile.
  EXPECT_DOUBLE_EQ(ratio, double(3 * w * h) / block[0]);
  ASSERT_EQ(rqx_decomp_only_tile(0xA, RQX_DT_RGB_JPEG, 15, dst[0].data(), dst[1].data(), dst[2].data(), block.data(),
                                 w, h, &state),
            0);
  EXPECT_EQ(state, nullptr);
  for (int b = 0; b < 3; ++b) EXPECT_LE(max_diff(src[b], dst[b]), 12) << b;

  std::vector<unsigned char> grey = band(16, 8, 0), back(16 * 8, 0);
  // This call goes both ways at once: it compresses the source and decodes the result into the
  // second set of planes, with no block or state for the caller to keep.
  ASSERT_EQ(rqx_compress_tile(RQX_DT_GREY_JPEG, 15, grey.data(), nullptr, nullptr, back.data(), nullptr, nullptr, 16,
                              8, &ratio),
            0);
  EXPECT_LE(max_diff(grey, back), 12);
  EXPECT_GT(ratio, 0);
}

TEST(JpegTileCalls, RequestsThatCannotGoToTheBoard) {
  BoardSetting setting;
  unsigned char p[64] = {};
  uint32_t block[64] = {};
  struct Case {
    int type, quality, width, height;
    int32_t status;
  } cases[] = {{RQX_DT_CMYK_JPEG, 15, 8, 8, RQX_BAD_GFILE}, {RQX_DT_SHORT, 15, 8, 8, RQX_NOT_STANDARD},
               {RQX_DT_GREY_JPEG, 15, 12, 8, RQX_BAD_GFILE}, {RQX_DT_GREY_JPEG, 15, 70000, 8, RQX_BAD_GFILE}};
  // The width of 70000 divides by 8, so it is refused for its size, while 12 is refused because it
  // does not divide. The buffers hold only 64 pixels, so the checks must come before any pixel is
  // read.
  for (const Case& c : cases) {
    GJPEG* state = nullptr;
    EXPECT_EQ(rqx_comp_only_tile(0x3, c.type, c.quality, p, p, p, block, c.width, c.height, nullptr, &state), 1);
    EXPECT_EQ(last_status(), c.status) << c.type << " " << c.width;
    EXPECT_EQ(state, nullptr);
  }
  // No opens in the log shows that all four requests were turned down before the board was
  // touched.
  EXPECT_EQ(board_log().opens, 0);
  // Without a board the call fails as the board does.
  BoardSetting missing("");
  GJPEG* state = nullptr;
  EXPECT_EQ(rqx_comp_only_tile(0x3, RQX_DT_GREY_JPEG, 15, p, nullptr, nullptr, block, 8, 8, nullptr, &state), 1);
  EXPECT_EQ(last_status(), RQX_HW_JPEG_CLOSE);
  // A failed call may leave a state behind, which then belongs to the caller and is released with
  // free.
  if (state) std::free(state);
}

}  // namespace
