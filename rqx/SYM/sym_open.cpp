// Opening and closing symbol fonts: the read open takes the header, the character map
// and every symbol record, each checked against the file before it is used; the write
// open writes the fixed part of a new header; the close of a new font writes its map,
// records and size word, the bitmaps having been written row by row.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/SYM/sym.h"

namespace {

bool read_exact(GFILE* f, unsigned char* buffer, size_t n) {
  return n == 0 || f->fread(buffer, 1, n, f->file) == n;
}

int failed(GFILE* f, int32_t code, const char* part) {
  RQX_FAIL(f, code, part);
  return 1;
}

void decode_record(const unsigned char* b, SYM_RECORD* r) {
  r->offset = plat_get_le16(b);
  r->bitmap_width = b[2];
  r->bitmap_height = b[3];
  r->x_offset = b[4];
  r->y_offset = b[5];
  r->cell_width = b[6];
  r->cell_height = b[7];
}

void encode_record(const SYM_RECORD& r, unsigned char* b) {
  plat_put_le16(b, r.offset);
  b[2] = r.bitmap_width;
  b[3] = r.bitmap_height;
  b[4] = r.x_offset;
  b[5] = r.y_offset;
  b[6] = r.cell_width;
  b[7] = r.cell_height;
}

// The header and every record in the file form.
std::vector<unsigned char> encode_header(const SYM_SPECS* s) {
  std::vector<unsigned char> b(size_t(SYM_HEADER_BYTES) + size_t(SYM_RECORD_BYTES) * size_t(s->count));
  std::memcpy(b.data(), s->magic, SYM_MAGIC_BYTES);
  plat_put_le32(b.data() + SYM_SIZE_OFFSET, uint32_t(s->size));
  plat_put_le32(b.data() + SYM_AREA_OFFSET, uint32_t(s->area));
  std::memcpy(b.data() + SYM_MAP_OFFSET, s->map, SYM_MAP_BYTES);
  for (int i = 0; i < s->count; ++i)
    encode_record(s->records[i], b.data() + SYM_HEADER_BYTES + size_t(SYM_RECORD_BYTES) * i);
  return b;
}

// A record whose bitmap lies beyond the file's data cannot be read. One whose bitmap
// reaches past its cell is read clipped to the cell (the rows keep to the cell width):
// the window layer's fonts have such symbols, a letter whose tail overhangs its advance
// or whose x offset, a signed byte there, puts it left of the pen.
int check_record(GFILE* f, const SYM_SPECS* s, const SYM_RECORD& r) {
  if (r.bitmap_width == 0 || r.bitmap_height == 0) return 0;
  int64_t end = sym_area_start(s) + r.offset + int64_t(sym_row_bytes(r.bitmap_width)) * r.bitmap_height;
  if (end > s->data_end) return failed(f, RQX_READ_FAILED, "symbol bitmap past the end of the file");
  return 0;
}

// Writes the bitmap-area word, the map and every record, then the size word: the file's
// data end where the last bitmap given out ends.
void write_directory(GFILE* f, SYM_SPECS* s) {
  int64_t length = SYM_HEADER_BYTES + int64_t(SYM_RECORD_BYTES) * s->count + s->area_used;
  s->size = int32_t(length - SYM_AREA_BASE);
  std::vector<unsigned char> b = encode_header(s);
  size_t n = b.size() - SYM_AREA_OFFSET;
  if (f->fseek(f->file, SYM_AREA_OFFSET, 0) != 0 || f->fwrite(b.data() + SYM_AREA_OFFSET, 1, n, f->file) != n) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "symbol map and records");
    return;
  }
  if (f->fflush(f->file) != 0 || f->fseek(f->file, SYM_SIZE_OFFSET, 0) != 0 ||
      f->fwrite(b.data() + SYM_SIZE_OFFSET, 1, 4, f->file) != 4) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "symbol font size");
    return;
  }
  f->fflush(f->file);
}

}  // namespace

int RQX_sym_read_header(GFILE* f, SYM_SPECS* s) {
  int64_t length = rqx_file_length(f);
  f->frewind(f->file);
  unsigned char head[SYM_HEADER_BYTES];
  if (length < SYM_HEADER_BYTES || !read_exact(f, head, sizeof head))
    return failed(f, RQX_READ_FAILED, "symbol font header");
  if (!sym_file(head)) return failed(f, RQX_NOT_STANDARD2, "FONT");
  std::memcpy(s->magic, head, SYM_MAGIC_BYTES);
  s->size = int32_t(plat_get_le32(head + SYM_SIZE_OFFSET));
  s->area = int32_t(plat_get_le32(head + SYM_AREA_OFFSET));
  std::memcpy(s->map, head + SYM_MAP_OFFSET, SYM_MAP_BYTES);
  int count = 0;
  for (uint8_t symbol : s->map) count += symbol != 0;

  // The size word says where the data end: not before the records, not past the file.
  if (s->size < 0) return failed(f, RQX_NOT_STANDARD2, "symbol font size");
  s->data_end = int64_t(s->size) + SYM_AREA_BASE;
  if (s->data_end > length) return failed(f, RQX_READ_FAILED, "symbol font shorter than its size");
  if (count == 0) return failed(f, RQX_NOT_STANDARD2, "symbol font without symbols");
  int64_t records_end = SYM_HEADER_BYTES + int64_t(SYM_RECORD_BYTES) * count;
  if (records_end > s->data_end) return failed(f, RQX_READ_FAILED, "symbol records");
  // The bitmap area follows the records and starts within the data.
  if (s->area < sym_area_word(count) || sym_area_start(s) > s->data_end)
    return failed(f, RQX_NOT_STANDARD2, "symbol bitmap area");

  if (RQX_sym_resize_records(f, s, count)) return 1;
  std::vector<unsigned char> b(size_t(SYM_RECORD_BYTES) * count);
  if (!read_exact(f, b.data(), b.size())) return failed(f, RQX_READ_FAILED, "symbol records");
  for (int i = 0; i < count; ++i) {
    decode_record(b.data() + size_t(SYM_RECORD_BYTES) * i, &s->records[i]);
    if (check_record(f, s, s->records[i])) return 1;
  }
  return 0;
}

int RQX_sym_init_header(GFILE* f, SYM_SPECS* s) {
  std::memcpy(s->magic, "FONT", SYM_MAGIC_BYTES);
  s->size = 0;
  s->area = SYM_INITIAL_AREA;
  std::memset(s->map, 0, SYM_MAP_BYTES);
  if (RQX_sym_resize_records(f, s, 1)) return 1;
  std::vector<unsigned char> b = encode_header(s);
  f->frewind(f->file);
  if (f->fwrite(b.data(), 1, SYM_HEADER_BYTES, f->file) != size_t(SYM_HEADER_BYTES))
    return failed(f, RQX_WRITE_FAILED, "symbol font header");
  return 0;
}

GFILE* RQX_open_SYM_r(GFILE* f, const char*, int, int) {
  SYM_SPECS* s = static_cast<SYM_SPECS*>(std::calloc(1, sizeof(SYM_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "SYM_SPECS");
    return nullptr;
  }
  f->specs = s;
  s->file = f->file;
  s->placed = -1;
  if (RQX_sym_read_header(f, s)) {
    RQX_SYM_free_specs(f);
    return nullptr;
  }
  f->active_image = 0;
  f->width = s->records[0].cell_width;
  f->height = s->records[0].cell_height;
  f->bits = 1;
  f->bands = 1;
  f->data_type = RQX_DT_BILEVEL;
  if (s->count > 1) f->flags |= RQX_F_MULTI_IMAGE;
  f->standard = RQX_STD_SYM;
  f->active_ov = -2;
  RQX_sym_fill_slots(f);
  f->status = 0;
  return f;
}

int RQX_open_SYM_w(GFILE* f) {
  SYM_SPECS* s = static_cast<SYM_SPECS*>(std::calloc(1, sizeof(SYM_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "SYM_SPECS");
    return 1;
  }
  s->file = f->file;
  s->placed = -1;
  if (RQX_sym_init_header(f, s)) {
    std::free(s->records);
    std::free(s);
    return 1;
  }
  f->specs = s;
  f->bits = 1;
  f->bands = 1;
  f->data_type = RQX_DT_BILEVEL;
  RQX_sym_fill_slots(f);
  return 0;
}

void RQX_close_SYM(GFILE* f) {
  SYM_SPECS* s = sym_specs(f);
  if (!s) return;
  if (RQX_sym_creating(f)) {
    // A symbol selected but never written still gets its map byte and record, and the rows
    // of its cell not written are blank: its bitmap is in the file whole.
    if (!(f->flags & RQX_F_HEADER_WRITTEN)) RQX_SYM_write_header(f);
    RQX_complete_new_file(f);
    write_directory(f, s);
  }
  RQX_SYM_free_specs(f);
}
