// Helpers shared by the tiler's sources: small vector arithmetic in the real type and
// the hand-out of tessellated tiles.
#pragma once

#include <cmath>

#include "tiler/tiler.h"

void tile_send_strip_tile(PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2);

inline void vset(real d[3], real x, real y, real z) {
  d[0] = x;
  d[1] = y;
  d[2] = z;
}
inline void vcopy(real d[3], const real s[3]) { vset(d, s[0], s[1], s[2]); }
inline void vsub(real d[3], const real a[3], const real b[3]) {
  vset(d, a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
inline void vcross(real d[3], const real a[3], const real b[3]) {
  vset(d, a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}
inline real vdot(const real a[3], const real b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline real vlength(const real a[3]) { return std::sqrt(vdot(a, a)); }
// Scales to unit length; leaves a zero (or not finite) vector as it is. Returns the length.
inline real vnormalize(real a[3]) {
  const real len = vlength(a);
  if (len > 0 && std::isfinite(len)) {
    a[0] /= len;
    a[1] /= len;
    a[2] /= len;
  }
  return len;
}
