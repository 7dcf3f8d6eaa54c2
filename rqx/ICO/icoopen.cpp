// Opening and closing icon files: the read open loads the directory and every image into
// memory; the write open prepares one empty image; the close of a file open for writing
// or modification writes the whole icon from memory in one pass, images right after the
// directory.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/ICO/ico.h"

namespace {

ICO_SPECS* open_specs_of(GFILE* f) { return static_cast<ICO_SPECS*>(f->specs); }

bool read_exact(GFILE* f, unsigned char* buffer, size_t n) {
  return n == 0 || f->fread(buffer, 1, n, f->file) == n;
}

// Fails the load with `code` and the part of the file that was being read.
int load_failed(GFILE* f, int32_t code, const char* part) {
  RQX_FAIL(f, code, part);
  return 1;
}

// Copies `rows` rows of `width` bits from rows `from_stride` bytes apart into rows
// `to_stride` bytes apart, bit positions counted from the most significant bit; a stride
// of 0 means the rows follow one another bit for bit (the callers' unpadded AND mask).
void copy_bit_rows(const uint8_t* from, size_t from_stride, uint8_t* to, size_t to_stride, int width, int rows) {
  for (int r = 0; r < rows; ++r) {
    size_t from_bit = from_stride ? r * from_stride * 8 : size_t(r) * width;
    size_t to_bit = to_stride ? r * to_stride * 8 : size_t(r) * width;
    for (int x = 0; x < width; ++x, ++from_bit, ++to_bit) {
      int bit = (from[from_bit / 8] >> (7 - from_bit % 8)) & 1;
      uint8_t mask = uint8_t(0x80 >> (to_bit % 8));
      if (bit) to[to_bit / 8] |= mask;
      else to[to_bit / 8] &= uint8_t(~mask);
    }
  }
}

void decode_entry(const unsigned char* b, ICO_ENTRY* e) {
  e->width = b[0];
  e->height = b[1];
  e->colour_count = b[2];
  e->reserved = b[3];
  e->planes = plat_get_le16(b + 4);
  e->bit_count = plat_get_le16(b + 6);
  e->resource_size = plat_get_le32(b + 8);
  e->image_offset = plat_get_le32(b + 12);
}

void encode_entry(const ICO_ENTRY& e, unsigned char* b) {
  b[0] = e.width;
  b[1] = e.height;
  b[2] = e.colour_count;
  b[3] = e.reserved;
  plat_put_le16(b + 4, e.planes);
  plat_put_le16(b + 6, e.bit_count);
  plat_put_le32(b + 8, e.resource_size);
  plat_put_le32(b + 12, e.image_offset);
}

void decode_info(const unsigned char* b, ICO_INFO* h) {
  h->biSize = plat_get_le32(b);
  h->biWidth = int32_t(plat_get_le32(b + 4));
  h->biHeight = int32_t(plat_get_le32(b + 8));
  h->biPlanes = plat_get_le16(b + 12);
  h->biBitCount = plat_get_le16(b + 14);
  h->compression = plat_get_le32(b + 16);
  h->biSizeImage = plat_get_le32(b + 20);
  h->biXPelsPerMeter = int32_t(plat_get_le32(b + 24));
  h->biYPelsPerMeter = int32_t(plat_get_le32(b + 28));
  h->biClrUsed = plat_get_le32(b + 32);
  h->biClrImportant = plat_get_le32(b + 36);
}

void encode_info(const ICO_INFO& h, unsigned char* b) {
  plat_put_le32(b, h.biSize);
  plat_put_le32(b + 4, uint32_t(h.biWidth));
  plat_put_le32(b + 8, uint32_t(h.biHeight));
  plat_put_le16(b + 12, h.biPlanes);
  plat_put_le16(b + 14, h.biBitCount);
  plat_put_le32(b + 16, h.compression);
  plat_put_le32(b + 20, h.biSizeImage);
  plat_put_le32(b + 24, uint32_t(h.biXPelsPerMeter));
  plat_put_le32(b + 28, uint32_t(h.biYPelsPerMeter));
  plat_put_le32(b + 32, h.biClrUsed);
  plat_put_le32(b + 36, h.biClrImportant);
}

// Reads image i at its offset. Its sizes come from its directory entry and its header's
// bit count, and must fit the image record's areas.
int read_image(GFILE* f, ICO_SPECS* s, int i, int64_t length) {
  const ICO_ENTRY& e = s->entries[i];
  ICO_IMAGE& image = s->images[i];
  unsigned char b[ICO_INFO_BYTES];
  if (int64_t(e.image_offset) + ICO_INFO_BYTES > length || f->fseek(f->file, e.image_offset, 0) != 0 ||
      !read_exact(f, b, sizeof b))
    return load_failed(f, RQX_READ_FAILED, "BITMAPINFOHEADER");
  decode_info(b, &image.info);
  int bits = image.info.biBitCount;
  // More than 16 colours, or a bitmap beyond its area, cannot be held in an image record.
  if (bits > ICO_MAX_BITS) return load_failed(f, RQX_NOT_STANDARD2, "BITMAPINFOHEADER bit count");
  size_t xor_bytes = ico_xor_bytes(e.width, e.height, bits);
  size_t and_bytes = ico_and_file_bytes(e.width, e.height);
  if (xor_bytes > ICO_XOR_AREA) return load_failed(f, RQX_NOT_STANDARD2, "XOR MAP");
  if (and_bytes > ICO_AND_AREA) return load_failed(f, RQX_NOT_STANDARD2, "AND MAP");

  unsigned char table[ICO_MAX_COLOURS * 4];
  int colours = 1 << bits;
  if (!read_exact(f, table, size_t(colours) * 4)) return load_failed(f, RQX_READ_FAILED, "RGBQUAD");
  for (int c = 0; c < colours; ++c) {
    std::memcpy(image.colours[c], table + 4 * c, 3);
    image.colours[c][3] = 0;
  }
  if (!read_exact(f, image.xor_map, xor_bytes)) return load_failed(f, RQX_READ_FAILED, "XOR MAP");
  unsigned char mask[ICO_AND_AREA];
  if (!read_exact(f, mask, and_bytes)) return load_failed(f, RQX_READ_FAILED, "AND MAP");
  copy_bit_rows(mask, ico_row_bytes(e.width, 1), image.and_mask, 0, e.width, e.height);
  return 0;
}

bool write_exact(GFILE* f, const unsigned char* data, size_t n, const char* part) {
  if (n == 0 || f->fwrite(data, 1, n, f->file) == n) return true;
  RQX_FAIL(f, RQX_WRITE_FAILED, part);
  return false;
}

// Bytes of image i in the file: header, colour table, XOR bitmap and AND mask.
size_t image_file_bytes(const ICO_SPECS* s, int i) {
  const ICO_ENTRY& e = s->entries[i];
  int bits = s->images[i].info.biBitCount;
  return ICO_INFO_BYTES + 4 * (size_t(1) << bits) + ico_xor_bytes(e.width, e.height, bits) +
         ico_and_file_bytes(e.width, e.height);
}

// Writes the directory and every image. The offsets are known beforehand (each image
// follows the one before it), so the stream is written straight through.
void write_icon(GFILE* f, ICO_SPECS* s) {
  f->frewind(f->file);
  unsigned char dir[ICO_DIR_BYTES];
  plat_put_le16(dir, uint16_t(s->reserved));
  plat_put_le16(dir + 2, uint16_t(s->type));
  plat_put_le16(dir + 4, s->count);
  if (!write_exact(f, dir, sizeof dir, "ICONDIR")) return;

  uint32_t offset = ICO_DIR_BYTES + ICO_ENTRY_BYTES * uint32_t(s->count);
  std::vector<unsigned char> entries(size_t(ICO_ENTRY_BYTES) * s->count);
  for (int i = 0; i < s->count; ++i) {
    ICO_ENTRY& e = s->entries[i];
    e.image_offset = offset;
    e.resource_size = uint32_t(image_file_bytes(s, i));
    offset += e.resource_size;
    encode_entry(e, entries.data() + size_t(ICO_ENTRY_BYTES) * i);
  }
  if (!write_exact(f, entries.data(), entries.size(), "ICONDIRENTRY")) return;

  for (int i = 0; i < s->count; ++i) {
    const ICO_ENTRY& e = s->entries[i];
    const ICO_IMAGE& image = s->images[i];
    int bits = image.info.biBitCount;
    unsigned char b[ICO_INFO_BYTES];
    encode_info(image.info, b);
    if (!write_exact(f, b, sizeof b, "BITMAPINFOHEADER")) return;
    unsigned char table[ICO_MAX_COLOURS * 4];
    size_t colours = size_t(1) << bits;
    for (size_t c = 0; c < colours; ++c) {
      std::memcpy(table + 4 * c, image.colours[c], 3);
      table[4 * c + 3] = 0;
    }
    if (!write_exact(f, table, 4 * colours, "RGBQUAD")) return;
    if (!write_exact(f, image.xor_map, ico_xor_bytes(e.width, e.height, bits), "XOR MAP")) return;
    // Every row of the mask is padded to 32 bits in the file.
    unsigned char mask[ICO_AND_AREA] = {};
    copy_bit_rows(image.and_mask, 0, mask, ico_row_bytes(e.width, 1), e.width, e.height);
    if (!write_exact(f, mask, ico_and_file_bytes(e.width, e.height), "AND MAP")) return;
  }
  f->fflush(f->file);
}

}  // namespace

int RQX_ico_read_header(GFILE* f, ICO_SPECS* s) {
  int64_t length = rqx_file_length(f);
  f->frewind(f->file);
  unsigned char dir[ICO_DIR_BYTES];
  if (!read_exact(f, dir, sizeof dir)) return load_failed(f, RQX_READ_FAILED, "ICONDIR");
  s->reserved = int16_t(plat_get_le16(dir));
  s->type = int16_t(plat_get_le16(dir + 2));
  uint16_t count = plat_get_le16(dir + 4);
  if (count == 0) return load_failed(f, RQX_NOT_STANDARD2, "ICONDIR: no images");
  // Every image needs its entry and its own info header; a file too short for them is
  // refused before count image records are allocated.
  if (length < ICO_DIR_BYTES + int64_t(count) * (ICO_ENTRY_BYTES + ICO_INFO_BYTES))
    return load_failed(f, RQX_READ_FAILED, "ICONDIRENTRY");
  s->count = count;
  if (init_ico_struct(f, s)) return 1;
  std::vector<unsigned char> entries(size_t(ICO_ENTRY_BYTES) * count);
  if (!read_exact(f, entries.data(), entries.size())) return load_failed(f, RQX_READ_FAILED, "ICONDIRENTRY");
  for (int i = 0; i < count; ++i) decode_entry(entries.data() + size_t(ICO_ENTRY_BYTES) * i, &s->entries[i]);
  for (int i = 0; i < count; ++i)
    if (read_image(f, s, i, length)) return 1;
  return 0;
}

int RQX_ico_load_palette(GFILE* f, int index) {
  if (!f->colour_lookup) {
    f->colour_lookup = static_cast<unsigned char*>(std::malloc(768));
    if (!f->colour_lookup) {
      RQX_FAIL(f, RQX_NO_MEMORY, "icon palette");
      return 1;
    }
  }
  std::memset(f->colour_lookup, 0, 768);
  const ICO_IMAGE& image = open_specs_of(f)->images[index];
  int colours = 1 << image.info.biBitCount;
  for (int c = 0; c < colours; ++c) {
    f->colour_lookup[3 * c] = image.colours[c][2];
    f->colour_lookup[3 * c + 1] = image.colours[c][1];
    f->colour_lookup[3 * c + 2] = image.colours[c][0];
  }
  f->vlt_bits = 8;
  return 0;
}

GFILE* RQX_open_ICO_r(GFILE* f, const char*, int, int) {
  ICO_SPECS* s = static_cast<ICO_SPECS*>(std::calloc(1, sizeof(ICO_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "ICO_SPECS");
    return nullptr;
  }
  f->specs = s;
  s->file = f->file;
  if (RQX_ico_read_header(f, s)) {
    RQX_ICO_free_specs(f);
    return nullptr;
  }
  f->active_image = 0;
  RQX_ICO_get_format(f);
  f->width = s->entries[0].width;
  f->height = s->entries[0].height;
  if (RQX_ico_load_palette(f, 0)) {
    RQX_ICO_free_specs(f);
    return nullptr;
  }
  if (s->count > 1) f->flags |= RQX_F_MULTI_IMAGE;
  f->standard = RQX_STD_ICO;
  f->active_ov = -2;
  RQX_ico_fill_slots(f);
  f->status = 0;
  return f;
}

int RQX_open_ICO_w(GFILE* f) {
  ICO_SPECS* s = static_cast<ICO_SPECS*>(std::calloc(1, sizeof(ICO_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "ICO_SPECS");
    return 1;
  }
  f->frewind(f->file);
  s->file = f->file;
  s->count = 1;
  if (init_ico_struct(f, s)) {
    std::free(s);
    return 1;
  }
  f->specs = s;
  RQX_ico_fill_slots(f);
  return 0;
}

void RQX_close_ICO(GFILE* f) {
  ICO_SPECS* s = open_specs_of(f);
  if (!s) return;
  if (RQX_ico_writable(f) && s->count) {
    // An image whose header was never made (no line put) still gets a consistent entry.
    if (!(f->flags & RQX_F_HEADER_WRITTEN)) RQX_ICO_write_header(f);
    write_icon(f, s);
  }
  RQX_ICO_free_specs(f);
}
