// Writing HRF tiles: lines gathered into tiles by the core, each tile coded by pixel kind
// and appended as a slice record with its offset noted for the slice matrix, which is
// written with the group end when the file is closed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/HRF/hrf.h"

namespace {

// Appends one slice record for the current tile and notes where it starts.
int RQX_HRF_put_tile(GFILE* f, const unsigned char* data, size_t length) {
  HRF_INFO* h = hrf_info(f);
  int64_t index = f->current_line;
  if (!h->slice_offsets || index < 0 || index >= h->slice_count) {
    RQX_FAIL(f, RQX_PAST_END, "HRF tile");
    return 0;
  }
  // The record's length field is 16 bits wide.
  if (length > HRF_MAX_SLICE_DATA) {
    RQX_FAIL(f, RQX_TILE_SIZE, "HRF tile codes to more than 65,531 bytes");
    return 0;
  }
  int64_t at = f->ftell(f->file);
  if (at < 0 || at > INT32_MAX) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "HRF file past 2 GB");
    return 0;
  }
  unsigned char head[HRF_SLICE_HEAD] = {0, 0, HRF_SLICE_KIND, 0};
  plat_put_le16(head, uint16_t(length + HRF_SLICE_HEAD));
  if (f->fwrite(head, 1, sizeof head, f->file) != sizeof head ||
      f->fwrite(data, 1, length, f->file) != length) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "HRF tile");
    return 0;
  }
  h->slice_offsets[index] = at;
  ++f->current_line;
  return 1;
}

// n bytes LZW coded into out (room bytes) with a fresh coder state; the coded length, 0
// with a status.
size_t lzw_code(GFILE* f, const unsigned char* in, size_t n, unsigned char* out, size_t room) {
  GLZWENC state{};
  size_t coded = RQX_tif_lzw(in, out, room, n, &state, f);
  RQX_tif_lzw_release(&state);
  if (coded == 0 && !f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "HRF LZW tile");
  return coded;
}

size_t RQX_hrf_compress_8bit(GFILE* f, const unsigned char* in, size_t n, unsigned char* out, size_t room) {
  return lzw_code(f, in, n, out, room);
}

// The 3N interleaved bytes of a 24-bit tile.
size_t RQX_hrf_compress_24bit(GFILE* f, const unsigned char* rgb, size_t n, unsigned char* out, size_t room) {
  return lzw_code(f, rgb, 3 * n, out, room);
}

}  // namespace

int RQX_HRF_putline(GFILE* f, int count, void** planes) {
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "HRF putline");
    return 0;
  }
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW)) && f->wrthdr(f) != 0) return 0;
  if (f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "HRF putline");
    return 0;
  }
  return RQX_putline_to_tiles(f, count, planes);
}

// The first interleaved line of a new file comes here (the file is tiled only once its
// header is written); later ones go to the tile row directly, in the same layout.
int RQX_HRF_put_interleaved(GFILE* f, void* buffer) {
  void* planes[1] = {buffer};
  return RQX_HRF_putline(f, 1, planes);
}

int RQX_HRF_puttile(GFILE* f, int count, void** planes) {
  HRF_INFO* h = hrf_info(f);
  f->status = 0;
  if (puttile_error_check(f)) return 0;
  if (!h->matrix_field_at) {
    // A file opened to be modified keeps its tiles: new ones would have no matrix entry.
    RQX_FAIL(f, RQX_COMP_MODIFIED, "HRF tiles are only written to a new file");
    return 0;
  }
  size_t n = size_t(h->tile_width) * size_t(h->tile_height);
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) != 0;
  const unsigned char* first = count > 0 ? static_cast<const unsigned char*>(planes[0]) : nullptr;
  std::vector<unsigned char> coded;
  size_t length = 0;
  if (h->bits_per_pixel == 1 && count == 1 && first) {
    if (h->compressed) {
      coded.resize(hrf_1bit_coded_room(h) + 32);
      length = RQX_hrf_compress_1bit_tile(h, first, coded.data());
    } else {
      length = hrf_stored_bilevel_bytes(int64_t(n));
      coded.resize(length);
      hrf_tile_to_bits(h, first, coded.data(), length);
    }
  } else if (h->bits_per_pixel == 8 && count == 1 && first) {
    if (h->compressed) {
      coded.resize(2 * n + 32);
      length = RQX_hrf_compress_8bit(f, first, n, coded.data(), coded.size());
      if (!length) return 0;
    } else {
      coded.assign(first, first + n);
      length = n;
    }
  } else if (h->bits_per_pixel == 24 && (count == 3 || (count == 1 && interleaved)) && first) {
    std::vector<unsigned char> rgb(3 * n);
    if (count == 3) {
      if (!planes[1] || !planes[2]) {
        RQX_FAIL(f, RQX_NO_BUFFER, "HRF colour tile");
        return 0;
      }
      const unsigned char* bands[3] = {first, static_cast<const unsigned char*>(planes[1]),
                                       static_cast<const unsigned char*>(planes[2])};
      rqx_merge_samples(bands, 3, rgb.data(), 3, n, false);
    } else if (f->flags & RQX_F_FOUR_BYTE) {
      for (size_t k = 0; k < n; ++k) std::memcpy(rgb.data() + 3 * k, first + 4 * k, 3);
    } else {
      std::memcpy(rgb.data(), first, rgb.size());
    }
    if (h->compressed) {
      coded.resize(2 * rgb.size() + 32);
      length = RQX_hrf_compress_24bit(f, rgb.data(), n, coded.data(), coded.size());
      if (!length) return 0;
    } else {
      coded.swap(rgb);
      length = coded.size();
    }
  } else {
    RQX_FAIL(f, RQX_FEATURE, "HRF tile kind");
    return 0;
  }
  return RQX_HRF_put_tile(f, coded.data(), length);
}

int RQX_HRF_write_slice_matrix_and_group_end(GFILE* f) {
  HRF_INFO* h = hrf_info(f);
  if (!h->slice_offsets) return 0;
  int64_t end = f->ftell(f->file);
  if (end < 0 || end > INT32_MAX) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "HRF slice matrix");
    return 1;
  }
  unsigned char field[4];
  plat_put_le32(field, uint32_t(end));
  size_t entry = h->variant ? 8 : 6;
  std::vector<unsigned char> matrix(4 + size_t(h->slice_count) * entry + 4, 0);
  // Readers skip the group length; a matrix of more than 8,191 tiles keeps its low 16 bits.
  plat_put_le16(matrix.data(), uint16_t(h->slice_count * int64_t(entry) + 4));
  matrix[2] = HRF_MATRIX_KIND;
  for (int64_t t = 0; t < h->slice_count; ++t)
    plat_put_le32(matrix.data() + 4 + size_t(t) * entry, uint32_t(h->slice_offsets[t]));
  unsigned char* group_end = matrix.data() + matrix.size() - 4;
  plat_put_le16(group_end, 4);
  group_end[2] = HRF_GROUP_END_KIND;
  if (f->fseek(f->file, h->matrix_field_at, SEEK_SET) != 0 || f->fwrite(field, 1, 4, f->file) != 4 ||
      f->fseek(f->file, 0, SEEK_END) != 0 || f->fwrite(matrix.data(), 1, matrix.size(), f->file) != matrix.size()) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "HRF slice matrix");
    return 1;
  }
  return 0;
}
