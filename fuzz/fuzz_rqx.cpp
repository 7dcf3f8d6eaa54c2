// Fuzz target of the raster file library: the bytes are an image file held in memory.
// The probe picks the format; the header, every image and overview and their lines are
// read. Any outcome is fine except a crash, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>

#include "tests/support/rqx_read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rqx_read_all::read_bytes(data, size);
  return 0;
}
