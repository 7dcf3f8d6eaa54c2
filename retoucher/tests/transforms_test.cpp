// Whole-image transforms against netpbm's pamflip on the same pixels, the negative and the
// band maps written into the pixels, the active area's update, and the all-or-nothing rule
// when a band's buffer cannot be had.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "platform/win/window.h"
#include "retoucher/edit.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/transforms.h"
#include "retoucher/windows.h"

namespace {

using Plane = editortest::Grey;
using editortest::read_pgm;
using editortest::write_pgm;

Plane pattern(int w, int h, int seed) {
  Plane p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x * 7 + y * 13 + seed * 31 + x * y) & 0xFF);
  return p;
}

Plane band_plane(int n) {
  const RtBand& b = rt().bands[size_t(n)];
  return Plane{b.size_x, b.size_y, b.pixels};
}

std::string field_text(int field) {
  char text[256] = {};
  if (HWND h = Inq_msg_field_hwnd(field)) GetWindowText(h, text, int(sizeof text));
  return text;
}

// pamflip's result for the plane.
Plane pamflip(const Plane& in, const char* how) {
  const std::string dir = editortest::scratch_dir();
  const std::string src = dir + "/flip_in.pgm", dst = dir + "/flip_out.pgm";
  EXPECT_TRUE(write_pgm(src, in));
  std::remove(dst.c_str());
  const std::string cmd = std::string("/usr/bin/pamflip ") + how + " " + src + " > " + dst;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Plane out;
  EXPECT_TRUE(read_pgm(dst, &out)) << how;
  return out;
}

TEST(Transforms, EqualNetpbmFlips) {
  struct Case {
    const char* command;
    int w, h;
    const char* pamflip;
  };
  const Case cases[] = {
      {"flip", 37, 23, "-tb"},        {"flip", 9, 1, "-tb"},          {"mirror", 37, 23, "-lr"},
      {"mirror", 1, 9, "-lr"},        {"transpose", 1000, 1000, "-xy"}, {"transpose", 1500, 1000, "-xy"},
      {"transpose", 1, 17, "-xy"},
  };
  for (const Case& c : cases) {
    editortest::run_editor([&] {
      for (int n = 0; n < 3; ++n) editortest::show_band(n, pattern(c.w, c.h, n));
      const std::string what = std::string(c.command) + " " + std::to_string(c.w) + "x" + std::to_string(c.h);
      std::vector<Plane> want;
      for (int n = 0; n < 3; ++n) want.push_back(pamflip(band_plane(n), c.pamflip));
      const std::string name = c.command;
      const int status = name == "flip" ? flip_image() : name == "mirror" ? mirror_image() : transpose_image();
      EXPECT_EQ(status, 0) << what;
      for (int n = 0; n < 3; ++n) {
        const Plane got = band_plane(n);
        EXPECT_EQ(got.w, want[size_t(n)].w) << what;
        EXPECT_EQ(got.h, want[size_t(n)].h) << what;
        EXPECT_TRUE(got.px == want[size_t(n)].px) << what << " band " << n;
      }
      // flip and mirror keep the old image as the undo copy.
      if (name != "transpose") {
        cmd_undo();
        for (int n = 0; n < 3; ++n) EXPECT_TRUE(band_plane(n).px == pattern(c.w, c.h, n).px) << what;
      }
    });
  }
}

TEST(Transforms, ActiveAreaFollows) {
  struct Case {
    const char* command;
    int area[4], want[4];
  };
  // A 100 x 50 image: transpose exchanges the coordinates, flip reverses the row range and
  // mirror the column range.
  const Case cases[] = {{"transpose", {10, 20, 30, 40}, {20, 10, 40, 30}},
                        {"flip", {10, 20, 30, 40}, {10, 9, 30, 29}},
                        {"mirror", {10, 20, 30, 40}, {69, 20, 89, 40}}};
  for (const Case& c : cases) {
    editortest::run_editor([&] {
      editortest::show_band(0, pattern(100, 50, 0));
      editortest::show_band(1, pattern(100, 50, 1));
      editortest::show_band(2, pattern(100, 50, 2));
      std::copy(c.area, c.area + 4, rt().windows[1].area);
      const std::string name = c.command;
      EXPECT_EQ(name == "flip" ? flip_image() : name == "mirror" ? mirror_image() : transpose_image(), 0);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(rt().windows[1].area[i], c.want[i]) << name << " " << i;
    });
  }
}

TEST(Transforms, InvertTwiceAndIdentityApply) {
  editortest::run_editor([] {
    for (int n = 0; n < 3; ++n) editortest::show_band(n, pattern(20, 10, n));
    cmd_invert();
    for (int n = 0; n < 3; ++n) {
      const Plane p = band_plane(n), o = pattern(20, 10, n);
      for (size_t i = 0; i < p.px.size(); ++i) ASSERT_EQ(p.px[i], 255 - o.px[i]);
      // The map is reversed to match, so the screen shows the negative through it.
      EXPECT_EQ(rt().bands[size_t(n)].band_map[0], 0);
      EXPECT_EQ(rt().bands[size_t(n)].band_map[255], 255);
    }
    cmd_invert();
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(band_plane(n).px == pattern(20, 10, n).px);
    // Identity maps: nothing changes, nothing is marked modified, fields 1 and 2 are clear.
    rt().windows[1].modified = 0;
    cmd_apply();
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(band_plane(n).px == pattern(20, 10, n).px);
    EXPECT_EQ(rt().windows[1].modified, 0);
    EXPECT_EQ(field_text(MSG_COMMAND), "");
    EXPECT_EQ(field_text(MSG_STATUS), "");
    // A map other than the identity is written into the pixels, the map becomes the
    // identity and undo brings the pixels back.
    for (int i = 0; i < 256; ++i) rt().bands[1].band_map[size_t(i)] = int16_t(i / 2 + 0x100);
    cmd_apply();
    const Plane o = pattern(20, 10, 1), p = band_plane(1);
    for (size_t i = 0; i < p.px.size(); ++i) ASSERT_EQ(p.px[i], o.px[i] / 2);
    EXPECT_EQ(rt().bands[1].band_map[200], 200);
    EXPECT_TRUE(band_plane(0).px == pattern(20, 10, 0).px);
    cmd_undo();
    EXPECT_TRUE(band_plane(1).px == o.px);
  });
}

TEST(Transforms, TransposeKeepsTheWindowsBandsOneSize) {
  editortest::run_editor([] {
    for (int n = 0; n < 3; ++n) editortest::show_band(n, pattern(30, 20, n));
    rt().display_mode &= ~DM_COLOR;
    EXPECT_EQ(transpose_image(), 0);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(band_plane(n).w, 20) << n;
      EXPECT_TRUE(band_plane(n).px == pamflip(pattern(30, 20, n), "-xy").px) << n;
    }
    // Flip on a monochrome display changes the first band only.
    EXPECT_EQ(flip_image(), 0);
    EXPECT_TRUE(band_plane(1).px == pamflip(pattern(30, 20, 1), "-xy").px);
  });
}

TEST(Transforms, BandThatCannotBeHadChangesNone) {
  editortest::run_editor([] {
    editortest::show_band(0, pattern(30, 20, 0));
    editortest::show_band(1, pattern(30, 20, 1));
    editortest::show_band(2, pattern(60, 40, 2));  // a band larger than the others, past the limit
    rt().band_limit = 30 * 20;
    EXPECT_EQ(transpose_image(), -1);
    EXPECT_EQ(field_text(MSG_STATUS), "Error allocating space");
    for (int n = 0; n < 3; ++n) {
      const Plane want = pattern(n == 2 ? 60 : 30, n == 2 ? 40 : 20, n), got = band_plane(n);
      EXPECT_EQ(got.w, want.w);
      EXPECT_TRUE(got.px == want.px) << n;
    }
  });
}

}  // namespace
