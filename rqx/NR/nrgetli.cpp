// Reading NR lines: bilevel lines of run end positions into packed rows, grey lines of run
// and literal sections through the value map, run-length lines, and positioning through
// the line offset table (reading forward from the last known line start).
//
// Every count and position a line gives is checked against the image width before a pixel
// is written: a line that does not fit is refused with RQX_NOT_STANDARD2, a file that ends
// inside a line with RQX_READ_FAILED.
#include <cstring>
#include <new>
#include <vector>

#include "rqx/NR/nr.h"
#include "rqx/rqx_ccitt.h"

namespace {

// A u16 of the image data in the file's line byte order.
uint16_t line_word(const NR_SPECS* s, const unsigned char* p) {
  return s->big_endian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
}

bool read_bytes(GFILE* f, std::vector<unsigned char>& into, size_t n) {
  try {
    into.resize(n);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NR");
    return false;
  }
  if (f->fread(into.data(), 1, n, f->file) == n) return true;
  RQX_FAIL(f, RQX_READ_FAILED, "NR line");
  return false;
}

bool read_count(GFILE* f, const NR_SPECS* s, uint16_t* count) {
  unsigned char b[2];
  if (f->fread(b, 1, 2, f->file) != 2) {
    RQX_FAIL(f, RQX_READ_FAILED, "NR line");
    return false;
  }
  *count = line_word(s, b);
  return true;
}

bool bad_line(GFILE* f) {
  RQX_FAIL(f, RQX_NOT_STANDARD2, "NR line");
  return false;
}

// N pairs (end of a white run, end of the black run after it): the positions must not go
// back and must stay within the width.
bool read_bilevel(GFILE* f, NR_SPECS* s, uint16_t* row) {
  thread_local std::vector<unsigned char> bytes;
  thread_local std::vector<uint16_t> runs;
  uint16_t pairs = 0;
  if (!read_count(f, s, &pairs) || !read_bytes(f, bytes, size_t(pairs) * 4)) return false;
  runs.resize(size_t(pairs) * 2 + 1);
  int32_t at = 0;
  size_t n = 0;
  for (size_t i = 0; i < pairs; ++i) {
    int32_t white_end = line_word(s, &bytes[4 * i]);
    int32_t black_end = line_word(s, &bytes[4 * i + 2]);
    if (white_end < at || black_end < white_end || black_end > f->width) return bad_line(f);
    runs[n++] = uint16_t(white_end - at);
    runs[n++] = uint16_t(black_end - white_end);
    at = black_end;
  }
  runs[n++] = uint16_t(f->width - at);
  std::memset(row, 0, (size_t(f->width) + 15) / 16 * 2);
  rqx_rle_to_packed(f->width, runs.data(), row, n);
  return true;
}

// Run and literal sections, beginning with a run section, until two zero counts follow one
// another. Pixels a line leaves unset take the value that stored 0 stands for.
bool read_grey(GFILE* f, NR_SPECS* s, unsigned char* out) {
  thread_local std::vector<unsigned char> bytes;
  const int32_t width = f->width;
  int32_t x = 0;
  int zeros = 0;
  bool run_section = true;
  while (zeros < 2) {
    uint16_t count = 0;
    if (!read_count(f, s, &count)) return false;
    if (count == 0) {
      ++zeros;
      run_section = !run_section;
      continue;
    }
    zeros = 0;
    if (run_section) {
      if (count % 2) return bad_line(f);
      if (!read_bytes(f, bytes, count)) return false;
      for (size_t i = 0; i < count; i += 2) {
        uint16_t word = line_word(s, &bytes[i]);
        int32_t length = word >> 8;
        if (length > width - x) return bad_line(f);
        std::memset(out + x, s->value_map[word & 0xFF], size_t(length));
        x += length;
      }
    } else {
      if (count > width - x) return bad_line(f);
      if (!read_bytes(f, bytes, (size_t(count) + 1) & ~size_t(1))) return false;
      // Two bytes a word, the first in the low half: a big-endian word holds them swapped.
      size_t swap = s->big_endian ? 1 : 0;
      for (size_t i = 0; i < count; ++i) out[x + int32_t(i)] = s->value_map[bytes[i ^ swap]];
      x += count;
    }
    run_section = !run_section;
  }
  if (x < width) std::memset(out + x, s->value_map[0], size_t(width - x));
  return true;
}

// Reads the line the file is positioned at (the next sequential line) into buffer and
// notes where it and the line after it begin. A failed read leaves the position unknown.
bool read_next(GFILE* f, NR_SPECS* s, void* buffer) {
  int32_t line = s->next_line;
  f->line_offsets[line] = f->ftell(f->file);
  s->next_line = -1;
  bool ok = nr_kind(s) == NR_KIND_GREY ? read_grey(f, s, static_cast<unsigned char*>(buffer))
                                       : read_bilevel(f, s, static_cast<uint16_t*>(buffer));
  if (!ok) return false;
  s->next_line = line + 1;
  if (line + 1 < f->height) f->line_offsets[line + 1] = f->ftell(f->file);
  return true;
}

// Puts the file at the start of `line`: from the nearest line at or before it whose start
// is known (line 0's always is), reading forward over the lines between.
bool position_at(GFILE* f, NR_SPECS* s, int32_t line) {
  if (line == s->next_line) return true;
  int32_t from = line;
  while (from > 0 && f->line_offsets[from] == 0) --from;
  if (f->fseek(f->file, f->line_offsets[from], SEEK_SET) != 0) {
    s->next_line = -1;
    RQX_FAIL(f, RQX_READ_FAILED, "NR seek");
    return false;
  }
  s->next_line = from;
  if (from == line) return true;
  thread_local std::vector<uint16_t> row;
  try {
    row.resize(size_t(f->width) / 2 + 16);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NR seek");
    return false;
  }
  while (s->next_line < line)
    if (!read_next(f, s, row.data())) return false;
  return true;
}

// Reading needs the line table of a file opened for reading.
bool readable(GFILE* f, NR_SPECS* s) {
  if (f->line_offsets && !s->writing) return true;
  RQX_FAIL(f, RQX_NEED_READ, "NR");
  return false;
}

}  // namespace

bool nr_one_band(GFILE* f, int count, void** planes) {
  if (count != 1) {
    RQX_FAIL(f, RQX_FEATURE, "NR");
    return false;
  }
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "NR");
    return false;
  }
  return true;
}

int RQX_NR_getline(GFILE* f, int count, void** planes) {
  NR_SPECS* s = nr_specs(f);
  if (!nr_one_band(f, count, planes)) return 0;
  if (!readable(f, s)) return 0;
  int32_t line = f->current_line;
  if (line < 0 || line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "NR");
    return 0;
  }
  if (!position_at(f, s, line) || !read_next(f, s, planes[0])) return 0;
  ++f->current_line;
  return f->width;
}

int RQX_NR_getrleline(GFILE* f, int count, void** planes) {
  if (count < 1 || !planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "NR");
    return 0;
  }
  if (f->bits != 1) {
    RQX_FAIL(f, RQX_FEATURE, "NR");
    return 0;
  }
  bool resampled = (f->flags & RQX_F_RESAMPLING) && f->squetch;
  int32_t width = resampled ? f->squetch->out_width : f->width;
  int32_t line = resampled ? f->squetch->out_line : f->current_line;
  thread_local std::vector<uint16_t> row, runs;
  try {
    row.assign((size_t(width) + 15) / 16 + 1, 0);
    runs.resize(RQX_FAX_LINE_ENTRIES(width) + 1);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NR");
    return 0;
  }
  void* in[1] = {row.data()};
  if (f->getline(f, 1, in) == 0 || f->status) return 0;
  int32_t n = rqx_packed_to_rle(width, row.data(), runs.data());
  // Run-length lines end with a white run.
  if (n % 2 == 0) runs[size_t(n++)] = 0;
  int32_t bytes = n * 2;
  if (bytes > f->rle_count) {
    // The line is read again on the retry with the room asked for.
    f->status = 0;
    RQX_NR_seek(f, line);
    f->rle_count = bytes;
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "NR rle buffer");
    return 0;
  }
  std::memcpy(planes[0], runs.data(), size_t(bytes));
  f->rle_count = bytes;
  return width;
}

int RQX_NR_seek(GFILE* f, int line) {
  NR_SPECS* s = nr_specs(f);
  if (RQX_squetch_seek(f, line, "nr squetch", &line) < 0) return 1;
  if (s->writing && line == f->current_line) return 0;
  if (!readable(f, s)) return 1;
  if (line < 0 || line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "NR seek");
    return 1;
  }
  if (!position_at(f, s, line)) return 1;
  f->current_line = line;
  return 0;
}

void RQX_NR_rewind(GFILE* f) {
  NR_SPECS* s = nr_specs(f);
  f->current_line = 0;
  RQX_squetch_restart(f);
  if (s->writing || !f->line_offsets) return;
  if (f->fseek(f->file, f->line_offsets[0], SEEK_SET) == 0) {
    s->next_line = 0;
  } else {
    s->next_line = -1;
    RQX_FAIL(f, RQX_READ_FAILED, "NR rewind");
  }
}
