// The TIFF module's private record (the GFILE's specs). The core writes the first strip
// of pre-compressed data into it (rqx_put_comp_data), so its layout is shared.
#pragma once

#include <cstdint>

#include "rqx/rqx_module.h"

constexpr uint32_t GTIFF_STRIPS_WRITTEN = 0x4000;  // strip tables are rewritten at close

struct GTIFF {
  uint32_t rows_per_strip;
  int32_t rows_in_last_strip;
  int64_t* strip_byte_counts;     // one per strip (32-bit on disk)
  int64_t* strip_offsets;         // one per strip, from the file's start offset
  uint32_t flags;
  int32_t last_strip;             // -1 before the first
  unsigned char* last_strip_data; // the last strip's coded buffer
  int64_t last_strip_bytes;
  int64_t strip_buffer_size;      // bytes of one uncompressed strip
  int32_t num_strips;
  uint32_t rows_in_strip;         // rows written into the current strip
  unsigned char bitrev[256];
  GLZWENC lzw;
};
