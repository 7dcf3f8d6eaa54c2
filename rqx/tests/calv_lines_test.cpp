// Lines of the maker's format written through the library and read back: every data type
// the writers encode, with and without line records, the stored bytes of the run-length
// and byte-run codings, skipping and seeking.
#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;
using rqxtest::read_file;
using rqxtest::calv_file;
using rqxtest::calv_record;
using rqxtest::cat_bytes;
using rqxtest::le_words;
using rqxtest::set_int;

// Tests image lines by round trip, by stored bytes and by position. Test pixels come from a
// generator that gives the same bytes for the same type, width, line and band, so a reader
// rebuilds what it expects instead of keeping what was written. Some tests write through the
// library and read back in order or by seeking, some compare the bytes behind the 1024-byte header
// with literal ones, and some read files assembled by hand, damaged ones included. A table from
// data type to band count and sample size fixes the plane sizes and the pointer counts of the
// round trips.
struct Shape {
  int bands;
  int sample_bytes;  // 0: packed bilevel words
};

// The default covers types with one band of one byte, type 10 among them: its samples go through
// the byte calls here, while the last test gives it 16-bit ones. A new bilevel or multi-band type
// needs its own case, or write_image would pass too few planes or planes of the wrong size.
Shape shape_of(int type) {
  switch (type) {
    case 1: case 9: return {1, 0};
    case 3: return {1, 2};
    case 25: case 27: case 28: return {3, 1};
    case 67: case 69: return {4, 1};
    default: return {1, 1};
  }
}

// Size of one band, not of a whole pixel row. Bilevel rows round up to whole 16-bit words: width
// 1237 gives (1237 + 15) / 16 = 78 words, or 156 bytes, and width 5 gives 2 bytes.
size_t plane_bytes(int type, int width) {
  Shape s = shape_of(type);
  return s.sample_bytes == 0 ? size_t(width + 15) / 16 * 2 : size_t(width) * s.sample_bytes;
}

// Lines with runs of every length, including ones longer than the codings' limits.
std::vector<unsigned char> test_plane(int type, int width, int line, int band) {
  std::vector<unsigned char> p(plane_bytes(type, width));
  uint32_t seed = uint32_t(line * 7919 + band * 104729 + 17);
  size_t i = 0;
  while (i < p.size()) {
    seed = seed * 1103515245u + 12345u;
    size_t run = (seed >> 16) % (line % 3 == 0 ? 300 : 4) + 1;
    unsigned char v = uint8_t(seed >> 8);
    // The second condition cuts the last run off at the end of the plane.
    for (size_t k = 0; k < run && i < p.size(); ++k) p[i++] = v;
  }
  // The remainder test also guards the index: with a width that is a multiple of 16, words[width /
  // 16] would lie one word past the plane.
  if (shape_of(type).sample_bytes == 0 && width % 16) {
    // Bits past the width are 0 in a stored line.
    uint16_t* words = reinterpret_cast<uint16_t*>(p.data());
    // For width 1237 the remainder is 5: 0xFFFF0000 shifted right by 5 has 0xF800 in its low half,
    // which keeps the five leftmost pixels of word 77 and clears the other eleven bits.
    words[width / 16] &= uint16_t(0xFFFF0000u >> (width % 16));
  }
  return p;
}

int32_t calv_lines_get_int(GFILE* f, int id) {
  // An unlikely start value, so that a call that stores nothing also fails the caller's
  // comparison.
  int32_t v = -12345;
  EXPECT_EQ(rqx_get_hdr_data(f, id, &v), 0) << "id " << id;
  return v;
}

// A failed ASSERT leaves only this helper, not the test that called it, so callers still check the
// open that follows.
void write_image(const std::string& path, int type, int width, int height, bool records) {
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, width), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, height), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, type), 0);
  if (records) {
    ASSERT_EQ(set_int(f, RQX_HDR_LINE_RECORDS, 1), 0);
  }
  for (int y = 0; y < height; ++y) {
    std::vector<std::vector<unsigned char>> planes;
    std::vector<void*> pointers;
    for (int b = 0; b < shape_of(type).bands; ++b) planes.push_back(test_plane(type, width, y, b));
    for (auto& p : planes) pointers.push_back(p.data());
    ASSERT_EQ(rqx_put_multiband_line(f, int(pointers.size()), pointers.data()), 0)
        << "line " << y << std::hex << " status " << last_status();
  }
  rqx_close(f);
  // The outcome of the close is judged by the status it leaves, so an error while finishing the
  // file fails here and not later in a reader.
  ASSERT_EQ(last_status(), 0);
}

// With records false the header field is simply not set; type 10 gets line records even then.
struct CalvLinesRoundTrip {
  int type;
  bool records;
};

class CalvRoundTrip : public ::testing::TestWithParam<CalvLinesRoundTrip> {};

TEST_P(CalvRoundTrip, ReadsBackWhatWasWritten) {
  TempDir dir;
  const CalvLinesRoundTrip c = GetParam();
  // The width is odd and no multiple of 16, so bilevel lines end in a partly used word and byte
  // lines have an odd length. Of the nine lines, 0, 3 and 6 carry the long runs.
  const int width = 1237, height = 9;
  std::string path = dir.path("image.calv");
  write_image(path, c.type, width, height, c.records);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(calv_lines_get_int(f, RQX_HDR_WIDTH), width);
  EXPECT_EQ(calv_lines_get_int(f, RQX_HDR_HEIGHT), height);
  EXPECT_EQ(calv_lines_get_int(f, RQX_HDR_DATA_TYPE), c.type);
  // The condition of the ?: is the whole "or", so type 10 must report 1 although write_image did
  // not set the field for it.
  EXPECT_EQ(calv_lines_get_int(f, RQX_HDR_LINE_RECORDS), c.records || c.type == 10 ? 1 : 0);
  // One set of buffers for all lines, so that a decoder leaving pixels of the line before
  // is caught.
  int bands = shape_of(c.type).bands;
  std::vector<std::vector<unsigned char>> got(size_t(bands), std::vector<unsigned char>(plane_bytes(c.type, width), 0xA5));
  std::vector<void*> pointers;
  for (auto& p : got) pointers.push_back(p.data());
  for (int y = 0; y < height; ++y) {
    ASSERT_EQ(rqx_get_multiband_line(f, bands, pointers.data()), 0) << "line " << y << std::hex << " " << last_status();
    for (int b = 0; b < bands; ++b) ASSERT_EQ(got[size_t(b)], test_plane(c.type, width, y, b)) << "line " << y << " band " << b;
  }
  rqx_close(f);
}

// Type 10 is listed once, as it has line records without asking. The "Records" suffix keeps the
// generated names unique, as in Type1 and Type1Records.
INSTANTIATE_TEST_SUITE_P(
    Types, CalvRoundTrip,
    ::testing::Values(CalvLinesRoundTrip{1, false}, CalvLinesRoundTrip{2, false}, CalvLinesRoundTrip{3, false}, CalvLinesRoundTrip{9, false},
                      CalvLinesRoundTrip{10, false}, CalvLinesRoundTrip{25, false}, CalvLinesRoundTrip{26, false}, CalvLinesRoundTrip{27, false},
                      CalvLinesRoundTrip{28, false}, CalvLinesRoundTrip{29, false}, CalvLinesRoundTrip{67, false}, CalvLinesRoundTrip{69, false},
                      CalvLinesRoundTrip{1, true}, CalvLinesRoundTrip{2, true}, CalvLinesRoundTrip{3, true}, CalvLinesRoundTrip{9, true},
                      CalvLinesRoundTrip{25, true}, CalvLinesRoundTrip{26, true}),
    [](const auto& info) {
      return "Type" + std::to_string(info.param.type) + (info.param.records ? "Records" : "");
    });

TEST(CalvInterleaved, ThreeAndFourBandLinesRoundTrip) {
  TempDir dir;
  for (int type : {25, 27, 28, 67, 69}) {
    SCOPED_TRACE(type);
    const int width = 301, height = 4, bands = shape_of(type).bands;
    std::string path = dir.path("inlv.calv");
    GFILE* f = rqx_open_w(path.c_str());
    ASSERT_NE(f, nullptr);
    set_int(f, RQX_HDR_WIDTH, width);
    set_int(f, RQX_HDR_HEIGHT, height);
    set_int(f, RQX_HDR_DATA_TYPE, type);
    std::vector<std::vector<unsigned char>> lines;
    for (int y = 0; y < height; ++y) {
      std::vector<unsigned char> line(size_t(width) * bands);
      for (int b = 0; b < bands; ++b) {
        auto p = test_plane(type, width, y, b);
        // Every type in the loop has one-byte samples, so x indexes the plane directly. With three
        // bands, pixel 2 of band 1 goes to 2 * 3 + 1 = 7.
        for (int x = 0; x < width; ++x) line[size_t(x) * bands + b] = p[size_t(x)];
      }
      ASSERT_EQ(rqx_put_interleaved_line(f, line.data()), 0);
      lines.push_back(line);
    }
    rqx_close(f);
    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < height; ++y) {
      // The buffer has room for four bands and 8 bytes more whatever the type; it is cut to width
      // * bands before the comparison.
      std::vector<unsigned char> got(size_t(width) * 4 + 8);
      ASSERT_EQ(rqx_get_interleaved_line(f, got.data()), 0);
      got.resize(size_t(width) * bands);
      EXPECT_EQ(got, lines[size_t(y)]) << "line " << y;
    }
    rqx_close(f);
  }
}

// ---- Stored bytes -------------------------------------------------------------------------

// The bytes after the 1024-byte header of a one-line image.
std::vector<unsigned char> stored_line(int type, int width, const std::vector<unsigned char>& plane,
                                       int bits = 0, bool records = false) {
  TempDir dir;
  std::string path = dir.path("one.calv");
  GFILE* f = rqx_open_w(path.c_str());
  // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
  EXPECT_NE(f, nullptr);
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, 1);
  set_int(f, RQX_HDR_DATA_TYPE, type);
  // A zero leaves the field unset, so the library's own default applies.
  if (bits) set_int(f, RQX_HDR_BITS, bits);
  if (records) set_int(f, RQX_HDR_LINE_RECORDS, 1);
  // The plane is const; the copy gives the call a writable buffer.
  std::vector<unsigned char> copy = plane;
  EXPECT_EQ(rqx_put_line(f, copy.data()), 0) << std::hex << last_status();
  rqx_close(f);
  std::vector<unsigned char> bytes = read_file(path);
  EXPECT_GE(bytes.size(), 1024u);
  return std::vector<unsigned char>(bytes.begin() + 1024, bytes.end());
}

std::vector<unsigned char> packed(int width, bool on) {
  std::vector<unsigned char> p(size_t(width + 15) / 16 * 2, 0);
  uint16_t* w = reinterpret_cast<uint16_t*>(p.data());
  // The leftmost pixel is the top bit of its word: width 5 gives 0xF800. With on false the loop
  // never starts and the words stay 0.
  for (int x = 0; on && x < width; ++x) w[x / 16] |= uint16_t(0x8000u >> (x % 16));
  return p;
}

struct Golden {
  const char* name;
  int type;
  int width;
  std::vector<unsigned char> plane;
  int bits;
  // When true, four words come before the data: 0x5900, the number of words after this one, the
  // line number from 1 and the first pixel. Three one-byte pixels and a pad byte make two words,
  // so the count is 2 + 2 = 4; two value pairs of type 10 give 2 + 4 = 6.
  bool records;
  std::vector<unsigned char> stored;
};

class CalvStoredBytes : public ::testing::TestWithParam<Golden> {};

TEST_P(CalvStoredBytes, MatchTheCoding) {
  const Golden& g = GetParam();
  EXPECT_EQ(stored_line(g.type, g.width, g.plane, g.bits, g.records), g.stored);
}

std::vector<unsigned char> repeat(size_t n, unsigned char v) { return std::vector<unsigned char>(n, v); }

// Planes for type 26, whose expected words pack count and value together when the count fits. With
// 4 bits, 100 pixels of value 3 give 100 * 16 + 3 = 0x0643, but 5000 passes the 12 bits left and
// takes a value word and a count word. With 8 bits, 200 pixels of 7 give 0xC807, while 300 passes
// 255 and again takes two words.
std::vector<unsigned char> runs26(size_t n, unsigned char v) { return repeat(n, v); }

// In type 29 a leading byte n of 0x80 or more repeats the next byte 256 - n times: 0x80, 0x80 and
// 0xD4 give 128 + 128 + 44 = 300, and 0x01 announces one literal byte. Type 9 alternates off and
// on runs, starting with off, so an all-on line begins with a zero run. Runs stop at 32767; a zero
// run of the other colour joins the pieces, as in 32767 + 32767 + 4466 = 70000. Type 10 just
// repeats the value: 32767 + 7233 = 40000.
INSTANTIATE_TEST_SUITE_P(
    Codings, CalvStoredBytes,
    ::testing::Values(
        Golden{"ByteRun300Equal", 29, 300, repeat(300, 9), 0, false, {0x80, 9, 0x80, 9, 0xD4, 9}},
        Golden{"ByteRunRunThenLiteral", 29, 5, {4, 4, 4, 4, 1}, 0, false, {0xFC, 4, 0x01, 1}},
        Golden{"Bilevel9AllOff", 9, 5, packed(5, false), 0, false, le_words({5})},
        Golden{"Bilevel9AllOn", 9, 5, packed(5, true), 0, false, le_words({0, 5, 0})},
        Golden{"Bilevel9Long", 9, 70000, packed(70000, false), 0, false, le_words({32767, 0, 32767, 0, 4466})},
        // Type 10 lines always go as line records.
        Golden{"Grey10Long", 10, 40000, repeat(40000, 6), 0, false, le_words({0x5900, 6, 1, 0, 6, 32767, 6, 7233})},
        Golden{"Packed26Wide", 26, 5000, runs26(5000, 3), 4, false, le_words({3, 5000})},
        Golden{"Packed26Short", 26, 100, runs26(100, 3), 4, false, le_words({0x0643})},
        Golden{"Packed26Byte", 26, 300, runs26(300, 7), 8, false, le_words({7, 300})},
        Golden{"Packed26ByteShort", 26, 200, runs26(200, 7), 8, false, le_words({0xC807})},
        Golden{"Uncompressed2RecordPad", 2, 3, {1, 2, 3}, 0, true, {0x00, 0x59, 4, 0, 1, 0, 0, 0, 1, 2, 3, 0}},
        Golden{"Uncompressed2NoPad", 2, 3, {1, 2, 3}, 0, false, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// The instantiated tests run under the prefix Codings/, so this plain test forms a suite of its
// own despite the shared name.
TEST(CalvStoredBytes, ColourRunsAndValuePairs) {
  std::vector<unsigned char> r = {10, 10}, g = {20, 20}, b = {30, 30};
  TempDir dir;
  std::string path = dir.path("rgb.calv");
  GFILE* f = rqx_open_w(path.c_str());
  set_int(f, RQX_HDR_WIDTH, 2);
  set_int(f, RQX_HDR_HEIGHT, 1);
  set_int(f, RQX_HDR_DATA_TYPE, 25);
  ASSERT_EQ(rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 0);
  rqx_close(f);
  auto bytes = read_file(path);
  // A colour run is stored as blue, green, red and then its length, here 2, the reverse of the
  // argument order.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 1024, bytes.end()), (std::vector<unsigned char>{30, 20, 10, 2}));
  // Type 10 always has line records: head, then (7, 3), (9, 2).
  EXPECT_EQ(stored_line(10, 5, {7, 7, 7, 9, 9}),
            (std::vector<unsigned char>{0x00, 0x59, 6, 0, 1, 0, 0, 0, 7, 0, 3, 0, 9, 0, 2, 0}));
}

// ---- Reading hand-made data ----------------------------------------------------------------

GFILE* calv_lines_open_bytes(TempDir& dir, const std::vector<unsigned char>& bytes) {
  // The name is fixed, so a second call with the same directory replaces the file; callers close
  // the first handle before that. The caller checks the returned handle for null and closes it.
  std::string path = dir.path("in.calv");
  rqxtest::write_file(path, bytes);
  return rqx_open_r(path.c_str());
}

TEST(CalvLineRecords, UncoveredPixelsAndLinesReadAsZero) {
  TempDir dir;
  // Line 0 has no record; line 1 a record from pixel 10; line numbers count from 1.
  GFILE* f = calv_lines_open_bytes(dir, calv_file(2, 16, 3, true, cat_bytes({calv_record(2, 10, {1, 2, 3}), calv_record(3, 0, {5})})));
  ASSERT_NE(f, nullptr);
  // The 0xEE fill shows that the zeros expected below were written by the read and were not there
  // before.
  std::vector<unsigned char> line(16, 0xEE);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, std::vector<unsigned char>(16, 0));
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  std::vector<unsigned char> want(16, 0);
  want[10] = 1, want[11] = 2, want[12] = 3;
  EXPECT_EQ(line, want);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 5);
  rqx_close(f);
}

TEST(CalvLineRecords, InterleavedRecordsFillTheirPixelsOfEachPlane) {
  TempDir dir;
  // The record starts at pixel 1 and its six bytes are two whole pixels, (1, 2, 3) and (4, 5, 6),
  // so pixels 0 and 3 stay uncovered in each plane.
  GFILE* f = calv_lines_open_bytes(dir, calv_file(28, 4, 1, true, calv_record(1, 1, {1, 2, 3, 4, 5, 6})));
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> r(4, 0xEE), g(4, 0xEE), b(4, 0xEE);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(r, (std::vector<unsigned char>{0, 1, 4, 0}));
  EXPECT_EQ(b, (std::vector<unsigned char>{0, 3, 6, 0}));
  rqx_close(f);
}

TEST(CalvLineRecords, ZeroBasedLineNumbersAreRecognised) {
  TempDir dir;
  GFILE* f = calv_lines_open_bytes(dir, calv_file(2, 2, 2, true, cat_bytes({calv_record(0, 0, {1, 1}), calv_record(1, 0, {2, 2})})));
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> line(2);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 1);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 2);
  rqx_close(f);
}

TEST(CalvLineRecords, RecordsPastTheLineAreShortNotOverruns) {
  TempDir dir;
  // First pixel beyond the width, and a record longer than the line.
  for (auto data : {calv_record(1, 60000, {1, 2}), calv_record(1, 0, repeat(40, 7))}) {
    GFILE* f = calv_lines_open_bytes(dir, calv_file(2, 8, 1, true, data));
    ASSERT_NE(f, nullptr);
    // The buffer is exactly one line long, so copying the 40-byte record unchecked would run past
    // it.
    std::vector<unsigned char> line(8);
    EXPECT_NE(rqx_get_line(f, line.data()), 0);
    EXPECT_EQ(last_status(), RQX_READ_FAILED);
    rqx_close(f);
  }
}

TEST(CalvRuns, PairsPassingTheWidth) {
  TempDir dir;
  // Without records the line fails; with records it is read with a warning.
  GFILE* f = calv_lines_open_bytes(dir, calv_file(10, 5, 1, false, le_words({7, 8})));
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> line(8);
  EXPECT_NE(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
  f = calv_lines_open_bytes(dir, calv_file(10, 5, 1, true, calv_record(1, 0, le_words({7, 8}))));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_get_line(f, line.data()), 0);
  rqx_close(f);
}

TEST(CalvRead, OddWidthRgbPadBytes) {
  TempDir dir;
  // Three pixels of three bytes make 9, and a pad byte brings each stored line to 10. If the pad
  // were not skipped, the second line would start with 0 instead of 11.
  std::vector<unsigned char> padded = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0};
  GFILE* f = calv_lines_open_bytes(dir, calv_file(28, 3, 2, false, padded));
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> line(12);
  ASSERT_EQ(rqx_get_interleaved_line(f, line.data()), 0);
  ASSERT_EQ(rqx_get_interleaved_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 11);
  EXPECT_EQ(line[8], 19);
  rqx_close(f);
}

TEST(CalvRead, FourBandImageWithOneBufferGivesBandZero) {
  TempDir dir;
  // Two pixels of four bytes each; band 0 is the first byte of each, hence 1 and 5.
  GFILE* f = calv_lines_open_bytes(dir, calv_file(69, 2, 1, false, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> line(2);
  void* planes[1] = {line.data()};
  ASSERT_EQ(rqx_get_multiband_line(f, 1, planes), 0);
  EXPECT_EQ(line, (std::vector<unsigned char>{1, 5}));
  rqx_close(f);
}

TEST(CalvRead, GreyThroughTheColourTableWithThreeBuffers) {
  TempDir dir;
  std::string path = dir.path("pal.calv");
  GFILE* f = rqx_open_w(path.c_str());
  set_int(f, RQX_HDR_WIDTH, 2);
  set_int(f, RQX_HDR_HEIGHT, 1);
  set_int(f, RQX_HDR_DATA_TYPE, 2);
  set_int(f, RQX_HDR_VLT_TYPE, 2);
  set_int(f, RQX_HDR_VLT_ENTRIES, 2);
  // Each entry is an index followed by red, green and blue, with the 8-bit level in the high byte;
  // reading gives back 40 for 40 << 8. The pixels 1, 0 run against the table order, so a read that
  // ignored the index would fail.
  GVLT vlt[2] = {{0, 10 << 8, 20 << 8, 30 << 8}, {1, 40 << 8, 50 << 8, 60 << 8}};
  rqx_put_vlt(f, vlt);
  std::vector<unsigned char> line = {1, 0};
  ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> r(2), g(2), b(2);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(r, (std::vector<unsigned char>{40, 10}));
  EXPECT_EQ(g, (std::vector<unsigned char>{50, 20}));
  EXPECT_EQ(b, (std::vector<unsigned char>{60, 30}));
  rqx_close(f);
}

TEST(CalvRead, BadBufferCount) {
  TempDir dir;
  GFILE* f = calv_lines_open_bytes(dir, calv_file(2, 2, 1, false, {1, 2}));
  ASSERT_NE(f, nullptr);
  unsigned char a[2], b[2];
  void* planes[2] = {a, b};
  // Two buffers fit neither the single band nor the three planes of a colour-table read, so the
  // call must refuse.
  EXPECT_NE(rqx_get_multiband_line(f, 2, planes), 0);
  EXPECT_EQ(last_status(), 0x0C2A8146);
  rqx_close(f);
}

// ---- Positioning --------------------------------------------------------------------------

class CalvSeek : public ::testing::TestWithParam<CalvLinesRoundTrip> {};

// Lines reached by seeking, forwards and back, and by skipping, are the lines written:
// the file position follows the line, whatever the coding.
TEST_P(CalvSeek, ReachesTheLineWrittenThere) {
  TempDir dir;
  const CalvLinesRoundTrip c = GetParam();
  const int width = 333, height = 12;
  std::string path = dir.path("seek.calv");
  write_image(path, c.type, width, height, c.records);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  int bands = shape_of(c.type).bands;
  // The same seeks run twice on one handle, first without and then with the index that randomize
  // sets up.
  for (bool indexed : {false, true}) {
    if (indexed) {
      ASSERT_EQ(f->randomize(f), 0);
    }
    // The order mixes steps forwards and back and includes both the first line, 0, and the last,
    // 11.
    for (int y : {7, 2, 11, 3, 0, 5}) {
      ASSERT_EQ(rqx_seek(f, y), 0);
      std::vector<std::vector<unsigned char>> got(size_t(bands), std::vector<unsigned char>(plane_bytes(c.type, width)));
      std::vector<void*> pointers;
      for (auto& p : got) pointers.push_back(p.data());
      ASSERT_EQ(rqx_get_multiband_line(f, bands, pointers.data()), 0) << y;
      EXPECT_EQ(got[0], test_plane(c.type, width, y, 0)) << "line " << y << (indexed ? " indexed" : "");
    }
  }
  ASSERT_EQ(rqx_seek(f, 1), 0);
  ASSERT_EQ(rqx_skip(f, 3), 0);
  std::vector<unsigned char> got(plane_bytes(c.type, width) * size_t(bands));
  std::vector<void*> pointers;
  // Here the bands lie one after another in a single buffer, so band b starts b planes in.
  for (int b = 0; b < bands; ++b) pointers.push_back(got.data() + plane_bytes(c.type, width) * size_t(b));
  ASSERT_EQ(rqx_get_multiband_line(f, bands, pointers.data()), 0);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(plane_bytes(c.type, width)), test_plane(c.type, width, 4, 0).begin()));
  // Valid lines are 0 to height - 1, so the height itself is the first position refused.
  EXPECT_NE(rqx_seek(f, height), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(Types, CalvSeek,
                         ::testing::Values(CalvLinesRoundTrip{1, false}, CalvLinesRoundTrip{2, false}, CalvLinesRoundTrip{9, false},
                                           CalvLinesRoundTrip{10, false}, CalvLinesRoundTrip{25, false}, CalvLinesRoundTrip{26, false},
                                           CalvLinesRoundTrip{27, false}, CalvLinesRoundTrip{28, false}, CalvLinesRoundTrip{29, false},
                                           CalvLinesRoundTrip{2, true}, CalvLinesRoundTrip{9, true}),
                         [](const auto& info) {
                           return "Type" + std::to_string(info.param.type) + (info.param.records ? "Records" : "");
                         });

TEST(CalvSeek, SkippingABilevelLineEndingInAnOffRunKeepsTheNextLine) {
  TempDir dir;
  // Line 0 is one off run; line 1 starts with a zero off run that must stay its own.
  GFILE* f = calv_lines_open_bytes(dir, calv_file(9, 5, 2, false, le_words({5, 0, 5, 0})));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_seek(f, 1), 0);
  std::vector<unsigned char> line(2);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  // The mask looks at the five pixels of the line only, which are the top bits of the word.
  EXPECT_EQ(plat_get_le16(line.data()) & 0xF800, 0xF800);
  rqx_close(f);
}

}  // namespace

namespace {

TEST(CalvSixteenBit, LinesOfTypes3And10RoundTrip) {
  TempDir dir;
  for (int type : {3, 10}) {
    SCOPED_TRACE(type);
    std::string path = dir.path("sixteen.calv");
    GFILE* f = rqx_open_w(path.c_str());
    ASSERT_NE(f, nullptr);
    set_int(f, RQX_HDR_WIDTH, 5);
    set_int(f, RQX_HDR_HEIGHT, 2);
    set_int(f, RQX_HDR_DATA_TYPE, type);
    // Values above 255 and above 32767 show that samples keep all 16 bits and are not taken as
    // signed.
    std::vector<uint16_t> lines[2] = {{1, 1, 40000, 40000, 7}, {65535, 0, 0, 0, 300}};
    for (auto& line : lines) ASSERT_EQ(rqx_put_line16(f, line.data()), 0) << std::hex << last_status();
    rqx_close(f);
    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    for (auto& line : lines) {
      std::vector<uint16_t> got(5, 0xABCD);
      ASSERT_EQ(rqx_get_line16(f, got.data()), 0) << std::hex << last_status();
      EXPECT_EQ(got, line);
    }
    rqx_close(f);
  }
}

}  // namespace
