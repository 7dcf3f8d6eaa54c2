// What the standard controls share: the colour request they make before painting and the
// scope that selects a control's font into a DC. Not for programs.
#pragma once

#include "platform/win/controls.h"

namespace platwin {

// Registers the "edit" class (register_system_classes calls it).
void register_edit_class();

// Where every standard control keeps the font WM_SETFONT gave it: the second pointer of
// its window's extra bytes.
constexpr int kControlFontIndex = static_cast<int>(sizeof(LONG_PTR));

// The colour request: the packed WM_CTLCOLOR first; a brush answered paints the control
// and nothing more is asked. Otherwise the message of the control's type, and when that
// gives no brush either, the default procedure's answer for it. The parent (a top-level
// control asks itself) may set the DC's text and background colours meanwhile.
HBRUSH request_colour(HWND hwnd, HDC dc, WORD type, UINT message);

// Selects the control's font (WM_SETFONT, kept at kControlFontIndex) for the life of the
// object; none leaves the DC's own.
class FontScope {
 public:
  FontScope(HWND hwnd, HDC dc) : dc_(dc) {
    if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtr(hwnd, kControlFontIndex)))
      old_ = SelectObject(dc, font);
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

}  // namespace platwin
