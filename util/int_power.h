// x to a whole power n by repeated squaring (1 for n 0 and for negative n), in single
// precision: the lighting of the scanline renderer and of the viewer's drawing layer.
#pragma once

inline float int_power(float x, int n) {
  float result = 1.0f;
  while (n > 0) {
    if (n & 1) result *= x;
    x *= x;
    n >>= 1;
  }
  return result;
}
