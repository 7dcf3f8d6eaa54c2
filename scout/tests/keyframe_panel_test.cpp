// The Keyframes panel's list: equal frame numbers made consecutive when it opens and
// written so on accept, a duplicate taking the next free number and pushing its successor
// on, the arithmetic on the selected entries (64-bit, held to 0..99999; dividing, adding or
// subtracting 0 changing nothing), a deleted keyframe's view kept for its duplicate, new
// keyframes made from the primary view, and a name of 32 characters shown whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scout/keyframe.h"
#include "scout/keyframe_panel.h"
#include "scout/panel/panel.h"
#include "scout/tests/view_fixture.h"

namespace {

// Key views saved from the primary view with these names and frames.
void key_views(const std::vector<std::pair<const char*, int>>& keys) {
  for (const auto& [name, frame] : keys) {
    viewer().primary_view->frame = frame;
    save_keyframe(name);
  }
  viewer().primary_view->frame = 0;
}

std::vector<std::string> labels() {
  std::vector<std::string> out;
  for (keyframe_node* n = keyframe_panel().keyframe_list; n; n = n->next) out.push_back(n->label);
  return out;
}

int frame_of(const char* name) {
  PWRF_VIEW* v = nullptr;
  pwrf_locate_view(viewer().design, name, &v);
  int f = -1;
  pwrf_view_get_frame(v, &f);
  return v ? f : -1;
}

// Selects the list entries of these labels.
void select(const std::vector<std::string>& wanted) {
  fill_keyframe_list_item();
  panel_item* list = keyframe_list_item();
  list->len = 0;
  for (keyframe_node* n = keyframe_panel().keyframe_list; n; n = n->next)
    for (const std::string& w : wanted)
      if (n->label == w) list->selected[list->len++] = n->label.c_str();
}

TEST(KeyframePanel, EqualFramesBecomeConsecutiveAndAreWritten) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  key_views({{"b", 10}, {"a", 10}, {"z", 0}, {"y", 0}, {"$scout", 10}});
  build_keyframe_list();
  sort_keyframe_list();
  // The viewer's own view is not listed; frames of 0 stay 0.
  EXPECT_EQ(labels(), (std::vector<std::string>{"    0...y", "    0...z", "   10...a", "   11...b"}));
  apply_keyframe_list();
  EXPECT_EQ(frame_of("a"), 10);
  EXPECT_EQ(frame_of("b"), 11);
  EXPECT_EQ(frame_of("y"), 0);
  free_keyframe_lists();
}

TEST(KeyframePanel, ADuplicateTakesTheNextNumber) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  key_views({{"a", 20}, {"b", 21}});
  build_keyframe_list();
  sort_keyframe_list();
  // The duplicate goes right after its keyframe.
  keyframe_node* a = keyframe_panel().keyframe_list;
  ASSERT_EQ(a->label, "   20...a");
  keyframe_node* dup = new keyframe_node{a->next, a->view, a->frame, 0, 1, a->label};
  a->next = dup;
  sort_keyframe_list();
  EXPECT_EQ(labels(), (std::vector<std::string>{"   20...a", "   21...a", "   22...b"}));
  apply_keyframe_list();
  // The duplicate is a view of its own under the same name (the first found is the
  // original), the successor moved on.
  EXPECT_EQ(frame_of("a"), 20);
  EXPECT_EQ(frame_of("b"), 22);
  int named_a = 0;
  PWRF_VIEW* v = nullptr;
  for (pwrf_first_view(d.f, &v); v; pwrf_view_get_next(v, &v)) named_a += std::string(v->name) == "a";
  EXPECT_EQ(named_a, 2);
  EXPECT_EQ(dup->view->frame, 21);
  EXPECT_NE(dup->view, a->view);
  free_keyframe_lists();
}

TEST(KeyframePanel, ArithmeticOnTheSelectedEntries) {
  struct Case {
    const char* op;
    const char* operand;
    int frame;   // of the selected keyframe "s"; "o" stays at 5
    int after;
  } cases[] = {
      {"*", "0", 40, 0},      {"/", "0", 40, 40},        {"+", "0", 40, 40},
      {"-", "0", 40, 40},     {"*", "3", 40, 120},       {"/", "3", 40, 13},
      {"+", "7", 40, 47},     {"-", "50", 40, 0},        {"*", "99999", 99999, 99999},
      {"+", "99999", 99999, 99999}, {"/", "x", 40, 40},  {"-", "1", 7, 6},
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    key_views({{"o", 5}, {"s", c.frame}});
    build_keyframe_list();
    sort_keyframe_list();
    select({keyframe_label(c.frame, "s")});
    keyframe_arithmetic(c.op, c.operand);
    apply_keyframe_list();
    // A result at or below the other's 5 is moved past it by the sort.
    const int want = c.after != 0 && c.after <= 5 ? 6 : c.after;
    EXPECT_EQ(frame_of("s"), want) << c.op << c.operand << " " << c.frame;
    EXPECT_EQ(frame_of("o"), 5) << c.op << c.operand;
    free_keyframe_lists();
  }
}

TEST(KeyframePanel, DeletedKeyframeLeavesItsViewToItsDuplicate) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  key_views({{"a", 20}, {"gone", 30}});
  build_keyframe_list();
  sort_keyframe_list();
  keyframe_lists& k = keyframe_panel();
  keyframe_node* a = k.keyframe_list;
  keyframe_node* gone = a->next;
  PWRF_VIEW* view_a = a->view;
  // "a" duplicated, then the original deleted; "gone" deleted.
  keyframe_node* dup = new keyframe_node{gone, a->view, a->frame, 0, 1, a->label};
  k.keyframe_list = dup;
  dup->next = nullptr;
  a->next = gone;
  gone->next = nullptr;
  k.deleted_keyframes = a;
  sort_keyframe_list();
  apply_keyframe_list();
  PWRF_VIEW* v = nullptr;
  pwrf_locate_view(d.f, "a", &v);
  EXPECT_EQ(v, view_a);  // kept, not copied
  EXPECT_EQ(dup->view, view_a);
  EXPECT_EQ(frame_of("gone"), -1);
  int views_left = 0;
  for (pwrf_first_view(d.f, &v); v; pwrf_view_get_next(v, &v)) ++views_left;
  EXPECT_EQ(views_left, 1);
  free_keyframe_lists();
}

TEST(KeyframePanel, NewKeyframesAreMadeFromThePrimaryView) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  views.primary().eye[0] = 7;
  build_keyframe_list();
  const std::string long_name(32, 'n');
  keyframe_panel().keyframe_list = new keyframe_node{nullptr, nullptr, 3, 0, 1, keyframe_label(3, long_name)};
  sort_keyframe_list();
  // The label shows the whole name; the view keeps 31 characters of it.
  EXPECT_EQ(keyframe_label_name(keyframe_panel().keyframe_list), long_name);
  apply_keyframe_list();
  PWRF_VIEW* v = nullptr;
  pwrf_first_view(d.f, &v);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v->name), long_name.substr(0, 31));
  EXPECT_EQ(v->frame, 3);
  EXPECT_FLOAT_EQ(v->eye_point[0], 7);
  pwrf_view_get_next(v, &v);
  EXPECT_EQ(v, nullptr);  // no "$$DuPlIcAtE1" left behind
  free_keyframe_lists();
}

}  // namespace
