// The caret of a thread and the cursor's display count.

#include <thread>

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

class Caret : public WinTest {};

TEST_F(Caret, OneCaretPerThreadWithItsStateRecorded) {
  HWND w = top(0, 0, 200, 100);
  HWND field = child(w, 10, 10, 100, 20);
  PLAT_CARET state;
  EXPECT_FALSE(plat_caret_state(&state));
  EXPECT_FALSE(SetCaretPos(1, 1));
  EXPECT_FALSE(ShowCaret(nullptr));

  ASSERT_TRUE(CreateCaret(field, nullptr, 0, 14));
  ASSERT_TRUE(plat_caret_state(&state));
  EXPECT_EQ(state.hwnd, field);
  EXPECT_EQ(state.width, GetSystemMetrics(SM_CXBORDER));  // width 0: the border width
  EXPECT_EQ(state.height, 14);
  EXPECT_EQ(state.hide_count, 1);  // a new caret is hidden
  ASSERT_TRUE(SetCaretPos(35, 3));
  POINT at;
  ASSERT_TRUE(GetCaretPos(&at));
  EXPECT_EQ(at.x, 35);
  EXPECT_EQ(at.y, 3);

  // Hiding counts; showing an already shown caret changes nothing; another window's
  // show or hide is refused.
  struct Step {
    const char* name;
    BOOL (*call)(HWND);
    HWND hwnd;
    BOOL result;
    int hide_count;
  };
  const Step steps[] = {
      {"show", ShowCaret, field, 1, 0},
      {"show again", ShowCaret, nullptr, 1, 0},
      {"hide", HideCaret, field, 1, 1},
      {"hide twice", HideCaret, nullptr, 1, 2},
      {"another window's hide", HideCaret, w, 0, 2},
      {"one show", ShowCaret, field, 1, 1},
      {"another window's show", ShowCaret, w, 0, 1},
      {"second show", ShowCaret, field, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.call(s.hwnd), s.result);
    ASSERT_TRUE(plat_caret_state(&state));
    EXPECT_EQ(state.hide_count, s.hide_count);
  }

  // A new caret replaces the old, hidden again at the origin.
  ASSERT_TRUE(CreateCaret(w, reinterpret_cast<HBITMAP>(1), 2, 0));
  ASSERT_TRUE(plat_caret_state(&state));
  EXPECT_EQ(state.hwnd, w);
  EXPECT_EQ(state.shape, reinterpret_cast<HBITMAP>(1));
  EXPECT_EQ(state.height, GetSystemMetrics(SM_CYBORDER));
  EXPECT_EQ(state.hide_count, 1);
  EXPECT_EQ(state.pos.x, 0);
  ASSERT_TRUE(DestroyCaret());
  EXPECT_FALSE(DestroyCaret());
  EXPECT_FALSE(GetCaretPos(&at));
  EXPECT_FALSE(CreateCaret(nullptr, nullptr, 1, 1));
}

TEST_F(Caret, GoesWithItsWindowAndBelongsToItsThread) {
  HWND w = top(0, 0, 200, 100);
  HWND field = child(w, 10, 10, 100, 20);
  ASSERT_TRUE(CreateCaret(field, nullptr, 1, 14));
  // Another thread has no caret and cannot make one in this thread's window.
  bool other_has = true, other_made = true;
  std::thread other([&] {
    PLAT_CARET state;
    other_has = plat_caret_state(&state);
    other_made = CreateCaret(w, nullptr, 1, 1);
  });
  other.join();
  EXPECT_FALSE(other_has);
  EXPECT_FALSE(other_made);
  PLAT_CARET state;
  EXPECT_TRUE(plat_caret_state(&state));
  // Destroying the parent takes the child and the caret with it.
  DestroyWindow(w);
  EXPECT_FALSE(plat_caret_state(&state));
  EXPECT_FALSE(SetCaretPos(0, 0));
}

TEST_F(Caret, TheCursorDisplayCountIsTheThreads) {
  // Hidden for a full-screen show, shown again after it.
  EXPECT_EQ(ShowCursor(0), -1);
  EXPECT_EQ(ShowCursor(0), -2);
  int other_count = 0;
  std::thread other([&] { other_count = ShowCursor(1); });
  other.join();
  EXPECT_EQ(other_count, 1);
  EXPECT_EQ(ShowCursor(1), -1);
  EXPECT_EQ(ShowCursor(1), 0);
}

}  // namespace
