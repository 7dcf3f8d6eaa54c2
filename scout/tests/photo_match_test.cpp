// Space resection: synthetic cameras whose model points project exactly onto whole image
// pixels are recovered from a camera some way off, and agree with OpenCV's solvePnP on
// the same points; too few pairs, the start along the x axis and the lens limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "scout/photo_match.h"

namespace {

// Table-driven checks of the pose solver, in which the expected answer is known because the model
// points are built backwards from chosen pixels. Each row of cases gives a true camera and a
// displaced start. make_scene turns the true one into points, and camera_of turns either into the
// vectors the solver works on. The solver overwrites the eye, direction and up arrays it is given,
// so they are refilled from the start before each run. The last two tests pass boundary values
// straight to the helper functions.
constexpr double kPhotoMatchPi = 3.14159265358979323846;

// The rotation of the solver's model: rows right, up and backward.
void rotation(double w, double p, double k, double m[3][3]) {
  const double cw = std::cos(w), sw = std::sin(w), cp = std::cos(p), sp = std::sin(p),
               ck = std::cos(k), sk = std::sin(k);
  const double r[3][3] = {{ck * cp, ck * sp * sw + sk * cw, sw * sk - cw * ck * sp},
                          {-cp * sk, ck * cw - sw * sp * sk, cw * sp * sk + ck * sw},
                          {sp, -cp * sw, cp * cw}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

// Angles are in radians, the eye in model units.
struct Camera {
  double omega, phi, kappa;
  double eye[3];
};

// focal is in pixels, since make_scene divides pixel offsets by it.
struct PhotoMatchCase {
  int width, height;
  float focal;
  Camera truth, start;
  int points;
};

// Entry i of px and py belongs to model[3 * i] to model[3 * i + 2].
struct Scene {
  std::vector<float> model;  // x, y, z per point
  std::vector<int> px, py;
};

// Whole pixels spread over the image at depths between 40 and 90 in front of the camera,
// each model point placed on the ray of its pixel.
Scene make_scene(const PhotoMatchCase& c) {
  Scene s;
  double m[3][3];
  rotation(c.truth.omega, c.truth.phi, c.truth.kappa, m);
  for (int i = 0; i < c.points; ++i) {
    // The factors 1 to 11 of 12 keep pixels off the border, and since 37 and 11 share no factor
    // the first eleven columns differ. For width 640, i = 0 gives 639 / 12 = 53 and i = 1 gives
    // 639 * 5 / 12 = 266.
    const int u = (c.width - 1) * ((i * 37) % 11 + 1) / 12;
    const int v = (c.height - 1) * ((i * 53) % 7 + 1) / 8;
    // Both halves are integer divisions, so a 640 x 480 image has its centre at pixel (319, 239),
    // not at 319.5. Pixel (53, 59) becomes x = -266, y = 180; y is flipped because rows count
    // downwards.
    const double x = u + (1 - c.width) / 2, y = (c.height - 1) / 2 - v;
    const double depth = 40 + 50 * ((i * 29) % 9) / 8.0;
    // The third camera axis points backward, hence -depth. Continuing with depth 40 and focal 800,
    // the point is (-13.3, 9, -40).
    const double cam[3] = {x * depth / c.focal, y * depth / c.focal, -depth};
    // The inverse of a rotation is its transpose, so indexing m[row][a] leads from camera back to
    // model axes.
    for (int a = 0; a < 3; ++a)
      s.model.push_back(float(c.truth.eye[a] + m[0][a] * cam[0] + m[1][a] * cam[1] + m[2][a] * cam[2]));
    s.px.push_back(u);
    s.py.push_back(v);
  }
  return s;
}

const std::vector<PhotoMatchCase>& cases() {
  // Starts lie at most 0.1 radian per angle and 10 units per axis from the truth.
  static const std::vector<PhotoMatchCase> all = {
      {640, 480, 800, {0.3, -0.2, 0.1, {10, -150, 40}}, {0.25, -0.1, 0.05, {0, -140, 50}}, 4},
      {641, 481, 600, {1.2, 0.4, -0.3, {-20, 30, 120}}, {1.1, 0.5, -0.2, {-10, 40, 110}}, 5},
      {800, 600, 1000, {-0.4, 0.9, 2.0, {300, 200, -50}}, {-0.5, 0.8, 2.1, {290, 210, -40}}, 6},
      {512, 512, 700, {2.5, -0.6, -1.2, {0, 0, 0}}, {2.4, -0.5, -1.1, {5, -5, 8}}, 8},
  };
  return all;
}

void camera_of(const Camera& c, float dir[3], float up[3], float eye[3]) {
  double m[3][3];
  rotation(c.omega, c.phi, c.kappa, m);
  for (int a = 0; a < 3; ++a) {
    // Row 2 points backward, so the viewing direction is its negative.
    dir[a] = float(-m[2][a]);
    up[a] = float(m[1][a]);
    eye[a] = float(c.eye[a]);
  }
}

double angle_between(const double a[3], const float b[3]) {
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double lb = std::sqrt(double(b[0]) * b[0] + double(b[1]) * b[1] + double(b[2]) * b[2]);
  double d = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
  // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN and
  // fail the comparison.
  return std::acos(d > 1 ? 1 : d < -1 ? -1 : d);
}

TEST(PhotoMatch, RecoversSyntheticCameras) {
  for (const PhotoMatchCase& c : cases()) {
    const Scene s = make_scene(c);
    float dir[3], up[3], eye[3];
    camera_of(c.start, dir, up, eye);
    ASSERT_EQ(photo_match_solve(eye, dir, up, c.points,
                                reinterpret_cast<const float(*)[3]>(s.model.data()), c.focal,
                                s.px.data(), s.py.data(), c.width, c.height),
              1)
        << c.points << " points";
    float want_dir[3], want_up[3], want_eye[3];
    camera_of(c.truth, want_dir, want_up, want_eye);
    double off = 0;
    for (int a = 0; a < 3; ++a) off += (eye[a] - want_eye[a]) * (eye[a] - want_eye[a]);
    EXPECT_LT(std::sqrt(off), 1e-3 * 65) << c.points << " points";  // 65: the mean depth
    const double d[3] = {want_dir[0], want_dir[1], want_dir[2]};
    const double u[3] = {want_up[0], want_up[1], want_up[2]};
    EXPECT_LT(angle_between(d, dir), 1e-3) << c.points << " points";
    EXPECT_LT(angle_between(u, up), 1e-3) << c.points << " points";
  }
}

TEST(PhotoMatch, AgreesWithOpenCvSolvePnP) {
  if (std::system("/usr/bin/python3 -c 'import cv2, numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-opencv is not installed";
  for (const PhotoMatchCase& c : cases()) {
    const Scene s = make_scene(c);
    // A directory of its own: another run of the tests on the machine writes the same name.
    const ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string in = scratch / "pnp_points.txt";
    FILE* f = std::fopen(in.c_str(), "w");
    ASSERT_TRUE(f);
    // The script's input is one line of width, height and focal, then x y z column row per point;
    // nine digits reproduce a float exactly.
    std::fprintf(f, "%d %d %.9g\n", c.width, c.height, double(c.focal));
    for (int i = 0; i < c.points; ++i)
      std::fprintf(f, "%.9g %.9g %.9g %d %d\n", double(s.model[3 * i]), double(s.model[3 * i + 1]),
                   double(s.model[3 * i + 2]), s.px[i], s.py[i]);
    // Closing flushes the buffered text before the script reads it.
    std::fclose(f);
    FILE* p = popen(("/usr/bin/python3 " PHOTO_PNP_SCRIPT " < " + in).c_str(), "r");
    ASSERT_TRUE(p);
    double cv[6] = {};
    // The first three numbers are compared as the eye, the last three as the viewing direction; up
    // is not compared here.
    ASSERT_EQ(std::fscanf(p, "%lf %lf %lf %lf %lf %lf", &cv[0], &cv[1], &cv[2], &cv[3], &cv[4], &cv[5]), 6);
    pclose(p);
    float dir[3], up[3], eye[3];
    camera_of(c.start, dir, up, eye);
    ASSERT_EQ(photo_match_solve(eye, dir, up, c.points,
                                reinterpret_cast<const float(*)[3]>(s.model.data()), c.focal,
                                s.px.data(), s.py.data(), c.width, c.height),
              1);
    double off = 0;
    for (int a = 0; a < 3; ++a) off += (eye[a] - cv[a]) * (eye[a] - cv[a]);
    EXPECT_LT(std::sqrt(off), 1e-3 * 65) << c.points << " points";
    EXPECT_LT(angle_between(cv + 3, dir), 1e-3) << c.points << " points";
  }
}

TEST(PhotoMatch, TooFewPairsAndTheStartAlongX) {
  const PhotoMatchCase& c = cases()[0];
  const Scene s = make_scene(c);
  float dir[3], up[3], eye[3];
  camera_of(c.start, dir, up, eye);
  const float before = eye[0];
  EXPECT_EQ(photo_match_solve(eye, dir, up, 2, reinterpret_cast<const float(*)[3]>(s.model.data()),
                              c.focal, s.px.data(), s.py.data(), c.width, c.height),
            0);
  // A refused solve must leave the caller's camera as it was.
  EXPECT_EQ(eye[0], before);
  // Looking straight down -x (sin phi = 1) or +x (-1), up along z.
  for (float sign : {-1.0f, 1.0f}) {
    const float d[3] = {sign, 0, 0}, u[3] = {0, 0, 1};
    double w = 0, p = 0, k = 0;
    photo_match_start_angles(d, u, &w, &p, &k);
    // With cos phi = 0, omega and kappa turn about the same line and cannot be told apart, so
    // omega is expected at a fixed 0.5.
    EXPECT_EQ(w, 0.5);
    EXPECT_DOUBLE_EQ(p, -sign * kPhotoMatchPi / 2);
  }
}

TEST(PhotoMatch, LensLimits) {
  const int h = 480;
  // Half the diagonal of a 720 x 480 frame, about 432.67 pixels.
  const float diagonal = 0.5f * std::sqrt(float(h) * h + (1.5f * h) * (1.5f * h));
  // The half angle is capped at 80 degrees (1.3962634 radians) for lens 0 and held to at least 1
  // degree for 1240.
  EXPECT_FLOAT_EQ(photo_match_lens_focal(h, 0), diagonal / std::tan(1.3962634f));
  EXPECT_FLOAT_EQ(photo_match_lens_focal(h, 1240), diagonal / std::tan(0.017453292f));
  // atan(21.6333 / 1238) is just over 1 degree, so the lower limit does not yet apply and the
  // focal stays shorter.
  EXPECT_LT(photo_match_lens_focal(h, 1238), diagonal / std::tan(0.017453292f));
  // Between the limits the ratio counts directly: 432.67 / (21.6333 / 50) is about 1000 pixels.
  EXPECT_FLOAT_EQ(photo_match_lens_focal(h, 50), diagonal / std::tan(float(std::atan2(21.6333, 50))));
  // A one-pixel image stretched over a view maps to its first pixel.
  EXPECT_EQ(photo_match_view_pixel(640, 1, 0), 0);
  // Pixel 160 is the middle of 0 to 320 and lands at 320 of 640.
  EXPECT_EQ(photo_match_view_pixel(640, 321, 160), 320);
}

}  // namespace
