// pickerdemo: the file picker's test tool, a forms program. With "--list DIR PATTERNS" it
// prints what the picker's file list would hold for directory DIR under the
// comma-separated PATTERNS (dir_match_files): the plain files whose lower-cased names a
// pattern keeps, as on disk, a name a line, in the list's order. Otherwise it runs the
// picker modally (file_picker_run, the form where its file places it) from START with the
// option bits N (C notation, 0x11) and the filter labels given, and prints each result
// name, then "directory D" and "filter F", or "cancelled". --script FILE runs it under
// the window system's input script FILE, as ORVANTA_INPUT_SCRIPT=FILE does (headless, on
// the fake clock; the forms library's verbs "form click X Y" and "start LABEL" address the
// picker's form). Messages go to standard error as "Warning: TEXT". A test tool; not
// installed.
//
// Usage: pickerdemo --list DIR PATTERNS
//        pickerdemo [--options N] [--filter LABEL]... [--script FILE] START

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/dirscan.h"
#include "forms/fi.h"
#include "forms/filepick.h"
#include "qzprintf/qzprintf.h"
#include "tests/support/script_restart.h"

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: pickerdemo --list DIR PATTERNS\n"
               "       pickerdemo [--options N] [--filter LABEL]... [--script FILE] START\n");
  std::exit(2);
}

void print_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

int list(const char* directory, const char* patterns) {
  for (const std::string& name : dir_match_files(directory, patterns)) print_line(name);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

struct Options {
  unsigned options = 0;
  std::vector<std::string> filters;
  std::string script;
  std::string start;
  bool have_start = false;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (o->have_start) return false;
      o->start = arg;
      o->have_start = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--options") {
      char* end = nullptr;
      errno = 0;
      const unsigned long n = std::strtoul(value, &end, 0);
      if (!*value || *end || errno || n > 0xFF) return false;
      o->options = unsigned(n);
    } else if (arg == "--filter") {
      o->filters.push_back(value);
    } else if (arg == "--script" && *value) {
      o->script = value;
    } else {
      return false;
    }
  }
  return o->have_start;
}

int run_picker(const Options& o) {
  if (Enter_tools() != 0) return 1;
  FI_init();
  std::vector<const char*> labels;
  for (const std::string& f : o.filters) labels.push_back(f.c_str());
  std::string directory, filter;
  const std::unique_ptr<File_picker_names> names =
      file_picker_run("Select a file", o.start.c_str(), o.options, labels.data(),
                      int(labels.size()), &directory, &filter, nullptr);
  if (names)
    for (const std::string& n : *names) print_line(n);
  if (directory.empty()) {
    print_line("cancelled");
  } else {
    print_line("directory " + directory);
    print_line("filter " + filter);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int app_main(int argc, char** argv, char**) {
  if (argc >= 2 && std::string(argv[1]) == "--list") {
    if (argc != 4) usage();
    if (list(argv[2], argv[3]) != 0) std::exit(1);
    return 0;
  }
  Options o;
  if (!parse(argc, argv, &o)) usage();
  if (!o.script.empty()) orvanta_test::run_under_script(argc, argv, o.script, "pickerdemo");
  if (run_picker(o) != 0) std::exit(1);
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
