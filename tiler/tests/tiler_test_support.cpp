// Capturing output table of the tiler's tests, and the hooks a program that links the
// design-file readers defines (the placement functions come from the program under test).
#include "tiler/tests/tiler_test_support.h"

#include <cstdint>

#include "rdpwrf/rdpwrf.h"
#include "util/qzvals.h"

// Records the tiler's output for tests to inspect. A CaptureScope points both output slots at its
// own Capture, and load_design then reads a design file through the registered placement
// functions, whose tiles and polygons land there. The scope must exist before anything is placed,
// or that output goes to whichever table was installed earlier.
struct PWRF_FILE;

void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace tilertest {
namespace {

void capture_tile(void* context, PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1,
                  TILE_VERTEX* v2) {
  // The vertices arrive by address, so copies are kept that do not depend on the caller's storage.
  static_cast<Capture*>(context)->tiles.push_back(Tile{atom, {*v0, *v1, *v2}});
}

void capture_polygon(void* context, PEN_ATOM* atom, int count, const pwrf_point* points,
                     const char* codes, TILE_VERTEX origin, TILE_VERTEX along_u,
                     TILE_VERTEX along_v) {
  // has_codes tells null codes from a count of zero, since the string is empty in both cases.
  Polygon p{atom, {}, {}, codes != nullptr, origin, along_u, along_v};
  for (int i = 0; i < count; ++i) {
    p.points.push_back({points[i][0], points[i][1], points[i][2]});
    if (codes) p.codes.push_back(codes[i]);
  }
  static_cast<Capture*>(context)->polygons.push_back(p);
}

}  // namespace

CaptureScope::CaptureScope(TILE_ARC_SEGMENTS_FN arc_segments, TILE_TOLERANCE_FN tolerance)
    : table_{capture_tile, capture_polygon} {
  // Both addresses point into this object, so it must not move while installed.
  tiler_set_dispatch(&table_, &capture_);
  tiler_set_view_services(tolerance, arc_segments, nullptr);
}

CaptureScope::~CaptureScope() {
  // Installs the built-in defaults, not the previously active table, so an inner scope's end also
  // disconnects an outer one.
  tiler_set_dispatch(&default_tiler_dispatch, nullptr);
  tiler_set_view_services(nullptr, nullptr, nullptr);
}

bool load_design(const char* name) {
  tiler_init();
  t2_init();
  PWRF_FILE* f = nullptr;
  if (!pwrf_open(&f, name)) return false;
  pwrf_pass1(f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  pwrf_load_geometry(f);
  pwrf_close(f);
  return true;
}

void set_view(int perspective, float distance) {
  qz_values_reset();
  const float eye[3] = {0, 0, 100}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    QZ_eye[i] = eye[i];
    QZ_center[i] = centre[i];
    QZ_up[i] = up[i];
  }
  QZ_clip_n[0] = 0, QZ_clip_n[1] = 0, QZ_clip_n[2] = -3;  // normalised by the set-up
  QZ_eyedit[0] = 50, QZ_eyedit[1] = 50, QZ_eyedit[2] = -200;
  QZ_xsize = QZ_ysize = 100;
  // In an orthographic view, 200 gives 200 / 100 = 2 pixels a unit.
  QZ_dist = distance;
  QZ_perspect = perspective;
}

}  // namespace tilertest
