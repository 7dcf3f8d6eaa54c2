// Timers of 1/60 s ticks on the fake clock, also across the 32-bit wrap of the tick
// count, the places they take, the wait of a number of ticks, and the pointer inquiries.

#include "forms/tests/layer_harness.h"

namespace {

using namespace layertest;

class Timers : public LayerTest {
 protected:
  // Waits for the next timer event; its timer and when it came (ms after `start`).
  static std::pair<int, DWORD> next_timer(DWORD start) {
    uint32_t bit = 0;
    Wait_for_next_event(TIMER_EVENT, &bit);
    int timer = -1;
    Get_timer_data(&timer);
    return {timer, GetTickCount() - start};
  }
};

TEST_F(Timers, PeriodsAreTicksTimesFiftyThirdsAtLeastOneMs) {
  struct Case {
    int ticks;
    DWORD ms;
  };
  const Case cases[] = {{60, 1000}, {1, 16}, {0, 1}, {30, 500}, {7, 116}};
  for (const Case& c : cases) {
    run([&] {
      ASSERT_EQ(Enter_tools(), 0);
      Enable_events(TIMER_EVENT);
      const DWORD start = GetTickCount();
      int timer = -1;
      ASSERT_EQ(Add_timer(c.ticks, 0, &timer), 0);
      EXPECT_EQ(timer, 0);
      EXPECT_EQ(next_timer(start), std::make_pair(0, c.ms)) << c.ticks;
    });
  }
}

TEST_F(Timers, TheEarliestTimerArmsThePlatformTimerAlsoAcrossTheWrap) {
  // Starts: an ordinary time, just before the wrap, and where the 30-tick timer's due
  // time is exactly 0 (which once counted as a free place).
  for (DWORD start_at : {DWORD(100000), DWORD(0xFFFFFF00), DWORD(0u - 500u)}) {
    plat_clock_use_fake(start_at);
    run([&] {
      ASSERT_EQ(Enter_tools(), 0);
      Enable_events(TIMER_EVENT);
      const DWORD start = GetTickCount();
      int slow = -1, fast = -1, repeat = -1;
      ASSERT_EQ(Add_timer(30, 0, &slow), 0);
      ASSERT_EQ(Add_timer(10, 0, &fast), 0);
      ASSERT_EQ(Add_timer(60, 1, &repeat), 0);
      EXPECT_EQ(Delete_timer(slow), 3);  // deleted and added again at once: still live
      ASSERT_EQ(Add_timer(30, 0, &slow), 0);
      EXPECT_EQ(slow, 0);
      EXPECT_EQ(next_timer(start), std::make_pair(fast, DWORD(166))) << start_at;
      EXPECT_EQ(next_timer(start), std::make_pair(slow, DWORD(500))) << start_at;
      EXPECT_EQ(next_timer(start), std::make_pair(repeat, DWORD(1000))) << start_at;
      EXPECT_EQ(next_timer(start), std::make_pair(repeat, DWORD(2000))) << start_at;
      EXPECT_EQ(Delete_timer(repeat), 1);
    });
  }
}

TEST_F(Timers, PlacesAreTakenLowestFirstAndGivenBack) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(TIMER_EVENT);
    int n = -1;
    for (int i = 0; i < kTimerCount; ++i) {
      ASSERT_EQ(Add_timer(1000, 1, &n), 0);
      EXPECT_EQ(n, i);
    }
    EXPECT_EQ(Add_timer(1000, 1, &n), -1);
    EXPECT_EQ(Delete_timer(-1), -1);
    EXPECT_EQ(Delete_timer(32), -1);
    EXPECT_EQ(Delete_timer(5), 27);
    EXPECT_EQ(Delete_timer(5), -1);  // a free place
    ASSERT_EQ(Add_timer(1000, 1, &n), 0);
    EXPECT_EQ(n, 5);
  });
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(TIMER_EVENT);
    // A one-shot timer in the last place in use: its number comes back after it expired.
    int n = -1;
    ASSERT_EQ(Add_timer(5, 1, &n), 0);
    ASSERT_EQ(Add_timer(5, 1, &n), 0);
    ASSERT_EQ(Add_timer(3, 0, &n), 0);
    EXPECT_EQ(n, 2);
    const DWORD start = GetTickCount();
    EXPECT_EQ(next_timer(start).first, 2);
    EXPECT_EQ(Delete_timer(2), -1);
    ASSERT_EQ(Add_timer(3, 0, &n), 0);
    EXPECT_EQ(n, 2);
  });
}

TEST_F(Timers, TimersNeedTheScreenWindow) {
  run([&] {
    int n = -1;
    EXPECT_EQ(Add_timer(10, 0, &n), -1);
    EXPECT_EQ(Wait_ticks(10), -1);
  });
}

TEST_F(Timers, WaitTicksWaitsAndQueuesWhatArrives) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(KEYBOARD_EVENT | TIMER_EVENT);
    const DWORD start = GetTickCount();
    plat_schedule_key(start + 100, 'Q', true);
    plat_schedule_key(start + 110, 'Q', false);
    int n = -1;
    Add_timer(6, 0, &n);  // expires meanwhile
    ASSERT_EQ(Wait_ticks(30), 0);
    EXPECT_EQ(GetTickCount() - start, 500u);
    uint32_t pending = 0;
    Inq_events(&pending);
    EXPECT_EQ(pending & (KEYBOARD_EVENT | TIMER_EVENT), KEYBOARD_EVENT | TIMER_EVENT);
    ASSERT_EQ(Wait_ticks(0), 0);
    EXPECT_EQ(GetTickCount() - start, 500u);
  });
}

TEST_F(Timers, ThePointerInWindowsAndOnTheScreen) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    int w = 0;
    Create_win(0, 100, 100, 199, 149, &w);
    Display_win(w);
    Set_msg_field(1, 1, "status");
    const POINT o = origin_of(w);
    move_to(o.x + 10, o.y + 20);
    Pump_messages();
    int window = -1, x = 0, y = 0, inside = 0;
    ASSERT_EQ(Inq_mouse_in_win(w, &x, &y, &inside), 0);
    EXPECT_EQ((std::vector<int>{x, y, inside}), (std::vector<int>{10, 20, 1}));
    Inq_mouse_on_screen(&window, &x, &y, &inside);
    EXPECT_EQ((std::vector<int>{window, x, y, inside}), (std::vector<int>{w, 10, 20, 1}));
    move_to(o.x + 100, o.y + 20);
    Inq_mouse_in_win(w, &x, &y, &inside);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(Inq_mouse_in_win(41, &x, &y, &inside), -1);
    // Over the message strip (controls of the screen window): window 0.
    RECT field;
    ASSERT_EQ(Inq_msg_field_rect(1, &field), 0);
    POINT strip{field.left + 5, field.top + 3};
    ClientToScreen(Inq_screen_window(), &strip);
    move_to(strip.x, strip.y);
    Inq_mouse_on_screen(&window, &x, &y, &inside);
    EXPECT_EQ(window, 0);
    EXPECT_EQ(inside, 1);
    // The busy cursor shows at once over its window, the normal one again after.
    move_to(o.x + 10, o.y + 20);
    Set_busy_cursor(w);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    Set_normal_cursor_all();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    // The pointer warps in the layer's screen coordinates.
    Set_mouse_position(150, 120);
    Inq_mouse_in_win(w, &x, &y, &inside);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{50, 20}));
  });
}

}  // namespace
