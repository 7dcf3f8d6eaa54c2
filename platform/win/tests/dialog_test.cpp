// The dialog manager: template bytes (good, truncated, odd), the order of messages while a
// dialog is built, the hook that subclasses a dialog at its first control, the modal
// loop (posts before idle, showing at the first idle, the owner disabled), the keyboard
// interface, dialog units, and message boxes without a display.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/gdi_text.h"
#include "platform/win/listbox.h"
#include "platform/win/resource.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"
#include "platform/win/text.h"

namespace {

using namespace wintest;
using platwin::DialogTemplate;
using platwin::DialogTemplateWriter;
using Lines = std::vector<std::string>;

// Controls of the tests: what they answer to WM_GETDLGCODE is their kind, and a click
// (0x00F5) tells the parent as a button would.
constexpr const char* kPushClass = "DlgTestPush";
constexpr const char* kRadioClass = "DlgTestRadio";
constexpr const char* kLabelClass = "DlgTestLabel";
constexpr const char* kFillClass = "DlgTestFill";
constexpr UINT kClick = 0x00F5, kGetCheck = 0x00F0, kSetCheck = 0x00F1;
constexpr uint32_t kDefPush = 0x1, kAutoRadio = 0x9;

LRESULT notify_click(HWND hwnd) {
  SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), 0),
              reinterpret_cast<LPARAM>(hwnd));
  return 0;
}

LRESULT PushProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETDLGCODE)
    return DLGC_BUTTON | ((GetWindowLongPtr(hwnd, GWL_STYLE) & 0xF) == kDefPush
                              ? DLGC_DEFPUSHBUTTON
                              : DLGC_UNDEFPUSHBUTTON);
  if (message == kClick) return notify_click(hwnd);
  return DefWindowProc(hwnd, message, wparam, lparam);
}

LRESULT RadioProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case kGetCheck:
      return GetWindowLongPtr(hwnd, GWL_USERDATA);
    case kSetCheck:
      SetWindowLongPtr(hwnd, GWL_USERDATA, static_cast<LONG_PTR>(wparam));
      return 0;
    case kClick:
      SetWindowLongPtr(hwnd, GWL_USERDATA, 1);
      return notify_click(hwnd);
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

LRESULT LabelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETDLGCODE) return DLGC_STATIC;
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// Paints its client area in a pure colour chosen by its id.
COLORREF fill_colour(int id) {
  static const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                     RGB(255, 255, 0), RGB(255, 0, 255), RGB(0, 255, 255)};
  return colours[static_cast<size_t>(id) % 6];
}
LRESULT FillProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(fill_colour(GetDlgCtrlID(hwnd)));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

void register_controls() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::pair<const char*, WNDPROC> classes[] = {
      {kPushClass, PushProc}, {kRadioClass, RadioProc}, {kLabelClass, LabelProc},
      {kFillClass, FillProc}};
  for (const auto& c : classes) {
    WNDCLASS wc;
    wc.lpfnWndProc = c.second;
    wc.lpszClassName = c.first;
    RegisterClass(&wc);
  }
}

// The dialog procedure of a test: a steerable handler, else "not handled".
using DlgHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;
DlgHandler& dlg_handler() {
  static DlgHandler h;
  return h;
}
INT_PTR TestDlgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return dlg_handler() ? dlg_handler()(hwnd, message, wparam, lparam) : 0;
}

constexpr uint32_t kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

class Dialogs : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    register_controls();
    dlg_handler() = nullptr;
    plat_message_box_clear_answers();
  }
  void TearDown() override {
    dlg_handler() = nullptr;
    for (HWND d : dialogs_)
      if (IsWindow(d)) DestroyWindow(d);
    plat_message_box_clear_answers();
    WinTest::TearDown();
  }
  HWND modeless(const std::vector<uint8_t>& bytes, HWND owner = nullptr, LPARAM param = 0) {
    HWND d = plat_create_dialog_bytes(nullptr, bytes.data(), bytes.size(), owner, TestDlgProc,
                                      param);
    if (d) dialogs_.push_back(d);
    return d;
  }
  // Runs the thread's messages through the dialog's keyboard interface.
  void pump_dialog(HWND dialog) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      if (!IsDialogMessage(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  void key(HWND dialog, WPARAM vk, bool shift = false) {
    if (shift) plat_inject_key(VK_SHIFT, true);
    plat_inject_key(vk, true);
    plat_inject_key(vk, false);
    if (shift) plat_inject_key(VK_SHIFT, false);
    pump_dialog(dialog);
  }
  std::vector<HWND> dialogs_;
};

std::vector<uint8_t> two_button_template(uint32_t style = kDialogStyle) {
  DialogTemplateWriter w(style, 0, 10, 10, 120, 60, "Two", 8, "MS Sans Serif");
  w.add_item_named(WS_VISIBLE | WS_TABSTOP | kDefPush, 0, 5, 5, 50, 14, IDOK, kPushClass, "OK");
  w.add_item_named(WS_VISIBLE | WS_TABSTOP, 0, 60, 5, 50, 14, IDCANCEL, kPushClass, "Cancel");
  return w.bytes();
}

// ---- Template bytes ------------------------------------------------------------------

TEST(DialogTemplateReader, ReadsEveryFieldInOrder) {
  DialogTemplateWriter w(kDialogStyle | DS_MODALFRAME, 0x20, 1, -2, 241, 159, "Titel \u00e9", 8,
                         "MS Sans Serif");
  w.add_item(WS_VISIBLE | 1, 0, 186, 6, 50, 14, 1004, platwin::kAtomButton, "Kill");
  w.add_item_named(WS_VISIBLE, 0x4, 5, 25, 231, 13, 0xFFFF, "CStatBar", "", {1, 2, 3});
  const std::vector<uint8_t> bytes = w.bytes();
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(platwin::read_dialog_template(bytes.data(), bytes.size(), &t, &error)) << error;
  EXPECT_EQ(t.style, kDialogStyle | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(t.ex_style, 0x20u);
  EXPECT_EQ(t.y, -2);
  EXPECT_EQ(t.cx, 241);
  EXPECT_EQ(t.title, "Titel \u00e9");
  EXPECT_TRUE(t.has_font);
  EXPECT_EQ(t.point_size, 8);
  EXPECT_EQ(t.face, "MS Sans Serif");
  ASSERT_EQ(t.items.size(), 2u);
  EXPECT_EQ(t.items[0].id, 1004);
  EXPECT_TRUE(t.items[0].class_name.ordinal);
  EXPECT_EQ(t.items[0].class_name.number, platwin::kAtomButton);
  EXPECT_EQ(t.items[0].text.text, "Kill");
  EXPECT_EQ(t.items[0].x, 186);
  EXPECT_EQ(t.items[1].class_name.text, "CStatBar");
  EXPECT_EQ(t.items[1].id, 0xFFFF);
  ASSERT_EQ(t.items[1].data_size, 3);
  EXPECT_EQ(t.items[1].data[2], 3);
}

// Hand-laid bytes: an ordinal text reads "#n", the menu and class may be ordinals, and
// the first item starts on the next 4-byte boundary after the header.
TEST(DialogTemplateReader, OrdinalsAndAlignment) {
  const uint8_t bytes[] = {
      0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0,  // style WS_POPUP, ex-style
      1, 0,                                // one item
      0, 0, 0, 0, 10, 0, 10, 0,            // x y cx cy
      0xFF, 0xFF, 7, 0,                    // menu ordinal 7
      0xFF, 0xFF, 0x02, 0x80,              // class atom 32770
      'A', 0, 0, 0,                        // title "A"
      0, 0,                                // pad to 32
      0, 0, 0, 0x50, 0, 0, 0, 0,           // item style, ex-style
      1, 0, 2, 0, 3, 0, 4, 0, 9, 0,        // x y cx cy id
      0xFF, 0xFF, 0x82, 0,                 // static
      0xFF, 0xFF, 128, 0,                  // text ordinal 128
      0, 0};                               // no creation data
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(platwin::read_dialog_template(bytes, sizeof bytes, &t, &error)) << error;
  EXPECT_TRUE(t.menu.ordinal);
  EXPECT_EQ(t.menu.number, 7);
  EXPECT_EQ(t.class_name.number, 32770);
  EXPECT_EQ(t.title, "A");
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].id, 9);
  EXPECT_EQ(platwin::item_window_text(t.items[0]), "#128");
  // The title may be an ordinal too (as long as "A" and its end): it reads "#5".
  uint8_t ordinal_title[sizeof bytes];
  std::memcpy(ordinal_title, bytes, sizeof bytes);
  const uint8_t five[] = {0xFF, 0xFF, 5, 0};
  std::memcpy(ordinal_title + 26, five, sizeof five);
  ASSERT_TRUE(platwin::read_dialog_template(ordinal_title, sizeof ordinal_title, &t, &error))
      << error;
  EXPECT_EQ(t.title, "#5");
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].id, 9);
}

// Every cut of a good template fails, each in its own exactly sized block, so that a read
// past the end shows under the address sanitizer; the dialog calls then fail cleanly.
TEST_F(Dialogs, TruncatedTemplatesFailCleanly) {
  DialogTemplateWriter w(kDialogStyle, 0, 0, 0, 100, 50, "Cut", 8, "MS Sans Serif");
  w.add_item_named(WS_VISIBLE, 0, 1, 1, 10, 10, 1, kPushClass, "&Go");
  w.add_item(WS_VISIBLE, 0, 1, 20, 10, 10, 2, platwin::kAtomStatic, "x", {9, 9, 9, 9, 9});
  const std::vector<uint8_t> whole = w.bytes();
  testing::internal::CaptureStderr();
  for (size_t size = 0; size < whole.size(); ++size) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    std::memcpy(block.get(), whole.data(), size);
    DialogTemplate t;
    std::string error;
    EXPECT_FALSE(platwin::read_dialog_template(block.get(), size, &t, &error)) << size;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(plat_dialog_box_bytes(nullptr, block.get(), size, nullptr, TestDlgProc, 0), -1)
        << size;
    EXPECT_EQ(plat_create_dialog_bytes(nullptr, block.get(), size, nullptr, TestDlgProc, 0),
              nullptr);
  }
  testing::internal::GetCapturedStderr();
  DialogTemplate t;
  EXPECT_TRUE(platwin::read_dialog_template(whole.data(), whole.size(), &t, nullptr));
}

// A count far beyond the bytes fails at the first missing item; a control whose class
// does not exist fails the dialog and leaves no window behind.
TEST_F(Dialogs, BadCountsAndMissingClassesFail) {
  DialogTemplateWriter w(kDialogStyle, 0, 0, 0, 100, 50, "Count", 8, "MS Sans Serif");
  std::vector<uint8_t> bytes = w.bytes();
  bytes[8] = 0xFF;
  bytes[9] = 0xFF;
  DialogTemplate t;
  std::string error;
  EXPECT_FALSE(platwin::read_dialog_template(bytes.data(), bytes.size(), &t, &error));
  EXPECT_NE(error.find("item 1"), std::string::npos) << error;

  DialogTemplateWriter missing(kDialogStyle, 0, 0, 0, 100, 50, "Missing", 8, "MS Sans Serif");
  missing.add_item_named(WS_VISIBLE, 0, 1, 1, 10, 10, 1, kPushClass, "a");
  missing.add_item_named(WS_VISIBLE, 0, 1, 1, 10, 10, 2, "NoSuchClass", "b");
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat_dialog_box_bytes(nullptr, missing.bytes().data(), missing.bytes().size(),
                                  nullptr, TestDlgProc, 0),
            -1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("NoSuchClass"), std::string::npos) << said;
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// Templates of a module are found by number, "#n" or name through its handle, read
// within the resource's size: a resource cut short fails the call.
TEST_F(Dialogs, TemplatesOfAModuleByName) {
  static const std::vector<uint8_t> whole = two_button_template();
  static const std::vector<uint8_t> cut(whole.begin(), whole.end() - 6);
  static const PLAT_RESOURCE_ENTRY entries[] = {
      {5, nullptr, 7, nullptr, whole.data(), static_cast<uint32_t>(whole.size())},
      {5, nullptr, 0, "Options", whole.data(), static_cast<uint32_t>(whole.size())},
      {5, nullptr, 8, nullptr, cut.data(), static_cast<uint32_t>(cut.size())}};
  static const PLAT_RESOURCE_TABLE table = {kPlatResourceTableVersion, 3, entries};
  static const bool registered = plat_register_named_resources("dialog_test_module", &table);
  ASSERT_TRUE(registered);
  HINSTANCE module = GetModuleHandle("dialog_test_module");
  ASSERT_NE(module, nullptr);
  dlg_handler() = [](HWND d, UINT m, WPARAM, LPARAM l) -> INT_PTR {
    if (m == WM_INITDIALOG) EndDialog(d, l);
    return m == WM_INITDIALOG;
  };
  EXPECT_EQ(DialogBoxParam(module, MAKEINTRESOURCE(7), nullptr, TestDlgProc, 31), 31);
  EXPECT_EQ(DialogBoxParam(module, "#7", nullptr, TestDlgProc, 32), 32);
  EXPECT_EQ(DialogBoxParam(module, "OPTIONS", nullptr, TestDlgProc, 33), 33);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBoxParam(module, MAKEINTRESOURCE(8), nullptr, TestDlgProc, 34), -1);
  EXPECT_EQ(DialogBoxParam(module, MAKEINTRESOURCE(9), nullptr, TestDlgProc, 35), -1);
  EXPECT_EQ(CreateDialogParam(module, MAKEINTRESOURCE(8), nullptr, TestDlgProc, 0), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("bad template"), std::string::npos) << said;
  EXPECT_NE(said.find("no dialog template #9"), std::string::npos) << said;
}

// ---- The order of messages -----------------------------------------------------------

HHOOK g_hook = nullptr;
LRESULT PassingHook(int code, WPARAM wparam, LPARAM lparam) {
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

TEST_F(Dialogs, BuildOrderWithAnOwner) {
  HWND owner = top(0, 0, 300, 200);
  ShowWindow(owner, SW_SHOW);
  pump();
  PlatWinTrace trace;
  trace.ignore(WM_GETDLGCODE);
  trace.ignore(WM_NCPAINT);
  trace.ignore(WM_ERASEBKGND);
  trace.ignore(WM_PAINT);
  trace.ignore(WM_NCACTIVATE);
  trace.ignore(WM_QUERYNEWPALETTE);
  trace.ignore(WM_GETMINMAXINFO);
  trace.name(owner, "owner");
  g_hook = SetWindowsHookEx(WH_CBT, PassingHook, nullptr, 0);
  std::vector<std::string> seen_in_init;
  dlg_handler() = [&](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      trace.name(d, "dialog");
      trace.name(GetDlgItem(d, IDOK), "ok");
      trace.name(GetDlgItem(d, IDCANCEL), "cancel");
      return 1;
    }
    return 0;
  };
  HWND dialog = modeless(two_button_template(), owner);
  UnhookWindowsHookEx(g_hook);
  ASSERT_NE(dialog, nullptr);
  const Lines built = trace.lines();
  const Lines expected = {
      "dialog hook HCBT_CREATEWND", "dialog WM_NCCREATE", "dialog WM_NCCALCSIZE 0",
      "dialog WM_CREATE", "dialog WM_SETFONT",
      "ok hook HCBT_CREATEWND", "ok WM_NCCREATE", "ok WM_NCCALCSIZE 0", "ok WM_CREATE",
      "ok WM_SHOWWINDOW 1", "ok WM_WINDOWPOSCHANGING", "ok WM_WINDOWPOSCHANGED", "ok WM_MOVE",
      "ok WM_SIZE SIZE_RESTORED", "ok WM_SETFONT",
      "cancel hook HCBT_CREATEWND", "cancel WM_NCCREATE", "cancel WM_NCCALCSIZE 0",
      "cancel WM_CREATE", "cancel WM_SHOWWINDOW 1", "cancel WM_WINDOWPOSCHANGING",
      "cancel WM_WINDOWPOSCHANGED", "cancel WM_MOVE", "cancel WM_SIZE SIZE_RESTORED",
      "cancel WM_SETFONT",
      "dialog WM_INITDIALOG"};
  EXPECT_EQ(built, expected);
  // Hidden until shown; then the first tab stop takes the focus.
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(GetParent(dialog), owner);
  trace.clear();
  ShowWindow(dialog, SW_SHOW);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
  const Lines shown = trace.lines();
  EXPECT_EQ(shown, (Lines{"dialog WM_SHOWWINDOW 1", "dialog WM_WINDOWPOSCHANGING",
                          "owner WM_ACTIVATE WA_INACTIVE", "owner WM_KILLFOCUS dialog",
                          "dialog WM_ACTIVATE WA_ACTIVE", "  ok WM_SETFOCUS 0",
                          "dialog WM_WINDOWPOSCHANGED", "dialog WM_MOVE",
                          "dialog WM_SIZE SIZE_RESTORED"}));
  EXPECT_NE(SendMessage(dialog, WM_GETFONT, 0, 0), 0);
}

// A hook in the manner of a control-look library: it notes the dialog class atom at the
// dialog's creation and replaces the dialog procedure when the next window (the first
// control) is made, after DWL_DLGPROC is set and before WM_INITDIALOG.
HWND g_pending = nullptr;
std::vector<std::string> g_hooked;
DLGPROC g_old_proc = nullptr;
DLGPROC g_expected_proc = TestDlgProc;  // null: any procedure the dialog manager set
// The look's colour answer: its brush for the requests of this packed type; each request
// heard is kept (the packed ones as their type, the typed ones as 0x100 + their type).
HBRUSH g_look_brush = nullptr;
WORD g_look_type = 0;
std::vector<int> g_look_requests;
INT_PTR LookProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) g_hooked.push_back("look WM_INITDIALOG");
  if (m == WM_CTLCOLOR) {
    g_look_requests.push_back(HIWORD(static_cast<uintptr_t>(l)));
    if (g_look_brush && HIWORD(static_cast<uintptr_t>(l)) == g_look_type)
      return reinterpret_cast<INT_PTR>(g_look_brush);
  }
  if (m >= kFirstCtlColor && m <= kLastCtlColor)
    g_look_requests.push_back(0x100 + static_cast<int>(m - kFirstCtlColor));
  return CallWindowProc(reinterpret_cast<WNDPROC>(g_old_proc), d, m, w, l);
}
LRESULT LookHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    const CBT_CREATEWND* cbt = reinterpret_cast<const CBT_CREATEWND*>(lparam);
    HWND hwnd = reinterpret_cast<HWND>(wparam);
    if (cbt->lpcs->lpszClass == MAKEINTRESOURCE(32770)) {
      g_pending = hwnd;
      g_hooked.push_back("dialog class atom");
    } else if (g_pending) {
      g_old_proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(g_pending, DWL_DLGPROC));
      const bool set = g_old_proc && (!g_expected_proc || g_old_proc == g_expected_proc);
      g_hooked.push_back(set ? "subclassed after DWL_DLGPROC" : "DWL_DLGPROC not set");
      SetWindowLongPtr(g_pending, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(LookProc));
      g_pending = nullptr;
    }
  }
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

TEST_F(Dialogs, HookSubclassesAtTheFirstControl) {
  g_hooked.clear();
  g_hook = SetWindowsHookEx(WH_CBT, LookHook, nullptr, 0);
  dlg_handler() = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) g_hooked.push_back("own WM_INITDIALOG");
    return m == WM_INITDIALOG;
  };
  HWND dialog = modeless(two_button_template());
  UnhookWindowsHookEx(g_hook);
  ASSERT_NE(dialog, nullptr);
  char name[16] = {};
  GetClassName(dialog, name, sizeof name);
  EXPECT_STREQ(name, "#32770");
  EXPECT_EQ(g_hooked, (std::vector<std::string>{"dialog class atom", "subclassed after DWL_DLGPROC",
                                                 "look WM_INITDIALOG", "own WM_INITDIALOG"}));
  // Each DWL_* slot holds a whole pointer and none overlaps another.
  const LONG_PTR big = static_cast<LONG_PTR>(0x123456789ABCDEF0ull);
  SetWindowLongPtr(dialog, DWL_USER, big);
  SetWindowLongPtr(dialog, DWL_MSGRESULT, big - 1);
  EXPECT_EQ(GetWindowLongPtr(dialog, DWL_USER), big);
  EXPECT_EQ(GetWindowLongPtr(dialog, DWL_MSGRESULT), big - 1);
  EXPECT_EQ(GetWindowLongPtr(dialog, DWL_DLGPROC), reinterpret_cast<LONG_PTR>(LookProc));
}

// DefDlgProc's answers: DWL_MSGRESULT for handled messages, the procedure's own answer
// for the colour and drag-icon questions.
TEST_F(Dialogs, AnswersOfTheDialogProcedure) {
  dlg_handler() = [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_USER + 7) {
      SetWindowLongPtr(d, DWL_MSGRESULT, 42);
      return 1;
    }
    if (m == WM_CTLCOLOR || m == WM_QUERYDRAGICON || m == 0x0138) return 0x77;
    return 0;
  };
  HWND dialog = modeless(two_button_template());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendMessage(dialog, WM_USER + 7, 0, 0), 42);
  EXPECT_EQ(SendMessage(dialog, WM_CTLCOLOR, 0, 0), 0x77);
  EXPECT_EQ(SendMessage(dialog, WM_QUERYDRAGICON, 0, 0), 0x77);
  EXPECT_EQ(SendMessage(dialog, 0x0138, 0, 0), 0x77);  // WM_CTLCOLORSTATIC
  dlg_handler() = nullptr;
  EXPECT_EQ(SendMessage(dialog, WM_CTLCOLOR, 0, 0), 0);
  // The default button: the BS_DEFPUSHBUTTON control, then what DM_SETDEFID says.
  EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELPARAM(IDOK, DC_HASDEFID));
  SendMessage(dialog, DM_SETDEFID, 1001, 0);
  EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELPARAM(1001, DC_HASDEFID));
}

// New colours and settings reach a dialog's controls through the dialog; an owner-drawn
// list box of fixed item height asks for its height as it is made, before its font.
TEST_F(Dialogs, SettingsReachControlsAndListsAreMeasured) {
  DialogTemplateWriter w(kDialogStyle, 0, 0, 0, 100, 60, "Lists", 8, "MS Sans Serif");
  w.add_item_named(WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 50, 14, IDOK, kPushClass, "OK");
  w.add_item(WS_VISIBLE | 0x0010, 0, 5, 25, 50, 30, 300, platwin::kAtomListBox, "");
  UINT measured_height = 0;
  dlg_handler() = [&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
    if (m == WM_MEASUREITEM) {
      const MEASUREITEMSTRUCT* mis = reinterpret_cast<const MEASUREITEMSTRUCT*>(l);
      EXPECT_EQ(mis->CtlType, ODT_LISTBOX);
      EXPECT_EQ(mis->CtlID, 300u);
      measured_height = mis->itemHeight;
    }
    return m == WM_INITDIALOG;
  };
  PlatWinTrace trace;
  trace.ignore(WM_NCCALCSIZE);
  trace.ignore(WM_SHOWWINDOW);
  trace.ignore(WM_WINDOWPOSCHANGING);
  trace.ignore(WM_WINDOWPOSCHANGED);
  trace.ignore(WM_MOVE);
  trace.ignore(WM_SIZE);
  trace.ignore(WM_GETDLGCODE);
  HWND d = modeless(w.bytes());
  ASSERT_NE(d, nullptr);
  trace.name(d, "dialog");
  trace.name(GetDlgItem(d, IDOK), "ok");
  trace.name(GetDlgItem(d, 300), "list");
  const Lines built = trace.lines();
  const Lines tail(built.end() - 6, built.end());
  EXPECT_EQ(tail, (Lines{"list WM_NCCREATE", "list WM_CREATE", "  dialog WM_GETFONT",
                         "  dialog WM_MEASUREITEM", "list WM_SETFONT", "dialog WM_INITDIALOG"}));
  EXPECT_EQ(measured_height, 13u);
  trace.clear();
  const int index = COLOR_BTNFACE;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  SetSysColors(1, &index, &face);
  plat_setting_change("intl");
  pump();
  const Lines heard = trace.lines();
  for (const char* control : {"ok", "list"}) {
    for (const char* message : {" 0x0015", " 0x001A"}) {  // colours, then settings
      bool found = false;
      for (const std::string& line : heard)
        found = found || line == std::string("  ") + control + message;
      EXPECT_TRUE(found) << control << message << ": " << ::testing::PrintToString(heard);
    }
  }
}

// ---- The modal loop ------------------------------------------------------------------

TEST_F(Dialogs, ModalLoopOrderShowAndOwner) {
  HWND owner = top(0, 0, 300, 200);
  ShowWindow(owner, SW_SHOW);
  pump();
  std::vector<std::string> events;
  HWND dialog = nullptr;
  handler() = [&](HWND hwnd, UINT m, WPARAM w, LPARAM l, LRESULT*) {
    if (hwnd == owner && m == WM_ENTERIDLE) {
      events.push_back(std::string("idle ") + (IsWindowVisible(reinterpret_cast<HWND>(l)) ? "shown" : "hidden") +
                       (IsWindowEnabled(owner) ? " owner enabled" : " owner disabled") +
                       (w == MSGF_DIALOGBOX ? "" : " ?"));
      EndDialog(reinterpret_cast<HWND>(l), 55);
    }
    return false;
  };
  dlg_handler() = [&](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      dialog = d;
      PostMessage(d, WM_USER + 1, 0, 0);
      return 1;
    }
    if (m == WM_USER + 1) {
      events.push_back(std::string("posted ") + (IsWindowVisible(d) ? "shown" : "hidden"));
      return 1;
    }
    if (m == WM_DESTROY)
      events.push_back(std::string("destroy") + (IsWindowEnabled(owner) ? " owner enabled" : ""));
    return 0;
  };
  const std::vector<uint8_t> bytes = two_button_template();
  EXPECT_EQ(plat_dialog_box_bytes(nullptr, bytes.data(), bytes.size(), owner, TestDlgProc, 0), 55);
  EXPECT_EQ(events, (std::vector<std::string>{"posted hidden", "idle shown owner disabled",
                                              "destroy owner enabled"}));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

// Loops nest: an inner dialog's loop that meets WM_QUIT ends and leaves the quit for the
// loop outside, which ends too.
TEST_F(Dialogs, NestedLoopsPassQuitOutwards) {
  const std::vector<uint8_t> bytes = two_button_template();
  int depth = 0;
  dlg_handler() = [&](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      PostMessage(d, WM_USER + 3, 0, 0);
      return 1;
    }
    if (m == WM_USER + 3) {
      if (++depth == 1) {
        EXPECT_EQ(plat_dialog_box_bytes(nullptr, bytes.data(), bytes.size(), d, TestDlgProc, 0), 0);
      } else {
        PostQuitMessage(3);
      }
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(plat_dialog_box_bytes(nullptr, bytes.data(), bytes.size(), nullptr, TestDlgProc, 0), 0);
  EXPECT_EQ(depth, 2);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

// ---- The keyboard --------------------------------------------------------------------

std::vector<uint8_t> keyboard_template() {
  DialogTemplateWriter w(kDialogStyle | WS_VISIBLE, 0, 0, 0, 200, 100, "Keys", 8,
                         "MS Sans Serif");
  w.add_item_named(WS_VISIBLE, 0, 5, 5, 40, 8, 10, kLabelClass, "&Name:");
  w.add_item_named(WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 50, 5, 50, 14, 11, kPushClass, "Field");
  w.add_item_named(WS_VISIBLE | WS_TABSTOP | WS_GROUP | kAutoRadio, 0, 5, 25, 50, 10, 21,
                   kRadioClass, "&Red");
  w.add_item_named(WS_VISIBLE | kAutoRadio, 0, 5, 35, 50, 10, 22, kRadioClass, "&Green");
  w.add_item_named(WS_VISIBLE | kAutoRadio, 0, 5, 45, 50, 10, 23, kRadioClass, "&Blue");
  w.add_item_named(WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 100, 80, 40, 14, 1001, kPushClass,
                   "&Restore");
  w.add_item_named(WS_VISIBLE | WS_TABSTOP, 0, 150, 80, 40, 14, IDCANCEL, kPushClass, "Cancel");
  return w.bytes();
}

TEST_F(Dialogs, TabArrowsAndMnemonicsMoveTheFocus) {
  std::vector<int> commands;
  dlg_handler() = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND) commands.push_back(LOWORD(w));
    return m == WM_INITDIALOG;
  };
  HWND d = modeless(keyboard_template());
  ASSERT_NE(d, nullptr);
  pump_dialog(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 11));
  key(d, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 21));
  key(d, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 1001));
  key(d, VK_TAB);
  key(d, VK_TAB);  // round to the first tab stop
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 11));
  key(d, VK_TAB, true);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, IDCANCEL));
  // Arrows stay within the radio group and check the automatic button they reach.
  SetFocus(GetDlgItem(d, 21));
  commands.clear();
  key(d, VK_DOWN);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 22));
  EXPECT_EQ(IsDlgButtonChecked(d, 22), 1u);
  key(d, VK_DOWN);
  key(d, VK_DOWN);  // round the group
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 21));
  key(d, VK_UP);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 23));
  EXPECT_EQ(commands, (std::vector<int>{22, 23, 21, 23}));
  // A label's mnemonic passes the focus to the control after it; a radio button's takes
  // the focus and clicks; a push button's clicks.
  key(d, 'N');
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 11));
  key(d, 'G');
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 22));
  commands.clear();
  key(d, 'R');  // after "&Green" the next 'R' is "&Restore": clicked, the focus stays
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 22));
  SetFocus(GetDlgItem(d, IDCANCEL));
  key(d, 'R');  // after Cancel the search goes round to "&Red"
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 21));
  EXPECT_EQ(commands, (std::vector<int>{1001, 21}));
}

// Enter sends the default id: a hidden default button without an action makes Enter do
// nothing, and IDOK is not sent; Escape sends IDCANCEL.
TEST_F(Dialogs, EnterAndEscape) {
  std::vector<int> commands;
  dlg_handler() = [&](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      SendMessage(d, DM_SETDEFID, 1001, 0);
      ShowWindow(GetDlgItem(d, 1001), SW_HIDE);
      SetFocus(GetDlgItem(d, 21));
      return 0;  // the focus stays where it was put
    }
    if (m == WM_COMMAND) commands.push_back(LOWORD(w));
    return 0;
  };
  HWND d = modeless(keyboard_template());
  ASSERT_NE(d, nullptr);
  pump_dialog(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 21));
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(SendMessage(d, DM_GETDEFID, 0, 0))), DC_HASDEFID);
  key(d, VK_RETURN);
  EXPECT_EQ(commands, (std::vector<int>{1001}));
  EXPECT_TRUE(IsWindow(d));
  key(d, VK_ESCAPE);
  EXPECT_EQ(commands, (std::vector<int>{1001, IDCANCEL}));
  // On a push button Enter presses that button.
  SetFocus(GetDlgItem(d, 11));
  key(d, VK_RETURN);
  EXPECT_EQ(commands.back(), 11);

  // The same with the real classes and the default given by the template alone: a hidden
  // default push button beside a focused list, and no IDOK in the dialog.
  DialogTemplateWriter w(kDialogStyle | WS_VISIBLE, 0, 0, 0, 371, 166, "Queue", 8,
                         "MS Sans Serif");
  w.add_item(WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 0, 13, 371, 49,
             1000, platwin::kAtomListBox, "");
  w.add_item(WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 14, 50, 14, 1001, platwin::kAtomButton,
             "Restore");
  dlg_handler() = [&](HWND dialog, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      SetFocus(GetDlgItem(dialog, 1000));
      return 0;
    }
    if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) commands.push_back(LOWORD(wp));
    return 0;
  };
  commands.clear();
  HWND queue = modeless(w.bytes());
  ASSERT_NE(queue, nullptr);
  pump_dialog(queue);
  EXPECT_EQ(GetFocus(), GetDlgItem(queue, 1000));
  EXPECT_EQ(SendMessage(queue, DM_GETDEFID, 0, 0), MAKELPARAM(1001, DC_HASDEFID));
  key(queue, VK_RETURN);
  EXPECT_EQ(commands, (std::vector<int>{1001}));
  key(queue, VK_ESCAPE);
  EXPECT_EQ(commands, (std::vector<int>{1001, IDCANCEL}));
}

// The same keys on the real button and static classes: automatic radio buttons are
// checked as the arrows reach them, a static's mnemonic moves on, and the item calls
// read and set checks and numbers.
TEST_F(Dialogs, KeysAndItemCallsOnRealControls) {
  using platwin::kAtomButton;
  using platwin::kAtomStatic;
  DialogTemplateWriter w(kDialogStyle | WS_VISIBLE, 0, 0, 0, 200, 100, "Real", 8,
                         "MS Sans Serif");
  w.add_item(WS_VISIBLE | SS_LEFT, 0, 5, 5, 40, 8, 10, kAtomStatic, "&Count:");
  w.add_item(WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 50, 5, 50, 14, 11,
             kAtomButton, "Field");
  w.add_item(WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 5, 25, 50, 10, 21,
             kAtomButton, "&Red");
  w.add_item(WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 5, 35, 50, 10, 22, kAtomButton, "&Green");
  w.add_item(WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, 5, 50, 50, 10, 30,
             kAtomButton, "&Wrap");
  w.add_item(WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 100, 80, 40, 14, IDOK,
             kAtomButton, "OK");
  std::vector<int> commands;
  dlg_handler() = [&](HWND, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND) commands.push_back(LOWORD(wp));
    return m == WM_INITDIALOG;
  };
  HWND d = modeless(w.bytes());
  ASSERT_NE(d, nullptr);
  pump_dialog(d);
  EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELPARAM(IDOK, DC_HASDEFID));
  SetFocus(GetDlgItem(d, 21));
  key(d, VK_DOWN);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 22));
  EXPECT_EQ(IsDlgButtonChecked(d, 22), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 21), BST_UNCHECKED);
  key(d, 'R');
  EXPECT_EQ(IsDlgButtonChecked(d, 21), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 22), BST_UNCHECKED);
  key(d, 'W');
  EXPECT_EQ(IsDlgButtonChecked(d, 30), BST_CHECKED);
  key(d, 'C');
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 11));
  EXPECT_EQ(commands, (std::vector<int>{22, 21, 30}));
  EXPECT_TRUE(CheckRadioButton(d, 21, 22, 22));
  EXPECT_EQ(IsDlgButtonChecked(d, 21), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 22), BST_CHECKED);
  EXPECT_TRUE(CheckDlgButton(d, 30, BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d, 30), BST_UNCHECKED);

  struct IntCase {
    const char* text;
    BOOL is_signed;
    bool translated;
    UINT value;
  };
  const IntCase ints[] = {
      {"42", 0, true, 42},          {" 42 ", 0, true, 42},      {"-5", 1, true, UINT(-5)},
      {"-5", 0, false, 0},          {"12a", 1, false, 0},       {"", 1, false, 0},
      {"4294967295", 0, true, 4294967295u}, {"4294967296", 0, false, 0},
      {"2147483648", 1, false, 0},  {"-2147483648", 1, true, 0x80000000u},
  };
  for (const IntCase& c : ints) {
    SetDlgItemText(d, 11, c.text);
    BOOL translated = 7;
    EXPECT_EQ(GetDlgItemInt(d, 11, &translated, c.is_signed), c.value) << c.text;
    EXPECT_EQ(translated != 0, c.translated) << c.text;
  }
  SetDlgItemInt(d, 11, UINT(-12), 1);
  char text[16];
  EXPECT_EQ(GetDlgItemText(d, 11, text, sizeof text), 3u);
  EXPECT_STREQ(text, "-12");
  EXPECT_EQ(GetDlgItemText(d, 999, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

// ---- Dialog units and pixels ---------------------------------------------------------

struct UnitCase {
  int x, y, cx, cy;
};

TEST_F(Dialogs, ControlsLieAtTheirDialogUnits) {
  const UnitCase cases[] = {{0, 0, 4, 8}, {3, 5, 21, 9}, {186, 6, 50, 14}, {1, 1, 1, 1}, {2, 94, 237, 64}};
  DialogTemplateWriter w(kDialogStyle, 0, 0, 0, 241, 159, "Units", 8, "MS Sans Serif");
  for (size_t i = 0; i < std::size(cases); ++i)
    w.add_item_named(WS_VISIBLE, 0, cases[i].x, cases[i].y, cases[i].cx, cases[i].cy,
                     static_cast<uint16_t>(100 + i), kFillClass, "");
  HWND d = modeless(w.bytes());
  ASSERT_NE(d, nullptr);
  LOGFONT lf{};
  lf.lfHeight = -11;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "MS Sans Serif");
  const SIZE base = plat_font_base_units(lf);
  EXPECT_EQ(base.cx, 7);
  EXPECT_EQ(base.cy, 13);
  for (size_t i = 0; i < std::size(cases); ++i) {
    HWND c = GetDlgItem(d, static_cast<int>(100 + i));
    RECT r;
    GetWindowRect(c, &r);
    POINT p{r.left, r.top};
    ScreenToClient(d, &p);
    EXPECT_EQ(p.x, MulDiv(cases[i].x, 7, 4)) << i;
    EXPECT_EQ(p.y, MulDiv(cases[i].y, 13, 8)) << i;
    EXPECT_EQ(r.right - r.left, MulDiv(cases[i].cx, 7, 4)) << i;
    EXPECT_EQ(r.bottom - r.top, MulDiv(cases[i].cy, 13, 8)) << i;
    RECT mapped = {cases[i].x, cases[i].y, cases[i].x + cases[i].cx, cases[i].y + cases[i].cy};
    MapDialogRect(d, &mapped);
    EXPECT_EQ(mapped.left, p.x);
    EXPECT_EQ(mapped.bottom - mapped.top, r.bottom - r.top);
  }
  RECT client;
  GetClientRect(d, &client);
  EXPECT_EQ(client.right, MulDiv(241, 7, 4));
  EXPECT_EQ(client.bottom, MulDiv(159, 13, 8));
}

// The picture of a frameless dialog filling the screen, at 8 and 24 bits, against a
// golden image drawn from the layout rules (golden/make_dialog_layout.py).
class DialogPicture : public Dialogs, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    Dialogs::TearDown();
    plat_screen_configure(1024, 768, 8);  // the screen the other tests expect
  }
};

std::vector<uint8_t> dialog_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_P(DialogPicture, MatchesTheGolden) {
  // 100 x 80 dialog units of 7 x 13 base units: 175 x 130 pixels.
  plat_screen_configure(175, 130, GetParam());
  DialogTemplateWriter w(WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 80, "", 8, "MS Sans Serif");
  const UnitCase cases[] = {{3, 5, 21, 9}, {30, 5, 61, 17}, {7, 30, 1, 1}, {10, 40, 85, 33}};
  for (size_t i = 0; i < std::size(cases); ++i)
    w.add_item_named(WS_VISIBLE, 0, cases[i].x, cases[i].y, cases[i].cx, cases[i].cy,
                     static_cast<uint16_t>(i), kFillClass, "");
  HWND d = modeless(w.bytes());
  ASSERT_NE(d, nullptr);
  pump();
  const std::string out = testing::TempDir() + "dialog_layout_" + std::to_string(GetParam()) + ".ppm";
  ASSERT_TRUE(plat_screen_dump_ppm(out.c_str()));
  const std::string golden = std::string(ORVANTA_WIN_GOLDEN_DIR) + "/dialog_layout.ppm";
  const std::vector<uint8_t> want = dialog_read_file(golden), got = dialog_read_file(out);
  ASSERT_FALSE(want.empty()) << golden;
  EXPECT_TRUE(want == got) << "the dump differs from " << golden;
  if (std::system("test -x /usr/bin/compare") == 0) {
    const std::string command = "/usr/bin/compare -metric AE '" + golden + "' '" + out +
                                "' null: 2>&1 | grep -qx 0";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  } else {
    std::printf("skipped the ImageMagick check: /usr/bin/compare is missing\n");
  }
  std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Depths, DialogPicture, ::testing::Values(8, 24));

// ---- Message boxes -------------------------------------------------------------------

TEST_F(Dialogs, MessageBoxWithoutADisplay) {
  struct Case {
    UINT style;
    const char* caption;
    int answer;
    const char* said;
  };
  const Case cases[] = {
      {0x124, "Kill Orvanta Scan Shade", IDNO,
       "Kill Orvanta Scan Shade: Are you sure you want to kill the Scan Shade for a.tga?\n"},
      {MB_OK, nullptr, IDOK, "Error: Are you sure you want to kill the Scan Shade for a.tga?\n"},
      {MB_OKCANCEL | MB_DEFBUTTON2, "c", IDCANCEL, nullptr},
      {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_TASKMODAL, "c", IDCANCEL, nullptr},
      {MB_YESNO | MB_DEFBUTTON3, "c", IDNO, nullptr},  // past the last button: the last
      {MB_RETRYCANCEL, "c", IDRETRY, nullptr},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Are you sure you want to kill the Scan Shade for a.tga?",
                         c.caption, c.style),
              c.answer)
        << c.style;
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.said) {
      EXPECT_EQ(said, c.said);
    }
  }
  // A scripted answer is taken once, then the default again.
  plat_message_box_push_answer(IDYES);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, "t", "c", 0x124), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "t", "c", 0x124), IDNO);
  testing::internal::GetCapturedStderr();
}

// A box shown as a dialog (no display needed): it is centred, holds the buttons the style
// names with the default focused, disables its owner, and answers by keys.
TEST_F(Dialogs, MessageBoxShownAndAnsweredByKeys) {
  plat_message_box_interactive(true);
  HWND owner = top(0, 0, 300, 200);
  ShowWindow(owner, SW_SHOW);
  pump();
  struct Case {
    UINT style;
    std::vector<WPARAM> keys;
    int answer;
  };
  const Case cases[] = {
      {0x124, {VK_RETURN}, IDNO},              // No is the default
      {0x124, {'Y'}, IDYES},                   // the mnemonic of "&Yes"
      {0x124, {VK_ESCAPE, VK_TAB, VK_RETURN}, IDYES},  // no Cancel: Escape does nothing
      {MB_OK, {VK_ESCAPE}, IDOK},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {VK_ESCAPE}, IDCANCEL},
      {MB_OKCANCEL | MB_ICONWARNING, {VK_TAB, VK_RETURN}, IDCANCEL},
  };
  for (const Case& c : cases) {
    DWORD when = GetTickCount() + 10;
    for (WPARAM vk : c.keys) {
      plat_schedule_key(when, vk, true);
      plat_schedule_key(when + 5, vk, false);
      when += 20;
    }
    bool owner_disabled = false, centred = false, buttons_right = false;
    handler() = [&](HWND hwnd, UINT m, WPARAM, LPARAM l, LRESULT*) {
      if (hwnd == owner && m == WM_ENTERIDLE) {
        HWND box = reinterpret_cast<HWND>(l);
        owner_disabled = !IsWindowEnabled(owner);
        RECT r;
        GetWindowRect(box, &r);
        centred = std::abs((r.left + r.right) - GetSystemMetrics(SM_CXSCREEN)) <= 1;
        const int buttons = (c.style & MB_TYPEMASK) == MB_OK ? 1 : (c.style & MB_TYPEMASK) == MB_YESNOCANCEL ? 3 : 2;
        int found = 0;
        for (HWND ch = GetWindow(box, GW_CHILD); ch; ch = GetWindow(ch, GW_HWNDNEXT)) {
          char cls[16] = {};
          GetClassName(ch, cls, sizeof cls);
          found += lstrcmpi(cls, "button") == 0;
        }
        buttons_right = found == buttons;
      }
      return false;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(owner, "Text", "Caption", c.style), c.answer) << c.style;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // shown, not printed
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(centred);
    EXPECT_TRUE(buttons_right) << c.style;
    EXPECT_TRUE(IsWindowEnabled(owner));
    handler() = nullptr;
  }
  plat_message_box_interactive(false);
}

// A message box is a dialog of the dialog class: a hook in the manner of a control-look
// library subclasses it at its first control, before WM_INITDIALOG, as any dialog. Its
// text and icon ask for a message box's colours: the look's brush for that type paints
// them and no WM_CTLCOLORMSGBOX follows; the buttons ask as buttons.
TEST_F(Dialogs, MessageBoxIsSubclassedAndAsksForMessageBoxColours) {
  plat_message_box_interactive(true);
  HWND owner = top(0, 0, 300, 200);
  ShowWindow(owner, SW_SHOW);
  pump();
  g_hooked.clear();
  g_look_requests.clear();
  g_expected_proc = nullptr;
  g_look_brush = CreateSolidBrush(RGB(255, 0, 0));
  g_look_type = CTLCOLOR_MSGBOX;
  COLORREF text_corner = 0, button_corner = 0;
  handler() = [&](HWND hwnd, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (hwnd == owner && m == WM_ENTERIDLE) {
      HWND box = reinterpret_cast<HWND>(l);
      const auto corner = [](HWND c) {
        RECT r;
        GetClientRect(c, &r);
        HDC dc = GetDC(c);
        const COLORREF colour = GetPixel(dc, r.right - 1, r.bottom - 1);
        ReleaseDC(c, dc);
        return colour;
      };
      text_corner = corner(GetDlgItem(box, 0xFFFF));
      button_corner = corner(GetDlgItem(box, IDNO));
    }
    return false;
  };
  g_hook = SetWindowsHookEx(WH_CBT, LookHook, nullptr, 0);
  plat_schedule_key(GetTickCount() + 10, VK_RETURN, true);
  plat_schedule_key(GetTickCount() + 15, VK_RETURN, false);
  EXPECT_EQ(MessageBox(owner, "Text", "Caption", 0x124), IDNO);
  UnhookWindowsHookEx(g_hook);
  handler() = nullptr;
  plat_message_box_interactive(false);
  g_expected_proc = TestDlgProc;
  DeleteObject(g_look_brush);
  g_look_brush = nullptr;

  EXPECT_EQ(g_hooked, (std::vector<std::string>{"dialog class atom", "subclassed after DWL_DLGPROC",
                                                 "look WM_INITDIALOG"}));
  EXPECT_EQ(text_corner, RGB(255, 0, 0));
  EXPECT_EQ(button_corner, GetSysColor(COLOR_BTNFACE));  // its corner pixel keeps the brush
  const auto heard = [](int request) {
    return std::count(g_look_requests.begin(), g_look_requests.end(), request);
  };
  EXPECT_GT(heard(CTLCOLOR_MSGBOX), 0);
  EXPECT_EQ(heard(0x100 + CTLCOLOR_MSGBOX), 0);
  EXPECT_EQ(heard(CTLCOLOR_STATIC), 0);
  EXPECT_GT(heard(CTLCOLOR_BTN), 0);
  EXPECT_GT(heard(0x100 + CTLCOLOR_BTN), 0);
}

// A task-modal box without an owner holds off every top-level window of the thread.
TEST_F(Dialogs, TaskModalBoxDisablesTheThreadsWindows) {
  plat_message_box_interactive(true);
  HWND a = top(0, 0, 100, 100), b = top(200, 0, 100, 100);
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  pump();
  bool both_disabled = false;
  handler() = [&](HWND, UINT, WPARAM, LPARAM, LRESULT*) {
    both_disabled = both_disabled || (!IsWindowEnabled(a) && !IsWindowEnabled(b));
    return false;
  };
  plat_schedule_key(GetTickCount() + 10, VK_RETURN, true);
  plat_schedule_key(GetTickCount() + 15, VK_RETURN, false);
  EXPECT_EQ(MessageBox(nullptr, "t", nullptr, MB_OK | MB_TASKMODAL), IDOK);
  EXPECT_TRUE(both_disabled);  // the deactivation of the active one saw them disabled
  EXPECT_TRUE(IsWindowEnabled(a));
  EXPECT_TRUE(IsWindowEnabled(b));
  plat_message_box_interactive(false);
}

}  // namespace
