// Revolved ellipses: the conic of the profile, the quartic of a ray, the interval root
// search that finds its first root in the ray's window, the cuts of the wedge and the
// profile chord, and the texture values from the revolution and profile angles.
#include "ray/revolved_ellipse.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "pen/pen.h"
#include "ray/revolution.h"
#include "tiler/tiler.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {

// Traces rays against the surface swept when an ellipse turns about an axis that may lie off its
// centre. Creation turns a piece into a conic in (distance from axis, height), plus cut flags and
// normals, and everything later works in the piece's own frame. A ray put into the conic gives a
// quartic, whose roots are isolated by sign counts, refined by bracketing and then tested against
// the cuts, nearest first. The accepted parameter is kept in the hit, from which the normal is
// rebuilt; the texture values are worked out from the hit point. Registration ties these handlers
// to the class id.
constexpr int kMaxCoefficients = 8;
constexpr int kHalvings = 4;  // subdivisions before the search turns to the derivative

// Rounding allowance of a polynomial value: a few units in the last place of the largest
// term of its sum.
double eval_noise(int n, const double* c, double x) {
  // Absolute terms are added, so the allowance stays large where big terms cancel to a small
  // value, which is just where rounding hurts.
  double sum = 0, power = 1;
  for (int i = 0; i < n; ++i, power *= std::fabs(x)) sum += std::fabs(c[i]) * power;
  return 64 * 2.220446049250313e-16 * sum;
}

// Declared ahead because search and derivative_fallback call each other. The recursion ends
// because the fallback either drops one degree or restarts with lo moved forward.
int search(int n, double* c, double lo, double hi, double* t, double tol, int depth);

// Two or more sign changes remain in (lo, hi) after the halvings: the roots are close
// together or the ray only grazes the surface. Between lo and the derivative's first root
// r the polynomial is monotone, so a sign change there is a simple root to refine. Else r
// is the grazing point: it is a root (a tangent) only when the polynomial vanishes there
// within what a step of tol around r or the rounding of the sum can account for; a near
// miss is no hit, and the search goes on past r.
int derivative_fallback(int n, double* c, double lo, double hi, double* t, double tol) {
  // A constant has no derivative to split at, so it reports no root.
  if (n < 2) return 0;
  {
    double d[kMaxCoefficients];
    // Works on a copy, since the search rescales the coefficients it is given and c is still
    // needed below.
    for (int i = 1; i < n; ++i) d[i - 1] = i * c[i];
    double r;
    // Without a turning point the polynomial is monotone over the whole window, so it has at most
    // one root; refine_root returns 0 if both ends have the same sign.
    if (!search(n - 1, d, lo, hi, &r, tol, 1)) return refine_root(n, c, lo, hi, t, tol);
    const double p_lo = poly_eval(n, c, lo), p_r = poly_eval(n, c, r);
    if ((p_lo < 0) != (p_r < 0) && refine_root(n, c, lo, r, t, tol)) return 1;
    // Second derivative at r. Since the slope vanishes there, the value changes by about half of
    // it times tol squared over a step of tol, which is the threshold used next.
    double curvature = 0, power = 1;
    for (int i = 2; i < n; ++i, power *= r) curvature += i * (i - 1) * c[i] * power;
    if (std::fabs(p_r) <= 0.5 * std::fabs(curvature) * tol * tol + eval_noise(n, c, r)) {
      *t = r;
      return 1;
    }
    // Stepping past r by tol keeps the same turning point from being found again. The depth
    // restarts at 1, so the shorter window gets its full set of halvings.
    lo = r + tol;
    return lo < hi && search(n, c, lo, hi, t, tol, 1);
  }
}

int search(int n, double* c, double lo, double hi, double* t, double tol, int depth) {
  double s_poly[kMaxCoefficients];
  // The count is an upper bound on the roots inside the interval: 0 proves there are none, 1
  // proves exactly one, and more than one leaves the number open. It also rescales c by a positive
  // factor, which moves no root.
  const int v = count_sign_changes(n, c, lo, hi, s_poly);
  if (v == 0) return 0;
  if (v == 1) {
    const double w = hi - lo;
    double s;
    // The root is refined on the unit interval, so the tolerance shrinks by the same factor. With
    // lo 10, hi 14 and tol 0.001, s is found to within 0.00025, and s = 0.5 gives t = 12.
    if (!refine_root(n, s_poly, 0.0, 1.0, &s, tol / w)) return 0;
    *t = s * w + lo;
    return 1;
  }
  // Depth starts at 1, so the fallback takes over at depth 5, when the interval is 1/16 of the one
  // the search began with.
  if (depth > kHalvings) return derivative_fallback(n, c, lo, hi, t, tol);
  const double mid = (lo + hi) / 2;
  // The lower half goes first, and the upper half is tried only if it yields nothing; this order
  // makes the result the first root along the ray.
  if (search(n, c, lo, mid, t, tol, depth + 1)) return 1;
  return search(n, c, mid, hi, t, tol, depth + 1);
}

// p - centre in the frame's rows.
void revolved_to_local(const double frame[9], const double centre[3], const double p[3], double out[3]) {
  double d[3];
  vec3::sub(d, p, centre);
  for (int k = 0; k < 3; ++k) out[k] = vec3::dot(frame + 3 * k, d);
}

// Undoes the rotation of revolved_to_local but not its shift by the centre, so it suits normals
// and tangents, not points. It relies on the rows of the frame being orthonormal.
void revolved_to_world(const double frame[9], const double v[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = v[0] * frame[k] + v[1] * frame[3 + k] + v[2] * frame[6 + k];
}

// Profile point at angle phi in the (radius, height) plane.
void profile_point(const revolved_ellipse* e, double phi, double out[2]) {
  // q1 is the direction of semi-axis a, and (-q1[2], q1[0]) that of b. With q1 = (1, 0, 0) the
  // point is (R + a cos phi, b sin phi).
  const double c = std::cos(phi), s = std::sin(phi);
  out[0] = e->R + e->q1[0] * e->a * c - e->q1[2] * e->b * s;
  out[1] = e->q1[2] * e->a * c + e->q1[0] * e->b * s;
}

// The revolution angle of a local point and its fraction of the revolution.
double around_angle(const revolved_ellipse* e, const double p[3]) {
  // atan2 gives -pi to pi. A cut revolution starts at angle 0, so negative angles are lifted by a
  // full turn to be measured from that start; an uncut one keeps its sign, and (0, -1) gives the
  // fraction -0.25.
  double lambda = std::atan2(p[1], p[0]);
  if ((e->flags & REVELL_REVOLUTION_CUT) && lambda < 0) lambda += kTwoPi;
  return lambda;
}

double around_value(const revolved_ellipse* e, double lambda) {
  return (e->flags & REVELL_REVOLUTION_CUT) ? lambda / e->rev_sweep : lambda / kTwoPi;
}

// The profile angle of a local point about the profile centre.
double profile_angle(const revolved_ellipse* e, const double p[3]) {
  const double dr = std::sqrt(p[0] * p[0] + p[1] * p[1]) - e->R;
  return std::atan2(e->q1[0] * p[2] - e->q1[2] * dr, e->q1[0] * dr + e->q1[2] * p[2]);
}

// Changes phi in place as well as returning the fraction. An uncut profile is shifted by half a
// turn, so -pi/2 and 3 pi/2 both become pi/2 and yield 0.25, whichever range the caller used.
double profile_value(const revolved_ellipse* e, double* phi) {
  if (e->flags & REVELL_PROFILE_CUT) {
    if (*phi < e->prof_start) *phi += kTwoPi;
    return (*phi - e->prof_start) / e->prof_sweep;
  }
  *phi = *phi < M_PI ? *phi + M_PI : *phi - M_PI;
  return *phi / kTwoPi;
}

// A profile without area (a semi-axis of 0) has no conic to trace: its piece is rebuilt
// as a revolution arc about the frame's Z axis and a profile arc in the plane of X and Z,
// and tessellated.
void tile_flat_profile(const PWRF_CPLXHEAD* header, const double centre[3],
                       const double frame[9], double rev_sweep, double distance,
                       const double q1[3], double a, double b, double prof_start,
                       double prof_sweep) {
  pwrf_point axis[5], profile[5];
  // No point of the profile is farther from the axis than this, so it serves both as the radius of
  // the revolution arc and as the largest distance handed to the tiler.
  const double reach = std::fabs(distance) + std::fmax(a, b);
  // q1 turned a quarter in the X-Z plane: (1, 0, 0) becomes (0, 0, 1).
  const double q2[3] = {-q1[2], 0.0, q1[0]};
  for (int k = 0; k < 3; ++k) {
    axis[0][k] = centre[k];
    axis[1][k] = frame[k];
    axis[2][k] = frame[3 + k];
    profile[0][k] = centre[k] + distance * frame[k];
    profile[1][k] = q1[0] * frame[k] + q1[1] * frame[3 + k] + q1[2] * frame[6 + k];
    profile[2][k] = q2[0] * frame[k] + q2[1] * frame[3 + k] + q2[2] * frame[6 + k];
  }
  vec3::set(axis[3], reach, reach, 0.0);
  vec3::set(axis[4], 0.0, rev_sweep, 0.0);
  vec3::set(profile[3], a, b, 0.0);
  vec3::set(profile[4], prof_start, prof_sweep, 0.0);
  tile_revolved_arc2(header, 0.0, 1.0, 1.0, reach, axis, profile);
}

}  // namespace

// ---- Interval root search ----

void normalize_by_max(int n, double* c) {
  double big = 0;
  for (int i = 0; i < n; ++i) big = std::fmax(big, std::fabs(c[i]));
  // An all-zero polynomial is left as it is, avoiding a division by 0.
  if (big > 0)
    for (int i = 0; i < n; ++i) c[i] /= big;
}

// Horner's scheme; coefficients run from the constant term upwards, as everywhere in this search.
double poly_eval(int n, const double* c, double x) {
  double p = 0;
  for (int i = n - 1; i >= 0; --i) p = p * x + c[i];
  return p;
}

// Descartes' rule applied to the interval: t = lo + w s maps it to 0..1, and s = 1 / (1 + x) maps
// that to positive x. For t - 1 on (0, 4), s_poly becomes {-0.25, 1} and r ends as {0.75, -0.25}:
// one change, one root, at s = 0.25 or t = 1. s_poly is left for the caller to refine.
int count_sign_changes(int n, double* c, double lo, double hi, double* s_poly) {
  normalize_by_max(n, c);
  const double w = hi - lo;
  double out[kMaxCoefficients] = {}, power[kMaxCoefficients] = {1.0};
  for (int i = 0; i < n; ++i) {
    // power holds the coefficients of (lo + w s) to the i, so out collects the polynomial in s.
    for (int j = 0; j <= i; ++j) out[j] += c[i] * power[j];
    // power *= (lo + w s)
    for (int j = i + 1; j > 0; --j) power[j] = power[j] * lo + power[j - 1] * w;
    power[0] *= lo;
  }
  normalize_by_max(n, out);
  double r[kMaxCoefficients];
  for (int i = 0; i < n; ++i) {
    s_poly[i] = out[i];
    r[i] = out[n - 1 - i];
  }
  // Repeated partial sums replace x by x + 1 in the reversed polynomial, without computing
  // binomials.
  for (int i = 0; i + 1 < n; ++i)
    for (int j = n - 2; j >= i; --j) r[j] += r[j + 1];
  int changes = 0;
  // A zero coefficient counts as non-negative here.
  for (int i = 0; i + 1 < n; ++i)
    if ((r[i] < 0) != (r[i + 1] < 0)) ++changes;
  return changes;
}

int bisect_root(int n, const double* c, double x0, double x1, double* root, double tol) {
  const double f0 = poly_eval(n, c, x0), f1 = poly_eval(n, c, x1);
  double xn = x0, xp = x1, fn = f0, fp = f1;
  // xn is the end with the lower value and xp the one with the higher, whichever way round they
  // lie on the axis; hence the fabs in the width tests.
  if (f1 < f0) xn = x1, xp = x0, fn = f1, fp = f0;
  if (fn > 0 || fp < 0) return 0;
  double m = (xp + xn) / 2;
  while (std::fabs(xp - xn) >= tol) {
    m = (xp + xn) / 2;
    // When no double lies between the ends, the midpoint equals one of them and the loop could not
    // shrink the bracket further.
    if (m == xp || m == xn) break;
    if (poly_eval(n, c, m) < 0) xn = m; else xp = m;
  }
  *root = m;
  return 1;
}

// False position guarded by bisection: the chord's crossing is taken only if it brings one end's
// value nearer to 0, otherwise the bracket is halved. Ends without a sign change return 0 and
// leave root unset.
int refine_root(int n, const double* c, double x0, double x1, double* root, double tol) {
  const double f0 = poly_eval(n, c, x0), f1 = poly_eval(n, c, x1);
  double xn = x0, xp = x1, fn = f0, fp = f1;
  if (f1 < f0) xn = x1, xp = x0, fn = f1, fp = f0;
  if (fn > 0 || fp < 0) return 0;
  for (int iter = 0; iter < 200; ++iter) {
    if (std::fabs(xp - xn) < tol) {
      *root = (xp + xn) / 2;
      return 1;
    }
    // If both end values are 0 this is not a number; both comparisons below then fail and the
    // halving branch takes over.
    const double x = xn - (fn / (fp - fn)) * (xp - xn);
    const double fx = poly_eval(n, c, x);
    if (fx < 0 && fx > fn) {
      xn = x, fn = fx;
    } else if (fx >= 0 && fx < fp) {
      xp = x, fp = fx;
    } else {
      const double m = (xp + xn) / 2, fm = poly_eval(n, c, m);
      if (fm < 0) xn = m, fn = fm; else xp = m, fp = fm;
    }
  }
  // After 200 rounds without reaching tol, plain bisection finishes the bracket reached so far.
  return bisect_root(n, c, xn, xp, root, tol);
}

// Rescales c in place, so a caller that needs its coefficients again must pass a copy. The negated
// comparison also turns away bounds that are not numbers.
int find_first_root(int n, double* c, double lo, double hi, double* t, double tol) {
  if (n < 1 || n > kMaxCoefficients || !(lo < hi)) return 0;
  return search(n, c, lo, hi, t, tol, 1);
}

// ---- Revolved ellipse ----

void revolved_ellipse_create(const PWRF_CPLXHEAD* header, const double centre[3],
                             const double frame[9], double rev_sweep, double distance,
                             const double q1[3], double a, double b, double prof_start,
                             double prof_sweep, int side) {
  // Written as a negated test so that a semi-axis that is not a number also goes to the tiles,
  // along with zero, negative and infinite ones.
  if (!(a > 0 && b > 0 && std::isfinite(a) && std::isfinite(b))) {
    tile_flat_profile(header, centre, frame, rev_sweep, distance, q1, a, b, prof_start,
                      prof_sweep);
    return;
  }
  auto* e = static_cast<revolved_ellipse*>(
      check_malloc("revolved ellipse", sizeof(revolved_ellipse)));
  e->class_id = MOS_CLASS_REVOLVED_ELLIPSE;
  e->material = tile_resolve_atom(header->level, header->color, header->rgb, header->rgb2);
  double f[9], q[3];
  for (int k = 0; k < 9; ++k) f[k] = frame[k];
  vec3::copy(q, q1);
  // Describes the same surface from the opposite side of the axis. X and Y turn by half a turn, so
  // the distance and the radial part of q1 change sign. That mirrors the profile, so its angles
  // run backwards: start 1 and sweep 2 become start -3, lifted to about 3.28.
  if (side == 1) {
    distance = -distance;
    prof_start = -(prof_start + prof_sweep);
    while (prof_start < 0) prof_start += kTwoPi;
    for (int k = 0; k < 6; ++k) f[k] = -f[k];
    q[0] = -q[0];
  }
  vec3::copy(e->centre, centre);
  for (int k = 0; k < 9; ++k) e->frame[k] = f[k];
  vec3::copy(e->q1, q);
  e->a = a;
  e->b = b;
  e->rev_sweep = rev_sweep;
  e->R = distance;
  e->prof_start = prof_start;
  e->prof_sweep = prof_sweep;
  e->flags = 0;
  vec3::set(e->start_normal, 0.0, 0.0, 0.0);
  vec3::set(e->end_normal, 0.0, 0.0, 0.0);
  e->chord_start[0] = e->chord_start[1] = e->chord_normal[0] = e->chord_normal[1] = 0;
  e->rev_start = 0;
  // Coefficients of k0 rho^2 + k1 z^2 + k2 rho + k3 z + k4 rho z + k5 = 0, with rho the distance
  // from the axis. For q1 = (1, 0, 0), a = 2, b = 1 and R = 5 they are 1, 4, -10, 0, 0, 21, and
  // the outermost point rho = 7, z = 0 gives 49 - 70 + 21 = 0.
  const double ex = -q[2], qx = q[0], R = distance;
  double* k = e->conic;
  k[0] = ex * ex * a * a + qx * qx * b * b;
  k[1] = ex * ex * b * b + qx * qx * a * a;
  k[2] = -2 * R * k[0];
  k[3] = 2 * (b * b - a * a) * R * qx * ex;
  k[4] = 2 * (a * a - b * b) * qx * ex;
  k[5] = R * R * k[0] - a * a * b * b;
  if (rev_sweep > 0 && rev_sweep < kTwoPi) {
    e->flags |= REVELL_REVOLUTION_CUT;
    // Below half a turn the wedge is where both half-planes overlap; from half a turn on it is
    // their union. The flag picks between these two tests.
    if (rev_sweep < M_PI) e->flags |= REVELL_NARROW_WEDGE;
    vec3::set(e->start_normal, 0.0, 1.0, 0.0);
    // Both normals point into the wedge: for a quarter turn they are (0, 1, 0) and (1, 0, 0),
    // which keep positive y and positive x.
    vec3::set(e->end_normal, std::sin(rev_sweep), -std::cos(rev_sweep), 0.0);
  }
  if (prof_sweep > 0 && prof_sweep < kTwoPi) {
    double S[2], E[2];
    // profile_point reads R, q1, a and b from the object, so those fields must be filled in before
    // this.
    profile_point(e, prof_start, S);
    profile_point(e, prof_start + prof_sweep, E);
    const double cx = E[0] - S[0], cy = E[1] - S[1], len = std::sqrt(cx * cx + cy * cy);
    if (len > 0) {
      e->flags |= REVELL_PROFILE_CUT;
      // The normal points to the side of the chord where the arc lies. With R = 5, a = b = 1,
      // start 0 and sweep pi, the chord runs from (6, 0) to (4, 0) and the normal is (0, 1),
      // keeping the upper half.
      e->chord_normal[0] = cy / len;
      e->chord_normal[1] = -cx / len;
      e->chord_start[0] = S[0];
      e->chord_start[1] = S[1];
    }
  }
  mos_give_to_scene(e);
}

// Returns 1 when the point at t falls on a removed part. Origin and direction must already be in
// the piece's frame, as the stored normals are.
int revolved_ellipse_cut(const revolved_ellipse* e, const double o[3], const double d[3],
                         double t) {
  if (!(e->flags & (REVELL_REVOLUTION_CUT | REVELL_PROFILE_CUT))) return 0;
  double p[3];
  for (int k = 0; k < 3; ++k) p[k] = o[k] + t * d[k];
  if (e->flags & REVELL_REVOLUTION_CUT) {
    const double s1 = vec3::dot(e->start_normal, p), s2 = vec3::dot(e->end_normal, p);
    if (e->flags & REVELL_NARROW_WEDGE) {
      if (s1 <= 0 || s2 <= 0) return 1;
    } else if (s1 <= 0 && s2 <= 0) {
      return 1;
    }
  }
  if (e->flags & REVELL_PROFILE_CUT) {
    const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    double best_r = rho, best = -1;
    // The quartic comes from a squared equation, so a root may belong to rho or to -rho. The sign
    // that better satisfies U^2 + V^2 = 1 is the one tested against the chord; on a tie rho stays.
    for (double r : {rho, -rho}) {
      const double dr = r - e->R;
      const double U = (e->q1[0] * dr + e->q1[2] * p[2]) / e->a;
      const double V = (e->q1[0] * p[2] - e->q1[2] * dr) / e->b;
      const double miss = std::fabs(U * U + V * V - 1);
      if (best < 0 || miss < best) best = miss, best_r = r;
    }
    if ((p[2] - e->chord_start[1]) * e->chord_normal[1] +
            e->chord_normal[0] * (best_r - e->chord_start[0]) < 0)
      return 1;
  }
  return 0;
}

void r_e_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                   const double direction[3], mos_object** hit_object, mos_hit* hit) {
  auto* e = static_cast<revolved_ellipse*>(self);
  double o[3], d[3];
  revolved_to_local(e->frame, e->centre, origin, o);
  // The direction is rotated but not normalized, so t means the same here as along the caller's
  // ray.
  for (int k = 0; k < 3; ++k) d[k] = vec3::dot(e->frame + 3 * k, direction);
  const double* K = e->conic;
  const double A = d[0] * d[0] + d[1] * d[1], B = 2 * (d[0] * o[0] + d[1] * o[1]),
               C = o[0] * o[0] + o[1] * o[1];
  // p2, p1 and p0 are the conic's terms without odd powers of rho, as a polynomial in t; q1 and q0
  // form the negated factor of rho. On the surface P = rho Q.
  const double p2 = K[0] * A + K[1] * d[2] * d[2];
  const double p1 = K[0] * B + (2 * K[1] * o[2] + K[3]) * d[2];
  const double p0 = K[0] * C + (K[1] * o[2] + K[3]) * o[2] + K[5];
  const double q1 = -K[4] * d[2], q0 = -(K[4] * o[2] + K[2]);
  double c[5];
  // P^2 - rho^2 Q^2, with rho^2 = A t^2 + B t + C. Squaring removes the square root in rho, at the
  // price of admitting -rho too.
  c[0] = p0 * p0 - q0 * q0 * C;
  c[1] = 2 * p1 * p0 + (-2 * C * q1 - B * q0) * q0;
  c[2] = p1 * p1 + 2 * p0 * p2 + (-2 * B * q0 - C * q1) * q1 - q0 * (q0 * A);
  c[3] = 2 * p1 * p2 + (-2 * q0 * A - q1 * B) * q1;
  c[4] = p2 * p2 - A * q1 * q1;
  double lo = *t_min, hi = *t_best;
  // The surface lies inside the ball about the centre that holds the profile: searching
  // only the part of the window inside it keeps the subdivision on the scale of the object
  // (the window may run to 1e37).
  {
    const double reach = std::fabs(e->R) + std::fmax(e->a, e->b);
    const double dd = vec3::dot(d, d), od = vec3::dot(o, d);
    const double disc = od * od - dd * (vec3::dot(o, o) - reach * reach);
    // The negated tests also stop values that are not numbers; a negative disc means the ray's
    // line misses the ball.
    if (!(dd > 0) || !(disc >= 0)) return;
    const double root = std::sqrt(disc);
    const double near = (-od - root) / dd, far = (-od + root) / dd;
    // Widens the window a little so that rounding cannot drop a root where the surface touches the
    // ball.
    const double margin = 1e-3 * (far - near) + 1e-9 * std::fabs(near);
    lo = std::fmax(lo, near - margin);
    hi = std::fmin(hi, far + margin);
  }
  // Roots come in ascending order, so the first one that survives the cuts is the nearest hit. A
  // root on a removed part restarts the search 0.01 beyond it, with a fresh copy of the
  // coefficients.
  while (lo < hi) {
    double t;
    double work[5] = {c[0], c[1], c[2], c[3], c[4]};
    if (!find_first_root(5, work, lo, hi, &t, 0.001)) return;
    if (!revolved_ellipse_cut(e, o, d, t)) {
      // The comparison is strict, so a hit at the same distance as the current best does not
      // replace it.
      if (t <= *t_min || t >= *t_best) return;
      hit->t = t;
      *t_best = t;
      *hit_object = self;
      return;
    }
    lo = t + 0.01;
  }
}

void r_e_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                const double direction[3], mos_hit* hit) {
  auto* e = static_cast<revolved_ellipse*>(self);
  double w[3], p[3];
  for (int k = 0; k < 3; ++k) w[k] = origin[k] + hit->t * direction[k];
  revolved_to_local(e->frame, e->centre, w, p);
  const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
  // On the axis there is no outward direction, so the frame's X is used instead of dividing by 0.
  const double ux = rho > 0 ? p[0] / rho : 1.0, uy = rho > 0 ? p[1] / rho : 0.0;
  const double dr = rho - e->R, qx = e->q1[0], qz = e->q1[2];
  // The ellipse's gradient (U / a^2, V / b^2) multiplied by a b; the common positive factor
  // disappears on normalizing. The next step turns it from the ellipse's axes back to radius and
  // height.
  const double gu = ((qx * dr + qz * p[2]) / e->a) * e->b;
  const double gv = ((qx * p[2] - qz * dr) / e->b) * e->a;
  const double n_rho = qx * gu - qz * gv, n_z = qx * gv + qz * gu;
  double local[3] = {n_rho * ux, n_rho * uy, n_z}, n[3];
  if (!vec3::is_zero(local)) vec3::normalize(local);
  revolved_to_world(e->frame, local, n);
  // The normal is flipped to face the incoming ray, so either side of the surface can be hit.
  if (vec3::dot(n, direction) > 0) vec3::set(n, -n[0], -n[1], -n[2]);
  vec3::copy(normal, n);
  vec3::copy(normal2, n);
}

void r_e_calc_range(mos_object* self, double*, double*) {
  std::printf("r_e_calc_range on obj %d not implemented\n", (int)(intptr_t)self);
}

// Replaces the box by the sphere through its corners, of radius rc, and the ellipse by a circle of
// its larger semi-axis. With a = 2, b = 1 and rc = 0.5 the box is dropped once its centre is more
// than 2.5 from the profile centre. There is no test for boxes wholly inside the tube, so those
// count as overlapping.
void r_e_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  auto* e = static_cast<revolved_ellipse*>(self);
  double m[3], half[3], q[3];
  for (int k = 0; k < 3; ++k) m[k] = (lo[k] + hi[k]) / 2;
  vec3::sub(half, hi, m);
  const double rc = vec3::length(half);
  revolved_to_local(e->frame, e->centre, m, q);
  const double rho = std::sqrt(q[0] * q[0] + q[1] * q[1]);
  const double dt = std::sqrt((rho - e->R) * (rho - e->R) + q[2] * q[2]);
  *overlaps = 0;
  if (std::fmax(e->a, e->b) + rc < dt) return;
  if (e->flags & REVELL_REVOLUTION_CUT) {
    const double s1 = vec3::dot(e->start_normal, q), s2 = vec3::dot(e->end_normal, q);
    if (e->flags & REVELL_NARROW_WEDGE) {
      // The same wedge test as for hits, loosened by rc because part of the box may reach across a
      // plane its centre lies behind.
      if (s1 <= -rc || s2 <= -rc) return;
    } else if (s1 <= -rc && s2 <= -rc) {
      return;
    }
  }
  if ((e->flags & REVELL_PROFILE_CUT) &&
      (rho - e->chord_start[0]) * e->chord_normal[0] +
              (q[2] - e->chord_start[1]) * e->chord_normal[1] <
          -rc)
    return;
  *overlaps = 1;
}

void r_e_get_uv(mos_object* self, mos_hit, const double point[3], double* u, double* v,
                int* flag) {
  auto* e = static_cast<revolved_ellipse*>(self);
  double p[3];
  revolved_to_local(e->frame, e->centre, point, p);
  *u = around_value(e, around_angle(e, p));
  double phi = profile_angle(e, p);
  *v = profile_value(e, &phi);
  *flag = 1;
}

// Here u runs along the profile and v around the axis, the other way round from r_e_get_uv; pu and
// pv follow this order.
void r_e_texture_map(mos_object* self, mos_hit*, const double point[3], double* u, double* v,
                     double pu[3], double pv[3], double ng[3]) {
  auto* e = static_cast<revolved_ellipse*>(self);
  double p[3];
  revolved_to_local(e->frame, e->centre, point, p);
  double lambda = std::atan2(p[1], p[0]);
  if (lambda < 0) lambda += kTwoPi;
  double phi = profile_angle(e, p);
  if (phi < 0) phi += kTwoPi;
  *u = profile_value(e, &phi);
  *v = around_value(e, lambda);
  const double a = e->a, b = e->b, qx = e->q1[0], qz = e->q1[2];
  const double cp = std::cos(phi), sp = std::sin(phi), cl = std::cos(lambda),
               sl = std::sin(lambda);
  const double rho_phi = a * qx * cp - b * qz * sp + e->R;
  const double g = -(a * qx * sp + b * qz * cp) * e->prof_sweep;
  const double tu[3] = {g * cl, g * sl, (b * qx * cp - a * qz * sp) * e->prof_sweep};
  // Turning about the axis leaves the height unchanged, so Z is 0, and the length grows with the
  // distance from the axis. With a cut revolution one unit of v spans rev_sweep radians, hence the
  // factor.
  const double tv[3] = {-e->rev_sweep * rho_phi * sl, e->rev_sweep * rho_phi * cl, 0.0};
  revolved_to_world(e->frame, tu, pu);
  revolved_to_world(e->frame, tv, pv);
  // The cross product is left at its own length, not normalized.
  vec3::cross(pu, pv, ng);
}

void r_e_diag(mos_object*) {}

void r_e_register(int count) {
  constexpr int id = MOS_CLASS_REVOLVED_ELLIPSE;
  mos_register(MOS_INTERSECT, id, count, &r_e_intersect);
  mos_register(MOS_CALC_RANGE, id, count, &r_e_calc_range);
  mos_register(MOS_NORMAL, id, count, &r_e_normal);
  mos_register(MOS_BIN, id, count, &r_e_bin);
  mos_register(MOS_GET_UV, id, count, &r_e_get_uv);
  mos_register(MOS_TEXTURE_MAP, id, count, &r_e_texture_map);
  mos_register(MOS_DIAG, id, 0, &r_e_diag);
  // Hands the classification to the reader as its handler for revolved arcs.
  rdpwrf_revolved_arc2(classify_revolved_arc);
}
