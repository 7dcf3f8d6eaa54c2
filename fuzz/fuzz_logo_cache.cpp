// Fuzz target of the logo cache reader: the bytes are a cache file read for a 24-bit and
// an 8-bit display of each logo size; an accepted cache written again gives the same
// bytes. Any other outcome is fine except a crash, a hang or a runaway allocation.
#include <cstdint>
#include <vector>

#include "qzx/logo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int depth : {24, 8})
    for (int screen : {640, 800, 1024}) {
      LogoImage image;
      if (!parse_logo_cache(data, size, depth, logo_size_for_screen(screen), &image)) continue;
      if (logo_cache_bytes(image) != std::vector<uint8_t>(data, data + size)) __builtin_trap();
    }
  return 0;
}
