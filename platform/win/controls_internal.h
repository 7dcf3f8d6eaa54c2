// What the standard controls share inside the window system: the colour request a control
// makes before painting, and the selection of its font for a drawing.
#pragma once

#include "platform/win/controls.h"

namespace platwin {

// The colour request: the packed WM_CTLCOLOR (0x0019) with `type`, then `message`, then
// the default procedure's answer; the brush that paints the control's background.
HBRUSH request_colour(HWND hwnd, HDC dc, WORD type, UINT message);

// Selects a control's font (none: the DC keeps its own) for the life of the object.
class FontScope {
 public:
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

}  // namespace platwin
