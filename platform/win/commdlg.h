// The common colour and font dialogs: ChooseColor, ChooseFont and CommDlgExtendedError.
// Both are dialogs of the dialog manager built from the window system's own templates
// (commdlg.rc, module "commdlg"). Without a display nothing is shown: a call without
// scripted steps ends at once as a Cancel. docs/platform.md ("Common dialogs") gives the
// rules, the layout and the control ids.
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

// ---- Calls -------------------------------------------------------------------------------
// TRUE when the user chose OK (the record then holds the choice); FALSE for Cancel or a
// failure, which CommDlgExtendedError tells apart (0 for Cancel).
BOOL ChooseColor(CHOOSECOLOR* cc);
BOOL ChooseFont(CHOOSEFONT* cf);
// The reason the calling thread's last ChooseColor or ChooseFont failed; 0 after a
// success or a Cancel.
DWORD CommDlgExtendedError();

constexpr DWORD CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                CDERR_FINDRESFAILURE = 0x0006, CDERR_DIALOGFAILURE = 0xFFFF,
                CFERR_NOFONTS = 0x2001, CFERR_MAXLESSTHANMIN = 0x2002;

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
// control (as typed; a combo box's edit, an edit) or a button clicked (BM_CLICK). A dialog
// that ran out of steps without a presenter ends as a Cancel; so does a call with no step
// waiting and no presenter, without showing anything. Clearing drops the steps not taken.
void plat_commdlg_script_text(int id, const char* text);
void plat_commdlg_script_click(int id);
void plat_commdlg_clear_script();
