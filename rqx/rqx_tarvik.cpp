// The library's interface to the JPEG compression board's video driver: open and close a
// connection, switch it between compressing and decompressing, load tables and hand it
// one image. Every size the driver reports back is checked against the buffer it filled.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/drivers.h"
#include "rqx/rqx_module.h"

namespace {

// Wraps a Windows installable driver in functions that return 0 on success and a nonzero code
// otherwise. A TARVIK_BOARD owns one driver handle together with the parameters it was opened
// with, and the mode in them is fixed for as long as that handle is open. Table and image calls
// end in send, which turns the driver's answer into a status; image calls pass through code first,
// which checks sizes and joins or splits colour planes. The plain image calls switch the mode
// themselves, while the _nw calls use the connection as it stands, so their caller must have set
// the mode before.
constexpr const char* kDriverClass = "msvideo";

// Opens the driver with the connection's parameters; false when it does not open.
bool open_driver(TARVIK_BOARD* b) {
  try {
    // The driver receives the address of b->params, so the mode must be stored there before this
    // call. An exception ends as a null handle, which gives callers one kind of failure to test.
    b->driver = OpenDriver(kDriverClass, nullptr, reinterpret_cast<intptr_t>(&b->params));
  } catch (...) {
    b->driver = nullptr;
  }
  return b->driver != nullptr;
}

// A zero answer means success and any other becomes TARVIK_REFUSED, so the driver's own number is
// lost. The const on the pointers does not bind the driver: code passes its result block through
// here to be filled.
int send(TARVIK_BOARD* b, uint32_t message, const void* first, const void* second) {
  if (!b || !b->driver) return TARVIK_INVALID;
  intptr_t r = SendDriverMessage(b->driver, message, reinterpret_cast<intptr_t>(first),
                                 reinterpret_cast<intptr_t>(second));
  return r == 0 ? 0 : TARVIK_REFUSED;
}

int bits_of(int format, int layout) {
  if (format == TARVIK_FORMAT_GREY && layout == TARVIK_ONE_BUFFER) return 8;
  if (format == TARVIK_FORMAT_RGB && (layout == TARVIK_ONE_BUFFER || layout == TARVIK_THREE_PLANES)) return 24;
  return 0;
}

// Pixel bytes of a width x height image of `bits`, or 0 when they do not fit the
// driver's 32-bit sizes.
size_t image_bytes(int width, int height, int bits) {
  if (width <= 0 || height <= 0) return 0;
  // The 64-bit product cannot wrap, since two positive ints and 3 bytes a pixel stay below 2^64.
  // For example, 640 x 480 at 24 bits gives 921600.
  uint64_t n = uint64_t(width) * uint64_t(height) * uint64_t(bits / 8);
  return n > 0xFFFFFFF0u ? 0 : size_t(n);
}

// Runs one image in whatever mode the connection has; compressing picks the message and the
// direction in which samples move, but does not switch the driver.
int code(TARVIK_BOARD* b, bool compressing, int format, int layout, int width, int height, unsigned char* p1,
         unsigned char* p2, unsigned char* p3, unsigned char* data, int32_t length, int32_t* produced) {
  int bits = bits_of(format, layout);
  if (!bits) return TARVIK_UNSUPPORTED;
  size_t bytes = image_bytes(width, height, bits);
  if (!b || !b->driver || !p1 || !data || length <= 0) return TARVIK_INVALID;
  if (bytes == 0) return TARVIK_REFUSED;
  bool split = layout == TARVIK_THREE_PLANES;
  if (split && (!p2 || !p3)) return TARVIK_INVALID;
  std::vector<unsigned char> joined;
  if (split) {
    try {
      joined.resize(bytes);
    } catch (...) {
      return TARVIK_NO_MEMORY;
    }
    if (compressing) {
      const unsigned char* planes[3] = {p1, p2, p3};
      // The driver takes a single pixel buffer, so separate planes are interleaved first; bytes /
      // 3 is the number of samples in each plane.
      rqx_merge_samples(planes, 3, joined.data(), 3, bytes / 3, false);
    }
  }
  TARVIK_CODE_BLOCK block{uint32_t(width), uint32_t(height), uint32_t(bits), split ? joined.data() : p1, data,
                          uint32_t(length)};
  TARVIK_RESULT result{0};
  int r = send(b, compressing ? TARVIK_MSG_COMPRESS : TARVIK_MSG_DECOMPRESS, &block, &result);
  if (r) return r;
  // A driver that claims more than the buffer it was given holds is not believed.
  if (compressing ? result.produced > uint32_t(length) : result.produced > bytes) return TARVIK_REFUSED;
  if (split && !compressing) {
    unsigned char* planes[3] = {p1, p2, p3};
    // Rounds up so that a partly delivered pixel is still split: 10 bytes give (10 + 2) / 3 = 4
    // pixels. This cannot read past joined, because its size is a multiple of 3 and produced was
    // checked against it.
    rqx_split_samples(joined.data(), 3, 3, planes, (size_t(result.produced) + 2) / 3, false);
  }
  if (produced) *produced = int32_t(result.produced);
  return 0;
}

}  // namespace

// The connection starts in decompress mode. The caller's pointer is written only on success, so
// after a failure it still holds its old value.
int tarvik_open(TARVIK_BOARD** board) {
  if (!board) return TARVIK_INVALID;
  auto* b = static_cast<TARVIK_BOARD*>(std::calloc(1, sizeof(TARVIK_BOARD)));
  if (!b) return TARVIK_NO_MEMORY;
  b->params = TARVIK_OPEN_PARAMS{sizeof(TARVIK_OPEN_PARAMS), TARVIK_FCC_TYPE, TARVIK_FCC_HANDLER, 0,
                                 TARVIK_MODE_DECOMPRESS, 0};
  if (!open_driver(b)) {
    std::free(b);
    return TARVIK_INVALID;
  }
  *board = b;
  return 0;
}

int tarvik_close(TARVIK_BOARD** board) {
  if (!board) return TARVIK_INVALID;
  TARVIK_BOARD* b = *board;
  // CloseDriver returns 0 when the driver declines to close; the board and the caller's pointer
  // are then kept, so the close can be tried again. A null board passes through and counts as
  // closed.
  if (b && b->driver && CloseDriver(b->driver, 0, 0) == 0) return TARVIK_REFUSED;
  std::free(b);
  *board = nullptr;
  return 0;
}

int tarvik_set_mode(TARVIK_BOARD* b, int mode) {
  if (!b) return 1;
  if (b->params.mode == uint32_t(mode)) return 0;
  // The mode is still unchanged at this point, so a driver that will not close leaves a usable
  // connection in its old mode.
  if (b->driver && CloseDriver(b->driver, 0, 0) == 0) return 1;
  b->driver = nullptr;
  // Flipping the value, not storing the argument, keeps params.mode at one of the two constants
  // with which the driver can be opened.
  b->params.mode = b->params.mode == TARVIK_MODE_DECOMPRESS ? TARVIK_MODE_COMPRESS : TARVIK_MODE_DECOMPRESS;
  return open_driver(b) ? 0 : 1;
}

int tarvik_load_def_ct_table(TARVIK_BOARD* b, int mode) {
  if (tarvik_set_mode(b, mode)) return TARVIK_MODE_FAILED;
  return send(b, TARVIK_MSG_DEF_CT_TABLE, nullptr, nullptr);
}

int tarvik_load_def_h_table(TARVIK_BOARD* b, int mode) {
  if (tarvik_set_mode(b, mode)) return TARVIK_MODE_FAILED;
  return send(b, TARVIK_MSG_DEF_H_TABLE, nullptr, nullptr);
}

int tarvik_load_def_q_table(TARVIK_BOARD* b, int mode) {
  if (tarvik_set_mode(b, mode)) return TARVIK_MODE_FAILED;
  return send(b, TARVIK_MSG_DEF_Q_TABLE, nullptr, nullptr);
}

// Sends nothing and reports success, even for a null board; its counterpart for a caller's own DCT
// table refuses in the same way, without asking the driver.
int tarvik_load_def_dct_table(TARVIK_BOARD*) { return 0; }
int tarvik_load_dct_table(TARVIK_BOARD*, const void*) { return TARVIK_INVALID; }
int tarvik_load_q_table(TARVIK_BOARD* b, const int16_t* block) { return send(b, TARVIK_MSG_Q_TABLE, block, nullptr); }
int tarvik_load_ct_table(TARVIK_BOARD* b, const void* table) { return send(b, TARVIK_MSG_CT_TABLE, table, nullptr); }
int tarvik_load_h_table(TARVIK_BOARD* b, const void* table) { return send(b, TARVIK_MSG_H_TABLE, table, nullptr); }
int tarvik_read_q_table(TARVIK_BOARD* b, void* buffer) { return send(b, TARVIK_MSG_READ_Q_TABLE, buffer, nullptr); }
int tarvik_read_h_table(TARVIK_BOARD* b, void* buffer) { return send(b, TARVIK_MSG_READ_H_TABLE, buffer, nullptr); }

namespace {

// Compress or decompress after switching the connection to that mode.
int code_in_mode(TARVIK_BOARD* b, bool compressing, int format, int layout, int width, int height,
                 unsigned char* p1, unsigned char* p2, unsigned char* p3, unsigned char* data, int32_t length,
                 int32_t* result) {
  // Tested before the mode switch, so an unsupported format does not cost closing and reopening
  // the driver.
  if (!bits_of(format, layout)) return TARVIK_UNSUPPORTED;
  if (tarvik_set_mode(b, compressing ? TARVIK_MODE_COMPRESS : TARVIK_MODE_DECOMPRESS)) return TARVIK_MODE_FAILED;
  int32_t produced = 0;
  int r = code(b, compressing, format, layout, width, height, p1, p2, p3, data, length, &produced);
  // The byte count goes into the second element, so the caller's array needs at least two; the
  // first is left alone, and a failure writes nothing.
  if (r == 0 && result) result[1] = produced;
  return r;
}

}  // namespace

int tarvik_compress(TARVIK_BOARD* b, int format, int layout, int width, int height, unsigned char* p1,
                    unsigned char* p2, unsigned char* p3, unsigned char* out, int32_t capacity, int,
                    int32_t* result) {
  return code_in_mode(b, true, format, layout, width, height, p1, p2, p3, out, capacity, result);
}

int tarvik_decompress(TARVIK_BOARD* b, int format, int layout, int width, int height, unsigned char* p1,
                      unsigned char* p2, unsigned char* p3, unsigned char* data, int32_t length, int,
                      int32_t* result) {
  return code_in_mode(b, false, format, layout, width, height, p1, p2, p3, data, length, result);
}

// No mode switch is made and the compressed size is not handed back, since code gets a null
// produced pointer.
int tarvik_compress_nw(TARVIK_BOARD* b, int format, int layout, int width, int height, unsigned char* p1,
                       unsigned char* p2, unsigned char* p3, unsigned char* out, int32_t capacity, int) {
  return code(b, true, format, layout, width, height, p1, p2, p3, out, capacity, nullptr);
}

int tarvik_decompress_nw(TARVIK_BOARD* b, int format, int layout, int width, int height, unsigned char* p1,
                         unsigned char* p2, unsigned char* p3, unsigned char* data, int32_t length, int) {
  return code(b, false, format, layout, width, height, p1, p2, p3, data, length, nullptr);
}
