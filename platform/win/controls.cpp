// The "button" and "static" classes: their state, their answers to the button and static
// messages, mouse and Space input of buttons, the colour requests sent before painting,
// and the fixed look docs/platform.md ("Controls") describes pixel by pixel. The dialog
// manager, which moves the focus and the default button between controls, is not here.

#include <mutex>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/controls_internal.h"
#include "platform/win/dialog.h"
#include "platform/win/dialog_internal.h"
#include "platform/win/gdi_text.h"
#include "platform/win/resource.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// A control's state lives in its window's extra bytes: flags, its font, its icon.
constexpr int kFlagsIndex = 0;
// Buttons and statics keep their font in the same slot, so common_message can serve WM_SETFONT and
// WM_GETFONT for both classes.
constexpr int kFontIndex = kControlFontIndex;
constexpr int kIconIndex = 2 * static_cast<int>(sizeof(LONG_PTR));
// Both classes reserve this many bytes in register_system_classes: 24 where a LONG_PTR has 8
// bytes, with the icon slot at 16 as the last. Another slot needs this raised, or its index would
// lie outside the window's extra bytes.
constexpr int kExtraBytes = 3 * static_cast<int>(sizeof(LONG_PTR));
// The two low bits hold the BST_ value itself (0 to 2), so BM_GETCHECK returns them unshifted.
// kTracking and kSpaceDown say that a mouse or Space press is under way, while kPushed is just the
// pressed look. They are separate because the look goes and comes back as the pointer leaves and
// re-enters during one press.
constexpr LONG_PTR kCheckMask = 0x3, kPushed = 0x4, kFocused = 0x8, kTracking = 0x10,
                   kSpaceDown = 0x20;

// The look's sizes (docs/platform.md, "Controls").
constexpr int kCheckBoxSide = 13, kRadioSide = 12, kMarkGap = 4;
constexpr int kFocusInset = 3;        // a push button's focus rectangle inside its face
constexpr int kGroupCaptionLeft = 8;  // where a group box's caption starts
constexpr int kGroupCaptionPad = 2;   // brush on each side of the caption

// The radio mark, row by row: 'k' frame, 'w' well, 'd' the dot of a checked button,
// '.' left as the brush painted it.
constexpr const char* kRadioMark[kRadioSide] = {
    "....kkkk....", "..kkwwwwkk..", ".kwwwwwwwwk.", ".kwwwwwwwwk.",
    "kwwwwddwwwwk", "kwwwddddwwwk", "kwwwddddwwwk", "kwwwwddwwwwk",
    ".kwwwwwwwwk.", ".kwwwwwwwwk.", "..kkwwwwkk..", "....kkkk...."};

LONG_PTR flags_of(HWND hwnd) { return GetWindowLongPtr(hwnd, kFlagsIndex); }
void set_flags(HWND hwnd, LONG_PTR flags) { SetWindowLongPtr(hwnd, kFlagsIndex, flags); }
uint32_t control_style_of(HWND hwnd) { return static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
// The kind is read from the live style and not cached, so a change made by BM_SETSTYLE or
// SetWindowLongPtr counts from the next message on.
uint32_t button_kind(HWND hwnd) { return control_style_of(hwnd) & BS_TYPEMASK; }

bool is_check_kind(uint32_t kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
         kind == BS_AUTO3STATE;
}
bool is_radio_kind(uint32_t kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

// The buffer has one byte more than the text for the closing zero that GetWindowText writes; the
// resize to the returned count then drops it, so an empty text gives an empty string.
std::string control_text(HWND hwnd) {
  const int n = GetWindowTextLength(hwnd);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), n + 1)));
  return text;
}

HGDIOBJ control_font_of(HWND hwnd) { return reinterpret_cast<HGDIOBJ>(GetWindowLongPtr(hwnd, kFontIndex)); }

// ---- Painting buttons --------------------------------------------------------------------

void paint_push(HWND hwnd, HDC dc, const RECT& c, LONG_PTR flags) {
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  const int w = c.right, h = c.bottom;
  const bool pushed = flags & kPushed;
  // A default button has a frame two pixels thick, which also makes its face one pixel smaller on
  // each side.
  const int t = button_kind(hwnd) == BS_DEFPUSHBUTTON ? 2 : 1;
  // The frame leaves its corner pixels to the brush, which rounds the button.
  fill(dc, 1, 0, w - 1, t, COLOR_WINDOWFRAME);
  fill(dc, 0, 1, t, h - 1, COLOR_WINDOWFRAME);
  fill(dc, 1, h - t, w - 1, h, COLOR_WINDOWFRAME);
  fill(dc, w - t, 1, w, h - 1, COLOR_WINDOWFRAME);
  const RECT f{t, t, w - t, h - t};
  fill(dc, f.left, f.top, f.right, f.bottom, COLOR_BTNFACE);
  if (pushed) {
    fill(dc, f.left, f.top, f.right, f.top + 1, COLOR_BTNSHADOW);
    fill(dc, f.left, f.top, f.left + 1, f.bottom, COLOR_BTNSHADOW);
  } else {
    // The highlight stops one pixel short so that the shadow keeps the far corners. With w 75 and
    // t 1 the face spans x 1 to 73: the top highlight covers 1 to 72, the outer shadow column is
    // 73 and the inner one 72, starting a row lower.
    fill(dc, f.left, f.top, f.right - 1, f.top + 1, COLOR_BTNHIGHLIGHT);
    fill(dc, f.left, f.top, f.left + 1, f.bottom - 1, COLOR_BTNHIGHLIGHT);
    fill(dc, f.right - 1, f.top, f.right, f.bottom, COLOR_BTNSHADOW);
    fill(dc, f.left, f.bottom - 1, f.right, f.bottom, COLOR_BTNSHADOW);
    fill(dc, f.right - 2, f.top + 1, f.right - 1, f.bottom - 1, COLOR_BTNSHADOW);
    fill(dc, f.left + 1, f.bottom - 2, f.right - 1, f.bottom - 1, COLOR_BTNSHADOW);
  }
  // A pressed button moves its caption and focus rectangle one pixel right and down; the frame and
  // face stay where they are.
  const int shift = pushed ? 1 : 0;
  RECT text_rect{f.left + shift, f.top + shift, f.right + shift, f.bottom + shift};
  const std::string text = control_text(hwnd);
  if (!text.empty()) {
    FontScope font(dc, control_font_of(hwnd));
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text.c_str(), -1, &text_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (flags & kFocused) {
    const RECT focus{f.left + kFocusInset + shift, f.top + kFocusInset + shift,
                     f.right - kFocusInset + shift, f.bottom - kFocusInset + shift};
    DrawFocusRect(dc, &focus);
  }
}

void paint_check_mark(HDC dc, int x, int y, LONG_PTR flags) {
  const LONG_PTR check = flags & kCheckMask;
  const RECT box{x, y, x + kCheckBoxSide, y + kCheckBoxSide};
  FrameRect(dc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
  // The grey well stands for two things: a press in progress and the indeterminate state. The ink
  // chosen below tells them apart, as an indeterminate mark is drawn in the shadow colour.
  const bool grey_well = (flags & kPushed) || check == BST_INDETERMINATE;
  fill(dc, x + 1, y + 1, x + kCheckBoxSide - 1, y + kCheckBoxSide - 1,
       grey_well ? COLOR_BTNFACE : COLOR_WINDOW);
  if (!check) return;
  const int ink = check == BST_INDETERMINATE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT;
  // The tick: three-pixel columns going down from x 3 to 5, then up from 6 to 9.
  for (int i = 0; i < 3; ++i) fill(dc, x + 3 + i, y + 5 + i, x + 4 + i, y + 8 + i, ink);
  // Both strokes meet without a gap: column 5 covers rows 7 to 9, column 6 rows 6 to 8, and the
  // last, column 9, rows 3 to 5.
  for (int i = 0; i < 4; ++i) fill(dc, x + 6 + i, y + 6 - i, x + 7 + i, y + 9 - i, ink);
}

void paint_radio_mark(HDC dc, int x, int y, LONG_PTR flags) {
  const int well = (flags & kPushed) ? COLOR_BTNFACE : COLOR_WINDOW;
  // The dot pixels are painted in either state; unchecked they take the well's colour, which wipes
  // out a dot drawn earlier.
  const bool checked = (flags & kCheckMask) != 0;
  for (int row = 0; row < kRadioSide; ++row) {
    for (int col = 0; col < kRadioSide; ++col) {
      int colour;
      switch (kRadioMark[row][col]) {
        case 'k': colour = COLOR_WINDOWFRAME; break;
        case 'w': colour = well; break;
        case 'd': colour = checked ? COLOR_WINDOWTEXT : well; break;
        // This continues the column loop, not just the switch, so the fill below is skipped and
        // colour is never read unset.
        default: continue;
      }
      fill(dc, x + col, y + row, x + col + 1, y + row + 1, colour);
    }
  }
}

void paint_check_or_radio(HWND hwnd, HDC dc, const RECT& c, LONG_PTR flags, bool radio) {
  const int side = radio ? kRadioSide : kCheckBoxSide;
  // Centres the mark in the height: a check box of 13 in a client 20 high starts at row 3.
  const int top = (c.bottom - side) / 2;
  if (radio)
    paint_radio_mark(dc, 0, top, flags);
  else
    paint_check_mark(dc, 0, top, flags);
  const std::string text = control_text(hwnd);
  // Without a text there is no focus rectangle either, since it is drawn round the text and not
  // round the mark.
  if (text.empty()) return;
  FontScope font(dc, control_font_of(hwnd));
  // An enabled button keeps the text colour the parent may have set while answering the colour
  // request; the grey overrides it just for a disabled one.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  // The text starts at x 17 beside a check box and at 16 beside a radio mark.
  const int left = side + kMarkGap;
  RECT text_rect{left, 0, c.right, c.bottom};
  DrawText(dc, text.c_str(), -1, &text_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (flags & kFocused) {
    RECT extent{0, 0, 0, 0};
    // DT_CALCRECT draws nothing but sets extent to the text's size, which the focus rectangle
    // needs.
    DrawText(dc, text.c_str(), -1, &extent, DT_CALCRECT | DT_SINGLELINE);
    const int height = extent.bottom - extent.top;
    // This follows the vertical centring of the text. Text 13 high in a client 20 high gives y 3,
    // and the focus rectangle, one pixel larger on each side, spans rows 2 up to but not including
    // 17.
    const int y = (c.bottom - height) / 2;
    const RECT focus{left - 1, y - 1, left + (extent.right - extent.left) + 1, y + height + 1};
    DrawFocusRect(dc, &focus);
  }
}

void paint_group_box(HWND hwnd, HDC dc, const RECT& c, HBRUSH brush) {
  FontScope font(dc, control_font_of(hwnd));
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);
  // The frame's top edge runs through the middle of the caption line, so half the text height
  // stays free above it.
  const RECT frame{0, metrics.tmHeight / 2, c.right, c.bottom};
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
  const std::string text = control_text(hwnd);
  if (text.empty()) return;
  RECT extent{0, 0, 0, 0};  // '&' marks take no room
  DrawText(dc, text.c_str(), -1, &extent, DT_CALCRECT | DT_SINGLELINE);
  // Marks the piece of the frame to be wiped for the caption: a text 40 pixels wide, drawn from x
  // 8, clears x 6 up to 50.
  const RECT caption{kGroupCaptionLeft - kGroupCaptionPad, 0,
                     kGroupCaptionLeft + extent.right + kGroupCaptionPad, metrics.tmHeight};
  // This must come after the frame and before the text: it breaks the frame's top line where the
  // caption goes.
  FillRect(dc, &caption, brush);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  RECT text_rect{kGroupCaptionLeft, 0, c.right, metrics.tmHeight};
  DrawText(dc, text.c_str(), -1, &text_rect, DT_LEFT | DT_SINGLELINE);
}

void paint_owner_drawn(HWND hwnd, HDC dc, const RECT& c, LONG_PTR flags, UINT action) {
  HWND parent = GetParent(hwnd);
  // A button without a parent has nobody to draw it, so it stays unpainted.
  if (!parent) return;
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  // The action tells the owner why it is asked: ODA_DRAWENTIRE for a full paint, ODA_SELECT for a
  // change of the pressed look, ODA_FOCUS for a change of focus.
  item.itemAction = action;
  if (flags & kPushed) item.itemState |= ODS_SELECTED;
  if (flags & kFocused) item.itemState |= ODS_FOCUS;
  if (!IsWindowEnabled(hwnd)) item.itemState |= ODS_DISABLED;
  item.hwndItem = hwnd;
  item.hDC = dc;
  item.rcItem = c;
  // SendMessage returns after the owner has drawn, so the item may live on this stack frame; the
  // owner must not keep the pointer.
  SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void paint_button(HWND hwnd, HDC dc, UINT action) {
  RECT c;
  GetClientRect(hwnd, &c);
  const LONG_PTR flags = flags_of(hwnd);
  const uint32_t kind = button_kind(hwnd);
  // The parent's answer to the colour request and the painters below change the DC's colours and
  // background mode; saving and restoring keeps those changes from outlasting this paint.
  const int saved = SaveDC(dc);
  HBRUSH brush = request_colour(hwnd, dc, CTLCOLOR_BTN, WM_CTLCOLORBTN);
  if (kind == BS_OWNERDRAW) {
    // The owner draws all of it, with the DC's colours as the colour request left them.
    paint_owner_drawn(hwnd, dc, c, flags, action);
  } else if (kind == BS_GROUPBOX) {
    // The client area is not filled for a group box, because that would paint over the controls
    // standing inside the frame.
    paint_group_box(hwnd, dc, c, brush);
  } else {
    FillRect(dc, &c, brush);
    if (is_check_kind(kind))
      paint_check_or_radio(hwnd, dc, c, flags, false);
    else if (is_radio_kind(kind))
      paint_check_or_radio(hwnd, dc, c, flags, true);
    else
      paint_push(hwnd, dc, c, flags);
  }
  RestoreDC(dc, saved);
}

// A change of state shows at once, as far as the window may draw (WM_SETREDRAW).
void repaint_now(HWND hwnd, UINT action) {
  if (!IsWindowVisible(hwnd)) return;
  // Draws straight to the window instead of invalidating it, so the new state is visible before
  // the caller goes on, for instance before a click reaches the parent.
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  paint_button(hwnd, dc, action);
  ReleaseDC(hwnd, dc);
}

void set_pushed(HWND hwnd, bool pushed) {
  const LONG_PTR flags = flags_of(hwnd);
  // No change means no repaint, which lets WM_MOUSEMOVE call this for every move of a held press
  // without flicker.
  if (bool(flags & kPushed) == pushed) return;
  set_flags(hwnd, pushed ? flags | kPushed : flags & ~kPushed);
  repaint_now(hwnd, ODA_SELECT);
}

// The radio buttons of the button's group: the siblings from the nearest WS_GROUP at or
// before it up to the next WS_GROUP, those that say they are radio buttons.
std::vector<HWND> radio_group(HWND hwnd) {
  // Take siblings A (WS_GROUP), B, C and D (WS_GROUP): from C the walk goes back to A, then
  // forward over A, B and C, and stops at D. If no sibling before the button has WS_GROUP, the
  // group starts at the first sibling.
  HWND first = hwnd;
  while (!(control_style_of(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  std::vector<HWND> group;
  for (HWND at = first; at; at = GetWindow(at, GW_HWNDNEXT)) {
    // The first one is exempt from the test since it normally carries the WS_GROUP that opens the
    // group.
    if (at != first && (control_style_of(at) & WS_GROUP)) break;
    // The window is asked rather than its class or style checked, so a control of another class
    // joins the group by answering DLGC_RADIOBUTTON, and labels between the buttons are passed
    // over.
    if (SendMessage(at, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) group.push_back(at);
  }
  return group;
}

// A click: auto buttons change their check first, then the parent hears BN_CLICKED.
void control_click(HWND hwnd) {
  switch (button_kind(hwnd)) {
    case BS_AUTOCHECKBOX:
      SendMessage(hwnd, BM_SETCHECK, (flags_of(hwnd) & kCheckMask) ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked, checked, indeterminate and back: 0 to 1, 1 to 2, and 2 to (2 + 1) % 3 =
      // 0.
      SendMessage(hwnd, BM_SETCHECK, ((flags_of(hwnd) & kCheckMask) + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      // The others are cleared first, so two buttons of the group are not checked at once. Going
      // through BM_SETCHECK also takes away their tab stop.
      for (HWND other : radio_group(hwnd))
        if (other != hwnd) SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
      SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      break;
    // Kinds that are not automatic keep their check; the parent has to set it when it hears of the
    // click.
    default:
      break;
  }
  // Notifying the parent comes last: its handler may destroy the button, and the callers here do
  // nothing more with the window afterwards.
  if (HWND parent = GetParent(hwnd))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
                reinterpret_cast<LPARAM>(hwnd));
}

// Ends a press by mouse or Space without a click.
void cancel_press(HWND hwnd) {
  const LONG_PTR flags = flags_of(hwnd);
  // Without a press under way nothing changes, so a pushed look set by BM_SETSTATE survives the
  // loss of focus. This also ends the nested call described below.
  if (!(flags & (kTracking | kSpaceDown))) return;
  // The flags are cleared before the capture is released, because ReleaseCapture brings a
  // WM_CAPTURECHANGED that calls this function again; that call then finds no press and returns.
  set_flags(hwnd, flags & ~(kTracking | kSpaceDown));
  if ((flags & kTracking) && GetCapture() == hwnd) ReleaseCapture();
  set_pushed(hwnd, false);
}

bool inside_client(HWND hwnd, LPARAM lparam) {
  RECT c;
  GetClientRect(hwnd, &c);
  // The coordinates must be read as signed: with the mouse captured, a pointer left of or above
  // the button gives negative values. The right and bottom edges are outside, so in a width of 75,
  // x 74 is inside and 75 is not.
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

// The answer to WM_GETDLGCODE. The default-button bits tell the dialog manager which buttons can
// become the default, and DLGC_RADIOBUTTON is what radio_group looks for. Check boxes get plain
// DLGC_BUTTON.
LRESULT control_dialog_code(uint32_t kind) {
  switch (kind) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

// Messages both classes answer alike; false for the others.
bool common_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_SETFONT:
      // Just the handle is stored; whoever sent the font must keep it alive while the control uses
      // it.
      SetWindowLongPtr(hwnd, kFontIndex, static_cast<LONG_PTR>(wparam));
      // The low word of lparam is the sender's request to redraw at once; with 0 the new font
      // shows at the next paint.
      if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, 1);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = GetWindowLongPtr(hwnd, kFontIndex);
      return true;
    case WM_SETTEXT:
      *result = DefWindowProc(hwnd, message, wparam, lparam);
      // Invalidated after DefWindowProc has taken the new text, since painting reads the text back
      // from the window.
      InvalidateRect(hwnd, nullptr, 1);
      return true;
    // Enabling and disabling switch the text between its normal colour and grey, and new system
    // colours touch the whole look, so both need a full repaint.
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
      InvalidateRect(hwnd, nullptr, 1);
      *result = 0;
      return true;
    case WM_STYLECHANGED: {
      // A new kind or alignment (SetWindowLong(GWL_STYLE)) shows at the next paint.
      const STYLESTRUCT* change = reinterpret_cast<const STYLESTRUCT*>(lparam);
      // The kind and alignment bits are in the low word. A change in the high word alone, such as
      // the WS_TABSTOP that BM_SETCHECK switches, causes no repaint here.
      if (static_cast<int>(wparam) == GWL_STYLE && change &&
          LOWORD(change->styleOld) != LOWORD(change->styleNew))
        InvalidateRect(hwnd, nullptr, 1);
      *result = 0;
      return true;
    }
    case WM_ERASEBKGND:
      // Painting covers what needs covering; what a frame leaves shows the parent.
      *result = 1;
      return true;
    default:
      return false;
  }
}

// ---- Statics -------------------------------------------------------------------------

// The icon an icon static's text names in its module (null module: the stock IDI_*
// icons); null for no name or no such icon.
HICON named_icon(HINSTANCE module, const char* name) {
  if (!name || !*name) return nullptr;
  // "#128" names icon 128 (the stock icons are known only by number).
  if (name[0] == '#' && name[1]) {
    uintptr_t number = 0;
    for (const char* p = name + 1; *p; ++p) {
      // One character that is not a digit makes the whole text, '#' included, an ordinary name.
      if (*p < '0' || *p > '9') return LoadIcon(module, name);
      number = number * 10 + uintptr_t(*p - '0');
      // Resource numbers have 16 bits, so "#65535" is the largest accepted and "#65536" gives
      // null. Testing inside the loop also keeps a long row of digits from overflowing the number.
      if (number > 0xFFFF) return nullptr;
    }
    return LoadIcon(module, MAKEINTRESOURCE(number));
  }
  return LoadIcon(module, name);
}

UINT static_text_format(uint32_t style) {
  UINT format;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS; break;
    case SS_RIGHT: format = DT_RIGHT | DT_WORDBREAK | DT_EXPANDTABS; break;
    // The simple kind stays on one line and, unlike the others, does not expand tabs.
    case SS_SIMPLE: format = DT_LEFT | DT_SINGLELINE; break;
    // Without DT_WORDBREAK long lines are cut at the edge, but line breaks in the text still start
    // new lines.
    case SS_LEFTNOWORDWRAP: format = DT_LEFT | DT_EXPANDTABS; break;
    default: format = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS; break;
  }
  // Unless this is set, DrawText takes '&' as a mark that underlines the next character and does
  // not show it.
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  return format;
}

void paint_static(HWND hwnd, HDC dc) {
  RECT c;
  GetClientRect(hwnd, &c);
  const uint32_t style = control_style_of(hwnd);
  const uint32_t kind = style & SS_TYPEMASK;
  // Rectangles and frames use fixed system colours and return before the colour request, so the
  // parent is not asked and cannot recolour them.
  switch (kind) {
    case SS_BLACKRECT: FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: FillRect(dc, &c, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOW)); return;
    default: break;
  }
  const int saved = SaveDC(dc);
  // The text and icon of a message box ask for the message box's colours.
  const bool in_box = (style & WS_CHILD) && is_message_box(GetParent(hwnd));
  HBRUSH brush = in_box ? request_colour(hwnd, dc, CTLCOLOR_MSGBOX, WM_CTLCOLORMSGBOX)
                        : request_colour(hwnd, dc, CTLCOLOR_STATIC, WM_CTLCOLORSTATIC);
  // WM_ERASEBKGND erases nothing for these classes, so the old text or icon would show through
  // without this fill.
  FillRect(dc, &c, brush);
  if (kind == SS_ICON) {
    if (HICON icon = reinterpret_cast<HICON>(GetWindowLongPtr(hwnd, kIconIndex)))
      DrawIcon(dc, 0, 0, icon);
  } else {
    const std::string text = control_text(hwnd);
    FontScope font(dc, control_font_of(hwnd));
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text.c_str(), -1, &c, static_text_format(style));
  }
  RestoreDC(dc, saved);
}

// An icon static takes the icon's size.
void set_icon(HWND hwnd, HICON icon) {
  SetWindowLongPtr(hwnd, kIconIndex, reinterpret_cast<LONG_PTR>(icon));
  // A null icon leaves the control at its present size; the invalidation below still clears the
  // old picture.
  if (icon)
    SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, 1);
}

}  // namespace

// Right and bottom are exclusive, as in FillRect: left 1 and right 4 paint columns 1, 2 and 3.
void fill(HDC dc, int left, int top, int right, int bottom, int sys_colour) {
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, GetSysColorBrush(sys_colour));
}

// Asks for the background brush in up to three steps: WM_CTLCOLOR with the kind of control packed
// into lparam, then the separate message for that kind, then the default handling. The first
// nonzero answer wins, so a parent that answers WM_CTLCOLOR does not get the second message. The
// DC goes along so that the parent can set text colours in it.
HBRUSH request_colour(HWND hwnd, HDC dc, WORD type, UINT message) {
  // A window without WS_CHILD asks itself, as GetParent could return the owner of a popup here.
  HWND parent = (control_style_of(hwnd) & WS_CHILD) ? GetParent(hwnd) : nullptr;
  HWND asked = parent ? parent : hwnd;
  const WPARAM w = reinterpret_cast<WPARAM>(dc);
  // Packing the type into the high word leaves 16 bits for the window, so this message carries
  // just the low part of the handle; the second message passes it whole.
  const uint16_t handle = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(hwnd));
  LRESULT brush = SendMessage(asked, WM_CTLCOLOR, w, MAKELPARAM(handle, type));
  if (brush) return reinterpret_cast<HBRUSH>(brush);
  brush = SendMessage(asked, message, w, reinterpret_cast<LPARAM>(hwnd));
  if (brush) return reinterpret_cast<HBRUSH>(brush);
  return reinterpret_cast<HBRUSH>(DefWindowProc(asked, message, w, reinterpret_cast<LPARAM>(hwnd)));
}

void register_system_classes() {
  // Later calls do nothing, and a thread that arrives during the first call waits until the
  // classes are registered.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc;
    wc.style = CS_PARENTDC;
    wc.cbWndExtra = kExtraBytes;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ButtonWndProc;
    wc.lpszClassName = "Button";
    register_class(&wc);
    // The same record serves both classes; style, extra bytes and cursor carry over and just the
    // procedure and the name change.
    wc.lpfnWndProc = StaticWndProc;
    wc.lpszClassName = "Static";
    register_class(&wc);
    register_scroll_bar_class();
    register_combo_box_class();
    register_edit_class();
    register_list_box_class();
    listen_to_win_ini();
  });
}

}  // namespace platwin

using namespace platwin;

LRESULT ButtonWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (common_message(hwnd, message, wparam, lparam, &result)) return result;
  const uint32_t kind = button_kind(hwnd);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // Painting is skipped without a DC, but EndPaint still runs to match BeginPaint.
      if (dc) paint_button(hwnd, dc, ODA_DRAWENTIRE);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      // A group box is only a frame round other controls: clicks go through it.
      if (kind == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProc(hwnd, message, wparam, lparam);
    case WM_GETDLGCODE:
      return control_dialog_code(kind);
    case BM_GETCHECK:
      // The kind is checked first because BM_SETSTYLE leaves the check bits in place: a former
      // check box turned push button reports 0.
      return (is_check_kind(kind) || is_radio_kind(kind)) ? (flags_of(hwnd) & kCheckMask) : 0;
    case BM_SETCHECK: {
      if (!is_check_kind(kind) && !is_radio_kind(kind)) return 0;
      WPARAM check = wparam;
      // Indeterminate needs a three-state kind; elsewhere it counts as checked, as does a value
      // above 2 on the next line.
      if (check == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE)
        check = BST_CHECKED;
      if (check > BST_INDETERMINATE) check = BST_CHECKED;
      const LONG_PTR flags = flags_of(hwnd);
      // An unchanged check ends here, with no repaint and no change to the tab stop.
      if (static_cast<WPARAM>(flags & kCheckMask) == check) return 0;
      set_flags(hwnd, (flags & ~kCheckMask) | static_cast<LONG_PTR>(check));
      // Tab moves into a group of radio buttons at the one that is checked.
      if (is_radio_kind(kind)) {
        const uint32_t style = control_style_of(hwnd);
        const uint32_t tab = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        // The tab stop is in the style's high word, so the WM_STYLECHANGED this causes does not
        // invalidate the button; the repaint below shows the new check.
        if (tab != style) SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(tab));
      }
      repaint_now(hwnd, ODA_DRAWENTIRE);
      return 0;
    }
    case BM_GETSTATE: {
      const LONG_PTR flags = flags_of(hwnd);
      LRESULT state = (is_check_kind(kind) || is_radio_kind(kind)) ? (flags & kCheckMask) : 0;
      if (flags & kPushed) state |= BST_PUSHED;
      if (flags & kFocused) state |= BST_FOCUS;
      return state;
    }
    // Changes the pressed look alone: no capture, no click, no message to the parent's WM_COMMAND.
    case BM_SETSTATE:
      set_pushed(hwnd, wparam != 0);
      return 0;
    case BM_CLICK:
      // Goes straight to the click, without the focus change or pressed look of a mouse press;
      // disabled buttons and group boxes ignore it.
      if (kind != BS_GROUPBOX && IsWindowEnabled(hwnd)) control_click(hwnd);
      return 0;
    case BM_SETSTYLE: {
      const uint32_t style = control_style_of(hwnd);
      // Just the kind bits are replaced, so the caller cannot alter other style bits such as
      // WS_TABSTOP or WS_GROUP this way.
      const uint32_t next = (style & ~BS_TYPEMASK) | (static_cast<uint32_t>(wparam) & BS_TYPEMASK);
      if (next != style) SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(next));
      if (LOWORD(lparam)) repaint_now(hwnd, ODA_DRAWENTIRE);
      return 0;
    }
    case WM_SETFOCUS:
      set_flags(hwnd, flags_of(hwnd) | kFocused);
      repaint_now(hwnd, ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Cleared before the press is cancelled, so that a repaint from cancel_press already shows
      // the button without its focus rectangle.
      set_flags(hwnd, flags_of(hwnd) & ~kFocused);
      cancel_press(hwnd);
      repaint_now(hwnd, ODA_FOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (kind == BS_GROUPBOX) return 0;
      set_flags(hwnd, flags_of(hwnd) | kTracking);
      // The capture keeps moves and the release coming here when the pointer leaves the button;
      // without it a press let go elsewhere would never end.
      SetCapture(hwnd);
      if (GetFocus() != hwnd) SetFocus(hwnd);
      set_pushed(hwnd, true);
      return 0;
    case WM_MOUSEMOVE:
      // While the button is held, it shows pressed exactly when the pointer is over it.
      if (flags_of(hwnd) & kTracking) set_pushed(hwnd, inside_client(hwnd, lparam));
      return 0;
    case WM_LBUTTONUP: {
      const LONG_PTR flags = flags_of(hwnd);
      if (!(flags & kTracking)) return 0;
      // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED that follows does not find a mouse
      // press to cancel.
      set_flags(hwnd, flags & ~kTracking);
      if (GetCapture() == hwnd) ReleaseCapture();
      const bool inside = inside_client(hwnd, lparam);
      set_pushed(hwnd, false);
      // The click comes after the button is drawn released, so it does not stay pressed while the
      // parent handles the command. Letting go outside drops the press silently.
      if (inside) control_click(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window taking the capture ends the press; a notice that names this same button is
      // ignored.
      if (reinterpret_cast<HWND>(lparam) != hwnd) cancel_press(hwnd);
      return 0;
    case WM_KEYDOWN:
      // Holding Space repeats WM_KEYDOWN; kSpaceDown lets the first one through and sends the
      // repeats to the default handling.
      if (wparam == VK_SPACE && kind != BS_GROUPBOX && !(flags_of(hwnd) & kSpaceDown)) {
        set_flags(hwnd, flags_of(hwnd) | kSpaceDown);
        set_pushed(hwnd, true);
        return 0;
      }
      return DefWindowProc(hwnd, message, wparam, lparam);
    case WM_KEYUP:
      // Space released here but pressed while another window had the focus finds no kSpaceDown and
      // does not click.
      if (wparam == VK_SPACE && (flags_of(hwnd) & kSpaceDown)) {
        set_flags(hwnd, flags_of(hwnd) & ~kSpaceDown);
        // Read before the look is reset: if the button no longer shows pressed when Space comes
        // up, for instance after a BM_SETSTATE of 0, there is no click.
        const bool pushed = flags_of(hwnd) & kPushed;
        set_pushed(hwnd, false);
        if (pushed) control_click(hwnd);
        return 0;
      }
      return DefWindowProc(hwnd, message, wparam, lparam);
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

LRESULT StaticWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  // This must stand before common_message, which would otherwise take WM_SETTEXT and store the
  // text without loading the icon.
  if (message == WM_SETTEXT && (control_style_of(hwnd) & SS_TYPEMASK) == SS_ICON) {
    // An icon static's text names its icon.
    result = DefWindowProc(hwnd, message, wparam, lparam);
    HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWL_HINSTANCE));
    // A name that finds no icon passes null on, which removes the icon shown so far.
    set_icon(hwnd, named_icon(module, reinterpret_cast<const char*>(lparam)));
    return result;
  }
  if (common_message(hwnd, message, wparam, lparam, &result)) return result;
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lparam);
      // The text given at creation is handled here, because it arrives in the CREATESTRUCT and not
      // as a WM_SETTEXT. A name without an icon does not stop the creation.
      if (cs && (cs->style & SS_TYPEMASK) == SS_ICON && cs->lpszName)
        if (HICON icon = named_icon(cs->hInstance, cs->lpszName)) set_icon(hwnd, icon);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paint_static(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      // Statics are labels and frames: clicks go through to what lies under them.
      return HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON: {
      // Read before set_icon overwrites the slot. The old icon is handed back and not destroyed,
      // so it is the sender's to release.
      const LRESULT old = GetWindowLongPtr(hwnd, kIconIndex);
      set_icon(hwnd, reinterpret_cast<HICON>(wparam));
      return old;
    }
    case STM_GETICON:
      return GetWindowLongPtr(hwnd, kIconIndex);
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}
