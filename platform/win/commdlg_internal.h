// What the common dialogs share with the print dialog (printdlg.cpp): running a dialog of
// the "commdlg" templates, the scripted steps tests give it, and the reason
// CommDlgExtendedError reports.
#pragma once

#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace platwin {

// The timer whose ticks take the scripted steps, one each.
constexpr UINT kCommonDialogStepTimer = 0x7FE0;
// Runs the template `name` of the module "commdlg" modally: the dialog's result; IDCANCEL
// at once when nobody could answer it; -1 (with the reason set) when it cannot be built.
INT_PTR run_common_dialog(const char* name, HWND owner, DLGPROC proc, LPARAM state);
// From WM_INITDIALOG: the scripted steps start. On each tick of the step timer: the next.
void start_common_dialog_steps(HWND dialog);
void run_common_dialog_step(HWND dialog);
void set_common_dialog_error(DWORD code);

}  // namespace platwin
