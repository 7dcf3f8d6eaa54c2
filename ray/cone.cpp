// The cone class: construction from revolved lines and projected arcs, the ray-quadric
// intersection in a space scaled by the height, normals, texture coordinates, the box and
// the cell test. Cones are made on the reading thread and only read afterwards.
#include "ray/cone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "ray/ellipse.h"
#include "ray/options.h"
#include "ray/overlap.h"
#include "ray/placement.h"
#include "rdpwrf/rdpwrf.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {

// A sweep of exactly zero stands for a full surface.
constexpr double kZeroSweepTurn = 6.5973445725385655;
// Revolved pieces whose ends are closer than this along the axis are flat (scene units).
constexpr double kFlatHeight = 1.0;
// Smallest end radius of a revolved piece (scene units).
constexpr double kRadiusFloor = 0.1;
// Pen atom flags: texture in scene units, newer texture convention.
constexpr int kAtomSceneUnits = 0x80;
constexpr int kAtomNewTexture = 0x100;

// The cast checks nothing at run time, so the object must be a cone. The methods get that from
// cone_register, which enters them under MOS_CLASS_CONE.
cone_object* as_cone(mos_object* o) { return static_cast<cone_object*>(o); }

// A cone without a material counts as having no flags: its texture runs in fractions and follows
// the older convention.
int atom_flags(const cone_object* c) { return c->material ? c->material->symbology.flags : 0; }

// Local coordinates of a scene point.
void to_local(const cone_object* c, const double p[3], double out[3]) {
  // The axes must be orthonormal for these dot products to give coordinates. Nothing is scaled:
  // local z is 0 at the base and equals the height at the top.
  double d[3];
  vec3::sub(d, p, c->origin);
  vec3::set(out, vec3::dot(c->x_axis, d), vec3::dot(c->y_axis, d), vec3::dot(c->z_axis, d));
}

// A local vector turned to the scene.
void to_scene(const cone_object* c, const double v[3], double out[3]) {
  // The origin is not added, so this suits directions and offsets; rim_meets_cell adds the rim's
  // centre itself.
  for (int k = 0; k < 3; ++k)
    out[k] = v[0] * c->x_axis[k] + v[1] * c->y_axis[k] + v[2] * c->z_axis[k];
}

// Angle of a local point around the axis, relative to the sector's start.
double local_angle(const cone_object* c, const double p[3]) {
  // Dividing by the radii gives the ellipse parameter, not the geometric angle. With radii 2 and 1
  // the point (1.414, 0.707) gives pi/4, although it is seen about 26.6 degrees from the x axis.
  double theta = std::atan2(p[1] / c->radius_y, p[0] / c->radius_x);
  if (theta < 0) theta += RAY_TWO_PI;
  // The angle is counted from the sector's start, across the zero direction if need be. With start
  // 3 pi/2, a point at pi/4 becomes 9 pi/4 and then 3 pi/4. One added turn is enough for a start
  // in [0, 2 pi).
  if (c->flags & CONE_SECTOR) {
    if (theta < c->start_angle) theta += RAY_TWO_PI;
    theta -= c->start_angle;
  }
  return theta;
}

PEN_ATOM* atom_of(const PWRF_CPLXHEAD* head) {
  PEN_ATOM* atom = nullptr;
  return pen_table_lookup(head->level, head->color, head->rgb, head->rgb2, &atom);
}

// Sweep made positive, start moved by it, start reduced to [0, 2 pi) and the frame turned
// by quarter turns until the start lies in [0, pi/2). The ellipse traced is unchanged.
void arc_normalize_quadrant(pwrf_point rec[5]) {
  // These are references into the record, so the caller's array changes in place;
  // cone_place_projected_arc2 therefore passes copies.
  double& start = rec[4][0];
  double& sweep = rec[4][1];
  if (sweep < 0) {
    start += sweep;
    sweep = -sweep;
  }
  // Truncation keeps the sign, so the remainder of a negative start is still negative and needs
  // the turn added on the next line.
  start -= RAY_TWO_PI * std::trunc(start / RAY_TWO_PI);
  if (start < 0) start += RAY_TWO_PI;
  const int quarter = int(std::trunc(start * 2 / M_PI));
  // The old axes are saved first because the new x axis is written before the new y axis is
  // derived from the old x.
  double x[3], y[3];
  vec3::copy(x, rec[1]);
  vec3::copy(y, rec[2]);
  // Substituting start + pi/2 into rx cos x + ry sin y turns it into ry cos y + rx sin (-x). The
  // radii must therefore be swapped along with the axes, or the ellipse would change shape. The
  // third quarter works the same way, while a half turn only negates both axes.
  if (quarter == 1) {
    for (int k = 0; k < 3; ++k) rec[1][k] = y[k], rec[2][k] = -x[k];
    std::swap(rec[3][0], rec[3][1]);
    start -= M_PI / 2;
  } else if (quarter == 2) {
    for (int k = 0; k < 3; ++k) rec[1][k] = -x[k], rec[2][k] = -y[k];
    start -= M_PI;
  } else if (quarter == 3) {
    for (int k = 0; k < 3; ++k) rec[1][k] = -y[k], rec[2][k] = x[k];
    std::swap(rec[3][0], rec[3][1]);
    start -= 3 * M_PI / 2;
  }
}

double view_tolerance(const double p[3]) { return tile_view_tolerance(p[0], p[1], p[2]); }

}  // namespace

// ---- Construction ----

void cone_create(double tex_angle_0, double tex_angle_1, double tex_axis_0, double tex_axis_1,
                 const PWRF_CPLXHEAD*, PEN_ATOM* atom, const double origin[3], const double x[3],
                 const double y[3], const double z[3], double height, double ra, double rb,
                 double scale, double start, double sweep, int32_t flags) {
  // The height and both radii must be nonzero, as they are divisors here and in the methods. The
  // callers see to that: they send flat, radius-less or coincident input elsewhere before coming
  // here.
  auto* c = static_cast<cone_object*>(check_malloc("Cone object", sizeof(cone_object)));
  c->class_id = MOS_CLASS_CONE;
  c->material = atom;
  c->flags = flags;
  c->tex_angle_0 = float(tex_angle_0);
  c->tex_angle_1 = float(tex_angle_1);
  c->tex_axis_0 = float(tex_axis_0);
  c->tex_axis_1 = float(tex_axis_1);
  vec3::copy(c->origin, origin);
  vec3::copy(c->x_axis, x);
  vec3::copy(c->y_axis, y);
  vec3::copy(c->z_axis, z);
  if (sweep < 0) {
    start += sweep;
    sweep = -sweep;
  }
  // The substitute is larger than 2 pi, so the full-turn branch below takes it and resets the
  // sweep to exactly 2 pi.
  if (sweep == 0) sweep = kZeroSweepTurn;
  vec3::set(c->chord_point, 0.0, 0.0, 0.0);
  vec3::set(c->chord_normal, 0.0, 0.0, 0.0);
  if (sweep >= RAY_TWO_PI) {
    c->flags &= ~CONE_SECTOR;
    start = 0;
    sweep = RAY_TWO_PI;
  } else {
    c->flags |= CONE_SECTOR;
    // The normal is the cross product of the base chord (dx, dy, 0) and the generator at the
    // start, times the height. Its plane thus holds both end generators, and the normal points to
    // the side of the arc. For unit radii, start 0 and sweep pi/2, dx = -1 and dy = 1 give the
    // direction (1, 1), towards the quarter arc.
    const double c0 = ra * std::cos(start), s0 = rb * std::sin(start);
    const double dx = ra * std::cos(start + sweep) - c0;
    const double dy = rb * std::sin(start + sweep) - s0;
    vec3::set(c->chord_normal, height * dy, -height * dx, (scale - 1) * (s0 * dx - c0 * dy));
    // The point is divided by the height because cone_intersect works in a space where the cone is
    // one unit high.
    vec3::set(c->chord_point, c0 / height, s0 / height, 0.0);
    // If the two ends of the arc coincide, there is no chord plane to normalize, and clearing the
    // flag keeps cone_intersect from clipping against one.
    if (vec3::length(c->chord_normal) == 0)
      c->flags &= ~CONE_SECTOR;
    else
      vec3::normalize(c->chord_normal);
  }
  c->start_angle = start;
  c->sweep_angle = sweep;
  c->height = height;
  c->radius_x = ra;
  c->radius_y = rb;
  c->top_scale = scale;
  // In the space scaled by the height the surface is y^2 + k x^2 = c0 + c1 z + c2 z^2, the right
  // side being (rb / height)^2 (1 + (scale - 1) z)^2 expanded. With rb 2, height 4 and scale 0.5
  // the terms are 0.25, -0.25 and 0.0625; at z = 1 they add up to 0.0625, the square of the top's
  // 1/4.
  c->quad_c0 = rb * rb / (height * height);
  c->quad_c1 = (scale - 1) * c->quad_c0 * 2;
  c->quad_c2 = ((scale - 2) * scale + 1) * c->quad_c0;
  c->quad_k = rb * rb / (ra * ra);
  // The hand-over comes last, when the fields the methods read are filled in.
  mos_give_to_scene(c);
}

void cone_from_revolved_line(double u0, double u1, double total_len, double radius,
                             const PWRF_CPLXHEAD* head, const double p0_in[3],
                             const double p1_in[3], const double centre[3], const double x[3],
                             const double y[3], double a, double b, double start,
                             double sweep) {
  // Copies are needed because the ends may be swapped so that the base comes first along z = x
  // cross y. The height h then becomes nonnegative.
  double p0[3], p1[3], z[3], d[3];
  vec3::copy(p0, p0_in);
  vec3::copy(p1, p1_in);
  vec3::cross(x, y, z);
  vec3::sub(d, p1, p0);
  double h = vec3::dot(d, z);
  // From here u0 belongs to the top end, u1 to the base end, and p0 is the base.
  if (h >= 0) {
    std::swap(u0, u1);
  } else {
    std::swap(p0, p1);
    h = -h;
  }
  double base[3], o[3];
  // o is the foot of the base end on the axis and becomes the cone's origin. Both ends are then
  // measured from it in the frame's x and y.
  vec3::sub(d, p0, centre);
  vec3::scale(o, z, vec3::dot(d, z));
  vec3::add(o, centre, o);
  vec3::sub(d, p1, o);
  const double a1 = vec3::dot(x, d), b1 = vec3::dot(y, d);
  const double r1_plain = std::sqrt(a1 * a1 + b1 * b1);
  vec3::sub(base, p0, o);
  double a0 = vec3::dot(x, base), b0 = vec3::dot(y, base);
  const double z0 = vec3::dot(z, base);
  const double r0_plain = std::sqrt(a0 * a0 + b0 * b0 + z0 * z0);

  // The line must lie in a plane through the axis: the end nearer the axis, less its
  // projection on the other end's radial direction, must vanish within the tolerance.
  double residual[3], tolerance;
  {
    const double near_end[3] = {a0, b0, z0}, far_end[3] = {a1, b1, 0};
    const bool base_nearer = r0_plain <= r1_plain;
    const double* n = base_nearer ? near_end : far_end;
    const double* f = base_nearer ? far_end : near_end;
    const double ff = vec3::dot(f, f);
    // If both ends lie on the axis, the far end has no direction and k is 0. Example: a near end
    // (3, 4) and a far end (6, 8) give k = 50/100 and a residual of zero, while (3, 4) against
    // (10, 0) leaves (0, 4), a line that misses the axis plane by 4.
    const double k = ff > 0 ? vec3::dot(n, f) / ff : 0.0;
    for (int i = 0; i < 3; ++i) residual[i] = n[i] - k * f[i];
    tolerance = view_tolerance(base_nearer ? p0 : p1);
  }
  // A revolution without radii (bad input) has no elliptic cross-section: tiles instead.
  if (vec3::dot(residual, residual) > tolerance * tolerance || !(a > 0 && b > 0)) {
    pwrf_point axis[5];
    vec3::copy(axis[0], o);
    vec3::copy(axis[1], x);
    vec3::copy(axis[2], y);
    vec3::set<real>(axis[3], a, b, 0);
    vec3::set<real>(axis[4], start, sweep, 0);
    tile_revolved_line2(head, u0, u1, total_len, radius, p0, p1, axis);
    return;
  }

  double r0 = r0_plain, r1 = r1_plain;
  // Radii below the floor are raised so that the cone's radii and scale stay above zero; a piece
  // with both ends below it produces nothing. A raised base end borrows the top's radial
  // direction, since its own may be undefined on the axis: a top at (3, 4) puts the base at (0.06,
  // 0.08).
  if (r0 >= kRadiusFloor && r1 < kRadiusFloor) r1 = kRadiusFloor;
  if (r0 < kRadiusFloor) {
    if (r1 < kRadiusFloor) return;
    r0 = kRadiusFloor;
    a0 = a1 * kRadiusFloor / r1;
    b0 = b1 * kRadiusFloor / r1;
  }
  // rho enlarges the ellipse with semi-axes a and b until it passes through the base end. For a =
  // 2, b = 1 and a base end at (4, 0), rho is 2 and the radii are 4 and 2. One scale serves both
  // axes because the two ends lie on the same radial line.
  const double rho = std::sqrt((a0 / a) * (a0 / a) + (b0 / b) * (b0 / b));
  const double ra = a * rho, rb = b * rho, scale = r1 / r0;
  if (sweep < 0) {
    start += sweep;
    sweep = -sweep;
  }
  // Such a piece is made a flat shape from the same radii and scale; cone_create, which divides by
  // the height, is not reached with a height below the limit.
  if (h < kFlatHeight) {
    make_ellipse(head->level, head->color, head->rgb, head->rgb2, o, x, y, ra, rb, scale, start,
                 sweep);
    return;
  }
  PEN_ATOM* atom = atom_of(head);
  double tex_angle_1 = 1;
  // In scene units the axial values stay lengths and the angle runs over the arc length sweep *
  // radius. Otherwise both are fractions, which needs a nonzero total_len.
  if (atom && (atom->symbology.flags & kAtomSceneUnits)) {
    tex_angle_1 = sweep * radius;
  } else {
    u0 /= total_len;
    u1 /= total_len;
  }
  cone_create(0, tex_angle_1, u0, u1, head, atom, o, x, y, z, h, ra, rb, scale, start, sweep,
              CONE_REVOLVED);
}

void cone_place_revolved_line2(const PWRF_CPLXHEAD* head, real u0, real u1, real total_len,
                               real radius, const pwrf_point* axis, const pwrf_point* seg) {
  if (!head || !axis || !seg) return;
  const double start = axis[4][0], sweep = axis[4][1];
  double x[3], y[3], u[3], d0v[3], d1v[3];
  vec3::copy(x, axis[1]);
  vec3::copy(y, axis[2]);
  // u is the direction in which the sweep starts. The signs of d0 and d1 tell on which side of the
  // axis, seen along u, each end of the segment lies.
  if (start == 0) {
    vec3::copy(u, x);
  } else {
    for (int k = 0; k < 3; ++k) u[k] = std::cos(start) * x[k] + std::sin(start) * y[k];
  }
  vec3::sub(d0v, seg[0], axis[0]);
  vec3::sub(d1v, seg[1], axis[0]);
  const double d0 = vec3::dot(d0v, u), d1 = vec3::dot(d1v, u);
  const double a = axis[3][0], b = axis[3][1];
  double nx[3], ny[3];
  vec3::scale(nx, x, -1.0);
  vec3::scale(ny, y, -1.0);
  // cone_from_revolved_line works with radii, which have no sign, so a segment on the negative
  // side is placed with the frame turned by half a turn. Negating both axes leaves their cross
  // product, and so the axis direction, unchanged.
  if (d0 < 0 && d1 <= 0) {
    cone_from_revolved_line(u0, u1, total_len, radius, head, seg[0], seg[1], axis[0], nx, ny, a,
                            b, start, sweep);
  } else if ((d0 < 0 && 0 < d1) || (d0 >= 0 && 0 > d1)) {
    // A segment that crosses the axis would narrow to a point and widen again, which one cone
    // cannot describe, so it is split at the crossing. With d0 = 3 and d1 = -1, t is 0.75, and the
    // texture parameter is split at the same fraction.
    const double t = d0 / (d0 - d1);
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = seg[0][k] + t * (seg[1][k] - seg[0][k]);
    const double uq = u0 + t * (u1 - u0);
    // The part on the positive side first, with the record as it is.
    const bool first_positive = d0 >= 0;
    cone_from_revolved_line(first_positive ? u0 : uq, first_positive ? uq : u1, total_len,
                            radius, head, first_positive ? seg[0] : q,
                            first_positive ? q : seg[1], axis[0], x, y, a, b, start, sweep);
    cone_from_revolved_line(first_positive ? uq : u0, first_positive ? u1 : uq, total_len,
                            radius, head, first_positive ? q : seg[0],
                            first_positive ? seg[1] : q, axis[0], nx, ny, a, b, start, sweep);
  } else {
    cone_from_revolved_line(u0, u1, total_len, radius, head, seg[0], seg[1], axis[0], x, y, a,
                            b, start, sweep);
  }
}

void cone_place_projected_arc2(const PWRF_CPLXHEAD* head, real u0, real u1, real total_len,
                               const pwrf_point* arc1_in, const pwrf_point* arc2_in) {
  if (!head || !arc1_in || !arc2_in) return;
  pwrf_point arc1[5], arc2[5];
  for (int i = 0; i < 5; ++i) {
    vec3::copy(arc1[i], arc1_in[i]);
    vec3::copy(arc2[i], arc2_in[i]);
  }
  // Normalizing makes the records comparable axis by axis: the same ellipse may come with axes a
  // quarter turn apart, and the test on xx and yy below would then reject it.
  arc_normalize_quadrant(arc1);
  arc_normalize_quadrant(arc2);
  double d[3];
  vec3::sub(d, arc2[0], arc1[0]);
  const double h = vec3::length(d);
  // The lambda captures u0 and u1 by reference, so its calls must stay ahead of the division by
  // total_len further down.
  auto tile_it = [&] { tile_projected_arc2(head, u0, u1, total_len, 0, h, h, arc1, arc2); };
  if (h == 0) return tile_it();
  const double a1 = arc1[3][0], b1 = arc1[3][1], a2 = arc2[3][0], b2 = arc2[3][1];
  // The smaller of the two view tolerances is used, so the stricter end decides.
  const double t = std::min(view_tolerance(arc1[0]), view_tolerance(arc2[0]));
  const double xx = vec3::dot(arc1[1], arc2[1]), yy = vec3::dot(arc1[2], arc2[2]);
  const double amax = std::max(a1, a2), bmax = std::max(b1, b2);
  // 1 - xx * xx is the squared sine of the angle between the x axes; times the squared radius it
  // is the squared deviation at the rim. At radius 50 an angle of 0.01 gives a deviation of about
  // 0.5. One matching pair of axes is enough.
  const bool parallel =
      (1 - xx * xx) * amax * amax < t * t || (1 - yy * yy) * bmax * bmax < t * t;
  // Arcs without radii (bad input) give no cone either.
  if (!parallel || !(a1 > 0 && b1 > 0 && a2 > 0 && b2 > 0)) return tile_it();
  double n[3], w[3];
  vec3::cross(arc1[1], arc1[2], n);
  // The base is the arc from which the other centre lies along n. w is how far the top's centre is
  // off the axis through the base, so a skewed pair, which is no right cone, goes to the tiler.
  const bool second_is_base = vec3::dot(d, n) < 0;
  for (int k = 0; k < 3; ++k) w[k] = second_is_base ? d[k] + h * n[k] : h * n[k] - d[k];
  if (view_tolerance(second_is_base ? arc2[0] : arc1[0]) < vec3::length(w)) return tile_it();
  PEN_ATOM* atom = atom_of(head);
  const double scale = second_is_base ? a1 / a2 : a2 / a1;
  double axial = 1;
  // In scene units the axial extent is the slant length. Base radius 5, top radius 2 and height 4
  // give g = 3 and an extent of 5; with opt_mdl set, g counts twice.
  if (atom && (atom->symbology.flags & kAtomSceneUnits)) {
    double g = (1 - scale) * (second_is_base ? a2 : a1);
    if (ray_opt.opt_mdl) g *= 2;
    axial = std::sqrt(g * g + h * h);
  } else {
    u0 /= total_len;
    u1 /= total_len;
  }
  // Here u0 and u1 run around the cone and 0 to axial along it, the reverse of the revolved case.
  // The frame, start and sweep come from the first arc in both branches; the flag records that the
  // base is the second one.
  if (second_is_base)
    cone_create(u0, u1, 0, axial, head, atom, arc2[0], arc1[1], arc1[2], n, h, a2, b2, scale,
                arc1[4][0], arc1[4][1], CONE_SECOND_IS_BASE);
  else
    cone_create(u0, u1, 0, axial, head, atom, arc1[0], arc1[1], arc1[2], n, h, a1, b1, scale,
                arc1[4][0], arc1[4][1], 0);
}

void place_revolved_line(PWRF_HEAD, const real seg[6], const real axis[13], int closure,
                         PWRF_TAIL) {
  const PWRF_CPLXHEAD head = ray_placement_header(level, color, rgb, rgb2, closure, link, ref, symb);
  pwrf_point arc[5], ends[2];
  ray_arc_record(axis, arc);
  vec3::copy(ends[0], seg);
  vec3::copy(ends[1], seg + 3);
  // With a total length of 1 the range 0 to 1 passes the later division unchanged.
  cone_place_revolved_line2(&head, 0, 1, 1, std::max(axis[9], axis[10]), arc, ends);
}

void place_projected_arc(PWRF_HEAD, const real arc1[13], const real arc2[13], int closure,
                         PWRF_TAIL) {
  const PWRF_CPLXHEAD head = ray_placement_header(level, color, rgb, rgb2, closure, link, ref, symb);
  pwrf_point rec1[5], rec2[5];
  ray_arc_record(arc1, rec1);
  ray_arc_record(arc2, rec2);
  cone_place_projected_arc2(&head, 0, 1, 1, rec1, rec2);
}

// ---- Methods ----

void cone_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                    const double dir[3], mos_object** hit_object, mos_hit* hit) {
  // The origin is divided by the height but the direction is not, so ray parameters in here are
  // the caller's divided by H. The limits are converted on entry and hits multiplied by H on the
  // way out.
  const cone_object* c = as_cone(self);
  const double H = c->height;
  double o[3];
  to_local(c, origin, o);
  vec3::scale(o, o, 1 / H);
  const double d[3] = {vec3::dot(c->x_axis, dir), vec3::dot(c->y_axis, dir),
                       vec3::dot(c->z_axis, dir)};
  double lo = *t_min / H, hi = *t_best / H;
  // A ray that starts beyond one end and does not head back can't reach the cone. This also
  // settles rays perpendicular to the axis, for which the clipping below is skipped to avoid
  // dividing by zero.
  if ((o[2] < 0 && d[2] <= 0) || (o[2] > 1 && d[2] >= 0)) return;
  if (d[2] != 0) {
    const double t1 = -o[2] / d[2], t2 = (1 - o[2]) / d[2];
    lo = std::max(lo, std::min(t1, t2));
    hi = std::min(hi, std::max(t1, t2));
  }
  // The points kept satisfy t * den >= side, the half-space on the arc's side of the chord plane.
  // The sign of den decides whether that bounds the interval from below or above. One plane is
  // enough for sectors below and above half a turn.
  if (c->flags & CONE_SECTOR) {
    const double den = vec3::dot(c->chord_normal, d);
    double rel[3];
    vec3::sub(rel, c->chord_point, o);
    const double side = vec3::dot(rel, c->chord_normal);
    if (den != 0) {
      const double tp = side / den;
      if (den > 0)
        lo = std::max(lo, tp);
      else
        hi = std::min(hi, tp);
      if (hi < lo) return;
    } else if (side > 0) {
      return;  // parallel to the chord plane on the side the sector leaves out
    }
  }
  const double k = c->quad_k, c0 = c->quad_c0, c1 = c->quad_c1, c2 = c->quad_c2;
  // The ray put into the quadric gives A t^2 + B t + C = 0. For a cylinder of radius 1 and height
  // 1 and a ray from (-3, 0, 0.5) along x, A = 1, B = -6 and C = 8, so the roots are 2 and 4.
  const double A = d[1] * d[1] + k * d[0] * d[0] - c2 * d[2] * d[2];
  const double B = 2 * (k * o[0] * d[0] + o[1] * d[1]) - (2 * c2 * o[2] + c1) * d[2];
  const double C = o[1] * o[1] + k * o[0] * o[0] - (c2 * o[2] + c1) * o[2] - c0;
  // The ray runs parallel to a generator, so the equation is linear with at most one crossing, and
  // dividing by A must be avoided. If B is zero too, no single crossing exists and the ray counts
  // as a miss.
  if (A == 0) {
    if (B == 0) return;
    const double t = -C / B;
    if (lo < t && t < hi) {
      *hit_object = self;
      hit->t = *t_best = H * t;
      hit->extra[0] = -1.0;
    }
    return;
  }
  const double disc = B * B - 4 * A * C;
  if (disc < 0) return;
  const double m = -B / (2 * A), r = std::sqrt(disc) / (2 * A);
  // With A negative, r is negative and ta is the larger root. The order still does no harm: such a
  // ray meets the two nappes of the cone once each, and with a positive scale the slab from 0 to 1
  // holds just one of them, so at most one root is in range.
  const double ta = m - r, tb = m + r;
  if (lo < ta && ta < hi) {
    *hit_object = self;
    hit->t = *t_best = H * ta;
    // The slot keeps the distance of the second crossing if it is in range too, and -1 otherwise.
    // The range ends at the best distance on entry, so a crossing behind an earlier hit is not
    // recorded.
    hit->extra[0] = (lo < tb && tb < hi) ? H * tb : -1.0;
  } else if (lo < tb && tb < hi) {
    *hit_object = self;
    hit->t = *t_best = H * tb;
    hit->extra[0] = -1.0;
  }
}

void cone_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                 const double dir[3], mos_hit* hit) {
  const cone_object* c = as_cone(self);
  double p[3], local[3];
  for (int k = 0; k < 3; ++k) p[k] = origin[k] + hit->t * dir[k];
  to_local(c, p, local);
  const double x = local[0], y = local[1], z = local[2];
  const double Ra = c->radius_x, Rb = c->radius_y, S = c->top_scale, H = c->height;
  // T is the tangent of the elliptic cross-section at the point.
  const double T[3] = {-(Ra / Rb) * y, (Rb / Ra) * x, 0};
  // q is the section's size one unit higher divided by its size here, so G runs along the
  // generator. With H = 4, S = 0.5 and z = 0, q is 0.875: a point at x = 2 moves to 1.75, giving G
  // = (-0.25, 0, 1).
  const double q = ((S - 1) * (z + 1) + H) / ((S - 1) * z + H);
  const double G[3] = {x * q - x, y * q - y, (z + 1) - z};
  double n[3];
  vec3::cross(T, G, n);
  // A point on the axis has no tangent, so the local x axis stands in and later steps still get a
  // unit vector.
  if (vec3::length(n) == 0) {
    qz_printf(2, "error: zero length normal in cone\n");
    vec3::set(n, 1.0, 0.0, 0.0);
  } else {
    vec3::normalize(n);
  }
  double out[3];
  to_scene(c, n, out);
  // The normal is turned against the ray, so inner and outer side are treated alike, and both
  // outputs receive the same vector.
  if (vec3::dot(out, dir) > 0) vec3::scale(out, out, -1.0);
  vec3::copy(normal, out);
  vec3::copy(normal2, out);
}

// The box passed in is extended, not reset, so the caller must start it off, as cone_bin does with
// an inverted one. The side surface lies in the convex hull of its two rims, so bounding both is
// enough. A sector is bounded by its full rims and may get a larger box than it needs.
void cone_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const cone_object* c = as_cone(self);
  const double Ra = c->radius_x, Rb = c->radius_y, S = c->top_scale;
  for (int k = 0; k < 3; ++k) {
    const double ex = Ra * c->x_axis[k], ey = Rb * c->y_axis[k];
    const double e = std::sqrt(ex * ex + ey * ey);
    const double base = c->origin[k], top = c->origin[k] + c->height * c->z_axis[k];
    lo[k] = std::min({lo[k], base - e, top - S * e});
    hi[k] = std::max({hi[k], base + e, top + S * e});
  }
}

namespace {

// 1 when the rim ellipse (semi-axes rx, ry in the local plane z = 0 around `centre`) meets
// one of the cell's faces within the face.
int rim_meets_cell(const cone_object* c, const double centre[3], double rx, double ry,
                   const double lo[3], const double hi[3]) {
  // Faces 0 to 2 pass through lo and 3 to 5 through hi. The plane is expressed in the local frame
  // by taking one scene component of each of the three axes as its normal.
  for (int face = 0; face < 6; ++face) {
    const int axis = face % 3;
    const double* corner = face < 3 ? lo : hi;
    const double normal[3] = {c->x_axis[axis], c->y_axis[axis], c->z_axis[axis]};
    double rel[3], point[3];
    vec3::sub(rel, corner, centre);
    vec3::set(point, vec3::dot(c->x_axis, rel), vec3::dot(c->y_axis, rel),
              vec3::dot(c->z_axis, rel));
    double cut[2][3];
    if (intersect_plane_ellipse(rx, ry, point, normal, cut[0], cut[1]) != 2) continue;
    for (const double* pt : cut) {
      double offset[3];
      to_scene(c, pt, offset);
      bool inside = true;
      for (int k = 0; k < 3 && inside; ++k) {
        // The coordinate across the face is not compared: the cut point lies on that plane by
        // construction, and rounding could push it just outside.
        if (k == axis) continue;
        const double v = centre[k] + offset[k];
        inside = v >= lo[k] && v <= hi[k];
      }
      if (inside) return 1;
    }
  }
  return 0;
}

}  // namespace

void cone_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  const cone_object* c = as_cone(self);
  *overlaps = 0;
  double box_lo[3] = {1e38, 1e38, 1e38}, box_hi[3] = {-1e38, -1e38, -1e38};
  cone_calc_range(self, box_lo, box_hi);
  for (int k = 0; k < 3; ++k)
    if (box_lo[k] > hi[k] || box_hi[k] < lo[k]) return;
  if (box_inside_box(box_lo, box_hi, lo, hi)) {
    *overlaps = 1;
    return;
  }
  const double Ra = c->radius_x, Rb = c->radius_y, S = c->top_scale, H = c->height;
  // Silhouette generators: the base rim's extreme points along each scene axis.
  for (int i = 0; i < 3; ++i) {
    // p is the offset of the base rim's farthest point along scene axis i, and its component there
    // is e. If the cone's axis is parallel to that scene axis, e is zero, no point stands out and
    // the division must be skipped.
    const double ex = Ra * c->x_axis[i], ey = Rb * c->y_axis[i];
    const double e = std::sqrt(ex * ex + ey * ey);
    if (!(e > 0)) continue;
    double p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = (Ra * c->x_axis[i] / e) * Ra * c->x_axis[k] + (Rb * c->y_axis[i] / e) * Rb * c->y_axis[k];
    for (int side = 0; side < 2; ++side) {
      double from[3], dir[3];
      for (int k = 0; k < 3; ++k) {
        from[k] = c->origin[k] + p[k];
        // The top end is S * p from the top's centre, so dir spans the whole generator.
        // Normalizing returns its length, which makes t0 and t1 distances along it.
        dir[k] = c->origin[k] + H * c->z_axis[k] + S * p[k] - from[k];
      }
      const double len = vec3::normalize(dir);
      if (len > 0) {
        double t0 = 0, t1 = len;
        if (clip_segment_to_box(lo, hi, from, dir, &t0, &t1)) {
          *overlaps = 1;
          return;
        }
      }
      vec3::scale(p, p, -1.0);
    }
  }
  if (cell_edge_probe(self, lo, hi, 1.0) == CELL_PROBE_OVERLAP) {
    *overlaps = 1;
    return;
  }
  // The rims are tested last, after the box, generator and edge tests found nothing. Rims and
  // generators are taken over the full turn, so a sector may be reported for a cell that holds
  // only its left-out part.
  double top[3];
  for (int k = 0; k < 3; ++k) top[k] = c->origin[k] + H * c->z_axis[k];
  *overlaps = rim_meets_cell(c, c->origin, Ra, Rb, lo, hi) ||
              rim_meets_cell(c, top, S * Ra, S * Rb, lo, hi);
}

void cone_get_uv(mos_object* self, mos_hit, const double point[3], double* u, double* v,
                 int* flag) {
  const cone_object* c = as_cone(self);
  const int atom = atom_flags(c);
  double p[3];
  to_local(c, point, p);
  const double theta = local_angle(c, p);
  // The fraction is 0 at the base and 1 at the top. It is reversed for the two kinds of cone whose
  // flags ask for it, but only under the newer convention.
  double a = p[2] / c->height;
  if ((c->flags & (CONE_REVOLVED | CONE_SECOND_IS_BASE)) && (atom & kAtomNewTexture)) a = 1 - a;
  if (atom & kAtomSceneUnits) {
    double g = (1 - c->top_scale) * c->radius_x;
    if (atom & kAtomNewTexture) g *= 2;
    a *= std::sqrt(g * g + c->height * c->height);
  }
  *u = a;
  *v = theta;
  // A piece whose texture angles are equal has no texture extent around the axis: it
  // keeps the angle alone (fractions: the piece's one texture value) instead of 0 / 0.
  const double span = double(c->tex_angle_1) - double(c->tex_angle_0);
  // With texture angles 0 and 1, w is 1 and the fraction branch gives theta / sweep: theta pi/4 in
  // a sweep of pi/2 yields 0.5.
  const double w = span != 0 ? 1 / span : 0.0;
  *v = w * c->tex_angle_0 + *v;
  if (!(atom & kAtomSceneUnits)) {
    *v = span != 0 ? *v / (c->sweep_angle * w) : c->tex_angle_0 / c->sweep_angle;
  } else {
    // Adding 0.999 before truncating rounds up to the number of sweeps that fill a turn. A sweep
    // of 2 gives 3.14 + 0.999, so n is 4 and the angle is stretched by 8 / 2 pi, about 1.27. The
    // mean radius then turns it into a length.
    const double n = std::trunc(RAY_TWO_PI / c->sweep_angle + 0.999);
    *v = *v * n * c->sweep_angle / RAY_TWO_PI;
    *v = *v * (c->radius_x + c->radius_y) * 0.5;
    if (!(c->flags & CONE_SECTOR)) *v *= 2;
  }
  if ((atom & kAtomNewTexture) && !(c->flags & CONE_REVOLVED)) std::swap(*u, *v);
  *flag = 1;
}

void cone_texture_map(mos_object* self, mos_hit*, const double point[3], double* u, double* v,
                      double pu[3], double pv[3], double ng[3]) {
  const cone_object* c = as_cone(self);
  const int atom = atom_flags(c);
  double p[3];
  to_local(c, point, p);
  const double theta = local_angle(c, p);
  const double a = p[2] / c->height;
  *u = c->tex_axis_0 + (double(c->tex_axis_1) - c->tex_axis_0) * a;
  *v = c->tex_angle_0 + (double(c->tex_angle_1) - c->tex_angle_0) / c->sweep_angle * theta;
  const bool swapped = (atom & kAtomNewTexture) && !(c->flags & CONE_REVOLVED);
  if (swapped) std::swap(*u, *v);
  const double k = c->top_scale - 1, s = 1 + *u * k;
  const double Ra = c->radius_x, Rb = c->radius_y, sw = c->sweep_angle;
  double A[3] = {Ra * std::cos(theta) * k, Rb * std::sin(theta) * k, c->height};
  double B[3] = {-sw * Ra * std::sin(theta) * s, sw * Rb * std::cos(theta) * s, 0};
  // The vectors follow the texture convention of cone_get_uv: where the axial fraction is reversed
  // there, its derivative is negated here, and where u and v trade places, so do the two vectors.
  if (atom & kAtomNewTexture) {
    if (c->flags & (CONE_REVOLVED | CONE_SECOND_IS_BASE)) vec3::scale(A, A, -1.0);
    if (!(c->flags & CONE_REVOLVED)) std::swap(A, B);
  }
  to_scene(c, A, pu);
  to_scene(c, B, pv);
  // The cross product is taken after the negation and the swap, so its direction depends on both;
  // it is not normalized.
  vec3::cross(pu, pv, ng);
}

void cone_diag(mos_object* self) { qz_printf(0, "cone %d\n", (int)(intptr_t)self); }

// The methods go into the class table under the cone's id, and the last two calls give the reader
// the functions that turn its revolved lines and projected arcs into cones.
void cone_register(int count) {
  mos_register(MOS_INTERSECT, MOS_CLASS_CONE, count, &cone_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_CONE, count, &cone_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_CONE, count, &cone_normal);
  mos_register(MOS_BIN, MOS_CLASS_CONE, count, &cone_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_CONE, count, &cone_get_uv);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_CONE, count, &cone_texture_map);
  mos_register(MOS_DIAG, MOS_CLASS_CONE, 0, &cone_diag);
  rdpwrf_revolved_line2(cone_place_revolved_line2);
  rdpwrf_projected_arc2(cone_place_projected_arc2);
}
