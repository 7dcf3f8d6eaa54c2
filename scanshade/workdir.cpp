// The working directory of a render: the input file's directory is current while the
// render runs, outputs without a directory land where the program was started, and an
// output is checked before anything is written to it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commline/commline.h"
#include "platform/paths.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "scanshade/job.h"

namespace {

std::string start_dir;
bool restore_registered = false;

// Nothing to do at exit when the directory is gone.
void pwd_restore() { plat_chdir(start_dir); }

bool dot_relative(const char* text) {
  return std::strncmp(text, "./", 2) == 0 || std::strncmp(text, ".\\", 2) == 0 ||
         std::strncmp(text, "../", 3) == 0 || std::strncmp(text, "..\\", 3) == 0;
}

}  // namespace

const char* pwd_set_from_infile(const char* name) {
  start_dir = plat_getcwd();
  const char* sep = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  if (back > sep) sep = back;
  if (!sep) return name;
  std::string dir = sep == name ? std::string("/") : std::string(name, size_t(sep - name));
  dir = plat_existing_path(dir);
  if (!plat_chdir(dir)) return name;
  if (!restore_registered) {
    restore_registered = true;
    std::atexit(pwd_restore);
  }
  return sep + 1;
}

const char* pwd_start_dir() { return start_dir.c_str(); }

void pwd_reset() { start_dir.clear(); }

int pwd_fix_outfile(char* text, size_t size) {
  if (!text || size == 0) return 0;
  if ((text[0] != '\0' && !dot_relative(text)) || start_dir.empty()) return 1;
  std::string fixed = start_dir;
  if (fixed.back() != '/' && fixed.back() != '\\') fixed += '/';
  fixed += text;
  if (fixed.size() >= size) return 0;
  std::memcpy(text, fixed.c_str(), fixed.size() + 1);
  return 1;
}

const char* moviebasename(const char* path) {
  thread_local char name[512];
  name[0] = '\0';
  if (!path || std::strlen(path) >= sizeof name) return name;
  const char* sep = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  if (back > sep) sep = back;
  std::strcpy(name, sep ? sep + 1 : path);
  return name;
}

int check_output_file(const char* name) {
  // The file written is the one the file-open library opens (in local mode, a name in
  // the current directory).
  name = qz_fopen_path(name);
  const std::string full = plat_full_path(name);
  char input[4096];
  if (qz_file_was_read(name, input, sizeof input)) {
    if (full == input)
      qz_printf(1, "Refusing to write %s: this render reads that file.\n", full.c_str());
    else
      qz_printf(1, "Refusing to write %s: it is %s, a file this render reads.\n", full.c_str(),
                input);
    return 0;
  }
  const std::string folder = full.substr(0, std::max<size_t>(full.rfind('/'), 1));
  PlatFileId id;
  if (!plat_file_id(folder, &id)) {
    qz_printf(1, "Failed to open %s for write.\n", full.c_str());
    qz_printf(1,
              "The folder %s does not exist. An output name that begins with a folder is "
              "taken from the drawing's folder; a plain name, or one that begins with \"./\" "
              "or \"../\", from the folder the command was run in.\n",
              folder.c_str());
    return 0;
  }
  return 1;
}

int close_dependency_list(FILE* list, const char* name) {
  bool written = qz_fopen_end_log() == 0;
  // The list replaces its target only when it is closed: a file the render read since the
  // list was opened is kept.
  if (!check_output_file(name)) {
    plat_fdiscard(list);
    return 0;
  }
  if (std::fclose(list) != 0) written = false;
  if (!written) qz_printf(1, "Failed to write %s.\n", name);
  return written ? 1 : 0;
}

namespace {

// The file beside `input` with its extension replaced by (or, without one, given) `extension`.
std::string beside_input(const std::string& input, const char* extension) {
  const size_t base = input.find_last_of("/\\");
  const size_t dot = input.rfind('.');
  const bool has_extension = dot != std::string::npos && (base == std::string::npos || dot > base);
  return (has_extension ? input.substr(0, dot) : input) + extension;
}

bool is_file(const PlatFileId& id, const std::string& other) {
  PlatFileId b;
  return plat_file_id(other, &b) && id == b;
}

}  // namespace

bool names_a_job_input(const char* what, const char* name, const char* input, const char* view_file) {
  if (names_the_input_file(what, name, input)) return true;
  PlatFileId id;
  if (!plat_file_id(name, &id)) return false;
  const char* which = nullptr;
  if (view_file && *view_file ? is_file(id, view_file) : input && is_file(id, beside_input(input, ".kxa")))
    which = "the view file";
  else if (input && is_file(id, beside_input(input, ".mat")))
    which = "the assignment file";
  for (const std::string& file : setopt_response_files())
    if (!which && is_file(id, file)) which = "a response file";
  if (!which) return false;
  qz_printf(2, "%s %s is %s.\n", what, name, which);
  return true;
}

bool names_the_input_file(const char* what, const char* name, const char* input) {
  PlatFileId a, b;
  if (!input || !plat_file_id(name, &a) || !plat_file_id(input, &b) || !(a == b)) return false;
  qz_printf(2, "%s %s is the input file.\n", what, name);
  return true;
}
