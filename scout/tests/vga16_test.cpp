// Sixteen-colour dithering: white shows colour 15 and black colour 0 in every pixel of a
// cell (window indices 31 and 16), the map has an entry for every 15-bit colour, and a
// colour split along the cell's diagonal shows bits 4 and 8 on odd rows.

#include "scout/vga16.h"

#include <gtest/gtest.h>

namespace {

TEST(Vga16, WhiteBlackAndTheMap) {
  ASSERT_EQ(init_vga16_display(), 1);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(vga16_index_at(x, row, 255, 255, 255), 15 + VGA16_FIRST_INDEX);
      EXPECT_EQ(vga16_index_at(x, row, 0, 0, 0), 0 + VGA16_FIRST_INDEX);
    }
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) {
        const int e = vga16_map_entry(r, g, b);
        ASSERT_GE(e, 0);
        ASSERT_LT(e & 1023, VGA16_PATTERNS) << r << " " << g << " " << b;
        ASSERT_LT(e >> 10, VGA16_SETS) << r << " " << g << " " << b;
      }
  uint8_t red, green, blue;
  vga16_colour_levels(7, &red, &green, &blue);
  EXPECT_EQ(red, 128);
  vga16_colour_levels(1, &red, &green, &blue);
  EXPECT_EQ(red, 48);
  EXPECT_EQ(green, 0);
}

TEST(Vga16, DiagonalSplitOnOddRows) {
  ASSERT_EQ(init_vga16_display(), 1);
  // Pattern 30: two pixels of the set's first colour on the diagonal (cell bits 1 and 8),
  // two of its second colour on the other diagonal (bits 2 and 4).
  constexpr int kDiagonalPattern = 30;
  int found = 0;
  for (int r = 0; r < 32 && !found; ++r)
    for (int g = 0; g < 32 && !found; ++g)
      for (int b = 0; b < 32 && !found; ++b) {
        if ((vga16_map_entry(r, g, b) & 1023) != kDiagonalPattern) continue;
        found = 1;
        const uint8_t R = uint8_t(r * 8), G = uint8_t(g * 8), B = uint8_t(b * 8);
        const int bit1 = vga16_index_at(0, 0, R, G, B), bit2 = vga16_index_at(1, 0, R, G, B);
        const int bit4 = vga16_index_at(0, 1, R, G, B), bit8 = vga16_index_at(1, 1, R, G, B);
        EXPECT_NE(bit1, bit2);
        EXPECT_EQ(bit1, bit8);
        EXPECT_EQ(bit2, bit4);
        // The next odd row repeats the cell.
        EXPECT_EQ(vga16_index_at(2, 3, R, G, B), bit4);
      }
  EXPECT_TRUE(found);
}

}  // namespace
