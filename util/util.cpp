// Allocation with a fatal failure, the memory probe and the floating-point mode. The
// probe reads the kernel's page counts; nothing here tracks what was allocated.

#include "util/util.h"


#include <cfenv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/sync.h"
#include "qzprintf/qzprintf.h"

void* check_malloc(const char* what, size_t size) {
  void* block = std::malloc(size);
  if (!block) allocation_failed(what, size);
  return block;
}

void allocation_failed(const char* what, size_t size) {
  qz_printf(2, "Error allocating %zu bytes for %s.\n", size, what);
  // A render that ran out of memory has failed; the job's runner can only tell that
  // from the exit status.
  std::exit(1);
}

int64_t inqmemory_for(int64_t total_physical, int64_t wanted) {
  // Leave room for the system and the program itself.
  const int64_t probe = total_physical - 4 * 1024 * 1024;
  const int64_t avail = probe * 8 / 10;
  std::printf("avail_phys = %" PRId64 "\n", avail);
  int64_t result;
  if (avail > wanted) {
    result = wanted;
  } else {
    result = avail < 1024 * 1024 ? 1024 * 1024 : avail;
  }
  std::printf("inqmemory returning %" PRId64 " bytes\n", result);
  return result;
}

int64_t inqmemory(int64_t wanted) {
  int64_t total = 0, free_bytes = 0;
  plat_memory_status(&total, &free_bytes);
  const int load = total > 0 ? int((total - free_bytes) * 100 / total) : 0;
  std::printf("Memory Load    = %d%%\n", load);
  std::printf("Total Physical = %" PRId64 " bytes\n", total);
  std::printf("Avail Physical = %" PRId64 " bytes\n", free_bytes);
  return inqmemory_for(total, wanted);
}

void cntrl_fp() {
  // A new thread starts with its creator's floating-point environment, so setting it
  // early in the main thread sets it for the renderer's workers too.
  std::fesetround(FE_TOWARDZERO);
}
