// JFIF writing: the compression object made at open, the whole image collected in memory
// as lines arrive (grey lines, or colour lines made pixel-interleaved as they come, the
// codec's own row layout), and the compression of it all at close through the handle's
// stream.
// Four-band and bilevel data are refused: a JFIF file holds grey or colour samples.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>

#include "rqx/JFIF/jfif.h"

namespace {

// The input as the codec is told of it: the layout of the whole-image buffer once the
// header is written, before that the handle's.
void RQX_jfif_input_init(jpeg_compress_struct* c, JFIF_SPECS* s, GFILE* f) {
  bool buffered = s->in_image != nullptr;
  bool colour = buffered ? s->components == 3 : rqx_three_band_type(f->data_type);
  c->image_width = JDIMENSION(std::max(buffered ? s->in_width : f->width, 1));
  c->image_height = JDIMENSION(std::max(buffered ? s->in_height : f->height, 1));
  c->input_components = colour ? 3 : 1;
  c->in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
}

// Grey input takes the codec's monochrome defaults; the output is always JFIF.
void RQX_jfif_select_compress_methods(jpeg_compress_struct* c) {
  if (c->input_components == 1) jpeg_set_colorspace(c, JCS_GRAYSCALE);
  c->write_JFIF_header = TRUE;
}

// The codec's defaults at the module's quality. The JPEG quality of the header data is
// not used: every file is written at JFIF_QUALITY.
void apply_parameters(GFILE* f, JFIF_SPECS* s) {
  jpeg_compress_struct* c = s->compress;
  RQX_jfif_input_init(c, s, f);
  jpeg_set_defaults(c);
  RQX_jfif_select_compress_methods(c);
  jpeg_set_quality(c, JFIF_QUALITY, TRUE);
}

// Hands the codec the next rows of the whole image, as they lie in the buffer.
void RQX_jfif_get_input_row(jpeg_compress_struct* c, JFIF_SPECS* s) {
  JDIMENSION first = c->next_scanline;
  int n = int(std::min<JDIMENSION>(JFIF_ROWS_PER_CALL, c->image_height - first));
  size_t row_bytes = size_t(s->in_width) * size_t(s->components);
  JSAMPROW rows[JFIF_ROWS_PER_CALL];
  for (int i = 0; i < n; ++i) rows[i] = s->in_image + (size_t(first) + size_t(i)) * row_bytes;
  jpeg_write_scanlines(c, rows, JDIMENSION(n));
}

// The end of the input: the codec writes what it holds and the end of the image.
void RQX_jfif_input_term(jpeg_compress_struct* c) { jpeg_finish_compress(c); }

// Each runs under the codec's error hooks: a fatal error lands back in it.
bool create_compressor(GFILE* f, JFIF_SPECS* s) {
  s->errors->status = RQX_NO_MEMORY;
  if (setjmp(s->errors->escape)) return false;
  jpeg_create_compress(s->compress);
  s->compress->dest = &s->destination->codec;
  apply_parameters(f, s);
  return true;
}

bool compress_image(GFILE* f, JFIF_SPECS* s) {
  jpeg_compress_struct* c = s->compress;
  s->errors->status = RQX_WRITE_FAILED;
  if (setjmp(s->errors->escape)) return false;
  apply_parameters(f, s);
  jpeg_start_compress(c, TRUE);
  while (c->next_scanline < c->image_height) RQX_jfif_get_input_row(c, s);
  RQX_jfif_input_term(c);
  return true;
}

void putli_malloc_failure(GFILE* f) {
  if (rqx_debug_level()) std::fputs("rqx_open_jfif: Malloc failure\n", stderr);
  RQX_FAIL(f, RQX_NO_MEMORY, "JFIF");
}

void free_image_buffers(JFIF_SPECS* s) {
  delete s->in_block;
  s->in_block = nullptr;
  s->in_image = nullptr;
  s->in_fill = s->in_room = 0;
}

// Appends n bytes at the fill position; false when they do not fit in the room left.
bool append(JFIF_SPECS* s, const void* bytes, size_t n) {
  if (n > s->in_room) return false;
  std::memcpy(s->in_image + s->in_fill, bytes, n);
  s->in_fill += n;
  s->in_room -= n;
  return true;
}

int RQX_putline_JFIF_grey(GFILE* f, JFIF_SPECS* s, const void* line) {
  if (!append(s, line, size_t(s->in_width))) {
    RQX_FAIL(f, RQX_PAST_END, "JFIF putline");
    return 0;
  }
  return s->in_width;
}

int RQX_putline_JFIF_rgb(GFILE* f, JFIF_SPECS* s, void** planes) {
  size_t w = size_t(s->in_width);
  if (s->in_room < 3 * w) {
    RQX_FAIL(f, RQX_PAST_END, "JFIF putline");
    return 0;
  }
  const unsigned char* bands[3] = {static_cast<const unsigned char*>(planes[0]),
                                   static_cast<const unsigned char*>(planes[1]),
                                   static_cast<const unsigned char*>(planes[2])};
  rqx_merge_samples(bands, 3, s->in_image + s->in_fill, 3, w, false);
  s->in_fill += 3 * w;
  s->in_room -= 3 * w;
  return s->in_width;
}

}  // namespace

bool RQX_jfif_new_compressor(GFILE* f, JFIF_SPECS* s) {
  s->errors = RQX_jselerror(f);
  s->compress = static_cast<jpeg_compress_struct*>(std::calloc(1, sizeof(jpeg_compress_struct)));
  if (!s->errors || !s->compress || !RQX_jfif_stdio_dest(s->compress, s, f)) {
    putli_malloc_failure(f);
    return false;
  }
  s->compress->err = &s->errors->codec;
  if (!create_compressor(f, s)) {
    RQX_FAIL(f, s->errors->status, "JFIF compressor");
    return false;
  }
  return true;
}

int RQX_JFIF_write_header(GFILE* f) {
  JFIF_SPECS* s = jfif_specs(f);
  if (!s || !s->compress) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "JFIF header");
    return 1;
  }
  if (rqx_four_band_type(f->data_type) || rqx_bilevel_type(f->data_type)) {
    RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF data type");
    return 1;
  }
  if (f->width <= 0 || f->height <= 0 || f->width > JPEG_MAX_DIMENSION || f->height > JPEG_MAX_DIMENSION) {
    RQX_FAIL(f, RQX_BAD_VALUE, "JFIF image size");
    return 1;
  }
  free_image_buffers(s);
  s->components = rqx_three_band_type(f->data_type) ? 3 : 1;
  s->in_width = f->width;
  s->in_height = f->height;
  size_t line = size_t(f->width) * size_t(s->components);
  // Every line is written into it once: a block of its own mapping, as the decoded image.
  s->in_block = new (std::nothrow) PlatLargeBlock(size_t(f->height) * line);
  s->in_image = s->in_block ? s->in_block->get() : nullptr;
  if (!s->in_image) {
    free_image_buffers(s);
    putli_malloc_failure(f);
    return 1;
  }
  s->in_fill = 0;
  s->in_room = size_t(f->height) * line;
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_putline_JFIF(GFILE* f, int count, void** planes) {
  JFIF_SPECS* s = jfif_specs(f);
  if (putline_error_check(f)) return 0;
  if (!s->in_image) {
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "JFIF header");
    return 0;
  }
  if (count < 1 || !planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "JFIF putline");
    return 0;
  }
  if (s->components == 1) return RQX_putline_JFIF_grey(f, s, planes[0]);
  // The image is kept as whole colour lines: one band alone cannot make one.
  if (count < 3 || !planes[1] || !planes[2]) {
    RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF colour line without three bands");
    return 0;
  }
  return RQX_putline_JFIF_rgb(f, s, planes);
}

void RQX_close_JFIF(GFILE* f) {
  JFIF_SPECS* s = jfif_specs(f);
  if (!s) return;
  if ((f->open_mode & RQX_MODES_WRITABLE) && s->compress) {
    // Lines never written stay black.
    if (s->in_image || RQX_JFIF_write_header(f) == 0) {
      if (!compress_image(f, s)) RQX_FAIL(f, s->errors->status, "JFIF compress");
    }
  }
  RQX_JFIF_free_specs(f);
}

void RQX_JFIF_free_specs(GFILE* f) {
  JFIF_SPECS* s = jfif_specs(f);
  if (!s) return;
  if (s->compress) jpeg_destroy_compress(s->compress);
  if (s->decompress) jpeg_destroy_decompress(s->decompress);
  std::free(s->compress);
  std::free(s->decompress);
  std::free(s->destination);
  std::free(s->source);
  std::free(s->errors);
  std::free(s->colour_map);
  free_image_buffers(s);
  RQX_jfif_free_image(&s->out_image);
  s->compress = nullptr;
  s->decompress = nullptr;
  s->destination = nullptr;
  s->source = nullptr;
  s->errors = nullptr;
  s->colour_map = nullptr;
  s->colour_map_entries = 0;
  s->decoded = 0;
}
