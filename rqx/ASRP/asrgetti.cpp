// Tiles of an ASRP image: positioning by tile number, reading one tile of colour indices
// (stored, or coded as byte runs or nibble runs) through the tile index map, expanding it
// to red, green and blue on request, and closing the image stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rqx/ASRP/asrp.h"

namespace {

ASRP_INFO* info_of(GFILE* f) { return static_cast<ASRP_INFO*>(f->specs); }
int64_t tile_count(const ASRP_INFO* info) { return int64_t(info->tiles_across) * info->tiles_down; }

// Byte runs: pairs (count, value).
bool decode_byte_runs(GFILE* f, void* in, unsigned char* out, int64_t pixels) {
  int64_t done = 0;
  while (done < pixels) {
    int count = f->fgetc(in), value = f->fgetc(in);
    if (count < 0 || value < 0) return false;
    int64_t n = std::min<int64_t>(count, pixels - done);
    std::memset(out + done, value, size_t(n));
    done += n;
  }
  return true;
}

// Nibble runs: bytes A, B give (A high nibble) pixels of the value (A low nibble, B high
// nibble); unless that ends the row, (B low nibble) pixels of the value of a third byte
// follow. A row ending after the first run leaves the rest of B unused.
bool decode_nibble_runs(GFILE* f, void* in, unsigned char* out, int64_t pixels, int64_t row_width) {
  int64_t done = 0, column = 0;
  auto put = [&](int64_t n, int value) {
    n = std::min(n, pixels - done);
    std::memset(out + done, value, size_t(n));
    done += n;
    column += n;
  };
  while (done < pixels) {
    int a = f->fgetc(in), b = f->fgetc(in);
    if (a < 0 || b < 0) return false;
    put(a >> 4, ((a & 0x0F) << 4) | (b >> 4));
    if (column >= row_width) {
      column -= row_width;
      continue;
    }
    if ((b & 0x0F) != 0) {
      int c = f->fgetc(in);
      if (c < 0) return false;
      put(b & 0x0F, c);
      if (column >= row_width) column -= row_width;
    }
  }
  return true;
}

// Reads the current tile: buffer 1 receives its indices, expanded into red (buffer 1),
// green and blue when all three are given. A blank tile is reported through `solid` (0)
// or delivered as zeros in every given buffer. 0 on success, 1 with a status.
int asrp_read_tile(GFILE* f, ASRP_INFO* info, unsigned char* const* buffers, int32_t* solid) {
  if (solid) *solid = -1;
  if (info->current_tile < 0 || info->current_tile >= tile_count(info)) {
    RQX_FAIL(f, RQX_PAST_END, "Adre gettile");
    return 1;
  }
  int64_t pixels = int64_t(info->tile_width) * info->tile_height;
  int64_t entry = info->map[info->current_tile];
  bool coded = info->compression != ASRP_STORED;
  if (!coded && info->bits != 8) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "ASRP stored tile bits");
    return 1;
  }
  if (entry <= 0) {
    if (solid) {
      *solid = 0;
    } else {
      for (int b = 0; b < 3; ++b)
        if (buffers[b]) std::memset(buffers[b], 0, size_t(pixels));
    }
    ++info->current_tile;
    return 0;
  }
  // Stored tiles are counted in whole tiles from the pixel data, coded ones in bytes.
  int64_t offset = coded ? f->image_offset + entry : info->data_start + (entry - 1) * pixels;
  if (f->fseek(info->stream, offset, 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "ASRP tile seek");
    return 1;
  }
  unsigned char* indices = buffers[0];
  if (indices) {
    bool ok = true;
    if (info->bits == 0) {
      std::memset(indices, 0, size_t(pixels));   // no samples stored
    } else if (!coded) {
      ok = f->fread(indices, 1, size_t(pixels), info->stream) == size_t(pixels);
    } else if (info->compression == ASRP_BYTE_RUNS) {
      ok = decode_byte_runs(f, info->stream, indices, pixels);
    } else {
      ok = decode_nibble_runs(f, info->stream, indices, pixels, info->tile_width);
    }
    if (!ok) {
      RQX_FAIL(f, RQX_READ_FAILED, "ASRP tile read");
      return 1;
    }
    if (buffers[1] && buffers[2]) convert_8_to_24(f, indices, buffers[1], buffers[2], int(pixels));
  }
  ++info->current_tile;
  return 0;
}

}  // namespace

int RQX_asrp_seek(GFILE* f, int index) {
  ASRP_INFO* info = info_of(f);
  if (index > tile_count(info)) {
    RQX_FAIL(f, RQX_PAST_END, "RQX_asrp_seek");
    return 1;
  }
  if (index < 0) index = 0;
  info->current_tile = index;
  f->current_line = index;
  return 0;
}

void RQX_asrp_rewind(GFILE* f) {
  f->status = 0;
  RQX_asrp_seek(f, 0);
}

int RQX_asrp_tell(GFILE* f) { return info_of(f)->current_tile; }

int RQX_asrp_eof(GFILE* f) {
  const ASRP_INFO* info = info_of(f);
  return info->current_tile >= tile_count(info) ? 1 : 0;
}

void RQX_asrp_close(GFILE* f) {
  ASRP_INFO* info = info_of(f);
  if (!info) return;
  if (info->stream) f->fclose(info->stream);
  std::free(info->map);
  std::free(info);
  f->specs = nullptr;
}

// The tile whose number is the file's current line: kind 1 one buffer of indices, kind 3
// red, green and blue; planes[count] may point to the solid flag.
int RQX_asrp_get_tile(GFILE* f, int count, void** planes) {
  if (count != 1 && count != 3) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "ASRP gettile");
    return 0;
  }
  ASRP_INFO* info = info_of(f);
  unsigned char* buffers[3] = {};
  for (int b = 0; b < count; ++b) buffers[b] = static_cast<unsigned char*>(planes[b]);
  int32_t* solid = static_cast<int32_t*>(planes[count]);
  info->current_tile = f->current_line;
  int failed = asrp_read_tile(f, info, buffers, solid);
  f->current_line = info->current_tile;
  return failed ? 0 : info->tile_width * info->tile_height;
}
