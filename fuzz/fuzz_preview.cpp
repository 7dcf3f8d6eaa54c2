// Fuzz target of the images the material editor's preview reads: the bytes are an image
// file, taken as the reflection and the background of a small preview and as the
// pattern and the bump map of a material shaded on it, with and without the background
// colour kept and the bump map inverted. Any outcome is fine except a crash, a hang or a
// runaway allocation.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_image_size.h"
#include "fuzz/fuzz_scratch.h"
#include "mated/preview.h"
#include "qzprintf/qzprintf.h"

int qz_printf_ui(int, const char*) { return 0; }
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace {

// A bump map is read row after row down to its last: images of more than a million pixels
// that the preview takes are read too slowly for the fuzzer's time limit and go no further
// (their lines are the raster library's, which fuzz_rqx reads).
bool too_slow(const char* path) {
  int32_t width, height;
  fuzz_image_size(path, &width, &height);
  return width > 0 && height > 0 && width <= 32768 && height <= 32768 &&
         int64_t(width) * height > (int64_t(1) << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_scratch_dir("fuzz_preview") + "/image.img";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (too_slow(path.c_str())) return 0;
  preview_context* c = preview_create(8, path.c_str(), path.c_str());
  if (!c) return 0;
  MATERIAL_PROPERTIES m = editor_default_material();
  std::string image = path;
  m.pattern = image.data();
  m.bump_map = image.data();
  m.pattern_weight = 0.5f;
  m.bump_map_scale = 1.0f;
  preview_render(c, &m);
  m.flags |= MAT_BGTRANS | MAT_BUMP_INVERT | MAT_FRESNEL;
  m.bump_map_scale = -1.0f;
  preview_render(c, &m);
  preview_free(c);
  return 0;
}
