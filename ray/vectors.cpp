// The run-time choice of the ray tracer's vector paths (see vectors.h).
#include "ray/vectors.h"

#include <atomic>

std::atomic<int> ray_vectors_taken{-1};

bool ray_vectors_available() {
#ifdef RAY_HAVE_AVX2_PATHS
  static const bool present = __builtin_cpu_supports("avx2");
  return present;
#else
  return false;
#endif
}

int ray_vectors_decide() {
  // Only the first question finds -1; a choice made meanwhile stays.
  int unknown = -1;
  ray_vectors_taken.compare_exchange_strong(unknown, ray_vectors_available() ? 1 : 0,
                                            std::memory_order_relaxed);
  return ray_vectors_taken.load(std::memory_order_relaxed);
}

void ray_set_vectors(bool on) { ray_vectors_taken.store(on && ray_vectors_available() ? 1 : 0); }
