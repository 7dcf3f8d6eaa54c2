// WinHelp: the log line of each request, the requests kept for tests, and, with a
// presenter, the help file's HTML page handed to xdg-open. The page is found by the path
// rules (either separator, drive letters, any letter case) and opened by its absolute path.

#include "platform/win/help.h"

#include <cstdio>
#include <mutex>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win/dialog_internal.h"

namespace {

constexpr const char* kViewer = "xdg-open";
constexpr const char* kPageExtension = ".html";

struct Requests {
  std::mutex lock;
  std::vector<PLAT_HELP_REQUEST> list;
};

Requests& requests() {
  static Requests r;
  return r;
}

const char* command_name(UINT command) {
  switch (command) {
    case HELP_CONTEXT: return "HELP_CONTEXT";
    case HELP_QUIT: return "HELP_QUIT";
    case HELP_CONTENTS: return "HELP_CONTENTS";
    case HELP_KEY: return "HELP_KEY";
    case HELP_PARTIALKEY: return "HELP_PARTIALKEY";
    default: return nullptr;
  }
}

bool takes_key(UINT command) { return command == HELP_KEY || command == HELP_PARTIALKEY; }

// Control characters would break the one line a request takes: they are written \xNN.
std::string one_line(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string log_line(const PLAT_HELP_REQUEST& r, bool has_key) {
  std::string line = "WinHelp: " + one_line(r.file) + " ";
  if (const char* name = command_name(r.command)) {
    line += name;
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", r.command);
    line += number;
  }
  if (takes_key(r.command)) return line + (has_key ? " \"" + one_line(r.key) + "\"" : " (null)");
  return line + " " + std::to_string(r.data);
}

// The help file's page: the same name with the extension ".html" (added when the name has
// none), as the path rules find it; "" when there is no such file.
std::string help_page(const std::string& file) {
  std::string page = plat_native_path(file);
  const size_t slash = page.rfind('/');
  const size_t dot = page.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) page.resize(dot);
  page = plat_existing_path(page + kPageExtension);
  if (!plat_path_exists(page)) return std::string();
  return plat_full_path(page);
}

// Hands the page to the desktop's viewer (looked for along PATH), which is left to run and
// reaped when it ends. The page's path when the viewer started, else "".
std::string open_page(const std::string& file) {
  const std::string page = help_page(file);
  PlatProcess viewer;
  if (page.empty() || !viewer.start({kViewer, page}, "")) return std::string();
  viewer.detach();
  return page;
}

}  // namespace

BOOL WinHelp(HWND, const char* file, UINT command, uintptr_t data) {
  PLAT_HELP_REQUEST r;
  r.file = file ? file : "";
  r.command = command;
  const bool key_command = takes_key(command);
  const char* key = key_command ? reinterpret_cast<const char*>(data) : nullptr;
  if (key) r.key = key;
  else if (!key_command) r.data = data;
  r.line = log_line(r, key != nullptr);
  std::fprintf(stderr, "%s\n", r.line.c_str());
  std::fflush(stderr);
  const bool sound = command_name(command) && (file || command == HELP_QUIT) &&
                     (!key_command || key);
  if (sound && command != HELP_QUIT && platwin::presenter_pump()) r.page = open_page(r.file);
  {
    Requests& all = requests();
    std::lock_guard<std::mutex> hold(all.lock);
    all.list.push_back(r);
  }
  return sound ? 1 : 0;
}

std::vector<PLAT_HELP_REQUEST> plat_help_requests() {
  Requests& all = requests();
  std::lock_guard<std::mutex> hold(all.lock);
  return all.list;
}

void plat_help_clear() {
  Requests& all = requests();
  std::lock_guard<std::mutex> hold(all.lock);
  all.list.clear();
}
