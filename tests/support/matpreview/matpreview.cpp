// matpreview: the material preview's shaded square of a material written as a PPM.
// matpreview [--palette FILE --material NAME] [--radius R] [--images DIR] OUT.ppm
// Without a palette the editor's default material is shown; the reflection and background
// images ("reflect", "backgrnd") are read from DIR only with --images. Exit status 1 for a
// material that cannot be had or an output that cannot be written, 2 for a bad command.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mated/preview.h"
#include "mater/mater.h"

int qz_printf_ui(int, const char* text) {
  std::fputs(text, stderr);
  return 0;
}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: matpreview [--palette FILE --material NAME] [--radius R] [--images DIR] OUT.ppm\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string palette, material, images, out;
  int radius = 64;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--palette" || a == "--material" || a == "--radius" || a == "--images") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "--palette") palette = v;
      else if (a == "--material") material = v;
      else if (a == "--images") images = v;
      else radius = std::atoi(v);
    } else if (a.size() > 1 && a[0] == '-') {
      return usage();
    } else if (out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  if (out.empty() || palette.empty() != material.empty()) return usage();
  set_path_search_batch(1);
  MATERIAL_PROPERTIES props = editor_default_material();
  bool extracted = false;
  if (!palette.empty()) {
    PALETTE* p = load_palette(palette.c_str());
    MATERIAL* m = p ? palette_search(p, material.c_str()) : nullptr;
    if (!m) {
      std::fprintf(stderr, "matpreview: no material %s in %s\n", material.c_str(), palette.c_str());
      return 1;
    }
    material_extract_properties(m, &props);
    extracted = true;
  }
  std::string reflect, background;
  if (!images.empty()) {
    if (images.back() != '/') images += '/';
    reflect = images + "reflect";
    background = images + "backgrnd";
  }
  preview_context* c = preview_create(radius, images.empty() ? nullptr : reflect.c_str(),
                                      images.empty() ? nullptr : background.c_str());
  if (!c) return 1;
  preview_render(c, &props);
  if (extracted) material_free_properties(&props);
  mater_cleanup();
  FILE* f = std::fopen(out.c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    std::fprintf(f, "P6\n%d %d\n255\n", c->n, c->n);
    for (int i = 0; i < c->n * c->n; ++i)
      for (int k = 0; k < 3; ++k) ok = ok && std::fputc(c->out[k][size_t(i)], f) != EOF;
    ok = std::fclose(f) == 0 && ok;
  }
  preview_free(c);
  if (!ok) {
    std::fprintf(stderr, "matpreview: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
