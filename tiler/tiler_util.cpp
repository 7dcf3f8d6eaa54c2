// Small geometry helpers of the tiler: the principal axes of an ellipse given by two
// conjugate semi-axes, and the absolute value in the real type.
#include "tiler/tiler_int.h"

void ele_ortho(real axis1[3], real axis2[3], real* radius1, real* radius2, real* start) {
  real a[3], b[3];
  vec3::scale(a, axis1, *radius1);
  vec3::scale(b, axis2, *radius2);
  const real g = vec3::dot(a, a) - vec3::dot(b, b);
  const real m = vec3::dot(a, b);
  const real quarter = real(M_PI / 4);
  real theta;
  if (g == 0)
    theta = m == 0 ? 0 : (m < 0 ? -quarter : quarter);
  else
    theta = std::atan(2 * m / g) / 2;
  const real c1 = std::cos(theta), s1 = std::sin(theta);
  const real c2 = std::cos(theta + real(M_PI / 2)), s2 = std::sin(theta + real(M_PI / 2));
  for (int k = 0; k < 3; ++k) {
    axis1[k] = c1 * a[k] + s1 * b[k];
    axis2[k] = c2 * a[k] + s2 * b[k];
  }
  *radius1 = vec3::length(axis1);
  *radius2 = vec3::length(axis2);
  // Unit length whenever the length is not 0, a length that is not finite included
  // (vec3::normalize would leave such an axis as it is).
  if (*radius1 != 0)
    for (int k = 0; k < 3; ++k) axis1[k] /= *radius1;
  if (*radius2 != 0)
    for (int k = 0; k < 3; ++k) axis2[k] /= *radius2;
  *start -= theta;
}

real vfabs(real x) { return std::fabs(x); }
