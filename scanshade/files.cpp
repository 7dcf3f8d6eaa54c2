// The working directory of a render and the file-open wiring: the input file's directory
// is current while the render runs, outputs without a directory land where the program
// was started, and the libraries open their files through the file-open library.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mater/mater.h"
#include "platform/paths.h"
#include "qzfile/qzfile.h"
#include "rdpwrf/rdpwrf.h"
#include "rqx/rqx_module.h"
#include "scanshade/scanshade.h"

namespace {

std::string start_dir;
bool restore_registered = false;

void restore_start_dir() {
  if (!start_dir.empty() && chdir(start_dir.c_str()) != 0) {
    // Nothing to do at exit when the directory is gone.
  }
}

bool dot_relative(const char* text) {
  return std::strncmp(text, "./", 2) == 0 || std::strncmp(text, ".\\", 2) == 0 ||
         std::strncmp(text, "../", 3) == 0 || std::strncmp(text, "..\\", 3) == 0;
}

}  // namespace

const char* pwd_set_from_infile(const char* name) {
  char cwd[4096];
  start_dir = getcwd(cwd, sizeof cwd) ? cwd : "";
  const char* sep = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  if (back > sep) sep = back;
  if (!sep) return name;
  std::string dir = sep == name ? std::string("/") : std::string(name, size_t(sep - name));
  dir = plat_existing_path(dir);
  if (dir.empty() || chdir(dir.c_str()) != 0) return name;
  if (!restore_registered) {
    restore_registered = true;
    std::atexit(restore_start_dir);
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

void scanshade_use_qzfile() {
  RQX_set_stdio_fopen(qz_fopen);
  pwrf_set_fopen(qz_fopen);
  mater_set_fopen(qz_fopen);
}
