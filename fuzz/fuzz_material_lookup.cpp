// Fuzz target of the viewer's material lookups: the bytes are the assignment file (.mat)
// beside an empty design file that is the viewer's master; the viewer tests its first
// word, looks up the materials of a few level and colour pairs and of a name taken from the
// input, and reads the rendering parameters; then everything loaded is released. Palettes
// are searched by base name only and nobody is asked. Any outcome is fine except a crash, a
// hang or a runaway allocation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_hooks.h"
#include "fuzz/fuzz_scratch.h"
#include "mater/mater.h"
#include "scout/material.h"
#include "scout/viewer_state.h"

// The window layer's program hooks (the layer's entry is never run here).
#include "forms/layer.h"
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

namespace {

void save(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

PWRF_FILE* master(const std::string& dir) {
  static PWRF_FILE* f = [&] {
    auto* file = static_cast<PWRF_FILE*>(std::calloc(1, sizeof(PWRF_FILE)));
    const std::string design = dir + "/plan.dxf";
    save(design, nullptr, 0);
    std::snprintf(file->file_name, sizeof file->file_name, "%s", design.c_str());
    file->sub_per_master = 10;
    file->uor_per_sub = 1000;
    limit_path_search(1);
    set_path_search_batch(1);
    return file;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz_scratch_dir("fuzz_material_lookup");
  viewer().design = master(dir);
  save(dir + "/plan.mat", data, size);
  reset_material_lookup();
  for (int level : {0, 1, 5, 63, 64})
    for (int colour : {0, 1, 255})
      lookup_material(level, colour, 0, 0x102030, 0x000102, nullptr);
  PWRF_CPLXHEAD head{};
  head.level = 1;
  head.color = 1;
  // A material name from the input's last bytes (up to the header's 32 characters).
  const size_t n = size < sizeof head.material ? size : sizeof head.material;
  if (n) std::memcpy(head.material, data + size - n, n);
  element_material(&head);
  load_render_params(0x000000);
  reset_material_lookup();
  mater_cleanup();
  return 0;
}
