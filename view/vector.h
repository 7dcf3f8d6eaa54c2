// Small value classes of the tessellation library: 3-D and parameter-space vectors and
// 2 x 2, 3 x 3 and 4 x 4 matrices, all in double precision.
//
// Operator vocabulary: between two vectors `*` is the cross product and `/` the dot
// product; a vector divided by a number divides each component. Matrices store their
// columns one after the other; callers apply a matrix to a point themselves as
// (r0() / p, r1() / p, r2() / p).
#pragma once

#include "util/vec3.h"

struct VECTOR {
  double x, y, z;

  void Init(double ax, double ay, double az) {
    x = ax;
    y = ay;
    z = az;
  }
  VECTOR operator+(const VECTOR b) const { return {x + b.x, y + b.y, z + b.z}; }
  VECTOR operator-(const VECTOR b) const { return {x - b.x, y - b.y, z - b.z}; }
  // Cross product this x b.
  VECTOR operator*(const VECTOR b) const {
    VECTOR r;
    vec3::cross(x, y, z, b.x, b.y, b.z, r.x, r.y, r.z);
    return r;
  }
  // Dot product.
  double operator/(const VECTOR b) const { return vec3::dot(x, y, z, b.x, b.y, b.z); }
  // Each component divided by d; no test for zero.
  VECTOR operator/(double d) const { return {x / d, y / d, z / d}; }
};

// A point of a surface's parameter space: x is u, y is v.
struct VECTOR2D {
  double x, y;
};

struct MATRIX {
  VECTOR c0, c1, c2;  // columns

  VECTOR r0() const { return {c0.x, c1.x, c2.x}; }
  VECTOR r1() const { return {c0.y, c1.y, c2.y}; }
  VECTOR r2() const { return {c0.z, c1.z, c2.z}; }

  // Product this . b: element (i, j) is row i of this dotted with column j of b.
  MATRIX operator*(const MATRIX &b) const {
    const VECTOR a0 = r0(), a1 = r1(), a2 = r2();
    MATRIX m;
    m.c0 = {a0 / b.c0, a1 / b.c0, a2 / b.c0};
    m.c1 = {a0 / b.c1, a1 / b.c1, a2 / b.c1};
    m.c2 = {a0 / b.c2, a1 / b.c2, a2 / b.c2};
    return m;
  }
};

struct MATRIX2D {
  double m00, m10, m01, m11;  // column order

  MATRIX2D operator*(const MATRIX2D &b) const {
    return {m00 * b.m00 + m01 * b.m10, m10 * b.m00 + m11 * b.m10,
            m00 * b.m01 + m01 * b.m11, m10 * b.m01 + m11 * b.m11};
  }
};

// 4 x 4 matrix: m[0..8] the upper-left 3 x 3 block in column order, m[9..11] the fourth
// column's upper three elements (the translation), m[12..15] the bottom row.
struct QMATRIX {
  double m[16];

  // Element (row i, column j), 0 <= i, j <= 3.
  double at(int i, int j) const {
    if (i == 3) return m[12 + j];
    if (j == 3) return m[9 + i];
    return m[3 * j + i];
  }
  double &at(int i, int j) {
    if (i == 3) return m[12 + j];
    if (j == 3) return m[9 + i];
    return m[3 * j + i];
  }

  VECTOR r0() const { return {m[0], m[3], m[6]}; }
  VECTOR r1() const { return {m[1], m[4], m[7]}; }
  VECTOR r2() const { return {m[2], m[5], m[8]}; }
  VECTOR r3() const { return {m[12], m[13], m[14]}; }

  QMATRIX operator*(const QMATRIX &b) const {
    QMATRIX q;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        q.at(i, j) = at(i, 0) * b.at(0, j) + at(i, 1) * b.at(1, j) + at(i, 2) * b.at(2, j) +
                     at(i, 3) * b.at(3, j);
    return q;
  }
};
