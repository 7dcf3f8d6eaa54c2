// The opener through which the readers open every file.
#include <atomic>

#include "platform/paths.h"
#include "rdpwrf/rdpwrf.h"

static std::atomic<PWRF_FOPEN> opener{nullptr};

void pwrf_set_fopen(PWRF_FOPEN fn) { opener.store(fn); }

FILE* pwrf_fopen(const char* path, const char* mode) {
  PWRF_FOPEN fn = opener.load();
  return fn ? fn(path, mode) : plat_fopen(path, mode);
}
