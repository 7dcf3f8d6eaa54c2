// dlgdemo: the dialog manager's test tool. Asks a message box and prints the answer, or
// lays out a dialog template and prints where its controls lie; a dump of the screen
// shows the dialog. With a display (or SDL_VIDEODRIVER=dummy) message boxes are shown
// and answered there. A test tool; not installed.
//
// Usage: dlgdemo --message-box TEXT [--caption CAPTION] [--style N]
//        dlgdemo --template MODULE ID [--rects] [--log N] [--dump FILE.ppm] [--depth BITS]
//        dlgdemo --list [--double-click ITEM]
//        dlgdemo --print-options [--inject]
//        dlgdemo --menu [--inject keys|clicks] [--dump FILE.ppm] [--depth BITS]
// --style takes a decimal or 0x hexadecimal number. --message-box prints, when the box is
// shown on a display, "ready" and "button ID X Y W H" (screen pixels) per button, then
// "answer N". --template prints "base-units BX BY" and "control ID X Y W H" per control
// in template order (client pixels, the id unsigned: 65535 for none) and "client-origin X
// Y" (the client area's screen position), then ends. --log N appends N lines "message k"
// to the message log (control 1014) as the progress dialog does, then prints "log LINES
// FIRST LENGTH": the log's line count, its top line shown and its text's length.
// MODULE is "scanshade" or "ray": their resource tables are linked in under those names.
// --list runs a dialog with a list of ten items; it prints "notify ID CODE sel N" for each
// notification of the list (N its selection) and ends at the first double click with
// "result N". With a display it prints "ready" and "item N X Y W H" (screen pixels) per
// item once shown; without one, --double-click injects a double click on that item.
// --print-options runs a print options dialog (edits 807 and 808, "&Print" 1 default,
// "&Cancel" 2; the focus starts on Print) modally: shown on a display, it prints "ready",
// "button ..." and "edit ID X Y W H" (screen pixels); every EN_* notification of the edits
// is printed as "notify ID CODE" (hexadecimal), and at the end "answer N" and "text 807
// TEXT". --inject gives it, without a display, the input a script would: a click in the
// middle of 807, "12", Tab and Enter.
// --menu shows a framed window with the image editor's menu 101 ("menus" module: its
// item 40001 greyed) and prints "ready" and "bar N X Y W H" (screen pixels) per bar item
// once shown; each time the menu loop goes idle with a new pop-up open it prints "popup"
// and "item ID X Y W H" per item of that pop-up (ID 0 for a separator, "sub" for an item
// that opens a pop-up), and --dump writes the screen at the first such moment. The first
// WM_COMMAND prints "command N" (its whole wParam) and ends the program. Without a
// display --inject gives it the input a script would: "keys" Alt, E, M, H; "clicks" a
// click on "&File" and, once its pop-up is up, one on "&Open...". Injected input that
// chooses nothing prints "command none" after 3 seconds.
// With ORVANTA_INPUT_SCRIPT set, --list and --menu take their input from the script
// instead (no display is used, and none of --double-click or --inject is needed).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/window_input.h"
#include "platform/win/edit.h"
#include "platform/win/gdi_text.h"
#include "platform/win/input_script.h"
#include "platform/win/present/present.h"
#include "platform/win/surface.h"
#include "platform/win/window.h"
#include "platform/win/window_input.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kListItems = 10;
constexpr int kListId = 100;
constexpr DWORD kInputDelayMs = 100;  // injected input starts once the dialog shows

struct Options {
  std::string message, caption;
  bool caption_given = false;
  bool message_box = false;
  bool print_options = false;
  bool inject = false;
  unsigned long style = 0;
  std::string module;
  long template_id = 0;
  bool rects = false;
  long log_lines = -1;
  std::string dump;
  int depth = 24;
  bool list = false;
  long double_click = -1;  // the item --list double-clicks by injected input
  bool menu = false;
  std::string inject_menu;  // --menu --inject: "keys" or "clicks"
};

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

bool parse_number(const char* text, unsigned long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (errno || *end || text[0] == '-') return false;
  *out = v;
  return true;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long n = 0;
    if (arg == "--message-box" && value) {
      o->message_box = true;
      o->message = value;
      ++i;
    } else if (arg == "--caption" && value) {
      o->caption = value;
      o->caption_given = true;
      ++i;
    } else if (arg == "--style" && parse_number(value, &n) && n <= 0xFFFFFFFFul) {
      o->style = n;
      ++i;
    } else if (arg == "--template" && value && i + 2 < argc && parse_number(argv[i + 2], &n) &&
               n <= 0xFFFF) {
      o->module = value;
      o->template_id = static_cast<long>(n);
      i += 2;
    } else if (arg == "--log" && parse_number(value, &n) && n <= 100000) {
      o->log_lines = static_cast<long>(n);
      ++i;
    } else if (arg == "--print-options") {
      o->print_options = true;
    } else if (arg == "--inject" && o->menu && value &&
               (std::strcmp(value, "keys") == 0 || std::strcmp(value, "clicks") == 0)) {
      o->inject_menu = value;
      ++i;
    } else if (arg == "--inject") {
      o->inject = true;
    } else if (arg == "--menu") {
      o->menu = true;
    } else if (arg == "--rects") {
      o->rects = true;
    } else if (arg == "--dump" && value && *value) {
      o->dump = value;
      ++i;
    } else if (arg == "--depth" && parse_number(value, &n) && (n == 8 || n == 24)) {
      o->depth = static_cast<int>(n);
      ++i;
    } else if (arg == "--list") {
      o->list = true;
    } else if (arg == "--double-click" && parse_number(value, &n) && n < kListItems) {
      o->double_click = static_cast<long>(n);
      ++i;
    } else {
      return false;
    }
  }
  if (o->inject && !o->print_options) return false;
  return int(o->message_box) + int(!o->module.empty()) + int(o->list) + int(o->print_options) +
             int(o->menu) == 1;
}

// The presenter's pump as the modal loop calls it: once the box is up, say where its
// buttons are, so that a script can click one.
bool g_told = false;
bool pump_and_tell() {
  const bool open = plat_present_pump();
  HWND box = GetActiveWindow();
  if (!g_told && box && IsWindowVisible(box)) {
    char name[16] = {};
    GetClassName(box, name, sizeof name);
    if (std::strcmp(name, "#32770") == 0) {
      g_told = true;
      std::printf("ready\n");
      for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(c);
        char cls[16] = {};
        GetClassName(c, cls, sizeof cls);
        const bool button = strcasecmp(cls, "button") == 0;
        if (!button && strcasecmp(cls, "edit") != 0) continue;
        RECT r;
        GetWindowRect(c, &r);
        std::printf("%s %d %d %d %d %d\n", button ? "button" : "edit", id, r.left, r.top,
                    r.right - r.left, r.bottom - r.top);
      }
      std::fflush(stdout);
    }
  }
  return open;
}

int run_message_box(const Options& o) {
  if (plat_present_open()) plat_dialog_set_presenter(pump_and_tell);
  const int answer = MessageBox(nullptr, o.message.c_str(),
                                o.caption_given ? o.caption.c_str() : nullptr,
                                static_cast<UINT>(o.style));
  std::printf("answer %d\n", answer);
  plat_dialog_set_presenter(nullptr);
  plat_present_close();
  return 0;
}

// The progress dialog's message log: the whole text is read back (at most 32,000
// characters), a line that would take it past 31,999 is dropped, else appended and set
// again; then the log scrolls by its line count less 7 so that its last 7 lines show.
constexpr int kLogId = 1014, kLogRead = 32000, kLogMost = 31999, kLogShown = 7;
void append_log_line(HWND dialog, const std::string& line) {
  HWND log = GetDlgItem(dialog, kLogId);
  std::vector<char> text(kLogRead + 1);
  const int length = GetWindowText(log, text.data(), kLogRead + 1);
  if (length + static_cast<int>(line.size()) > kLogMost) return;
  const std::string next = std::string(text.data(), static_cast<size_t>(length)) + line;
  SetWindowText(log, next.c_str());
  const LRESULT lines = SendMessage(log, EM_GETLINECOUNT, 0, 0);
  if (lines > kLogShown - 1) SendMessage(log, EM_LINESCROLL, 0, lines - kLogShown);
}

// ---- The print options dialog ----
constexpr int kOriginId = 807, kWidthId = 808;
constexpr DWORD kInjectStart = 100, kInjectStep = 20;  // milliseconds
bool g_inject = false;

// The input of --inject, on the window system's clock: a click in the middle of `edit`,
// "12", Tab, Enter.
void schedule_input(HWND edit) {
  RECT r;
  GetWindowRect(edit, &r);
  DWORD at = GetTickCount() + kInjectStart;
  plat_schedule_mouse_move(at, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  plat_schedule_button(at += kInjectStep, PLAT_BUTTON_LEFT, true);
  plat_schedule_button(at += kInjectStep, PLAT_BUTTON_LEFT, false);
  for (WPARAM key : {WPARAM('1'), WPARAM('2'), VK_TAB, VK_RETURN}) {
    plat_schedule_key(at += kInjectStep, key, true);
    plat_schedule_key(at += kInjectStep, key, false);
  }
}

INT_PTR PrintOptionsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetFocus(GetDlgItem(dialog, IDOK));
    if (g_inject) schedule_input(GetDlgItem(dialog, kOriginId));
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  const int id = LOWORD(wparam);
  if (id == kOriginId || id == kWidthId) {
    std::printf("notify %d %x\n", id, HIWORD(wparam));
    std::fflush(stdout);
    return 1;
  }
  if (id == IDOK || id == IDCANCEL) {
    char text[64] = {};
    GetDlgItemText(dialog, kOriginId, text, sizeof text);
    std::printf("text %d %s\n", kOriginId, text);
    EndDialog(dialog, id == IDOK ? 1 : 0);
    return 1;
  }
  return 0;
}

int run_print_options(const Options& o) {
  g_inject = o.inject;
  if (!o.inject && plat_present_open()) plat_dialog_set_presenter(pump_and_tell);
  using platwin::kAtomButton;
  using platwin::kAtomEdit;
  platwin::DialogTemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME,
                                  0, 20, 20, 180, 60, "Print Options", 8, "MS Sans Serif");
  constexpr uint32_t kField = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  w.add_item(kField, 0, 10, 10, 60, 12, kOriginId, kAtomEdit, "");
  w.add_item(kField, 0, 10, 30, 60, 12, kWidthId, kAtomEdit, "");
  w.add_item(WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 120, 10, 50, 14, IDOK, kAtomButton,
             "&Print");
  w.add_item(WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 120, 30, 50, 14, IDCANCEL, kAtomButton,
             "&Cancel");
  const std::vector<uint8_t>& bytes = w.bytes();
  const INT_PTR answer =
      plat_dialog_box_bytes(nullptr, bytes.data(), bytes.size(), nullptr, PrintOptionsProc, 0);
  std::printf("answer %d\n", static_cast<int>(answer));
  plat_dialog_set_presenter(nullptr);
  plat_present_close();
  return 0;
}

int run_template(const Options& o) {
  HINSTANCE module = GetModuleHandle(o.module.c_str());
  if (!module) {
    std::fprintf(stderr, "dlgdemo: no module %s\n", o.module.c_str());
    return 1;
  }
  HWND dialog = CreateDialogParam(
      module, MAKEINTRESOURCE(static_cast<uintptr_t>(o.template_id)), nullptr, QuietProc, 0);
  if (!dialog) {
    std::fprintf(stderr, "dlgdemo: the template cannot be laid out\n");
    return 1;
  }
  RECT units = {0, 0, 4, 8};
  MapDialogRect(dialog, &units);
  std::printf("base-units %d %d\n", units.right, units.bottom);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(c, &r);
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    std::printf("control %u %d %d %d %d\n", static_cast<unsigned>(GetDlgCtrlID(c)) & 0xFFFFu,
                p.x, p.y, r.right - r.left, r.bottom - r.top);
  }
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  std::printf("client-origin %d %d\n", origin.x, origin.y);
  if (o.log_lines >= 0) {
    HWND log = GetDlgItem(dialog, kLogId);
    for (long k = 1; k <= o.log_lines; ++k)
      append_log_line(dialog, "message " + std::to_string(k) + "\r\n");
    std::printf("log %ld %d %d\n", static_cast<long>(SendMessage(log, EM_GETLINECOUNT, 0, 0)),
                GetScrollPos(log, SB_VERT), GetWindowTextLength(log));
  }
  if (!o.dump.empty()) {
    ShowWindow(dialog, SW_SHOW);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessage(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    if (!plat_screen_dump_ppm(o.dump.c_str())) {
      std::fprintf(stderr, "dlgdemo: cannot write %s\n", o.dump.c_str());
      return 1;
    }
  }
  DestroyWindow(dialog);
  return 0;
}

// ---- The list dialog -------------------------------------------------------------------

long g_double_click = -1;
bool g_list_told = false;

void schedule_double_click(HWND list, int item) {
  RECT r;
  if (SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)) < 0)
    return;
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  DWORD at = GetTickCount() + kInputDelayMs;
  plat_schedule_mouse_move(at, p.x, p.y);
  for (int i = 0; i < 2; ++i) {
    plat_schedule_button(++at, PLAT_BUTTON_LEFT, true);
    plat_schedule_button(++at, PLAT_BUTTON_LEFT, false);
  }
}

INT_PTR ListProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  HWND list = GetDlgItem(dialog, kListId);
  if (message == WM_INITDIALOG) {
    for (int i = 0; i < kListItems; ++i) {
      const std::string text = "item " + std::to_string(i);
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    if (g_double_click >= 0) schedule_double_click(list, static_cast<int>(g_double_click));
    return 1;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == kListId) {
    const LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
    std::printf("notify %d %d sel %ld\n", kListId, HIWORD(wparam), static_cast<long>(sel));
    std::fflush(stdout);
    if (HIWORD(wparam) == LBN_DBLCLK) EndDialog(dialog, sel);
    return 1;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, -1);
    return 1;
  }
  return 0;
}

// Once the list dialog is up on the display, says where its items are.
bool pump_and_tell_items() {
  const bool open = plat_present_pump();
  HWND dialog = GetActiveWindow();
  HWND list = dialog ? GetDlgItem(dialog, kListId) : nullptr;
  if (!g_list_told && list && IsWindowVisible(dialog)) {
    g_list_told = true;
    std::printf("ready\n");
    for (int i = 0; i < kListItems; ++i) {
      RECT r;
      if (SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) < 0)
        continue;
      POINT p{r.left, r.top};
      ClientToScreen(list, &p);
      std::printf("item %d %d %d %d %d\n", i, p.x, p.y, r.right - r.left, r.bottom - r.top);
    }
    std::fflush(stdout);
  }
  return open;
}

int run_list(const Options& o) {
  const bool shown = plat_present_open();
  if (!shown && o.double_click < 0 && !plat_input_script_start()) {
    std::fprintf(stderr, "dlgdemo: without a display or an input script --list needs --double-click ITEM\n");
    return 1;
  }
  if (shown) plat_dialog_set_presenter(pump_and_tell_items);
  g_double_click = shown ? -1 : o.double_click;
  platwin::DialogTemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                                  0, 0, 0, 120, 100, "Orvanta list", 8, "MS Sans Serif");
  w.add_item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 5, 5,
             110, 70, kListId, platwin::kAtomListBox, "");
  w.add_item(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 35, 80, 50, 14, IDCANCEL,
             platwin::kAtomButton, "Cancel");
  const INT_PTR result = plat_dialog_box_bytes(nullptr, w.bytes().data(), w.bytes().size(),
                                               nullptr, ListProc, 0);
  std::printf("result %ld\n", static_cast<long>(result));
  plat_dialog_set_presenter(nullptr);
  if (shown) plat_present_close();
  return 0;
}


// ---- The menu window --------------------------------------------------------------------

constexpr const char* kMenuClass = "DlgDemoMenu";
constexpr UINT kGreyedItem = 40001;
constexpr UINT kPumpTimer = 1, kPumpMs = 15;
constexpr UINT kGiveUpTimer = 2, kGiveUpMs = 3000;  // injected input that chose nothing
constexpr UINT kOpenItem = 40000;

struct MenuDemo {
  HWND window = nullptr;
  HMENU shown = nullptr;      // the pop-up WM_INITMENUPOPUP named last
  HMENU told = nullptr;       // the pop-up whose items were printed last
  std::string inject;         // "keys", "clicks" or empty
  std::string dump;
  bool ready = false;
  bool clicked_open = false;
};
MenuDemo g_menu;

void inject_click(int x, int y) {
  plat_inject_mouse_move(x, y);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
}

void print_rect(const char* what, const std::string& id, const RECT& r) {
  std::printf("%s %s %d %d %d %d\n", what, id.c_str(), r.left, r.top, r.right - r.left,
              r.bottom - r.top);
}

// The menu loop is idle with `shown` open: say where its items are, once per pop-up.
void tell_popup() {
  if (!g_menu.shown || g_menu.shown == g_menu.told) return;
  g_menu.told = g_menu.shown;
  std::printf("popup\n");
  RECT open{};
  for (int i = 0; i < GetMenuItemCount(g_menu.shown); ++i) {
    RECT r;
    if (!GetMenuItemRect(g_menu.window, g_menu.shown, UINT(i), &r)) continue;
    const UINT id = GetMenuItemID(g_menu.shown, i);
    const bool sub = GetSubMenu(g_menu.shown, i) != nullptr;
    print_rect("item", sub ? "sub" : std::to_string(id), r);
    if (id == kOpenItem) open = r;
  }
  std::fflush(stdout);
  if (!g_menu.dump.empty()) {
    if (!plat_screen_dump_ppm(g_menu.dump.c_str()))
      std::fprintf(stderr, "dlgdemo: cannot write %s\n", g_menu.dump.c_str());
    g_menu.dump.clear();
  }
  if (g_menu.inject == "clicks" && !g_menu.clicked_open && open.right > open.left) {
    g_menu.clicked_open = true;
    inject_click((open.left + open.right) / 2, (open.top + open.bottom) / 2);
  }
}

void tell_bar() {
  std::printf("ready\n");
  HMENU bar = GetMenu(g_menu.window);
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    RECT r;
    if (GetMenuItemRect(g_menu.window, bar, UINT(i), &r)) print_rect("bar", std::to_string(i), r);
  }
  std::fflush(stdout);
}

// The input of --inject, given once the window shows.
void inject_menu_input() {
  if (g_menu.inject == "keys") {
    for (WPARAM key : {VK_MENU, WPARAM('E'), WPARAM('M'), WPARAM('H')}) {
      plat_inject_key(key, true);
      plat_inject_key(key, false);
    }
  } else if (g_menu.inject == "clicks") {
    RECT r;
    if (GetMenuItemRect(g_menu.window, GetMenu(g_menu.window), 0, &r))
      inject_click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  SetTimer(g_menu.window, kGiveUpTimer, kGiveUpMs, nullptr);
}

bool pump_menu_display() { return plat_present_pump(); }

LRESULT MenuDemoProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITMENUPOPUP:
      g_menu.shown = reinterpret_cast<HMENU>(wparam);
      return 0;
    case WM_ENTERIDLE:
      if (wparam == MSGF_MENU && lparam) tell_popup();
      return 0;
    case WM_COMMAND:
      std::printf("command %lu\n", static_cast<unsigned long>(wparam));
      std::fflush(stdout);
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wparam == kGiveUpTimer) {
        std::printf("command none\n");
        PostQuitMessage(0);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

void menu_tick(HWND, UINT, uintptr_t, DWORD) {
  if (!plat_present_pump()) PostQuitMessage(0);
  RECT r;
  if (!g_menu.ready && IsWindowVisible(g_menu.window) && !GetUpdateRect(g_menu.window, &r, 0)) {
    g_menu.ready = true;
    tell_bar();
  }
}

int run_menu(const Options& o) {
  g_menu.inject = o.inject_menu;
  g_menu.dump = o.dump;
  const bool shown = o.inject_menu.empty() && plat_present_open();
  if (!shown && o.inject_menu.empty() && !plat_input_script_start()) {
    std::fprintf(stderr, "dlgdemo: without a display or an input script --menu needs --inject keys|clicks\n");
    return 1;
  }
  if (shown) plat_dialog_set_presenter(pump_menu_display);
  HMENU menu = LoadMenu(GetModuleHandle("menus"), MAKEINTRESOURCE(101));
  if (!menu) {
    std::fprintf(stderr, "dlgdemo: menu 101 is missing\n");
    return 1;
  }
  EnableMenuItem(menu, kGreyedItem, MF_BYCOMMAND | MF_GRAYED);
  WNDCLASS wc;
  wc.lpfnWndProc = MenuDemoProc;
  wc.lpszClassName = kMenuClass;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
  RegisterClass(&wc);
  g_menu.window = CreateWindowEx(0, kMenuClass, "Orvanta menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 40, 30, 600, 400, nullptr, menu, nullptr, nullptr);
  if (!g_menu.window) return 1;
  UpdateWindow(g_menu.window);
  if (shown) {
    SetTimer(nullptr, kPumpTimer, kPumpMs, menu_tick);
  } else {
    inject_menu_input();
  }
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  plat_dialog_set_presenter(nullptr);
  if (IsWindow(g_menu.window)) DestroyWindow(g_menu.window);
  if (shown) plat_present_close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: dlgdemo --message-box TEXT [--caption CAPTION] [--style N]\n"
                 "       dlgdemo --template MODULE ID [--rects] [--log N] [--dump FILE.ppm] "
                 "[--depth 8|24]\n"
                 "       dlgdemo --list [--double-click ITEM]\n"
                 "       dlgdemo --print-options [--inject]\n"
                 "       dlgdemo --menu [--inject keys|clicks] [--dump FILE.ppm] [--depth 8|24]\n");
    return 2;
  }
  plat_screen_configure(kScreenWidth, kScreenHeight, o.depth);
  if (o.list) return run_list(o);
  if (o.print_options) return run_print_options(o);
  if (o.menu) return run_menu(o);
  return o.message_box ? run_message_box(o) : run_template(o);
}
