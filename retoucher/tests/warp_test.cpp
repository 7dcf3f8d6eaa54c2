// Rotation and warping: the cubic weights, the rotate command's work against a step-by-step
// model of the documented warp (exactly), OpenCV's warpAffine (within 1 inside the source)
// and pamflip's quarter turns, the all-or-nothing rule, and positions that are no number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "retoucher/retoucher.h"
#include "retoucher/rotate.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/tools.h"
#include "retoucher/warp.h"
#include "retoucher/windows.h"

namespace {

using Plane = editortest::Grey;
using editortest::read_pgm;
using editortest::write_pgm;

void install(const Plane* planes) {
  for (int n = 0; n < 3; ++n) editortest::show_band(n, planes[n]);
}

Plane band(int n) {
  const RtBand& b = rt().bands[size_t(n)];
  return Plane{b.size_x, b.size_y, b.pixels};
}

std::string run(const std::string& cmd) { return editortest::run_output(cmd); }

TEST(Warp, CubicWeightsOnAPixelCentre) {
  int T0[WARP_CUBIC_ENTRIES], T1[WARP_CUBIC_ENTRIES], T2[WARP_CUBIC_ENTRIES], T3[WARP_CUBIC_ENTRIES];
  cubic_weights(-0.5, T0, T1, T2, T3);
  EXPECT_EQ(T1[0], 2048);
  EXPECT_EQ(T0[0], 0);
  EXPECT_EQ(T2[0], 0);
  EXPECT_EQ(T3[0], 0);
}

TEST(Warp, RotationEqualsTheModelAndOpenCv) {
  const std::string dir = editortest::scratch_dir();
  const std::string src = dir + "/plasma.pgm";
  ASSERT_EQ(std::system(("/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py plasma " + src + " 37 29").c_str()), 0);
  Plane plasma;
  ASSERT_TRUE(read_pgm(src, &plasma));
  struct Case {
    double degrees;
    int method;
    double a;
    bool opencv;  // compared with OpenCV too
  };
  const Case cases[] = {{30, WARP_BILINEAR, -0.5, true}, {30, WARP_CUBIC, -0.75, true}, {-117, WARP_CUBIC, -0.75, true},
                        {30, WARP_NEAREST, -0.5, false}, {400, WARP_CUBIC, -0.5, false}, {-90, WARP_BILINEAR, -0.5, true}};
  std::string args;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    editortest::run_editor([&] {
      const Plane planes[3] = {plasma, plasma, plasma};
      install(planes);
      ASSERT_EQ(rotate_image(c.degrees, c.method, c.a), 0);
      const std::string out = dir + "/rot" + std::to_string(k) + ".pgm";
      ASSERT_TRUE(write_pgm(out, band(0)));
      EXPECT_TRUE(band(1).px == band(0).px && band(2).px == band(0).px);
      EXPECT_EQ(rt().windows[1].area[2], band(0).w - 1);
      std::ostringstream s;
      s << " " << c.degrees << ":" << c.method << ":" << c.a << ":" << out;
      args += s.str();
    });
  }
  const std::string report = run("/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py check " + src + args);
  std::istringstream lines(report);
  for (const Case& c : cases) {
    std::string name, model_word, cv_word, inner_word;
    long model = -2, cv = -2, inner = 0;
    lines >> name >> model_word >> model >> cv_word >> cv >> inner_word >> inner;
    EXPECT_EQ(model, 0) << name << "\n" << report;
    if (c.opencv) {
      EXPECT_EQ(cv, 0) << name;
      EXPECT_GT(inner, 300) << name;
    }
  }
}

// An output wider than the interpolating warp's strips of columns: the same pixels as the
// row-by-row model.
TEST(Warp, WideRotationEqualsTheModel) {
  const std::string dir = editortest::scratch_dir();
  const std::string src = dir + "/wide.pgm", out = dir + "/wide_rot.pgm";
  ASSERT_EQ(std::system(("/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py plasma " + src + " 600 12").c_str()), 0);
  Plane wide;
  ASSERT_TRUE(read_pgm(src, &wide));
  editortest::run_editor([&] {
    const Plane planes[3] = {wide, wide, wide};
    install(planes);
    ASSERT_EQ(rotate_image(3, WARP_CUBIC, -0.5), 0);
    EXPECT_GT(band(0).w, 512);
    ASSERT_TRUE(write_pgm(out, band(0)));
  });
  const std::string report = run("/usr/bin/python3 " RETOUCHER_TEST_DIR "/warp_model.py check " + src + " 3:3:-0.5:" + out);
  std::istringstream line(report);
  std::string name, word;
  long model = -2;
  line >> name >> word >> model;
  EXPECT_EQ(model, 0) << report;
}

TEST(Warp, QuarterTurnsEqualPamflip) {
  Plane p{13, 7, std::vector<uint8_t>(13 * 7)};
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = uint8_t(i * 3);
  const std::string dir = editortest::scratch_dir();
  ASSERT_TRUE(write_pgm(dir + "/quarter.pgm", p));
  const std::pair<double, const char*> cases[] = {{90, "-r90"}, {180, "-r180"}, {270, "-r270"}, {-90, "-r270"}, {450, "-r90"}};
  for (const auto& c : cases) {
    const std::string want_path = dir + "/quarter_want.pgm";
    ASSERT_EQ(std::system(("/usr/bin/pamflip " + std::string(c.second) + " " + dir + "/quarter.pgm > " + want_path).c_str()), 0);
    Plane want;
    ASSERT_TRUE(read_pgm(want_path, &want));
    editortest::run_editor([&] {
      const Plane planes[3] = {p, p, p};
      install(planes);
      ASSERT_EQ(rotate_image(c.first, WARP_NEAREST, -0.5), 0);
      const Plane got = band(0);
      EXPECT_EQ(got.w, want.w) << c.first;
      EXPECT_EQ(got.h, want.h) << c.first;
      EXPECT_TRUE(got.px == want.px) << c.first;
    });
  }
}

TEST(Warp, PromptsAndFailures) {
  EXPECT_EQ(resampling_method_of(""), WARP_NEAREST);
  EXPECT_EQ(resampling_method_of("nn"), WARP_NEAREST);
  EXPECT_EQ(resampling_method_of("bi"), WARP_BILINEAR);
  EXPECT_EQ(resampling_method_of("cc"), WARP_CUBIC);
  EXPECT_EQ(resampling_method_of("x"), 0);
  EXPECT_EQ(typed_angle("720"), 720);
  EXPECT_EQ(typed_angle("-90 degrees"), -90);
  EXPECT_EQ(typed_angle("abc"), 0);
  EXPECT_EQ(typed_angle("inf"), 0);
  EXPECT_EQ(typed_angle("nan"), 0);
  editortest::run_editor([] {
    // The turned image past the band limit: no band is turned.
    Plane small{20, 10, std::vector<uint8_t>(200, 50)}, big{40, 30, std::vector<uint8_t>(1200, 60)};
    const Plane planes[3] = {small, small, big};
    install(planes);
    rt().band_limit = 300;
    EXPECT_EQ(rotate_image(30, WARP_CUBIC, -0.5), -1);
    EXPECT_EQ(band(0).w, 20);
    EXPECT_TRUE(band(0).px == small.px);
    EXPECT_TRUE(band(2).px == big.px);
    // A band shown alone as grey: the window's other bands turn with it, so that all keep
    // one size (the window draws them at its first band's).
    rt().band_limit = RT_BAND_LIMIT;
    const Plane same[3] = {small, small, small};
    install(same);
    tool_state().mono_band = 2;
    EXPECT_EQ(rotate_image(90, WARP_NEAREST, -0.5), 0);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(band(n).w, 10) << n;
    tool_state().mono_band = 0;
    install(planes);
    // Bands of different sizes all take the first band's new size.
    rt().band_limit = RT_BAND_LIMIT;
    EXPECT_EQ(rotate_image(30, WARP_CUBIC, -0.5), 0);
    EXPECT_EQ(band(2).w, band(0).w);
    EXPECT_EQ(band(2).h, band(0).h);
    EXPECT_EQ(band(2).px.size(), band(0).px.size());
  });
  // Coefficients that are no number place every output pixel outside the source.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<uint8_t> src(25, 200);
  for (int method : {WARP_NEAREST, WARP_BILINEAR, WARP_CUBIC})
    for (double bad : {nan, inf, 1e300}) {
      const double a[6] = {bad, 1, 0, 0, 0, 1};
      std::vector<uint8_t> out(16, 7);
      ASSERT_EQ(dwarp_it(src.data(), out.data(), 5, 5, 0, 0, 3, 3, 1, 1, a, 1, method, -0.5, WARP_BYTES), 0);
      EXPECT_EQ(out, std::vector<uint8_t>(16, 0)) << method << " " << bad;
      // The same through the general path (a quadratic model, 12 coefficients).
      const double q[12] = {bad, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
      std::vector<uint8_t> out2(16, 7);
      ASSERT_EQ(dwarp_it(src.data(), out2.data(), 5, 5, 0, 0, 3, 3, 1, 1, q, 2, method, -0.5, WARP_BYTES), 0);
      EXPECT_EQ(out2, std::vector<uint8_t>(16, 0)) << method << " " << bad;
    }
  // Bit planes: bits counted from each byte's least significant; a shift by one column
  // (source column = output column + 1, by whole pixels) moves every bit one place down.
  {
    const uint8_t bits_in[2] = {0xA5, 0x3C};  // a 4 x 4 plane
    uint8_t bits_out[2] = {0xFF, 0xFF};
    const double shift[6] = {0.5, 1, 0, 1.5, 0, 1};
    ASSERT_EQ(dwarp_it(bits_in, bits_out, 4, 4, 0, 0, 3, 3, 1, 1, shift, 1, WARP_NEAREST, -0.5, WARP_BITS), 0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        const int o = r * 4 + c, i = r * 4 + c + 1;
        const int want = c + 1 < 4 ? (bits_in[i >> 3] >> (i & 7)) & 1 : 0;
        EXPECT_EQ((bits_out[o >> 3] >> (o & 7)) & 1, want) << r << "," << c;
      }
  }
  // A span whose end is held to the last column leaves that column as it was.
  const double identity[6] = {0.5, 1, 0, 0.5, 0, 1};
  std::vector<uint8_t> dst(25, 9);
  const int spans[] = {2, 0, 99, -1, 0, 0};
  ASSERT_EQ(splice_it(src.data(), dst.data(), 5, 5, 5, 5, spans, identity, 1, WARP_NEAREST, -0.5, WARP_BYTES), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(dst[size_t(2 * 5 + x)], x < 4 ? 200 : 9) << x;
}

}  // namespace
