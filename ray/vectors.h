// The choice between the ray tracer's vector paths and their scalar twins: the build
// targets plain x86-64, so the 256-bit paths (AVX2, in functions marked RAY_AVX2) run only
// where the processor has them, found at run time. Both give the same bits: the vector
// paths do the scalar operations in the same order, and the build keeps multiplies and
// adds apart.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RAY_HAVE_AVX2_PATHS 1
#define RAY_AVX2 __attribute__((target("avx2")))
#endif

// Whether the processor runs the 256-bit paths.
bool ray_vectors_available();
// Whether the vector paths are taken: when available, unless turned off (the tests turn
// them off to compare both ways).
bool ray_vectors_on();
void ray_set_vectors(bool on);
