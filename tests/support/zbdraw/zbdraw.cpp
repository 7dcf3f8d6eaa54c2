// zbdraw: draws one view of a drawing off-screen as the viewer draws it, and writes the
// image as a binary PPM: the elements are filed in the viewer's display tree by its
// display classes, then the view is updated from the tree (wireframe, shaded with the
// drawing's lights, or hidden-line outlines). A test tool; not installed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/display_tree.h"
#include "scout/material.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

constexpr int kUsage = 2;

enum class Mode { wire, shade, outline };

bool write_ppm(const char* path, ZBcontext* ctx) {
  int w = 0, h = 0;
  uint8_t *r = nullptr, *g = nullptr, *b = nullptr, *block = nullptr;
  ZBgetimage(ctx, &w, &h, &r, &g, &b, &block);
  if (!r) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> row(size_t(w) * 3);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t at = size_t(y) * size_t(w) + size_t(x);
      row[3 * size_t(x)] = r[at];
      row[3 * size_t(x) + 1] = g[at];
      row[3 * size_t(x) + 2] = b[at];
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  free(block);
  return std::fclose(f) == 0 && ok;
}

int usage() {
  std::fprintf(stderr,
               "usage: zbdraw DRAWING OUT.ppm [--mode wire|shade|outline] [--view NAME] [-w W -h H]\n");
  return kUsage;
}

bool size_arg(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 1 || v > 8192) return false;
  *out = int(v);
  return true;
}

}  // namespace

// Hooks of a program that links the design-file readers and the window layer; zbdraw
// opens no window and asks no questions.
int qz_printf_ui(int, const char* text) {
  std::fputs(text, stderr);
  return 0;
}
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const char* drawing = argv[1];
  const char* out = argv[2];
  Mode mode = Mode::shade;
  std::string view_name = "$scout";
  int width = 1024, height = 768;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (a == "--mode") {
      const std::string m = value;
      if (m == "wire") mode = Mode::wire;
      else if (m == "shade") mode = Mode::shade;
      else if (m == "outline") mode = Mode::outline;
      else return usage();
    } else if (a == "--view") {
      view_name = value;
    } else if (a == "-w") {
      if (!size_arg(value, &width)) return usage();
    } else if (a == "-h") {
      if (!size_arg(value, &height)) return usage();
    } else {
      return usage();
    }
  }

  init_display_classes();
  PWRF_FILE* master = nullptr;
  if (!pwrf_open(&master, drawing) || !master) {
    std::fprintf(stderr, "zbdraw: cannot read %s\n", drawing);
    return 1;
  }
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
  int32_t pass_width = 0, pass_height = 0, background = 0;
  pwrf_pass1(master, rotation, eye, eye_pixels, &pass_width, &pass_height, sun, &ambient, &fog,
             &background);

  viewer_state& state = viewer();
  state.design = master;
  viewer_view view{};
  state.primary = &view;
  state.primary_view = &view;
  state.views[0] = &view;
  create_view(&view, 0, 0, width, height, view_name.c_str());
  ZBcontext* zb = view.zb;
  if (!zb) {
    std::fprintf(stderr, "zbdraw: no drawing context\n");
    return 1;
  }
  ZBoffscreen(zb, 1);
  if (mode == Mode::shade) view.flags |= VIEW_SHADED;
  if (mode == Mode::outline) view.flags |= VIEW_OUTLINE;
  view_update().offscreen_render = 1;
  load_render_params(0);

  // The elements are filed without drawing, then the view is drawn from the tree.
  rtree_new_design_root(master);
  state.view_count = 0;
  pwrf_load_geometry(master);
  state.view_count = 1;
  update_view(&view);

  const bool written = write_ppm(out, zb);
  free_view_lights();
  rtree_free(display_tree().display_root);
  display_tree().display_root = nullptr;
  if (PHOTO_MATCH* data = view.vazerivudu.data) {
    delete_photo_match(&view.vazerivudu.data);
    delete data;
  }
  ZBdeleteall();
  pwrf_close(master);
  if (!written) {
    std::fprintf(stderr, "zbdraw: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
