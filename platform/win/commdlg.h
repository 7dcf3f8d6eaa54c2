// The common dialogs: ChooseColor, ChooseFont, GetOpenFileName, GetSaveFileName and
// CommDlgExtendedError. All are dialogs of the dialog manager built from the window
// system's own templates (commdlg.rc, module "commdlg"), the file dialogs also from a
// template of the caller's. Without a display nothing is shown: a call without scripted
// steps ends at once as a Cancel. docs/platform.md ("Common dialogs") gives the rules, the
// layout and the control ids.
#pragma once

#include <cstdint>

#include "platform/win/dialog.h"
#include "platform/win/gdi.h"
#include "platform/win/window.h"

// ---- The colour dialog -------------------------------------------------------------------
// Flags: start from rgbResult; open with the custom-colour part shown; never show it.
constexpr DWORD CC_RGBINIT = 0x0001, CC_FULLOPEN = 0x0002, CC_PREVENTFULLOPEN = 0x0004;
constexpr int kCustomColorCount = 16;  // entries of lpCustColors

struct CHOOSECOLOR {
  DWORD lStructSize = 0;  // sizeof(CHOOSECOLOR)
  HWND hwndOwner = nullptr;
  HWND hInstance = nullptr;      // not used
  COLORREF rgbResult = 0;        // in with CC_RGBINIT; out: the colour chosen
  COLORREF* lpCustColors = nullptr;  // 16 colours, read at the start, written back on OK
  DWORD Flags = 0;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;          // not used: the dialogs take no hooks
  const char* lpTemplateName = nullptr;  // not used: nor templates of the caller's
};

// ---- The font dialog ---------------------------------------------------------------------
// Flags: which fonts are offered (the face map serves screen and printer alike); start
// from *lpLogFont; show strike-out, underline and colour and return them; keep the size
// within nSizeMin-nSizeMax points.
constexpr DWORD CF_SCREENFONTS = 0x0001, CF_PRINTERFONTS = 0x0002, CF_BOTH = 0x0003,
                CF_INITTOLOGFONTSTRUCT = 0x0040, CF_EFFECTS = 0x0100,
                CF_LIMITSIZE = 0x2000;
// nFontType bits given back.
constexpr WORD BOLD_FONTTYPE = 0x0100, ITALIC_FONTTYPE = 0x0200, REGULAR_FONTTYPE = 0x0400,
               SCREEN_FONTTYPE = 0x2000;

struct CHOOSEFONT {
  DWORD lStructSize = 0;  // sizeof(CHOOSEFONT)
  HWND hwndOwner = nullptr;
  HDC hDC = nullptr;            // not used
  LOGFONT* lpLogFont = nullptr;  // required; filled in on OK
  int32_t iPointSize = 0;          // out: the size in tenths of a point
  DWORD Flags = 0;
  COLORREF rgbColors = 0;       // with CF_EFFECTS: in and out
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;              // not used
  const char* lpTemplateName = nullptr;  // not used
  HINSTANCE hInstance = nullptr;         // not used
  char* lpszStyle = nullptr;             // not used
  WORD nFontType = 0;                    // out: *_FONTTYPE bits
  int32_t nSizeMin = 0, nSizeMax = 0;       // points, with CF_LIMITSIZE
};

// ---- The file dialogs --------------------------------------------------------------------
// A hook sees the dialog's messages before the dialog does (from WM_INITDIALOG on, whose
// lParam is the caller's record); a nonzero answer keeps the dialog's own handling of
// that message from running.
typedef uintptr_t (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// Flags, in: the read-only box starts checked (out: it was checked); ask before a Save
// replaces a file; hide the read-only box; put the working directory back at the end;
// call lpfnHook; build the dialog from lpTemplateName of hInstance; let several files be
// chosen (Open only); the directory and, for Open, the file must exist; hide the network
// button.
constexpr DWORD OFN_READONLY = 0x00000001, OFN_OVERWRITEPROMPT = 0x00000002,
                OFN_HIDEREADONLY = 0x00000004, OFN_NOCHANGEDIR = 0x00000008,
                OFN_ENABLEHOOK = 0x00000020, OFN_ENABLETEMPLATE = 0x00000040,
                OFN_ALLOWMULTISELECT = 0x00000200, OFN_PATHMUSTEXIST = 0x00000800,
                OFN_FILEMUSTEXIST = 0x00001000, OFN_NONETWORKBUTTON = 0x00020000;

// The record of an Open or Save: the fields of the 76-byte record, pointers and handles at
// their natural width. Texts are the caller's; the dialog writes only lpstrFile,
// lpstrFileTitle, nFilterIndex, nFileOffset, nFileExtension and OFN_READONLY of Flags,
// and only when it gives TRUE.
struct OPENFILENAME {
  DWORD lStructSize = 0;  // sizeof(OPENFILENAME)
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;  // the module of lpTemplateName (null: the program's)
  // Pairs of texts, each ended by a zero byte, the list by an empty text: a label for the
  // types box and its patterns ("*.rgb;*.bmp"). Null: every file is listed.
  const char* lpstrFilter = nullptr;
  char* lpstrCustomFilter = nullptr;  // not used
  DWORD nMaxCustFilter = 0;           // not used
  DWORD nFilterIndex = 0;  // in and out: the pair chosen, from 1 (0 or too large: 1)
  // In: the name the dialog starts with (a pattern filters the list instead). Out: one
  // file's full path, or the directory and the names separated by single blanks.
  char* lpstrFile = nullptr;
  DWORD nMaxFile = 0;  // bytes of lpstrFile, its zero included
  char* lpstrFileTitle = nullptr;  // out, when given: one file's name without directory
  DWORD nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;  // null: the working directory
  const char* lpstrTitle = nullptr;       // null: "Open" or "Save As"
  DWORD Flags = 0;
  WORD nFileOffset = 0;     // out: where the (first) name starts in lpstrFile
  WORD nFileExtension = 0;  // out: where one file's extension starts (0 for several)
  const char* lpstrDefExt = nullptr;  // added, after a ".", to a name typed without one
  LPARAM lCustData = 0;               // for the hook
  LPOFNHOOKPROC lpfnHook = nullptr;   // with OFN_ENABLEHOOK
  const char* lpTemplateName = nullptr;  // with OFN_ENABLETEMPLATE
};

// Messages the file dialogs send their hook (RegisterWindowMessage of these names). A
// selection changed in the files (1120) or directories (1121): wParam the list's id,
// lParam MAKELPARAM(the list's current item, CD_LBSELCHANGE). A choice is about to be
// given (the record already holds it): lParam the record; a nonzero answer refuses it
// and the dialog stays open, the record as it was.
inline const char* const LBSELCHSTRING = "commdlg_LBSelChangedNotify";
inline const char* const FILEOKSTRING = "commdlg_FileNameOK";
constexpr WORD CD_LBSELCHANGE = 0;

// Control ids of the file dialogs, which the window system's template has and which a
// caller's template keeps for the controls it wants: the name typed or chosen, the files
// of the directory that the patterns match, the directory's path, the directories (its
// ancestors from "/" down, then its subdirectories), the types (the filter's labels), the
// drives ("/" and each letter whose ORVANTA_DRIVE_X is set), the read-only box, Help
// (hidden), the network button.
constexpr int kFileName = 1152, kFileList = 1120, kFileDirectory = 1088,
              kFileDirectories = 1121, kFileTypes = 1136, kFileDrives = 1137,
              kFileReadOnly = 1040, kFileHelp = 1038, kFileNetwork = 1037;

// ---- Calls -------------------------------------------------------------------------------
// TRUE when the user chose OK (the record then holds the choice); FALSE for Cancel or a
// failure, which CommDlgExtendedError tells apart (0 for Cancel).
BOOL ChooseColor(CHOOSECOLOR* cc);
BOOL ChooseFont(CHOOSEFONT* cf);
// TRUE with the record holding the file or files chosen (or when a hook ended the dialog
// with IDOK itself, the record then as it was); FALSE for Cancel or a failure.
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
// The reason the calling thread's last common dialog failed; 0 after a success or a
// Cancel.
DWORD CommDlgExtendedError();

constexpr DWORD CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                CDERR_NOTEMPLATE = 0x0003, CDERR_FINDRESFAILURE = 0x0006,
                CDERR_NOHOOK = 0x000B, CDERR_DIALOGFAILURE = 0xFFFF,
                CFERR_NOFONTS = 0x2001, CFERR_MAXLESSTHANMIN = 0x2002,
                FNERR_BUFFERTOOSMALL = 0x3003;

// ---- Control ids of the two dialogs ------------------------------------------------------
// Colour: 48 basic swatches from kColorBasicFirst, 16 custom ones from kColorCustomFirst
// (owner-drawn buttons: clicking one chooses its colour), the part shown with
// CC_FULLOPEN: preview, red, green and blue edits, "Add to Custom Colors".
constexpr int kColorDefineCustom = 719, kColorPreview = 709, kColorRed = 706,
              kColorGreen = 707, kColorBlue = 708, kColorAddCustom = 712,
              kColorBasicFirst = 720, kColorBasicCount = 48,
              kColorCustomFirst = 768;
// Font: face, style and size combo boxes (drop-down, with edits: the text of each is the
// choice), effects.
constexpr int kFontFace = 1136, kFontStyle = 1137, kFontSize = 1138, kFontColor = 1139,
              kFontStrikeOut = 1040, kFontUnderline = 1041, kFontEffectsGroup = 1072,
              kFontColorLabel = 1091, kFontSample = 1092;

// ---- Scripted input ----------------------------------------------------------------------
// Steps for the common dialogs, taken one at a time in order by the dialog that runs,
// after its WM_INITDIALOG, each through the dialog's own messages: a text put into a
// control (as typed into an edit or a combo box; in a list box it chooses the item of
// that text, else the first that begins with it, and a list of several selections adds
// it to them) or a button clicked (BM_CLICK). A dialog
// that ran out of steps without a presenter ends as a Cancel; so does a call with no step
// waiting and no presenter, without showing anything. Clearing drops the steps not taken.
void plat_commdlg_script_text(int id, const char* text);
void plat_commdlg_script_click(int id);
void plat_commdlg_clear_script();
