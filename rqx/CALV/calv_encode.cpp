// Pixel encodings of the maker's format shared by its readers and writers: the table of
// data types (bands, bits, pixel sizes) and the byte-run coder of the band-line types.
// The run-length codings of the bilevel and value-run types live with their writers and
// readers, which stream them straight to and from the file.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rqx/CALV/calv.h"

bool calv_valid_data_type(int type) {
  return (type >= RQX_DT_BILEVEL && type <= RQX_DT_GREY_RLE) ||
         (type >= RQX_DT_CCITT3 && type <= RQX_DT_CMYK_JPEG) || type == RQX_DT_TILED ||
         type == RQX_DT_CMYK_BYTERUNS || type == RQX_DT_CMYK;
}

int calv_pixel_bytes(int type) {
  switch (type) {
    case RQX_DT_BYTE: return 1;
    case RQX_DT_SHORT: return 2;
    case RQX_DT_INT32: case RQX_DT_FLOAT32: return 4;
    case RQX_DT_INT64: case RQX_DT_FLOAT64: return 8;
    case RQX_DT_SIXTEEN: return 16;
    case RQX_DT_RGB: return 3;
    case RQX_DT_CMYK: return 4;
    default: return 0;
  }
}

namespace {

int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The fewest bytes one line of `width` pixels of `type` takes; -1 when none describes it.
int64_t least_line_bytes(int type, int64_t width) {
  const int64_t kMostPerWord = 65535;   // a 16-bit run count
  const int64_t kMostPerGroup = 255;    // type 25's count byte
  const int64_t kMostPerByteRun = 128;  // one count byte and one value byte
  const int64_t kMostPerJpegBit = 64;   // an 8 x 8 block takes a bit at least
  switch (type) {
    case RQX_DT_BILEVEL: return ceil_div(width, 16) * 2;
    case RQX_DT_BILEVEL_RLE: case RQX_DT_GREY_RLE: case RQX_DT_PACKED_RLE:
      return ceil_div(width, kMostPerWord) * 2;
    case RQX_DT_RGB_RLE: return ceil_div(width, kMostPerGroup) * 4;
    case RQX_DT_BYTERUNS: return ceil_div(width, kMostPerByteRun) * 2;
    case RQX_DT_RGB_BYTERUNS: return ceil_div(width, kMostPerByteRun) * 2 * 3;
    case RQX_DT_CMYK_BYTERUNS: return ceil_div(width, kMostPerByteRun) * 2 * 4;
    // The fax codec takes lines of at most 65,535 pixels.
    case RQX_DT_CCITT3: case RQX_DT_CCITT4: return width > kMostPerWord ? -1 : 0;
    case RQX_DT_GREY_JPEG: case RQX_DT_RGB_JPEG: case RQX_DT_CMYK_JPEG: return width / kMostPerJpegBit / 8;
    default: return width * std::max(calv_pixel_bytes(type), 1);
  }
}

}  // namespace

int64_t calv_least_data_bytes(int type, int64_t width, int64_t height, bool records) {
  const int64_t kRecordHead = 8;
  int64_t line = 0;
  if (records) {
    // A record may begin at any pixel a 16-bit first-pixel field can name; the writers
    // cover every line to its width, so each line holds a record for the pixels past it.
    int64_t beyond = width - CALV_UNCHECKED_WIDTH;
    if (beyond <= 0) return 0;
    line = least_line_bytes(type, beyond);
    if (line >= 0) line += kRecordHead;
  } else {
    line = least_line_bytes(type, width);
  }
  if (line < 0) return -1;
  int64_t lines = std::max<int64_t>(height, 1);
  if (line > 0 && lines > INT64_MAX / line) return INT64_MAX;
  return line * lines;
}

bool calv_bands_bits(int type, int32_t* bands, int32_t* bits) {
  switch (type) {
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG:
      *bands = 1; *bits = 8; return true;
    case RQX_DT_RGB_RLE: case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB: case RQX_DT_RGB_JPEG:
      *bands = 3; *bits = 8; return true;
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE: case RQX_DT_CCITT3: case RQX_DT_CCITT4:
      *bands = 1; *bits = 1; return true;
    case RQX_DT_CMYK_JPEG: case RQX_DT_CMYK_BYTERUNS: case RQX_DT_CMYK:
      *bands = 4; *bits = 8; return true;
    case RQX_DT_SHORT: *bands = 1; *bits = 16; return true;
    case RQX_DT_INT32: case RQX_DT_FLOAT32: *bands = 1; *bits = 32; return true;
    case RQX_DT_INT64: case RQX_DT_FLOAT64: *bands = 1; *bits = 64; return true;
    case RQX_DT_SIXTEEN: *bands = 1; *bits = 128; return true;
    default: return false;
  }
}

namespace {

// A literal group stops before three equal bytes, because a repeat group codes those in
// two bytes; a pair stays inside the literal, where it costs no more than a repeat group.
// at(k) is byte k of the band.
template <typename At>
size_t pack_byte_runs(At at, int count, unsigned char* out) {
  size_t n = 0;
  int i = 0;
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

}  // namespace

size_t RQX_calv_pack_byte_runs(const unsigned char* src, int count, unsigned char* out) {
  return pack_byte_runs([src](int k) { return src[k]; }, count, out);
}

size_t RQX_calv_pack_byte_runs_step(const unsigned char* src, int count, int step, unsigned char* out) {
  return pack_byte_runs([src, step](int k) { return src[size_t(k) * size_t(step)]; }, count, out);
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
