// The image editor's window-layer additions: argument checks, the device block size on
// 8- and 24-bit screens, a device block read and put back elsewhere, 16-bit index blocks,
// and the true-colour switch.
#include <cstring>
#include <vector>

#include "forms/tests/layer_harness.h"
#include "imgcommon/layer_extra.h"

namespace {

using namespace layertest;

class LayerExtra : public LayerTest {};

TEST_F(LayerExtra, ChecksAndMessageFields) {
  run([] {
    ASSERT_EQ(Enter_tools(), 0);
    int mode = -7;
    EXPECT_EQ(Check_color_mode(1, &mode), -1);
    EXPECT_EQ(mode, -7);
    EXPECT_EQ(Check_color_mode(2, &mode), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(Check_color_mode(0, &mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(Clear_msg_field(0), -1);
    EXPECT_EQ(Clear_msg_field(5), -1);
    EXPECT_EQ(Clear_msg_field(1), 0);
    EXPECT_EQ(Clear_msg_field(4), 0);
    EXPECT_EQ(Load_vlt_checked(0, 1, nullptr, 0), -1);
    EXPECT_EQ(Inq_win_handle(17), nullptr);
    const int w = shown_window(10, 10, 40, 40);
    EXPECT_NE(Inq_win_handle(w), nullptr);
    EXPECT_EQ(Get_device_block(17, 0, 0, 0, 1, 1, nullptr), -1);
    EXPECT_EQ(Put_device_block(17, 0, 0, 0, 1, 1, nullptr), -1);
  });
}

TEST_F(LayerExtra, DeviceBlockSizes) {
  struct Case {
    int depth, x1, y1;
    int64_t size;
  } cases[] = {{8, 2, 1, 8}, {24, 0, 0, 4}, {24, 2, 1, 20}, {8, 3, 0, 4}};
  for (const Case& c : cases)
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          int64_t size = -1;
          EXPECT_EQ(Inq_device_block_size(0, 0, 0, c.x1, c.y1, &size), 0);
          EXPECT_EQ(size, c.size) << c.depth << " " << c.x1 << " " << c.y1;
        },
        c.depth);
}

TEST_F(LayerExtra, DeviceBlockRoundTripAndIndexBlocks) {
  for (int depth : {8, 24})
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = shown_window(20, 20, 99, 79);
          // A 5 x 3 block of slots 1..15, read in the device's format and put back 30
          // pixels to the right: the screen shows the same colours there.
          std::vector<uint16_t> slots(15);
          for (int i = 0; i < 15; ++i) slots[size_t(i)] = uint16_t(i + 1);
          ASSERT_EQ(Put_index_block16(w, 0, 2, 3, 6, 5, slots.data()), 0);
          int64_t size = 0;
          Inq_device_block_size(0, 2, 3, 6, 5, &size);
          std::vector<uint8_t> block(size_t(size) + 16, 0xEE);
          ASSERT_EQ(Get_device_block(w, 0, 2, 3, 6, 5, block.data()), 0);
          EXPECT_EQ(block[size_t(size)], 0xEE) << "wrote past the measured size";
          ASSERT_EQ(Put_device_block(w, 0, 32, 3, 36, 5, block.data()), 0);
          const std::vector<uint32_t> px = screen_pixels();
          const POINT o = origin_of(w);
          for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 5; ++i) {
              const uint32_t a = screen_pixel(px, o.x + 2 + i, o.y + 3 + j);
              EXPECT_EQ(screen_pixel(px, o.x + 32 + i, o.y + 3 + j), a) << depth;
            }
          // Slots 1 and 2 differ on the screen: the index block drew what it was given.
          EXPECT_NE(screen_pixel(px, o.x + 2, o.y + 3), screen_pixel(px, o.x + 3, o.y + 3));
        },
        depth);
}

TEST_F(LayerExtra, TrueColourSwitch) {
  run(
      [] {
        ASSERT_EQ(Enter_tools(), 0);
        EXPECT_EQ(Disable_true_color(2), -1);
        int mode = 0;
        ASSERT_EQ(Enable_true_color(2, &mode), 0);
        EXPECT_EQ(Disable_true_color(0), -1);
        EXPECT_EQ(Disable_true_color(2), 0);
        EXPECT_EQ(Disable_true_color(2), -1);
        EXPECT_EQ(Enable_true_color(2, &mode), 0);
      },
      24);
}

}  // namespace
