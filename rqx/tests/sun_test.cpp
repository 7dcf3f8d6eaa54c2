// Sun raster files: lines written and read back for each data type the module writes, the
// pixel byte order of both RGB types, run-length data of every depth (runs carried across
// lines, also after a seek), the bilevel polarity other readers see, the data length word,
// header data, and headers that are refused.

#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// Values of the image type word, the sixth of the header, at byte 20.
enum { STANDARD = 1, RLE = 2, RGB_ORDER = 3 };

// A header made by hand, big-endian unless asked otherwise.
struct SunHeader {
  // The defaults make a valid 1 x 1 file of depth 8 without a map. The tests leave length at 0
  // even when data follows, so the reader must get the size of the data from elsewhere than this
  // word.
  uint32_t width = 1, height = 1, depth = 8, length = 0, type = STANDARD, map_type = 0, map_length = 0;
  // Applies to all eight words, the magic number included, which is how a reader can tell the
  // order.
  bool little_endian = false;
};

// Writes the eight words as 32 bytes. In big-endian order the shifts run 24, 16, 8, 0, so a width
// of 3 becomes 0 0 0 3; in little-endian order they run 0, 8, 16, 24 and give 3 0 0 0.
Bytes sun_header_bytes(const SunHeader& h) {
  const uint32_t words[8] = {0x59A66A95, h.width, h.height, h.depth, h.length, h.type, h.map_type, h.map_length};
  Bytes b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (h.little_endian ? 8 * i : 24 - 8 * i)));
  return b;
}

// Joins header, map and pixel data without adding anything, so a case has to list its own pad
// byte, as in {1, 2, 3, 0} for a line three pixels wide.
Bytes sun_file(const SunHeader& h, const Bytes& map, const Bytes& data) { return cat_bytes({sun_header_bytes(h), map, data}); }

// Reads a header word from file bytes: depth is at 12, data length at 16, type at 20, map type at
// 24 and map length at 28. The caller makes sure that four bytes exist at the offset. The casts
// keep a byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t be32_at(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Shared base of the tests here. Googletest builds a new fixture for each test, so each has its
// own tmp, and the file names need to be unique only within one test.
class SunFile : public testing::Test {
 protected:
  TempDir tmp;

  std::string make(const std::string& leaf, const Bytes& bytes) {
    std::string name = tmp.path(leaf);
    write_file(name, bytes);
    return name;
  }

  // Takes the data type before the size, while create_image wants it last. All three are ints, so
  // a mix-up would compile without a word.
  static GFILE* create(const std::string& name, int type, int width, int height) {
    return rqxtest::create_image(name, RQX_STD_SUN, width, height, type);
  }
};

// Bilevel line of `width` pixels from a pixel function, packed as the library holds it.
template <typename Pixel>
std::vector<uint16_t> bilevel_line(int width, Pixel on) {
  // Rounds up to whole 16-bit words: a width of 20 takes two. Bits past the width stay 0, which is
  // also what the comparisons expect from the library.
  std::vector<uint16_t> words((width + 15) / 16, 0);
  // The leftmost pixel is the highest bit of its word: pixel 0 sets 0x8000 in word 0, pixel 17
  // sets 0x4000 in word 1.
  for (int x = 0; x < width; ++x)
    if (on(x)) words[x / 16] |= uint16_t(0x8000u >> (x % 16));
  return words;
}

// ---- Round trips -------------------------------------------------------------------------

struct SunRoundTripCase {
  int data_type;
  int width;
};

class SunRoundTrip : public SunFile, public testing::WithParamInterface<SunRoundTripCase> {};

// Writes five lines, keeps a copy of each, then reopens the file and compares. The types take
// different routes: bilevel lines go in as packed words, RGB lines as three planes, the rest as
// bytes.
TEST_P(SunRoundTrip, LinesReadBackUnchanged) {
  const SunRoundTripCase c = GetParam();
  const int height = 5;
  std::string name = tmp.path("round.ras");
  bool bilevel = c.data_type == RQX_DT_BILEVEL || c.data_type == RQX_DT_BILEVEL_RLE;
  bool rgb = c.data_type == RQX_DT_RGB;
  std::vector<std::vector<unsigned char>> lines;
  GFILE* f = create(name, c.data_type, c.width, height);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < height; ++y) {
    std::vector<unsigned char> line;
    if (bilevel) {
      // Long runs of each colour, a run across the 0x80 byte, single pixels.
      auto words = bilevel_line(c.width, [y](int x) { return y == 0 ? true : y == 1 ? false : (x / (y + 7)) % 3 == 0; });
      // Copies the words as they lie in memory, so bilevel lines can be kept and compared as bytes
      // like the others.
      line.assign(reinterpret_cast<unsigned char*>(words.data()),
                  reinterpret_cast<unsigned char*>(words.data() + words.size()));
      ASSERT_EQ(rqx_put_line(f, line.data()), 0);
    } else {
      // An RGB line is held as three planes one after the other, red from 0, green from width and
      // blue from 2 * width, hence three times the width.
      size_t n = size_t(c.width) * (rgb ? 3 : 1);
      for (size_t i = 0; i < n; ++i) line.push_back(uint8_t(y == 2 ? 0x80 : (i * 37 + y * 11) & 0xFF));
      if (rgb) {
        ASSERT_EQ(rqx_put_rgb_line(f, line.data(), line.data() + c.width, line.data() + 2 * c.width), 0);
      } else {
        ASSERT_EQ(rqx_put_line(f, line.data()), 0);
      }
    }
    lines.push_back(line);
  }
  // The file has to be closed before it is opened for reading, since the header's data length is
  // only filled in at close.
  rqx_close(f);

  GFILE* r = rqx_open_r(name.c_str());
  ASSERT_NE(r, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(r, RQX_HDR_WIDTH), c.width);
  EXPECT_EQ(get_int(r, RQX_HDR_HEIGHT), height);
  for (int y = 0; y < height; ++y) {
    // Four bytes more than the line needs, so a read that stores a little past the width stays in
    // the buffer; they are cut off again before comparing.
    std::vector<unsigned char> got(lines[y].size() + 4, 0);
    if (rgb) {
      ASSERT_EQ(rqx_get_rgb_line(r, got.data(), got.data() + c.width, got.data() + 2 * c.width), 0);
    } else {
      ASSERT_EQ(rqx_get_line(r, got.data()), 0) << std::hex << last_status();
    }
    got.resize(lines[y].size());
    EXPECT_EQ(got, lines[y]) << "line " << y;
  }
  rqx_close(r);
}

// The widths are picked for their row ends. 20 bilevel pixels leave part of the second word
// unused, 7 bytes and 5 RGB pixels (15 bytes) make odd rows that need a pad byte, and 300 bytes
// and 6 RGB pixels (18 bytes) make even ones. 4100 bilevel pixels fill over 512 bytes, more than
// one run can hold.
INSTANTIATE_TEST_SUITE_P(Sun, SunRoundTrip,
                         testing::Values(SunRoundTripCase{RQX_DT_BILEVEL, 20}, SunRoundTripCase{RQX_DT_BILEVEL_RLE, 20},
                                         SunRoundTripCase{RQX_DT_BILEVEL_RLE, 4100}, SunRoundTripCase{RQX_DT_BYTE, 7},
                                         SunRoundTripCase{RQX_DT_BYTE, 300}, SunRoundTripCase{RQX_DT_RGB, 5},
                                         SunRoundTripCase{RQX_DT_RGB, 6}));

// ---- Bytes in the file ---------------------------------------------------------------------

TEST_F(SunFile, StandardRgbIsStoredBlueGreenRedWithAPadByteAfterOddLines) {
  std::string name = tmp.path("rgb.ras");
  GFILE* f = create(name, RQX_DT_RGB, 1, 1);
  ASSERT_NE(f, nullptr);
  unsigned char r = 10, g = 20, b = 30;
  ASSERT_EQ(rqx_put_rgb_line(f, &r, &g, &b), 0);
  rqx_close(f);
  Bytes bytes = read_file(name);
  // 32 header bytes, three colour bytes and one pad byte. This is an ASSERT because the checks
  // below index into the bytes.
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(be32_at(bytes, 12), 24u);
  EXPECT_EQ(be32_at(bytes, 20), uint32_t(STANDARD));
  EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.end()), (Bytes{30, 20, 10, 0}));
  // The length counts the pad byte: 3 + 1 = 4.
  EXPECT_EQ(be32_at(bytes, 16), 4u) << "data length written at close";
}

// A bilevel file of the library stores black as 1 in both forms, as other readers take it;
// the run-length form writes 300 equal bytes as 0x80 0xFF v, 0x80 0x2B v.
TEST_F(SunFile, BilevelBlackIsStoredAsSetBitsInBothForms) {
  for (int type : {RQX_DT_BILEVEL, RQX_DT_BILEVEL_RLE}) {
    std::string name = tmp.path("bw" + std::to_string(type) + ".ras");
    // 2400 pixels are 300 bytes, an even row without padding and longer than the 256 bytes a
    // single run can cover.
    GFILE* f = create(name, type, 2400, 1);
    ASSERT_NE(f, nullptr);
    auto words = bilevel_line(2400, [](int) { return true; });
    ASSERT_EQ(rqx_put_line(f, words.data()), 0);
    rqx_close(f);
    Bytes bytes = read_file(name);
    Bytes data(bytes.begin() + 32, bytes.end());
    if (type == RQX_DT_BILEVEL_RLE) {
      EXPECT_EQ(be32_at(bytes, 20), uint32_t(RLE));
      // The count byte is one less than the number of repeats: 0xFF gives 256 bytes and 0x2B (43)
      // gives 44, together 300.
      EXPECT_EQ(data, (Bytes{0x80, 0xFF, 0xFF, 0x80, 0x2B, 0xFF}));
    } else {
      EXPECT_EQ(data, Bytes(300, 0xFF));
    }
  }
}

// ---- Reading hand-made files ----------------------------------------------------------------

struct SunReadCase {
  const char* what;
  SunHeader header;
  // The map is stored plane by plane, all reds, then greens, then blues. With {1, 2, 3, 4, 5, 6}
  // entry 0 is (1, 3, 5) and entry 1 is (2, 4, 6), so pixels 1, 0 read as red 2, 1, green 4, 3 and
  // blue 6, 5.
  Bytes map;
  // Pixel data as in the file, padding included. In the 8-bit run-length case 0x80 2 7 gives three
  // 7s, 0x80 0 stands for one plain 0x80, then come a 9 and the pad byte: five pixels in a
  // six-byte row.
  Bytes data;
  int data_type;
  // Set bits in memory mean black. In the standard 1-bit case the second word 0xFFFF keeps only
  // its top 4 bits, as 20 - 16 = 4 pixels remain, and 0xF000 lies in memory as 00 F0. Where the
  // map makes entry 1 white, the file bytes F0 0F are inverted to the word 0x0FF0.
  std::vector<Bytes> planes;  // line 0: one entry per plane (bilevel: the packed words' bytes)
};

class SunRead : public SunFile, public testing::WithParamInterface<SunReadCase> {};

TEST_P(SunRead, PixelsAsOtherReadersSeeThem) {
  const SunReadCase& c = GetParam();
  std::string name = make("in.ras", sun_file(c.header, c.map, c.data));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr) << c.what << std::hex << " status " << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.data_type) << c.what;
  size_t n = c.planes[0].size();
  // Filled with 0xEE so that a byte the reader never stores fails the comparison and does not pass
  // for a 0.
  std::vector<Bytes> got(c.planes.size(), Bytes(n + 4, 0xEE));
  // The number of expected planes picks the call, not the data type: the 8-bit file with a colour
  // map reports the same type as a plain one, yet is read as three planes.
  if (c.planes.size() == 3) {
    ASSERT_EQ(rqx_get_rgb_line(f, got[0].data(), got[1].data(), got[2].data()), 0) << c.what;
  } else {
    ASSERT_EQ(rqx_get_line(f, got[0].data()), 0) << c.what;
  }
  for (size_t p = 0; p < got.size(); ++p) {
    got[p].resize(n);
    EXPECT_EQ(got[p], c.planes[p]) << c.what << " plane " << p;
  }
  rqx_close(f);
}

// Depth and type come before height here, and height defaults to a single line. The order differs
// from sized() below, and all of them are plain integers.
SunHeader hdr(uint32_t width, uint32_t depth, uint32_t type, uint32_t height = 1) {
  SunHeader h;
  h.width = width, h.height = height, h.depth = depth, h.type = type;
  return h;
}

SunHeader little(SunHeader h) {
  h.little_endian = true;
  return h;
}

// The header counts the map in bytes, three for each entry: 2 entries give a length of 6.
SunHeader with_map(SunHeader h, uint32_t entries) {
  h.map_type = 1, h.map_length = 3 * entries;
  return h;
}

// Packed words as bytes in memory (little-endian host): 0xF000 0x0000 -> 00 F0 00 00.
INSTANTIATE_TEST_SUITE_P(
    Sun, SunRead,
    testing::Values(
        SunReadCase{"standard 24-bit is blue, green, red", hdr(1, 24, STANDARD), {}, {30, 20, 10, 0}, 27,
                 {{10}, {20}, {30}}},
        SunReadCase{"RGB type 24-bit is red, green, blue", hdr(1, 24, RGB_ORDER), {}, {10, 20, 30, 0}, 27,
                 {{10}, {20}, {30}}},
        SunReadCase{"standard 32-bit has its pad byte first", hdr(1, 32, STANDARD), {}, {99, 30, 20, 10}, 27,
                 {{10}, {20}, {30}}},
        SunReadCase{"RGB type 32-bit has its pad byte first", hdr(1, 32, RGB_ORDER), {}, {99, 10, 20, 30}, 27,
                 {{10}, {20}, {30}}},
        SunReadCase{"little-endian header", little(hdr(3, 8, STANDARD)), {}, {1, 2, 3, 0}, 2, {{1, 2, 3}}},
        SunReadCase{"run-length 8-bit", hdr(5, 8, RLE), {}, {0x80, 0x02, 7, 0x80, 0x00, 9, 0}, 2,
                 {{7, 7, 7, 0x80, 9}}},
        SunReadCase{"run-length 24-bit", hdr(2, 24, RLE), {}, {0x80, 0x05, 4}, 27, {{4, 4}, {4, 4}, {4, 4}}},
        SunReadCase{"run-length 1-bit: 0x80 5 0 is six zero bytes", hdr(20, 1, RLE), {}, {0x80, 0x05, 0x00}, 9,
                 {{0, 0, 0, 0}}},
        SunReadCase{"run-length 1-bit: set bits are black", hdr(20, 1, RLE), {}, {0xF0, 0x00, 0xFF, 0xFF}, 9,
                 {{0x00, 0xF0, 0x00, 0xF0}}},
        SunReadCase{"standard 1-bit: set bits are black, bits past the width cleared", hdr(20, 1, STANDARD), {},
                 {0x80, 0x01, 0xFF, 0xFF}, 9, {{0x01, 0x80, 0x00, 0xF0}}},
        SunReadCase{"1-bit with a map whose entry 1 is white: set bits are white",
                 with_map(hdr(16, 1, STANDARD), 2), {0, 255, 0, 255, 0, 255}, {0xF0, 0x0F}, 9,
                 {{0xF0, 0x0F}}},
        SunReadCase{"8-bit with a colour map expands through it", with_map(hdr(2, 8, STANDARD), 2),
                 {1, 2, 3, 4, 5, 6}, {1, 0}, 2, {{2, 1}, {4, 3}, {6, 5}}}));

// The map must also be available as a table. Its bytes are regrouped from planes into entries and
// moved to the high byte of each colour, so entry 1 holds 2, 4 and 6, each shifted left by 8.
TEST_F(SunFile, ColourMapIsTheColourTable) {
  Bytes map = {1, 2, 3, 4, 5, 6};
  std::string name = make("map.ras", sun_file(with_map(hdr(2, 8, STANDARD), 2), map, {0, 1}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 2);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), 2);
  // Holds 256 entries although the map has two, so the call has a full-size table to fill.
  std::vector<GVLT> vlt(256);
  ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
  EXPECT_EQ(vlt[1].red, 2 << 8);
  EXPECT_EQ(vlt[1].green, 4 << 8);
  EXPECT_EQ(vlt[1].blue, 6 << 8);
  rqx_close(f);
}

// A run that passes the end of a line goes on at the start of the next; a seek back to a
// line that begins inside a run restores it.
TEST_F(SunFile, RunsCarriedAcrossLinesSurviveSeeks) {
  // Three 8-bit lines of width 4: 1 2 5 5 | 5 5 5 5 | 5 5 9 8, the run of eight 5s starting
  // in line 0.
  Bytes data = {1, 2, 0x80, 0x07, 5, 9, 8};
  std::string name = make("carry.ras", sun_file(hdr(4, 8, RLE, 3), {}, data));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  const Bytes want[3] = {{1, 2, 5, 5}, {5, 5, 5, 5}, {5, 5, 9, 8}};
  Bytes line(4);
  for (int y : {2, 1, 0, 2, 1}) {
    ASSERT_EQ(rqx_seek(f, y), 0) << y;
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << y;
    EXPECT_EQ(line, want[y]) << "line " << y;
  }
  rqx_close(f);
}

TEST_F(SunFile, SeekReadsForwardOnceThenJumps) {
  const int height = 12;
  Bytes data;
  // Line y holds the bytes y and y + 100, so a wrong line is recognised by its content. Rows are
  // two bytes and need no padding.
  for (int y = 0; y < height; ++y) data.insert(data.end(), {uint8_t(y), uint8_t(y + 100)});
  std::string name = make("seek.ras", sun_file(hdr(2, 8, STANDARD, height), {}, data));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(2);
  // A long step forward, one back, another forward to the last line, and a return to the first.
  // Only the pixels are checked, not how the seek gets there.
  for (int y : {10, 3, 11, 0}) {
    ASSERT_EQ(rqx_seek(f, y), 0);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0);
    EXPECT_EQ(line, (Bytes{uint8_t(y), uint8_t(y + 100)}));
  }
  rqx_close(f);
}

// ---- Run-length lines -----------------------------------------------------------------------

// Bilevel run-length lines in and out: off and on runs, beginning and ending with an off run.
TEST_F(SunFile, BilevelRunLengthLinesWriteAndReadBack) {
  std::string name = tmp.path("runs.ras");
  GFILE* f = create(name, RQX_DT_BILEVEL_RLE, 40, 2);
  ASSERT_NE(f, nullptr);
  // Bilevel runs are bare counts that alternate in colour, starting with off: 3 off, 10 on, 27
  // off. They must add up to the width, here 40.
  std::vector<uint16_t> runs = {3, 10, 27};
  // The size is given in bytes, not in runs: three 16-bit counts are 6.
  ASSERT_EQ(rqx_put_rle_line(f, runs.data(), int(runs.size() * 2)), 0);
  std::vector<uint16_t> white = {40};
  ASSERT_EQ(rqx_put_rle_line(f, white.data(), 2), 0);
  rqx_close(f);

  GFILE* r = rqx_open_r(name.c_str());
  ASSERT_NE(r, nullptr);
  std::vector<uint16_t> got(16, 0xEEEE);
  int size = 2;  // too small: the line is refused, the size needed comes back, the line stays
  EXPECT_NE(rqx_get_rle_line(r, got.data(), &size), 0);
  EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
  // The size is both input and output. Three counts need 6 bytes; a larger answer is accepted too,
  // since the caller only needs a sufficient one.
  EXPECT_GE(size, 6);
  size = int(got.size() * 2);
  // Reads the same line that was just refused, which works only if the refusal did not move on to
  // the next one.
  ASSERT_EQ(rqx_get_rle_line(r, got.data(), &size), 0);
  EXPECT_EQ(std::vector<uint16_t>(got.begin(), got.begin() + size / 2), runs);
  auto line = bilevel_line(40, [](int) { return false; });
  // Reads the second line as pixels after the first was read as runs: both calls advance the same
  // current line.
  ASSERT_EQ(rqx_get_line(r, line.data()), 0);
  EXPECT_EQ(line, bilevel_line(40, [](int) { return false; }));
  rqx_close(r);
}

TEST_F(SunFile, GreyRunLengthLinesFromRunLengthData) {
  std::string name = make("grey.ras", sun_file(hdr(5, 8, RLE), {}, {0x80, 0x02, 7, 9, 9, 0}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> pairs(16, 0);
  int size = int(pairs.size() * 2);
  ASSERT_EQ(rqx_get_rle_line(f, pairs.data(), &size), 0);
  // Grey lines come as pairs of value and count, unlike the bare counts of bilevel lines. The two
  // 9s are stored singly in the file but still come back as one pair, and the pad byte after the
  // fifth pixel is left out.
  EXPECT_EQ(std::vector<uint16_t>(pairs.begin(), pairs.begin() + size / 2), (std::vector<uint16_t>{7, 3, 9, 2}));
  rqx_close(f);
}

// ---- Refused headers and cut-short data -----------------------------------------------------

struct Refused {
  const char* what;
  Bytes file;
  int32_t status;
};

class SunRefused : public SunFile, public testing::WithParamInterface<Refused> {};

// The open must return null and leave the expected status. Should it succeed after all, the record
// is closed so that the failing test does not leak it.
TEST_P(SunRefused, OpenFailsWithStatus) {
  const Refused& c = GetParam();
  std::string name = make("bad.ras", c.file);
  GFILE* f = rqx_open_r(name.c_str());
  EXPECT_EQ(f, nullptr) << c.what;
  if (f) rqx_close(f);
  EXPECT_EQ(last_status(), c.status) << c.what << std::hex << " got " << last_status();
}

// Used to shorten only; a larger n would append zero bytes.
Bytes cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

SunHeader typed(uint32_t type) {
  SunHeader h;
  h.type = type;
  return h;
}

SunHeader sized(uint32_t width, uint32_t height, uint32_t depth = 8) {
  SunHeader h;
  h.width = width, h.height = height, h.depth = depth;
  return h;
}

// Takes the map length in bytes as it is, unlike with_map(), so that lengths which fit no whole
// number of entries or no file can be built.
SunHeader mapped(uint32_t map_type, uint32_t map_length) {
  SunHeader h;
  h.map_type = map_type, h.map_length = map_length;
  return h;
}

// Header words that are not supported give RQX_NOT_STANDARD2, a file too short for its header
// gives RQX_READ_FAILED. The huge sizes need wide arithmetic: 0x7FFFFFFF lines of 2 bytes no
// longer fit a signed 32-bit int. In the run-length case 4096 x 4096 bytes are asked of three data
// bytes that yield 256. The map length 0x7FFFFFFE is a multiple of 3, so it passes that check and
// fails on the file size.
INSTANTIATE_TEST_SUITE_P(
    Sun, SunRefused,
    testing::Values(Refused{"short header", cut(sun_header_bytes(SunHeader{}), 20), RQX_READ_FAILED},
                    Refused{"TIFF image type", sun_file(typed(4), {}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"IFF image type", sun_file(typed(5), {}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"experimental image type", sun_file(typed(0xFFFF), {}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"depth 4", sun_file(sized(2, 1, 4), {}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"width 0", sun_file(sized(0, 1), {}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"height 0", sun_file(sized(1, 0), {}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"negative width", sun_file(sized(0x80000000u, 1), {}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"height past the data", sun_file(sized(2, 0x7FFFFFFF), {}, {0, 0}), RQX_READ_FAILED},
                    Refused{"width past the data", sun_file(sized(0x7FFFFFFF, 1, 32), {}, {0, 0}), RQX_READ_FAILED},
                    Refused{"run-length lines past any coding of the data",
                            sun_file([] { SunHeader h = sized(4096, 4096); h.type = RLE; return h; }(), {},
                                     {0x80, 0xFF, 0}),
                            RQX_READ_FAILED},
                    Refused{"map type 3", sun_file(mapped(3, 3), {0, 0, 0}, {0, 0}), RQX_NOT_STANDARD2},
                    Refused{"RGB map not a multiple of 3", sun_file(mapped(1, 4), {0, 0, 0, 0}, {0, 0}),
                            RQX_NOT_STANDARD2},
                    Refused{"map past the file", sun_file(mapped(1, 0x7FFFFFFE), {}, {0, 0}), RQX_READ_FAILED}));

TEST_F(SunFile, LineCutShortFails) {
  // The first three data bytes are a full line of four 1s. The second line starts a run whose
  // value byte is missing, so the open and the first read succeed and the failure comes with the
  // second read.
  std::string name = make("short.ras", sun_file(hdr(4, 8, RLE, 2), {}, {0x80, 0x03, 1, 0x80, 0x02}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(4);
  EXPECT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_NE(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
}

// ---- SunHeader data ----------------------------------------------------------------------------

TEST_F(SunFile, HeaderDataOfTheWriter) {
  std::string name = tmp.path("hdr.ras");
  GFILE* f = create(name, RQX_DT_BYTE, 2, 1);
  ASSERT_NE(f, nullptr);
  // A Sun file cannot hold this type, so it is refused when it is set and not later at the first
  // line.
  EXPECT_NE(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_FLOAT32), 0);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD2);
  EXPECT_NE(set_int(f, RQX_HDR_VLT_ENTRIES, 257), 0) << "more entries than a caller's table holds";
  EXPECT_EQ(set_int(f, RQX_HDR_VLT_TYPE, 1), 0);
  EXPECT_EQ(set_int(f, RQX_HDR_VLT_ENTRIES, 2), 0);
  std::vector<GVLT> vlt(256, GVLT{0, 0, 0, 0});
  // Table colours are 16 bits wide and the file keeps their high byte: 0x1100 is stored as 0x11.
  vlt[1] = GVLT{1, 0x1100, 0x2200, 0x3300};
  // The table goes in before the first line, as the map lies between header and pixels in the
  // file.
  ASSERT_EQ(rqx_put_vlt(f, vlt.data()), 0);
  unsigned char line[2] = {1, 0};
  ASSERT_EQ(rqx_put_line(f, line), 0);
  rqx_close(f);
  Bytes bytes = read_file(name);
  EXPECT_EQ(be32_at(bytes, 24), 1u);
  EXPECT_EQ(be32_at(bytes, 28), 6u);
  // Two reds, two greens, two blues: entry 0 is black, so each plane starts with 0.
  EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 38), (Bytes{0, 0x11, 0, 0x22, 0, 0x33}));
  // The data length leaves out the 32 header bytes and the 6 map bytes.
  EXPECT_EQ(be32_at(bytes, 16), bytes.size() - 32 - 6);
}

}  // namespace
