// Queues: the order in which messages come, quits in nested loops, sends between
// threads, timers and paint made up only when nothing else waits.

#include <atomic>
#include <thread>

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

// Checks a Win32-style message layer by putting messages, input, invalidations, timers and quits
// into a thread's queue and comparing what comes out, and when, with an expected list. Windows
// come from the fixture's top() and child(), and a test that needs its own window procedure
// assigns a lambda to handler(), which returns true when it has dealt with the message and sets
// the result through its last argument. pump() stands between setup and the part under test, so
// that messages from creating and showing windows don't mix into the results. take_all() and
// painted_windows() drain the queue while dispatching, so they also change the state they report
// on.
class Queue : public WinTest {};

// Each message is dispatched before the next look, so whatever its handling paints, posts or
// destroys already counts when the loop asks again. PeekMessage hands out WM_QUIT like other
// messages, so a quit appears in the list and doesn't stop the loop.
std::vector<UINT> take_all() {
  std::vector<UINT> got;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    got.push_back(msg.message);
    DispatchMessage(&msg);
  }
  return got;
}

// The sources are set up in nearly the reverse of the order expected: the timer first, the posted
// message last. A queue that went by arrival would therefore fail.
TEST_F(Queue, PostedThenInputThenQuitThenPaintThenTimer) {
  HWND w = top(0, 0, 100, 100);
  ShowWindow(w, SW_SHOW);
  pump();
  SetTimer(w, 1, 10, nullptr);
  // Sleeps past the 10 ms period, so the timer is already due when the queue is read and its last
  // place comes from its rank, not from lateness.
  Sleep(20);
  InvalidateRect(w, nullptr, 0);
  plat_inject_key('A', true);
  PostQuitMessage(3);
  PostMessage(w, WM_USER, 0, 0);
  EXPECT_EQ(take_all(), (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
  // Pairs the key press above, so that the injected key isn't left down.
  plat_inject_key('A', false);
  KillTimer(w, 1);
}

TEST_F(Queue, FiltersTakeOnlyTheirWindowAndRange) {
  HWND a = top(0, 0, 100, 100);
  HWND a_child = child(a, 0, 0, 10, 10);
  HWND b = top(200, 0, 100, 100);
  PostMessage(b, WM_USER + 1, 0, 0);
  PostMessage(a_child, WM_USER + 2, 0, 0);
  PostMessage(a, WM_MOUSEMOVE, 0, 0);
  MSG msg;
  // The mouse message was posted last, yet the range filter must pass over the two WM_USER
  // messages before it and leave them waiting.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_MOUSEMOVE);
  ASSERT_TRUE(PeekMessage(&msg, a, 0, 0, PM_REMOVE));  // a window's filter takes its children
  EXPECT_EQ(msg.hwnd, a_child);
  // The message for b still waits here, so FALSE shows that the window filter holds it back, not
  // that the queue is empty.
  EXPECT_FALSE(PeekMessage(&msg, a, 0, 0, PM_REMOVE));
  // PM_NOREMOVE leaves the message in place; the removing call below gets it again, and only then
  // is the queue empty.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, b);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Names are compared without regard to case, and the numbers start at 0xC000, above the WM_USER
// and WM_APP ranges, so they can't meet a program's own messages. An empty name gets 0, the
// failure value.
TEST_F(Queue, RegisteredMessagesShareOneNumberPerName) {
  const UINT init = RegisterWindowMessage("PELLCTL_INIT_MESSAGE");
  EXPECT_GE(init, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("pellctl_init_message"), init);
  const UINT other = RegisterWindowMessage("DLGENUM_NOTIFY_MESSAGE");
  EXPECT_NE(other, init);
  EXPECT_GE(other, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(Queue, QuitComesAfterPostedMessagesAndCarriesItsCode) {
  HWND w = top(0, 0, 10, 10);
  PostQuitMessage(9);
  PostMessage(w, WM_USER, 0, 0);
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER);
  // GetMessage returns 0 for WM_QUIT but still fills in msg, so the exit code 9 can be read from
  // wParam afterwards.
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 9u);
}

// A modal loop run from a handler of a posted message; inside it a window destroys
// itself during its own dispatch, and a quit ends the nested loop, then the outer one.
TEST_F(Queue, NestedModalLoopWithAWindowDestroyedMidDispatch) {
  HWND owner = top(0, 0, 100, 100);
  HWND victim = top(0, 0, 50, 50);
  std::vector<std::string> events;
  handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    if (h == owner && m == WM_USER + 1) {
      events.push_back("modal begins");
      // Both messages are queued before the nested loop starts, so the second is still waiting
      // when handling the first destroys the window.
      PostMessage(victim, WM_USER + 2, 0, 0);
      PostMessage(victim, WM_USER + 3, 0, 0);  // still waits when its window is gone
      bool end = false;
      // Nothing here sets end to true, so the loop can finish only through the quit, which it
      // reports by returning false.
      const bool ended_normally = plat_modal_loop(&end);
      events.push_back(ended_normally ? "modal ended" : "modal quit");
      return true;
    }
    if (h == victim && m == WM_USER + 2) {
      DestroyWindow(h);
      SetWindowText(h, "gone");  // the record is still there, the handle dead
      events.push_back(IsWindow(h) ? "victim alive" : "victim destroyed");
      // One quit has to end two loops: the nested loop stops on it, and the outer GetMessage must
      // still return 0 with code 4. If the nested loop swallowed it, the outer loop would go on
      // waiting.
      PostQuitMessage(4);
      return true;
    }
    // Records a delivery that must not happen. The expected list has no such entry, so a message
    // that outlives its window fails the comparison.
    if (h == victim && m == WM_USER + 3) events.push_back("dead window got a message");
    return false;
  };
  PostMessage(owner, WM_USER + 1, 0, 0);
  MSG msg;
  int result;
  while ((result = GetMessage(&msg, nullptr, 0, 0)) > 0) DispatchMessage(&msg);
  events.push_back("outer quit " + std::to_string(msg.wParam));
  EXPECT_EQ(events, (std::vector<std::string>{"modal begins", "victim destroyed", "modal quit",
                                              "outer quit 4"}));
}

TEST_F(Queue, AProcedureThatLeavesByAnExceptionLeavesTheSystemUsable) {
  struct Leave {};
  HWND outer = top(0, 0, 100, 100);
  HWND inner = top(0, 0, 50, 50);
  std::vector<std::string> trace;
  handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    if (h == outer && m == WM_USER + 1) {
      SendMessage(inner, WM_USER + 2, 0, 0);  // nested: both calls are left at once
      return true;
    }
    if (h == inner && m == WM_USER + 2) {
      // The window is destroyed before the throw, so unwinding passes through a call whose own
      // window is already gone.
      DestroyWindow(inner);
      throw Leave{};
    }
    return false;
  };
  PostMessage(outer, WM_USER + 1, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  // The exception starts in the inner procedure and must cross SendMessage, the outer procedure
  // and DispatchMessage to get here, leaving no call counted as still running.
  EXPECT_THROW(DispatchMessage(&msg), Leave);
  handler() = nullptr;
  // The destroyed window went; the other still takes messages and can be destroyed.
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_TRUE(IsWindow(outer));
  EXPECT_TRUE(SetWindowText(outer, "still here"));
  char text[16] = {};
  GetWindowText(outer, text, sizeof text);
  EXPECT_STREQ(text, "still here");
  // Calls made now are nested in nothing.
  {
    // The trace indents a message by the depth of the calls around it. A line without leading
    // spaces shows that the depth went back to zero after the exception.
    PlatWinTrace trace;
    trace.name(outer, "outer");
    SendMessage(outer, WM_USER + 5, 0, 0);
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"outer WM_USER+5 0 0"});
  }
  EXPECT_TRUE(DestroyWindow(outer));
  EXPECT_FALSE(IsWindow(outer));
}

TEST_F(Queue, SendsBetweenThreadsRunOnTheReceiversThread) {
  HWND here = top(0, 0, 10, 10);
  const DWORD main_thread = GetCurrentThreadId();
  // Atomic because the worker writes these while the main thread reads them; the main thread also
  // spins on the handle until the window exists.
  std::atomic<HWND> there{nullptr};
  std::atomic<DWORD> ran_on{0}, worker_thread{0};
  // Assigned before the worker starts, as procedures on both threads run through it. With wp = 21,
  // the worker's window sends 21 back, the first thread answers 42, and the worker returns 10 + 42
  // = 52. The first thread must run that inner send while it is itself blocked in SendMessage, or
  // both would wait for ever.
  handler() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m == WM_USER + 1) {
      ran_on = GetCurrentThreadId();
      // A send back to the first thread while it waits for this one.
      *r = 10 + SendMessage(here, WM_USER + 2, wp, 0);
      return true;
    }
    if (m == WM_USER + 2) {
      *r = static_cast<LRESULT>(wp) * 2;
      return true;
    }
    // PostQuitMessage acts on the calling thread, so this ends the worker's loop. The main
    // thread's window is left out, since its destruction would otherwise leave a quit in the main
    // queue.
    if (m == WM_DESTROY && h != here) PostQuitMessage(0);
    return false;
  };
  std::thread worker([&] {
    worker_thread = GetCurrentThreadId();
    // A window belongs to the thread that creates it, so it must be made here for its messages to
    // run on the worker.
    HWND w = CreateWindowEx(0, kPlainClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    there = w;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  });
  while (!there) std::this_thread::yield();
  EXPECT_EQ(SendMessage(there, WM_USER + 1, 21, 0), 52);
  EXPECT_EQ(ran_on, worker_thread);
  EXPECT_NE(ran_on, main_thread);
  // The handler passes WM_CLOSE on, default handling destroys the window, WM_DESTROY posts the
  // quit and the worker's loop returns. Without this chain join() would not come back.
  PostMessage(there, WM_CLOSE, 0, 0);
  worker.join();
  EXPECT_FALSE(IsWindow(there));
  // A send to a dead window returns 0 at once, even though the thread that owned it has ended.
  EXPECT_EQ(SendMessage(there, WM_USER + 1, 0, 0), 0);
}

TEST_F(Queue, WaitMessageWakesForAPostFromAnotherThread) {
  // On the real clock the poster's Sleep takes real time, so this thread normally is already
  // waiting when the post arrives.
  plat_clock_use_real();
  HWND w = top(0, 0, 10, 10);
  std::thread poster([w] {
    Sleep(20);
    PostMessage(w, WM_USER, 0, 0);
  });
  // WaitMessage takes nothing out of the queue, which is why the message is still there for
  // PeekMessage. If the post came first, it would count as unseen and the wait would return at
  // once.
  WaitMessage();
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  poster.join();
}

TEST_F(Queue, WaitMessageWaitsForSomethingNotSeenBefore) {
  HWND w = top(0, 0, 100, 100);
  ShowWindow(w, SW_SHOW);
  // Key input goes to the focus window, so the injected key needs w to have the focus.
  SetFocus(w);
  pump();
  constexpr UINT kTimerPeriod = 100;
  struct Case {
    const char* name;
    std::function<void()> arrive;
    bool looked;  // a PeekMessage without removing saw it first
    // True when WaitMessage must return without the clock moving, false when it must sleep until
    // the timer.
    bool at_once;
  };
  const Case cases[] = {
      {"posted, unseen", [w] { PostMessage(w, WM_USER, 0, 0); }, false, true},
      {"posted, seen", [w] { PostMessage(w, WM_USER, 0, 0); }, true, false},
      {"input, seen", [] { plat_inject_key('A', true); }, true, false},
      {"invalidated, seen", [w] { InvalidateRect(w, nullptr, 0); }, true, false},
      {"quit, unseen", [] { PostQuitMessage(3); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrive();
    MSG msg;
    if (c.looked) {
      // This look is what makes the message old. It stays in the queue, but WaitMessage must no
      // longer wake for it.
      ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
    // A timer stands for the next new message: on the fake clock the wait jumps to it.
    SetTimer(w, 1, kTimerPeriod, nullptr);
    const DWORD before = GetTickCount();
    WaitMessage();
    // The fake clock moves only by the wait itself, so the difference is exactly 0 for an unseen
    // message or 100 for a seen one.
    EXPECT_EQ(GetTickCount() - before, c.at_once ? 0u : kTimerPeriod);
    KillTimer(w, 1);
    // Takes out the message the case left behind, so the next case starts with an empty queue.
    pump();
  }
  plat_inject_key('A', false);
  pump();
}

TEST_F(Queue, GetMessageOnAWindowDestroyedMeanwhileEnds) {
  HWND w = top(0, 0, 10, 10);
  handler() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER + 1) return false;
    DestroyWindow(h);
    *r = 1;
    return true;
  };
  // The other thread's send is run inside the wait and destroys the window.
  std::thread sender([w] { SendMessage(w, WM_USER + 1, 0, 0); });
  MSG msg;
  // The window was valid when the call began. When the send run inside the wait destroys it,
  // GetMessage must give up with -1, as no message can come for it any more.
  EXPECT_EQ(GetMessage(&msg, w, 0, 0), -1);
  // The join has to follow GetMessage: the sender's SendMessage returns only after this thread has
  // run the procedure.
  sender.join();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetMessage(&msg, w, 0, 0), -1);
}

TEST_F(Queue, TimersComeOnlyWhenTheQueueIsOtherwiseEmptyAndOnceEach) {
  HWND w = top(0, 0, 10, 10);
  SetTimer(w, 7, 100, nullptr);
  SetTimer(w, 8, 100, nullptr);
  SetTimer(w, 7, 100, nullptr);  // setting again replaces, it does not add
  Sleep(1000);                   // ten periods pass while the program is busy
  PostMessage(w, WM_USER, 0, 0);
  MSG msg;
  std::vector<std::pair<UINT, WPARAM>> got;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) got.emplace_back(msg.message, msg.wParam);
  // Ten missed periods give one WM_TIMER per timer, not ten. Both fall due at the same tick, and
  // setting 7 again put it behind 8.
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER, 0}, {WM_TIMER, 8}, {WM_TIMER, 7}}));
  // The next ones come a period after they were taken; GetMessage waits for them.
  const DWORD before = GetTickCount();
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  // The next period counts from when the message was taken, at 1000 ms, so the wait is a full 100
  // ms and missed periods aren't made up.
  EXPECT_EQ(GetTickCount() - before, 100u);
  EXPECT_EQ(GetMessageTime(), GetTickCount());
  // A killed timer's waiting WM_TIMER goes with it.
  Sleep(200);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  KillTimer(w, 7);
  KillTimer(w, 8);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(KillTimer(w, 7));
}

int g_timer_calls = 0;
// A timer procedure is a plain function pointer and can't capture, so the count lives in a global
// that the test resets first.
void CountingTimer(HWND, UINT message, uintptr_t, DWORD) {
  if (message == WM_TIMER) ++g_timer_calls;
}

TEST_F(Queue, TimerProceduresRunInsteadOfTheWindow) {
  g_timer_calls = 0;
  int window_timers = 0;
  handler() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    window_timers += m == WM_TIMER;
    return false;
  };
  HWND w = top(0, 0, 10, 10);
  SetTimer(w, 1, 50, CountingTimer);
  // Without a window the id passed in is not used; the system picks one and returns it, and that
  // value is needed to kill the timer.
  const uintptr_t free_id = SetTimer(nullptr, 0, 50, CountingTimer);
  EXPECT_NE(free_id, 0u);
  MSG msg;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    // DispatchMessage calls the timer's procedure in place of the window's, so all four messages
    // raise g_timer_calls and window_timers stays 0.
    DispatchMessage(&msg);
  }
  EXPECT_EQ(g_timer_calls, 4);
  EXPECT_EQ(window_timers, 0);
  KillTimer(w, 1);
  KillTimer(nullptr, free_id);
}

TEST_F(Queue, TimersAcrossTheClockWrap) {
  // Starts 0x10 ms before the 32-bit tick count wraps. The timer is due at 0xFFFFFFF0 + 0x40,
  // which wraps to 0x30. A plain "now >= due" would take that small number as long past and fire
  // at once, so due times have to be compared by difference.
  plat_clock_use_fake(0xFFFFFFF0u);
  HWND w = top(0, 0, 10, 10);
  SetTimer(w, 1, 0x40, nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // not due at once
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(GetTickCount(), 0x30u);
  KillTimer(w, 1);
}

TEST_F(Queue, PaintCollectsInvalidationsAndWaitsForOtherMessages) {
  HWND w = top(0, 0, 300, 200);
  ShowWindow(w, SW_SHOW);
  pump();
  std::vector<RECT> painted;
  std::vector<BOOL> erased;
  handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    painted.push_back(ps.rcPaint);
    erased.push_back(ps.fErase);
    EndPaint(h, &ps);
    *r = 0;
    return true;
  };
  // The two rectangles give one WM_PAINT whose rcPaint is their bounding box: left 10 and bottom
  // 30 are the outer edges, top 5 and right 60 come from b, so {10, 5, 60, 30}.
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 30};
  InvalidateRect(w, &a, 0);
  InvalidateRect(w, &b, 1);
  PostMessage(w, WM_USER, 0, 0);
  EXPECT_EQ(take_all(), (std::vector<UINT>{WM_USER, WM_PAINT}));
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].left, 10);
  EXPECT_EQ(painted[0].top, 5);
  EXPECT_EQ(painted[0].right, 60);
  EXPECT_EQ(painted[0].bottom, 30);
  EXPECT_FALSE(erased[0]);  // the class brush erased it
  // UpdateWindow paints at once; a validated window is not painted.
  InvalidateRect(w, nullptr, 0);
  UpdateWindow(w);
  EXPECT_EQ(painted.size(), 2u);
  InvalidateRect(w, &a, 0);
  ValidateRect(w, nullptr);
  EXPECT_TRUE(take_all().empty());
  // A procedure that ignores WM_PAINT is asked once, not for ever.
  handler() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    // Claims WM_PAINT without calling BeginPaint, so the procedure itself validates nothing.
    // take_all() must still come to an end after one message.
    return m == WM_PAINT;
  };
  InvalidateRect(w, nullptr, 1);
  EXPECT_EQ(take_all(), std::vector<UINT>{WM_PAINT});
  // Hidden windows collect nothing.
  ShowWindow(w, SW_HIDE);
  pump();
  InvalidateRect(w, nullptr, 1);
  EXPECT_TRUE(take_all().empty());
}

// RECT is a plain C struct without operator==, so the fields are compared one by one.
bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The windows WM_PAINT went to, in order, while dispatching everything waiting.
std::vector<HWND> painted_windows() {
  std::vector<HWND> got;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT) got.push_back(msg.hwnd);
    DispatchMessage(&msg);
  }
  return got;
}

TEST_F(Queue, ValidatingPartOfTheUpdateRegionLeavesTheRest) {
  HWND w = top(0, 0, 300, 200);
  ShowWindow(w, SW_SHOW);
  pump();
  struct Case {
    const char* name;
    std::vector<RECT> invalid, valid;
    bool left;    // something still needs painting
    RECT bounds;  // GetUpdateRect afterwards
  };
  // The update area has to be a true region, not one rectangle. Validating the middle leaves
  // strips 0 to 40 and 60 to 100, whose bounds are still the whole square; validating two halves
  // in turn must leave nothing. In the last case the spot lies inside the later rectangle and must
  // not survive on its own when all but the strip from 140 to 150 is validated.
  const Case cases[] = {
      {"top half validated", {{0, 0, 100, 100}}, {{0, 0, 100, 50}}, true, {0, 50, 100, 100}},
      {"middle validated", {{0, 0, 100, 100}}, {{0, 40, 100, 60}}, true, {0, 0, 100, 100}},
      {"two halves validated in turn",
       {{0, 0, 100, 100}}, {{0, 0, 50, 100}, {50, 0, 100, 100}}, false, {}},
      {"one of two apart", {{0, 0, 10, 10}, {50, 50, 60, 60}}, {{0, 0, 10, 10}}, true,
       {50, 50, 60, 60}},
      {"overlapping invalidations, the union validated",
       {{0, 0, 20, 20}, {10, 10, 30, 30}}, {{0, 0, 20, 30}, {20, 10, 30, 30}}, false, {}},
      {"a spot, then a rectangle around it, then all but a strip",
       {{40, 40, 50, 50}, {0, 0, 200, 150}}, {{0, 0, 200, 140}}, true, {0, 140, 200, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const RECT& r : c.invalid) InvalidateRect(w, &r, 0);
    for (const RECT& r : c.valid) ValidateRect(w, &r);
    // Starts with values no case expects, so an empty region passes only if GetUpdateRect really
    // writes a zero rectangle.
    RECT bounds{-1, -1, -1, -1};
    EXPECT_EQ(GetUpdateRect(w, &bounds, 0) != 0, c.left);
    EXPECT_TRUE(same_rect(bounds, c.bounds));
    // Besides checking the paint, this empties the update region, so cases don't add up.
    EXPECT_EQ(painted_windows(), c.left ? std::vector<HWND>{w} : std::vector<HWND>{});
  }
}

TEST_F(Queue, InvalidatingAParentReachesTheChildrenUnderTheRectangle) {
  HWND parent = top(0, 0, 300, 200);
  ShowWindow(parent, SW_SHOW);
  HWND near = child(parent, 10, 10, 50, 50, 1);
  HWND far = child(parent, 100, 100, 50, 50, 2);
  HWND inner = child(near, 5, 5, 10, 10, 3);
  pump();
  RECT corner{0, 0, 40, 40};
  InvalidateRect(parent, &corner, 1);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(near, &r, 0));
  // Update rectangles are in each window's own client coordinates: near sits at 10, so the
  // corner's edge at 40 becomes 30. inner starts at 15 in the parent and ends at 25, so all of its
  // 10 by 10 is covered.
  EXPECT_TRUE(same_rect(r, RECT{0, 0, 30, 30}));
  EXPECT_TRUE(GetUpdateRect(inner, &r, 0));
  EXPECT_TRUE(same_rect(r, RECT{0, 0, 10, 10}));
  EXPECT_FALSE(GetUpdateRect(far, &r, 0));
  EXPECT_EQ(painted_windows(), (std::vector<HWND>{parent, near, inner}));
  // A parent that clips its children keeps the invalidation to itself.
  SetWindowLong(parent, GWL_STYLE, GetWindowLong(parent, GWL_STYLE) | WS_CLIPCHILDREN);
  InvalidateRect(parent, nullptr, 1);
  EXPECT_EQ(painted_windows(), std::vector<HWND>{parent});
  // A hidden child is not reached.
  SetWindowLong(parent, GWL_STYLE, GetWindowLong(parent, GWL_STYLE) & ~WS_CLIPCHILDREN);
  ShowWindow(far, SW_HIDE);
  pump();
  InvalidateRect(parent, nullptr, 1);
  EXPECT_EQ(painted_windows(), (std::vector<HWND>{parent, near, inner}));
}

TEST_F(Queue, IconicWindowsStillPaint) {
  HWND w = top(0, 0, 300, 200);
  ShowWindow(w, SW_SHOW);
  pump();
  ShowWindow(w, SW_SHOWMINNOACTIVE);
  pump();
  InvalidateRect(w, nullptr, 1);
  // A minimized window gets an ordinary WM_PAINT for its invalidation instead of being skipped
  // like a hidden one.
  EXPECT_EQ(take_all(), std::vector<UINT>{WM_PAINT});
}

TEST_F(Queue, RedrawWindowReachesWhatItsFlagsSay) {
  HWND parent = top(0, 0, 300, 200);
  ShowWindow(parent, SW_SHOW);
  HWND kid = child(parent, 10, 10, 50, 50);
  pump();
  const uint32_t plain = GetWindowLong(parent, GWL_STYLE);
  const RECT corner{0, 0, 40, 40}, apart{100, 100, 200, 150}, over_child{0, 0, 80, 80};
  struct Case {
    const char* name;
    bool clips;             // the parent has WS_CLIPCHILDREN
    bool all_invalid;       // InvalidateRect(parent, null) first
    const RECT* rect;
    UINT flags;
    std::vector<int> painted;  // 0: the parent, 1: the child
  };
  // The child covers 10 to 60 in both directions. The corner rectangle touches it and apart does
  // not, while over_child covers it whole, so validating that leaves only the parent with
  // something to paint. WS_CLIPCHILDREN stops the default reach to children, and RDW_ALLCHILDREN
  // overrides it.
  const Case cases[] = {
      {"invalidate: the child under the rectangle too", false, false, &corner, RDW_INVALIDATE,
       {0, 1}},
      {"invalidate without children", false, false, &corner,
       RDW_INVALIDATE | RDW_NOCHILDREN, {0}},
      {"invalidate away from the child", false, false, &apart, RDW_INVALIDATE, {0}},
      {"a clipping parent keeps it", true, false, nullptr, RDW_INVALIDATE, {0}},
      {"all children through the clipping", true, false, nullptr,
       RDW_INVALIDATE | RDW_ALLCHILDREN, {0, 1}},
      {"validate all", false, true, nullptr, RDW_VALIDATE, {}},
      {"validate without children", false, true, nullptr, RDW_VALIDATE | RDW_NOCHILDREN, {1}},
      {"validate the part over the child", false, true, &over_child, RDW_VALIDATE, {0}},
      {"no flags change nothing", false, false, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the style from the saved value for every case, so clipping from one case doesn't carry
    // over to the next.
    SetWindowLong(parent, GWL_STYLE, c.clips ? plain | WS_CLIPCHILDREN : plain);
    if (c.all_invalid) InvalidateRect(parent, nullptr, 1);
    ASSERT_TRUE(RedrawWindow(parent, c.rect, nullptr, c.flags));
    std::vector<HWND> expected;
    for (int i : c.painted) expected.push_back(i ? kid : parent);
    EXPECT_EQ(painted_windows(), expected);
  }
  EXPECT_FALSE(RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE));
}

// A trace line up to its message: indent, window, message.
std::string without_arguments(const std::string& line) {
  // For "  parent WM_PAINT 0 0" the search skips the indent, finds the space after "parent", then
  // cuts at the one after WM_PAINT. The indent stays, since it shows nesting. A line with no
  // arguments is kept whole.
  const size_t name_end = line.find(' ', line.find_first_not_of(' '));
  return line.substr(0, line.find(' ', name_end + 1));
}

TEST_F(Queue, RedrawWindowPaintsOrErasesAtOnce) {
  HWND parent = top(0, 0, 300, 200);
  ShowWindow(parent, SW_SHOW);
  HWND kid = child(parent, 10, 10, 50, 50);
  pump();
  struct Case {
    const char* name;
    UINT flags;
    std::vector<std::string> at_once, later;
  };
  // Indented lines were sent while the message above them was being handled. With RDW_UPDATENOW
  // the frame and background messages come inside WM_PAINT; with RDW_ERASENOW they are sent
  // directly, frame before background, and WM_PAINT is left for the queue.
  const Case cases[] = {
      {"update now, erasing",
       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW,
       {"parent WM_PAINT", "  parent WM_ERASEBKGND", "kid WM_PAINT", "  kid WM_ERASEBKGND"},
       {}},
      {"update now, without erasing", RDW_INVALIDATE | RDW_UPDATENOW,
       {"parent WM_PAINT", "kid WM_PAINT"}, {}},
      {"update now, the window alone", RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN,
       {"parent WM_PAINT"}, {}},
      {"erase now, paint later", RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW,
       {"parent WM_ERASEBKGND", "kid WM_ERASEBKGND"}, {"parent WM_PAINT", "kid WM_PAINT"}},
      {"the frame too", RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN,
       {"parent WM_PAINT", "  parent WM_NCPAINT"}, {}},
      {"frame and background now", RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ERASENOW |
                                       RDW_NOCHILDREN,
       {"parent WM_NCPAINT", "parent WM_ERASEBKGND"}, {"parent WM_PAINT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> at_once, later;
    {
      PlatWinTrace trace;
      trace.name(parent, "parent");
      trace.name(kid, "kid");
      ASSERT_TRUE(RedrawWindow(parent, nullptr, nullptr, c.flags));
      for (const std::string& line : trace.lines()) at_once.push_back(without_arguments(line));
      // Splits the two phases: lines before this came from RedrawWindow itself, lines after it
      // from the queue.
      trace.clear();
      pump();
      // Only what the queue delivered later, not what its handling sent.
      for (const std::string& line : trace.lines())
        if (line.front() != ' ') later.push_back(without_arguments(line));
    }
    EXPECT_EQ(at_once, c.at_once);
    EXPECT_EQ(later, c.later);
  }
}

}  // namespace
