// The software JPEG board: a video driver of type "clvc", handler "JPEG", that compresses
// and decompresses whole images with libjpeg-turbo. Its compressed data are a baseline
// JPEG stream (grey, or YCbCr from RGB without subsampling) coded with the quantisation steps of the last
// table block it was sent; before any block it codes with libjpeg's quality-75 tables.
// It compresses only in compress mode and decompresses only in decompress mode, as the
// board does, and it never writes past the buffers the blocks give.
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/drivers.h"
#include "platform/msvideo_jpeg.h"

namespace {

struct SoftBoard {
  uint32_t mode;
  bool have_tables;
  int16_t tables[4][64];
};

struct ErrorExit {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool corrupt;  // libjpeg warned about damaged data
};

void error_exit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1); }
void no_message(j_common_ptr) {}
// Damaged data (which libjpeg only warns about and pads) fail the message.
void note_warning(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<ErrorExit*>(info->err)->corrupt = true;
}

// Compressed data go to the caller's buffer and never past its capacity.
void dest_init(j_compress_ptr) {}
boolean dest_full(j_compress_ptr info) {
  std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}
void dest_term(j_compress_ptr) {}

// The step of position e of a forward array: 2048 g(u) g(v) / value.
unsigned step_of(int e, int16_t forward) {
  static const double pi = 3.14159265358979323846;
  auto g = [](int k) {
    static const double mult[8] = {1, 4, 2, 4, 1, 4, 2, 4};
    return k == 0 || k == 4 ? 1.0 : mult[k] * std::sqrt(2.0) * std::cos(k * pi / 16);
  };
  if (forward <= 0) return 255;
  double step = std::floor(2048.0 * g(e / 8) * g(e % 8) / forward + 0.5);
  return step < 1 ? 1u : step > 255 ? 255u : unsigned(step);
}

intptr_t compress(SoftBoard* b, const TARVIK_CODE_BLOCK* k, TARVIK_RESULT* r) {
  if (b->mode != TARVIK_MODE_COMPRESS || !k || !r || !k->pixels || !k->data) return 1;
  int components = k->bits == 8 ? 1 : k->bits == 24 ? 3 : 0;
  if (!components || k->width == 0 || k->height == 0 || k->width > JPEG_MAX_DIMENSION ||
      k->height > JPEG_MAX_DIMENSION)
    return 1;
  jpeg_compress_struct info;
  ErrorExit err;
  jpeg_destination_mgr dest;
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = error_exit;
  err.pub.output_message = no_message;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return 1;
  }
  jpeg_create_compress(&info);
  dest.init_destination = dest_init;
  dest.empty_output_buffer = dest_full;
  dest.term_destination = dest_term;
  dest.next_output_byte = k->data;
  dest.free_in_buffer = k->length;
  info.dest = &dest;
  info.image_width = k->width;
  info.image_height = k->height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // Colour is coded at full resolution in all three bands.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (b->have_tables) {
    // Compressing, the forward arrays come first.
    for (int t = 0; t < 2; ++t) {
      unsigned steps[64];
      for (int e = 0; e < 64; ++e) steps[e] = step_of(e, b->tables[t][e]);
      jpeg_add_quant_table(&info, t, steps, 100, TRUE);
    }
  }
  jpeg_start_compress(&info, TRUE);
  size_t row = size_t(k->width) * size_t(components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = k->pixels + row * info.next_scanline;
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  r->produced = uint32_t(k->length - dest.free_in_buffer);
  jpeg_destroy_compress(&info);
  return 0;
}

intptr_t decompress(SoftBoard* b, const TARVIK_CODE_BLOCK* k, TARVIK_RESULT* r) {
  if (b->mode != TARVIK_MODE_DECOMPRESS || !k || !r || !k->pixels || !k->data || k->length == 0) return 1;
  int components = k->bits == 8 ? 1 : k->bits == 24 ? 3 : 0;
  if (!components) return 1;
  jpeg_decompress_struct info;
  ErrorExit err;
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = error_exit;
  err.pub.output_message = no_message;
  err.pub.emit_message = note_warning;
  err.corrupt = false;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, k->data, k->length);
  jpeg_read_header(&info, TRUE);
  // The board's own streams only: baseline, the size and bands the caller expects.
  if (info.image_width != k->width || info.image_height != k->height || info.num_components != components ||
      info.progressive_mode || info.arith_code) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != components || info.output_width != k->width || info.output_height != k->height) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  size_t row = size_t(k->width) * size_t(components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = k->pixels + row * info.output_scanline;
    jpeg_read_scanlines(&info, &line, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (err.corrupt) return 1;
  r->produced = uint32_t(row * k->height);
  return 0;
}

void* board_open(intptr_t parameter) {
  auto* p = reinterpret_cast<const TARVIK_OPEN_PARAMS*>(parameter);
  if (!p || p->size < sizeof(TARVIK_OPEN_PARAMS) || p->fcc_type != TARVIK_FCC_TYPE ||
      p->fcc_handler != TARVIK_FCC_HANDLER)
    return nullptr;
  if (p->mode != TARVIK_MODE_COMPRESS && p->mode != TARVIK_MODE_DECOMPRESS) return nullptr;
  auto* b = new SoftBoard{};
  b->mode = p->mode;
  return b;
}

intptr_t board_message(void* instance, uint32_t message, intptr_t first, intptr_t second) {
  auto* b = static_cast<SoftBoard*>(instance);
  switch (message) {
    case TARVIK_MSG_COMPRESS:
      return compress(b, reinterpret_cast<const TARVIK_CODE_BLOCK*>(first), reinterpret_cast<TARVIK_RESULT*>(second));
    case TARVIK_MSG_DECOMPRESS:
      return decompress(b, reinterpret_cast<const TARVIK_CODE_BLOCK*>(first),
                        reinterpret_cast<TARVIK_RESULT*>(second));
    case TARVIK_MSG_DEF_CT_TABLE: case TARVIK_MSG_DEF_H_TABLE:
      return 0;
    case TARVIK_MSG_DEF_Q_TABLE:
      b->have_tables = false;
      return 0;
    case TARVIK_MSG_Q_TABLE:
      if (!first) return 1;
      std::memcpy(b->tables, reinterpret_cast<const void*>(first), sizeof b->tables);
      b->have_tables = true;
      return 0;
    case TARVIK_MSG_READ_Q_TABLE:
      if (!first) return 1;
      std::memcpy(reinterpret_cast<void*>(first), b->tables, sizeof b->tables);
      return 0;
    default:
      // Colour conversion and Huffman tables of the caller's are not taken: the software
      // board codes with the standard ones.
      return 1;
  }
}

int board_close(void* instance) {
  delete static_cast<SoftBoard*>(instance);
  return 0;
}

}  // namespace

const PlatDriverProcs* plat_software_jpeg_driver() {
  static const PlatDriverProcs procs = {board_open, board_message, board_close};
  return &procs;
}
