// Name lists of the output specification: freeing them, the remembered-directory table
// and its file, and the verification and completion of a file specification.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "commline/commline.h"
#include "mated/outspec.h"
#include "mated/paths.h"
#include "platform/paths.h"

namespace {

// Turns a file specification into checked, absolute names held by an output entry, and keeps a
// table of directories by application and key. outspec_parse_spec completes and checks a spec and
// hands back a name list; outspec_set_names makes an entry the owner of such a list, and
// outspec_expand_names rewrites its extensions from outspec_extension. The table is one static
// DirTable, which outspec_update_dir_rows refreshes from the directories in outspec_entries. Name
// lists are heap arrays ended by a null pointer.
struct DirTable {
  std::vector<outspec_dir_row> rows;
  std::string file;
};

DirTable& dir_table() {
  static DirTable table;
  return table;
}

// Accepts text that can be one column of the directory file: null, empty text or a byte up to and
// including the space fails. The unsigned cast keeps bytes from 0x80 up from comparing as negative
// and being refused.
bool plain_word(const char* text) {
  if (!text || !*text) return false;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    if (*c <= ' ') return false;
  return true;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where the file part of a name begins.
size_t file_part(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The frame range (",start,end") at the end of a name's file part, or npos.
size_t range_start(const std::string& name) {
  // Only the first comma of the file part is tried, so "a,b,1,5" has no range, while in "shot,1,5"
  // it starts at 4. The %c catches trailing text: "shot,1,5x" converts three items instead of two
  // and is refused.
  const size_t comma = name.find(',', file_part(name));
  if (comma == std::string::npos) return std::string::npos;
  int start = 0, end = 0;
  char tail = 0;
  if (std::sscanf(name.c_str() + comma, ",%d,%d%c", &start, &end, &tail) != 2) return std::string::npos;
  return comma;
}

char** single_name(const std::string& name) {
  auto** list = static_cast<char**>(std::calloc(2, sizeof(char*)));
  if (!list) return nullptr;
  list[0] = strdup(name.c_str());
  if (!list[0]) {
    std::free(list);
    return nullptr;
  }
  return list;
}

// The parent directory of an absolute name ("/" for a name at the root).
std::string parent_of(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : name.substr(0, slash);
}

int check_output(const std::string& name) {
  PlatPathKind kind;
  // ENOENT passes because an output file may not exist yet; an existing one must be writable. In
  // both cases the parent directory is checked next.
  const int error = plat_path_kind(name, &kind);
  if (error != 0 && error != ENOENT) return error;
  if (error == 0 && !plat_path_writable(name)) return EACCES;
  PlatPathKind dir_kind;
  const std::string dir = parent_of(name);
  const int dir_error = plat_path_kind(dir, &dir_kind);
  if (dir_error != 0) return dir_error;
  if (dir_kind != PlatPathKind::directory) return ENOTDIR;
  if (!plat_path_writable(dir)) return EACCES;
  return 0;
}

int check_input(const std::string& name) {
  PlatPathKind kind;
  const int error = plat_path_kind(name, &kind);
  if (error != 0) return error;
  if (kind != PlatPathKind::regular) return -2;
  if (!plat_path_readable(name)) return EACCES;
  return 0;
}

}  // namespace

namespace {
char** copy_name_list(char** list) {
  if (!list) return nullptr;
  size_t n = 0;
  while (list[n]) ++n;
  auto** copy = static_cast<char**>(std::calloc(n + 1, sizeof(char*)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    copy[i] = strdup(list[i]);
    // calloc left the remaining slots null, so the partial copy is already a terminated list that
    // free_string_list can walk.
    if (!copy[i]) {
      free_string_list(&copy);
      return nullptr;
    }
  }
  return copy;
}
}  // namespace

outspec_entry::outspec_entry(const outspec_entry& o)
    : caption(o.caption), key(o.key), directory(o.directory), spec(o.spec), files(copy_name_list(o.files)),
      filters(o.filters), picker_options(o.picker_options), entry_flags(o.entry_flags), dir_key(o.dir_key) {}

outspec_entry& outspec_entry::operator=(const outspec_entry& o) {
  if (this == &o) return *this;
  char** names = copy_name_list(o.files);
  free_string_list(&files);
  caption = o.caption;
  key = o.key;
  directory = o.directory;
  spec = o.spec;
  files = names;
  filters = o.filters;
  picker_options = o.picker_options;
  entry_flags = o.entry_flags;
  dir_key = o.dir_key;
  return *this;
}

outspec_entry::~outspec_entry() { free_string_list(&files); }

std::vector<outspec_entry>& outspec_entries() {
  static std::vector<outspec_entry> entries;
  return entries;
}

void free_string_list(char*** list) {
  if (!list || !*list) return;
  for (char** p = *list; *p; ++p) std::free(*p);
  std::free(*list);
  *list = nullptr;
}

// With a count, exactly that many slots are freed and no terminator is needed; without one the
// list must end in null.
void free_name_list(char*** list, int* count) {
  if (!list || !*list) return;
  if (count) {
    for (int i = 0; i < *count; ++i) std::free((*list)[i]);
    *count = 0;
  } else {
    for (char** p = *list; *p; ++p) std::free(*p);
  }
  std::free(*list);
  *list = nullptr;
}

// Returns 1 and adds nothing when a word is refused. Duplicates are not looked for: a repeated
// application and key adds another row.
int outspec_add_dir_row(const char* application, const char* key, const char* directory) {
  if (!plain_word(application) || !plain_word(key) || !plain_word(directory)) return 1;
  dir_table().rows.push_back({application, key, directory});
  return 0;
}

void outspec_set_dir_file(const char* path) { dir_table().file = path ? path : ""; }

const std::vector<outspec_dir_row>& outspec_dir_rows() { return dir_table().rows; }

int outspec_load_dir_file(const char* path) {
  std::ifstream in(path ? path : "");
  if (!in) return 1;
  // Cleared only once the file has opened, so a failed open keeps the old rows.
  dir_table().rows.clear();
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string a, k, d, extra;
    // Lines without exactly three words are skipped and do not make the load fail.
    if (words >> a >> k >> d && !(words >> extra)) outspec_add_dir_row(a.c_str(), k.c_str(), d.c_str());
  }
  return 0;
}

// Every row of an entry gets its directory (a directory with a blank stays out of the
// table, whose rows are blank-separated); the table replaces its file only when it was
// written whole, and a failed write leaves the old file and nothing beside it.
void outspec_update_dir_rows(const std::string& application) {
  DirTable& t = dir_table();
  // There is no break, so if several entries share a dir_key, the last one with a plain directory
  // wins.
  for (outspec_dir_row& row : t.rows)
    for (const outspec_entry& e : outspec_entries())
      if (row.application == application && row.key == e.dir_key && plain_word(e.directory.c_str()))
        row.directory = e.directory;
  if (t.file.empty()) return;
  FILE* out = plat_fopen_replacing(t.file.c_str());
  if (!out) return;
  for (const outspec_dir_row& row : t.rows)
    std::fprintf(out, "%s %s %s\n", row.application.c_str(), row.key.c_str(), row.directory.c_str());
  std::fclose(out);
}

// Returns 0, a negative code or an errno value. On success *files is a list the caller owns, or
// null when the text names a directory; on failure it is null, and directory and completed are
// untouched.
int outspec_parse_spec(const outspec_entry& entry, const char* text, int, std::string* directory,
                       char*** files, std::string* completed) {
  *files = nullptr;
  if (!text || !*text) return -5;
  std::string spec = text;
  while (spec.size() > 1 && is_separator(spec.back())) spec.pop_back();
  if (spec.size() == 2 && spec[1] == ':') spec += '/';
  const char* full = make_full_path(spec.c_str());
  if (!full) return -1;
  // Copied at once, since make_full_path reuses its buffer on the next call.
  const std::string absolute = full;
  if (plat_is_directory(plat_native_path(absolute))) {
    *directory = absolute.back() == '/' ? absolute : absolute + "/";
    completed->clear();
    return 0;
  }
  // Completion: the current extension when the file part has none; the name stays whole.
  const size_t range = range_start(spec);
  // With the extension "rgb", "v1.2/shot,1,3" splits into "v1.2/shot" and ",1,3" and is completed
  // to "v1.2/shot.rgb,1,3"; the dot in the directory does not count.
  std::string head = range == std::string::npos ? spec : spec.substr(0, range);
  const std::string tail = range == std::string::npos ? "" : spec.substr(range);
  if (head.find('.', file_part(head)) == std::string::npos) head += std::string(".") + outspec_extension;
  const std::string done = head + tail;

  char** names = nullptr;
  if (range == std::string::npos) {
    names = single_name(done);
    if (!names) return ENOMEM;
  } else if (!append_2_table(done.c_str(), &names) || !names || !names[0]) {
    free_string_list(&names);
    return -1;
  }
  // The count decides how a directory is treated: among several names it ends the parse with -4,
  // while a lone name goes straight to the checks below.
  int count = 0;
  for (char** p = names; *p; ++p) ++count;
  for (char** p = names; *p; ++p) {
    const char* absolute_name = make_full_path(*p);
    if (!absolute_name) {
      free_string_list(&names);
      return -1;
    }
    char* copy = strdup(absolute_name);
    if (!copy) {
      free_string_list(&names);
      return ENOMEM;
    }
    // Names are replaced in place, so the list stays complete and can be freed whole from each
    // exit.
    std::free(*p);
    *p = copy;
    const std::string native = plat_native_path(*p);
    if (count > 1 && plat_is_directory(native)) {
      free_string_list(&names);
      return -4;
    }
    const int status = (entry.entry_flags & OUTSPEC_OUTPUT) ? check_output(native) : check_input(native);
    if (status != 0) {
      free_string_list(&names);
      return status;
    }
  }
  const std::string first = names[0];
  const size_t slash = first.find_last_of('/');
  *directory = first.substr(0, slash + 1);
  *completed = done;
  *files = names;
  return 0;
}

// Positive codes are errno values. Zero and negatives without a case give an empty string.
std::string outspec_error_text(int code) {
  switch (code) {
    case -4: return "Spec includes a directory";
    case -3: return "Missing priviledge";
    case -2: return "Not a regular file";
    case -1: return "Bad file spec";
    default: return code > 0 ? std::strerror(code) : "";
  }
}

// The entry takes over files without copying it. The caller must not free it afterwards, nor pass
// the list the entry already holds, which is freed first.
void outspec_set_names(outspec_entry* entry, const char* spec, const char* directory, char** files) {
  free_string_list(&entry->files);
  entry->spec = spec ? spec : "";
  entry->directory = directory ? directory : "";
  entry->files = files;
}

// Without force, a name that has an extension is kept. With force and the extension "rgb",
// "shot.tif,1,3" becomes "shot.rgb,1,3".
int outspec_expand_names(outspec_entry* entry, int force) {
  auto rebuilt = [&](const std::string& name) {
    const size_t range = range_start(name);
    std::string head = range == std::string::npos ? name : name.substr(0, range);
    const std::string tail = range == std::string::npos ? "" : name.substr(range);
    const size_t dot = head.find_last_of('.');
    const bool has_ext = dot != std::string::npos && dot >= file_part(head);
    if (has_ext && !force) return name;
    if (has_ext) head.erase(dot);
    return head + "." + outspec_extension + tail;
  };
  if (!entry->spec.empty() && !is_separator(entry->spec.back())) entry->spec = rebuilt(entry->spec);
  if (!entry->files) return 0;
  for (char** p = entry->files; *p; ++p) {
    char* copy = strdup(rebuilt(*p).c_str());
    if (!copy) return 12;
    std::free(*p);
    *p = copy;
  }
  return 0;
}
