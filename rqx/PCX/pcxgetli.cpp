// Reading PCX lines: the plane decoder, the positioning of run-length data through the
// line index, and one reader per data type. Every reader fills at most the width's pixels
// of the caller's buffers and reads at most bytes-per-line bytes of each plane.
#include <cstring>

#include "rqx/PCX/pcx.h"

// Turns stored PCX lines into the caller's pixels. RQX_PCX_getline picks a reader from the data
// type; run-length types first go through pcx_position, while uncompressed readers compute an
// absolute offset and seek for themselves. The two paths share the specs' line buffer and the
// handle's current_line. Run-length reading also depends on next_line, the line whose start the
// file stands at (-1 when unknown), and on line_offsets, where 0 marks a start not yet found. Code
// that moves the file between lines must keep next_line true, or the next read decodes from the
// wrong place.
int pcx_decode_plane(GFILE* f, unsigned char* out, int count, int end) {
  int produced = 0;
  while (produced < end) {
    int code = f->fgetc(f->file);
    if (code == EOF) {
      RQX_FAIL(f, RQX_READ_FAILED, "PCX line");
      return 0;
    }
    int run = 1, value = code;
    // Both top bits set mark a repeat: the bytes 0xC5 0x07 give five pixels of value 7. A byte
    // below 0xC0 stands for itself, so a pixel of 0xC0 or more has to be stored as a repeat, even
    // of length one.
    if ((unsigned(code) & PCX_RUN_FLAG) == PCX_RUN_FLAG) {
      run = int(unsigned(code) & PCX_RUN_MASK);
      value = f->fgetc(f->file);
      if (value == EOF) {
        RQX_FAIL(f, RQX_READ_FAILED, "PCX line");
        return 0;
      }
    }
    // A repeat that runs past the pixels (or past the plane) is dropped there.
    if (out && produced < count) {
      int n = run < count - produced ? run : count - produced;
      std::memset(out + produced, value, size_t(n));
    }
    // Counts the whole run even where nothing was stored, since the loop must consume the plane's
    // padding too and leave the file at the next plane.
    produced += run;
  }
  // With no buffer the count is meaningless, so the plane length serves as the nonzero sign of
  // success.
  return out ? count : end;
}

// Packs file bytes into 16-bit units with the first byte high, whatever the machine's byte order.
// For width 20 there are 3 bytes and 2 units; the second unit has no low byte in the row and takes
// 0 for it, and the final mask 0xF000 keeps its 4 valid bits. The mask must follow the flip, which
// would otherwise set the padding bits.
void pcx_bits_to_words(const PCX_SPECS* s, const unsigned char* row, uint16_t* words, int width) {
  int bytes = (width + 7) / 8;
  int count = (width + 15) / 16;
  unsigned flip = s->invert ? 0xFFFFu : 0;
  for (int i = 0; i < count; ++i) {
    unsigned high = row[2 * i];
    unsigned low = 2 * i + 1 < bytes ? row[2 * i + 1] : 0;
    words[i] = uint16_t(((high << 8) | low) ^ flip);
  }
  // The library keeps the bits past the width 0.
  if (width % 16) words[count - 1] &= uint16_t(0xFFFFu << (16 - width % 16));
}

// Passes over one plane of run-length data, consuming what decoding it would.
static bool pcx_gobble_line(GFILE* f) {
  return pcx_decode_plane(f, nullptr, 0, pcx_specs(f)->bytes_per_line) != 0;
}

// Passes over lines from .. to - 1 (the file at the start of `from`), noting where each
// next line starts. Bilevel lines are one plane and pass the same way.
static bool pcx_gobble_lines(GFILE* f, int from, int to) {
  PCX_SPECS* s = pcx_specs(f);
  for (int line = from; line < to; ++line) {
    for (int p = 0; p < s->planes; ++p)
      if (!pcx_gobble_line(f)) return false;
    // The index has height + 1 entries, so noting the start after the last line stays in bounds.
    f->line_offsets[line + 1] = f->ftell(f->file);
  }
  return true;
}

bool pcx_position(GFILE* f, int line) {
  PCX_SPECS* s = pcx_specs(f);
  // Sequential reading ends here without a seek, relying on the file still standing where the
  // previous line ended.
  if (line == s->next_line) return true;
  int64_t* index = f->line_offsets;
  if (!index || line < 0 || line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "PCX line");
    return false;
  }
  // Walks back to the nearest line whose start is known. The open fills entry 0, so the walk can
  // end there; decoding does not fill the index, so a jump may rescan lines already read.
  int known = line;
  while (known > 0 && index[known] == 0) --known;
  if (f->fseek(f->file, index[known], SEEK_SET) != 0) {
    // After a failed seek or scan the file position is unknown, and -1 makes the next read
    // position itself afresh.
    s->next_line = -1;
    RQX_FAIL(f, RQX_READ_FAILED, "PCX line");
    return false;
  }
  if (!pcx_gobble_lines(f, known, line)) {
    s->next_line = -1;
    return false;
  }
  s->next_line = line;
  return true;
}

namespace {

int64_t uncompressed_offset(GFILE* f, int planes) {
  const PCX_SPECS* s = pcx_specs(f);
  // Widened to 64 bits before multiplying, so the product of line, bytes per line and planes does
  // not overflow an int.
  return f->image_offset + PCX_HEADER_SIZE + int64_t(f->current_line) * s->bytes_per_line * planes;
}

// Refuses depths the readers cannot unpack: RQX_PCX_get_format also reports 2- and 4-bit
// single-plane files as byte data.
bool needs_bits(GFILE* f, int bits) {
  if (pcx_specs(f)->bits_per_pixel == bits) return true;
  RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
  return false;
}

// The bytes-per-line bytes of one plane into the line buffer.
bool read_plane(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  if (f->fread(s->line_buffer, 1, s->bytes_per_line, f->file) == s->bytes_per_line) return true;
  RQX_FAIL(f, RQX_READ_FAILED, "PCX line");
  return false;
}

int RQX_pcx_getline_uncmpr2(GFILE* f, unsigned char* out) {
  if (!needs_bits(f, 8)) return 0;
  if (f->fseek(f->file, uncompressed_offset(f, 1), SEEK_SET) != 0 || !read_plane(f)) return 0;
  std::memcpy(out, pcx_specs(f)->line_buffer, size_t(f->width));
  return f->width;
}

int RQX_pcx_getline_uncmpr1(GFILE* f, unsigned char* out) {
  if (!needs_bits(f, 1)) return 0;
  if (f->fseek(f->file, uncompressed_offset(f, 1), SEEK_SET) != 0 || !read_plane(f)) return 0;
  pcx_bits_to_words(pcx_specs(f), pcx_specs(f)->line_buffer, reinterpret_cast<uint16_t*>(out), f->width);
  return f->width;
}

int RQX_pcx_getline_uncmpr28(GFILE* f, void** planes) {
  PCX_SPECS* s = pcx_specs(f);
  if (!needs_bits(f, 8)) return 0;
  // The offset uses the file's own plane count. With 4 planes the loop reads three, and the next
  // line's absolute seek steps over the fourth.
  if (f->fseek(f->file, uncompressed_offset(f, s->planes), SEEK_SET) != 0) return 0;
  for (int p = 0; p < 3; ++p) {
    if (!read_plane(f)) return 0;
    if (planes[p]) std::memcpy(planes[p], s->line_buffer, size_t(f->width));
  }
  return f->width;
}

int RQX_pcx_getline_cmpr29(GFILE* f, unsigned char* out) {
  if (!needs_bits(f, 8)) return 0;
  return pcx_decode_plane(f, out, f->width, pcx_specs(f)->bytes_per_line);
}

int RQX_pcx_getline_cmpr9(GFILE* f, unsigned char* out) {
  PCX_SPECS* s = pcx_specs(f);
  if (!needs_bits(f, 1)) return 0;
  // Only the bytes holding pixels are stored in the line buffer, but the whole plane is consumed.
  if (!pcx_decode_plane(f, s->line_buffer, (f->width + 7) / 8, s->bytes_per_line)) return 0;
  pcx_bits_to_words(s, s->line_buffer, reinterpret_cast<uint16_t*>(out), f->width);
  return f->width;
}

int RQX_pcx_getline_cmpr27(GFILE* f, void** planes) {
  PCX_SPECS* s = pcx_specs(f);
  if (!needs_bits(f, 8)) return 0;
  for (int p = 0; p < s->planes; ++p) {
    // A fourth plane, or one the caller gave no buffer for, is still decoded with a null output;
    // skipping it would leave the file in the middle of the line.
    unsigned char* out = p < 3 ? static_cast<unsigned char*>(planes[p]) : nullptr;
    if (!pcx_decode_plane(f, out, f->width, s->bytes_per_line)) return 0;
  }
  return f->width;
}

bool run_length_type(int type) {
  return type == RQX_DT_BILEVEL_RLE || type == RQX_DT_BYTERUNS || type == RQX_DT_RGB_BYTERUNS;
}

}  // namespace

// Returns the width, or 0 with the status set. Three-plane data needs count 3, while single-plane
// data accepts 1 or 3.
int RQX_PCX_getline(GFILE* f, int count, void** planes) {
  PCX_SPECS* s = pcx_specs(f);
  f->status = 0;
  int type = RQX_PCX_get_format(f);
  if (count != 1 && count != 3) {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
    return 0;
  }
  bool three = type == RQX_DT_RGB_BYTERUNS || type == RQX_DT_RGB;
  if (three && count != 3) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "PCX");
    return 0;
  }
  // Three-plane data may have null entries for planes the caller does not want; other types need
  // the first buffer.
  if (!planes || (!three && !planes[0])) {
    RQX_FAIL(f, RQX_NO_BUFFER, "PCX");
    return 0;
  }
  int line = f->current_line;
  if (run_length_type(type) && !pcx_position(f, line)) return 0;

  unsigned char* first = static_cast<unsigned char*>(planes[0]);
  int got = 0;
  switch (type) {
    case RQX_DT_BILEVEL: got = RQX_pcx_getline_uncmpr1(f, first); break;
    case RQX_DT_BYTE: got = RQX_pcx_getline_uncmpr2(f, first); break;
    case RQX_DT_BILEVEL_RLE: got = RQX_pcx_getline_cmpr9(f, first); break;
    case RQX_DT_BYTERUNS: got = RQX_pcx_getline_cmpr29(f, first); break;
    case RQX_DT_RGB_BYTERUNS: got = RQX_pcx_getline_cmpr27(f, planes); break;
    case RQX_DT_RGB: got = RQX_pcx_getline_uncmpr28(f, planes); break;
    default: break;
  }
  // Advances even when the reader failed, so a caller that carries on gets the following line. The
  // earlier returns leave the line unchanged.
  ++f->current_line;
  // A short line leaves the file at an unknown place, so the position is dropped. Uncompressed
  // types seek each time and leave next_line alone.
  if (run_length_type(type)) s->next_line = got == f->width ? line + 1 : -1;
  if (got != f->width) {
    // Some readers return 0 on a failed seek without setting a status, so one is supplied here; a
    // more specific one is kept.
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "PCX line");
    return 0;
  }
  if (type == RQX_DT_BYTE || type == RQX_DT_BYTERUNS) {
    if (count == 3 && planes[1] && planes[2])
      convert_8_to_24(f, first, static_cast<unsigned char*>(planes[1]), static_cast<unsigned char*>(planes[2]), f->width);
    else
      convert_to_8(f, first, f->width);
  }
  return f->width;
}
