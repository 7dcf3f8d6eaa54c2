// External references of DWG drawings: the references a drawing names (TEXT entities
// "Xref <name>" in blocks flagged as external references), found on disk, nested ones
// included, and merged with the drawing into one temporary drawing that the reader reads
// instead. Temporary drawings get names of their own per process and call and are held
// while they are needed: an intermediate one for its stage, the merged one while the
// reader reads it (every pass reopens it) until the next merge, the reader's reset or
// the end of the process; a killed process removes them on its way out.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dwgkit/dwgkit.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

constexpr int NAME_LEN = 1024;

struct XREF_NODE {
  XREF_NODE* next;
  int32_t block;
  int32_t spare;
  char name[NAME_LEN];
};

PlatTempFile last_merged;  // the merged drawing this process made last

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
  return *a == *b;
}

int xref_list_add(XREF_NODE** list, const char* name, int32_t block, int32_t spare) {
  XREF_NODE** at = list;
  for (; *at; at = &(*at)->next)
    if ((*at)->name[0] && same_ignoring_case((*at)->name, name)) return 1;
  if (std::strlen(name) >= NAME_LEN) return 1;  // no path is that long: dropped
  auto* n = (XREF_NODE*)std::calloc(1, sizeof(XREF_NODE));
  if (!n) return 1;  // memory exhausted: the name is dropped
  std::strcpy(n->name, name);
  n->block = block;
  n->spare = spare;
  *at = n;
  return 1;
}

void xref_list_remove(XREF_NODE** list, XREF_NODE* node) {
  for (XREF_NODE** at = list; *at; at = &(*at)->next)
    if (*at == node) {
      *at = node->next;
      std::free(node);
      return;
    }
}

void xref_list_free(XREF_NODE** list) {
  while (XREF_NODE* n = *list) {
    *list = n->next;
    std::free(n);
  }
}

// Adds the references the drawing at path names; 0 when it cannot be read.
int dwg_scan_xrefs(XREF_NODE** list, const char* path) {
  initad();
  dwg_current = 0;
  if (!initializeread(path, 4096, 4096, 4096)) {
    qz_printf(2, "cannot open <%s> for read\n", path);
    return 0;
  }
  if (!readheader()) {
    qz_printf(2, "<%s> is not a valid dwg file\n", path);
    terminateread();
    return 0;
  }
  if (startblockheaderread())
    for (int32_t block = 0; readblockheader(); block++) {
      if (!(dwg_table_entry.flag & DWG_ENTRY_XREF)) continue;
      bool erased = dwg_table_entry.erased != 0;
      if (!startblockdefread()) continue;
      while (readentity1() == 1) {
        if (dwg_entity_header.has_xdata && startextendeddataread())
          while (readextendeddata()) {
          }
        if (!readentity2() || dwg_entity_header.erased || erased) continue;
        const char* text = dwg_entity.text;
        if (dwg_entity_header.type == DWG_TEXT && std::strncmp(text, "Xref", 4) == 0 &&
            text[4] != '\0')
          xref_list_add(list, text + 5, block, 0);
      }
      endblockdefread();
    }
  terminateread();
  return 1;
}

// Only a regular file can hold a drawing: a name that leads to a pipe or a device would
// block the open or the read without end, and a directory is no drawing either.
bool xref_readable(const std::string& path) {
  PlatPathKind kind;
  if (plat_path_kind(plat_existing_path(path), &kind) == 0 && kind != PlatPathKind::regular)
    return false;
  FILE* f = pwrf_fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool xref_has_extension(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  return std::strchr(base, '.') != nullptr;
}

// The name looked for in dir (ending in a separator, or empty for the name alone).
bool search(const std::string& dir, char name[NAME_LEN]) {
  std::string candidate = dir + name;
  if (!xref_has_extension(name)) candidate += ".dwg";
  if (!xref_readable(candidate)) return false;
  std::string full = plat_full_path(plat_existing_path(candidate));
  if (full.size() >= NAME_LEN) return false;
  std::strcpy(name, full.c_str());
  return true;
}

std::string with_separator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

// Searches a list of directories separated by sep.
bool search_list(const char* dirs, char sep, char name[NAME_LEN]) {
  std::string list = dirs;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(sep, start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (!dir.empty() && search(with_separator(dir), name)) return true;
  }
  return false;
}

// Finds the referenced file: as named, beside the drawing, in the program's directory,
// the working directory and PATH, then in the directories ACAD lists.
int find_xrefRealName(char name[NAME_LEN], const char* path) {
  if (!name || !path || !name[0]) return 0;
  if (xref_readable(name)) return 1;
  const char* cut = nullptr;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':') cut = p + 1;
  std::string dir = cut ? std::string(path, (size_t)(cut - path)) : plat_getcwd() + "/";
  if (!dir.empty() && dir.back() == ':') dir += '/';
  if (search(dir, name)) return 1;
  std::string program = plat_program_path();
  size_t slash = program.rfind('/');
  if (slash != std::string::npos && search(program.substr(0, slash + 1), name)) return 1;
  if (search(with_separator(plat_getcwd()), name)) return 1;
  if (const char* p = plat_getenv("PATH"); p && search_list(p, ':', name)) return 1;
  if (const char* acad = plat_getenv("ACAD"); acad && search_list(acad, ';', name)) return 1;
  return 0;
}

// The identity of a drawing, for telling a drawing met again from a new one.
std::string identity(const char* path) {
  return plat_real_path(plat_existing_path(path));
}

}  // namespace

void dwg_forget_merged() { last_merged.reset(); }

int create_tempdwg(char* out, size_t len, const char* path) {
  if (!out || !path || std::strlen(path) >= len) return 0;
  dwg_forget_merged();
  std::strcpy(out, path);
  XREF_NODE* list = nullptr;
  dwg_scan_xrefs(&list, path);
  if (!list) return 1;
  // Resolve every node, nested references too; a drawing met again (a cycle, or one
  // drawing under two names) is reported and not followed.
  const std::string self = identity(path);
  for (XREF_NODE* n = list; n;) {
    char given[NAME_LEN];
    std::strcpy(given, n->name);
    bool keep = find_xrefRealName(n->name, path) != 0;
    if (!keep) {
      qz_printf(2, "Cannot resolve xRef file <%s>\n", given);
    } else {
      std::string id = identity(n->name);
      bool repeat = id == self;
      for (XREF_NODE* m = list; m != n && !repeat; m = m->next) repeat = identity(m->name) == id;
      if (repeat)
        qz_printf(2, "xRef file <%s> is merged already: reference cycle not followed\n", given);
      // a drawing that cannot be scanned cannot be merged either: left out
      keep = !repeat && dwg_scan_xrefs(&list, n->name);
    }
    XREF_NODE* next = n->next;  // nodes the scan appended come after n
    if (!keep) xref_list_remove(&list, n);
    n = next;
  }
  if (!list) return 1;
  // Each stage merges one referenced drawing into everything merged before it.
  // Both files go with their holders on every way out but success.
  PlatTempFile merged(plat_temp_name("qztemp", ".dwg"));
  PlatTempFile previous(plat_temp_name("qz$$act", ".dwg"));
  int ok = 1;
  for (XREF_NODE* n = list; n && ok; n = n->next) {
    const char* host = path;
    if (n != list) {
      if (!plat_rename(merged.path(), previous.path())) {
        ok = 0;
        break;
      }
      host = previous.path().c_str();
    }
    ok = process(host, n->name, merged.path().c_str());
    if (n != list) plat_remove_file(previous.path());
  }
  xref_list_free(&list);
  if (!ok || merged.path().size() >= len) return 0;
  std::strcpy(out, merged.path().c_str());
  last_merged = std::move(merged);
  return 1;
}
