// The standard control "listbox": its styles, messages, notifications and the records of
// the owner-draw messages it sends (WM_MEASUREITEM's record is in dialog.h). Its window
// procedure is public so that programs can subclass a list and chain to it. How a list
// looks and behaves is in docs/platform.md, "Controls", "List boxes".
#pragma once

#include <cstdint>

#include "platform/win/window.h"

// ---- Styles ----------------------------------------------------------------------------
// Lists keep the size they are given, so LBS_NOINTEGRALHEIGHT changes nothing.
constexpr uint32_t LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_MULTIPLESEL = 0x0008,
                   LBS_OWNERDRAWFIXED = 0x0010, LBS_OWNERDRAWVARIABLE = 0x0020,
                   LBS_HASSTRINGS = 0x0040, LBS_USETABSTOPS = 0x0080,
                   LBS_NOINTEGRALHEIGHT = 0x0100, LBS_MULTICOLUMN = 0x0200,
                   LBS_EXTENDEDSEL = 0x0800, LBS_DISABLENOSCROLL = 0x1000;

// ---- Messages ----------------------------------------------------------------------------
// Items: lParam a text for lists with strings (LBS_HASSTRINGS, or not owner-drawn), else
// the item's data. Answers are an index, LB_OKAY, a count, or LB_ERR / LB_ERRSPACE.
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
               LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186,
               LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189,
               LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B, LB_GETTOPINDEX = 0x018E,
               LB_FINDSTRING = 0x018F, LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191,
               LB_SETTABSTOPS = 0x0192, LB_SETCOLUMNWIDTH = 0x0195, LB_SETTOPINDEX = 0x0197,
               LB_GETITEMRECT = 0x0198, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A,
               LB_SELITEMRANGE = 0x019B, LB_GETCARETINDEX = 0x019F,
               LB_SETITEMHEIGHT = 0x01A0, LB_GETITEMHEIGHT = 0x01A1,
               LB_FINDSTRINGEXACT = 0x01A2;
constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;

// ---- Notifications (WM_COMMAND(MAKEWPARAM(id, code), list), with LBS_NOTIFY) ------------
constexpr WORD LBN_SELCHANGE = 1, LBN_DBLCLK = 2;

// ---- Owner-draw records --------------------------------------------------------------------
// WM_DELETEITEM (wParam the control's id): an item left the list (deleted, the list
// emptied or destroyed); sent once per item, after it is gone, with the data it had.
constexpr UINT WM_DELETEITEM = 0x002D;
struct DELETEITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;  // the index the item had
  HWND hwndItem = nullptr;
  uintptr_t itemData = 0;
};
// WM_COMPAREITEM (wParam the control's id) places a new item of a sorted owner-drawn list
// without strings: the answer is -1 when item 1 comes first, 0 for equal, 1 when item 2
// does. Item 1 is the new item (itemID1 -1).
struct COMPAREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  HWND hwndItem = nullptr;
  UINT itemID1 = 0;
  uintptr_t itemData1 = 0;
  UINT itemID2 = 0;
  uintptr_t itemData2 = 0;
};

// ---- Procedure -----------------------------------------------------------------------------
// The window procedure of the class "listbox" (name in any case).
LRESULT ListBoxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

namespace platwin {
// Registers the class; called once by the system with the other standard controls.
void register_list_box_class();
}  // namespace platwin
