// JFIF reading: the header and the output asked of the codec at open, the whole image
// decoded into memory at the first line read or seek, and every line served from there
// in any order. The codec's colour quantisation is never used.
#include <cstdlib>
#include <cstring>

#include <jerror.h>

#include "rqx/JFIF/jfif.h"

namespace {

int32_t interpretation_of(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return JFIF_GREY;
    case JCS_RGB: return JFIF_RGB;
    case JCS_YCbCr: return JFIF_YCBCR;
    case JCS_CMYK: case JCS_YCCK: return JFIF_FOUR;
    default: return JFIF_OTHER;
  }
}

// Called by the codec while it takes in a multi-scan file.
void watch_scans(j_common_ptr codec) {
  auto* d = reinterpret_cast<j_decompress_ptr>(codec);
  if (d->input_scan_number > JFIF_MAX_SCANS) ERREXIT1(codec, JFIF_MSG_TOO_MANY_SCANS, JFIF_MAX_SCANS);
}

// The decompression object, reading from the handle's stream, and the file's header.
// Runs under the codec's error hooks: a fatal error lands back here.
bool read_header(JFIF_SPECS* s) {
  jpeg_decompress_struct* d = s->decompress;
  s->errors->status = RQX_NOT_STANDARD2;
  if (setjmp(s->errors->escape)) return false;
  jpeg_create_decompress(d);
  d->mem->max_memory_to_use = JFIF_MAX_CODEC_MEMORY;
  d->src = &s->source->codec;
  s->progress.progress_monitor = watch_scans;
  d->progress = &s->progress;
  jpeg_read_header(d, TRUE);
  return true;
}

// The codec's colour-map output: only its colour quantisation delivers a map, and the
// module never asks for that.
void RQX_jfif_put_color_map(j_decompress_ptr d) {
  if (d->quantize_colors || d->colormap) ERREXIT(d, JFIF_MSG_NOT_IMPLEMENTED);
}

// Rows straight into the whole-image buffer: grey rows as they are, colour rows as
// pixels of red, green and blue.
void RQX_jfif_put_pixel_rows(j_decompress_ptr d, JFIF_SPECS* s) {
  JDIMENSION at = d->output_scanline;
  jpeg_read_scanlines(d, s->out_image.rows + at, d->output_height - at);
}

// The end of the output: the codec reads on to the end of the image.
void RQX_jfif_output_term(j_decompress_ptr d) { jpeg_finish_decompress(d); }

bool decode(JFIF_SPECS* s) {
  jpeg_decompress_struct* d = s->decompress;
  s->errors->status = RQX_READ_FAILED;
  if (setjmp(s->errors->escape)) return false;
  jpeg_start_decompress(d);
  RQX_jfif_put_color_map(d);
  // The buffer was sized from the header at open; the codec must deliver exactly that.
  if (d->output_width != JDIMENSION(s->width) || d->output_height != JDIMENSION(s->height) ||
      d->output_components != s->out_components)
    ERREXIT(d, JERR_CONVERSION_NOTIMPL);
  while (d->output_scanline < d->output_height) RQX_jfif_put_pixel_rows(d, s);
  RQX_jfif_output_term(d);
  return true;
}

// Decodes the image the first time it is needed; false with a status when it cannot be.
bool ensure_decoded(GFILE* f, JFIF_SPECS* s) {
  if (s->decoded == 1) return true;
  if (s->interpretation == JFIF_FOUR) {
    RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF");
    return false;
  }
  if (s->decoded == 0 && s->decompress && s->out_image.rows) {
    s->decoded = decode(s) ? 1 : -1;
    s->out_read = 0;
    if (s->decoded == 1) return true;
    RQX_jfif_free_image(&s->out_image);
  }
  RQX_FAIL(f, RQX_READ_FAILED, "JFIF decode");
  return false;
}

// Allocates the whole-image buffer for the output chosen (none for four components, which
// are never decoded), after checking that the header's size is one the file can hold.
bool RQX_jfif_output_init(GFILE* f, JFIF_SPECS* s) {
  int64_t pixels = int64_t(s->width) * s->height;
  if (pixels > JFIF_PIXELS_PER_BYTE * s->file_length) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "JFIF image size");
    return false;
  }
  if (s->interpretation == JFIF_FOUR) return true;
  if (pixels * s->out_components > JFIF_MAX_IMAGE_BYTES) {
    RQX_FAIL(f, RQX_NO_MEMORY, "JFIF image size");
    return false;
  }
  if (!RQX_jselvirtmem(&s->out_image, s->height, size_t(s->width) * size_t(s->out_components))) {
    if (rqx_debug_level()) std::fputs("rqx_open_jfif: Malloc failure\n", stderr);
    RQX_FAIL(f, RQX_NO_MEMORY, "JFIF image");
    return false;
  }
  return true;
}

}  // namespace

bool RQX_JFIF_get_info(GFILE* f, JFIF_SPECS* s) {
  if (!read_header(s)) {
    RQX_FAIL(f, s->errors->status, "JFIF header");
    return false;
  }
  jpeg_decompress_struct* d = s->decompress;
  s->width = int32_t(d->image_width);
  s->height = int32_t(d->image_height);
  s->interpretation = interpretation_of(d->jpeg_color_space);
  // The codec has checked the frame (sizes from 1 to 65,500, 8-bit samples, sampling
  // factors, component count); the colour space must fit its component count.
  static const int kComponents[] = {0, 1, 3, 3, 3, 4};
  if (s->interpretation < JFIF_GREY || s->interpretation > JFIF_FOUR ||
      d->num_components != kComponents[s->interpretation]) {
    RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF interpretation");
    return false;
  }
  d->out_color_space = s->interpretation == JFIF_GREY ? JCS_GRAYSCALE : JCS_RGB;
  d->output_gamma = 1.0;
  d->desired_number_of_colors = 256;
  d->quantize_colors = FALSE;
  s->out_components = s->interpretation == JFIF_GREY ? 1 : s->interpretation == JFIF_FOUR ? 4 : 3;
  f->width = s->width;
  f->height = s->height;
  return RQX_jfif_output_init(f, s);
}

int RQX_getline_JFIF(GFILE* f, int count, void** planes) {
  JFIF_SPECS* s = jfif_specs(f);
  int line = f->current_line++;
  int type = RQX_JFIF_get_format(f);
  if (type != RQX_DT_GREY_JPEG && type != RQX_DT_RGB_JPEG) {
    RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF");
    return 0;
  }
  if (!ensure_decoded(f, s)) return 0;
  if (line < 0 || line >= s->height) {
    RQX_FAIL(f, RQX_PAST_END, "JFIF line");
    return 0;
  }
  if (count < 1 || !planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "JFIF line");
    return 0;
  }
  const unsigned char* row = s->out_image.rows[line];
  s->out_read = size_t(line) * s->out_image.row_bytes;
  if (type == RQX_DT_GREY_JPEG) {
    std::memcpy(planes[0], row, size_t(s->width));
  } else {
    unsigned char* bands[3] = {static_cast<unsigned char*>(planes[0]),
                               count > 1 ? static_cast<unsigned char*>(planes[1]) : nullptr,
                               count > 2 ? static_cast<unsigned char*>(planes[2]) : nullptr};
    rqx_split_samples(row, 3, 3, bands, size_t(s->width), false);
  }
  return s->width;
}

int RQX_JFIF_seek(GFILE* f, int line) {
  JFIF_SPECS* s = jfif_specs(f);
  // A file being written takes its lines in order: there is nothing to decode.
  if ((f->open_mode & RQX_MODES_READABLE) && !ensure_decoded(f, s)) return 1;
  int source = line;
  int resampling = RQX_squetch_seek(f, line, "JFIF", &source);
  if (resampling < 0) return 1;
  f->current_line = source;
  return 0;
}

void RQX_JFIF_rewind(GFILE* f) {
  RQX_squetch_restart(f);
  f->current_line = 0;
}
