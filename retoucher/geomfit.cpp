// Control-point transformations (geomfit.h). The fit forms the dense normal equations with
// the diagonal weight matrix and inverts them by Gauss-Jordan elimination without
// pivoting; control-point counts are small. A product with a diagonal weight matrix scales
// columns instead of summing over the matrix, with the same result (the points' limit of
// 512 makes the weight matrix 1024 x 1024); trans_it holds only its diagonal. Messages go
// through qz_printf at level 2.
#include "retoucher/geomfit.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "qzprintf/qzprintf.h"

namespace {

constexpr int kModelSimilarity = 0, kModelAffine = 1, kModelProjective = 8, kModelOdd = 9,
              kModelTwoScales = 15, kModelQuadraticCount = 21, kModelProjectiveCount = 81;
constexpr double kSmallCosine = 1e-9;
// Degree d adds d + 1 terms to the constant, so degree 5 has 1 + 2 + 3 + 4 + 5 + 6 = 21. A higher
// degree needs a larger value here, as the term arrays are sized by it.
constexpr int kMaxTerms = 21;  // degree 5

// Degree of a polynomial model (1..5), 0 for the others.
int poly_degree(int model) { return model >= kModelAffine && model <= 5 ? model : 0; }

// The terms of a polynomial of `degree` in the order 1, r, c, then per degree d:
// r c^(d-1), r^2 c^(d-2), ..., r^(d-1) c, r^d, c^d. Their count.
int poly_terms(double r, double c, int degree, double* t) {
  int n = 0;
  t[n++] = 1.0;
  t[n++] = r;
  t[n++] = c;
  for (int d = 2; d <= degree; ++d) {
    // This order fixes the meaning of the coefficients, as the fit and the evaluation both take
    // their terms from here. For r = 2, c = 3 and degree 2 the terms are 1, 2, 3, 6, 4, 9.
    for (int j = 1; j < d; ++j) t[n++] = std::pow(r, j) * std::pow(c, d - j);
    t[n++] = std::pow(r, d);
    t[n++] = std::pow(c, d);
  }
  return n;
}

// Whether the n x n weights W hold zeros (and nothing else) off their diagonal.
bool weights_diagonal(const double* W, int n) {
  // A NaN off the diagonal compares unequal to zero, so it also sends the caller to the full
  // product.
  const size_t N = size_t(n);
  for (size_t i = 0; i < N; ++i)
    for (size_t j = 0; j < N; ++j)
      if (i != j && W[i * N + j] != 0.0) return false;
  return true;
}

// C (m x n) = A W for the n x n weights W. With diagonal weights and A of finite values
// only, column j of A is scaled by W[j][j]: each sum of the full product then adds to that
// one term only zeros, which leave it as it is (a zero of either sign becomes +0, as the
// sum from +0 gives), so the result is the full product's.
void mat_mult_weights(const double* A, const double* W, double* C, int m, int n, bool diagonal) {
  const size_t N = size_t(n), count = size_t(m) * N;
  // One infinity or NaN in A turns the shortcut off: times a zero weight it gives NaN in the full
  // product, which scaling a single term would lose.
  for (size_t i = 0; diagonal && i < count; ++i) diagonal = std::isfinite(A[i]);
  if (!diagonal) {
    mat_mult(A, W, C, m, n, n);
    return;
  }
  for (size_t i = 0; i < size_t(m); ++i)
    for (size_t j = 0; j < N; ++j) {
      const double s = A[i * N + j] * W[j * N + j];
      C[i * N + j] = s == 0.0 ? 0.0 : s;
    }
}

// C (m x n) = A W for weights held as their diagonal `w` alone (the matrix's other
// entries +0): what mat_mult_weights gives for the full matrix, without forming it.
void mat_mult_diagonal(const double* A, const double* w, double* C, int m, int n) {
  const size_t N = size_t(n), count = size_t(m) * N;
  bool finite = true;
  for (size_t i = 0; finite && i < count; ++i) finite = std::isfinite(A[i]);
  for (size_t i = 0; i < size_t(m); ++i)
    for (size_t j = 0; j < N; ++j) {
      if (finite) {
        const double s = A[i * N + j] * w[j];
        C[i * N + j] = s == 0.0 ? 0.0 : s;
        continue;
      }
      double s = 0.0;
      // The zeros are multiplied out on purpose. For the row (inf, 1) and weights (2, 3) the first
      // column is inf, but the second is inf * 0 + 3 = NaN, as with the full matrix.
      for (size_t k = 0; k < N; ++k) s += A[i * N + k] * (k == j ? w[j] : 0.0);
      C[i * N + j] = s;
    }
}

// The weights of a solve: the full n x n matrix `full`, or (when it is null) the diagonal
// `diagonal` of one that has zeros elsewhere, as trans_it makes them.
struct SolveWeights {
  // One of the two pointers must be set; when both are, `full` is the one used.
  const double* full = nullptr;
  const double* diagonal = nullptr;
};

void mult_solve_weights(const double* A, const SolveWeights& w, double* C, int m, int n, bool diagonal) {
  if (w.full)
    mat_mult_weights(A, w.full, C, m, n, diagonal);
  else
    mat_mult_diagonal(A, w.diagonal, C, m, n);
}

// Declared ahead because the public wsolve and errval below call these two before their
// definitions.
int wsolve_with(const double* A, double* X, const double* L, const SolveWeights& W, int n, int u, int k);
int errval_with(const double* V, const SolveWeights& W, int n, int u, double* standard_error);

}  // namespace

// The count covers both equations of a point. A polynomial of degree d has (d + 1)(d + 2) / 2
// terms for the row and as many for the column, so degree 3 gives 10 + 10 = 20. The caller must
// test for -1 before using the result as a size.
int get_ncoeff(int model) {
  switch (model) {
    case kModelSimilarity: return 4;
    case 1: return 6;
    case 2: return 12;
    case 3: return 20;
    case 4: return 30;
    case 5: return 42;
    case kModelProjective: return 8;
    case kModelOdd: return 5;
    case kModelTwoScales: return 5;
    case kModelQuadraticCount: return 12;
    case kModelProjectiveCount: return 8;
    default: break;
  }
  qz_printf(2, "get_ncoeff(): unrecognized model %d\n", model);
  return -1;
}

// A is m x n, B is n x p and C is m x p, all stored by rows. C must not overlap A or B, since its
// entries are written while theirs are still being read.
void mat_mult(const double* A, const double* B, double* C, int m, int n, int p) {
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < p; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += A[size_t(i) * size_t(n) + size_t(k)] * B[size_t(k) * size_t(p) + size_t(j)];
      C[size_t(i) * size_t(p) + size_t(j)] = s;
    }
}

// T is n x m and must be a separate buffer from A.
void mat_transpose(const double* A, double* T, int m, int n) {
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) T[size_t(j) * size_t(m) + size_t(i)] = A[size_t(i) * size_t(n) + size_t(j)];
}

void mat_sub(double* A, const double* B, int m, int n) {
  for (size_t i = 0; i < size_t(m) * size_t(n); ++i) A[i] -= B[i];
}

// A residual is the fitted value minus the observed one: a fit of 10.5 for a target of 10 gives
// +0.5.
void calc_resid(const double* A, const double* X, const double* L, double* V, int n, int u, int k) {
  mat_mult(A, X, V, n, u, k);
  mat_sub(V, L, n, k);
}

// Inverts M in place, one pivot column at a time. Rows are never exchanged, so a zero met on the
// diagonal ends it with -1 even for an invertible matrix such as 0 1 / 1 0, and M is then left
// partly reduced. For 2 1 / 1 1 the first step gives 0.5 0.5 / -0.5 0.5 and the second 1 -1 / -1
// 2, the inverse.
int fastinv(double* M, int n) {
  const size_t N = size_t(n);
  for (size_t k = 0; k < N; ++k) {
    const double pivot = M[k * N + k];
    if (pivot == 0.0) return -1;
    // The finished column of the reduced matrix is not stored; its place holds the inverse's
    // column instead. Putting 1 here before the scaling leaves 1 / pivot behind, so the pivot must
    // be saved first.
    M[k * N + k] = 1.0;
    const double inverse = 1.0 / pivot;
    for (size_t j = 0; j < N; ++j) M[k * N + j] *= inverse;
    for (size_t i = 0; i < N; ++i) {
      if (i == k) continue;
      const double f = M[i * N + k];
      // Like the 1 on the pivot, this zero stands for the identity's entry, and the subtraction
      // turns it into -f times the pivot row's value. The factor has to be read before it is
      // cleared.
      M[i * N + k] = 0.0;
      for (size_t j = 0; j < N; ++j) M[i * N + j] -= f * M[k * N + j];
    }
  }
  return 0;
}

int wsolve(const double* A, double* X, const double* L, const double* W, int n, int u, int k) {
  return wsolve_with(A, X, L, SolveWeights{W, nullptr}, n, u, k);
}

int errval(const double* V, const double* W, int n, int u, double* standard_error) {
  return errval_with(V, SolveWeights{W, nullptr}, n, u, standard_error);
}

namespace {

// Solves X = inverse(A'WA) A'W L, with A n x u, L n x k and X u x k. The codes -1 to -3 tell which
// buffer could not be had, and -4 that the normal matrix met a zero pivot; X is not written in
// these cases.
int wsolve_with(const double* A, double* X, const double* L, const SolveWeights& W, int n, int u, int k) {
  std::vector<double> At, N, T;
  const size_t un = size_t(u) * size_t(n);
  if (!try_assign(At, un)) {
    qz_printf(2, "wsolve: couldn't allocate space\n");
    return -1;
  }
  if (!try_assign(N, size_t(u) * size_t(u))) {
    qz_printf(2, "wsolve: couldn't allocate space\n");
    return -2;
  }
  if (!try_assign(T, un)) {
    qz_printf(2, "wsolve: couldn't allocate space\n");
    return -3;
  }
  mat_transpose(A, At.data(), n, u);
  const bool diagonal = !W.full || weights_diagonal(W.full, n);
  mult_solve_weights(At.data(), W, T.data(), u, n, diagonal);
  mat_mult(T.data(), A, N.data(), u, n, u);
  // N turns from the normal matrix into its inverse. All weights zero, for example, make it a zero
  // matrix that fails at the first pivot.
  const int status = fastinv(N.data(), u);
  if (status != 0) {
    qz_printf(2, "wsolve: error <%d> in fastinv()\n", status);
    return -4;
  }
  // From here the two u x n buffers change roles. T held A'W, needed only for N, and now takes
  // inverse(N) A'; then At is overwritten with that product times W. Swapping these steps would
  // destroy an input still needed.
  mat_mult(N.data(), At.data(), T.data(), u, u, n);
  mult_solve_weights(T.data(), W, At.data(), u, n, diagonal);
  mat_mult(At.data(), L, X, u, n, k);
  return 0;
}

// The standard error is sqrt(V'WV / (n - u)): 8 observations, 6 unknowns and a weighted square sum
// of 0.5 give sqrt(0.5 / 2) = 0.5. With no observations to spare the result is 1 and the error 0,
// which is not a failure; only negative codes are.
int errval_with(const double* V, const SolveWeights& W, int n, int u, double* standard_error) {
  if (double(n) - double(u) <= 0.0) {
    *standard_error = 0.0;
    return 1;
  }
  std::vector<double> Vt, VtW;
  if (!try_assign(Vt, size_t(n))) {
    qz_printf(2, "errval(): couldn't allocate space\n");
    return -1;
  }
  if (!try_assign(VtW, size_t(n))) {
    qz_printf(2, "errval(): couldn't allocate space\n");
    return -2;
  }
  mat_transpose(V, Vt.data(), n, 1);
  mult_solve_weights(Vt.data(), W, VtW.data(), 1, n, !W.full || weights_diagonal(W.full, n));
  double s = 0.0;
  // Negative weights can make this sum negative; that case and a NaN are reported as 0 instead of
  // reaching the square root.
  mat_mult(VtW.data(), V, &s, 1, n, 1);
  *standard_error = s >= 0.0 ? std::sqrt(s / (double(n) - double(u))) : 0.0;
  return 0;
}

}  // namespace

// Builds the n x u matrix whose product with the coefficients gives the fitted targets. The column
// order must agree with the coefficient order in eval_trans for each model handled in both.
void fill_design(double* A, const double* points, const double* targets, int model, int n, int u) {
  const size_t U = size_t(u);
  // The branches below set only the entries their model uses, so the rest must already be zero.
  for (size_t i = 0; i < size_t(n) * U; ++i) A[i] = 0.0;
  if (model == kModelOdd) {
    // One observation per point: the row coordinate's odd powers.
    for (int p = 0; p < n; ++p) {
      const double r = points[2 * p];
      // For r = 2 the row is 2, 8, 32, 128, 512; the column coordinate plays no part.
      for (int k = 0; k < 5; ++k) A[size_t(p) * U + size_t(k)] = std::pow(r, 2 * k + 1);
    }
    return;
  }
  for (int p = 0; p < n / 2; ++p) {
    const double r = points[2 * p], c = points[2 * p + 1];
    double* first = A + size_t(2 * p) * U;
    double* second = first + U;
    const int degree = poly_degree(model);
    if (degree) {
      double t[kMaxTerms];
      const int h = poly_terms(r, c, degree, t);
      // The row equation uses the first h columns and the column equation the next h. For the
      // affine model h is 3 and u is 6: columns 0..2 and 3..5.
      for (int k = 0; k < h && 2 * k < u; ++k) first[k] = second[h + k] = t[k];
    } else if (model == kModelSimilarity) {
      // Both equations share coefficients 1 and 2, the second with the sign turned, which keeps
      // the scale equal in both directions.
      first[0] = 1, first[1] = r, first[2] = c;
      second[1] = c, second[2] = -r, second[3] = 1;
    } else if (model == kModelProjective) {
      // The quotient is made linear by multiplying with its denominator d: R = a2 + a3 r + a4 c -
      // R r a0 - R c a1. The targets thus enter the matrix, and a residual of this model is d
      // times the difference between the fitted and the given coordinate.
      const double R = targets[2 * p], C = targets[2 * p + 1];
      first[0] = -R * r, first[1] = -R * c, first[2] = 1, first[3] = r, first[4] = c;
      second[0] = -C * r, second[1] = -C * c, second[5] = 1, second[6] = r, second[7] = c;
    } else if (model == kModelTwoScales) {
      // Only the cross term is shared here; coefficient 1 scales r in the row equation and
      // coefficient 4 scales c in the column equation.
      first[0] = 1, first[1] = r, first[2] = c;
      second[2] = -r, second[3] = 1, second[4] = c;
    }
  }
}

// Returns 0 after a fit, a positive number of points still missing, -1 for a model it cannot fit,
// or -2 when memory or the solve fails. The point, target, weight and residual arrays hold row and
// column values in turn, 2 * count in all.
int trans_it(const double* points, const double* targets, const double* weights, int count, int model,
             double* coefficients, double* residuals, double* standard_error) {
  const int u = get_ncoeff(model);
  // get_ncoeff knows these two codes, but fill_design has no equations for them, so they are
  // turned away here.
  const bool fits = u >= 0 && model != kModelQuadraticCount && model != kModelProjectiveCount;
  if (!fits) {
    qz_printf(2, "trans_it(): unrecognized model <%d>\n", model);
    return -1;
  }
  const int n = 2 * count;
  // The odd model has one observation (the row target) per point.
  const bool odd = model == kModelOdd;
  if (odd && count < u) return u - count;
  // Half of u is rounded up because points come whole: 5 coefficients need 3 points, so 2 points
  // return 1. Two points for the affine model also give 3 - 2 = 1.
  if (n < u) return (u + 1) / 2 - count;
  const int rows = odd ? count : n;
  // The weight matrix is diagonal: only its diagonal is held.
  std::vector<double> A, W, L, V;
  if (!try_assign(A, size_t(rows) * size_t(u)) || !try_assign(W, size_t(rows)) ||
      !try_assign(L, size_t(rows)) || !try_assign(V, size_t(rows))) {
    qz_printf(2, "trans_it(): malloc error\n");
    return -2;
  }
  for (int i = 0; i < rows; ++i) {
    // The odd model takes every second entry, the row values, and skips the column's weight and
    // target.
    W[size_t(i)] = odd ? weights[2 * i] : weights[i];
    L[size_t(i)] = odd ? targets[2 * i] : targets[i];
  }
  fill_design(A.data(), points, targets, model, rows, u);
  const SolveWeights weighting{nullptr, W.data()};
  const int status = wsolve_with(A.data(), coefficients, L.data(), weighting, rows, u, 1);
  if (status != 0) {
    qz_printf(2, "trans_it(): error <%d> in wsolve()\n", status);
    return -2;
  }
  calc_resid(A.data(), coefficients, L.data(), V.data(), rows, u, 1);
  // The caller gets two residuals per point for every model; the odd model's column entries are
  // filled with 0.
  for (int i = 0; i < n; ++i) residuals[i] = odd ? (i % 2 ? 0.0 : V[size_t(i / 2)]) : V[size_t(i)];
  const int e = errval_with(V.data(), weighting, rows, u, standard_error);
  // The coefficients are already good at this point, so a failure here only marks the error as -1
  // and the fit still returns 0. The code 1, no observations to spare, passes as a normal result.
  if (e < 0) {
    qz_printf(2, "trans_it(): error <%d> in errval()\n", e);
    *standard_error = -1.0;
  }
  return 0;
}

// The six values are in the affine order of eval_trans: three for the row, then three for the
// column. The angles are in radians. With both at 0 they are row_offset, row_scale, 0,
// column_offset, 0, column_scale.
void build_affine(double column_offset, double row_offset, double column_scale, double row_scale,
                  double rotation, double skew, double a[6]) {
  double cx = std::cos(rotation), cy = std::cos(skew);
  // At a quarter turn without skew, a[1] would all but vanish, and load_trans hands it to fastinv
  // as a pivot. The floor keeps it at row_scale * 1e-9.
  if (std::fabs(cx) < kSmallCosine) cx = kSmallCosine;
  if (std::fabs(cy) < kSmallCosine) cy = kSmallCosine;
  const double sx = std::sin(rotation), sy = std::sin(skew);
  a[0] = row_offset;
  a[1] = row_scale * (cx * cy - sx * sy);
  a[2] = -column_scale * sx * cy;
  a[3] = column_offset;
  a[4] = row_scale * (cx * sy + sx * cy);
  a[5] = column_scale * cx * cy;
}

int load_trans(double column_offset, double row_offset, double column_scale, double row_scale,
               double rotation, double skew, double forward[6], double inverse[6]) {
  build_affine(column_offset, row_offset, column_scale, row_scale, rotation, skew, forward);
  // The row 1 0 0 carries the constant term, so that (1, R, C) = m (1, r, c) and the offsets are
  // inverted along with the rest. The inverse keeps that first row, and its last six entries are
  // the wanted coefficients: R = 10 + 2r comes back as -5 + 0.5R.
  double m[9] = {1, 0, 0, forward[0], forward[1], forward[2], forward[3], forward[4], forward[5]};
  const int status = fastinv(m, 3);
  if (status != 0) {
    // A zero scale ends here; `forward` is already filled, while `inverse` is left untouched.
    qz_printf(2, "load_trans(): transformation inverse error %d\n", status);
    return -1;
  }
  for (int i = 0; i < 6; ++i) inverse[i] = m[3 + i];
  return 0;
}

// A model without a formula here leaves *R and *C as they were, so the caller cannot tell from the
// call that nothing was computed.
void eval_trans(double r, double c, int model, const double* a, double* R, double* C) {
  const int degree = poly_degree(model);
  if (degree) {
    double t[kMaxTerms];
    const int h = poly_terms(r, c, degree, t);
    double sr = 0.0, sc = 0.0;
    for (int k = 0; k < h; ++k) sr += a[k] * t[k], sc += a[h + k] * t[k];
    *R = sr, *C = sc;
    return;
  }
  switch (model) {
    case kModelSimilarity:
      *R = a[0] + a[1] * r + a[2] * c;
      *C = a[3] - a[2] * r + a[1] * c;
      break;
    case kModelProjective: {
      // The denominator's constant is fixed at 1, which is why this model has 8 coefficients and
      // not 9.
      const double d = 1.0 + a[0] * r + a[1] * c;
      *R = (a[2] + a[3] * r + a[4] * c) / d;
      *C = (a[5] + a[6] * r + a[7] * c) / d;
      break;
    }
    case kModelTwoScales:
      *R = a[0] + a[1] * r + a[2] * c;
      *C = a[3] - a[2] * r + a[4] * c;
      break;
    default: break;
  }
}

void eval_trans_int(int r, int c, int model, const double* a, double* R, double* C) {
  eval_trans(double(r), double(c), model, a, R, C);
}

// Returns how many positions were written, at most `capacity`. The step is added up again and
// again, so rounding can decide whether c_last itself is reached.
int eval_trans_row(double r, double c_first, double c_last, double c_step, int model, const double* a,
                   double* R, double* C, int capacity) {
  int n = 0;
  for (double c = c_first; c <= c_last && n < capacity; c += c_step, ++n) eval_trans(r, c, model, a, &R[n], &C[n]);
  return n;
}

// There is no capacity here: R and C must hold c_last - c_first + 1 values. A span whose end lies
// before its start writes nothing and returns 0.
int eval_trans_span(int r, int c_first, int c_last, int model, const double* a, double* R, double* C) {
  int n = 0;
  for (int c = c_first; c <= c_last; ++c, ++n) eval_trans_int(r, c, model, a, &R[n], &C[n]);
  return n;
}

// The corners come row by row, not around the edge: (r0, c0), (r0, c1), (r1, c0), (r1, c1).
void eval_corners(double r0, double c0, double r1, double c1, int model, const double* a, double R[4],
                  double C[4]) {
  eval_trans(r0, c0, model, a, &R[0], &C[0]);
  eval_trans(r0, c1, model, a, &R[1], &C[1]);
  eval_trans(r1, c0, model, a, &R[2], &C[2]);
  eval_trans(r1, c1, model, a, &R[3], &C[3]);
}

int trans_report(const int* point_numbers, const double* points, const double* targets, const double* weights,
                 const double* residuals, double standard_error, int observations, int model) {
  const int u = get_ncoeff(model);
  if (u < 0) return -1;
  // Two observations make a point: 8 give 4 lines in each table, and an odd number is rounded up.
  const int count = (observations + 1) / 2;
  std::printf("\nControl Points:\n");
  std::printf("              pt.      y(row)      x(col)\n");
  for (int i = 0; i < count; ++i)
    std::printf("%16d: %11.2lf %11.2lf\n", point_numbers[i], points[2 * i], points[2 * i + 1]);
  std::printf("\nInput Points:\n");
  std::printf("              pt.         row         col     row wgt     col wgt\n");
  for (int i = 0; i < count; ++i)
    std::printf("%16d: %11.2lf %11.2lf %11.2lf %11.2lf\n", point_numbers[i], targets[2 * i], targets[2 * i + 1],
                weights[2 * i], weights[2 * i + 1]);
  std::printf("\nResiduals:\n");
  std::printf("              pt.         row         col         sse\n");
  for (int i = 0; i < count; ++i) {
    const double vr = residuals[2 * i], vc = residuals[2 * i + 1];
    std::printf("%16d: %11.4lf %11.4lf %11.4lf\n", point_numbers[i], vr, vc, std::sqrt(vr * vr + vc * vc));
  }
  std::printf("\nTransformation Model = %d\n", model);
  // With as many observations as coefficients the error has no divisor, as for the affine model
  // with 3 points: 6 - 6 = 0.
  if (observations == u) {
    std::printf("\nStd. Error = undefined (Degrees of Freedom = 0)\n");
  } else {
    std::printf("\nStd. Error = %0.3lf (Input Units)\n", standard_error);
    std::printf("\nDegrees of Freedom = %d\n", observations - u);
  }
  std::fflush(stdout);
  return 0;
}
