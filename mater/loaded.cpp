// The loaded palettes and assignment sets of a program: finding a palette file, loading
// each file once, writing what changed and releasing everything at the end.
#include <cstring>
#include <string>

#include "dpl/dpl.h"
#include "mater/mater.h"
#include "mater/mater_int.h"
#include "util/qzvals.h"

LIST mater_palettes = {nullptr, 0, 0};
LIST mater_assignments = {nullptr, 0, 0};

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// '/' and '\' count equal; letter case counts.
bool same_path(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; a++, b++)
    if (*a != *b && !(is_sep(*a) && is_sep(*b))) return false;
  return *a == *b;
}

bool has_directory(const char* path) {
  for (const char* p = path; *p; p++)
    if (is_sep(*p) || *p == ':') return true;
  return false;
}

// The path against the current directory; a path too long for the directory functions is
// left as it is.
std::string absolute(const std::string& path) {
  if (!path.empty() && is_sep(path[0])) return path;
  char dir[258];
  DPL_get_def_dir(dir);
  if (!*dir || std::strlen(dir) + path.size() > 255) return path;
  char buffer[261];
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  DPL_build_path(buffer, dir);
  return buffer;
}

// Where a palette named by path is: the path, its base name, or a directory of the
// palette search list; empty when none of them is readable.
std::string locate_palette(const char* path) {
  if (mater_readable(path)) return has_directory(path) ? std::string(path) : absolute(path);
  const char* base = get_basename(path);
  if (base && *base && mater_readable(base)) return absolute(base);
  const char* list = opt_pal_search_path;
  const char* leaf = base ? base : path;
  while (list && *list) {
    const char* end = std::strchr(list, ';');
    if (!end) end = list + std::strlen(list);
    std::string dir(list, end);
    list = *end ? end + 1 : end;
    if (!dir.empty() && is_sep(dir.back())) dir.pop_back();
    std::string candidate = dir + "/" + leaf;
    if (mater_readable(candidate.c_str())) return absolute(candidate);
  }
  return std::string();
}

}  // namespace

PALETTE* find_palette(const char* path) {
  for (int i = 0; i < mater_palettes.count; i++) {
    PALETTE* p = static_cast<PALETTE*>(mater_palettes.items[i]);
    if (same_path(p->name, path) || same_path(p->path, path)) return p;
  }
  return nullptr;
}

// A palette found somewhere else than under the name it was asked for keeps that name, so
// the assignment files that name it are written back as they were; its path says where it
// was read and where it will be written.
PALETTE* load_palette(const char* path) {
  if (!path || !*path) return nullptr;
  std::string located = locate_palette(path);
  const char* where = located.empty() ? path : located.c_str();
  if (PALETTE* p = find_palette(where)) return p;
  PALETTE* p = read_palette(where);
  if (!p) return nullptr;
  mater::replace_text(&p->name, path);
  list_add(&mater_palettes, p);
  return p;
}

PALETTE* create_palette(const char* path) {
  if (PALETTE* p = load_palette(path)) return p;
  if (!path) return nullptr;
  PALETTE* p = new_palette(path);
  list_add(&mater_palettes, p);
  return p;
}

ASSIGNMENTS* load_assignments(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < mater_assignments.count; i++) {
    ASSIGNMENTS* set = static_cast<ASSIGNMENTS*>(mater_assignments.items[i]);
    if (std::strcmp(set->name, name) == 0) return set;
  }
  ASSIGNMENTS* set = read_assignments(name);
  if (set) list_add(&mater_assignments, set);
  return set;
}

ASSIGNMENTS* create_assignments(const char* name) {
  if (ASSIGNMENTS* set = load_assignments(name)) return set;
  if (!name) return nullptr;
  ASSIGNMENTS* set = new_assignments(name);
  list_add(&mater_assignments, set);
  return set;
}

int mater_write() {
  int all = 1;
  for (int i = 0; i < mater_assignments.count; i++)
    if (!write_assignments(static_cast<ASSIGNMENTS*>(mater_assignments.items[i]))) all = 0;
  for (int i = 0; i < mater_palettes.count; i++)
    if (!write_palette(static_cast<PALETTE*>(mater_palettes.items[i]))) all = 0;
  return all;
}

// Sets go first: each releases its hold on the palettes it refers to. A palette that a set
// outside the lists still refers to (a pen table's) stays alive until that set goes.
void mater_cleanup() {
  for (int i = 0; i < mater_assignments.count; i++)
    assign_remove(static_cast<ASSIGNMENTS*>(mater_assignments.items[i]));
  list_free(&mater_assignments);
  for (int i = 0; i < mater_palettes.count; i++)
    palette_remove(static_cast<PALETTE*>(mater_palettes.items[i]));
  list_free(&mater_palettes);
}

int mater_write_cleanup() {
  const int written = mater_write();
  mater_cleanup();
  return written;
}
