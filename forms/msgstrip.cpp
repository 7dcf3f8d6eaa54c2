// The message strip at the bottom of the screen window: four text fields in two rows,
// each in a thin white frame, and one edit field shown inside a message field while a
// keyin is open; a finished keyin line becomes a keyin event.

#include <algorithm>
#include <cstring>

#include "forms/layer_internal.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi_text.h"

namespace layer {

namespace {

constexpr int kFieldIdBase = 10, kFrameIdBase = 15, kKeyinId = 19;
constexpr int kPromptPadding = 5;
constexpr int kAlignCentre = 1, kAlignRight = 2, kAlignLeft = 3;
constexpr char kCtrlA = 1, kCtrlE = 5, kEnter = 13, kEscape = 27;

// Makes a child of the screen window, 1 by 1 and without WS_VISIBLE, so nothing shows until
// Layout_msg_strip places it. For a child window the menu argument carries the control's id.
HWND make_control(const char* cls, uint32_t style, int id) {
  Layer& L = state();
  return CreateWindowEx(0, cls, " ", WS_CHILD | style, 0, 0, 1, 1, L.screen,
                        reinterpret_cast<HMENU>(uintptr_t(id)), L.instance, nullptr);
}

// Every character starts as ordinary and goes to the edit control; just four control characters
// get a class of their own, which Keyin_char switches on.
void Init_keyin_classes(MsgStrip& s) {
  std::fill(std::begin(s.classes), std::end(s.classes), int16_t(kKeyinOrdinary));
  s.classes[uint8_t(kCtrlA)] = kKeyinHome;
  s.classes[uint8_t(kCtrlE)] = kKeyinEnd;
  s.classes[uint8_t(kEnter)] = kKeyinEnter;
  s.classes[uint8_t(kEscape)] = kKeyinEscape;
}

// The height of the edit control's font, which Layout_msg_strip uses for all the fields. A control
// that reports no font uses the system font, which a fresh DC already has, so nothing is selected
// then.
int keyin_height(const MsgStrip& s) {
  HDC dc = GetDC(s.keyin);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(s.keyin, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(s.keyin, dc);
  return tm.tmHeight;
}

// The top-left corner of field n (1-4) in the screen window's client area.
POINT field_origin(const MsgStrip& s, int n, int client_height) {
  // Fields 1 and 2 form the upper row, 3 and 4 the lower. The odd pixels leave room for the
  // one-pixel frames: with a client height of 600 and H = 16 the rows start at 565 and 583, and
  // their frames cover 564 to 582 and 582 to 600.
  const int H = s.field_height, W = s.field_width;
  const int x = (n == 1 || n == 3) ? 1 : W + 3;
  const int y = n <= 2 ? client_height - 2 * H - 3 : client_height - H - 1;
  return {x, y};
}

int client_height() {
  RECT c;
  GetClientRect(state().screen, &c);
  return c.bottom;
}

// The old alignment bits are cleared first because the styles are numbers, not separate flags:
// SS_CENTER (1) or'ed with SS_RIGHT (2) would give 3, which is SS_ICON.
void set_align(HWND control, uint32_t align, uint32_t mask) {
  const uint32_t style = uint32_t(GetWindowLong(control, GWL_STYLE));
  SetWindowLong(control, GWL_STYLE, LONG_PTR((style & ~mask) | align));
}


uint32_t static_align(int style) {
  return style == kAlignCentre ? SS_CENTER : style == kAlignRight ? SS_RIGHT : SS_LEFT;
}

// A text field's alignment by the strip's style number (1 centred, 2 right, 3 left).
void Set_static_align(HWND field, int style) {
  set_align(field, static_align(style), SS_TYPEMASK);
}

uint32_t edit_align(int style) {
  return style == kAlignCentre ? ES_CENTER : style == kAlignRight ? ES_RIGHT : ES_LEFT;
}

void ensure_strip() {
  if (!state().strip.exists) Create_msg_strip();
}

// Calls the edit control's own procedure directly, so that Home and End move the caret without
// passing through Keyin_edit_proc or the message queue.
void send_key(WPARAM key) {
  MsgStrip& s = state().strip;
  CallWindowProc(s.keyin_proc, s.keyin, WM_KEYDOWN, key, 1);
  CallWindowProc(s.keyin_proc, s.keyin, WM_KEYUP, key, 1);
}

void Keyin_char(WPARAM character) {
  MsgStrip& s = state().strip;
  // With no keyin open the character becomes a plain keyboard event. The test against 255 also
  // keeps the index into the 256 classes in range.
  if (character > 255 || s.keyin_field == 0) {
    char byte = char(character);
    Post_keyboard_event(1, &byte);
    return;
  }
  switch (s.classes[character]) {
    // Escape is only reported as a keyboard event; the keyin stays open with its text, and the
    // program decides whether to end it.
    case kKeyinEscape: {
      const char byte = kEscape;
      Post_keyboard_event(1, &byte);
      return;
    }
    case kKeyinEnter: {
      // The line is copied out before End_msg_keyin, and the event is posted after it, so the
      // keyin is already closed when the program sees the event. GetWindowText cuts the line to
      // buffer_size - 1 characters and ends it with a null; "abc" gives a length of 3.
      GetWindowText(s.keyin, s.buffer, s.buffer_size);
      s.keyin_length = int(std::strlen(s.buffer));
      End_msg_keyin();
      Post_keyin_event(s.keyin_length);
      return;
    }
    case kKeyinHome: send_key(VK_HOME); return;
    case kKeyinEnd: send_key(VK_END); return;
    default:
      CallWindowProc(s.keyin_proc, s.keyin, WM_CHAR, character, 1);
      return;
  }
}

LRESULT Keyin_edit_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MsgStrip& s = state().strip;
  // Only WM_CHAR is taken over; Keyin_char hands ordinary characters on to the edit control
  // itself. All other messages, key presses among them, reach the control's own procedure
  // unchanged.
  if (message == WM_CHAR) {
    Keyin_char(wparam);
    return 0;
  }
  return CallWindowProc(s.keyin_proc, hwnd, message, wparam, lparam);
}

}  // namespace

HBRUSH strip_colour(HDC dc, HWND control) {
  Layer& L = state();
  MsgStrip& s = L.strip;
  if (!s.exists) return nullptr;
  int field = 0;
  // The edit field takes the text colour of the message field it is open in, or the first field's
  // colour while no keyin is open. Frames are not matched and get null.
  if (control == s.keyin) {
    field = s.keyin_field;
  } else {
    for (int i = 0; i < kMsgFields; ++i)
      if (s.fields[i] == control) field = i + 1;
    if (!field) return nullptr;
  }
  if (L.palette) {
    SelectPalette(dc, L.palette, 0);
    RealizePalette(dc);
  }
  // The strip owns the brush and keeps just one: each call deletes the last and makes a new one,
  // so a changed background is picked up. The caller must not delete the one returned.
  if (s.brush) DeleteObject(s.brush);
  s.brush = CreateSolidBrush(slot_colour(s.background));
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, slot_colour(s.background));
  SetTextColor(dc, slot_colour(field ? s.text_colour[field - 1] : s.text_colour[0]));
  return s.brush;
}

// Answers from the strip's own state and does not ask Windows who has the focus. Hiding the strip
// clears keyin_shown, so an open keyin does not count while hidden.
bool strip_has_keyin_focus() {
  const MsgStrip& s = state().strip;
  return s.exists && s.keyin_field != 0 && s.keyin_shown;
}

void focus_keyin() { SetFocus(state().strip.keyin); }

bool is_strip_control(HWND hwnd) {
  const MsgStrip& s = state().strip;
  // A null handle is turned away first, or it would match a control whose handle is still null.
  if (!s.exists || !hwnd) return false;
  if (hwnd == s.keyin) return true;
  for (int i = 0; i < kMsgFields; ++i)
    if (s.fields[i] == hwnd || s.frames[i] == hwnd) return true;
  return false;
}

}  // namespace layer

using namespace layer;

int Create_msg_strip() {
  Layer& L = state();
  MsgStrip& s = L.strip;
  if (s.exists || !L.screen) return s.exists ? 0 : -1;
  // Set before the controls are made, because Layout_msg_strip below does nothing while it is
  // false.
  s.exists = true;
  Init_keyin_classes(s);
  s.keyin = make_control("edit", WS_CLIPSIBLINGS | ES_AUTOHSCROLL, kKeyinId);
  SetWindowText(s.keyin, "");
  // Puts Keyin_edit_proc in front of the edit control and keeps the former procedure, to which
  // everything not handled here is passed.
  s.keyin_proc = reinterpret_cast<WNDPROC>(
      SetWindowLong(s.keyin, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Keyin_edit_proc)));
  for (int i = 0; i < kMsgFields; ++i) {
    s.fields[i] = make_control("static", SS_NOPREFIX, kFieldIdBase + i);
    s.frames[i] = make_control("static", SS_WHITEFRAME, kFrameIdBase + i);
  }
  // The new controls are not visible yet, so the Hide_msg_strip call inside Layout_msg_strip has
  // nothing to do.
  s.hidden = true;
  Layout_msg_strip();
  return 0;
}

// Sizes and places the whole strip from the screen window's present client area and shows it, so
// it also brings back a hidden strip. An open keyin keeps its field, prompt width and text, and
// gets the focus again.
void Layout_msg_strip() {
  Layer& L = state();
  MsgStrip& s = L.strip;
  if (!s.exists) return;
  RECT c;
  GetClientRect(L.screen, &c);
  s.field_height = keyin_height(s);
  // Four pixels go to the frames' edges: a client width of 804 gives fields 400 wide, at x 1 and
  // 403. The height below likewise counts two rows and four frame lines, 36 for a font height of
  // 16.
  s.field_width = (c.right - 4) >> 1;
  s.strip_height = 2 * s.field_height + 4;
  // Hidden while the parts move. This clears keyin_shown but leaves keyin_field, by which the code
  // below restores the keyin.
  Hide_msg_strip();
  const UINT place = SWP_NOACTIVATE;
  for (int n = 1; n <= kMsgFields; ++n) {
    const POINT at = field_origin(s, n, c.bottom);
    const int width = n == s.keyin_field ? s.prompt_width : s.field_width;
    SetWindowPos(s.frames[n - 1], HWND_BOTTOM, at.x - 1, at.y - 1, s.field_width + 2,
                 s.field_height + 2, place);
    SetWindowPos(s.fields[n - 1], HWND_BOTTOM, at.x, at.y, width, s.field_height, place);
    if (n == s.keyin_field)
      SetWindowPos(s.keyin, HWND_BOTTOM, at.x + s.prompt_width, at.y,
                   s.field_width - s.prompt_width, s.field_height, place);
  }
  for (int i = 0; i < kMsgFields; ++i) {
    ShowWindow(s.frames[i], SW_SHOWNA);
    ShowWindow(s.fields[i], SW_SHOWNA);
  }
  if (s.keyin_field) ShowWindow(s.keyin, SW_SHOWNA);
  s.hidden = false;
  if (s.keyin_field) {
    s.keyin_shown = true;
    SetFocus(s.keyin);
  }
}

void Hide_msg_strip() {
  MsgStrip& s = state().strip;
  if (!s.exists || s.hidden) return;
  for (int i = 0; i < kMsgFields; ++i) {
    ShowWindow(s.fields[i], SW_HIDE);
    ShowWindow(s.frames[i], SW_HIDE);
  }
  ShowWindow(s.keyin, SW_HIDE);
  s.keyin_shown = false;
  s.hidden = true;
}

// Fields count from 1, and the strip is made on first use. While a keyin is open in the field, the
// text replaces the line being typed and the prompt stays. Null text clears.
int Set_msg_field(int field, int style, const char* text) {
  MsgStrip& s = state().strip;
  if (field < 1 || field > s.field_count || style < 1 || style > 3) return -1;
  ensure_strip();
  if (!s.exists) return -1;
  Set_static_align(s.fields[field - 1], style);
  if (field == s.keyin_field) {
    // One space clears a field; in the open keyin it would otherwise stay in the line
    // typed after it.
    const bool clear = !text || std::strcmp(text, " ") == 0;
    SetWindowText(s.keyin, clear ? "" : text);
  } else {
    SetWindowText(s.fields[field - 1], text ? text : "");
  }
  return 0;
}

int Inq_msg_strip(int, int* state_out) {
  if (state_out) *state_out = state().strip.exists ? 2 : 0;
  return 0;
}

int Set_msg_strip_bg(int, int index) {
  Layer& L = state();
  ensure_strip();
  // An index outside the palette is brought to the nearest end: with a highest index of 255, 300
  // becomes 255 and -4 becomes 0. The controls are then invalidated so that they repaint and ask
  // for their colours again.
  L.strip.background = uint32_t(std::clamp(index, 0, L.highest_index));
  for (HWND h : L.strip.fields)
    if (h) InvalidateRect(h, nullptr, 1);
  if (L.strip.keyin) InvalidateRect(L.strip.keyin, nullptr, 1);
  return 0;
}

// Limits the field numbers that Set_msg_field, Begin_msg_keyin and Inq_msg_field_hwnd accept; all
// the controls are still made and laid out.
int Set_msg_field_count(int count) {
  if (count < 1 || count > kMsgFields) return -1;
  state().strip.field_count = count;
  ensure_strip();
  return 0;
}

// Only the pointer is kept: the buffer stays the caller's and must outlive each keyin that uses
// it. The size counts the closing null. Begin_msg_keyin fails until a buffer is set.
int Set_msg_keyin_buffer(char* buffer, int size) {
  MsgStrip& s = state().strip;
  if (!buffer || size <= 0) return -1;
  s.buffer = buffer;
  s.buffer_size = size;
  return 0;
}

// Splits a message field in two: the field shrinks to its prompt and the edit control fills the
// rest. Beginning again in the same field starts over with an empty line.
int Begin_msg_keyin(int field, int style, const char* prompt) {
  MsgStrip& s = state().strip;
  if (field < 1 || field > s.field_count || style < 1 || style > 3 || !s.buffer) return -1;
  ensure_strip();
  if (!s.exists) return -1;
  // A keyin open in another field is dropped without a keyin event; its field gets back its full
  // width and is emptied.
  if (s.keyin_field && s.keyin_field != field) End_msg_keyin();
  s.keyin_field = int16_t(field);
  if (!prompt) prompt = "";
  HWND text = s.fields[field - 1];
  // The prompt's width: the sum of its characters' widths in the field, and a margin.
  HDC dc = GetDC(text);
  // GetCharWidth measures the font selected in the DC, so the control's own font must be selected
  // first and the old one put back before the release.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(text, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  int width = 0;
  for (const char* p = prompt; *p; ++p) {
    int w = 0;
    // The cast keeps characters above 127 from turning into negative codes where char is signed.
    GetCharWidth(dc, uint8_t(*p), uint8_t(*p), &w);
    width += w;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(text, dc);
  // Character widths adding up to 60 give a prompt of 65 pixels. A prompt wider than the field is
  // cut to the field's width, which leaves the edit control no room.
  s.prompt_width = std::min(width + kPromptPadding, s.field_width);
  const POINT at = field_origin(s, field, client_height());
  Set_static_align(text, kAlignLeft);
  MoveWindow(text, at.x, at.y, s.prompt_width, s.field_height, 1);
  SetWindowText(text, prompt);
  s.keyin_length = 0;
  s.buffer[0] = '\0';
  SetWindowText(s.keyin, s.buffer);
  set_align(s.keyin, edit_align(style), ES_ALIGNMASK);
  s.keyin_shown = true;
  SetWindowPos(s.keyin, HWND_TOP, at.x + s.prompt_width, at.y, s.field_width - s.prompt_width,
               s.field_height, SWP_SHOWWINDOW);
  SetFocus(s.keyin);
  return 0;
}

// Closes the keyin without posting an event and leaves the program's buffer alone, so the line
// Keyin_char copied there survives. With no keyin open it does nothing and returns 0.
int End_msg_keyin() {
  Layer& L = state();
  MsgStrip& s = L.strip;
  if (!s.exists || s.keyin_field == 0) return 0;
  const int field = s.keyin_field;
  // Read before the edit control is hidden, so that hiding it cannot change the answer.
  const bool focused = GetFocus() == s.keyin;
  ShowWindow(s.keyin, SW_HIDE);
  const POINT at = field_origin(s, field, client_height());
  MoveWindow(s.fields[field - 1], at.x, at.y, s.field_width, s.field_height, 1);
  SetWindowText(s.fields[field - 1], "");
  s.keyin_field = 0;
  s.keyin_shown = false;
  // Keys go back to the screen window rather than to a hidden field.
  if (focused) SetFocus(L.screen);
  return 0;
}

// Holds the value of the last layout, and is 0 before the first.
int Inq_msg_strip_height() { return state().strip.strip_height; }

int Inq_msg_field_rect(int field, RECT* rect) {
  const MsgStrip& s = state().strip;
  if (!s.exists || field < 1 || field > kMsgFields || !rect) return -1;
  // Gives the whole field in the screen window's client coordinates, without its frame, even while
  // a keyin has narrowed the text control to its prompt.
  const POINT at = field_origin(s, field, client_height());
  *rect = {at.x, at.y, at.x + s.field_width, at.y + s.field_height};
  return 0;
}

HWND Inq_msg_keyin_hwnd() { return state().strip.keyin; }

HWND Inq_msg_field_hwnd(int field) {
  const MsgStrip& s = state().strip;
  if (!s.exists || field < 1 || field > s.field_count) return nullptr;
  // While a keyin is open in the field, its edit control stands in for the text control.
  return field == s.keyin_field ? s.keyin : s.fields[size_t(field - 1)];
}
