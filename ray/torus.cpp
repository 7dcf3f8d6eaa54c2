// Torus pieces: the closed-form cubic and quartic solvers, the ray quartic with its
// per-thread root cache, the cuts of revolution wedges and profile arcs, the cell test
// and the texture mappings.
#include "ray/torus.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>

#include "pen/pen.h"
#include "ray/revolution.h"
#include "ray/workers.h"
#include "tiler/tiler.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {

// The largest magnitude of the quartic (in the torus's scaled coordinates, so the same for
// tori of any size) at a root taken as real. A complex pair's real part passes only when the
// ray misses the tube by about this fraction of the torus's size; true real roots, polished,
// are many digits below it.
constexpr double kRootResidual = 1e-7;

// Counts constructions, so that a cache filled for a torus of an earlier scene is never
// taken for a new torus at the same address.
std::atomic<uint64_t> construction_count{0};

int torus_symbology_flags(const PEN_ATOM* atom) { return atom ? atom->symbology.flags : 0; }

// A local vector in world axes.
void torus_to_world(const double frame[9], const double v[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = v[0] * frame[k] + v[1] * frame[3 + k] + v[2] * frame[6 + k];
}

double signed_cbrt(double x) { return x < 0 ? -std::pow(-x, 1.0 / 3.0) : std::pow(x, 1.0 / 3.0); }

// The tube angle moved by half a turn, so that the seam of a whole profile lies inside.
double half_turn(double phi) { return phi < M_PI ? phi + M_PI : phi - M_PI; }

// Newton steps on the polynomial c (ascending, degree 4) from the root estimate z, each
// kept only while it lowers the polynomial's magnitude. Magnitudes are compared squared:
// the square roots of std::abs took a fifth of a render of many tori.
void polish_root(const double c[5], double z[2]) {
  std::complex<double> x(z[0], z[1]);
  auto value = [&](std::complex<double> v, std::complex<double>* slope) {
    std::complex<double> p = c[4], d = 0;
    for (int i = 3; i >= 0; --i) {
      d = d * v + p;
      p = p * v + c[i];
    }
    *slope = d;
    return p;
  };
  std::complex<double> slope;
  std::complex<double> p = value(x, &slope);
  for (int step = 0; step < 3 && std::norm(p) > 0 && std::norm(slope) > 0; ++step) {
    const std::complex<double> next = x - p / slope;
    std::complex<double> next_slope;
    const std::complex<double> next_p = value(next, &next_slope);
    if (!(std::norm(next_p) < std::norm(p))) break;
    x = next, p = next_p, slope = next_slope;
  }
  z[0] = x.real();
  z[1] = x.imag();
}

}  // namespace

// ---- Solvers ----

void complex_sqrt(const double z[2], double w[2]) {
  const double x = z[0], y = z[1];
  if (y != 0) {
    const double m = std::sqrt(x * x + y * y);
    w[0] = m + x > 0 ? std::sqrt((m + x) / 2) : 0.0;
    w[1] = m - x > 0 ? std::sqrt((m - x) / 2) : 0.0;
    if (y < 0) w[1] = -w[1];
  } else if (x < 0) {
    w[0] = 0;
    w[1] = std::sqrt(-x);
  } else {
    w[0] = std::sqrt(x);
    w[1] = 0;
  }
}

void solve_cubic(const double c[4], double roots[3][2]) {
  const double a2 = c[2] / c[3], a1 = c[1] / c[3], a0 = c[0] / c[3];
  const double Q = (3 * a1 - a2 * a2) / 9;
  const double P = (27 * a0 + (2 * a2 * a2 - 9 * a1) * a2) / 54;
  const double D = Q * Q * Q + P * P;
  if (D < 0) {
    const double s = std::sqrt(-Q);
    // Rounding may leave the cosine a hair outside [-1, 1].
    const double cosine = std::fmax(-1.0, std::fmin(1.0, -P / (s * s * s)));
    const double theta = std::acos(cosine) / 3;
    for (int i = 0; i < 3; ++i) {
      roots[i][0] = 2 * s * std::cos(theta + i * kTwoPi / 3);
      roots[i][1] = 0;
    }
  } else if (D > 0) {
    const double root = std::sqrt(D);
    const double u = signed_cbrt(root - P), v = signed_cbrt(-(root + P));
    roots[0][0] = u + v;
    roots[0][1] = 0;
    roots[1][0] = roots[2][0] = -(u + v) / 2;
    roots[1][1] = (u - v) * std::sqrt(3.0) / 2;
    roots[2][1] = -roots[1][1];
  } else {
    // y^3 + 3Q y + 2P with a double root: the single root is -2 cbrt(P), the double one
    // cbrt(P), and |cbrt(P)| = sqrt(-Q).
    double s = std::sqrt(-Q);
    if (P < 0) s = -s;
    roots[0][0] = -2 * s;
    roots[1][0] = roots[2][0] = s;
    roots[0][1] = roots[1][1] = roots[2][1] = 0;
  }
  for (int i = 0; i < 3; ++i) roots[i][0] -= a2 / 3;
}

void solve_quartic(const double c[5], double roots[4][2]) {
  const double a3 = c[3] / c[4], a2 = c[2] / c[4], a1 = c[1] / c[4], a0 = c[0] / c[4];
  const double a3s = a3 * a3;
  const double p = a2 - 3.0 / 8.0 * a3s;
  const double q = a1 + a3s * a3 / 8 - a3 * a2 / 2;
  const double r = a0 - 3.0 / 256.0 * a3s * a3s + a3s * a2 / 16 - a3 * a1 / 4;
  const double resolvent[4] = {-q * q / 64, (p * p - 4 * r) / 16, p / 2, 1};
  double z[3][2], s[3][2];
  solve_cubic(resolvent, z);
  for (int i = 0; i < 3; ++i) complex_sqrt(z[i], s[i]);
  for (int part = 0; part < 2; ++part) {
    const double s1 = s[0][part], s2 = s[1][part], s3 = s[2][part];
    roots[0][part] = -(s1 + s2 + s3);
    roots[1][part] = -s1 + s2 + s3;
    roots[2][part] = s1 - s2 + s3;
    roots[3][part] = s1 + s2 - s3;
  }
  // The four sums are the roots when s1 s2 s3 = -q / 8; with the principal square roots
  // the product has the sign of q or the opposite one (two negative resolvent roots make
  // it negative), and the other sign takes the negated sums.
  const std::complex<double> product = std::complex<double>(s[0][0], s[0][1]) *
                                       std::complex<double>(s[1][0], s[1][1]) *
                                       std::complex<double>(s[2][0], s[2][1]);
  if (product.real() * q < 0)
    for (int i = 0; i < 4; ++i) roots[i][0] = -roots[i][0], roots[i][1] = -roots[i][1];
  for (int i = 0; i < 4; ++i) roots[i][0] -= a3 / 4;
  // Where the resolvent has a root near zero (q near 0: rays through the axis) its square
  // root keeps only half the digits; Newton steps on the quartic itself win them back.
  for (int i = 0; i < 4; ++i) polish_root(c, roots[i]);
}

int torus_filter_roots(const double c[5], const double roots[4][2], double out[4]) {
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    const double x = roots[i][0];
    const double value = (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0];
    if (std::fabs(value) < kRootResidual) out[count++] = x;
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (out[j] < out[i]) {
        const double keep = out[i];
        out[i] = out[j];
        out[j] = keep;
      }
  return count;
}

// ---- The class ----

void torus_create(const PWRF_CPLXHEAD* header, int reversed, double u0, double u1, double total,
                  double rmax, const double centre[3], const double frame[9], double major,
                  double rev_start, double rev_sweep, double minor, double prof_start,
                  double prof_sweep) {
  // A profile circle that only touches the axis leaves a far-side piece of no extent
  // (major radius -a): it has no surface, and its scale 1 / (a + R) would be unbounded.
  if (!(minor + major > 0)) return;
  if (prof_start < 0) prof_start += kTwoPi;
  auto* t = static_cast<torus*>(check_malloc("torus object", sizeof(torus)));
  t->class_id = MOS_CLASS_TORUS;
  t->material = tile_resolve_atom(header->level, header->color, header->rgb, header->rgb2);
  vec3::copy(t->centre, centre);
  for (int k = 0; k < 9; ++k) t->frame[k] = frame[k];
  t->flags = reversed ? uint32_t(TORUS_REVERSED) : 0u;
  if (!(torus_symbology_flags(t->material) & SYMB_ABSOLUTE_SCALE)) {
    u0 /= total;
    u1 /= total;
  }
  t->u0 = float(u0);
  t->u1 = float(u1);
  t->rmax = float(rmax);
  if (0 < rev_sweep && rev_sweep < kTwoPi) {
    t->flags |= TORUS_REVOLUTION_CUT;
    if (rev_sweep < M_PI) t->flags |= TORUS_NARROW_WEDGE;
    const double end = rev_start + rev_sweep;
    vec3::set(t->start_normal, -std::sin(rev_start), std::cos(rev_start), 0.0);
    vec3::set(t->end_normal, std::sin(end), -std::cos(end), 0.0);
  }
  if (0 < prof_sweep && prof_sweep < kTwoPi) {
    const double sx = major + minor * std::cos(prof_start), sy = minor * std::sin(prof_start);
    const double ex = major + minor * std::cos(prof_start + prof_sweep) - sx;
    const double ey = minor * std::sin(prof_start + prof_sweep) - sy;
    const double length = std::sqrt(ex * ex + ey * ey);
    t->chord_start[0] = sx;
    t->chord_start[1] = sy;
    if (length > 0) {
      t->flags |= TORUS_PROFILE_CUT;
      t->chord_normal[0] = ey / length;
      t->chord_normal[1] = -ex / length;
    }
  }
  t->major = major;
  t->minor = minor;
  t->rev_start = rev_start;
  t->rev_sweep = rev_sweep;
  t->prof_start = prof_start;
  t->prof_sweep = prof_sweep;
  construction_count.fetch_add(1, std::memory_order_relaxed);
  mos_give_to_scene(t);
}

int torus_cut(const torus* t, const double start[3], const double direction[3], double r,
              double k) {
  if (!(t->flags & (TORUS_REVOLUTION_CUT | TORUS_PROFILE_CUT))) return 0;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = (start[i] + r * direction[i]) / k;
  if (t->flags & TORUS_REVOLUTION_CUT) {
    const double s1 = vec3::dot(t->start_normal, p), s2 = vec3::dot(t->end_normal, p);
    if (t->flags & TORUS_NARROW_WEDGE) {
      if (s1 <= 0 || s2 <= 0) return 1;
    } else if (s1 <= 0 && s2 <= 0) {
      return 1;
    }
  }
  if (t->flags & TORUS_PROFILE_CUT) {
    double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    const double w = p[2] * p[2] - t->minor * t->minor;
    const double R = t->major;
    if (std::fabs((R + rho) * (R + rho) + w) < std::fabs((R - rho) * (R - rho) + w)) rho = -rho;
    const double side = (p[2] - t->chord_start[1]) * t->chord_normal[1] +
                        t->chord_normal[0] * (rho - t->chord_start[0]);
    if (side < 0) return 1;
  }
  return 0;
}

void torus_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                     const double direction[3], mos_object** hit_object, mos_hit* hit) {
  auto* t = static_cast<torus*>(self);
  double to_centre[3];
  vec3::sub(to_centre, t->centre, origin);
  const double s0 = vec3::dot(to_centre, direction);
  const double k = 1 / (t->minor + t->major);
  const double lo = (*t_min - s0) * k, hi = (*t_best - s0) * k;
  double w[3], Ol[3], Dl[3];
  for (int i = 0; i < 3; ++i) w[i] = origin[i] + s0 * direction[i] - t->centre[i];
  for (int i = 0; i < 3; ++i) {
    Ol[i] = k * vec3::dot(t->frame + 3 * i, w);
    Dl[i] = vec3::dot(t->frame + 3 * i, direction);
  }
  torus_root_cache& cache = ray_thread_shading_state()->torus_cache;
  const uint64_t generation = construction_count.load(std::memory_order_relaxed);
  const bool same = cache.object == self && cache.generation == generation &&
                    cache.start[0] == Ol[0] && cache.start[1] == Ol[1] &&
                    cache.start[2] == Ol[2] && cache.direction[0] == Dl[0] &&
                    cache.direction[1] == Dl[1] && cache.direction[2] == Dl[2];
  if (!same) {
    const double x = Ol[0], y = Ol[1], z = Ol[2], dz = Dl[2];
    const double R = k * t->major, a = k * t->minor;
    const double b = 2 * vec3::dot(Dl, Ol);
    const double g = vec3::dot(Ol, Ol) - a * a + R * R;
    const double F = 4 * R * R;
    const double c[5] = {g * g - (x * x + y * y) * F, 2 * g * b - (b - 2 * dz * z) * F,
                         2 * g + b * b - (1 - dz * dz) * F, 2 * b, 1};
    double roots[4][2];
    solve_quartic(c, roots);
    cache.count = torus_filter_roots(c, roots, cache.roots);
    cache.object = self;
    cache.generation = generation;
    vec3::copy(cache.start, Ol);
    vec3::copy(cache.direction, Dl);
  }
  for (int i = 0; i < cache.count; ++i) {
    const double r = cache.roots[i];
    if (r >= hi) return;
    if (r > lo && !torus_cut(t, Ol, Dl, r, k)) {
      const double at = r / k + s0;
      *t_best = at;
      hit->t = at;
      *hit_object = self;
      return;
    }
  }
}

void torus_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                  const double direction[3], mos_hit* hit) {
  auto* t = static_cast<torus*>(self);
  double point[3], p[3], ring[3], n[3];
  for (int i = 0; i < 3; ++i) point[i] = origin[i] + hit->t * direction[i];
  revolution_local(t->frame, t->centre, point, p);
  const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]), R = t->major;
  if (rho == 0)
    vec3::set(ring, R, 0.0, 0.0);
  else
    vec3::set(ring, p[0] * R / rho, p[1] * R / rho, 0.0);
  vec3::sub(n, p, ring);
  if (std::fabs(vec3::length(n) / t->minor - 1) > 1e-05) vec3::add(n, p, ring);
  if (vec3::is_zero(n))
    vec3::set(n, 0.0, 0.0, 1.0);
  else
    vec3::normalize(n);
  double world[3];
  torus_to_world(t->frame, n, world);
  if (vec3::dot(world, direction) > 0) vec3::set(world, -world[0], -world[1], -world[2]);
  vec3::copy(normal, world);
  vec3::copy(normal2, world);
}

// With a negative R the piece is the part of the profile circle between the axis and
// a + R from it, and the same bound holds.
void torus_calc_range(mos_object* self, double lo[3], double hi[3]) {
  auto* t = static_cast<torus*>(self);
  for (int i = 0; i < 3; ++i) {
    const double x = t->frame[i], y = t->frame[3 + i];
    const double e = t->major * std::sqrt(x * x + y * y) + t->minor;
    lo[i] = std::fmin(lo[i], t->centre[i] - e);
    hi[i] = std::fmax(hi[i], t->centre[i] + e);
  }
}

void torus_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  auto* t = static_cast<torus*>(self);
  double m[3], half[3], q[3];
  for (int i = 0; i < 3; ++i) m[i] = (lo[i] + hi[i]) / 2;
  vec3::sub(half, hi, m);
  const double rc = vec3::length(half);
  revolution_local(t->frame, t->centre, m, q);
  const double rho = std::sqrt(q[0] * q[0] + q[1] * q[1]);
  // Distance from the profile centre in the plane of the axis and the cell's centre (for a
  // negative R the piece lies between the axis and a + R, the centre beyond the axis).
  const double dr = rho - t->major;
  const double dt = std::sqrt(dr * dr + q[2] * q[2]), a = t->minor;
  *overlaps = 0;
  if (rc + a < dt) return;
  if (rc + dt < a) return;
  if (t->flags & TORUS_REVOLUTION_CUT) {
    const double s1 = vec3::dot(t->start_normal, q), s2 = vec3::dot(t->end_normal, q);
    if (t->flags & TORUS_NARROW_WEDGE) {
      if (s1 <= -rc || s2 <= -rc) return;
    } else if (s1 <= -rc && s2 <= -rc) {
      return;
    }
  }
  if (t->flags & TORUS_PROFILE_CUT) {
    if ((q[2] - t->chord_start[1]) * t->chord_normal[1] +
            (rho - t->chord_start[0]) * t->chord_normal[0] <
        -rc)
      return;
  }
  *overlaps = 1;
}

void torus_get_uv(mos_object* self, mos_hit, const double point[3], double* u, double* v,
                  int* flag) {
  auto* t = static_cast<torus*>(self);
  double p[3];
  revolution_local(t->frame, t->centre, point, p);
  double lambda = std::atan2(p[1], p[0]);
  double around;
  if (t->flags & TORUS_REVOLUTION_CUT) {
    if (lambda < t->rev_start) lambda += kTwoPi;
    around = sweep_fraction(lambda - t->rev_start, t->rev_sweep);
  } else {
    around = lambda / kTwoPi;
  }
  double phi = std::atan2(p[2], std::sqrt(p[0] * p[0] + p[1] * p[1]) - t->major);
  double tube;
  if (t->flags & TORUS_PROFILE_CUT) {
    if (phi < t->prof_start) phi += kTwoPi;
    tube = sweep_fraction(phi - t->prof_start, t->prof_sweep);
  } else {
    tube = half_turn(phi) / kTwoPi;
  }
  *u = tube;
  *v = around;
  *flag = 1;
}

void torus_texture_map(mos_object* self, mos_hit*, const double point[3], double* u, double* v,
                       double pu[3], double pv[3], double ng[3]) {
  auto* t = static_cast<torus*>(self);
  double d[3], p[3];
  vec3::sub(d, point, t->centre);
  revolution_local(t->frame, t->centre, point, p);
  const int symb = torus_symbology_flags(t->material);
  double lambda = std::atan2(p[1], p[0]);
  if (lambda < 0) lambda += kTwoPi;
  double vv;
  if (t->flags & TORUS_REVOLUTION_CUT) {
    if (lambda < t->rev_start) lambda += kTwoPi;
    vv = lambda - t->rev_start;
  } else {
    vv = lambda;
  }
  vv = (symb & SYMB_ABSOLUTE_SCALE) ? t->rmax * vv : sweep_fraction(vv, t->rev_sweep);
  const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
  double phi = std::atan2(vec3::dot(t->frame + 6, d), rho - t->major);
  if (phi < 0) phi += kTwoPi;
  double uu;
  if (t->flags & TORUS_PROFILE_CUT) {
    if (phi < t->prof_start) phi += kTwoPi;
    uu = sweep_fraction(phi - t->prof_start, t->prof_sweep);
  } else {
    phi = half_turn(phi);
    uu = phi / kTwoPi;
  }
  const bool flip = (symb & SYMB_FILE_FORM) && (t->flags & TORUS_REVERSED);
  if (symb & SYMB_FILE_FORM) {
    if (t->flags & TORUS_REVERSED) uu = 1 - uu;
    uu = t->u0 + (t->u1 - t->u0) * float(uu);
  }
  *u = uu;
  *v = vv;
  const double psa = t->prof_sweep * t->minor, cl = std::cos(lambda), sl = std::sin(lambda);
  double tu[3] = {-psa * cl * std::sin(phi), -psa * sl * std::sin(phi), psa * std::cos(phi)};
  const double tv[3] = {-t->rev_sweep * sl * rho, t->rev_sweep * cl * rho, 0.0};
  if (flip) vec3::set(tu, -tu[0], -tu[1], -tu[2]);
  torus_to_world(t->frame, tu, pu);
  torus_to_world(t->frame, tv, pv);
  vec3::cross(pu, pv, ng);
}

void torus_diag(mos_object*) {}

void torus_register(int count) {
  mos_register(MOS_INTERSECT, MOS_CLASS_TORUS, count, &torus_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_TORUS, count, &torus_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_TORUS, count, &torus_normal);
  mos_register(MOS_BIN, MOS_CLASS_TORUS, count, &torus_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_TORUS, count, &torus_get_uv);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_TORUS, count, &torus_texture_map);
  mos_register(MOS_DIAG, MOS_CLASS_TORUS, 0, &torus_diag);
  rdpwrf_revolved_arc2(classify_revolved_arc);
}
