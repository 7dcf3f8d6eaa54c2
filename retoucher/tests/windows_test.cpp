// Window placement and closing under the running window layer: where an overview window
// goes beside its picture window (alone and in a split screen), a collapsed window's icon
// held above the message strip, and the closing forwarders.
#include <gtest/gtest.h>

#include <cstdint>

#include "forms/layer.h"
#include "platform/win/window.h"
#include "retoucher/commands.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/view.h"
#include "retoucher/windows.h"

namespace {

// A grey band of the given size in record `band`, shown by picture window `window`.
void give_band(int window, int band, int width, int height) {
  Retoucher& r = rt();
  RtBand& b = r.bands[size_t(band)];
  b = RtBand();
  b.size_x = width, b.size_y = height;
  b.bytes = uint64_t(width) * uint64_t(height);
  b.pixels.assign(size_t(b.bytes), 0);
  b.orientation = ORIENT_ROW_MAJOR;
  b.format = FMT_COT;
  reset_band_matrix(band);
  RtWindow& w = r.windows[size_t(window)];
  w.bands[0] = w.bands[1] = w.bands[2] = int16_t(band);
}

TEST(WindowPlacement, OverviewFollowsTheSplitScreenAndTheCorner) {
  // Screen 1024 x 768, frame 4, strip 36: overview at most 341 x 256. Sizes and scales are
  // the fitting rule's by hand; x is the frame width beside the left window of a split
  // screen, else 1024 - 4 - width; y is 768 - 4 - height - 36.
  struct Case {
    int image_w, image_h;
    int split;  // 0 alone, 1 left window of a split screen, 2 right window
    int x, y, w, h;
    double zoom;
  };
  const Case cases[] = {
      {3000, 1000, 0, 679, 615, 341, 113, 341.0 / 3000},
      {200, 900, 1, 4, 472, 56, 256, 256.0 / 900},
      {200, 900, 2, 964, 472, 56, 256, 256.0 / 900},
      {100, 50, 0, 920, 678, 100, 50, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image_w << "x" << c.image_h << " split " << c.split);
    editortest::run_editor([&c] {
      Retoucher& r = rt();
      ASSERT_EQ(Inq_frame_width(), 4);
      ASSERT_EQ(Inq_frame_height(), 4);
      ASSERT_EQ(Inq_msg_strip_height(), 36);
      const int picture = open_picture_window(300, 200, c.split == 2 ? 600 : 4, 30);
      ASSERT_GE(picture, 1);
      give_band(picture, 0, c.image_w, c.image_h);
      if (c.split) {
        const int other = open_picture_window(300, 200, c.split == 2 ? 4 : 600, 30);
        ASSERT_GE(other, 1);
        r.windows[size_t(picture)].partner = int16_t(other);
        r.windows[size_t(other)].partner = int16_t(picture);
      }
      r.selected = picture;
      open_overview();
      const int o = find_overview_window(picture);
      ASSERT_GE(o, 0);
      // Opened at its place, then moved away and placed again.
      for (int pass = 0; pass < 2; ++pass) {
        const RtWindow& ov = r.windows[size_t(o)];
        EXPECT_EQ(ov.origin_x, c.x) << "pass " << pass;
        EXPECT_EQ(ov.origin_y, c.y) << "pass " << pass;
        EXPECT_EQ(ov.size_x, c.w) << "pass " << pass;
        EXPECT_EQ(ov.size_y, c.h) << "pass " << pass;
        EXPECT_DOUBLE_EQ(ov.zoom, c.zoom) << "pass " << pass;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(Inq_win_region(o, &x0, &y0, &x1, &y1), 0);
        EXPECT_EQ(x0, c.x);
        EXPECT_EQ(y1, c.y + c.h - 1);
        Modify_win_region(o, 200, 100, 260, 140);
        r.windows[size_t(o)].zoom = 3.0;
        place_overview_window(picture);
      }
    });
  }
}

TEST(WindowPlacement, OverviewOfNoWindowIsLeftAlone) {
  editortest::run_editor([] {
    const int picture = open_picture_window(300, 200, 4, 30);
    ASSERT_GE(picture, 1);
    place_overview_window(picture);  // no overview
    place_overview_window(-1);
    place_overview_window(RT_WINDOWS);
    EXPECT_EQ(find_overview_window(picture), -1);
  });
}

TEST(WindowPlacement, CollapsedIconStaysAboveTheStrip) {
  struct Case {
    int icon_y;      // the icon's position before; -1: at the lowest row that clears the strip + 1
    bool collapsed;  // COLLAPSED in the window's record
    bool backdrop;
    bool lifted;
  };
  const Case cases[] = {
      {-1, true, false, true},  {700, true, false, true},   {100, true, false, false},
      {0, true, false, false},  {700, false, false, false}, {700, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "icon y " << c.icon_y << (c.collapsed ? " collapsed" : "")
                                    << (c.backdrop ? " backdrop" : ""));
    editortest::run_editor([&c] {
      Retoucher& r = rt();
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      ASSERT_EQ(Inq_win_region(0, &x0, &y0, &x1, &y1), 0);
      ASSERT_EQ(GetSystemMetrics(SM_CYICONSPACING), 75);
      ASSERT_EQ(Inq_msg_strip_height(), 36);
      const int lowest = y1 - 75 - 36 - y0;
      const int before = c.icon_y < 0 ? lowest + 1 : c.icon_y;
      const int n = open_picture_window(300, 200, 4, 30);
      ASSERT_GE(n, 1);
      Set_win_collapse_pos(n, 10, before);
      if (c.collapsed) Collapse_win(n);
      RtWindow& w = r.windows[size_t(n)];
      if (c.collapsed) w.flags |= WIN_COLLAPSED;
      if (c.backdrop) w.flags |= WIN_BACKDROP;
      r.selected = n;
      place_collapsed_window();
      WINDOWPLACEMENT placement;
      ASSERT_TRUE(GetWindowPlacement(Inq_win_hwnd(n), &placement));
      EXPECT_EQ(placement.ptMinPosition.x, 10);
      EXPECT_EQ(placement.ptMinPosition.y, c.lifted ? lowest : before);
      if (c.collapsed && !c.backdrop) {
        // The icon itself lies there too.
        RECT rect;
        ASSERT_TRUE(GetWindowRect(Inq_win_hwnd(n), &rect));
        POINT top{rect.left, rect.top};
        ScreenToClient(GetParent(Inq_win_hwnd(n)), &top);
        EXPECT_EQ(top.y, c.lifted ? lowest : before);
      }
    });
  }
}

TEST(WindowPlacement, CollapseEventLiftsTheIcon) {
  editortest::run_editor([] {
    Retoucher& r = rt();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(Inq_win_region(0, &x0, &y0, &x1, &y1), 0);
    const int lowest = y1 - 75 - 36 - y0;
    const int n = open_picture_window(300, 200, 4, 30);
    ASSERT_GE(n, 1);
    Set_win_collapse_pos(n, 10, lowest + 20);
    ShowWindow(Inq_win_hwnd(n), SW_MINIMIZE);  // as the user's minimise button does
    // The command loop takes the queued events one pass at a time.
    for (int pass = 0; pass < 8 && !(r.windows[size_t(n)].flags & WIN_COLLAPSED); ++pass)
      wait_for_input("", "", WAIT_ONE_PASS);
    ASSERT_TRUE(r.windows[size_t(n)].flags & WIN_COLLAPSED);
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(GetWindowPlacement(Inq_win_hwnd(n), &placement));
    EXPECT_EQ(placement.ptMinPosition.y, lowest);
  });
}

TEST(WindowClosing, ForwardersCloseWhatTheyName) {
  editortest::run_editor([] {
    Retoucher& r = rt();
    const int picture = open_picture_window(300, 200, 4, 30);
    ASSERT_GE(picture, 1);
    give_band(picture, 0, 40, 30);
    r.selected = picture;
    open_overview();
    const int o = find_overview_window(picture);
    ASSERT_GE(o, 0);
    close_overview_window(o);
    EXPECT_EQ(r.windows[size_t(o)].flags, 0);
    EXPECT_EQ(find_overview_window(picture), -1);
    EXPECT_EQ(r.windows[size_t(picture)].flags, WIN_PICTURE_FLAGS);
    EXPECT_GT(r.bands[0].bytes, 0u) << "the overview shares its picture window's band";
    EXPECT_EQ(r.picture_count, 1);

    close_image_window(picture);
    EXPECT_EQ(r.windows[size_t(picture)].flags, 0);
    EXPECT_EQ(r.bands[0].bytes, 0u);
    EXPECT_EQ(r.picture_count, 0);
    EXPECT_EQ(r.active, -1);
    close_image_window(-1);
    close_overview_window(-1);
  });
}

}  // namespace
