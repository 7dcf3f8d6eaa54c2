// Spheres and sphere sections: the ray quadratic, the cell test, and the two texture
// mappings (world axes for get_uv, the texture frame for texture_map).
#include "ray/sphere.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "pen/pen.h"
#include "ray/revolution.h"
#include "tiler/tiler.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {


// A null atom reads as no flags, so its texture range takes the relative branch and is divided by
// the total.
int symbology_flags(const PEN_ATOM* atom) { return atom ? atom->symbology.flags : 0; }

PEN_ATOM* header_atom(const PWRF_CPLXHEAD* h) {
  return tile_resolve_atom(h->level, h->color, h->rgb, h->rgb2);
}

// The normal of the whole sphere at the hit, turned against the ray.
void ball_normal(const double centre[3], double radius, double normal[3], double normal2[3],
                 const double origin[3], const double direction[3], const mos_hit* hit) {
  // Dividing by the radius gives unit length, since the hit point lies on the sphere. The sign
  // flip makes the normal face the ray's origin, so a wall seen from inside gets an inward normal.
  // Both outputs receive the same vector.
  double n[3];
  for (int k = 0; k < 3; ++k) n[k] = (origin[k] + hit->t * direction[k] - centre[k]) / radius;
  if (vec3::dot(n, direction) > 0) vec3::set(n, -n[0], -n[1], -n[2]);
  vec3::copy(normal, n);
  vec3::copy(normal2, n);
}

// Widens the box passed in rather than setting it, so lo and hi must already hold valid bounds or
// an empty, inverted box.
void ball_range(const double centre[3], double radius, double lo[3], double hi[3]) {
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::fmin(lo[k], centre[k] - radius);
    hi[k] = std::fmax(hi[k], centre[k] + radius);
  }
}

void ball_diag(const double centre[3], double radius, const void* self) {
  std::printf("sphere %d\n", (int)(intptr_t)self);
  std::printf(" org : %e %e %e\n", centre[0], centre[1], centre[2]);
  std::printf(" radius : %e\n", radius);
}

// An edge at the fixed coordinates (p, q) of the other two axes, from e0 to e1 along its
// own, relative to the centre: does it pass through the ball of radius r?
bool edge_in_ball(double r, double p, double q, double e0, double e1) {
  // rem is the squared half-length of the chord that the edge's line cuts from the ball; the tests
  // compare squares to avoid a root. With r = 5, p = 3, q = 0, rem is 16 and the chord runs from
  // -4 to 4: an edge from 3 to 9 passes (9 < 16), one from 5 to 9 does not (25 > 16). Touching
  // alone does not count.
  const double rem = r * r - p * p - q * q;
  return rem > 0 && (e1 > 0 || e1 * e1 < rem) && (e0 < 0 || e0 * e0 < rem);
}

}  // namespace

// ---- Sphere ----

int sphere_roots(const double centre[3], double radius, const double origin[3],
                 const double direction[3], double* near, double* far) {
  // Solves A t^2 + B t + C = 0 for the ray relative to the centre. From (0, -3, 0) along +y at a
  // unit sphere at the origin, A = 1, B = -6, C = 8, so disc = 4, mid = 3, s = 1 and the roots are
  // 2 and 4. The direction need not be unit length; t is measured in multiples of it.
  double w[3];
  vec3::sub(w, origin, centre);
  const double A = vec3::dot(direction, direction);
  const double B = 2 * vec3::dot(w, direction);
  const double disc = B * B - 4 * A * (vec3::dot(w, w) - radius * radius);
  // Written as a negated comparison so that a NaN discriminant also counts as a miss. A zero
  // direction is refused before the division by A. A tangent ray, disc = 0, is a hit with two
  // equal roots.
  if (!(disc >= 0) || A == 0) return 0;
  const double s = std::sqrt(disc) / (2 * A);
  const double mid = -B / (2 * A);
  *near = mid - s;
  *far = mid + s;
  return 1;
}

void sphere_create(const PWRF_CPLXHEAD* header, double u0, double u1, double total, double rmax,
                   const double centre[3], double radius, const double tex_x[3],
                   const double tex_y[3]) {
  auto* s = static_cast<sphere*>(check_malloc("sphere object", sizeof(sphere)));
  s->class_id = MOS_CLASS_SPHERE;
  s->material = header_atom(header);
  // With absolute scale, u keeps its given units and v is stretched to the circumference at rmax.
  // Otherwise both are fractions: v spans 0 to 1, and a range of 2 to 4 in a total of 8 becomes
  // 0.25 to 0.5. The total must not be zero in that case.
  if (symbology_flags(s->material) & SYMB_ABSOLUTE_SCALE) {
    s->around_scale = float(rmax * kTwoPi);
  } else {
    s->around_scale = 1.0f;
    u0 /= total;
    u1 /= total;
  }
  vec3::copy(s->centre, centre);
  s->radius = radius;
  vec3::copy(s->tex_x, tex_x);
  vec3::copy(s->tex_y, tex_y);
  s->u0 = float(u0);
  s->u1 = float(u1);
  mos_give_to_scene(s);
}

void sphere_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                      const double direction[3], mos_object** hit_object, mos_hit* hit) {
  auto* s = static_cast<sphere*>(self);
  double near, far;
  if (!sphere_roots(s->centre, s->radius, origin, direction, &near, &far)) return;
  double taken, other;
  // The nearer root wins if it lies strictly between the limits. The far root serves rays that
  // start inside the ball: roots -1 and 3 with limits 0 and 10 give t = 3 and leave -1 as the
  // other root. The strict upper limit lets an earlier hit at an equal distance stand.
  if (*t_min < near && near < *t_best) {
    taken = near, other = far;
  } else if (*t_min < far && far < *t_best) {
    taken = far, other = near;
  } else {
    return;
  }
  hit->t = taken;
  hit->extra[0] = other;
  *t_best = taken;
  *hit_object = self;
}

void sphere_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                   const double direction[3], mos_hit* hit) {
  auto* s = static_cast<sphere*>(self);
  ball_normal(s->centre, s->radius, normal, normal2, origin, direction, hit);
}

void sphere_calc_range(mos_object* self, double lo[3], double hi[3]) {
  auto* s = static_cast<sphere*>(self);
  ball_range(s->centre, s->radius, lo, hi);
}

// Tests the cell against the solid ball, from cheap cases to costly ones, so a cell wholly inside
// the ball is reported as overlapping too. The cell is first moved to coordinates relative to the
// centre.
void sphere_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  auto* s = static_cast<sphere*>(self);
  const double r = s->radius;
  double l[3], h[3];
  vec3::sub(l, lo, s->centre);
  vec3::sub(h, hi, s->centre);
  const double lx = l[0], ly = l[1], lz = l[2], hx = h[0], hy = h[1], hz = h[2];
  // The cell misses the ball's bounding box on some axis.
  if (r < lx || r < ly || r < lz || hx < -r || hy < -r || hz < -r) {
    *overlaps = 0;
    return;
  }
  // The cell encloses the whole ball. The edge tests below could not find this, as no edge need
  // come near the ball.
  if (lx <= -r && ly <= -r && lz <= -r && r <= hx && r <= hy && r <= hz) {
    *overlaps = 1;
    return;
  }
  // Each flag says that the centre's coordinate lies within the cell's span on that axis.
  const bool holds_x = lx <= 0 && 0 <= hx, holds_y = ly <= 0 && 0 <= hy,
             holds_z = lz <= 0 && 0 <= hz;
  // When two axes hold the centre, the cell's closest point to it lies straight along the third
  // axis, so comparing that span with -r to r settles the matter. This catches a face that dips
  // into the ball while its edges stay outside.
  if ((holds_x && holds_y && lz <= r && -r <= hz) || (holds_z && holds_y && lx <= r && -r <= hx) ||
      (holds_x && holds_z && ly <= r && -r <= hy)) {
    *overlaps = 1;
    return;
  }
  // Here at most one axis holds the centre, so the cell's closest point lies on an edge or at a
  // corner. Testing all twelve edges, four along each axis, is therefore enough.
  const bool edge =
      edge_in_ball(r, lx, ly, lz, hz) || edge_in_ball(r, hx, ly, lz, hz) ||
      edge_in_ball(r, lx, hy, lz, hz) || edge_in_ball(r, hx, hy, lz, hz) ||
      edge_in_ball(r, lx, lz, ly, hy) || edge_in_ball(r, hx, lz, ly, hy) ||
      edge_in_ball(r, lx, hz, ly, hy) || edge_in_ball(r, hx, hz, ly, hy) ||
      edge_in_ball(r, ly, lz, lx, hx) || edge_in_ball(r, hy, lz, lx, hx) ||
      edge_in_ball(r, ly, hz, lx, hx) || edge_in_ball(r, hy, hz, lx, hx);
  *overlaps = edge ? 1 : 0;
}

// u is the longitude about world z as a fraction of a turn, v the angle down from +z as a fraction
// of pi. An offset along -y gives atan2 = -pi/2, wrapped to 3pi/2, so u = 0.75 and v = 0.5.
void sphere_get_uv(mos_object* self, mos_hit, const double point[3], double* u, double* v,
                   int* flag) {
  auto* s = static_cast<sphere*>(self);
  double d[3];
  vec3::sub(d, point, s->centre);
  const double rho = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  // On the z axis longitude is undefined, so u gets a fixed value: 1 at the top and 0 at the
  // bottom.
  if (rho > 0) {
    double longitude = std::atan2(d[1], d[0]);
    if (longitude < 0) longitude += kTwoPi;
    *u = longitude / kTwoPi;
  } else {
    *u = d[2] > 0 ? 1.0 : 0.0;
  }
  *v = std::atan2(rho, d[2]) / M_PI;
  *flag = 1;
}

void sphere_texture_map(mos_object* self, mos_hit*, const double point[3], double* u, double* v,
                        double pu[3], double pv[3], double ng[3]) {
  auto* s = static_cast<sphere*>(self);
  double d[3], pole[3];
  vec3::sub(d, point, s->centre);
  vec3::cross(s->tex_x, s->tex_y, pole);
  // Coordinates in the texture frame; tex_x and tex_y must be perpendicular unit vectors for z to
  // be the height along the pole.
  const double x = vec3::dot(s->tex_x, d), y = vec3::dot(s->tex_y, d), z = vec3::dot(pole, d);
  const double rho = std::sqrt(x * x + y * y);
  // Here u follows the profile and v goes around, the other way about from sphere_get_uv. The
  // fraction is 0 at the bottom pole and 1 at the top, so the equator gives 0.5, and a range of
  // 0.25 to 0.5 puts u at 0.375 there.
  const float along = float(1 - std::atan2(rho, z) / M_PI);
  *u = s->u0 + (s->u1 - s->u0) * along;
  double around;
  if (rho > 0) {
    double longitude = std::atan2(y, x);
    if (longitude < 0) longitude += kTwoPi;
    around = longitude / kTwoPi;
  } else {
    around = z > 0 ? 1.0 : 0.0;
  }
  *v = s->around_scale * around;
  vec3::set(pu, -kTwoPi * d[1], kTwoPi * d[0], 0.0);
  // At the poles of the texture frame the meridian direction has no limit; take the one
  // of longitude 0 rather than divide by zero.
  if (rho > 0)
    vec3::set(pv, M_PI * d[2] * d[0] / rho, M_PI * d[1] * d[2] / rho, -M_PI * rho);
  else
    vec3::set(pv, M_PI * d[2], 0.0, 0.0);
  // The outward offset is not normalised: its length is the radius.
  vec3::copy(ng, d);
}

void sphere_diag(mos_object* self) {
  auto* s = static_cast<sphere*>(self);
  ball_diag(s->centre, s->radius, self);
}

void sphere_register(int count) {
  mos_register(MOS_INTERSECT, MOS_CLASS_SPHERE, count, &sphere_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_SPHERE, count, &sphere_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_SPHERE, count, &sphere_normal);
  mos_register(MOS_BIN, MOS_CLASS_SPHERE, count, &sphere_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_SPHERE, count, &sphere_get_uv);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_SPHERE, count, &sphere_texture_map);
  mos_register(MOS_DIAG, MOS_CLASS_SPHERE, 0, &sphere_diag);
  // The classifier makes both full spheres and sections, so sphere_section_register passes the
  // same one.
  rdpwrf_revolved_arc2(classify_revolved_arc);
}

// ---- Sphere section ----

void sphere_section_create(const PWRF_CPLXHEAD* header, int reversed, double u0, double u1,
                           double total, double rmax, const double centre[3],
                           const double frame[9], double start, double sweep, double radius,
                           double lower, double upper) {
  // Keeps u0 <= u1 and moves the direction into the reversed flag, which
  // sphere_section_texture_map reads. A range of 6 to 2, not reversed, becomes 2 to 6, reversed:
  // the top still maps to 2 and the bottom to 6.
  if (u1 < u0) {
    const double keep = u0;
    u0 = u1;
    u1 = keep;
    reversed = !reversed;
  }
  auto* s = static_cast<sphere_section*>(check_malloc("shere section", sizeof(sphere_section)));
  s->class_id = MOS_CLASS_SPHERE_SECTION;
  s->material = header_atom(header);
  // This assignment must come before the cut flags, which are or-ed in below.
  s->flags = reversed ? uint32_t(SECTION_REVERSED) : 0u;
  vec3::copy(s->centre, centre);
  for (int k = 0; k < 9; ++k) s->frame[k] = frame[k];
  s->radius = radius;
  s->start = start;
  s->sweep = sweep;
  s->lower = lower;
  s->upper = upper;
  if (!(symbology_flags(s->material) & SYMB_ABSOLUTE_SCALE)) {
    u0 /= total;
    u1 /= total;
  }
  s->u0 = float(u0);
  s->u1 = float(u1);
  // The arc length swept at rmax. It is stored in either case but used only under the
  // absolute-scale flag.
  s->around_scale = float(sweep * rmax);
  // Both normals point into the kept wedge. For start 0 and sweep pi/2 they are (0, 1, 0) and (1,
  // 0, 0), both positive for points in the first quadrant. They have unit length, which
  // sphere_section_bin relies on when it adds a distance to their dot products.
  if (sweep < kTwoPi) {
    const double end = start + sweep;
    vec3::set(s->start_normal, -std::sin(start), std::cos(start), 0.0);
    vec3::set(s->end_normal, std::sin(end), -std::cos(end), 0.0);
    s->flags |= SECTION_LONGITUDE_CUT;
    if (sweep < M_PI) s->flags |= SECTION_NARROW_WEDGE;
  }
  // Polar angles grow downward from +Z, so the upper height gives the smaller angle. Bounds of 0.5
  // and -0.5 give polar_low = pi/3 and polar_range = 2pi/3 - pi/3 = pi/3. polar_low must be set
  // first, as both branches of the lower bound subtract it.
  if (upper < 1) {
    s->flags |= SECTION_UPPER_CUT;
    s->polar_low = std::acos(upper);
  } else {
    s->polar_low = 0;
  }
  if (lower > -1) {
    s->flags |= SECTION_LOWER_CUT;
    s->polar_range = std::acos(lower) - s->polar_low;
  } else {
    s->polar_range = M_PI - s->polar_low;
  }
  mos_give_to_scene(s);
}

int sphere_section_cut(const sphere_section* s, const double origin[3], const double direction[3],
                       double t) {
  if (!(s->flags & (SECTION_LONGITUDE_CUT | SECTION_UPPER_CUT | SECTION_LOWER_CUT))) return 0;
  double p[3], local[3];
  for (int k = 0; k < 3; ++k) p[k] = origin[k] + t * direction[k];
  revolution_local(s->frame, s->centre, p, local);
  // Heights are compared in radii, as the bounds are stored. Points exactly on a bound are kept.
  if ((s->flags & SECTION_UPPER_CUT) && local[2] / s->radius > s->upper) return 1;
  if ((s->flags & SECTION_LOWER_CUT) && local[2] / s->radius < s->lower) return 1;
  if (s->flags & SECTION_LONGITUDE_CUT) {
    const double s1 = vec3::dot(s->start_normal, local), s2 = vec3::dot(s->end_normal, local);
    // A wedge below pi is the intersection of its two half-spaces, so failing either one cuts the
    // point. A wider wedge is their union, and only failing both does. With start 0 and sweep
    // 3pi/2 the normals are (0, 1, 0) and (-1, 0, 0): (1, -1, 0) fails both and is cut, while (1,
    // 1, 0) stays.
    if (s->flags & SECTION_NARROW_WEDGE) return s1 < 0 || s2 < 0;
    return s1 < 0 && s2 < 0;
  }
  return 0;
}

void sphere_section_intersect(mos_object* self, double* t_min, double* t_best,
                              const double origin[3], const double direction[3],
                              mos_object** hit_object, mos_hit* hit) {
  auto* s = static_cast<sphere_section*>(self);
  double near, far;
  if (!sphere_roots(s->centre, s->radius, origin, direction, &near, &far)) return;
  double taken, other;
  // If the near point is cut away, the ray passes through the opening and may strike the inside of
  // the far wall, so each root is tested on its own. The other root is recorded without a cut test
  // and may lie on a removed part.
  if (*t_min < near && near < *t_best && !sphere_section_cut(s, origin, direction, near)) {
    taken = near, other = far;
  } else if (*t_min < far && far < *t_best && !sphere_section_cut(s, origin, direction, far)) {
    taken = far, other = near;
  } else {
    return;
  }
  hit->t = taken;
  hit->extra[0] = other;
  *t_best = taken;
  *hit_object = self;
}

namespace {

void sphere_section_normal(mos_object* self, double normal[3], double normal2[3],
                           const double origin[3], const double direction[3], mos_hit* hit) {
  auto* s = static_cast<sphere_section*>(self);
  ball_normal(s->centre, s->radius, normal, normal2, origin, direction, hit);
}

// Uses the box of the whole ball and ignores the cuts, so the range may be larger than the section
// but still encloses it.
void sphere_section_calc_range(mos_object* self, double lo[3], double hi[3]) {
  auto* s = static_cast<sphere_section*>(self);
  ball_range(s->centre, s->radius, lo, hi);
}

void sphere_section_diag(mos_object* self) {
  auto* s = static_cast<sphere_section*>(self);
  ball_diag(s->centre, s->radius, self);
}

}  // namespace

// Replaces the cell by its bounding ball, of radius rc about the middle, so that it can be tested
// in the section's turned frame. The answer errs toward overlap: a cell may be reported without
// being touched.
void sphere_section_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  auto* s = static_cast<sphere_section*>(self);
  double m[3], half[3], q[3];
  for (int k = 0; k < 3; ++k) m[k] = (lo[k] + hi[k]) / 2;
  vec3::sub(half, hi, m);
  const double rc = vec3::length(half);
  revolution_local(s->frame, s->centre, m, q);
  const double dist = vec3::length(q), r = s->radius;
  *overlaps = 0;
  // Unlike sphere_bin, this looks for the surface only: a cell wholly inside the sphere is dropped
  // as well as one wholly outside. With r = 5 and rc = 3, a distance of 9 is outside, 1 is inside,
  // and 4 goes on to the cut tests.
  if (r + rc < dist) return;
  if (dist + rc < r) return;
  // The whole sphere fits inside the cell's bounding ball, so no cut can rule the cell out.
  if (r < rc - dist) {
    *overlaps = 1;
    return;
  }
  // The cell is dropped only if even its bounding ball's highest point is below the lower bound,
  // or its lowest point above the upper one. Multiplying by r turns the bounds from radii into
  // lengths.
  if ((s->flags & SECTION_LOWER_CUT) && q[2] + rc < s->lower * r) return;
  if ((s->flags & SECTION_UPPER_CUT) && s->upper * r < q[2] - rc) return;
  if (s->flags & SECTION_LONGITUDE_CUT) {
    // Adding rc gives the greatest signed distance any point of the bounding ball can have, so a
    // negative value means the ball is entirely beyond that half-plane. The narrow and wide cases
    // then combine as in sphere_section_cut.
    const double s1 = vec3::dot(s->start_normal, q) + rc, s2 = vec3::dot(s->end_normal, q) + rc;
    if (s->flags & SECTION_NARROW_WEDGE) {
      if (s1 < 0 || s2 < 0) return;
    } else if (s1 < 0 && s2 < 0) {
      return;
    }
  }
  *overlaps = 1;
}

void sphere_section_get_uv(mos_object* self, mos_hit, const double point[3], double* u, double* v,
                           int* flag) {
  auto* s = static_cast<sphere_section*>(self);
  double p[3];
  revolution_local(s->frame, s->centre, point, p);
  const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
  // On the axis the longitude is taken as the start, which makes the offset passed on for u zero.
  const double longitude = rho == 0 ? s->start : std::atan2(p[1], p[0]);
  *u = sweep_fraction(longitude - s->start, s->sweep);
  *v = sweep_fraction(std::atan2(rho, p[2]) - s->polar_low, s->polar_range);
  *flag = 1;
}

void sphere_section_texture_map(mos_object* self, mos_hit*, const double point[3], double* u,
                                double* v, double pu[3], double pv[3], double ng[3]) {
  auto* s = static_cast<sphere_section*>(self);
  double p[3];
  revolution_local(s->frame, s->centre, point, p);
  const double x = p[0], y = p[1], z = p[2];
  const double rho = std::sqrt(x * x + y * y);
  double longitude, cl, sl;
  // On the axis the start longitude also supplies the meridian direction, which avoids dividing by
  // a zero rho.
  if (rho == 0) {
    longitude = s->start;
    cl = std::cos(s->start);
    sl = std::sin(s->start);
  } else {
    longitude = std::atan2(y, x);
    if (longitude < 0) longitude += kTwoPi;
    cl = x / rho;
    sl = y / rho;
  }
  // Lifts the longitude past the start when the wedge crosses +X. With a start of 3pi/2, a point
  // at pi/4 becomes 9pi/4, an offset of 3pi/4.
  if (longitude < s->start) longitude += kTwoPi;
  double polar = std::atan2(rho, z);
  if (polar < 0) polar += kTwoPi;
  if (polar < s->polar_low) polar += kTwoPi;
  double uu = sweep_fraction(longitude - s->start, s->sweep);
  double vv = sweep_fraction(polar - s->polar_low, s->polar_range);
  const int flags = symbology_flags(s->material);
  // File form puts u along the profile and v around, hence the swap. The polar fraction runs down
  // from the top while u0 belongs to the bottom, so it is inverted unless the section is reversed.
  // At a fraction of 0.25 with a range of 0.25 to 0.75, u is 0.625, or 0.375 when reversed.
  if (flags & SYMB_FILE_FORM) {
    const double keep = uu;
    uu = vv;
    vv = keep;
    if (!(s->flags & SECTION_REVERSED)) uu = 1 - uu;
    uu = s->u0 + (s->u1 - s->u0) * float(uu);
    if (flags & SYMB_ABSOLUTE_SCALE) vv = s->around_scale * vv;
  }
  *u = uu;
  *v = vv;
  const double range = s->polar_range;
  // Local tangents: a points toward growing longitude, b up the meridian toward +Z, against the
  // growing polar angle. This choice of sign makes their cross product point outward.
  const double a[3] = {-s->sweep * y, s->sweep * x, 0.0};
  const double b[3] = {-range * z * cl, -range * sl * z, range * rho};
  for (int k = 0; k < 3; ++k) {
    // Turns the local tangents to world axes by weighting the frame's rows. The centre plays no
    // part, since these are directions.
    pu[k] = a[0] * s->frame[k] + a[1] * s->frame[3 + k] + a[2] * s->frame[6 + k];
    pv[k] = b[0] * s->frame[k] + b[1] * s->frame[3 + k] + b[2] * s->frame[6 + k];
  }
  vec3::cross(pu, pv, ng);
}

void sphere_section_register(int count) {
  // The section's range, normal and diag functions are local to the source file, so other code can
  // reach them only through these registrations.
  mos_register(MOS_INTERSECT, MOS_CLASS_SPHERE_SECTION, count, &sphere_section_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_SPHERE_SECTION, count, &sphere_section_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_SPHERE_SECTION, count, &sphere_section_normal);
  mos_register(MOS_BIN, MOS_CLASS_SPHERE_SECTION, count, &sphere_section_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_SPHERE_SECTION, count, &sphere_section_get_uv);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_SPHERE_SECTION, count, &sphere_section_texture_map);
  mos_register(MOS_DIAG, MOS_CLASS_SPHERE_SECTION, 0, &sphere_section_diag);
  rdpwrf_revolved_arc2(classify_revolved_arc);
}
