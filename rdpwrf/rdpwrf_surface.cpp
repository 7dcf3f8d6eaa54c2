// Surfaces and solids (element types 18 and 19): of revolution (a profile, rule arcs
// around an axis, for a solid the end profile) and of projection (boundaries joined by
// rule elements). The handler gathers the boundaries and hands them to the registered
// whole-surface function; the defaults here cut a surface into line and arc pieces with
// their lengths along the boundary.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

constexpr int kBoundaryLocal = 200;  // entries of a boundary held without allocation
constexpr int kRevolution = 8;       // surface kind of a surface of revolution
// Sweeps beyond this turn a full circle (0.9995 of 2 pi), so that a sum of rounded arc
// sweeps still counts as closed.
constexpr double kFullTurn = 6.280043714525997;
constexpr double kPi = 3.141592653589793;
constexpr double kQuarter = kPi / 2;

// ---- Small vector helpers (double precision inside, whatever the real type) ----

void load_point(const real* p, double out[3]) {
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}
// Scales v to unit length; false (v unchanged) when it has no finite length.
bool made_unit(double v[3]) {
  double len = vec3::normalize(v);
  return len > 0.0 && std::isfinite(len);
}
// The part of v perpendicular to the unit vector n.
void perpendicular(const double v[3], const double n[3], double out[3]) {
  double t = vec3::dot(v, n);
  for (int i = 0; i < 3; i++) out[i] = v[i] - t * n[i];
}
// Sum of the absolute coordinate differences.
real manhattan(const real* a, const real* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}
real distance(const real* a, const real* b) {
  double d[3] = {(double)a[0] - b[0], (double)a[1] - b[1], (double)a[2] - b[2]};
  return (real)vec3::length(d);
}

// Point of an arc record at angle t: centre + r1 cos t u + r2 sin t v.
void arc_point(const pwrf_point* arc, double t, double out[3]) {
  double c = std::cos(t) * arc[3][0], s = std::sin(t) * arc[3][1];
  for (int i = 0; i < 3; i++) out[i] = arc[0][i] + c * arc[1][i] + s * arc[2][i];
}
void arc_point_real(const pwrf_point* arc, double t, real out[3]) {
  double p[3];
  arc_point(arc, t, p);
  for (int i = 0; i < 3; i++) out[i] = (real)p[i];
}

bool full_circle(const pwrf_point* arc) { return std::fabs((double)arc[4][1]) > kFullTurn; }

// True when angle t lies within the arc's sweep.
bool within_sweep(double t, double start, double sweep) {
  if (std::fabs(sweep) >= 2.0 * kPi) return true;
  double d = sweep >= 0 ? t - start : start - t;
  d = std::fmod(d, 2.0 * kPi);
  if (d < 0) d += 2.0 * kPi;
  return d <= std::fabs(sweep);
}

// First and last point of a piece appended at buf[start, end): points directly, arcs at
// their ends, B-spline curves by their poles.
bool piece_ends(const PWRF_GEOMBUF* buf, int start, int end, real first[3], real last[3]) {
  bool has_first = false, has_last = false;
  for (int i = start; i < end && !has_first; i++) {
    if (buf->codes[i] == 'p') {
      std::memcpy(first, buf->points[i], sizeof(pwrf_point));
      has_first = true;
    } else if (buf->codes[i] == 'o' && i + 5 <= end) {
      arc_point_real(&buf->points[i], buf->points[i + 4][0], first);
      has_first = true;
    }
  }
  for (int i = end - 1; i >= start && !has_last; i--) {
    if (buf->codes[i] == 'p') {
      std::memcpy(last, buf->points[i], sizeof(pwrf_point));
      has_last = true;
    } else if (buf->codes[i] == 'a' && i - 4 >= start && buf->codes[i - 4] == 'o') {
      const pwrf_point* arc = &buf->points[i - 4];
      arc_point_real(arc, (double)arc[4][0] + arc[4][1], last);
      has_last = true;
    }
  }
  return has_first && has_last;
}

// Piece bits: 2 for a piece of a closed boundary or one that is not the last, 10 for the
// last piece of an open boundary.
int piece_bits(int closed, bool last) { return closed || !last ? 2 : 10; }


// A working copy of a boundary, which measure_boundary may fill with arc lengths and the
// circle alignment may turn, leaving the caller's buffer as it was.
struct SurfaceCopy {
  explicit SurfaceCopy(const PWRF_GEOMBUF* b) : area(b->count) {
    area.buf.count = std::max(0, std::min(b->count, area.buf.capacity));
    if (area.buf.count == 0) return;
    std::memcpy(area.buf.points, b->points, sizeof(pwrf_point) * area.buf.count);
    std::memcpy(area.buf.codes, b->codes, area.buf.count);
  }
  PWRF_GEOMAREA<kBoundaryLocal> area;
};

// Where the default cuts a boundary: a line piece at a pair of points, an arc piece at
// an arc record.
struct Piece {
  int at;
  bool arc;
};

// Turns the second of two full circles to the sense of the first and starts both where
// their first axes face each other across the line joining the centres, so that the
// surface between them is not twisted.
void align_circles(pwrf_point* arc1, pwrf_point* arc2) {
  double u1[3], v1[3], u2[3], v2[3], n1[3], n2[3];
  load_point(arc1[1], u1);
  load_point(arc1[2], v1);
  load_point(arc2[1], u2);
  load_point(arc2[2], v2);
  vec3::cross(u1, v1, n1);
  vec3::cross(u2, v2, n2);
  if (vec3::dot(n1, n2) < 0) {
    for (int i = 0; i < 3; i++) arc2[2][i] = -arc2[2][i];
    arc2[4][0] = -arc2[4][0];
    arc2[4][1] = -arc2[4][1];
  }
  double line[3] = {(double)arc2[0][0] - arc1[0][0], (double)arc2[0][1] - arc1[0][1],
                    (double)arc2[0][2] - arc1[0][2]};
  if (!made_unit(line)) {
    std::memcpy(line, n1, sizeof line);
    if (!made_unit(line)) return;
  }
  double a[3], b[3], axb[3];
  perpendicular(u1, line, a);
  perpendicular(u2, line, b);
  vec3::cross(a, b, axb);
  double angle = std::atan2(vec3::dot(line, axb), vec3::dot(a, b));
  // The first circle's angles run around its own normal.
  if (vec3::dot(n1, line) < 0) angle = -angle;
  arc2[4][0] = 0;
  arc1[4][0] = (real)angle;
}

bool rule_class(const PWRF_ELEMENT* el) {
  int cls = pwrf_el_has(el, DGN_W_PROPERTIES, 1) ? el->w[DGN_W_PROPERTIES] & 0xF : 0;
  return cls != 0 && cls != 2;
}

}  // namespace

// ---- Chains of a projection boundary ----

void pwrf_chain_init(PWRF_CHAIN* c) { *c = PWRF_CHAIN{}; }

int pwrf_chain_begin(PWRF_CHAIN* c, PWRF_GEOMBUF* buf) {
  c->mark = buf->count;
  c->wrote_break = false;
  if (c->pending_break && buf->count > 0 && buf->count < buf->capacity) {
    buf->codes[buf->count] = 'd';
    buf->points[buf->count][0] = buf->points[buf->count][1] = buf->points[buf->count][2] = 0;
    buf->count++;
    c->wrote_break = true;
    c->pending_break = false;
    c->chain_start = buf->count;
  }
  return buf->count;
}

void pwrf_chain_end(PWRF_CHAIN* c, PWRF_GEOMBUF* buf, int start, int closed) {
  auto withdraw = [&] {
    buf->count = c->mark;
    if (c->wrote_break) c->pending_break = true;
    c->wrote_break = false;
  };
  int n = buf->count - start;
  if (n <= 0) {
    withdraw();
    return;
  }
  bool armed = c->drop_armed;
  c->drop_armed = false;
  // The closing segment of a chain that already closed by contact adds nothing.
  if (armed && n == 2 && buf->codes[start] == 'p' && buf->codes[start + 1] == 'p' &&
      manhattan(buf->points[start], buf->points[start + 1]) < c->drop_tolerance) {
    withdraw();
    return;
  }
  if (closed) {
    // A closed element replaces the open pieces gathered since the last break.
    if (c->open_pieces > 0 && start > c->chain_start) {
      std::memmove(buf->points + c->chain_start, buf->points + start, sizeof(pwrf_point) * n);
      std::memmove(buf->codes + c->chain_start, buf->codes + start, n);
      buf->count = c->chain_start + n;
    }
    c->open_pieces = 0;
    c->pending_break = true;
    return;
  }
  real first[3], last[3];
  if (!piece_ends(buf, start, buf->count, first, last)) return;
  if (c->open_pieces == 0) {
    std::memcpy(c->first, first, sizeof first);
    std::memcpy(c->last, last, sizeof last);
    c->open_pieces = 1;
    return;
  }
  real tolerance = (real)0.01 * (manhattan(c->first, c->last) + manhattan(first, last));
  // A later piece is taken to touch the one before it already.
  int contacts = c->open_pieces > 1 ? 1 : 0;
  contacts += manhattan(c->first, first) <= tolerance;
  contacts += manhattan(c->last, last) <= tolerance;
  contacts += manhattan(c->first, last) <= tolerance;
  contacts += manhattan(c->last, first) <= tolerance;
  c->open_pieces++;
  if (contacts >= 2) {
    c->open_pieces = 0;
    c->pending_break = true;
    c->drop_armed = true;
    c->drop_tolerance = tolerance;
  }
}

// ---- Extent of a profile of revolution ----

real extrema_of_rev_cplx(const PWRF_GEOMBUF* profile, const pwrf_point* axis, real* axial_min,
                         real* axial_max) {
  double centre[3], u[3], v[3], normal[3];
  load_point(axis[0], centre);
  load_point(axis[1], u);
  load_point(axis[2], v);
  vec3::cross(u, v, normal);
  if (!made_unit(normal)) normal[0] = normal[1] = normal[2] = 0;

  double largest = 0, lo = INFINITY, hi = -INFINITY;
  auto take_axial = [&](double t) {
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  };
  auto measure = [&](const double p[3]) {
    double rel[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]}, off[3];
    perpendicular(rel, normal, off);
    double d = vec3::length(off);
    if (std::isfinite(d)) largest = std::max(largest, d);
    if (std::isfinite(vec3::dot(rel, normal))) take_axial(vec3::dot(rel, normal));
  };

  for (int i = 0; i < profile->count; i++) {
    if (profile->codes[i] == 'p') {
      double p[3];
      load_point(profile->points[i], p);
      measure(p);
      continue;
    }
    if (profile->codes[i] != 'o' || i + 5 > profile->count) continue;
    const pwrf_point* arc = &profile->points[i];
    double start = arc[4][0], sweep = arc[4][1], p[3];
    arc_point(arc, start, p);
    measure(p);
    arc_point(arc, start + sweep, p);
    measure(p);

    // Farthest from the axis along the direction from the axis through the centre (or
    // along the first axis when the centre lies on the axis), and the opposite angle.
    double au[3], av[3], rel[3], radial[3];
    load_point(arc[1], au);
    load_point(arc[2], av);
    for (int k = 0; k < 3; k++) rel[k] = arc[0][k] - centre[k];
    perpendicular(rel, normal, radial);
    if (!made_unit(radial)) {
      perpendicular(au, normal, radial);
      if (!made_unit(radial)) {
        perpendicular(av, normal, radial);
        made_unit(radial);
      }
    }
    double far = std::atan2(arc[3][1] * vec3::dot(av, radial), arc[3][0] * vec3::dot(au, radial));
    for (double t : {far, far + kPi}) {
      if (!within_sweep(t, start, sweep)) continue;
      arc_point(arc, t, p);
      measure(p);
    }

    // Along the axis: the quarter points of the parameter, at the centre's position plus
    // or minus the larger radius.
    double centre_axial = vec3::dot(rel, normal);
    double reach = std::max(std::fabs((double)arc[3][0]), std::fabs((double)arc[3][1]));
    double from = std::min(start, start + sweep), to = std::max(start, start + sweep);
    if (!std::isfinite(from) || !std::isfinite(to)) continue;
    if (to - from >= 2.0 * kPi) to = from + 2.0 * kPi;
    for (double q = std::ceil(from / kQuarter); q * kQuarter <= to; q++) {
      double t = q * kQuarter, off[3];
      for (int k = 0; k < 3; k++)
        off[k] = std::cos(t) * arc[3][0] * au[k] + std::sin(t) * arc[3][1] * av[k];
      double side = vec3::dot(off, normal);
      take_axial(centre_axial + (side > 0 ? reach : side < 0 ? -reach : 0.0));
    }
  }
  if (lo > hi) lo = hi = 0;
  *axial_min = (real)lo;
  *axial_max = (real)hi;
  return (real)largest;
}

// ---- Defaults: surfaces cut into pieces ----

void pwrf_place_rev_cplx(const PWRF_CPLXHEAD* head, int type, int closed,
                         const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                         const pwrf_point* axis) {
  if (!head || !start || !axis) return;
  if (type == DGN_SOLID && head->closure != 0) {
    PWRF_CPLXHEAD cap = *head;
    cap.closure = 0;
    rd_place_complex_shape2(&cap, start);
    if (end && end->count > 0) rd_place_complex_shape2(&cap, end);
  }
  real axial_min, axial_max;
  real radius = extrema_of_rev_cplx(start, axis, &axial_min, &axial_max);
  SurfaceCopy profile(start);
  PWRF_GEOMBUF& b = profile.area.buf;
  real total = measure_boundary(&b);

  std::vector<Piece> pieces;
  for (int i = 0; i < b.count; i++) {
    if (b.codes[i] == 'p' && i + 1 < b.count && b.codes[i + 1] == 'p' &&
        distance(b.points[i], b.points[i + 1]) != 0) {
      pieces.push_back({i, false});
    } else if (b.codes[i] == 'o' && i + 5 <= b.count) {
      pieces.push_back({i, true});
      i += 4;
    }
  }
  real at = 0;
  for (size_t k = 0; k < pieces.size(); k++) {
    const pwrf_point* p = &b.points[pieces[k].at];
    bool last = k + 1 == pieces.size();
    PWRF_CPLXHEAD piece = *head;
    if (pieces[k].arc) {
      real length = p[4][2];
      if (!full_circle(p)) piece.closure += piece_bits(closed, last);
      rd_place_revolved_arc2(&piece, at, at + length, total, radius, axis, p);
      at += length;
    } else {
      real length = distance(p[0], p[1]);
      piece.closure += piece_bits(closed, last);
      rd_place_revolved_line2(&piece, at, at + length, total, radius, axis, p);
      at += length;
    }
  }
}

void pwrf_place_proj_cplx(const PWRF_CPLXHEAD* head, int closed, const PWRF_GEOMBUF* first,
                          const PWRF_GEOMBUF* second) {
  if (!head || !first || !second) return;
  if (first->count != second->count ||
      (first->count > 0 && std::memcmp(first->codes, second->codes, first->count) != 0)) {
    rd_place_csurf(head->level, head->color, head->rgb, head->rgb2, first->count,
                   first->points, first->codes, second->count, second->points,
                   second->codes, head->closure + (closed ? 2 : 10), head->link, head->ref,
                   head->symb);
    return;
  }
  SurfaceCopy copy1(first), copy2(second);
  PWRF_GEOMBUF& b1 = copy1.area.buf;
  PWRF_GEOMBUF& b2 = copy2.area.buf;
  real total = measure_boundary(&b1);
  int n = std::min(b1.count, b2.count);

  std::vector<Piece> pieces;
  for (int i = 0; i < n; i++) {
    if (b1.codes[i] == 'p' && i + 1 < n && b1.codes[i + 1] == 'p') {
      pieces.push_back({i, false});
    } else if (b1.codes[i] == 'o' && i + 5 <= n) {
      pieces.push_back({i, true});
      i += 4;
    }
  }
  real at = 0;
  for (size_t k = 0; k < pieces.size(); k++) {
    pwrf_point* p1 = &b1.points[pieces[k].at];
    pwrf_point* p2 = &b2.points[pieces[k].at];
    int bits = piece_bits(closed, k + 1 == pieces.size());
    PWRF_CPLXHEAD piece = *head;
    if (!pieces[k].arc) {
      real length = distance(p1[0], p1[1]);
      piece.closure += bits;
      rd_place_projected_line2(&piece, at, at + length, total, p1, p2);
      at += length;
      continue;
    }
    // Circles are turned in the working copies only; the caller's records stay as given.
    real length = p1[4][2];
    if (full_circle(p1) && full_circle(p2)) {
      piece.closure = bits;
      align_circles(p1, p2);
    } else {
      piece.closure += bits;
    }
    rd_place_projected_arc2(&piece, at, at + length, total, p1, p2);
    at += length;
  }
}

// ---- The handler ----

namespace {

// Reads a component that takes no part in the surface, so that the components it holds
// are taken with it.
int skip_component(PWRF_COMPONENTS* components, PWRF_ELEMENT* el, PWRF_GEOMBUF* scratch) {
  scratch->count = 0;
  int closed;
  return pwrf_component_geometry(components, el, scratch, &closed);
}

void read_revolution(PWRF_ELEMENT* el, PWRF_FILE* f, int type, int per_boundary, long want) {
  PWRF_CPLXHEAD head = {};
  pwrf_cplx_head(el, f, &head);
  int level = pwrf_el_level(el);
  PWRF_GEOMAREA<kBoundaryLocal> profile(want), end_profile(want), rule(want);
  pwrf_point axis[5];
  bool have_axis = false;
  int closed = 0;
  double total_sweep = 0, group_sweep = 0, group_radius = 1.0;
  bool group_open = false;

  PWRF_COMPONENTS components;
  pwrf_components_begin(&components, f, el);
  PWRF_ELEMENT component;
  // The profile and the boundary after it are read as boundaries whatever their class;
  // rule elements count only once the budget of both is used up.
  long budget = 2L * per_boundary, taken = 0;
  while (taken < per_boundary && pwrf_component_read(&components, &component)) {
    int n = pwrf_component_geometry(&components, &component, &profile.buf, &closed);
    taken += n;
    if (budget > 0) budget -= n;
  }
  pwrf_xform_geometry(f, profile.buf.points, profile.buf.codes, profile.buf.count, level);

  while (pwrf_component_read(&components, &component)) {
    int n;
    if (rule_class(&component) && budget <= 0) {
      n = skip_component(&components, &component, &rule.buf);
      group_open = true;
      // Of each group of rule arcs the largest gives the sweep; the first arc taken is
      // the axis.
      if (rule.buf.count == 5 && rule.buf.codes[0] == 'o') {
        pwrf_xform_geometry(f, rule.buf.points, rule.buf.codes, 5, level);
        double r = std::max(rule.buf.points[3][0], rule.buf.points[3][1]);
        if (r > group_radius) {
          group_radius = r;
          group_sweep = rule.buf.points[4][1];
          if (!have_axis) std::memcpy(axis, rule.buf.points, sizeof axis);
          have_axis = true;
        }
      }
    } else {
      // A boundary ends the group of rule arcs before it; the boundaries after the last
      // group make the end profile of a solid.
      if (group_open) {
        total_sweep += group_sweep;
        group_sweep = 0;
        group_radius = 1.0;
        end_profile.buf.count = 0;
        group_open = false;
      }
      if (type == DGN_SOLID) {
        int component_closed;
        n = pwrf_component_geometry(&components, &component, &end_profile.buf,
                                    &component_closed);
      } else {
        n = skip_component(&components, &component, &rule.buf);
      }
    }
    if (budget > 0) budget -= n;
  }
  pwrf_components_end(&components);

  if (!have_axis) return;
  total_sweep += group_sweep;
  head.closure = std::fabs(total_sweep) > kFullTurn ? 0 : 5;
  // The end profile is handed on in the same coordinates as the start profile, whatever
  // the closure.
  if (end_profile.buf.count > 0)
    pwrf_xform_geometry(f, end_profile.buf.points, end_profile.buf.codes,
                        end_profile.buf.count, level);
  rd_place_rev_cplx(&head, type, closed, &profile.buf, &end_profile.buf, axis);
}

void read_projection(PWRF_ELEMENT* el, PWRF_FILE* f, int type, int per_boundary, long want) {
  PWRF_CPLXHEAD head = {};
  pwrf_cplx_head(el, f, &head);
  int level = pwrf_el_level(el);
  PWRF_GEOMAREA<kBoundaryLocal> area0(want), area1(want), area2(want), scratch(want);
  PWRF_GEOMBUF* ring[3] = {&area0.buf, &area1.buf, &area2.buf};
  int ring_closed[3] = {0, 0, 0};

  PWRF_COMPONENTS components;
  pwrf_components_begin(&components, f, el);
  PWRF_ELEMENT component;
  for (long k = 0;; k++) {
    PWRF_GEOMBUF* boundary = ring[k % 3];
    boundary->count = 0;
    ring_closed[k % 3] = 0;
    PWRF_CHAIN chain;
    pwrf_chain_init(&chain);
    // From the third boundary on, rule elements before it are passed over and one after
    // its first element ends it.
    bool held = false;
    if (k >= 2) {
      while (pwrf_component_read(&components, &component)) {
        if (!rule_class(&component)) {
          held = true;
          break;
        }
        skip_component(&components, &component, &scratch.buf);
      }
    }
    for (long taken = 0; taken < per_boundary;) {
      if (!held && !pwrf_component_read(&components, &component)) break;
      if (k >= 2 && !held && rule_class(&component)) {
        skip_component(&components, &component, &scratch.buf);
        break;
      }
      held = false;
      int start = pwrf_chain_begin(&chain, boundary);
      int closed;
      taken += pwrf_component_geometry(&components, &component, boundary, &closed);
      pwrf_chain_end(&chain, boundary, start, closed);
      ring_closed[k % 3] = closed;
    }

    if (k >= 1) {
      PWRF_GEOMBUF* previous = ring[(k - 1) % 3];
      if (previous->count > 0) {
        pwrf_xform_geometry(f, previous->points, previous->codes, previous->count, level);
        if (type == DGN_SOLID) {
          PWRF_CPLXHEAD cap = head;
          cap.closure = 0;
          rd_place_complex_shape2(&cap, previous);
        }
      }
    }
    if (k >= 2 && ring[(k - 2) % 3]->count > 0) {
      head.closure = boundary->count > 0 ? 1 : 5;
      rd_place_proj_cplx(&head, ring_closed[(k - 1) % 3], ring[(k - 2) % 3], ring[(k - 1) % 3]);
    }
    if (boundary->count == 0) break;
  }
  pwrf_components_end(&components);
}

void surface_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (!pwrf_el_has(el, 0, DGN_W_SURFACE_KIND + 1)) {
    qz_printf(2, "pwrf surface element too short, skipped\n");
    return;
  }
  int per_boundary = (el->w[DGN_W_SURFACE_KIND] >> 8) + 1;
  long want = 2 * (pwrf_desc_words(el) / 12);
  if ((el->w[DGN_W_SURFACE_KIND] & 0xFF) == kRevolution)
    read_revolution(el, f, pwrf_el_type(el), per_boundary, want);
  else
    read_projection(el, f, pwrf_el_type(el), per_boundary, want);
}

}  // namespace

void pwrf_surface_init() {
  pwrf_graphic_convert[DGN_SURFACE] = surface_convert;
  pwrf_graphic_convert[DGN_SOLID] = surface_convert;
}
