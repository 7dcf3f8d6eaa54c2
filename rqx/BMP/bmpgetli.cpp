// Reading BMP rows: uncompressed rows at computed offsets, run-length rows (RLE8, RLE4)
// decoded in sequence with the line index to reach rows out of order, and the seek and
// rewind slots. Rows are delivered in file order; callers turn the image by header id 9.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/BMP/bmp.h"

namespace {

bool read_at(GFILE* f, int64_t offset, unsigned char* to, size_t n) {
  return f->fseek(f->file, f->image_offset + offset, 0) == 0 && f->fread(to, 1, n, f->file) == n;
}

// One stored row, in the record's reusable buffer.
unsigned char* read_row(GFILE* f, BMP_SPECS* s, unsigned char** slot) {
  int64_t row = bmp_row_bytes(f->width, s->info_header.biBitCount);
  if (!*slot) {
    *slot = static_cast<unsigned char*>(std::malloc(size_t(row)));
    if (!*slot) {
      RQX_FAIL(f, RQX_NO_MEMORY, "BMP row buffer");
      return nullptr;
    }
  }
  if (!read_at(f, s->data_offset + int64_t(f->current_line) * row, *slot, size_t(row))) {
    RQX_FAIL(f, RQX_READ_FAILED, "BMP row");
    return nullptr;
  }
  return *slot;
}

// 1 bit: the library's 16-bit units, first pixel in the high bit, only as many as the
// width needs (the caller's line holds no more); bits past the width are 0.
void deliver_bits(const BMP_SPECS* s, const unsigned char* row, int width, unsigned char* out) {
  int words = (width + 15) / 16;
  for (int w = 0; w < words; ++w) {
    uint16_t v = uint16_t(row[2 * w] << 8 | row[2 * w + 1]);
    if (s->invert_bits) v = uint16_t(~v);
    if (w == words - 1 && width % 16) v = uint16_t(v & (0xFFFF << (16 - width % 16)));
    std::memcpy(out + 2 * w, &v, 2);
  }
}

int RQX_bmp_getline_uncmpr2(GFILE* f, BMP_SPECS* s, unsigned char* out) {
  int bits = s->info_header.biBitCount;
  const unsigned char* row = read_row(f, s, bits == 1 ? &s->bit_buffer : &s->line_buffer);
  if (!row) return 0;
  int width = f->width;
  if (bits == 8) {
    std::memcpy(out, row, size_t(width));
  } else if (bits == 4) {
    for (int i = 0; i < width; ++i) out[i] = (i & 1) ? row[i / 2] & 0x0F : row[i / 2] >> 4;
  } else {
    deliver_bits(s, row, width, out);
  }
  return width;
}

int RQX_bmp_getline_uncmpr28(GFILE* f, BMP_SPECS* s, unsigned char* red, unsigned char* green, unsigned char* blue) {
  const unsigned char* row = read_row(f, s, &s->line_buffer);
  if (!row) return 0;
  for (int i = 0; i < f->width; ++i) {
    if (blue) blue[i] = row[3 * i];
    if (green) green[i] = row[3 * i + 1];
    if (red) red[i] = row[3 * i + 2];
  }
  return f->width;
}

// Decodes one run-length row into out (null: the row is only passed over, consuming the
// same bytes). Returns the pixels decoded, or -1 when the codes cannot be followed: a
// failed read (status set), the delta escape, or more pixels than the width.
int64_t decode_rle_row(GFILE* f, const BMP_SPECS* s, unsigned char* out) {
  const bool rle4 = s->info_header.biCompression == BMP_RLE4;
  const int64_t width = f->width;
  auto next = [&](int* byte) {
    *byte = f->fgetc(f->file);
    if (*byte != EOF) return true;
    RQX_FAIL(f, RQX_READ_FAILED, "BMP run-length codes");
    return false;
  };
  int64_t n = 0;
  while (n < width) {
    int count, value;
    if (!next(&count) || !next(&value)) return -1;
    if (count != 0) {
      if (n + count > width) return -1;
      if (out)
        for (int k = 0; k < count; ++k) out[n + k] = uint8_t(rle4 ? ((k & 1) ? value & 0x0F : value >> 4) : value);
      n += count;
      continue;
    }
    if (value == BMP_ESC_DELTA) return -1;
    if (value == BMP_ESC_EOL || value == BMP_ESC_EOB) return n;
    // Absolute run of `value` pixels, padded to a whole 16-bit word.
    if (n + value > width) return -1;
    size_t bytes = rle4 ? size_t(value + 1) / 2 : size_t(value);
    unsigned char data[256];
    if (f->fread(data, 1, bytes + (bytes & 1), f->file) != bytes + (bytes & 1)) {
      RQX_FAIL(f, RQX_READ_FAILED, "BMP absolute run");
      return -1;
    }
    if (out)
      for (int k = 0; k < value; ++k) out[n + k] = rle4 ? ((k & 1) ? data[k / 2] & 0x0F : data[k / 2] >> 4) : data[k];
    n += value;
  }
  // The end-of-line (or end-of-bitmap) code that follows every full row.
  unsigned char end[2];
  f->fread(end, 1, 2, f->file);
  return n;
}

// Moves the file to the start of row n of run-length data, from the nearest row start the
// line index holds, noting every row start it passes.
bool bmp_gobble_lines(GFILE* f, BMP_SPECS* s, int32_t n) {
  int64_t* index = f->line_offsets;
  int32_t k = n;
  while (k > 0 && index[k] == 0) --k;
  int64_t start = index[k] ? index[k] : f->image_offset + s->data_offset;
  if (f->fseek(f->file, start, 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "BMP row position");
    return false;
  }
  for (int32_t r = k; r < n; ++r) {
    if (!index[r]) index[r] = f->ftell(f->file);
    if (decode_rle_row(f, s, nullptr) < 0) {
      if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "BMP row position");
      s->line_at_put = -1;
      return false;
    }
    if (!index[r + 1]) index[r + 1] = f->ftell(f->file);
  }
  s->line_at_put = n;
  return true;
}

int RQX_bmp_getline_cmpr29(GFILE* f, BMP_SPECS* s, unsigned char* out) {
  uint32_t code = s->info_header.biCompression;
  if (s->is_os2 || (code != BMP_RLE8 && code != BMP_RLE4)) {
    RQX_FAIL(f, BMP_UNSUPPORTED, "BMP");
    return 0;
  }
  int32_t n = f->current_line;
  if (n != s->line_at_put && !bmp_gobble_lines(f, s, n)) return 0;
  if (!f->line_offsets[n]) f->line_offsets[n] = f->ftell(f->file);
  s->line_at_put = n + 1;
  int64_t got = decode_rle_row(f, s, out);
  if (got < 0) {
    // The file position is somewhere inside the row: the next read starts afresh.
    s->line_at_put = -1;
    return 0;
  }
  return int(got);
}

bool index_type(int data_type) {
  return data_type == RQX_DT_BYTE || data_type == RQX_DT_GREY_RLE || data_type == RQX_DT_BYTERUNS ||
         data_type == RQX_DT_GREY_JPEG;
}

}  // namespace

int RQX_BMP_getline(GFILE* f, int mode, void** buffers) {
  BMP_SPECS* s = bmp_specs(f);
  f->status = 0;
  int type = RQX_BMP_get_format(f);
  if (f->status) return 0;
  if (mode != 1 && mode != 3) {
    ++f->current_line;
    return 0;
  }
  unsigned char* first = static_cast<unsigned char*>(buffers[0]);
  unsigned char* green = mode == 3 ? static_cast<unsigned char*>(buffers[1]) : nullptr;
  unsigned char* blue = mode == 3 ? static_cast<unsigned char*>(buffers[2]) : nullptr;
  bool all_three = first && green && blue;
  if (type != RQX_DT_BILEVEL && type != RQX_DT_BYTE && type != RQX_DT_BYTERUNS && !(mode == 3 && type == RQX_DT_RGB)) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "BMP line mode");
    return 0;
  }
  if (!first && type != RQX_DT_RGB) {
    RQX_FAIL(f, RQX_NO_BUFFER, "BMP line");
    return 0;
  }
  int got;
  // A bilevel line asked for as red, green and blue comes as the colours of its pixels.
  bool bits_as_colours = type == RQX_DT_BILEVEL && mode == 3 && all_three;
  if (type == RQX_DT_RGB) {
    got = RQX_bmp_getline_uncmpr28(f, s, first, green, blue);
  } else if (type == RQX_DT_BYTERUNS) {
    got = RQX_bmp_getline_cmpr29(f, s, first);
  } else if (bits_as_colours) {
    std::vector<uint16_t> words((size_t(f->width) + 15) / 16);
    got = RQX_bmp_getline_uncmpr2(f, s, reinterpret_cast<unsigned char*>(words.data()));
    if (got == f->width) rqx_unpack_binary(words.data(), first, f->width, 0, 1);
  } else {
    got = RQX_bmp_getline_uncmpr2(f, s, first);
  }
  ++f->current_line;
  if (got != f->width) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "BMP row");
    return 0;
  }
  if (index_type(type) || bits_as_colours) {
    if (all_three) convert_8_to_24(f, first, green, blue, f->width);
    else if (f->bits < 8) convert_to_8(f, first, f->width);
  }
  return f->width;
}

int RQX_BMP_seek(GFILE* f, int line) {
  int mapped = RQX_squetch_seek(f, line, "Bmp squetch", &f->current_line);
  if (mapped < 0) return 1;
  if (mapped > 0) f->current_line = line;
  return 0;
}

void RQX_BMP_rewind(GFILE* f) {
  f->current_line = 0;
  RQX_squetch_restart(f);
}
