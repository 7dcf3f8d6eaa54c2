// Bilevel PCX lines as the library's run-length lines: 16-bit run lengths alternating
// background (0) and foreground (1) pixels, starting and ending with a background run.
// Reading decodes the row's bits and counts runs into the caller's buffer; writing turns
// runs into bits and codes them like any other line.
#include <cstring>
#include <vector>

#include "rqx/PCX/pcx.h"

namespace {

// Runs into a buffer of `capacity` entries; remembers what did not fit.
struct RunSink {
  uint16_t* out;
  int capacity;
  int count = 0;
  bool full = false;
  bool add(int run) {
    if (count >= capacity) {
      full = true;
      return false;
    }
    out[count++] = uint16_t(run);
    return true;
  }
};

// The bits of one file row (after the bilevel polarity of the file) as runs. Returns the
// pixels walked before the buffer filled (the width when everything fitted but perhaps the
// closing run).
int row_to_runs(const PCX_SPECS* s, const unsigned char* row, int width, RunSink* sink) {
  unsigned flip = s->invert ? 1u : 0u;
  unsigned colour = 0;
  int run = 0;
  for (int i = 0; i < width; ++i) {
    unsigned bit = ((row[i >> 3] >> (7 - (i & 7))) & 1u) ^ flip;
    if (bit != colour) {
      if (!sink->add(run)) return i;
      colour = bit;
      run = 0;
    }
    if (++run == PCX_RLE_CUT) {
      if (!sink->add(run) || !sink->add(0)) return i + 1;
      run = 0;
    }
  }
  sink->add(run);
  return width;
}

// The row bytes of the current line of an uncompressed file, read at its offset.
bool RQX_pcxrle_uc(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  int64_t at = f->image_offset + PCX_HEADER_SIZE + int64_t(f->current_line) * s->bytes_per_line;
  if (f->fseek(f->file, at, SEEK_SET) != 0 ||
      f->fread(s->line_buffer, 1, s->bytes_per_line, f->file) != s->bytes_per_line) {
    RQX_FAIL(f, RQX_READ_FAILED, "PCX rle line");
    return false;
  }
  return true;
}

// The row bytes of the current line of a run-length file, decoded in sequence.
bool RQX_pcxrle_c(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  if (!pcx_position(f, f->current_line)) return false;
  if (f->line_offsets) f->line_offsets[f->current_line] = f->ftell(f->file);
  bool ok = pcx_decode_plane(f, s->line_buffer, (f->width + 7) / 8, s->bytes_per_line) != 0;
  s->next_line = ok ? f->current_line + 1 : -1;
  if (ok && f->line_offsets) f->line_offsets[f->current_line + 1] = f->ftell(f->file);
  return ok;
}

// Uncompressed rows go out as they are, in whole 16-bit units.
int RQX_pcxputrle_uc(GFILE* f, const std::vector<unsigned char>& row) {
  std::vector<unsigned char> padded(size_t((f->width + 15) / 16 * 2), 0);
  std::memcpy(padded.data(), row.data(), row.size());
  if (f->fwrite(padded.data(), 1, padded.size(), f->file) != padded.size()) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "PCX rle line");
    return 0;
  }
  return f->width;
}

// Run-length rows are coded like any other line.
int RQX_pcxputrle_c(GFILE* f, const std::vector<unsigned char>& row) {
  return pcx_encode_line(f, row.data(), int(row.size())) ? f->width : 0;
}

int64_t clamp_size(int64_t n) { return n > INT32_MAX ? INT32_MAX : n; }

}  // namespace

int RQX_PCX_getrleline(GFILE* f, int count, void** planes) {
  PCX_SPECS* s = pcx_specs(f);
  getline_error_check(f);
  if (f->status) return 0;
  if (count != 1) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
    return 0;
  }
  int type = RQX_PCX_get_format(f);
  if (type != RQX_DT_BILEVEL && type != RQX_DT_BILEVEL_RLE) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "PCX");
    return 0;
  }
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "PCX rle line");
    return 0;
  }
  if (!(type == RQX_DT_BILEVEL ? RQX_pcxrle_uc(f) : RQX_pcxrle_c(f))) {
    ++f->current_line;  // a line that cannot be read is passed, as by the line readers
    return 0;
  }

  int64_t size_in = f->rle_count > 0 ? f->rle_count : 0;
  RunSink sink{static_cast<uint16_t*>(planes[0]), int(size_in / 2)};
  int done = row_to_runs(s, s->line_buffer, f->width, &sink);
  bool closing_only = false;
  if (!sink.full && sink.count % 2 == 0) closing_only = !sink.add(0);
  if (sink.full) {
    // Too small: ask for more, from how far the line got.
    int64_t need;
    if (closing_only) need = 2 * int64_t(sink.count) + 258;
    else if (done < f->width) need = int64_t(f->width) * size_in / (f->width - done) + 128;
    else need = size_in + 128;
    f->rle_count = int32_t(clamp_size(need));
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "PCX rle line");
    // The line is read again by the next call.
    if (type == RQX_DT_BILEVEL_RLE && f->line_offsets) s->next_line = -1;
    return 0;
  }
  ++f->current_line;
  f->rle_count = 2 * sink.count;
  return 1;
}

int RQX_PCX_putrleline(GFILE* f, int count, void** planes) {
  PCX_SPECS* s = pcx_specs(f);
  if (putline_error_check(f) || f->status) return 0;
  if (count != 1) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
    return 0;
  }
  int type = f->data_type;
  if (type != RQX_DT_BILEVEL && type != RQX_DT_BILEVEL_RLE) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "PCX");
    return 0;
  }
  if (s->bits_per_pixel != 1 || s->planes != 1) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
    return 0;
  }
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "PCX rle line");
    return 0;
  }
  // Runs to bits, first pixel in the high bit; pixels the runs do not reach stay background.
  const uint16_t* runs = static_cast<const uint16_t*>(planes[0]);
  int run_count = f->rle_count > 0 ? f->rle_count / 2 : 0;
  int bytes = (f->width + 7) / 8;
  std::vector<unsigned char> row(size_t(bytes), 0);
  int x = 0;
  for (int r = 0; r < run_count && x < f->width; ++r) {
    int n = runs[r] < f->width - x ? runs[r] : f->width - x;
    if (r % 2)
      for (int i = x; i < x + n; ++i) row[size_t(i >> 3)] |= uint8_t(0x80u >> (i & 7));
    x += n;
  }
  return type == RQX_DT_BILEVEL ? RQX_pcxputrle_uc(f, row) : RQX_pcxputrle_c(f, row);
}
