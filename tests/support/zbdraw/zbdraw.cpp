// zbdraw: draws one view of a drawing through the viewer's drawing layer, off-screen, and
// writes the image as a binary PPM. Its placement functions hand the drawing's shapes,
// complex shapes and facets to the drawing calls, each element in a plain material of
// its own colour; shaded views are lit by the drawing's lights and the view's ambient
// level (at least 0.4 when the drawing has no lights). A test tool; not installed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

constexpr int kUsage = 2;
constexpr float kLeastAmbient = 0.4f;
// The plain material: specular colour white, diffuse 1.0, specular 0.4, ambient 1.0.
constexpr int kDiffuse = 255, kSpecular = 102, kAmbient = 255, kFinish = 0;

enum class Mode { wire, shade, flat };

ZBcontext* zb = nullptr;
int32_t material_colour = -1;
int material_level = -1;

void material(int32_t rgb, int level) {
  if (rgb == material_colour && level == material_level) return;
  material_colour = rgb;
  material_level = level;
  ZBproperties(zb, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255, 255, 255, 0, 0, kFinish,
               kDiffuse, kSpecular, 0, kAmbient, level & 63);
}

std::vector<float> copy_points(int count, const pwrf_point* p) {
  std::vector<float> out(size_t(count) * 3);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) out[3 * size_t(i) + k] = float(p[i][k]);
  return out;
}

void on_shape(int level, int, int32_t rgb, int32_t, int count, const pwrf_point* points, int,
              const uint16_t*, int, int) {
  if (count <= 0 || !points) return;
  std::vector<float> p = copy_points(count, points);
  float normal[3];
  const int convex = zb_polygon_normal(count, p.data(), normal);
  material(rgb, level);
  ZBshape(zb, rgb, count, p.data(), normal, nullptr, convex);
}

void on_cshape(int level, int, int32_t rgb, int32_t, int count, const pwrf_point* points,
               const char* codes, int, const uint16_t*, int, int) {
  if (count <= 0 || !points || !codes) return;
  std::vector<float> p = copy_points(count, points);
  // The outline's normal from its points (arc entries are not points).
  std::vector<float> outline;
  for (int i = 0; i < count && codes[i] != 'd'; ++i)
    if (codes[i] == 'p') outline.insert(outline.end(), &p[3 * size_t(i)], &p[3 * size_t(i)] + 3);
  float normal[3] = {0, 0, 1};
  const int convex = outline.size() >= 9 ? zb_polygon_normal(int(outline.size() / 3), outline.data(), normal) : 0;
  material(rgb, level);
  ZBcshape(zb, rgb, count, p.data(), codes, normal, nullptr, convex);
}

void on_facet(int level, int, int32_t rgb, int32_t, int count, const pwrf_point* points,
              const pwrf_point* normals, const real* u, const real* v, int, int) {
  if (count <= 0 || !points) return;
  std::vector<float> p = copy_points(count, points);
  std::vector<float> n;
  if (normals) {
    n = copy_points(count, normals);
  } else {
    float face[3];
    zb_polygon_normal(count, p.data(), face);
    for (int i = 0; i < count; ++i) n.insert(n.end(), face, face + 3);
  }
  std::vector<float> uu, vv;
  if (u && v)
    for (int i = 0; i < count; ++i) {
      uu.push_back(float(u[i]));
      vv.push_back(float(v[i]));
    }
  material(rgb, level);
  ZBfacet(zb, rgb, count, p.data(), n.data(), uu.empty() ? nullptr : uu.data(),
          vv.empty() ? nullptr : vv.data());
}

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
               "usage: zbdraw DRAWING OUT.ppm [--mode wire|shade|flat] [--view NAME] [-w W -h H]\n");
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
      else if (m == "flat") mode = Mode::flat;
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

  rdpwrf_shape(on_shape);
  rdpwrf_cshape(on_cshape);
  rdpwrf_facet(on_facet);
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
  create_view(&view, 0, 0, width, height, view_name.c_str());
  zb = view.zb;
  if (!zb) {
    std::fprintf(stderr, "zbdraw: no drawing context\n");
    return 1;
  }
  ZBoffscreen(zb, 1);
  PWRF_LIGHT* lights = nullptr;
  if (mode == Mode::wire) {
    ZBdisable(zb);
  } else {
    ZBenable(zb);
    ZBgrab(zb, nullptr, 0);
    if (mode == Mode::flat) {
      ZBflat(zb, 1);
    } else {
      PWRF_VIEW* saved = nullptr;
      pwrf_locate_view(master, "$scout", &saved);
      lights = copy_light_list(master, saved);
      float level = view.ambient;
      if (!lights && level < kLeastAmbient) level = kLeastAmbient;
      ZBlighting(zb, level, view.bright, lights);
      if (view.fog != 0.0f) ZBfog(zb, view.fog, 0, 0, 0);
    }
  }
  ZBbegin(zb);
  pwrf_load_geometry(master);
  ZBflush(zb);
  ZBfinish(zb);
  const bool written = write_ppm(out, zb);
  pwrf_free_lights(&lights);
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
