// Writing PCX files: the header (version 5, always run-length coded), the line coder that
// sends each line to the file as soon as it is coded, and the close that appends the
// 256-colour trailer. Bilevel files are written so that other readers see the library's
// pixels: set bits are black, and the header's first two entries say so (white, black).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rqx/PCX/pcx.h"

namespace {

void put16(unsigned char* p, unsigned v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}

// Entry k of a palette nobody handed: grey 16k in the header, grey k in the trailer; a
// bilevel image's first two entries are white and black, for its set bits are black.
void default_palette(unsigned char* rgb, int colours, int step, bool bilevel) {
  for (int k = 0; k < colours; ++k) std::memset(rgb + 3 * k, k * step, 3);
  if (bilevel) {
    std::memset(rgb, 255, 3);
    std::memset(rgb + 3, 0, 3);
  }
}

void palette_from_vlt(unsigned char* rgb, const GVLT* vlt, int colours) {
  for (int k = 0; k < colours; ++k) {
    rgb[3 * k] = uint8_t(vlt[k].red >> 8);
    rgb[3 * k + 1] = uint8_t(vlt[k].green >> 8);
    rgb[3 * k + 2] = uint8_t(vlt[k].blue >> 8);
  }
}

bool write_all(GFILE* f, const void* data, size_t n) {
  if (f->fwrite(data, 1, n, f->file) == n) return true;
  RQX_FAIL(f, RQX_WRITE_FAILED, "PCX");
  return false;
}

// The marker and 768 palette bytes.
bool write_trailer(GFILE* f, const unsigned char* rgb) {
  unsigned char trailer[PCX_TRAILER_SIZE];
  trailer[0] = PCX_TRAILER_MARKER;
  std::memcpy(trailer + 1, rgb, 3 * PCX_TRAILER_COLOURS);
  return write_all(f, trailer, sizeof trailer);
}

int RQX_pcxputline(GFILE* f, const unsigned char* line) {
  PCX_SPECS* s = pcx_specs(f);
  if (s->planes != 1) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
    return 0;
  }
  if (s->bits_per_pixel == 8) return pcx_encode_line(f, line, f->width);
  if (s->bits_per_pixel != 1) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
    return 0;
  }
  // Packed 16-bit units to file bytes, the high byte first; bits past the width are 0.
  const uint16_t* words = reinterpret_cast<const uint16_t*>(line);
  int bytes = (f->width + 7) / 8;
  for (int i = 0; i < bytes; ++i)
    s->row[i] = uint8_t(i % 2 ? words[i / 2] & 0xFF : words[i / 2] >> 8);
  if (f->width % 8) s->row[bytes - 1] &= uint8_t(0xFF << (8 - f->width % 8));
  return pcx_encode_line(f, s->row, bytes);
}

int RQX_pcxputline_rgb(GFILE* f, void** planes) {
  PCX_SPECS* s = pcx_specs(f);
  if (s->bits_per_pixel != 8 || s->planes != 3) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
    return 0;
  }
  int total = 0;
  for (int p = 0; p < 3; ++p) {
    if (!planes[p]) {
      RQX_FAIL(f, RQX_NO_BUFFER, "PCX");
      return 0;
    }
    int n = pcx_encode_line(f, static_cast<const unsigned char*>(planes[p]), f->width);
    if (!n) return 0;
    total += n;
  }
  return total;
}

}  // namespace

int pcx_encode_line(GFILE* f, const unsigned char* bytes, int n) {
  PCX_SPECS* s = pcx_specs(f);
  unsigned char* out = s->line_buffer;
  size_t k = 0;
  for (int i = 0; i < n;) {
    unsigned char b = bytes[i];
    int run = 1;
    while (i + run < n && run < PCX_MAX_RUN && bytes[i + run] == b) ++run;
    if (run > 1 || b >= PCX_RUN_FLAG) out[k++] = uint8_t(PCX_RUN_FLAG | unsigned(run));
    out[k++] = b;
    i += run;
  }
  for (int i = n; i < s->bytes_per_line; ++i) out[k++] = 0;
  if (f->fwrite(out, 1, k, f->file) != k) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "PCX line");
    return 0;
  }
  return int(k);
}

int RQX_PCX_putline(GFILE* f, int count, void** planes) {
  if (putline_error_check(f) || f->status) return 0;
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "PCX");
    return 0;
  }
  if (count == 1) return RQX_pcxputline(f, static_cast<const unsigned char*>(planes[0]));
  if (count == 3) return RQX_pcxputline_rgb(f, planes);
  RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
  return 0;
}

int RQX_PCX_write_header(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  int type = f->data_type;
  f->frewind(f->file);
  s->encoding = PCX_ENCODING_RLE;
  bool bilevel = rqx_bilevel_type(type);
  switch (type) {
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG:
      s->bits_per_pixel = 8;
      s->planes = 1;
      break;
    case RQX_DT_RGB_RLE: case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB: case RQX_DT_RGB_JPEG:
      s->bits_per_pixel = 8;
      s->planes = 3;
      s->palette_kind = PCX_PALETTE_NONE;
      break;
    default:
      if (bilevel) {
        s->bits_per_pixel = 1;
        s->planes = 1;
        s->palette_kind = PCX_PALETTE_HEADER;
      }
      break;
  }
  // The window holds 16-bit coordinates and a plane 16-bit byte counts.
  int64_t bytes_per_line = bilevel ? (int64_t(f->width) + 7) / 8 : f->width;
  bytes_per_line += bytes_per_line % 2;
  if (f->width < 1 || f->height < 1 || f->width > 65536 || f->height > 65536 || bytes_per_line > 65535) {
    RQX_FAIL(f, RQX_BAD_SIZE, "PCX size");
    return 1;
  }
  // A colour table handed without a count is still the image's: 256 entries.
  if (s->palette_kind == PCX_PALETTE_NONE && s->planes == 1 && s->bits_per_pixel == 8 && f->vlt)
    s->palette_kind = PCX_PALETTE_TRAILER;
  s->xmin = s->ymin = 0;
  s->xmax = uint16_t(f->width - 1);
  s->ymax = uint16_t(f->height - 1);
  if (s->hdpi) {
    s->vdpi = s->hdpi;
    if (s->aspect != 0) {
      double v = std::trunc(s->hdpi / s->aspect + 0.5);
      s->vdpi = v <= 0 ? 0 : v >= 65535 ? 65535 : uint16_t(v);
    }
  }
  s->bytes_per_line = uint16_t(bytes_per_line);

  unsigned char h[PCX_HEADER_SIZE] = {};
  h[0] = s->manufacturer;
  h[PCX_OFF_VERSION] = s->version;
  h[PCX_OFF_ENCODING] = s->encoding;
  h[PCX_OFF_BITS] = s->bits_per_pixel;
  put16(h + PCX_OFF_WINDOW, s->xmin);
  put16(h + PCX_OFF_WINDOW + 2, s->ymin);
  put16(h + PCX_OFF_WINDOW + 4, s->xmax);
  put16(h + PCX_OFF_WINDOW + 6, s->ymax);
  put16(h + PCX_OFF_DPI, s->hdpi);
  put16(h + PCX_OFF_DPI + 2, s->vdpi);
  unsigned char* header_palette = h + PCX_OFF_PALETTE;
  if (s->palette_kind != PCX_PALETTE_NONE && f->vlt) palette_from_vlt(header_palette, f->vlt, PCX_HEADER_COLOURS);
  else default_palette(header_palette, PCX_HEADER_COLOURS, 16, bilevel && s->palette_kind != PCX_PALETTE_NONE);
  h[PCX_OFF_RESERVED] = 0;
  h[PCX_OFF_PLANES] = s->planes;
  put16(h + PCX_OFF_BYTES_PER_LINE, s->bytes_per_line);
  put16(h + PCX_OFF_PALETTE_INFO, s->palette_info);
  put16(h + PCX_OFF_SCREEN, s->hscreen);
  put16(h + PCX_OFF_SCREEN + 2, s->vscreen);

  // The coding buffer: a coded plane is at most twice its bytes.
  std::free(s->line_buffer);
  std::free(s->row);
  s->line_buffer = static_cast<unsigned char*>(std::malloc(size_t(s->planes) * s->bytes_per_line * 2));
  s->row = static_cast<unsigned char*>(std::calloc(s->bytes_per_line, 1));
  if (rqx_ck_alloc(s->line_buffer, "pcx coding buffer") || rqx_ck_alloc(s->row, "pcx row")) {
    f->status = RQX_NO_MEMORY;
    return 1;
  }
  if (s->palette_kind == PCX_PALETTE_TRAILER) {
    std::free(s->palette);
    s->palette = static_cast<unsigned char*>(std::malloc(3 * PCX_TRAILER_COLOURS));
    if (rqx_ck_alloc(s->palette, "pcx trailer palette")) {
      f->status = RQX_NO_MEMORY;
      return 1;
    }
    if (f->vlt) palette_from_vlt(s->palette, f->vlt, PCX_TRAILER_COLOURS);
    else default_palette(s->palette, PCX_TRAILER_COLOURS, 1, false);
  }
  if (!write_all(f, h, sizeof h)) return 1;
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

void RQX_close_PCX(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  if (!s) return;
  if (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) {
    // A new file closed before its last line gets blank rows before its colour table.
    if (RQX_complete_new_file(f) == 0 && (f->flags & RQX_F_HEADER_WRITTEN)) {
      if (s->palette_kind == PCX_PALETTE_TRAILER && s->palette) {
        write_trailer(f, s->palette);
      } else if (s->palette_kind == PCX_PALETTE_NONE && s->planes == 1) {
        unsigned char rgb[3 * PCX_TRAILER_COLOURS];
        default_palette(rgb, PCX_TRAILER_COLOURS, 1, rqx_bilevel_type(f->data_type));
        write_trailer(f, rgb);
      }
    }
  } else if ((f->open_mode & RQX_MODE_MODIFY) && s->had_trailer && f->vlt) {
    // A colour table handed for a file being modified replaces its trailer in place.
    unsigned char rgb[3 * PCX_TRAILER_COLOURS];
    palette_from_vlt(rgb, f->vlt, PCX_TRAILER_COLOURS);
    if (f->fseek(f->file, s->file_length - PCX_TRAILER_SIZE, SEEK_SET) != 0) RQX_FAIL(f, RQX_WRITE_FAILED, "PCX");
    else write_trailer(f, rgb);
  }
  RQX_PCX_free_specs(f);
}

void RQX_PCX_free_specs(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  if (s) {
    std::free(s->line_buffer);
    std::free(s->row);
    std::free(s->palette);
    s->line_buffer = s->row = s->palette = nullptr;
  }
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
}
