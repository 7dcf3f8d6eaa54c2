// The message recorder: entries are kept raw under the window system's lock and turned
// into text when a test asks, so windows named after they got messages still read well.

#include "platform/win/trace.h"

#include <cstdio>

#include "platform/win/dialog.h"
#include "platform/win/window_internal.h"

using namespace platwin;

namespace {

// Turns recorded window messages into readable lines that a test can compare with an expected
// list. A recorder registers itself in the window system's shared state when built. From then on,
// record() appends raw numbers, and lines() later resolves them through the name tables, the names
// given to windows and a decoder for each message's arguments. The entries, window names and
// ignore set share the window system's lock: the public methods take it themselves, while record()
// and the private helpers rely on their caller holding it.
struct Name {
  uint32_t message;
  const char* name;
};
// Searched from the top with the first match winning, so a number needs just one row. A message
// without a row here or in the dialog table still prints, but as a number.
constexpr Name kMessageNames[] = {
    {WM_NULL, "WM_NULL"}, {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"}, {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"},
    {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"},
    {WM_QUIT, "WM_QUIT"}, {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_SETCURSOR, "WM_SETCURSOR"},
    {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"}, {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
    {WM_QUERYDRAGICON, "WM_QUERYDRAGICON"}, {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
    {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"}, {WM_NCCREATE, "WM_NCCREATE"},
    {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
    {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_NCPAINT, "WM_NCPAINT"},
    {WM_NCACTIVATE, "WM_NCACTIVATE"}, {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
    {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"}, {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
    {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"}, {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
    {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_SYSCHAR, "WM_SYSCHAR"}, {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_TIMER, "WM_TIMER"}, {WM_HSCROLL, "WM_HSCROLL"},
    {WM_VSCROLL, "WM_VSCROLL"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"}, {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
    {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},
    {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"}, {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
    {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
    {WM_STYLECHANGING, "WM_STYLECHANGING"}, {WM_STYLECHANGED, "WM_STYLECHANGED"},
    {WM_SIZING, "WM_SIZING"}, {WM_MOVING, "WM_MOVING"},
    {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"}, {WM_QUERYNEWPALETTE, "WM_QUERYNEWPALETTE"},
    {WM_INITMENU, "WM_INITMENU"}, {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
    {WM_MENUSELECT, "WM_MENUSELECT"}, {WM_MENUCHAR, "WM_MENUCHAR"},
    {WM_ENTERMENULOOP, "WM_ENTERMENULOOP"}, {WM_EXITMENULOOP, "WM_EXITMENULOOP"},
};

// The dialog manager's messages.
constexpr Name kDialogMessageNames[] = {
    {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"}, {WM_MEASUREITEM, "WM_MEASUREITEM"},
    {WM_SETFONT, "WM_SETFONT"}, {WM_GETFONT, "WM_GETFONT"}, {WM_GETDLGCODE, "WM_GETDLGCODE"},
    {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_ENTERIDLE, "WM_ENTERIDLE"},
};

// The code is signed because some hit-test results are negative, such as HTERROR (-2) and
// HTTRANSPARENT (-1).
struct CodeName {
  intptr_t code;
  const char* name;
};
constexpr CodeName kHitNames[] = {
    {HTERROR, "HTERROR"}, {HTTRANSPARENT, "HTTRANSPARENT"}, {HTNOWHERE, "HTNOWHERE"},
    {HTCLIENT, "HTCLIENT"}, {HTCAPTION, "HTCAPTION"}, {HTSYSMENU, "HTSYSMENU"}, {HTMENU, "HTMENU"},
    {HTHSCROLL, "HTHSCROLL"}, {HTVSCROLL, "HTVSCROLL"}, {HTREDUCE, "HTREDUCE"},
    {HTZOOM, "HTZOOM"}, {HTLEFT, "HTLEFT"}, {HTRIGHT, "HTRIGHT"}, {HTTOP, "HTTOP"},
    {HTTOPLEFT, "HTTOPLEFT"}, {HTTOPRIGHT, "HTTOPRIGHT"}, {HTBOTTOM, "HTBOTTOM"},
    {HTBOTTOMLEFT, "HTBOTTOMLEFT"}, {HTBOTTOMRIGHT, "HTBOTTOMRIGHT"},
    {HTBORDER, "HTBORDER"},
};
constexpr CodeName kCommandNames[] = {
    {SC_SIZE, "SC_SIZE"}, {SC_MOVE, "SC_MOVE"}, {SC_MINIMIZE, "SC_MINIMIZE"},
    {SC_MAXIMIZE, "SC_MAXIMIZE"}, {SC_CLOSE, "SC_CLOSE"}, {SC_MOUSEMENU, "SC_MOUSEMENU"},
    {SC_KEYMENU, "SC_KEYMENU"},
    {SC_RESTORE, "SC_RESTORE"}, {SC_SCREENSAVE, "SC_SCREENSAVE"},
};
// Indexed directly by the activation state, so the order must follow the values 0, 1, 2, and the
// last entry must stay in step with the WA_CLICKACTIVE bound in arguments().
constexpr const char* kActivateNames[] = {"WA_INACTIVE", "WA_ACTIVE", "WA_CLICKACTIVE"};
constexpr const char* kSizeNames[] = {"SIZE_RESTORED", "SIZE_MINIMIZED", "SIZE_MAXIMIZED"};

// The table's length is deduced from the array itself, so rows can be added freely. A code without
// a row comes back in decimal.
template <size_t N>
std::string code_name(const CodeName (&table)[N], intptr_t code) {
  for (const CodeName& entry : table)
    if (entry.code == code) return entry.name;
  return std::to_string(code);
}

}  // namespace

std::string plat_message_name(uint32_t message) {
  for (const Name& entry : kMessageNames)
    if (entry.message == message) return entry.name;
  for (const Name& entry : kDialogMessageNames)
    if (entry.message == message) return entry.name;
  // Private messages print as an offset, up to but not including 0x8000: 0x0402 gives "WM_USER+2".
  // The name tables are tried first, so a named message in this range would keep its name.
  if (message >= WM_USER && message < WM_USER + 0x7C00)
    return "WM_USER+" + std::to_string(message - WM_USER);
  // Sixteen bytes hold the longest result: "0x", eight digits and the zero.
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", message);
  return text;
}

PlatWinTrace::PlatWinTrace() {
  Lock lock(plat_clock_lock());
  // Replaces whatever recorder was registered before; the earlier one gets no more messages, even
  // after this one is gone.
  sys().trace = this;
}

PlatWinTrace::~PlatWinTrace() {
  Lock lock(plat_clock_lock());
  // A recorder built later may have taken the place, and it must stay registered when this one
  // ends.
  if (sys().trace == this) sys().trace = nullptr;
}

void PlatWinTrace::name(const void* hwnd, const std::string& name) {
  Lock lock(plat_clock_lock());
  // The handle is cut to 32 bits to match the window number kept in each entry. Because names are
  // looked up in lines(), naming a window also renames it in entries already recorded.
  names_[static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd))] = name;
}

void PlatWinTrace::ignore(uint32_t message) {
  Lock lock(plat_clock_lock());
  // Affects later messages only; entries already recorded stay.
  ignored_.insert(message);
}

void PlatWinTrace::clear() {
  Lock lock(plat_clock_lock());
  // Window names and the ignore set survive, so a test can clear between steps without setting
  // them up again.
  entries_.clear();
}

void PlatWinTrace::record(uint32_t window, uint32_t message, uintptr_t wparam,
                          intptr_t lparam, int depth, bool hook) {
  // Hook calls are kept even when their message number is in the ignore set.
  if (!hook && ignored_.count(message)) return;
  entries_.push_back({window, message, wparam, lparam, depth, hook});
}

std::string PlatWinTrace::window_name(uint32_t window) const {
  // A null handle, as when no window had the focus before, prints as a bare "0" rather than "#0".
  if (window == 0) return "0";
  auto found = names_.find(window);
  return found != names_.end() ? found->second : "#" + std::to_string(window);
}

std::string PlatWinTrace::arguments(const Entry& e) const {
  const uint32_t w_handle = static_cast<uint32_t>(e.wparam);
  switch (e.message) {
    case WM_ACTIVATE:
      // Only the low word holds the state; the high word, the minimized flag, is left out of the
      // line.
      return LOWORD(e.wparam) <= WA_CLICKACTIVE ? kActivateNames[LOWORD(e.wparam)] : "?";
    case WM_SIZE:
      return e.wparam <= SIZE_MAXIMIZED ? kSizeNames[e.wparam] : std::to_string(e.wparam);
    case WM_NCACTIVATE:
    case WM_SHOWWINDOW:
    case WM_NCCALCSIZE:
    case WM_TIMER:
      return std::to_string(e.wparam);
    case WM_PARENTNOTIFY:
      return plat_message_name(LOWORD(e.wparam));
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return window_name(w_handle);
    case WM_SETCURSOR:
      // The hit code is sign-extended from 16 bits so that negative codes match the table: 0xFFFE
      // becomes -2, HTERROR.
      return window_name(w_handle) + " " + code_name(kHitNames, static_cast<int16_t>(LOWORD(e.lparam))) +
             " " + plat_message_name(HIWORD(e.lparam));
    case WM_SYSCOMMAND:
      // The low four bits carry details such as the edge being sized, so they are masked off
      // before the lookup: 0xF012 becomes 0xF010, SC_MOVE.
      return code_name(kCommandNames, static_cast<intptr_t>(e.wparam & 0xFFF0));
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      return std::to_string(e.wparam);
    case WM_INITMENUPOPUP:
      // The item's position in the menu above, and 1 for the system menu.
      return std::to_string(LOWORD(e.lparam)) + " " + std::to_string(HIWORD(e.lparam));
    case WM_MENUSELECT: {
      // Flags of 0xFFFF together with a null menu are the signal that the menu has closed, not an
      // item.
      if (HIWORD(e.wparam) == 0xFFFF && e.lparam == 0) return "closed";
      char text[32];
      std::snprintf(text, sizeof text, "%u 0x%04X", static_cast<unsigned>(LOWORD(e.wparam)),
                    static_cast<unsigned>(HIWORD(e.wparam)));
      return text;
    }
    case WM_COMMAND:
      return std::to_string(LOWORD(e.wparam)) + " " + std::to_string(HIWORD(e.wparam));
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      char text[8];
      std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(e.wparam));
      return text;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      // Only visible ASCII is quoted: 65 gives 'A', while a space gives 32 and Enter 13.
      if (e.wparam > 0x20 && e.wparam < 0x7F) return std::string("'") + char(e.wparam) + "'";
      return std::to_string(e.wparam);
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
      return code_name(kHitNames, static_cast<intptr_t>(e.wparam));
    default:
      break;
  }
  // Reached only by mouse messages without a case above. The coordinates are signed, since a
  // captured mouse can be left of or above the client area, giving for example "-5,10".
  if (e.message >= WM_MOUSEFIRST && e.message <= WM_MOUSELAST)
    return std::to_string(GET_X_LPARAM(e.lparam)) + "," + std::to_string(GET_Y_LPARAM(e.lparam));
  if (e.message >= WM_USER)
    return std::to_string(e.wparam) + " " + std::to_string(e.lparam);
  // An empty result tells lines() to add no blank after the message name.
  return "";
}

std::vector<std::string> PlatWinTrace::lines() const {
  // Held for the whole loop, because window_name() and arguments() read the shared names without
  // locking.
  Lock lock(plat_clock_lock());
  std::vector<std::string> out;
  for (const Entry& e : entries_) {
    // The depth must not be negative, since it becomes a string length; depth 3 gives six blanks.
    std::string line(2 * e.depth, ' ');
    line += window_name(e.window);
    if (e.hook) {
      line += " hook HCBT_CREATEWND";
    } else {
      line += " " + plat_message_name(e.message);
      std::string args = arguments(e);
      if (!args.empty()) line += " " + args;
    }
    out.push_back(line);
  }
  return out;
}
