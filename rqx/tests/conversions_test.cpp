// Services the format modules share: packing bytes into bilevel words and back, expanding
// run-length lines, VAX D_floating <-> IEEE doubles, byte-order swaps, and the argument
// checks of the single-tile JPEG calls (which need the hardware board past those checks).

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using testing::HasSubstr;

// ---- Bilevel words ------------------------------------------------------------------------------------

TEST(PackBinary, ThresholdPicksTheSetBits) {
  const unsigned char bytes[] = {0, 200, 255};
  uint16_t words[2] = {0xFFFF, 0xABCD};
  rqx_pack_binary(words, bytes, 3, 128);
  // The first pixel goes to the top bit: clear, set, set gives 0110 and then zeros, 0x6000. The 13
  // unused bits are cleared although the word started as 0xFFFF.
  EXPECT_EQ(words[0], 0x6000);
  EXPECT_EQ(words[1], 0xABCD);
}

// 18 pixels take two words. Pixels 0 and 15 give 0x8001; pixel 16 gives 0x8000, with its 15 lower
// bits cleared. The third word must stay untouched.
TEST(PackBinary, ThresholdIsInclusiveAndLastWordIsPadded) {
  std::vector<unsigned char> bytes(18, 0);
  bytes[0] = 128;   // at the threshold: set
  bytes[1] = 127;   // below: clear
  bytes[15] = 255;
  bytes[16] = 130;
  bytes[17] = 0;
  uint16_t words[3] = {0, 0xFFFF, 0x5555};
  rqx_pack_binary(words, bytes.data(), 18, 128);
  EXPECT_EQ(words[0], 0x8001);
  EXPECT_EQ(words[1], 0x8000);
  EXPECT_EQ(words[2], 0x5555);
}

// A clear bit gives the first value and a set bit the second. The result points past the last word
// used, even a partly used one, so a caller can go on to the next line from it.
TEST(UnpackBinary, EachBitBecomesAByte) {
  const uint16_t words[] = {0x8001, 0xF000, 0x1234};
  unsigned char bytes[24];
  // The filler shows a write past the pixels asked for: the byte right after them must still be
  // 0xEE.
  memset(bytes, 0xEE, sizeof bytes);
  const uint16_t* next = rqx_unpack_binary(words, bytes, 16, 0, 255);
  EXPECT_EQ(next, words + 1);
  EXPECT_EQ(bytes[0], 255);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[15], 255);
  EXPECT_EQ(bytes[16], 0xEE);

  memset(bytes, 0xEE, sizeof bytes);
  // 20 pixels use the whole first word and the top four bits of 0xF000, all set; the other 12 bits
  // are passed over and the next line would start at words + 2.
  next = rqx_unpack_binary(words, bytes, 20, 10, 20);
  EXPECT_EQ(next, words + 2);
  EXPECT_EQ(bytes[0], 20);
  EXPECT_EQ(bytes[1], 10);
  EXPECT_EQ(bytes[15], 20);
  for (int i = 16; i < 20; ++i) EXPECT_EQ(bytes[i], 20) << i;
  EXPECT_EQ(bytes[20], 0xEE);
}

TEST(UnpackRle, RunsAlternateAndEvenLinesSkipAWord) {
  // Four 10-pixel lines: odd run count (closed by a zero run), one run, a line starting
  // with an empty run of the first value, and an even run count followed by its pad word.
  const uint16_t runs[] = {3, 7, 0, 10, 0, 4, 6, 2, 8, 0xFFFF, 0x7777};
  unsigned char bytes[41];
  memset(bytes, 0xEE, sizeof bytes);
  // Every line takes an odd number of words: 3 7 0, then 10, then 0 4 6, then 2 8 0xFFFF. The
  // final 0x7777 belongs to no line. Each line starts again with the first value, so the leading 0
  // makes line three begin with 2.
  EXPECT_EQ(rqx_unpack_rle(runs, bytes, 10, 4, 1, 2), 0);
  const std::string want =
      "1112222222"
      "1111111111"
      "2222111111"
      "1122222222";
  for (int i = 0; i < 40; ++i) EXPECT_EQ(bytes[i], want[i] - '0') << "pixel " << i;
  EXPECT_EQ(bytes[40], 0xEE);
}

// 3 + 7 fills the line after two runs, so 0x9999 must be skipped; taken as a run it would be 39321
// pixels. The second line then starts at 5 5.
TEST(UnpackRle, EvenRunCountSkipsTheFollowingWord) {
  const uint16_t runs[] = {3, 7, 0x9999, 5, 5, 0};
  unsigned char bytes[20];
  EXPECT_EQ(rqx_unpack_rle(runs, bytes, 10, 2, 0, 255), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes[i], 0);
  for (int i = 3; i < 10; ++i) EXPECT_EQ(bytes[i], 255);
  for (int i = 10; i < 15; ++i) EXPECT_EQ(bytes[i], 0);
  for (int i = 15; i < 20; ++i) EXPECT_EQ(bytes[i], 255);
}

// ---- VAX D_floating ------------------------------------------------------------------------------------

struct VaxWords {
  double value;
  // The first word holds the sign, eight exponent bits (excess 128) and the top seven fraction
  // bits; the last word holds the lowest fraction bits. 1.0 is 0.5 * 2^1, so the exponent is 129
  // and the word 129 << 7 = 0x4080. For 3.0, 0.75 * 2^2 gives 0x4100 plus fraction bit 0x40.
  uint16_t w[4];
};

TEST(VaxFloat, KnownBitPatterns) {
  const VaxWords cases[] = {
      {1.0, {0x4080, 0, 0, 0}},       {0.5, {0x4000, 0, 0, 0}},   {2.0, {0x4100, 0, 0, 0}},
      {-1.0, {0xC080, 0, 0, 0}},      {3.0, {0x4140, 0, 0, 0}},   {0.75, {0x4040, 0, 0, 0}},
      {1.0 + std::ldexp(1.0, -52), {0x4080, 0, 0, 0x0008}},       {-2.5, {0xC120, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    double d = -99.0;
    rqx_vax_ieee_dbl(c.w, &d);
    EXPECT_EQ(d, c.value) << std::hex << c.w[0] << " " << c.w[3];
    // Nonzero filler, so that words expected to be 0 must really be written.
    uint16_t w[4] = {1, 2, 3, 4};
    // Takes doubles, for all its name, and writes four 16-bit words for each.
    rqx_flt32_to_fltvax(1, &c.value, w);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], c.w[i]) << c.value << " word " << i;
  }
}

// D_floating has 55 fraction bits and an IEEE double 52, so the double's last bit is 0x0008 of the
// last word. The 7 below it is cut off, not rounded: rounding would give 1.0 + 2^-52.
TEST(VaxFloat, LowestThreeFractionBitsAreDropped) {
  const uint16_t w[4] = {0x4080, 0, 0, 0x0007};
  double d = 0;
  rqx_vax_ieee_dbl(w, &d);
  EXPECT_EQ(d, 1.0);
}

TEST(VaxFloat, ZeroBothWays) {
  const uint16_t zero[4] = {0, 0, 0, 0};
  double d = 5.0;
  rqx_vax_ieee_dbl(zero, &d);
  EXPECT_EQ(d, 0.0);
  // -0.0 compares equal to 0.0, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(d));
  // Negative zero must lose its sign: on a VAX a set sign bit with a zero exponent is a reserved
  // operand, not a number.
  for (double z : {0.0, -0.0}) {
    uint16_t w[4] = {9, 9, 9, 9};
    rqx_flt32_to_fltvax(1, &z, w);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], 0) << "word " << i;
  }
}

// Exact equality is fair because the wider fraction holds every double's bits. The exponent has
// only eight bits, so the values must stay below about 1.7e38; 2^120 fits, 1e300 would not.
TEST(VaxFloat, RepresentableValuesRoundTripExactly) {
  const double values[] = {1.0,     -1.0,   0.5,         3.25,     -1234.5678, 1e10,  1e-10, 0.1, M_PI,
                           -M_E,    1e30,   -1e-30,      123456789.123456789,   std::ldexp(1.0, 120),
                           std::ldexp(1.0, -120),  std::nextafter(1.0, 2.0),    std::nextafter(1.0, 0.0)};
  const int n = sizeof values / sizeof values[0];
  // The one extra word is a guard: n values must fill exactly 4 * n words.
  std::vector<uint16_t> words(4 * n + 1, 0xDEAD);
  rqx_flt32_to_fltvax(n, values, words.data());
  EXPECT_EQ(words[4 * n], 0xDEAD);
  for (int i = 0; i < n; ++i) {
    double back = 0;
    rqx_vax_ieee_dbl(&words[4 * i], &back);
    EXPECT_EQ(back, values[i]) << "value " << values[i];
    EXPECT_EQ(words[4 * i] & 0x8000, values[i] < 0 ? 0x8000 : 0) << "sign of " << values[i];
  }
}

// ---- Byte order -----------------------------------------------------------------------------------------

TEST(ByteSwap, ShortsLongsAndDoubles) {
  EXPECT_EQ(rqx_swapshort(0x1234), 0x3412);
  EXPECT_EQ(rqx_swapshort(0x00FF), 0xFF00);
  EXPECT_EQ(rqx_swaplong(0x12345678u), 0x78563412u);
  EXPECT_EQ(rqx_swaplong(0xFF000001u), 0x010000FFu);

  for (double v : {1.0, -2.5, 1e300, 0.0, std::numeric_limits<double>::denorm_min(), 123.456}) {
    // The swapped pattern is no meaningful number and may even be a NaN, so it is compared byte by
    // byte through memcpy.
    double s = rqx_swapdouble(v);
    unsigned char a[8], b[8];
    memcpy(a, &v, 8);
    memcpy(b, &s, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], b[7 - i]) << v << " byte " << i;
    double back = rqx_swapdouble(s);
    // Compares bits, since == would take 0.0 and -0.0 as the same.
    EXPECT_EQ(memcmp(&back, &v, 8), 0) << v;
  }
}

// ---- Single-tile JPEG calls: argument checks -------------------------------------------------------------

struct TileArgs {
  // Also the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* label;
  int data_type;
  int quality;
  // False passes a null pointer for that plane or for the block.
  bool p0, p1, p2, block;
  // Both must be multiples of 8: 12 by 8 fails by its width alone, 16 by 20 by its height alone.
  int width, height;
  int32_t status;  // 0: only the result is fixed
};

const TileArgs kTileArgs[] = {
    {"FourBandJpegRefused", 32, 75, true, true, true, true, 8, 8, RQX_BAD_GFILE},
    {"RgbNeedsThreePlanes", 28, 75, true, true, false, true, 8, 8, RQX_BAD_GFILE},
    {"RgbNeedsFirstPlane", 31, 75, false, true, true, true, 8, 8, RQX_BAD_GFILE},
    {"GreyNeedsFirstPlane", 2, 75, false, true, true, true, 8, 8, RQX_BAD_GFILE},
    {"OtherTypeRefused", 3, 75, true, true, true, true, 8, 8, RQX_NOT_STANDARD},
    {"BilevelRefused", 1, 75, true, true, true, true, 8, 8, RQX_NOT_STANDARD},
    {"BlockNeeded", 30, 75, true, false, false, false, 8, 8, RQX_BAD_GFILE},
    {"QualityAboveZero", 29, 0, true, false, false, true, 8, 8, 0},
    {"WidthMultipleOfEight", 10, 75, true, false, false, true, 12, 8, RQX_BAD_GFILE},
    {"HeightMultipleOfEight", 25, 75, true, true, true, true, 16, 20, RQX_BAD_GFILE},
};

// GoogleTest finds this by argument lookup and prints the label in place of the struct's raw
// bytes.
void PrintTo(const TileArgs& c, std::ostream* os) { *os << c.label; }

class TileCallArguments : public testing::TestWithParam<TileArgs> {};

TEST_P(TileCallArguments, AreCheckedBeforeTheBoardIsUsed) {
  const TileArgs& a = GetParam();
  std::vector<unsigned char> planes[3];
  // 1152 bytes a plane, more than the largest case (16 by 20) needs even at three bytes a pixel.
  for (auto& p : planes) p.assign(16 * 24 * 3, 0x40);
  std::vector<uint32_t> block(16 * 24 * 3, 0);
  unsigned char* p0 = a.p0 ? planes[0].data() : nullptr;
  unsigned char* p1 = a.p1 ? planes[1].data() : nullptr;
  unsigned char* p2 = a.p2 ? planes[2].data() : nullptr;
  uint32_t* out = a.block ? block.data() : nullptr;
  double ratio = -1;

  // Both directions must refuse the same arguments in the same way; only compression also takes
  // the ratio.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "compress" : "decompress");
    // Must still be null afterwards: a refused call may not leave a state behind for the caller to
    // free.
    GJPEG* state = nullptr;
    DebugLevel debug(1);
    // Cleared so that the status checked below comes from this call and not from an earlier case.
    rqx_set_last_status(0);
    testing::internal::CaptureStderr();
    int r = which == 0
                ? rqx_comp_only_tile(3, a.data_type, a.quality, p0, p1, p2, out, a.width, a.height, &ratio, &state)
                : rqx_decomp_only_tile(3, a.data_type, a.quality, p0, p1, p2, out, a.width, a.height, &state);
    // Ends the capture before the checks, so every pass of the loop can start a new one.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(state, nullptr);
    if (a.status) {
      EXPECT_EQ(last_status(), a.status);
    }
    // True only for the QualityAboveZero row, whose status of 0 leaves the message as the proof of
    // why it was refused.
    if (a.quality <= 0) {
      EXPECT_THAT(err, HasSubstr("new_q too small"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TileCallArguments, testing::ValuesIn(kTileArgs),
                         [](const testing::TestParamInfo<TileArgs>& info) {
                           return std::string(info.param.label);
                         });

// The size is a valid 8 by 8 and the quality is in range, so each refusal rests on the data type
// alone: 32, then 3, with the same statuses as in the table above.
TEST(TileCallArguments, CompressTileRefusesFourBandJpeg) {
  std::vector<unsigned char> a(64 * 3), b(64 * 3);
  double ratio = 0;
  rqx_set_last_status(0);
  EXPECT_EQ(rqx_compress_tile(32, 75, a.data(), a.data(), a.data(), b.data(), b.data(), b.data(), 8, 8, &ratio),
            1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
  // Without this reset the second check could see the first call's status.
  rqx_set_last_status(0);
  EXPECT_EQ(rqx_compress_tile(3, 75, a.data(), a.data(), a.data(), b.data(), b.data(), b.data(), 8, 8, &ratio), 1);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
}

}  // namespace
