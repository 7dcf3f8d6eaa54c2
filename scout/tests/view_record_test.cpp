// View records: the default cameras over a design range, a saved view shown at another
// window size and saved back (unchanged, with the very focal distance read), tilt, the flat
// pixel view and the lens equivalent.

#include "scout/view_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "scout/tests/design_fixture.h"
#include "scout/viewer_state.h"

namespace {

using Design = TestDesign;

struct Made {
  viewer_view v{};
  const char* name;
  Made(const char* view_name, int number, int width, int height) : name(view_name) {
    v.view_number = number;
    create_view(&v, 0, 0, width, height, name);
  }
  ~Made() {
    close_view(&v, name);
    ZBdelete(v.zb);
  }
};

void expect3(const float* got, float x, float y, float z) {
  EXPECT_NEAR(got[0], x, 1e-3);
  EXPECT_NEAR(got[1], y, 1e-3);
  EXPECT_NEAR(got[2], z, 1e-3);
}

TEST(ViewRecord, NewPlanAndScoutViewsLookAtTheRangeCentre) {
  Design d(0, 0, 0, 100, 50, 10);
  {
    Made plan("$plan", 1, 400, 300);
    expect3(plan.v.target, 50, 25, 5);
    EXPECT_FLOAT_EQ(plan.v.focal, 1200.0f);
    expect3(plan.v.eye, 50, 25, 305);
    expect3(plan.v.up, 0, 1, 0);
    EXPECT_FALSE(plan.v.flags & VIEW_PERSPECTIVE);
    EXPECT_TRUE(plan.v.flags & VIEW_PLAN);
    EXPECT_NEAR(plan.v.scale, 4.0f, 1e-4);
    ASSERT_NE(plan.v.zb, nullptr);
    EXPECT_NEAR(plan.v.zb->par_scale, 4.0f, 1e-4);
  }
  {
    Made scout("$scout", 0, 400, 300);
    expect3(scout.v.eye, 50, -275, 5);
    expect3(scout.v.up, 0, 0, 1);
    EXPECT_TRUE(scout.v.flags & VIEW_PERSPECTIVE);
    EXPECT_FLOAT_EQ(scout.v.scale, 1.0f);
    // The nearest corner of the range is 275 units in front of the eye.
    EXPECT_NEAR(scout.v.far, 325 + 10, 1e-2);
    EXPECT_NEAR(scout.v.near, std::max(scout.v.far / 1024, 275.0f - 10), 1e-2);
    EXPECT_EQ(scout.v.clip_count, 4);
    EXPECT_EQ(scout.v.zb->par_scale, 0.0f);
    // The target lies on the viewing axis, r = 300 units ahead.
    const float* r = scout.v.rot;
    float dz = 0;
    for (int k = 0; k < 3; ++k) dz += r[6 + k] * (scout.v.target[k] - scout.v.eye[k]);
    EXPECT_NEAR(dz, 300.0f, 1e-3);
  }
  EXPECT_EQ(design_uors_per_master(), 10000);
  EXPECT_EQ(design_uors_per_sub(), 1000);
}

TEST(ViewRecord, SavedFieldOfViewHoldsAtAnyWindowSize) {
  Design d(0, 0, 0, 100, 50, 10);
  PWRF_VIEW* saved = nullptr;
  pwrf_loc_create_view(d.f, "$scout", &saved);
  const real eye[3] = {50, -300, 5}, target[3] = {50, 25, 5}, up[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
  const real bx[3] = {1, 0, 0}, by[3] = {0, 1, 0};
  // Rows: saved width, aspect, expected focal in a 512-pixel window.
  struct Case {
    int saved_width;
    real aspect;
    float focal;
  } cases[] = {{1024, 1, 1536}, {1024, 0, 1536}, {0, 1, 3072}};
  for (const Case& c : cases) {
    pwrf_view_set_descr(saved, eye, target, up, zero, c.saved_width, 768, c.aspect, 3072, 1, 0,
                        eye, bx, by, zero, 0, 0.25f, 1, 0);
    viewer().saved_width = 1024;
    viewer().saved_height = 768;
    viewer().saved_aspect = 1;
    Made scout("$scout", 0, 512, 384);
    EXPECT_FLOAT_EQ(scout.v.focal, c.focal) << c.saved_width << " " << c.aspect;
    EXPECT_FLOAT_EQ(scout.v.ambient, 0.25f);
    EXPECT_TRUE(std::isfinite(scout.v.centre[2]));
    if (c.saved_width == 1024 && c.aspect == 1) {
      save_view_to_design(&scout.v, "$scout");
      EXPECT_FLOAT_EQ(saved->ep_to_screen_dis, 3072.0f);
      EXPECT_EQ(saved->x_pixels, 1024);
    }
  }
}

// A "$scout" saved without a pixel size is no render size: the viewer keeps its own, and the
// view saved back and opened again shows the angle of view it was opened with (taken as the
// render size, a width of 0 stored a focal distance of 0 for every view saved afterwards).
TEST(ViewRecord, ScoutViewWithoutAPixelSizeKeepsTheRenderSize) {
  const real eye[3] = {50, -300, 5}, target[3] = {50, 25, 5}, up[3] = {0, 0, 1};
  const real zero[3] = {0, 0, 0}, bx[3] = {1, 0, 0}, by[3] = {0, 1, 0};
  const struct Case {
    int width, height;
  } cases[] = {{0, 768}, {-1024, 768}, {1024, 0}};
  for (const Case& c : cases) {
    Design d(0, 0, 0, 100, 50, 10);
    PWRF_VIEW* saved = nullptr;
    pwrf_loc_create_view(d.f, "$scout", &saved);
    pwrf_view_set_descr(saved, eye, target, up, zero, c.width, c.height, 1, 3072, 1, 0, eye, bx, by,
                        zero, 0, 0, 1, 0);
    viewer().saved_width = 1280;
    viewer().saved_height = 960;
    viewer().saved_aspect = 1;
    {
      Made scout("$scout", 0, 512, 384);
      EXPECT_EQ(viewer().saved_width, 1280) << c.width << " x " << c.height;
      EXPECT_EQ(viewer().saved_height, 960) << c.width << " x " << c.height;
      save_view_to_design(&scout.v, "$scout");
    }
    Made again("$scout", 0, 512, 384);
    EXPECT_FLOAT_EQ(again.v.focal, c.width > 0 ? 3072.0f * 512 / 1024 : 3072.0f)
        << c.width << " x " << c.height;
  }
}

// 1000.01367 saved at 1280 pixels, shown 700 wide, comes back one unit in the last place
// off even when the conversion is worked in double.
constexpr float kDriftingFocal = 1000.01367f;

TEST(ViewRecord, UnchangedViewSavesBackTheFocalItWasLoadedWith) {
  Design d(0, 0, 0, 100, 50, 10);
  PWRF_VIEW* saved = nullptr;
  pwrf_loc_create_view(d.f, "$scout", &saved);
  const real eye[3] = {50, -300, 5}, target[3] = {50, 25, 5}, up[3] = {0, 0, 1};
  const real zero[3] = {0, 0, 0}, bx[3] = {1, 0, 0}, by[3] = {0, 1, 0};
  // Rows: what changes between loading and saving, the focal distance saved for it.
  struct Case {
    std::string_view change;
    float focal;
  } cases[] = {{"nothing", kDriftingFocal}, {"zoom", 2 * kDriftingFocal},
               {"render aspect", 1.5f * kDriftingFocal}, {"render width", 0.5f * kDriftingFocal}};
  for (const Case& c : cases) {
    pwrf_view_set_descr(saved, eye, target, up, zero, 1280, 960, 1, kDriftingFocal, 1, 0, eye, bx,
                        by, zero, 0, 0, 1, 0);
    Made scout("$scout", 0, 700, 525);
    if (c.change == "zoom") scout.v.focal *= 2;
    if (c.change == "render aspect") viewer().saved_aspect = 1.5f;
    if (c.change == "render width") viewer().saved_width = 640;
    save_view_to_design(&scout.v, "$scout");
    if (c.focal == kDriftingFocal)
      EXPECT_EQ(saved->ep_to_screen_dis, c.focal) << c.change;
    else
      EXPECT_NEAR(saved->ep_to_screen_dis, c.focal, 1e-3) << c.change;
  }
}

TEST(ViewRecord, TiltTurnsTheViewAboutItsRightAxis) {
  Design d(0, 0, 0, 100, 50, 10);
  Made scout("$scout", 0, 400, 300);
  const float straight[9] = {scout.v.rot[0], scout.v.rot[1], scout.v.rot[2], scout.v.rot[3], scout.v.rot[4],
                             scout.v.rot[5], scout.v.rot[6], scout.v.rot[7], scout.v.rot[8]};
  scout.v.tilt[2] = 5.0f;  // z alone is no tilt
  setup_view_projection(&scout.v);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(scout.v.rot[i], straight[i]);
  EXPECT_FLOAT_EQ(scout.v.centre[1], 150.0f);
  scout.v.tilt[0] = 0.1f;
  setup_view_projection(&scout.v);
  // The right row stays; the forward row turns by 0.1 radians.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(scout.v.rot[i], straight[i], 1e-6);
  float c = 0;
  for (int i = 0; i < 3; ++i) c += scout.v.rot[6 + i] * straight[6 + i];
  EXPECT_NEAR(c, std::cos(0.1f), 1e-5);
  EXPECT_NE(scout.v.centre[1], 150.0f);
}

TEST(ViewRecord, ResetGivesPixelCoordinatesOnTheGroundPlane) {
  Design d(0, 0, 0, 100, 50, 10);
  Made menu("menu", 3, 200, 100);
  reset_view(&menu.v);
  // A design point (x, y, 0) lands on pixel (x, y).
  const float p[3] = {30, 70, 0};
  float e[3];
  for (int r = 0; r < 3; ++r) {
    e[r] = 0;
    for (int k = 0; k < 3; ++k) e[r] += menu.v.rot[3 * r + k] * (p[k] - menu.v.eye[k]);
  }
  EXPECT_NEAR(e[0] * menu.v.scale + menu.v.centre[0], 30, 1e-3);
  EXPECT_NEAR(e[1] * menu.v.scale + menu.v.centre[1], 70, 1e-3);
}

TEST(ViewRecord, LensEquivalent) {
  Design d(0, 0, 0, 100, 50, 10);
  Made scout("$scout", 0, 400, 300);
  viewer().primary = &scout.v;
  struct Case {
    float focal;
    float mm;
  } cases[] = {{0.0f, 1.0f}, {1e9f, 10000.0f}};
  for (const Case& c : cases) {
    scout.v.focal = c.focal;
    float mm = 0;
    view_lens_mm(&scout.v, &mm);
    EXPECT_EQ(mm, c.mm) << c.focal;
  }
  // A 50 mm lens on a 300-pixel-high 3:2 frame: focal = half diagonal / tan(atan(21.6333/50)).
  const float hd = std::sqrt(300.0f * 300 + 450.0f * 450) / 2;
  scout.v.focal = hd * 50 / 21.6333f;
  float mm = 0;
  view_lens_mm(&scout.v, &mm);
  EXPECT_EQ(mm, 50.0f);
}

}  // namespace
