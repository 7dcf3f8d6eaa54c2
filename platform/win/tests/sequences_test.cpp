// The message sequences programs rely on, each compared line by line with the order the
// window system must keep. A line is "<window> <message> [arguments]", indented two
// blanks per level of nesting inside another window procedure call.

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;
using Lines = std::vector<std::string>;

class Sequences : public WinTest {
 public:
  // The scenarios make their windows through these.
  using WinTest::child;
  using WinTest::make;
  using WinTest::top;
  // Windows get names in the trace as the scenario makes them.
  HWND named(HWND hwnd, const char* name) {
    // A name is given after the window exists, yet the expected lists call it by that name from
    // its first creation message; the trace therefore has to apply names to lines it already
    // holds.
    trace_->name(hwnd, name);
    return hwnd;
  }

 protected:
  void SetUp() override {
    WinTest::SetUp();
    trace_ = std::make_unique<PlatWinTrace>();
  }
  void TearDown() override {
    trace_.reset();
    WinTest::TearDown();
  }
  std::unique_ptr<PlatWinTrace> trace_;
};

HHOOK g_sequences_hook = nullptr;
LRESULT SequencesPassingHook(int code, WPARAM wparam, LPARAM lparam) {
  // Only passes the call on. It is there to be installed, since the creation scenarios expect a
  // line for the hook call.
  return CallNextHookEx(g_sequences_hook, code, wparam, lparam);
}

struct Scenario {
  const char* name;
  // Sets the scene and clears the trace where the compared part begins.
  std::function<void(Sequences*, PlatWinTrace*)> run;
  Lines expected;
};

// Returns its argument unchanged, so R(s)->top(...) is the same call as s->top(...).
Sequences* R(Sequences* s) { return s; }

const Scenario kScenarios[] = {
    {"1 create: hook, creation, each ancestor hears of a child, then the show of WS_VISIBLE",
     [](Sequences* s, PlatWinTrace* t) {
       g_sequences_hook = SetWindowsHookEx(WH_CBT, SequencesPassingHook, nullptr, 0);
       HWND main = R(s)->named(R(s)->top(0, 0, 400, 300), "main");
       HWND panel = R(s)->named(R(s)->child(main, 0, 0, 100, 100, 1), "panel");
       t->clear();
       // The button is a grandchild of main, which makes the climb of WM_PARENTNOTIFY visible:
       // panel hears first, then main.
       R(s)->named(R(s)->child(panel, 0, 0, 10, 10, 2), "button");
       UnhookWindowsHookEx(g_sequences_hook);
       R(s)->named(main, "main");
     },
     {"button hook HCBT_CREATEWND", "button WM_NCCREATE", "button WM_NCCALCSIZE 0",
      "button WM_CREATE", "panel WM_PARENTNOTIFY WM_CREATE", "main WM_PARENTNOTIFY WM_CREATE",
      "button WM_SHOWWINDOW 1", "button WM_WINDOWPOSCHANGING", "button WM_WINDOWPOSCHANGED",
      "button WM_MOVE", "button WM_SIZE SIZE_RESTORED"}},

    {"1 create: a framed top-level window",
     [](Sequences* s, PlatWinTrace* t) {
       g_sequences_hook = SetWindowsHookEx(WH_CBT, SequencesPassingHook, nullptr, 0);
       t->clear();
       // The expected list has no WM_SHOWWINDOW because this window is created hidden; the later
       // scenarios call ShowWindow themselves.
       R(s)->named(R(s)->top(0, 0, 400, 300), "main");
       UnhookWindowsHookEx(g_sequences_hook);
     },
     {"main hook HCBT_CREATEWND", "main WM_GETMINMAXINFO", "main WM_NCCREATE",
      "main WM_NCCALCSIZE 0", "main WM_CREATE"}},

    {"3 show and activate, taking over from the active window",
     [](Sequences* s, PlatWinTrace* t) {
       HWND old = R(s)->named(R(s)->top(0, 0, 100, 100), "old");
       HWND main = R(s)->named(R(s)->top(200, 0, 100, 100), "main");
       ShowWindow(old, SW_SHOW);
       t->clear();
       // old is active at this point, so it must hear of its loss before main hears of its gain.
       // WM_SETFOCUS is nested because the default handling of WM_ACTIVATE sets the focus, and it
       // names no previous window since old has already given the focus up.
       ShowWindow(main, SW_SHOW);
     },
     {"main WM_SHOWWINDOW 1", "main WM_WINDOWPOSCHANGING", "old WM_NCACTIVATE 0",
      "old WM_ACTIVATE WA_INACTIVE", "old WM_KILLFOCUS main", "main WM_QUERYNEWPALETTE",
      "main WM_NCACTIVATE 1", "main WM_ACTIVATE WA_ACTIVE", "  main WM_SETFOCUS 0",
      "main WM_WINDOWPOSCHANGED", "main WM_MOVE", "main WM_SIZE SIZE_RESTORED"}},

    {"4 minimise, maximise and restore",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 100, 100), "main");
       ShowWindow(main, SW_SHOW);
       t->clear();
       // The same six messages come for each of the three calls, and only the WM_SIZE argument
       // tells them apart. WM_MOVE and WM_SIZE are one level deeper because the default handling
       // of WM_WINDOWPOSCHANGED sends them.
       ShowWindow(main, SW_SHOWMINNOACTIVE);
       ShowWindow(main, SW_SHOWMAXIMIZED);
       ShowWindow(main, SW_RESTORE);
     },
     {"main WM_GETMINMAXINFO", "main WM_WINDOWPOSCHANGING", "main WM_NCCALCSIZE 1",
      "main WM_WINDOWPOSCHANGED", "  main WM_MOVE", "  main WM_SIZE SIZE_MINIMIZED",
      "main WM_GETMINMAXINFO", "main WM_WINDOWPOSCHANGING", "main WM_NCCALCSIZE 1",
      "main WM_WINDOWPOSCHANGED", "  main WM_MOVE", "  main WM_SIZE SIZE_MAXIMIZED",
      "main WM_GETMINMAXINFO", "main WM_WINDOWPOSCHANGING", "main WM_NCCALCSIZE 1",
      "main WM_WINDOWPOSCHANGED", "  main WM_MOVE", "  main WM_SIZE SIZE_RESTORED"}},

    {"4 the minimise box of a caption",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 100), "main");
       ShowWindow(main, SW_SHOWNA);
       t->clear();
       // The press is sent straight to the window, without the mouse. Default handling turns it
       // into a system command, and carrying that out sends the size messages, so each stage adds
       // a level of nesting.
       SendMessage(main, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTREDUCE), 0);
     },
     {"main WM_NCLBUTTONDOWN HTREDUCE", "  main WM_SYSCOMMAND SC_MINIMIZE",
      "    main WM_GETMINMAXINFO", "    main WM_WINDOWPOSCHANGING", "    main WM_NCCALCSIZE 1",
      "    main WM_WINDOWPOSCHANGED", "      main WM_MOVE", "      main WM_SIZE SIZE_MINIMIZED"}},

    {"4 a drag of the caption is bracketed",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 100), "main");
       ShowWindow(main, SW_SHOW);
       pump();
       for (UINT m : {WM_NCHITTEST, WM_SETCURSOR, WM_NCMOUSEMOVE}) t->ignore(m);
       // The whole drag has to be queued before the pump: a press on the caption starts a move
       // loop that runs inside that one dispatch and ends with the release. The single move from
       // 100, 10 to 110, 20 gives the single WM_MOVING.
       plat_inject_mouse_move(100, 10);
       plat_inject_button(PLAT_BUTTON_LEFT, true);
       plat_inject_mouse_move(110, 20);
       plat_inject_button(PLAT_BUTTON_LEFT, false);
       t->clear();
       pump();
     },
     {"main WM_NCLBUTTONDOWN HTCAPTION", "  main WM_SYSCOMMAND SC_MOVE",
      "    main WM_ENTERSIZEMOVE", "    main WM_MOVING", "    main WM_WINDOWPOSCHANGING", "    main WM_WINDOWPOSCHANGED",
      "      main WM_MOVE", "    main WM_CAPTURECHANGED", "    main WM_EXITSIZEMOVE"}},

    {"5 paint: frame, background and client after other messages",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->top(0, 0, 200, 200);
       ShowWindow(main, SW_SHOW);
       pump();
       // Made without WS_VISIBLE, so its show messages come from the ShowWindow below and are
       // cleared; the pending first paint is not, since nothing pumps before the list starts.
       HWND view = R(s)->named(R(s)->make(kPlainClass, WS_CHILD, 0, 0, 50, 50, main, 0, 3), "view");
       ShowWindow(view, SW_SHOW);
       t->clear();
       // Posted after the window became due for painting, yet delivered first, because WM_PAINT is
       // produced only when no other message waits.
       PostMessage(view, WM_USER + 1, 0, 0);
       pump();
       // The third argument of 0 leaves the background alone, so this paint has no WM_ERASEBKGND;
       // UpdateWindow sends it at once instead of waiting for the pump. The next call passes 1 and
       // its paint erases.
       InvalidateRect(view, nullptr, 0);
       UpdateWindow(view);
       InvalidateRect(view, nullptr, 1);
       pump();
     },
     {"view WM_USER+1 0 0", "view WM_PAINT", "  view WM_NCPAINT", "  view WM_ERASEBKGND",
      "view WM_PAINT", "view WM_PAINT", "  view WM_ERASEBKGND"}},

    {"6 mouse: move, then a click that activates",
     [](Sequences* s, PlatWinTrace* t) {
       HWND other = R(s)->named(R(s)->top(500, 0, 100, 100), "other");
       HWND main = R(s)->named(R(s)->make(kPlainClass, WS_POPUP, 0, 0, 200, 200), "main");
       HWND pane = R(s)->named(R(s)->child(main, 10, 10, 50, 50), "pane");
       ShowWindow(main, SW_SHOW);
       ShowWindow(other, SW_SHOW);
       pump();
       (void)pane;
       t->ignore(WM_CAPTURECHANGED);
       t->clear();
       // The pane starts at 10, 10 in a frameless window at 0, 0, so the screen point 20, 30 is
       // 10, 20 in the pane's coordinates.
       plat_inject_mouse_move(20, 30);
       pump();
       plat_inject_button(PLAT_BUTTON_LEFT, true);
       pump();
     },
     {"pane WM_NCHITTEST", "pane WM_SETCURSOR pane HTCLIENT WM_MOUSEMOVE",
      "  main WM_SETCURSOR pane HTCLIENT WM_MOUSEMOVE", "pane WM_MOUSEMOVE 10,20",
      "pane WM_NCHITTEST", "pane WM_MOUSEACTIVATE", "  main WM_MOUSEACTIVATE",
      "other WM_NCACTIVATE 0", "other WM_ACTIVATE WA_INACTIVE", "other WM_KILLFOCUS main",
      "main WM_QUERYNEWPALETTE", "main WM_NCACTIVATE 1", "main WM_ACTIVATE WA_CLICKACTIVE",
      "  main WM_SETFOCUS 0", "pane WM_SETCURSOR pane HTCLIENT WM_LBUTTONDOWN",
      "  main WM_SETCURSOR pane HTCLIENT WM_LBUTTONDOWN", "main WM_PARENTNOTIFY WM_LBUTTONDOWN",
      "pane WM_LBUTTONDOWN 10,20"}},

    {"7 keys: a character between down and up; an accelerator instead of the key",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 200), "main");
       ShowWindow(main, SW_SHOW);
       pump();
       t->clear();
       ACCEL help{FVIRTKEY, static_cast<WORD>(VK_F1), 111};
       HACCEL table = CreateAcceleratorTable(&help, 1);
       // Without Shift the key code for Q yields the character 'q'. The accelerator replaces only
       // the press of F1, so its WM_KEYUP still reaches the window.
       plat_inject_key('Q', true);
       plat_inject_key('Q', false);
       plat_inject_key(VK_F1, true);
       plat_inject_key(VK_F1, false);
       pump(table, main);
       DestroyAcceleratorTable(table);
     },
     {"main WM_KEYDOWN 0x51", "main WM_CHAR 'q'", "main WM_KEYUP 0x51", "main WM_COMMAND 111 1",
      "main WM_KEYUP 0x70"}},

    {"7 Alt+Space opens the system menu; its letter posts the system command",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 200), "main");
       ShowWindow(main, SW_SHOW);
       pump();
       // Minimising the window at the end brings a run of size, activation and paint messages; the
       // scenarios above cover their order, so here they are left out.
       for (UINT m : {WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_NCCALCSIZE,
                      WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE, WM_NCACTIVATE, WM_ACTIVATE,
                      WM_KILLFOCUS, WM_PAINT, WM_NCPAINT, WM_ERASEBKGND})
         t->ignore(m);
       t->clear();
       plat_inject_key(VK_MENU, true);
       plat_inject_key(VK_SPACE, true);
       plat_inject_key(VK_SPACE, false);
       plat_inject_key(VK_MENU, false);
       // Alt is already up when N goes down, and the menu loop takes the press as the letter of
       // its item. The loop ends first, then WM_SYSCOMMAND arrives without nesting because it was
       // posted; N's release comes after the loop and reaches the window.
       plat_inject_key('N', true);
       plat_inject_key('N', false);
       pump();
     },
     {"main WM_SYSKEYDOWN 0x12", "main WM_SYSKEYDOWN 0x20", "main WM_SYSCHAR 32",
      "  main WM_SYSCOMMAND SC_KEYMENU", "    main WM_ENTERMENULOOP 0", "    main WM_INITMENU",
      "    main WM_INITMENUPOPUP 0 1", "    main WM_MENUSELECT 61472 0x2080",
      "    main WM_MENUSELECT closed", "    main WM_EXITMENULOOP 0",
      "main WM_SYSCOMMAND SC_MINIMIZE", "main WM_KEYUP 0x4E"}},

    {"7 Alt alone, Right, Down and Enter on the menu bar",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 300, 200), "main");
       HMENU bar = CreateMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu();
       AppendMenu(file, MF_STRING, 101, "&Open");
       AppendMenu(edit, MF_STRING | MF_GRAYED, 201, "&Undo");
       AppendMenu(edit, MF_STRING, 202, "&Copy");
       AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
       AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(edit), "&Edit");
       SetMenu(main, bar);
       ShowWindow(main, SW_SHOW);
       pump();
       t->clear();
       // Releasing Alt opens the loop on File, Right goes to Edit, Down opens its list at the grey
       // Undo. Enter does nothing there, so the second Down moves to Copy and the second Enter
       // picks it, giving command 202. That Enter's release comes after the loop has ended and so
       // reaches the window.
       for (WPARAM k : {VK_MENU, VK_RIGHT, VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN}) {
         plat_inject_key(k, true);
         plat_inject_key(k, false);
       }
       pump();
     },
     {"main WM_SYSKEYDOWN 0x12", "main WM_SYSKEYUP 0x12", "  main WM_SYSCOMMAND SC_KEYMENU",
      "    main WM_ENTERMENULOOP 0", "    main WM_INITMENU", "    main WM_MENUSELECT 0 0x0090",
      "    main WM_MENUSELECT 1 0x0090", "    main WM_INITMENUPOPUP 1 0",
      "    main WM_MENUSELECT 201 0x0081", "    main WM_MENUSELECT 202 0x0080",
      "    main WM_MENUSELECT closed", "    main WM_EXITMENULOOP 0", "main WM_COMMAND 202 0",
      // The closed pop-up's window uncovered part of the client area.
      "main WM_KEYUP 0x0D", "main WM_PAINT", "  main WM_ERASEBKGND"}},

    {"4 a click on the menu bar, then on an item; the loop ends before the command",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 300, 200), "main");
       HMENU bar = CreateMenu(), file = CreatePopupMenu();
       AppendMenu(file, MF_STRING, 101, "&Open");
       AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
       SetMenu(main, bar);
       ShowWindow(main, SW_SHOW);
       pump();
       for (UINT m : {WM_NCHITTEST, WM_SETCURSOR, WM_NCMOUSEMOVE, WM_MOUSEMOVE}) t->ignore(m);
       POINT client;
       ClientToScreen(main, &client);
       const int row = GetSystemMetrics(SM_CYMENU);
       t->clear();
       // The menu bar lies directly above the client area, so half a row up from the client's top
       // hits File and half a row down hits the first item of the opened list.
       plat_inject_mouse_move(20, client.y - row / 2);
       plat_inject_button(PLAT_BUTTON_LEFT, true);
       plat_inject_button(PLAT_BUTTON_LEFT, false);
       // The menu loop runs inside the handling of the first press, so the rest of the input must
       // be waiting already.
       plat_inject_mouse_move(20, client.y + row / 2);
       plat_inject_button(PLAT_BUTTON_LEFT, true);
       plat_inject_button(PLAT_BUTTON_LEFT, false);
       pump();
     },
     {"main WM_NCLBUTTONDOWN HTMENU", "  main WM_SYSCOMMAND SC_MOUSEMENU",
      "    main WM_ENTERMENULOOP 0", "    main WM_INITMENU", "    main WM_MENUSELECT 0 0x0090",
      "    main WM_INITMENUPOPUP 0 0", "    main WM_MENUSELECT 101 0x0080",
      "    main WM_MENUSELECT closed", "    main WM_EXITMENULOOP 0", "main WM_COMMAND 101 0",
      "main WM_PAINT", "  main WM_ERASEBKGND"}},

    {"7 a tracked pop-up: a grey item sends nothing, Escape ends",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 300, 200), "main");
       ShowWindow(main, SW_SHOW);
       pump();
       HMENU menu = CreatePopupMenu();
       AppendMenu(menu, MF_STRING | MF_GRAYED, 7, "&Grey");
       t->clear();
       // TrackPopupMenu runs its own loop and returns only when the menu closes, so the keys are
       // queued beforehand. Enter on the grey item neither sends a command nor closes the menu;
       // Escape closes it.
       for (WPARAM k : {VK_DOWN, VK_RETURN, VK_ESCAPE}) {
         plat_inject_key(k, true);
         plat_inject_key(k, false);
       }
       TrackPopupMenu(menu, TPM_LEFTBUTTON, 10, 10, 0, main, nullptr);
       pump();
       DestroyMenu(menu);
     },
     {"main WM_ENTERMENULOOP 1", "main WM_INITMENU", "main WM_INITMENUPOPUP 0 0",
      "main WM_MENUSELECT 7 0x0081", "main WM_MENUSELECT closed", "main WM_EXITMENULOOP 1",
      // The pop-up at 10, 10 covered part of the frame too.
      "main WM_KEYUP 0x1B", "main WM_PAINT", "  main WM_NCPAINT", "  main WM_ERASEBKGND"}},

    {"8 focus moves: the old focus hears first",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 200), "main");
       HWND first = R(s)->named(R(s)->child(main, 0, 0, 10, 10, 1), "first");
       HWND second = R(s)->named(R(s)->child(main, 0, 20, 10, 10, 2), "second");
       ShowWindow(main, SW_SHOW);
       SetFocus(first);
       t->clear();
       SetFocus(second);
     },
     {"first WM_KILLFOCUS second", "second WM_SETFOCUS first"}},

    {"9 timers: only when nothing else waits",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 200), "main");
       t->clear();
       SetTimer(main, 5, 100, nullptr);
       // Three periods of 100 pass, yet a single WM_TIMER is expected, because an expired timer is
       // one pending state and not a queue of messages. The message posted later still comes
       // first.
       Sleep(300);
       PostMessage(main, WM_USER + 2, 0, 0);
       pump();
       KillTimer(main, 5);
     },
     {"main WM_USER+2 0 0", "main WM_TIMER 5"}},

    {"10 close: owned pop-ups first, hide and deactivate, destroy down, ncdestroy up",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 200), "main");
       R(s)->named(R(s)->child(main, 0, 0, 10, 10, 1), "pane");
       HWND tool = R(s)->named(R(s)->make(kPlainClass, WS_POPUP, 300, 0, 50, 50, main), "tool");
       ShowWindow(main, SW_SHOW);
       // SW_SHOWNA shows the pop-up without activating it, so main is still the active window and
       // its deactivation appears in the list.
       ShowWindow(tool, SW_SHOWNA);
       pump();
       t->clear();
       // main is the owner of tool, so tool is gone completely before main hides. WM_DESTROY then
       // goes from parent to child, and WM_NCDESTROY from child to parent.
       SendMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
     },
     {"main WM_SYSCOMMAND SC_CLOSE", "  main WM_CLOSE", "    tool WM_WINDOWPOSCHANGING",
      "    tool WM_WINDOWPOSCHANGED", "    tool WM_DESTROY", "    tool WM_NCDESTROY",
      "    main WM_WINDOWPOSCHANGING", "    main WM_WINDOWPOSCHANGED", "    main WM_NCACTIVATE 0",
      "    main WM_ACTIVATE WA_INACTIVE", "    main WM_KILLFOCUS 0", "    main WM_DESTROY",
      "    pane WM_DESTROY", "    pane WM_NCDESTROY", "    main WM_NCDESTROY"}},

    {"10 a child destroyed alone tells its parent first",
     [](Sequences* s, PlatWinTrace* t) {
       HWND main = R(s)->named(R(s)->top(0, 0, 200, 200), "main");
       HWND pane = R(s)->named(R(s)->make(kPlainClass, WS_CHILD, 0, 0, 10, 10, main, 0, 4), "pane");
       t->clear();
       DestroyWindow(pane);
     },
     {"main WM_PARENTNOTIFY WM_DESTROY", "pane WM_DESTROY", "pane WM_NCDESTROY"}},
};

TEST_F(Sequences, MatchTheExpectedOrder) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    scenario.run(this, trace_.get());
    EXPECT_EQ(trace_->lines(), scenario.expected);
    // Each scenario starts from an empty screen.
    for (auto at = windows_.rbegin(); at != windows_.rend(); ++at)
      if (IsWindow(*at)) DestroyWindow(*at);
    // The loop above went from the newest window to the oldest, and its IsWindow test passed over
    // those that the scenario or an owner had already destroyed.
    windows_.clear();
    // Leftover messages are drained here so they cannot show up in the next scenario's list.
    pump();
    // A new trace drops the names and the ignored messages that the scenario had set.
    trace_ = std::make_unique<PlatWinTrace>();
  }
}

}  // namespace
