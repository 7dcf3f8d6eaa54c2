// Fuzz target of the view file: the bytes are the .kxa file beside a small design file.
// Opening the design file reads it; the views found are looked up as the first pass
// would, and the view file is written back. Any outcome is fine except a crash, a hang or
// a runaway allocation.

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "mater/mater.h"
#include "rdpwrf/rdpwrf_int.h"
#include "tests/support/dgnwrite/dgnwrite.h"

int qz_printf_ui(int, const char*) { return 0; }
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const std::string d = fuzz_scratch_dir("fuzz_kxa");
    dgnwrite::Header h;
    h.views[0].displayed = true;
    dgnwrite::Symb s;
    dgnwrite::save_design(d + "/design.dgn", {dgnwrite::line(s, {0, 0, 0}, {1000, 1000, 0})}, h);
    return d;
  }();
  const std::string design = dir + "/design.dgn";
  FILE* f = std::fopen((dir + "/design.kxa").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  pwrf_reset();
  PWRF_FILE* master = nullptr;
  if (pwrf_open(&master, design.c_str()) && master) {
    // A view file without "$scout" makes the first pass fail; the file is written all the same.
    real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
    int32_t width, height, background;
    pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
               &background);
    pwrf_afile_write(master);
  }
  pwrf_reset();
  return 0;
}
