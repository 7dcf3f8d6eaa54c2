// TIFF files: recognition, the directory chain and its tags, the read open and the write
// open, the operation slots both install, and the data type a file reports. Every count,
// offset and length taken from a file is checked against the file's size before it is
// used. Line reading, writing and header data live in the other files of this folder.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/TIFF/gtiff.h"

namespace {

constexpr int kMaxDirectories = 4096;   // a longer chain is taken as corrupt
constexpr uint64_t kMaxRowBytes = 0x7FFFFFFF;

// Bytes of one value of a TIFF field type (0 for unknown types).
uint32_t type_size(uint16_t type) {
  switch (type) {
    case GTIFF_BYTE: case GTIFF_ASCII: case GTIFF_SBYTE: case GTIFF_UNDEFINED: return 1;
    case GTIFF_SHORT: case GTIFF_SSHORT: return 2;
    case GTIFF_LONG: case GTIFF_SLONG: case GTIFF_FLOAT: return 4;
    case GTIFF_RATIONAL: case GTIFF_SRATIONAL: case GTIFF_DOUBLE: return 8;
    default: return 0;
  }
}

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  unsigned char value[4];   // as stored
};

// The file being read: byte order, base and size, and the failure text of the last check.
struct Source {
  GFILE* f;
  bool big;
  int64_t size;             // bytes from the base offset to the end of the file

  uint16_t u16(const unsigned char* p) const { return big ? plat_get_be16(p) : plat_get_le16(p); }
  uint32_t u32(const unsigned char* p) const { return big ? plat_get_be32(p) : plat_get_le32(p); }

  bool read_at(int64_t pos, void* buffer, size_t n) const {
    if (pos < 0 || pos > size || static_cast<uint64_t>(size - pos) < n) return false;
    if (f->fseek(f->file, f->image_offset + pos, 0) != 0) return false;
    return f->fread(buffer, 1, n, f->file) == n;
  }

  // True when the entry's values lie inside the file.
  bool fits(const Entry& e) const {
    uint64_t bytes = uint64_t(e.count) * type_size(e.type);
    if (type_size(e.type) == 0) return false;
    return bytes <= 4 || uint64_t(u32(e.value)) + bytes <= uint64_t(size);
  }

  // The entry's first value as SHORT (type 3) or LONG.
  uint32_t short_or_long(const Entry& e) const { return e.type == GTIFF_SHORT ? u16(e.value) : u32(e.value); }

  // count values of an entry as unsigned numbers (BYTE, SHORT or LONG), at most `room`.
  // False when the values lie outside the file or have another type.
  bool values(const Entry& e, uint32_t* out, uint32_t room, uint32_t* got) const {
    uint32_t size_of = type_size(e.type);
    if (e.type != GTIFF_BYTE && e.type != GTIFF_SHORT && e.type != GTIFF_LONG) return false;
    uint64_t bytes = uint64_t(e.count) * size_of;
    uint32_t n = e.count < room ? e.count : room;
    *got = n;
    if (n == 0) return true;
    const unsigned char* p = e.value;
    std::vector<unsigned char> block;
    if (bytes > 4) {
      if (!gtiff_grow(block, size_t(n) * size_of) || !read_at(u32(e.value), block.data(), block.size())) return false;
      p = block.data();
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (e.type == GTIFF_BYTE) out[i] = p[i];
      else if (e.type == GTIFF_SHORT) out[i] = u16(p + 2 * i);
      else out[i] = u32(p + 4 * i);
    }
    return true;
  }
};

// Sets the status (naming this line in a debug run) and gives 0 for "failed".
#define fail(f, status, detail) ([&] { RQX_FAIL((f), (status), (detail)); return 0; }())

uint32_t ceil_div(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) + b - 1) / b); }

// No tile is larger than this, whatever its coding (a tile of 8,192 x 8,192 bytes).
constexpr uint64_t kMaxTileBytes = uint64_t(64) << 20;

// A tile must stay below that size, and the rows of a row of tiles that lie in the image
// must be what the file's bytes can decode to (for the codings whose expansion is
// bounded), so that a tile size read from a damaged file never sizes an allocation.
bool tiles_fit_file(const TIFF_SPECS* t, int64_t file_size) {
  bool bounded = t->compression == GTIFF_COMP_NONE || t->compression == GTIFF_COMP_LZW ||
                 t->compression == GTIFF_COMP_PACKBITS;
  uint64_t bound = bounded ? RQX_tiff_decoded_bound(t, file_size) : ~uint64_t(0);
  int planes = t->planar == GTIFF_PLANAR_SEPARATE ? t->samples : 1;
  uint64_t rows = std::min<uint64_t>(t->tile_length, t->height);
  for (int p = 0; p < planes; ++p) {
    uint64_t row = t->planar == GTIFF_PLANAR_SEPARATE ? (uint64_t(t->tile_width) * t->bits[p] + 7) / 8
                                                      : RQX_tiff_row_bytes(t, t->tile_width);
    // Compared by division: the products of sizes from the file could overflow.
    if (row == 0 || t->tile_length > kMaxTileBytes / row) return false;
    if (rows * t->tiles_across > bound / row) return false;
  }
  return true;
}

// The maker's matrix packet among the packets: copies its 16 values into the record.
void RQX_tiff_find_matrix_in_packet(TIFF_SPECS* t) {
  uint32_t at = 0;
  while (t->packet_words >= 4 && at <= t->packet_words - 4) {
    const unsigned char* h = reinterpret_cast<const unsigned char*>(t->packets + at);
    uint16_t type = plat_get_le16(h), code = plat_get_le16(h + 2);
    uint32_t length = uint32_t(plat_get_le16(h + 4)) | uint32_t(plat_get_le16(h + 6)) << 16;
    if (type == GTIFF_PACKET_MATRIX_TYPE && code == GTIFF_PACKET_MATRIX_CODE) {
      if (length >= 64 && uint64_t(at) + 4 + 64 <= t->packet_words) {
        for (int i = 0; i < 16; ++i) t->matrix[i] = plat_get_le_double(h + 8 + 8 * i);
        t->flags |= GTIFF_MATRIX;
      }
      return;
    }
    uint64_t step = uint64_t(length) + 4;
    if (uint64_t(at) + step > t->packet_words) return;
    at += uint32_t(step);
  }
}

// Tag 33918: the packets are kept in memory as stored (little-endian words).
void read_packets(GFILE* f, const Source& src, TIFF_SPECS* t, const Entry& e) {
  if (e.type != GTIFF_SHORT) {
    RQX_FAIL(f, RQX_READ_FAILED, "Invalid packet type");
    return;
  }
  uint64_t bytes = uint64_t(e.count) * 2;
  int64_t at = bytes > 4 ? int64_t(src.u32(e.value)) : -1;
  if (bytes == 0 || (at >= 0 && (at > src.size || uint64_t(src.size - at) < bytes))) {
    RQX_FAIL(f, RQX_READ_FAILED, "Packet data");
    return;
  }
  uint16_t* words = static_cast<uint16_t*>(std::malloc(size_t(bytes)));
  if (!words) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Packet buffer");
    return;
  }
  if (at >= 0 ? !src.read_at(at, words, size_t(bytes)) : (std::memcpy(words, e.value, size_t(bytes)), false)) {
    std::free(words);
    RQX_FAIL(f, RQX_READ_FAILED, "Packet data");
    return;
  }
  std::free(t->packets);
  t->packets = words;
  t->packets_owned = 1;
  t->packet_words = e.count;
  t->packet_offset = at >= 0 ? at : 0;
  RQX_tiff_find_matrix_in_packet(t);
}

// Tag 33919: sixteen values whose first two bytes hold each register.
void read_flag_registers(const Source& src, TIFF_SPECS* t, const Entry& e) {
  uint32_t size_of = type_size(e.type);
  if (size_of != 4 || e.count < 16) return;
  unsigned char block[64];
  if (!src.read_at(src.u32(e.value), block, sizeof block)) return;
  for (int i = 0; i < 16; ++i) t->flag_registers[i] = src.u16(block + 4 * i);
}

// Sample limits (280, 281, 340, 341): up to four values.
void read_limits(const Source& src, const Entry& e, uint32_t* limits) {
  uint32_t v[4] = {};
  uint32_t got = 0;
  if (e.type == GTIFF_SHORT || e.type == GTIFF_LONG || e.type == GTIFF_BYTE) {
    if (src.values(e, v, 4, &got))
      for (uint32_t i = 0; i < got; ++i) limits[i] = v[i];
  }
}

bool read_rational(const Source& src, const Entry& e, uint32_t* pair) {
  if (e.type != GTIFF_RATIONAL || e.count < 1) return false;
  unsigned char b[8];
  if (!src.read_at(src.u32(e.value), b, 8)) return false;
  pair[0] = src.u32(b);
  pair[1] = src.u32(b + 4);
  return true;
}

// Strip offsets or byte counts of a directory into the record's table.
bool read_strip_table(const Source& src, const Entry& e, int64_t* table, uint32_t strips) {
  std::vector<uint32_t> v;
  if (!gtiff_grow(v, strips ? strips : 1)) return false;
  uint32_t got = 0;
  bool ok = src.values(e, v.data(), strips, &got);
  for (uint32_t i = 0; ok && i < got; ++i) table[i] = v[i];
  return ok;
}

// One directory at `offset` into record t; *next gets the next directory's offset.
int read_directory(GFILE* f, const Source& src, TIFF_SPECS* t, int64_t offset, uint32_t* next) {
  unsigned char two[2];
  if (!src.read_at(offset, two, 2)) return fail(f, RQX_READ_FAILED, "entry_count");
  uint16_t n = src.u16(two);
  if (uint64_t(offset) + 2 + uint64_t(n) * 12 > uint64_t(src.size)) return fail(f, RQX_READ_FAILED, "IFD");
  TIFF_BUFFERS* buffers = RQX_tiff_buffers(f, t);
  if (!buffers) return 0;
  std::vector<unsigned char>& entries = buffers->entries;
  entries.clear();
  std::vector<Entry> es;
  if (!gtiff_grow(entries, size_t(n) * 12) || !gtiff_grow(es, n)) return fail(f, RQX_NO_MEMORY, "IFD");
  unsigned char* raw = entries.data();
  if (n && !src.read_at(offset + 2, raw, size_t(n) * 12)) {
    entries.clear();
    return fail(f, RQX_READ_FAILED, "IFD");
  }
  for (uint16_t i = 0; i < n; ++i) {
    unsigned char* p = raw + 12 * i;
    es[i].tag = src.u16(p);
    es[i].type = src.u16(p + 2);
    es[i].count = src.u32(p + 4);
    std::memcpy(es[i].value, p + 8, 4);
    // Keep tag, type and count in host order for header id 509.
    plat_put_le16(p, es[i].tag);
    plat_put_le16(p + 2, es[i].type);
    plat_put_le32(p + 4, es[i].count);
  }

  t->dir_offset = offset;
  t->flags &= ~GTIFF_REBUILD;
  t->flags |= GTIFF_DIR_ON_FILE | GTIFF_TABLES_CURRENT;
  t->x_resolution[0] = t->y_resolution[0] = 72;
  t->x_resolution[1] = t->y_resolution[1] = 1;
  bool rps_given = false, tiled = false;
  uint32_t rps = 0, strips_in_file = 0;
  const Entry* offsets = nullptr;
  const Entry* counts = nullptr;
  const Entry* bits = nullptr;
  const Entry* colour_map = nullptr;
  t->tile_width = t->tile_length = 0;
  int ok = 1;

  for (uint16_t i = 0; i < n && ok; ++i) {
    const Entry& e = es[i];
    // A value outside the file is caught where it is read; counts that overflow too.
    switch (e.tag) {
      case GTIFF_TAG_SUBFILE_TYPE: t->subfile_type = src.u32(e.value); break;
      case GTIFF_TAG_WIDTH: t->width = src.short_or_long(e); break;
      case GTIFF_TAG_LENGTH: t->height = src.short_or_long(e); break;
      case GTIFF_TAG_BITS_PER_SAMPLE: bits = &e; break;
      case GTIFF_TAG_COMPRESSION: t->compression = src.u16(e.value); break;
      case GTIFF_TAG_PHOTOMETRIC: t->photometric = src.u16(e.value); break;
      case GTIFF_TAG_FILL_ORDER:
        t->fill_order = src.u16(e.value);
        if (t->fill_order == GTIFF_FILL_LSB_FIRST) f->flags |= RQX_F_NO_BITREV;
        break;
      case GTIFF_TAG_T4_OPTIONS: t->t4_options = src.short_or_long(e); break;
      case GTIFF_TAG_STRIP_OFFSETS: case GTIFF_TAG_TILE_OFFSETS: offsets = &e; strips_in_file = e.count; break;
      case GTIFF_TAG_STRIP_BYTE_COUNTS: case GTIFF_TAG_TILE_BYTE_COUNTS: counts = &e; break;
      case GTIFF_TAG_ORIENTATION: t->orientation = src.u16(e.value); break;
      case GTIFF_TAG_SAMPLES_PER_PIXEL: t->samples = src.u16(e.value); break;
      case GTIFF_TAG_ROWS_PER_STRIP: rps = src.short_or_long(e); rps_given = true; break;
      case GTIFF_TAG_MIN_SAMPLE: read_limits(src, e, t->min_sample); break;
      case GTIFF_TAG_MAX_SAMPLE: read_limits(src, e, t->max_sample); break;
      case GTIFF_TAG_S_MIN_SAMPLE: read_limits(src, e, t->min_sample); break;
      case GTIFF_TAG_S_MAX_SAMPLE: read_limits(src, e, t->max_sample); break;
      case GTIFF_TAG_X_RESOLUTION: read_rational(src, e, t->x_resolution); break;
      case GTIFF_TAG_Y_RESOLUTION: read_rational(src, e, t->y_resolution); break;
      case GTIFF_TAG_PLANAR: t->planar = src.u16(e.value); break;
      case GTIFF_TAG_RESOLUTION_UNIT: t->resolution_unit = src.u16(e.value); break;
      case GTIFF_TAG_PREDICTOR: t->predictor = src.u16(e.value); break;
      case GTIFF_TAG_COLOUR_MAP: colour_map = &e; break;
      case GTIFF_TAG_TILE_WIDTH: t->tile_width = src.short_or_long(e); tiled = true; break;
      case GTIFF_TAG_TILE_LENGTH: t->tile_length = src.short_or_long(e); tiled = true; break;
      case GTIFF_TAG_PACKETS: read_packets(f, src, t, e); break;
      case GTIFF_TAG_FLAG_REGISTERS: read_flag_registers(src, t, e); break;
      default: break;
    }
  }

  // The size and the layout must hold together before anything is allocated for them.
  if (ok && (t->width == 0 || t->height == 0 || t->width > 0x7FFFFFFF || t->height > 0x7FFFFFFF))
    ok = fail(f, RQX_READ_FAILED, "image size");
  if (ok && (t->samples == 0 || t->samples > 4))
    ok = fail(f, RQX_SINGLE_STRIP, "Tiff samp/pix");
  if (ok) {
    if (bits) {
      uint32_t v[4] = {};
      uint32_t got = 0;
      if (bits->count == 1) {
        for (int s = 0; s < 4; ++s) t->bits[s] = src.u16(bits->value);
      } else if (bits->count == t->samples && src.values(*bits, v, 4, &got) && got == t->samples) {
        for (uint32_t s = 0; s < 4; ++s) t->bits[s] = uint16_t(s < got ? v[s] : v[0]);
      } else {
        ok = fail(f, RQX_SINGLE_STRIP, "# BPS entries != SPP");
      }
    }
  }
  for (int s = 0; ok && s < t->samples; ++s)
    if (t->bits[s] == 0 || t->bits[s] > 32) ok = fail(f, RQX_SINGLE_STRIP, "bits per sample");
  uint64_t row_bytes = ok ? RQX_tiff_row_bytes(t, t->width) : 0;
  if (ok && (row_bytes > kMaxRowBytes || uint64_t(t->width) * t->samples > kMaxRowBytes))
    ok = fail(f, RQX_READ_FAILED, "image size overflows");

  if (ok && tiled) {
    if (t->tile_width == 0 || t->tile_length == 0)
      ok = fail(f, RQX_READ_FAILED, "tile size 0");
    else if ((uint64_t(t->tile_width) * t->bits[0] * (t->planar == GTIFF_PLANAR_SEPARATE ? 1 : t->samples)) % 8 != 0)
      ok = fail(f, RQX_SINGLE_STRIP, "tile width");
    else if (RQX_tiff_row_bytes(t, t->tile_width) > kMaxRowBytes)
      ok = fail(f, RQX_READ_FAILED, "tile size");
  }
  uint32_t per_plane = 0;
  if (ok) {
    if (tiled) {
      t->flags |= GTIFF_TILED;
      t->tiles_across = ceil_div(t->width, t->tile_width);
      t->tiles_down = ceil_div(t->height, t->tile_length);
      per_plane =
          uint32_t(uint64_t(t->tiles_across) * t->tiles_down > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                                           : t->tiles_across * uint64_t(t->tiles_down));
      t->rows_per_strip = t->tile_length;
    } else {
      t->flags &= ~GTIFF_TILED;
      t->tiles_across = t->tiles_down = 0;
      if (rps_given && rps == 0) {
        ok = fail(f, RQX_READ_FAILED, "RowsPerStrip 0");
      } else if (!offsets || strips_in_file == 0) {
        ok = fail(f, RQX_READ_FAILED, "no StripOffsets");
      } else {
        // Without RowsPerStrip the strips of a plane share the height; a RowsPerStrip
        // above the height means one strip.
        uint32_t in_plane = strips_in_file / (t->planar == GTIFF_PLANAR_SEPARATE ? t->samples : 1);
        if (!rps_given) rps = ceil_div(t->height, in_plane ? in_plane : 1);
        if (rps > t->height) rps = t->height;
        t->rows_per_strip = rps;
        per_plane = ceil_div(t->height, rps);
      }
    }
  }
  if (ok) {
    t->rows_in_last_strip = int32_t(t->height % t->rows_per_strip ? t->height % t->rows_per_strip : t->rows_per_strip);
    uint64_t total = uint64_t(per_plane) * (t->planar == GTIFF_PLANAR_SEPARATE ? t->samples : 1);
    // Every strip needs an entry in the file, which bounds the tables by the file's size.
    if (!offsets || offsets->count < total || total > 0x7FFFFFFF || !src.fits(*offsets) ||
        (counts && !src.fits(*counts))) {
      ok = fail(f, RQX_READ_FAILED, "strip count");
    } else {
      t->num_strips = int32_t(total);
      std::free(t->strip_offsets);
      std::free(t->strip_byte_counts);
      t->strip_offsets = static_cast<int64_t*>(std::calloc(size_t(total), sizeof(int64_t)));
      t->strip_byte_counts = static_cast<int64_t*>(std::calloc(size_t(total), sizeof(int64_t)));
      if (!t->strip_offsets || !t->strip_byte_counts) ok = fail(f, RQX_NO_MEMORY, "strip tables");
    }
  }
  if (ok && !read_strip_table(src, *offsets, t->strip_offsets, uint32_t(t->num_strips)))
    ok = fail(f, RQX_READ_FAILED, "StripOffsets");
  if (ok && counts && !read_strip_table(src, *counts, t->strip_byte_counts, uint32_t(t->num_strips)))
    ok = fail(f, RQX_READ_FAILED, "StripByteCounts");
  if (ok && t->num_strips == 1 && t->strip_byte_counts[0] == 0 && t->strip_offsets[0] < src.size)
    t->strip_byte_counts[0] = src.size - t->strip_offsets[0];
  for (int32_t i = 0; ok && i < t->num_strips; ++i) {
    int64_t o = t->strip_offsets[i], c = t->strip_byte_counts[i];
    if (o > src.size || c > src.size - o) ok = fail(f, RQX_READ_FAILED, "strip offsets past the end of the file");
  }
  if (ok && tiled && !tiles_fit_file(t, src.size)) ok = fail(f, RQX_READ_FAILED, "tile size");

  // The colour map: 3 x 2^bits values, laid into blocks of 256 per colour.
  for (int k = 0; k < 768; ++k) t->colour_map[k] = uint16_t((k % 256) * 257);
  t->flags &= ~GTIFF_COLOUR_MAP;
  t->colour_count = 0;
  if (ok && colour_map) {
    uint32_t entries = t->bits[0] <= 8 ? 1u << t->bits[0] : 0;
    uint32_t v[768];
    uint32_t got = 0;
    if (entries == 0 || colour_map->count != 3 * entries) {
      ok = fail(f, RQX_READ_FAILED, "ColorMap size");
    } else if (!src.values(*colour_map, v, 3 * entries, &got) || got != 3 * entries) {
      ok = fail(f, RQX_READ_FAILED, "ColorMap");
    } else {
      for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < entries; ++i) t->colour_map[256 * c + i] = uint16_t(v[c * entries + i]);
      t->flags |= GTIFF_COLOUR_MAP;
      t->colour_count = entries;
    }
  }
  t->last_strip = -1;
  for (auto& p : t->planes) p.key = -1;
  t->flags &= ~(GTIFF_DIR_PENDING | GTIFF_GENERIC_ADDED | GTIFF_TABLES_NEW | GTIFF_STRIPS_WRITTEN);
  if (!ok) return 0;

  t->next_pointer_pos = offset + 2 + int64_t(n) * 12;
  unsigned char four[4];
  *next = src.read_at(t->next_pointer_pos, four, 4) ? src.u32(four) : 0;
  return 1;
}

// Samples of other than 1 or 8 bits without limits get the full range of their bits.
void default_limits(TIFF_SPECS* t) {
  if (t->bits[0] == 1 || t->bits[0] == 8 || t->max_sample[0] != t->min_sample[0]) return;
  for (int s = 0; s < 4; ++s) {
    t->min_sample[s] = 0;
    t->max_sample[s] = t->bits[s] >= 32 ? 0xFFFFFFFFu : (1u << t->bits[s]) - 1;
  }
}

int RQX_tiff_read_ifd(GFILE* f, TIFF_SPECS* first) {
  Source src{f, false, 0};
  if (f->fseek(f->file, 0, 2) != 0) return fail(f, RQX_READ_FAILED, "byte order");
  src.size = f->ftell(f->file) - f->image_offset;
  unsigned char h[8];
  if (src.size < 2 || !src.read_at(0, h, 2)) return fail(f, RQX_READ_FAILED, "byte order");
  src.big = h[0] == 'M' && h[1] == 'M';
  if (!src.read_at(2, h + 2, 2) || src.u16(h + 2) != 42) return fail(f, RQX_READ_FAILED, "version number");
  if (!src.read_at(4, h + 4, 4)) return fail(f, RQX_READ_FAILED, "IFD offset");
  uint32_t offset = src.u32(h + 4);
  if (offset < 8) return fail(f, RQX_READ_FAILED, "Invalid ifd_offset");

  int64_t seen[kMaxDirectories];
  int count = 0;
  TIFF_SPECS* t = first;
  t->byte_order = src.big ? GTIFF_BIG_ENDIAN : GTIFF_LITTLE_ENDIAN;
  for (;;) {
    uint32_t next = 0;
    if (!read_directory(f, src, t, offset, &next)) return 0;
    seen[count++] = offset;
    bool loops = false;
    for (int i = 0; i < count; ++i) loops = loops || seen[i] == int64_t(next);
    if (next == 0 || loops || next >= uint64_t(src.size)) break;
    if (count == kMaxDirectories) return fail(f, RQX_READ_FAILED, "too many directories");
    TIFF_SPECS* n = RQX_tiff_new_record(f);
    if (!n) return 0;
    // Tags a directory leaves out keep the previous directory's values.
    RQX_tiff_copy_specs(t, n);
    n->tile_width = n->tile_length = n->tiles_across = n->tiles_down = 0;
    n->flags &= ~GTIFF_TILED;
    n->subfile_type = 0;
    t->next = n;
    n->prev = t;
    t = n;
    offset = next;
  }
  default_limits(t);
  return 1;
}

// Compression kind and variant of the handle from a directory's compression; false for
// a compression the module cannot read. Fax-coded images get the handle's fax state.
bool set_compression_kind(GFILE* f, TIFF_SPECS* t) {
  switch (t->compression) {
    case GTIFF_COMP_NONE: case GTIFF_COMP_LZW: case GTIFF_COMP_PACKBITS: break;
    case GTIFF_COMP_CCITT_MH: case GTIFF_COMP_CCITT_G3: case GTIFF_COMP_CCITT_G4:
      if (t->samples != 1 || t->bits[0] != 1) return false;
      if (!f->cit && RQX_init_cit_struct(f)) return false;
      break;
    default: return false;
  }
  RQX_tiff_set_compression(f, t, t->compression);
  return true;
}

}  // namespace

// ---- Records --------------------------------------------------------------------------

void RQX_init_tiff_struct(TIFF_SPECS* t) {
  t->byte_order = GTIFF_LITTLE_ENDIAN;
  t->compression = GTIFF_COMP_NONE;
  t->predictor = GTIFF_PREDICTOR_NONE;
  t->photometric = GTIFF_PHOTO_BLACK_IS_ZERO;
  t->planar = GTIFF_PLANAR_CHUNKY;
  t->orientation = 1;
  t->resolution_unit = GTIFF_RESUNIT_INCH;
  t->x_resolution[0] = t->y_resolution[0] = 72;
  t->x_resolution[1] = t->y_resolution[1] = 1;
  t->last_strip = -1;
  t->flags = GTIFF_DIR_PENDING | GTIFF_REBUILD | GTIFF_TABLES_NEW;
  for (int i = 0; i < 256; ++i) {
    unsigned char r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r = static_cast<unsigned char>(r | (0x80 >> b));
    t->bitrev[i] = r;
  }
  for (int k = 0; k < 768; ++k) t->colour_map[k] = uint16_t((k % 256) * 257);
  for (auto& p : t->planes) p.key = -1;
}

void RQX_tiff_copy_specs(const TIFF_SPECS* s, TIFF_SPECS* d) {
  d->samples = s->samples;
  std::memcpy(d->bits, s->bits, sizeof d->bits);
  d->byte_order = s->byte_order;
  d->compression = s->compression;
  d->predictor = s->predictor;
  d->photometric = s->photometric;
  d->planar = s->planar;
  d->rows_per_strip = s->rows_per_strip;
  d->tile_width = s->tile_width;
  d->tile_length = s->tile_length;
  d->tiles_across = s->tiles_across;
  d->tiles_down = s->tiles_down;
  d->flags = (s->flags & (GTIFF_COLOUR_MAP | GTIFF_TILED)) | (d->flags & ~(GTIFF_COLOUR_MAP | GTIFF_TILED));
  d->pixel_aspect = s->pixel_aspect;
  std::memcpy(d->x_resolution, s->x_resolution, sizeof d->x_resolution);
  std::memcpy(d->y_resolution, s->y_resolution, sizeof d->y_resolution);
  d->resolution_unit = s->resolution_unit;
  d->orientation = s->orientation;
  std::memcpy(d->flag_registers, s->flag_registers, sizeof d->flag_registers);
  std::memcpy(d->colour_map, s->colour_map, sizeof d->colour_map);
  d->colour_count = s->colour_count;
  d->overview_count = 0;
}

TIFF_SPECS* RQX_tiff_new_record(GFILE* f) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(std::calloc(1, sizeof(TIFF_SPECS)));
  if (!t) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Malloc Failed");
    return nullptr;
  }
  RQX_init_tiff_struct(t);
  if (!RQX_tiff_buffers(f, t)) {
    std::free(t);
    return nullptr;
  }
  return t;
}

TIFF_BUFFERS* RQX_tiff_buffers(GFILE* f, TIFF_SPECS* t) {
  if (!t->buffers) t->buffers = new (std::nothrow) TIFF_BUFFERS;
  if (!t->buffers) RQX_FAIL(f, RQX_NO_MEMORY, "Malloc Failed");
  return t->buffers;
}

TIFF_SPECS* RQX_tiff_first(GFILE* f) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  while (t && t->prev) t = t->prev;
  return t;
}

uint64_t RQX_tiff_row_bytes(const TIFF_SPECS* t, uint32_t width) {
  uint32_t samples = t->planar == GTIFF_PLANAR_SEPARATE ? 1 : (t->samples ? t->samples : 1);
  uint64_t bits = 0;
  for (uint32_t s = 0; s < samples; ++s) bits += t->bits[s] ? t->bits[s] : 1;
  return (uint64_t(width) * bits + 7) / 8;
}

void RQX_tiff_drop_read_cache(TIFF_SPECS* t) {
  for (auto& p : t->planes) p.key = -1;
  if (t->buffers) t->buffers->fax.key = -1;
}

void RQX_tiff_free_record_contents(TIFF_SPECS* t) {
  std::free(t->strip_byte_counts);
  std::free(t->strip_offsets);
  std::free(t->last_strip_data);
  if (t->packets_owned) std::free(t->packets);
  delete t->buffers;
  RQX_tif_lzw_release(&t->lzw);
  TIFF_SPECS* keep_next = t->next;
  TIFF_SPECS* keep_prev = t->prev;
  std::memset(t, 0, sizeof *t);
  t->next = keep_next;
  t->prev = keep_prev;
}

// The handle takes the active record's size and layout.
int RQX_tiff_handle_from_record(GFILE* f, TIFF_SPECS* t) {
  f->width = int32_t(t->width);
  f->height = int32_t(t->height);
  f->bands = t->samples ? t->samples : 1;
  f->bits = t->bits[0] ? t->bits[0] : 8;
  if ((t->flags & GTIFF_TILED) && t->tile_width) {
    f->flags |= RQX_F_TILED;
    if (RQX_init_tile_struct(f, t->tile_width, t->tile_length)) return 1;
    f->tile->tiles_across = int32_t(t->tiles_across);
    f->tile->tiles_down = int32_t(t->tiles_down);
  } else if (f->open_mode == RQX_MODE_READ || f->open_mode == RQX_MODE_MODIFY) {
    RQX_drop_tiles(f);
  }
  return 0;
}

// ---- Data type ------------------------------------------------------------------------

int RQX_tiff_get_format(GFILE* f) {
  bool compressed = f->comp_kind != RQX_COMP_NONE;
  if (f->bands == 1) {
    if (f->bits == 1) {
      if (!compressed) return RQX_DT_BILEVEL;
      if (f->comp_kind == RQX_COMP_CCITT) return f->comp_option == RQX_CCITT_G4 ? RQX_DT_CCITT4 : RQX_DT_CCITT3;
      return RQX_DT_BILEVEL_RLE;
    }
    if (compressed) return RQX_DT_BYTERUNS;
    if (f->bits <= 8) return RQX_DT_BYTE;
    if (f->bits <= 16) return RQX_DT_SHORT;
    return RQX_DT_INT32;
  }
  if (f->bands == 3) return compressed ? RQX_DT_RGB_BYTERUNS : RQX_DT_RGB;
  if (f->bands == 4) return compressed ? RQX_DT_CMYK_BYTERUNS : RQX_DT_CMYK;
  return RQX_DT_BYTE;
}

// ---- Opens ------------------------------------------------------------------------------

namespace {

int finish_read_open(GFILE* f) {
  TIFF_SPECS* first = static_cast<TIFF_SPECS*>(f->specs);
  int overviews = 0;
  for (TIFF_SPECS* t = first->next; t; t = t->next) {
    if (t->subfile_type == 1) {
      ++overviews;
    } else if (t->subfile_type == 0 || t->subfile_type == 2) {
      f->flags |= RQX_F_MULTI_IMAGE;
      overviews = 0;
    }
  }
  for (TIFF_SPECS* t = first; t; t = t->next) t->overview_count = uint16_t(overviews);
  f->standard = RQX_STD_TIFF;
  f->active_image = 0;
  f->active_ov = -2;
  if (RQX_tiff_handle_from_record(f, first)) return 0;
  if (first->photometric == GTIFF_PHOTO_MASK || first->photometric > GTIFF_PHOTO_CMYK)
    return fail(f, RQX_SINGLE_STRIP, "Tiff photometric type");
  if (!set_compression_kind(f, first)) return fail(f, RQX_SINGLE_STRIP, "Tiff compression type");
  if (first->flags & GTIFF_COLOUR_MAP) {
    unsigned char* palette = static_cast<unsigned char*>(std::calloc(768, 1));
    if (!palette) return fail(f, RQX_NO_MEMORY, "palette");
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<unsigned char>(first->colour_map[256 * c + i] >> 8);
    std::free(f->colour_lookup);
    f->colour_lookup = palette;
    f->vlt_bits = 8;
  } else {
    f->vlt_bits = 0;
  }
  return 1;
}

}  // namespace

#undef fail  // this file's own: a unity build compiles the next file after it

GFILE* RQX_open_TIFF_r(GFILE* f) {
  f->flags &= ~RQX_F_NO_BITREV;
  f->flags |= RQX_F_WHOLE_TILES;
  TIFF_SPECS* first = RQX_tiff_new_record(f);
  if (!first) return nullptr;
  f->specs = first;
  RQX_tiff_install_slots(f, true);
  first->samples = 1;
  first->bits[0] = first->bits[1] = first->bits[2] = first->bits[3] = 1;
  first->photometric = GTIFF_PHOTO_WHITE_IS_ZERO;
  if (!RQX_tiff_read_ifd(f, first) || !finish_read_open(f)) {
    // The core frees the record alone: everything hung from it goes here.
    int32_t status = f->status;
    RQX_close_tiff(f);
    f->status = status;
    return nullptr;
  }
  // A packet that cannot be read leaves its status without refusing the image.
  RQX_tiff_rewind(f);
  return f;
}

int RQX_open_TIFF_w(GFILE* f) {
  f->standard = RQX_STD_TIFF;
  if (f->open_mode == RQX_MODE_WRITE_MODIFY) {
    // A file opened for writing and reading back is new: it has nothing to read yet.
    f->open_mode = RQX_MODE_WRITE_MODIFY;
  }
  TIFF_SPECS* t = RQX_tiff_new_record(f);
  if (!t) return 1;
  f->specs = t;
  f->flags |= RQX_F_WHOLE_TILES;
  f->active_ov = -1;
  f->active_image = 0;
  t->width = uint32_t(f->width > 0 ? f->width : 0);
  t->height = uint32_t(f->height > 0 ? f->height : 0);
  RQX_tiff_install_slots(f, false);
  RQX_tiff_set_format(f, f->data_type > 0 ? f->data_type : RQX_DT_BYTE);
  static const unsigned char header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  if (f->fseek(f->file, f->image_offset, 0) != 0 || f->fwrite(header, 1, 8, f->file) != 8) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "tiff header");
    return 1;
  }
  t->file_end = 8;
  return 0;
}

// Reaches the format through the probe's "II*"/"MM" row and the DOS EPS preview.
static GFILE* open_tiff_row(GFILE* f, const char*, int, int) { return RQX_open_TIFF_r(f); }

void RQX_register_tiff() {
  RQX_register_reader(RQX_PROBE_TIFF, RQX_READER{nullptr, open_tiff_row});
  RQX_register_writer(RQX_STD_TIFF, RQX_open_TIFF_w);
}
