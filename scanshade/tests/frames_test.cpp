// View transforms and animation frames: the screen projection and its inverses against
// the camera formulas, the tessellation tolerance and arc point counts, fog, stereo eyes,
// and views and frames taken from small design files with view files.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/frames.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "util/qzvals.h"
#include "tests/support/kxa_view.h"
#include "tests/support/said.h"

void pwrf_reset();

namespace {

// A camera with known rows: looking along +y from (0, -10, 0) at the origin, image x
// along world x and image y down (world -z).
void set_camera(int perspective, float aspect, int factor) {
  qz_values_reset();
  opt_reset();
  opt_aafactor = factor;
  const float rows[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
  std::memcpy(QZ_view, rows, sizeof rows);
  const float eye[3] = {0, -10, 0}, center[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  std::memcpy(QZ_eye, eye, sizeof eye);
  std::memcpy(QZ_center, center, sizeof center);
  std::memcpy(QZ_up, up, sizeof up);
  QZ_xsize = 100;
  QZ_ysize = 50;
  QZ_eyedit[0] = 50;
  QZ_eyedit[1] = 25;
  QZ_eyedit[2] = -40;  // focal distance 40 samples
  QZ_dist = 40;
  QZ_pixel_aspect = aspect;
  QZ_perspect = perspective;
}

// The camera formulas, computed independently of the matrices.
void expected_screen(const float p[3], int perspective, double a, double t, double out[3]) {
  double xv = p[0] - 0.0, yv = -(p[2] - 0.0), zv = p[1] + 10.0;
  double ex = 50, ey = 25, ez = -40;
  if (perspective) {
    double w = -zv / ez;
    out[0] = t * (ex + xv / (a * w));
    out[1] = t * (ey + yv / w);
    out[2] = t / w;
  } else {
    double s = 40.0 / 10.0;
    out[0] = t * (s * xv / a + ex);
    out[1] = t * (s * yv + ey);
    out[2] = t * s * zv;
  }
}

void apply(const float m[4][4], float p[3]) {
  double v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = (double)m[i][0] * p[0] + (double)m[i][1] * p[1] + (double)m[i][2] * p[2] + m[i][3];
  for (int i = 0; i < 3; ++i) p[i] = (float)(v[i] / v[3]);
}

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    said().clear();
    qz_printf_set_batchprint(said_capture);
    qz_values_reset();
    opt_reset();
    pwrf_reset();
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/frames_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    pwrf_reset();
    qz_values_reset();
    opt_reset();
    qz_printf_set_batchprint(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // A design file with one line; with `scout_in_header` its first view is displayed, so
  // the reader makes "$scout" from the header. `views` (when not empty) is written as its
  // view file.
  std::string design(const std::string& views, bool scout_in_header = false) {
    dgnwrite::Header h;
    if (scout_in_header) {
      h.views[0].displayed = true;
      h.views[0].origin = {0, 0, 0};
      h.views[0].extent = {100000, 50000, 10000};
    }
    std::string path = dir + "/plant.dgn";
    dgnwrite::Symb s;
    EXPECT_TRUE(dgnwrite::save_design(path, {dgnwrite::line(s, {0, 0, 0}, {1000, 1000, 0})}, h));
    if (!views.empty()) {
      std::ofstream out(dir + "/plant.kxa", std::ios::binary);
      out << views << "EndViewData\n";
    }
    return path;
  }

  // One view block of the view file, with keys replacing the defaults (a screen
  // distance of 40 unless given).
  static std::string view(const std::string& name, std::map<std::string, std::string> keys = {}) {
    keys.try_emplace("EPtoScreenDis", "40");
    return kxa_view_block(name, keys);
  }

  std::string dir;
};

TEST_F(FramesTest, ScreenProjectionFollowsTheCameraFormulas) {
  struct Case {
    const char* what;
    int perspective;
    float aspect;
    int factor;
  } cases[] = {{"perspective", 1, 1.0f, 1},
               {"perspective, aspect and antialiasing", 1, 1.25f, 2},
               {"orthographic", 0, 1.0f, 1},
               {"orthographic, aspect and antialiasing", 0, 0.8f, 3}};
  const float points[][3] = {{0, 0, 0}, {2, 5, -1}, {-3, 20, 4}, {1.5f, -5, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_camera(c.perspective, c.aspect, c.factor);
    QZ_gen_xform();
    for (const auto& p : points) {
      double want[3];
      expected_screen(p, c.perspective, c.aspect, c.factor, want);
      float s[3] = {p[0], p[1], p[2]};
      QZ_world_to_screen(s);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], want[i], 1e-3 * (1 + std::fabs(want[i])));
      // The inverses: back to the world, to the vector from the eye, to view axes.
      float w[3] = {s[0], s[1], s[2]};
      apply(QZ_p_toworld, w);
      float e[3] = {s[0], s[1], s[2]};
      QZ_screen_to_eyeworld(e);
      float v[3] = {s[0], s[1], s[2]};
      QZ_screen_to_view_aligned(v);
      const float from_eye[3] = {p[0] - 0, p[1] + 10, p[2] - 0};
      const float axes[3] = {p[0], -p[2], p[1] + 10};
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(w[i], p[i], 1e-3);
        EXPECT_NEAR(e[i], from_eye[i], 1e-3);
        EXPECT_NEAR(v[i], axes[i], 1e-3);
      }
    }
    // Screen values are in samples of the antialiased image afterwards.
    EXPECT_EQ(QZ_xsize, 100 * c.factor);
    EXPECT_EQ(QZ_ysize, 50 * c.factor);
    EXPECT_FLOAT_EQ(QZ_eyedit[2], -40.0f * c.factor);
    EXPECT_FLOAT_EQ(QZ_dist, 40.0f * c.factor);
    EXPECT_NEAR(QZ_viewal_dist, -(10.0 / (40.0 * c.factor)) * (-40.0 * c.factor), 1e-5);
  }
}

TEST_F(FramesTest, ToleranceIsHalfASampleInTheWorldButAtLeastHalfAUnit) {
  struct Case {
    const char* what;
    int perspective, factor;
    float point[3];
    double want;
  } cases[] = {
      // Orthographic: 4 samples a unit, so half a sample is 0.125, held at 0.5.
      {"orthographic, small", 0, 1, {0, 0, 0}, 0.5},
      // Perspective at depth 1000 from the eye: w = 25, half a sample = 12.5 units.
      {"perspective, far", 1, 1, {0, 990, 0}, 12.5},
      {"perspective, far, antialiased", 1, 2, {3, 990, -2}, 6.25},
      {"perspective, near", 1, 1, {0, 0, 0}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_camera(c.perspective, 1.0f, c.factor);
    QZ_gen_xform();
    EXPECT_NEAR(View_tolerance(c.point[0], c.point[1], c.point[2]), c.want, 1e-3 * c.want);
  }
}

TEST_F(FramesTest, ArcPointCountsFollowTheStepAngle) {
  set_camera(1, 1.0f, 1);
  QZ_gen_xform();
  // At depth 1000 the tolerance is 12.5 units.
  struct Case {
    const char* what;
    float r1, r2, sweep;
    int want;
  } cases[] = {
      {"radius below the tolerance: step 1.05", 5, 3, 6.2831853f, 3},
      {"negative radii and sweep count by size", -5, -3, -6.2831853f, 3},
      {"zero sweep still gives two points", 5, 5, 0, 2},
      {"large radius: acos step",
       1000, 200, 6.2831853f,
       (int)(6.2831853 / (2 * std::acos((1000 - 12.5) / 1000.0))) + 1},
      {"huge radius: step held at 0.02", 1e9f, 0, 6.2831853f, (int)(6.2831853 / 0.04) + 1},
      {"not a number", 5, 5, NAN, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(view_arc_segments(nullptr, 0, 990, 0, c.r1, c.r2, c.sweep), c.want);
  }
}

TEST_F(FramesTest, FogFactor) {
  struct Case {
    float fog, distance;
    double want;
  } cases[] = {{0, 100, 1.0}, {10, 0, 1.0}, {10, 5, std::pow(3.3 / 4.3, 4)},
               {2, 33, std::pow(3.3 / 36.3, 4)}};
  for (const Case& c : cases) {
    QZ_fog = c.fog;
    EXPECT_NEAR(QZ_fog_factor(c.distance), c.want, 1e-6) << c.fog << " " << c.distance;
  }
}

TEST_F(FramesTest, StereoEyesTurnAboutTheTargetToEitherSide) {
  set_camera(1, 1.0f, 1);
  QZ_3d(0, 0.1f);
  EXPECT_EQ(QZ_eye[0], 0.0f) << "eye 0 changes nothing";
  EXPECT_EQ(QZ_eye[1], -10.0f);

  const float angle = 0.05f;
  float eyes[3][3], pixels[3][3];
  for (int eye = 1; eye <= 2; ++eye) {
    set_camera(1, 1.0f, 1);
    QZ_3d(eye, angle);
    std::memcpy(eyes[eye], QZ_eye, sizeof QZ_eye);
    std::memcpy(pixels[eye], QZ_eyedit, sizeof QZ_eyedit);
    // The eye stays at its distance from the target.
    EXPECT_NEAR(std::hypot(QZ_eye[0], QZ_eye[1], QZ_eye[2]), 10.0, 1e-4);
    EXPECT_NEAR(std::fabs(QZ_eye_delta[0]), std::sin(angle) * 10.0, 1e-5);
  }
  // side = up x (target - eye) = -x: the left eye moves to -x, the right one to +x.
  EXPECT_NEAR(eyes[1][0], -10 * std::sin(angle), 1e-5);
  EXPECT_NEAR(eyes[2][0], 10 * std::sin(angle), 1e-5);
  EXPECT_NEAR(eyes[1][1], -10 * std::cos(angle), 1e-5);
  // The principal point moves by sin(angle) x the focal distance, to either side.
  EXPECT_NEAR(pixels[1][0] + pixels[2][0], 100, 1e-4);
  EXPECT_NEAR(pixels[1][0], 50 - std::sin(angle) * 40, 1e-4);
  EXPECT_NEAR(pixels[1][2], -40 * std::cos(angle), 1e-4);
}

// The failure goes back to the caller with the message; the program decides to end.
TEST_F(FramesTest, AnEyeWithoutASideFailsTheImage) {
  set_camera(1, 1.0f, 1);
  QZ_up[0] = 0;
  QZ_up[1] = 1;
  QZ_up[2] = 0;
  EXPECT_EQ(QZ_3d(1, 0.1f), 0);
  EXPECT_TRUE(heard("Error constructing 3D eyepoint\n"));
  EXPECT_EQ(QZ_3d(0, 0.1f), 1) << "eye 0 needs no side";
}

TEST_F(FramesTest, MissingViewsFailTheViewSetUp) {
  // A drawing without views: the reader makes no "$scout" view.
  std::string without_scout = dir + "/bare.dxf";
  std::ofstream(without_scout) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  EXPECT_EQ(QZ_view_init(without_scout.c_str()), 0);
  EXPECT_TRUE(heard("Could not locate scout view.\n"));
  std::string with_views = design(view("$scout") + view("front"));
  opt_view_name = const_cast<char*>("back");
  EXPECT_EQ(QZ_view_init(with_views.c_str()), 0);
  EXPECT_TRUE(heard("Could not locate view back.\n"));
  // A view file without "$scout": the first pass fails instead of ending the program.
  opt_view_name = nullptr;
  pwrf_reset();
  std::string no_scout = design(view("front"));
  EXPECT_EQ(QZ_view_init(no_scout.c_str()), 0);
  EXPECT_TRUE(heard("failed to locate view info\n"));
}

// A design header without a displayed view still gives a "$scout" view, of no size: it
// is refused at once, not by the region check later (which blamed the user's window).
TEST_F(FramesTest, AViewWithoutImageAreaGivesZero) {
  const std::string path = dir + "/viewless.dgn";
  dgnwrite::Symb s;
  ASSERT_TRUE(dgnwrite::save_design(path, {dgnwrite::line(s, {0, 0, 0}, {1000, 1000, 0})}));
  EXPECT_EQ(QZ_view_init(path.c_str()), 0);
  EXPECT_TRUE(heard("The view has no image area (0 x 0)."));
}

// A single view's fog below zero is no fog, as the animation frames' tweened fog is:
// the fog factor would have a pole at a distance of 1.65 times its size.
TEST_F(FramesTest, ASingleViewsNegativeFogIsNoFog) {
  std::string path = design(view("$scout", {{"Fog", "-7"}}));
  ASSERT_EQ(QZ_view_init(path.c_str()), 1);
  EXPECT_EQ(QZ_fog, 0.0f);
  for (float distance : {1.0f, 11.55f, 1000.0f}) EXPECT_EQ(QZ_fog_factor(distance), 1.0f);
}

// A view with its eye on its target, or looking along its up vector, has no view
// direction: it is refused with a message, perspective or parallel, and not rendered.
TEST_F(FramesTest, AViewWithoutViewDirectionGivesZero) {
  const std::map<std::string, std::string> cases[] = {
      {{"PerspFlag", "1"}, {"EyePoint", "0 0 0"}},
      {{"PerspFlag", "0"}, {"EyePoint", "0 0 0"}},
      {{"PerspFlag", "1"}, {"UpVector", "0 1 0"}},
      {{"PerspFlag", "0"}, {"UpVector", "0 1 0"}},
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(keys.begin()->second + " " + keys.rbegin()->second);
    pwrf_reset();
    said().clear();
    const std::string path = design(view("$scout", keys));
    EXPECT_EQ(QZ_view_init(path.c_str()), 0);
    EXPECT_TRUE(heard("The view has no view direction.\n"));
    EXPECT_EQ(QZ_load_data(0, 0.0f), 0);
  }
  // A design header's viewport with a zero rotation gives such a "$scout" view too.
  pwrf_reset();
  said().clear();
  dgnwrite::Header h;
  h.views[0].displayed = true;
  h.views[0].extent = {100000, 50000, 10000};
  for (double& r : h.views[0].rotation) r = 0;
  const std::string path = dir + "/unrotated.dgn";
  ASSERT_TRUE(dgnwrite::save_design(path, {dgnwrite::line({}, {0, 0, 0}, {1000, 1000, 0})}, h));
  EXPECT_EQ(QZ_view_init(path.c_str()), 0);
  EXPECT_TRUE(heard("The view has no view direction.\n"));
}

TEST_F(FramesTest, AFileThatDoesNotOpenGivesZero) {
  EXPECT_EQ(QZ_view_init((dir + "/missing.dgn").c_str()), 0);
}

TEST_F(FramesTest, TheScoutViewOfTheDesignHeaderIsTheDefault) {
  std::string path = design("", true);
  ASSERT_EQ(QZ_view_init(path.c_str()), 1);
  EXPECT_NE(QZ_view_id, nullptr);
  EXPECT_GT(QZ_xsize, 0);
  EXPECT_EQ(QZ_frame_number, 0);
  EXPECT_EQ(QZ_start_frame, 0);
  EXPECT_EQ(QZ_view_next(), 0);
  EXPECT_TRUE(heard("terminate on single frame\n"));
}

TEST_F(FramesTest, ANamedViewIsLoadedScaledAndClipped) {
  std::string path = design(view("$scout") +
                            view("front", {{"Aspect", "3.0"},
                                           {"X_max", "199"},
                                           {"Y_max", "99"},
                                           {"Fog", "7"},
                                           {"PerspFlag", "1"}}));
  opt_view_name = const_cast<char*>("front");
  opt_pscale = 0.5f;
  ASSERT_EQ(QZ_view_init(path.c_str()), 1);
  EXPECT_EQ(QZ_pixel_aspect, 1.0f) << "an aspect above 2 is used as 1";
  EXPECT_EQ(QZ_xsize, 100);
  EXPECT_EQ(QZ_ysize, 50);
  EXPECT_FLOAT_EQ(QZ_dist, 20.0f);
  EXPECT_FLOAT_EQ(QZ_eyedit[0], 50.0f);
  EXPECT_FLOAT_EQ(QZ_eyedit[2], -20.0f);
  EXPECT_EQ(QZ_perspect, 1);
  EXPECT_FLOAT_EQ(QZ_fog, 7.0f);
  EXPECT_FLOAT_EQ(QZ_view[2][1], 1.0f);
  const float clip_p[3] = {0, -9, 0}, clip_n[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(QZ_clip_p[i], clip_p[i], 1e-6);
    EXPECT_NEAR(QZ_clip_n[i], clip_n[i], 1e-6);
  }
  // Reloading starts from the stored view: nothing accumulates.
  opt_aafactor = 2;
  for (int i = 0; i < 3; ++i) {
    QZ_load_data(1, 0.05f);
    QZ_load_data(0, 0.0f);
  }
  EXPECT_EQ(QZ_xsize, 200);
  EXPECT_FLOAT_EQ(QZ_eyedit[2], -40.0f);
  EXPECT_FLOAT_EQ(QZ_eye[1], -10.0f);
}

TEST_F(FramesTest, AStereoPairWithAngleZeroGivesTwoEqualViews) {
  std::string path = design(view("$scout"));
  ASSERT_EQ(QZ_view_init(path.c_str()), 1);
  QZ_load_data(1, 0.0f);
  float left[4][4];
  std::memcpy(left, QZ_p_toscreen, sizeof left);
  QZ_load_data(2, 0.0f);
  EXPECT_EQ(std::memcmp(left, QZ_p_toscreen, sizeof left), 0);
}

TEST_F(FramesTest, AnimationFramesRunThroughTheRange) {
  const std::string keys = view("$scout") + view("k1", {{"Frame", "1"}, {"EyePoint", "0 -10 0"}}) +
                           view("k3", {{"Frame", "3"}, {"EyePoint", "4 -10 0"}});
  struct Case {
    const char* what;
    long start, end;
    int init;
    std::vector<int> frames;
    const char* stop;
  } cases[] = {
      {"the keys' whole range", 1, 3, 1, {1, 2, 3}, "terminate on next view status=0\n"},
      {"a range that ends before the keys", 1, 2, 1, {1, 2}, "terminate frame 3 > endframe 2\n"},
      {"a range after the keys", 5, 9, 0, {}, "Starting frame 5 not found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pwrf_reset();
    qz_values_reset();
    said().clear();
    std::string path = design(keys);
    opt_startframe = c.start;
    opt_endframe = c.end;
    ASSERT_EQ(QZ_view_init(path.c_str()), c.init);
    std::vector<int> frames;
    if (c.init) {
      EXPECT_EQ(QZ_start_frame, c.start);
      do frames.push_back(QZ_frame_number);
      while (QZ_view_next());
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_TRUE(heard(c.stop));
  }
  // Frame 2 lies half way between the keys.
  pwrf_reset();
  opt_startframe = 2;
  opt_endframe = 2;
  ASSERT_EQ(QZ_view_init(design(keys).c_str()), 1);
  EXPECT_EQ(QZ_frame_number, 2);
  EXPECT_NEAR(QZ_eye[0], 2.0f, 1e-4);
}

TEST_F(FramesTest, AnAnimationWithoutKeysHasNoStartingFrame) {
  opt_startframe = 1;
  opt_endframe = 5;
  EXPECT_EQ(QZ_view_init(design(view("$scout")).c_str()), 0);
  EXPECT_TRUE(heard("Starting frame 1 not found.\n"));
}

}  // namespace

namespace {

// The rows a projected polygon reaches, as the first form worked them out (library fmin
// and fmax a point); the bound the FIFO routes entries by must stay exactly that.
int screen_rows_reference(int count, const float (*points)[3], const char* codes, int* first,
                          int* last) {
  const float(*m)[4] = QZ_p_toscreen;
  double lo = HUGE_VAL, hi = -HUGE_VAL, wmin = HUGE_VAL, largest = 0;
  int sign = 0;
  for (int i = 0; i < count; ++i) {
    if (codes && codes[i] == 'd') continue;
    if (codes && codes[i] != 'p') return 0;
    const float* p = points[i];
    const double w = (double)m[3][0] * p[0] + (double)m[3][1] * p[1] + (double)m[3][2] * p[2] + m[3][3];
    const double v = (double)m[1][0] * p[0] + (double)m[1][1] * p[1] + (double)m[1][2] * p[2] + m[1][3];
    const int s = w > 0 ? 1 : w < 0 ? -1 : 0;
    if (s == 0 || (sign != 0 && s != sign)) return 0;
    sign = s;
    const double y = (float)(v / w);
    lo = std::fmin(lo, y);
    hi = std::fmax(hi, y);
    wmin = std::fmin(wmin, std::fabs(w));
    for (int k = 0; k < 3; ++k) largest = std::fmax(largest, std::fabs((double)p[k]));
  }
  if (sign == 0) return 0;
  double row_norm = 0, w_norm = 0;
  for (int k = 0; k < 3; ++k) {
    row_norm += std::fabs((double)m[1][k]);
    w_norm += std::fabs((double)m[3][k]);
  }
  const double ymax = std::fmax(std::fabs(lo), std::fabs(hi));
  const double margin = 1e-5 * (row_norm + ymax * w_norm) * largest / wmin + 1e-5 * ymax + 1e-3;
  lo -= margin;
  hi += margin;
  if (!(lo > -1e9 && hi < 1e9)) return 0;
  *first = (int)std::floor(lo);
  *last = (int)std::floor(hi);
  return 1;
}

TEST(ScreenRows, BoundsEqualThoseOfTheLibraryMinimumAndMaximum) {
  // A perspective projection: w grows with y, and a parallel one (w constant).
  const float perspective[4][4] = {{50, 0, 0.5f, 50}, {0, 0, -50, 40}, {0, 0, 0, 0}, {0, 0.1f, 0, 1}};
  const float parallel[4][4] = {{2, 0, 0, 50}, {0, -0.5f, -2, 40}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  const float inf = INFINITY, nan = NAN;
  struct Case {
    const char* what;
    std::vector<std::array<float, 3>> points;
    const char* codes;
  };
  const std::vector<Case> cases = {
      {"empty", {}, nullptr},
      {"one point", {{1, 2, 3}}, nullptr},
      {"a triangle", {{0, 0, 0}, {10, 5, -3}, {-4, 2, 7}}, nullptr},
      {"descending rows", {{0, 0, 9}, {0, 0, 3}, {0, 0, -3}, {0, 0, -9}}, nullptr},
      {"zero of both signs", {{0, 0, -0.0f}, {0, 0, 0}}, nullptr},
      {"a disconnect skipped", {{0, 0, 0}, {1e6f, 1, 1}, {1, 1, 1}}, "pdp"},
      {"an arc code", {{0, 0, 0}, {1, 1, 1}}, "pa"},
      {"far off", {{0, 0, 1e8f}, {0, 0, -1e8f}}, nullptr},
      {"an infinite coordinate", {{0, 0, 0}, {inf, 1, 1}, {1, 1, 1}}, nullptr},
      {"infinite along the depth", {{0, 0, 0}, {1, inf, 2}}, nullptr},
      {"a row that is not a number", {{0, 0, 0}, {0, inf, inf}, {1, 1, 1}}, nullptr},
      {"not a number", {{0, 0, 0}, {nan, 1, 1}}, nullptr},
      {"behind the eye", {{0, 0, 0}, {0, -20, 0}}, nullptr},
      {"on the eye's plane", {{0, -10, 0}, {1, 1, 1}}, nullptr},
  };
  for (const auto* m : {&perspective, &parallel}) {
    std::memcpy(QZ_p_toscreen, *m, sizeof *m);
    for (const Case& c : cases) {
      std::vector<float> flat;
      for (const auto& p : c.points) flat.insert(flat.end(), p.begin(), p.end());
      const auto* points = reinterpret_cast<const float(*)[3]>(flat.data());
      const int n = (int)c.points.size();
      int first = -7, last = -7, want_first = -7, want_last = -7;
      const int got = QZ_screen_rows(n, points, c.codes, &first, &last);
      const int want = screen_rows_reference(n, points, c.codes, &want_first, &want_last);
      EXPECT_EQ(got, want) << c.what;
      EXPECT_EQ(first, want_first) << c.what;
      EXPECT_EQ(last, want_last) << c.what;
    }
  }
}

}  // namespace
