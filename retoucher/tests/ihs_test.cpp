// RGB and IHS conversion on the documented colours, both directions, through the bands'
// lookup tables, and the commands' refusal on a monochrome display.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/window.h"
#include "forms/layer.h"
#include "retoucher/ihs.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/windows.h"

namespace {

// Each colour is a one-pixel image converted in place, so the way back starts from the bytes the
// forward call wrote.
TEST(Ihs, DocumentedColours) {
  editortest::run_editor([] {
    struct Case {
      int r, g, b, i, h, s;
      bool back;  // converts back exactly
    };
    // In these rows the intensity is the mean of the channels (pure red: 255 / 3 = 85), greys have
    // hue and saturation 0, and the hue runs from blue at 0 through green at 83 to red at 167.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, true},         {128, 128, 128, 128, 0, 0, true}, {255, 255, 255, 255, 0, 0, true},
        {255, 0, 0, 85, 167, 255, true},  {0, 0, 255, 85, 0, 255, true},    {0, 255, 0, 85, 83, 255, true},
    };
    // An identity map leaves the samples as they are, so the expected values depend on the
    // conversion alone.
    int16_t identity[256];
    for (int v = 0; v < 256; ++v) identity[v] = int16_t(v);
    for (const Case& c : cases) {
      uint8_t a = uint8_t(c.r), b = uint8_t(c.g), d = uint8_t(c.b);
      EXPECT_EQ(rgb_to_ihs(&a, &b, &d, identity, identity, identity, 1, 1), 0);
      EXPECT_EQ(a, c.i) << c.r << "," << c.g << "," << c.b;
      EXPECT_EQ(b, c.h) << c.r << "," << c.g << "," << c.b;
      EXPECT_EQ(d, c.s) << c.r << "," << c.g << "," << c.b;
      EXPECT_EQ(ihs_to_rgb(&a, &b, &d, identity, identity, identity, 1, 1), 0);
      EXPECT_EQ(a, c.r) << "back " << c.r << "," << c.g << "," << c.b;
      EXPECT_EQ(b, c.g);
      EXPECT_EQ(d, c.b);
    }
    // Hues past 251 are taken as 251; the band maps are read (here one that halves).
    uint8_t i1 = 100, h1 = 255, s1 = 200, i2 = 100, h2 = 251, s2 = 200;
    ihs_to_rgb(&i1, &h1, &s1, identity, identity, identity, 1, 1);
    ihs_to_rgb(&i2, &h2, &s2, identity, identity, identity, 1, 1);
    EXPECT_EQ(i1, i2);
    // By now these variables hold green, not hue, since the call overwrote them.
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(s1, s2);
    int16_t half[256];
    // The set high byte must be dropped: 200 maps to 0x100 | 100 = 356, which counts as 100, and
    // three such channels average to 100.
    for (int v = 0; v < 256; ++v) half[v] = int16_t(0x100 | (v / 2));
    uint8_t r = 200, g = 200, b = 200;
    rgb_to_ihs(&r, &g, &b, half, half, half, 1, 1);
    EXPECT_EQ(r, 100);
    // The tables as documented at a few entries.
    const IhsTables t = make_ihs_tables();
    // The second index acts as the divisor: going from 5 to 10 halves the entry, and 0 gives 0.
    EXPECT_EQ(t.ratio[5 * 256 + 0], 0);
    EXPECT_EQ(t.ratio[5 * 256 + 5], 41);
    EXPECT_EQ(t.ratio[5 * 256 + 10], 21);
    EXPECT_EQ(t.saturation[255 * 256 + 0], 255);
    // 255 * (200 - 100) / 200 = 127.5, cut to 127.
    EXPECT_EQ(t.saturation[200 * 256 + 100], 127);
    EXPECT_EQ(t.limit_even[0 * 256 + 0], 255);
    EXPECT_EQ(t.limit_even[0 * 256 + 255], 85);
    EXPECT_EQ(t.limit_odd[0 * 256 + 255], 170);
  });
}

TEST(Ihs, CommandsRenameAndRefuseMono) {
  editortest::run_editor([] {
    Retoucher& r = rt();
    const int values[3] = {255, 0, 0};
    for (int n = 0; n < 3; ++n) {
      RtBand& b = r.bands[size_t(n)];
      b = RtBand();
      b.size_x = 3, b.size_y = 2, b.bytes = 6, b.format = FMT_COT;
      // Three flat bands of 255, 0 and 0 make a pure red picture, whose IHS values the first test
      // gives.
      b.pixels.assign(6, uint8_t(values[n]));
      b.band_name = b.file_name = "c" + std::to_string(n);
      for (int i = 0; i < 256; ++i) b.band_map[size_t(i)] = int16_t(i);
      r.windows[1].bands[n] = int16_t(n);
    }
    // The commands take their bands from the active window, so it must be set before they run.
    r.active = 1;
    r.windows[1].flags = WIN_PICTURE_FLAGS;
    cmd_rgbihs();
    // Pixel 5 is the last of the 3 x 2 band, so the conversion has to reach the end.
    EXPECT_EQ(r.bands[0].pixels[5], 85);
    EXPECT_EQ(r.bands[1].pixels[5], 167);
    EXPECT_EQ(r.bands[2].pixels[5], 255);
    EXPECT_EQ(r.bands[1].band_name, "hue");
    cmd_ihsrgb();
    EXPECT_EQ(r.bands[0].pixels[0], 255);
    EXPECT_EQ(r.bands[1].pixels[0], 0);
    EXPECT_EQ(r.bands[2].band_name, "BLU");
    r.display_mode &= ~DM_COLOR;
    cmd_rgbihs();
    char text[128] = {};
    GetWindowText(Inq_msg_field_hwnd(MSG_STATUS), text, int(sizeof text));
    EXPECT_EQ(std::string(text), "Must have color image displayed...");
    // Still red: a conversion that ran despite the message would have left 85 here.
    EXPECT_EQ(r.bands[0].pixels[0], 255);
  });
}

}  // namespace
