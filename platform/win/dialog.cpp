// The dialog manager: building a dialog and its controls from a template in the order
// programs rely on, DefDlgProc, the modal loop, keyboard navigation and the *DlgItem*
// calls. Message boxes are in message_box.cpp; the template bytes in dialog_template.cpp.

#include "platform/win/dialog.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/dialog_internal.h"
#include "platform/win/dialog_template.h"
#include "platform/win/gdi_text.h"
#include "platform/win/resource.h"
#include "platform/win/text.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// This number and the string kDialogClassName below name one class: the class is registered under
// both, and create_dialog asks for it by the number when a template names no class. Change them
// together.
constexpr ATOM kDialogAtom = 32770;
constexpr const char* kDialogClassName = "#32770";
// DefDlgProc reads and writes these longs on whatever window it serves, so a program's own dialog
// class needs at least as many extra bytes.
constexpr int kDialogLongs = 3;  // DWL_MSGRESULT, DWL_DLGPROC, DWL_USER
constexpr int kPointsPerInch = 72;
constexpr int kDialogScreenDpi = 96;
// A base unit is the average character size of the dialog's font. With base units of 6 by 13, a
// width of 50 dialog units is 50 * 6 / 4 = 75 pixels.
constexpr int kBaseXDivisor = 4, kBaseYDivisor = 8;  // dialog units per base unit
// SetTimer replaces a timer of the same window and id, so a program's timer on a modal dialog must
// not use this number while a presenter is set.
constexpr UINT kPresenterTimer = 0x7FF0;  // the modal loop's timer for the presenter
constexpr UINT kPresenterMs = 15;
constexpr UINT kOwnerDrawFixed = 0x0010;  // CBS_OWNERDRAWFIXED
constexpr UINT kButtonGetCheck = BM_GETCHECK, kButtonSetCheck = BM_SETCHECK;
constexpr WORD kButtonClicked = BN_CLICKED;
constexpr uint32_t kStaticNoPrefix = SS_NOPREFIX;
constexpr UINT kSysColorChange = WM_SYSCOLORCHANGE, kWinIniChange = WM_WININICHANGE;
constexpr DWORD kAutoRadioButton = BS_AUTORADIOBUTTON;
constexpr DWORD kButtonTypeMask = BS_TYPEMASK;

// What the manager keeps for each dialog beyond its window longs.
struct DialogState {
  HFONT font = nullptr;   // the controls' font (WM_SETFONT / WM_GETFONT)
  bool own_font = false;  // made from the template: deleted with the dialog
  // Pixels per base unit, fixed when the dialog is made. A later WM_SETFONT leaves them alone, so
  // MapDialogRect keeps agreeing with the layout of the controls.
  int base_x = 0, base_y = 0;
  // EndDialog sets this and the result; the modal loop polls them through dialog_ended.
  bool ended = false;
  INT_PTR result = 0;
  HWND focus_saved = nullptr;  // the control that had the focus when the dialog lost it
  WORD def_id = 0;
  // Needed beside def_id because 0 can be set as an id; while this is false, DM_GETDEFID looks for
  // a default button among the controls.
  bool def_id_set = false;
  bool message_box = false;
};

// Guards the map, not the fields of a DialogState. It is a plain mutex, so no message may be sent
// while it is held: a handler that reaches state_of on the same thread would lock it a second
// time.
std::mutex& states_mutex() {
  static std::mutex m;
  return m;
}
std::map<uintptr_t, std::shared_ptr<DialogState>>& states() {
  static std::map<uintptr_t, std::shared_ptr<DialogState>> map;
  return map;
}

// The shared pointer keeps the state alive for the caller even when a message sent meanwhile
// destroys the dialog and removes the entry. Null means that the window is not a dialog, is still
// inside CreateWindowEx, or has had its WM_NCDESTROY.
std::shared_ptr<DialogState> state_of(HWND dialog) {
  std::lock_guard<std::mutex> guard(states_mutex());
  auto at = states().find(reinterpret_cast<uintptr_t>(dialog));
  return at == states().end() ? nullptr : at->second;
}

void forget_state(HWND dialog) {
  std::shared_ptr<DialogState> state;
  {
    // The entry is taken out under the lock, and the font is dealt with after the lock is gone.
    std::lock_guard<std::mutex> guard(states_mutex());
    auto at = states().find(reinterpret_cast<uintptr_t>(dialog));
    if (at == states().end()) return;
    state = at->second;
    states().erase(at);
  }
  if (state->own_font && state->font) DeleteObject(state->font);
}

bool register_dialog_class() {
  // The initialiser of a local static runs once, even with several threads making their first
  // dialog together. A failure is remembered as well, so later calls do not try again.
  static const bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = DefDlgProc;
    wc.cbWndExtra = kDialogLongs * static_cast<int>(sizeof(LONG_PTR));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class background may be a system colour's index plus one in place of a brush handle; the
    // one added keeps index 0 apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kDialogClassName;
    return register_system_class(&wc, kDialogAtom, true) != 0;
  }();
  return registered;
}

bool is_dialog(HWND hwnd) { return state_of(hwnd) != nullptr; }

}  // namespace

bool is_message_box(HWND hwnd) {
  std::shared_ptr<DialogState> state = state_of(hwnd);
  return state && state->message_box;
}

namespace {

// With a message, the control can answer for that very key; without one it describes itself in
// general. No control gives 0, a control that claims nothing, so callers can pass a null focus.
LRESULT dialog_code(HWND control, const MSG* msg) {
  if (!control) return 0;
  return SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0,
                     reinterpret_cast<LPARAM>(msg));
}

// Hidden and disabled controls are passed over by tabbing, by the arrows and by mnemonics, which
// all ask here.
bool usable(HWND control) { return IsWindowVisible(control) && IsWindowEnabled(control); }

uint32_t style_of(HWND hwnd) { return static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

// A snapshot in Z order, which is template order for a dialog just built. Callers send messages
// while they walk it, and a handler that makes or destroys controls cannot upset the walk itself,
// though a handle in the list may have gone stale.
std::vector<HWND> children_of(HWND dialog) {
  std::vector<HWND> list;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) list.push_back(c);
  return list;
}

// The direct child of the dialog that holds `hwnd` (a control's own child counts as it).
HWND dialog_child(HWND dialog, HWND hwnd) {
  while (hwnd && GetParent(hwnd) != dialog) {
    // A window without WS_CHILD ends the climb, since GetParent would step from it to its owner.
    // The dialog itself gives null too, as it is not its own child.
    if (!(style_of(hwnd) & WS_CHILD)) return nullptr;
    hwnd = GetParent(hwnd);
  }
  return hwnd;
}

// Moves the focus to a control as the keyboard does: an edit's text is selected whole.
void focus_control(HWND control) {
  if (!control) return;
  SetFocus(control);
  // The range 0 to -1 stands for the whole text. The flag is asked for first because other classes
  // may give this message number another meaning.
  if (dialog_code(control, nullptr) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, -1);
}

void send_command(HWND dialog, int id) {
  // The id is cut to 16 bits for wParam. The handle in lParam is null when the dialog has no such
  // control, as with Escape in a dialog without a Cancel button; the command is sent all the same.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), kButtonClicked),
              reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The '&' letter of a control's text, lower case; 0 when it has none ("&&" is an '&').
char mnemonic_of(const std::string& text) {
  // The bound leaves out a lone '&' at the end. For "Save && E&xit" the pair is skipped as a whole
  // and the result is 'x'; without the extra step, the second '&' of the pair would be taken as a
  // mark before the space.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

std::string text_of(HWND hwnd) {
  const int length = GetWindowTextLength(hwnd);
  // GetWindowText writes a terminating null, hence one byte more than the length. The text is then
  // cut to the count really copied, which may differ from the length asked for just before.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), length + 1)));
  return text;
}

// Clicks a button as its mnemonic or an arrow does: an automatic check box toggles, an
// automatic radio button is checked and the others of its group cleared, and the dialog
// hears BN_CLICKED.
void click(HWND button) {
  // The button must be visible and enabled: GetNextDlgGroupItem passes over controls that are not,
  // and the radio loop below ends when it comes round to the button again.
  HWND dialog = GetParent(button);
  const DWORD type = style_of(button) & kButtonTypeMask;
  if (type == BS_AUTOCHECKBOX) {
    const LRESULT checked = SendMessage(button, kButtonGetCheck, 0, 0);
    // Two states only: whatever is not BST_CHECKED, the indeterminate state included, becomes
    // checked.
    SendMessage(button, kButtonSetCheck, checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (type == kAutoRadioButton) {
    HWND c = button;
    do {
      // A group may hold other controls between its radio buttons, and those must not be sent a
      // check state. Radio buttons that are hidden or disabled are not reached, so they keep
      // theirs.
      if ((style_of(c) & kButtonTypeMask) == kAutoRadioButton)
        SendMessage(c, kButtonSetCheck, c == button ? BST_CHECKED : BST_UNCHECKED, 0);
      c = GetNextDlgGroupItem(dialog, c, 0);
    } while (c && c != button);
  }
  // Sent after the check marks have changed, so that a procedure asking IsDlgButtonChecked while
  // it handles the command sees the new state.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(button)), BN_CLICKED),
              reinterpret_cast<LPARAM>(button));
}

// A mnemonic typed in the dialog: the next control after the focus whose text carries it.
// A static passes the focus on to the next tab stop after it; a push button is clicked;
// other buttons take the focus and are clicked.
bool press_mnemonic(HWND dialog, WPARAM character) {
  const char wanted = static_cast<char>(std::tolower(static_cast<int>(character & 0xFF)));
  if (!wanted) return false;
  const std::vector<HWND> list = children_of(dialog);
  if (list.empty()) return false;
  const HWND focus = dialog_child(dialog, GetFocus());
  // The search begins just after the focus and wraps, so the focused control is tried last and
  // repeated presses step through controls that share a letter. With focus on index 1 of four, the
  // order is 2, 3, 0, 1. Without a focus it begins at index 0.
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == focus) start = i + 1;
  for (size_t n = 0; n < list.size(); ++n) {
    HWND c = list[(start + n) % list.size()];
    if (!usable(c)) continue;
    const LRESULT code = dialog_code(c, nullptr);
    const bool is_static = (code & DLGC_STATIC) != 0;
    const bool is_button =
        (code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)) != 0;
    // The text of other controls, such as an edit or a list box, is content and not a label, so an
    // '&' in it means nothing.
    if (!is_static && !is_button) continue;
    // A static with SS_NOPREFIX shows its '&' as itself, so the letter after it is no mnemonic.
    if (is_static && (style_of(c) & kStaticNoPrefix)) continue;
    if (mnemonic_of(text_of(c)) != wanted) continue;
    if (is_static) {
      // The tab search starts at the label, so the label has to come directly before its control
      // in the template for the letter to lead there.
      focus_control(GetNextDlgTabItem(dialog, c, 0));
    } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      click(c);
    } else {
      focus_control(c);
      click(c);
    }
    return true;
  }
  return false;
}

// Enter: the focused push button, else the default id (IDOK when there is none).
void press_enter(HWND dialog) {
  const HWND focus = dialog_child(dialog, GetFocus());
  // A push button with the focus wins over the default id.
  if (focus && (dialog_code(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    send_command(dialog, GetDlgCtrlID(focus));
    return;
  }
  const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
  // The high word tells an answer from none: a plain 0 from DM_GETDEFID carries no DC_HASDEFID and
  // leads to IDOK.
  send_command(dialog, HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID
                           ? LOWORD(static_cast<uintptr_t>(def))
                           : IDOK);
}

// The font of a template: its face at its point size, and the base units it gives.
LOGFONT template_logfont(const DialogTemplate& t) {
  LOGFONT lf{};
  // A negative height asks for a character height, without the internal leading. 8 points give
  // MulDiv(8, 96, 72) = 11, so lfHeight is -11. The 96 is fixed, so the screen's own resolution
  // plays no part.
  lf.lfHeight = -MulDiv(t.point_size, kDialogScreenDpi, kPointsPerInch);
  lf.lfWeight = FW_NORMAL;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", t.face.c_str());
  return lf;
}

void base_units_of(const DialogTemplate& t, int* base_x, int* base_y) {
  // Without a font in the template the layout is measured by the system's dialog base units,
  // packed with the horizontal one in the low word and the vertical one in the high word.
  if (!t.has_font) {
    const int32_t units = GetDialogBaseUnits();
    *base_x = LOWORD(static_cast<uint32_t>(units));
    *base_y = HIWORD(static_cast<uint32_t>(units));
    return;
  }
  const SIZE units = plat_font_base_units(template_logfont(t));
  *base_x = units.cx;
  *base_y = units.cy;
}

HFONT template_font(const DialogTemplate& t, int* base_x, int* base_y) {
  // The base units are filled in even when no font is made, since the layout needs them either
  // way.
  base_units_of(t, base_x, base_y);
  if (!t.has_font) return nullptr;
  const LOGFONT lf = template_logfont(t);
  return CreateFontIndirect(&lf);
}

// Position and size are scaled apart, and MulDiv rounds to the nearest pixel, so controls of equal
// size stay equal wherever they lie. With base_x 6, x = 1 and cx = 1 each become 2 and the right
// edge is 4, while scaling x + cx = 2 at once would give 3.
RECT map_units(int x, int y, int cx, int cy, int base_x, int base_y) {
  RECT r;
  r.left = MulDiv(x, base_x, kBaseXDivisor);
  r.top = MulDiv(y, base_y, kBaseYDivisor);
  r.right = r.left + MulDiv(cx, base_x, kBaseXDivisor);
  r.bottom = r.top + MulDiv(cy, base_y, kBaseYDivisor);
  return r;
}

// For a class given by name, the pointer returned belongs to the item, which must outlive its use.
// create_dialog treats a null as a control that cannot be made.
const char* control_class(const DialogItemTemplate& item) {
  if (item.class_name.ordinal) return predefined_class_name(item.class_name.number);
  return item.class_name.text.c_str();
}

// Owner-drawn combo boxes with items of one height ask their height once (list boxes
// ask for theirs themselves as they are made).
void measure_item(HWND dialog, const DialogItemTemplate& item, const DialogState& state) {
  // A combo box is recognised by its predefined number, so an item whose class is written as text
  // is not asked about.
  if (!item.class_name.ordinal || !(item.style & kOwnerDrawFixed)) return;
  const uint16_t atom = item.class_name.number;
  if (atom != kAtomComboBox) return;
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_COMBOBOX;
  mis.CtlID = item.id;
  mis.itemHeight = static_cast<UINT>(state.base_y);
  SendMessage(dialog, WM_MEASUREITEM, item.id, reinterpret_cast<LPARAM>(&mis));
}

void report(const std::string& what) {
  std::fprintf(stderr, "dialog: %s\n", what.c_str());
}

}  // namespace

// Builds a dialog: the window, DWL_DLGPROC, the dialog's font, the controls in template
// order (each followed by its WM_SETFONT), WM_INITDIALOG, then the focus; shown at once
// when the template says WS_VISIBLE. Null (nothing left behind) on any failure.
HWND create_dialog(HINSTANCE module, const void* bytes, size_t size, HWND owner, DLGPROC proc,
                   LPARAM param, bool message_box) {
  DialogTemplate t;
  std::string error;
  if (!read_dialog_template(bytes, size, &t, &error)) {
    report("bad template: " + error);
    return nullptr;
  }
  if (!register_dialog_class()) return nullptr;
  auto state = std::make_shared<DialogState>();
  // This comes before the window is made, because the window's size in pixels follows from the
  // base units of the font.
  state->font = template_font(t, &state->base_x, &state->base_y);
  state->own_font = state->font != nullptr;
  state->message_box = message_box;

  uint32_t style = t.style;
  uint32_t ex_style = t.ex_style;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  HMENU menu = nullptr;
  // For a child window the menu argument of CreateWindowEx is the control id, so a child dialog
  // gets no menu from its template.
  if (t.menu.present && !(style & WS_CHILD)) {
    menu = t.menu.ordinal ? LoadMenu(module, MAKEINTRESOURCE(t.menu.number))
                          : LoadMenu(module, t.menu.text.c_str());
  }
  // The template gives the client area in dialog units; the frame goes round it, and the
  // window's top-left lies at (x, y) of the owner's client area (of the screen without
  // an owner or with DS_ABSALIGN).
  const RECT client = map_units(t.x, t.y, t.cx, t.cy, state->base_x, state->base_y);
  RECT frame = {0, 0, client.right - client.left, client.bottom - client.top};
  // Grows the client rectangle to the whole window. It needs the final styles and whether there is
  // a menu, since the menu bar takes height outside the client area. Its left and top usually turn
  // negative, so the size is taken as a difference.
  AdjustWindowRectEx(&frame, style, menu != nullptr, ex_style);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  POINT at{client.left, client.top};
  // Centring comes first and ignores the template's position, the owner and DS_ABSALIGN; it uses
  // the full window size, frame included.
  if (style & DS_CENTER) {
    at.x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    at.y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  } else if (owner && !(style & DS_ABSALIGN) && !(style & WS_CHILD)) {
    ClientToScreen(owner, &at);
  }
  const char* cls = MAKEINTRESOURCE(kDialogAtom);
  // Declared out here because cls may point into it until CreateWindowEx has returned.
  std::string class_name;
  if (t.class_name.present) {
    class_name = t.class_name.ordinal ? std::string() : t.class_name.text;
    cls = t.class_name.ordinal ? MAKEINTRESOURCE(t.class_name.number) : class_name.c_str();
  }
  // WS_VISIBLE is held back, so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run.
  HWND dialog = CreateWindowEx(ex_style, cls, t.title.c_str(), style & ~WS_VISIBLE, at.x, at.y,
                               width, height, owner, menu, module, nullptr);
  // No state has been stored yet, so WM_NCDESTROY would not release anything; the menu and the
  // font have to be freed by hand on this path.
  if (!dialog) {
    if (menu) DestroyMenu(menu);
    if (state->own_font) DeleteObject(state->font);
    report("the dialog window cannot be made");
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(states_mutex());
    states()[reinterpret_cast<uintptr_t>(dialog)] = state;
  }
  // The procedure is attached only now, so it does not see the messages sent during
  // CreateWindowEx. From here on it does, and several can reach it before WM_INITDIALOG,
  // WM_SETFONT first among them.
  SetWindowLongPtr(dialog, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (state->font) SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), 0);

  for (size_t i = 0; i < t.items.size(); ++i) {
    const DialogItemTemplate& item = t.items[i];
    const char* control_cls = control_class(item);
    const RECT r = map_units(item.x, item.y, item.cx, item.cy, state->base_x, state->base_y);
    const std::string text = item_window_text(item);
    HWND control = control_cls
                       ? CreateWindowEx(item.ex_style | WS_EX_NOPARENTNOTIFY, control_cls,
                                        text.c_str(), item.style | WS_CHILD, r.left, r.top,
                                        r.right - r.left, r.bottom - r.top, dialog,
                                        reinterpret_cast<HMENU>(uintptr_t(item.id)), module,
                                        const_cast<uint8_t*>(item.data))
                       : nullptr;
    if (!control) {
      report("control " + std::to_string(i + 1) + " (class " +
             (control_cls ? std::string(control_cls) : std::string("?")) + ") cannot be made");
      // Destroying the window also destroys the controls made so far, and WM_NCDESTROY drops the
      // state, so nothing needs freeing here.
      DestroyWindow(dialog);
      return nullptr;
    }
    // The local shared pointer keeps the state valid here, whatever the procedure did in answer to
    // earlier messages.
    measure_item(dialog, item, *state);
    if (state->font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), 0);
  }

  // With no control to start from, this is the first usable tab stop. It may be null, and
  // WM_INITDIALOG then gets a wParam of 0.
  HWND first = GetNextDlgTabItem(dialog, nullptr, 0);
  const LRESULT set_focus =
      SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The procedure may have destroyed the dialog while it handled WM_INITDIALOG. A dialog for which
  // it called EndDialog is still a window and goes on; run_modal finds it ended before it waits
  // for a message.
  if (!IsWindow(dialog)) return nullptr;
  // A nonzero answer asks the manager to place the focus. The control is saved here, and
  // WM_ACTIVATE or WM_SETFOCUS moves the focus to it once the dialog is shown.
  if (set_focus) {
    state->focus_saved = first;
  } else {
    // The procedure placed the focus itself (or chose none): it stays where it is.
    HWND focus = GetFocus();
    state->focus_saved = focus && IsChild(dialog, focus) ? focus : nullptr;
  }
  if (t.style & WS_VISIBLE) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (set_focus && GetActiveWindow() == dialog) focus_control(state->focus_saved);
  }
  return dialog;
}

// Gives the client size a template will have without making a window. It shares base_units_of and
// map_units with create_dialog, so the two agree to the pixel.
void template_client_size(const DialogTemplate& t, int* width, int* height) {
  int base_x = 0, base_y = 0;
  base_units_of(t, &base_x, &base_y);
  const RECT client = map_units(0, 0, t.cx, t.cy, base_x, base_y);
  *width = client.right;
  *height = client.bottom;
}

// A window without a state counts as ended, so a loop over a destroyed dialog stops; the result
// then keeps what the caller had in it. Otherwise the result is copied whether or not the dialog
// has ended.
bool dialog_ended(HWND dialog, INT_PTR* result) {
  std::shared_ptr<DialogState> state = state_of(dialog);
  if (!state) return true;
  if (result) *result = state->result;
  return state->ended;
}

// Disables the windows a modal dialog holds off, and enables them again when it ends.
class ModalScope {
 public:
  ModalScope(HWND owner, bool task_modal, HWND dialog) {
    // With an owner, that one window is disabled. Without one, a task-modal dialog disables the
    // other top-level windows of its own thread, and any other dialog disables nothing.
    if (owner) {
      disable(owner);
    } else if (task_modal) {
      const DWORD me = GetCurrentThreadId();
      for (HWND w = GetWindow(dialog, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w != dialog && GetWindowThreadProcessId(w, nullptr) == me) disable(w);
    }
  }
  ~ModalScope() {
    for (HWND w : disabled_)
      if (IsWindow(w)) EnableWindow(w, 1);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  // Windows already disabled are not recorded. If dialog A has disabled owner O and dialog B is
  // then opened for O as well, the end of B leaves O disabled until A ends.
  void disable(HWND w) {
    if (!IsWindowEnabled(w)) return;  // an outer dialog's owner stays as that one left it
    EnableWindow(w, 0);
    disabled_.push_back(w);
  }
  std::vector<HWND> disabled_;
};

PresenterPump& presenter_pump() {
  static PresenterPump pump = nullptr;
  return pump;
}

static void presenter_tick(HWND, UINT, uintptr_t, DWORD) {
  // The pump is read afresh at each tick, so one taken away while a modal loop runs is no longer
  // called.
  if (PresenterPump pump = presenter_pump()) pump();
}

// The modal loop: messages go through IsDialogMessage; a hidden dialog is shown at the
// loop's first idle, and every idle sends WM_ENTERIDLE to the owner. A WM_QUIT ends the
// dialog (result 0 unless EndDialog gave one) and is posted again for the loop outside.
INT_PTR run_modal(HWND dialog, HWND owner, bool task_modal) {
  // Lives until the function returns, so every way out of the loop enables the windows again.
  ModalScope scope(owner, task_modal, dialog);
  // GetMessage sleeps while nothing arrives; the timer wakes it so that the presenter keeps
  // running. The timer is set once, before the loop, so a presenter installed later is not ticked
  // by this dialog.
  if (presenter_pump()) SetTimer(dialog, kPresenterTimer, kPresenterMs, presenter_tick);
  const bool idle_messages = !(style_of(dialog) & DS_NOIDLEMSG);
  bool shown = IsWindowVisible(dialog) != 0;
  INT_PTR result = 0;
  MSG msg;
  while (IsWindow(dialog) && !dialog_ended(dialog, &result)) {
    // PM_NOREMOVE only tests whether the queue is empty; the message stays there for GetMessage
    // below, which would otherwise go to sleep before the idle work was done.
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!shown) {
        shown = true;
        ShowWindow(dialog, SW_SHOWNORMAL);
      }
      if (owner && idle_messages)
        SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
      // Showing the dialog or the owner's WM_ENTERIDLE handler may have ended or destroyed it.
      // Without this test GetMessage could wait for a message that never comes.
      if (!IsWindow(dialog) || dialog_ended(dialog, &result)) break;
    }
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      // GetMessage has taken the WM_QUIT away, so it is posted again with its exit code; otherwise
      // the program's main loop would never learn of it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // The loop can also be left through a break after WM_QUIT or an error, so the result is read
  // once more.
  dialog_ended(dialog, &result);
  if (IsWindow(dialog)) KillTimer(dialog, kPresenterTimer);
  return result;
}

INT_PTR modal_dialog(HINSTANCE module, const void* bytes, size_t size, HWND owner, DLGPROC proc,
                     LPARAM param, bool task_modal, bool message_box) {
  // The owner is the top-level window of the window given.
  while (owner && (style_of(owner) & WS_CHILD)) owner = GetParent(owner);
  HWND dialog = create_dialog(module, bytes, size, owner, proc, param, message_box);
  // The same -1 can come from EndDialog(dialog, -1), so a caller cannot tell the two apart by the
  // value.
  if (!dialog) return -1;
  const INT_PTR result = run_modal(dialog, owner, task_modal);
  // The owner is enabled again (by run_modal's scope) before the dialog goes, so that it
  // takes the activation back.
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace platwin

using namespace platwin;

// A module's dialog template and its size; false when the module has none of that name.
static bool find_template(HINSTANCE module, const char* name, const void** bytes, size_t* size) {
  HRSRC resource = FindResource(module, name, RT_DIALOG);
  if (!resource) {
    std::fprintf(stderr, "dialog: no dialog template %s in the module\n",
                 IS_INTRESOURCE(name)
                     ? ("#" + std::to_string(reinterpret_cast<uintptr_t>(name))).c_str()
                     : name);
    return false;
  }
  *bytes = LockResource(LoadResource(module, resource));
  *size = SizeofResource(module, resource);
  return *bytes != nullptr;
}

INT_PTR DialogBoxParam(HINSTANCE module, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param) {
  const void* bytes = nullptr;
  size_t size = 0;
  if (!find_template(module, name, &bytes, &size)) return -1;
  return modal_dialog(module, bytes, size, owner, proc, param, false);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE module, const void* dialog_template, HWND owner,
                               DLGPROC proc, LPARAM param) {
  // A template given by address alone: the reader may look as far as a template can
  // reach, and still stops at the first field that does not add up.
  return plat_dialog_box_bytes(module, dialog_template, kUnboundedTemplate, owner, proc, param);
}

INT_PTR plat_dialog_box_bytes(HINSTANCE module, const void* bytes, size_t size, HWND owner,
                              DLGPROC proc, LPARAM param) {
  // The reader follows the address it is given, and through DialogBoxIndirectParam its size is no
  // real bound, so null is turned away here.
  if (!bytes) return -1;
  return modal_dialog(module, bytes, size, owner, proc, param, false);
}

HWND CreateDialogParam(HINSTANCE module, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param) {
  const void* bytes = nullptr;
  size_t size = 0;
  if (!find_template(module, name, &bytes, &size)) return nullptr;
  return create_dialog(module, bytes, size, owner, proc, param);
}

HWND CreateDialogIndirectParam(HINSTANCE module, const void* dialog_template, HWND owner,
                               DLGPROC proc, LPARAM param) {
  return plat_create_dialog_bytes(module, dialog_template, kUnboundedTemplate, owner, proc,
                                  param);
}

HWND plat_create_dialog_bytes(HINSTANCE module, const void* bytes, size_t size, HWND owner,
                              DLGPROC proc, LPARAM param) {
  if (!bytes) return nullptr;
  return create_dialog(module, bytes, size, owner, proc, param);
}

// Records the result and leaves the window standing. The modal loop notices once the current
// message has been handled, and modal_dialog then destroys the dialog. The code after this call in
// the procedure therefore still runs with a valid window, and a second call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<DialogState> state = state_of(dialog);
  if (!state) return 0;
  state->ended = true;
  state->result = result;
  return 1;
}

// A return of 1 means that the message is finished, whether it was used as a dialog key or
// dispatched below, so the caller must not dispatch it again. With 0 nothing was done to it.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!dialog || !msg || !is_dialog(dialog)) return 0;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return 0;
  HWND focus = GetFocus();
  // A focus outside the dialog has no say in how its keys are read, and counts as none.
  if (focus && !IsChild(dialog, focus)) focus = nullptr;
  switch (msg->message) {
    case WM_KEYDOWN: {
      const LRESULT code = dialog_code(focus, msg);
      // The control wants this very key, so it skips all the navigation below and is dispatched
      // like an ordinary message.
      if (code & DLGC_WANTMESSAGE) break;
      switch (msg->wParam) {
        case VK_TAB:
          // This break leaves the inner switch only; the key then reaches TranslateMessage and the
          // control, as when an edit takes tabs as text.
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(dialog, dialog_child(dialog, focus),
                                            GetKeyState(VK_SHIFT) < 0))
            focus_control(next);
          // Swallowed even when there is no tab stop to go to. As TranslateMessage is not reached,
          // no tab character follows either.
          return 1;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if ((code & DLGC_WANTARROWS) || !focus) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND here = dialog_child(dialog, focus);
          HWND next = GetNextDlgGroupItem(dialog, here, back);
          // GetNextDlgGroupItem returns the control it was given when the group has no other
          // usable one; nothing should be clicked then.
          if (next && next != here) {
            focus_control(next);
            // An automatic radio button is checked as it takes the focus.
            if ((dialog_code(next, nullptr) & DLGC_RADIOBUTTON) &&
                (style_of(next) & kButtonTypeMask) == kAutoRadioButton)
              click(next);
          }
          return 1;
        }
        case VK_RETURN:
          press_enter(dialog);
          return 1;
        case VK_ESCAPE:
          send_command(dialog, IDCANCEL);
          return 1;
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      const LRESULT code = dialog_code(focus, msg);
      // An edit claims characters, so a letter typed into it is text. With the focus on a control
      // that claims none, such as a button, the bare letter works as a mnemonic.
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      if (press_mnemonic(dialog, msg->wParam)) return 1;
      break;
    }
    // The focused control is not asked here: Alt with a letter is a mnemonic even while an edit
    // has the focus. One that matches nothing is dispatched below.
    case WM_SYSCHAR:
      if (press_mnemonic(dialog, msg->wParam)) return 1;
      break;
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return 1;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dialog, DWL_DLGPROC));
  // Cleared before each message so that an old answer cannot leak into this one. A message sent to
  // the dialog from inside the procedure clears it too, so the procedure should set DWL_MSGRESULT
  // last, just before it returns.
  SetWindowLongPtr(dialog, DWL_MSGRESULT, 0);
  const INT_PTR handled = proc ? proc(dialog, message, wparam, lparam) : 0;
  // These answer with the procedure's own result.
  const bool own_answer = message == WM_INITDIALOG || message == WM_CTLCOLOR ||
                          message == WM_QUERYDRAGICON || message == WM_COMPAREITEM ||
                          message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
                          (message >= kFirstCtlColor && message <= kLastCtlColor);
  // For WM_INITDIALOG and the packed colour request a 0 is an answer in itself: the focus is
  // already placed, or there is no brush. A 0 for the others in the list goes on to the default
  // handling.
  if (own_answer && (handled || message == WM_INITDIALOG || message == WM_CTLCOLOR))
    return handled;
  if (handled) return GetWindowLongPtr(dialog, DWL_MSGRESULT);

  // Null while CreateWindowEx is still running and for windows that create_dialog did not make, so
  // each case below has to cope without it.
  std::shared_ptr<DialogState> state = state_of(dialog);
  switch (message) {
    case WM_SETFONT:
      if (state) state->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(dialog, nullptr, 1);
      return 0;
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case DM_GETDEFID: {
      if (!state) return 0;
      // An id set by DM_SETDEFID wins. Otherwise the first control in Z order that calls itself a
      // default push button supplies it.
      WORD id = state->def_id;
      bool has = state->def_id_set;
      if (!has) {
        for (HWND c : children_of(dialog)) {
          if (dialog_code(c, nullptr) & DLGC_DEFPUSHBUTTON) {
            id = static_cast<WORD>(GetDlgCtrlID(c));
            has = true;
            break;
          }
        }
      }
      // For a default button with id 1 the low word is 1 and the high word is DC_HASDEFID.
      return has ? static_cast<LRESULT>(MAKELPARAM(id, DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID:
      if (state) {
        state->def_id = static_cast<WORD>(wparam);
        state->def_id_set = true;
      }
      return 1;
    case WM_NEXTDLGCTL: {
      // The low word of lParam chooses the meaning of wParam: nonzero makes it the handle of the
      // control to focus, zero makes it a direction, where nonzero means backwards.
      HWND target = LOWORD(static_cast<uintptr_t>(lparam))
                        ? reinterpret_cast<HWND>(wparam)
                        : GetNextDlgTabItem(dialog, dialog_child(dialog, GetFocus()), wparam != 0);
      focus_control(target);
      return 0;
    }
    case WM_ACTIVATE:
      if (!state) break;
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // When the focus is not inside the dialog, the control saved earlier is kept.
        if (focus && IsChild(dialog, focus)) state->focus_saved = focus;
      } else {
        // The saved control may have been destroyed since; the first usable tab stop then takes
        // its place.
        HWND target = state->focus_saved && IsWindow(state->focus_saved)
                          ? state->focus_saved
                          : GetNextDlgTabItem(dialog, nullptr, 0);
        // Coming back to the dialog is entering a control: an edit's text is selected.
        if (target) focus_control(target);
        else SetFocus(dialog);
      }
      return 0;
    case WM_SETFOCUS: {
      if (!state) break;
      HWND target = state->focus_saved && IsWindow(state->focus_saved)
                        ? state->focus_saved
                        : GetNextDlgTabItem(dialog, nullptr, 0);
      // Passes the focus on when the dialog window itself receives it. With no control to take it,
      // focus_control does nothing and the dialog keeps the focus; calling SetFocus(dialog) at
      // this point would gain nothing.
      focus_control(target);
      return 0;
    }
    case WM_CLOSE:
      // Closing is turned into the Cancel command, and the procedure decides what happens.
      // Returning 0 keeps DefWindowProc from destroying the window behind a modal loop's back.
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, kButtonClicked),
                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case kSysColorChange:
    case kWinIniChange:
      // The controls hear of new colours and settings through their dialog.
      for (HWND c : children_of(dialog)) SendMessage(c, message, wparam, lparam);
      return 0;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window gets, so the procedure and the controls can use
      // the state right up to their own end. From here on dialog_ended reports the dialog as over.
      forget_state(dialog);
      break;
    default:
      break;
  }
  return DefWindowProc(dialog, message, wparam, lparam);
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  std::shared_ptr<DialogState> state = state_of(dialog);
  // Nothing is written to the rectangle when the window is not a dialog.
  if (!state || !rect) return 0;
  *rect = map_units(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                    state->base_x, state->base_y);
  return 1;
}

HWND GetDlgItem(HWND dialog, int id) {
  // Looks at direct children only, and among controls that share an id the first in Z order wins.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  return nullptr;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowText(c, text) : 0;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // The buffer is made an empty string so that a caller who ignores the return value does not
    // read old contents.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The longest text, "-2147483648", takes 12 bytes with its null. The value 0xFFFFFFFF is written
  // as -1 when signed and as 4294967295 when not.
  char text[16];
  if (is_signed) std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  // Set to failure first, so that each early return below reports it. A return of 0 is ambiguous
  // by itself, and this flag tells a real zero from a text that is no number.
  if (translated) *translated = 0;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  const std::string text = text_of(c);
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (is_signed && at < text.size() && text[at] == '-') {
    negative = true;
    ++at;
  }
  const size_t digits_from = at;
  uint64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    // Tested at each digit, so the 64-bit value stays below 43 thousand million and cannot wrap,
    // however long the text is.
    if (value > UINT32_MAX) return 0;
  }
  // No digit was read: the text is empty, blank or a lone '-', or it has a '-' although an
  // unsigned number was asked for.
  if (at == digits_from) return 0;
  while (at < text.size() && text[at] == ' ') ++at;
  // Trailing spaces are accepted, anything else is not: "12 " gives 12 and "12a" fails.
  if (at != text.size()) return 0;
  // The negative side reaches one further, so "-2147483648" passes and "2147483648" does not.
  if (is_signed && value > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX))) return 0;
  if (translated) *translated = 1;
  // Negated in 64 bits because 2147483648 does not fit an int. The result is the two's complement
  // pattern, so "-5" returns 0xFFFFFFFB and the caller casts it back to int.
  return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : static_cast<UINT>(value);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, message, wparam, lparam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  // The message goes to this one control; clearing the other radio buttons of a group is the work
  // of CheckRadioButton.
  SendMessage(c, kButtonSetCheck, check, 0);
  return 1;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessage(c, kButtonGetCheck, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  // Both ends are included, and ids without a control are skipped. When check lies outside the
  // range, all the buttons found are cleared.
  for (int id = first; id <= last; ++id) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) continue;
    found = true;
    SendMessage(c, kButtonSetCheck, id == check ? 1 : 0, 0);
  }
  return found ? 1 : 0;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> list = children_of(dialog);
  const size_t n = list.size();
  if (n == 0) return nullptr;
  // Where the search begins when there is no control, or when it is not a direct child: the first
  // child going forward, the last going back.
  size_t start = previous ? n - 1 : 0;
  bool from_control = false;
  for (size_t i = 0; control && i < n; ++i) {
    if (list[i] == control) {
      start = previous ? (i + n - 1) % n : (i + 1) % n;
      from_control = true;
    }
  }
  // All children are tried once, the starting control last. For A, B, C from B, forward tries C,
  // A, B and backward tries A, C, B. Adding n before subtracting k keeps the unsigned index from
  // wrapping below zero.
  for (size_t k = 0; k < n; ++k) {
    const size_t i = previous ? (start + n - k) % n : (start + k) % n;
    HWND c = list[i];
    if ((style_of(c) & WS_TABSTOP) && usable(c)) return c;
  }
  // No usable tab stop was found: a known starting control is handed back even if it is none
  // itself, so the focus stays where it is.
  return from_control ? control : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> list = children_of(dialog);
  size_t at = list.size();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == control) at = i;
  if (at == list.size()) return GetNextDlgTabItem(dialog, nullptr, previous);
  // A group runs from the nearest WS_GROUP control at or before this one up to the next WS_GROUP
  // control, or to the ends of the list where there is none.
  size_t first = at;
  while (first > 0 && !(style_of(list[first]) & WS_GROUP)) --first;
  size_t end = at + 1;
  while (end < list.size() && !(style_of(list[end]) & WS_GROUP)) ++end;
  const size_t n = end - first;
  // Counting from 1 leaves out the control itself. For a group at indices 2 to 4 and the control
  // at 4, first is 2 and n is 3: forward gives 2 + (2 + 1) % 3 = 2, and backward gives 2 + (2 + 3
  // - 1) % 3 = 3.
  for (size_t k = 1; k < n; ++k) {
    const size_t i = previous ? first + (at - first + n - k) % n : first + (at - first + k) % n;
    if (usable(list[i])) return list[i];
  }
  return control;
}

// One pointer serves the whole process. Null turns the presenter off, and modal loops that start
// afterwards set no timer for it.
void plat_dialog_set_presenter(bool (*pump)()) { presenter_pump() = pump; }

PlatPresenterPump plat_dialog_presenter() { return presenter_pump(); }
