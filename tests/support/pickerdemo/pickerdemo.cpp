// pickerdemo: the file picker's test tool, a forms program. With "--list DIR PATTERNS" it
// prints what the picker's file list would hold for directory DIR under the
// comma-separated PATTERNS (dir_match_files): the plain files whose lower-cased names a
// pattern keeps, as on disk, a name a line, in the list's order. Messages go to standard
// error as "Warning: TEXT". A test tool; not installed.
//
// Usage: pickerdemo --list DIR PATTERNS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/dirscan.h"
#include "forms/layer.h"
#include "qzprintf/qzprintf.h"

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: pickerdemo --list DIR PATTERNS\n");
  std::exit(2);
}

int list(const char* directory, const char* patterns) {
  for (const std::string& name : dir_match_files(directory, patterns)) {
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int app_main(int argc, char** argv, char**) {
  if (argc != 4 || std::string(argv[1]) != "--list") usage();
  if (list(argv[2], argv[3]) != 0) std::exit(1);
  return 0;
}

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

int qz_printf_ui(int level, const char* text) {
  const char* caption = level == 1 ? "Error" : level == 2 ? "Warning" : "Info";
  std::fprintf(stderr, "%s: %s", caption, text ? text : "");
  std::fflush(stderr);
  return 0;
}
