// Fuzz target of the DXF reader: the bytes are a DXF drawing, read as a master file.
#include "fuzz/fuzz_design.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_read_design(data, size, ".dxf");
}
