// What the standard controls share: the colour request they make before painting, the
// scope that selects a control's font into a DC, a fill in a system colour and the raised
// boxes of scroll bars and combo boxes. Not for programs.
#pragma once

#include "platform/win/controls.h"

namespace platwin {

// Each class's registration (register_system_classes calls them).
void register_edit_class();
void register_scroll_bar_class();
void register_combo_box_class();

// Where the standard controls with text keep the font WM_SETFONT gave them: the second
// pointer of their window's extra bytes (a scroll bar keeps none).
constexpr int kControlFontIndex = static_cast<int>(sizeof(LONG_PTR));

// The colour request: the packed WM_CTLCOLOR first; a brush answered paints the control
// and nothing more is asked. Otherwise the message of the control's type, and when that
// gives no brush either, the default procedure's answer for it. The parent (a top-level
// control asks itself) may set the DC's text and background colours meanwhile.
HBRUSH request_colour(HWND hwnd, HDC dc, WORD type, UINT message);

// Selects the control's font (WM_SETFONT, kept at kControlFontIndex), or a font given,
// for the life of the object; none leaves the DC's own.
class FontScope {
 public:
  FontScope(HWND hwnd, HDC dc) : dc_(dc) {
    if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtr(hwnd, kControlFontIndex)))
      old_ = SelectObject(dc, font);
  }
  FontScope(HDC dc, HGDIOBJ font) : dc_(dc) {
    if (font) old_ = SelectObject(dc, font);
  }
  ~FontScope() {
    if (old_) SelectObject(dc_, old_);
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Fills (left, top)-(right, bottom) with the system colour `sys_colour`.
void fill(HDC dc, int left, int top, int right, int bottom, int sys_colour);
// A raised box (a scroll bar's arrows and thumb, a combo box's button) as
// docs/platform.md ("Scroll bars") draws it: frame, face, highlight and shadow; pressed,
// flat with a shadow along the top and left.
void paint_raised_box(HDC dc, const RECT& r, bool pressed);
// The triangle of an arrow box: pointing to the start (left or up) or the end of a
// horizontal or vertical bar, in the system colour `colour`, one pixel lower right when
// pressed.
void paint_arrow_mark(HDC dc, const RECT& r, bool vertical, bool towards_start, bool pressed,
                      int colour);

}  // namespace platwin
