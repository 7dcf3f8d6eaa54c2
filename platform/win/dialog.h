// The dialog manager: dialogs built from templates (a module's resources or bytes in
// memory), modal and modeless, the dialog class (atom 32770) whose window procedure is
// DefDlgProc, keyboard navigation between controls, the *DlgItem* calls, and message
// boxes. docs/platform.md ("Dialogs") gives the order of messages and the rules.
#pragma once

#include <cstdint>

#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/window.h"

typedef intptr_t INT_PTR;
// A dialog procedure: nonzero when it handled the message (its answer then lies in
// DWL_MSGRESULT, except for the messages whose answer is the procedure's own result).
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// ---- Messages, styles and codes --------------------------------------------------------
constexpr UINT WM_NEXTDLGCTL = 0x0028, WM_MEASUREITEM = 0x002C, WM_SETFONT = 0x0030,
               WM_GETFONT = 0x0031, WM_GETDLGCODE = 0x0087, WM_INITDIALOG = 0x0110,
               WM_ENTERIDLE = 0x0121;
// WM_CTLCOLORMSGBOX ... WM_CTLCOLORSTATIC: the procedure's answer is the brush.
constexpr UINT kFirstCtlColor = 0x0132, kLastCtlColor = 0x0138;
constexpr UINT WM_CHARTOITEM = 0x002F, WM_VKEYTOITEM = 0x002E, WM_COMPAREITEM = 0x0039;
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;  // high word of DM_GETDEFID's answer when it has one
constexpr WPARAM MSGF_DIALOGBOX = 0, MSGF_MENU = 2;  // WM_ENTERIDLE's wParam

constexpr uint32_t DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_LOCALEDIT = 0x20,
                   DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100,
                   DS_SETFOREGROUND = 0x200, DS_CENTER = 0x0800;

// Window long indices of a dialog; each holds a whole pointer.
constexpr int DWL_MSGRESULT = 0, DWL_DLGPROC = 4, DWL_USER = 8;

// What a control answers to WM_GETDLGCODE.
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                  DLGC_WANTMESSAGE = 0x0004, DLGC_HASSETSEL = 0x0008,
                  DLGC_DEFPUSHBUTTON = 0x0010, DLGC_UNDEFPUSHBUTTON = 0x0020,
                  DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080, DLGC_STATIC = 0x0100,
                  DLGC_BUTTON = 0x2000;

// Dialog results and message box answers.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
              IDNO = 7;
// Message box styles: buttons (low four bits), icon, default button, modality.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10,
               MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
               MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
               MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;

// WM_MEASUREITEM's record for owner-drawn list and combo boxes.
constexpr UINT ODT_LISTBOX = 2, ODT_COMBOBOX = 3;
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  uintptr_t itemData = 0;
};

// ---- Dialogs ---------------------------------------------------------------------------
// Modal dialogs: the result given to EndDialog; -1 when the template is missing or bad
// or a window cannot be made. The owner is disabled while the dialog runs.
INT_PTR DialogBoxParam(HINSTANCE module, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE module, const void* dialog_template, HWND owner,
                               DLGPROC proc, LPARAM param);
// The same for templates whose size is known (bytes in memory, a resource's size).
INT_PTR plat_dialog_box_bytes(HINSTANCE module, const void* bytes, size_t size, HWND owner,
                              DLGPROC proc, LPARAM param);
// Modeless dialogs: null when the template is missing or bad.
HWND CreateDialogParam(HINSTANCE module, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE module, const void* dialog_template, HWND owner,
                               DLGPROC proc, LPARAM param);
HWND plat_create_dialog_bytes(HINSTANCE module, const void* bytes, size_t size, HWND owner,
                              DLGPROC proc, LPARAM param);
// Marks the dialog ended with `result`; its modal loop returns it after the message being
// handled. FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Handles keyboard navigation for `dialog` and dispatches the dialog's other messages:
// TRUE when the message was the dialog's (or one of its controls') and has been handled.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// The dialog class's window procedure: calls what DWL_DLGPROC holds, then does the
// default handling of what the procedure left.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Dialog units: x and widths by the base width / 4, y and heights by the base height / 8.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The base units of the system font (GetDialogBaseUnits is in gdi_text.h).

// ---- Controls of a dialog --------------------------------------------------------------
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// The number in the control's text (blanks around it allowed); *translated says whether
// the text was a number that fits (0 is then given).
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears the other buttons first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// The next (or previous) visible, enabled control with WS_TABSTOP after `control`, round
// the dialog's children in z-order; with a null control the first (or last).
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) visible, enabled control of `control`'s group (from a WS_GROUP
// control up to the next one), round the group.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---- Message boxes ---------------------------------------------------------------------
// A dialog of the dialog class with the text, the buttons the style names and the default
// it names; a null caption is "Error". Without a display (no presenter) the box is not
// shown: "<caption>: <text>" goes to standard error and the default button's answer (or
// a scripted one) is given at once.
int MessageBox(HWND owner, const char* text, const char* caption, UINT style);

// A presenter's pump, called from the dialog loops every few milliseconds while a modal
// dialog runs, and by the menu loop while it waits for input; with one set, message boxes
// are shown and answered on the display. Null takes it away.
void plat_dialog_set_presenter(bool (*pump)());
// The pump set above, or null: loops of other libraries (the class library's) pump it too.
using PlatPresenterPump = bool (*)();
PlatPresenterPump plat_dialog_presenter();
// Answers for message boxes that are not shown, taken one per box in order (before the
// default answer); clearing drops those not taken.
void plat_message_box_push_answer(int answer);
void plat_message_box_clear_answers();
// Shows message boxes as modal dialogs even without a presenter (tests drive them with
// injected input); off by default.
void plat_message_box_interactive(bool on);
