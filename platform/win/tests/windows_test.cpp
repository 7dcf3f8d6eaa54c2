// Classes and windows: handles, the tree and z-order, destruction during dispatch,
// properties, subclassing, the CBT hook, states and placement, and the process facts.

#include <cstring>
#include <string>

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

// Creates windows through the fixture's helpers or CreateWindowEx, then checks what the window
// calls report about them. Tests that watch or answer messages install a lambda in handler(): true
// takes the message with *r as its result, false leaves it to the usual handling. SubclassProc and
// CbtHook are plain functions that cannot capture, so they reach test state through
// g_windows_old_proc and g_hook_log, which the tests set for them.
class Windows : public WinTest {};

TEST_F(Windows, ClassesRegisterOnceAndStayWhileInUse) {
  WNDCLASS wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "testplain";  // names compare without case
  // A name differing only in case is the same class, so this registration is refused with 0. The
  // same wc is then renamed and used for a class that is new.
  EXPECT_EQ(RegisterClass(&wc), 0);
  wc.lpszClassName = "Scratch";
  wc.style = CS_DBLCLKS;
  wc.cbWndExtra = 8;
  ASSERT_NE(RegisterClass(&wc), 0);
  WNDCLASS info;
  ASSERT_TRUE(GetClassInfo(nullptr, "SCRATCH", &info));
  EXPECT_EQ(info.lpfnWndProc, TestProc);
  EXPECT_EQ(info.style, CS_DBLCLKS);
  EXPECT_EQ(info.cbWndExtra, 8);
  EXPECT_STREQ(info.lpszClassName, "Scratch");
  EXPECT_TRUE(GetClassInfo(nullptr, "Button", &info));  // the system's classes too
  HWND w = make("SCRATCH", WS_POPUP, 0, 0, 10, 10);
  ASSERT_NE(w, nullptr);
  // A class cannot go while a window of it exists; the same call succeeds once DestroyWindow has
  // run, and the name then creates nothing.
  EXPECT_FALSE(UnregisterClass("Scratch", nullptr));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClass("Scratch", nullptr));
  EXPECT_FALSE(GetClassInfo(nullptr, "Scratch", &info));
  EXPECT_EQ(make("Scratch", WS_POPUP, 0, 0, 10, 10), nullptr);
  char name[32];
  HWND p = make(kPlainClass, WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(GetClassName(p, name, sizeof name), 9);
  EXPECT_STREQ(name, kPlainClass);
}

TEST_F(Windows, HandlesAreSmallAndChildrenNeedAParent) {
  HWND a = top(0, 0, 100, 100);
  HWND b = child(a, 0, 0, 10, 10, 42);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // HWND_TOP is 0 and HWND_BOTTOM is 1, so handles begin at 2; the upper bound keeps them within
  // 16 bits.
  for (HWND h : {a, b}) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(h);
    EXPECT_GT(v, 1u);  // never an insert-after value
    EXPECT_LT(v, 65536u);
  }
  EXPECT_EQ(GetDlgCtrlID(b), 42);
  EXPECT_EQ(GetParent(b), a);
  EXPECT_EQ(make(kPlainClass, WS_CHILD, 0, 0, 1, 1, nullptr), nullptr);
  EXPECT_EQ(make(kPlainClass, WS_CHILD, 0, 0, 1, 1, reinterpret_cast<HWND>(60000)), nullptr);
}

TEST_F(Windows, ChildrenKeepCreationOrderAndTopmostStaysInFront) {
  HWND parent = top(0, 0, 200, 200);
  HWND c1 = child(parent, 0, 0, 10, 10, 1);
  HWND c2 = child(parent, 0, 0, 10, 10, 2);
  HWND c3 = child(parent, 0, 0, 10, 10, 3);
  // GW_CHILD gives the front sibling and GW_HWNDNEXT the one behind it. New children join at the
  // back, so creation order reads front to back.
  EXPECT_EQ(GetWindow(parent, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c3);
  EXPECT_EQ(GetWindow(c3, GW_HWNDNEXT), nullptr);
  // SWP_NOMOVE and SWP_NOSIZE make the four zeros count for nothing, so only the order changes:
  // c3, c1, c2 here, then c1, c2, c3 again after HWND_BOTTOM.
  SetWindowPos(c3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), c3);
  SetWindowPos(c3, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c3);

  HWND pin = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, WS_EX_TOPMOST);
  HWND plain = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  EXPECT_EQ(GetWindow(plain, GW_HWNDPREV), pin);  // the newer plain window stays behind
  BringWindowToTop(plain);
  EXPECT_EQ(GetWindow(plain, GW_HWNDPREV), pin);
  // Losing topmost leaves pin among the plain windows; plain then enters the topmost group and
  // must stand in front of it.
  SetWindowPos(pin, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(plain, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(pin, GW_HWNDPREV), plain);
  POINT p{10, 10};
  EXPECT_EQ(WindowFromPoint(p), plain);
}

TEST_F(Windows, ClientAreaIsExactlyTheAskedRegion) {
  // A frame and caption laid around a region, as the forms library's windows are made.
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  // The client should start at (100, 100) and measure 200 x 100. Sideways the window adds one
  // frame on each side; above, it adds the frame plus caption - 1, since SM_CYCAPTION counts one
  // row more than the caption takes here. The top, 100 - frame + 1 - caption, plus frame + caption
  // - 1 gives 100.
  HWND w = make(kPlainClass, WS_POPUP | WS_THICKFRAME | WS_CAPTION, 100 - frame,
                100 - frame + 1 - caption, 200 + 2 * frame, 100 + 2 * frame + caption - 1);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(origin.x, 100);
  EXPECT_EQ(origin.y, 100);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  RECT adjusted{100, 100, 300, 200};
  AdjustWindowRectEx(&adjusted, WS_THICKFRAME | WS_CAPTION, 0, 0);
  RECT outer;
  GetWindowRect(w, &outer);
  EXPECT_EQ(adjusted.left, outer.left);
  EXPECT_EQ(adjusted.top, outer.top);
  EXPECT_EQ(adjusted.right, outer.right);
  EXPECT_EQ(adjusted.bottom, outer.bottom);
  // A program that moves the client top down (small captions) gets what it asked.
  handler() = [](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
    if (m != WM_NCCALCSIZE) return false;
    // A nonzero wParam means lParam points to NCCALCSIZE_PARAMS, whose rgrc[0] is the proposed
    // window rectangle; zero means it points to a bare RECT. Either way the rectangle is changed
    // in place to become the client area.
    RECT* rect = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
    rect->top += 11;
    *r = 0;
    return true;
  };
  // There are no frame styles, so only the handler moves the client: 89 + 11 = 100.
  HWND small = make(kPlainClass, WS_POPUP, 0, 89, 50, 61);
  POINT o{0, 0};
  ClientToScreen(small, &o);
  EXPECT_EQ(o.y, 100);
}

TEST_F(Windows, DestroyedDuringItsOwnDispatchIsFreedAfterwards) {
  HWND w = top(0, 0, 100, 100);
  int after = -1;
  LONG_PTR style_after = -1;
  handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER + 5) return false;
    // Destroys the window while its own procedure is still running: the handle must be dead at
    // once, yet the call in progress has to finish and deliver its 7 to the sender.
    DestroyWindow(h);
    after = IsWindow(h);
    style_after = GetWindowLong(h, GWL_STYLE);  // a dead handle reads as nothing
    SendMessage(h, WM_USER + 6, 0, 0);          // and takes no messages
    *r = 7;
    return true;
  };
  EXPECT_EQ(SendMessage(w, WM_USER + 5, 0, 0), 7);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(style_after, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Windows, HandleNotReusedWhileAMessageForItWaits) {
  HWND w = make(kPlainClass, WS_POPUP, 0, 0, 1, 1);
  ASSERT_TRUE(PostMessage(w, WM_USER, 0, 0));
  DestroyWindow(w);
  // More creations than there are handles: none may take the waiting handle.
  bool reused = false;
  // 70000 turns exceed the 65535 values a handle may take, enough for the numbering to come round
  // to w if the queued message did not hold it back.
  for (int i = 0; i < 70000 && !reused; ++i) {
    HWND other = CreateWindowEx(0, kPlainClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    reused = other == w;
    DestroyWindow(other);
  }
  EXPECT_FALSE(reused);
  MSG msg;
  // Taking the message out of the queue ends the hold; the second loop must then meet w again.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(DispatchMessage(&msg), 0);  // a message for a dead window goes nowhere
  for (int i = 0; i < 70000 && !reused; ++i) {
    HWND other = CreateWindowEx(0, kPlainClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    reused = other == w;
    DestroyWindow(other);
  }
  EXPECT_TRUE(reused);
}

TEST_F(Windows, PropertiesIgnoreCase) {
  HWND w = top(0, 0, 10, 10);
  int size = 11, flag = 1;
  EXPECT_TRUE(SetProp(w, "ibSize", &size));
  EXPECT_TRUE(SetProp(w, "ibFlag", &flag));
  EXPECT_EQ(GetProp(w, "IBSIZE"), &size);
  EXPECT_EQ(RemoveProp(w, "ibflag"), &flag);
  EXPECT_EQ(GetProp(w, "ibFlag"), nullptr);
  EXPECT_EQ(GetProp(w, nullptr), nullptr);
}

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// The procedure SetWindowLong returned when SubclassProc went in. SubclassProc forwards through
// it, so it has to stay set for as long as the subclass is installed.
WNDPROC g_windows_old_proc = nullptr;

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Adding 100 to the old procedure's answer shows that both ran: 5 becomes 105.
  if (message == WM_USER + 1) return 100 + CallWindowProc(g_windows_old_proc, hwnd, message, wparam, lparam);
  return CallWindowProc(g_windows_old_proc, hwnd, message, wparam, lparam);
}

TEST_F(Windows, SubclassingChainsToTheOldProcedure) {
  HWND w = top(0, 0, 10, 10);
  handler() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER + 1) return false;
    *r = 5;
    return true;
  };
  g_windows_old_proc = reinterpret_cast<WNDPROC>(SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_windows_old_proc, TestProc);
  PlatWinTrace trace;
  trace.name(w, "w");
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 105);
  // One delivery: chaining is the program's own call, not a second message.
  EXPECT_EQ(trace.lines(), std::vector<std::string>{"w WM_USER+1 0 0"});
  SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_windows_old_proc));
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 5);
}

// Collects hook calls and messages in one list so that their order can be compared.
struct HookLog {
  std::vector<std::string> events;
  HHOOK hook = nullptr;
};
// Points at a log on the test's stack, so the hook must be removed before that test returns.
HookLog* g_hook_log = nullptr;

LRESULT CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    const CBT_CREATEWND* cbt = reinterpret_cast<const CBT_CREATEWND*>(lparam);
    g_hook_log->events.push_back(std::string("hook ") + cbt->lpcs->lpszName);
    // A nonzero answer to HCBT_CREATEWND refuses the window, which then gets no WM_NCCREATE. The
    // name is read as a C string here, so windows created under this hook need one.
    if (std::strcmp(cbt->lpcs->lpszName, "refused") == 0) return 1;
    cbt->lpcs->cx = 77;  // the hook may change what is created
  }
  return CallNextHookEx(g_hook_log->hook, code, wparam, lparam);
}

TEST_F(Windows, CbtHookRunsBeforeNcCreateAndMayRefuse) {
  HookLog log;
  g_hook_log = &log;
  log.hook = SetWindowsHookEx(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  handler() = [&log](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_NCCREATE) log.events.push_back("WM_NCCREATE");
    return false;
  };
  HWND w = CreateWindowEx(0, kPlainClass, "made", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  windows_.push_back(w);
  HWND refused = CreateWindowEx(0, kPlainClass, "refused", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(UnhookWindowsHookEx(log.hook));
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(log.events, (std::vector<std::string>{"hook made", "WM_NCCREATE", "hook refused"}));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 77);
  char text[16];
  EXPECT_EQ(GetWindowText(w, text, sizeof text), 4);
  EXPECT_STREQ(text, "made");
}

TEST_F(Windows, CreateAnsweringMinusOneGivesNoWindow) {
  std::vector<UINT> seen;
  handler() = [&seen](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    seen.push_back(m);
    // Answering WM_CREATE with -1 abandons a window that already exists, which is why the list
    // goes on to WM_DESTROY and WM_NCDESTROY. WS_VISIBLE brings no show messages.
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_EQ(make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(Windows, IconicAlreadyInsideWindowPosChanging) {
  HWND w = top(10, 20, 300, 200);
  ShowWindow(w, SW_SHOW);
  int iconic_inside = -1;
  handler() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    // Keeps the answer from the first WM_WINDOWPOSCHANGING only; -1 would mean that none arrived.
    if (m == WM_WINDOWPOSCHANGING && iconic_inside < 0) iconic_inside = IsIconic(h);
    return false;
  };
  ShowWindow(w, SW_SHOWMINNOACTIVE);
  EXPECT_EQ(iconic_inside, 1);
  EXPECT_TRUE(IsIconic(w));
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 0);
  WINDOWPLACEMENT wp;
  ASSERT_TRUE(GetWindowPlacement(w, &wp));
  // The placement reports the state, not the command used: SW_SHOWMINNOACTIVE reads back as
  // SW_SHOWMINIMIZED. The normal rectangle is kept meanwhile, with bottom 20 + 200 = 220.
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(wp.rcNormalPosition.left, 10);
  EXPECT_EQ(wp.rcNormalPosition.bottom, 220);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_FALSE(IsIconic(w));
  // Restoring from maximised goes back to the first rectangle, 10 to 310, not to the minimised
  // state that came between.
  ShowWindow(w, SW_RESTORE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 310);
}

TEST_F(Windows, PlacementSetsTheRestoredRectangleAndState) {
  HWND w = top(0, 0, 100, 100);
  WINDOWPLACEMENT wp;
  wp.flags = 1;  // the minimised position too
  wp.showCmd = SW_SHOWMINNOACTIVE;
  wp.ptMinPosition = POINT{5, 600};
  wp.rcNormalPosition = RECT{50, 60, 250, 160};
  ASSERT_TRUE(SetWindowPlacement(w, &wp));
  EXPECT_TRUE(IsIconic(w));
  RECT r;
  // While minimised, the window rectangle sits at ptMinPosition; rcNormalPosition shows only after
  // the restore.
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 600);
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.bottom, 160);
}

TEST_F(Windows, ActivationAndFocusFollowShowAndDestroy) {
  HWND a = top(0, 0, 100, 100);
  HWND b = top(200, 0, 100, 100);
  ShowWindow(a, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  ShowWindow(b, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), a);
  HWND edit = child(b, 0, 0, 10, 10);
  SetFocus(edit);  // focus in an inactive window activates it
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), edit);
  // Disabling the window that has the focus takes it away without passing it on.
  EnableWindow(edit, 0);
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(b);
  EXPECT_EQ(GetActiveWindow(), a);  // the next window takes over
}

TEST_F(Windows, ProcessFacts) {
  char path[4096];
  const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::string(path).find("platform_win_tests"), std::string::npos);
  char small[4];
  // A buffer too small gets a cut but terminated path: three characters and the zero. The return
  // value equals the buffer size, which is how a caller can tell.
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 4u);
  EXPECT_EQ(std::strlen(small), 3u);
  const std::string line = GetCommandLine();
  // The first word is the program as it was started (a path that need not be absolute).
  const std::string first = line.substr(0, line.find(' '));
  EXPECT_EQ(first.substr(first.size() - 18), "platform_win_tests") << line;
  EXPECT_NE(GetModuleHandle(nullptr), nullptr);
  const DWORD version = GetVersion();
  // A clear top bit marks the NT family. In the low word the major version is the low byte and the
  // minor the high byte, so the next comparison weighs the minor number first.
  EXPECT_EQ(version & 0x80000000u, 0u);
  EXPECT_GT(version & 0xFFFF, 777u);  // small captions show their text
}

TEST_F(Windows, StyleChangesAreAnnouncedAndMayBeAltered) {
  HWND w = make(kPlainClass, WS_POPUP, 0, 0, 50, 50);
  std::vector<std::string> heard;
  handler() = [&heard](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT*) {
    auto* change = reinterpret_cast<STYLESTRUCT*>(lp);
    if (m == WM_STYLECHANGING) {
      heard.push_back("changing " + std::to_string(static_cast<int>(wp)));
      // The edit goes into the structure the message carries and so changes what gets stored:
      // WS_DISABLED is missing from the style read back below.
      change->styleNew &= ~WS_DISABLED;  // this window refuses to be disabled
    } else if (m == WM_STYLECHANGED) {
      heard.push_back("changed " + std::to_string(static_cast<int>(wp)) + " " +
                      std::to_string(change->styleNew == (WS_POPUP | WS_BORDER)));
    }
    return false;
  };
  // Returns the style from before the change. The index passed here arrives as wp in the handler:
  // -16 for GWL_STYLE, -20 for GWL_EXSTYLE.
  EXPECT_EQ(SetWindowLong(w, GWL_STYLE, WS_POPUP | WS_BORDER | WS_DISABLED),
            static_cast<LONG_PTR>(WS_POPUP));
  EXPECT_EQ(GetWindowLong(w, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP | WS_BORDER));
  EXPECT_EQ(SetWindowLong(w, GWL_EXSTYLE, WS_EX_TOPMOST), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"changing -16", "changed -16 1", "changing -20",
                                             "changed -20 0"}));
}

}  // namespace
