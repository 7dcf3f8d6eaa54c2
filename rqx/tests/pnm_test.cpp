// PNM files (PBM, PGM, PPM, plain and raw): the run-length converters the module shares
// with the Sun raster module; lines written and read back for each kind; what netpbm's
// reader sees of them (bilevel polarity: a set bit is black in both); the header reader's
// refusals; wide samples and maxval; the plain-text layout; seeks and run-length lines.

#include <cstdio>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;
using Words = std::vector<uint16_t>;

// A packed bilevel line (first pixel in the most significant bit) from a string of '0'
// and '1' characters.
Words pnm_packed(const std::string& bits) {
  // One word more than the pixels need, left at zero, so that data() is not null even for an empty
  // string: 10 pixels give (10 + 15) / 16 + 1 = 2 words.
  Words line((bits.size() + 15) / 16 + 1, 0);
  // Pixel p sits in word p / 16 at bit 15 - p % 16: pixel 0 sets 0x8000 of the first word, pixel
  // 17 sets 0x4000 of the second.
  for (size_t p = 0; p < bits.size(); ++p)
    if (bits[p] == '1') line[p / 16] |= uint16_t(0x8000u >> (p % 16));
  return line;
}

// A bilevel line and the counts it must turn into. The first and the last count are both of 0
// pixels, so a line that starts or ends in a 1 needs an empty count there: "0011" gives 2, 2, 0.
struct PackedCase {
  std::string bits;
  Words runs;
};

// The size argument works both ways: bytes of room going in, bytes used coming out. The return
// value is the number of pixels covered, which equals the width when the whole line fitted.
TEST(PnmRunLengths, PackedLinesBecomeOddListsOfAlternatingRuns) {
  const PackedCase cases[] = {
      {"", {0}},
      {"0000000000", {10}},
      {"1", {0, 1, 0}},
      {"0011", {2, 2, 0}},
      {"1000000010", {0, 1, 7, 1, 1}},
      {"01010", {1, 1, 1, 1, 1}},
      {std::string(16, '0') + std::string(18, '1') + "0", {16, 18, 1}},
  };
  for (const auto& c : cases) {
    Words line = pnm_packed(c.bits);
    // The filler 0xEEEE is none of the expected counts, so the check of the word after the list
    // shows whether the converter wrote too much.
    Words runs(64, 0xEEEE);
    int32_t size = int32_t(runs.size() * 2);
    int covered = RQX_PNM_packed_to_rle(&size, int(c.bits.size()), line.data(), runs.data());
    EXPECT_EQ(covered, int(c.bits.size())) << c.bits;
    EXPECT_EQ(size, int32_t(c.runs.size() * 2)) << c.bits;
    EXPECT_EQ(Words(runs.begin(), runs.begin() + c.runs.size()), c.runs) << c.bits;
    EXPECT_EQ(runs[c.runs.size()], 0xEEEE) << c.bits;
  }
}

// A count is a 16-bit word and ends at 65535. The 70000 set pixels are split into 65535 and 4465
// with an empty 0 run between them, which keeps the counts alternating.
TEST(PnmRunLengths, PackedRunsLongerThanACountGoOnAfterAnEmptyRun) {
  const int width = 70000;
  Words line((width + 15) / 16, 0xFFFF);  // all 1 bits
  Words runs(8, 0xEEEE);
  int32_t size = int32_t(runs.size() * 2);
  EXPECT_EQ(RQX_PNM_packed_to_rle(&size, width, line.data(), runs.data()), width);
  EXPECT_EQ(size, 5 * 2);
  EXPECT_EQ(Words(runs.begin(), runs.begin() + 5), (Words{0, 65535, 0, 4465, 0}));
}

// On failure the size becomes a suggestion in bytes: the words counted as done, plus 256 when the
// list stopped after a 0 run or 128 in the other failing cases, times 2. Room for 1 word gives (1
// + 256) * 2 = 514.
TEST(PnmRunLengths, PackedLineThatDoesNotFitReportsWhatItCoveredAndTheRoomNeeded) {
  Words line = pnm_packed("0101010101");  // counts 1 1 1 1 1 1 1 1 1 1 0
  struct Case {
    int room_words;
    int covered;
    int32_t size;
  } cases[] = {
      {0, 0, 128 * 2},
      {1, 1, (1 + 256) * 2},   // stopped after a 0 run
      {2, 2, (2 + 128) * 2},   // stopped after a 1 run
      {10, 9, (9 + 128) * 2},  // no room for the empty run that must close the line
      {11, 10, 11 * 2},
  };
  for (const auto& c : cases) {
    // One word past the room given guards its end, and keeps data() from being null when the room
    // is 0.
    Words runs(c.room_words + 1, 0xEEEE);
    int32_t size = c.room_words * 2;
    EXPECT_EQ(RQX_PNM_packed_to_rle(&size, 10, line.data(), runs.data()), c.covered) << c.room_words;
    EXPECT_EQ(size, c.size) << c.room_words;
    EXPECT_EQ(runs[c.room_words], 0xEEEE) << "wrote past the room of " << c.room_words;
  }
}

// Grey pixels turn into two words a run, the value and then the length, with no closing run: A A B
// gives A, 2, B, 1. The empty line needs no words, so both the size and the return value are 0.
TEST(PnmRunLengths, GreyLinesBecomeValueAndLengthPairs) {
  struct Case {
    Bytes line;
    Words pairs;
  } cases[] = {
      {{}, {}},
      {{'A', 'A', 'B'}, {'A', 2, 'B', 1}},
      {{0, 255, 255, 255, 0}, {0, 1, 255, 3, 0, 1}},
      {{7}, {7, 1}},
  };
  for (const auto& c : cases) {
    Words runs(16, 0xEEEE);
    int32_t size = int32_t(runs.size() * 2);
    EXPECT_EQ(RQX_PNM_gs_to_rle(&size, int(c.line.size()), c.line.data(), runs.data()), int(c.line.size()));
    EXPECT_EQ(size, int32_t(c.pairs.size() * 2));
    EXPECT_EQ(Words(runs.begin(), runs.begin() + c.pairs.size()), c.pairs);
  }
}

// A value word without its length covers no pixels: 3 words hold the pair A, 2 and cover 2 pixels.
// The suggestion still starts from the full room, here (3 + 128) * 2 = 262 bytes.
TEST(PnmRunLengths, GreyLineThatDoesNotFitCountsOnlyWholePairs) {
  const Bytes line = {'A', 'A', 'B', 'C', 'C', 'C'};
  struct Case {
    int room_words;
    int covered;
    int32_t size;
  } cases[] = {
      {0, 0, 128 * 2},
      {1, 0, (1 + 128) * 2},  // room for a value word only
      {2, 2, (2 + 128) * 2},
      {3, 2, (3 + 128) * 2},
      {5, 3, (5 + 128) * 2},
      {6, 6, 6 * 2},
  };
  for (const auto& c : cases) {
    Words runs(c.room_words + 1, 0xEEEE);
    int32_t size = c.room_words * 2;
    EXPECT_EQ(RQX_PNM_gs_to_rle(&size, int(line.size()), line.data(), runs.data()), c.covered) << c.room_words;
    EXPECT_EQ(size, c.size) << c.room_words;
    EXPECT_EQ(runs[c.room_words], 0xEEEE) << "wrote past the room of " << c.room_words;
  }
}

// 70000 pixels of value 9 are 65535 + 4465. The second pair repeats the value, so no empty run is
// needed between them as in the bilevel list.
TEST(PnmRunLengths, GreyRunsLongerThanALengthWordGoOnInAnotherPair) {
  Bytes line(70000, 9);
  Words runs(8, 0);
  int32_t size = int32_t(runs.size() * 2);
  EXPECT_EQ(RQX_PNM_gs_to_rle(&size, int(line.size()), line.data(), runs.data()), 70000);
  EXPECT_EQ(size, 4 * 2);
  EXPECT_EQ(Words(runs.begin(), runs.begin() + 4), (Words{9, 65535, 9, 4465}));
}

// A record is four bytes: red, green, blue and a count that ends at 255. The 600 pixels would make
// 255 + 255 + 90, but the last one differs in blue, so the third record counts 89 and a fourth
// holds the last pixel.
TEST(PnmRunLengths, ColourLinesBecomeRecordsOfAtMost255Pixels) {
  const int width = 600;
  Bytes red(width, 1), green(width, 2), blue(width, 3);
  blue[599] = 4;
  Bytes records(64, 0xEE);
  int32_t size = int32_t(records.size());
  EXPECT_EQ(RQX_PNM_rgb_to_rle(&size, width, red.data(), green.data(), blue.data(), records.data()), width);
  EXPECT_EQ(size, 4 * 4);
  EXPECT_EQ(Bytes(records.begin(), records.begin() + 17),
            (Bytes{1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 89, 1, 2, 4, 1, 0xEE}));

  // Too little room: the records that fit, and a larger room suggested.
  size = 2 * 4;
  Bytes small(12, 0xEE);
  // Two records of 255 cover 510 pixels, and the suggested size is (2 + 128) * 4 = 520 bytes. The
  // buffer is one record longer than the size admits, so small[8] can show a write past the room.
  EXPECT_EQ(RQX_PNM_rgb_to_rle(&size, width, red.data(), green.data(), blue.data(), small.data()), 510);
  EXPECT_EQ(size, (2 + 128) * 4);
  EXPECT_EQ(small[8], 0xEE);
}

// ---- Files -----------------------------------------------------------------------------

Bytes pnm_text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class PnmFile : public testing::Test {
 protected:
  TempDir tmp;

  // Returns the full path for the open. Loops that use one leaf for several cases rely on
  // write_file replacing the earlier content.
  std::string make(const std::string& leaf, const Bytes& bytes) {
    std::string name = tmp.path(leaf);
    write_file(name, bytes);
    return name;
  }

  // A new PNM file of the size and data type, plain text when asked, or null.
  static GFILE* create(const std::string& name, int type, int width, int height, bool plain) {
    GFILE* f = rqxtest::create_image(name, RQX_STD_PNM, width, height, type);
    // Compression 7 selects plain text, and the same 7 comes back when such a file is read; raw
    // files read as 0. It is set here, before the caller puts a line.
    if (f && plain) {
      EXPECT_EQ(set_int(f, RQX_HDR_COMPRESSION, 7), 0);
    }
    return f;
  }
};

// A test image of every kind: bands of `width` samples per line (bilevel: packed words).
struct PnmImage {
  int type, width, height;
  // Indexed by band, then by line. Grey and bilevel images use band 0 alone and leave the other
  // two empty.
  std::vector<Bytes> lines[3];
};

PnmImage test_image(int type, int width, int height) {
  PnmImage im{type, width, height, {}};
  int bands = type == RQX_DT_RGB ? 3 : 1;
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < bands; ++b) {
      Bytes line;
      if (type == RQX_DT_BILEVEL) {
        std::string bits;
        for (int x = 0; x < width; ++x) bits += ((x * 7 + y * 3) % 5 < 2) ? '1' : '0';
        Words w = pnm_packed(bits);
        // Drops the spare word of pnm_packed. With it, a line of width 33 would be 4 words where
        // the reader fills 3, and the comparison after reading back would fail.
        w.resize((width + 15) / 16);
        line.assign(reinterpret_cast<unsigned char*>(w.data()), reinterpret_cast<unsigned char*>(w.data()) + w.size() * 2);
      } else {
        for (int x = 0; x < width; ++x) line.push_back(uint8_t((x * 37 + y * 11 + b * 90) % 256));
      }
      im.lines[b].push_back(line);
    }
  }
  return im;
}

// An ASSERT in a helper leaves the helper alone, not the calling test, which then goes on to close
// the file.
void write_image(GFILE* f, PnmImage& im) {
  for (int y = 0; y < im.height; ++y) {
    int r = im.type == RQX_DT_RGB
                ? rqx_put_rgb_line(f, im.lines[0][y].data(), im.lines[1][y].data(), im.lines[2][y].data())
                : rqx_put_line(f, im.lines[0][y].data());
    ASSERT_EQ(r, 0) << "line " << y << " status " << std::hex << last_status();
  }
}

// The image as a raw PNM file, as netpbm would write it (a set bit is a black '1').
std::string raw_pnm(const PnmImage& im) {
  std::string out;
  if (im.type == RQX_DT_BILEVEL) out = "P4\n" + std::to_string(im.width) + " " + std::to_string(im.height) + "\n";
  else out = std::string(im.type == RQX_DT_RGB ? "P6" : "P5") + "\n" + std::to_string(im.width) + " " +
             std::to_string(im.height) + "\n255\n";
  for (int y = 0; y < im.height; ++y) {
    if (im.type == RQX_DT_BILEVEL) {
      const uint16_t* w = reinterpret_cast<const uint16_t*>(im.lines[0][y].data());
      // Packed lines are padded to whole bytes in the file but to whole words in memory, so width
      // 33 takes 5 of the 6 bytes. Even bytes are the high half of a word: 0x8001 goes out as
      // 0x80, 0x01 whatever the machine's byte order.
      for (int k = 0; k < (im.width + 7) / 8; ++k) out += char(k % 2 ? w[k / 2] & 0xFF : w[k / 2] >> 8);
    } else {
      for (int x = 0; x < im.width; ++x)
        for (int b = 0; b < (im.type == RQX_DT_RGB ? 3 : 1); ++b) out += char(im.lines[b][y][x]);
    }
  }
  return out;
}

// Each image is read back through the library and then decoded by netpbm as well, so a mistake
// that the library's writer and reader share does not cancel out.
TEST_F(PnmFile, EveryKindRoundTripsAndNetpbmReadsTheSamePixels) {
  bool netpbm = have_tool("pnmtopnm") && have_tool("pamfile");
  // A missing tool fails the test without ending it: the checks through the library still run.
  if (!netpbm) ADD_FAILURE() << "netpbm (pnmtopnm, pamfile) is missing; scripts/install-deps.sh installs it";
  struct Case {
    int type;
    bool plain;
    const char* kind;
    // Colour files are written as RQX_DT_RGB but report RQX_DT_RGB_BYTERUNS when read, so the
    // expected read type is listed apart.
    int read_type;
  } cases[] = {
      {RQX_DT_BILEVEL, true, "P1", RQX_DT_BILEVEL},      {RQX_DT_BYTE, true, "P2", RQX_DT_BYTE},
      {RQX_DT_RGB, true, "P3", RQX_DT_RGB_BYTERUNS},     {RQX_DT_BILEVEL, false, "P4", RQX_DT_BILEVEL},
      {RQX_DT_BYTE, false, "P5", RQX_DT_BYTE},           {RQX_DT_RGB, false, "P6", RQX_DT_RGB_BYTERUNS},
  };
  for (const auto& c : cases) {
    // The widths lie around the packed word: 15 leaves one bit unused, 16 fills a word, 33 puts
    // one pixel into a third.
    for (int width : {1, 15, 16, 33, 70}) {
      SCOPED_TRACE(std::string(c.kind) + " width " + std::to_string(width));
      PnmImage im = test_image(c.type, width, 5);
      std::string name = tmp.path(std::string(c.kind) + "_" + std::to_string(width) + ".pnm");
      GFILE* w = create(name, c.type, width, 5, c.plain);
      ASSERT_NE(w, nullptr);
      write_image(w, im);
      rqx_close(w);
      ASSERT_EQ(last_status(), 0);
      Bytes file = read_file(name);
      ASSERT_GE(file.size(), 2u);
      EXPECT_EQ(std::string(file.begin(), file.begin() + 2), c.kind);

      GFILE* r = rqx_open_r(name.c_str());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(get_int(r, RQX_HDR_STANDARD), RQX_STD_PNM);
      EXPECT_EQ(get_int(r, RQX_HDR_DATA_TYPE), c.read_type);
      EXPECT_EQ(get_int(r, RQX_HDR_COMPRESSION), c.plain ? 7 : 0);
      for (int y = 0; y < 5; ++y) {
        Bytes got[3];
        for (auto& g : got) g.assign(im.lines[0][y].size(), 0xEE);
        int rc = c.type == RQX_DT_RGB ? rqx_get_rgb_line(r, got[0].data(), got[1].data(), got[2].data())
                                      : rqx_get_line(r, got[0].data());
        ASSERT_EQ(rc, 0) << "line " << y;
        for (int b = 0; b < (c.type == RQX_DT_RGB ? 3 : 1); ++b) EXPECT_EQ(got[b], im.lines[b][y]) << "line " << y;
      }
      Bytes spare(im.lines[0][0].size() + 2);
      EXPECT_NE(rqx_get_line(r, spare.data()), 0) << "a line past the last";
      rqx_close(r);

      if (!netpbm) continue;
      int status = 0;
      // pnmtopnm without options writes raw, so its output for a plain file can be held against
      // the same raw_pnm bytes.
      std::string decoded = tool_output("pnmtopnm '" + name + "' 2>/dev/null", &status);
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(decoded == raw_pnm(im)) << "pnmtopnm decodes other pixels";
      std::string about = tool_output("pamfile '" + name + "'", &status);
      EXPECT_NE(about.find(c.plain ? "plain" : "raw"), std::string::npos) << about;
    }
  }
}

TEST_F(PnmFile, PbmDigitOneAndSetBitsAreBlack) {
  // 1 0 0 0 0 0 0 0 1: the first and ninth pixels black, set bits 15 and 7.
  std::string name = make("row.pnm", pnm_text_bytes("P1\n9 1\n1 0 0 0 0 0 0 0 1\n"));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  Words line(2, 0xEEEE);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 0x8080);
  rqx_close(f);

  // Raw bits are taken as they are: file bytes 0x80 0x01 0xFF make the words 0x8001 0xFF00.
  name = make("raw.pnm", cat_bytes({pnm_text_bytes("P4 24 1\n"), Bytes{0x80, 0x01, 0xFF}}));
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 0x8001);
  // The third file byte is the high half of the second word; the low half lies past the 24 pixels
  // and reads as 0.
  EXPECT_EQ(line[1], 0xFF00);
  rqx_close(f);
}

// 18 bytes are 2 lines of 3 pixels with 3 samples. The consecutive values show where reading
// began: the first line is 10 to 18, so red is 10, 13, 16, and a start one byte off would shift
// them.
TEST_F(PnmFile, HeaderWithACommentLineFindsTheDataAfterMaxval) {
  Bytes data;
  for (int i = 0; i < 18; ++i) data.push_back(uint8_t(10 + i));
  std::string name = make("c.pnm", cat_bytes({pnm_text_bytes("P6\n# made by hand\n3 2\n255\n"), data}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 3);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 2);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_RGB_BYTERUNS);
  Bytes r(3), g(3), b(3);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(r, (Bytes{10, 13, 16}));
  EXPECT_EQ(b, (Bytes{12, 15, 18}));
  rqx_close(f);
}

// A sample becomes sample * 255 / maxval, rounded to the nearest: 7 of 15 gives 119, and 500 of
// 1000 gives 127.5, so 128. With maxval 1000 the samples are scaled even when raw values are
// asked, as they do not fit a byte.
TEST_F(PnmFile, SamplesAreScaledByMaxvalUnlessRawValuesAreAsked) {
  struct Case {
    Bytes file;
    bool raw_values;
    Bytes line;
  } cases[] = {
      {cat_bytes({pnm_text_bytes("P5 3 1 15\n"), Bytes{15, 7, 0}}), false, {255, 119, 0}},
      {cat_bytes({pnm_text_bytes("P5 3 1 15\n"), Bytes{15, 7, 0}}), true, {15, 7, 0}},
      {pnm_text_bytes("P2 3 1 15\n15 7 0\n"), false, {255, 119, 0}},
      // Above 255 a sample is two bytes, most significant first.
      {cat_bytes({pnm_text_bytes("P5 3 1 65535\n"), Bytes{0xFF, 0xFF, 0x80, 0x00, 0x01, 0x00}}), false, {255, 128, 1}},
      {cat_bytes({pnm_text_bytes("P5 2 1 1000\n"), Bytes{0x03, 0xE8, 0x01, 0xF4}}), true, {255, 128}},
      {pnm_text_bytes("P2 2 1 1000\n1000 500\n"), false, {255, 128}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i);
    std::string name = make("s" + std::to_string(i++) + ".pnm", c.file);
    GFILE* f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    if (c.raw_values) set_int(f, RQX_HDR_RAW_VALUES, 1);
    Bytes line(c.line.size(), 0xEE);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0);
    EXPECT_EQ(line, c.line);
    rqx_close(f);
  }
}

// The open itself refuses these. A file that stops inside the header gives RQX_READ_FAILED; a bad
// number, or less data than the size calls for, gives RQX_NOT_STANDARD2.
TEST_F(PnmFile, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    Bytes file;
    int32_t status;
  } cases[] = {
      {"maxval 0", pnm_text_bytes("P5 2 1 0\n\x01\x02"), RQX_NOT_STANDARD2},
      {"maxval past two bytes", pnm_text_bytes("P5 2 1 65536\n\x01\x02\x01\x02"), RQX_NOT_STANDARD2},
      {"width 0", pnm_text_bytes("P5 0 1 255\n"), RQX_NOT_STANDARD2},
      {"height 0", pnm_text_bytes("P4 8 0\n"), RQX_NOT_STANDARD2},
      {"a sign", pnm_text_bytes("P5 -2 1 255\n\x01\x02"), RQX_NOT_STANDARD2},
      {"a size past 32 bits", pnm_text_bytes("P5 99999999999 1 255\n\x01"), RQX_NOT_STANDARD2},
      {"letters in a number", pnm_text_bytes("P5 2x 1 255\n\x01\x02"), RQX_NOT_STANDARD2},
      {"no blank after the kind", pnm_text_bytes("P52 1 255\n\x01\x02"), RQX_NOT_STANDARD2},
      {"ends in the header", pnm_text_bytes("P6 2 1"), RQX_READ_FAILED},
      {"ends in a comment", pnm_text_bytes("P2 2 # size"), RQX_READ_FAILED},
      {"raw data shorter than the image", pnm_text_bytes("P5 4 4 255\nabc"), RQX_NOT_STANDARD2},
      {"a huge image in a small file", pnm_text_bytes("P4 2000000000 2000000000\n\x01"), RQX_NOT_STANDARD2},
      {"plain data shorter than the image", pnm_text_bytes("P1 3 3\n0 1"), RQX_NOT_STANDARD2},
  };
  // "P5 4 4" needs 16 bytes and has 3. The huge bitmap would need 250,000,000 bytes a line for
  // 2,000,000,000 lines, a product far past 32 bits, so a size check done in 32 bits could wrap
  // and let it through.
  for (const auto& c : cases) {
    std::string name = make("bad.pnm", c.file);
    GFILE* f = rqx_open_r(name.c_str());
    EXPECT_EQ(f, nullptr) << c.what;
    if (f) rqx_close(f);
    EXPECT_EQ(last_status(), c.status) << c.what << ": " << std::hex << last_status();
  }
}

// These files are long enough to pass the open, so the damage shows when a line is read. The P3
// case holds 11 of its 12 samples, and the blanks at its end make up the length.
TEST_F(PnmFile, DamagedPlainDataFailsTheLine) {
  struct Case {
    const char* what;
    const char* file;
  } cases[] = {
      {"a letter among bits", "P1 4 2\n0 1 x 0\n1 1 1 1\n"},
      {"a letter among samples", "P2 4 2 255\n1 2 q 4\n1 2 3 4\n"},
      {"a sample past maxval", "P2 4 2 15\n1 2 16 4\n1 2 3 4\n"},
      {"the file ends in the line", "P3 2 2 255\n1 2 3 4 5 6 7 8 9 1 2    "},
  };
  for (const auto& c : cases) {
    std::string name = make("bad.pnm", pnm_text_bytes(c.file));
    GFILE* f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr) << c.what;
    Bytes r(16), g(16), b(16);
    int rc = 0;
    // Reading stops at the first failure: the last case fails in its second line, the others in
    // their first. rqx_get_rgb_line serves the bitmap and grey files here too.
    for (int y = 0; y < 2 && rc == 0; ++y) rc = rqx_get_rgb_line(f, r.data(), g.data(), b.data());
    EXPECT_NE(rc, 0) << c.what;
    EXPECT_EQ(last_status(), RQX_READ_FAILED) << c.what;
    rqx_close(f);
  }
}

TEST_F(PnmFile, PlainTextLayout) {
  struct Case {
    int type, width;
    std::string text;
  } cases[] = {
      // A grey row of 16 ends with two line feeds; one of 15 with none, so the next row
      // goes on in the same text line, except the last row: netpbm refuses a last number
      // that is not followed by white space.
      {RQX_DT_BYTE, 16, "P2 16 2 255\n" + std::string(16 * 4, ' ') + "\n\n" + std::string(16 * 4, ' ') + "\n\n"},
      {RQX_DT_BYTE, 15, "P2 15 2 255\n" + std::string(30 * 4, ' ') + "\n"},
      {RQX_DT_BILEVEL, 32, "P1 32 1\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n\n"},
      {RQX_DT_BILEVEL, 3, "P1 3 2\n0 0 0 \n0 0 0 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    int height = c.type == RQX_DT_BILEVEL && c.width == 32 ? 1 : 2;
    std::string name = tmp.path("layout.pnm");
    GFILE* f = create(name, c.type, c.width, height, true);
    ASSERT_NE(f, nullptr);
    Bytes line(64, 0);
    for (int y = 0; y < height; ++y) ASSERT_EQ(rqx_put_line(f, line.data()), 0);
    rqx_close(f);
    std::string got;
    for (unsigned char ch : read_file(name)) got += char(ch);
    // Grey samples of 0 are "   0": compare with the zeros blanked.
    if (c.type == RQX_DT_BYTE)
      for (auto& ch : got) {
        // Both grey headers are 12 characters, so index 12 is the first column of the first
        // sample, itself a blank because samples are right-aligned in 4 columns.
        if (ch == '0' && &ch > &got[12]) ch = ' ';
      }
    EXPECT_EQ(got, c.text);
  }
}

// The refused values leave the record usable, and the accepted 15 reaches the header. The samples
// 15 and 7 go to the file unscaled.
TEST_F(PnmFile, MaxvalOfAWriterStaysWithinOneByte) {
  GFILE* f = create(tmp.path("m.pnm"), RQX_DT_BYTE, 2, 1, false);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(set_int(f, RQX_HDR_MAX_SAMPLE, 1000), 0);
  EXPECT_NE(set_int(f, RQX_HDR_MAX_SAMPLE, 0), 0);
  EXPECT_EQ(set_int(f, RQX_HDR_MAX_SAMPLE, 15), 0);
  Bytes line = {15, 7};
  ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  rqx_close(f);
  Bytes file = read_file(tmp.path("m.pnm"));
  EXPECT_EQ(file, cat_bytes({pnm_text_bytes("P5 2 1 15\n"), Bytes{15, 7}}));
}

TEST_F(PnmFile, SeeksReadForwardOnceAndThenGoStraightToKnownLines) {
  std::string text = "P2 3 8 255\n";
  // The comments and the numbers of one or two digits mean that the offset of a line cannot be
  // worked out from its number; it is known once reading has got there. The seeks below jump ahead
  // (5, 7), go back (2, 0) and repeat 5.
  for (int y = 0; y < 8; ++y) text += "# line\n" + std::to_string(y) + " " + std::to_string(10 * y) + " 7\n";
  std::string name = make("seek.pnm", pnm_text_bytes(text));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(3);
  for (int want : {5, 2, 7, 0, 6, 5}) {
    ASSERT_EQ(rqx_seek(f, want), 0) << want;
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << want;
    EXPECT_EQ(line, (Bytes{uint8_t(want), uint8_t(10 * want), 7})) << want;
  }
  EXPECT_NE(rqx_seek(f, 8), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
}

// A caller may pass too small a room, take the size it gets back and try again. That works as long
// as the failed call does not move on to the next line, hence the rqx_tell of 0.
TEST_F(PnmFile, RunLengthLineTooSmallLeavesTheLineForTheRetry) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"grey", pnm_text_bytes("P2 4 2 255\n1 2 3 4\n5 5 5 5\n")},
      {"bitmap", cat_bytes({pnm_text_bytes("P4 16 2\n"), Bytes{0x55, 0x55, 0x00, 0x00}})},
      {"colour", cat_bytes({pnm_text_bytes("P6 3 2 255\n"), Bytes(18, 9)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = make("rle.pnm", c.file);
    GFILE* f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    Bytes runs(4096, 0);
    int size = 2;
    ASSERT_NE(rqx_get_rle_line(f, runs.data(), &size), 0);
    EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
    EXPECT_GT(size, 2);
    EXPECT_EQ(rqx_tell(f), 0);
    // The suggested size must stay within the buffer, or the retry could write past it.
    ASSERT_LE(size, int(runs.size()));
    ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0);
    Bytes first(runs.begin(), runs.begin() + size);
    EXPECT_EQ(rqx_tell(f), 1);
    // The same line read plainly gives the same runs.
    ASSERT_EQ(rqx_seek(f, 0), 0);
    int again = 4096;
    ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &again), 0);
    EXPECT_EQ(Bytes(runs.begin(), runs.begin() + again), first);
    rqx_close(f);
  }
}

TEST_F(PnmFile, HeaderDataIdsOfAFileRead) {
  std::string plain = make("p.pnm", pnm_text_bytes("P2 2 1 255\n1 2\n"));
  std::string raw = make("r.pnm", cat_bytes({pnm_text_bytes("P5 2 1 255\n"), Bytes{1, 2}}));
  struct Case {
    int id;
    int32_t plain_value, raw_value;
  } cases[] = {
      {RQX_HDR_VLT_TYPE, 0, 0}, {RQX_HDR_ORIENTATION, 4, 4}, {RQX_HDR_COMPRESSION, 7, 0},
      {RQX_HDR_PLANAR, 1, 1},   {660, 1, 0},                 {RQX_HDR_OVERVIEWS, 0, 0},
  };
  GFILE* p = rqx_open_r(plain.c_str());
  GFILE* r = rqx_open_r(raw.c_str());
  ASSERT_NE(p, nullptr);
  ASSERT_NE(r, nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(get_int(p, c.id), c.plain_value) << c.id;
    EXPECT_EQ(get_int(r, c.id), c.raw_value) << c.id;
  }
  double aspect = 0;
  EXPECT_EQ(rqx_get_hdr_data(r, RQX_HDR_PIXEL_ASPECT, &aspect), 0);
  EXPECT_EQ(aspect, 1.0);
  int32_t v = 0;
  EXPECT_NE(rqx_get_hdr_data(r, RQX_HDR_PREDICTOR, &v), 0);
  EXPECT_EQ(last_status(), RQX_BAD_FIELD);
  rqx_close(p);
  rqx_close(r);
}

TEST_F(PnmFile, WritesTheModuleCannotDoAreRefused) {
  // A data type that fits no kind.
  GFILE* f = create(tmp.path("a.pnm"), RQX_DT_BYTE, 4, 1, false);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_SHORT), 0);
  EXPECT_EQ(last_status(), RQX_BAD_FIELD);
  rqx_close(f);

  // A layout of four bands has no kind: no header, no line.
  f = rqx_open_w(tmp.path("b.pnm").c_str());
  ASSERT_NE(f, nullptr);
  set_int(f, RQX_HDR_BANDS, 4);
  set_int(f, RQX_HDR_BITS, 8);
  set_int(f, RQX_HDR_WIDTH, 4);
  set_int(f, RQX_HDR_HEIGHT, 1);
  // The standard is accepted although the four bands are already set. The layout fails later, when
  // a header is wanted, and a line put after that fails with a status of its own.
  ASSERT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_PNM), 0);
  EXPECT_NE(rqx_write_header(f), 0);
  EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  Bytes line(4, 1);
  EXPECT_NE(rqx_put_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  rqx_close(f);

  // Colour lines need all three bands; no line past the height.
  f = create(tmp.path("c.pnm"), RQX_DT_RGB, 4, 1, false);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(rqx_put_rgb_line(f, line.data(), nullptr, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_NO_BUFFER);
  EXPECT_NE(rqx_put_rgb_line(f, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(last_status(), RQX_NO_BUFFER);
  rqx_close(f);
  f = create(tmp.path("d.pnm"), RQX_DT_BYTE, 4, 1, false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_put_line(f, line.data()), 0);
  EXPECT_NE(rqx_put_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
}

// The destination gets its standard before the copy; size, bands and the plain layout then come
// from the source. The pixels do not: the lines are read and put one by one, and the output holds
// them once.
TEST_F(PnmFile, CopyDataTakesTheLayoutOfTheSource) {
  std::string name = make("src.pnm", pnm_text_bytes("P3 2 3 255\n1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5 6\n"));
  GFILE* src = rqx_open_r(name.c_str());
  ASSERT_NE(src, nullptr);
  std::string out = tmp.path("dst.pnm");
  GFILE* dst = rqx_open_w(out.c_str());
  ASSERT_NE(dst, nullptr);
  ASSERT_EQ(set_int(dst, RQX_HDR_STANDARD, RQX_STD_PNM), 0);
  ASSERT_EQ(rqx_copy_data(src, dst), 0);
  EXPECT_EQ(get_int(dst, RQX_HDR_WIDTH), 2);
  EXPECT_EQ(get_int(dst, RQX_HDR_HEIGHT), 3);
  EXPECT_EQ(get_int(dst, RQX_HDR_BANDS), 3);
  Bytes r(2), g(2), b(2);
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(rqx_get_rgb_line(src, r.data(), g.data(), b.data()), 0);
    ASSERT_EQ(rqx_put_rgb_line(dst, r.data(), g.data(), b.data()), 0);
  }
  rqx_close(dst);
  rqx_close(src);
  std::string got;
  for (unsigned char ch : read_file(out)) got += char(ch);
  EXPECT_EQ(got, "P3 2 3 255\n   1   2   3   4   5   6\n   1   2   3   4   5   6\n   1   2   3   4   5   6\n");
}

// With 8 x 8 read as 4 x 4, lines are counted in the output size: the fifth read and a seek to 4
// are refused although the file has 8 lines.
TEST_F(PnmFile, ResampledReadingAndSeeking) {
  Bytes data;
  for (int i = 0; i < 64; ++i) data.push_back(uint8_t(i * 4));
  std::string name = make("big.pnm", cat_bytes({pnm_text_bytes("P5 8 8 255\n"), data}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_squetchline(f, 4, 4, 1), 0);
  std::vector<Bytes> lines;
  for (int y = 0; y < 4; ++y) {
    Bytes line(4, 0xEE);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << y;
    lines.push_back(line);
  }
  Bytes line(4);
  EXPECT_NE(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  EXPECT_NE(rqx_seek(f, 4), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  // The first pass is the reference: no pixel values are fixed here, just that a line after a seek
  // equals the same line read in order.
  for (int y : {2, 0, 3}) {
    ASSERT_EQ(rqx_seek(f, y), 0) << y;
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << y;
    EXPECT_EQ(line, lines[y]) << y;
  }
  rqx_close(f);
}

}  // namespace
