// The combo box (class "ComboBox"): a selection field with a button that drops a list of
// strings down in a pop-up; a CBS_DROPDOWN combo's field is an edit control, its first
// child window, in which the user may also type. docs/platform.md ("Controls", "Combo
// boxes") gives the messages, notifications and look.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

// Styles: the kind in the low two bits (CBS_SIMPLE behaves as CBS_DROPDOWN); CBS_SORT
// keeps the strings in order; CBS_AUTOHSCROLL lets the edit field scroll sideways.
constexpr uint32_t CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003,
                   CBS_KINDMASK = 0x0003, CBS_AUTOHSCROLL = 0x0040, CBS_SORT = 0x0100,
                   CBS_HASSTRINGS = 0x0200;

// Messages to a combo box. Indices count from 0; CB_ERR answers a bad index or a string
// not found.
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142,
               CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146,
               CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149,
               CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C,
               CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F,
               CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
               CB_GETDROPPEDCONTROLRECT = 0x0152, CB_GETITEMHEIGHT = 0x0154,
               CB_SETEXTENDEDUI = 0x0155, CB_GETEXTENDEDUI = 0x0156,
               CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158;
constexpr LRESULT CB_OKAY = 0, CB_ERR = -1;

// Notifications to the parent, as WM_COMMAND(MAKEWPARAM(id, code), combo).
constexpr WORD CBN_SELCHANGE = 1, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
               CBN_DROPDOWN = 7, CBN_CLOSEUP = 8;

// The control identifier of a CBS_DROPDOWN combo's edit field.
constexpr int kComboEditId = 1001;

// The class's window procedure, for subclassing code that chains to it.
LRESULT ComboBoxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
