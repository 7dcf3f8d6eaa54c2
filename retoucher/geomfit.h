// Polynomial transformations between two images' pixel coordinates (row, column): the
// models and their coefficient counts, the weighted least-squares fit to control points and
// its report, the affine model from a rotation, scales, skew and offsets with its inverse,
// and evaluation at points, along rows and at an area's corners. Double precision.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

// A working buffer of n zero elements; false (the buffer empty) when memory runs out. The
// fit's matrices and the warp's tables and rows are had this way.
template <class T>
bool try_assign(std::vector<T>& v, size_t n) {
  try {
    v.assign(n, T());
  } catch (const std::bad_alloc&) {
    std::vector<T>().swap(v);
    return false;
  }
  return true;
}

// Coefficient count of a model: 0 similarity (4), 1 affine (6), 2..5 polynomials of that
// degree (12, 20, 30, 42), 8 projective (8), 9 odd polynomial of the row (5), 15 rotation
// with two scales (5); 21 and 81 have counts only. -1 (with a message) for any other.
int get_ncoeff(int model);

// The fit of `count` points (pairs r, c) to their targets (R then C of each point) with the
// row and column weights of each point. 0 done; k > 0 when k more points are needed
// (nothing written); -1 unrecognized model; -2 out of memory or a singular normal matrix.
int trans_it(const double* points, const double* targets, const double* weights, int count, int model,
             double* coefficients, double* residuals, double* standard_error);
// X (u x k) = (At W A)^-1 At W L for the n x u design A, n x k L and n x n weights W.
int wsolve(const double* A, double* X, const double* L, const double* W, int n, int u, int k);
// Gauss-Jordan inversion in place, no pivoting: 0, or -1 at the first zero pivot.
int fastinv(double* M, int n);
// Standard error of unit weight of the residuals: 0 computed, 1 without degrees of freedom.
int errval(const double* V, const double* W, int n, int u, double* standard_error);
void mat_mult(const double* A, const double* B, double* C, int m, int n, int p);
void mat_transpose(const double* A, double* T, int m, int n);
void mat_sub(double* A, const double* B, int m, int n);
void calc_resid(const double* A, const double* X, const double* L, double* V, int n, int u, int k);
void fill_design(double* A, const double* points, const double* targets, int model, int n, int u);

// The affine (model 1) coefficients of offsets, scales, a rotation and a skew (radians), and
// with load_trans also their inverse. load_trans: 0, or -1 when there is no inverse.
void build_affine(double column_offset, double row_offset, double column_scale, double row_scale,
                  double rotation, double skew, double forward[6]);
int load_trans(double column_offset, double row_offset, double column_scale, double row_scale,
               double rotation, double skew, double forward[6], double inverse[6]);

// Evaluation; models other than 0, 1, 2, 3, 4, 5, 8 and 15 leave the outputs as they were.
void eval_trans(double r, double c, int model, const double* a, double* R, double* C);
void eval_trans_int(int r, int c, int model, const double* a, double* R, double* C);
// c = first, first + step, ... while c <= last, at most `capacity` of them; the count written.
int eval_trans_row(double r, double c_first, double c_last, double c_step, int model, const double* a,
                   double* R, double* C, int capacity);
// The integer columns c_first..c_last of integer row r; the count written.
int eval_trans_span(int r, int c_first, int c_last, int model, const double* a, double* R, double* C);
// At (r0, c0), (r0, c1), (r1, c0), (r1, c1).
void eval_corners(double r0, double c0, double r1, double c1, int model, const double* a, double R[4],
                  double C[4]);

// The fit report on standard output: -1 for a model without a coefficient count, else 0.
int trans_report(const int* point_numbers, const double* points, const double* targets, const double* weights,
                 const double* residuals, double standard_error, int observations, int model);
