// XBM files: the definition lines that give size and hot spot, the probe, and the read and
// write opens.
#include <cstdlib>
#include <cstring>

#include "rqx/XBM/xbm.h"

namespace {

// Parses the textual head of an XBM file and sets up handles for reading and writing. One line
// parser serves both the probe and the read open: each calls it until it returns 0, and it stores
// width and height straight on the handle. The probe works on its own text state and restores the
// file position, while the read open uses the record's text state, which is left just past the '{'
// where the pixel data begin. The write open parses nothing and only resets the handle.
bool token_is(const XBM_TOKEN& t, const char* text) {
  return size_t(t.length) == std::strlen(text) && std::memcmp(t.text, text, size_t(t.length)) == 0;
}

bool ends_with(const XBM_TOKEN& t, int from, const char* text) {
  return t.length - from == int(std::strlen(text)) && std::memcmp(t.text + from, text, size_t(t.length - from)) == 0;
}

// A decimal value with an optional sign; anything else, or a value outside 32 bits, is 0.
int32_t decimal(const XBM_TOKEN& t) {
  int i = 0;
  bool negative = false;
  // The sign is consumed here, so "-12" gives v = 12 and returns -12, while a lone "-" has no
  // digits left and gives 0.
  if (t.length > 0 && (t.text[0] == '-' || t.text[0] == '+')) negative = t.text[i++] == '-';
  if (i >= t.length) return 0;
  int64_t v = 0;
  for (; i < t.length; ++i) {
    if (t.text[i] < '0' || t.text[i] > '9') return 0;
    v = v * 10 + (t.text[i] - '0');
    // Tested after every digit, so a long run of digits returns before v could overflow 64 bits.
    if (v > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// The reader stands just after the '{' of the array.
int stop_at_brace(XBM_TEXT* t, const XBM_TOKEN& token, int at) {
  // A token starting at buffer offset 20 with its brace at index 7 sets pos to 28.
  t->pos = static_cast<int32_t>(token.text - t->buffer) + at + 1;
  return 0;
}

void install_slots(GFILE* f) {
  f->getline = RQX_xbm_getline;
  f->get_line = RQX_xbm_get_line;
  f->putline = RQX_xbm_putline;
  f->put_line = RQX_xbm_putline;
  f->gethdr = RQX_xbm_get_header;
  f->sethdr = RQX_xbm_set_header;
  f->getstat = RQX_xbm_get_stat;
  f->setstat = RQX_xbm_set_stat;
  f->getformat = RQX_xbm_get_format;
  f->copydata = RQX_xbm_copy_data;
  f->wrthdr = RQX_xbm_write_header;
  f->seek = RQX_xbm_seek;
  f->rewind = RQX_xbm_rewind;
  f->getnumimages = RQX_xbm_get_numimages;
  f->randomize = RQX_xbm_randomize;
  f->close = RQX_xbm_close;
  f->freespecs = RQX_xbm_freespec;
}

XBM_SPECS* new_specs(GFILE* f) {
  XBM_SPECS* s = static_cast<XBM_SPECS*>(std::calloc(1, sizeof(XBM_SPECS)));
  if (rqx_ck_alloc(s, "xbm specs")) {
    f->status = RQX_NO_MEMORY;
    return nullptr;
  }
  s->text_line = -1;
  return s;
}

}  // namespace

// Returns 1 when the caller should go on to the next line, and 0 at the end of the text, at the
// array's '{', or at a '#' line that is not a usable define. Callers therefore judge success by
// the sizes stored, not by this result.
int RQX_xbm_get_define_line(GFILE* f, XBM_TEXT* t, int32_t* x_hot, int32_t* y_hot) {
  XBM_TOKEN token;
  if (!xbm_return_token(f, t, XBM_DEFINE_DELIMS, XBM_FRESH_LINE, &token)) return 0;
  if (token.text[0] == '{') return stop_at_brace(t, token, 0);
  if (token.text[0] != '#') {
    // Any other line goes on, unless it opens the array.
    do {
      const void* brace = std::memchr(token.text, '{', size_t(token.length));
      if (brace) return stop_at_brace(t, token, int(static_cast<const char*>(brace) - token.text));
    } while (xbm_return_token(f, t, XBM_DEFINE_DELIMS, XBM_SAME_LINE, &token));
    return 1;
  }
  if (!token_is(token, "#define")) {
    // Accepts "# define", where a delimiter splits the directive into two tokens.
    if (!token_is(token, "#")) return 0;
    if (!xbm_return_token(f, t, XBM_DEFINE_DELIMS, XBM_SAME_LINE, &token) || !token_is(token, "define")) return 0;
  }
  XBM_TOKEN name, value;
  if (!xbm_return_token(f, t, XBM_DEFINE_DELIMS, XBM_SAME_LINE, &name) ||
      !xbm_return_token(f, t, XBM_DEFINE_DELIMS, XBM_SAME_LINE, &value))
    return 0;
  int last = -1;
  // Only the part from the last underscore counts, so an image name may hold underscores itself:
  // "my_pic_width" gives last = 6 and matches "_width".
  for (int i = 0; i < name.length; ++i)
    if (name.text[i] == '_') last = i;
  if (last < 0) return 0;
  if (ends_with(name, last, "_width")) {
    f->width = decimal(value);
  } else if (ends_with(name, last, "_height")) {
    f->height = decimal(value);
  } else if (ends_with(name, last, "_hot") && last > 0) {
    // In "a_x_hot" last is 3 and the axis letter is at index 2; last > 0 keeps a bare "_hot" from
    // reading before the name.
    char axis = name.text[last - 1];
    if (axis == 'x' && x_hot) *x_hot = decimal(value);
    if (axis == 'y' && y_hot) *y_hot = decimal(value);
  }
  return 1;
}

int xbm_file(const char* name, GFILE* f) {
  int64_t kept = f->ftell(f->file);
  char* buffer = xbm_text_buffer(f);
  if (!buffer) return 0;
  int32_t width = f->width, height = f->height;
  // Cleared so that non-zero sizes afterwards can only come from this text; the old values return
  // if the probe fails.
  f->width = f->height = 0;
  XBM_TEXT t;
  xbm_text_start(&t, buffer, 0);
  // The limit keeps the probe from scanning the whole of a large file of another format.
  while (RQX_xbm_get_define_line(f, &t, nullptr, nullptr) == 1 && t.offset + t.consumed < XBM_PROBE_LIMIT) {
  }
  bool found = f->width != 0 && f->height != 0;
  if (!found) {
    f->width = width;
    f->height = height;
  }
  if (found && name) {
    XBM_SPECS* s = new_specs(f);
    if (s) {
      xbm_name_from_path(name, s->name);
      // The old record is freed only once its replacement exists. The read open then keeps this
      // one, and with it the name.
      std::free(f->specs);
      f->specs = s;
    }
  }
  f->fseek(f->file, kept, SEEK_SET);
  return found;
}

GFILE* RQX_open_xbm_r(GFILE* f) {
  // A file read without a name (standard input) gets a record with an empty name.
  if (!f->specs) {
    f->specs = new_specs(f);
    if (!f->specs) return nullptr;
  }
  XBM_SPECS* s = xbm_specs(f);
  char* buffer = xbm_text_buffer(f);
  if (!buffer) return nullptr;
  install_slots(f);
  f->bands = 1;
  f->bits = 1;
  f->standard = RQX_STD_XBM;
  // Sizes left by the probe must not stand in for missing definitions.
  f->width = f->height = 0;
  xbm_text_start(&s->text, buffer, 0);
  while (RQX_xbm_get_define_line(f, &s->text, &s->x_hot, &s->y_hot) == 1) {
  }
  if (f->width <= 0 || f->height <= 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "xbm width and height");
    return nullptr;
  }
  // Every byte of the array takes at least one character of what follows the '{'.
  int64_t data0 = xbm_text_position(&s->text);
  int64_t length = rqx_file_length(f);
  // Bounds the announced size by the file before the line table is allocated: lines of 2 bytes and
  // a height of 16 need at least 32 characters after the brace.
  if (length < 0 || xbm_line_bytes(f) * f->height > length - data0) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "xbm size past the file's length");
    return nullptr;
  }
  if (!xbm_new_line_table(f)) return nullptr;
  f->line_offsets[0] = data0;
  f->current_line = 0;
  s->text_line = 0;
  return f;
}

int RQX_open_xbm_w(GFILE* f) {
  if (!f->specs) {
    f->specs = new_specs(f);
    if (!f->specs) return 1;
  }
  XBM_SPECS* s = xbm_specs(f);
  f->frewind(f->file);
  f->width = f->height = 0;
  s->x_hot = s->y_hot = 0;
  s->name[0] = '\0';
  // No text has been read on a file being written, so no line matches.
  s->text_line = -1;
  f->bands = 1;
  f->bits = 1;
  f->standard = RQX_STD_XBM;
  install_slots(f);
  return 0;
}
