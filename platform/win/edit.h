// The standard control "edit": a single- or multi-line text field with a caret, a
// selection, scrolling and notifications to its parent. Registered by the system with
// the other controls (class style CS_PARENTDC); EditWndProc is public so that programs
// can subclass an edit and chain to it with CallWindowProc. docs/platform.md ("Controls",
// "Edit fields") describes its behaviour and look.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

// ---- Styles ----------------------------------------------------------------------------
// Alignment in the low two bits (may change at run time through SetWindowLong(GWL_STYLE)).
constexpr uint32_t ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002,
                   ES_ALIGNMASK = 0x0003;
// Several lines, broken at CR LF (and, without ES_AUTOHSCROLL, wrapped at the right edge).
constexpr uint32_t ES_MULTILINE = 0x0004;
// Lines wider than the field scroll sideways instead of being refused (one line) or
// wrapped (several lines).
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
// The text can be selected and scrolled but not changed by the user.
constexpr uint32_t ES_READONLY = 0x0800;

// ---- Messages --------------------------------------------------------------------------
// EM_GETSEL(DWORD* start, DWORD* end): the selection's start and end (either pointer may
// be null); the answer packs both (start low word, end high word, each cut to 0xFFFF).
// EM_SETSEL(start, end): selects start..end, the caret at end; end -1 (or past the text)
// is the end of the text, start -1 removes the selection and leaves the caret.
// EM_REPLACESEL(0, text): replaces the selection by the text (within the limit), the
// caret after it; EN_CHANGE follows.
// EM_LINESCROLL(columns, lines): scrolls a multi-line field by that many lines (and
// character widths sideways with ES_AUTOHSCROLL); TRUE, FALSE for a single-line one.
// EM_GETLINECOUNT: the number of lines (1 for an empty field).
// EM_LIMITTEXT(count): the most characters the user may enter (0: no limit below
// kEditMaxLimit); kEditDefaultLimit until set.
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_LINESCROLL = 0x00B6,
               EM_GETLINECOUNT = 0x00BA, EM_REPLACESEL = 0x00C2, EM_LIMITTEXT = 0x00C5;
constexpr int kEditDefaultLimit = 32767;
constexpr int kEditMaxLimit = 0x7FFFFFFE;

// ---- Notifications (WM_COMMAND(MAKEWPARAM(id, code), edit) to the parent, sent) --------
// EN_CHANGE after every change of the text, by the user, EM_REPLACESEL or WM_SETTEXT
// (SetWindowText), before the call that made it returns.
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300;

// ---- Procedure -------------------------------------------------------------------------
LRESULT EditWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
