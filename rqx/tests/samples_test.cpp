// Interleaved pixels and band rows: rqx_split_samples and rqx_merge_samples give the bytes
// of a plain per-byte loop for every length around the 16-pixel steps of their shuffled
// path, every layout they serve by fixed loops and the general one, with and without the
// inverted samples. rqx_swap_byte_pairs (bilevel rows between 16-bit units and file bytes)
// gives the per-pair exchange around its sixteen- and eight-byte steps, in place too.
#include <algorithm>
#include <vector>

#include "rqx_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Layout {
  int bands;
  size_t stride;
  bool invert;
};

uint8_t plain(uint8_t v, bool invert) { return invert ? uint8_t(255 - v) : v; }

TEST(InterleavedSamples, SplitAndMergeGiveThePlainLoopsBytes) {
  const Layout layouts[] = {{3, 3, false}, {3, 4, false}, {4, 4, false}, {4, 4, true}, {3, 3, true}, {2, 5, false}};
  for (const Layout& l : layouts)
    for (size_t pixels : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 1001}) {
      SCOPED_TRACE(testing::Message() << l.bands << " bands, stride " << l.stride << ", " << pixels << " pixels");
      Bytes in = rqxtest::random_bytes(pixels * l.stride + 1, uint32_t(pixels + 7));
      // Bytes around the rows show writes past their ends.
      std::vector<Bytes> rows(size_t(l.bands), Bytes(pixels + 32, 0xA5));
      unsigned char* planes[4] = {};
      for (int b = 0; b < l.bands; ++b) planes[b] = rows[size_t(b)].data() + 16;
      rqx_split_samples(in.data(), l.stride, l.bands, planes, pixels, l.invert);
      for (int b = 0; b < l.bands; ++b) {
        Bytes expected(pixels + 32, 0xA5);
        for (size_t x = 0; x < pixels; ++x) expected[16 + x] = plain(in[x * l.stride + size_t(b)], l.invert);
        EXPECT_EQ(rows[size_t(b)], expected) << "band " << b;
      }
      Bytes out(pixels * l.stride + 32, 0x5A), expected = out;
      for (int b = 0; b < l.bands; ++b)
        for (size_t x = 0; x < pixels; ++x) expected[16 + x * l.stride + size_t(b)] = plain(planes[b][x], l.invert);
      rqx_merge_samples(planes, l.bands, out.data() + 16, l.stride, pixels, l.invert);
      EXPECT_EQ(out, expected);
    }
}

TEST(BilevelUnits, PairsSwapLikeThePlainLoopAroundTheWordSteps) {
  for (bool invert : {false, true})
    for (size_t n : {0, 2, 4, 6, 8, 10, 14, 16, 18, 24, 26, 30, 32, 34, 40, 46, 512, 514}) {
      SCOPED_TRACE(testing::Message() << n << " bytes, invert " << invert);
      Bytes in = rqxtest::random_bytes(n, uint32_t(n + 3));
      Bytes expected(n + 32, 0xA5);
      for (size_t i = 0; i < n; ++i) expected[16 + i] = uint8_t(in[i ^ 1] ^ (invert ? 0xFF : 0x00));
      // Bytes around the row show writes past its ends.
      Bytes out(n + 32, 0xA5);
      rqx_swap_byte_pairs(out.data() + 16, in.data(), n, invert);
      EXPECT_EQ(out, expected);
      Bytes same(n + 32, 0xA5);
      std::copy(in.begin(), in.end(), same.begin() + 16);
      rqx_swap_byte_pairs(same.data() + 16, same.data() + 16, n, invert);
      EXPECT_EQ(same, expected) << "in place";
    }
}

}  // namespace
