// Planar shapes: a plane fitted to the points, an orthonormal texture frame in it, the
// extent of the shape in that frame and the three frame records the scan converter maps
// texture coordinates with. Complex shapes have their arcs stroked before they leave as
// one polygon of one or more loops.
#include <cstdlib>
#include <cstring>

#include "tiler/tiler_int.h"
#include "util/util.h"

namespace {

// Entries of an arc record that starts at index i: centre, x axis, y axis,
// (rx, ry, 0), (start, sweep, 0).
struct ARC_RECORD {
  // These three pointers look straight into the points array that arc_at was given, so a record is
  // usable only while that array lives. The angles below go to cos and sin as they are, in
  // radians.
  const real* centre;
  const real* x;
  const real* y;
  real rx, ry, start, sweep;
};

// Needs five entries from i on: with count 5, i = 0 is accepted and i = 1 is not. Callers still
// step one entry at a time afterwards, so the four entries behind an 'o' must carry a code other
// than 'p', 'o' or 'd', or they are taken as entries of their own.
bool arc_at(int count, const pwrf_point* points, int i, ARC_RECORD* arc) {
  if (i + 4 >= count) return false;  // a truncated record is not an arc
  arc->centre = points[i];
  arc->x = points[i + 1];
  arc->y = points[i + 2];
  arc->rx = points[i + 3][0];
  arc->ry = points[i + 3][1];
  arc->start = points[i + 4][0];
  arc->sweep = points[i + 4][1];
  return true;
}

// The angle is the ellipse's parameter: each axis is scaled by its own radius before the two are
// added, so x and y must have unit length for rx and ry to be true lengths.
void arc_point(const ARC_RECORD& a, real angle, real out[3]) {
  const real c = std::cos(angle) * a.rx, s = std::sin(angle) * a.ry;
  for (int k = 0; k < 3; ++k) out[k] = a.centre[k] + c * a.x[k] + s * a.y[k];
}

char code_at(const char* codes, int i) { return codes ? codes[i] : 'p'; }

// Calls visit(point) for every point that fitting sees: 'p' entries and the plane-fitting
// points of arc records; stops at the first separator when first_loop is set.
template <typename F>
void fitting_points(int count, const pwrf_point* points, const char* codes, bool first_loop,
                    F visit) {
  for (int i = 0; i < count; ++i) {
    const char code = code_at(codes, i);
    if (code == 'p') {
      visit(points[i]);
    } else if (code == 'o') {
      ARC_RECORD arc;
      if (!arc_at(count, points, i, &arc)) continue;
      const int c = arc_plane_segments(arc.centre, arc.rx, arc.ry, arc.sweep, 100);
      // The c points include both ends of the arc, hence c - 1 steps: 4 points over a sweep of pi
      // lie at 0, 60, 120 and 180 degrees. arc_plane_segments returns at least 4 with this cap, so
      // the divisor is never zero.
      const real step = arc.sweep / real(c - 1);
      real angle = arc.start;
      for (int k = 0; k < c; ++k, angle += step) {
        real p[3];
        arc_point(arc, angle, p);
        visit(p);
      }
    } else if (code == 'd' && first_loop) {
      return;
    }
  }
}

// Frame search shared by both variants; turned selects shp_best_space_ms's orientation.
int best_space(int count, const pwrf_point* points, const char* codes, const real normal[3],
               real u[3], real v[3], real n[3], bool turned) {
  // Returns 0 when no direction can be found, and u, v and n are then left unwritten, so the
  // caller must test the result before using them.
  if (count <= 0 || !points) return 0;
  real nn[3];
  vec3::copy(nn, normal);
  vec3::normalize(nn);
  real cand[3] = {0, 0, 0};
  // cand = N x (current - previous), turned N x (previous - current).
  const auto edge_candidate = [&](const real* previous, const real* current) {
    real e[3];
    if (turned)
      vec3::sub(e, previous, current);
    else
      vec3::sub(e, current, previous);
    vec3::cross(nn, e, cand);
  };
  bool found = false;
  const real* first = nullptr;
  const real* prev = nullptr;
  int seen = 0;
  // Takes the first entry that yields a usable direction. Coincident neighbours and edges parallel
  // to the normal give a zero cross product, and the search moves on to the next entry.
  for (int i = 0; i < count && !found; ++i) {
    const char code = code_at(codes, i);
    if (code == 'o') {
      ARC_RECORD arc;
      if (!arc_at(count, points, i, &arc)) continue;
      if (turned)
        vec3::cross(arc.y, nn, cand);
      else
        vec3::cross(nn, arc.x, cand);
    } else if (code == 'p') {
      const real* cur = points[i];
      ++seen;
      if (!first) {
        first = prev = cur;
        continue;
      }
      edge_candidate(prev, cur);
      prev = cur;
    } else {
      continue;
    }
    // The comparison is also false for a length that is not a number, so a corrupt entry does not
    // end the search.
    found = vec3::length(cand) > 0;
  }
  if (!found) {
    // With one point first and prev are the same, and with none both are null, so this test must
    // come before the edge between them is formed.
    if (seen < 2) return 0;
    edge_candidate(first, prev);  // the first point as previous, the last as current
    if (!(vec3::length(cand) > 0)) return 0;
  }
  vec3::normalize(cand);
  vec3::copy(v, cand);
  // This order makes u, v, n right-handed, with u x v = n. For normal (0,0,1) and a first edge
  // along (1,0,0), v is (0,1,0) and u is (1,0,0), so u follows the edge.
  vec3::cross(v, nn, u);
  vec3::copy(n, nn);
  return 1;
}

bool finite3(const real a[3]) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

void fill_record(TILE_VERTEX* t, real u, real v, const real pos[3], const real n[3],
                 const real du[3], const real dv[3]) {
  t->u = u;
  t->v = v;
  vec3::copy(t->pos, pos);
  vec3::copy(t->normal, n);
  vec3::copy(t->udir, du);
  vec3::copy(t->vdir, dv);
}

// Stroked size of a complex shape: -1 when it is beyond TILE_STROKE_LIMIT.
long stroked_size(int count, const pwrf_point* points, const char* codes) {
  // Has to apply the same rules as the copying loop in tile_complex_shape_atom, whose buffers get
  // this size. An arc of m segments needs m + 1 points. When m is 0 one entry is counted although
  // the copy skips the arc, so the result is an upper bound.
  long size = 0;
  for (int i = 0; i < count; ++i) {
    const char code = code_at(codes, i);
    if (code == 'p' || code == 'd') {
      ++size;
    } else if (code == 'o') {
      ARC_RECORD arc;
      if (!arc_at(count, points, i, &arc)) continue;
      const int m = tile_arc_segments(arc.centre[0], arc.centre[1], arc.centre[2], arc.rx,
                                      arc.ry, arc.sweep);
      if (m < 0 || m >= TILE_STROKE_LIMIT) return -1;
      size += m + 1;
    }
    // Testing inside the loop keeps the sum small however many entries there are, so it cannot
    // overflow.
    if (size > TILE_STROKE_LIMIT) return -1;
  }
  return size;
}

}  // namespace

// Number of points for fitting a plane to an arc. theta is half the angle of a chord that strays
// from the circle by the tolerance t, and the sweep is divided by it. With r = 10, t = 0.5 and a
// full turn, theta is about 0.318 and the quotient 19.8, giving 19. Below the cap, results under 4
// are raised to 4.
int arc_plane_segments(const real centre[3], real rx, real ry, real sweep, int cap) {
  const real r = std::fmax(rx, ry);
  const real t = tile_view_tolerance(centre[0], centre[1], centre[2]);
  // An arc smaller than the tolerance gets the minimum. This also catches a zero radius under a
  // positive tolerance before the division by r.
  if (t > r) return 4;
  const real theta = std::acos((r - t) / r);
  // theta is zero when t is zero or so small beside r that the quotient rounds to 1; the division
  // below would then not give a finite count.
  if (theta == 0) return cap;
  const real c = std::fabs(sweep / theta);
  // Not a number (or beyond the cap) must not reach the integer conversion.
  if (!(c < real(cap))) return cap;
  const int n = (int)c;
  return n < 4 ? 4 : n;
}

// The centroid is the mean of the fitting points of all loops, while the normal comes from the
// first loop alone, as the summed area of triangles from the centroid to each edge. For the square
// (0,0), (2,0), (2,2), (0,2) the centroid is (1,1), each triangle adds 1 along z, and the normal
// is (0,0,1); the reverse order flips it. On 0 the outputs are unwritten.
int shp_best_plane(int count, const pwrf_point* points, const char* codes, real centroid[3],
                   real normal[3]) {
  if (count <= 0 || !points) return 0;
  real sum[3] = {0, 0, 0};
  long n = 0;
  fitting_points(count, points, codes, false, [&](const real* p) {
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
    ++n;
  });
  if (n == 0) return 0;
  real c[3] = {sum[0] / real(n), sum[1] / real(n), sum[2] / real(n)};

  real area[3] = {0, 0, 0};
  real first[3], prev[3];
  long taken = 0;
  // A closed loop sums to the same area from any centre; measuring from the centroid keeps the
  // products small for shapes far from the origin.
  auto add = [&](const real a[3], const real b[3]) {
    real pa[3], pb[3], x[3];
    vec3::sub(pa, a, c);
    vec3::sub(pb, b, c);
    vec3::cross(pa, pb, x);
    for (int k = 0; k < 3; ++k) area[k] += real(0.5) * x[k];
  };
  fitting_points(count, points, codes, true, [&](const real* p) {
    if (taken == 0)
      vec3::copy(first, p);
    else
      add(prev, p);
    vec3::copy(prev, p);
    ++taken;
  });
  // Closes the loop. If the last point already repeats the first, this triangle has no area and
  // changes nothing.
  if (taken > 1) add(prev, first);
  const real len = vec3::length(area);
  // Collinear points and outlines whose parts cancel have no area and so no normal; the negated
  // test rejects a length that is not a number as well.
  if (!(len > 0) || !std::isfinite(len)) return 0;
  vec3::copy(centroid, c);
  vec3::set(normal, area[0] / len, area[1] / len, area[2] / len);
  return 1;
}

// Here v is the normal crossed with the first usable edge, or with the x axis of an arc met first.
// The unnamed argument, where callers pass the centroid, has no influence.
int shp_best_space(int count, const pwrf_point* points, const char* codes, const real*,
                   const real normal[3], real u[3], real v[3], real n[3]) {
  return best_space(count, points, codes, normal, u, v, n, false);
}

// Same search with the other orientation. After an edge the frame is turned by half a turn: u runs
// against the edge. After an arc with x, y and normal right-handed, v is the arc's x axis and u is
// -y, where shp_best_space gives u = x and v = y.
int shp_best_space_ms(int count, const pwrf_point* points, const char* codes, const real*,
                      const real normal[3], real u[3], real v[3], real n[3]) {
  return best_space(count, points, codes, normal, u, v, n, true);
}

// Projects the points on u and v relative to c and takes the lowest s and t as the corner where
// the frame starts. Only 'p' entries are measured, so arcs must be stroked before the call for
// their bulge to count. On 0 the three records are unwritten.
int shape_space(const PEN_ATOM* atom, real ua, real ub, real uscale, real va, real vb,
                real vscale, int count, const pwrf_point* points, const char* codes,
                const real c[3], const real n[3], const real u[3], const real v[3],
                TILE_VERTEX* origin, TILE_VERTEX* along_u, TILE_VERTEX* along_v) {
  real smin = 0, smax = 0, tmin = 0, tmax = 0;
  bool any = false;
  for (int i = 0; i < count && points; ++i) {
    if (code_at(codes, i) != 'p') continue;
    real d[3];
    vec3::sub(d, points[i], c);
    const real s = vec3::dot(u, d), t = vec3::dot(v, d);
    if (!any) {
      // The first point sets both ends, so that the initial zeros do not widen the range: points
      // at s = 3 and 5 give 3 to 5, not 0 to 5.
      smin = smax = s;
      tmin = tmax = t;
      any = true;
      continue;
    }
    smin = std::fmin(smin, s);
    smax = std::fmax(smax, s);
    tmin = std::fmin(tmin, t);
    tmax = std::fmax(tmax, t);
  }
  real o[3];
  for (int k = 0; k < 3; ++k) o[k] = c[k] + smin * u[k] + tmin * v[k];
  const real su = smax - smin, sv = tmax - tmin;

  real du[3], dv[3], cu[3], cv[3];
  // A null atom counts as relative scale. There the range is taken as a fraction of the scale:
  // lengths 2 to 5 of a total of 10 become 0.2 to 0.5. With the flag set the scales are not used,
  // and du and dv stay unit vectors.
  if (!atom || !(atom->symbology.flags & SYMB_ABSOLUTE_SCALE)) {
    ua /= uscale;
    ub /= uscale;
    va /= vscale;
    vb /= vscale;
    // An empty range would put the texture at infinity: such a frame is not drawn.
    if (ub - ua == 0 || vb - va == 0) return 0;
    for (int k = 0; k < 3; ++k) {
      du[k] = u[k] * su / (ub - ua);
      dv[k] = v[k] * sv / (vb - va);
      cu[k] = o[k] + du[k];
      cv[k] = o[k] + dv[k];
    }
  } else {
    for (int k = 0; k < 3; ++k) {
      du[k] = u[k];
      dv[k] = v[k];
      cu[k] = o[k] + su * u[k];
      cv[k] = o[k] + sv * v[k];
    }
  }
  // Tested after all the arithmetic, so one check covers a zero scale, an overflow and corrupt
  // coordinates before anything is written.
  if (!finite3(o) || !finite3(du) || !finite3(dv) || !finite3(cu) || !finite3(cv) ||
      !finite3(n) || !std::isfinite(ua) || !std::isfinite(ub) || !std::isfinite(va) ||
      !std::isfinite(vb))
    return 0;
  fill_record(origin, ua, va, o, n, du, dv);
  fill_record(along_u, ub, va, cu, n, du, dv);
  fill_record(along_v, ua, vb, cv, n, du, dv);
  return 1;
}

// Writes m + 1 points, both ends included, and returns that number, or 0 when the stroke rule
// gives no segments. The caller must provide the room, which means asking tile_arc_segments with
// the same values first.
int stroke_ellipse(real cx, real cy, real cz, const real x[3], const real y[3], real rx,
                   real ry, real start, real sweep, pwrf_point* out) {
  const int m = tile_arc_segments(cx, cy, cz, rx, ry, sweep);
  if (m <= 0) return 0;
  const real step = sweep / real(m);
  real p0[3], p1[3];
  const real c0 = std::cos(start) * rx, s0 = std::sin(start) * ry;
  const real c1 = std::cos(start + step) * rx, s1 = std::sin(start + step) * ry;
  for (int k = 0; k < 3; ++k) {
    p0[k] = c0 * x[k] + s0 * y[k];
    p1[k] = c1 * x[k] + s1 * y[k];
  }
  // Each offset follows from the two before it: for a step of 90 degrees the factor is 0, and
  // (1,0), (0,1) lead to (-1,0). This holds only for offsets from the centre, so the centre is
  // added on output and never enters p0 or p1.
  const real kk = 2 * std::cos(step);
  const real centre[3] = {cx, cy, cz};
  for (int i = 0; i <= m; ++i) {
    for (int k = 0; k < 3; ++k) out[i][k] = centre[k] + p0[k];
    // Three-term recurrence: one cosine for the whole arc.
    for (int k = 0; k < 3; ++k) {
      const real next = kk * p1[k] - p0[k];
      p0[k] = p1[k];
      p1[k] = next;
    }
  }
  return m + 1;
}

// ---- Shape tile functions ----

void tile_shape(int level, int colour, int32_t rgb, int32_t reserved, int count,
                const pwrf_point* points) {
  PWRF_CPLXHEAD head{};
  head.level = level;
  head.color = colour;
  head.rgb = rgb;
  head.rgb2 = reserved;
  tile_shape2(&head, 0, 1, 1, 0, 1, 1, count, points);
}

void tile_shape2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real va, real vb,
                 real vscale, int count, const pwrf_point* points) {
  if (!head) return;
  tile_shape2_atom(tile_resolve_atom(head->level, head->color, head->rgb, head->rgb2), ua, ub,
                   uscale, va, vb, vscale, count, points);
}

// Plane, frame, records and output follow in that order, each needing the result of the one
// before; a shape that fails at one of them is dropped silently. The range 0 to 1 at scale 1 that
// several callers pass lays the texture once over the shape's extent.
void tile_shape2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real va, real vb,
                      real vscale, int count, const pwrf_point* points) {
  real c[3], n[3], u[3], v[3], nn[3];
  if (!shp_best_plane(count, points, nullptr, c, n)) return;
  if (!shp_best_space(count, points, nullptr, c, n, u, v, nn)) return;
  TILE_VERTEX origin, along_u, along_v;
  if (!shape_space(atom, ua, ub, uscale, va, vb, vscale, count, points, nullptr, c, n, u, v,
                   &origin, &along_u, &along_v))
    return;
  if (tiler_disp && tiler_disp->polygon)
    tiler_disp->polygon(tiler_disp_context, atom, count, points, nullptr, origin, along_u,
                        along_v);
}

void place_projected_line2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                                const pwrf_point* seg1, const pwrf_point* seg2) {
  if (!seg1 || !seg2) return;
  pwrf_point quad[4];
  vec3::copy(quad[0], seg1[0]);
  vec3::copy(quad[1], seg1[1]);
  // The second segment is taken backwards so that the outline runs round the quad. For (0,0)-(4,0)
  // and (0,3)-(4,3), going on to (0,3) first would cross it over; its halves would cancel and no
  // plane would be found. Starting with seg1 also makes u follow that segment, to which the
  // lengths belong.
  vec3::copy(quad[2], seg2[1]);
  vec3::copy(quad[3], seg2[0]);
  tile_shape2_atom(atom, start_len, end_len, total_len, 0, 1, 1, 4, quad);
}

void tile_complex_shape(int level, int colour, int32_t rgb, int32_t reserved, int count,
                        const pwrf_point* points, const char* codes) {
  tile_complex_shape_atom(tile_resolve_atom(level, colour, rgb, reserved), count, points,
                          codes);
}

void tile_complex_shape_atom(PEN_ATOM* atom, int count, const pwrf_point* points,
                             const char* codes) {
  if (count <= 0 || !points) return;
  if (!codes) {  // without codes every entry is a point: a plain polygon
    tile_shape2_atom(atom, 0, 1, 1, 0, 1, 1, count, points);
    return;
  }
  // Plane and frame come from the unstroked records, through the fitting points; the extent is
  // measured later on the stroked outline.
  real c[3], n[3], u[3], v[3], nn[3];
  if (!shp_best_plane(count, points, codes, c, n)) return;
  if (!shp_best_space(count, points, codes, c, n, u, v, nn)) return;
  const long size = stroked_size(count, points, codes);
  if (size <= 0) return;

  // Shapes of up to 200 stroked points need no heap memory.
  pwrf_point local_points[200];
  char local_codes[200];
  pwrf_point* sp = local_points;
  char* sc = local_codes;
  if (size > 200) {
    sp = (pwrf_point*)check_malloc("Complex shape", sizeof(pwrf_point) * (size_t)size);
    sc = (char*)check_malloc("Complex shape", (size_t)size);
  }
  long k = 0;
  // Separators are copied along with the points, so the receiver can still tell the loops apart;
  // entries with other codes are dropped.
  for (int i = 0; i < count; ++i) {
    const char code = codes[i];
    if (code == 'p' || code == 'd') {
      if (k >= size) break;
      vec3::copy(sp[k], points[i]);
      sc[k++] = code;
    } else if (code == 'o') {
      ARC_RECORD arc;
      if (!arc_at(count, points, i, &arc)) continue;
      // The size counted room for this arc with the same segment rule.
      const int m = tile_arc_segments(arc.centre[0], arc.centre[1], arc.centre[2], arc.rx,
                                      arc.ry, arc.sweep);
      // The segment rule is a replaceable function and is asked again here. Should it answer with
      // more than it did for the size, the arc is left out rather than written past the buffer.
      if (m <= 0 || k + m + 1 > size) continue;
      const int w = stroke_ellipse(arc.centre[0], arc.centre[1], arc.centre[2], arc.x, arc.y,
                                   arc.rx, arc.ry, arc.start, arc.sweep, sp + k);
      std::memset(sc + k, 'p', (size_t)w);
      k += w;
    }
  }
  TILE_VERTEX origin, along_u, along_v;
  if (shape_space(atom, 0, 1, 1, 0, 1, 1, (int)k, sp, sc, c, n, u, v, &origin, &along_u,
                  &along_v) &&
      tiler_disp && tiler_disp->polygon)
    tiler_disp->polygon(tiler_disp_context, atom, (int)k, sp, sc, origin, along_u, along_v);
  // The buffers end with this call, on the heap or on the stack, so a polygon receiver that needs
  // the points or codes later must copy them.
  if (sp != local_points) {
    std::free(sp);
    std::free(sc);
  }
}
