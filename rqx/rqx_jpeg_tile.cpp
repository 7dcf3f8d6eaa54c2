// Compression of single tiles on the hardware JPEG board, for programs that drive the
// board tile by tile. The checks of the caller's request are made here; the board's work
// goes through the board interface, and without a board every call fails.
#include "rqx/rqx_module.h"

namespace {

int fail(int32_t status, const char* why) {
  rqx_set_last_status(status);
  RQX_DEBUG_MSG(status, why);
  return 1;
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
  if (quality <= 0) {
    if (rqx_debug_level()) std::fputs("new_q too small\n", stderr);
    return 1;
  }
  if (tile_width <= 0 || tile_height <= 0 || tile_width % 8 || tile_height % 8)
    return fail(RQX_BAD_GFILE, "tile size not a multiple of 8");
  return 0;
}

}  // namespace

int rqx_comp_only_tile(uint32_t, int data_type, int quality, unsigned char* plane0, unsigned char* plane1,
                       unsigned char* plane2, uint32_t* output, int tile_width, int tile_height, double*,
                       GJPEG**) {
  if (check_request(data_type, quality, plane0, plane1, plane2, output, tile_width, tile_height)) return 1;
  return fail(RQX_HW_JPEG, "JPEG tile compression");
}

int rqx_decomp_only_tile(uint32_t, int data_type, int quality, unsigned char* plane0, unsigned char* plane1,
                         unsigned char* plane2, const uint32_t* input, int tile_width, int tile_height, GJPEG**) {
  if (check_request(data_type, quality, plane0, plane1, plane2, input, tile_width, tile_height)) return 1;
  return fail(RQX_HW_JPEG, "JPEG tile decompression");
}

int rqx_compress_tile(int data_type, int quality, unsigned char* src0, unsigned char* src1, unsigned char* src2,
                      unsigned char* dst0, unsigned char*, unsigned char*, int tile_width, int tile_height,
                      double*) {
  if (check_request(data_type, quality, src0, src1, src2, dst0, tile_width, tile_height)) return 1;
  return fail(RQX_HW_JPEG, "JPEG tile compression");
}
