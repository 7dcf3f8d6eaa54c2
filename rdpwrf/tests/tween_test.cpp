// Animation between key views: the in-between views follow the natural cubic spline
// through the keys (checked against an independent spline), the keys' order, fog, image
// settings and photo-match data carry over, and frames move as the animation asks.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rdpwrf/tests/core_fixture.h"

using namespace coretest;

namespace {

constexpr bool kDouble = sizeof(real) == sizeof(double);

// Fog defaults to 1 and not 0, because a key with fog 0 is treated as one whose fog is far away,
// which would bring other values into play.
struct Key {
  int frame;
  double eye_x;
  double fog = 1;
};

class TweenTest : public CoreTest {
 protected:
  void TearDown() override {
    while (list) pwrf_view_delete(&list, list);
    CoreTest::TearDown();
  }
  // Width and flags are worked out from the frame, so a tween shows which key its settings came
  // from: frame 1 gives 101 pixels and flags 1, frame 3 gives 103 and 3. Frame 5 also gives flags
  // 1 (5 & 3), so there only the width tells the two apart.
  PWRF_VIEW* add(const std::string& name, int frame, double eye_x, double fog = 1) {
    PWRF_VIEW* v = nullptr;
    pwrf_view_create(&list, name.c_str(), &v);
    v->frame = frame;
    v->eye_point[0] = (real)eye_x;
    v->target_point[1] = 100;
    v->up_vector[2] = 1;
    v->fog = (real)fog;
    v->x_pixels = (int16_t)(100 + frame);
    v->y_pixels = 50;
    v->flags = (uint16_t)(frame & 3);
    return v;
  }
  // Names follow the order given, not the frames. They have to differ, because creating a view
  // under a name already on the list returns the existing one.
  void add_keys(const std::vector<Key>& keys) {
    int i = 0;
    for (const Key& k : keys) add("k" + std::to_string(i++), k.frame, k.eye_x, k.fog);
  }
  // The tween of one frame (the animation is left after it).
  PWRF_VIEW* at(int frame) {
    pwrf_view_seek_tween(frame);
    PWRF_VIEW* t = nullptr;
    pwrf_view_next_tween(&t);
    return t;
  }
  PWRF_VIEW* list = nullptr;
};

TEST_F(TweenTest, TweensPassThroughEveryKey) {
  // A natural spline through two keys is a straight line, so frame 6, 5 of 10 frames along from 0
  // to 10, gives 5. The other rows ask at key frames, where the curve must meet the key's own
  // value whatever its shape in between.
  struct Case {
    const char* what;
    std::vector<Key> keys;
    int frame;
    double eye_x;
  } cases[] = {
      {"two keys, first", {{1, 0}, {11, 10}}, 1, 0},
      {"two keys, last", {{1, 0}, {11, 10}}, 11, 10},
      {"two keys make a straight line", {{1, 0}, {11, 10}}, 6, 5},
      {"three keys, middle", {{0, 0}, {10, 10}, {20, 0}}, 10, 10},
      {"keys out of order", {{5, 50}, {1, 10}, {3, 30}}, 3, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    add_keys(c.keys);
    ASSERT_EQ(pwrf_view_tween_init(list, -1000, 1000), 1);
    PWRF_VIEW* t = at(c.frame);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->eye_point[0], c.eye_x, 1e-4);
    EXPECT_EQ(t->frame, c.frame);
    EXPECT_STREQ(t->name, "tween");
    while (list) pwrf_view_delete(&list, list);
  }
}

TEST_F(TweenTest, FramesRunFromTheFirstKeyToTheLast) {
  add_keys({{1, 0}, {11, 10}});
  // The range asked for is 0 to 100, but the frames handed out stop at the keys, both ends
  // included: 11 - 1 + 1 = 11 frames.
  ASSERT_EQ(pwrf_view_tween_init(list, 0, 100), 1);
  std::vector<int> frames;
  PWRF_VIEW* t = nullptr;
  for (pwrf_view_next_tween(&t); t; pwrf_view_next_tween(&t)) frames.push_back(t->frame);
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames.front(), 1);
  EXPECT_EQ(frames.back(), 11);
  pwrf_view_next_tween(&t);  // frame 12: none
  EXPECT_EQ(t, nullptr);

  // Outside the keys the two moves differ: wrapping goes round to the other end (0 gives 11, 12
  // gives 1), while seeking stops at the nearest end (0 gives 1, 12 gives 11). Inside the range
  // both land on the frame given.
  struct Move {
    bool wrap;
    int given, current;
  } moves[] = {{true, 0, 11}, {true, 12, 1}, {true, 5, 5}, {false, 0, 1}, {false, 12, 11},
               {false, 7, 7}};
  for (const Move& m : moves) {
    if (m.wrap) EXPECT_EQ(pwrf_view_wrap_tween(m.given), m.current) << m.given;
    else pwrf_view_seek_tween(m.given);
    pwrf_view_next_tween(&t);
    ASSERT_NE(t, nullptr) << m.given;
    EXPECT_EQ(t->frame, m.current) << m.given;
  }
  pwrf_view_seek_tween(11);
  pwrf_view_next_tween(&t);
  pwrf_view_restart_tween();
  pwrf_view_next_tween(&t);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->frame, 1);
}

TEST_F(TweenTest, TweensTakeImageSettingsFromTheFirstKeyAndPhotosFromTheKeyBefore) {
  // List order is 5, 1, 3, so the first key by frame is the second view on the list. Settings
  // taken from the list head would show as width 105.
  add_keys({{5, 50}, {1, 10}, {3, 30}});
  PWRF_VIEW* at1 = list->next;
  PWRF_VIEW* at3 = list->next->next;
  at1->aspect = (real)1.25;
  at1->photo_match.image_file = strdup("one.jpg");
  at3->photo_match.image_file = strdup("three.jpg");
  ASSERT_EQ(pwrf_view_tween_init(list, 0, 10), 1);
  struct Case {
    int frame;
    // Frames 2 and 4 take the photo of the earlier key. At frame 5 the key itself counts, and it
    // has no photo, so the image from frame 3 must not linger.
    const char* image;
  } cases[] = {{1, "one.jpg"}, {2, "one.jpg"}, {3, "three.jpg"}, {4, "three.jpg"}, {5, nullptr}};
  for (const Case& c : cases) {
    PWRF_VIEW* t = at(c.frame);
    ASSERT_NE(t, nullptr) << c.frame;
    EXPECT_EQ(t->x_pixels, 101) << c.frame;
    EXPECT_EQ(t->flags, 1) << c.frame;
    EXPECT_EQ(t->aspect, (real)1.25) << c.frame;
    EXPECT_EQ(t->next, nullptr);
    if (c.image) {
      EXPECT_STREQ(t->photo_match.image_file, c.image) << c.frame;
    } else {
      EXPECT_EQ(t->photo_match.image_file, nullptr) << c.frame;
    }
    // The derived base frame: eye, the sight line crossed with up, up.
    EXPECT_EQ(t->base_point[0], t->eye_point[0]);
    // The cross product of sight and up, written out with the sight's z as 0 because eye and
    // target both have z 0. At frame 1, with the eye at x 10, the sight is (-10, 100, 0) and up
    // (0, 0, 1), which gives (100, 10, 0), not scaled to unit length.
    double dx = t->target_point[0] - t->eye_point[0], dy = t->target_point[1] - t->eye_point[1];
    EXPECT_NEAR(t->base_x_vector[0], dy * t->up_vector[2] - 0 * t->up_vector[1], 1e-3);
    EXPECT_NEAR(t->base_x_vector[1], 0 * t->up_vector[0] - dx * t->up_vector[2], 1e-3);
    EXPECT_EQ(t->base_y_vector[2], t->up_vector[2]);
  }
}

TEST_F(TweenTest, KeysWithoutFogStandForFogFarAway) {
  add_keys({{0, 0, 0}, {10, 0, 50}, {20, 0, 0}});
  ASSERT_EQ(pwrf_view_tween_init(list, 0, 20), 1);
  // The zero keys come out at a hundred times the one real fog value, 50.
  EXPECT_NEAR(at(0)->fog, 5000, 1e-3);
  EXPECT_NEAR(at(10)->fog, 50, 1e-3);
  // Between keys only the order is checked. With a plain 0 at the outer keys the fog would drop
  // below 50 on the way to them; here it must rise.
  double near_middle = at(9)->fog, farther = at(5)->fog;
  EXPECT_LT(near_middle, farther);
  EXPECT_GT(near_middle, 50);
}

TEST_F(TweenTest, KeysThatCannotBeInterpolatedGiveNoAnimation) {
  // In the first row the range 0 to 10 takes in the key at frame 1 but not the one at 50, and one
  // key is not enough. Two keys on frame 4 leave a gap of zero frames, over which no slope can be
  // worked out.
  struct Case {
    const char* what;
    std::vector<Key> keys;
    int first, last;
    const char* message;  // warning expected, or none
  } cases[] = {
      {"one key in range", {{1, 0}, {50, 10}}, 0, 10, nullptr},
      {"no keys", {}, 0, 10, nullptr},
      {"two keys on one frame", {{1, 0}, {4, 3}, {4, 10}}, 0, 10, "share key frame 4"},
      {"a key value that is not a number", {{1, 0}, {4, NAN}}, 0, 10, "cannot be interpolated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::messages().clear();
    add_keys(c.keys);
    // A working animation first: a failed one must not leave it in place.
    PWRF_VIEW* a = add("a", 100, 0);
    // Frames 100 and 110 lie outside 0 to 10, so these two keys make the working animation without
    // adding to those under test.
    PWRF_VIEW* b = add("b", 110, 1);
    ASSERT_EQ(pwrf_view_tween_init(list, 100, 110), 1);
    EXPECT_EQ(pwrf_view_tween_init(list, c.first, c.last), 0);
    // A non-null marker: the call has to write null, not just leave the pointer as it was.
    PWRF_VIEW* t = reinterpret_cast<PWRF_VIEW*>(1);
    pwrf_view_next_tween(&t);
    EXPECT_EQ(t, nullptr);
    if (c.message) {
      EXPECT_TRUE(rdtest::said(c.message));
    } else {
      EXPECT_TRUE(rdtest::messages().empty());
    }
    EXPECT_EQ(a->eye_point[0], 0);  // the keys are untouched
    EXPECT_EQ(b->eye_point[0], 1);
    while (list) pwrf_view_delete(&list, list);
  }
}

TEST_F(TweenTest, DeletingAKeyEndsTheAnimation) {
  add_keys({{1, 0}, {11, 10}});
  ASSERT_EQ(pwrf_view_tween_init(list, 0, 20), 1);
  // Removes the key at frame 11 before any tween is read. The key at frame 1 remains, yet nothing
  // may be handed out any more.
  pwrf_view_delete(&list, list->next);
  PWRF_VIEW* t = nullptr;
  pwrf_view_next_tween(&t);
  EXPECT_EQ(t, nullptr);
}

// ---- The spline against an independent one ----

const char* kSplineScript = R"(
import sys
try:
    import numpy as np
    from scipy.interpolate import CubicSpline
except ImportError:
    sys.exit(3)
lines = open(sys.argv[1]).read().split('\n')
frames = [float(x) for x in lines[0].split()]
queries = [float(x) for x in lines[1].split()]
for line in lines[2:]:
    if not line.strip():
        continue
    values = [float(x) for x in line.split()]
    s = CubicSpline(np.array(frames), np.array(values), bc_type='natural')
    print(' '.join(repr(float(s(q))) for q in queries))
)";

// Runs the script on the data; the rows of values it prints, or none when python3 or
// scipy is missing.
bool spline_reference(const std::string& dir, const std::string& data,
                      std::vector<std::vector<double>>* rows, std::string* why) {
  if (access("/usr/bin/python3", X_OK) != 0) {
    *why = "/usr/bin/python3 is missing";
    return false;
  }
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // before python starts.
  std::ofstream(dir + "/spline.py") << kSplineScript;
  std::ofstream(dir + "/keys.txt") << data;
  std::string cmd = "/usr/bin/python3 " + dir + "/spline.py " + dir + "/keys.txt";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *why = "cannot run python3";
    return false;
  }
  // The output is read to its end before pclose waits for the child; waiting first could leave the
  // script blocked on a full pipe.
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  // The script itself exits with 3 when an import fails. WEXITSTATUS means something only after a
  // normal exit, hence WIFEXITED first.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    *why = "python3-scipy is missing";
    return false;
  }
  if (status != 0) {
    *why = "the spline script failed";
    return false;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream values(line);
    std::vector<double> row;
    double v;
    while (values >> v) row.push_back(v);
    rows->push_back(row);
  }
  return true;
}

TEST_F(TweenTest, TweensEqualTheNaturalCubicSplineThroughTheKeys) {
  // View-command parameters ride along with the view fields.
  std::string path = dir.file("master.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, {}));
  PWRF_FILE* f = nullptr;
  pwrf_open(&f, path.c_str());
  ASSERT_NE(f, nullptr);
  const real o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  pwrf_qzxcmd_place(f, 3, o, x, y, "$qzxrotate", "door", 0, -1000, 1000, 8, 0, 0);
  pwrf_qzxcmd_place(f, 2, o, x, y, "$qzxtranslate", "lift", 0, -1000, 1000, 4, 0, 0);

  const std::vector<int> frames = {-4, 0, 3, 10, 14, 30};
  // Five vectors of three make rows 0 to 14, the four single values rows 15 to 18, and the two
  // command parameters rows 19 and 20.
  constexpr int kFields = 19, kParams = 2;
  std::vector<std::vector<double>> keys;  // per row, one value per key
  for (int r = 0; r < kFields + kParams; r++) {
    std::vector<double> row;
    for (size_t k = 0; k < frames.size(); k++) {
      // Distinct, irregular values; levels and fog stay well above zero.
      double v = std::sin(1.7 * (double)r + 2.3 * (double)k) * (r + 3) * 10;
      if (r >= 15 && r <= 18) v = 1000 + v;
      // Rounded through `real` so that in a float build the reference starts from the very values
      // the views hold.
      row.push_back((double)(real)v);
    }
    keys.push_back(row);
  }
  for (size_t k = 0; k < frames.size(); k++) {
    PWRF_VIEW* v = nullptr;
    pwrf_view_create(&list, ("key" + std::to_string(k)).c_str(), &v);
    v->frame = frames[k];
    real* fields[kFields] = {&v->eye_point[0],    &v->eye_point[1],    &v->eye_point[2],
                             &v->target_point[0], &v->target_point[1], &v->target_point[2],
                             &v->up_vector[0],    &v->up_vector[1],    &v->up_vector[2],
                             &v->sun_vector[0],   &v->sun_vector[1],   &v->sun_vector[2],
                             &v->tilt_vector[0],  &v->tilt_vector[1],  &v->tilt_vector[2],
                             &v->ep_to_screen_dis, &v->ambient,        &v->fog,
                             &v->brightness};
    for (int r = 0; r < kFields; r++) *fields[r] = (real)keys[(size_t)r][k];
    // Loading gives the view a list of the current command values, which are then overwritten with
    // this key's. It needs both commands in place.
    pwrf_view_load_plist(v);
    ASSERT_NE(v->plist, nullptr);
    ASSERT_EQ(v->plist->count, kParams);
    for (int j = 0; j < kParams; j++) v->plist->values[j] = (real)keys[(size_t)(kFields + j)][k];
  }
  ASSERT_EQ(pwrf_view_tween_init(list, -100, 100), 1);

  std::ostringstream data;
  data.precision(17);
  for (int fr : frames) data << fr << ' ';
  data << '\n';
  for (int fr = frames.front(); fr <= frames.back(); fr++) data << fr << ' ';
  data << '\n';
  for (const auto& row : keys) {
    for (double v : row) data << v << ' ';
    data << '\n';
  }
  std::vector<std::vector<double>> want;
  std::string why;
  if (!spline_reference(dir.path(), data.str(), &want, &why)) GTEST_SKIP() << why;
  ASSERT_EQ(want.size(), keys.size());

  // Float builds hold each result in single precision.
  const double tol = kDouble ? 1e-9 : 2e-6;
  PWRF_VIEW* t = nullptr;
  // The comma runs next first and then tests `t`, so the loop ends at the null after the last
  // frame. Tween i matches column i because both go frame by frame from the first key.
  for (int i = 0; pwrf_view_next_tween(&t), t; i++) {
    ASSERT_LT(i, (int)want[0].size());
    const real got[kFields] = {t->eye_point[0],    t->eye_point[1],    t->eye_point[2],
                               t->target_point[0], t->target_point[1], t->target_point[2],
                               t->up_vector[0],    t->up_vector[1],    t->up_vector[2],
                               t->sun_vector[0],   t->sun_vector[1],   t->sun_vector[2],
                               t->tilt_vector[0],  t->tilt_vector[1],  t->tilt_vector[2],
                               t->ep_to_screen_dis, t->ambient,        t->fog,
                               t->brightness};
    for (int r = 0; r < kFields + kParams; r++) {
      double g = r < kFields ? (double)got[r] : (double)t->plist->values[r - kFields];
      double w = want[(size_t)r][(size_t)i];
      // The tolerance is relative above 1 and absolute below it: at 1000 a double build allows
      // 1e-6, near zero 1e-9.
      EXPECT_NEAR(g, w, tol * std::fmax(1.0, std::fabs(w))) << "row " << r << " frame " << t->frame;
    }
  }
}

}  // namespace
