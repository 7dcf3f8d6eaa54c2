// USGS files: the probe's checks of the text records, grey and colour files written and
// read back (seeks and run-length lines included), what the writer fills into the header,
// header data from the texts, the DEM samples (another format) refused, damaged files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rqx/USGS/usgs.h"
#include "rqx_test_support.h"
#include "tests/support/rqx_read_all.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// Checks the USGS reader and writer from both sides: files laid out byte by byte go to the reader,
// and files written through the library are opened again and compared. Both kinds of image use one
// pixel formula, x * 3 + y * 5 + band * 70 cut to eight bits, so a test can work out the expected
// value of a pixel without keeping the image. The library's last status is global, so a test reads
// it straight after the call it judges.
void put_field(Bytes& b, size_t at, const std::string& text) { std::copy(text.begin(), text.end(), b.begin() + long(at)); }

// A file made by hand from the record layout: record 1 with every checked field in range,
// blank records 2 to 4, then the bands.
Bytes hand_made(int width, int height, int band_code = 1) {
  // Band code 5 gives three planes stored one after the other, and other codes give a single
  // plane.
  int bands = band_code == 5 ? 3 : 1;
  // Each record is as long as an image line, so 420 by 6 in grey takes 420 * (4 + 6) = 4200 bytes.
  // The fill must be spaces, since the records are checked as text.
  Bytes b(size_t(width) * size_t(4 + height * bands), ' ');
  char r[64];
  // Written at 141, this puts the height at 144, the width at 150 and the band code at 156,
  // right-aligned so that its last digit is byte 158. The one-byte changes in TextRecordChecks
  // rely on these positions.
  std::snprintf(r, sizeof r, "  1%6d%6d%3d  0  0 0 1 1", height, width, band_code);
  put_field(b, 141, r);
  put_field(b, 171, "      1.5707963267948966");
  put_field(b, 195, "  0");
  put_field(b, 204, "  0");
  for (int band = 0; band < bands; ++band)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        b[size_t(width) * size_t(4 + band * height + y) + size_t(x)] = uint8_t(x * 3 + y * 5 + band * 70);
  return b;
}

TEST(UsgsProbe, TextRecordChecks) {
  TempDir dir;
  struct Case {
    const char* name;
    size_t at;
    unsigned char byte;
    bool recognised;
  };
  // AsMade and SpaceAt38 write a space over a space, so they show that the unchanged file is
  // accepted and that a refusal comes from the changed byte. The last case lands at 845, inside
  // record 3, which spans 840 to 1259.
  for (const Case& c : {Case{"AsMade", 0, ' ', true}, Case{"NewlineInRecord1", 17, '\n', false},
                        Case{"XAt38", 38, 'X', false}, Case{"SpaceAt38", 38, ' ', true}, Case{"sAt38", 38, 's', true},
                        Case{"QAt39", 39, 'Q', false}, Case{"BandCode0", 158, '0', false},
                        Case{"Code159Is3", 161, '3', false}, Case{"Code167Is7", 168, '7', false},
                        Case{"ControlInRecord3", 2 * 420 + 5, 0x01, false}}) {
    Bytes b = hand_made(420, 6);
    b[c.at] = c.byte;
    write_file(dir.path("p.usgs"), b);
    GFILE* f = rqx_open_r(dir.path("p.usgs").c_str());
    EXPECT_EQ(f != nullptr, c.recognised) << c.name;
    if (f) {
      EXPECT_EQ(get_int(f, RQX_HDR_STANDARD), RQX_STD_USGS) << c.name;
      rqx_close(f);
    }
  }
}

TEST(UsgsProbe, NarrowFileReadsButCannotBeWritten) {
  TempDir dir;
  // Record 4 ends on the first pixel, which the probe reads as text.
  Bytes narrow = hand_made(399, 5);
  narrow[4 * 399] = 'A';
  write_file(dir.path("n.usgs"), narrow);
  GFILE* f = rqx_open_r(dir.path("n.usgs").c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(399);
  ASSERT_EQ(rqx_seek(f, 3), 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  // 10 * 3 + 3 * 5 = 45.
  EXPECT_EQ(line[10], uint8_t(10 * 3 + 3 * 5));
  rqx_close(f);
  f = create_image(dir.path("w.usgs"), RQX_STD_USGS, 399, 5, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  // Creating the image succeeds even at this width. The failure comes when the header is written,
  // as a 400-byte text does not fit a 399-byte record.
  EXPECT_NE(rqx_write_header(f), 0);
  EXPECT_EQ(last_status(), RQX_HEADER_FULL);
  rqx_close(f);
}

TEST(UsgsProbe, DemSamplesAreAnotherFormat) {
  std::filesystem::path dir = std::filesystem::path(ORVANTA_TESTDATA) / "usgsdem";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is missing";
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".md") continue;
    GFILE* f = rqx_open_r(e.path().c_str());
    // A sample that no format opens counts as -1, which also passes: the test only asks that it is
    // not taken for USGS.
    int32_t standard = f ? get_int(f, RQX_HDR_STANDARD) : -1;
    EXPECT_NE(standard, RQX_STD_USGS) << e.path();
    if (f) rqx_close(f);
    ++seen;
  }
  // Without this, a directory holding no samples would pass with nothing tested.
  EXPECT_GT(seen, 0);
}

// The image written through the library, with the given header texts (or none).
void write_image(const std::string& path, int width, int height, bool rgb, char* const* texts = nullptr) {
  GFILE* f = create_image(path, RQX_STD_USGS, width, height, rgb ? RQX_DT_RGB : RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  // The texts must be set before the first line is put, because that call writes the header.
  if (texts) ASSERT_EQ(rqx_set_hdr_data(f, USGS_HDR_TEXTS, const_cast<char**>(texts)), 0);
  Bytes planes[3] = {Bytes(size_t(width)), Bytes(size_t(width)), Bytes(size_t(width))};
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < 3; ++b)
      for (int x = 0; x < width; ++x) planes[b][size_t(x)] = uint8_t(x * 3 + y * 5 + b * 70);
    int rc = rgb ? rqx_put_rgb_line(f, planes[0].data(), planes[1].data(), planes[2].data())
                 : rqx_put_line(f, planes[0].data());
    ASSERT_EQ(rc, 0) << y << std::hex << " " << last_status();
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
}

TEST(UsgsWritten, GreyAndColourReadBackAfterSeeks) {
  TempDir dir;
  for (bool rgb : {false, true}) {
    std::string path = dir.path("c.usgs");
    write_image(path, 410, 23, rgb);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), rgb ? RQX_DT_RGB : RQX_DT_BYTE);
    EXPECT_EQ(get_int(f, RQX_HDR_BANDS), rgb ? 3 : 1);
    // The order covers the first line, the next one, a jump ahead, the last line and a step back.
    for (int y : {0, 1, 10, 22, 5}) {
      ASSERT_EQ(rqx_seek(f, y), 0);
      Bytes p[3] = {Bytes(410), Bytes(410), Bytes(410)};
      ASSERT_EQ(rgb ? rqx_get_rgb_line(f, p[0].data(), p[1].data(), p[2].data()) : rqx_get_line(f, p[0].data()), 0);
      for (int b = 0; b < (rgb ? 3 : 1); ++b)
        for (int x = 0; x < 410; x += 37) EXPECT_EQ(p[b][size_t(x)], uint8_t(x * 3 + y * 5 + b * 70)) << y << " " << b;
      EXPECT_EQ(rqx_tell(f), y + 1);
    }
    EXPECT_NE(rqx_seek(f, 23), 0);
    EXPECT_EQ(last_status(), RQX_PAST_END);
    rqx_close(f);
  }
}

// Whatever the caller left blank, the written file passes the module's own probe; the
// size and band code follow the image.
TEST(UsgsWritten, HeaderFieldsFilledAndKept) {
  TempDir dir;
  // The replacements below keep each text at 400 characters, so the fields after them stay in
  // place and the pointers taken later remain valid.
  std::vector<std::string> texts(4, std::string(400, ' '));
  texts[0].replace(0, 12, "QUAD NAME 01");
  texts[0].replace(144, 12, "     1     1");  // a stale size is replaced
  // The number fills its 24-character field and uses a D exponent, as Fortran writes it. It must
  // come back as 1234567.5 in m[3].
  texts[2].replace(288, 24, "   1234567.500000000D+00");
  texts[3].replace(59, 12, "     2.50000");
  texts[3].replace(71, 12, "    -2.50000");
  texts[3].replace(276, 6, "  1200");
  char* pointers[4] = {texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data()};
  write_image(dir.path("h.usgs"), 450, 7, false, pointers);
  GFILE* f = rqx_open_r(dir.path("h.usgs").c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 450);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 7);
  EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), 1200);
  double m[16];
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_MATRIX, m), 0);
  EXPECT_DOUBLE_EQ(m[0], 2.5);
  EXPECT_DOUBLE_EQ(m[3], 1234567.5);
  EXPECT_DOUBLE_EQ(m[5], -2.5);
  EXPECT_DOUBLE_EQ(m[10], 1.0);
  // The question marks would show up in the comparisons if the call left the buffers untouched.
  std::vector<std::string> back(4, std::string(400, '?'));
  char* out[4] = {back[0].data(), back[1].data(), back[2].data(), back[3].data()};
  ASSERT_EQ(rqx_get_hdr_data(f, USGS_HDR_TEXTS, out), 0);
  EXPECT_EQ(back[0].substr(0, 12), "QUAD NAME 01");
  // Height 7 and width 450 in six characters each, then band code 1 in three, in place of the
  // stale 1 and 1.
  EXPECT_EQ(back[0].substr(144, 15), "     7   450  1");
  rqx_close(f);
}

// Texts whose checked fields the probe would refuse are refused when the header is
// written, before any line: the file would not read back as USGS.
TEST(UsgsWritten, TextsTheProbeRefusesAreNotWritten) {
  const struct {
    size_t at;
    const char* value;
  } cases[] = {{38, "X"}, {141, "  7"}, {167, " 0"}, {171, "                    -1.0"}, {204, "  9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    TempDir dir;
    std::vector<std::string> texts(4, std::string(400, ' '));
    // Each value is as long as the field it replaces, so the text keeps its 400 characters. The
    // -1.0, for example, is padded to 24.
    texts[0].replace(c.at, std::strlen(c.value), c.value);
    char* pointers[4] = {texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data()};
    GFILE* f = create_image(dir.path("r.usgs"), RQX_STD_USGS, 420, 3, RQX_DT_BYTE);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rqx_set_hdr_data(f, USGS_HDR_TEXTS, pointers), 0);
    Bytes line(420, 1);
    EXPECT_NE(rqx_put_line(f, line.data()), 0);
    EXPECT_EQ(last_status(), RQX_BAD_VALUE);
    // The header was refused, so the file is given up instead of being closed as a finished image.
    rqx_discard(f);
  }
}

TEST(UsgsWritten, AngleAndDataTypes) {
  TempDir dir;
  GFILE* f = create_image(dir.path("a.usgs"), RQX_STD_USGS, 400, 2, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  double angle = 0.25;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_REAL1, &angle), 0);
  // Angles the probe would refuse in the written file are refused here, the field kept.
  for (double refused : {-0.5, 7.0, 1e30, std::nan("")}) {
    EXPECT_NE(rqx_set_hdr_data(f, RQX_HDR_REAL1, &refused), 0) << refused;
    EXPECT_EQ(last_status(), RQX_BAD_VALUE) << refused;
  }
  EXPECT_NE(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BILEVEL), 0);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  EXPECT_EQ(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE), 0);
  Bytes line(400, 7);
  for (int y = 0; y < 2; ++y) ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  // The image has two lines, so a third is refused, and the close that follows must still leave a
  // readable file.
  EXPECT_NE(rqx_put_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
  f = rqx_open_r(dir.path("a.usgs").c_str());
  ASSERT_NE(f, nullptr);
  double back = 0;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_REAL1, &back), 0);
  // The first value must survive the four refused ones.
  EXPECT_DOUBLE_EQ(back, 0.25);
  rqx_close(f);
}

TEST(UsgsLines, RunLengthBufferTooSmallKeepsTheLine) {
  TempDir dir;
  for (bool rgb : {false, true}) {
    write_image(dir.path("r.usgs"), 420, 4, rgb);
    GFILE* f = rqx_open_r(dir.path("r.usgs").c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rqx_seek(f, 2), 0);
    std::vector<uint16_t> runs(4096);
    // The size is in bytes, so 40 bytes hold 20 of the 16-bit words, far too few for this line.
    int size = 40;
    EXPECT_NE(rqx_get_rle_line(f, runs.data(), &size), 0);
    EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
    EXPECT_GT(size, 40);
    // The position must not move on failure, so that the caller can ask for the same line again
    // with a larger buffer.
    EXPECT_EQ(rqx_tell(f), 2);
    size = int(runs.size() * 2);
    ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0);
    // Every pixel of line 2 differs from its neighbour: one run each.
    EXPECT_EQ(size, rgb ? 4 * 420 : 4 * 420);
    // Runs take two words with the pixel value first, so run 7 starts at word 14 and holds 21 + 10
    // = 31.
    if (!rgb) EXPECT_EQ(runs[2 * 7], uint16_t(7 * 3 + 2 * 5));
    EXPECT_EQ(rqx_tell(f), 3);
    rqx_close(f);
  }
}

TEST(UsgsLines, DamagedFilesFailCleanly) {
  Bytes good = hand_made(400, 3, 5);
  // The whole file is 400 * (4 + 9) = 5200 bytes. Cuts from 0 to 5141 end inside the text records
  // as well as the bands. No result is compared here; reading only has to come through.
  for (size_t cut = 0; cut < good.size(); cut += 97) {
    Bytes bad(good.begin(), good.begin() + long(cut));
    rqx_read_all::read_bytes(bad.data(), bad.size());
  }
  // A file shorter than its lines: the lines past the end fail to read.
  TempDir dir;
  Bytes short_file = hand_made(400, 3);
  short_file.resize(short_file.size() - 100);
  write_file(dir.path("s.usgs"), short_file);
  GFILE* f = rqx_open_r(dir.path("s.usgs").c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(400);
  ASSERT_EQ(rqx_seek(f, 2), 0);
  EXPECT_NE(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
}

}  // namespace
