// Reading the lines of an XBM file: the bytes of the array, one image line at a time,
// into the library's packed bilevel form.
#include <cstring>

#include "rqx/XBM/xbm.h"

namespace {

// Reads the current line's bytes into `out` (null: skipped) and advances the current line.
// True when every byte was found and parsed; false with a status otherwise.
bool read_line(GFILE* f, unsigned char* out) {
  XBM_SPECS* s = xbm_specs(f);
  int line = f->current_line;
  if (s->text_line != line) {
    // The reader stands elsewhere: only a recorded start can be gone back to (a file
    // being written records each line it writes).
    if (!f->line_offsets || !f->line_offsets[line] || !xbm_text_buffer(f)) {
      if (f->status) return false;
      RQX_FAIL(f, RQX_READ_FAILED, "xbm line position");
      return false;
    }
    xbm_resume_at(f, line);
  }
  s->text_line = -1;
  int64_t n = xbm_line_bytes(f);
  if (out) {
    size_t words = size_t((f->width + 15) / 16);
    std::memset(out, 0, 2 * words);
  }
  int tail_bits = f->width % 8;
  for (int64_t k = 0; k < n; ++k) {
    XBM_TOKEN token;
    unsigned char byte;
    if (!xbm_return_token(f, &s->text, XBM_DATA_DELIMS, XBM_CONTINUE, &token)) {
      ++f->current_line;
      RQX_FAIL(f, RQX_READ_FAILED, "xbm array ends early");
      return false;
    }
    if (k == 0 && !f->line_offsets[line]) f->line_offsets[line] = token.offset;
    if (!xbm_parse_byte(token, &byte)) {
      ++f->current_line;
      RQX_FAIL(f, RQX_READ_FAILED, "xbm array byte");
      return false;
    }
    if (!out) continue;
    if (k == n - 1 && tail_bits) byte &= static_cast<unsigned char>((1u << tail_bits) - 1);
    out[k ^ 1] = xbm_reverse(byte);
  }
  ++f->current_line;
  s->text_line = f->current_line;
  return true;
}

bool check_request(GFILE* f, int count) {
  if (count != 1) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "xbm line buffers");
    return false;
  }
  if (!(f->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(f, RQX_NEED_READ, "xbm line");
    return false;
  }
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "xbm line");
    return false;
  }
  return true;
}

}  // namespace

int RQX_xbm_get_line(GFILE* f, int count, void** planes) {
  if (!check_request(f, count)) return 0;
  return read_line(f, static_cast<unsigned char*>(planes[0])) ? f->width : 0;
}

int RQX_xbm_getline(GFILE* f, int count, void** planes) {
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) return RQX_squetch(f, count, planes);
  if (!check_request(f, count)) return 0;
  return read_line(f, static_cast<unsigned char*>(planes[0])) ? 1 : 0;
}

int RQX_xbm_gobbleline(GFILE* f) {
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "xbm gobble");
    return 0;
  }
  return read_line(f, nullptr) ? 1 : 0;
}
