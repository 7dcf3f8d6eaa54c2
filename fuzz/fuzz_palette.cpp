// Fuzz target of the palette and assignment files: the bytes are read as a palette and as
// an assignment set, and what was read is written back to another file. Files live in the
// target's own directory, which is also the palette search list; with the base-name-only
// search, palette lines of the input reach nothing outside it but the current directory,
// read only. Any outcome is fine except a crash, a hang or a runaway allocation.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "mater/mater.h"
#include "util/qzvals.h"

int qz_printf_ui(int, const char*) { return 0; }
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

static void save(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    limit_path_search(1);
    set_path_search_batch(1);
    return fuzz_scratch_dir("fuzz_palette");
  }();
  static std::string search = dir;
  opt_pal_search_path = search.data();
  const std::string in_pal = dir + "/in.pal", in_mat = dir + "/in.mat";
  save(in_pal.c_str(), data, size);
  save(in_mat.c_str(), data, size);

  if (PALETTE* p = read_palette(in_pal.c_str())) {
    std::free(p->path);
    p->path = strdup((dir + "/out.pal").c_str());
    p->changed = 1;
    write_palette(p);
    palette_remove(p);
  }
  if (ASSIGNMENTS* set = read_assignments(in_mat.c_str())) {
    std::free(set->path);
    set->path = strdup((dir + "/out.mat").c_str());
    set->changed = 1;
    write_assignments(set);
    assign_remove(set);
  }
  mater_cleanup();
  return 0;
}
