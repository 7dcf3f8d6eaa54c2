// Writing rows of NITF images: the row dispatcher and the uncompressed row writer. Rows
// are taken as the reader gives them back in raw-value mode: 8- and 16-bit samples as
// their values (left-justified images get them shifted up, on a copy of the row),
// bilevel rows in the library's 16-bit units, other widths one sample a byte (up to 7
// bits) or a 16-bit value (9 to 15 bits). Packed samples continue the bit stream of the
// image or block; its last partly filled byte is written when the image or block ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rqx/NITF/nitf.h"

namespace {

bool put(GFILE* f, const unsigned char* bytes, size_t n) { return n == 0 || f->fwrite(bytes, 1, n, f->file) == n; }

}  // namespace

bool nitf_flush_pending(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  if (s->pending_bits == 0) return true;
  unsigned char byte = static_cast<unsigned char>(s->pending << (8 - s->pending_bits));
  s->pending = 0;
  s->pending_bits = 0;
  return put(f, &byte, 1);
}

int RQX_nitf_putline_uc(GFILE* f, void* buffer) {
  nitf_struct* s = nitf_specs(f);
  if (!buffer) return nitf_refused(f, RQX_NO_BUFFER, "NITF row buffer");
  nitf_layout l;
  if (!nitf_row_image(f, &l)) return 0;
  int stored = l.stored_bits, b = l.significant_bits;
  if (!s->in_block && f->current_line == 0 && s->positions && f->active_image < s->position_slots)
    s->positions[f->active_image].first_line = f->ftell(f->file);
  int64_t cols = l.width;
  size_t most = size_t(cols) * 2 + 8;
  unsigned char* row = nitf_row_buffer(f, most);
  if (!row) return 0;
  size_t n = 0;
  if (stored == 8) {
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    int shift = l.left ? 8 - b : 0;
    for (int64_t i = 0; i < cols; ++i) row[i] = static_cast<unsigned char>(in[i] << shift);
    n = size_t(cols);
  } else if (stored == 16) {
    const uint16_t* in = static_cast<const uint16_t*>(buffer);
    int shift = l.left ? 16 - b : 0;
    for (int64_t i = 0; i < cols; ++i) {
      uint16_t v = uint16_t(in[i] << shift);
      row[2 * i] = static_cast<unsigned char>(v >> 8);
      row[2 * i + 1] = static_cast<unsigned char>(v);
    }
    n = size_t(cols) * 2;
  } else {
    int lift = l.left ? stored - b : 0;
    uint32_t mask = (1u << b) - 1;
    for (int64_t i = 0; i < cols; ++i) {
      uint32_t v;
      if (stored == 1) v = (static_cast<const uint16_t*>(buffer)[i >> 4] >> (15 - (i & 15))) & 1u;
      else if (stored < 8) v = static_cast<const unsigned char*>(buffer)[i];
      else v = static_cast<const uint16_t*>(buffer)[i];
      v = (v & mask) << lift;
      s->pending = (s->pending << stored) | v;
      s->pending_bits += stored;
      while (s->pending_bits >= 8) {
        s->pending_bits -= 8;
        row[n++] = static_cast<unsigned char>(s->pending >> s->pending_bits);
      }
      s->pending &= (1u << s->pending_bits) - 1;
    }
  }
  bool ok = put(f, row, n);
  // The image's last row completes its last byte.
  if (ok && stored != 8 && stored != 16 && !s->in_block && f->current_line + 1 >= f->height) ok = nitf_flush_pending(f);
  if (!ok) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "NITF row");
    return 0;
  }
  return int(cols);
}

int RQX_nitf_putline_c(GFILE* f, int, void**) { return nitf_refused(f, NITF_NOT_SUPPORTED, "compressed NITF rows"); }
int RQX_nitf_putrgbline_c(GFILE* f, int, void**) { return nitf_refused(f, NITF_NOT_SUPPORTED, "compressed NITF colour rows"); }
int RQX_nitf_putrgbline_uc(GFILE* f, int, void**) { return nitf_refused(f, NITF_NOT_SUPPORTED, "NITF colour rows"); }

int RQX_NITF_putline(GFILE* f, int count, void** planes) {
  nitf_struct* s = nitf_specs(f);
  f->status = 0;
  // Rows of a block were checked with the block.
  if (!s->in_block && putline_error_check(f)) return 0;
  int type = RQX_NITF_get_format(f);
  if (f->status) return 0;
  if (count == 1) {
    switch (type) {
      case RQX_DT_BILEVEL: case RQX_DT_BYTE: case RQX_DT_SHORT: return RQX_nitf_putline_uc(f, planes[0]);
      case RQX_DT_BILEVEL_RLE: case RQX_DT_BYTERUNS: return RQX_nitf_putline_c(f, count, planes);
      default: break;
    }
  } else if (count == 3) {
    switch (type) {
      case RQX_DT_RGB: return RQX_nitf_putrgbline_uc(f, count, planes);
      case RQX_DT_RGB_BYTERUNS: return RQX_nitf_putrgbline_c(f, count, planes);
      default: break;
    }
  } else {
    RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF buffer count");
    return 0;
  }
  RQX_FAIL(f, RQX_NOT_STANDARD, "NITF data type");
  return 0;
}
