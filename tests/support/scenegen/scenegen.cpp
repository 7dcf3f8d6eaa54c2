// scenegen: writes a scene as a DGN design file.
//   scenegen example OUT.dgn      the example drawing (examples/example.dgn)
//   scenegen facets N OUT.dgn     N separate triangles on a rolling surface
//   scenegen coplanar OUT.dgn     squares drawn twice in two colours, in two planes
//   scenegen lit-square DX DY DZ OUT.dgn  a square lit by a distant light travelling
//                                 along (DX, DY, DZ)
//   scenegen spot-square CONE DELTA HEIGHT OUT.dgn  the square under a spot light
//   scenegen shadow-square OUT.dgn  the square under a box, a light that casts shadows
//   scenegen mirror-square OUT.dgn  the square and a small square above it
//   scenegen pane-square OUT.dgn  the square under a pane, a light that casts shadows
//   scenegen field N OUT.dgn      N spheres and tori on a grid (surfaces of revolution)
//   scenegen field-pov N OUT.pov W H  the same primitives for POV-Ray
//   scenegen holes OUT.dgn        flat regions with holes
//   scenegen holes-pov OUT.pov W H  the same regions for POV-Ray, for an image of W x H
//   scenegen revolution OUT.dgn   spheres and a bowl as surfaces of revolution
//   scenegen revolution-pov OUT.pov W H  the same for POV-Ray
//   scenegen tori OUT.dgn         tori as surfaces of revolution
//   scenegen tori-pov OUT.pov W H  the same for POV-Ray
//   scenegen cones OUT.dgn        open cones: a cone element and revolved lines
//   scenegen cones-pov OUT.pov W H  the same for POV-Ray
//   scenegen flats OUT.dgn        a ring, a disc and sectors of rings (flat revolutions)
//   scenegen flats-pov OUT.pov W H  the same for POV-Ray
// Exit status 0 when written, 1 when the file could not be written, 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/scenegen/scenes.h"

namespace {

// Ten million facets make a file of about 900 MB; more is no test's business.
constexpr long kMostFacets = 10000000;

int usage() {
  std::fprintf(stderr,
               "usage: scenegen example OUT.dgn\n       scenegen facets N OUT.dgn\n"
               "       scenegen coplanar OUT.dgn\n"
               "       scenegen lit-square DX DY DZ OUT.dgn\n"
               "       scenegen spot-square CONE DELTA HEIGHT OUT.dgn\n"
               "       scenegen shadow-square OUT.dgn\n"
               "       scenegen field N OUT.dgn\n       scenegen field-pov N OUT.pov W H\n"
               "       scenegen mirror-square OUT.dgn\n       scenegen pane-square OUT.dgn\n"
               "       scenegen holes OUT.dgn\n"
               "       scenegen holes-pov OUT.pov W H\n       scenegen revolution OUT.dgn\n"
               "       scenegen revolution-pov OUT.pov W H\n       scenegen tori OUT.dgn\n"
               "       scenegen tori-pov OUT.pov W H\n       scenegen cones OUT.dgn\n"
               "       scenegen cones-pov OUT.pov W H\n       scenegen flats OUT.dgn\n"
               "       scenegen flats-pov OUT.pov W H\n");
  return 2;
}

bool facet_count(const char* text, int* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < 1 || v > kMostFacets) return false;
  *out = (int)v;
  return true;
}

int save(const scenegen::Scene& scene, const char* path) {
  if (scene.save(path)) return 0;
  std::fprintf(stderr, "scenegen: cannot write %s\n", path);
  return 1;
}

// A whole number of at most six digits and a sign.
bool whole_number(const char* text, int* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < -999999 || v > 999999) return false;
  *out = (int)v;
  return true;
}

// The POV-Ray twin of a scene for an image of WIDTH x HEIGHT pixels.
int save_pov(const char* path, const char* width_text, const char* height_text,
             const std::function<std::string(int, int)>& pov) {
  const int width = std::atoi(width_text), height = std::atoi(height_text);
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return usage();
  const std::string text = pov(width, height);
  FILE* out = std::fopen(path, "w");
  const bool written = out && std::fputs(text.c_str(), out) >= 0;
  if ((out && std::fclose(out) != 0) || !written) {
    std::fprintf(stderr, "scenegen: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "example") == 0)
    return save(scenegen::example_scene(), argv[2]);
  if (argc == 6 && std::strcmp(argv[1], "lit-square") == 0) {
    int travel[3];
    for (int k = 0; k < 3; ++k)
      if (!whole_number(argv[2 + k], &travel[k])) return usage();
    return save(scenegen::lit_square_scene({travel[0], travel[1], travel[2]}), argv[5]);
  }
  if (argc == 6 && std::strcmp(argv[1], "spot-square") == 0) {
    int cone = 0, delta = 0, height = 0;
    if (!whole_number(argv[2], &cone) || !whole_number(argv[3], &delta) ||
        !whole_number(argv[4], &height))
      return usage();
    return save(scenegen::spot_square_scene(cone, delta, height), argv[5]);
  }
  if (argc == 3 && std::strcmp(argv[1], "shadow-square") == 0)
    return save(scenegen::shadow_square_scene(), argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "mirror-square") == 0)
    return save(scenegen::mirror_square_scene(), argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "pane-square") == 0)
    return save(scenegen::pane_square_scene(), argv[2]);
  if ((argc == 4 && std::strcmp(argv[1], "field") == 0) ||
      (argc == 6 && std::strcmp(argv[1], "field-pov") == 0)) {
    int count = 0;
    if (!facet_count(argv[2], &count)) return usage();
    if (argc == 4) return save(scenegen::field_scene(count), argv[3]);
    return save_pov(argv[3], argv[4], argv[5], [count](int width, int height) {
      return scenegen::field_pov(count, width, height);
    });
  }
  if (argc == 3 && std::strcmp(argv[1], "holes") == 0)
    return save(scenegen::holes_scene(), argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "revolution") == 0)
    return save(scenegen::revolution_scene(), argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "holes-pov") == 0)
    return save_pov(argv[2], argv[3], argv[4], scenegen::holes_pov);
  if (argc == 5 && std::strcmp(argv[1], "revolution-pov") == 0)
    return save_pov(argv[2], argv[3], argv[4], scenegen::revolution_pov);
  if (argc == 3 && std::strcmp(argv[1], "tori") == 0)
    return save(scenegen::tori_scene(), argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "tori-pov") == 0)
    return save_pov(argv[2], argv[3], argv[4], scenegen::tori_pov);
  if (argc == 3 && std::strcmp(argv[1], "cones") == 0)
    return save(scenegen::cones_scene(), argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "cones-pov") == 0)
    return save_pov(argv[2], argv[3], argv[4], scenegen::cones_pov);
  if (argc == 3 && std::strcmp(argv[1], "flats") == 0)
    return save(scenegen::flats_scene(), argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "flats-pov") == 0)
    return save_pov(argv[2], argv[3], argv[4], scenegen::flats_pov);
  if (argc == 3 && std::strcmp(argv[1], "coplanar") == 0)
    return save(scenegen::coplanar_scene(), argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "facets") == 0) {
    int count = 0;
    if (!facet_count(argv[2], &count)) {
      std::fprintf(stderr, "scenegen: the facet count <%s> must be a whole number from 1 to %ld\n",
                   argv[2], kMostFacets);
      return 2;
    }
    return save(scenegen::facet_scene(count), argv[3]);
  }
  return usage();
}
