// Pixel blocks: slots and red-green-blue pixels written and read back, the dither of RGB
// components below 24 bits against its rule, pixel-by-pixel and one-transfer blocks
// alike, the row-at-a-time path, and the refusals.

#include <cstring>
#include <vector>

#include "forms/tests/layer_harness.h"

namespace {

using namespace layertest;

class PixelBlocks : public LayerTest {
 protected:
  static int make_window() { return shown_window(40, 40, 167, 103); }
  // The screen pixel of window pixel x, y.
  static uint32_t at(const std::vector<uint32_t>& px, int w, int x, int y) {
    const POINT o = origin_of(w);
    return screen_pixel(px, o.x + x, o.y + y);
  }
};

// The dither of one component, written out from its rule.
int expected_dither(int c, int x, int y) {
  static const int matrix[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
  const int t = matrix[y & 3][x & 3];
  if (c == 0) return 0;
  return ((c - 1) & 0xF8) + (c < 249 && ((c - 1) & 7) >= t ? 8 : 0);
}

TEST_F(PixelBlocks, RgbComponentsBelow24BitsAreDitheredByTheirWindowPosition) {
  struct Case {
    int component;
    const char* what;
  } cases[] = {{0, "0 stays 0"}, {255, "255 gives 248"}, {1, "1 gives 8 where t is 0"},
               {100, "a middle value"}, {249, "249 is not raised"}};
  for (const Case& c : cases) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          // 8 x 6 pixels from an odd origin, red only.
          std::vector<uint8_t> block(8 * 6 * 4, 0);
          for (int i = 0; i < 8 * 6; ++i) block[size_t(i) * 4] = uint8_t(c.component);
          ASSERT_EQ(Put_rgb_block(w, 3, 1, 10, 6, block.data()), 0);
          int wrong = 0, eights = 0;
          const std::vector<uint32_t> screen = screen_pixels();
          for (int y = 1; y <= 6; ++y)
            for (int x = 3; x <= 10; ++x) {
              const uint32_t px = at(screen, w, x, y);
              wrong += int(px >> 16) != expected_dither(c.component, x, y) || (px & 0xFFFF) != 0;
              eights += int(px >> 16) == 8;
            }
          EXPECT_EQ(wrong, 0) << c.what;
          if (c.component == 1) {
            EXPECT_EQ(eights, 6) << "two positions in each 4 x 4 cell";
          }
        },
        15);
  }
}

TEST_F(PixelBlocks, SmallAndLargeBlocksGiveTheSamePixels) {
  // A 4 x 5 block is set pixel by pixel, a 5 x 5 one in one transfer; 16 columns apart
  // they meet the same dither positions.
  for (int depth : {8, 15, 24}) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          std::vector<uint8_t> block(5 * 5 * 4, 0);
          for (int i = 0; i < 25; ++i) {
            block[size_t(i) * 4] = uint8_t(i * 10 + 3);
            block[size_t(i) * 4 + 1] = uint8_t(250 - i * 9);
            block[size_t(i) * 4 + 2] = uint8_t(i * 7);
          }
          std::vector<uint8_t> small(4 * 5 * 4);
          for (int y = 0; y < 5; ++y) std::memcpy(&small[size_t(y) * 16], &block[size_t(y) * 20], 16);
          ASSERT_EQ(Put_rgb_block(w, 0, 0, 3, 4, small.data()), 0);
          ASSERT_EQ(Put_rgb_block(w, 16, 0, 20, 4, block.data()), 0);
          int wrong = 0;
          const std::vector<uint32_t> px = screen_pixels();
          for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x) wrong += at(px, w, x, y) != at(px, w, 16 + x, y);
          EXPECT_EQ(wrong, 0) << depth;
          if (depth == 24) {
            EXPECT_EQ(at(px, w, 16, 1), 0x35CD23u);  // written as it is
          }
        },
        depth);
  }
}

TEST_F(PixelBlocks, SlotsGoAndComeBackInEveryWidthAndPath) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = make_window();
    // Slots 16-215 of colours of their own, so that each reads back as itself.
    std::vector<Vlt_entry> colours;
    for (int s = 16; s < 216; ++s)
      colours.push_back({uint16_t(s), uint16_t(s * 257), uint16_t((255 - s) * 257), uint16_t(s * 3 % 256 * 257)});
    ASSERT_EQ(Load_vlt(w, colours.data(), int(colours.size())), 0);
    constexpr int kW = 37, kH = 9;  // rows padded; above the small-block limit
    for (int bytes : {1, 2, 4}) {
      for (bool rows : {false, true}) {
        Layer_fail_allocation(rows ? "pixel block" : nullptr);
        // 37 x 9 x 4 bytes exceed the fixed buffer: a temporary one, or row by row.
        std::vector<uint8_t> data(size_t(kW * kH * bytes), 0);
        for (int i = 0; i < kW * kH; ++i) {
          data[size_t(i * bytes)] = uint8_t((i * 7 + bytes) % 200 + 16);
          if (bytes > 1) data[size_t(i * bytes + 1)] = 0x01;  // high bytes are ignored
        }
        ASSERT_EQ(Put_index_block_n(w, 2, 3, 2 + kW - 1, 3 + kH - 1, data.data(), bytes), 0);
        std::vector<uint8_t> back(size_t(kW * kH * bytes), 0xEE);
        ASSERT_EQ(Get_index_block_n(w, 2, 3, 2 + kW - 1, 3 + kH - 1, back.data(), bytes), 0);
        int wrong = 0;
        for (int i = 0; i < kW * kH; ++i) {
          wrong += back[size_t(i * bytes)] != data[size_t(i * bytes)];
          for (int b = 1; b < bytes; ++b) wrong += back[size_t(i * bytes + b)] != 0;
        }
        EXPECT_EQ(wrong, 0) << bytes << " bytes, rows " << rows;
      }
    }
    Layer_fail_allocation(nullptr);
    // A 16-bit slot 0x0105 lands as slot 5.
    const uint16_t slot = 0x0105;
    ASSERT_EQ(Put_index_block_n(w, 0, 0, 0, 0, &slot, 2), 0);
    uint8_t got = 0;
    Get_pixel_block(w, 0, 0, 0, 0, 0, &got);
    EXPECT_EQ(got, 5);
  });
  Layer_fail_allocation(nullptr);
}

TEST_F(PixelBlocks, RgbPixelsComeBackFromTrueColourWindows) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        const int w = make_window();
        ASSERT_EQ(Set_win_color_mode(w, kTrueColour), 0);
        constexpr int kW = 30, kH = 20;
        std::vector<uint8_t> data(kW * kH * 4, 0), back(kW * kH * 4, 0xEE);
        for (int i = 0; i < kW * kH; ++i) {
          data[size_t(i) * 4] = uint8_t(i);
          data[size_t(i) * 4 + 1] = uint8_t(i * 3);
          data[size_t(i) * 4 + 2] = uint8_t(255 - i);
        }
        ASSERT_EQ(Put_pixel_block(w, 5, 5, 5 + kW - 1, 5 + kH - 1, 0, data.data()), 0);
        ASSERT_EQ(Get_pixel_block(w, 5, 5, 5 + kW - 1, 5 + kH - 1, 0, back.data()), 0);
        EXPECT_EQ(back, data);
        int size = 0;
        EXPECT_EQ(Inq_pixel_block_size(w, 0, 0, 9, 9, 0, &size), 0);
        EXPECT_EQ(size, 400);
        Set_win_color_mode(w, kColourTable);
        EXPECT_EQ(Inq_pixel_block_size(w, 0, 0, 9, 9, 0, &size), 0);
        EXPECT_EQ(size, 100);
      },
      24);
}

TEST_F(PixelBlocks, RefusalsAndWindowsThatShowNothing) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = make_window();
    uint8_t buffer[64];
    std::memset(buffer, 0xAB, sizeof buffer);
    // Neither a row nor a column: nothing read.
    EXPECT_EQ(Get_pixel_line(w, 10, 10, 20, 20, 0, buffer), 0);
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(Put_pixel_line(w, 10, 10, 20, 20, 0, buffer), 0);
    int size = 7;
    EXPECT_EQ(Inq_pixel_block_size(w, 0, 0, 9, 9, 1, &size), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Inq_pixel_block_size(41, 0, 0, 9, 9, 0, &size), -1);
    EXPECT_EQ(Get_pixel_block(w, 0, 0, 1, 1, 1, buffer), -1);
    EXPECT_EQ(Put_index_block(w, 0, 5, 0, 4, 0, buffer), -1);  // x2 < x1
    EXPECT_EQ(Put_rgb_block(w, 0, 5, 3, 4, buffer), -1);       // y2 < y1
    EXPECT_EQ(Get_rgb_block(41, 0, 0, 1, 1, buffer), -1);
    EXPECT_EQ(Put_index_block_n(w, 0, 0, 1, 1, buffer, 3), -1);
    // A collapsed window takes nothing and gives nothing back.
    Collapse_win(w);
    EXPECT_EQ(Get_pixel_block(w, 0, 0, 3, 3, 0, buffer), 0);
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(Put_index_block(w, 0, 0, 0, 7, 7, buffer), 0);
  });
}

}  // namespace
