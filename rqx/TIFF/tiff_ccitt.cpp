// The TIFF fax codings: compression 2 (Modified Huffman, every row on a byte boundary), 3
// (Group 3: one-dimensional rows after end-of-line codes, or two-dimensional rows when the
// file's T4Options say so) and 4 (Group 4). Reading decodes a whole strip or tile into
// run-length lines and serves rows from them; writing codes the rows of a strip or tile as
// they are flushed. The codec itself (rqx_ccitt.h) knows nothing of files; the bit order of
// the file (FillOrder) is settled here.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/TIFF/gtiff.h"
#include "rqx/rqx_ccitt.h"

namespace {

// ---- Reading -------------------------------------------------------------------------

// The run store the decoders fill, with the lines stored so far: lines must come in order.
struct FaxStore {
  GRUNBUF store;
  int32_t stored;  // lines 1 to stored are in the store
};

int32_t keep_line(GRUNBUF* store, const uint16_t* runs, int32_t count, int32_t line) {
  FaxStore* s = reinterpret_cast<FaxStore*>(store);
  if (line != s->stored + 1 || line > store->expected_lines || count < 0) return RQX_FAX_BAD_DATA;
  int32_t status = RQX_nine2buf(store, runs, count, line);
  if (status & 1) s->stored = line;
  return status;
}

// Remembers that block `index` cannot be decoded: its rows fail at once, with this status.
GTIFF_FAX_RUNS* refuse_block(GFILE* f, GTIFF_FAX_RUNS& s, int64_t index, int32_t status, const char* detail) {
  s.key = index;
  s.failure = status;
  s.rows = 0;
  RQX_FAIL(f, status, detail);
  return nullptr;
}

// Decodes block `index` (a strip, or a tile `width` pixels wide) of `rows` rows into the
// record's run store, unless it holds that block already. Null with a status when the block
// cannot be decoded: no row of it is served then.
GTIFF_FAX_RUNS* decode_fax_block(GFILE* f, TIFF_SPECS* t, int64_t index, uint32_t width, uint32_t rows) {
  TIFF_BUFFERS* b = RQX_tiff_buffers(f, t);
  if (!b) return nullptr;
  GTIFF_FAX_RUNS& s = b->fax;
  if (s.key == index) {
    if (!s.failure) return &s;
    RQX_FAIL(f, s.failure, "Bad Return from cit");
    return nullptr;
  }
  s.key = -1;
  s.failure = 0;
  s.rows = s.used = 0;
  if (index < 0 || index >= t->num_strips) return refuse_block(f, s, index, RQX_READ_FAILED, "strip");
  if (t->samples != 1 || t->bits[0] != 1) return refuse_block(f, s, index, RQX_SINGLE_STRIP, "tiff compression type");
  if (width == 0 || width > uint32_t(RQX_FAX_MAX_WIDTH))
    return refuse_block(f, s, index, RQX_SINGLE_STRIP, "fax line width");
  int64_t offset = t->strip_offsets[index], count = t->strip_byte_counts[index];
  // The open held every strip inside the file, so the coded bytes are no more than it has.
  if (offset == 0 || count <= 0) return refuse_block(f, s, index, RQX_READ_FAILED, "empty strip");
  if (!b->raw.grow(size_t(count))) return refuse_block(f, s, index, RQX_NO_MEMORY, "strip buffer");
  unsigned char* coded = b->raw.data();
  if (f->fseek(f->file, f->image_offset + offset, 0) != 0 ||
      f->fread(coded, 1, size_t(count), f->file) != size_t(count))
    return refuse_block(f, s, index, RQX_READ_FAILED, "reading strip");
  // The codec takes the first code bit from the low bit of a byte.
  if (t->fill_order != GTIFF_FILL_LSB_FIRST)
    for (int64_t i = 0; i < count; ++i) coded[i] = t->bitrev[coded[i]];

  // Every coded line takes at least one bit: more rows than bits cannot be in the block.
  uint64_t most = uint64_t(count) * 8 + 1;
  int32_t expected = int32_t(std::min<uint64_t>(rows, most));
  s.lines.clear();
  if (!gtiff_grow(s.lines, size_t(expected))) return refuse_block(f, s, index, RQX_NO_MEMORY, "row table");
  if (s.capacity < int32_t(RQX_FAX_LINE_ENTRIES(int32_t(width)) + 2)) {
    int32_t capacity = int32_t(RQX_FAX_LINE_ENTRIES(int32_t(width))) * 2 + 2;
    void* runs = std::realloc(s.runs.get(), size_t(capacity) * sizeof(uint16_t));
    if (!runs) return refuse_block(f, s, index, RQX_NO_MEMORY, "run buffer");
    (void)s.runs.release();
    s.runs.reset(static_cast<uint16_t*>(runs));
    s.capacity = capacity;
  }

  FaxStore store{};
  store.store.runs = s.runs.release();
  store.store.line_table = s.lines.data();
  store.store.growth_step = int32_t(width);
  store.store.expected_lines = expected;
  store.store.capacity = s.capacity;
  store.store.may_grow = 1;
  GFAXDEC dec{};
  dec.width = int32_t(width);
  dec.lines = expected;
  dec.data = coded;
  dec.length = size_t(count);
  // T4Options bit 0: rows may be two-dimensional, each with its tag bit.
  dec.k = (t->t4_options & GTIFF_T4_2D) ? 0 : -1;
  int32_t status = t->compression == GTIFF_COMP_CCITT_G4   ? RQX_CVT_24_9f(&dec, &store.store, keep_line)
                   : t->compression == GTIFF_COMP_CCITT_G3 ? RQX_CVT_23_9f(&dec, &store.store, keep_line)
                                                           : RQX_CVT_t2_i9(&dec, &store.store, keep_line);
  s.runs.reset(store.store.runs);
  s.capacity = store.store.capacity;
  s.used = store.store.used;
  s.rows = store.stored;
  s.key = index;
  // Data that does not end cleanly after the block's last row still gave every row.
  if (!(status & 1) && uint32_t(store.stored) < rows) {
    bool memory = status == RQX_FAX_NO_ROOM || status == RQX_FAX_NO_MEMORY;
    return refuse_block(f, s, index, memory ? RQX_NO_MEMORY : RQX_READ_FAILED, "Bad Return from cit");
  }
  return &s;
}

// Row r of a decoded block as packed 16-bit units in file byte order (first pixel in the
// top bit of the first byte), in `words` of (width + 15) / 16 units.
void fax_row_bytes(const GTIFF_FAX_RUNS& s, uint32_t r, uint32_t width, uint16_t* words) {
  size_t units = (size_t(width) + 15) / 16;
  std::fill(words, words + units, uint16_t(0));
  int32_t first = s.lines[r];
  rqx_rle_to_packed(int32_t(width), s.runs.get() + first, words, size_t(s.used - first));
  for (size_t i = 0; i < units; ++i) {
    uint16_t unit = words[i];
    plat_put_be16(reinterpret_cast<unsigned char*>(words + i), unit);
  }
}

// ---- Writing -------------------------------------------------------------------------

enum class FaxCoding { group4, group3, modified_huffman };

// Room for `bytes` more coded bytes: the buffer grows and the coder follows it.
bool make_room(GFILE* f, GCIT* c, size_t bytes) {
  GFAXENC* e = c->encoder;
  if (e->room * 2 >= int64_t(bytes)) return true;
  size_t at = size_t(e->position - e->start);
  size_t size = std::max(c->coded_capacity * 2, at + bytes + 64);
  unsigned char* grown = static_cast<unsigned char*>(std::realloc(c->coded, size));
  if (!grown) {
    RQX_FAIL(f, RQX_NO_MEMORY, "fax strip buffer");
    return false;
  }
  c->coded = grown;
  c->coded_capacity = size;
  e->start = grown;
  e->position = grown + at;
  e->room = int64_t(size / 2) - int64_t(at / 2);
  e->room_at_start = int64_t(size / 2);
  return true;
}

// Status of the file for a failing coder status.
int32_t coder_failure(int32_t status) {
  return status == RQX_FAX_NO_MEMORY || status == RQX_FAX_NO_ROOM ? RQX_NO_MEMORY : RQX_WRITE_FAILED;
}

// Codes one packed row into the block being written; the block's first row starts the coder
// for the coding asked for. 0, or 1 with a status.
int put_fax_row(GFILE* f, const uint16_t* packed, FaxCoding coding) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  GCIT* c = f->cit;
  if (!t || !c || !t->fax.width || !c->line_buffers[0] || !c->line_buffers[1]) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "no fax block");
    return 1;
  }
  if (!c->encoder) {
    GFAXENC* e = nullptr;
    if (!(RQX_CVT_9_24_enter(&e, f) & 1) || !e) {
      RQX_FAIL(f, RQX_NO_MEMORY, "fax coder");
      return 1;
    }
    c->encoder = e;
    int32_t width = int32_t(t->fax.width), lines = int32_t(t->fax.rows);
    int64_t room = int64_t(c->coded_capacity / 2);
    int32_t status = coding == FaxCoding::group4   ? RQX_CVT_9_24_init(e, width, lines, c->coded, room, 0)
                     : coding == FaxCoding::group3 ? RQX_CVT_9_23_init(e, width, lines, c->coded, room, 0, -1, 0)
                                                   : RQX_CVT_9_23_init(e, width, lines, c->coded, room, 0, -2, 1);
    if (!(status & 1)) {
      RQX_FAIL(f, coder_failure(status), "compression errors");
      return 1;
    }
    t->fax.coded_rows = 0;
  }
  GFAXENC* e = c->encoder;
  // The coder keeps the previous row as its reference: rows alternate between two buffers.
  uint16_t* line = c->line_buffers[t->fax.coded_rows & 1];
  int32_t count = rqx_packed_to_rle(int32_t(t->fax.width), packed, line);
  if (!make_room(f, c, size_t(t->fax.width) + 64)) return 1;
  int32_t status = coding == FaxCoding::group4 ? RQX_CVT_9_24_line(e, line, count) : RQX_CVT_9_23_line(e, line, count);
  if (!(status & 1)) {
    RQX_FAIL(f, coder_failure(status), "compression errors");
    return 1;
  }
  ++t->fax.coded_rows;
  return 0;
}

// Ends the coder of a block, whatever happened to it.
struct EndCoder {
  GFILE* f;
  ~EndCoder() {
    if (f->cit && f->cit->encoder) {
      RQX_CVT_9_24_exit(f->cit->encoder, f);
      f->cit->encoder = nullptr;
    }
  }
};

}  // namespace

const uint16_t* RQX_tiff_fax_block_row_runs(GFILE* f, TIFF_SPECS* t, int64_t index, uint32_t width, uint32_t rows,
                                            uint32_t r, size_t* count) {
  GTIFF_FAX_RUNS* s = decode_fax_block(f, t, index, width, rows);
  if (!s) return nullptr;
  if (r >= uint32_t(s->rows)) {
    RQX_FAIL(f, RQX_READ_FAILED, "strip shorter than its rows");
    return nullptr;
  }
  *count = size_t(s->used - s->lines[r]);
  return s->runs.get() + s->lines[r];
}

const uint16_t* RQX_tiff_fax_row_runs(GFILE* f, TIFF_SPECS* t, uint32_t y, size_t* count) {
  if (y >= t->height || !t->rows_per_strip) {
    RQX_FAIL(f, RQX_PAST_END, "tifgetli");
    return nullptr;
  }
  uint32_t strip = y / t->rows_per_strip;
  uint32_t first = strip * t->rows_per_strip;
  return RQX_tiff_fax_block_row_runs(f, t, strip, t->width, std::min(t->rows_per_strip, t->height - first), y - first,
                                     count);
}

const unsigned char* RQX_do_CCITT_data(GFILE* f, TIFF_SPECS* t, uint32_t y) {
  size_t count = 0;
  if (!RQX_tiff_fax_row_runs(f, t, y, &count)) return nullptr;
  std::vector<uint16_t>& row = t->buffers->fax_row;
  if (!gtiff_grow(row, (size_t(t->width) + 15) / 16)) {
    RQX_FAIL(f, RQX_NO_MEMORY, "fax row");
    return nullptr;
  }
  const GTIFF_FAX_RUNS& s = t->buffers->fax;
  fax_row_bytes(s, y % t->rows_per_strip, t->width, row.data());
  return reinterpret_cast<const unsigned char*>(row.data());
}

int64_t RQX_tiff_fax_decode_rows(GFILE* f, TIFF_SPECS* t, int64_t index, uint32_t width, unsigned char* dest,
                                 size_t capacity, size_t row_length) {
  uint32_t rows = row_length ? uint32_t(std::min<size_t>(capacity / row_length, 0xFFFFFFFFu)) : 0;
  GTIFF_FAX_RUNS* s = decode_fax_block(f, t, index, width, rows);
  if (!s) return -1;
  std::vector<uint16_t> words;
  if (!gtiff_grow(words, (size_t(width) + 15) / 16)) {
    RQX_FAIL(f, RQX_NO_MEMORY, "fax row");
    return -1;
  }
  uint32_t decoded = std::min<uint32_t>(uint32_t(s->rows), rows);
  for (uint32_t r = 0; r < decoded; ++r) {
    fax_row_bytes(*s, r, width, words.data());
    std::memcpy(dest + size_t(r) * row_length, words.data(), std::min(row_length, words.size() * 2));
  }
  return int64_t(decoded) * int64_t(row_length);
}

int RQX_tiff_fax_code_block(GFILE* f, TIFF_SPECS* t, const unsigned char* rows, uint32_t count, uint32_t width,
                            size_t row_length, const unsigned char** out, size_t* length) {
  if (width == 0 || width > uint32_t(RQX_FAX_MAX_WIDTH) || t->samples != 1 || t->bits[0] != 1 || count == 0) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "tiff compression type");
    return 0;
  }
  if (!f->cit && RQX_init_cit_struct(f)) return 0;
  GCIT* c = f->cit;
  EndCoder end{f};
  size_t line_bytes = RQX_FAX_LINE_ENTRIES(int32_t(width)) * sizeof(uint16_t);
  if (c->line_buffer_size < line_bytes || !c->line_buffers[0] || !c->line_buffers[1]) {
    for (auto& buffer : c->line_buffers) {
      void* grown = std::realloc(buffer, line_bytes);
      if (!grown) {
        RQX_FAIL(f, RQX_NO_MEMORY, "fax line buffers");
        return 0;
      }
      buffer = static_cast<uint16_t*>(grown);
    }
    c->line_buffer_size = line_bytes;
  }
  // A first guess from the raw size; the buffer grows while rows are coded.
  size_t guess = std::max(size_t(count) * row_length / 8, size_t(width) + 256);
  if (c->coded_capacity < guess) {
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(c->coded, guess));
    if (!grown) {
      RQX_FAIL(f, RQX_NO_MEMORY, "fax strip buffer");
      return 0;
    }
    c->coded = grown;
    c->coded_capacity = guess;
  }
  if (c->encoder) {
    RQX_CVT_9_24_exit(c->encoder, f);
    c->encoder = nullptr;
  }
  t->fax = GTIFF_FAX_BLOCK{width, count, 0};

  std::vector<uint16_t> packed((size_t(width) + 15) / 16);
  int (*put_row)(GFILE*, const uint16_t*) = t->compression == GTIFF_COMP_CCITT_G4   ? tif_putbin_G4_line
                                            : t->compression == GTIFF_COMP_CCITT_G3 ? tif_putbin_G3_line
                                                                                    : tif_putbin_G3b_line;
  for (uint32_t r = 0; r < count; ++r) {
    const unsigned char* row = rows + size_t(r) * row_length;
    for (size_t i = 0; i < packed.size(); ++i) {
      size_t at = 2 * i;
      packed[i] = uint16_t((row[at] << 8) | (at + 1 < row_length ? row[at + 1] : 0));
    }
    if (put_row(f, packed.data())) return 0;
  }
  if (!make_room(f, c, 64)) return 0;
  int64_t words = 0;
  int32_t status = t->compression == GTIFF_COMP_CCITT_G4 ? RQX_CVT_9_24_eop(c->encoder, &words)
                                                         : RQX_CVT_9_23_eop(c->encoder, &words);
  if (!(status & 1) || words < 0 || size_t(words) * 2 > c->coded_capacity) {
    RQX_FAIL(f, coder_failure(status), "compression errors");
    return 0;
  }
  // Files are written with the first code bit in the top bit of a byte (FillOrder 1).
  size_t n = size_t(words) * 2;
  for (size_t i = 0; i < n; ++i) c->coded[i] = t->bitrev[c->coded[i]];
  c->coded_size = n;
  *out = c->coded;
  *length = n;
  return 1;
}

int tif_putbin_G4_line(GFILE* f, const uint16_t* packed) { return put_fax_row(f, packed, FaxCoding::group4); }
int tif_putbin_G3_line(GFILE* f, const uint16_t* packed) { return put_fax_row(f, packed, FaxCoding::group3); }
int tif_putbin_G3b_line(GFILE* f, const uint16_t* packed) {
  return put_fax_row(f, packed, FaxCoding::modified_huffman);
}
