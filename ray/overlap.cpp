// The shared geometric routines of the ray tracer (see overlap.h). Each follows one fixed
// order of operations, since which cells an object lands in depends on their last bits.
#include "ray/overlap.h"

#include <algorithm>
#include <cmath>

#include "ray/binning.h"
#include "util/vec3.h"

int box_inside_box(const double lo[3], const double hi[3], const double cell_lo[3],
                   const double cell_hi[3]) {
  // Equality passes on both sides, so a box that shares a face with the cell still counts as
  // inside. A NaN in any coordinate fails its comparison and gives 0.
  return lo[0] >= cell_lo[0] && lo[1] >= cell_lo[1] && lo[2] >= cell_lo[2] &&
         cell_hi[0] >= hi[0] && cell_hi[1] >= hi[1] && cell_hi[2] >= hi[2];
}

// Slab clipping: each axis cuts [*t0, *t1] down to the stretch between its two planes. The caller
// supplies the starting interval. On a return of 0 the interval may already be narrowed by earlier
// axes, so it must not be reused.
int clip_segment_to_box(const double lo[3], const double hi[3], const double p[3],
                        const double d[3], double* t0, double* t1) {
  for (int k = 0; k < 3; ++k) {
    // Rejects a start beyond a slab that does not move back towards it. This looks only forward
    // from p, so the interval handed in must not reach below t = 0.
    if ((p[k] > hi[k] && d[k] >= 0) || (p[k] < lo[k] && d[k] <= 0)) return 0;
    // With d[k] zero, p is already known to lie within the slab, so the axis sets no limit and the
    // division is skipped.
    if (d[k] == 0) continue;
    const double t_lo = (lo[k] - p[k]) / d[k];
    const double t_hi = (hi[k] - p[k]) / d[k];
    // Comparing the two values tells entry from exit whatever the sign of d. With lo 0, hi 1, p 3
    // and d -1, t_lo is 3 and t_hi is 2, so the ray enters at 2 and leaves at 3.
    if (t_lo <= t_hi) {
      *t0 = std::max(*t0, t_lo);
      *t1 = std::min(*t1, t_hi);
    } else {
      *t0 = std::max(*t0, t_hi);
      *t1 = std::min(*t1, t_lo);
    }
    if (*t1 < *t0) return 0;
  }
  return 1;
}

// Sets the derivatives of the squared distance between the two points to zero and solves the
// resulting 2 by 2 system. The directions need not have unit length.
int closest_points_of_lines(const double p0[3], const double d0[3], const double p1[3],
                            const double d1[3], double* s, double* t) {
  double w[3];
  vec3::sub(w, p0, p1);
  const double a = vec3::dot(d0, d0);
  const double b = vec3::dot(d0, d1);
  const double c = vec3::dot(d1, d1);
  const double d = vec3::dot(d0, w);
  const double e = vec3::dot(d1, w);
  const double den = a * c - b * b;
  // The determinant is the squared length of d0 x d1, also zero when a direction is zero. The
  // comparison is exact, so nearly parallel lines go on and can give very large s and t.
  if (den == 0) {
    *s = 0;
    *t = 0;
    return 0;
  }
  *s = (b * e - c * d) / den;
  *t = (a * e - b * d) / den;
  return 1;
}

int intersect_plane_ellipse(double rx, double ry, const double p[3], const double n[3],
                            double point1[3], double point2[3]) {
  // A plane parallel to z = 0 has no cutting line there, and the answer is 0 even when it
  // coincides with z = 0.
  if (n[0] == 0 && n[1] == 0) return 0;
  // The cut is the vertical line x = const. With rx 2 and x 1, w is 0.75 and y is plus or minus
  // 0.866 ry. A tangent line (w = 0) still returns 2, with the same point twice.
  if (n[1] == 0) {
    const double x = p[0] + n[2] * p[2] / n[0];
    const double w = 1 - x * x / (rx * rx);
    if (w < 0) return 0;
    vec3::set(point1, x, ry * std::sqrt(w), 0.0);
    vec3::set(point2, x, -ry * std::sqrt(w), 0.0);
    return 2;
  }
  if (n[0] == 0) {
    const double y = p[1] + n[2] * p[2] / n[1];
    const double w = 1 - y * y / (ry * ry);
    if (w < 0) return 0;
    vec3::set(point1, rx * std::sqrt(w), y, 0.0);
    vec3::set(point2, -rx * std::sqrt(w), y, 0.0);
    return 2;
  }
  const double k = vec3::dot(n, p);
  const double big_a = rx * rx;
  const double big_b = ry * ry;
  const double pa = big_a * n[0] * n[0];
  const double qb = big_b * n[1] * n[1];
  const double s = pa + qb;
  // In z = 0 the plane is the line n0 x + n1 y = k. The coordinate with the larger normal
  // component is eliminated, so the division below is by that larger component and rounding stays
  // small.
  if (std::fabs(n[0]) <= std::fabs(n[1])) {
    const double beta = -2 * big_a * k * n[0];
    const double delta = beta * beta - 4 * big_a * s * (k * k - qb);
    if (delta < 0) return 0;
    const double x1 = (-beta + std::sqrt(delta)) / (2 * s);
    const double x2 = (-beta - std::sqrt(delta)) / (2 * s);
    vec3::set(point1, x1, (k - x1 * n[0]) / n[1], 0.0);
    vec3::set(point2, x2, (k - x2 * n[0]) / n[1], 0.0);
  } else {
    // The same quadratic with the roles of x and y exchanged.
    const double beta = -2 * big_b * k * n[1];
    const double delta = beta * beta - 4 * big_b * s * (k * k - pa);
    if (delta < 0) return 0;
    const double y1 = (-beta + std::sqrt(delta)) / (2 * s);
    const double y2 = (-beta - std::sqrt(delta)) / (2 * s);
    vec3::set(point1, (k - y1 * n[1]) / n[0], y1, 0.0);
    vec3::set(point2, (k - y2 * n[1]) / n[0], y2, 0.0);
  }
  return 2;
}

double angle_to_0_2pi(double angle) {
  // Truncation goes toward zero, so a negative angle may need one more turn. For -7, n is -1, r
  // becomes -0.717 and the result is 5.566.
  const double n = std::trunc(angle / RAY_TWO_PI);
  double r = angle - n * RAY_TWO_PI;
  if (r < 0) r += RAY_TWO_PI;
  return r;
}

void cosine_range(double c0, double amplitude, double phase, double start, double sweep,
                  double* lo, double* hi) {
  // A backward sweep covers the same angles as a forward one from its far end.
  if (sweep < 0) {
    start = start + sweep;
    sweep = -sweep;
  }
  const double d = start - phase;
  const double c_start = std::cos(d);
  const double c_end = std::cos(d + sweep);
  double cos_hi = std::max(c_start, c_end);
  double cos_lo = std::min(c_start, c_end);
  // The end points bound the cosine unless a peak or trough lies between them. The reduced angle
  // is the distance from the start forward to the next peak. With phase 0, start 5.5 and sweep 1.5
  // that is 0.783, so the highest cosine is 1.
  if (angle_to_0_2pi(-d) < sweep) cos_hi = 1;
  // Likewise for the trough half a turn from the peak. In the same example it is 3.925 ahead,
  // beyond the sweep, so the lowest stays cos(5.5) = 0.709.
  if (angle_to_0_2pi(M_PI - d) < sweep) cos_lo = -1;
  // A negative amplitude turns the cosine's range over; keep lo the lower value.
  const double a = c0 + amplitude * cos_lo;
  const double b = c0 + amplitude * cos_hi;
  *lo = std::min(a, b);
  *hi = std::max(a, b);
}

void arc_range_3d(const double centre[3], const double u[3], const double v[3], double a,
                  double b, double start, double sweep, double lo[3], double hi[3]) {
  // On one axis, a u cos(theta) + b v sin(theta) is a single cosine of amplitude sqrt(x^2 + y^2)
  // and phase atan2(y, x), so cosine_range gives exact bounds per axis instead of sampled ones.
  for (int k = 0; k < 3; ++k) {
    const double x = a * u[k];
    const double y = b * v[k];
    const double amplitude = std::sqrt(x * x + y * y);
    const double phase = amplitude == 0 ? 0.0 : std::atan2(y, x);
    cosine_range(centre[k], amplitude, phase, start, sweep, &lo[k], &hi[k]);
  }
}

namespace {

// Where the root tau of the chord x1 -> x2 lies on the ellipse, accepted as a meeting?
// Strict decides whether a point on the chord s -> e itself counts.
bool root_meets_arc(double tau, const double x1[2], const double dx[2], const double s[2],
                    const double e[2], char code, bool strict) {
  // Written as a negated test so that a NaN root, which two coinciding cut points produce, is
  // refused too.
  if (!(tau >= 0 && tau <= 1)) return false;
  if (code == 'o') return true;
  const double px = x1[0] + tau * dx[0];
  const double py = x1[1] + tau * dx[1];
  // Positive to the right of s -> e, the side on which a counterclockwise arc lies. For s (1, 0),
  // e (0, 1) and the point (0.707, 0.707) it is 0.414.
  const double cross = (px - s[0]) * (e[1] - s[1]) - (py - s[1]) * (e[0] - s[0]);
  return strict ? cross > 0 : cross >= 0;
}

// Does the parallelogram q, q + e1, q + e1 + e2, q + e2 (in the arc's frame) meet the arc?
bool face_meets_arc(double a, double b, const double s[2], const double e[2], const double q[3],
                    const double e1[3], const double e2[3], char code) {
  double corner[4][3];
  vec3::copy(corner[0], q);
  vec3::add(corner[1], q, e1);
  vec3::add(corner[2], corner[1], e2);
  vec3::add(corner[3], q, e2);
  double cut[2][2];
  int found = 0;
  // Finds where the face's outline crosses the arc's plane z = 0. The two cuts bound the segment
  // that the face shares with that plane.
  for (int i = 0; i < 4 && found < 2; ++i) {
    const double* c0 = corner[i];
    const double* c1 = corner[(i + 1) % 4];
    // Only ends strictly on opposite sides count, which also keeps the denominator of f away from
    // zero. For z values 1 and -3, f is 0.25.
    if (!(c0[2] * c1[2] < 0)) continue;
    const double f = c0[2] / (c0[2] - c1[2]);
    cut[found][0] = c0[0] + f * (c1[0] - c0[0]);
    cut[found][1] = c0[1] + f * (c1[1] - c0[1]);
    ++found;
  }
  if (found < 2) return false;
  const double x0 = cut[0][0];
  const double y0 = cut[0][1];
  const double dx[2] = {cut[1][0] - x0, cut[1][1] - y0};
  // Puts the segment x0 + tau dx into the ellipse equation multiplied by a^2 b^2, giving a
  // quadratic in tau.
  const double a2 = a * a;
  const double b2 = b * b;
  const double alpha = dx[1] * dx[1] * a2 + dx[0] * dx[0] * b2;
  const double beta = 2 * (dx[0] * x0 * b2 + dx[1] * y0 * a2);
  const double gamma = x0 * x0 * b2 + y0 * y0 * a2 - a2 * b2;
  const double delta = beta * beta - 4 * alpha * gamma;
  if (delta < 0) return false;
  const double tau1 = (-beta - std::sqrt(delta)) / (2 * alpha);
  const double tau2 = (-beta + std::sqrt(delta)) / (2 * alpha);
  // A root on the chord s -> e itself counts for the first root but not for the second.
  return root_meets_arc(tau1, cut[0], dx, s, e, code, false) ||
         root_meets_arc(tau2, cut[0], dx, s, e, code, true);
}

// Expresses the world vector w in the frame (u, v, n).
void to_frame(const double w[3], const double u[3], const double v[3], const double n[3],
              double out[3]) {
  vec3::set(out, vec3::dot(w, u), vec3::dot(w, v), vec3::dot(w, n));
}

}  // namespace

// Works in the arc's frame, where the arc is flat and the cell becomes a parallelepiped. An arc
// wholly inside the cell crosses no face and gives 0, so a caller must cover that case separately.
int arc_meets_box(double a, double b, const double s[2], const double e[2],
                  const double centre[3], const double u[3], const double v[3],
                  const double n[3], const double cell_lo[3], const double cell_hi[3],
                  char code) {
  double w[3];
  double lo[3];
  double hi[3];
  vec3::sub(w, cell_lo, centre);
  to_frame(w, u, v, n, lo);
  vec3::sub(w, cell_hi, centre);
  to_frame(w, u, v, n, hi);
  const double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double edge[3][3];
  double back[3][3];
  for (int k = 0; k < 3; ++k) {
    double world[3];
    vec3::scale(world, axis[k], cell_hi[k] - cell_lo[k]);
    to_frame(world, u, v, n, edge[k]);
    vec3::scale(back[k], edge[k], -1.0);
  }
  // Axis pairs (0,1), (1,2) and (2,0) span the three faces at the low corner. The same pairs with
  // negated edges span the three at the high corner.
  for (int k = 0; k < 3; ++k) {
    const int k2 = (k + 1) % 3;
    if (face_meets_arc(a, b, s, e, lo, edge[k], edge[k2], code)) return 1;
    if (face_meets_arc(a, b, s, e, hi, back[k], back[k2], code)) return 1;
  }
  return 0;
}

cell_probe_result cell_edge_probe(mos_object* object, const double lo[3], const double hi[3],
                                  double extension) {
  double box_lo[3], box_hi[3];
  binning_object_range(object, box_lo, box_hi);
  for (int k = 0; k < 3; ++k)
    if (box_lo[k] > hi[k] || box_hi[k] < lo[k]) return CELL_PROBE_OUTSIDE;
  // The object's box lies wholly in the cell, so no rays are needed.
  if (box_inside_box(box_lo, box_hi, lo, hi)) return CELL_PROBE_OVERLAP;
  // Four corners, each with its three edges: a direction per axis, +1 or -1.
  struct corner_edges {
    int hi_x, hi_y, hi_z;
    double dx, dy, dz;
  };
  // The object's intersect, looked up once (mos_intersect reports a missing one at each call).
  const mos_generic_method entry = mos_method_entry(MOS_INTERSECT, object->class_id);
  const mos_intersect_method intersect = entry == &mos_uninitialized_method
                                             ? &mos_intersect
                                             : reinterpret_cast<mos_intersect_method>(entry);
  // No two of these corners share an edge, so four corners with three edges make the twelve edges
  // once each. A high coordinate goes with direction -1, so the ray runs along the cell.
  static const corner_edges corners[4] = {{0, 0, 0, 1, 1, 1},
                                          {0, 1, 1, 1, -1, -1},
                                          {1, 0, 1, -1, 1, -1},
                                          {1, 1, 0, -1, -1, 1}};
  for (const corner_edges& c : corners) {
    const double origin[3] = {c.hi_x ? hi[0] : lo[0], c.hi_y ? hi[1] : lo[1], c.hi_z ? hi[2] : lo[2]};
    const double sign[3] = {c.dx, c.dy, c.dz};
    for (int k = 0; k < 3; ++k) {
      double direction[3] = {0, 0, 0};
      direction[k] = sign[k];
      // The direction has unit length, so t is a distance along the edge. Both limits and the hit
      // are set afresh for each cast because the intersect receives them by pointer.
      double t_min = -extension;
      double t_best = (hi[k] - lo[k]) + extension;
      mos_object* hit_object = nullptr;
      mos_hit hit{};
      intersect(object, &t_min, &t_best, origin, direction, &hit_object, &hit);
      if (hit_object != nullptr) return CELL_PROBE_OVERLAP;
    }
  }
  // No edge was hit, yet the object may still pass through a face without touching an edge, so the
  // caller must decide. The value is -1, so testing the result as a boolean would take it for
  // true.
  return CELL_PROBE_UNDECIDED;
}
