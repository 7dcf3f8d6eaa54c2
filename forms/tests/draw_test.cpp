// Drawing in numbered windows: patterned fills against the pattern-cell rule, the
// attribute setters' limits, weights, polylines, the attribute stack, bit blocks, areas,
// symbol font text, and a drawing script compared at 4, 8 and 24 bits with goldens made
// from the rules.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/symbol_font.h"
#include "forms/tests/font_test_support.h"
#include "forms/tests/layer_harness.h"
#include "platform/win/help.h"

namespace {

using namespace layertest;

class LayerDraw : public LayerTest {
 protected:
  // A displayed window over 40, 40 - 167, 103 (128 x 64) whose area is drawn first.
  static int make_window() { return shown_window(40, 40, 167, 103); }
};

TEST_F(LayerDraw, PatternedFillsPaintWhereThePatternCellIsSet) {
  // The least significant bit is the leftmost pixel of the cell: 0x01 sets columns 0, 8, 16 and so
  // on, and 0xF0 sets columns 4 to 7 of every eight.
  const int32_t rows[kPatternRows] = {0x01, 0x82, 0x44, 0x28, 0x10, 0xF0, 0x0F, 0x99};
  for (int depth : {4, 8, 24}) {
    // The body is a lambda, so a failed ASSERT inside it leaves the lambda alone and the loop goes
    // on to the next depth.
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          Set_fg_index(w, 9);
          // The window is filled first because the clear bits of a pattern must leave what lies
          // below. That colour is read back from the screen for the comparison.
          Fill_rect(w, 0, 0, 127, 63);
          const uint32_t green = screen_pixel(screen_pixels(), origin_of(w).x, origin_of(w).y);
          Set_fill_pattern(w, rows);
          Set_fg_index(w, 8);
          ASSERT_EQ(Fill_rect(w, 5, 3, 60, 40), 0);
          EXPECT_EQ(Fill_rect(w, 5, 3, 4, 40), -1);  // no columns
          const std::vector<uint32_t> px = screen_pixels();
          const POINT o = origin_of(w);
          const uint32_t red = 0xFF0000;
          int wrong = 0;
          for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
              // Both corners belong to the rectangle, so 5, 3 - 60, 40 covers 56 columns and 38
              // rows.
              const bool inside = x >= 5 && x <= 60 && y >= 3 && y <= 40;
              // The cell is counted from the window's corner, not the rectangle's. At 5, 3 row 3
              // is 0x28, whose bit 5 is set, so the pixel is red; at 6, 3 bit 6 is clear and the
              // green stays.
              const bool set = (rows[y % 8] >> (x % 8)) & 1;
              const uint32_t want = inside && set ? red : green;
              // Wrong pixels are counted and checked once, so a bad fill gives one message per
              // depth and not up to 8192.
              wrong += screen_pixel(px, o.x + x, o.y + y) != want;
            }
          EXPECT_EQ(wrong, 0) << depth;
          // Rows of 255 paint every pixel; rows of -1 fill solid again.
          const int32_t all[kPatternRows] = {255, 255, 255, 255, 255, 255, 255, 255};
          const int32_t solid[kPatternRows] = {-1, -1, -1, -1, -1, -1, -1, -1};
          Set_fg_index(w, 10);
          Set_fill_pattern(w, all);
          Fill_rect(w, 70, 0, 79, 9);
          Set_fg_index(w, 4);
          Set_fill_pattern(w, solid);
          Fill_rect(w, 80, 0, 89, 9);
          const std::vector<uint32_t> after = screen_pixels();
          wrong = 0;
          for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
              // The rectangles lie side by side, columns 70-79 in the blue of slot 10 and 80-89 in
              // the yellow of slot 4, so a fill one column too wide or too narrow shows up as
              // well.
              wrong += screen_pixel(after, o.x + 70 + x, o.y + y) != 0x0000FF;
              wrong += screen_pixel(after, o.x + 80 + x, o.y + y) != 0xFFFF00;
            }
          EXPECT_EQ(wrong, 0) << depth;
        },
        depth);
  }
}

TEST_F(LayerDraw, ForegroundSlotsAreClampedByTheScreensColours) {
  struct Case {
    int depth;
    int index_slot;  // Set_fg_index with 200
    int color_slot;  // Set_fg_color with 200
  };
  // The two setters have different limits at 4 bits: 200 is held to 15 by Set_fg_index and to 31
  // by Set_fg_color. At 8 bits it is within both.
  const Case cases[] = {{4, 15, 31}, {8, 200, 200}};
  for (const Case& c : cases) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          Set_fg_index(w, 200);
          // The slot is read from the window's record because a pixel could not tell two slots of
          // equal colour apart.
          EXPECT_EQ(layer::record(w)->attrs.fg, uint32_t(c.index_slot));
          Set_fg_color(w, 0, 200);
          EXPECT_EQ(layer::record(w)->attrs.fg, uint32_t(c.color_slot));
          EXPECT_EQ(Set_fg_color(w, 1, 3), -1);
          // A background slot that is too high is not refused but held to the highest index of the
          // screen.
          Set_bg_color(w, 999);
          EXPECT_EQ(layer::record(w)->attrs.bg, uint32_t(Inq_highest_index()));
        },
        c.depth);
  }
}

TEST_F(LayerDraw, TrueColourOnlyOnDeepScreens) {
  for (int depth : {8, 24}) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          int mode = 0;
          EXPECT_EQ(Enable_true_color(kTrueColour, &mode), depth == 24 ? 0 : -1);
          EXPECT_EQ(Enable_true_color(kTrueColour, &mode), -1);  // only once
          // The window's own mode can be set to true colour once Enable_true_color has succeeded,
          // so at 8 bits this fails too. Mode 1 is refused at both depths.
          EXPECT_EQ(Set_win_color_mode(w, kTrueColour), depth == 24 ? 0 : -1);
          EXPECT_EQ(Set_win_color_mode(w, 1), -1);
          // This leaves the lambda, not the test; the rest needs a true colour window.
          if (depth != 24) return;
          Inq_win_color_mode(w, &mode);
          EXPECT_EQ(mode, kTrueColour);
          Set_fg_color(w, 0, 0xFF123456);  // red in the low byte
          Fill_rect(w, 0, 0, 3, 3);
          // The colour's low byte 0x56 is red, 0x34 green and 0x12 blue, while screen_pixel puts
          // red highest, hence 0x563412. The top byte 0xFF has no effect.
          EXPECT_EQ(screen_pixel(screen_pixels(), origin_of(w).x, origin_of(w).y), 0x563412u);
        },
        depth);
  }
}

TEST_F(LayerDraw, WeightedLinesArePenLinesSideBySide) {
  // A line of weight 2 is three lines, shifted across its shorter extent; the same lines
  // drawn with the window system's own pen must give the same pixels.
  struct Case {
    int x1, y1;
    // When true the copies are moved along x, as for a line taller than it is wide; otherwise they
    // are moved along y.
    bool vertical_shift;
  };
  // One line wider than tall, one taller than wide, and one with equal extents, which is expected
  // to move along y.
  const Case cases[] = {{10, 3, false}, {3, 10, true}, {-8, 8, false}};
  for (const Case& c : cases) {
    run([&] {
      ASSERT_EQ(Enter_tools(), 0);
      const int w = make_window();
      // Both drawings start from the same plain ground, so the screens can differ in nothing but
      // the lines.
      Set_fg_index(w, 0);
      Fill_rect(w, 0, 0, 127, 63);
      Set_fg_index(w, 7);
      Set_line_weight(w, 2);
      Move_to(w, 20, 20);
      Draw_to(w, 20 + c.x1, 20 + c.y1);
      // The layer's result is kept before the window is wiped for the reference lines. The weight
      // goes back to 0 so that no wide line is left set.
      const std::vector<uint32_t> layer_px = screen_pixels();
      Set_fg_index(w, 0);
      Set_line_weight(w, 0);
      Fill_rect(w, 0, 0, 127, 63);
      HDC dc = Inq_win_dc(w);
      // The pen's white must be the colour of slot 7, because the two screens are compared pixel
      // for pixel.
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
      HGDIOBJ old = SelectObject(dc, pen);
      // Weight 2 stands for the offsets -1, 0 and 1, which is one line on each side of the true
      // one.
      for (int off = -1; off <= 1; ++off) {
        const int dx = c.vertical_shift ? off : 0, dy = c.vertical_shift ? 0 : off;
        MoveToEx(dc, 20 + dx, 20 + dy, nullptr);
        LineTo(dc, 20 + c.x1 + dx, 20 + c.y1 + dy);
      }
      // GDI objects must not be deleted while a device context has them selected, so the old pen
      // goes back in first.
      SelectObject(dc, old);
      DeleteObject(pen);
      EXPECT_TRUE(screen_pixels() == layer_px) << c.x1 << "," << c.y1;
    });
  }
}

TEST_F(LayerDraw, PolylinesPointsAndTheAttributeStack) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = make_window();
    const int32_t one[2] = {30, 40};
    EXPECT_EQ(Draw_polyline(w, one, 0, kPointsInt32), -1);
    // A single point has no line to draw but still moves the current position to it, while a count
    // of 0 is refused.
    ASSERT_EQ(Draw_polyline(w, one, 1, kPointsInt32), 0);
    EXPECT_EQ(layer::record(w)->attrs.x, 30);
    EXPECT_EQ(layer::record(w)->attrs.y, 40);
    // The fractions are cut off, not rounded, so the points are 1, -2 and 5, 6, and the current
    // position ends at the last one.
    const double points[4] = {1.9, -2.9, 5.5, 6.99};
    EXPECT_EQ(Draw_polyline(w, points, 2, kPointsDouble), 0);
    EXPECT_EQ(layer::record(w)->attrs.x, 5);  // toward zero
    EXPECT_EQ(layer::record(w)->attrs.y, 6);
    // An unknown point type still returns 0, unlike the unknown raster operation on the next line,
    // which is an error.
    EXPECT_EQ(Draw_polyline(w, points, 2, 3), 0);  // an unknown type draws nothing
    EXPECT_EQ(Draw_polyline_rop(w, 7, points, 2, kPointsDouble), -1);
    // XOR twice gives the window back.
    const std::vector<uint32_t> before = screen_pixels();
    const int16_t diagonal[6] = {0, 0, 60, 30, 60, 60};
    Set_fg_index(w, 12);
    Draw_polyline_rop(w, 2, diagonal, 3, kPointsInt16);
    // Without this check two calls that draw nothing would also give the window back.
    EXPECT_FALSE(screen_pixels() == before);
    Draw_polyline_rop(w, 2, diagonal, 3, kPointsInt16);
    EXPECT_TRUE(screen_pixels() == before);

    EXPECT_EQ(Pop_draw_attrs(w), -1);
    // A copy, so the setters below do not change it. It is taken before the pattern is set, and
    // the pattern is therefore checked by filling, not by comparing fields.
    const layer::Draw_attrs start = layer::record(w)->attrs;
    const int32_t rows[kPatternRows] = {1, 2, 4, 8, 16, 32, 64, 128};
    Set_fill_pattern(w, rows);
    ASSERT_EQ(Push_draw_attrs(w), 0);
    Set_fg_index(w, 3);
    Set_line_weight(w, 4);
    Set_line_style(w, 0x5555);
    Set_bg_mode(w, 0);
    Set_clip_rect(w, 10, 10, 500, 20);
    const int32_t other[kPatternRows] = {255, 0, 255, 0, 255, 0, 255, 0};
    // This replaces the pattern while the first one is on the stack. The pushed pattern has to
    // outlive its replacement, or the fill after the pop could not use it.
    Set_fill_pattern(w, other);
    EXPECT_EQ(layer::record(w)->attrs.clip_x2, 127);  // held to the window
    ASSERT_EQ(Pop_draw_attrs(w), 0);
    const layer::Draw_attrs back = layer::record(w)->attrs;
    EXPECT_EQ(back.fg, start.fg);
    EXPECT_EQ(back.weight, start.weight);
    EXPECT_EQ(back.style, start.style);
    EXPECT_EQ(back.pen_style, start.pen_style);
    EXPECT_EQ(back.bg_mode, start.bg_mode);
    EXPECT_EQ(back.clip_y2, start.clip_y2);
    // The pattern pushed is the one in use again, and still fills.
    Set_fg_index(w, 8);
    EXPECT_EQ(Fill_rect(w, 0, 0, 7, 7), 0);
    const POINT o = origin_of(w);
    const std::vector<uint32_t> px = screen_pixels();
    // Row 3 of the pushed pattern is 8, bit 3 alone, so 3, 3 is painted and its neighbour 4, 3 is
    // not.
    EXPECT_EQ(screen_pixel(px, o.x + 3, o.y + 3), 0xFF0000u);
    EXPECT_NE(screen_pixel(px, o.x + 4, o.y + 3), 0xFF0000u);
  });
}

TEST_F(LayerDraw, AreasAreSavedAndRestoredAndHiddenWindowsDrawNothing) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = make_window();
    Set_fg_index(w, 9);
    Fill_rect(w, 0, 0, 127, 63);
    HBITMAP area = nullptr;
    // Both corners count, so the area is 32 x 32. The caller owns the bitmap it gets and gives it
    // back through Free_win_area.
    ASSERT_EQ(Save_win_area(w, 0, 0, 31, 31, &area), 0);
    ASSERT_NE(area, nullptr);
    const std::vector<uint32_t> saved = screen_pixels();
    Set_fg_index(w, 8);
    Fill_rect(w, 0, 0, 31, 31);
    EXPECT_EQ(Restore_win_area(w, 0, 0, area), 0);
    EXPECT_TRUE(screen_pixels() == saved);
    EXPECT_EQ(Free_win_area(area), 0);
    EXPECT_EQ(Free_win_area(nullptr), -1);
    EXPECT_EQ(Restore_win_area(w, 0, 0, nullptr), -1);
    // Block moves copy within the window.
    Fill_rect(w, 0, 0, 9, 9);
    // The red block moves by 100, 40, so its pixel at 5, 5 is looked for at 105, 45.
    Block_move(w, 0, 0, 9, 9, 100, 40);
    const POINT o = origin_of(w);
    EXPECT_EQ(screen_pixel(screen_pixels(), o.x + 105, o.y + 45), 0xFF0000u);
    // Not displayed, or collapsed: nothing is drawn and no area is saved.
    int hidden = 0;
    // The window is created but not displayed, unlike the one from make_window.
    Create_win(0, 300, 300, 400, 400, &hidden);
    Collapse_win(w);
    // The messages from collapsing are handled before the picture is taken, so that late
    // repainting is not mistaken for drawing.
    Pump_messages();
    const std::vector<uint32_t> before = screen_pixels();
    EXPECT_EQ(Fill_rect(hidden, 0, 0, 50, 50), 0);
    EXPECT_EQ(Draw_point(hidden, 3, 3), 0);
    // It starts as something other than null, so the check below shows that Save_win_area sets it
    // to null itself when it returns 0 without an area.
    HBITMAP none = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(Save_win_area(hidden, 0, 0, 5, 5, &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Fill_rect(w, 0, 0, 50, 50), 0);
    EXPECT_TRUE(screen_pixels() == before);
    // The bell rings four times for a count above 1.
    const int beeps = plat_beep_count();
    Ring_bell(2);
    EXPECT_EQ(plat_beep_count(), beeps + 4);
  });
}

TEST_F(LayerDraw, SymbolTextIsPaintedInTheForegroundColour) {
  // 'a' in its cell; 'b' one pixel left of the pen, overlapping 'a'.
  fonttest::TempDir dir;
  const std::string path = dir.path("tiny.fnt");
  fonttest::write_file(path, fonttest::font_bytes({{'a', 0, 0, 3, 2, {"X.X", ".X."}},
                                                   {'b', -1, 1, 2, 2, {"XX"}}}));
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = make_window();
    Set_fg_index(w, 10);
    Fill_rect(w, 0, 0, 127, 63);
    int font = -1;
    ASSERT_EQ(Load_symbol_file(path.c_str(), &font), 0);
    Set_fg_index(w, 8);
    EXPECT_EQ(Draw_symbol_string(w, font, 5, 6, "ab", 2), 0);
    // 'a' moves the pen from 0 to 3, and 'b' starts one left of it at column 2, one row down. Row
    // 1 thus has column 1 from 'a' and columns 2 and 3 from 'b'. The advances 3 and 2 give the
    // width of 5.
    const std::vector<std::string> want = {"X.X..", ".XXX."};
    const POINT o = origin_of(w);
    const std::vector<uint32_t> pixels = screen_pixels();
    // The loop takes in a margin around the 5 x 2 pixels, so paint outside the string is noticed,
    // and clear bits must leave the blue fill as it was.
    for (int y = 4; y < 10; ++y)
      for (int x = 3; x < 12; ++x) {
        // The range tests come first, which keeps want from being indexed outside its two rows and
        // five columns.
        const bool ink = y >= 6 && y < 8 && x >= 5 && x < 10 && want[size_t(y - 6)][size_t(x - 5)] == 'X';
        EXPECT_EQ(screen_pixel(pixels, o.x + x, o.y + y), ink ? 0xFF0000u : 0x0000FFu) << x << ", " << y;
      }
    // Nothing to draw, a hidden window, an invalid window or font.
    EXPECT_EQ(Draw_symbol_string(w, font, 5, 6, "zz", 2), 0);
    int hidden = 0;
    Create_win(0, 300, 300, 400, 400, &hidden);
    // The string can be made into a bitmap here, but Draw_bitmap paints nothing in a window that
    // is not displayed, and that counts as success.
    EXPECT_EQ(Draw_symbol_string(hidden, font, 0, 0, "a", 1), 0);
    EXPECT_TRUE(screen_pixels() == pixels);
    // No window has this number. Draw_symbol_string passes on the failure of Draw_bitmap after it
    // has deleted its bitmap.
    EXPECT_EQ(Draw_symbol_string(41, font, 0, 0, "a", 1), -1);
    EXPECT_EQ(Draw_symbol_string(w, font + 1, 0, 0, "a", 1), -1);
  });
}

TEST_F(LayerDraw, HelpOpensTheContentsOfTheFileSetAndF1AsksForIt) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    // Requests of earlier tests are forgotten, because the count of three below starts from none.
    plat_help_clear();
    EXPECT_EQ(Show_help_contents(), -1);  // no file yet
    const char* two[] = {"/a", "/b"};
    EXPECT_EQ(Set_help_file(2, two, "x.hlp"), -1);
    const char* one[] = {"/suite/help"};
    ASSERT_EQ(Set_help_file(1, one, "viewer.hlp"), 0);
    EXPECT_EQ(Show_help_contents(), 0);
    // The key waits in the queue until Pump_messages, by which time keyboard events are enabled;
    // an F1 passed on as an ordinary key would then be pending.
    press_key(VK_F1);
    Enable_events(KEYBOARD_EVENT);
    Pump_messages();
    uint32_t pending = 0;
    Inq_events(&pending);
    EXPECT_EQ(pending & KEYBOARD_EVENT, 0u);  // F1 is no keyboard event
    // This directory ends in a slash and the first one does not. The first request shows that one
    // slash is put between directory and file.
    const char* other[] = {"/suite/help/"};
    Set_help_file(1, other, "other.hlp");  // closes the help that was open
    const std::vector<PLAT_HELP_REQUEST> asked = plat_help_requests();
    // The three are the contents asked for directly, the contents asked for by F1 and the quit
    // caused by the new file. The assertion stands before the indexing because a shorter list
    // would be read past its end.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].file, "/suite/help/viewer.hlp");
    EXPECT_EQ(asked[0].command, HELP_CONTENTS);
    EXPECT_EQ(asked[1].command, HELP_CONTENTS);
    EXPECT_EQ(asked[2].command, HELP_QUIT);
    Quit_help();  // nothing open: nothing asked
    EXPECT_EQ(plat_help_requests().size(), 3u);
  });
}

TEST_F(LayerDraw, LoadVltRecoloursWhatWasDrawnAt8Bits) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = make_window();
    // A colour of its own, so that the slot is not shared with an equal one.
    const Vlt_entry own = {30, 0x0A00, 0x1400, 0x1E00};
    Load_vlt(0, &own, 1);
    Set_fg_index(w, 30);
    Fill_rect(w, 0, 0, 9, 9);
    const POINT o = origin_of(w);
    EXPECT_EQ(screen_pixel(screen_pixels(), o.x + 5, o.y + 5), 0x0A141Eu);
    const Vlt_entry red = {30, 0xFFFF, 0, 0}, teal = {30, 0, 0x8000, 0x8000};
    // Nothing is drawn again after this. The pixels of a palette screen hold slot numbers, so the
    // new colour shows at once in what was filled before.
    Load_vlt(0, &red, 1);
    EXPECT_EQ(screen_pixel(screen_pixels(), o.x + 5, o.y + 5), 0xFF0000u);
    Load_vlt(0, &teal, 1);
    EXPECT_EQ(screen_pixel(screen_pixels(), o.x + 5, o.y + 5), 0x008080u);
  });
}

// The script of the goldens (golden/make_layer_goldens.py draws the same).
void draw_script(int w) {
  // The fill covers the whole 128 x 64 area that is compared, so nothing drawn earlier can reach
  // the golden.
  Set_fg_index(w, 2);
  Fill_rect(w, 0, 0, 127, 63);
  // Row n sets the n + 1 leftmost pixels of the cell, which makes a triangle; its mirror image
  // would reveal a reversed bit order.
  const int32_t tri[kPatternRows] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
  const int32_t solid[kPatternRows] = {-1, -1, -1, -1, -1, -1, -1, -1};
  Set_fg_index(w, 8);
  Set_fill_pattern(w, tri);
  Fill_rect(w, 3, 2, 40, 21);
  // A pattern, weight or style stays in use until it is set again, so each is put back before the
  // next shape. Moving one of these calls changes the shapes after it.
  Set_fill_pattern(w, solid);
  Set_fg_index(w, 9);
  Fill_rect(w, 50, 2, 60, 12);
  Set_fg_index(w, 10);
  Set_line_weight(w, 2);
  Move_to(w, 2, 30);
  Draw_to(w, 40, 30);
  Set_line_weight(w, 0);
  Set_fg_index(w, 4);
  Move_to(w, 45, 25);
  Draw_to(w, 45, 45);
  // The same call draws one point at weight 2 and one at weight 0, so the effect of the weight on
  // points is in the picture too.
  Set_line_weight(w, 2);
  Set_fg_index(w, 12);
  Draw_point(w, 55, 30);
  Set_line_weight(w, 0);
  Set_fg_index(w, 13);
  Draw_point(w, 60, 30);
  // The block from 70, 2 to 85, 5 has 16 columns and 4 rows, which takes two bytes a row and all
  // eight bytes.
  const uint8_t bits[8] = {0xFF, 0x00, 0x0F, 0xF0, 0x55, 0xAA, 0x81, 0x18};
  Set_fg_index(w, 14);
  Draw_bit_block(w, 0, 70, 2, 85, 5, bits);
  Set_fg_index(w, 11);
  Fill_quad(w, 20, 30, 70, 66, 90, 96);
  // 0x33 sets columns 0, 1, 4 and 5 and 0xCC the others; with each value held for two rows, this
  // makes squares of 2 x 2 pixels.
  const int32_t checks[kPatternRows] = {0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC};
  Set_fill_pattern(w, checks);
  Fill_quad(w, 34, 50, 100, 104, 124, 118);
  Set_fill_pattern(w, solid);
  Set_fg_index(w, 13);
  Set_line_style(w, 0x5555);
  Move_to(w, 2, 40);
  Draw_to(w, 30, 40);
  Set_line_style(w, -1);
  Set_fg_index(w, 4);
  // Three points as x, y pairs: along row 50 from column 2 to 20, then down column 20 to row 60.
  const int16_t path[6] = {2, 50, 20, 50, 20, 60};
  Draw_polyline(w, path, 3, kPointsInt16);
}

TEST_F(LayerDraw, TheDrawingScriptMatchesItsGoldenAtEveryDepth) {
  // Without the tool the pictures cannot be compared, so the test is skipped and not failed.
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "ImageMagick's compare is missing";
  ScratchDir dir;
  for (int depth : {4, 8, 24}) {
    // Declared outside the lambda because the file written inside it is compared after run has
    // returned.
    std::string area;
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          draw_script(w);
          area = dir / ("layer_draw_" + std::to_string(depth) + ".ppm");
          ASSERT_TRUE(write_area(area, screen_pixels(), origin_of(w), 128, 64));
        },
        depth);
    const std::string golden = std::string(ORVANTA_FORMS_GOLDEN_DIR) + "/layer_draw_" +
                               std::to_string(depth) + ".ppm";
    EXPECT_EQ(differing_pixels(area, golden), 0) << depth;
  }
}

}  // namespace
