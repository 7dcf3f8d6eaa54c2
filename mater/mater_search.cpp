// Finding palettes, bump maps, patterns and reference files: the path as given, its base
// name, then each directory of the kind's search variable; when nothing exists the program
// may let the user edit the variable. Both separators are accepted and the caller's text
// is never changed; existence follows the platform's path policy (letter case, drives).
#include <cstring>
#include <string>

#include "mater/mater.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace {

int limit_flag = 0;
int batch_flag = 0;

// The result of a search along a variable; the next resolution reuses it.
std::string found_path;

// Results of a resolution must fit the 512-character buffer callers have always had.
constexpr size_t RESULT_SIZE = 512;
// The variable's value is cut here before the current directory is added.
constexpr size_t VARIABLE_LIMIT = 4093;

bool is_search_sep(char c) { return c == '/' || c == '\\'; }

bool exists(const char* path) {
  if (!path || !*path) return false;
  PlatFileId id;
  return plat_file_id(path, &id);
}

// The part after the last separator of either kind, or the whole path.
const char* base_of(const char* path) {
  const char* b = path;
  for (const char* p = path; *p; p++)
    if (is_search_sep(*p)) b = p + 1;
  return b;
}

// Each directory of the variable's value (';' and ',' separate them, empty entries are
// skipped), then the current directory; the first that holds the base name wins.
const char* search_variable(const char* variable, const char* base) {
  const char* value = plat_getenv(variable);
  if (!value) return nullptr;
  std::string list(value, strnlen(value, VARIABLE_LIMIT));
  list += ";.";
  size_t blen = std::strlen(base);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(";,", start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir.size() + blen >= RESULT_SIZE - 1) continue;
    std::string candidate = dir;
    if (!is_search_sep(candidate.back())) candidate += '/';
    candidate += base;
    if (exists(candidate.c_str())) {
      found_path = candidate;
      return found_path.c_str();
    }
  }
  return nullptr;
}

const char* resolve(const char* path, const char* variable, const char* kind) {
  if (!path) return path;
  for (;;) {
    const char* base = base_of(path);
    if (limit_flag) return base;
    if (exists(path)) return path;
    if (exists(base)) return base;
    if (const char* hit = search_variable(variable, base)) return hit;
    if (batch_flag) return path;
    std::string line1 = std::string("The following ") + kind + " cannot be found:";
    std::string line2 = std::string("Do you wish to modify the ") + kind + " search path?";
    if (!yes_no_box(line1.c_str(), path, line2.c_str()) ||
        !edit_search_path(variable, kind))
      return path;
  }
}

}  // namespace

const char* resolve_palette_path(const char* path) {
  return resolve(path, "QZ_PALETTE_PATH", "palette");
}

const char* resolve_bump_path(const char* path) {
  return resolve(path, "QZ_BUMP_PATH", "bump map");
}

const char* resolve_pattern_path(const char* path) {
  return resolve(path, "QZ_PATTERN_PATH", "pattern");
}

const char* resolve_ref_path(const char* path) {
  return resolve(path, "QZ_REF_PATH", "reference file");
}

void limit_path_search(int flag) { limit_flag = flag; }

void set_path_search_batch(int flag) { batch_flag = flag; }

const char* get_basename(const char* path) {
  if (!path) return nullptr;
  const char* b = nullptr;
  for (const char* p = path; *p; p++)
    if (is_search_sep(*p) || *p == ':') b = p + 1;
  return b;
}
