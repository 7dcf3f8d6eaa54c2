// Curved elements cut into tiles: filled ellipses (a fan around the centre), surfaces
// between two arcs (cones and their pieces), lines and arcs revolved about an axis, and
// the end caps of revolved solids. Arcs are stepped with the three-term recurrence, so
// an element costs a fixed number of sines and cosines. The tessellated kinds (B-spline
// surfaces, the surface of a revolved complex shape) are not cut here.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "tiler/tiler_int.h"
#include "view/adapters.h"

namespace {

// An arc in double precision: centre, x axis, y axis, radii, start and sweep (radians).
struct ARC {
  double c[3], x[3], y[3];
  double rx, ry, start, sweep;
};

bool finite3d(const double a[3]) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

bool arc_finite(const ARC& a) {
  return finite3d(a.c) && finite3d(a.x) && finite3d(a.y) && std::isfinite(a.rx) &&
         std::isfinite(a.ry) && std::isfinite(a.start) && std::isfinite(a.sweep);
}

// The reader's arc record of five entries: centre, x axis, y axis, (rx, ry, 0),
// (start, sweep, length).
ARC arc_from_entries(const pwrf_point* e) {
  ARC a;
  vec3::copy(a.c, e[0]);
  vec3::copy(a.x, e[1]);
  vec3::copy(a.y, e[2]);
  a.rx = e[3][0];
  a.ry = e[3][1];
  a.start = e[4][0];
  a.sweep = e[4][1];
  return a;
}

// The plain kinds' 13 values: centre, x axis, y axis, rx, ry, start, sweep.
ARC arc_from_values(const real v[13]) {
  ARC a;
  vec3::copy(a.c, v);
  vec3::copy(a.x, v + 3);
  vec3::copy(a.y, v + 6);
  a.rx = v[9];
  a.ry = v[10];
  a.start = v[11];
  a.sweep = v[12];
  return a;
}

// Offset from the centre of the point at angle t, and the derivative with respect to the
// arc's own parameter (sweep times the derivative by the angle).
void arc_offset(const ARC& a, double t, double o[3]) {
  const double cx = a.rx * std::cos(t), sy = a.ry * std::sin(t);
  for (int k = 0; k < 3; ++k) o[k] = cx * a.x[k] + sy * a.y[k];
}
void arc_derivative(const ARC& a, double t, double d[3]) {
  const double sx = -a.rx * std::sin(t) * a.sweep, cy = a.ry * std::cos(t) * a.sweep;
  for (int k = 0; k < 3; ++k) d[k] = sx * a.x[k] + cy * a.y[k];
}

// Segment count of an arc by the view's stroke rule; 0 when there is none or when it is
// beyond the limit (a corrupt sweep must not keep a worker busy for minutes).
long segments(const double at[3], double r1, double r2, double sweep) {
  const int n = tile_arc_segments((real)at[0], (real)at[1], (real)at[2], (real)r1, (real)r2,
                                  (real)sweep);
  return n > 0 && n <= TILE_SWEEP_LIMIT ? n : 0;
}

// Walks an arc in n equal steps with the recurrence q(i+1) = 2 cos(step) q(i) - q(i-1):
// offsets at i - 1, i, i + 1 and derivatives at i, i + 1.
struct ARC_WALK {
  double prev[3], cur[3], next[3];
  double dcur[3], dnext[3];
  double k;

  void begin(const ARC& a, long n) {
    const double step = a.sweep / (double)n;
    k = 2 * std::cos(step);
    arc_offset(a, a.start, cur);
    arc_offset(a, a.start + step, next);
    arc_derivative(a, a.start, dcur);
    arc_derivative(a, a.start + step, dnext);
    for (int j = 0; j < 3; ++j) prev[j] = cur[j];
  }
  void advance() {
    for (int j = 0; j < 3; ++j) {
      const double q = k * next[j] - cur[j], d = k * dnext[j] - dcur[j];
      prev[j] = cur[j];
      cur[j] = next[j];
      next[j] = q;
      dcur[j] = dnext[j];
      dnext[j] = d;
    }
  }
};

void set_vertex(TILE_VERTEX* t, double u, double v, const double pos[3], const double n[3],
                const double du[3], const double dv[3]) {
  t->u = (real)u;
  t->v = (real)v;
  for (int k = 0; k < 3; ++k) {
    t->pos[k] = (real)pos[k];
    t->normal[k] = (real)n[k];
    t->udir[k] = (real)du[k];
    t->vdir[k] = (real)dv[k];
  }
}

void send_tile(PEN_ATOM* atom, TILE_VERTEX* a, TILE_VERTEX* b, TILE_VERTEX* c) {
  if (tiler_disp && tiler_disp->tile) tiler_disp->tile(tiler_disp_context, atom, a, b, c);
}

bool absolute_scale(const PEN_ATOM* atom) {
  return atom && (atom->symbology.flags & SYMB_ABSOLUTE_SCALE);
}

PEN_ATOM* swept_head_atom(const PWRF_CPLXHEAD* head) {
  return tile_resolve_atom(head->level, head->color, head->rgb, head->rgb2);
}

// ---- Surface between two arcs ----

int project_arcs(PEN_ATOM* atom, double ua, double ub, double uscale, double va, double vb,
                 double vscale, const ARC& a1, const ARC& a2) {
  if (!absolute_scale(atom)) {
    ua /= uscale;
    ub /= uscale;
    va /= vscale;
    vb /= vscale;
  }
  // An empty relative range or a corrupt record would hand the scan converter values that
  // are not numbers.
  if (!std::isfinite(ua) || !std::isfinite(ub) || !std::isfinite(va) || !std::isfinite(vb) ||
      !arc_finite(a1) || !arc_finite(a2))
    return 0;
  const long k1 = segments(a1.c, a1.rx, a1.ry, a1.sweep);
  const long k2 = segments(a2.c, a2.rx, a2.ry, a2.sweep);
  const long n = std::max(k1, k2);
  if (n == 0) return 0;

  // The normal follows the arc stepped more finely (the first on a tie), unless that one
  // is a single point (a cone's apex), whose tangent is zero.
  bool tangent_first = k1 >= k2;
  const bool point1 = a1.rx == 0 && a1.ry == 0, point2 = a2.rx == 0 && a2.ry == 0;
  if (tangent_first ? point1 && !point2 : point2 && !point1) tangent_first = !tangent_first;
  const ARC& ta = tangent_first ? a1 : a2;
  double t0[3];
  {
    const double s = ta.sweep < 0 ? -1 : 1;
    const double sx = -ta.rx * std::sin(ta.start) * s, cy = ta.ry * std::cos(ta.start) * s;
    for (int k = 0; k < 3; ++k) t0[k] = sx * ta.x[k] + cy * ta.y[k];
  }

  ARC_WALK w1, w2;
  w1.begin(a1, n);
  w2.begin(a2, n);
  const double du = (ub - ua) / (double)n;

  // Vertices of column i on both arcs; the tile pair joins column i - 1 and column i.
  TILE_VERTEX col[2][2];  // [column parity][0: on arc1, 1: on arc2]
  for (long i = 0; i <= n; ++i) {
    double pa[3], pb[3], across[3], ab[3], tangent[3], normal[3];
    for (int k = 0; k < 3; ++k) {
      pa[k] = a1.c[k] + w1.cur[k];
      pb[k] = a2.c[k] + w2.cur[k];
      across[k] = pa[k] - pb[k];
      ab[k] = -across[k];
    }
    if (i == 0) {
      for (int k = 0; k < 3; ++k) tangent[k] = t0[k];
    } else {
      const ARC_WALK& tw = tangent_first ? w1 : w2;
      for (int k = 0; k < 3; ++k) tangent[k] = tw.next[k] - tw.prev[k];
    }
    vec3::cross(tangent, ab, normal);
    const double u = ua + (double)i * du;
    TILE_VERTEX* c = col[i & 1];
    set_vertex(&c[0], u, vb, pa, normal, w1.dcur, across);
    set_vertex(&c[1], u, va, pb, normal, w2.dcur, across);
    if (i > 0) {
      TILE_VERTEX* p = col[(i - 1) & 1];
      // V1 = arc1 at i - 1, V2 = arc1 at i, V3 = arc2 at i, V4 = arc2 at i - 1.
      send_tile(atom, &p[0], &c[0], &c[1]);
      send_tile(atom, &p[0], &c[1], &p[1]);
    }
    w1.advance();
    w2.advance();
  }
  return (int)n;
}

// ---- Revolved line ----

// The unit direction of the axis of revolution, normal to the axis arc's plane; false
// when the arc's axes span no plane.
bool axis_direction(const ARC& axis, double na[3]) {
  vec3::cross(axis.x, axis.y, na);
  const double len = vec3::normalize(na);
  return len > 0 && std::isfinite(len);
}

// The arc that point p traces about the axis: centred on p's foot on the axis, in the
// axis arc's plane and shape, starting at p. False when the axis arc's shape has no
// ratio (one radius zero, the other not).
bool traced_arc(const double p[3], const ARC& axis, const double na[3], ARC* out,
                double* rho_out) {
  double rel[3], foot[3], off[3];
  for (int k = 0; k < 3; ++k) rel[k] = p[k] - axis.c[k];
  const double along = vec3::dot(rel, na);
  for (int k = 0; k < 3; ++k) {
    foot[k] = axis.c[k] + along * na[k];
    off[k] = p[k] - foot[k];
  }
  double x = vec3::dot(axis.x, off), y = vec3::dot(axis.y, off);
  const double xc = vec3::dot(axis.x, rel), yc = vec3::dot(axis.y, rel);
  const double theta = xc == 0 && yc == 0 ? 0.0 : std::atan2(yc, xc);
  const double rx = std::fabs(axis.rx), ry = std::fabs(axis.ry);
  if (rx != ry && (rx == 0 || ry == 0)) return false;
  // A point on the axis stays where it is: its arc has radii 0, so the line from the
  // axis sweeps a closed disc or cone.
  double r1, r2;
  if (rx > ry) {
    y *= rx / ry;
    const double rho = std::sqrt(x * x + y * y);
    r1 = rho;
    r2 = rho * ry / rx;
  } else if (ry > rx) {
    x *= ry / rx;
    const double rho = std::sqrt(x * x + y * y);
    r1 = rho * rx / ry;
    r2 = rho;
  } else {
    r1 = r2 = std::sqrt(x * x + y * y);
  }
  *rho_out = std::max(r1, r2);
  for (int k = 0; k < 3; ++k) {
    out->c[k] = foot[k];
    out->x[k] = axis.x[k];
    out->y[k] = axis.y[k];
  }
  out->rx = r1;
  out->ry = r2;
  out->start = theta;
  out->sweep = axis.sweep;
  return true;
}

int revolve_line(PEN_ATOM* atom, double ua, double ub, double uscale, double r,
                 const double p0[3], const double p1[3], const ARC& axis) {
  if (!arc_finite(axis) || !finite3d(p0) || !finite3d(p1) || !std::isfinite(r)) return 0;
  double na[3];
  if (!axis_direction(axis, na)) return 0;
  ARC arc0, arc1;
  double rho0, rho1;
  if (!traced_arc(p0, axis, na, &arc0, &rho0) || !traced_arc(p1, axis, na, &arc1, &rho1))
    return 0;
  if (rho0 == 0 && rho1 == 0) return 0;  // a line on the axis has no area
  const double around = r * axis.sweep;
  return project_arcs(atom, 0, around, around, ua, ub, uscale, arc0, arc1);
}

// ---- Revolved arc ----

// Rotation by angle about the unit axis a (Rodrigues): the turn from one ring to the next.
void rotation(const double a[3], double angle, double m[3][3]) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  m[0][0] = c + t * a[0] * a[0];
  m[0][1] = t * a[0] * a[1] - s * a[2];
  m[0][2] = t * a[0] * a[2] + s * a[1];
  m[1][0] = t * a[1] * a[0] + s * a[2];
  m[1][1] = c + t * a[1] * a[1];
  m[1][2] = t * a[1] * a[2] - s * a[0];
  m[2][0] = t * a[2] * a[0] - s * a[1];
  m[2][1] = t * a[2] * a[1] + s * a[0];
  m[2][2] = c + t * a[2] * a[2];
}

void mat_vec(const double m[3][3], const double v[3], double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = vec3::dot(m[r], v);
}

void mat_mul(const double a[3][3], const double b[3][3], double out[3][3]) {
  double t[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = t[r][c];
}

int revolve_arc(PEN_ATOM* atom, double ua, double ub, double uscale, double r, const ARC& axis,
                const ARC& prof) {
  if (!absolute_scale(atom)) {
    ua /= uscale;
    ub /= uscale;
  }
  if (!std::isfinite(ua) || !std::isfinite(ub) || !std::isfinite(r) || !arc_finite(axis) ||
      !arc_finite(prof))
    return 0;
  double na[3];
  if (!axis_direction(axis, na)) return 0;

  double centre_off[3], foot[3], radial[3];
  for (int k = 0; k < 3; ++k) centre_off[k] = prof.c[k] - axis.c[k];
  const double along = vec3::dot(centre_off, na);
  for (int k = 0; k < 3; ++k) {
    foot[k] = axis.c[k] + along * na[k];
    radial[k] = prof.c[k] - foot[k];
  }
  const long m = segments(foot, prof.rx, prof.ry, prof.sweep);
  if (m == 0) return 0;
  const double ring_radius = vec3::length(radial) + std::max(prof.rx, prof.ry);
  const long n = segments(foot, ring_radius, ring_radius, axis.sweep);
  if (n == 0) return 0;
  // Every quad is two tiles; a grid beyond the limit is not drawn.
  if (n * m > TILE_SWEEP_LIMIT) return 0;

  // The revolution's direction: the axis arc's tangent at its start.
  double tangent[3];
  {
    const double sx = -axis.rx * std::sin(axis.start) * axis.sweep,
                 cy = axis.ry * std::cos(axis.start) * axis.sweep;
    for (int k = 0; k < 3; ++k) tangent[k] = sx * axis.x[k] + cy * axis.y[k];
  }
  // The profile is revolved from where it lies: ring 0 is the profile itself.
  ARC_WALK start_walk;
  start_walk.begin(prof, m);
  double rise[3];
  for (int k = 0; k < 3; ++k) rise[k] = start_walk.next[k] - start_walk.cur[k];
  double u0 = ua, du = (ub - ua) / (double)m;
  if (vec3::dot(rise, na) < 0) {
    u0 = ub;
    du = -du;
  }
  const double around = absolute_scale(atom) ? axis.sweep * r : 1.0;
  const double dv = around / (double)n;

  double turn[3][3], ring[3][3], next_ring[3][3];
  rotation(na, axis.sweep / (double)n, turn);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) ring[a][b] = a == b ? 1.0 : 0.0;
  const double zero[3] = {0, 0, 0};

  for (long i = 0; i < n; ++i) {
    mat_mul(turn, ring, next_ring);
    double t_i[3], t_n[3];
    mat_vec(ring, tangent, t_i);
    mat_vec(next_ring, tangent, t_n);
    const double v_i = (double)i * dv, v_n = (double)(i + 1) * dv;
    ARC_WALK w = start_walk;
    TILE_VERTEX col[2][2];  // [column parity][0: ring i, 1: ring i + 1]
    for (long j = 0; j <= m; ++j) {
      double local[3], p_i[3], p_n[3], d_i[3], d_n[3];
      for (int k = 0; k < 3; ++k) local[k] = centre_off[k] + w.cur[k];
      mat_vec(ring, local, p_i);
      mat_vec(next_ring, local, p_n);
      mat_vec(ring, w.dcur, d_i);
      mat_vec(next_ring, w.dcur, d_n);
      for (int k = 0; k < 3; ++k) {
        p_i[k] += axis.c[k];
        p_n[k] += axis.c[k];
      }
      const double u = u0 + (double)j * du;
      TILE_VERTEX* c = col[j & 1];
      set_vertex(&c[0], u, v_i, p_i, zero, d_i, t_i);
      set_vertex(&c[1], u, v_n, p_n, zero, d_n, t_n);
      if (j > 0) {
        TILE_VERTEX* p = col[(j - 1) & 1];
        // R1 = ring i at j - 1, R2 = ring i at j, R3 = ring i + 1 at j, R4 = ring i + 1
        // at j - 1.
        send_tile(atom, &p[0], &c[0], &c[1]);
        send_tile(atom, &p[0], &c[1], &p[1]);
      }
      w.advance();
    }
    std::memcpy(ring, next_ring, sizeof ring);
  }
  return (int)(n * m);
}

// ---- The plain kinds' values ----

int project_arc_values(PEN_ATOM* atom, const real arc1[13], const real arc2[13]) {
  if (!arc1 || !arc2) return 0;
  return project_arcs(atom, 0, 1, 1, 0, 1, 1, arc_from_values(arc1), arc_from_values(arc2));
}

// v runs along the line over its length; u around the axis with the axis arc's radius.
int revolve_line_values(PEN_ATOM* atom, const real seg[6], const real axis[13]) {
  if (!seg || !axis) return 0;
  double a[3], b[3], d[3];
  vec3::copy(a, seg);
  vec3::copy(b, seg + 3);
  for (int k = 0; k < 3; ++k) d[k] = a[k] - b[k];
  const double length = vec3::length(d);
  const ARC ax = arc_from_values(axis);
  return revolve_line(atom, 0, length, length, std::max(ax.rx, ax.ry), a, b, ax);
}

int revolve_arc_values(PEN_ATOM* atom, const real profile[13], const real axis[13]) {
  if (!profile || !axis) return 0;
  const ARC ax = arc_from_values(axis);
  return revolve_arc(atom, 0, 1, 1, std::max(ax.rx, ax.ry), ax, arc_from_values(profile));
}

}  // namespace

// ---- Filled ellipse ----

int tile_ellipse(int level, int colour, int32_t rgb, int32_t reserved, const real centre[3],
                 const real xaxis[3], const real yaxis[3], real rx, real ry) {
  return tile_ellipse_atom(tile_resolve_atom(level, colour, rgb, reserved), centre, xaxis,
                           yaxis, rx, ry);
}

int tile_ellipse_atom(PEN_ATOM* atom, const real centre[3], const real xaxis[3],
                      const real yaxis[3], real rx_in, real ry_in) {
  if (!centre || !xaxis || !yaxis) return 0;
  double c[3], x[3], y[3];
  vec3::copy(c, centre);
  vec3::copy(x, xaxis);
  vec3::copy(y, yaxis);
  const double rx = rx_in, ry = ry_in;
  // A zero radius leaves no area (and no relative texture scale to divide by).
  if (!finite3d(c) || !finite3d(x) || !finite3d(y) || !std::isfinite(rx) ||
      !std::isfinite(ry) || rx == 0 || ry == 0)
    return 0;
  const long n = segments(c, rx, ry, 2 * M_PI);
  if (n == 0) return 0;

  double normal[3], du[3], dv[3], uc, vc, su, sv;
  vec3::cross(x, y, normal);
  if (absolute_scale(atom)) {
    uc = rx, vc = ry, su = 1, sv = 1;
    for (int k = 0; k < 3; ++k) du[k] = x[k], dv[k] = y[k];
  } else {
    // The ellipse fills the unit square.
    uc = vc = 0.5;
    su = 0.5 / rx;
    sv = 0.5 / ry;
    for (int k = 0; k < 3; ++k) du[k] = 2 * rx * x[k], dv[k] = 2 * ry * y[k];
  }
  TILE_VERTEX hub, rim[2];
  set_vertex(&hub, uc, vc, c, normal, du, dv);
  auto rim_vertex = [&](const double off[3], TILE_VERTEX* t) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = c[k] + off[k];
    set_vertex(t, uc + vec3::dot(off, x) * su, vc + vec3::dot(off, y) * sv, p, normal, du, dv);
  };
  const double step = 2 * M_PI / (double)n, kk = 2 * std::cos(step);
  double q0[3], q1[3];
  const double cs = rx * std::cos(step), ss = ry * std::sin(step);
  for (int k = 0; k < 3; ++k) {
    q0[k] = rx * x[k];
    q1[k] = cs * x[k] + ss * y[k];
  }
  rim_vertex(q0, &rim[0]);
  for (long i = 0; i < n; ++i) {
    rim_vertex(q1, &rim[(i + 1) & 1]);
    send_tile(atom, &hub, &rim[i & 1], &rim[(i + 1) & 1]);
    for (int k = 0; k < 3; ++k) {
      const double q = kk * q1[k] - q0[k];
      q0[k] = q1[k];
      q1[k] = q;
    }
  }
  return (int)n;
}

void place_ellipse_atom(PEN_ATOM* atom, const real centre[3], const real xaxis[3],
                        const real yaxis[3], real primary, real secondary) {
  tile_ellipse_atom(atom, centre, xaxis, yaxis, primary, secondary);
}

// ---- Surfaces of projection ----

int tile_projected_arc2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real va,
                        real vb, real vscale, const pwrf_point* arc1, const pwrf_point* arc2) {
  if (!head) return 0;
  return tile_projected_arc2_atom(swept_head_atom(head), ua, ub, uscale, va, vb, vscale, arc1, arc2);
}

int tile_projected_arc2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real va, real vb,
                             real vscale, const pwrf_point* arc1, const pwrf_point* arc2) {
  if (!arc1 || !arc2) return 0;
  return project_arcs(atom, ua, ub, uscale, va, vb, vscale, arc_from_entries(arc1),
                      arc_from_entries(arc2));
}

int tile_projected_arc(int level, int colour, int32_t rgb, int32_t reserved, const real arc1[13],
                       const real arc2[13]) {
  return project_arc_values(tile_resolve_atom(level, colour, rgb, reserved), arc1, arc2);
}

void place_projected_arc_atom(PEN_ATOM* atom, const real arc1[13], const real arc2[13]) {
  project_arc_values(atom, arc1, arc2);
}

// A piece of a surface of projection between two arcs: u follows the boundary length, v
// the slant from the first arc to the second.
void place_projected_arc2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                               const pwrf_point* arc1, const pwrf_point* arc2) {
  if (!arc1 || !arc2) return;
  const ARC a = arc_from_entries(arc1), b = arc_from_entries(arc2);
  double centres[3];
  vec3::sub(centres, a.c, b.c);
  const double e = vec3::length(centres);
  const double d = ((a.rx + a.ry) - (b.rx + b.ry)) / 2;
  const double f = std::sqrt(d * d + e * e);
  project_arcs(atom, start_len, end_len, total_len, 0, f, f, b, a);
}

// ---- Surfaces of revolution ----

int tile_revolved_line2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real radius,
                        const real p0[3], const real p1[3], const pwrf_point* axis) {
  if (!head) return 0;
  return tile_revolved_line2_atom(swept_head_atom(head), ua, ub, uscale, radius, p0, p1, axis);
}

int tile_revolved_line2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real radius,
                             const real p0[3], const real p1[3], const pwrf_point* axis) {
  if (!p0 || !p1 || !axis) return 0;
  double a[3], b[3];
  vec3::copy(a, p0);
  vec3::copy(b, p1);
  return revolve_line(atom, ua, ub, uscale, radius, a, b, arc_from_entries(axis));
}

int tile_revolved_line(int level, int colour, int32_t rgb, int32_t reserved, const real seg[6],
                       const real axis[13]) {
  return revolve_line_values(tile_resolve_atom(level, colour, rgb, reserved), seg, axis);
}

void place_revolved_line_atom(PEN_ATOM* atom, const real seg[6], const real axis[13]) {
  revolve_line_values(atom, seg, axis);
}

void place_revolved_line2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                               real radius, const pwrf_point* axis, const pwrf_point* seg) {
  if (!seg) return;
  tile_revolved_line2_atom(atom, start_len, end_len, total_len, radius, seg[0], seg[1], axis);
}

int tile_revolved_arc2(const PWRF_CPLXHEAD* head, real ua, real ub, real uscale, real radius,
                       const pwrf_point* axis, const pwrf_point* profile) {
  if (!head) return 0;
  return tile_revolved_arc2_atom(swept_head_atom(head), ua, ub, uscale, radius, axis, profile);
}

int tile_revolved_arc2_atom(PEN_ATOM* atom, real ua, real ub, real uscale, real radius,
                            const pwrf_point* axis, const pwrf_point* profile) {
  if (!axis || !profile) return 0;
  return revolve_arc(atom, ua, ub, uscale, radius, arc_from_entries(axis),
                     arc_from_entries(profile));
}

int tile_revolved_arc(int level, int colour, int32_t rgb, int32_t reserved,
                      const real profile[13], const real axis[13]) {
  return revolve_arc_values(tile_resolve_atom(level, colour, rgb, reserved), profile, axis);
}

void place_revolved_arc_atom(PEN_ATOM* atom, const real arc[13], const real axis[13]) {
  revolve_arc_values(atom, arc, axis);
}

void place_revolved_arc2_atom(PEN_ATOM* atom, real start_len, real end_len, real total_len,
                              real radius, const pwrf_point* axis, const pwrf_point* arc) {
  tile_revolved_arc2_atom(atom, start_len, end_len, total_len, radius, axis, arc);
}

// ---- Revolved complex shapes ----

// A revolved solid (type 19) that does not turn all the way round is closed by its start
// and end profiles, placed as complex shapes through the reader's complex-shape slot; the
// copy of the header says the caps themselves need no caps.
void place_rev_cplx_atom(PEN_ATOM* atom, const PWRF_CPLXHEAD* head, int type, int closed,
                         const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                         const pwrf_point* axis) {
  if (head && head->closure != 0 && type == 19) {
    PWRF_CPLXHEAD cap = *head;
    cap.closure = 0;
    for (const PWRF_GEOMBUF* profile : {start, end})
      if (profile && profile->count > 0 && rd_place_complex_shape2)
        rd_place_complex_shape2(&cap, profile);
  }
  tile_revolved_complex(atom, closed, start, axis);
}

// The surface of the revolved shape through the tessellation library: the profile (the
// start buffer) as doubles, turned about the axis arc's axis by its sweep. Its strips come
// back through tile_strip_out.
void tile_revolved_complex(PEN_ATOM* atom, int value, const PWRF_GEOMBUF* profile,
                           const pwrf_point* axis, double absolute_height) {
  TILE_THREAD* t = tile_thread();
  if (!t->context || !profile || !axis || profile->count <= 0 || !profile->points ||
      !profile->codes)
    return;
  // The adapter counts entries in 16 bits; a longer profile cannot be handed over whole.
  if (profile->count > SHRT_MAX) return;
  const ARC a = arc_from_entries(axis);
  const int closed = std::fabs(a.sweep) >= 6.280043714525997;  // 0.9995 of a full turn
  const int n = profile->count;
  if (!tile_array_reserve(&t->profile, static_cast<size_t>(n) * 3)) {
    qz_printf(2, "Out of memory");
    return;
  }
  VECTOR* points = reinterpret_cast<VECTOR*>(t->profile.data);
  for (int k = 0; k < n; ++k)
    points[k] = {profile->points[k][0], profile->points[k][1], profile->points[k][2]};
  if (absolute_scale(atom))
    ViewSetTextureDimensions(t->context, 1.0, absolute_height);
  else
    ViewSetTextureDimensions(t->context, 0.0, 0.0);
  ViewSetEOSFunction(t->context, tile_strip_out, atom);
  view_revolved_complex(t->context, static_cast<short>(n), points, profile->codes,
                        {a.c[0], a.c[1], a.c[2]}, {a.x[0], a.x[1], a.x[2]},
                        {a.y[0], a.y[1], a.y[2]}, a.rx, a.ry, a.sweep, value, closed, 0);
}

// ---- B-spline surfaces ----

namespace {

// The count doubles of values into the thread's array; null when values is null or the
// array cannot grow (that data is then passed as absent).
double* bsurf_copy(TILE_ARRAY* array, const real* values, long long count) {
  if (!values || count <= 0 || !tile_array_reserve(array, static_cast<size_t>(count)))
    return nullptr;
  for (long long k = 0; k < count; ++k) array->data[k] = values[k];
  return array->data;
}

}  // namespace

void place_bsurf_atom(PEN_ATOM* atom, int uorder, int vorder, int upoles, int vrows,
                      const pwrf_point* poles, const real* uknots, const real* vknots,
                      const real* weights, int nbound, const real* bound, int uclosed,
                      int vclosed, int solid) {
  TILE_THREAD* t = tile_thread();
  if (!t->context) return;
  // The adapter takes orders and pole counts in 16 bits: larger ones cannot be handed over
  // without changing the surface.
  const auto fits = [](int v) { return v >= SHRT_MIN && v <= SHRT_MAX; };
  if (!fits(uorder) || !fits(vorder) || !fits(upoles) || !fits(vrows)) return;
  const long long numPoles = upoles > 0 && vrows > 0 ? static_cast<long long>(upoles) * vrows : 0;
  // Interior knots per direction: poles - 1 when closed, poles - order when open.
  const long long uk = upoles - (uclosed ? 1 : uorder);
  const long long vk = vrows - (vclosed ? 1 : vorder);

  VECTOR* p = nullptr;
  if (poles && numPoles > 0 && tile_array_reserve(&t->poles, static_cast<size_t>(numPoles) * 3)) {
    p = reinterpret_cast<VECTOR*>(t->poles.data);
    for (long long k = 0; k < numPoles; ++k) p[k] = {poles[k][0], poles[k][1], poles[k][2]};
  }
  double* ku = bsurf_copy(&t->uknots, uknots, uk);
  double* kv = bsurf_copy(&t->vknots, vknots, vk);
  double* w = bsurf_copy(&t->weights, weights, numPoles);
  VECTOR2D* b = nullptr;
  if (bound && nbound > 0 &&
      tile_array_reserve(&t->boundary, static_cast<size_t>(nbound) * 2)) {
    b = reinterpret_cast<VECTOR2D*>(t->boundary.data);
    for (int k = 0; k < nbound; ++k) b[k] = {bound[2 * k], bound[2 * k + 1]};
  }

  if (absolute_scale(atom))
    ViewSetTextureDimensions(t->context, 1.0, -1.0);
  else
    ViewSetTextureDimensions(t->context, 0.0, 0.0);
  ViewSetEOSFunction(t->context, tile_strip_out, atom);
  view_bsurf(t->context, static_cast<short>(uorder), static_cast<short>(vorder), ku, kv,
             static_cast<short>(upoles), static_cast<short>(vrows), p, w, b ? nbound : 0, b,
             static_cast<short>(uclosed != 0), static_cast<short>(vclosed != 0),
             static_cast<short>(solid != 0));
}
