// Curve numerics shared by the readers and the view animation: the tridiagonal solver,
// the B-spline basis functions and their derivatives, the length of an elliptical arc
// and the length of a boundary held in a geometry buffer. Pure functions; no element
// reading here.
#include <cmath>
#include <vector>

#include "rdpwrf/rdpwrf_int.h"

// ---- Tridiagonal systems (Thomas algorithm) ----

// Rows hold (sub-diagonal, diagonal, super-diagonal). Every pivot, the last one included,
// must be non-zero, and a result that is not finite counts as a failure: a caller that
// builds views from the solution must never get NaN back with a success.
int tridiag_solve(int n, const double (*rows)[3], const double* rhs, double* solution) {
  if (n < 1 || !rows || !rhs || !solution) return 0;
  if (rows[0][1] == 0.0) return 0;
  std::vector<double> gamma, beta;
  try {
    gamma.resize(n);
    beta.resize(n);
  } catch (...) {
    return 0;
  }
  beta[0] = rows[0][1];
  for (int i = 1; i < n; i++) {
    gamma[i] = rows[i - 1][2] / beta[i - 1];
    beta[i] = rows[i][1] - rows[i][0] * gamma[i];
    if (beta[i] == 0.0) return 0;
  }
  solution[0] = rhs[0] / beta[0];
  for (int i = 1; i < n; i++) solution[i] = (rhs[i] - rows[i][0] * solution[i - 1]) / beta[i];
  for (int i = n - 2; i >= 0; i--) solution[i] -= gamma[i + 1] * solution[i + 1];
  for (int i = 0; i < n; i++)
    if (!std::isfinite(solution[i])) return 0;
  return 1;
}

// ---- B-spline basis (Cox-de Boor) ----
// The basis function of index i and order k lives on [knot(i-k), knot(i)]; knots are
// indexed relative to the pointer passed, so i - k may be negative. From index m on the
// last interval is closed on the right, so the last knot still lies in it.

namespace {

enum { VALUE, FIRST, SECOND };

double blend(int k, int i, double t, const double* knots, int m, int what);

// N(i, k) divided by its span (the "Q" of the recursion), 0 for an empty span.
double span_scaled(int k, int i, double t, const double* knots, int m, int what) {
  double span = knots[i] - knots[i - k];
  if (span == 0.0) return 0.0;
  return blend(k, i, t, knots, m, what) / span;
}

double blend(int k, int i, double t, const double* knots, int m, int what) {
  if (k < 1) return 0.0;
  double d1 = t - knots[i - k];
  double d2 = knots[i] - t;
  if (d1 < 0.0 || d2 < 0.0) return 0.0;
  if (k == 1) {
    if (what != VALUE) return 0.0;
    return (d2 != 0.0 || i >= m) ? 1.0 : 0.0;
  }
  double v = 0.0;
  if (what == FIRST) {
    v = span_scaled(k - 1, i - 1, t, knots, m, VALUE) - span_scaled(k - 1, i, t, knots, m, VALUE);
  } else if (what == SECOND) {
    v = 2.0 * span_scaled(k - 1, i - 1, t, knots, m, FIRST) -
        2.0 * span_scaled(k - 1, i, t, knots, m, FIRST);
  }
  if (d1 != 0.0) v += d1 * span_scaled(k - 1, i - 1, t, knots, m, what);
  if (d2 != 0.0) v += d2 * span_scaled(k - 1, i, t, knots, m, what);
  return v;
}

}  // namespace

double bspline_blend_u(int k, int i, double t, const double* knots, int m) {
  return blend(k, i, t, knots, m, VALUE);
}

double bspline_Dblend_u(int k, int i, double t, const double* knots, int m) {
  return blend(k, i, t, knots, m, FIRST);
}

double bspline_DDblend_u(int k, int i, double t, const double* knots, int m) {
  return blend(k, i, t, knots, m, SECOND);
}

// ---- Length of an elliptical arc ----
// u * E(phi | k^2) with Carlson's symmetric integrals. Duplication stops once the
// arguments agree within 0.15 %, then the fifth-order series finishes. A bounded number
// of steps keeps non-finite or degenerate arguments from looping for ever.

namespace {

constexpr int kMaxDuplications = 200;
constexpr double kHalfPi = 1.57079632679489661923;

bool close_enough(double lo, double hi, double mean) {
  return hi * 0.9985 <= lo && mean * 1.0015 >= hi;
}

double carlson_rf(double x, double y, double z) {
  for (int n = 0; n < kMaxDuplications; n++) {
    double lo = std::fmin(x, std::fmin(y, z)), hi = std::fmax(x, std::fmax(y, z));
    if (close_enough(lo, hi, (x + y + z) / 3.0)) break;
    double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
    double lambda = sx * (sy + sz) + sy * sz;
    x = 0.25 * (x + lambda);
    y = 0.25 * (y + lambda);
    z = 0.25 * (z + lambda);
  }
  double mean = (x + y + z) / 3.0;
  double dx = (mean - x) / mean, dy = (mean - y) / mean, dz = (mean - z) / mean;
  double e2 = dx * dy - dz * dz, e3 = dx * dy * dz;
  return (1.0 + (e2 / 24.0 - 0.1 - 3.0 / 44.0 * e3) * e2 + e3 / 14.0) / std::sqrt(mean);
}

double carlson_rd(double x, double y, double z) {
  double sum = 0.0, fac = 1.0;
  for (int n = 0; n < kMaxDuplications; n++) {
    double lo = std::fmin(x, std::fmin(y, z)), hi = std::fmax(x, std::fmax(y, z));
    if (close_enough(lo, hi, (x + y + 3.0 * z) / 5.0)) break;
    double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
    double lambda = sx * (sy + sz) + sy * sz;
    sum += fac / (sz * (z + lambda));
    fac *= 0.25;
    x = 0.25 * (x + lambda);
    y = 0.25 * (y + lambda);
    z = 0.25 * (z + lambda);
  }
  const double c1 = 3.0 / 14.0, c2 = 1.0 / 6.0, c3 = 9.0 / 22.0, c4 = 3.0 / 26.0;
  const double c5 = 0.25 * c3, c6 = 1.5 * c4;
  double mean = (x + y + 3.0 * z) / 5.0;
  double dx = (mean - x) / mean, dy = (mean - y) / mean, dz = (mean - z) / mean;
  double ea = dx * dy, eb = dz * dz, ec = ea - eb, ed = ea - 6.0 * eb, ee = ed + ec + ec;
  double series = 1.0 + ed * (-c1 + c5 * ed - c6 * dz * ee) +
                  dz * (c2 * ee + dz * (-c3 * ec + dz * c4 * ea));
  return 3.0 * sum + fac * series / (mean * std::sqrt(mean));
}

// E(phi) for 0 <= phi <= pi/2. With k^2 = 1 (a flat ellipse) E is sin(phi), which the
// integrals cannot give: both diverge at pi/2.
double elliptic_e_quadrant(double phi, double k2) {
  double s = std::sin(phi), c = std::cos(phi);
  if (k2 >= 1.0) return s;
  double y = 1.0 - k2 * s * s;
  return s * carlson_rf(c * c, y, 1.0) - k2 / 3.0 * s * s * s * carlson_rd(c * c, y, 1.0);
}

double elliptic_e(double phi, double k2, double u) {
  if (std::fabs(phi * u) < 1e-9) return 0.0;
  double q = std::floor(phi / kHalfPi);
  double rest = phi - q * kHalfPi;
  if (std::fabs(rest) < 1e-9) rest = 0.0;
  if (std::fabs(rest - kHalfPi) < 1e-9) {
    rest = 0.0;
    q += 1.0;
  }
  double whole = elliptic_e_quadrant(kHalfPi, k2);
  if (std::fmod(std::fabs(q), 2.0) == 0.0) return q * whole + elliptic_e_quadrant(rest, k2);
  return (q + 1.0) * whole - elliptic_e_quadrant(kHalfPi - rest, k2);
}

}  // namespace

double arc_length(double r1, double r2, double start, double end) {
  double a = std::fabs(r1), b = std::fabs(r2);
  double u, v;
  if (b >= a) {
    u = b;
    v = a;
  } else {
    u = a;
    v = b;
    start += kHalfPi;
    end += kHalfPi;
  }
  if (!(u >= 1e-9)) return 0.0;
  double ratio = v / u;
  double k2 = 1.0 - ratio * ratio;
  if (k2 < 1e-18) return (end - start) * u;
  return u * (elliptic_e(end, k2, u) - elliptic_e(start, k2, u));
}

// ---- Length of a boundary ----

real measure_boundary(PWRF_GEOMBUF* buffer) {
  real total = 0;
  if (!buffer || !buffer->points || !buffer->codes) return total;
  const int n = buffer->count;
  pwrf_point* p = buffer->points;
  const char* c = buffer->codes;
  for (int i = 0; i < n;) {
    if (c[i] == 'p' && i + 1 < n && c[i + 1] == 'p') {
      real dx = p[i + 1][0] - p[i][0], dy = p[i + 1][1] - p[i][1], dz = p[i + 1][2] - p[i][2];
      total += std::sqrt(dx * dx + dy * dy + dz * dz);
      i++;
    } else if (c[i] == 'o' && i + 5 <= n) {
      // arc record: o centre, u, u, s radii, a (start, sweep, length)
      const real* s = p[i + 3];
      real* a = p[i + 4];
      real len = (real)std::fabs(arc_length(s[0], s[1], a[0], (double)a[0] + a[1]));
      a[2] = len;
      total += len;
      i += 5;
    } else {
      i++;
    }
  }
  return total;
}
