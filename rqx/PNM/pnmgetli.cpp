// Reading PNM lines: plain-text and raw bitmaps, greymaps and pixmaps into the library's
// line forms, and run-length lines through the module's converters.
//
// Bilevel lines keep the library's meaning of a bit, 1 for black, which is also what a
// PBM '1' means: bits go between file and memory unchanged.
#include <cstring>
#include <new>
#include <vector>

#include "rqx/PNM/pnm.h"

namespace {

// The next sample of a plain-text file. 1 with the value, 0 at the end of the file, -1
// for a character that does not begin a number or a value past maxval.
int plain_sample(GFILE* f, int32_t maxval, int32_t* value) {
  int c;
  for (;;) {
    c = f->fgetc(f->file);
    if (c == EOF) return 0;
    if (c == '#') pnm_skip_comment(f);
    else if (!pnm_space(c)) break;
  }
  if (c < '0' || c > '9') return -1;
  int64_t v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    if (v > maxval) return -1;
    c = f->fgetc(f->file);
  }
  // The character that ended the number is consumed, unless it begins a comment.
  if (c == '#') pnm_skip_comment(f);
  *value = int32_t(v);
  return 1;
}

// A sample as the library delivers it: scaled to 0..255 unless the file's maxval is 255,
// or, for maxvals below 255, the caller asked for the values as stored.
unsigned char scaled(const GFILE* f, int32_t maxval, int32_t v) {
  if (maxval == PNM_DEFAULT_MAXVAL || (maxval < PNM_DEFAULT_MAXVAL && (f->flags & RQX_F_RAW_VALUES)))
    return static_cast<unsigned char>(v);
  int64_t s = int64_t(v) * 256 / maxval;
  return static_cast<unsigned char>(s > 255 ? 255 : s);
}

void put_sample(void** planes, int count, int band, int x, unsigned char v) {
  if (band < count && planes[band]) static_cast<unsigned char*>(planes[band])[x] = v;
}

// P1: '1' is a black pixel, a set bit.
int read_plain_bits(GFILE* f, uint16_t* words, int width) {
  int x = 0;
  while (x < width) {
    int c = f->fgetc(f->file);
    if (c == EOF) break;
    if (pnm_space(c)) continue;
    if (c == '#') {
      pnm_skip_comment(f);
      continue;
    }
    if (c != '0' && c != '1') {
      RQX_FAIL(f, RQX_READ_FAILED, "Unexpected char in PBM file");
      return 0;
    }
    if (words && c == '1') words[x / 16] |= uint16_t(0x8000u >> (x % 16));
    ++x;
  }
  return x;
}

// P4: file byte k holds pixels 8k to 8k + 7, first in the high bit, as the high (k even)
// or low byte of word k / 2. Bits past the width are cleared.
int read_raw_bits(GFILE* f, uint16_t* words, int width) {
  size_t n = (size_t(width) + 7) / 8;
  std::vector<unsigned char> row(n + 1, 0);
  if (f->fread(row.data(), 1, n, f->file) != n) return 0;
  if (!words) return width;
  for (size_t w = 0; w < (size_t(width) + 15) / 16; ++w) words[w] = uint16_t(row[2 * w] << 8 | row[2 * w + 1]);
  if (width % 16) words[width / 16] &= uint16_t(0xFFFF0000u >> (width % 16));
  return width;
}

// P2 and P3: `samples` numbers a pixel into the bands.
int read_plain_samples(GFILE* f, const PNM_SPECS* s, int count, void** planes, int samples) {
  for (int x = 0; x < s->width; ++x) {
    for (int b = 0; b < samples; ++b) {
      int32_t v = 0;
      int r = plain_sample(f, s->maxval, &v);
      if (r < 0) {
        RQX_FAIL(f, RQX_READ_FAILED, "PNM sample");
        return 0;
      }
      if (r == 0) return x;
      put_sample(planes, count, b, x, scaled(f, s->maxval, v));
    }
  }
  return s->width;
}

// P5 and P6: one byte a sample, or two (most significant first) when maxval is above 255.
int read_raw_samples(GFILE* f, const PNM_SPECS* s, int count, void** planes, int samples) {
  size_t sample_bytes = s->maxval > 255 ? 2 : 1;
  size_t n = size_t(s->width) * samples * sample_bytes;
  std::vector<unsigned char> row;
  try {
    row.resize(n);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "PNM line");
    return 0;
  }
  size_t got = f->fread(row.data(), 1, n, f->file);
  int pixels = int(got / (samples * sample_bytes));
  const unsigned char* p = row.data();
  for (int x = 0; x < pixels; ++x) {
    for (int b = 0; b < samples; ++b) {
      int32_t v = sample_bytes == 2 ? (p[0] << 8 | p[1]) : p[0];
      p += sample_bytes;
      put_sample(planes, count, b, x, scaled(f, s->maxval, v));
    }
  }
  return pixels;
}

}  // namespace

int RQX_PNM_getline(GFILE* f, int count, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  if (f->flags & RQX_F_RESAMPLING) return RQX_squetch(f, count, planes);
  return RQX_format_get_line(f, count, planes);
}

int RQX_PNM__getline(GFILE* f, int count, void** planes) {
  PNM_SPECS* s = pnm_specs(f);
  if (f->current_line < 0 || f->current_line >= f->height || !f->line_offsets) {
    RQX_FAIL(f, RQX_PAST_END, "PNM getline");
    return 0;
  }
  f->line_offsets[f->current_line] = f->ftell(f->file);
  void* none[1] = {nullptr};
  if (!planes || count < 1) {
    planes = none;
    count = 1;
  }
  int done = 0;
  switch (s->kind) {
    case 1: case 4: {
      uint16_t* words = static_cast<uint16_t*>(planes[0]);
      if (words) std::memset(words, 0, pnm_packed_bytes(s->width));
      done = s->kind == 1 ? read_plain_bits(f, words, s->width) : read_raw_bits(f, words, s->width);
      break;
    }
    case 2: done = read_plain_samples(f, s, count, planes, 1); break;
    case 3: done = read_plain_samples(f, s, count, planes, 3); break;
    case 5: done = read_raw_samples(f, s, count, planes, 1); break;
    case 6: done = read_raw_samples(f, s, count, planes, 3); break;
    default:
      RQX_FAIL(f, RQX_NOT_STANDARD, "PNM kind");
      return 0;
  }
  if (f->status) return 0;
  if (done < s->width) {
    // A line the file ends inside of is not a line.
    RQX_FAIL(f, RQX_READ_FAILED, "PNM line cut short");
    return 0;
  }
  if ((s->kind == 2 || s->kind == 5) && count >= 3 && planes[0])
    convert_8_to_24(f, static_cast<unsigned char*>(planes[0]), static_cast<unsigned char*>(planes[1]),
                    static_cast<unsigned char*>(planes[2]), s->width);
  ++f->current_line;
  return done;
}

int RQX_PNM_getrleline(GFILE* f, int count, void** planes) {
  PNM_SPECS* s = pnm_specs(f);
  if (count < 1 || !planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "PNM rle line");
    return 0;
  }
  bool resampled = (f->flags & RQX_F_RESAMPLING) && f->squetch;
  int width = resampled ? f->squetch->out_width : f->width;
  int line = resampled ? f->squetch->out_line : f->current_line;
  size_t plane = pnm_bitmap(s->kind) ? pnm_packed_bytes(width) : size_t(width);
  std::vector<unsigned char> lines;
  try {
    lines.assign(plane * 3 + 2, 0);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "PNM rle line");
    return 0;
  }
  unsigned char* red = lines.data();
  unsigned char* green = red + plane;
  unsigned char* blue = green + plane;
  void* in[3] = {red, green, blue};
  int bands = pnm_colour(s->kind) ? 3 : 1;
  if (f->getline(f, bands, in) == 0 || f->status) return 0;

  int32_t size = f->rle_count;
  int covered;
  if (pnm_bitmap(s->kind))
    covered = RQX_PNM_packed_to_rle(&size, width, reinterpret_cast<const uint16_t*>(red),
                                    static_cast<uint16_t*>(planes[0]));
  else if (bands == 3)
    covered = RQX_PNM_rgb_to_rle(&size, width, red, green, blue, static_cast<unsigned char*>(planes[0]));
  else
    covered = RQX_PNM_gs_to_rle(&size, width, red, static_cast<uint16_t*>(planes[0]));
  if (covered < width) {
    // Too small: the line is read again on the retry, with at least the room the
    // converter asked for.
    int64_t old = f->rle_count > 0 ? f->rle_count : 0;
    int64_t estimate = old * width / (int64_t(covered) + 1);
    if (estimate < size) estimate = size;
    int32_t status = RQX_RLE_BUFFER_SMALL;
    f->status = 0;
    RQX_PNM_seek(f, line);
    f->rle_count = int32_t(estimate > INT32_MAX ? INT32_MAX : estimate);
    RQX_FAIL(f, status, "PNM rle buffer");
    return 0;
  }
  f->rle_count = size;
  return covered;
}
