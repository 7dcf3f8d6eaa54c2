// Writing PNM files: the header and the lines of each kind, plain text or raw, and the
// close. Bilevel bits keep their meaning: a set bit (black in the library) is a PBM '1'.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rqx/PNM/pnm.h"

namespace {

bool bit_set(const uint16_t* words, int p) { return (words[p / 16] >> (15 - p % 16)) & 1; }

// Writes the text; false with status RQX_WRITE_FAILED when it was not all written.
bool put_text(GFILE* f, const std::string& text) {
  if (f->fwrite(text.data(), 1, text.size(), f->file) == text.size()) return true;
  RQX_FAIL(f, RQX_WRITE_FAILED, "PNM write");
  return false;
}

void append_number(std::string* out, int v) {
  char field[16];
  std::snprintf(field, sizeof field, "%4d", v);
  *out += field;
}

// P1: each digit followed by a blank, except that every fourth whole byte (32 pixels)
// ends its text line; the line ends with a line feed.
int put_plain_bits(GFILE* f, const uint16_t* words, int width) {
  std::string out;
  out.reserve(size_t(width) * 2 + 2);
  for (int p = 0; p < width; ++p) {
    out += bit_set(words, p) ? '1' : '0';
    out += (p % 32 == 31) ? '\n' : ' ';
  }
  out += '\n';
  return put_text(f, out) ? width : 0;
}

// P2 and P3: "%4d" a sample, a line feed after every 16th grey or 6th colour pixel, and
// one more at the end of the image line unless its width is one short of a whole text
// line; then the next image line goes on in the same text line (every sample is
// preceded by a blank, so the text stays a valid list of numbers). The last image line
// always ends with a line feed: readers take a number that the end of the file cuts off
// as a read error.
int put_plain_samples(GFILE* f, void** planes, int bands, int width) {
  const int per_line = bands == 3 ? 6 : 16;
  std::string out;
  out.reserve(size_t(width) * bands * 4 + size_t(width) / per_line + 2);
  for (int x = 0; x < width; ++x) {
    for (int b = 0; b < bands; ++b) append_number(&out, static_cast<const unsigned char*>(planes[b])[x]);
    if (x % per_line == per_line - 1) out += '\n';
  }
  if (width % per_line != per_line - 1 || f->current_line == f->height - 1) out += '\n';
  return put_text(f, out) ? width : 0;
}

int put_raw_bits(GFILE* f, const uint16_t* words, int width) {
  size_t n = (size_t(width) + 7) / 8;
  std::string out(n, '\0');
  for (size_t k = 0; k < n; ++k) out[k] = char(k % 2 == 0 ? words[k / 2] >> 8 : words[k / 2] & 0xFF);
  return put_text(f, out) ? width : 0;
}

int put_raw_samples(GFILE* f, void** planes, int bands, int width) {
  std::string out(size_t(width) * bands, '\0');
  for (int x = 0; x < width; ++x)
    for (int b = 0; b < bands; ++b) out[size_t(x) * bands + b] = char(static_cast<const unsigned char*>(planes[b])[x]);
  return put_text(f, out) ? width : 0;
}

}  // namespace

int RQX_PNM_write_header(GFILE* f) {
  PNM_SPECS* s = pnm_specs(f);
  int result = 1;
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY | RQX_MODE_MODIFY))) {
    RQX_FAIL(f, RQX_NEED_WRITE, "PNM header");
  } else if (s->kind < 1 || s->kind > 6 || f->width < 1 || f->height < 1) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "PNM header");
  } else {
    s->width = f->width;
    s->height = f->height;
    if (!f->line_offsets || s->height != f->height) pnm_new_line_table(f, f->height);
    char text[64];
    f->frewind(f->file);
    if (pnm_bitmap(s->kind)) std::snprintf(text, sizeof text, "P%1d %d %d\n", s->kind, f->width, f->height);
    else std::snprintf(text, sizeof text, "P%1d %d %d %d\n", s->kind, f->width, f->height, s->maxval);
    if (!f->status && put_text(f, text)) {
      f->current_line = 0;
      f->flags |= RQX_F_HEADER_WRITTEN;
      result = 0;
    }
  }
  f->fflush(f->file);
  return result;
}

int RQX_PNM_putline(GFILE* f, int count, void** planes) {
  PNM_SPECS* s = pnm_specs(f);
  if (s->kind < 1 || s->kind > 6) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "Invalid file format for pnm");
    return 0;
  }
  bool any = false;
  for (int b = 0; planes && b < count; ++b) any = any || planes[b];
  if (!any) {
    RQX_FAIL(f, RQX_NO_BUFFER, "PNM putline");
    return 0;
  }
  if (putline_error_check(f) || f->status) return 0;
  return RQX_PNM__putline(f, count, planes);
}

int RQX_PNM__putline(GFILE* f, int count, void** planes) {
  PNM_SPECS* s = pnm_specs(f);
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "PNM putline");
    return 0;
  }
  if (f->line_offsets) f->line_offsets[f->current_line] = f->ftell(f->file);
  int bands = pnm_colour(s->kind) ? 3 : 1;
  if (!planes || count < bands) {
    RQX_FAIL(f, RQX_NO_BUFFER, "PNM putline");
    return 0;
  }
  for (int b = 0; b < bands; ++b) {
    if (!planes[b]) {
      RQX_FAIL(f, RQX_NO_BUFFER, "PNM putline");
      return 0;
    }
  }
  const uint16_t* words = static_cast<const uint16_t*>(planes[0]);
  switch (s->kind) {
    case 1: return put_plain_bits(f, words, f->width);
    case 4: return put_raw_bits(f, words, f->width);
    case 2: case 3: return put_plain_samples(f, planes, bands, f->width);
    default: return put_raw_samples(f, planes, bands, f->width);
  }
}

// A new file closed before its last line is completed with blank rows.
void RQX_PNM_close(GFILE* f) {
  if (f->specs) RQX_complete_new_file(f);
  RQX_PNM_freespecs(f);
}

void RQX_PNM_freespecs(GFILE* f) {
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  std::free(f->specs);
  f->specs = nullptr;
}
