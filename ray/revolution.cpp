// Classification of revolved arcs: gate tests (circular revolution, profile in a plane
// through the axis), the normal form of the revolution, and the split of circular
// profiles into sphere and torus pieces and of elliptic ones at the axis.
#include "ray/revolution.h"

#include <cmath>

#include "ray/placement.h"
#include "ray/sphere.h"
#include "ray/tile.h"
#include "tiler/tiler.h"
#include "util/vec3.h"

namespace {

constexpr double kPi = M_PI;
constexpr double kNoCut = 1.1;  // height bound beyond the poles

// Smaller radius over larger; not a number when both are zero.
double roundness(double a, double b) { return a <= b ? a / b : b / a; }

// Turns (x, y) of v by angle about Z.
void turn(double v[3], double c, double s) {
  // These are the components of v seen from axes turned by the angle: for a quarter turn (1, 0)
  // becomes (0, -1). Both are computed before either is stored, since y needs the old v[0].
  const double x = v[0] * c + v[1] * s, y = v[1] * c - v[0] * s;
  v[0] = x;
  v[1] = y;
}

// Turns the X and Y rows about the Z row, which stays as it is. Used together with turn at the
// same angle, it leaves the world position of a vector unchanged.
void turn_frame(double frame[9], double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  for (int k = 0; k < 3; ++k) {
    const double x = frame[k] * c + frame[3 + k] * s, y = frame[3 + k] * c - frame[k] * s;
    frame[k] = x;
    frame[3 + k] = y;
  }
}

// Brings an angle into [0, 2 pi): whole turns toward zero, then one more if negative.
double wrap(double angle) {
  // For 7 the cast gives -1 and the result is 0.717; for -7 it gives 1, leaving -0.717, which the
  // next line lifts to 5.566.
  angle += kTwoPi * double(long(-angle / kTwoPi));
  if (angle < 0) angle += kTwoPi;
  return angle;
}

// u0 and u1 belong to the two ends of the profile and are divided among the pieces; total and rmax
// are passed on unchanged.
struct Texture {
  double u0, u1, total, rmax;
};

// The sphere family: a circular profile centred on the axis.
void sphere_family(const PWRF_CPLXHEAD* header, Texture tex, int reversed, const double H[3],
                   const double frame[9], double p_sweep, double radius, double theta_s,
                   double sw, const pwrf_point* P) {
  // A reversed profile is traversed from its former end, so exchanging the limits keeps each u at
  // its place on the surface.
  if (reversed) std::swap(tex.u0, tex.u1);
  const double u0 = tex.u0, u1 = tex.u1;
  auto full = [&] { sphere_create(header, u0, u1, tex.total, tex.rmax, H, radius, P[1], P[2]); };
  // Captures by reference, so a later change of p_sweep reaches the pieces made after it. Flag 0
  // goes with start 0, the profile half on the +X side; flag 1 goes with start pi, the opposite
  // half.
  auto section = [&](int flag, double ua, double ub, double start, double lower, double upper) {
    sphere_section_create(header, flag, ua, ub, tex.total, tex.rmax, H, frame, start, p_sweep,
                          radius, lower, upper);
  };
  // A piece that spans part of the profile is made whenever that part has extent.
  auto span = [&](double from, double to, int flag, double ua, double ub, double start,
                  double lower, double upper) {
    if (to > from) section(flag, ua, ub, start, lower, upper);
  };

  // A whole circle covers the sphere after half a turn of revolution. With less, it becomes two
  // pole-to-pole halves that share the u range equally.
  if (sw >= kTwoPi - 0.01) {
    if (p_sweep >= kPi - 0.01) return full();
    const double m = (u0 + u1) / 2;
    section(0, u0, m, 0, -kNoCut, kNoCut);
    section(1, m, u1, kPi, -kNoCut, kNoCut);
    return;
  }
  // A half circle running from pole to pole is a single section, or the full sphere after a whole
  // turn. From 3 pi / 2 it climbs on the +X side; from pi / 2 it descends on the other. Other half
  // circles go on to the general split.
  if (std::fabs(sw - kPi) < 0.01) {
    if (std::fabs(theta_s - 3 * kPi / 2) < 0.01) {
      if (p_sweep >= kTwoPi - 0.01) return full();
      return section(0, u0, u1, 0, -kNoCut, kNoCut);
    }
    if (std::fabs(theta_s - kPi / 2) < 0.01) {
      if (p_sweep >= kTwoPi - 0.01) return full();
      return section(1, u0, u1, kPi, -kNoCut, kNoCut);
    }
  }
  if (p_sweep > kTwoPi - 0.01) {
    // Angles from the start to the lower and the upper pole. Once past a pole with at least half a
    // circle left, the profile reaches the other pole too, and a whole turn then gives the full
    // sphere. With theta_s pi / 4 and sw 3 pi / 2, e2 is pi / 4 and sw - pi is pi / 2, so the test
    // holds.
    const double e1 = 3 * kPi / 2 - theta_s, e2 = kPi / 2 - theta_s;
    if (sw > kPi && ((e1 > 0 && sw - kPi > e1) || (e2 > 0 && sw - kPi > e2))) return full();
    p_sweep = kTwoPi + 0.01;
  }
  // From here the profile angle is counted from the lower pole, so the height over the radius is
  // -cos: psi 0 is the lower pole, pi the upper one, and the +X side lies between them.
  double th = theta_s + kPi / 2;
  if (th > kTwoPi) th -= kTwoPi;
  const double e = th + sw;
  // Shares u in proportion to the angle, so neighbouring pieces meet at the same value.
  auto u = [&](double psi) { return u0 + (u1 - u0) * (psi - th) / sw; };
  // The cases follow which poles lie between th and e, with a cut at every pole passed. For th pi
  // / 2 and sw pi, the first piece rises from height 0 to the upper pole, the second descends from
  // there to height 0, and u is split halfway.
  if (th < kPi) {
    if (e < kPi) {
      section(0, u0, u1, 0, -std::cos(th), -std::cos(e));
    } else if (e < kTwoPi) {
      const double m = u(kPi);
      span(th, kPi, 0, u0, m, 0, -std::cos(th), kNoCut);
      span(kPi, e, 1, m, u1, kPi, -std::cos(e), kNoCut);
    } else {
      const double m1 = u(kPi), m2 = u(kTwoPi);
      span(th, kPi, 0, u0, m1, 0, -std::cos(th), kNoCut);
      span(kPi, kTwoPi, 1, m1, m2, kPi, -kNoCut, kNoCut);
      span(kTwoPi, e, 0, m2, u1, 0, -kNoCut, -std::cos(e));
    }
  } else if (e <= kTwoPi) {
    // On this side the height falls as the angle grows, so the end of the arc gives the lower
    // bound.
    section(1, u0, u1, kPi, -std::cos(e), -std::cos(th));
  } else if (e < 3 * kPi) {
    const double m = u(kTwoPi);
    span(th, kTwoPi, 1, u0, m, kPi, -kNoCut, -std::cos(th));
    span(kTwoPi, e, 0, m, u1, 0, -kNoCut, -std::cos(e));
  } else {
    const double m1 = u(kTwoPi), m2 = u(3 * kPi);
    span(th, kTwoPi, 1, u0, m1, kPi, -kNoCut, -std::cos(th));
    span(kTwoPi, 3 * kPi, 0, m1, m2, 0, -kNoCut, kNoCut);
    span(3 * kPi, e, 1, m2, u1, kPi, -std::cos(e), kNoCut);
  }
}

// The torus family: a circular profile whose centre is off the axis; where it reaches
// the axis it is cut there, and the part beyond becomes a piece of major radius -dx seen
// from the frame turned by pi. Returns 0 when the profile lies wholly on the far side
// of the axis without reaching it (left to the caller).
bool torus_family(const PWRF_CPLXHEAD* header, const Texture& tex, int reversed,
                  const double H[3], const double frame[9], double p_sweep, double a, double dx,
                  double theta_s, double sw) {
  // Each piece carries the complete u range and the reversed flag; unlike in sphere_family,
  // nothing is exchanged here.
  auto piece = [&](double major, double rev_start, double start, double sweep) {
    torus_create(header, reversed, tex.u0, tex.u1, tex.total, tex.rmax, H, frame, major,
                 rev_start, p_sweep, a, start, sweep);
  };
  // The centre is farther from the axis than the radius, so the circle stays clear of the axis and
  // needs no cut.
  if (a < dx) {
    piece(dx, 0, theta_s, sw);
    return true;
  }
  if (dx < -a) return false;
  // The circle meets the axis where dx + a cos(t) = 0, at A and B, and the arc W between them lies
  // beyond it. For dx 0.5 and a 1, theta is pi / 3, A is 2 pi / 3 and B is 4 pi / 3. The tests
  // above keep dx / a within acos's domain.
  const double theta = std::acos(dx / a);
  const double A = kPi - theta, B = kPi + theta, W = 2 * theta;
  if (sw >= kTwoPi - 0.01) {
    piece(dx, 0, B, kTwoPi - W);
    // Seen from the frame turned by pi, an angle t becomes pi - t, so the arc from A to B becomes
    // the one from -theta to theta. The other pieces beyond the axis get their start in the same
    // way.
    piece(-dx, kPi, -theta, W);
    return true;
  }
  // Moves the start to B or below, so it lies either before A or between A and B, and the end can
  // be compared without further wrapping.
  if (theta_s > B) theta_s -= kTwoPi;
  const double e = theta_s + sw;
  if (theta_s < A) {
    if (e <= A) {
      piece(dx, 0, theta_s, sw);
    } else if (e <= B) {
      piece(dx, 0, theta_s, A - theta_s);
      piece(-dx, kPi, kPi - e, e - A);
    } else {
      piece(dx, 0, theta_s, A - theta_s);
      piece(-dx, kPi, kPi - B, W);
      piece(dx, 0, B, e - B);
    }
  } else if (e < B) {
    piece(-dx, kPi, kPi - e, sw);
  } else if (e - kTwoPi < A) {
    piece(-dx, kPi, kPi - B, B - theta_s);
    piece(dx, 0, B, e - B);
  } else {
    // The profile starts beyond the axis, comes out at B and crosses again at A + 2 pi, so both
    // end pieces lie on the far side with the whole near part between them.
    piece(-dx, kPi, kPi - B, B - theta_s);
    piece(dx, 0, B, kTwoPi - W);
    piece(-dx, kPi, kPi - e, e - kTwoPi - A);
  }
  return true;
}

// Working state of one classification. The classifiers take it by value, so their normalization
// leaves the caller's copy untouched.
struct Local {
  double frame[9];  // rows X, Y, Z
  double H[3];      // axis point level with the profile's centre
  // The profile's centre relative to H and its two axes, as components along the rows of frame.
  double d[3], q1[3], q2[3];
  // The p_ angles belong to the revolution, the q_ angles to the profile; a and b are the
  // profile's radii.
  double p_start, p_sweep, q_start, q_sweep, a, b;
};

// Returns false when the circular profile cannot be modelled (the caller tiles it).
bool classify_circular_profile(const PWRF_CPLXHEAD* header, const Texture& tex, Local L,
                               const pwrf_point* P) {
  const int reversed = normalize_revolution(L.frame, &L.p_start, &L.p_sweep, L.d, L.q1, L.q2,
                                            &L.q_start, &L.q_sweep);
  // Direction of the profile's first axis in the XZ plane. Adding it turns q_start into an angle
  // measured from X towards Z, which both families expect.
  const double phi0 = std::atan2(L.q1[2], L.q1[0]);
  L.d[1] = 0;
  const double theta_s = wrap(L.q_start + phi0);
  const double sw = L.q_sweep;
  const double dx = L.d[0];
  // A centre within 1 percent of the radius from the axis counts as lying on it. From here on only
  // the radius a is used, not b.
  if (std::fabs(dx / L.a) < 0.01) {
    sphere_family(header, tex, reversed, L.H, L.frame, L.p_sweep, L.a, theta_s, sw, P);
    return true;
  }
  return torus_family(header, tex, reversed, L.H, L.frame, L.p_sweep, L.a, dx, theta_s, sw);
}

void classify_elliptic_profile(const PWRF_CPLXHEAD* header, Local L) {
  normalize_revolution(L.frame, &L.p_start, &L.p_sweep, L.d, L.q1, L.q2, &L.q_start,
                       &L.q_sweep);
  const double a = L.a, b = L.b, dx = L.d[0];
  const double* q1 = L.q1;
  const double* q2 = L.q2;
  // The pieces carry no u range, which is why the result of normalize_revolution is not kept here.
  auto piece = [&](double start, double sweep, int side) {
    revolved_ellipse_create(header, L.H, L.frame, L.p_sweep, dx, q1, a, b, start, sweep, side);
  };
  // Where the profile ellipse meets the axis, (0, 0, z) of the frame.
  const double c1 = -vec3::dot(q1, L.d), c2 = -vec3::dot(q2, L.d);
  // On the axis, cos(t) = (q1[2] z + c1) / a and sin(t) = (q2[2] z + c2) / b. Squaring and adding
  // them gives this quadratic in z.
  const double A = a * a * q2[2] * q2[2] + b * b * q1[2] * q1[2];
  const double B = 2 * (a * a * c2 * q2[2] + b * b * c1 * q1[2]);
  const double C = b * b * c1 * c1 + (c2 * c2 - b * b) * a * a;
  const double D = B * B - 4 * A * C;
  // Without two distinct crossings the profile stays in one piece. The negated test sends a NaN
  // discriminant the same way.
  if (!(D > 0) || A == 0) return piece(L.q_start, L.q_sweep, 0);
  const double roots[2] = {(std::sqrt(D) - B) / (2 * A), -(std::sqrt(D) + B) / (2 * A)};
  double alpha[2];
  for (int k = 0; k < 2; ++k) {
    const double z = roots[k];
    // Recovers the ellipse angle of the crossing and counts it from the start of the arc, so that
    // it compares directly with sweep.
    double angle = std::atan2((q2[2] * z - q2[0] * dx) / b, (q1[2] * z - q1[0] * dx) / a) -
                   L.q_start;
    if (angle < 0) angle += kTwoPi;
    alpha[k] = angle;
  }
  if (alpha[1] < alpha[0]) std::swap(alpha[0], alpha[1]);
  // 1 when the arc starts on the +X side of the axis, judged by the x coordinate of its first
  // point. The side then alternates at each crossing, beginning with !s.
  const int s = a * std::cos(L.q_start) * q1[0] + b * std::sin(L.q_start) * q2[0] + dx > 0;
  const double start = L.q_start, sweep = L.q_sweep;
  // Cuts the arc at the crossings that it reaches. With crossings at 1 and 4, a sweep of 5 gives
  // pieces of 1, 3 and 1.
  if (sweep < alpha[0]) {
    piece(start, sweep, !s);
  } else if (sweep < alpha[1]) {
    piece(start, alpha[0], !s);
    piece(start + alpha[0], sweep - alpha[0], s);
  } else {
    piece(start, alpha[0], !s);
    piece(start + alpha[0], alpha[1] - alpha[0], s);
    piece(start + alpha[1], sweep - alpha[1], !s);
  }
}

bool finite_record(const pwrf_point* r) {
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(r[i][k])) return false;
  return true;
}

}  // namespace

// Brings the revolution to start 0 with a sweep of at least 0, and the profile to a forward sweep
// with q2 counterclockwise from q1 in XZ, without changing the surface. Returns 1 when the
// profile's direction had to be turned round.
int normalize_revolution(double frame[9], double* p_start, double* p_sweep, double d[3],
                         double q1[3], double q2[3], double* q_start, double* q_sweep) {
  if (*p_start != 0) {
    const double c = std::cos(*p_start), s = std::sin(*p_start);
    turn(d, c, s);
    turn(q1, c, s);
    turn(q2, c, s);
    turn_frame(frame, *p_start);
    *p_start = 0;
  }
  // Negating q2 together with the profile angles describes the same points, since only the sine
  // term changes sign twice. This may make q_sweep negative, so it has to come before the test of
  // that sign below.
  if (q1[2] * q2[0] - q2[2] * q1[0] > 0) {
    vec3::set(q2, -q2[0], -q2[1], -q2[2]);
    *q_start = -*q_start;
    *q_sweep = -*q_sweep;
  }
  // Starts from the far end of the revolution. The profile's components stay as they are, because
  // the profile is carried round with the frame.
  if (*p_sweep < 0) {
    turn_frame(frame, *p_sweep);
    *p_sweep = -*p_sweep;
  }
  int reversed = 0;
  // With start 1 and sweep -2 the arc becomes start -1 and sweep 2, and wrap then makes the start
  // 5.283.
  if (*q_sweep < 0) {
    *q_start += *q_sweep;
    *q_sweep = -*q_sweep;
    reversed = 1;
  }
  *q_start = wrap(*q_start);
  return reversed;
}

// P is the revolution record and Q the profile record. The gates run from cheap to costly;
// whatever fails one goes to the tessellation with the original records.
void classify_revolved_arc(const PWRF_CPLXHEAD* header, real u0, real u1, real total, real rmax,
                           const pwrf_point* P, const pwrf_point* Q) {
  auto tile = [&] { tile_revolved_arc2(header, u0, u1, total, rmax, P, Q); };
  if (!header || !P || !Q) return;
  // Values that are not finite, or arcs without radii, are left to the tessellation,
  // which draws nothing of them.
  if (!finite_record(P) || !finite_record(Q)) return tile();
  const double pa = P[3][0], pb = P[3][1];
  // Radii differing by more than a tenth are not taken as a circular revolution. The negated form
  // also catches the NaN that two zero radii give.
  if (!(roundness(pa, pb) >= 0.9)) return tile();

  Local L;
  vec3::copy(L.frame, P[1]);
  vec3::copy(L.frame + 3, P[2]);
  vec3::cross(L.frame, L.frame + 3, L.frame + 6);
  double offset[3];
  const double p_origin[3] = {P[0][0], P[0][1], P[0][2]};
  const double q_origin[3] = {Q[0][0], Q[0][1], Q[0][2]};
  const double qx[3] = {Q[1][0], Q[1][1], Q[1][2]}, qy[3] = {Q[2][0], Q[2][1], Q[2][2]};
  vec3::sub(offset, q_origin, p_origin);
  for (int k = 0; k < 3; ++k) {
    L.d[k] = vec3::dot(offset, L.frame + 3 * k);
    L.q1[k] = vec3::dot(qx, L.frame + 3 * k);
    L.q2[k] = vec3::dot(qy, L.frame + 3 * k);
  }
  // Slides the axis point along Z to the height of the profile's centre; d then needs no Z
  // component and is cleared below.
  for (int k = 0; k < 3; ++k) L.H[k] = p_origin[k] + L.d[2] * L.frame[6 + k];
  L.d[2] = 0;
  // The x and y components of q1 x q2, the normal of the profile's plane. For unit axes, my is 1
  // in size when the profile lies in the frame's XZ plane.
  const double mx = L.q1[1] * L.q2[2] - L.q1[2] * L.q2[1];
  const double my = L.q1[2] * L.q2[0] - L.q1[0] * L.q2[2];
  L.a = Q[3][0];
  L.b = Q[3][1];
  L.p_start = P[4][0];
  L.p_sweep = P[4][1];
  L.q_start = Q[4][0];
  L.q_sweep = Q[4][1];

  const double tol = tile_view_tolerance(q_origin[0], q_origin[1], q_origin[2]);
  const double larger = L.a > L.b ? L.a : L.b;
  // Scales the tilt by the larger radius to compare it with the tolerance at the profile's centre.
  // A radius of 100 with |my| 0.999 gives 0.1.
  if (larger * (1 - std::fabs(my)) - tol > 0) return tile();
  const double rho = std::sqrt(L.d[0] * L.d[0] + L.d[1] * L.d[1]);
  // Skips centres within 1 percent of the mean radius from the axis, which also keeps a zero rho
  // out of the division.
  if (2 * rho / (L.a + L.b) > 0.01 && (L.d[0] * mx + L.d[1] * my) / rho > 0.1) return tile();

  const double q_round = roundness(L.a, L.b);
  // Comparing q_round with itself detects NaN, the result of two zero radii.
  if (!(q_round == q_round) || L.a <= 0 || L.b <= 0) return tile();
  if (q_round < 0.9) return classify_elliptic_profile(header, L);
  // A refusal comes from torus_family, for a profile wholly on the far side of the axis.
  if (!classify_circular_profile(header, {u0, u1, total, rmax}, L, P)) tile();
}

void place_revolved_arc(PWRF_HEAD, const real arc[13], const real axis[13], int closure,
                        PWRF_TAIL) {
  if (!arc || !axis) return;
  const PWRF_CPLXHEAD header = ray_placement_header(level, color, rgb, rgb2, closure, link, ref, symb);
  pwrf_point profile[5], revolution[5];
  ray_arc_record(arc, profile);
  ray_arc_record(axis, revolution);
  // The axis record goes first, as the revolution, and the arc second, as the profile. A plain
  // element spans the whole u range from 0 to 1.
  classify_revolved_arc(&header, 0.0, 1.0, 1.0, 1.0, revolution, profile);
}

// The projections are true coordinates only while the rows of frame are orthonormal. The
// difference is formed first, so out may be the same array as p.
void revolution_local(const double frame[9], const double centre[3], const double p[3],
                      double out[3]) {
  double d[3];
  vec3::sub(d, p, centre);
  for (int k = 0; k < 3; ++k) out[k] = vec3::dot(frame + 3 * k, d);
}

// An empty range gives 0 instead of a division by zero. The fraction is not clamped, so a value
// outside the range gives a result outside 0 to 1.
double sweep_fraction(double value, double range) { return range != 0 ? value / range : 0.0; }
