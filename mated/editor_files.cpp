// The material editor's file names and kind tests and the natural order of material
// names. Files are read through the platform's path policy (either separator, any case).

#include "mated/editor_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mater/mater.h"
#include "platform/paths.h"

namespace {

// First words are read up to this many characters.
constexpr size_t kEditorFirstWord = 256;

// The character that ends the blank-skipping loop is the first one of the word, so the second loop
// stores it before it reads on. A file that cannot be opened and one holding nothing but blanks
// both give an empty word, which the kind tests then reject.
std::string editor_first_word(const std::string& path) {
  FILE* f = plat_fopen_regular(path.c_str());
  if (!f) return {};
  std::string word;
  int ch;
  while ((ch = std::fgetc(f)) != EOF && std::isspace(ch)) {
  }
  while (ch != EOF && !std::isspace(ch) && word.size() < kEditorFirstWord) {
    word += char(ch);
    ch = std::fgetc(f);
  }
  std::fclose(f);
  return word;
}

// A letter and a colon are enough, so "c:plan" counts as absolute and gets no design directory in
// front.
bool editor_is_absolute(const std::string& name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                           (name.size() > 1 && std::isalpha(uint8_t(name[0])) && name[1] == ':'));
}

}  // namespace

// The directory and the name are joined as they are, so design_dir has to bring its own trailing
// separator.
std::string editor_assignment_file(const std::string& design_dir, const std::string& name) {
  std::string path = editor_is_absolute(name) ? name : design_dir + name;
  path = resolve_ref_path(path.c_str());
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot counts as an extension only after the last separator: "d/plan.x" becomes "d/plan.mat",
  // while "d.1/plan" keeps its folder name and becomes "d.1/plan.mat".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + ".mat";
}

bool editor_is_palette_file(const std::string& path) {
  const std::string w = editor_first_word(path);
  // The last argument cuts the literal as well as the word, so the final character of each literal
  // is not tested: "QZ_PL--5" passes too.
  return w.compare(0, 7, "QZ_PL--0", 7) == 0 || w.compare(0, 6, "MS_PL--", 6) == 0;
}

bool editor_is_assignment_file(const std::string& path) {
  // Without a length for the literal all 8 of its characters count; a shorter word fails, and a
  // longer one such as "QZ_AS--01" passes.
  return editor_first_word(path).compare(0, 8, "QZ_AS--0") == 0;
}

bool editor_is_regular_file(const std::string& path) {
  FILE* f = plat_fopen_regular(path.c_str());
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool editor_file_exists(const std::string& path) {
  FILE* f = plat_fopen_regular(path.c_str());
  if (!f) return errno == EISDIR || errno == ENXIO;  // a folder or a pipe is there all the same
  std::fclose(f);
  return true;
}

bool editor_name_less(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Digits shared before the difference belong to the runs compared as numbers.
  size_t start = i;
  while (start > 0 && std::isdigit(uint8_t(a[start - 1]))) --start;
  auto digits = [](const std::string& s, size_t from) {
    size_t e = from;
    while (e < s.size() && std::isdigit(uint8_t(s[e]))) ++e;
    return e - from;
  };
  const size_t da = digits(a, start), db = digits(b, start);
  if (da > 0 && db > 0 && (i < a.size() && std::isdigit(uint8_t(a[i]))) &&
      (i < b.size() && std::isdigit(uint8_t(b[i])))) {
    // For "mat9" and "mat10" the runs are 1 and 2 digits long, so "mat9" comes first. Runs of
    // equal length, as in "a12" and "a13", fall through to the first differing digit.
    if (da != db) return da < db;
  }
  // One name is the beginning of the other, or they are equal, which gives false as a sort
  // predicate must. The return also keeps the next line from indexing past an end.
  if (i == a.size() || i == b.size()) return a.size() < b.size();
  return uint8_t(a[i]) < uint8_t(b[i]);
}

std::vector<std::string> editor_material_list(const std::string& palette_path) {
  std::vector<std::string> names;
  PALETTE* p = load_palette(palette_path.c_str());
  if (!p) return names;
  char** list = nullptr;
  int count = 0;
  palette_get_material_list(p, &list, &count);
  for (int i = 0; i < count; ++i) {
    // The name is copied before its string is freed; the strings and the array holding them are
    // released separately.
    names.emplace_back(list[i]);
    std::free(list[i]);
  }
  std::free(list);
  std::stable_sort(names.begin(), names.end(), editor_name_less);
  return names;
}

MATERIAL* editor_store_material(PALETTE* palette, const char* name,
                                const MATERIAL_PROPERTIES& properties, bool* added) {
  MATERIAL* m = palette_search(palette, name);
  // Set before the material is made, so it is also true when new_material fails and null is
  // returned.
  if (added) *added = !m;
  if (!m) {
    m = new_material(name);
    if (!m) return nullptr;
    palette_add_material(palette, m);
  }
  material_set_properties(m, &properties);
  palette->changed = 1;
  return m;
}
