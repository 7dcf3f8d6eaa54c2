// The scroll bar control (class "ScrollBar"): a bar of its own window, horizontal or
// vertical by style, whose range and position are set with the SB_CTL form of the scroll
// calls (window.h) or the SBM_* messages below. Presses on its arrows, track and thumb and
// the arrow and page keys tell the parent with WM_HSCROLL / WM_VSCROLL; the position moves
// only when the program sets it. docs/platform.md, "Controls", has the look.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

// Styles: SBS_VERT makes a vertical bar (WM_VSCROLL), else it is horizontal (WM_HSCROLL).
constexpr uint32_t SBS_HORZ = 0x0, SBS_VERT = 0x1;

// Messages to a scroll bar control; SetScrollPos(bar, SB_CTL, ...) and the other SB_CTL
// calls send them, so a subclass sees every change.
// SBM_SETPOS(pos, redraw) gives the former position; SBM_GETPOS the position.
constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1;
// SBM_SETRANGE(min, max) without redrawing, SBM_SETRANGEREDRAW with; both give the former
// position (0 and nothing changed when min > max). SBM_GETRANGE(int* min, int* max).
constexpr UINT SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3, SBM_SETRANGEREDRAW = 0x00E6;
// SBM_SETSCROLLINFO(redraw, SCROLLINFO*) gives the position; SBM_GETSCROLLINFO(0,
// SCROLLINFO*) fills the fields fMask names (nTrackPos: where a dragged thumb stands).
constexpr UINT SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;

// The class's window procedure, for subclassing code that chains to it.
LRESULT ScrollBarWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

