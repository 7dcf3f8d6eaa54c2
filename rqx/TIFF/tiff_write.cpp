// TIFF writing: the strip layout of a new image, rows gathered into strips and coded
// (none, LZW with horizontal differencing, PackBits), directories with the maker's flag
// registers and application packets, the links of the directory chain, and the finishing
// of an image when it is left or the file is closed. Files are little-endian. Rows are
// always converted into the module's own buffers; the caller's rows are never changed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/TIFF/gtiff.h"

namespace {

bool is_rgb_type(int t) { return t == 25 || t == 27 || t == 28 || t == 31; }
bool is_four_band_type(int t) { return t == 32 || t == 67 || t == 69; }
bool is_bilevel_type(int t) { return t == 1 || t == 9 || t == 23 || t == 24; }

uint32_t ceil_div(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) + b - 1) / b); }

uint32_t strips_per_plane(const GTIFF* t) { return t->rows_per_strip ? ceil_div(t->height, t->rows_per_strip) : 0; }
int plane_count(const GTIFF* t) { return t->planar == 2 ? t->samples : 1; }
size_t plane_row_bytes(const GTIFF* t) {
  if (t->planar == 2) return size_t((uint64_t(t->width) * t->bits[0] + 7) / 8);
  return size_t(RQX_tiff_row_bytes(t, t->width));
}

// Positions the file after the last byte written.
bool seek_to_end(GFILE* f) {
  GTIFF* first = RQX_tiff_first(f);
  return f->fseek(f->file, f->image_offset + first->file_end, 0) == 0;
}

bool write_at_end(GFILE* f, const void* data, size_t n, int64_t* position) {
  GTIFF* first = RQX_tiff_first(f);
  if (!seek_to_end(f)) return false;
  int64_t at = first->file_end;
  // Every block starts on an even offset, as TIFF asks of values and directories.
  if (at & 1) {
    if (f->fputc(0, f->file) == EOF) return false;
    ++at;
  }
  *position = at;
  if (n && f->fwrite(data, 1, n, f->file) != n) return false;
  first->file_end = at + int64_t(n);
  return true;
}

bool write_le32_at(GFILE* f, int64_t position, uint32_t v) {
  unsigned char b[4];
  plat_put_le32(b, v);
  return f->fseek(f->file, f->image_offset + position, 0) == 0 && f->fwrite(b, 1, 4, f->file) == 4;
}

// ---- Strips ----------------------------------------------------------------------------

bool ensure_lzw_state(GTIFF* t) {
  if (t->lzw.buckets) return true;
  t->lzw.buckets = static_cast<int32_t**>(std::calloc(257, sizeof(int32_t*)));
  return t->lzw.buckets != nullptr;
}

void difference_row(unsigned char* row, size_t pixels, int samples, int bits) {
  if (bits == 8) {
    for (size_t i = pixels * samples; i-- > size_t(samples);)
      row[i] = static_cast<unsigned char>(row[i] - row[i - samples]);
  } else if (bits == 16) {
    for (size_t i = pixels * samples; i-- > size_t(samples);)
      plat_put_le16(row + 2 * i, uint16_t(plat_get_le16(row + 2 * i) - plat_get_le16(row + 2 * (i - samples))));
  }
}

// Codes and writes the gathered rows of strip `strip` (every plane of it).
int flush_strip(GFILE* f, GTIFF* t, uint32_t strip, uint32_t rows) {
  size_t row_bytes = plane_row_bytes(t);
  size_t length = rows * row_bytes;
  std::vector<unsigned char> coded;
  for (int p = 0; p < plane_count(t); ++p) {
    unsigned char* data = t->gather[p];
    const unsigned char* out = data;
    size_t out_length = length;
    if (t->compression == 32773) {
      coded.resize(length + (length / 64 + 2) * rows + 16);
      out_length = 0;
      for (uint32_t r = 0; r < rows; ++r) {
        size_t n = RQX_packBits(data + r * row_bytes, coded.data() + out_length, coded.size() - out_length,
                                row_bytes, f);
        if (f->status) return 0;
        out_length += n;
      }
      out = coded.data();
    } else if (t->compression == 5) {
      if (t->predictor == 2)
        for (uint32_t r = 0; r < rows; ++r)
          difference_row(data + r * row_bytes, t->width, t->planar == 2 ? 1 : t->samples, t->bits[0]);
      if (!ensure_lzw_state(t)) {
        RQX_FAIL(f, RQX_NO_MEMORY, "LZW tables");
        return 0;
      }
      coded.resize(2 * length + 64);
      out_length = RQX_tif_lzw(data, coded.data(), coded.size(), length, &t->lzw, f);
      if (f->status) return 0;
      out = coded.data();
    }
    int64_t position = 0;
    if (!write_at_end(f, out, out_length, &position)) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "strip data");
      return 0;
    }
    int64_t index = int64_t(strip) + int64_t(p) * strips_per_plane(t);
    t->strip_offsets[index] = position;
    t->strip_byte_counts[index] = int64_t(out_length);
  }
  t->flags |= GTIFF_STRIPS_WRITTEN;
  t->rows_in_strip = 0;
  return 1;
}

// Converts one row of the caller's into file order in the gather buffers.
int gather_row(GFILE* f, GTIFF* t, int count, void** planes) {
  size_t row_bytes = plane_row_bytes(t);
  size_t need = size_t(t->rows_per_strip) * row_bytes;
  if (t->gather_capacity < need) {
    for (int p = 0; p < 4; ++p) {
      std::free(t->gather[p]);
      t->gather[p] = nullptr;
    }
    for (int p = 0; p < plane_count(t); ++p) {
      t->gather[p] = static_cast<unsigned char*>(std::malloc(need ? need : 1));
      if (!t->gather[p]) {
        RQX_FAIL(f, RQX_NO_MEMORY, "rqx_put_line: Malloc failure\n");
        return 0;
      }
    }
    t->gather_capacity = need;
  }
  size_t at = size_t(t->rows_in_strip) * row_bytes;
  uint32_t w = t->width;
  if (t->samples == 1) {
    const unsigned char* src = static_cast<const unsigned char*>(planes[0]);
    unsigned char* dst = t->gather[0] + at;
    if (!src) {
      RQX_FAIL(f, RQX_NO_BUFFER, "tif_putline");
      return 0;
    }
    if (t->bits[0] == 1) {
      // The library's 16-bit units hold the first pixel in their top bit.
      for (size_t i = 0; i < row_bytes; ++i) dst[i] = src[i ^ 1];
    } else {
      std::memcpy(dst, src, row_bytes);
    }
    return 1;
  }
  int bands = t->samples;
  bool invert = t->photometric == 5;
  if (count < bands) {
    RQX_FAIL(f, RQX_NO_BUFFER, "tif_putline bands");
    return 0;
  }
  for (int b = 0; b < bands; ++b) {
    const unsigned char* src = static_cast<const unsigned char*>(planes[b]);
    if (!src) {
      RQX_FAIL(f, RQX_NO_BUFFER, "tif_putline bands");
      return 0;
    }
    if (t->planar == 2) {
      unsigned char* dst = t->gather[b] + at;
      for (uint32_t i = 0; i < w; ++i) dst[i] = invert ? static_cast<unsigned char>(255 - src[i]) : src[i];
    } else {
      unsigned char* dst = t->gather[0] + at + b;
      for (uint32_t i = 0; i < w; ++i)
        dst[size_t(i) * bands] = invert ? static_cast<unsigned char>(255 - src[i]) : src[i];
    }
  }
  return 1;
}

// Takes one row (the record's next) and writes its strip when the strip is complete.
int take_row(GFILE* f, GTIFF* t, int count, void** planes) {
  if (!gather_row(f, t, count, planes)) return 0;
  ++t->rows_in_strip;
  uint32_t row = t->rows_written++;
  uint32_t strip = row / t->rows_per_strip;
  uint32_t rows_here = std::min(t->rows_per_strip, t->height - strip * t->rows_per_strip);
  if (t->rows_in_strip < rows_here) return 1;
  return flush_strip(f, t, strip, rows_here);
}

// ---- Directories --------------------------------------------------------------------------

struct OutEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  std::vector<unsigned char> data;   // little-endian values
};

void add(std::vector<OutEntry>& es, uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) {
  OutEntry e{tag, type, uint32_t(values.size()), {}};
  for (uint32_t v : values) {
    size_t at = e.data.size();
    if (type == 3) {
      e.data.resize(at + 2);
      plat_put_le16(e.data.data() + at, uint16_t(v));
    } else {
      e.data.resize(at + 4);
      plat_put_le32(e.data.data() + at, v);
    }
  }
  if (type == 5) e.count /= 2;
  es.push_back(std::move(e));
}

// The flag registers of an overview and the packets (with the matrix) of an image.
void add_maker_tags(GTIFF* t, std::vector<OutEntry>& es) {
  if (t->subfile_type & 1) {
    add(es, 33919, 4, std::vector<uint32_t>(t->flag_registers, t->flag_registers + 16));
    return;
  }
  if (!(t->flags & GTIFF_MATRIX) && (t->packet_words == 0 || !t->packets)) return;
  std::vector<unsigned char> words;
  if (t->flags & GTIFF_MATRIX) {
    words.resize(8 + 128);
    plat_put_le16(words.data(), 2);
    plat_put_le16(words.data() + 2, 10);
    plat_put_le16(words.data() + 4, 64);
    plat_put_le16(words.data() + 6, 0);
    for (int i = 0; i < 16; ++i) plat_put_le_double(words.data() + 8 + 8 * i, t->matrix[i]);
  }
  // The kept packets follow, without a matrix packet of their own.
  const unsigned char* kept = reinterpret_cast<const unsigned char*>(t->packets);
  uint32_t at = 0;
  while (kept && t->packet_words >= 4 && at <= t->packet_words - 4) {
    const unsigned char* h = kept + 2 * size_t(at);
    uint32_t length = uint32_t(plat_get_le16(h + 4)) | uint32_t(plat_get_le16(h + 6)) << 16;
    uint64_t step = uint64_t(length) + 4;
    if (uint64_t(at) + step > t->packet_words) break;
    bool matrix = plat_get_le16(h) == 2 && plat_get_le16(h + 2) == 10;
    if (!(matrix && (t->flags & GTIFF_MATRIX))) words.insert(words.end(), h, h + 2 * step);
    at += uint32_t(step);
  }
  if (words.empty()) return;
  OutEntry e{33918, 3, uint32_t(words.size() / 2), words};
  es.push_back(std::move(e));
}

std::vector<OutEntry> build_entries(GTIFF* t, bool first) {
  std::vector<OutEntry> es;
  // The strip tables as they stand: final for a directory written after its strips,
  // patched later for the first directory, which precedes them.
  std::vector<uint32_t> offsets(t->strip_offsets, t->strip_offsets + t->num_strips);
  std::vector<uint32_t> counts(t->strip_byte_counts, t->strip_byte_counts + t->num_strips);
  add(es, 254, 4, {first ? 0u : t->subfile_type});
  add(es, 256, 4, {t->width});
  add(es, 257, 4, {t->height});
  std::vector<uint32_t> bits(t->bits, t->bits + (t->samples > 1 ? t->samples : 1));
  add(es, 258, 3, bits);
  add(es, 259, 3, {t->compression});
  add(es, 262, 3, {t->photometric});
  add(es, 273, 4, offsets);
  if (t->orientation != 1) add(es, 274, 3, {t->orientation});
  add(es, 277, 3, {t->samples});
  add(es, 278, 4, {t->rows_per_strip});
  add(es, 279, 4, counts);
  add(es, 282, 5, {t->x_resolution[0], t->x_resolution[1]});
  add(es, 283, 5, {t->y_resolution[0], t->y_resolution[1]});
  if (t->samples == 3 || t->samples == 4) add(es, 284, 3, {t->planar});
  add(es, 296, 3, {t->resolution_unit});
  if (t->compression == 5 && t->predictor == 2) add(es, 317, 3, {2});
  if ((t->flags & GTIFF_COLOUR_MAP) && t->bits[0] <= 8) {
    uint32_t n = 1u << t->bits[0];
    std::vector<uint32_t> map;
    for (uint32_t c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i) map.push_back(t->colour_map[256 * c + i]);
    add(es, 320, 3, map);
  }
  add_maker_tags(t, es);
  // A program's tags; one the module writes itself keeps the module's value.
  for (uint32_t g = 0; g < t->generic_count; ++g) {
    const GTIFF_GENERIC& gt = t->generic[g];
    bool taken = false;
    for (const auto& e : es) taken = taken || e.tag == gt.tag;
    if (taken) continue;
    uint32_t size_of = gt.type == 3 ? 2 : gt.type == 4 ? 4 : gt.type == 5 ? 8 : 1;
    OutEntry e{gt.tag, gt.type, gt.count, std::vector<unsigned char>(gt.data, gt.data + size_t(gt.count) * size_of)};
    es.push_back(std::move(e));
  }
  std::stable_sort(es.begin(), es.end(), [](const OutEntry& a, const OutEntry& b) { return a.tag < b.tag; });
  return es;
}

// Writes the record's tag values and directory at the end of the file and links it
// into the chain.
int write_directory(GFILE* f, GTIFF* t) {
  bool first = t->prev == nullptr;
  std::vector<OutEntry> es = build_entries(t, first);
  std::vector<unsigned char> dir(2 + 12 * es.size() + 4, 0);
  plat_put_le16(dir.data(), uint16_t(es.size()));
  std::vector<int64_t> value_at(es.size(), -1);
  for (size_t i = 0; i < es.size(); ++i) {
    if (es[i].data.size() <= 4) continue;
    if (!write_at_end(f, es[i].data.data(), es[i].data.size(), &value_at[i])) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "tag values");
      return 1;
    }
  }
  int64_t dir_at = 0;
  if (!write_at_end(f, nullptr, 0, &dir_at)) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "directory");
    return 1;
  }
  for (size_t i = 0; i < es.size(); ++i) {
    unsigned char* p = dir.data() + 2 + 12 * i;
    plat_put_le16(p, es[i].tag);
    plat_put_le16(p + 2, es[i].type);
    plat_put_le32(p + 4, es[i].count);
    if (value_at[i] >= 0) plat_put_le32(p + 8, uint32_t(value_at[i]));
    else std::memcpy(p + 8, es[i].data.data(), es[i].data.size());
    int64_t where = value_at[i] >= 0 ? value_at[i] : dir_at + 2 + 12 * int64_t(i) + 8;
    if (es[i].tag == 273) t->offsets_pos = where;
    if (es[i].tag == 279) t->counts_pos = where;
  }
  uint32_t next = (t->next && t->next->dir_offset) ? uint32_t(t->next->dir_offset) : 0;
  plat_put_le32(dir.data() + dir.size() - 4, next);
  int64_t check = 0;
  if (!write_at_end(f, dir.data(), dir.size(), &check) || check != dir_at) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "directory");
    return 1;
  }
  if (dir_at > 0xFFFFFFFFLL) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "file too large for TIFF");
    return 1;
  }
  t->dir_offset = dir_at;
  t->next_pointer_pos = dir_at + 2 + 12 * int64_t(es.size());
  int64_t link = first ? 4 : (t->prev->dir_offset ? t->prev->next_pointer_pos : 0);
  if (link && !write_le32_at(f, link, uint32_t(dir_at))) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "directory link");
    return 1;
  }
  t->flags &= ~(GTIFF_DIR_PENDING | GTIFF_REBUILD);
  t->flags |= GTIFF_DIR_ON_FILE;
  seek_to_end(f);
  return 0;
}

// Rewrites the strip offsets and byte counts of a directory already on file.
int patch_strip_tables(GFILE* f, GTIFF* t) {
  std::vector<unsigned char> block(size_t(t->num_strips) * 4);
  for (int which = 0; which < 2; ++which) {
    const int64_t* table = which ? t->strip_byte_counts : t->strip_offsets;
    for (int32_t i = 0; i < t->num_strips; ++i) {
      if (table[i] > 0xFFFFFFFFLL) {
        RQX_FAIL(f, RQX_WRITE_FAILED, "file too large for TIFF");
        return 1;
      }
      plat_put_le32(block.data() + 4 * i, uint32_t(table[i]));
    }
    int64_t at = which ? t->counts_pos : t->offsets_pos;
    if (!at || f->fseek(f->file, f->image_offset + at, 0) != 0 ||
        f->fwrite(block.data(), 1, block.size(), f->file) != block.size()) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "strip tables");
      return 1;
    }
  }
  t->flags |= GTIFF_TABLES_CURRENT;
  t->flags &= ~(GTIFF_TABLES_NEW | GTIFF_STRIPS_WRITTEN);
  seek_to_end(f);
  return 0;
}

}  // namespace

// ---- Layout ----------------------------------------------------------------------------------

void RQX_tiff_set_format(GFILE* f, int code) {
  GTIFF* t = static_cast<GTIFF*>(f->specs);
  if (!t) return;
  if (is_bilevel_type(code)) {
    // The library's bilevel pixels are 1 for black: WhiteIsZero says so to other readers.
    t->samples = 1;
    t->bits[0] = 1;
    t->photometric = 0;
  } else if (code == 3) {
    t->samples = 1;
    t->bits[0] = 16;
    t->photometric = 1;
  } else if (code == 4 || code == 5) {
    t->samples = 1;
    t->bits[0] = 32;
    t->photometric = 1;
  } else if (is_rgb_type(code)) {
    t->samples = 3;
    t->photometric = 2;
    for (auto& b : t->bits) b = 8;
  } else if (is_four_band_type(code)) {
    t->samples = 4;
    t->photometric = 5;
    for (auto& b : t->bits) b = 8;
  } else {
    t->samples = 1;
    t->bits[0] = 8;
    t->photometric = 1;
  }
  for (int s = 1; s < 4 && t->samples == 1; ++s) t->bits[s] = t->bits[0];
  if (t->samples == 1 && (f->vlt || (t->flags & GTIFF_COLOUR_MAP))) t->photometric = 3;
  switch (code) {
    case 9: case 10: t->compression = 32773; f->comp_kind = 2; f->comp_option = 1; break;
    case 27: case 29: case 67: t->compression = 5; f->comp_kind = 3; f->comp_option = 2; break;
    default: t->compression = 1; f->comp_kind = 0; f->comp_option = 0; break;
  }
  // Codes of the fax codings are written uncompressed: that coding is not built in.
  f->bands = t->samples;
  f->bits = t->bits[0];
  f->data_type = code;
}

int RQX_tiff_compute_strips(GFILE* f, GTIFF* t) {
  if (t->width == 0 || t->height == 0) {
    RQX_FAIL(f, RQX_BAD_SIZE, "tiff image size");
    return 1;
  }
  for (int s = 0; s < 4; ++s)
    if (t->bits[s] == 0) t->bits[s] = uint16_t(t->samples == 1 && t->bits[0] == 1 ? 1 : 8);
  uint64_t row = RQX_tiff_row_bytes(t, t->width);
  if (row > 0x7FFFFFFF) {
    RQX_FAIL(f, RQX_BAD_SIZE, "tiff row size");
    return 1;
  }
  uint32_t rps = t->rows_per_strip;
  if (rps == GTIFF_WHOLE_IMAGE || (rps >= 1 && rps <= t->height)) {
    if (rps == GTIFF_WHOLE_IMAGE) rps = t->height;
  } else {
    // About 8 KB a strip: 8192 pixels of one band, 3072 chunky RGB, 2048 chunky CMYK.
    uint64_t target = t->samples == 3 ? (t->planar == 2 ? 8192 : 3072)
                      : t->samples == 4 ? (t->planar == 2 ? 8192 : 2048)
                                        : 8192;
    uint64_t unit = t->samples == 1 && t->bits[0] == 1 ? (uint64_t(t->width) + 7) / 8 : t->width;
    rps = uint32_t(std::max<uint64_t>(1, target / std::max<uint64_t>(1, unit)));
    if (rps >= t->height) rps = t->height;
  }
  uint32_t old_strips = uint32_t(t->num_strips);
  t->rows_per_strip = rps;
  t->rows_in_last_strip = int32_t(t->height - rps * (ceil_div(t->height, rps) - 1));
  uint32_t strips = ceil_div(t->height, rps) * uint32_t(plane_count(t));
  t->strip_buffer_size = int64_t(row) * rps;
  if (!t->strip_offsets || !t->strip_byte_counts || old_strips != strips) {
    int64_t* o = static_cast<int64_t*>(std::calloc(strips, sizeof(int64_t)));
    int64_t* c = static_cast<int64_t*>(std::calloc(strips, sizeof(int64_t)));
    if (!o || !c) {
      std::free(o);
      std::free(c);
      RQX_FAIL(f, RQX_NO_MEMORY, "strip tables");
      return 1;
    }
    uint32_t keep = std::min(old_strips, strips);
    for (uint32_t i = 0; i < keep && t->strip_offsets && t->strip_byte_counts; ++i) {
      o[i] = t->strip_offsets[i];
      c[i] = t->strip_byte_counts[i];
    }
    std::free(t->strip_offsets);
    std::free(t->strip_byte_counts);
    t->strip_offsets = o;
    t->strip_byte_counts = c;
    t->flags |= GTIFF_TABLES_NEW | GTIFF_STRIPS_WRITTEN;
  }
  t->num_strips = int32_t(strips);
  // A colour table the program handed in becomes the ColorMap.
  if (f->vlt && t->samples == 1 && t->bits[0] <= 8) {
    uint32_t n = 1u << t->bits[0];
    for (uint32_t i = 0; i < n; ++i) {
      const GVLT& v = f->vlt[i];
      uint32_t at = v.index < n ? v.index : i;
      t->colour_map[at] = v.red;
      t->colour_map[256 + at] = v.green;
      t->colour_map[512 + at] = v.blue;
    }
    t->flags |= GTIFF_COLOUR_MAP;
    t->colour_count = n;
    t->photometric = 3;
  }
  return 0;
}

// ---- Slots -----------------------------------------------------------------------------------

int RQX_tifwritehdr(GFILE* f) {
  GTIFF* first = RQX_tiff_first(f);
  if (!first) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "tifwrthd");
    return 1;
  }
  if (!(first->flags & GTIFF_DIR_ON_FILE)) {
    GTIFF* active = static_cast<GTIFF*>(f->specs);
    if (active != first) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "tifwrthd");
      return 1;
    }
    if (RQX_tiff_compute_strips(f, first) || write_directory(f, first)) return 1;
  }
  f->flags |= RQX_F_HEADER_WRITTEN;
  seek_to_end(f);
  return 0;
}

int RQX_tiff_putline(GFILE* f, int count, void** planes) {
  GTIFF* t = static_cast<GTIFF*>(f->specs);
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) {
    RQX_FAIL(f, (f->open_mode & RQX_MODE_MODIFY) ? RQX_COMP_MODIFIED : RQX_NEED_WRITE, "tif_putline");
    return 0;
  }
  if (f->flags & RQX_F_TILED) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "tiled TIFF writing");
    return 0;
  }
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW)) && rqx_write_header(f) != 0) return 0;
  if (t->flags & GTIFF_DIR_PENDING) {
    // An image or overview after the first: its directory follows its strips.
    if (t->rows_written == 0 && RQX_tiff_compute_strips(f, t)) return 0;
  }
  if (!t->strip_offsets || f->current_line < 0 || uint32_t(f->current_line) >= t->height) {
    RQX_FAIL(f, RQX_PAST_END, "tif_putline");
    return 0;
  }
  if (uint32_t(f->current_line) != t->rows_written) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "tif_putline: rows out of order");
    return 0;
  }
  f->flags |= RQX_F_COMP_WRITTEN;
  return take_row(f, t, count, planes);
}

int RQX_tiff_finish_image(GFILE* f, GTIFF* t) {
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) return 0;
  bool first = t->prev == nullptr;
  bool pre_compressed = t->rows_written == 0 && (t->flags & GTIFF_STRIPS_WRITTEN) && (f->flags & RQX_F_COMP_WRITTEN);
  if (pre_compressed && t->strip_offsets) {
    // The library wrote the whole image as strip 0 where the file ended.
    GTIFF* head = RQX_tiff_first(f);
    head->file_end = std::max(head->file_end, t->strip_offsets[0] + t->strip_byte_counts[0]);
  }
  if (first && !(t->flags & GTIFF_DIR_ON_FILE)) {
    if (t->width == 0 || t->height == 0) return 0;   // nothing was ever laid out
    GTIFF* keep = static_cast<GTIFF*>(f->specs);
    f->specs = t;
    int r = RQX_tifwritehdr(f);
    f->specs = keep;
    if (r) return 1;
  }
  if (!first && (t->flags & GTIFF_DIR_PENDING)) {
    if (t->width == 0 || t->height == 0) return 0;
    if (!t->strip_offsets && RQX_tiff_compute_strips(f, t)) return 1;
  }
  // Rows never written (a render stopped early) are written as zeros, so the image keeps
  // its size and every strip exists.
  if (!pre_compressed && t->rows_written < t->height) {
    size_t bytes = size_t(t->width) * 4 + 16;
    std::vector<unsigned char> zero(bytes, 0);
    void* planes[4] = {zero.data(), zero.data(), zero.data(), zero.data()};
    while (t->rows_written < t->height)
      if (!take_row(f, t, 4, planes)) return 1;
  }
  if (t->flags & GTIFF_DIR_PENDING) return write_directory(f, t);
  if (t->flags & (GTIFF_STRIPS_WRITTEN | GTIFF_TABLES_NEW)) return patch_strip_tables(f, t);
  return 0;
}
