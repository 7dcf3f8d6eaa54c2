// Fuzz target of the DWG reader: the bytes are a DWG drawing, read as a master file
// (references merged, every entity converted and placed).
#include "fuzz/fuzz_design.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_read_design(data, size, ".dwg");
}
