// What the standard control classes share inside the window system: the colour request
// they send before painting, a fill in a system colour, and the registration of each
// class with the system classes (register_system_classes).
#pragma once

#include "platform/win/gdi.h"
#include "platform/win/window.h"

namespace platwin {

// Fills (left, top)-(right, bottom) with the system colour `sys_colour`.
void fill(HDC dc, int left, int top, int right, int bottom, int sys_colour);
// The brush the control's background is painted with: the packed WM_CTLCOLOR request of
// `type` first, then `message`, then the default procedure's answer (docs/platform.md,
// "Colour requests"). The parent may set the DC's colours meanwhile.
HBRUSH request_colour(HWND hwnd, HDC dc, WORD type, UINT message);

// A raised box (a scroll bar's arrows and thumb, a combo box's button) as
// docs/platform.md ("Scroll bars") draws it: frame, face, highlight and shadow; pressed,
// flat with a shadow along the top and left.
void paint_raised_box(HDC dc, const RECT& r, bool pressed);
// The triangle of an arrow box: pointing to the start (left or up) or the end of a
// horizontal or vertical bar, in the system colour `colour`, one pixel lower right when
// pressed.
void paint_arrow_mark(HDC dc, const RECT& r, bool vertical, bool towards_start, bool pressed,
                      int colour);

void register_scroll_bar_class();
void register_combo_box_class();

}  // namespace platwin
