// What the common dialogs share with the print and file dialogs (printdlg.cpp,
// filedlg.cpp): running a dialog of the "commdlg" templates or of a caller's, the
// scripted steps tests give it, and the reason CommDlgExtendedError reports.
#pragma once

#include <string>

#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace platwin {

// The timer whose ticks take the scripted steps, one each.
constexpr UINT kCommonDialogStepTimer = 0x7FE0;
// Runs the template `name` of the module "commdlg" modally: the dialog's result; IDCANCEL
// at once when nobody could answer it; -1 (with the reason set) when it cannot be built.
INT_PTR run_common_dialog(const char* name, HWND owner, DLGPROC proc, LPARAM state);
// The same for the template `name` of a caller's module (null: the program's).
INT_PTR run_caller_dialog(HINSTANCE module, const char* name, HWND owner, DLGPROC proc,
                          LPARAM state);
// From WM_INITDIALOG: the scripted steps start. On each tick of the step timer: the next.
void start_common_dialog_steps(HWND dialog);
void run_common_dialog_step(HWND dialog);
void set_common_dialog_error(DWORD code);
// The whole text of a dialog's control; empty when it has none.
std::string item_text(HWND dialog, int id);

}  // namespace platwin
