// Events: click detection by mode on the fake clock, the keys' events, channel events
// (also posted by another process to the screen window's title), refresh merging, the
// waits, motion, and the limits of posting and taking.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "forms/tests/layer_harness.h"
#include "platform/winmsg.h"

namespace {

using namespace layertest;

// Puts input into the window layer at one end and checks what comes out of its event queue at the
// other. Messages, keys and mouse buttons enter through the platform's inject and schedule calls,
// through PostMessage or through the Post functions; the tests take the events with the Wait, Peek
// and Get calls. The work happens in a lambda given to run, which begins with Enter_tools and
// enables the kinds of event the test looks at. Times come from a clock the tests move themselves,
// except where a second process takes part and real time is needed.
class Events : public LayerTest {};

// One scripted mouse step. With ctrl set, Control goes down at the same moment, ahead of the
// button.
struct Step {
  DWORD at;     // ms after the start of the sequence
  int button;   // PLAT_BUTTON_*
  bool down;
  bool ctrl = false;
};
struct Seen {
  int button, transition;
  DWORD after;  // ms after the start when it was taken
  // gtest compares the vectors of expected and seen events element by element through this
  // operator.
  bool operator==(const Seen& o) const {
    return button == o.button && transition == o.transition && after == o.after;
  }
};
// Lets gtest print a mismatch readably, for example as (1 2 @311).
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "(" << s.button << " " << s.transition << " @" << s.after << ")";
}

// Expected entries are button, transition and time taken; the transitions here are 0 release, 1
// press, 2 click and 4 double click. In modes 0 and 1 a press still held is given out as a plain
// press at 211 ms. Mode 0 also waits after a click for a second one, so a release at 100 is
// reported at 100 + 211 = 311, while a second click released at 300 is reported at once. Modes 1
// and 2 report a click at its release, and mode 3 reports press and release without waiting.
TEST_F(Events, ClickDetectionByMode) {
  struct Case {
    const char* what;
    int mode;
    std::vector<Step> steps;
    std::vector<Seen> expected;
  };
  const int L = PLAT_BUTTON_LEFT, R = PLAT_BUTTON_RIGHT;
  // In the last case the right button going down at 50 settles the waiting left press at once, as
  // (1, 1, 50). The right button then has a sequence of its own: released at 100, reported as a
  // click at 311.
  const Case cases[] = {
      {"mode 0 click", 0, {{0, L, true}, {100, L, false}}, {{1, 2, 311}}},
      {"mode 0 double click", 0,
       {{0, L, true}, {100, L, false}, {200, L, true}, {300, L, false}},
       {{1, 4, 300}}},
      {"mode 0 press held", 0, {{0, L, true}, {500, L, false}}, {{1, 1, 211}, {1, 0, 500}}},
      {"mode 1 press then late release", 1, {{0, L, true}, {300, L, false}},
       {{1, 1, 211}, {1, 0, 300}}},
      {"mode 1 quick click", 1, {{0, L, true}, {100, L, false}}, {{1, 2, 100}}},
      {"mode 2 click", 2, {{0, L, true}, {100, L, false}}, {{1, 2, 100}}},
      {"mode 3 press and release", 3, {{0, L, true}, {100, L, false}},
       {{1, 1, 0}, {1, 0, 100}}},
      {"ctrl+left is button 0", 3, {{0, L, true, true}, {100, L, false, true}},
       {{0, 1, 0}, {0, 0, 100}}},
      {"another button ends the sequence", 0, {{0, L, true}, {50, R, true}, {100, R, false}},
       {{1, 1, 50}, {2, 2, 311}}},
  };
  for (const Case& c : cases) {
    std::vector<Seen> seen;
    run([&] {
      // A failed ASSERT returns only from this lambda, so the comparison after run is still made.
      ASSERT_EQ(Enter_tools(), 0);
      int w = 0;
      Create_win(0, 100, 100, 299, 199, &w);
      Display_win(w);
      Set_win_button_modes(w, c.mode);
      Enable_events(BUTTON_EVENT | TIMER_EVENT);
      const POINT o = origin_of(w);
      // The pointer rests at (17, 11) of the window before the first step; the button events must
      // report that place in window coordinates.
      move_to(o.x + 17, o.y + 11);
      Pump_messages();
      advance(1000);
      // Read after the pause, so the scheduled steps and the times in Seen count from the same
      // moment.
      const DWORD start = GetTickCount();
      for (const Step& s : c.steps) {
        // Scheduled before the button of the same time, so that Control is already down when the
        // button arrives.
        if (s.ctrl) plat_schedule_key(start + s.at, VK_CONTROL, true);
        plat_schedule_button(start + s.at, s.button, s.down);
      }
      int timer = 0;
      Add_timer(120, 0, &timer);  // two seconds: the end of the sequence
      // The timer's bit ends the loop. It comes at 2000 ms, long after the latest expected report
      // at 500, so a surplus event would still be collected and fail the comparison.
      for (;;) {
        uint32_t bit = 0;
        Wait_for_next_event(BUTTON_EVENT | TIMER_EVENT, &bit);
        if (bit == TIMER_EVENT) break;
        int window, x, y, button, transition, time;
        ASSERT_EQ(Get_button_data(&window, &x, &y, &button, &transition, &time), 0);
        EXPECT_EQ(window, w);
        EXPECT_EQ(x, 17);
        EXPECT_EQ(y, 11);
        // The tick count is the moment the wait handed the event over, not the time stored in the
        // event; the delays of the modes show only in the former.
        seen.push_back({button, transition, GetTickCount() - start});
      }
      // The steps with ctrl only press Control, so it is let go here before the next case begins.
      plat_inject_key(VK_CONTROL, false);
    });
    EXPECT_EQ(seen, c.expected) << c.what;
  }
}

TEST_F(Events, AReleaseWithoutAQueuedPressIsRefused) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(BUTTON_EVENT);
    // Cleared so that the code checked below must come from this post.
    errno = 0;
    EXPECT_EQ(Post_button_event(0, 1, 1, 1, 0, 5), -1);
    EXPECT_EQ(errno, kErrRefused);
    // Once the press is in the queue the same release is accepted. After the disabling below, even
    // a press is refused.
    EXPECT_EQ(Post_button_event(0, 1, 1, 1, 1, 5), 0);
    EXPECT_EQ(Post_button_event(0, 1, 1, 1, 0, 6), 0);
    Disable_events(BUTTON_EVENT);
    EXPECT_EQ(Post_button_event(0, 1, 1, 1, 1, 7), -1);
    EXPECT_EQ(errno, kErrRefused);
  });
}

// A key gives one keyboard event of one byte, or none, as F1 does. Escape gives its byte 27 and
// also two button events, both clicks of button 2 with window 0.
TEST_F(Events, EditingKeysCharactersEscapeAndF1) {
  struct Case {
    WPARAM key;
    bool ctrl;
    std::vector<int> bytes;  // keyboard events, in order
    int button_events;
  };
  const Case cases[] = {
      {VK_END, false, {5}, 0},         {VK_HOME, false, {1}, 0},
      {VK_LEFT, false, {128}, 0},      {VK_UP, false, {133}, 0},
      {VK_RIGHT, false, {132}, 0},     {VK_DOWN, false, {131}, 0},
      {VK_DELETE, false, {4}, 0},      {VK_DELETE, true, {11}, 0},
      {VK_BACK, false, {127}, 0},      {'A', false, {'a'}, 0},
      {VK_ESCAPE, false, {27}, 2},     {VK_F1, false, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int> bytes;
    int buttons = 0;
    run([&] {
      ASSERT_EQ(Enter_tools(), 0);
      Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
      char buffer[4] = {};
      Set_keyboard_buffer(buffer, sizeof buffer);
      if (c.ctrl) key(VK_CONTROL, true);
      press_key(c.key);
      if (c.ctrl) key(VK_CONTROL, false);
      Pump_messages();
      int count = 0;
      // Each successful call removes one event and writes its byte into the buffer set above; the
      // loop ends when the queue is empty.
      while (Get_keyboard_data(&count) == 0) {
        ASSERT_EQ(count, 1);
        // The cast matters for the arrow keys: 128 to 133 would be negative where char is signed.
        bytes.push_back(uint8_t(buffer[0]));
      }
      int window, x, y, button, transition, time;
      while (Get_button_data(&window, &x, &y, &button, &transition, &time) == 0) {
        EXPECT_EQ(window, 0);
        EXPECT_EQ(button, 2);
        EXPECT_EQ(transition, 2);
        ++buttons;
      }
    });
    EXPECT_EQ(bytes, c.bytes) << c.key;
    EXPECT_EQ(buttons, c.button_events) << c.key;
  }
}

TEST_F(Events, KeyboardDataCopiesAtMostTheTwoStoredBytesAndTheBuffersSize) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(KEYBOARD_EVENT);
    char buffer[8];
    std::memset(buffer, '.', sizeof buffer);
    Set_keyboard_buffer(buffer, sizeof buffer);
    Post_keyboard_event(5, "abcde");
    int count = 0;
    // Peek copies the data but leaves the event queued for the Get further down. Of the five bytes
    // posted only two were stored, so the third place still holds its full stop.
    ASSERT_EQ(Peek_keyboard_data(&count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buffer, 3), "ab.");
    Set_keyboard_buffer(buffer, 0);
    std::memset(buffer, '.', sizeof buffer);
    // With a buffer size of 0 nothing is copied and the count is 0, yet the event is used up: the
    // next call finds the queue empty.
    ASSERT_EQ(Get_keyboard_data(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buffer[0], '.');
    EXPECT_EQ(Get_keyboard_data(&count), -1);
    EXPECT_EQ(errno, kErrEmpty);
    EXPECT_EQ(Set_keyboard_buffer(buffer, -4), -1);
    char* b = nullptr;
    int size = 9;
    // After the refused size of -4 the inquiry fails as well and sets size to 0, replacing the 9
    // put there beforehand.
    EXPECT_EQ(Inq_keyboard_buffer(&b, &size), -1);
    EXPECT_EQ(size, 0);
  });
}

TEST_F(Events, AUserMessageWithTwoParametersIsAChannelEvent) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(CHANNEL_EVENT | USER_EVENT);
    int w = 0;
    Create_win(0, 10, 10, 50, 50, &w);
    // The channel number is the distance from WM_USER less one: WM_USER + 2 gives channel 1 and
    // WM_USER + 4 gives channel 3. It makes no difference whether the screen window or a created
    // window receives the message. WM_USER itself becomes a user event instead.
    PostMessage(Inq_screen_window(), WM_USER + 2, 7, 9);
    PostMessage(Inq_win_hwnd(w), WM_USER + 4, 1, 2);
    PostMessage(Inq_screen_window(), WM_USER, 0, 0);
    uint32_t pending = 0;
    Wait_for_events(CHANNEL_EVENT, &pending);
    int channel, first, second;
    ASSERT_EQ(Get_channel_data(&channel, &first, &second), 0);
    EXPECT_EQ((std::vector<int>{channel, first, second}), (std::vector<int>{1, 7, 9}));
    ASSERT_EQ(Get_channel_data(&channel, &first, &second), 0);
    EXPECT_EQ((std::vector<int>{channel, first, second}), (std::vector<int>{3, 1, 2}));
    int value = -1;
    ASSERT_EQ(Get_user_data(&value), 0);
    EXPECT_EQ(value, 0);
  });
}

TEST_F(Events, AnotherProcessPostsAChannelEventToTheScreenWindowsTitle) {
  // The other process runs in real time, which a clock moved by the test would not follow.
  plat_clock_use_real();
  // The second process starts before this one has a titled window, and waits for the
  // go-ahead on a pipe.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // The process number keeps test programs running side by side from finding each other's window.
  // It is taken before the fork, so both processes hold the same title.
  const std::string title = "Orvanta Layer " + std::to_string(getpid());
  const pid_t pid = fork();
  if (pid == 0) {
    // With the child's own copy of the write end closed, the read below ends if the parent goes
    // away without writing, instead of waiting for good.
    close(go[1]);
    char byte = 0;
    // The exit codes 2, 3 and 4 tell which step failed: the go-ahead, finding the window or
    // posting. _exit leaves without running the parent's exit handlers or test reporting in the
    // child.
    if (read(go[0], &byte, 1) != 1) _exit(2);
    PLAT_WINDOW_REF screen;
    if (!plat_find_window(title.c_str(), &screen)) _exit(3);
    if (!plat_post_message(screen, WM_USER + 2, 7, 9)) _exit(4);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  close(go[0]);
  int status = -1;
  std::vector<int> got;
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Set_screen_name(title.c_str());
    Enable_events(CHANNEL_EVENT | TIMER_EVENT);
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    // Once the child has ended its message is posted, or its status says why not, so the wait
    // below has nothing more to expect from it.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    int timer = 0;
    Add_timer(300, 0, &timer);  // gives up after five seconds
    uint32_t bit = 0;
    Wait_for_next_event(CHANNEL_EVENT | TIMER_EVENT, &bit);
    int channel, first, second;
    // If the timer ended the wait there is no channel data; got then stays empty and the last
    // comparison fails.
    if (Get_channel_data(&channel, &first, &second) == 0) got = {channel, first, second};
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(got, (std::vector<int>{1, 7, 9}));
}

TEST_F(Events, RefreshesOfOneWindowMergeIntoOneEvent) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(REFRESH_EVENT);
    int w = 0;
    // Three windows, so that the refresh has to name window 3 and not merely the first.
    for (int i = 0; i < 3; ++i) Create_win(0, 100, 100, 299, 199, &w);
    ASSERT_EQ(w, 3);
    Display_win(w);
    // The first show counts as a resize: the first refresh says so.
    InvalidateRect(Inq_win_hwnd(w), nullptr, 0);
    Pump_messages();
    int v[11];
    ASSERT_EQ(Get_refresh_area_data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10]),
              0);
    EXPECT_EQ(v[10], 0x31);
    const RECT a{10, 10, 20, 20}, b{50, 5, 60, 30};
    InvalidateRect(Inq_win_hwnd(w), &a, 0);
    // Forces the painting of the first rectangle now. The second one is then invalidated
    // separately, so the merging has to happen in the event queue and not in the window's update
    // region.
    UpdateWindow(Inq_win_hwnd(w));
    MoveWindow(Inq_win_hwnd(w), 110, 100, 200, 100, 1);  // moved: flag 0x10
    InvalidateRect(Inq_win_hwnd(w), &b, 0);
    Pump_messages();
    ASSERT_EQ(Get_refresh_area_data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10]),
              0);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 0);
    // Corners are inclusive: moved to 110 and 200 wide, the window ends at 309. The area is the
    // rectangle around both invalid parts, from (10, 5) to (59, 29), since the right and bottom of
    // a RECT lie just outside it.
    EXPECT_EQ((std::vector<int>(v + 2, v + 6)), (std::vector<int>{110, 100, 309, 199}));
    EXPECT_EQ((std::vector<int>(v + 6, v + 10)), (std::vector<int>{10, 5, 59, 29}));
    // The 0x20 of the first refresh is absent, because the move kept the size of 200 by 100.
    EXPECT_EQ(v[10], 0x11);
    EXPECT_EQ(Get_refresh_area_data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10]),
              -1);
  });
}

TEST_F(Events, WaitForNextEventGivesTheLowestPendingKindOfTheMask) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(REFRESH_EVENT | TIMER_EVENT | KEYBOARD_EVENT);
    Post_refresh_area(0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1);
    Post_timer_event(3);
    Post_keyboard_event(1, "k");
    uint32_t bit = 0;
    // Bits 0x1, 0x4 and 0x1000 are pending. The mask leaves out 0x1, and its own 0x2 has no event,
    // so 0x4 is the lowest that counts. Wait_for_events below uses the mask only to decide when to
    // return and reports all three bits.
    Wait_for_next_event(0x1006, &bit);
    EXPECT_EQ(bit, 0x4u);
    uint32_t pending = 0;
    Wait_for_events(0x1006, &pending);
    EXPECT_EQ(pending, 0x1005u);
  });
}

TEST_F(Events, MotionLeavingOneWindowAndEnteringAnother) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    int w2 = 0, w5 = 0;
    for (int i = 1; i <= 5; ++i) {
      int n = 0;
      // The windows are 81 pixels wide and start 100 apart, so they do not overlap and the pointer
      // is in one at most.
      Create_win(0, 100 * i, 100, 100 * i + 80, 180, &n);
      Display_win(n);
      if (i == 2) w2 = n;
      if (i == 5) w5 = n;
    }
    Set_win_motion_mask(w2, kMotionLeave);
    Set_win_motion_mask(w5, kMotionEnter);
    Enable_events(MOTION_EVENT);
    const POINT a = origin_of(w2), b = origin_of(w5);
    move_to(a.x + 5, a.y + 5);
    Pump_messages();
    move_to(b.x + 7, b.y + 9);
    Pump_messages();
    int window, x, y, flag, kind;
    ASSERT_EQ(Get_motion_data(&window, &x, &y, &flag, &kind), 0);
    // The leave event comes first and names the window left, but its position is (7, 9) in the
    // window entered; measured from w2, x would be 307.
    EXPECT_EQ((std::vector<int>{window, x, y, flag, kind}),
              (std::vector<int>{w2, 7, 9, 0, kMotionLeave}));
    ASSERT_EQ(Get_motion_data(&window, &x, &y, &flag, &kind), 0);
    EXPECT_EQ((std::vector<int>{window, x, y, flag, kind}),
              (std::vector<int>{w5, 7, 9, 1, kMotionEnter}));
    // Disabling empties the queue and stops the tracking.
    Set_win_motion_mask(w5, kMotionMove);
    move_to(b.x + 8, b.y + 9);
    Disable_events(MOTION_EVENT);
    uint32_t pending = 0;
    Inq_events(&pending);
    EXPECT_EQ(pending & MOTION_EVENT, 0u);
    // The pointer now moves while motion events are off; enabling them afterwards must not bring
    // that move back.
    Enable_events(MOTION_EVENT);
    Disable_events(MOTION_EVENT);
    move_to(b.x + 9, b.y + 9);
    Enable_events(MOTION_EVENT);
    EXPECT_EQ(Get_motion_data(&window, &x, &y, &flag, &kind), -1);
  });
}

TEST_F(Events, QuitInsideANestedWaitEndsTheProgramAndTheNextRunStartsClean) {
  // The program waits inside its own window procedure; closing the screen window ends
  // it from there, across the window system's dispatch.
  bool returned = false;
  program().window_proc = [&](HWND, UINT message, WPARAM, LPARAM, bool* taken) -> LRESULT {
    // Other messages return with *taken untouched.
    if (message != WM_USER + 100) return 0;
    *taken = true;
    // Posted before the wait, so the nested wait meets the close message. No key is ever typed, so
    // only the end of the program can get out of that wait; returned would become true if it came
    // back normally.
    PostMessage(Inq_screen_window(), WM_CLOSE, 0, 0);
    uint32_t pending = 0;
    Wait_for_events(KEYBOARD_EVENT, &pending);
    returned = true;
    return 0;
  };
  EXPECT_EQ(run([&] {
              ASSERT_EQ(Enter_tools(), 0);
              PostMessage(Inq_screen_window(), WM_USER + 100, 0, 0);
              Pump_messages();
            }),
            0);
  EXPECT_FALSE(returned);
  // The function refers to the local variable returned, and the second run is to go without it.
  program().window_proc = nullptr;
  EXPECT_EQ(run([&] {
              ASSERT_EQ(Enter_tools(), 0);
              int w = 0;
              EXPECT_EQ(Create_win(0, 1, 1, 10, 10, &w), 0);
              // The numbering starts at 1 again.
              EXPECT_EQ(w, 1);
            }),
            0);
}

}  // namespace
