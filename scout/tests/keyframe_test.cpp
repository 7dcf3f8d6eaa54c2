// Key views: the focal distance stored for the render size and given back for the window
// (a key view loaded and saved unchanged keeping the very value stored), stepping and
// playing through the frames between two key views (steps of either sign taken by their
// size, the step kept afterwards, a menu value truncated, the ends wrapping), no frame
// without key views, the keyframe range without the viewer's own views, and the frame
// number read from a typed reply.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "scout/commands.h"
#include "scout/keyframe.h"
#include "scout/tests/view_fixture.h"

namespace {

// Key views "a" at frame 1 with the eye at x = 0 and "b" at frame 20 with the eye at
// x = 19, both looking at the origin.
void two_keys(viewer_view& p) {
  p.frame = 1;
  save_keyframe("a");
  p.eye[0] = 19;
  p.frame = 20;
  save_keyframe("b");
  p.eye[0] = 0;
}

menu_entry keyframe_value_entry(float value) {
  menu_entry e{};
  e.value = value;
  e.value_given = 1;
  return e;
}

TEST(Keyframes, FocalDistanceForTheRenderSize) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  keyframes() = keyframe_state{};
  viewer().saved_width = 1280;
  viewer().saved_height = 960;
  viewer_view& p = views.primary();
  PWRF_VIEW* key = save_keyframe("k");
  ASSERT_NE(key, nullptr);
  EXPECT_FLOAT_EQ(key->ep_to_screen_dis, 2 * 640.0f);
  p.width = 1280;
  p.focal = 1;
  apply_key_view(key);
  EXPECT_FLOAT_EQ(p.focal, 1280.0f);  // the angle of view of the 640-pixel window
}

TEST(Keyframes, KeyViewLoadedAndSavedUnchangedKeepsItsFocal) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  keyframes() = keyframe_state{};
  viewer().saved_width = 1280;
  viewer().saved_height = 960;
  views.primary().width = 700;
  PWRF_VIEW* key = save_keyframe("k");
  ASSERT_NE(key, nullptr);
  // Shown 700 wide, this focal distance saved at 1280 pixels comes back one unit in the last
  // place off even when the conversion is worked in double.
  key->ep_to_screen_dis = 1000.01367f;
  apply_key_view(key);
  ASSERT_EQ(save_keyframe("k"), key);
  EXPECT_EQ(key->ep_to_screen_dis, 1000.01367f);
  // Rescaling to the render size it was stored for leaves it as it is (in single precision
  // 1000.0274 times 1280 and back came to 1000.02747).
  key->ep_to_screen_dis = 1000.0274f;
  rescale_key_views();
  EXPECT_EQ(key->ep_to_screen_dis, 1000.0274f);
}

TEST(Keyframes, SteppingAndPlaying) {
  struct Case {
    const char* name;
    int step;
    void (*command)(menu_entry*);
    float value;  // of the menu entry; no entry when negative below -100
    int frame;    // shown afterwards, from frame 5
    int step_after;
  } cases[] = {
      {"play f, step -3", -3, cmd_play_f, -1000, 8, -3},
      {"play r, step 0", 0, cmd_play_r, -1000, 4, 0},
      {"play r, step 2", 2, cmd_play_r, -1000, 3, 2},
      {"show next, step 1", 1, cmd_frame_show_next, -1000, 6, 1},
      {"S show next 2.7", 1, cmd_s_frame_show_next, 2.7f, 7, 2},
      {"S show next -1.5", 1, cmd_s_frame_show_next, -1.5f, 4, -1},
      {"S show next 0", 1, cmd_s_frame_show_next, 0.0f, 5, 0},
      {"S show next without a value", 4, cmd_s_frame_show_next, -1000, 5, 4},
      {"past the last frame", 16, cmd_frame_show_next, -1000, 1, 16},
      {"before the first frame", -5, cmd_frame_show_next, -1000, 20, -5},
      // Steps beyond 32 bits are held to it, and frames beyond it wrap as any other.
      {"S show next 1e30", 1, cmd_s_frame_show_next, 1e30f, 1, 2147483647},
      {"play f, step held at its bound", -2147483647, cmd_play_f, -1000, 1, -2147483647},
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    keyframes() = keyframe_state{};
    viewer_view& p = views.primary();
    two_keys(p);
    p.frame = 5;
    set_frame_step(c.step);
    menu_entry e = keyframe_value_entry(c.value);
    c.command(c.value < -100 ? nullptr : &e);
    EXPECT_EQ(p.frame, c.frame) << c.name;
    EXPECT_EQ(keyframes().frame_step, c.step_after) << c.name;
    if (p.frame != 5) {
      EXPECT_NEAR(p.eye[0], float(p.frame - 1), 1e-3f) << c.name;
    }
  }
}

TEST(Keyframes, GotoAndNoKeys) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  keyframes() = keyframe_state{};
  viewer_view& p = views.primary();
  p.repeat = 1;
  cmd_play_f(nullptr);  // no key views: nothing shown, a repetition ends
  EXPECT_EQ(p.repeat, 0);
  two_keys(p);
  p.frame = 5;
  EXPECT_FALSE(views.redraws([] { goto_frame(5); }));
  goto_frame(12);
  EXPECT_EQ(p.frame, 12);
  EXPECT_EQ(keyframes().frame_step, 1);
  // From frame 12 the lowest frame number is further away than 32 bits reach.
  goto_frame(INT32_MIN);
  EXPECT_EQ(p.frame, 20);
  EXPECT_EQ(keyframes().frame_step, 1);
}

TEST(Keyframes, RangeLeavesOutTheViewersViews) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  keyframes() = keyframe_state{};
  int first = -1, last = -1;
  get_keyframe_range(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  viewer_view& p = views.primary();
  two_keys(p);
  p.frame = 500;
  save_keyframe("$scout");
  p.frame = 0;
  save_keyframe("unnumbered");
  get_keyframe_range(&first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 20);
}

// The design file's views keep 31 characters of a name: a longer name is refused rather
// than cut to one that stands for another key view, which it would overwrite.
TEST(Keyframes, NameLongerThanTheViewsKeepIsRefused) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  keyframes() = keyframe_state{};
  viewer_view& p = views.primary();
  const std::string kept(31, 'k');
  p.frame = 5;
  PWRF_VIEW* first = save_keyframe(kept.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, kept.c_str());
  p.frame = 9;
  p.eye[0] = 33;
  EXPECT_FALSE(keyframe_name_fits((kept + "2").c_str()));
  EXPECT_EQ(save_keyframe((kept + "2").c_str()), nullptr);
  EXPECT_EQ(first->frame, 5);
  EXPECT_NE(first->eye_point[0], 33);
  int count = 0;
  PWRF_VIEW* v = nullptr;
  for (pwrf_first_view(viewer().design, &v); v; pwrf_view_get_next(v, &v))
    if (std::strncmp(v->name, kept.c_str(), kept.size()) == 0) ++count;
  EXPECT_EQ(count, 1);
}

TEST(Keyframes, FrameNumberReplies) {
  struct Case {
    const char* reply;
    bool read;
    int number;
  } cases[] = {
      {"abc12x", true, 12}, {"-5", true, 5}, {"  7", true, 7}, {"x", false, 0},
      {"", false, 0}, {"99999999999999", true, 999999999},  // digits past 32 bits are dropped
  };
  for (const Case& c : cases) {
    int n = 0;
    EXPECT_EQ(read_frame_number(c.reply, &n), c.read) << c.reply;
    EXPECT_EQ(n, c.number) << c.reply;
  }
}

}  // namespace
