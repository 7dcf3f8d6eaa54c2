// Injected input: double clicks by class and timing, capture, hit tests of the frame,
// clicks on disabled windows, transparent windows, cursors, keys and accelerators.

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

// Adds nothing to WinTest; it gives these tests a suite name of their own.
class Input : public WinTest {};

// Empties the queue without blocking and returns the mouse messages, client and non-client, in
// order of arrival. Everything is dispatched, the other messages too, so default handling still
// happens. Tests also call it just to discard what creating a window left behind.
std::vector<std::pair<UINT, LPARAM>> mouse_messages() {
  std::vector<std::pair<UINT, LPARAM>> got;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
        (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK))
      got.emplace_back(msg.message, msg.lParam);
    // Dispatched even though it is recorded: a press on a frame takes effect only in the window
    // procedure.
    DispatchMessage(&msg);
  }
  return got;
}

// Queues a move, a press and a release at a screen position. No time passes in between, and
// nothing is delivered until the caller reads the queue.
void click(int x, int y) {
  plat_inject_mouse_move(x, y);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskAndWithinTheTime) {
  struct Case {
    const char* cls;
    DWORD gap;
    int dx;
    UINT second;
  };
  const DWORD limit = GetDoubleClickTime();
  // A gap of exactly the limit still makes a double click and one millisecond more does not. A
  // second press 5 pixels away counts as a new click, and so does one on a class without
  // CS_DBLCLKS.
  const Case cases[] = {
      {kClicksClass, 100, 0, WM_LBUTTONDBLCLK},     {kClicksClass, limit, 0, WM_LBUTTONDBLCLK},
      {kClicksClass, limit + 1, 0, WM_LBUTTONDOWN}, {kClicksClass, 100, 5, WM_LBUTTONDOWN},
      {kPlainClass, 100, 0, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " gap " + std::to_string(c.gap) + " dx " + std::to_string(c.dx));
    HWND w = make(c.cls, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    mouse_messages();
    click(10, 10);
    Sleep(c.gap);
    click(10 + c.dx, 10);
    auto got = mouse_messages();
    std::vector<UINT> downs;
    // Drops moves and releases, leaving the two presses whose kinds the case is about.
    for (auto& m : got)
      if (m.first != WM_MOUSEMOVE && m.first != WM_LBUTTONUP) downs.push_back(m.first);
    EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, c.second}));
    DestroyWindow(w);
    Sleep(1000);  // the next case starts a fresh pair
  }
  // A third quick click starts a new pair instead of a second double click.
  make(kClicksClass, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  mouse_messages();
  click(10, 10);
  click(10, 10);
  click(10, 10);
  std::vector<UINT> downs;
  for (auto& m : mouse_messages())
    if (m.first != WM_MOUSEMOVE && m.first != WM_LBUTTONUP) downs.push_back(m.first);
  // A double click uses up the pair, so the third press is a plain one again.
  EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
  // The clock has not moved since the clicks, so the time of the last message taken is still the
  // current time.
  EXPECT_EQ(GetMessageTime(), GetTickCount());
}

TEST_F(Input, CaptureTakesEveryMouseMessageWithNegativeCoordinates) {
  HWND a = make(kPlainClass, WS_POPUP | WS_VISIBLE, 100, 100, 50, 50);
  HWND b = make(kPlainClass, WS_POPUP | WS_VISIBLE, 300, 300, 50, 50);
  mouse_messages();
  // SetCapture returns the window that held the capture before, and there was none.
  EXPECT_EQ(SetCapture(a), nullptr);
  plat_inject_mouse_move(90, 320);  // over nothing, then over b
  plat_inject_mouse_move(310, 320);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  // Coordinates are relative to the capturing window: 90 - 100 = -10 and 320 - 100 = 220.
  // GET_X_LPARAM keeps the sign; LOWORD alone would give 65526.
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), -10);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 220);
  // The second move, at (310, 320), lies inside b and still goes to a. It arrives as a message of
  // its own, not merged with the first.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  ReleaseCapture();
  plat_inject_mouse_move(311, 320);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  // With the capture released the window under the cursor gets the move again.
  EXPECT_EQ(msg.hwnd, b);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 311);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, FrameHitTestsAndTheButtonsOfACaption) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                 WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL,
                0, 0, 300, 200);
  // The expected positions are built from the system metrics, so the test holds for other frame
  // and box sizes.
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int box = GetSystemMetrics(SM_CXSIZE);
  const int row = frame + 5;  // inside the caption
  struct Case {
    int x, y;
    LRESULT hit;
  };
  // The window sits at the screen's origin, so screen and window positions agree. From the right
  // edge come the frame, the zoom box and, one box width further in, the reduce box. In a height
  // of 200, y = 198 is on the bottom frame, and x = 400 is outside the window.
  const Case cases[] = {
      {150, 100, HTCLIENT},           {frame + 2, row, HTSYSMENU},
      {300 - frame - 2, row, HTZOOM}, {300 - frame - box - 2, row, HTREDUCE},
      {150, row, HTCAPTION},          {1, 100, HTLEFT},
      {150, 198, HTBOTTOM},           {298, 198, HTBOTTOMRIGHT},
      {300 - frame - 3, 100, HTVSCROLL}, {400, 100, HTNOWHERE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit) << c.x << "," << c.y;
  // A press on the frame is a non-client message with the hit code.
  mouse_messages();
  plat_inject_mouse_move(150, row);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  auto got = mouse_messages();
  ASSERT_EQ(got.size(), 2u);  // the release ended the drag the press began
  // got[0] is the move on the frame that came before the press.
  EXPECT_EQ(got[1].first, WM_NCLBUTTONDOWN);
  // Double clicks on the frame need no class style: the system box's closes the window.
  plat_inject_mouse_move(frame + 2, row);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  // This press makes the double click, so no release is needed. The window closes when
  // mouse_messages dispatches it; TearDown checks IsWindow and skips the destroyed handle.
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  mouse_messages();
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Input, DraggingTheCaptionMovesAndTheFrameSizes) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 100, 100, 300, 200);
  // Queues the whole drag before pump runs, so the default procedure's drag finds its moves and
  // the release already waiting. The halfway move checks that steps do not add up beyond the final
  // offset.
  auto drag = [](int x, int y, int dx, int dy) {
    plat_inject_mouse_move(x, y);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_mouse_move(x + dx / 2, y + dy / 2);
    plat_inject_mouse_move(x + dx, y + dy);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    pump();
    // Keeps the next drag's press from pairing with this one as a double click.
    Sleep(1000);
  };
  std::vector<UINT> brackets;
  // Only watches: returning false leaves the moving and sizing to the default procedure.
  handler() = [&brackets](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_ENTERSIZEMOVE || m == WM_EXITSIZEMOVE || m == WM_QUERYDRAGICON) brackets.push_back(m);
    return false;
  };
  // Expected is a pure move: 100 + 30 = 130 and 100 - 20 = 80, with the width still 300.
  drag(250, 110, 30, -20);  // by the caption
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 80);
  EXPECT_EQ(r.right - r.left, 300);
  // right and bottom lie just outside the rectangle, so one less is the last pixel of the corner.
  // The size grows to 300 + 20 = 320 by 200 + 10 = 210.
  drag(r.right - 1, r.bottom - 1, 20, 10);  // by the bottom-right corner
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 210);
  // The right edge stays at 130 + 320 = 450 while the left one follows the cursor until the width
  // reaches SM_CXMINTRACK.
  drag(r.left, r.top + 100, 500, 0);  // the left edge, past the smallest width
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(r.right, 450);
  // One pair for each of the three drags, with no WM_QUERYDRAGICON while the window is not an
  // icon.
  EXPECT_EQ(brackets, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_ENTERSIZEMOVE,
                                         WM_EXITSIZEMOVE, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
  EXPECT_EQ(GetCapture(), nullptr);
  // An icon asks for its drag image first.
  brackets.clear();
  ShowWindow(w, SW_SHOWMINNOACTIVE);
  // Read again because the icon has a rectangle of its own.
  GetWindowRect(w, &r);
  drag(r.left + 5, r.top + 5, 10, 0);
  EXPECT_EQ(brackets, (std::vector<UINT>{WM_QUERYDRAGICON, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
}

TEST_F(Input, DragsShowTheWindowTheRectangleOnTheScreenFirst) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 100, 100, 300, 200);
  std::vector<WPARAM> edges;
  // Edits the proposed rectangle in place and takes the message, so that the window ends up where
  // the handler put it. Other messages go to the default procedure.
  handler() = [&edges](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
    RECT* rect = reinterpret_cast<RECT*>(lp);
    if (m == WM_MOVING) {
      // bottom has to be changed while top still has its old value. The drag proposes top 140 and
      // bottom 340, which gives bottom 200 and top 0 and keeps the height.
      rect->bottom -= rect->top;  // kept at the top of the screen
      rect->top = 0;
    } else if (m == WM_SIZING) {
      edges.push_back(wp);
      rect->right = std::min(rect->right, rect->left + 350);  // no wider than 350
    } else {
      return false;
    }
    *r = 1;
    return true;
  };
  plat_inject_mouse_move(250, 110);  // the caption
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_mouse_move(280, 150);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  pump();
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 200);
  Sleep(1000);
  plat_inject_mouse_move(r.right - 1, r.bottom - 1);  // the bottom-right corner
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  // From right - 1 to right + 99 is 100 pixels, which would make the width 400; the handler holds
  // it at 350. The height gets its 10 and becomes 210.
  plat_inject_mouse_move(r.right + 99, r.bottom + 9);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  pump();
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 350);
  EXPECT_EQ(r.bottom - r.top, 210);
  // A single move while sizing asks once, and wParam names the edge being dragged.
  EXPECT_EQ(edges, std::vector<WPARAM>{WMSZ_BOTTOMRIGHT});
}

TEST_F(Input, ClickOnADisabledWindowBeepsAndIsDropped) {
  HWND active = make(kPlainClass, WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  // Created hidden and then shown with SW_SHOWNA, so that showing it does not take the activation
  // from the other window.
  HWND w = make(kPlainClass, WS_POPUP | WS_DISABLED, 0, 0, 100, 100);
  ShowWindow(w, SW_SHOWNA);
  std::vector<std::string> seen;
  handler() = [&seen](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    // The low word of lParam is a signed hit code; without the cast to int16_t, HTERROR would
    // print as 65534 and not as -2.
    if (m == WM_SETCURSOR) seen.push_back("setcursor " + std::to_string(static_cast<int16_t>(LOWORD(lp))));
    return false;
  };
  // The count is compared as a difference, so beeps from before this point do not matter.
  const int beeps = plat_beep_count();
  click(10, 10);
  EXPECT_TRUE(mouse_messages().empty());
  // Move, press and release each ask for the cursor, which makes the three entries below, but only
  // the press beeps.
  EXPECT_EQ(plat_beep_count(), beeps + 1);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "setcursor -2");
  EXPECT_EQ(GetActiveWindow(), active);
}

TEST_F(Input, TransparentHitsFallThroughAndCursorsAreKeptPerWindow) {
  WNDCLASS wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "CursorClass";
  wc.hCursor = LoadCursor(nullptr, IDC_WAIT);
  // Static because a class stays registered for the process; the initializer runs once even if the
  // test is repeated.
  static bool registered = RegisterClass(&wc) != 0;
  ASSERT_TRUE(registered);
  HWND under = make("CursorClass", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // Lies on top and covers only the upper left quarter of the other window: (10, 10) is in both,
  // (70, 70) only in the lower one.
  HWND over = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  handler() = [over](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (h != over || m != WM_NCHITTEST) return false;
    *r = HTTRANSPARENT;
    return true;
  };
  plat_inject_mouse_move(10, 10);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  // The upper window answered HTTRANSPARENT, so the search went on to the window below it in the
  // same thread.
  EXPECT_EQ(msg.hwnd, under);
  EXPECT_EQ(plat_window_cursor(under), LoadCursor(nullptr, IDC_WAIT));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
  // The upper window was passed over and never had a cursor set for it.
  EXPECT_EQ(plat_window_cursor(over), nullptr);
  // A program that sets its own cursor while asked has it recorded for that window.
  handler() = [under](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (h != under || m != WM_SETCURSOR) return false;
    // Taking the message after this call keeps the default procedure from putting the class cursor
    // back.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    *r = 1;
    return true;
  };
  plat_inject_mouse_move(70, 70);
  pump();
  EXPECT_EQ(plat_window_cursor(under), LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(WindowFromPoint(POINT{70, 70}), under);
  // A point over no window gives null, not a desktop window.
  EXPECT_EQ(WindowFromPoint(POINT{700, 70}), nullptr);
}

TEST_F(Input, EventsForAnotherThreadsWindowAreTurnedIntoMessagesThere) {
  // These are atomic because the handler runs on the worker thread while this thread reads and
  // waits for the values.
  std::atomic<HWND> there{nullptr};
  std::atomic<DWORD> worker_id{0}, hit_tested_on{0}, clicked_on{0};
  std::atomic<LPARAM> clicked_at{0};
  handler() = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    // Until the worker has stored its window this skips the messages sent during creation.
    if (h != there) return false;
    if (m == WM_NCHITTEST) hit_tested_on = GetCurrentThreadId();
    if (m == WM_LBUTTONDOWN) {
      clicked_on = GetCurrentThreadId();
      clicked_at = lp;
    }
    if (m == WM_DESTROY) PostQuitMessage(0);
    return false;
  };
  // A window belongs to the thread that creates it, so it is made here and not with make().
  // windows_ does not know it, and the worker has to see it destroyed itself.
  std::thread worker([&] {
    worker_id = GetCurrentThreadId();
    HWND w = CreateWindowEx(0, kPlainClass, "", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr,
                            nullptr, nullptr, nullptr);
    there = w;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  });
  while (!there) std::this_thread::yield();
  plat_inject_mouse_move(110, 120);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  while (!clicked_on) std::this_thread::yield();
  // The default procedure destroys the window on WM_CLOSE, WM_DESTROY then posts the quit message,
  // and GetMessage returns 0, which ends the worker's loop.
  PostMessage(there, WM_CLOSE, 0, 0);
  // Has to finish before this body returns, as both lambdas refer to its locals.
  worker.join();
  EXPECT_EQ(hit_tested_on, worker_id);
  EXPECT_EQ(clicked_on, worker_id);
  // The click is at (110, 120) on the screen and the window at (100, 100), which leaves (10, 20).
  EXPECT_EQ(GET_X_LPARAM(clicked_at), 10);
  EXPECT_EQ(GET_Y_LPARAM(clicked_at), 20);
}

// A script of input at exact times, taken by a program that waits in a nested loop: the
// fake clock moves to each event because the only thread waits for it.
TEST_F(Input, ScriptedInputReachesAWaitingModalLoopOnTime) {
  HWND owner = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND button = make(kClicksClass, WS_POPUP | WS_VISIBLE, 300, 0, 50, 20);
  pump();
  const DWORD t0 = GetTickCount();
  std::vector<std::pair<UINT, DWORD>> got;
  bool done = false;
  // Entering the nested loop from a message handler mimics a modal dialog: the owner's WM_USER
  // does not return until done is set.
  handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (h == owner && m == WM_USER) {
      *r = plat_modal_loop(&done);
      return true;
    }
    if (h == button && (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK))
      got.emplace_back(m, GetMessageTime() - t0);
    // Seen by the loop once this message has been handled, so the double click is what ends it.
    if (h == button && m == WM_LBUTTONDBLCLK) done = true;
    return false;
  };
  plat_schedule_mouse_move(t0 + 50, 310, 10);
  plat_schedule_button(t0 + 100, PLAT_BUTTON_LEFT, true);
  plat_schedule_button(t0 + 200, PLAT_BUTTON_LEFT, false);
  // 200 ms after the press at 100 and at the same place, which is close enough for a double click.
  plat_schedule_button(t0 + 300, PLAT_BUTTON_LEFT, true);
  plat_schedule_button(t0 + 300, PLAT_BUTTON_LEFT, false);
  // The window belongs to this thread, so SendMessage calls the procedure directly and the test
  // waits here while the scheduled input arrives.
  EXPECT_EQ(SendMessage(owner, WM_USER, 0, 0), 1);  // the loop ended by its flag
  EXPECT_EQ(got, (std::vector<std::pair<UINT, DWORD>>{
                     {WM_LBUTTONDOWN, 100}, {WM_LBUTTONUP, 200}, {WM_LBUTTONDBLCLK, 300}}));
  EXPECT_EQ(GetTickCount() - t0, 300u);
  // The second release was also due at 300 but is not among the messages compared above, because
  // the loop had ended by then; it is taken here.
  pump();
}

TEST_F(Input, KeysMakeCharactersByShiftAndControl) {
  HWND w = top(0, 0, 100, 100);
  ShowWindow(w, SW_SHOW);
  pump();
  std::string typed;
  bool control_seen_down = false;
  handler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    // WM_CHAR exists only because pump calls TranslateMessage, so the test covers the whole way
    // from key to character.
    if (m == WM_CHAR) typed += static_cast<char>(wp);
    // The key state is that of the message being handled, not of the keyboard now.
    if (m == WM_CHAR && wp == 1) control_seen_down = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
    return false;
  };
  auto type = [](WPARAM key) {
    plat_inject_key(key, true);
    plat_inject_key(key, false);
  };
  // No Shift is held, so this types a small h although the virtual key is the code of the capital.
  type('H');
  plat_inject_key(VK_SHIFT, true);
  type('I');
  type('1');
  plat_inject_key(VK_SHIFT, false);
  plat_inject_key(VK_CONTROL, true);
  type('A');
  plat_inject_key(VK_CONTROL, false);
  type(VK_RETURN);
  type(VK_LEFT);  // makes no character
  pump();
  EXPECT_EQ(typed, std::string("hI!\x01\r"));
  // The keys were queued before pump ran, so Ctrl had already been released when its character was
  // handled; the state still has to show it down.
  EXPECT_TRUE(control_seen_down);
  EXPECT_EQ(GetKeyState(static_cast<int>(VK_CONTROL)), 0);
}

// A US keyboard, row by row: each key's virtual key and what it types without and with
// Shift; with the space bar they type every printable ASCII character.
TEST_F(Input, EveryPrintableCharacterHasItsKeyOnAUsKeyboard) {
  HWND w = top(0, 0, 100, 100);
  ShowWindow(w, SW_SHOW);
  pump();
  // The three lists run in parallel: the key at an index types the character at that index of
  // plain, or of shifted when Shift is held.
  struct Row {
    std::vector<WPARAM> keys;
    const char* plain;
    const char* shifted;
  };
  std::vector<WPARAM> letters_q, letters_a, letters_z;
  for (char c : std::string("QWERTYUIOP")) letters_q.push_back(WPARAM(c));
  for (char c : std::string("ASDFGHJKL")) letters_a.push_back(WPARAM(c));
  for (char c : std::string("ZXCVBNM")) letters_z.push_back(WPARAM(c));
  // Takes its vector by value, so the letter list passed in stays unchanged.
  auto with = [](std::vector<WPARAM> keys, std::initializer_list<WPARAM> more) {
    keys.insert(keys.end(), more);
    return keys;
  };
  const Row rows[] = {
      {{VK_OEM_3, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VK_OEM_MINUS, VK_OEM_PLUS},
       "`1234567890-=", "~!@#$%^&*()_+"},
      {with(letters_q, {VK_OEM_4, VK_OEM_6, VK_OEM_5}), "qwertyuiop[]\\", "QWERTYUIOP{}|"},
      {with(letters_a, {VK_OEM_1, VK_OEM_7}), "asdfghjkl;'", "ASDFGHJKL:\""},
      {with(letters_z, {VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2}), "zxcvbnm,./", "ZXCVBNM<>?"},
      {{VK_SPACE}, " ", " "},
      // The keypad types the same with Shift (Num Lock on).
      {{VK_NUMPAD0, VK_NUMPAD0 + 1, VK_NUMPAD0 + 2, VK_NUMPAD0 + 3, VK_NUMPAD0 + 4,
        VK_NUMPAD0 + 5, VK_NUMPAD0 + 6, VK_NUMPAD0 + 7, VK_NUMPAD0 + 8, VK_NUMPAD9, VK_MULTIPLY,
        VK_ADD, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE},
       "0123456789*+-./", "0123456789*+-./"},
  };
  std::string typed;
  handler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_CHAR) typed += static_cast<char>(wp);
    return false;
  };
  std::string all;
  for (const Row& row : rows) {
    for (bool shift : {false, true}) {
      typed.clear();
      if (shift) plat_inject_key(VK_SHIFT, true);
      for (WPARAM k : row.keys) {
        plat_inject_key(k, true);
        plat_inject_key(k, false);
      }
      if (shift) plat_inject_key(VK_SHIFT, false);
      // Delivers the characters of this pass before they are compared; until then typed is empty.
      pump();
      const std::string want = shift ? row.shifted : row.plain;
      EXPECT_EQ(typed, want);
      // Collects the expected text, which the check above ties to what was really typed.
      all += want;
    }
  }
  // From the space to the tilde, 0x7E, which are the 95 printable ASCII characters.
  for (int c = 0x20; c < 0x7F; ++c)
    EXPECT_NE(all.find(static_cast<char>(c)), std::string::npos) << "no key types " << char(c);
  // Ctrl with a punctuation key makes no character.
  typed.clear();
  plat_inject_key(VK_CONTROL, true);
  plat_inject_key(VK_OEM_2, true);
  plat_inject_key(VK_OEM_2, false);
  plat_inject_key(VK_CONTROL, false);
  pump();
  EXPECT_EQ(typed, "");
}

TEST_F(Input, AltF4ClosesAndAcceleratorsNeedTheirModifiers) {
  HWND w = top(0, 0, 100, 100);
  ShowWindow(w, SW_SHOW);
  pump();
  std::vector<WPARAM> commands;
  handler() = [&commands](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_COMMAND) commands.push_back(LOWORD(wp));
    return false;
  };
  // The first two entries match the key and the state of Ctrl. The third has no FVIRTKEY and
  // matches the character x, so it can fire only on the WM_CHAR that TranslateMessage makes from
  // the X key.
  const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'S', 201}, {FVIRTKEY, 'S', 202}, {0, 'x', 203}};
  HACCEL accel = CreateAcceleratorTable(table, 3);
  plat_inject_key('S', true);
  plat_inject_key('S', false);
  plat_inject_key(VK_CONTROL, true);
  plat_inject_key('S', true);
  plat_inject_key('S', false);
  plat_inject_key(VK_CONTROL, false);
  plat_inject_key('X', true);
  plat_inject_key('X', false);
  pump(accel, w);
  // Plain S skips the Ctrl entry and gives 202. Ctrl+S gives 201 alone, because an entry without
  // FCONTROL does not match while Ctrl is held.
  EXPECT_EQ(commands, (std::vector<WPARAM>{202, 201, 203}));
  DestroyAcceleratorTable(accel);
  // Alt has to be down first, so that F4 arrives as a system key, which the default procedure
  // turns into closing the window.
  plat_inject_key(VK_MENU, true);
  plat_inject_key(VK_F4, true);
  pump();
  // Released only after the window is gone, so that no key stays down for what follows.
  plat_inject_key(VK_F4, false);
  plat_inject_key(VK_MENU, false);
  pump();
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace
