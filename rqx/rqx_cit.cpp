// Fax coding on raster files: the GCIT of a file binds the fax codec to its data types 23
// and 24. Reads decode the coded image (the tile, or the restart strip that holds the
// wanted line) once into a run store and serve rows from it; writes code rows into one
// page buffer written after the last line. The TIFF strip writers live in the TIFF module.
#include "rqx/rqx_cit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rqx/rqx_ccitt.h"
#include "rqx/rqx_module.h"

namespace {

// Room a page keeps beyond the width before a line is coded: no line codes to more than
// one byte a pixel plus a few, and the end of page needs at most 12 bytes more.
constexpr int64_t kLineSlack = 64;
// Pages of this many pixels or more start at one byte per kPixelsPerByte pixels.
constexpr int64_t kSmallPage = 7999;
constexpr int64_t kPixelsPerByte = 115;

// The codec takes lines of 1 to RQX_FAX_MAX_WIDTH pixels.
bool fax_size_ok(GFILE* f) {
  if (f->width >= 1 && f->width <= RQX_FAX_MAX_WIDTH && f->height >= 1) return true;
  RQX_FAIL(f, RQX_BAD_SIZE, "CCITT line width");
  return false;
}

size_t line_bytes(int32_t width) { return RQX_FAX_LINE_ENTRIES(width) * sizeof(uint16_t); }

// Where the coded data of the current image (or of the current tile) lie, checked against
// the file so that a damaged header cannot size an allocation.
bool coded_extent(GFILE* f, GCIT* c, int64_t* start, int64_t* size) {
  int64_t here = f->ftell(f->file);
  int64_t length = rqx_file_length(f);
  if (f->flags & RQX_F_TILED) {
    *start = here;
    *size = f->tile ? f->tile->current_tile_size : 0;
  } else {
    int32_t line = f->current_line;
    f->rewind(f);
    *start = f->ftell(f->file);
    f->current_line = line;
    f->fseek(f->file, here, 0);
    int64_t end = length;
    if ((f->flags & RQX_F_MULTI_IMAGE) && c->image_end > 0 && c->image_end < end) end = c->image_end;
    *size = end - *start;
  }
  if (length < 0 || *start < 0 || *size <= 0 || *size > length - *start) {
    RQX_FAIL(f, RQX_READ_FAILED, "CCITT coded data size");
    return false;
  }
  return true;
}

// Reads the coded data into the GCIT in one call, bit-reversed when asked.
int load_coded(GFILE* f, GCIT* c, bool reverse) {
  int64_t start = 0, size = 0;
  if (!coded_extent(f, c, &start, &size)) return 1;
  auto* data = static_cast<unsigned char*>(std::malloc(size_t(size)));
  if (!data) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT coded data");
    return 1;
  }
  int64_t here = f->ftell(f->file);
  bool read = f->fseek(f->file, start, 0) == 0 && f->fread(data, 1, size_t(size), f->file) == size_t(size);
  f->fseek(f->file, here, 0);
  if (!read) {
    std::free(data);
    RQX_FAIL(f, RQX_READ_FAILED, "CCITT coded data");
    return 1;
  }
  if (reverse)
    for (int64_t i = 0; i < size; ++i) data[i] = c->bitrev[data[i]];
  std::free(c->coded);
  c->coded = data;
  c->coded_size = size_t(size);
  c->coded_capacity = size_t(size);
  return 0;
}

// A fresh line table of entries lines (-1: not delivered) and, while the run store may
// grow, a fresh run array of one entry per pixel.
bool prepare_store(GFILE* f, GCIT* c, int32_t entries) {
  auto* table = static_cast<int32_t*>(std::malloc(size_t(entries) * sizeof(int32_t)));
  uint16_t* runs = nullptr;
  if (c->runs_may_grow) runs = static_cast<uint16_t*>(std::calloc(size_t(f->width), sizeof(uint16_t)));
  if (!table || (c->runs_may_grow && !runs)) {
    std::free(table);
    std::free(runs);
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT run store");
    return false;
  }
  std::fill(table, table + entries, -1);
  std::free(c->line_table);
  c->line_table = table;
  if (c->runs_may_grow) {
    std::free(c->runs);
    c->runs = runs;
    c->runs_capacity = size_t(f->width) * sizeof(uint16_t);
  }
  return true;
}

GRUNBUF store_over(GCIT* c, int32_t lines, int32_t width) {
  GRUNBUF store{};
  store.runs = c->runs;
  store.line_table = c->line_table;
  store.growth_step = width;
  store.expected_lines = lines;
  store.used = 0;
  store.capacity = int32_t(std::min<size_t>(c->runs_capacity / sizeof(uint16_t), 0x7FFFFFFF));
  store.may_grow = c->runs_may_grow;
  return store;
}

// Takes the (possibly moved) run array back and counts the lines delivered; entries of
// lines not delivered become 0, as other readers of the line table expect.
int32_t take_store(GCIT* c, const GRUNBUF& store, int32_t entries) {
  c->runs = store.runs;
  c->runs_capacity = size_t(store.capacity) * sizeof(uint16_t);
  int32_t delivered = 0;
  while (delivered < entries && c->line_table[delivered] >= 0) ++delivered;
  for (int32_t i = delivered; i < entries; ++i) c->line_table[i] = 0;
  return delivered;
}

// Statuses of a decode that returned st with lines delivered; 0 when the lines delivered
// may be served (those after an early end of data read as missing), else 1.
int finish_decode(GFILE* f, GCIT* c, int32_t st, int32_t delivered, int32_t expected, int32_t room) {
  c->lines_decoded = delivered;
  if (st & 1) {
    c->missing_status = RQX_READ_FAILED;
    return 0;
  }
  if (st == RQX_FAX_NO_MEMORY) {
    // A caller's run buffer that may not grow is full: report what the window needs.
    int64_t need = int64_t(expected) * room / std::max(delivered, 1);
    f->rle_count = int32_t(std::min<int64_t>(need, 0x7FFFFFFF));
    c->lines_decoded = 0;
    c->missing_status = RQX_RLE_BUFFER_SMALL;
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "CCITT run store full");
  } else if (st == RQX_FAX_NO_ROOM) {
    c->lines_decoded = 0;
    c->missing_status = RQX_NO_MEMORY;
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT run store");
  } else {
    // Bad code data: the lines before it stand; the rest is a failed decode.
    c->missing_status = RQX_NO_MEMORY;
  }
  return 1;
}

// Lines a coded stream of size bytes can hold: every coded line takes at least one bit.
int32_t lines_possible(int32_t height, size_t size) {
  return int32_t(std::min<int64_t>(height, int64_t(std::min<size_t>(size, size_t(1) << 40)) * 8));
}

// Decodes the whole coded image (or tile) with Group 4 or one-dimensional Group 3.
int decode_whole(GFILE* f, GCIT* c, bool group4) {
  c->window_start = 0;
  c->lines_decoded = 0;
  c->missing_status = RQX_NO_MEMORY;
  int32_t room = f->rle_count;
  if (!fax_size_ok(f) || load_coded(f, c, group4 && !(f->flags & RQX_F_NO_BITREV))) {
    c->missing_status = f->status;
    return 1;
  }
  int32_t lines = lines_possible(f->height, c->coded_size);
  if (!prepare_store(f, c, lines)) {
    c->missing_status = f->status;
    return 1;
  }
  GRUNBUF store = store_over(c, lines, f->width);
  GFAXDEC dec{};
  dec.k = -1;
  dec.width = f->width;
  dec.lines = lines;
  dec.data = c->coded;
  dec.length = c->coded_size;
  int32_t st = group4 ? RQX_CVT_24_9f(&dec, &store, RQX_nine2buf) : RQX_CVT_23_9f(&dec, &store, RQX_nine2buf);
  int32_t delivered = take_store(c, store, lines);
  if ((st & 1) && c->runs_may_grow && store.used > 0) {
    void* shrunk = std::realloc(c->runs, size_t(store.used) * sizeof(uint16_t));
    if (shrunk) {
      c->runs = static_cast<uint16_t*>(shrunk);
      c->runs_capacity = size_t(store.used) * sizeof(uint16_t);
    }
  }
  if (st & 1) f->rle_count = int32_t(std::min<int64_t>(int64_t(store.used) * 2, 0x7FFFFFFF));
  return finish_decode(f, c, st, delivered, lines, room);
}

// Runs of a decoded line up to the width.
size_t runs_to_width(const uint16_t* line, int32_t width) {
  size_t k = 0;
  int64_t sum = 0;
  size_t limit = RQX_FAX_LINE_ENTRIES(width) - 3;
  while (sum < width && k < limit) sum += line[k++];
  return k;
}

// Saves where strip `strip` starts: the decoder's position and the line before it, kept
// as its runs followed by zero entries (at least two, an odd number in all).
bool save_strip_state(GFILE* f, GCIT* c, int32_t strip, const uint16_t* reference, const unsigned char* position,
                      uint32_t bits, int32_t bit_count) {
  size_t runs = runs_to_width(reference, f->width);
  auto* copy = static_cast<uint16_t*>(std::calloc((runs % 2) ? runs + 2 : runs + 3, sizeof(uint16_t)));
  if (!copy) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT restart state");
    return false;
  }
  std::memcpy(copy, reference, runs * sizeof(uint16_t));
  std::free(c->saved_ref_lines[strip]);
  c->saved_ref_lines[strip] = copy;
  c->saved_positions[strip] = const_cast<unsigned char*>(position);
  c->saved_bit_buffers[strip] = bits;
  c->saved_bit_counts[strip] = int16_t(bit_count);
  return true;
}

enum StripResult { kStripWhole, kStripFailed, kStripEnded };

// Decodes restart strip `strip` from its saved state into the run store, and saves the
// state of the next strip when it is not known yet.
StripResult decode_strip(GFILE* f, GCIT* c, int32_t strip, int32_t table, int32_t room) {
  const int32_t height = c->strip_height, width = f->width;
  int32_t first = strip * height;
  int32_t end = int32_t(std::min<int64_t>(int64_t(first) + std::min(height, table), f->height));
  uint16_t* reference = c->ref_buffers[0];
  uint16_t* out = c->ref_buffers[1];
  const uint16_t* saved = c->saved_ref_lines[strip];
  std::memset(reference, 0, line_bytes(width));
  std::memcpy(reference, saved, runs_to_width(saved, width) * sizeof(uint16_t));
  std::fill(c->line_table, c->line_table + table, -1);
  GRUNBUF store = store_over(c, table, width);
  GFAXDEC dec{};
  dec.width = width;
  dec.lines = table;
  dec.data = c->coded;
  dec.length = c->coded_size;
  const unsigned char* position = c->saved_positions[strip];
  uint32_t bits = c->saved_bit_buffers[strip];
  int32_t bit_count = c->saved_bit_counts[strip];
  int32_t st = RQX_FAX_OK;
  bool ended = false;
  for (int32_t line = first; line < end; ++line) {
    int32_t before = store.used;
    st = RQX_CVT_24_9f_pl(&dec, &store, RQX_nine2buf, out, reference, line + 1, &position, &bits, &bit_count,
                          first);
    if (!(st & 1)) break;
    if (store.used == before) {  // the end-of-facsimile-block
      ended = true;
      break;
    }
    std::swap(reference, out);
  }
  c->ref_buffers[0] = reference;
  c->ref_buffers[1] = out;
  c->window_start = first;
  int32_t delivered = take_store(c, store, table);
  f->rle_count = int32_t(std::min<int64_t>(int64_t(store.used) * 2, 0x7FFFFFFF));
  if (finish_decode(f, c, st, delivered, table, room)) return kStripFailed;
  if (ended) return kStripEnded;
  if (end < f->height && strip + 1 < c->saved_count && !c->saved_positions[strip + 1] &&
      !save_strip_state(f, c, strip + 1, reference, position, bits, bit_count)) {
    c->lines_decoded = 0;
    c->missing_status = RQX_NO_MEMORY;
    return kStripFailed;
  }
  return kStripWhole;
}

// Decodes the restart strip that holds the current line, walking from the nearest strip
// whose state is saved.
int decode_strips(GFILE* f, GCIT* c) {
  c->lines_decoded = 0;
  c->missing_status = RQX_NO_MEMORY;
  int32_t room = f->rle_count;
  if (!fax_size_ok(f)) {
    c->missing_status = f->status;
    return 1;
  }
  if (!c->saved_positions || !c->ref_buffers[0] || !c->ref_buffers[1]) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT restart strips");
    return 1;
  }
  if (!c->saved_positions[0] && load_coded(f, c, !(f->flags & RQX_F_NO_BITREV))) {
    c->missing_status = f->status;
    return 1;
  }
  int32_t table = lines_possible(std::min(c->strip_height, f->height), c->coded_size);
  if (!c->saved_positions[0]) {
    if (!prepare_store(f, c, table)) {
      c->missing_status = f->status;
      return 1;
    }
    uint16_t white[3] = {uint16_t(f->width), 0, 0};
    if (!save_strip_state(f, c, 0, white, c->coded, 0, 0)) {
      c->missing_status = f->status;
      return 1;
    }
  }
  int32_t target = f->current_line / c->strip_height;
  if (f->current_line < 0 || f->current_line >= f->height || target + 1 >= c->saved_count) {
    RQX_FAIL(f, RQX_PAST_END, "CCITT restart strip");
    c->missing_status = f->status;
    return 1;
  }
  for (int32_t strip = 0; strip <= target; ++strip) {
    if (strip < target && c->saved_positions[strip + 1]) continue;
    StripResult r = decode_strip(f, c, strip, table, room);
    if (r == kStripFailed) return 1;
    if (r == kStripEnded) {
      if (strip == target) return 0;
      // The coded data end before the strip that holds the line.
      RQX_FAIL(f, RQX_READ_FAILED, "CCITT restart strip past the coded lines");
      c->missing_status = RQX_READ_FAILED;
      return 1;
    }
  }
  return 0;
}

// Serves the current line from the run store as a packed row.
int serve_line(GFILE* f, GCIT* c, uint16_t* row) {
  int64_t index = int64_t(f->current_line) - c->window_start;
  if (f->status || index < 0 || index >= c->lines_decoded || !row) {
    if (!f->status) RQX_FAIL(f, c->missing_status ? c->missing_status : RQX_NO_MEMORY, "CCITT line not decoded");
    return 0;
  }
  size_t capacity = c->runs_capacity / sizeof(uint16_t);
  int32_t start = c->line_table[index];
  if (start < 0 || size_t(start) >= capacity ||
      rqx_rle_to_packed(f->width, c->runs + start, row, capacity - size_t(start)) != f->width) {
    RQX_FAIL(f, RQX_READ_FAILED, "CCITT line");
    return 0;
  }
  return f->width;
}

// ---- Writing -------------------------------------------------------------------------------

void drop_encoder(GFILE* f, GCIT* c) {
  if (c->encoder) RQX_CVT_9_24_exit(c->encoder, f);
  c->encoder = nullptr;
}

int fail_page(GFILE* f, GCIT* c, int32_t status, const char* text) {
  drop_encoder(f, c);
  RQX_FAIL(f, status, text);
  return 0;
}

// Starts a page: line buffers, the page buffer and the coder.
bool cit_start_page(GFILE* f, GCIT* c, bool group4) {
  size_t buffer = std::max(size_t(f->width) * 8, line_bytes(f->width));
  for (uint16_t*& line : c->line_buffers) {
    void* grown = std::realloc(line, buffer);
    if (!grown) {
      RQX_FAIL(f, RQX_NO_MEMORY, "CCITT line buffers");
      return false;
    }
    line = static_cast<uint16_t*>(grown);
  }
  size_t size = RQX_cit_page_estimate(f->width, f->height, (f->flags & RQX_F_TILED) != 0);
  size = std::max<size_t>(size, size_t(f->width + 2 * kLineSlack));
  size = (size + 1) & ~size_t(1);
  void* coded = std::realloc(c->coded, size);
  if (!coded) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT page buffer");
    return false;
  }
  c->coded = static_cast<unsigned char*>(coded);
  c->coded_capacity = size;
  c->line_buffer_size = size;
  if (RQX_CVT_9_24_enter(&c->encoder, f) != RQX_FAX_OK || !c->encoder) {
    c->encoder = nullptr;
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT coder");
    return false;
  }
  int64_t words = int64_t(size / 2);
  int32_t st = group4 ? RQX_CVT_9_24_init(c->encoder, f->width, f->height, c->coded, words, 0)
                      : RQX_CVT_9_23_init(c->encoder, f->width, f->height, c->coded, words, 0, -1, 0);
  if (!(st & 1)) {
    drop_encoder(f, c);
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT coder");
    return false;
  }
  return true;
}

// Grows the page buffer when the next line might not fit: from the bytes each line took so
// far, for the lines still to come, and at least by twice the width.
bool keep_room(GFILE* f, GCIT* c) {
  GFAXENC* e = c->encoder;
  int64_t used = e->position - e->start;
  int64_t size = int64_t(c->coded_capacity);
  if (used + f->width + kLineSlack < size) return true;
  int64_t lines = int64_t(f->current_line) + 1;
  int64_t grown = f->width + used * (int64_t(f->height) + f->width) / lines;
  grown = std::max({grown, size + 2 * int64_t(f->width), used + f->width + 2 * kLineSlack});
  grown = (grown + 1) & ~int64_t(1);
  void* moved = std::realloc(c->coded, size_t(grown));
  if (!moved) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT page buffer");
    return false;
  }
  c->coded = static_cast<unsigned char*>(moved);
  c->coded_capacity = size_t(grown);
  e->start = c->coded;
  e->position = c->coded + used;
  e->room += (grown - size) / 2;
  e->room_at_start = grown / 2;
  return true;
}

// Ends the page and writes it at the file's current position.
int cit_end_page(GFILE* f, GCIT* c, bool group4) {
  int64_t words = 0;
  int32_t st = group4 ? RQX_CVT_9_24_eop(c->encoder, &words) : RQX_CVT_9_23_eop(c->encoder, &words);
  if (!(st & 1) || words < 0 || size_t(words) * 2 > c->coded_capacity)
    return fail_page(f, c, RQX_WRITE_FAILED, "CCITT end of page");
  size_t bytes = size_t(words) * 2;
  c->coded_size = bytes;
  if (group4 && !(f->flags & RQX_F_NO_BITREV))
    for (size_t i = 0; i < bytes; ++i) c->coded[i] = c->bitrev[c->coded[i]];
  bool written = c->hold_page || bytes == 0 || f->fwrite(c->coded, 1, bytes, f->file) == bytes;
  drop_encoder(f, c);
  if (!written) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "CCITT page");
    return 0;
  }
  if (f->flags & RQX_F_TILED) f->current_line = -1;
  return f->width;
}

int put_page_line(GFILE* f, const uint16_t* row, bool group4) {
  GCIT* c = f->cit;
  if (!c) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT state");
    return 0;
  }
  if (!fax_size_ok(f)) return 0;
  if (!row) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "CCITT line");
    return 0;
  }
  if (!c->encoder && !cit_start_page(f, c, group4)) return 0;
  if (!keep_room(f, c)) return fail_page(f, c, RQX_NO_MEMORY, "CCITT page buffer");
  // Odd lines go to the first buffer, even ones to the second: the previous line stays
  // intact as the coder's reference.
  uint16_t* runs = c->line_buffers[(f->current_line & 1) ? 0 : 1];
  std::memset(runs, 0, line_bytes(f->width));
  int32_t count = rqx_packed_to_rle(f->width, row, runs);
  int32_t st = group4 ? RQX_CVT_9_24_line(c->encoder, runs, count) : RQX_CVT_9_23_line(c->encoder, runs, count);
  if (!(st & 1)) return fail_page(f, c, RQX_WRITE_FAILED, "CCITT line");
  if (f->height - f->current_line == 1) return cit_end_page(f, c, group4);
  return f->width;
}

int get_page_line(GFILE* f, uint16_t* row, bool group4) {
  GCIT* c = f->cit;
  if (!c) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT state");
    return 0;
  }
  bool strips = group4 && c->strip_height > 0 && !(f->flags & RQX_F_TILED);
  if (c->undecoded) {
    c->undecoded = 0;
    if (group4) RQX_init_cit24_decomp(f);
    else RQX_init_cit23_decomp(f);
  } else if (strips && (f->current_line < c->window_start ||
                        f->current_line >= int64_t(c->window_start) + c->strip_height)) {
    if (f->data_type != RQX_DT_CCITT4) {
      RQX_FAIL(f, RQX_UNSUPPORTED, "CCITT restart strips");
      return 0;
    }
    RQX_init_cit24_decomp(f);
  }
  return serve_line(f, c, row);
}

void free_strip_states(GCIT* c) {
  if (c->saved_ref_lines)
    for (int32_t i = 0; i < c->saved_count; ++i) std::free(c->saved_ref_lines[i]);
  std::free(c->saved_ref_lines);
  std::free(c->saved_positions);
  std::free(c->saved_bit_buffers);
  std::free(c->saved_bit_counts);
  std::free(c->ref_buffers[0]);
  std::free(c->ref_buffers[1]);
  c->saved_ref_lines = nullptr;
  c->saved_positions = nullptr;
  c->saved_bit_buffers = nullptr;
  c->saved_bit_counts = nullptr;
  c->ref_buffers[0] = c->ref_buffers[1] = nullptr;
  c->saved_count = 0;
}

}  // namespace

int RQX_init_cit24_decomp(GFILE* f) {
  GCIT* c = f->cit;
  if (!c) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT state");
    return 1;
  }
  if (c->strip_height > 0 && !(f->flags & RQX_F_TILED)) return decode_strips(f, c);
  return decode_whole(f, c, true);
}

int RQX_init_cit23_decomp(GFILE* f) {
  GCIT* c = f->cit;
  if (!c) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT state");
    return 1;
  }
  return decode_whole(f, c, false);
}

int RQX_getline_type24_ns(GFILE* f, uint16_t* row) { return get_page_line(f, row, true); }
int RQX_getline_type23_ns(GFILE* f, uint16_t* row) { return get_page_line(f, row, false); }
int RQX_putline_type24(GFILE* f, const uint16_t* row) { return put_page_line(f, row, true); }
int RQX_putline_type23(GFILE* f, const uint16_t* row) { return put_page_line(f, row, false); }

int RQX_cit_set_strip_height(GFILE* f, int32_t lines) {
  GCIT* c = f->cit;
  if (!c) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT state");
    return 1;
  }
  if (lines == c->strip_height) return 0;
  free_strip_states(c);
  // What the run store holds belongs to the old strips.
  c->window_start = 0;
  c->lines_decoded = 0;
  c->undecoded = 1;
  c->strip_height = lines;
  if (lines <= 0) return 0;
  int64_t strips = int64_t(f->height < 0 ? 0 : f->height) / lines + 2;
  // Every coded line takes at least one bit: more strips than the file has bits is a
  // damaged height, not a reason to allocate.
  int64_t length = rqx_file_length(f);
  if (length < 0 || strips > length * 8 + 2 || strips > 0x7FFFFFFF) {
    c->strip_height = -1;
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT strip tables");
    return 1;
  }
  size_t n = size_t(strips);
  c->saved_ref_lines = static_cast<uint16_t**>(std::calloc(n, sizeof(uint16_t*)));
  c->saved_positions = static_cast<unsigned char**>(std::calloc(n, sizeof(unsigned char*)));
  c->saved_bit_buffers = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
  c->saved_bit_counts = static_cast<int16_t*>(std::calloc(n, sizeof(int16_t)));
  c->saved_count = int32_t(n);
  for (uint16_t*& line : c->ref_buffers)
    line = f->width > 0 ? static_cast<uint16_t*>(std::calloc(RQX_FAX_LINE_ENTRIES(f->width), sizeof(uint16_t)))
                        : nullptr;
  if (!c->saved_ref_lines || !c->saved_positions || !c->saved_bit_buffers || !c->saved_bit_counts ||
      !c->ref_buffers[0] || !c->ref_buffers[1]) {
    free_strip_states(c);
    c->strip_height = -1;
    RQX_FAIL(f, RQX_NO_MEMORY, "CCITT strip tables");
    return 1;
  }
  return 0;
}

void RQX_cit_drop_decoded(GFILE* f) {
  GCIT* c = f->cit;
  if (!c) return;
  if (c->saved_positions) {
    // The saved states point into the coded data.
    for (int32_t i = 0; i < c->saved_count; ++i) {
      std::free(c->saved_ref_lines[i]);
      c->saved_ref_lines[i] = nullptr;
      c->saved_positions[i] = nullptr;
    }
  }
  if (!c->encoder) {
    std::free(c->coded);
    c->coded = nullptr;
    c->coded_size = c->coded_capacity = 0;
  }
  if (c->runs_may_grow) {
    std::free(c->runs);
    c->runs = nullptr;
    c->runs_capacity = 0;
  }
  std::free(c->line_table);
  c->line_table = nullptr;
  c->window_start = 0;
  c->lines_decoded = 0;
  c->undecoded = 1;
}

size_t RQX_cit_page_estimate(int32_t width, int32_t height, bool tiled) {
  int64_t pixels = int64_t(std::max(width, 0)) * std::max(height, 0);
  if (!tiled && pixels > kSmallPage) pixels /= kPixelsPerByte;
  return size_t(pixels);
}
