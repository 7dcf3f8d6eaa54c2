// Solid noise of the renderer family: value noise on the integer lattice, interpolated
// with cubic splines, in scalar and vector forms, over the fixed pseudo-random table of
// the renderer (f_random_numbers). Nothing in the scanline renderer calls it; it is part
// of the library for the programs that texture with it. No state: safe on any thread.
#pragma once

// The table entry (0-31 of f_random_numbers) that one to four lattice coordinates pick.
float fhash1(int a);
float fhash2(int a, int b);
float fhash3(int a, int b, int c);
float fhash4(int a, int b, int c, int d);
// The same hash over random_numbers (the same values).
float hash2(int a, int b);
float hash4(int a, int b, int c, int d);

// Catmull-Rom weights of the lattice points i - 1, i, i + 1, i + 2 at fraction t.
void cub_spline_weights(float t, float w[4]);
// The Hermite cubic from p0 to p1 with tangents m0 and m1, at t in [0, 1].
float cub_spline(float p0, float m0, float p1, float m1, float t);

// Noise of channel k along a line and in space, in [0, 1].
float noiseS(float x, int channel);
float noiseV(float x, float y, float z, int channel);
// Scalar and vector noise of a scalar and of a point, in [0, 1].
float S_noise_S(float x);
void V_noise_S(float x, float out[3]);
float S_noise_V(float x, float y, float z);
void V_noise_V(float x, float y, float z, float out[3]);

// Bar graphs of noise values on standard output, for looking at the noise by eye.
void S_graphit(float x, float value);
void V_graphit(float x, float a, float b, float c);
