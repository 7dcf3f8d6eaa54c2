// Fuzz target of the DGN reader: the bytes are a design file, read as a master file with
// the passes scanshade makes on several threads (the walk over the element headers that
// finds where they may be cut included).
#include "fuzz/fuzz_design.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_read_design(data, size, ".dgn", 2);
}
