// PNM files (PBM, PGM, PPM, plain and raw): the run-length converters the module shares
// with the Sun raster module.

#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;
using Words = std::vector<uint16_t>;

// A packed bilevel line (first pixel in the most significant bit) from a string of '0'
// and '1' characters.
Words packed(const std::string& bits) {
  Words line((bits.size() + 15) / 16 + 1, 0);
  for (size_t p = 0; p < bits.size(); ++p)
    if (bits[p] == '1') line[p / 16] |= uint16_t(0x8000u >> (p % 16));
  return line;
}

struct PackedCase {
  std::string bits;
  Words runs;
};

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
    Words line = packed(c.bits);
    Words runs(64, 0xEEEE);
    int32_t size = int32_t(runs.size() * 2);
    int covered = RQX_PNM_packed_to_rle(&size, int(c.bits.size()), line.data(), runs.data());
    EXPECT_EQ(covered, int(c.bits.size())) << c.bits;
    EXPECT_EQ(size, int32_t(c.runs.size() * 2)) << c.bits;
    EXPECT_EQ(Words(runs.begin(), runs.begin() + c.runs.size()), c.runs) << c.bits;
    EXPECT_EQ(runs[c.runs.size()], 0xEEEE) << c.bits;
  }
}

TEST(PnmRunLengths, PackedRunsLongerThanACountGoOnAfterAnEmptyRun) {
  const int width = 70000;
  Words line((width + 15) / 16, 0xFFFF);  // all 1 bits
  Words runs(8, 0xEEEE);
  int32_t size = int32_t(runs.size() * 2);
  EXPECT_EQ(RQX_PNM_packed_to_rle(&size, width, line.data(), runs.data()), width);
  EXPECT_EQ(size, 5 * 2);
  EXPECT_EQ(Words(runs.begin(), runs.begin() + 5), (Words{0, 65535, 0, 4465, 0}));
}

TEST(PnmRunLengths, PackedLineThatDoesNotFitReportsWhatItCoveredAndTheRoomNeeded) {
  Words line = packed("0101010101");  // counts 1 1 1 1 1 1 1 1 1 1 0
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
    Words runs(c.room_words + 1, 0xEEEE);
    int32_t size = c.room_words * 2;
    EXPECT_EQ(RQX_PNM_packed_to_rle(&size, 10, line.data(), runs.data()), c.covered) << c.room_words;
    EXPECT_EQ(size, c.size) << c.room_words;
    EXPECT_EQ(runs[c.room_words], 0xEEEE) << "wrote past the room of " << c.room_words;
  }
}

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

TEST(PnmRunLengths, GreyRunsLongerThanALengthWordGoOnInAnotherPair) {
  Bytes line(70000, 9);
  Words runs(8, 0);
  int32_t size = int32_t(runs.size() * 2);
  EXPECT_EQ(RQX_PNM_gs_to_rle(&size, int(line.size()), line.data(), runs.data()), 70000);
  EXPECT_EQ(size, 4 * 2);
  EXPECT_EQ(Words(runs.begin(), runs.begin() + 4), (Words{9, 65535, 9, 4465}));
}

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
  EXPECT_EQ(RQX_PNM_rgb_to_rle(&size, width, red.data(), green.data(), blue.data(), small.data()), 510);
  EXPECT_EQ(size, (2 + 128) * 4);
  EXPECT_EQ(small[8], 0xEE);
}

}  // namespace
