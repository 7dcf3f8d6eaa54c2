// The forms' directory lists by kind: a scan of the directory, each entry's kind from the
// file-type table, and the root drive.
#include "forms/dirkinds.h"

#include <algorithm>

#include "forms/dirscan.h"
#include "imgcommon/filetype.h"
#include "mated/paths.h"

namespace {

unsigned char key_of(char c) {
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

constexpr char kParent[] = "..";

}  // namespace

int dir_entry_compare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (key_of(a[i]) != key_of(b[i])) return sign(int(key_of(a[i])) - int(key_of(b[i])));
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

int dir_list_with_drives(std::string_view directory, uint32_t kinds,
                         std::vector<Dir_named_entry>* names) {
  if (kinds & ~DIR_KIND_DRIVES) {
    load_file_types();
    const char* full = make_full_path(normalize_path(directory).c_str());
    if (!full) return -1;
    const std::string absolute(full);
    std::vector<Dir_entry> entries;
    if (dir_scan(absolute, &entries) < 0) return -1;
    // The scan leaves out "..", which the lists offer to go up by; the root has none.
    if ((kinds & FILETYPE_MASK_DIRECTORY) && picker_clean_path(absolute) != "/") {
      Dir_entry parent;
      parent.attributes = DIR_ATTR_DIRECTORY;
      parent.name = kParent;
      const auto at = std::find_if(entries.begin(), entries.end(), [](const Dir_entry& e) {
        return dir_entry_compare(e.name, kParent) > 0;
      });
      entries.insert(at, parent);
    }
    for (Dir_entry& e : entries) {
      const bool directory_entry = (e.attributes & DIR_ATTR_DIRECTORY) != 0;
      uint32_t kind = FILETYPE_MASK_DIRECTORY;
      if (!directory_entry) file_type_of_name(e.name, &kind);
      if (!(kind & kinds)) continue;
      names->push_back({std::move(e.name), directory_entry ? DIR_MARK_DIRECTORY : DIR_MARK_FILE});
    }
  }
  if (kinds & DIR_KIND_DRIVES) names->push_back({DIR_ROOT_DRIVE, DIR_MARK_DIRECTORY});
  return 0;
}
