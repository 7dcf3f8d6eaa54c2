// Writing NR files: the image data head, bilevel lines as run end positions, grey lines as
// run and literal sections, and at close the image block, the histogram and value map of
// grey files and the trailer. The module writes big-endian image data.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rqx/NR/nr.h"
#include "rqx/rqx_ccitt.h"

namespace {

// Room for `entries` u16 values in the encode buffer, which is replaced by a larger one
// when it is too small.
bool encode_room(GFILE* f, NR_SPECS* s, size_t entries) {
  if (s->encode && entries <= size_t(s->encode_capacity)) return true;
  uint16_t* larger = static_cast<uint16_t*>(std::malloc(entries * sizeof(uint16_t)));
  if (!larger) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NR");
    return false;
  }
  std::free(s->encode);
  s->encode = larger;
  s->encode_capacity = int32_t(entries);
  return true;
}

bool write_all(GFILE* f, const void* bytes, size_t n) {
  if (f->fwrite(bytes, 1, n, f->file) == n) return true;
  RQX_FAIL(f, RQX_WRITE_FAILED, "NR");
  return false;
}

// The first n entries of the encode buffer in the line byte order (big-endian).
bool write_words(GFILE* f, const NR_SPECS* s, size_t n) {
  thread_local std::vector<unsigned char> bytes;
  try {
    bytes.resize(n * 2);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NR");
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(s->encode[i] >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(s->encode[i]);
  }
  return write_all(f, bytes.data(), bytes.size());
}

int put_bilevel(GFILE* f, NR_SPECS* s, const uint16_t* row) {
  if (f->bits != 1) {
    RQX_FAIL(f, RQX_FEATURE, "NR");
    return 0;
  }
  if (!encode_room(f, s, 1 + 2 * (size_t(f->width) / 2 + 1))) return 0;
  int pairs = RQX_NR_encode_1bit(f->width, row, s->encode + 1);
  s->encode[0] = uint16_t(pairs);
  return write_words(f, s, 1 + 2 * size_t(pairs)) ? f->width : 0;
}

// Length of the stretch of bytes equal to p[at] that begins there.
int32_t equal_stretch(const unsigned char* p, int32_t at, int32_t width) {
  int32_t end = at + 1;
  while (end < width && p[end] == p[at]) ++end;
  return end - at;
}

// The sections of a grey row into the encode buffer; returns the entries used. Every
// section after the first is non-empty, so two zero counts only ever close the line.
size_t encode_grey(const unsigned char* p, int32_t width, uint16_t* out) {
  size_t k = 0;
  int32_t x = 0;
  bool last_count_zero = false;
  bool run_section = true;
  while (x < width) {
    size_t count_at = k++;
    uint16_t count;
    if (run_section) {
      while (x < width) {
        int32_t stretch = equal_stretch(p, x, width);
        if (stretch < NR_SHORTEST_RUN) break;
        int32_t take = std::min(stretch, NR_LONGEST_RUN);
        out[k++] = uint16_t(take << 8 | p[x]);
        x += take;
      }
      count = uint16_t((k - count_at - 1) * 2);
    } else {
      int32_t start = x;
      while (x < width) {
        int32_t stretch = equal_stretch(p, x, width);
        if (stretch >= NR_SHORTEST_RUN) break;
        x += stretch;
      }
      for (int32_t i = start; i < x; i += 2)
        out[k++] = uint16_t(p[i] | (i + 1 < x ? p[i + 1] : 0) << 8);
      count = uint16_t(x - start);
    }
    out[count_at] = count;
    last_count_zero = count == 0;
    run_section = !run_section;
  }
  // Zero counts until two follow one another.
  int zeros = last_count_zero ? 1 : 0;
  while (zeros < 2) {
    out[k++] = 0;
    ++zeros;
  }
  return k;
}

int put_grey(GFILE* f, NR_SPECS* s, const unsigned char* row) {
  if (f->bits != 8) {
    RQX_FAIL(f, RQX_FEATURE, "NR");
    return 0;
  }
  for (int32_t i = 0; i < f->width; ++i) ++s->histogram[row[i]];
  // No line takes more entries than one per pixel and a few counts.
  if (!encode_room(f, s, size_t(f->width) + 8)) return 0;
  size_t n = encode_grey(row, f->width, s->encode);
  return write_words(f, s, n) ? f->width : 0;
}

void put_entry(NR_SPECS* s, int index, int64_t offset, int64_t bytes) {
  if (index < 0) return;
  unsigned char* e = nr_entry(s, index);
  nr_put32(e + NR_ENTRY_OFFSET, uint32_t(offset));
  nr_put32(e + NR_ENTRY_BYTES, uint32_t(bytes));
}

}  // namespace

int RQX_NR_encode_1bit(int width, const uint16_t* row, uint16_t* out) {
  thread_local std::vector<uint16_t> runs;
  runs.resize(RQX_FAX_LINE_ENTRIES(width));
  int32_t n = rqx_packed_to_rle(width, row, runs.data());
  // Runs alternate white and black from white; a last white run ends the row unrecorded.
  int32_t at = 0;
  int pairs = 0;
  for (int32_t i = 0; i + 1 < n; i += 2) {
    int32_t white_end = at + runs[size_t(i)];
    int32_t black_end = white_end + runs[size_t(i) + 1];
    out[2 * pairs] = uint16_t(white_end);
    out[2 * pairs + 1] = uint16_t(black_end);
    ++pairs;
    at = black_end;
  }
  return pairs;
}

int RQX_NR_write_header(GFILE* f) {
  NR_SPECS* s = nr_specs(f);
  if (!s->writing) {
    RQX_FAIL(f, RQX_NEED_WRITE, "NR");
    return 1;
  }
  if (f->width < 1 || f->width > NR_LARGEST_SIDE || f->height < 1 || f->height > NR_LARGEST_SIDE) {
    RQX_FAIL(f, RQX_FEATURE, "NR numplanes");
    return 1;
  }
  nr_put16(s->block + NR_BLOCK_WIDTH, uint32_t(f->width));
  nr_put16(s->block + NR_BLOCK_HEIGHT, uint32_t(f->height));
  const unsigned char head[NR_DATA_HEAD] = {
      static_cast<unsigned char>(f->height >> 8), static_cast<unsigned char>(f->height),
      static_cast<unsigned char>(f->width >> 8), static_cast<unsigned char>(f->width)};
  if (!write_all(f, head, sizeof head)) return 1;
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_NR_putline(GFILE* f, int count, void** planes) {
  NR_SPECS* s = nr_specs(f);
  if (!nr_one_band(f, count, planes)) return 0;
  if (putline_error_check(f) || f->status) return 0;
  switch (f->data_type) {
    case RQX_DT_BILEVEL_RLE: return put_bilevel(f, s, static_cast<const uint16_t*>(planes[0]));
    case RQX_DT_BYTERUNS: return put_grey(f, s, static_cast<const unsigned char*>(planes[0]));
    default:
      RQX_FAIL(f, RQX_NOT_STANDARD, "NR");
      return 0;
  }
}

int RQX_NR_write_header_info(GFILE* f) {
  NR_SPECS* s = nr_specs(f);
  bool grey = nr_kind(s) == NR_KIND_GREY;
  int64_t data_end = f->ftell(f->file);
  int32_t block_bytes = grey ? NR_GREY_BLOCK_BYTES : NR_BILEVEL_BLOCK_BYTES;
  // Offsets and sizes are 32-bit in the directory.
  int64_t blocks = block_bytes + (grey ? NR_HISTOGRAM_BYTES + NR_VALUE_MAP_BYTES : 0);
  if (data_end < 0 || data_end > INT32_MAX - blocks) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "NR file too large");
    return 1;
  }
  put_entry(s, s->entry_image, 0, data_end);
  put_entry(s, s->entry_block, data_end, block_bytes);

  // The image block, padded with zeros to the size its entry gives.
  std::vector<unsigned char> out(size_t(block_bytes), 0);
  std::memcpy(out.data(), s->block, NR_BLOCK_HEAD + (grey ? NR_GREY_PARAMETERS : NR_BILEVEL_PARAMETERS));
  if (grey) {
    int64_t histogram_at = data_end + block_bytes;
    put_entry(s, s->entry_histogram, histogram_at, NR_HISTOGRAM_BYTES);
    put_entry(s, s->entry_map, histogram_at + NR_HISTOGRAM_BYTES, NR_VALUE_MAP_BYTES);
    out.resize(out.size() + NR_HISTOGRAM_BYTES + NR_VALUE_MAP_BYTES, 0);
    unsigned char* h = out.data() + block_bytes;
    nr_put16(h, NR_MAP_ENTRIES);
    for (int v = 0; v < 256; ++v) nr_put32(h + 4 + 4 * v, s->histogram[v]);
    unsigned char* m = h + NR_HISTOGRAM_BYTES;
    nr_put16(m, NR_MAP_ENTRIES);
    for (int v = 0; v < 256; ++v) m[2 + v] = static_cast<unsigned char>(v);
  }
  if (!write_all(f, out.data(), out.size())) return 1;
  return write_all(f, s->trailer, NR_TRAILER_SIZE) ? 0 : 1;
}

void RQX_close_NR(GFILE* f) {
  NR_SPECS* s = nr_specs(f);
  if (!s) return;
  if (s->writing && (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) {
    // A file closed before its last line gets blank rows after the lines it got.
    if (((f->flags & RQX_F_HEADER_WRITTEN) || RQX_NR_write_header(f) == 0) && RQX_complete_new_file(f) == 0)
      RQX_NR_write_header_info(f);
  }
  RQX_NR_free_specs(f);
}

void RQX_NR_free_specs(GFILE* f) {
  NR_SPECS* s = nr_specs(f);
  if (!s) return;
  std::free(s->encode);
  s->encode = nullptr;
  s->encode_capacity = 0;
}
