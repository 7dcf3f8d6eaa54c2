// The complex shape class: the boundary converted into frame coordinates with arcs as
// implicit conics, the even-odd inside test over all loops, texture coordinates over the
// boundary's extent and the cell test. Complex shapes are made on the reading thread and
// only read afterwards.
#include "ray/complex_shape.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "ray/flat.h"
#include "ray/grid.h"
#include "ray/overlap.h"
#include "ray/shape.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {

// An arc sweeping at least 0.99 of a turn is a full ellipse.
constexpr double kFullSweep = 6.220353454107791;
// Entries of an arc record in the reader's buffer.
constexpr int kBufferArcEntries = 5;
// Entries an arc takes in the shape: its record and its end point.
constexpr int kArcEntries = ARC_RECORD_ENTRIES + 1;

// Doubles of an arc record, as (entry, half) positions flattened.
enum arc_field {
  // A record holds 18 doubles, two to an entry, so it fills nine entries. The start point has to
  // come first: an edge that ends at an arc reads the record's entry 0 as if it were a plain
  // point.
  ARC_START_X = 0, ARC_START_Y,
  // Conic coefficients, not in alphabetical order: A x^2 + B x y + C y^2 + D x + E y + F = 0 in
  // frame coordinates.
  ARC_A, ARC_C, ARC_D, ARC_E, ARC_B, ARC_F,
  ARC_CX, ARC_CY, ARC_UX, ARC_UY, ARC_VX, ARC_VY,
  // Radii along U and V, then start angle and signed sweep in radians.
  ARC_RA, ARC_RB, ARC_ANGLE, ARC_SWEEP
};

// Unchecked cast: the methods using it are registered for MOS_CLASS_COMPLEX_SHAPE only.
complex_shape* as_complex(mos_object* object) { return static_cast<complex_shape*>(object); }

// Entry f / 2, half f % 2: ARC_B is 6 and reads record[3][0], ARC_SWEEP is 17 and reads
// record[8][1].
double field(const double (*record)[2], arc_field f) { return record[f / 2][f % 2]; }

// Drops the distance from the plane, so a point off the plane gets the coordinates of its
// projection.
void frame_point(const complex_shape* s, const double p[3], double* x, double* y) {
  double d[3];
  vec3::sub(d, p, s->org);
  *x = vec3::dot(d, s->ax);
  *y = vec3::dot(d, s->ay);
}

void world_point(const complex_shape* s, double x, double y, double p[3]) {
  for (int k = 0; k < 3; ++k) p[k] = s->org[k] + x * s->ax[k] + y * s->ay[k];
}

// Centre and principal axes of an arc record carried into world space.
void arc_in_world(const complex_shape* s, const double (*r)[2], double centre[3], double u[3],
                  double v[3]) {
  // The centre is a position and includes the origin; the axes below are directions and must leave
  // it out.
  world_point(s, field(r, ARC_CX), field(r, ARC_CY), centre);
  for (int k = 0; k < 3; ++k) {
    u[k] = s->ax[k] * field(r, ARC_UX) + s->ay[k] * field(r, ARC_UY);
    v[k] = s->ax[k] * field(r, ARC_VX) + s->ay[k] * field(r, ARC_VY);
  }
}

// Walks the boundary: arc(i) for every arc record, edge(i, j) for every straight edge
// from entry i to entry j; stops and answers true as soon as one of them does.
template <class Arc, class Edge>
bool walk_boundary(const complex_shape* s, Arc arc, Edge edge) {
  const int n = s->n_verts;
  // Entry 0 counts as a loop start, so a boundary without a leading 'd' still closes properly.
  int loop_start = 0;
  for (int i = 0; i < n;) {
    const char code = s->codes[i];
    if (code == 'e') {
      if (arc(i)) return true;
      i += ARC_RECORD_ENTRIES;  // on to the arc's end point
      continue;
    }
    if (code == 'd') {
      loop_start = i + 1;
    } else if (code == 'p') {
      int j = i + 1;
      // The bound is tested first, so codes[j] is never read past the last entry.
      if (j >= n || s->codes[j] == 'd') {
        // Back to the loop's first entry, unless the loop is one full ellipse.
        const bool one_ellipse = s->codes[loop_start] == 'e' && s->codes[loop_start + 1] == 'o' &&
                                 i == loop_start + ARC_RECORD_ENTRIES;
        // With the record at entries 1 to 9 and its end point at 10, the ellipse already closes on
        // itself, and -1 suppresses the edge back to entry 1.
        j = one_ellipse ? -1 : loop_start;
      }
      if (j >= 0 && edge(i, j)) return true;
    }
    ++i;
  }
  return false;
}

}  // namespace

// ---- Conversion ----

char arc_to_entries(const pwrf_point* arc, double (*out)[2], const double org[3],
                    const double ax[3], const double ay[3], const double*) {
  // The five buffer points are the centre, the x axis, the y axis, the two radii, and the start
  // angle with the sweep. `out` needs room for ten entries. The answer is the code for the caller
  // to store: 'p' for a chord, 'o' for a full ellipse, '+' or '-' for the turning direction.
  double rel[3];
  const double centre[3] = {arc[0][0], arc[0][1], arc[0][2]};
  vec3::sub(rel, centre, org);
  const double c[2] = {vec3::dot(rel, ax), vec3::dot(rel, ay)};
  const double x_axis[3] = {arc[1][0], arc[1][1], arc[1][2]};
  const double y_axis[3] = {arc[2][0], arc[2][1], arc[2][2]};
  real u[3] = {vec3::dot(x_axis, ax), vec3::dot(x_axis, ay), 0};
  real v[3] = {vec3::dot(y_axis, ax), vec3::dot(y_axis, ay), 0};
  real a = arc[3][0], b = arc[3][1], start = arc[4][0];
  double sweep = arc[4][1];
  // Axes, radii and start angle go in by address, and everything below works with the values this
  // call leaves; the sweep is not passed.
  ele_ortho(u, v, &a, &b, &start);
  auto point_at = [&](double angle, double* p) {
    p[0] = c[0] + a * std::cos(angle) * u[0] + b * std::sin(angle) * v[0];
    p[1] = c[1] + a * std::cos(angle) * u[1] + b * std::sin(angle) * v[1];
  };
  // Axes that differ by more than a factor 10 000 (or vanish): the chord.
  if (a == 0 || b == 0 || a / b < 0.0001 || b / a < 0.0001) {
    // Only two entries are filled here. Radii 5 and 0.0004 give b / a = 0.00008, so that arc
    // becomes a straight line between its ends.
    point_at(start, out[0]);
    point_at(start + sweep, out[1]);
    return 'p';
  }
  point_at(start, out[0]);
  double* end = out[ARC_RECORD_ENTRIES];
  if (std::fabs(sweep) >= kFullSweep) {
    // A negative full sweep becomes positive too, which lets the later test for 'o' do without
    // fabs. The end is copied from the start rather than computed, so that rounding leaves no gap.
    sweep = RAY_TWO_PI;
    end[0] = out[0][0];
    end[1] = out[0][1];
  } else {
    point_at(start + sweep, end);
  }
  // b^2 ((X - c).U)^2 + a^2 ((X - c).V)^2 - a^2 b^2, expanded.
  const double a2 = a * a, b2 = b * b;
  const double p = b2 * u[0] * u[0] + a2 * v[0] * v[0];      // (x - cx)^2
  const double q = b2 * u[1] * u[1] + a2 * v[1] * v[1];      // (y - cy)^2
  const double r = 2 * (b2 * u[0] * u[1] + a2 * v[0] * v[1]);  // (x - cx)(y - cy)
  double* f = &out[0][0];
  // A circle of radius 2 about (3, 0) with axes along x and y gives A = C = 4, B = 0, D = -24, E =
  // 0 and F = 36 - 16 = 20; its point (5, 0) yields 100 - 120 + 20 = 0.
  f[ARC_A] = p;
  f[ARC_C] = q;
  f[ARC_D] = -2 * p * c[0] - r * c[1];
  f[ARC_E] = -2 * q * c[1] - r * c[0];
  f[ARC_B] = r;
  f[ARC_F] = p * c[0] * c[0] + q * c[1] * c[1] + r * c[0] * c[1] - a2 * b2;
  f[ARC_CX] = c[0];
  f[ARC_CY] = c[1];
  f[ARC_UX] = u[0];
  f[ARC_UY] = u[1];
  f[ARC_VX] = v[0];
  f[ARC_VY] = v[1];
  f[ARC_RA] = a;
  f[ARC_RB] = b;
  f[ARC_ANGLE] = start;
  f[ARC_SWEEP] = sweep;
  if (sweep >= kFullSweep) return 'o';
  // The sign of U x V tells whether growing angles run counterclockwise in the frame. Combined
  // with the sweep's sign it makes '+' a counterclockwise arc: a negative sweep over reversed axes
  // is '+' again.
  const double k = u[0] * v[1] - u[1] * v[0];
  if (k <= 0) return sweep >= 0 ? '-' : '+';
  return sweep <= 0 ? '-' : '+';
}

// Works in two passes over the buffer, first sizing the arrays and then filling them, and
// afterwards derives both boxes from the stored entries. An element whose plane or orientation
// cannot be found is reported and left out.
void place_complex_shape(PWRF_HEAD, int count, const pwrf_point* points, const char* codes,
                         int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  if (count <= 0 || !points || !codes) return;
  real org[3], normal[3], ax[3], ay[3], az[3];
  if (!shp_best_plane(count, points, codes, org, normal)) {
    std::printf("Element %d: ", (int)pwrf_element_number);
    qz_printf(2, "complex: error in plane of complex shape\n");
    return;
  }
  // Starts as null because the lookup's own answer is not examined; the flag test below allows for
  // a missing atom.
  PEN_ATOM* atom = nullptr;
  pen_table_lookup(level, color, rgb, rgb2, &atom);
  // The same flag reverses u in complex_shape_get_uv, so frame and texture direction must be
  // changed together.
  const bool mirrored = atom && (atom->symbology.flags & SYMB_FILE_FORM);
  if (!(mirrored ? shp_best_space_ms : shp_best_space)(count, points, codes, org, normal, ax, ay,
                                                       az)) {
    std::printf("Element %d: ", (int)pwrf_element_number);
    qz_printf(2, "complex: error in orientation of complex shape\n");
    return;
  }
  // Entries to allocate: ten for an arc record, one for every other buffer entry. An arc
  // record cut short by the end of the buffer is passed over.
  size_t capacity = 0;
  // This must step through the buffer as the filling loop does, or that loop could write past the
  // arrays. A 'd', one five-entry arc and a 'p' need 1 + 10 + 1 = 12 entries. The result is an
  // upper limit: an arc reduced to a chord uses two of its ten.
  for (int i = 0; i < count;) {
    if (codes[i] == 'o' && count - i >= kBufferArcEntries) {
      capacity += kArcEntries;
      i += kBufferArcEntries;
    } else {
      capacity += 1;
      i += 1;
    }
  }
  auto* s = static_cast<complex_shape*>(check_malloc("complex shape object", sizeof(complex_shape)));
  s->class_id = MOS_CLASS_COMPLEX_SHAPE;
  s->material = atom;
  s->verts = static_cast<double(*)[2]>(check_malloc("complex shape data", capacity * sizeof(double[2])));
  s->codes = static_cast<char*>(check_malloc("complex shape data", capacity));
  vec3::copy(s->org, org);
  vec3::copy(s->ax, ax);
  vec3::copy(s->ay, ay);
  vec3::copy(s->az, az);
  int n = 0;
  for (int i = 0; i < count;) {
    const char code = codes[i];
    if (code == 'd') {
      // The zeros are placeholders, not a point; the walk and the box loop go by the code and
      // ignore them.
      s->verts[n][0] = s->verts[n][1] = 0;
      s->codes[n++] = 'd';
      i += 1;
    } else if (code == 'p') {
      const double p[3] = {points[i][0], points[i][1], points[i][2]};
      frame_point(s, p, &s->verts[n][0], &s->verts[n][1]);
      s->codes[n++] = 'p';
      i += 1;
    } else if (code == 'o' && count - i >= kBufferArcEntries) {
      const char direction = arc_to_entries(&points[i], &s->verts[n], s->org, s->ax, s->ay, s->az);
      if (direction == 'p') {
        // Two neighbouring 'p' entries suffice: walk_boundary produces the chord as an ordinary
        // edge.
        s->codes[n] = s->codes[n + 1] = 'p';
        n += 2;
      } else {
        // The codes of an arc read 'e', the direction, seven blanks and then 'p' for the end
        // point. The blanks keep codes and verts in step, one code per entry.
        s->codes[n] = 'e';
        s->codes[n + 1] = direction;
        std::memset(s->codes + n + 2, ' ', ARC_RECORD_ENTRIES - 2);
        s->codes[n + ARC_RECORD_ENTRIES] = 'p';
        n += kArcEntries;
      }
      i += kBufferArcEntries;
    } else {
      i += 1;
    }
  }
  // The number of entries filled, which can be lower than the capacity.
  s->n_verts = n;
  // Boxes in world space and in the frame.
  for (int k = 0; k < 3; ++k) {
    // Reversed limits, so the first widening sets both ends.
    s->lo[k] = 1e38;
    s->hi[k] = -1e38;
  }
  double f_lo[3] = {1e38, 1e38, 0}, f_hi[3] = {-1e38, -1e38, 0};
  for (int i = 0; i < n;) {
    if (s->codes[i] == 'e') {
      const double (*r)[2] = &s->verts[i];
      double centre[3], u[3], v[3], a_lo[3], a_hi[3];
      // An arc can reach beyond its end points: a half circle of radius 2 from (2, 0) to (-2, 0)
      // touches y = 2. Its range therefore comes from the whole arc, once in world space and once
      // in the frame.
      arc_in_world(s, r, centre, u, v);
      const double a = field(r, ARC_RA), b = field(r, ARC_RB);
      const double start = field(r, ARC_ANGLE), sweep = field(r, ARC_SWEEP);
      arc_range_3d(centre, u, v, a, b, start, sweep, a_lo, a_hi);
      flat_widen(s->lo, s->hi, a_lo, a_hi, 3);
      const double c2[3] = {field(r, ARC_CX), field(r, ARC_CY), 0};
      const double u2[3] = {field(r, ARC_UX), field(r, ARC_UY), 0};
      const double v2[3] = {field(r, ARC_VX), field(r, ARC_VY), 0};
      arc_range_3d(c2, u2, v2, a, b, start, sweep, a_lo, a_hi);
      flat_widen(f_lo, f_hi, a_lo, a_hi, 2);
      // Lands on the arc's end point, which then passes through the 'p' branch like any other.
      i += ARC_RECORD_ENTRIES;
      continue;
    }
    if (s->codes[i] == 'p') {
      double p[3];
      world_point(s, s->verts[i][0], s->verts[i][1], p);
      flat_widen(s->lo, s->hi, p, p, 3);
      const double q[3] = {s->verts[i][0], s->verts[i][1], 0};
      flat_widen(f_lo, f_hi, q, q, 2);
    }
    ++i;
  }
  s->u_min = f_lo[0];
  s->v_min = f_lo[1];
  s->u_max = f_hi[0];
  s->v_max = f_hi[1];
  // On success the scene list holds the object and its arrays must stay allocated; otherwise they
  // are released here, the arrays before the struct that points to them.
  if (mos_link_object(scene_root, s)) return;
  std::free(s->verts);
  std::free(s->codes);
  std::free(s);
}

// ---- Crossings ----

int count_edge_crossing(const double a[2], const double b[2], double x, double y) {
  // Counts crossings strictly to the left of the point. For an edge that does not reach height y,
  // edge_x_at_height has to answer with something not below x, or the parity would be wrong.
  return edge_x_at_height(a, b, y) < x;
}

// Puts y into the conic, solves the quadratic for x and counts the roots left of the point that
// lie on the arc. `r` must be followed by the arc's end point.
int count_arc_crossings(const double (*r)[2], double x, double y, char code) {
  const double alpha = field(r, ARC_A);
  const double beta = field(r, ARC_B) * y + field(r, ARC_D);
  const double gamma = field(r, ARC_C) * y * y + field(r, ARC_E) * y + field(r, ARC_F);
  const double delta = beta * beta - 4 * alpha * gamma;
  // The horizontal line misses the ellipse. When it just touches, delta is 0 and the equal roots
  // count twice or not at all, leaving the parity alone.
  if (delta < 0) return 0;
  const double roots[2] = {(-beta + std::sqrt(delta)) / (2 * alpha),
                           (-beta - std::sqrt(delta)) / (2 * alpha)};
  const double* s = r[0];
  const double* e = r[ARC_RECORD_ENTRIES];
  int crossings = 0;
  for (double root : roots) {
    if (!(root < x)) continue;
    if (code == 'o') {
      ++crossings;
      continue;
    }
    // The side of the chord decides whether a root is on the arc. For the '+' quarter circle from
    // (1, 0) to (0, 1) at y = 0.5, root 0.866 gives 0.366 and counts, while root -0.866 gives
    // -1.366 and belongs to the rest of the circle.
    const double cross = (root - s[0]) * (e[1] - s[1]) - (y - s[1]) * (e[0] - s[0]);
    if (code == '+' ? cross > 0 : cross <= 0) ++crossings;
  }
  return crossings;
}

// ---- Methods ----

void complex_shape_intersect(mos_object* self, double* t_min, double* t_best,
                             const double origin[3], const double direction[3],
                             mos_object** hit_object, mos_hit* hit) {
  const complex_shape* s = as_complex(self);
  double t, h[3], x, y;
  // A ray that starts in the plane meets it at t = 0.
  if (!flat_plane_hit(s->org, s->az, false, *t_min, *t_best, origin, direction, &t, h)) return;
  frame_point(s, h, &x, &y);
  int crossings = 0;
  // Both callbacks return false so that the walk covers the entire boundary; stopping early would
  // spoil the parity.
  walk_boundary(
      s,
      [&](int i) {
        crossings += count_arc_crossings(&s->verts[i], x, y, s->codes[i + 1]);
        return false;
      },
      [&](int i, int j) {
        crossings += count_edge_crossing(s->verts[i], s->verts[j], x, y);
        return false;
      });
  // An odd count is inside. In a square from 0 to 10 with a hole from 4 to 6, x = 5 has crossings
  // at 0 and 4 and is outside, x = 8 has three and is inside.
  if (crossings & 1) flat_record_hit(self, t, t_best, hit_object, hit);
}

void complex_shape_normal(mos_object* self, double normal[3], double normal2[3], const double*,
                          const double* direction, mos_hit*) {
  // The shape is flat, so the hit point plays no part and az serves everywhere.
  flat_facing_normal(as_complex(self)->az, direction, true, normal, normal2);
}

// With u_min 2 and u_max 6, x = 3 gives u = 0.25, or 0.75 when mirrored. v runs downward from the
// top edge.
void complex_shape_get_uv(mos_object* self, mos_hit, const double point[3], double* u,
                          double* v, int* flag) {
  const complex_shape* s = as_complex(self);
  const int symb = flat_symbology_flags(self);
  double x, y;
  frame_point(s, point, &x, &y);
  *u = (symb & SYMB_FILE_FORM) ? s->u_max - x : x - s->u_min;
  *v = s->v_max - y;
  // With absolute scale the coordinates stay distances in frame units instead of fractions of the
  // extent.
  if (!(symb & SYMB_ABSOLUTE_SCALE)) {
    // An empty extent (no area) leaves the coordinate at 0 rather than dividing by it.
    const double u_extent = s->u_max - s->u_min, v_extent = s->v_max - s->v_min;
    *u = u_extent != 0 ? *u / u_extent : 0.0;
    *v = v_extent != 0 ? *v / v_extent : 0.0;
  }
  *flag = 1;
}

void complex_shape_texture_map(mos_object* self, mos_hit* hit, const double point[3],
                               double* u, double* v, double pu[3], double pv[3],
                               double ng[3]) {
  const complex_shape* s = as_complex(self);
  int flag = 0;
  complex_shape_get_uv(self, *hit, point, u, v, &flag);
  const double u_extent = s->u_max - s->u_min;
  // The signs follow complex_shape_get_uv: u turns round when mirrored, and v grows against ay.
  vec3::scale(pu, s->ax, (flat_symbology_flags(self) & SYMB_FILE_FORM) ? -u_extent : u_extent);
  vec3::scale(pv, s->ay, -(s->v_max - s->v_min));
  vec3::copy(ng, s->az);
}

void complex_shape_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const complex_shape* s = as_complex(self);
  // Only widens what the caller passes in, using the box worked out when the shape was placed.
  flat_widen(lo, hi, s->lo, s->hi, 3);
}

void complex_shape_bin(mos_object* self, const double lo[3], const double hi[3],
                       int* overlaps) {
  // A true answer means *overlaps is already settled; only otherwise is the boundary tested, piece
  // by piece until one meets the box.
  if (flat_probe_decides(self, lo, hi, 0.0, overlaps)) return;
  const complex_shape* s = as_complex(self);
  const bool meets = walk_boundary(
      s,
      [&](int i) {
        const double (*r)[2] = &s->verts[i];
        double centre[3], u[3], v[3], n[3];
        arc_in_world(s, r, centre, u, v);
        // The determinant of the arc's axes turns the normal over when U and V run clockwise in
        // the frame.
        vec3::scale(n, s->az, field(r, ARC_UX) * field(r, ARC_VY) - field(r, ARC_UY) * field(r, ARC_VX));
        // End points in the arc's own frame.
        double ends[2][2];
        for (int m = 0; m < 2; ++m) {
          const double* p = r[m == 0 ? 0 : ARC_RECORD_ENTRIES];
          const double dx = p[0] - field(r, ARC_CX), dy = p[1] - field(r, ARC_CY);
          ends[m][0] = dx * field(r, ARC_UX) + dy * field(r, ARC_UY);
          ends[m][1] = dx * field(r, ARC_VX) + dy * field(r, ARC_VY);
        }
        // The ends are handed over in order of growing angle, so a negative sweep swaps them.
        const bool forward = field(r, ARC_SWEEP) > 0;
        return arc_meets_box(field(r, ARC_RA), field(r, ARC_RB), forward ? ends[0] : ends[1],
                             forward ? ends[1] : ends[0], centre, u, v, n, lo, hi,
                             s->codes[i + 1]) != 0;
      },
      [&](int i, int j) {
        const double dx = s->verts[j][0] - s->verts[i][0], dy = s->verts[j][1] - s->verts[i][1];
        // Repeated points, or a loop of a single point, give an edge without direction; it is
        // skipped before clipping.
        if (dx * dx + dy * dy == 0) return false;
        double a[3], d[3];
        world_point(s, s->verts[i][0], s->verts[i][1], a);
        // Left unnormalized, so that t from 0 to 1 covers exactly the edge from entry i to entry
        // j.
        for (int k = 0; k < 3; ++k) d[k] = dx * s->ax[k] + dy * s->ay[k];
        double t0 = 0, t1 = 1;
        return clip_segment_to_box(lo, hi, a, d, &t0, &t1) != 0;
      });
  *overlaps = meets;
}

void complex_shape_diag(mos_object* self) {
  const complex_shape* s = as_complex(self);
  flat_print_frame("complex_shape", self, s->org, s->ax, s->ay, s->az);
  std::printf(" n_verts : %d\n", s->n_verts);
  // Prints raw entries: the lines of an arc record show coefficients, axes and angles rather than
  // points.
  for (int i = 0; i < s->n_verts; ++i)
    std::printf(" %c verts[%d] : %e %e \n", s->codes[i], i, s->verts[i][0], s->verts[i][1]);
}

// The class id has to match the one place_complex_shape stores in its objects.
void complex_shape_register(int count) {
  mos_register(MOS_INTERSECT, MOS_CLASS_COMPLEX_SHAPE, count, &complex_shape_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_COMPLEX_SHAPE, count, &complex_shape_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_COMPLEX_SHAPE, count, &complex_shape_normal);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_COMPLEX_SHAPE, count, &complex_shape_texture_map);
  mos_register(MOS_BIN, MOS_CLASS_COMPLEX_SHAPE, count, &complex_shape_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_COMPLEX_SHAPE, count, &complex_shape_get_uv);
  mos_register(MOS_DIAG, MOS_CLASS_COMPLEX_SHAPE, count, &complex_shape_diag);
}
