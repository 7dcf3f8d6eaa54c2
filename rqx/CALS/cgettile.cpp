// Reading the 512 x 512 tiles of a tiled CALS Type 2 page: where each tile's bytes lie
// (found once at open), and a tile by its kind: all background, all foreground, an
// uncompressed bitmap, or Group 4 code decoded as a little image of its own.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/CALS/cals.h"
#include "rqx/rqx_ccitt.h"
#include "rqx/rqx_cit.h"

namespace {

int fail_tile(GFILE* f, const char* detail) {
  if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, detail);
  return 0;
}

// Decodes a Group 4 tile of `length` bytes at `start` into the packed rows of `out`.
int decode_tile(GFILE* f, int64_t start, int64_t length, bool reversed, unsigned char* out) {
  int32_t width = f->width, height = f->height, line = f->current_line;
  uint32_t flags = f->flags;
  f->width = f->height = CALS_TILE;
  if (!reversed) f->flags |= RQX_F_NO_BITREV;
  f->tile->current_tile_size = length;
  RQX_cit_drop_decoded(f);
  int ok = f->fseek(f->file, start, 0) == 0;
  for (int32_t row = 0; ok && row < CALS_TILE; ++row) {
    f->current_line = row;
    ok = RQX_getline_type24_ns(f, reinterpret_cast<uint16_t*>(out + size_t(row) * (CALS_TILE / 8))) == CALS_TILE;
  }
  RQX_cit_drop_decoded(f);
  f->width = width;
  f->height = height;
  f->current_line = line;
  f->flags = (f->flags & ~RQX_F_NO_BITREV) | (flags & RQX_F_NO_BITREV);
  return ok ? 1 : fail_tile(f, "CALS Group 4 tile");
}

}  // namespace

bool cals_find_tiles(GFILE* f, cals_struct* s) {
  cals2_page_struct* page = s->page_records;
  int64_t across = (int64_t(s->width) + CALS_TILE - 1) / CALS_TILE;
  int64_t down = (int64_t(s->height) + CALS_TILE - 1) / CALS_TILE;
  if (!page || page->tile_count != across * down) return false;
  size_t n = size_t(page->tile_count);
  page->tile_starts = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
  page->tile_lengths = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
  if (!page->tile_starts || !page->tile_lengths) return false;
  int64_t length = rqx_file_length(f);
  unsigned char tag = 0;
  int64_t size = 0;
  // The tile sequence: a sequence head, usually of indefinite length, in front of the
  // first tile that stores bytes.
  unsigned char head[2];
  int64_t first = f->ftell(f->file);
  if (f->fread(head, 1, 2, f->file) != 2) return false;
  if (head[0] != BER_SEQUENCE) {
    if (f->fseek(f->file, first, 0) != 0) return false;
  } else if (head[1] != BER_INDEFINITE && (head[1] & 0x80)) {
    unsigned char skip[4];
    size_t k = head[1] & 0x7F;
    if (k > 4 || f->fread(skip, 1, k, f->file) != k) return false;
  }
  s->raster_start = f->ftell(f->file);
  for (size_t t = 0; t < n; ++t) {
    unsigned char kind = page->tile_kinds[t];
    page->tile_starts[t] = -1;
    if (kind == CALS_TILE_WHITE || kind == CALS_TILE_BLACK) continue;
    if (!cals_read_head(f, &tag, &size)) return false;
    if (tag == BER_SEQUENCE && !cals_read_head(f, &tag, &size)) return false;
    int64_t start = f->ftell(f->file);
    if (tag != BER_OCTETS || size <= 0 || size > length - start) return false;
    if (kind == CALS_TILE_BITMAP && size != int64_t(CALS_TILE_BYTES)) return false;
    page->tile_starts[t] = start;
    page->tile_lengths[t] = size;
    if (f->fseek(f->file, start + size, 0) != 0) return false;
  }
  return true;
}

int RQX_CALS_gettile(GFILE* f, int count, void** planes) {
  f->status = 0;
  f->flags |= RQX_F_WHOLE_TILES;
  if (count != 1 || cals_specs(f)->record_type != CALS_RTYPE_2) {
    RQX_FAIL(f, CALS_FEATURE, "CALS tiles");
    return 0;
  }
  return RQX_cals2_gettile(f, count, planes);
}

int RQX_cals2_gettile(GFILE* f, int count, void** planes) {
  if (RQX_gettile_error_check(f)) return 0;
  cals_struct* s = cals_specs(f);
  cals2_page_struct* page = s->page_records;
  int32_t tile = f->current_line;
  auto* out = static_cast<unsigned char*>(planes && count >= 1 ? planes[0] : nullptr);
  if (!out) return 1;
  if (!page || !page->tile_starts || tile < 0 || tile >= page->tile_count) return fail_tile(f, "CALS tile kind");
  s->next_tile = tile + 1;
  unsigned char kind = page->tile_kinds[tile];
  switch (kind) {
    case CALS_TILE_WHITE:
    case CALS_TILE_BLACK:
      std::memset(out, kind == CALS_TILE_WHITE ? 0x00 : 0xFF, CALS_TILE_BYTES);
      return CALS_TILE * CALS_TILE;
    case CALS_TILE_BITMAP:
      if (f->fseek(f->file, page->tile_starts[tile], 0) != 0 ||
          f->fread(out, 1, CALS_TILE_BYTES, f->file) != CALS_TILE_BYTES)
        return fail_tile(f, "CALS bitmap tile");
      rqx_swap_byte_pairs(out, out, CALS_TILE_BYTES, false);
      return CALS_TILE * CALS_TILE;
    default:
      if (!decode_tile(f, page->tile_starts[tile], page->tile_lengths[tile], kind != CALS_TILE_G4_LSB, out))
        return 0;
      return CALS_TILE * CALS_TILE;
  }
}

int RQX_CALS_get_rle_tile(GFILE* f, int count, void** planes) {
  f->status = 0;
  f->flags |= RQX_F_WHOLE_TILES;
  if (count != 1 || cals_specs(f)->record_type != CALS_RTYPE_2) {
    RQX_FAIL(f, CALS_FEATURE, "CALS run-length tiles");
    return 0;
  }
  return RQX_cals2_get_rle_tile(f, count, planes);
}

// The rows of the current tile (cut to the image at its edges) as run-length lines one
// after another: each begins with a background run and ends with one (0 when the row
// ends in foreground), so that every row has an odd count. A buffer too small is answered
// with the bytes the tile needs; the tile number advances only when the tile was given.
int RQX_cals2_get_rle_tile(GFILE* f, int count, void** planes) {
  if (RQX_gettile_error_check(f)) return 0;
  int32_t room = std::max(f->rle_count, 0);
  auto* out = static_cast<uint16_t*>(planes && count >= 1 ? planes[0] : nullptr);
  int32_t tile = f->current_line;
  std::vector<unsigned char> pixels(CALS_TILE_BYTES);
  void* tile_planes[2] = {pixels.data(), nullptr};
  if (!RQX_cals2_gettile(f, 1, tile_planes)) return 0;
  int32_t across = f->tile->tiles_across;
  int32_t width = std::min(CALS_TILE, f->width - (tile % across) * CALS_TILE);
  int32_t height = std::min(CALS_TILE, f->height - (tile / across) * CALS_TILE);
  std::vector<uint16_t> runs;
  std::vector<uint16_t> line(RQX_FAX_LINE_ENTRIES(CALS_TILE));
  for (int32_t row = 0; row < height; ++row) {
    const auto* packed = reinterpret_cast<const uint16_t*>(pixels.data() + size_t(row) * (CALS_TILE / 8));
    int32_t n = rqx_packed_to_rle(width, packed, line.data());
    int64_t sum = 0;
    size_t k = 0;
    while (k < size_t(n) && sum < width) sum += line[k++];
    runs.insert(runs.end(), line.begin(), line.begin() + long(k));
    if (k % 2 == 0) runs.push_back(0);
  }
  int64_t needed = int64_t(runs.size()) * 2;
  if (!out || needed > room) {
    f->rle_count = int32_t(needed);
    f->current_line = tile;
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "CALS run-length tile");
    return 0;
  }
  std::copy(runs.begin(), runs.end(), out);
  f->rle_count = int32_t(needed);
  f->current_line = tile + 1;
  return 1;
}
