// Fuzz target of the height images materials name as bump maps: the bytes are an image
// file, opened as a bump map, looked up across and beyond its extent, and closed. Any
// outcome is fine except a crash, a hang, a runaway allocation or an end of the process.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_hooks.h"
#include "fuzz/fuzz_image_size.h"
#include "fuzz/fuzz_scratch.h"
#include "pen/bumpmap.h"
#include "qzprintf/qzprintf.h"

namespace {

std::string image_path;

int ignore(const char*) { return 0; }

void set_up_process() {
  image_path = fuzz_scratch_dir("fuzz_bump_map") + "/heights.img";
  qz_printf_set_batchprint(ignore);
}

// Images that a bump map takes but that are too big to be read within the fuzzer's time
// limit go no further; larger claims still do (they are refused before anything is read).
bool too_slow(const char* path) {
  int32_t width, height;
  fuzz_image_size(path, &width, &height);
  const int64_t heights = (int64_t(width) + 3) * (int64_t(height) + 3);
  return width > 0 && height > 0 && heights > (int64_t(1) << 18) && heights <= (int64_t(1) << 28);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (set_up_process(), true);
  (void)ready;
  FILE* f = std::fopen(image_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (too_slow(image_path.c_str())) return 0;

  int id = -1;
  if (Bump_map_open(image_path.c_str(), &id) == BM_OK) {
    const real coordinates[] = {0, real(0.5), real(0.999), 1, real(-0.25), real(7.3), real(-1e9)};
    const real Ts[3] = {1, 0, 0}, Tt[3] = {0, 1, 0};
    real normal[3];
    for (real s : coordinates)
      for (real t : coordinates) Bump_map_reference(id, s, t, real(0.5), Ts, Tt, normal);
  }
  bump_map_reset();
  return 0;
}
