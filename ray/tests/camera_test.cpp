// The camera: primary rays of perspective and parallel views against the view's
// projection formulas, the parallel eye's clearance, -w / -h / -S, and the stereo eyes.
#include "ray/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "platform/tests/scratch.h"
#include "qzprintf/qzprintf.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "ray/tests/design_view_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tests/support/kxa_view.h"

void pwrf_reset();

namespace {

int to_stderr(const char* text) {
  std::fputs(text, stderr);
  return 0;
}

// Every view looks along +y from (0, -10, 0) at the origin with z up: image x runs along
// world x, image y down world z. The view is 640 x 480 with the eye 40 pixels from the
// screen, so its window is (320, 240, -40).
constexpr double kCentreX = 320, kCentreY = 240, kFocal = 40, kEyeTarget = 10;

// The view's projection of world point p, from the view's definition alone: x_v, y_v,
// z_v along the image axes and the viewing direction from the eye; perspective
// x = wx + a x_v / (z_v / focal)... written as in the view transforms.
void project(const double p[3], const double eye[3], bool perspective, double aspect,
             double out[2]) {
  const double xv = p[0] - eye[0], yv = -(p[2] - eye[2]), zv = p[1] - eye[1];
  if (perspective) {
    const double w = zv / kFocal;  // -z_v / wz with wz = -focal
    out[0] = kCentreX + xv / (aspect * w);
    out[1] = kCentreY + yv / w;
  } else {
    const double s = kFocal / kEyeTarget;
    out[0] = s * xv / aspect + kCentreX;
    out[1] = s * yv + kCentreY;
  }
}

// The views of open_view: a 640 x 480 picture seen from (0, -10, 0) with the eye 40 pixels
// from the screen.
using CameraTest = DesignViewTest;

struct Pixel {
  double x, y;
};
const Pixel kCentreAndCorners[] = {{320, 240}, {0, 0}, {639, 0}, {0, 479}, {639, 479}, {0.5, 17.25}};

// A ray through a pixel meets, at any distance along it, world points that the view's
// projection puts on that pixel; the perspective ray starts at the eye, the parallel one
// runs along the viewing direction.
TEST_F(CameraTest, RaysThroughCentreAndCornersFollowTheProjection) {
  struct Case {
    const char* perspective;
    const char* aspect;
    double aspect_used;
  };
  const Case cases[] = {{"1", "1", 1.0}, {"1", "2", 2.0}, {"1", "3.0", 1.0},
                        {"0", "1", 1.0}, {"0", "0.5", 0.5}, {"0", "0.4", 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("perspective ") + c.perspective + " aspect " + c.aspect);
    open_view({{"PerspFlag", c.perspective}, {"Aspect", c.aspect}});
    ASSERT_EQ(ray_image.width, 640);
    ASSERT_EQ(ray_image.height, 480);
    ASSERT_EQ(camera_select_function(), 1);
    const bool perspective = c.perspective[0] == '1';
    EXPECT_EQ(ray_camera.function, perspective ? &perspective_ray : &parallel_ray);
    for (const Pixel& px : kCentreAndCorners) {
      double origin[3], direction[3];
      ray_camera.function(px.x, px.y, origin, direction);
      EXPECT_NEAR(std::hypot(direction[0], direction[1], direction[2]), 1.0, 1e-12);
      if (perspective) {
        EXPECT_DOUBLE_EQ(origin[1], -kEyeTarget);
      } else {
        EXPECT_DOUBLE_EQ(direction[1], 1.0);
      }
      for (double t : {3.0, 250.0}) {
        const double p[3] = {origin[0] + t * direction[0], origin[1] + t * direction[1],
                             origin[2] + t * direction[2]};
        const double eye[3] = {0, -kEyeTarget, 0};
        double seen[2];
        project(p, eye, perspective, c.aspect_used, seen);
        EXPECT_NEAR(seen[0], px.x, 1e-9);
        EXPECT_NEAR(seen[1], px.y, 1e-9);
      }
    }
  }
}

// The parallel eye inside the range's reach moves back until the nearest range corner
// is 1000 units in front; the rays keep the image scale of the view.
TEST_F(CameraTest, ParallelEyeMovesBackAndKeepsTheScale) {
  open_view({{"PerspFlag", "0"}});
  double low[3], high[3];
  pwrf_get_range(ray_design.file, low, high);
  EXPECT_DOUBLE_EQ(ray_camera.eye[1], low[1] - 1000.0);
  EXPECT_NEAR(ray_camera.distance, kFocal * (1000.0 - low[1]) / kEyeTarget, 1e-9);
  ASSERT_EQ(camera_select_function(), 1);
  double origin[3], direction[3];
  parallel_ray(639, 479, origin, direction);
  EXPECT_NEAR(origin[0], (639 - kCentreX) / 4.0, 1e-9);
  EXPECT_NEAR(origin[2], -(479 - kCentreY) / 4.0, 1e-9);

  // An eye already far enough back stays.
  open_view({{"PerspFlag", "0"}, {"EyePoint", "0 -5000 0"}, {"EPtoScreenDis", "20000"}});
  EXPECT_DOUBLE_EQ(ray_camera.eye[1], -5000.0);
  EXPECT_DOUBLE_EQ(ray_camera.distance, 20000.0);
}

TEST_F(CameraTest, AParallelViewWithoutDirectionMakesNoRays) {
  open_view({{"PerspFlag", "0"}, {"EyePoint", "0 0 0"}});
  EXPECT_EQ(camera_select_function(), 0);
  EXPECT_EQ(ray_camera.function, nullptr);
  EXPECT_EQ(heard, "Ray: error initializing parallel view\n");
}

// Views whose rays would not be numbers (no focal length from an eye-to-screen distance
// of 0, no view frame when the eye is on the target or looks along the up vector) make no
// rays and no image, with the message of their kind.
TEST_F(CameraTest, ViewsWithoutDefinedRaysMakeNoImage) {
  struct Case {
    std::map<std::string, std::string> keys;
    const char* message;
  };
  const Case cases[] = {
      {{{"PerspFlag", "1"}, {"EPtoScreenDis", "0"}}, "Ray: error initializing perspective view\n"},
      {{{"PerspFlag", "1"}, {"EyePoint", "0 0 0"}}, "Ray: error initializing perspective view\n"},
      {{{"PerspFlag", "1"}, {"UpVector", "0 1 0"}}, "Ray: error initializing perspective view\n"},
      {{{"PerspFlag", "0"}, {"EPtoScreenDis", "0"}}, "Ray: error initializing parallel view\n"},
      {{{"PerspFlag", "0"}, {"UpVector", "0 1 0"}}, "Ray: error initializing parallel view\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    open_view(c.keys);
    heard.clear();
    EXPECT_EQ(camera_select_function(), 0);
    EXPECT_EQ(ray_camera.function, nullptr);
    EXPECT_EQ(heard, c.message);
    const std::string image = dir_.path() + "/none.rgb";
    EXPECT_EQ(trace_image(image.c_str(), 0, 0, ray_image.width - 1, ray_image.height - 1), 0);
    EXPECT_FALSE(std::ifstream(image).good());
  }
}

// A design header's viewport with a zero rotation has no view direction either: no rays.
TEST_F(CameraTest, AHeaderViewportWithAZeroRotationMakesNoRays) {
  dgnwrite::Header h;
  h.views[0].displayed = true;
  h.views[0].extent = {100000, 50000, 10000};
  for (double& r : h.views[0].rotation) r = 0;
  const std::string path = dir_.path() + "/unrotated.dgn";
  ASSERT_TRUE(dgnwrite::save_design(path, {dgnwrite::line({}, {0, 0, 0}, {1000, 1000, 0})}, h));
  ASSERT_EQ(locate_start_view(path.c_str()), 1);
  heard.clear();
  EXPECT_EQ(camera_select_function(), 0);
  EXPECT_EQ(ray_camera.function, nullptr);
  EXPECT_EQ(heard, ray_camera.perspective ? "Ray: error initializing perspective view\n"
                                          : "Ray: error initializing parallel view\n");
}

// -w, -h and -S: the image size, and each new pixel's ray is the view's ray through the
// old pixel old = scale x new + offset (both axes follow the width ratio).
// A view's fog below zero is no fog, as the animation frames' tweened fog is: the fog
// factor would have a pole at a distance of 1.65 times its size.
TEST_F(CameraTest, ANegativeFogIsNoFog) {
  open_view({{"Fog", "-7"}});
  EXPECT_EQ(ray_camera.fog, 0.0);
  open_view({{"Fog", "7"}});
  EXPECT_EQ(ray_camera.fog, 7.0);
}

TEST_F(CameraTest, ImageSizeAndScaleOptions) {
  struct Case {
    int width, height;
    double pscale;
    int expect_width, expect_height;
    double scale, offset_x, offset_y;
  };
  const Case cases[] = {
      {320, 0, 1.0, 320, 480, 2.0, 0, -240},  // the height keeps the view's value
      {0, 240, 1.0, 640, 240, 1.0, 0, 120},   // the width ratio 1 applies to both axes
      {320, 240, 0.5, 160, 120, 4.0, 0, 0},
      {0, 0, 2.0, 1280, 960, 0.5, 0, 0},
      {0, 0, 0.3, 192, 144, 1 / 0.3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "-w " << c.width << " -h " << c.height << " -S " << c.pscale);
    ray_opt = RayOptions();
    ray_opt.opt_width = c.width;
    ray_opt.opt_height = c.height;
    ray_opt.opt_pscale = c.pscale;
    open_view({});
    EXPECT_EQ(ray_image.width, c.expect_width);
    EXPECT_EQ(ray_image.height, c.expect_height);
    ASSERT_EQ(camera_select_function(), 1);
    for (const Pixel& px : {Pixel{0, 0}, Pixel{double(c.expect_width - 1), double(c.expect_height - 1)}}) {
      double origin[3], direction[3], expected[3];
      perspective_ray(px.x, px.y, origin, direction);
      const double old_x = c.scale * px.x + c.offset_x, old_y = c.scale * px.y + c.offset_y;
      expected[0] = (old_x - kCentreX) / kFocal;
      expected[1] = 1.0;
      expected[2] = -(old_y - kCentreY) / kFocal;
      const double length = std::hypot(expected[0], expected[1], expected[2]);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(direction[i], expected[i] / length, 1e-12);
    }
  }
}

// A view without image area takes -w / -h as they are and keeps its window finite.
TEST_F(CameraTest, SizeOptionsOnAViewWithoutImageArea) {
  ray_opt.opt_width = 320;
  ray_opt.opt_height = 240;
  const std::string path = dir_.path() + "/viewless.dgn";
  dgnwrite::Symb symbology;
  ASSERT_TRUE(dgnwrite::save_design(path, {dgnwrite::line(symbology, {0, 0, 0}, {1000, 1000, 0})}));
  ASSERT_EQ(locate_start_view(path.c_str()), 1);
  EXPECT_EQ(ray_image.width, 320);
  EXPECT_EQ(ray_image.height, 240);
  for (double w : ray_camera.window) EXPECT_TRUE(std::isfinite(w));
  EXPECT_TRUE(std::isfinite(ray_camera.distance));
}

// Stereo eyes turn about the target to either side by the half angle, stay at the
// eye-target distance and still see the target at the centre of the view's window (in
// perspective); a half angle of 0 gives both eyes the centre eye's rays.
TEST_F(CameraTest, StereoEyesTurnAboutTheTarget) {
  for (const char* perspective : {"1", "0"}) {
    SCOPED_TRACE(std::string("perspective ") + perspective);
    open_view({{"PerspFlag", perspective}, {"EyePoint", "0 -10 0"}});
    for (double half : {0.0, 0.1, -0.3}) {
      for (int eye : {RAY_EYE_LEFT, RAY_EYE_RIGHT}) {
        setup_camera(eye, half);
        ASSERT_EQ(camera_select_function(), 1);
        const double side = eye == RAY_EYE_LEFT ? -1.0 : 1.0;
        double origin[3], direction[3];
        ray_camera.function(kCentreX, kCentreY, origin, direction);
        if (perspective[0] == '1') {
          EXPECT_NEAR(origin[0], side * kEyeTarget * std::sin(half), 1e-12);
          EXPECT_NEAR(origin[1], -kEyeTarget * std::cos(half), 1e-12);
          EXPECT_NEAR(origin[2], 0.0, 1e-12);
          // The ray passes through the target (the origin of the world).
          const double along = -(origin[0] * direction[0] + origin[1] * direction[1] +
                                 origin[2] * direction[2]);
          for (int i = 0; i < 3; ++i) EXPECT_NEAR(origin[i] + along * direction[i], 0.0, 1e-9);
          EXPECT_NEAR(direction[0], -side * std::sin(half), 1e-12);
        }
        if (half == 0.0) {
          double centre_origin[3], centre_direction[3];
          setup_camera(RAY_EYE_CENTRE, 0.0);
          camera_select_function();
          ray_camera.function(17, 33, centre_origin, centre_direction);
          setup_camera(eye, half);
          camera_select_function();
          ray_camera.function(17, 33, origin, direction);
          for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(origin[i], centre_origin[i]);
            EXPECT_EQ(direction[i], centre_direction[i]);
          }
        }
      }
    }
  }
}

TEST_F(CameraTest, AStereoEyeLookingAlongTheUpVectorEndsTheJob) {
  open_view({{"UpVector", "0 1 0"}});
  EXPECT_EXIT(
      {
        qz_printf_set_batchprint(to_stderr);
        setup_camera(RAY_EYE_LEFT, 0.1);
      },
      testing::ExitedWithCode(1), "^Error constructing 3D eyepoint\n$");
  setup_camera(RAY_EYE_CENTRE, 0.1);  // the centre eye is not displaced
  EXPECT_EQ(heard, "");
}

}  // namespace
