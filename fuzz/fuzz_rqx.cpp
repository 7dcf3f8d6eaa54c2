// Fuzz target of the raster file library: the bytes are an image file held in memory.
// The probe picks the format; the header, every image and overview and their lines are
// read. Any outcome is fine except a crash, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/support/rqx_read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A super-tile catalogue opens the files it names: fuzz_sut reads catalogues in a
  // scratch directory of its own, with the names confined to it.
  if (size >= 7 && std::memcmp(data, "SUPERT!", 7) == 0) return 0;
  rqx_read_all::read_bytes(data, size);
  return 0;
}
