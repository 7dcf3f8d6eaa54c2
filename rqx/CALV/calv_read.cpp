// Line reading and positioning of the maker's format: the decoders of every encoding
// that this build reads, with and without line records, the skipping of lines that seek
// relies on, rewind and the line offset index. Lengths and counts come from the file, so
// every decoder writes only inside the caller's line and reads only what its record or
// line holds; a line that does not add up is reported short instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/CALV/calv.h"
#include "rqx/rqx_cit.h"

namespace {

// Where encoded bytes come from: the file at its current position, or a line record that
// was read whole into memory (then the record's length bounds every read).
struct Source {
  GFILE* f = nullptr;
  const unsigned char* mem = nullptr;
  size_t len = 0;
  size_t pos = 0;

  bool in_memory() const { return mem != nullptr || f == nullptr; }
  size_t left() const { return len - pos; }
  bool get(void* out, size_t n) {
    if (in_memory()) {
      if (n > left()) return false;
      if (out && n) std::memcpy(out, mem + pos, n);
      pos += n;
      return true;
    }
    if (!out) return f->fseek(f->file, int64_t(n), 1) == 0;
    return f->fread(out, 1, n, f->file) == n;
  }
  int byte() {
    if (in_memory()) return pos < len ? mem[pos++] : -1;
    int c = f->fgetc(f->file);
    return c == EOF ? -1 : (c & 0xFF);
  }
  bool u16(uint32_t* v) {
    unsigned char b[2];
    if (!get(b, 2)) return false;
    *v = plat_get_le16(b);
    return true;
  }
  void unread(size_t n) {
    if (in_memory()) pos -= n;
    else f->fseek(f->file, -int64_t(n), 1);
  }
};

// Where decoded pixels go: up to four bands, each band value of pixel x at
// band[b][x * step]. A null band is decoded and dropped.
struct Target {
  unsigned char* band[4] = {nullptr, nullptr, nullptr, nullptr};
  int step = 1;
  void fill(int b, int x0, int x1, unsigned v) const {
    unsigned char* p = band[b];
    if (!p) return;
    if (step == 1) {
      std::memset(p + x0, int(v), size_t(x1 - x0));
      return;
    }
    for (int x = x0; x < x1; ++x) p[size_t(x) * step] = uint8_t(v);
  }
};

inline int clip(int64_t x, int width) { return x > width ? width : int(x); }

// Sets pixels [x0, x1) of a packed bilevel line, whole words at a time where it can.
void set_bits(uint16_t* words, int x0, int x1) {
  while (x0 < x1 && (x0 & 15)) {
    words[x0 >> 4] |= uint16_t(0x8000u >> (x0 & 15));
    ++x0;
  }
  while (x0 + 16 <= x1) {
    words[x0 >> 4] = 0xFFFF;
    x0 += 16;
  }
  for (; x0 < x1; ++x0) words[x0 >> 4] |= uint16_t(0x8000u >> (x0 & 15));
}

// Each decoder starts at pixel x and returns the pixel it reached: the width for a
// complete line, less for data that end early, more when counts pass the width. Inside
// a record (in-memory source) they decode until the record's data are used up.

int64_t decode_type9(Source& src, uint16_t* bits, int64_t x, int width) {
  bool record = src.in_memory();
  bool on = false;
  int64_t runs = 0;
  uint32_t run;
  while ((record || x < width) && src.u16(&run)) {
    if (on && bits && x < width) set_bits(bits, int(x), clip(x + run, width));
    x += run;
    on = !on;
    ++runs;
  }
  if (!record && runs % 2 == 0 && runs > 0) {
    // A line ends with an off run: read the closing zero run, but leave a run that
    // belongs to the next line where it is.
    if (src.u16(&run) && run != 0) src.unread(2);
  }
  return x;
}

template <typename Sample>
int64_t decode_type10(Source& src, Sample* out, int64_t x, int width) {
  bool record = src.in_memory();
  unsigned char pair[4];
  while ((record ? src.left() >= 4 : x < width) && src.get(pair, 4)) {
    uint32_t value = plat_get_le16(pair), count = plat_get_le16(pair + 2);
    if (x + count > width) return x + count;
    if (out)
      for (uint32_t i = 0; i < count; ++i) out[x + i] = Sample(value);
    x += count;
  }
  return x;
}

int64_t decode_type25(Source& src, const Target& t, int64_t x, int width) {
  bool record = src.in_memory();
  unsigned char g[4];
  while ((record ? src.left() >= 4 : x < width)) {
    if (!src.get(g, 4)) return x;
    int end = clip(x + g[3], width);
    if (x < width) {
      t.fill(0, int(x), end, g[2]);
      t.fill(1, int(x), end, g[1]);
      t.fill(2, int(x), end, g[0]);
    }
    x = end;
  }
  return x;
}

int64_t decode_type26(Source& src, unsigned char* out, int n, int64_t x, int width) {
  if (n < 1 || n > 15) n = 8;
  bool record = src.in_memory();
  uint32_t word, mask = (1u << n) - 1;
  while ((record || x < width) && src.u16(&word)) {
    uint32_t count = word >> n;
    if (count == 0 && !src.u16(&count)) return x;
    if (x + count > width) return x + count;
    if (out) std::memset(out + x, int(word & mask & 0xFF), count);
    x += count;
  }
  return x;
}

// One byte-run band line (or, inside a record, the groups the record holds) into band b
// of the target.
int64_t RQX_calv_unpack_byte_runs(Source& src, const Target& t, int b, int64_t x, int width) {
  bool record = src.in_memory();
  unsigned char literal[128];
  while (record ? src.left() >= 2 : x < width) {
    int c = src.byte();
    if (c < 0) return x;
    if (c < 0x80) {
      if (x + c > width || !src.get(literal, size_t(c))) return x;
      if (t.band[b]) {
        if (t.step == 1) std::memcpy(t.band[b] + x, literal, size_t(c));
        else for (int i = 0; i < c; ++i) t.band[b][size_t(x + i) * t.step] = literal[i];
      }
      x += c;
    } else {
      int v = src.byte();
      int run = 256 - c;
      if (v < 0 || x + run > width) return x;
      t.fill(b, int(x), int(x + run), unsigned(v));
      x += run;
    }
  }
  return x;
}

// Passes over one byte-run band line: each count byte, then the repeated byte or the
// literal bytes (read, so that a line cut short by the end of the file shows), until the
// width is covered. Returns the pixel reached.
int64_t RQX_calv_gobbleatom_cmpr_ns(Source& src, int64_t x, int width) {
  return RQX_calv_unpack_byte_runs(src, Target{}, 0, x, width);
}

// Pixel-interleaved type 28 or 69 pixels into bands, a piece at a time so that a width
// taken from a damaged header never sizes an allocation.
int64_t decode_interleaved(Source& src, const Target& t, int bands, int64_t x, int64_t pixels) {
  unsigned char raw[4096 * 4];
  const int64_t piece = 4096;
  for (int64_t done = 0; done < pixels; done += piece) {
    int64_t n = pixels - done < piece ? pixels - done : piece;
    if (!src.get(raw, size_t(n) * bands)) return x + done;
    for (int b = 0; b < 4 && b < bands; ++b) {
      unsigned char* p = t.band[b];
      if (!p) continue;
      for (int64_t i = 0; i < n; ++i) p[size_t(x + done + i) * t.step] = raw[size_t(i) * bands + b];
    }
  }
  return x + pixels;
}

struct Line {
  int type;
  Target t;
  int sample_bytes = 1;  // 2 for 16-bit reads of types 3 and 10
  int bits = 8;          // type 26's n
};

size_t line_bytes_of(int type, int width, int sample_bytes) {
  if (type == RQX_DT_BILEVEL || type == RQX_DT_BILEVEL_RLE) return (size_t(width) + 15) / 16 * 2;
  if (type == RQX_DT_GREY_RLE) return size_t(width) * sample_bytes;
  if (type == RQX_DT_RGB || type == RQX_DT_CMYK) return size_t(width);  // one plane of a band
  int pb = calv_pixel_bytes(type);
  return size_t(width) * (pb ? pb : 1);
}

// Types 1 to 8: the pixels as stored, 16-bit values and bilevel words converted.
bool read_uncompressed(Source& src, unsigned char* out, size_t offset, size_t n, int type) {
  if (!out) return src.get(nullptr, n);
  if (!src.get(out + offset, n)) return false;
  if (type == RQX_DT_BILEVEL || type == RQX_DT_SHORT) {
    uint16_t* words = reinterpret_cast<uint16_t*>(out + offset);
    for (size_t i = 0; i < n / 2; ++i) words[i] = plat_get_le16(out + offset + 2 * i);
  }
  return true;
}

// Types 2 to 8 without line records: the line's values in one read.
int64_t RQX_getline_uncmpr_ns(Source& src, unsigned char* out, int type, int64_t x, int width) {
  size_t pb = size_t(calv_pixel_bytes(type));
  size_t n = size_t(width - x) * pb;
  if (!read_uncompressed(src, out, size_t(x) * pb, n, type)) return x;
  return x + int64_t(n / pb);
}

// Decodes one line (or one record's part of it) from x on; returns the pixel reached.
int64_t decode(GFILE* f, Source& src, const Line& l, int64_t x) {
  int width = f->width;
  unsigned char* first = l.t.band[0];
  switch (l.type) {
    case RQX_DT_BILEVEL: {
      size_t words = (size_t(width) + 15) / 16;
      size_t at = size_t(x) / 16;
      size_t n = src.in_memory() ? src.left() / 2 : words - at;
      if (at + n > words) return width + 1;
      return read_uncompressed(src, first, at * 2, n * 2, RQX_DT_BILEVEL) ? width : x;
    }
    case RQX_DT_BYTE: case RQX_DT_SHORT: case RQX_DT_INT32: case RQX_DT_FLOAT32: case RQX_DT_INT64:
    case RQX_DT_FLOAT64: case RQX_DT_SIXTEEN: {
      if (!src.in_memory()) return RQX_getline_uncmpr_ns(src, first, l.type, x, width);
      // A record's bytes, less the pad byte that may end it.
      size_t pb = size_t(calv_pixel_bytes(l.type));
      size_t room = size_t(width - x) * pb;
      size_t n = src.left();
      if (n == room + 1) src.len -= 1;
      else if (n > room) return width + 1;
      n = src.left() / pb * pb;
      if (!read_uncompressed(src, first, size_t(x) * pb, n, l.type)) return x;
      return x + int64_t(n / pb);
    }
    case RQX_DT_BILEVEL_RLE:
      // Runs only set the on pixels.
      if (first && !src.in_memory()) std::memset(first, 0, line_bytes_of(RQX_DT_BILEVEL_RLE, width, 1));
      return decode_type9(src, reinterpret_cast<uint16_t*>(first), x, width);
    case RQX_DT_GREY_RLE:
      if (l.sample_bytes == 2)
        return decode_type10(src, reinterpret_cast<uint16_t*>(first), x, width);
      return decode_type10(src, first, x, width);
    case RQX_DT_RGB_RLE: return decode_type25(src, l.t, x, width);
    case RQX_DT_PACKED_RLE:
      if (f->bits == 16) return decode_type10(src, first, x, width);
      return decode_type26(src, first, l.bits, x, width);
    case RQX_DT_RGB_BYTERUNS: case RQX_DT_CMYK_BYTERUNS: {
      int bands = l.type == RQX_DT_RGB_BYTERUNS ? 3 : 4;
      int64_t reached = x;
      for (int b = 0; b < bands; ++b) {
        reached = l.t.band[b] ? RQX_calv_unpack_byte_runs(src, l.t, b, x, width)
                              : RQX_calv_gobbleatom_cmpr_ns(src, x, width);
        if (reached != width) return reached;
      }
      return reached;
    }
    case RQX_DT_RGB: case RQX_DT_CMYK: {
      int bands = l.type == RQX_DT_RGB ? 3 : 4;
      int64_t pixels = width - x;
      if (src.in_memory()) {
        pixels = int64_t(src.left() / bands);
        if (src.left() > size_t(width - x) * bands + 1) return width + 1;
        if (x + pixels > width) pixels = width - x;
      }
      int64_t reached = decode_interleaved(src, l.t, bands, x, pixels);
      if (!src.in_memory() && l.type == RQX_DT_RGB && (f->flags & RQX_F_ODD_PAD) && f->active_ov < 0 &&
          reached == width) {
        int c = src.byte();
        if (c > 0) src.unread(1);
      }
      return reached;
    }
    case RQX_DT_BYTERUNS: return RQX_calv_unpack_byte_runs(src, l.t, 0, x, width);
    default: return -1;
  }
}

bool readable_with_records(int type) {
  return (type >= RQX_DT_BILEVEL && type <= RQX_DT_GREY_RLE) ||
         (type >= RQX_DT_RGB_RLE && type <= RQX_DT_BYTERUNS) || type == RQX_DT_CMYK_BYTERUNS;
}

// Passes over the records of lines before the current one (a stale head after a failed
// read, or line numbers that start below the first line).
void drop_stale_records(GFILE* f, GCALVSPEC* s) {
  while (s->rec_line != CALV_NO_RECORD && s->rec_line < f->current_line) {
    if (f->fseek(f->file, int64_t(s->rec_words) * 2, 1) != 0 || !calv_read_record_head(f, s)) {
      s->rec_line = CALV_NO_RECORD;
      return;
    }
  }
}

void zero_line(GFILE* f, const Line& l) {
  int width = f->width;
  if (l.t.step == 1) {
    size_t n = line_bytes_of(l.type, width, l.sample_bytes);
    for (unsigned char* p : l.t.band)
      if (p) std::memset(p, 0, n);
  } else if (l.t.band[0]) {
    std::memset(l.t.band[0], 0, size_t(width) * l.t.step);
  }
}

// A line stored as line records; pixels no record covers are 0.
int64_t decode_records(GFILE* f, const Line& l) {
  GCALVSPEC* s = calv_spec(f);
  int width = f->width;
  zero_line(f, l);
  drop_stale_records(f, s);
  if (s->rec_line != f->current_line) return width;
  int64_t x = 0;
  bool short_line = false;
  std::vector<unsigned char> data;
  while (s->rec_line == f->current_line) {
    data.resize(size_t(s->rec_words) * 2);
    if (!data.empty() && f->fread(data.data(), 1, data.size(), f->file) != data.size()) {
      s->rec_line = CALV_NO_RECORD;
      return x;
    }
    int64_t start = s->rec_first < x ? x : s->rec_first;
    if (start > width) {
      short_line = true;
    } else {
      Source src;
      src.mem = data.data();
      src.len = data.size();
      int64_t reached = decode(f, src, l, start);
      if (l.type == RQX_DT_RGB_BYTERUNS || l.type == RQX_DT_CMYK_BYTERUNS || l.type == RQX_DT_PACKED_RLE) {
        if (reached != width) short_line = true;
      } else if (reached > width || reached < 0) {
        short_line = true;
      }
      if (reached > x) x = reached;
    }
    if (!calv_read_record_head(f, s)) break;
  }
  return short_line ? x : width;
}

int64_t decode_line(GFILE* f, const Line& l) {
  if (f->flags & RQX_F_LINE_RECORDS) return decode_records(f, l);
  Source src;
  src.f = f;
  return decode(f, src, l, 0);
}

// Bytes of one line of the fixed-size types, 0 for the others.
int64_t fixed_line_bytes(GFILE* f, int type) {
  if (type == RQX_DT_BILEVEL) return (int64_t(f->width) + 15) / 16 * 2;
  int64_t pb = calv_pixel_bytes(type);
  if (!pb) return 0;
  int64_t n = int64_t(f->width) * pb;
  if (type == RQX_DT_RGB && (f->flags & RQX_F_ODD_PAD)) ++n;
  return n;
}

// Reads one line into l; the current line moves on whatever happens.
int get_line_common(GFILE* f, Line& l, bool sixteen, int count, void** planes) {
  GCALVSPEC* s = calv_spec(f);
  int type = s->data_type;
  bool all_null = true;
  for (int i = 0; i < count; ++i)
    if (planes[i]) all_null = false;
  if (all_null && l.t.step == 1) {
    RQX_calv_gobblelines(f, f->current_line + 1);
    return f->status ? 0 : f->width;
  }
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  int64_t reached;
  if (calv_ccitt_type(type) && !records && !sixteen) {
    // The fax readers serve the line from the decoded image and keep their own status.
    auto* row = reinterpret_cast<uint16_t*>(l.t.band[0]);
    int r = type == RQX_DT_CCITT4 ? RQX_getline_type24_ns(f, row) : RQX_getline_type23_ns(f, row);
    ++f->current_line;
    return r;
  }
  if ((records && !readable_with_records(type)) || (sixteen && type != RQX_DT_SHORT && type != RQX_DT_GREY_RLE) ||
      !(readable_with_records(type) || type == RQX_DT_CMYK)) {
    if (calv_jpeg_type(type)) {
      ++f->current_line;
      RQX_FAIL(f, RQX_UNSUPPORTED, "JPEG data in line records");
      return 0;
    }
    ++f->current_line;
    RQX_FAIL(f, RQX_NOT_STANDARD, "CALV");
    return 0;
  }
  reached = decode_line(f, l);
  ++f->current_line;
  if (reached != f->width) {
    if (records && type >= RQX_DT_BILEVEL_RLE && type != RQX_DT_RGB) {
      if (rqx_debug_level())
        std::fputs(sixteen ? "rqx_get_line: WARNING data size doesn't match data size in header\n"
                           : "rqx_get_line:WARNING - data size doesn't match data size in header.\n",
                   stderr);
      return reached > 0 ? int(reached > 0x7FFFFFFF ? 0x7FFFFFFF : reached) : 0;
    }
    if (f->status != RQX_HW_JPEG) RQX_FAIL(f, RQX_READ_FAILED, "Calv getline");
    return 0;
  }
  return f->width;
}

bool multi_band(int type) {
  return type == RQX_DT_RGB_RLE || type == RQX_DT_RGB_BYTERUNS || type == RQX_DT_RGB || type == RQX_DT_RGB_JPEG ||
         type == RQX_DT_CMYK_JPEG || type == RQX_DT_CMYK_BYTERUNS || type == RQX_DT_CMYK;
}

// Band counts: 1, 3 or 4, and 1 for 16-bit lines. 0 when the count may be read.
int count_check(GFILE* f, int count, bool sixteen) {
  if (count != 1 && count != 3 && count != 4 && !(sixteen && count == 1)) {
    RQX_FAIL(f, CALV_BAD_COUNT, "Calv getline");
    return 1;
  }
  if (sixteen && count != 1) {
    RQX_FAIL(f, CALV_BAD_COUNT, "Calv getline16");
    return 1;
  }
  return 0;
}

// Keeps the line offset index: the position of the line that comes next.
void note_line_offset(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!f->line_offsets || f->current_line >= f->height || f->line_offsets[f->current_line] != -1) return;
  if (f->flags & RQX_F_LINE_RECORDS) {
    if (s->rec_line == CALV_NO_RECORD) return;
    f->line_offsets[f->current_line] = f->ftell(f->file) - 8;
  } else {
    f->line_offsets[f->current_line] = f->ftell(f->file);
  }
}

int64_t data_start(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  return f->image_offset + calv_header_bytes(s) + s->ov_data_offset;
}

}  // namespace

bool calv_read_record_head(GFILE* f, GCALVSPEC* s) {
  unsigned char head[8];
  if (f->fread(head, 1, 8, f->file) != 8) {
    s->rec_line = CALV_NO_RECORD;
    s->rec_words = 0;
    return false;
  }
  uint32_t words = plat_get_le16(head + 2);
  s->rec_words = words >= 2 ? words - 2 : 0;
  int32_t line = plat_get_le16(head + 4);
  s->rec_line = (f->flags & RQX_F_ZERO_BASED) ? line : line - 1;
  s->rec_first = plat_get_le16(head + 6);
  return true;
}

namespace {

// A line of an untiled JPEG image: the first one read decodes the whole image.
int jpeg_line(GFILE* f, int count, void** planes) {
  RQX_calv_ck_JPEG_flags(f, RQX_JPEG_DECOMPRESSING);
  int r = f->status ? 0 : RQX_getline_jpeg(f, count, planes);
  ++f->current_line;
  return r;
}

}  // namespace

int RQX__getline(GFILE* f, int count, void** planes) {
  int type = calv_spec(f)->data_type;
  Line l;
  l.type = type;
  l.bits = f->bits;
  if (multi_band(type)) {
    for (int b = 0; b < count && b < 4; ++b) l.t.band[b] = static_cast<unsigned char*>(planes[b]);
  } else {
    for (int b = 0; b < count; ++b)
      if (planes[b]) {
        l.t.band[0] = static_cast<unsigned char*>(planes[b]);
        break;
      }
  }
  int r = calv_jpeg_type(type) && !(f->flags & RQX_F_LINE_RECORDS) ? jpeg_line(f, count, planes)
                                                                    : get_line_common(f, l, false, count, planes);
  if (r && count == 3 && !multi_band(type) && type != RQX_DT_BILEVEL && type != RQX_DT_BILEVEL_RLE &&
      !calv_ccitt_type(type) && planes[0]) {
    int bytes = calv_pixel_bytes(type) ? calv_pixel_bytes(type) : 1;
    convert_8_to_24(f, static_cast<unsigned char*>(planes[0]), static_cast<unsigned char*>(planes[1]),
                    static_cast<unsigned char*>(planes[2]), f->width * bytes);
  }
  return r;
}

int RQX__getline16(GFILE* f, int count, void** planes) {
  Line l;
  l.type = calv_spec(f)->data_type;
  l.sample_bytes = 2;
  l.bits = f->bits;
  l.t.band[0] = count > 0 ? static_cast<unsigned char*>(planes[0]) : nullptr;
  return get_line_common(f, l, true, count, planes);
}

int RQX_calv_get_line(GFILE* f, int count, void** planes) {
  return count_check(f, count, false) ? 0 : RQX__getline(f, count, planes);
}

int RQX_calv_getline(GFILE* f, int count, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  if (f->flags & RQX_F_RESAMPLING) return RQX_squetch(f, count, planes);
  if (f->flags & RQX_F_TILED) return RQX_getline_from_tiles(f, count, planes);
  // The handle's line call (count check and RQX__getline), colours of bilevel lines made
  // by the core.
  int r = RQX_format_get_line(f, count, planes);
  note_line_offset(f);
  return r;
}

int RQX_calv_get_line16(GFILE* f, int count, void** planes) {
  return count_check(f, count, true) ? 0 : RQX__getline16(f, count, planes);
}

int RQX_calv_getline16(GFILE* f, int count, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  if (f->flags & RQX_F_RESAMPLING) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "16 bit lines while resampling");
    return 0;
  }
  if (f->flags & RQX_F_TILED) {
    f->flags |= RQX_F_TILE16;
    int r = RQX_getline_from_tiles(f, count, planes);
    f->flags &= ~RQX_F_TILE16;
    return r;
  }
  if (count_check(f, count, true)) return 0;
  int r = RQX__getline16(f, count, planes);
  note_line_offset(f);
  return r;
}

int RQX_calv_getinlv(GFILE* f, void* line) {
  getline_error_check(f);
  if (f->status) return 0;
  int type = calv_spec(f)->data_type;
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  if (!line) {
    RQX_calv_gobblelines(f, f->current_line + 1);
    return f->status ? 0 : f->width;
  }
  if (type == RQX_DT_RGB_JPEG && !records) {
    uint32_t saved = f->flags;
    f->flags |= RQX_F_INTERLEAVED;
    int r = jpeg_line(f, 1, &line);
    f->flags = (f->flags & ~RQX_F_INTERLEAVED) | (saved & RQX_F_INTERLEAVED);
    return r;
  }
  bool supported = type == RQX_DT_RGB_RLE || type == RQX_DT_RGB_BYTERUNS || type == RQX_DT_RGB ||
                   type == RQX_DT_CMYK_BYTERUNS ||
                   (!records && (type == RQX_DT_BYTERUNS || type == RQX_DT_CMYK));
  if (!supported) {
    ++f->current_line;
    if (calv_jpeg_type(type)) RQX_FAIL(f, RQX_UNSUPPORTED, "interleaved lines of this JPEG data");
    else RQX_FAIL(f, RQX_NOT_STANDARD, "CALV");
    return 0;
  }
  unsigned char* out = static_cast<unsigned char*>(line);
  int bands = (type == RQX_DT_CMYK_BYTERUNS || type == RQX_DT_CMYK) ? 4 : 3;
  int step = (bands == 3 && (f->flags & RQX_F_FOUR_BYTE)) ? 4 : bands;
  Line l;
  l.type = type;
  l.t.step = step;
  for (int b = 0; b < bands; ++b) l.t.band[b] = out + b;
  if (type == RQX_DT_BYTERUNS) l.t.band[1] = l.t.band[2] = nullptr;
  if (step != bands || type == RQX_DT_BYTERUNS || records) std::memset(out, 0, size_t(f->width) * step);
  int64_t reached;
  if ((type == RQX_DT_RGB || type == RQX_DT_CMYK) && !records && step == bands) {
    // Stored exactly as delivered: one read.
    Source src;
    src.f = f;
    reached = src.get(out, size_t(f->width) * bands) ? f->width : 0;
    if (reached == f->width && type == RQX_DT_RGB && (f->flags & RQX_F_ODD_PAD)) {
      int c = src.byte();
      if (c > 0) src.unread(1);
    }
  } else {
    reached = decode_line(f, l);
  }
  ++f->current_line;
  note_line_offset(f);
  if (reached != f->width) {
    if (records && type != RQX_DT_RGB) return reached > 0 ? int(reached) : 0;
    RQX_FAIL(f, RQX_READ_FAILED, "Calv getinlv");
    return 0;
  }
  return f->width;
}

void RQX_calv_rewind(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!(f->flags & RQX_F_TILED)) {
    f->fseek(f->file, data_start(f), 0);
    if ((f->flags & RQX_F_LINE_RECORDS) && (f->open_mode & RQX_MODES_READABLE)) {
      f->flags &= ~RQX_F_ZERO_BASED;
      if (calv_read_record_head(f, s) && s->rec_line == -1) {
        f->flags |= RQX_F_ZERO_BASED;
        s->rec_line = 0;
      }
    }
  }
  f->current_line = 0;
}

int64_t RQX_calv_getimageoffset(GFILE* f) {
  f->fflush(f->file);
  return f->image_offset + calv_header_bytes(calv_spec(f));
}

int RQX_calv_randomize(GFILE* f) {
  if ((f->flags & RQX_F_TILED) || f->comp_kind == RQX_COMP_CCITT || f->line_offsets) return 0;
  int type = calv_spec(f)->data_type;
  // The index costs 8 bytes a line; a height that the file cannot hold is not indexed.
  int64_t length = rqx_file_length(f);
  if (f->height < 0 || (int64_t(f->height) > length && int64_t(f->height) > (1 << 20))) {
    RQX_FAIL_BOTH(f, RQX_NO_MEMORY, "Calv randomize");
    return 1;
  }
  size_t n = f->height > 0 ? size_t(f->height) : 1;
  f->line_offsets = static_cast<int64_t*>(std::malloc(n * sizeof(int64_t)));
  if (!f->line_offsets) {
    RQX_FAIL_BOTH(f, RQX_NO_MEMORY, "Calv randomize");
    return 1;
  }
  int64_t first = data_start(f);
  bool fixed = type >= RQX_DT_BYTE && type <= RQX_DT_SIXTEEN && !(f->flags & RQX_F_LINE_RECORDS);
  int64_t size = fixed ? int64_t(f->width) * calv_pixel_bytes(type) : 0;
  for (size_t i = 0; i < n; ++i) f->line_offsets[i] = fixed ? first + int64_t(i) * size : -1;
  f->line_offsets[0] = first;
  RQX_seek_to_data0(f);
  rqx_set_last_status(f->status);
  return 0;
}

int64_t RQX_calv_gobblelines(GFILE* f, int target) {
  GCALVSPEC* s = calv_spec(f);
  int type = s->data_type;
  int64_t start = f->ftell(f->file);
  if (target <= f->current_line) return 0;
  if (f->flags & RQX_F_LINE_RECORDS) {
    while (s->rec_line != CALV_NO_RECORD && s->rec_line < target) {
      if (f->fseek(f->file, int64_t(s->rec_words) * 2, 1) != 0 || !calv_read_record_head(f, s)) break;
    }
    f->current_line = target;
    return f->ftell(f->file) - start;
  }
  int64_t fixed = fixed_line_bytes(f, type);
  if (fixed > 0) {
    int64_t length = rqx_file_length(f);
    int64_t to = start + fixed * (target - f->current_line);
    if (to > length) to = length;
    f->fseek(f->file, to, 0);
  } else if (type == RQX_DT_BILEVEL_RLE || type == RQX_DT_GREY_RLE || type == RQX_DT_RGB_RLE ||
             type == RQX_DT_PACKED_RLE || type == RQX_DT_RGB_BYTERUNS || type == RQX_DT_BYTERUNS ||
             type == RQX_DT_CMYK_BYTERUNS) {
    // Lines without a fixed size are skipped by decoding them into nothing.
    Line l;
    l.type = type;
    l.bits = f->bits;
    l.sample_bytes = 1;
    while (f->current_line < target) {
      Source src;
      src.f = f;
      if (decode(f, src, l, 0) != f->width) break;
      ++f->current_line;
      note_line_offset(f);
    }
  }
  f->current_line = target;
  return f->ftell(f->file) - start;
}

int RQX_calv_seek(GFILE* f, int line) {
  GCALVSPEC* s = calv_spec(f);
  bool ccitt = f->comp_kind == RQX_COMP_CCITT;
  // An untiled JPEG image is decoded whole: any line is reached without reading.
  bool whole = ccitt || (calv_jpeg_type(s->data_type) && !(f->flags & RQX_F_LINE_RECORDS));
  if (ccitt && f->cit && f->cit->strip_height > 1 && !(f->flags & RQX_F_TILED)) {
    // With restart strips the target is a strip.
    if (line < 0 || line >= f->height / f->cit->strip_height + 1) {
      RQX_FAIL(f, RQX_PAST_END, "Calv Seek");
      return 1;
    }
    f->current_line = line;
    return 0;
  }
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) {
    // The target is a line of the resampled image: the source line it starts from.
    GSQUETCH* q = f->squetch;
    if (line < 0 || line >= q->out_height) {
      RQX_FAIL(f, RQX_PAST_END, "Calv squetch");
      return 1;
    }
    q->out_line = line;
    q->state |= 2;
    line = int(int64_t(f->height) * line / q->out_height);
    if ((f->flags & RQX_F_TILED) || whole) {
      f->current_line = line;
      return 0;
    }
  }
  if ((f->flags & RQX_F_TILED) || whole) {
    if (line < 0 || (!(f->flags & RQX_F_TILED) && line >= f->height)) {
      RQX_FAIL(f, RQX_PAST_END, "Calv seek");
      return 1;
    }
    if (ccitt && line == 0) RQX_calv_rewind(f);
    f->current_line = line;
    return 0;
  }
  if (line < 0 || line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "Calv seek");
    return 1;
  }
  if (line == 0) {
    RQX_calv_rewind(f);
    return 0;
  }
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  if (f->line_offsets) {
    int known = line;
    while (known > 0 && f->line_offsets[known] == -1) --known;
    if (known == 0) {
      RQX_calv_rewind(f);
    } else {
      f->fseek(f->file, f->line_offsets[known], 0);
      f->current_line = known;
      if (records && !calv_read_record_head(f, s)) s->rec_line = CALV_NO_RECORD;
    }
    RQX_calv_gobblelines(f, line);
    return 0;
  }
  if (line < f->current_line) RQX_calv_rewind(f);
  RQX_calv_gobblelines(f, line);
  return 0;
}
