// Compression of single tiles on the hardware JPEG board, for programs that drive the
// board tile by tile. The checks of the caller's request are made here; the board's work
// goes through the board interface (rqx_tarvik.cpp).
//
// Blocks: a compressed tile is held from the block's third 32-bit word on and its first
// word gives its bytes. The output block of rqx_comp_only_tile must hold
// 8 + rqx_jpeg_room(tile width x tile height x bands) bytes; the board never writes more.
#include <cstdlib>
#include <vector>

#include "rqx/rqx_module.h"

namespace {

// With no GFILE at hand, the status goes to rqx_set_last_status. The return is always 1, so a
// caller can end with "return fail(...)".
int fail(int32_t status, const char* why) {
  rqx_set_last_status(status);
  RQX_DEBUG_MSG(status, why);
  return 1;
}

// The run-length colour types count too: the caller passes plain sample planes, so a type here
// only decides between three planes and one.
bool rgb_tile_type(int t) {
  return t == RQX_DT_RGB_RLE || t == RQX_DT_RGB_BYTERUNS || t == RQX_DT_RGB || t == RQX_DT_RGB_JPEG;
}

// The checks shared by the tile calls; 0 when the request can go to the board.
int check_request(int data_type, int quality, const unsigned char* p0, const unsigned char* p1,
                  const unsigned char* p2, const void* block, int tile_width, int tile_height) {
  switch (data_type) {
    case RQX_DT_CMYK_JPEG:
      return fail(RQX_BAD_GFILE, "four-band JPEG tiles");
    case RQX_DT_RGB_RLE: case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB: case RQX_DT_RGB_JPEG:
      if (!p0 || !p1 || !p2) return fail(RQX_BAD_GFILE, "missing plane");
      break;
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG:
      if (!p0) return fail(RQX_BAD_GFILE, "missing plane");
      break;
    default:
      return fail(RQX_NOT_STANDARD, "JPEG tile data type");
  }
  if (!block) return fail(RQX_BAD_GFILE, "no data block");
  // This refusal leaves the last status as it was; the message appears only when a debug level is
  // set.
  if (quality <= 0) {
    if (rqx_debug_level()) std::fputs("new_q too small\n", stderr);
    return 1;
  }
  // JPEG codes blocks of 8 x 8 samples, so 64 x 24 passes and 64 x 20 is refused.
  if (tile_width <= 0 || tile_height <= 0 || tile_width % 8 || tile_height % 8)
    return fail(RQX_BAD_GFILE, "tile size not a multiple of 8");
  // The board takes sides up to 65500 and sizes that fit 32 bits.
  if (tile_width > 65500 || tile_height > 65500 ||
      rqx_jpeg_room(int64_t(tile_width) * tile_height * 3) + 8 > 0x7FFFFFFF)
    return fail(RQX_BAD_GFILE, "tile too large");
  return 0;
}

// The caller's state record, made when the address holds none.
GJPEG* tile_state(GJPEG** address, int data_type, int quality, int tile_width, int tile_height) {
  // An existing record comes back unchanged: its quality and image_buffer_size stay those of the
  // call that made it, whatever this call passes.
  if (address && *address) return *address;
  auto* j = static_cast<GJPEG*>(std::calloc(1, sizeof(GJPEG)));
  if (!j) {
    fail(RQX_NO_MEMORY, "JPEG tile state");
    return nullptr;
  }
  // calloc left board_handle null, which prepare and free_state read as "no board open".
  j->board_handle_ptr = &j->board_handle;
  j->image_buffer_size = tile_width * tile_height * (rgb_tile_type(data_type) ? 3 : 1);
  j->quality = quality;
  // Without a file this only sets the default base tables; no packet is looked up.
  RQX_init_jpeg_packets(j, nullptr);
  if (address) *address = j;
  return j;
}

// Closes the board before freeing the record that holds its handle, then clears the caller's
// pointer so that tile_state makes a new record next time.
void free_state(GJPEG** address, GJPEG* j) {
  if (j->board_handle) tarvik_close(&j->board_handle);
  std::free(j);
  if (address) *address = nullptr;
}

// The board's own code is only printed; the status is RQX_HW_JPEG_CLOSE whichever board step
// failed.
int board_fail(int code, const char* why) {
  print_tarvik_error(code);
  return fail(RQX_HW_JPEG_CLOSE, why);
}

// Opens the board and loads the tables of a direction as the control flags ask.
int prepare(uint32_t control, GJPEG* j, bool compressing) {
  // Bits 0x1 and 0x2 open the board unless the record already has one. A run of tiles can pass 1,
  // then 0 for the middle tiles, then 4 to release; a single tile can pass 2, which opens, loads
  // and releases in one call.
  if ((control & 0x3) && !j->board_handle) {
    int r = tarvik_open(&j->board_handle);
    if (r) return board_fail(r, "open board");
  }
  if (!j->board_handle) return board_fail(TARVIK_INVALID, "no board");
  // Bits 0x1, 0x2 and 0x8 load tables. With none of them the board keeps those of an earlier call,
  // so the direction must not have changed since.
  if (control & 0xB) {
    j->direction = (j->direction & ~(RQX_JPEG_COMPRESSING | RQX_JPEG_DECOMPRESSING)) |
                   (compressing ? RQX_JPEG_COMPRESSING : RQX_JPEG_DECOMPRESSING);
    RQX_setup_tarvik(compressing ? RQX_JPEG_TO_BOARD : RQX_JPEG_FROM_BOARD, j);
    // Must follow the change of direction: RQX_update_q_factor reads it to choose which pair of
    // board_tables gets the compression values and which the decompression ones.
    RQX_update_q_factor(j, j->quality, nullptr);
    int r = tarvik_load_q_table(j->board_handle, &j->board_tables[0][0]);
    if (r) return board_fail(r, "load tables");
  }
  return 0;
}

void shape(int data_type, int* format, int* layout) {
  bool rgb = rgb_tile_type(data_type);
  *format = rgb ? TARVIK_FORMAT_RGB : TARVIK_FORMAT_GREY;
  *layout = rgb ? TARVIK_THREE_PLANES : TARVIK_ONE_BUFFER;
}

}  // namespace

// Compresses one tile into output. The state record carries the open board from call to call, and
// control says when to open, load and release.
int rqx_comp_only_tile(uint32_t control, int data_type, int quality, unsigned char* plane0, unsigned char* plane1,
                       unsigned char* plane2, uint32_t* output, int tile_width, int tile_height, double* ratio,
                       GJPEG** state) {
  if (check_request(data_type, quality, plane0, plane1, plane2, output, tile_width, tile_height)) return 1;
  GJPEG* j = tile_state(state, data_type, quality, tile_width, tile_height);
  if (!j) return 1;
  if (prepare(control, j, true)) return 1;
  // The ratio starts as the raw byte count and keeps that value if the compression fails or
  // reports no bytes.
  if (ratio) *ratio = j->image_buffer_size;
  int format, layout;
  shape(data_type, &format, &layout);
  int32_t room = int32_t(rqx_jpeg_room(int64_t(tile_width) * tile_height * (rgb_tile_type(data_type) ? 3 : 1)));
  int r = tarvik_compress(j->board_handle, format, layout, tile_width, tile_height, plane0, plane1, plane2,
                          reinterpret_cast<unsigned char*>(output + 2), room, 0, j->result);
  if (r) return board_fail(r, "JPEG tile compression");
  // The length goes in the first word and the data starts 8 bytes in; the second word is not
  // written.
  output[0] = uint32_t(j->result[1]);
  // A 64 x 64 colour tile has 12288 raw bytes, so 1024 compressed bytes give 12.0.
  if (ratio && j->result[1] > 0) *ratio = double(j->image_buffer_size) / j->result[1];
  // Bits 0x2 and 0x4 end the run. This comes last because the lines above still read j->result.
  if (control & 0x6) free_state(state, j);
  return 0;
}

// Reverses rqx_comp_only_tile, reading the same block layout and the same control bits.
int rqx_decomp_only_tile(uint32_t control, int data_type, int quality, unsigned char* plane0, unsigned char* plane1,
                         unsigned char* plane2, const uint32_t* input, int tile_width, int tile_height,
                         GJPEG** state) {
  if (check_request(data_type, quality, plane0, plane1, plane2, input, tile_width, tile_height)) return 1;
  // The upper bound keeps the length positive when it is cast to int32_t for the board.
  if (input[0] == 0 || input[0] > 0x7FFFFFF0u) return fail(RQX_BAD_GFILE, "JPEG tile length");
  GJPEG* j = tile_state(state, data_type, quality, tile_width, tile_height);
  if (!j) return 1;
  if (prepare(control, j, false)) return 1;
  int format, layout;
  shape(data_type, &format, &layout);
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(input + 2));
  int r = tarvik_decompress(j->board_handle, format, layout, tile_width, tile_height, plane0, plane1, plane2, data,
                            int32_t(input[0]), 0, j->result);
  if (r) return board_fail(r, "JPEG tile decompression");
  if (control & 0x6) free_state(state, j);
  return 0;
}

// Compresses a tile and decompresses it again into the dst planes, so a caller can see the loss
// and the ratio at a given quality. The state record is private to the call.
int rqx_compress_tile(int data_type, int quality, unsigned char* src0, unsigned char* src1, unsigned char* src2,
                      unsigned char* dst0, unsigned char* dst1, unsigned char* dst2, int tile_width, int tile_height,
                      double* ratio) {
  if (check_request(data_type, quality, src0, src1, src2, dst0, tile_width, tile_height)) return 1;
  if (rgb_tile_type(data_type) && (!dst1 || !dst2)) return fail(RQX_BAD_GFILE, "missing plane");
  GJPEG* j = tile_state(nullptr, data_type, quality, tile_width, tile_height);
  if (!j) return 1;
  int64_t room = rqx_jpeg_room(int64_t(tile_width) * tile_height * (rgb_tile_type(data_type) ? 3 : 1));
  std::vector<unsigned char> data;
  try {
    // Four bytes beyond the board's room are kept for the 0xFF fill written after the stream.
    data.resize(size_t(room) + 4);
  } catch (...) {
    free_state(nullptr, j);
    return fail(RQX_NO_MEMORY, "JPEG tile buffer");
  }
  int format, layout;
  shape(data_type, &format, &layout);
  int r = prepare(0x1, j, true);
  if (r == 0) {
    r = tarvik_compress(j->board_handle, format, layout, tile_width, tile_height, src0, src1, src2, data.data(),
                        int32_t(room), 0, j->result);
    if (r) r = board_fail(r, "JPEG tile compression");
  }
  if (r == 0) {
    int32_t bytes = j->result[1];
    if (ratio) *ratio = bytes > 0 ? double(j->image_buffer_size) / bytes : double(j->image_buffer_size);
    // The fill follows the last compressed byte, and the decompression is given bytes + 4 to
    // include it; RQX_init_jpeg_decomp pads file data with 0xFF as well.
    for (int k = 0; k < 4; ++k) data[size_t(bytes) + size_t(k)] = 0xFF;
    // The board is still open from the first prepare, so 0x8 only swaps in the decompression
    // tables.
    r = prepare(0x8, j, false);
    if (r == 0) {
      r = tarvik_decompress(j->board_handle, format, layout, tile_width, tile_height, dst0, dst1, dst2, data.data(),
                            bytes + 4, 0, j->result);
      if (r) r = board_fail(r, "JPEG tile decompression");
    }
  }
  // Success and board failures both end here, so the board is closed and the record freed either
  // way.
  free_state(nullptr, j);
  return r ? 1 : 0;
}
