// Reading Sun raster lines: plain and run-length coded data of every depth, and lines in
// the library's run-length form.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/SUN/sun.h"

// Decodes Sun raster lines into the caller's planes or into the library's run-length form. A row
// of file bytes is read into the specs' row buffer, straight or through the run decoder, then
// unpacked by depth into words, bytes or colour planes. A run may cross a line end, so its unused
// part stays in carry_count and carry_value for the next call, and the position and carry are
// recorded for each new line. Lines must therefore be decoded in order unless a seek restores both
// the file position and the carry.
bool sun_rle_read(GFILE* f, SUN_SPECS* s, unsigned char* out, int64_t n) {
  int64_t pos = 0;
  while (pos < n) {
    if (s->carry_count > 0) {
      int64_t k = s->carry_count < n - pos ? s->carry_count : n - pos;
      std::memset(out + pos, s->carry_value, size_t(k));
      pos += k;
      s->carry_count -= int32_t(k);
      continue;
    }
    int c = f->fgetc(f->file);
    if (c == EOF) return false;
    if (unsigned(c) != SUN_RLE_FLAG) {
      out[pos++] = uint8_t(c);
      continue;
    }
    int k = f->fgetc(f->file);
    if (k == EOF) return false;
    if (k == 0) {
      out[pos++] = SUN_RLE_FLAG;
      continue;
    }
    int v = f->fgetc(f->file);
    if (v == EOF) return false;
    s->carry_value = uint8_t(v);
    s->carry_count = k + 1;
  }
  return true;
}

bool sun_read_row(GFILE* f, SUN_SPECS* s) {
  if (s->type == SUN_TYPE_RLE) return sun_rle_read(f, s, s->row, s->line_bytes);
  return f->fread(s->row, 1, size_t(s->line_bytes), f->file) == size_t(s->line_bytes);
}

// Packed 1-bit words, first pixel in the most significant bit, bits past the width 0.
static void row_to_words(const SUN_SPECS* s, int width, uint16_t* words) {
  // A width of 20 gives two words. The row is padded to 16 bits, so the second byte of the last
  // word is there to read.
  int count = (width + 15) / 16;
  unsigned flip = s->invert ? 0xFFFFu : 0;
  for (int i = 0; i < count; ++i) words[i] = uint16_t(((s->row[2 * i] << 8) | s->row[2 * i + 1]) ^ flip);
  // This must follow the flip, which would otherwise set the padding bits. At width 20 four bits
  // remain, so the last word is masked with 0xF000.
  if (width % 16) words[count - 1] &= uint16_t(0xFFFFu << (16 - width % 16));
}

// Pixels of 3 or 4 bytes: the standard type stores blue, green, red, the RGB type red,
// green, blue; a 32-bit pixel has its pad byte first.
static void row_to_planes(const SUN_SPECS* s, int width, int count, void** planes) {
  int size = s->depth == 32 ? 4 : 3;
  int first = size - 3;
  bool rgb = s->type == SUN_TYPE_RGB;
  for (int u = 0; u < count && u < 3; ++u) {
    auto* out = static_cast<unsigned char*>(planes[u]);
    if (!out) continue;
    // In a 32-bit standard pixel red (u = 0) is at offset 1 + 2 = 3 and blue at 1; in a 24-bit RGB
    // pixel red is at 0.
    const unsigned char* in = s->row + first + (rgb ? u : 2 - u);
    for (int x = 0; x < width; ++x) out[x] = in[size_t(x) * size];
  }
}

int RQX_sunras__getline(GFILE* f, int count, void** planes) {
  SUN_SPECS* s = sun_specs(f);
  if (!s || !s->row || count < 1 || !planes || !planes[0] || f->current_line < 0 ||
      f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "sun line");
    return 0;
  }
  // A zero offset means not yet recorded, since image data starts after the 32-byte header.
  if (f->current_line == 0 && f->line_offsets && f->line_offsets[0] == 0) sun_record_line(f, 0);
  if (!sun_read_row(f, s)) {
    RQX_FAIL(f, RQX_READ_FAILED, "sun line");
    return 0;
  }
  int width = f->width;
  if (s->depth == 1) {
    row_to_words(s, width, static_cast<uint16_t*>(planes[0]));
  } else if (s->depth == 8) {
    auto* out = static_cast<unsigned char*>(planes[0]);
    std::memcpy(out, s->row, size_t(width));
    if (count >= 3)
      convert_8_to_24(f, out, static_cast<unsigned char*>(planes[1]), static_cast<unsigned char*>(planes[2]),
                      width);
  } else {
    row_to_planes(s, width, count, planes);
  }
  ++f->current_line;
  // The tables have one entry a line, so nothing is recorded after the last one.
  if (f->current_line < f->height) sun_record_line(f, f->current_line);
  return width;
}

int RQX_sunras_getline(GFILE* f, int count, void** planes) {
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) return RQX_squetch(f, count, planes);
  return RQX_format_get_line(f, count, planes);
}

int RQX_sunras_getrleline(GFILE* f, int, void** planes) {
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "sun run-length line");
    return 0;
  }
  int width = f->width;
  int type = RQX_sunras_getformat(f);
  bool rgb = rqx_three_band_type(type);
  // Bilevel lines arrive as 16-bit words, so a width of 1 already needs two bytes; the spare two
  // cover that.
  std::vector<unsigned char> line(size_t(width) * (rgb ? 3 : 1) + 2);
  void* bufs[3] = {line.data(), rgb ? line.data() + width : nullptr, rgb ? line.data() + 2 * size_t(width) : nullptr};
  // The position and the carried run are kept so that a line that does not fit can be decoded
  // again.
  int64_t where = f->ftell(f->file);
  SUN_SPECS* s = sun_specs(f);
  int32_t carry_count = s->carry_count;
  uint8_t carry_value = s->carry_value;
  if (RQX_sunras__getline(f, rgb ? 3 : 1, bufs) == 0) return 0;
  // A copy goes to the encoder, because the retry estimate below needs the room the caller first
  // gave.
  int32_t size = f->rle_count;
  int done;
  if (rqx_bilevel_type(type) || type == RQX_DT_BILEVEL_RLE)
    done = RQX_PNM_packed_to_rle(&size, width, reinterpret_cast<const uint16_t*>(line.data()),
                                 static_cast<uint16_t*>(planes[0]));
  else if (type == RQX_DT_BYTE || type == RQX_DT_GREY_RLE || type == RQX_DT_BYTERUNS || type == RQX_DT_GREY_JPEG)
    done = RQX_PNM_gs_to_rle(&size, width, line.data(), static_cast<uint16_t*>(planes[0]));
  else
    done = RQX_PNM_rgb_to_rle(&size, width, line.data(), line.data() + width, line.data() + 2 * size_t(width),
                              static_cast<unsigned char*>(planes[0]));
  if (done < width) {
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "sun run-length line");
    f->fseek(f->file, where, SEEK_SET);
    s->carry_count = carry_count;
    s->carry_value = carry_value;
    --f->current_line;
    // Scales the room by the share of the line that was coded: 100 units that held 499 of 1000
    // pixels give 100 * 1000 / 500 = 200. The added 1 also avoids a division by zero when nothing
    // fitted.
    int64_t estimate = int64_t(f->rle_count) * width / (int64_t(done) + 1);
    f->rle_count = int32_t(estimate > size ? estimate : size);
    return 0;
  }
  f->rle_count = size;
  return done;
}
