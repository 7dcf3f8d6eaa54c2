// The colour-table library: the mode RGB_init chooses for the planes and the screen, the
// colours of black and white in every mode, the display routines against the colour
// lookups (blocks, bands, rows, converted rows; pixel by pixel and in bands alike), and
// drawing that follows the latest RGB_init.

#include <vector>

#include "forms/rgb.h"
#include "forms/tests/layer_harness.h"

namespace {

using namespace layertest;

class Rgb : public LayerTest {
 protected:
  // The corners are inclusive, which gives a client area of 200 by 100 pixels; the tests draw
  // inside it.
  static int make_window() { return shown_window(20, 20, 219, 119); }
  // Takes window coordinates and adds the window's origin on the screen. px is a copy taken
  // earlier, so anything drawn after it does not show here.
  static uint32_t at(const std::vector<uint32_t>& px, int w, int x, int y) {
    const POINT o = origin_of(w);
    return screen_pixel(px, o.x + x, o.y + y);
  }
};

// The screen colour a colour value shows as.
uint32_t shown(uint32_t value) {
  // The value means something only in the mode of the latest RGB_init: an index in the
  // colour-table modes, a packed colour in the others. The call therefore belongs before the next
  // RGB_init.
  uint8_t r = 0, g = 0, b = 0;
  RGB_components(value, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST_F(Rgb, PlanesAndScreenChooseTheMode) {
  // In these cases the smaller of depth and planes decides: 8 and 5 give the 4-bit mode, 24 and 16
  // the 15-bit one. The result is not the mode, as both true-colour modes return 24.
  struct Case {
    int depth, planes, result, mode;
  } cases[] = {{8, 3, 0, kRgbModeNone}, {8, 12, 8, kRgbMode8},    {8, 5, 4, kRgbMode4},
               {4, 8, 4, kRgbMode4},    {24, 16, 24, kRgbMode15}, {24, 24, 24, kRgbMode24},
               {15, 24, 24, kRgbMode15}, {24, 64, 24, kRgbMode24}};
  for (const Case& c : cases) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          // Emptied after the window is made, so the single message expected below can only come
          // from RGB_init.
          program().messages.clear();
          EXPECT_EQ(RGB_init(w, c.planes), c.result) << c.depth << " " << c.planes;
          EXPECT_EQ(RGB_mode(), c.mode) << c.depth << " " << c.planes;
          if (c.planes == 3) {
            ASSERT_EQ(program().messages.size(), 1u);
            EXPECT_EQ(program().messages[0], "RGB_init: too few planes\n");
          }
          int colour_mode = -1;
          RGB_win_init(w);
          Inq_win_color_mode(w, &colour_mode);
          // The comparison relies on the order of the mode values, with "none" and the table modes
          // below kRgbMode15. After a failed RGB_init the window stays a colour-table window.
          EXPECT_EQ(colour_mode, c.mode >= kRgbMode15 ? kTrueColour : kColourTable);
        },
        c.depth);
  }
}

TEST_F(Rgb, BlackAndWhiteInEveryMode) {
  // black and white are colour values of the mode: table indices for the first two cases, packed
  // colours for the others. With 5 bits per channel 255 keeps its upper bits only, 255 & 0xF8 =
  // 248, hence F8F8F8.
  struct Case {
    int depth, planes;
    uint32_t black, white;
  } cases[] = {{8, 8, 20, 235}, {4, 4, 16, 31}, {24, 16, 0, 0xF8F8F8}, {24, 24, 0, 0xFFFFFF}};
  for (const Case& c : cases) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          RGB_init(make_window(), c.planes);
          int wrong = 0;
          // Dithering depends on the position, so black and white are asked for at sixteen
          // neighbouring places: neither may be mixed with another colour at any of them.
          for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
              wrong += RGB_dither(x, y, 0, 0, 0) != c.black;
              wrong += RGB_dither(x, y, 255, 255, 255) != c.white;
            }
          EXPECT_EQ(wrong, 0) << c.depth << " " << c.planes;
          EXPECT_EQ(RGB_nearest(0, 0, 0), c.black);
          EXPECT_EQ(RGB_nearest(255, 255, 255), c.white);
        },
        c.depth);
  }
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        // 16 planes on a 24-bit screen give the 15-bit mode, in which the components come back cut
        // to 5 bits even though the value passed in has all 24 set.
        RGB_init(make_window(), 16);
        uint8_t r = 0, g = 0, b = 0;
        RGB_components(0x00FFFFFF, &r, &g, &b);
        EXPECT_EQ(r, 248);
        EXPECT_EQ(g, 248);
        EXPECT_EQ(b, 248);
      },
      24);
}

// A test image: every pixel another colour.
struct Image {
  int w, h;
  std::vector<uint8_t> r, g, b;
  // The members are initialised in the order of their declaration, so w and h are set before r is
  // sized, and r before its size is used for g and b.
  Image(int w_, int h_) : w(w_), h(h_), r(size_t(w * h)), g(r.size()), b(r.size()) {
    for (int i = 0; i < w * h; ++i) {
      // The factors are odd, so each channel runs through all 256 values before it repeats, and
      // neighbouring pixels differ in all three. Pixel 7 is 270 - 256 = 14, 571 - 512 = 59 and
      // 203.
      r[size_t(i)] = uint8_t(i * 37 + 11);
      g[size_t(i)] = uint8_t(i * 53 + 200);
      b[size_t(i)] = uint8_t(i * 29);
    }
  }
};

TEST_F(Rgb, DisplayRoutinesShowTheLookupsColours) {
  struct Case {
    int depth, planes;
  } cases[] = {{4, 4}, {8, 8}, {24, 16}, {24, 24}};
  for (const Case& c : cases) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          RGB_init(w, c.planes);
          RGB_win_init(w);
          // Blocks of 4 x 5 (pixel by pixel below 24 bits' row sizes) and larger ones in
          // bands, a band of repeated rows, a row; each placed at an odd position.
          const Image big(61, 30), small(4, 5);
          // The bounds are inclusive, first and last column, then first and last row: 3 to 63 is
          // 61 columns, 1 to 30 is 30 rows. The last argument is the distance between rows in the
          // source.
          ASSERT_EQ(RGB_put_block(w, 3, 63, 1, 30, big.r.data(), big.g.data(), big.b.data(), 61), 0);
          ASSERT_EQ(RGB_put_block(w, 70, 73, 1, 5, small.r.data(), small.g.data(), small.b.data(), 4), 0);
          // A band has no row distance because it reads one row of 61 pixels and repeats it in
          // rows 3 to 12; the check below therefore uses index x for every y.
          ASSERT_EQ(RGB_put_band(w, 80, 140, 3, 12, big.r.data(), big.g.data(), big.b.data()), 0);
          ASSERT_EQ(RGB_put_row(w, 80, 140, 40, big.r.data(), big.g.data(), big.b.data()), 0);
          ASSERT_EQ(RGB_put_row(w, 150, 154, 40, big.r.data(), big.g.data(), big.b.data()), 0);
          // One copy of the screen serves all checks, which works because none of the five areas
          // overlap.
          const std::vector<uint32_t> px = screen_pixels();
          int wrong = 0;
          auto expect = [&](int x, int y, const Image& im, int i) {
            // The dither position is the one in the window, not in the image: the big block's
            // pixel 0 is compared with RGB_dither(3, 1, ...).
            wrong += at(px, w, x, y) != shown(RGB_dither(x, y, im.r[size_t(i)], im.g[size_t(i)], im.b[size_t(i)]));
          };
          for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 61; ++x) expect(3 + x, 1 + y, big, y * 61 + x);
          for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x) expect(70 + x, 1 + y, small, y * 4 + x);
          for (int y = 3; y <= 12; ++y)
            for (int x = 0; x < 61; ++x) expect(80 + x, y, big, x);
          for (int x = 0; x < 61; ++x) expect(80 + x, 40, big, x);
          for (int x = 0; x < 5; ++x) expect(150 + x, 40, big, x);
          EXPECT_EQ(wrong, 0) << c.depth << " " << c.planes;
          // Converted rows hold the same values.
          std::vector<uint8_t> row(61 * 4);
          ASSERT_EQ(RGB_convert_row(row.data(), 5, 65, 2, big.r.data(), big.g.data(), big.b.data()), 0);
          wrong = 0;
          for (int x = 0; x < 61; ++x) {
            const uint32_t v = RGB_dither(5 + x, 2, big.r[size_t(x)], big.g[size_t(x)], big.b[size_t(x)]);
            // A table mode stores one index byte per pixel, a true-colour mode four bytes with the
            // lowest first, so 0x00123456 would lie as 56 34 12 00.
            if (c.planes < 15)
              wrong += row[size_t(x)] != v;
            else
              wrong += (row[size_t(x) * 4] | row[size_t(x) * 4 + 1] << 8 | row[size_t(x) * 4 + 2] << 16 |
                        row[size_t(x) * 4 + 3] << 24) != int(v);
          }
          EXPECT_EQ(wrong, 0) << c.depth << " " << c.planes;
        },
        c.depth);
  }
}

TEST_F(Rgb, DrawingFollowsTheLatestInitAndNothingBeforeOne) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        const int w = make_window();
        const Image im(8, 8);
        RGB_init(w, 3);  // no mode
        // Taken after the failed RGB_init and before the refused calls, so the comparison below
        // shows that they drew nothing besides returning -1.
        const std::vector<uint32_t> before = screen_pixels();
        EXPECT_EQ(RGB_put_block(w, 0, 7, 0, 7, im.r.data(), im.g.data(), im.b.data(), 8), -1);
        EXPECT_EQ(RGB_put_row(w, 0, 7, 0, im.r.data(), im.g.data(), im.b.data()), -1);
        EXPECT_EQ(RGB_dither(0, 0, 255, 255, 255), 0u);
        EXPECT_EQ(screen_pixels(), before);
        // The cube first, then true colour: each block in the mode of its time.
        ASSERT_EQ(RGB_init(w, 8), 8);
        RGB_put_block(w, 0, 7, 0, 7, im.r.data(), im.g.data(), im.b.data(), 8);
        ASSERT_EQ(RGB_init(w, 24), 24);
        RGB_win_init(w);
        RGB_put_block(w, 10, 17, 0, 7, im.r.data(), im.g.data(), im.b.data(), 8);
        const std::vector<uint32_t> px = screen_pixels();
        int cube = 0, gamma = 0;
        for (int i = 0; i < 64; ++i) {
          const int x = i % 8, y = i / 8;
          const uint32_t c = at(px, w, x, y), t = at(px, w, 10 + x, y);
          // The cube's channel levels are multiples of 51: 0, 51, 102 up to 255. A pixel counts
          // only if all three channels are such levels, so 64 means that the whole 8 by 8 block
          // was drawn from the cube.
          cube += (c >> 16) % 51 == 0 && (c >> 8 & 0xFF) % 51 == 0 && (c & 0xFF) % 51 == 0;
          // Compared with RGB_nearest, which takes no position: in the 24-bit mode each pixel
          // shows its own colour undithered.
          gamma += t == shown(RGB_nearest(im.r[size_t(i)], im.g[size_t(i)], im.b[size_t(i)]));
        }
        EXPECT_EQ(cube, 64);
        EXPECT_EQ(gamma, 64);
        // A window that is not there, an empty rectangle.
        EXPECT_EQ(RGB_put_block(41, 0, 7, 0, 7, im.r.data(), im.g.data(), im.b.data(), 8), -1);
        // The first column, 7, lies after the last, 0, and the call reports this as an error
        // instead of swapping the two.
        EXPECT_EQ(RGB_put_block(w, 7, 0, 0, 7, im.r.data(), im.g.data(), im.b.data(), 8), -1);
      },
      24);
}

}  // namespace
