// The choice between the ray tracer's vector paths and their scalar twins: the build
// targets plain x86-64, so the 256-bit paths (AVX2, in functions marked RAY_AVX2) run only
// where the processor has them, found at run time. Both give the same bits: the vector
// paths do the scalar operations in the same order, and the build keeps multiplies and
// adds apart.
#pragma once

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RAY_HAVE_AVX2_PATHS 1
#define RAY_AVX2 __attribute__((target("avx2")))

// The dot products of four pairs of vectors held lane by lane (x, y and z apart).
RAY_AVX2 inline __m256d dot4(__m256d ax, __m256d ay, __m256d az, __m256d bx, __m256d by,
                             __m256d bz) {
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ax, bx), _mm256_mul_pd(ay, by)),
                       _mm256_mul_pd(az, bz));
}
#endif

// Whether the processor runs the 256-bit paths.
bool ray_vectors_available();
// Whether the vector paths are taken: when available, unless turned off (the tests turn
// them off to compare both ways). Asked by every walk, so the answer is kept: 1 or 0, -1
// until first asked.
extern std::atomic<int> ray_vectors_taken;
int ray_vectors_decide();
inline bool ray_vectors_on() {
  const int taken = ray_vectors_taken.load(std::memory_order_relaxed);
  return (taken < 0 ? ray_vectors_decide() : taken) != 0;
}
void ray_set_vectors(bool on);
