// The run-time choice of the ray tracer's vector paths (see vectors.h).
#include "ray/vectors.h"

#include <atomic>

namespace {

std::atomic<bool>& vectors_wanted() {
  static std::atomic<bool> wanted{true};
  return wanted;
}

}  // namespace

bool ray_vectors_available() {
#ifdef RAY_HAVE_AVX2_PATHS
  static const bool present = __builtin_cpu_supports("avx2");
  return present;
#else
  return false;
#endif
}

bool ray_vectors_on() {
  return ray_vectors_available() && vectors_wanted().load(std::memory_order_relaxed);
}

void ray_set_vectors(bool on) { vectors_wanted().store(on); }
