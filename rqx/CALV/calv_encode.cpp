// Pixel encodings of the maker's format shared by its readers and writers: the table of
// data types (bands, bits, pixel sizes) and the byte-run coder of the band-line types.
// The run-length codings of the bilevel and value-run types live with their writers and
// readers, which stream them straight to and from the file.
#include <cstring>

#include "rqx/CALV/calv.h"

bool calv_valid_data_type(int type) {
  return (type >= 1 && type <= 10) || (type >= 23 && type <= 32) || type == 65 || type == 67 || type == 69;
}

int calv_pixel_bytes(int type) {
  switch (type) {
    case 2: return 1;
    case 3: return 2;
    case 4: case 5: return 4;
    case 6: case 7: return 8;
    case 8: return 16;
    case 28: return 3;
    case 69: return 4;
    default: return 0;
  }
}

bool calv_bands_bits(int type, int32_t* bands, int32_t* bits) {
  switch (type) {
    case 2: case 10: case 29: case 30: *bands = 1; *bits = 8; return true;
    case 25: case 27: case 28: case 31: *bands = 3; *bits = 8; return true;
    case 1: case 9: case 23: case 24: *bands = 1; *bits = 1; return true;
    case 32: case 67: case 69: *bands = 4; *bits = 8; return true;
    case 3: *bands = 1; *bits = 16; return true;
    case 4: case 5: *bands = 1; *bits = 32; return true;
    case 6: case 7: *bands = 1; *bits = 64; return true;
    case 8: *bands = 1; *bits = 128; return true;
    default: return false;
  }
}

// A literal group stops before three equal bytes, because a repeat group codes those in
// two bytes; a pair stays inside the literal, where it costs no more than a repeat group.
size_t RQX_calv_pack_byte_runs_step(const unsigned char* src, int count, int step, unsigned char* out) {
  size_t n = 0;
  int i = 0;
  auto at = [&](int k) { return src[size_t(k) * size_t(step)]; };
  while (i < count) {
    if (i + 1 < count && at(i) == at(i + 1)) {
      int run = 2;
      while (i + run < count && run < 128 && at(i + run) == at(i)) ++run;
      out[n++] = static_cast<unsigned char>(256 - run);
      out[n++] = at(i);
      i += run;
      continue;
    }
    int start = i;
    int length = 1;
    ++i;
    while (i < count && length < 127 && !(i + 2 < count && at(i) == at(i + 1) && at(i + 1) == at(i + 2))) {
      ++i;
      ++length;
    }
    out[n++] = static_cast<unsigned char>(length);
    for (int k = start; k < start + length; ++k) out[n++] = at(k);
  }
  return n;
}

size_t RQX_calv_pack_zero_band(int count, unsigned char* out) {
  size_t n = 0;
  while (count > 0) {
    int run = count > 128 ? 128 : count;
    out[n++] = static_cast<unsigned char>(256 - run);
    out[n++] = 0;
    count -= run;
  }
  return n;
}
