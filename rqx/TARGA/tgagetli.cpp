// Targa line reading: rows in file order, uncompressed ones read at their own offsets,
// run-length images decoded whole at the first read and copied out of memory afterwards.
// Pixels are stepped by the pixel depth, so attribute (alpha) bytes are passed over.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/byteorder.h"
#include "rqx/TARGA/tga.h"

namespace {

// Bytes of a pixel whose colour the module can deliver: index and grey pixels carry 8
// colour bits in 1 or 2 bytes; true-colour pixels are 5-5-5 words, or blue, green, red
// with an optional fourth byte. 0 for anything else.
int index_pixel_bytes(const TGA_SPECS* s) { return tga_colour_bits(s) == 8 ? s->pixel_depth / 8 : 0; }

int true_colour_pixel_bytes(const TGA_SPECS* s) {
  int bits = tga_colour_bits(s);
  switch (s->pixel_depth) {
    case 16: return (bits == 15 || bits == 16) ? 2 : 0;
    case 24: return bits == 24 ? 3 : 0;
    case 32: return (bits == 24 || bits == 32) ? 4 : 0;
    default: return 0;
  }
}

// A 5-5-5 word as red, green and blue, shifted to the top of the byte unless raw sample
// values are asked for.
void split_word(const GFILE* f, uint16_t w, unsigned char rgb[3]) {
  tga_split_555(w, rgb);
  if (f->flags & RQX_F_RAW_VALUES) return;
  for (int c = 0; c < 3; ++c) rgb[c] = uint8_t(rgb[c] << 3);
}

void put_rgb(void** planes, int i, const unsigned char rgb[3]) {
  for (int c = 0; c < 3; ++c)
    if (planes[c]) static_cast<unsigned char*>(planes[c])[i] = rgb[c];
}

bool line_in_file(GFILE* f, const TGA_SPECS* s) {
  if (f->current_line >= 0 && f->current_line < s->height) return true;
  RQX_FAIL(f, RQX_PAST_END, "Targa line");
  return false;
}

// The file bytes of the current line of an uncompressed image; null with a status.
const unsigned char* read_file_line(GFILE* f, TGA_SPECS* s, int pixel_bytes) {
  if (!line_in_file(f, s)) return nullptr;
  size_t n = size_t(s->width) * pixel_bytes;
  if (!s->line_scratch) {
    s->line_scratch = static_cast<unsigned char*>(std::malloc(size_t(s->width) * 4));
    if (!s->line_scratch) {
      RQX_FAIL(f, RQX_NO_MEMORY, "Targa line buffer");
      return nullptr;
    }
  }
  if (f->fseek(f->file, s->data_offset + int64_t(f->current_line) * int64_t(n), 0) != 0 ||
      f->fread(s->line_scratch, 1, n, f->file) != n) {
    RQX_FAIL(f, RQX_READ_FAILED, "Targa line");
    return nullptr;
  }
  return s->line_scratch;
}

int RQX_tga_getline_uncmpr2(GFILE* f, TGA_SPECS* s, unsigned char* out) {
  int bytes = index_pixel_bytes(s);
  if (!bytes) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa index bits");
    return 0;
  }
  const unsigned char* p = read_file_line(f, s, bytes);
  if (!p) return 0;
  for (int i = 0; i < s->width; ++i) out[i] = p[size_t(i) * bytes];
  return s->width;
}

int RQX_tga_getline_uncmpr28(GFILE* f, TGA_SPECS* s, void** planes) {
  int bytes = true_colour_pixel_bytes(s);
  if (!bytes) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa colour bits");
    return 0;
  }
  const unsigned char* p = read_file_line(f, s, bytes);
  if (!p) return 0;
  for (int i = 0; i < s->width; ++i, p += bytes) {
    unsigned char rgb[3];
    if (bytes == 2) {
      split_word(f, plat_get_le16(p), rgb);
    } else {
      rgb[0] = p[2];
      rgb[1] = p[1];
      rgb[2] = p[0];
    }
    put_rgb(planes, i, rgb);
  }
  return s->width;
}

// Buffered bytes of the file from a position on.
class ByteStream {
 public:
  ByteStream(GFILE* f, int64_t at) : f_(f) { ok_ = f->fseek(f->file, at, 0) == 0; }
  // n bytes into out; false at the end of the file.
  bool take(unsigned char* out, int n) {
    for (int i = 0; i < n; ++i) {
      if (pos_ == end_ && !refill()) return false;
      out[i] = buffer_[pos_++];
    }
    return true;
  }

 private:
  bool refill() {
    if (!ok_) return false;
    end_ = f_->fread(buffer_, 1, sizeof buffer_, f_->file);
    pos_ = 0;
    ok_ = end_ == sizeof buffer_;
    return end_ > 0;
  }
  GFILE* f_;
  bool ok_;
  unsigned char buffer_[65536];
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Decodes the run-length packets of the whole image into the image buffer: one byte a
// pixel for indices and grey, red, green, blue for true colour (5-bit values for 5-5-5
// words). Packets may cross row ends; the last is cut at the image's end. The buffer holds
// no more pixels than the file's data can code (a packet of at most 128 pixels takes at
// least one byte more than a pixel), so a short file cannot make a large allocation.
// s->decoded receives the pixels stored; a file that ends early leaves the rest unread.
bool tga_init_out_buf(GFILE* f, TGA_SPECS* s, int pixel_bytes, int channels) {
  int64_t total = int64_t(s->width) * s->height;
  // Measured now: a file open for writing and reading back has grown since its open.
  int64_t length = f->fseek(f->file, 0, 2) == 0 ? f->ftell(f->file) : s->file_length;
  int64_t data = std::max<int64_t>(0, length - s->data_offset);
  int64_t codable = (data + pixel_bytes) / (pixel_bytes + 1) * TGA_RLE_MAX_PIXELS;
  int64_t capacity = std::min(total, codable);
  s->image = static_cast<unsigned char*>(std::calloc(size_t(capacity) * channels + 1, 1));
  if (!s->image) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Targa image buffer");
    return false;
  }
  auto stream = std::make_unique<ByteStream>(f, s->data_offset);
  unsigned char* out = s->image;
  int64_t n = 0;
  unsigned char px[4], rgb[3] = {0, 0, 0};
  auto store = [&]() {
    if (channels == 1) {
      *out++ = px[0];
      return;
    }
    if (pixel_bytes == 2) {
      tga_split_555(plat_get_le16(px), rgb);
    } else {
      rgb[0] = px[2];
      rgb[1] = px[1];
      rgb[2] = px[0];
    }
    *out++ = rgb[0];
    *out++ = rgb[1];
    *out++ = rgb[2];
  };
  while (n < capacity) {
    unsigned char header;
    if (!stream->take(&header, 1)) break;
    int64_t count = std::min<int64_t>((header & 0x7F) + 1, capacity - n);
    if (header & TGA_RLE_RUN) {
      if (!stream->take(px, pixel_bytes)) break;
      for (int64_t k = 0; k < count; ++k) store();
      n += count;
    } else {
      int64_t k = 0;
      while (k < count && stream->take(px, pixel_bytes)) {
        store();
        ++k;
      }
      n += k;
      if (k < count) break;
    }
  }
  s->decoded = n;
  s->cursor = s->image;
  return true;
}

// The row of the decoded image; null with a status when decoding failed or stopped short
// of it.
const unsigned char* decoded_row(GFILE* f, TGA_SPECS* s, int pixel_bytes, int channels) {
  if (!line_in_file(f, s)) return nullptr;
  if (!s->image && !tga_init_out_buf(f, s, pixel_bytes, channels)) return nullptr;
  int64_t first = int64_t(f->current_line) * s->width;
  if (first + s->width > s->decoded) {
    RQX_FAIL(f, RQX_READ_FAILED, "Targa run-length data end early");
    return nullptr;
  }
  return s->image + first * channels;
}

int RQX_tga_getline_cmpr29(GFILE* f, TGA_SPECS* s, unsigned char* out) {
  int bytes = index_pixel_bytes(s);
  if (!bytes) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa index bits");
    return 0;
  }
  const unsigned char* row = decoded_row(f, s, bytes, 1);
  if (!row) return 0;
  std::memcpy(out, row, size_t(s->width));
  return s->width;
}

int RQX_tga_getline_cmpr27(GFILE* f, TGA_SPECS* s, void** planes) {
  int bytes = true_colour_pixel_bytes(s);
  if (!bytes) {
    RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa colour bits");
    return 0;
  }
  const unsigned char* row = decoded_row(f, s, bytes, 3);
  if (!row) return 0;
  // 5-bit values are delivered like those of uncompressed rows.
  int shift = (bytes == 2 && !(f->flags & RQX_F_RAW_VALUES)) ? 3 : 0;
  for (int i = 0; i < s->width; ++i, row += 3) {
    unsigned char rgb[3] = {uint8_t(row[0] << shift), uint8_t(row[1] << shift), uint8_t(row[2] << shift)};
    put_rgb(planes, i, rgb);
  }
  return s->width;
}

}  // namespace

int RQX_TGA_getline(GFILE* f, int count, void** planes) {
  TGA_SPECS* s = tga_specs(f);
  int data_type = f->data_type;
  int got = 0;
  unsigned char* first = (planes && (count == 1 || count == 3)) ? static_cast<unsigned char*>(planes[0]) : nullptr;
  bool index_type = data_type == RQX_DT_BYTE || data_type == RQX_DT_BYTERUNS;
  if (count == 1 || count == 3) {
    if (index_type && !first) {
      RQX_FAIL(f, RQX_NO_BUFFER, "Targa getline");
    } else if (data_type == RQX_DT_BYTE) {
      got = RQX_tga_getline_uncmpr2(f, s, first);
    } else if (data_type == RQX_DT_BYTERUNS) {
      got = RQX_tga_getline_cmpr29(f, s, first);
    } else if (count == 3 && data_type == RQX_DT_RGB) {
      got = RQX_tga_getline_uncmpr28(f, s, planes);
    } else if (count == 3 && data_type == RQX_DT_RGB_BYTERUNS) {
      got = RQX_tga_getline_cmpr27(f, s, planes);
    } else {
      RQX_FAIL(f, RQX_NOT_STANDARD, "Targa getline buffers");
    }
  }
  ++f->current_line;
  if (got < f->width) {
    RQX_FAIL(f, RQX_READ_FAILED, "Targa getline");
    return 0;
  }
  if (index_type && count == 3 && planes[1] && planes[2])
    convert_8_to_24(f, first, static_cast<unsigned char*>(planes[1]), static_cast<unsigned char*>(planes[2]),
                    f->width);
  return f->width;
}
