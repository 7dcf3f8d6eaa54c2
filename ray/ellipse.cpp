// The ellipse class: discs, rings and sectors in their own normalised coordinates, their
// texture coordinates (box mapping for full discs, polar otherwise), box and cell test.
// Ellipses are made on the reading thread and only read afterwards.
#include "ray/ellipse.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "pen/pen.h"
#include "ray/flat.h"
#include "ray/grid.h"
#include "ray/overlap.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {


// Builds flat elliptical discs, rings and sectors, and supplies the methods through which the ray
// tracer hits, shades, bounds and bins them. make_ellipse stores the axes already divided by the
// semi-axes, so normalised() turns a world point into coordinates whose rim has radius 1; hits,
// the hole test and texture coordinates all work there. Sector tests and cell tests use the plane
// frame in design units instead, with unit_axes restoring the unit vectors. The plane meeting, hit
// record, facing normal and box widening come from the flat helpers. ellipse_register ties the
// methods to the class id.
ellipse* as_ellipse(mos_object* object) { return static_cast<ellipse*>(object); }

// Normalised coordinates of a world point: the rim is the unit circle.
void normalised(const ellipse* e, const double p[3], double* x, double* y) {
  double d[3];
  vec3::sub(d, p, e->org);
  *x = vec3::dot(d, e->ax);
  *y = vec3::dot(d, e->ay);
}

// The unit axes of the plane.
void unit_axes(const ellipse* e, double ux[3], double uy[3]) {
  // ax has length 1/rx, so multiplying by rx brings back the unit vector; with rx = 4 the stored
  // length is 0.25.
  vec3::scale(ux, e->ax, e->rx);
  vec3::scale(uy, e->ay, e->ry);
}

// Chooses the texture mapping: box for a full disc, polar for a ring or sector. ellipse_get_uv and
// ellipse_texture_map must both ask here, or u, v and their tangents would disagree.
bool full_disc(const ellipse* e) { return !(e->flags & ELLIPSE_SECTOR) && e->hole <= 0; }

// Does the rim of radii (rx, ry) cross one of the cell's faces inside the sector?
bool ellipse_rim_meets_cell(const ellipse* e, double rx, double ry, const double lo[3],
                    const double hi[3]) {
  double ux[3], uy[3];
  unit_axes(e, ux, uy);
  // Faces 0 to 2 lie in the planes through lo, 3 to 5 in those through hi. Each plane is carried
  // into the ellipse's frame as a point p and a normal n, which is the world axis seen from that
  // frame.
  for (int face = 0; face < 6; ++face) {
    const int axis = face % 3;
    const double* corner = face < 3 ? lo : hi;
    double rel[3];
    vec3::sub(rel, corner, e->org);
    const double p[3] = {vec3::dot(rel, ux), vec3::dot(rel, uy), vec3::dot(rel, e->az)};
    const double n[3] = {ux[axis], uy[axis], e->az[axis]};
    double q[2][3];
    if (intersect_plane_ellipse(rx, ry, p, n, q[0], q[1]) != 2) continue;
    for (const double* point : q) {
      if (!ellipse_in_sector(e, point[0], point[1])) continue;
      bool within = true;
      for (int k = 0; k < 3 && within; ++k) {
        // The point already lies in this face's plane, so only the other two coordinates are
        // compared; testing this one could reject it through rounding.
        if (k == axis) continue;
        const double w = e->org[k] + point[0] * ux[k] + point[1] * uy[k];
        within = w >= lo[k] && w <= hi[k];
      }
      if (within) return true;
    }
  }
  return false;
}

// Does the sector's straight edge through the plane point (x, y) meet the cell?
bool sector_edge_meets_cell(const ellipse* e, double x, double y, const double lo[3],
                            const double hi[3]) {
  double ux[3], uy[3], d[3];
  unit_axes(e, ux, uy);
  // The edge runs from the centre to (x, y), but only its part outside the hole is clipped: length
  // 4 with hole 0.5 gives t from 2 to 4.
  for (int k = 0; k < 3; ++k) d[k] = x * ux[k] + y * uy[k];
  const double length = vec3::length(d);
  if (length != 0) vec3::scale(d, d, 1 / length);
  double t0 = e->hole * length, t1 = length;
  return clip_segment_to_box(lo, hi, e->org, d, &t0, &t1);
}

}  // namespace

// ---- Construction ----

ellipse* make_ellipse(int level, int colour, int32_t rgb, int32_t rgb2, const double centre[3],
                      const double x_axis[3], const double y_axis[3], double rx, double ry,
                      double hole, double start, double sweep) {
  int32_t flags = 0;
  // Keeps the stored hole ratio at most 1 by making the larger ellipse the rim. Semi-axis 3 with
  // hole 2 becomes rim 6 with hole 0.5, whose inner edge is again 3. The flag stays, since the
  // texture's radial direction depends on it.
  if (hole > 1) {
    flags = ELLIPSE_HOLE_INVERTED;
    rx *= hole;
    ry *= hole;
    hole = 1 / hole;
  }
  // Must come before the divisions by rx and ry below, and before the allocation, so nothing has
  // to be freed here.
  if (rx == 0 || ry == 0) return nullptr;
  auto* e = static_cast<ellipse*>(check_malloc("Ellipse object", sizeof(ellipse)));
  e->class_id = MOS_CLASS_ELLIPSE;
  e->material = nullptr;
  pen_table_lookup(level, colour, rgb, rgb2, &e->material);
  vec3::cross(x_axis, y_axis, e->az);
  e->flags = flags;
  vec3::copy(e->org, centre);
  for (int k = 0; k < 3; ++k) {
    e->ax[k] = x_axis[k] / rx;
    e->ay[k] = y_axis[k] / ry;
  }
  e->rx = rx;
  e->ry = ry;
  e->hole = hole;
  e->xa = e->ya = e->xb = e->yb = 0;
  if (sweep < RAY_TWO_PI) {
    e->flags |= ELLIPSE_SECTOR;
    if (sweep > std::numbers::pi) e->flags |= ELLIPSE_WIDE_SECTOR;
    // start is the ellipse's parameter angle, not the geometric one: rx = 2, ry = 1 and start =
    // pi/4 give (1.41, 0.71). This matches the atan2 of normalised coordinates in ellipse_get_uv.
    e->xa = rx * std::cos(start);
    e->ya = ry * std::sin(start);
    e->xb = rx * std::cos(start + sweep);
    e->yb = ry * std::sin(start + sweep);
  }
  e->start = start;
  e->sweep = sweep;
  return mos_give_to_scene(e) ? e : nullptr;
}

void place_ellipse(PWRF_HEAD, const real* centre, const real* xaxis, const real* yaxis,
                   real primary, real secondary, int, PWRF_TAIL) {
  (void)link, (void)ref, (void)symb;
  if (!centre || !xaxis || !yaxis) return;
  // The sweep equals RAY_TWO_PI exactly, so the sector flag stays clear and the result is a full
  // disc.
  make_ellipse(level, color, rgb, rgb2, centre, xaxis, yaxis, primary, secondary, 0.0, 0.0,
               RAY_TWO_PI);
}

int ellipse_in_sector(const ellipse* e, double x, double y) {
  if (!(e->flags & ELLIPSE_SECTOR)) return 1;
  const double s_cross_p = e->xa * y - e->ya * x;
  const double p_cross_e = x * e->yb - y * e->xb;
  // A sector wider than pi is the union of the two half-planes, a narrower one their intersection.
  // For 0 to 270 degrees on a unit circle, (-1, -1) gives -1 and 1 and is inside, while (1, -1)
  // gives -1 and -1 and is outside.
  if (e->flags & ELLIPSE_WIDE_SECTOR) return s_cross_p >= 0 || p_cross_e >= 0;
  if (s_cross_p < 0) return 0;
  return p_cross_e >= 0;
}

// ---- Methods ----

void ellipse_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                       const double direction[3], mos_object** hit_object, mos_hit* hit) {
  const ellipse* el = as_ellipse(self);
  double t, h[3], x, y;
  if (!flat_plane_hit(el->org, el->az, true, *t_min, *t_best, origin, direction, &t, h)) return;
  normalised(el, h, &x, &y);
  const double rho2 = x * x + y * y;
  if (rho2 > 1 || el->hole * el->hole > rho2) return;  // rim and hole edge belong to it
  // The sector test wants design units, hence the multiplication by the semi-axes. t_best and the
  // hit record change only once every test has passed.
  if (ellipse_in_sector(el, x * el->rx, y * el->ry)) flat_record_hit(self, t, t_best, hit_object, hit);
}

void ellipse_normal(mos_object* self, double normal[3], double normal2[3], const double*,
                    const double* direction, mos_hit*) {
  flat_facing_normal(as_ellipse(self)->az, direction, false, normal, normal2);
}

void ellipse_get_uv(mos_object* self, mos_hit, const double point[3], double* u, double* v,
                    int* flag) {
  const ellipse* e = as_ellipse(self);
  const int symb = flat_symbology_flags(self);
  double x, y;
  normalised(e, point, &x, &y);
  *flag = 1;
  if (full_disc(e)) {
    if (symb & SYMB_ABSOLUTE_SCALE) {
      *u = (x + 1) * e->rx;
      *v = (y + 1) * e->ry;
    } else {
      *u = (x + 1) / 2;
      *v = (y + 1) / 2;
    }
    return;
  }
  double r = std::sqrt(x * x + y * y);
  double theta = std::atan2(y, x);
  // atan2 answers in (-pi, pi], so an angle below the start gains one turn: with start at 170
  // degrees, a point at -170 becomes 190, which is 20 degrees into the sector.
  if (theta < e->start) theta += RAY_TWO_PI;
  // r is measured from the centre, not from the hole, so a ring with hole 0.5 covers u from 0.5 to
  // 1, or from 0.5 down to 0 when reversed here.
  if ((symb & SYMB_FILE_FORM) && !(e->flags & ELLIPSE_HOLE_INVERTED)) r = 1 - r;
  if (symb & SYMB_ABSOLUTE_SCALE) {
    *u = 2 * e->rx * r;
    *v = (e->rx + e->ry) * theta * std::numbers::pi / 4;
  } else {
    *u = r;
    *v = theta / e->sweep;
  }
}

void ellipse_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                         double* v, double pu[3], double pv[3], double ng[3]) {
  const ellipse* e = as_ellipse(self);
  int flag = 0;
  ellipse_get_uv(self, *hit, point, u, v, &flag);
  // ng is the stored plane normal, not turned toward the ray as ellipse_normal does.
  vec3::copy(ng, e->az);
  double ux[3], uy[3];
  unit_axes(e, ux, uy);
  if (full_disc(e)) {
    vec3::scale(pu, ux, 2 * e->rx);
    vec3::scale(pv, uy, 2 * e->ry);
    return;
  }
  // Polar mapping: the derivatives of the position by the radius and by the angle, then
  // by u and v through their scales.
  const int symb = flat_symbology_flags(self);
  double x, y;
  normalised(e, point, &x, &y);
  const double r = std::sqrt(x * x + y * y);
  double by_r[3], by_theta[3];
  for (int k = 0; k < 3; ++k) {
    // At the centre the radial direction is not defined: take the x axis.
    by_r[k] = r > 0 ? (x * e->rx * ux[k] + y * e->ry * uy[k]) / r : e->rx * ux[k];
    // With rx = 2 and ry = 1, the rim point x = 1, y = 0 gives by_r = 2 ux and by_theta = uy.
    by_theta[k] = x * e->ry * uy[k] - y * e->rx * ux[k];
  }
  // dr/du and dtheta/dv of the mapping in use.
  double dr_du = 1, dtheta_dv = e->sweep;
  // Both scales here are the inverses of those in ellipse_get_uv, including the sign of the
  // reversed radius; change the two functions together.
  if ((symb & SYMB_FILE_FORM) && !(e->flags & ELLIPSE_HOLE_INVERTED)) dr_du = -1;
  if (symb & SYMB_ABSOLUTE_SCALE) {
    dr_du /= 2 * e->rx;
    dtheta_dv = 4 / ((e->rx + e->ry) * std::numbers::pi);
  }
  vec3::scale(pu, by_r, dr_du);
  vec3::scale(pv, by_theta, dtheta_dv);
}

void ellipse_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const ellipse* e = as_ellipse(self);
  double ux[3], uy[3], a_lo[3], a_hi[3];
  unit_axes(e, ux, uy);
  arc_range_3d(e->org, ux, uy, e->rx, e->ry, e->start, e->sweep, a_lo, a_hi);
  flat_widen(lo, hi, a_lo, a_hi);
  // Without a hole the centre is a corner of the sector and may lie outside the box of its arc, so
  // it is added. With a hole, the inner arc takes its place.
  if (e->hole <= 0) {
    flat_widen(lo, hi, e->org, e->org);
  } else {
    arc_range_3d(e->org, ux, uy, e->hole * e->rx, e->hole * e->ry, e->start, e->sweep, a_lo,
                 a_hi);
    flat_widen(lo, hi, a_lo, a_hi);
  }
}

// The edge probe goes first and often settles the cell. When it is undecided *overlaps is already
// 0, so the boundary tests below, on rim, hole edge and straight sector edges, only need to raise
// it to 1. A hole with a semi-axis of 0.001 or less is not tested.
void ellipse_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  if (flat_probe_decides(self, lo, hi, 1.0, overlaps)) return;
  const ellipse* e = as_ellipse(self);
  const double hx = e->hole * e->rx, hy = e->hole * e->ry;
  if (ellipse_rim_meets_cell(e, e->rx, e->ry, lo, hi) ||
      (hx > 0.001 && hy > 0.001 && ellipse_rim_meets_cell(e, hx, hy, lo, hi)) ||
      ((e->flags & ELLIPSE_SECTOR) && (sector_edge_meets_cell(e, e->xa, e->ya, lo, hi) ||
                                       sector_edge_meets_cell(e, e->xb, e->yb, lo, hi))))
    *overlaps = 1;
}

void ellipse_diag(mos_object* self) {
  const ellipse* e = as_ellipse(self);
  std::printf("ellipse %d\n", (int)(intptr_t)self);
  std::printf(" flags : 0x%x\n", (unsigned)e->flags);
  std::printf(" org : %e %e %e\n", e->org[0], e->org[1], e->org[2]);
  // ax and ay print as stored, divided by the semi-axes, so they are not unit vectors.
  std::printf(" ax : %e %e %e\n", e->ax[0], e->ax[1], e->ax[2]);
  std::printf(" ay : %e %e %e\n", e->ay[0], e->ay[1], e->ay[2]);
  std::printf(" az : %e %e %e\n", e->az[0], e->az[1], e->az[2]);
  std::printf(" rx : %e   ry : %e\n", e->rx, e->ry);
  std::printf(" hole : %e\n", e->hole);
  std::printf(" xa ya : %e %e\n", e->xa, e->ya);
  std::printf(" xb yb : %e %e\n", e->xb, e->yb);
  std::printf(" start sweep : %e %e\n", e->start, e->sweep);
}

void ellipse_register(int count) {
  mos_register(MOS_INTERSECT, MOS_CLASS_ELLIPSE, count, &ellipse_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_ELLIPSE, count, &ellipse_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_ELLIPSE, count, &ellipse_normal);
  mos_register(MOS_BIN, MOS_CLASS_ELLIPSE, count, &ellipse_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_ELLIPSE, count, &ellipse_get_uv);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_ELLIPSE, count, &ellipse_texture_map);
  mos_register(MOS_DIAG, MOS_CLASS_ELLIPSE, count, &ellipse_diag);
}
