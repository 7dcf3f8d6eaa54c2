// Reading rows of NITF images: the row dispatcher by data type and buffer count, and the
// uncompressed row reader. Every row is read at its own place (the image's or the block's
// data start plus the row's bits), so a row never depends on what was read before it.
// Compressed data and colour rows are refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rqx/NITF/nitf.h"

unsigned char* nitf_row_buffer(GFILE* f, size_t n) {
  nitf_struct* s = nitf_specs(f);
  if (s->row && s->row_capacity >= n) return s->row;
  std::free(s->row);
  s->row = static_cast<unsigned char*>(std::malloc(n + 2));
  s->row_capacity = s->row ? n : 0;
  if (!s->row) RQX_FAIL(f, RQX_NO_MEMORY, "NITF row buffer");
  return s->row;
}

namespace {

bool shares_blocks(const nitf_layout& l) {
  return l.bands > 1 && (l.mode == 'P' || ((l.mode == 'B' || l.mode == 'I') && l.blocked));
}

// Stored samples from a packed bit stream that starts `skip` bits into `bytes`.
uint32_t take_bits(const unsigned char* bytes, int64_t bit, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((bytes[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

}  // namespace

int RQX_nitf_getline_uc(GFILE* f, void* buffer) {
  nitf_struct* s = nitf_specs(f);
  if (!buffer) return nitf_refused(f, RQX_NO_BUFFER, "NITF row buffer");
  nitf_layout l;
  if (!nitf_row_image(f, &l)) return 0;
  if (!l.uncompressed) {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "compressed NITF data");
    return 0;
  }
  // One buffer takes band 1, which is whole in its place only when the bands do not
  // share blocks or pixels.
  if (shares_blocks(l) || (l.bands > 1 && l.mode == 'R')) {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF bands share blocks or pixels");
    return 0;
  }
  int stored = l.stored_bits, b = l.significant_bits;
  int64_t cols = l.width;  // the block's width inside a block
  int64_t start_bit;
  if (s->in_block) start_bit = s->block_start * 8 + s->block_row * l.block_width * stored;
  else start_bit = s->data_start * 8 + int64_t(f->current_line) * l.row_stride * stored;
  int64_t first = start_bit >> 3, skip = start_bit & 7;
  size_t n = size_t((skip + cols * stored + 7) >> 3);
  unsigned char* row = nitf_row_buffer(f, n);
  if (!row) return 0;
  if (f->fseek(f->file, first, SEEK_SET) != 0 || f->fread(row, 1, n, f->file) != n) {
    RQX_FAIL(f, RQX_READ_FAILED, "NITF row");
    return 0;
  }
  bool raw = (f->flags & RQX_F_RAW_VALUES) != 0;
  if (stored == 8) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int shift = l.left ? 8 - b : 0;
    for (int64_t i = 0; i < cols; ++i) out[i] = static_cast<unsigned char>(row[i] >> shift);
  } else if (stored == 16) {
    uint16_t* out = static_cast<uint16_t*>(buffer);
    int shift = (l.left && raw) ? 16 - b : 0;
    for (int64_t i = 0; i < cols; ++i) out[i] = uint16_t(((row[2 * i] << 8) | row[2 * i + 1]) >> shift);
  } else if (stored == 1) {
    // Bilevel rows in the library's form: 16-bit units, pixel i at bit 15 - i % 16.
    uint16_t* out = static_cast<uint16_t*>(buffer);
    std::memset(out, 0, size_t((cols + 15) / 16) * 2);
    for (int64_t i = 0; i < cols; ++i)
      if (take_bits(row, skip + i, 1)) out[i >> 4] |= uint16_t(0x8000u >> (i & 15));
  } else {
    int drop = l.left ? stored - b : 0;
    uint32_t mask = (1u << b) - 1;
    for (int64_t i = 0; i < cols; ++i) {
      uint32_t v = (take_bits(row, skip + i * stored, stored) >> drop) & mask;
      if (stored < 8) static_cast<unsigned char*>(buffer)[i] = static_cast<unsigned char>(v);
      else static_cast<uint16_t*>(buffer)[i] = uint16_t(raw ? v : v << (16 - b));
    }
  }
  return int(cols);
}

int RQX_nitf_getline_c(GFILE* f, int, void**) { return nitf_refused(f, NITF_NOT_SUPPORTED, "compressed NITF rows"); }
int RQX_nitf_getrgbline_c(GFILE* f, int, void**) { return nitf_refused(f, NITF_NOT_SUPPORTED, "compressed NITF colour rows"); }
int RQX_nitf_getrgbline_uc(GFILE* f, int, void**) { return nitf_refused(f, NITF_NOT_SUPPORTED, "NITF colour rows"); }

int RQX_NITF_getline(GFILE* f, int count, void** planes) {
  f->status = 0;
  int type = RQX_NITF_get_format(f);
  // An image whose coding the module does not know gives no rows at all.
  if (f->status) return 0;
  int result = 0;
  // Compressed and colour rows are refused with their own status; a short uncompressed
  // row of an unblocked image is a failed read, whatever the row reader said.
  if (count == 1) {
    switch (type) {
      case RQX_DT_BILEVEL: case RQX_DT_BYTE: case RQX_DT_SHORT: result = RQX_nitf_getline_uc(f, planes[0]); break;
      case RQX_DT_BILEVEL_RLE: case RQX_DT_BYTERUNS: return RQX_nitf_getline_c(f, count, planes);
      default: RQX_FAIL(f, RQX_NOT_STANDARD, "NITF data type"); return 0;
    }
  } else if (count == 3) {
    switch (type) {
      case RQX_DT_RGB: return RQX_nitf_getrgbline_uc(f, count, planes);
      case RQX_DT_RGB_BYTERUNS: return RQX_nitf_getrgbline_c(f, count, planes);
      default: RQX_FAIL(f, RQX_NOT_STANDARD, "NITF rows of three buffers"); return 0;
    }
  } else {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF buffer count");
    return 0;
  }
  ++f->current_line;
  nitf_image_struct* im = nitf_active(f);
  if (result != f->width && !nitf_layout_of(im).blocked) {
    // A row given no buffer keeps that status: nothing was read.
    if (f->status != RQX_NO_BUFFER) RQX_FAIL(f, RQX_READ_FAILED, "NITF row");
    return 0;
  }
  if (result && type == RQX_DT_BYTE && f->bits < 8) convert_to_8(f, static_cast<unsigned char*>(planes[0]), result);
  return result;
}
