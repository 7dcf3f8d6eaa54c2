// scout, the interactive scene viewer: the program's hooks into the window layer and the
// message printer. The window layer's entry calls app_main, which runs the viewer.

#include <string>

#include "forms/layer.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "scout/startup.h"
#include "scout/viewer_state.h"

struct PWRF_FILE;

namespace {
constexpr int kHelpCommand = 111;
constexpr int kLevelError = 1, kLevelWarning = 2;
}  // namespace

int app_main(int argc, char** argv, char**) { return viewer_main(argc, argv); }

int screen_saver_allowed() { return viewer().screen_saver_ok; }

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // An accelerator sends its command in the low word (the high word is 1).
  if (message == WM_COMMAND && LOWORD(wparam) == kHelpCommand) {
    Show_help_contents();
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// Closing the screen window ends the command loop as a closed view window does, so that
// the views are written back; while the loop cannot take that, the window simply closes.
int app_close_query() { return Post_delete_event(0) == 0 ? 0 : 1; }

// Messages as task-modal boxes: "Error", "Warning" or "Info" (on standard error without a
// display).
int qz_printf_ui(int level, const char* text) {
  std::string message = text ? text : "";
  if (!message.empty() && message.back() == '\n') message.pop_back();
  const char* caption = level == kLevelError ? "Error" : level == kLevelWarning ? "Warning" : "Info";
  const UINT icon = level == kLevelError     ? MB_ICONERROR
                    : level == kLevelWarning ? MB_ICONEXCLAMATION
                                             : MB_ICONINFORMATION;
  return MessageBox(nullptr, message.c_str(), caption, MB_TASKMODAL | icon);
}

// Hooks of the design-file readers: reference files need no tags. The material files'
// search-path question and editor are mated_search's yes_no_box and edit_search_path.
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
