// Reading HRF tiles: a slice read through the slice matrix, decoded by pixel kind into
// the caller's band buffers or into run-length lines; lines of images whose tile grid has
// an origin; positioning.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/HRF/hrf.h"
#include "rqx/rqx_ccitt.h"

namespace {

// The current tile's slice data. Empty with a status on failure; the current tile moves
// on by one after a read.
bool RQX_HRF_get_tile(GFILE* f, std::vector<unsigned char>* data) {
  HRF_INFO* h = hrf_info(f);
  int64_t index = f->current_line;
  if (!h->slice_offsets || index < 0 || index >= h->slice_count) {
    RQX_FAIL(f, RQX_READ_FAILED, "HRF slice");
    return false;
  }
  unsigned char head[HRF_SLICE_HEAD];
  if (f->fseek(f->file, h->slice_offsets[index], SEEK_SET) != 0 ||
      f->fread(head, 1, sizeof head, f->file) != sizeof head || head[2] != HRF_SLICE_KIND) {
    RQX_FAIL(f, RQX_READ_FAILED, "HRF slice");
    return false;
  }
  // The length is unsigned: a stored tile of 24-bit pixels is longer than 32,767 bytes.
  size_t length = h->reversed ? plat_get_be16(head) : plat_get_le16(head);
  if (length < HRF_SLICE_HEAD) {
    RQX_FAIL(f, RQX_READ_FAILED, "HRF slice length");
    return false;
  }
  data->resize(length - HRF_SLICE_HEAD);
  if (f->fread(data->data(), 1, data->size(), f->file) != data->size()) {
    RQX_FAIL(f, RQX_READ_FAILED, "HRF slice");
    return false;
  }
  ++f->current_line;
  return true;
}

// A bilevel tile in the library's layout (tile height lines of whole 16-bit words) from
// a slice: decoded, or the stored bit string with the bytes of each word exchanged.
bool bilevel_tile(GFILE* f, const std::vector<unsigned char>& slice, unsigned char* tile, size_t tile_bytes) {
  HRF_INFO* h = hrf_info(f);
  if (h->compressed) {
    if (RQX_hrf_decompress_1bit_tile(h, slice.data(), slice.size(), tile)) return true;
    RQX_FAIL(f, RQX_READ_FAILED, "HRF 1-bit tile code");
    return false;
  }
  size_t need = hrf_stored_bilevel_bytes(int64_t(h->tile_width) * h->tile_height);
  if (slice.size() < need || tile_bytes < hrf_bilevel_line_bytes(h->tile_width) * size_t(h->tile_height)) {
    RQX_FAIL(f, RQX_READ_FAILED, "HRF slice shorter than its tile");
    return false;
  }
  hrf_bits_to_tile(h, slice.data(), need, tile);
  return true;
}

// The N bytes of an 8-bit tile, or the 3N interleaved bytes of a 24-bit one, decoded
// with the library's TIFF LZW decoder; the whole tile must come out.
bool lzw_decode(GFILE* f, const std::vector<unsigned char>& slice, unsigned char* out, size_t n) {
  size_t written = 0;
  if (!RQX_un_lzw(slice.data(), slice.size(), out, 8, n, f, &written) || written != n) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "HRF LZW tile");
    return false;
  }
  return true;
}

bool RQX_hrf_decompress_8bit(GFILE* f, const std::vector<unsigned char>& slice, unsigned char* out, size_t n) {
  return lzw_decode(f, slice, out, n);
}

bool RQX_hrf_decompress_24bit(GFILE* f, const std::vector<unsigned char>& slice, unsigned char* out, size_t n) {
  return lzw_decode(f, slice, out, 3 * n);
}

// The bytes of an 8- or 24-bit tile (`bytes` of them): decoded or copied from the slice.
bool byte_tile(GFILE* f, const std::vector<unsigned char>& slice, unsigned char* out, size_t bytes, bool rgb) {
  HRF_INFO* h = hrf_info(f);
  if (h->compressed) {
    return rgb ? RQX_hrf_decompress_24bit(f, slice, out, bytes / 3) : RQX_hrf_decompress_8bit(f, slice, out, bytes);
  }
  if (slice.size() < bytes) {
    RQX_FAIL(f, RQX_READ_FAILED, "HRF slice shorter than its tile");
    return false;
  }
  std::memcpy(out, slice.data(), bytes);
  return true;
}

// Each line of a 1-bit tile (width x height of it inside the image) as run lengths, an
// odd number of them a line, the lines one after another.
void RQX_hrf_tile_to_rle_tile(const uint16_t* words, size_t line_words, int32_t width, int32_t height,
                              std::vector<uint16_t>* runs) {
  std::vector<uint16_t> line(RQX_FAX_LINE_ENTRIES(width));
  for (int32_t y = 0; y < height; ++y) {
    int32_t k = rqx_packed_to_rle(width, words + size_t(y) * line_words, line.data());
    runs->insert(runs->end(), line.begin(), line.begin() + k);
    // Every line holds an odd number of runs: it ends with an off run.
    if (k % 2 == 0) runs->push_back(0);
  }
}

}  // namespace

int RQX_HRF_gettile(GFILE* f, int count, void** planes) {
  HRF_INFO* h = hrf_info(f);
  f->status = 0;
  std::vector<unsigned char> slice;
  if (!RQX_HRF_get_tile(f, &slice)) return 0;
  size_t n = size_t(h->tile_width) * size_t(h->tile_height);
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) != 0;
  unsigned char* first = count > 0 ? static_cast<unsigned char*>(planes[0]) : nullptr;
  if (h->bits_per_pixel == 1 && count == 1 && first) {
    size_t tile_bytes = hrf_bilevel_line_bytes(h->tile_width) * size_t(h->tile_height);
    return bilevel_tile(f, slice, first, tile_bytes) ? int(n) : 0;
  }
  if (h->bits_per_pixel == 8 && count == 1 && first) return byte_tile(f, slice, first, n, false) ? int(n) : 0;
  if (h->bits_per_pixel == 24 && (count == 3 || (count == 1 && interleaved)) && first) {
    std::vector<unsigned char> rgb(3 * n);
    if (!byte_tile(f, slice, rgb.data(), rgb.size(), true)) return 0;
    if (count == 3) {
      unsigned char* bands[3] = {first, static_cast<unsigned char*>(planes[1]), static_cast<unsigned char*>(planes[2])};
      rqx_split_samples(rgb.data(), 3, 3, bands, n, false);
    } else if (f->flags & RQX_F_FOUR_BYTE) {
      for (size_t k = 0; k < n; ++k) {
        std::memcpy(first + 4 * k, rgb.data() + 3 * k, 3);
        first[4 * k + 3] = 0;
      }
    } else {
      std::memcpy(first, rgb.data(), rgb.size());
    }
    return int(n);
  }
  RQX_FAIL(f, RQX_FEATURE, "HRF tile kind");
  return 0;
}

int RQX_HRF_getrletile(GFILE* f, int count, void** planes) {
  HRF_INFO* h = hrf_info(f);
  f->status = 0;
  if (h->bits_per_pixel != 1 || count != 1 || !planes[0]) {
    RQX_FAIL(f, RQX_CALV_ONLY, "HRF run-length tiles are 1-bit");
    return 0;
  }
  int32_t index = f->current_line;
  std::vector<unsigned char> slice;
  if (!RQX_HRF_get_tile(f, &slice)) return 0;
  size_t line_bytes = hrf_bilevel_line_bytes(h->tile_width);
  std::vector<uint16_t> words(line_bytes / 2 * size_t(h->tile_height) + 1);
  if (!bilevel_tile(f, slice, reinterpret_cast<unsigned char*>(words.data()), line_bytes * size_t(h->tile_height)))
    return 0;
  // The tiles of the last column and row hold only the part of the image inside them.
  int32_t width = h->tile_width, height = h->tile_height;
  RQX_tile_extent(f, index, &width, &height);
  width = std::clamp(width, 1, h->tile_width);
  height = std::clamp(height, 1, h->tile_height);
  std::vector<uint16_t> runs;
  RQX_hrf_tile_to_rle_tile(words.data(), line_bytes / 2, width, height, &runs);
  int64_t need = int64_t(runs.size()) * 2;
  if (need > f->rle_count) {
    f->rle_count = int32_t(std::min<int64_t>(need, INT32_MAX));
    f->current_line = index;
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "HRF run-length tile");
    return 0;
  }
  std::memcpy(planes[0], runs.data(), size_t(need));
  f->rle_count = int32_t(need);
  return 1;
}

int RQX_HRF_getrleline(GFILE* f, int, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  if (f->flags & RQX_F_RESAMPLING) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "HRF run-length lines are not resampled");
    return 0;
  }
  if (f->flags & RQX_F_TILED) return RQX_getrleline_from_tiles(f, planes[0]);
  RQX_FAIL(f, RQX_UNSUPPORTED, "HRF run-length lines of an image with an origin");
  return 0;
}

// A line of an image whose tile grid begins left of or above it: the grid's line is read
// through the tiles and the image's part of it moved to the caller's buffers. The current
// line counts image lines.
int RQX_HRF_getline_special(GFILE* f, int count, void** planes) {
  HRF_INFO* h = hrf_info(f);
  int32_t width = f->width, height = f->height, line = f->current_line;
  if (line < 0 || line >= height) {
    RQX_FAIL(f, RQX_PAST_END, "HRF line");
    return 0;
  }
  bool bilevel = h->bits_per_pixel == 1;
  int32_t grid_width = width + h->origin_x;
  size_t grid_bytes = RQX_line_bytes(f, grid_width) + 2;
  int bands = std::min(count, (f->flags & RQX_F_INTERLEAVED) ? 1 : 3);
  std::vector<std::vector<uint16_t>> grid(size_t(std::max(bands, 1)), std::vector<uint16_t>(grid_bytes / 2 + 1));
  void* grid_planes[3] = {nullptr, nullptr, nullptr};
  for (int b = 0; b < bands; ++b)
    if (planes[b]) grid_planes[b] = grid[size_t(b)].data();

  f->flags |= RQX_F_TILED;
  f->width = grid_width;
  f->height = height + h->origin_y;
  f->current_line = line + h->origin_y;
  int r = RQX_getline_from_tiles(f, bands, grid_planes);
  f->width = width;
  f->height = height;
  f->flags &= ~RQX_F_TILED;
  f->current_line = line + 1;
  if (!r || f->status) return 0;

  for (int b = 0; b < bands; ++b) {
    if (!planes[b]) continue;
    if (bilevel) {
      const uint16_t* from = grid[size_t(b)].data();
      uint16_t* to = static_cast<uint16_t*>(planes[b]);
      int shift = h->origin_x % 16;
      size_t words = size_t(width + 15) / 16;
      for (size_t k = 0; k < words; ++k) {
        size_t at = size_t(h->origin_x) / 16 + k;
        uint32_t v = uint32_t(from[at]) << 16 | from[at + 1];
        to[k] = uint16_t(v >> (16 - shift));
      }
      if (width % 16) to[words - 1] &= uint16_t(0xFFFF0000u >> (width % 16));
    } else {
      size_t pixel = RQX_line_bytes(f, 1);
      std::memcpy(planes[b], reinterpret_cast<unsigned char*>(grid[size_t(b)].data()) + pixel * size_t(h->origin_x),
                  pixel * size_t(width));
    }
  }
  return width;
}

int RQX_HRF_seek(GFILE* f, int index) {
  f->current_line = index;
  return 0;
}

void RQX_HRF_rewind(GFILE* f) {
  if (f->flags & RQX_F_RESAMPLING) RQX_squetch_restart(f);
  f->current_line = 0;
}
