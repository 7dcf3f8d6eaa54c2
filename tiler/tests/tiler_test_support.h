// Helpers of the tiler's tests: an output table that records every tile and polygon, and
// a scope that installs it (with optional view services) and restores the defaults.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tiler/tiler.h"

namespace tilertest {

struct Tile {
  PEN_ATOM* atom;
  TILE_VERTEX v[3];
};

struct Polygon {
  PEN_ATOM* atom;
  std::vector<std::array<real, 3>> points;
  std::string codes;  // empty when the slot got none
  bool has_codes;
  TILE_VERTEX origin, along_u, along_v;
};

struct Capture {
  std::vector<Tile> tiles;
  std::vector<Polygon> polygons;
};

// Installs a capturing table for its lifetime; arc_segments, when not null, becomes the
// stroke rule of arcs.
class CaptureScope {
 public:
  explicit CaptureScope(TILE_ARC_SEGMENTS_FN arc_segments = nullptr,
                        TILE_TOLERANCE_FN tolerance = nullptr);
  ~CaptureScope();
  Capture& out() { return capture_; }

 private:
  Capture capture_;
  TILER_DISPATCH table_;
};

// Registers the placement functions (tiler_init, t2_init) and reads the whole design file
// `name` through them; false when the file does not open.
bool load_design(const char* name);

// Sets the QZ_ view values to a view of 100 x 100 pixels from (0, 0, 100) down -z at the
// origin (orthographic: `distance` / 100 pixels a unit), for tile_thread_init.
void set_view(int perspective, float distance);

// Expects got[0..2] to be (x, y, z) within tol.
inline void expect_vec(const real* got, real x, real y, real z, const char* what,
                       real tol = real(1e-5)) {
  EXPECT_NEAR(got[0], x, tol) << what;
  EXPECT_NEAR(got[1], y, tol) << what;
  EXPECT_NEAR(got[2], z, tol) << what;
}

}  // namespace tilertest
