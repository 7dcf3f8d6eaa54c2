// Fuzz target of the viewer's loading: the bytes are a design file (a DWG drawing when
// they begin "AC10", a DXF drawing when they begin with "0", else a DGN file), opened and passed over as the viewer does, every element going through
// the viewer's placement functions into its display tree and drawn at once into a 32 x 24
// off-screen view (wireframe, shaded or outline, by the last byte); then the view is
// updated from the tree and a pick ray located through it. Any outcome is fine except a
// crash, a hang or a runaway allocation.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_hooks.h"
#include "fuzz/fuzz_scratch.h"
#include "rdpwrf/rdpwrf_int.h"
#include "scout/display_tree.h"
#include "scout/material.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

// The window layer's program hooks (the layer's entry is never run here).
#include "forms/layer.h"
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

namespace {
constexpr int kWidth = 32, kHeight = 24;
constexpr long kInsertedGroupLimit = 50000;

const char* extension_of(const uint8_t* data, size_t size) {
  if (size >= 4 && data[0] == 'A' && data[1] == 'C' && data[2] == '1' && data[3] == '0') return ".dwg";
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  return i < size && data[i] == '0' ? ".dxf" : ".dgn";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path =
      fuzz_scratch_dir("fuzz_scout_load") + "/design" + extension_of(data, size);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  pwrf_reset();
  viewer() = viewer_state{};
  display_tree() = display_tree_state{};
  init_display_classes();
  dxf_inserted_group_limit = kInsertedGroupLimit;
  PWRF_FILE* master = nullptr;
  if (pwrf_open(&master, path.c_str()) && master) {
    real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
    int32_t width = 0, height = 0, background = 0;
    pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
               &background);
    viewer_state& s = viewer();
    s.design = master;
    viewer_view view{};
    s.primary = s.primary_view = s.views[0] = &view;
    s.view_count = 1;
    create_view(&view, 0, 0, kWidth, kHeight, "$scout");
    if (view.zb) {
      ZBoffscreen(view.zb, 1);
      const uint8_t mode = size ? data[size - 1] % 3 : 0;
      if (mode == 1) view.flags |= VIEW_SHADED;
      if (mode == 2) view.flags |= VIEW_OUTLINE;
      view_update().offscreen_render = 1;
      load_render_params(uint32_t(background));
      rtree_new_design_root(master);
      render_view(&view);
      pwrf_load_geometry(master);
      finish_render(&view);
      update_view(&view);
      display_object* hits[LOCATE_MAX_HITS];
      float distances[LOCATE_MAX_HITS];
      int count = 0;
      if (display_tree().display_root)
        rtree_locate(display_tree().display_root, view.eye[0], view.eye[1], view.eye[2],
                     view.rot[6], view.rot[7], view.rot[8], LOCATE_MAX_HITS, hits, distances,
                     &count, &view);
    }
    free_deferred_list();
    rtree_free(display_tree().display_root);
    display_tree().display_root = nullptr;
    free_view_lights();
    if (PHOTO_MATCH* data_record = view.vazerivudu.data) {
      delete_photo_match(&view.vazerivudu.data);
      delete data_record;
    }
    ZBdeleteall();
  }
  viewer() = viewer_state{};
  pwrf_reset();
  return 0;
}
