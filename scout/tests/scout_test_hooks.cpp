// The hooks a program of the viewer defines, as its tests define them: messages are kept
// for the tests to read (test_messages), the design-file reader's tags do nothing,
// search-path questions are never answered yes, and the window layer's program entry is
// never run.

#include <cstdint>
#include <string>

#include "forms/layer.h"
#include "scout/tests/test_messages.h"

struct PWRF_FILE;

std::string& test_messages() {
  static std::string text;
  return text;
}

int qz_printf_ui(int, const char* text) {
  test_messages() += text ? text : "";
  test_messages() += '\n';
  return 0;
}
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }
