// Three-component vector arithmetic shared by every library: dot and cross products,
// length, normalising, and the small copies and differences around them. Vectors are
// plain arrays of three numbers (or three separate components), in whatever real type
// the caller computes in. Each operation keeps one fixed order of operations, so results
// that images depend on do not change with the caller.
#pragma once

#include <cmath>

namespace vec3 {

template <class T>
inline void set(T d[3], T x, T y, T z) {
  d[0] = x;
  d[1] = y;
  d[2] = z;
}

// Copies s into d, converting to d's type.
template <class T, class S>
inline void copy(T d[3], const S s[3]) {
  d[0] = (T)s[0];
  d[1] = (T)s[1];
  d[2] = (T)s[2];
}

template <class T>
inline void add(T d[3], const T a[3], const T b[3]) {
  set(d, a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

template <class T>
inline void sub(T d[3], const T a[3], const T b[3]) {
  set(d, a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

template <class T>
inline void scale(T d[3], const T a[3], T s) {
  set(d, a[0] * s, a[1] * s, a[2] * s);
}

// Dot product of (ax, ay, az) and (bx, by, bz), summed x, y, z in that order.
template <class T>
inline T dot(T ax, T ay, T az, T bx, T by, T bz) {
  return ax * bx + ay * by + az * bz;
}

template <class T>
inline T dot(const T a[3], const T b[3]) {
  return dot(a[0], a[1], a[2], b[0], b[1], b[2]);
}

// Cross product a x b into (x, y, z); out may not alias a or b when given as an array.
template <class T>
inline void cross(T ax, T ay, T az, T bx, T by, T bz, T& x, T& y, T& z) {
  x = ay * bz - az * by;
  y = az * bx - ax * bz;
  z = ax * by - ay * bx;
}

// Cross product a x b into out. out may be a or b: the inputs are read first.
template <class T>
inline void cross(const T a[3], const T b[3], T out[3]) {
  T x, y, z;
  cross(a[0], a[1], a[2], b[0], b[1], b[2], x, y, z);
  set(out, x, y, z);
}

template <class T>
inline T length(const T a[3]) {
  return std::sqrt(dot(a, a));
}

// Scales a to unit length by dividing each component by the length, and returns the
// length. A vector without length (zero, or not finite) is left as it is and the return
// is not positive-and-finite, so callers test `> 0` (and finiteness where it matters).
template <class T>
inline T normalize(T a[3]) {
  const T len = length(a);
  if (len > 0 && std::isfinite(len)) {
    a[0] /= len;
    a[1] /= len;
    a[2] /= len;
  }
  return len;
}

template <class T>
inline bool is_zero(const T a[3]) {
  return a[0] == 0 && a[1] == 0 && a[2] == 0;
}

// The same point: every component equal.
template <class T>
inline bool same(const T a[3], const T b[3]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace vec3
