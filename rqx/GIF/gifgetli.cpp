// GIF line reading: the first read decodes the whole first image into memory; every line,
// interlaced or not, is then a copy from there.
#include <cstdlib>
#include <cstring>

#include "rqx/GIF/gif.h"

namespace {

// Most pixels one byte of LZW data can stand for: a table of 4096 codes, each string one
// longer than the one before, spent in fewer bytes than that would take.
constexpr int64_t kMostPixelsPerByte = 4096;

void corrupt(GFILE* f) { RQX_FAIL(f, RQX_READ_FAILED, "Corrupt Gif file"); }

// The data sub-blocks from the minimum code size byte on, joined into one buffer, and
// decoded into the image buffer. False with a status.
bool decode_gif_raster_data(GFILE* f, GIF_SPECS* s, unsigned char* coded, size_t capacity) {
  int min_code_size = f->fgetc(f->file);
  if (min_code_size < 2 || min_code_size > 8) {
    corrupt(f);
    return false;
  }
  size_t used = 0;
  for (;;) {
    int n = f->fgetc(f->file);
    if (n < 0) {
      corrupt(f);
      return false;
    }
    if (n == 0) break;
    if (size_t(n) > capacity - used || f->fread(coded + used, 1, size_t(n), f->file) != size_t(n)) {
      corrupt(f);
      return false;
    }
    used += size_t(n);
  }
  // A damaged code stream leaves the pixels decoded before the damage and zeros after it.
  size_t pixels = size_t(s->width) * size_t(s->height);
  un_lzw_gif(coded, used, s->image, min_code_size, pixels, f);
  f->status = 0;
  return true;
}

bool decode_image(GFILE* f, GIF_SPECS* s) {
  int64_t pixels = int64_t(s->width) * s->height;
  // Far more pixels than the file's data could code is a damaged size field.
  if (pixels > s->compressed_size * kMostPixelsPerByte) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "gif image size");
    return false;
  }
  if (f->fseek(f->file, f->image_offset + s->data_position, SEEK_SET) != 0) {
    corrupt(f);
    return false;
  }
  s->image = static_cast<unsigned char*>(std::calloc(size_t(pixels), 1));
  RQX_block<unsigned char> coded(static_cast<unsigned char*>(std::malloc(size_t(s->compressed_size))));
  if (rqx_ck_alloc(s->image, "gif image") || rqx_ck_alloc(coded.get(), "gif data")) {
    f->status = RQX_NO_MEMORY;
  } else if (decode_gif_raster_data(f, s, coded.get(), size_t(s->compressed_size))) {
    return true;
  }
  std::free(s->image);
  s->image = nullptr;
  return false;
}

// The stored row that holds line `line`.
int stored_row(const GIF_SPECS* s, int line) {
  if (!s->interlaced) return line;
  int h = s->height;
  if (line % 8 == 0) return line / 8;
  if (line % 8 == 4) return (h + 7) / 8 + line / 8;
  if (line % 4 == 2) return (h + 3) / 8 + (h + 7) / 8 + line / 4;
  return (h + 1) / 2 + line / 2;
}

}  // namespace

// The current line, decoding the image at the first call: the indices (packed bits for
// a 1-bit image) in one buffer, or red, green and blue planes in three.
static int RQX_gifgetline(GFILE* f, int count, void** planes) {
  GIF_SPECS* s = gif_specs(f);
  if (s->first_read == -1) s->first_read = decode_image(f, s) ? 0 : 1;
  if (!s->image) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "Corrupt Gif file");
    return 0;
  }
  int line = f->current_line;
  if (line < 0 || line >= s->height) {
    RQX_FAIL(f, RQX_PAST_END, "gif line");
    return 0;
  }
  const unsigned char* row = s->image + size_t(stored_row(s, line)) * size_t(s->width);
  if (count == 1) {
    if (s->bits_per_pixel == 1) {
      auto* words = static_cast<uint16_t*>(planes[0]);
      rqx_pack_binary(words, row, s->width, 1);
      if (s->invert) {
        int n = (s->width + 15) / 16, rest = s->width % 16;
        for (int i = 0; i < n; ++i) words[i] = uint16_t(~words[i]);
        if (rest) words[n - 1] &= uint16_t(0xFFFFu << (16 - rest));
      }
    } else {
      std::memcpy(planes[0], row, size_t(s->width));
    }
  } else {
    for (int b = 0; b < 3; ++b) {
      auto* out = static_cast<unsigned char*>(planes[b]);
      if (!out) continue;
      for (int i = 0; i < s->width; ++i) out[i] = s->colours[3 * row[i] + b];
    }
  }
  ++f->current_line;
  return s->width;
}

int RQX_GIF_getline(GFILE* f, int count, void** planes) {
  if (count != 1 && count != 3) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "gif line buffers");
    return 0;
  }
  return RQX_gifgetline(f, count, planes);
}
