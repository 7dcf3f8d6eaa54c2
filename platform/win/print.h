// Printing: the print dialog (PrintDlg) over the printers that win.ini of the settings
// directory lists, the device mode and device names it hands out in movable memory, and
// the printer DCs it makes, whose pages become PostScript (the escapes that run a job are
// in gdi.h). docs/platform.md, "Printing", gives the printer entries, the ports and the
// page layout.
#pragma once

#include <cstdint>

#include "platform/global_memory.h"
#include "platform/win/gdi.h"
#include "platform/win/window.h"

// ---- Records handed out ------------------------------------------------------------------
// The device mode: the printer's name (cut to 31 characters) and its resolution.
constexpr int CCHDEVICENAME = 32;
constexpr DWORD DM_ORIENTATION = 0x00000001, DM_PRINTQUALITY = 0x00000400,
                DM_YRESOLUTION = 0x00002000;
constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
struct DEVMODE {
  char dmDeviceName[CCHDEVICENAME] = {};
  WORD dmSpecVersion = 0;
  WORD dmDriverVersion = 0;
  WORD dmSize = 0;         // sizeof(DEVMODE)
  WORD dmDriverExtra = 0;  // no driver data follows
  DWORD dmFields = 0;      // which of the fields below are set
  int16_t dmOrientation = 0;   // portrait when the printable area is taller than wide
  int16_t dmPrintQuality = 0;  // dots per inch across
  int16_t dmYResolution = 0;   // dots per inch down
};

// The device names: offsets (in characters, from the record's start) of three terminated
// texts that follow the record: the driver, the printer's name and its port.
constexpr WORD DN_DEFAULTPRN = 0x0001;  // wDefault: the default printer
struct DEVNAMES {
  WORD wDriverOffset = 0;
  WORD wDeviceOffset = 0;
  WORD wOutputOffset = 0;
  WORD wDefault = 0;
};

// ---- The dialog --------------------------------------------------------------------------
// Flags: the setup form of the dialog; give a printer DC in hDC; give the default printer
// without showing anything (hDevMode and hDevNames must then be null).
constexpr DWORD PD_PRINTSETUP = 0x00000040, PD_RETURNDC = 0x00000100,
                PD_RETURNDEFAULT = 0x00000400;

struct PRINTDLG {
  DWORD lStructSize = 0;  // sizeof(PRINTDLG)
  HWND hwndOwner = nullptr;
  HGLOBAL hDevMode = nullptr;   // in: the printer to offer first (or null); out: a DEVMODE
  HGLOBAL hDevNames = nullptr;  // in: the printer to offer first (or null); out: DEVNAMES
  HDC hDC = nullptr;            // out with PD_RETURNDC; DeleteDC frees it
  DWORD Flags = 0;
  WORD nFromPage = 0, nToPage = 0, nMinPage = 0, nMaxPage = 0, nCopies = 0;  // not used
  HINSTANCE hInstance = nullptr;           // not used
  LPARAM lCustData = 0;
  void* lpfnPrintHook = nullptr;           // not used: the dialogs take no hooks
  void* lpfnSetupHook = nullptr;           // not used
  const char* lpPrintTemplateName = nullptr;  // not used: nor templates of the caller's
  const char* lpSetupTemplateName = nullptr;  // not used
  HGLOBAL hPrintTemplate = nullptr;           // not used
  HGLOBAL hSetupTemplate = nullptr;           // not used
};

// TRUE with the printer chosen (hDevMode, hDevNames and with PD_RETURNDC hDC filled in;
// handles given in are freed); FALSE for Cancel or a failure (CommDlgExtendedError tells
// which; nothing is changed). Without PD_RETURNDEFAULT the dialog lists the printers; a
// call with nobody to answer it (no presenter, no scripted step) ends as a Cancel.
BOOL PrintDlg(PRINTDLG* pd);

constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009, PDERR_CREATEICFAILURE = 0x100A,
                PDERR_RETDEFFAILURE = 0x1009;

// Control ids of the printer dialog (template PRINTSETUP of the module "commdlg"): the list
// of printers, one item "NAME on PORT" each; OK and Cancel are 1 and 2.
constexpr int kPrintPrinterList = 1120, kPrintPrinterLabel = 1088;
