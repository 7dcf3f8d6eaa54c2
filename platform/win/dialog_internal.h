// What the dialog manager's files share: building a dialog from template bytes and
// running one modally, for the public calls of dialog.cpp and for message boxes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/dialog.h"

namespace platwin {

// The size given to the reader for a template known only by its address.
constexpr size_t kUnboundedTemplate = SIZE_MAX;

// A dialog built from `size` bytes of template; null when the template is bad or a
// window cannot be made. A message box is marked as one before its controls are made.
HWND create_dialog(HINSTANCE module, const void* bytes, size_t size, HWND owner, DLGPROC proc,
                   LPARAM param, bool message_box = false);
// Builds the dialog and runs it modally: the result given to EndDialog, or -1. With
// `task_modal` and no owner, every top-level window of the thread is disabled meanwhile.
INT_PTR modal_dialog(HINSTANCE module, const void* bytes, size_t size, HWND owner, DLGPROC proc,
                     LPARAM param, bool task_modal, bool message_box = false);
// Whether the window is a message box (its statics ask for a message box's colours).
bool is_message_box(HWND hwnd);

using PresenterPump = bool (*)();
PresenterPump& presenter_pump();

}  // namespace platwin
