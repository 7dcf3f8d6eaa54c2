// The standard controls "button" and "static": ordinary window classes registered by the
// system before the first window is made, with public window procedures so that programs
// can subclass them (SetWindowLong(GWL_WNDPROC)) and chain to the original through
// CallWindowProc. Both classes have CS_PARENTDC. How they look, the colour requests they
// send before painting and what they answer to the dialog manager are in docs/platform.md,
// "Controls". System colour and setting changes (WM_SYSCOLORCHANGE, WM_WININICHANGE) are
// announced here too.
#pragma once

#include <cstdint>

#include "platform/win/combobox.h"
#include "platform/win/edit.h"
#include "platform/win/gdi.h"
#include "platform/win/scrollbar.h"
#include "platform/win/listbox.h"
#include "platform/win/window.h"

// ---- Messages ------------------------------------------------------------------------
// wParam FALSE stops the window's painting and invalidation, TRUE lets them go on.
constexpr UINT WM_SETREDRAW = 0x000B;
// Sent to top-level windows when the system colours or win.ini changed (lParam of the
// latter: the section name, or null).
constexpr UINT WM_SYSCOLORCHANGE = 0x0015, WM_WININICHANGE = 0x001A;
// An owner-drawn control asks its parent to draw it (lParam: a DRAWITEMSTRUCT*).
constexpr UINT WM_DRAWITEM = 0x002B;
// Colour requests: wParam the control's DC, lParam the control. The answer is the brush
// that paints the control's background; DefWindowProc gives a system colour brush.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133,
               WM_CTLCOLORLISTBOX = 0x0134, WM_CTLCOLORBTN = 0x0135,
               WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137,
               WM_CTLCOLORSTATIC = 0x0138;
// The control type in the high word of the packed request WM_CTLCOLOR (0x0019, whose low
// word is the control's handle) and the message of the same type above.
constexpr WORD CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2,
               CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4, CTLCOLOR_SCROLLBAR = 5,
               CTLCOLOR_STATIC = 6;

// ---- Buttons ---------------------------------------------------------------------------
// Styles: the kind in the low four bits.
constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                   BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5,
                   BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9,
                   BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
// Messages to a button.
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2,
               BM_SETSTATE = 0x00F3, BM_SETSTYLE = 0x00F4;
// Clicks the button as a release over it would (what the dialog manager sends for a
// mnemonic or the default button); nothing for a group box or a disabled button.
constexpr UINT BM_CLICK = 0x00F5;
// Check states and the bits of BM_GETSTATE.
constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2,
                 BST_PUSHED = 4, BST_FOCUS = 8;
// The notification a button sends its parent as WM_COMMAND(MAKEWPARAM(id, BN_CLICKED),
// button) when it is clicked (released inside after a press, or Space released).
constexpr WORD BN_CLICKED = 0;

// What WM_DRAWITEM hands an owner-drawn control's parent.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8,
               ODS_FOCUS = 0x10;
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;  // ODA_*: what changed
  UINT itemState = 0;   // ODS_*: the state to draw
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;    // the control's DC, valid during the message
  RECT rcItem;          // the control's client rectangle
  uintptr_t itemData = 0;
};

// ---- Statics ---------------------------------------------------------------------------
// Styles: the kind in the low five bits; SS_NOPREFIX shows '&' as itself instead of
// underlining the next character.
constexpr uint32_t SS_LEFT = 0x00, SS_CENTER = 0x01, SS_RIGHT = 0x02, SS_ICON = 0x03,
                   SS_BLACKRECT = 0x04, SS_GRAYRECT = 0x05, SS_WHITERECT = 0x06,
                   SS_BLACKFRAME = 0x07, SS_GRAYFRAME = 0x08, SS_WHITEFRAME = 0x09,
                   SS_SIMPLE = 0x0B, SS_LEFTNOWORDWRAP = 0x0C, SS_TYPEMASK = 0x1F,
                   SS_NOPREFIX = 0x80;
// An icon static's icon: STM_SETICON(icon) gives the former one, STM_GETICON the one now.
constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171;

// ---- Procedures ------------------------------------------------------------------------
// The window procedures of the classes "button" and "static" (class names compare in any
// case), for subclassing code that keeps the original to chain to.
LRESULT ButtonWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT StaticWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// ---- System colours and settings ---------------------------------------------------------
// Sets `count` system colours (indices COLOR_*, colours 0x00BBGGRR; GetSysColor and the
// system colour brushes follow at once), then sends WM_SYSCOLORCHANGE to every top-level
// window of the calling thread and posts it to those of other threads. FALSE (nothing
// changed) for a bad index, a null array or a count below 1.
BOOL SetSysColors(int count, const int* indices, const COLORREF* colours);
// Announces a change of win.ini's `section` (null: unknown or several): WM_WININICHANGE
// with the name in lParam to the top-level windows, as SetSysColors does. WriteProfileString
// calls it after each change it writes.
void plat_setting_change(const char* section);
