// The XBM text reader (text lines of the file and the tokens in them), the name rules, and
// the writer: header lines, image lines, close.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rqx/XBM/xbm.h"

namespace {

bool is_delim(char c, const char* delims) { return c != '\0' && std::strchr(delims, c) != nullptr; }

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the next text line into the buffer: up to its line feed or a zero byte, at most
// XBM_TEXT_LINE bytes. A longer line is cut after its last delimiter so that no token is
// split between two reads. False at the end of the file.
bool read_text_line(GFILE* f, XBM_TEXT* t) {
  int64_t next = t->offset + t->consumed;
  t->offset = next;
  t->length = t->consumed = t->pos = 0;
  t->buffer[0] = '\0';
  if (f->fseek(f->file, next, SEEK_SET) != 0) return false;
  size_t got = f->fread(t->buffer, 1, XBM_TEXT_LINE, f->file);
  if (got == 0) return false;
  int n = static_cast<int>(got);
  int length = n, consumed = n;
  for (int i = 0; i < n; ++i) {
    if (t->buffer[i] == '\n' || t->buffer[i] == '\0') {
      length = i;
      consumed = i + 1;
      break;
    }
  }
  if (length == n && n == XBM_TEXT_LINE) {
    for (int i = n - 1; i > 0; --i) {
      if (is_delim(t->buffer[i], XBM_DATA_DELIMS)) {
        length = consumed = i + 1;
        break;
      }
    }
  }
  t->length = length;
  t->consumed = consumed;
  t->buffer[length] = '\0';
  return true;
}

}  // namespace

void xbm_text_start(XBM_TEXT* t, char* buffer, int64_t offset) {
  t->buffer = buffer;
  t->offset = offset;
  t->length = t->consumed = t->pos = 0;
  if (buffer) buffer[0] = '\0';
}

bool xbm_return_token(GFILE* f, XBM_TEXT* t, const char* delims, int mode, XBM_TOKEN* token) {
  if (mode == XBM_FRESH_LINE && !read_text_line(f, t)) return false;
  for (;;) {
    while (t->pos < t->length && is_delim(t->buffer[t->pos], delims)) ++t->pos;
    if (t->pos < t->length) {
      int start = t->pos;
      while (t->pos < t->length && !is_delim(t->buffer[t->pos], delims)) ++t->pos;
      token->text = t->buffer + start;
      token->length = t->pos - start;
      token->offset = t->offset + start;
      return true;
    }
    if (mode == XBM_SAME_LINE || !read_text_line(f, t)) return false;
  }
}

char* xbm_text_buffer(GFILE* f) {
  if (!f->text_line) {
    f->text_line = static_cast<char*>(std::calloc(XBM_TEXT_BUFFER, 1));
    if (rqx_ck_alloc(f->text_line, "xbm text line")) {
      f->status = RQX_NO_MEMORY;
      return nullptr;
    }
  }
  return f->text_line;
}

void xbm_name_from_path(const char* path, char name[XBM_NAME_SIZE]) {
  const char* leaf = std::strrchr(path, '/');
  leaf = leaf ? leaf + 1 : path;
  int n = 0;
  // A C identifier cannot begin with a digit.
  if (*leaf >= '0' && *leaf <= '9') name[n++] = '_';
  for (; *leaf && n < XBM_NAME_SIZE - 1; ++leaf) name[n++] = ascii_alnum(*leaf) ? *leaf : '_';
  name[n] = '\0';
}

bool xbm_parse_byte(const XBM_TOKEN& token, unsigned char* value) {
  if (token.length < 3 || token.text[0] != '0' || (token.text[1] != 'x' && token.text[1] != 'X')) return false;
  unsigned v = 0;
  for (int i = 2; i < token.length; ++i) {
    int d = hex_digit(token.text[i]);
    if (d < 0) return false;
    v = v * 16 + unsigned(d);
    if (v > 0xFF) return false;
  }
  *value = static_cast<unsigned char>(v);
  return true;
}

unsigned char xbm_reverse(unsigned char byte) {
  unsigned char r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<unsigned char>(r | (((byte >> i) & 1) << (7 - i)));
  return r;
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

bool put_text(GFILE* f, const char* text, size_t n) { return f->fwrite(text, 1, n, f->file) == n; }

}  // namespace

int RQX_xbm_write_header(GFILE* f) {
  XBM_SPECS* s = xbm_specs(f);
  const char* name = s ? s->name : "";
  // Without both sizes the array could not be written whole.
  if (f->width <= 0 || f->height <= 0) {
    RQX_FAIL(f, RQX_BAD_VALUE, "xbm width and height");
    return 1;
  }
  f->frewind(f->file);
  // Five lines of at most 31 name characters and three numbers each.
  char text[5 * (XBM_NAME_SIZE + 40)];
  int n = std::snprintf(text, sizeof text,
                        "#define %s_width %d\n#define %s_height %d\n#define %s_x_hot %d\n"
                        "#define %s_y_hot %d\nstatic char %s_bits[] = {\n",
                        name, f->width, name, f->height, name, s ? s->x_hot : 0, name, s ? s->y_hot : 0, name);
  if (n < 0 || size_t(n) >= sizeof text || !put_text(f, text, size_t(n))) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "xbm header");
    return 1;
  }
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_xbm_putline(GFILE* f, int count, void** planes) {
  if (count != 1) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "xbm putline buffers");
    return 0;
  }
  if (putline_error_check(f) || f->status || !(f->flags & RQX_F_HEADER_WRITTEN)) {
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "xbm header");
    return 0;
  }
  if (f->line_offsets) f->line_offsets[f->current_line] = f->ftell(f->file);
  const unsigned char* words = static_cast<const unsigned char*>(planes[0]);
  int64_t n = xbm_line_bytes(f);
  bool last_line = f->current_line == f->height - 1;
  int tail_bits = f->width % 8;
  // One byte is at most "0xhh, \n" (or "0xhh};\n").
  char chunk[8 * 8 + 8];
  size_t used = 0;
  for (int64_t k = 0; k < n; ++k) {
    unsigned char byte = xbm_reverse(words[k ^ 1]);
    if (k == n - 1 && tail_bits) byte &= static_cast<unsigned char>((1u << tail_bits) - 1);
    bool line_end = k == n - 1;
    int w = std::snprintf(chunk + used, sizeof chunk - used, "0x%2.2x%s%s", byte,
                          line_end && last_line ? "};" : ", ",
                          line_end || (k % 8 == 7 && n > 8) ? "\n" : "");
    used += size_t(w);
    if (used > sizeof chunk - 8 || line_end) {
      if (!put_text(f, chunk, used)) {
        RQX_FAIL(f, RQX_WRITE_FAILED, "xbm line");
        return 0;
      }
      used = 0;
    }
  }
  if (f->fflush(f->file) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "xbm line");
    return 0;
  }
  return 1;
}

// A new file closed before its last line is completed with blank rows.
void RQX_xbm_close(GFILE* f) {
  if (f->specs) RQX_complete_new_file(f);
  RQX_xbm_freespec(f);
}

void RQX_xbm_freespec(GFILE* f) {
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  std::free(f->specs);
  f->specs = nullptr;
}
