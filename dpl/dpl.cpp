// The path functions work on the text alone: nothing here looks at the file system
// except DPL_get_def_dir, and nothing changes the letter case of a path.

#include "dpl/dpl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace {

constexpr size_t max_path = 260;
constexpr size_t max_def_dir = 256;

bool has_drive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

void swap_slashes(char* path, char from, char to) {
  for (char* p = path; *p; ++p) {
    if (*p == from) *p = to;
  }
}

std::string normalised(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string drive = has_drive(path) ? path.substr(0, 2) : std::string();
  std::string out = drive + plat_lexical_path(std::string_view(path).substr(drive.size()));
  if (out == drive) out += '/';  // also the empty result
  return out;
}

void store(char* path, const std::string& text) {
  std::memcpy(path, text.c_str(), text.size() + 1);
}

}  // namespace

void DPL_build_path(char* path, const char* directory) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::string dir = directory ? directory : "";
  std::string full;
  if (has_drive(name)) {
    full = name;
  } else if (!name.empty() && name[0] == '/') {
    full = (has_drive(dir) ? dir.substr(0, 2) : std::string()) + name;
  } else {
    full = dir;
    // A directory given without its final separator must not run into the name.
    if (!full.empty() && full.back() != '/' && full.back() != '\\') full += '/';
    full += name;
  }
  std::string result = normalised(full);
  if (result.size() > max_path) result.resize(max_path);
  store(path, result);
}

void DPL_get_def_dir(char* buffer) {
  std::string cwd = plat_getcwd();
  if (cwd.empty() || cwd.size() >= max_def_dir + 1) {
    buffer[0] = '\0';
    return;
  }
  // The name is used as it stands: on this system another letter case names another
  // directory.
  std::replace(cwd.begin(), cwd.end(), '\\', '/');
  size_t n = cwd.size();
  std::memcpy(buffer, cwd.data(), n);
  if (n == 0 || buffer[n - 1] != '/') buffer[n++] = '/';
  buffer[n] = '\0';
}

void DPL_fix_directory(char* path) { store(path, normalised(path)); }

int DPL_fix_slashes(char* path) {
  swap_slashes(path, '\\', '/');
  return int(std::strlen(path));
}

int DPL_fwd_slashes(char* path) { return DPL_fix_slashes(path); }

// Files this system opens take either separator (the platform's path rules turn '\'
// into '/'), so the backward form only matters in texts written for other tools.
void DPL_bck_slashes(char* path) { swap_slashes(path, '/', '\\'); }

void DPL_sys_slashes(char* path) { DPL_bck_slashes(path); }
