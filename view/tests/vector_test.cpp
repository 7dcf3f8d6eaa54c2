// The vector and matrix classes: operator vocabulary and products.
#include <cmath>

#include <gtest/gtest.h>

#include "view/vector.h"

namespace {

// The comparison is exact, with no tolerance, so it suits results that a double holds exactly,
// such as these small integers.
void ExpectVector(VECTOR v, double x, double y, double z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

TEST(Vector, CrossAndDotProducts) {
  ExpectVector(VECTOR{1, 0, 0} * VECTOR{0, 1, 0}, 0, 0, 1);
  ExpectVector(VECTOR{0, 1, 0} * VECTOR{1, 0, 0}, 0, 0, -1);
  // The parentheses round the braces are needed because a macro splits its arguments at the commas
  // inside bare braces. The value is 1*4 + 2*5 + 3*6 = 32.
  EXPECT_EQ(VECTOR({1, 2, 3}) / VECTOR({4, 5, 6}), 32.0);
  ExpectVector(VECTOR{1, 2, 3} + VECTOR{4, 5, 6}, 5, 7, 9);
  ExpectVector(VECTOR{1, 2, 3} - VECTOR{4, 5, 6}, -3, -3, -3);
  ExpectVector(VECTOR{2, 4, 6} / 2.0, 1, 2, 3);
  VECTOR v;
  v.Init(7, 8, 9);
  ExpectVector(v, 7, 8, 9);
}

TEST(Vector, DivisionByZeroFollowsTheFloatingPointUnit) {
  const VECTOR v = VECTOR{1, -1, 0} / 0.0;
  EXPECT_TRUE(std::isinf(v.x) && v.x > 0);
  EXPECT_TRUE(std::isinf(v.y) && v.y < 0);
  // 0 / 0 gives NaN, which is unequal even to itself, so an equality check could not confirm it.
  EXPECT_TRUE(std::isnan(v.z));
}

TEST(Matrix, RowsAreTakenAcrossTheColumns) {
  MATRIX m{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // columns X, Y, Z
  ExpectVector(m.r0(), 1, 4, 7);
  ExpectVector(m.r1(), 2, 5, 8);
  ExpectVector(m.r2(), 3, 6, 9);
}

TEST(Matrix, ProductOfThreeByThree) {
  // A = [[1,2],[3,4]] padded, B = rotation by 90 degrees about z.
  MATRIX a{{1, 3, 0}, {2, 4, 0}, {0, 0, 1}};
  MATRIX b{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const MATRIX p = a * b;
  // Column j of the product is sum_k b.cj[k] a.ck.
  ExpectVector(p.c0, 2, 4, 0);
  // Column 1 of b is (-1, 0, 0), which gives -1 times a's first column (1, 3, 0).
  ExpectVector(p.c1, -1, -3, 0);
  ExpectVector(p.c2, 0, 0, 1);
}

TEST(Matrix, ProductOfTwoByTwo) {
  // The braces fill m00, m10, m01, m11, so they list the columns (1, 3) and (2, 4), not the rows.
  MATRIX2D a{1, 3, 2, 4};  // [[1,2],[3,4]]
  MATRIX2D b{5, 7, 6, 8};  // [[5,6],[7,8]]
  const MATRIX2D p = a * b;  // [[19,22],[43,50]]
  EXPECT_EQ(p.m00, 19);
  EXPECT_EQ(p.m10, 43);
  EXPECT_EQ(p.m01, 22);
  EXPECT_EQ(p.m11, 50);
}

QMATRIX Translation(double x, double y, double z) {
  QMATRIX q{};
  q.m[0] = q.m[4] = q.m[8] = q.m[15] = 1;
  q.m[9] = x;
  q.m[10] = y;
  q.m[11] = z;
  return q;
}

TEST(QMatrix, TranslationsAdd) {
  const QMATRIX p = Translation(1, 2, 3) * Translation(10, 20, 30);
  // Row 0 times column 3 is 1*10 + 0*20 + 0*30 + 1*1 = 11; the last term needs the 1 in m[15].
  EXPECT_EQ(p.m[9], 11);
  EXPECT_EQ(p.m[10], 22);
  EXPECT_EQ(p.m[11], 33);
  EXPECT_EQ(p.m[15], 1);
  ExpectVector(p.r0(), 1, 0, 0);
  ExpectVector(p.r3(), 0, 0, 0);
}

TEST(QMatrix, FullProductUsesTheBottomRow) {
  QMATRIX a{}, b{};
  for (int k = 0; k < 16; ++k) {
    a.m[k] = k + 1;
    // These values are odd and so never zero, which lets each term of the sums, bottom row
    // included, affect the result.
    b.m[k] = 2 * k - 5;
  }
  const QMATRIX p = a * b;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(i, k) * b.at(k, j);
      EXPECT_EQ(p.at(i, j), s) << i << "," << j;
    }
  // Layout: the bottom row sits at the end, the translation before it.
  EXPECT_EQ(&a.at(3, 0), &a.m[12]);
  EXPECT_EQ(&a.at(0, 3), &a.m[9]);
  EXPECT_EQ(&a.at(1, 2), &a.m[7]);
}

}  // namespace
