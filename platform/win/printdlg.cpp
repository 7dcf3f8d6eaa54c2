// The print dialog: PrintDlg gives the default printer at once (PD_RETURNDEFAULT) or lets
// the user choose one from the list of win.ini's printers (template PRINTSETUP of the
// module "commdlg"), and hands out the choice as a device mode and device names in
// movable memory, with a printer DC when asked.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/commdlg.h"
#include "platform/win/commdlg_internal.h"
#include "platform/win/listbox.h"
#include "platform/win/print.h"
#include "platform/win/print_internal.h"
#include "platform/win/text.h"

namespace platwin {

namespace {

constexpr const char* kSetupTemplate = "PRINTSETUP";
constexpr const char* kPrintCaption = "Print";
constexpr WORD kDevModeVersion = 0x0400;

struct PrintState {
  const PRINTDLG* pd = nullptr;
  const PrinterConfig* config = nullptr;
  size_t chosen = 0;
};

INT_PTR PrintProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    PrintState* s = reinterpret_cast<PrintState*>(lparam);
    SetWindowLongPtr(dialog, DWL_USER, lparam);
    if (!(s->pd->Flags & PD_PRINTSETUP)) SetWindowText(dialog, kPrintCaption);
    for (const Printer& p : s->config->printers)
      SendDlgItemMessage(dialog, kPrintPrinterList, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(printer_description(p).c_str()));
    SendDlgItemMessage(dialog, kPrintPrinterList, LB_SETCURSEL, s->chosen, 0);
    start_common_dialog_steps(dialog);
    return 1;
  }
  PrintState* s = reinterpret_cast<PrintState*>(GetWindowLongPtr(dialog, DWL_USER));
  if (!s) return 0;
  switch (message) {
    case WM_TIMER:
      if (wparam != kCommonDialogStepTimer) return 0;
      run_common_dialog_step(dialog);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const WORD code = HIWORD(wparam);
      if (id == kPrintPrinterList) {
        const LRESULT at = SendDlgItemMessage(dialog, kPrintPrinterList, LB_GETCURSEL, 0, 0);
        if (at >= 0 && size_t(at) < s->config->printers.size()) s->chosen = size_t(at);
        if (code == LBN_DBLCLK) EndDialog(dialog, IDOK);
        return 1;
      }
      if (code != BN_CLICKED) return 0;
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
        return 1;
      }
      return 0;
    }
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return 1;
    default:
      return 0;
  }
}

// A terminated text at `offset` characters into the block, or empty.
std::string text_in_block(const char* block, size_t size, size_t offset) {
  if (offset >= size) return std::string();
  const void* nul = std::memchr(block + offset, '\0', size - offset);
  return nul ? std::string(block + offset, static_cast<const char*>(nul)) : std::string();
}

// The printer a program's device names (or else device mode) from an earlier dialog
// name; empty when the blocks name none.
std::string named_printer(HGLOBAL dev_mode, HGLOBAL dev_names) {
  std::string name;
  if (dev_names) {
    const size_t size = GlobalSize(dev_names);
    if (const char* block = static_cast<const char*>(GlobalLock(dev_names))) {
      if (size >= sizeof(DEVNAMES)) {
        DEVNAMES names;
        std::memcpy(&names, block, sizeof names);
        name = text_in_block(block, size, names.wDeviceOffset);
      }
      GlobalUnlock(dev_names);
    }
  }
  if (name.empty() && dev_mode) {
    const size_t size = GlobalSize(dev_mode);
    if (const char* block = static_cast<const char*>(GlobalLock(dev_mode))) {
      if (size >= sizeof(DEVMODE)) name = std::string(block, strnlen(block, CCHDEVICENAME));
      GlobalUnlock(dev_mode);
    }
  }
  return name;
}

// A device mode naming the printer (31 characters at most) with its resolution.
HGLOBAL make_dev_mode(const Printer& p) {
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DEVMODE));
  void* at = block ? GlobalLock(block) : nullptr;
  if (!at) return block ? GlobalFree(block) : nullptr;
  DEVMODE mode;
  std::strncpy(mode.dmDeviceName, p.name.c_str(), CCHDEVICENAME - 1);
  mode.dmSpecVersion = kDevModeVersion;
  mode.dmSize = sizeof(DEVMODE);
  mode.dmFields = DM_ORIENTATION | DM_PRINTQUALITY | DM_YRESOLUTION;
  mode.dmOrientation = p.height < p.width ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  mode.dmPrintQuality = static_cast<int16_t>(p.dpi);
  mode.dmYResolution = static_cast<int16_t>(p.dpi);
  std::memcpy(at, &mode, sizeof mode);
  GlobalUnlock(block);
  return block;
}

// Device names: the record, then the driver, the printer's name and the port, each
// terminated. Null when the texts are too long for the record's 16-bit offsets.
HGLOBAL make_dev_names(const Printer& p, bool is_default) {
  const size_t driver = sizeof(DEVNAMES), device = driver + p.driver.size() + 1,
               output = device + p.name.size() + 1, size = output + p.port.size() + 1;
  if (size > 0xFFFF) return nullptr;
  HGLOBAL block = GlobalAlloc(GHND, size);
  char* at = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!at) return block ? GlobalFree(block) : nullptr;
  DEVNAMES names;
  names.wDriverOffset = WORD(driver);
  names.wDeviceOffset = WORD(device);
  names.wOutputOffset = WORD(output);
  names.wDefault = is_default ? DN_DEFAULTPRN : 0;
  std::memcpy(at, &names, sizeof names);
  std::memcpy(at + driver, p.driver.c_str(), p.driver.size() + 1);
  std::memcpy(at + device, p.name.c_str(), p.name.size() + 1);
  std::memcpy(at + output, p.port.c_str(), p.port.size() + 1);
  GlobalUnlock(block);
  return block;
}

}  // namespace

}  // namespace platwin

using namespace platwin;

BOOL PrintDlg(PRINTDLG* pd) {
  set_common_dialog_error(0);
  if (!pd) {
    set_common_dialog_error(CDERR_INITIALIZATION);
    return 0;
  }
  if (pd->lStructSize != sizeof(PRINTDLG)) {
    set_common_dialog_error(CDERR_STRUCTSIZE);
    return 0;
  }
  const PrinterConfig config = read_printer_config();
  for (const std::string& problem : config.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  size_t chosen = config.default_index;
  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->hDevMode || pd->hDevNames) {
      set_common_dialog_error(PDERR_RETDEFFAILURE);
      return 0;
    }
  } else {
    const std::string name = named_printer(pd->hDevMode, pd->hDevNames);
    for (size_t i = 0; i < config.printers.size() && !name.empty(); ++i) {
      // A device mode holds at most 31 characters of a longer name.
      const std::string& listed = config.printers[i].name;
      if (lstrcmpi(listed.c_str(), name.c_str()) == 0 ||
          (name.size() == CCHDEVICENAME - 1 &&
           lstrcmpi(listed.substr(0, name.size()).c_str(), name.c_str()) == 0)) {
        chosen = i;
        break;
      }
    }
    PrintState state;
    state.pd = pd;
    state.config = &config;
    state.chosen = chosen;
    if (run_common_dialog(kSetupTemplate, pd->hwndOwner, PrintProc,
                          reinterpret_cast<LPARAM>(&state)) != IDOK)
      return 0;
    chosen = state.chosen;
  }
  const Printer& printer = config.printers[chosen];
  HGLOBAL mode = make_dev_mode(printer);
  HGLOBAL names = make_dev_names(printer, chosen == config.default_index);
  if (!mode || !names) {
    if (mode) GlobalFree(mode);
    if (names) GlobalFree(names);
    set_common_dialog_error(CDERR_MEMALLOCFAILURE);
    return 0;
  }
  HDC dc = nullptr;
  if (pd->Flags & PD_RETURNDC) {
    dc = create_printer_dc(printer);
    if (!dc) {
      GlobalFree(mode);
      GlobalFree(names);
      set_common_dialog_error(PDERR_CREATEICFAILURE);
      return 0;
    }
  }
  if (pd->hDevMode) GlobalFree(pd->hDevMode);
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevMode = mode;
  pd->hDevNames = names;
  if (dc) pd->hDC = dc;
  return 1;
}
