// Fuzz target of the pattern images materials and the environment read: the bytes are an
// image file, loaded as a raster texture at its own size and at a requested size, set on
// a face of the environment cube, and looked up across and beyond its extent. Any outcome
// is fine except a crash, a hang, a runaway allocation or an end of the process.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_hooks.h"
#include "fuzz/fuzz_image_size.h"
#include "fuzz/fuzz_scratch.h"
#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "util/qzvals.h"

namespace {

std::string image_path;

int ignore(const char*) { return 0; }

void set_up_process() {
  image_path = fuzz_scratch_dir("fuzz_raster") + "/pattern.img";
  qz_printf_set_batchprint(ignore);
}

// Images that the textures take but that are too big to be read three times within the
// fuzzer's time limit go no further; sizes beyond what a texture takes still do (they are
// refused before anything is read).
bool too_slow(const char* path) {
  int32_t width, height;
  fuzz_image_size(path, &width, &height);
  const int64_t texels = int64_t(width) * height;
  return width > 0 && height > 0 && width <= 65535 && height <= 65535 &&
         texels > (int64_t(1) << 17) && texels <= (int64_t(1) << 26);
}

void look_up(RASTER_TEXTURE* texture) {
  if (!texture) return;
  const real coordinates[] = {0, real(0.5), real(0.999), 1, real(-0.25), real(7.3), real(-1e9)};
  int32_t texel = 0;
  for (real s : coordinates)
    for (real t : coordinates) raster_lookup2(texture, s, t, &texel);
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

  look_up(get_raster_file(image_path.c_str(), 0, 0));
  raster_textures_reset();
  look_up(get_raster_file(image_path.c_str(), 13, 7));
  raster_textures_reset();
  enviro_top(image_path.c_str());
  QZ_envir_on = 1;
  float rgb[3];
  const float up[3] = {0.2f, -0.3f, 1.0f};
  enviro_illum(up, rgb);
  QZ_envir_on = 0;
  enviro_reset();
  raster_textures_reset();
  return 0;
}
