// What the JFIF module hands libjpeg: the error and message hooks (a fatal error jumps
// back to the module and never returns into the codec; messages reach the library's
// debug printer only when debugging is on), the source and destination that read and
// write the file through the handle's own I/O slots, and the whole-image sample arrays.
#include <cstdlib>
#include <new>
#include <cstring>

#include <jerror.h>

#include "rqx/JFIF/jfif.h"

namespace {

const char* const kModuleMessages[] = {"Not implemented yet", "Too many scans: more than %d", nullptr};

JFIF_ERRORS* errors_of(j_common_ptr codec) { return reinterpret_cast<JFIF_ERRORS*>(codec->err); }

// A codec message through the library's debug printer, under the source name "JFIF code".
void output_message(j_common_ptr codec) {
  if (!rqx_debug_level()) return;
  char text[JMSG_LENGTH_MAX];
  (*codec->err->format_message)(codec, text);
  std::strncat(text, "\n", sizeof text - std::strlen(text) - 1);
  JFIF_ERRORS* e = errors_of(codec);
  RQX_print_debug_error_messages(e->status, "JFIF code", codec->err->msg_code, text);
}

// Warnings (level -1) are counted and, when debugging, printed; traces (level above 0)
// are printed only when debugging asks for that level.
void emit_message(j_common_ptr codec, int level) {
  jpeg_error_mgr* err = codec->err;
  if (level < 0) {
    ++err->num_warnings;
    (*err->output_message)(codec);
  } else if (err->trace_level >= level) {
    (*err->output_message)(codec);
  }
}

// A fatal error: the message, then back to the module function that began the step.
[[noreturn]] void error_exit(j_common_ptr codec) {
  (*codec->err->output_message)(codec);
  std::longjmp(errors_of(codec)->escape, 1);
}

// ---- Reading through the handle's fread slot ------------------------------------------------

JFIF_SOURCE* source_of(j_decompress_ptr d) { return reinterpret_cast<JFIF_SOURCE*>(d->src); }

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr d) {
  JFIF_SOURCE* src = source_of(d);
  size_t n = src->file->fread(src->buffer, 1, JFIF_IO_BYTES, src->file->file);
  if (n == 0) {
    // The data end early: the codec is handed an end-of-image marker, warns and fills the
    // rest of the image with grey, as it does for any truncated file.
    WARNMS(d, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->codec.next_input_byte = src->buffer;
  src->codec.bytes_in_buffer = n;
  return TRUE;
}

void skip_input_data(j_decompress_ptr d, long count) {
  JFIF_SOURCE* src = source_of(d);
  if (count <= 0) return;
  while (count > long(src->codec.bytes_in_buffer)) {
    count -= long(src->codec.bytes_in_buffer);
    fill_input_buffer(d);
  }
  src->codec.next_input_byte += count;
  src->codec.bytes_in_buffer -= size_t(count);
}

void term_source(j_decompress_ptr) {}

// ---- Writing through the handle's fwrite slot ------------------------------------------------

JFIF_DESTINATION* destination_of(j_compress_ptr c) { return reinterpret_cast<JFIF_DESTINATION*>(c->dest); }

void init_destination(j_compress_ptr c) {
  JFIF_DESTINATION* dest = destination_of(c);
  dest->codec.next_output_byte = dest->buffer;
  dest->codec.free_in_buffer = JFIF_IO_BYTES;
}

void write_out(j_compress_ptr c, size_t n) {
  JFIF_DESTINATION* dest = destination_of(c);
  if (n && dest->file->fwrite(dest->buffer, 1, n, dest->file->file) != n) ERREXIT(c, JERR_FILE_WRITE);
}

boolean empty_output_buffer(j_compress_ptr c) {
  write_out(c, JFIF_IO_BYTES);
  init_destination(c);
  return TRUE;
}

void term_destination(j_compress_ptr c) {
  JFIF_DESTINATION* dest = destination_of(c);
  write_out(c, JFIF_IO_BYTES - dest->codec.free_in_buffer);
  init_destination(c);
}

}  // namespace

JFIF_ERRORS* RQX_jselerror(GFILE* f) {
  auto* e = static_cast<JFIF_ERRORS*>(std::calloc(1, sizeof(JFIF_ERRORS)));
  if (!e) return nullptr;
  jpeg_std_error(&e->codec);
  e->codec.error_exit = error_exit;
  e->codec.emit_message = emit_message;
  e->codec.output_message = output_message;
  e->codec.addon_message_table = kModuleMessages;
  e->codec.first_addon_message = JFIF_MSG_NOT_IMPLEMENTED;
  e->codec.last_addon_message = JFIF_MSG_TOO_MANY_SCANS;
  e->file = f;
  return e;
}

bool RQX_jfif_stdio_src(jpeg_decompress_struct* d, JFIF_SPECS* s, GFILE* f) {
  if (!s->source) s->source = static_cast<JFIF_SOURCE*>(std::calloc(1, sizeof(JFIF_SOURCE)));
  if (!s->source) return false;
  JFIF_SOURCE* src = s->source;
  src->file = f;
  src->codec.init_source = init_source;
  src->codec.fill_input_buffer = fill_input_buffer;
  src->codec.skip_input_data = skip_input_data;
  src->codec.resync_to_restart = jpeg_resync_to_restart;
  src->codec.term_source = term_source;
  src->codec.next_input_byte = nullptr;
  src->codec.bytes_in_buffer = 0;
  d->src = &src->codec;
  return true;
}

bool RQX_jfif_stdio_dest(jpeg_compress_struct* c, JFIF_SPECS* s, GFILE* f) {
  if (!s->destination) s->destination = static_cast<JFIF_DESTINATION*>(std::calloc(1, sizeof(JFIF_DESTINATION)));
  if (!s->destination) return false;
  JFIF_DESTINATION* dest = s->destination;
  dest->file = f;
  dest->codec.init_destination = init_destination;
  dest->codec.empty_output_buffer = empty_output_buffer;
  dest->codec.term_destination = term_destination;
  c->dest = &dest->codec;
  return true;
}

bool RQX_jselvirtmem(JFIF_IMAGE* image, int32_t row_count, size_t row_bytes) {
  RQX_jfif_free_image(image);
  if (row_count <= 0 || row_bytes == 0) return false;
  // The decoded image is written all over once: a block of its own mapping (huge pages
  // where the system has them) costs far fewer page faults than the heap's.
  image->block = new (std::nothrow) PlatLargeBlock(size_t(row_count) * row_bytes);
  image->samples = image->block ? image->block->get() : nullptr;
  image->rows = static_cast<JSAMPROW*>(std::malloc(size_t(row_count) * sizeof(JSAMPROW)));
  if (!image->samples || !image->rows) {
    RQX_jfif_free_image(image);
    return false;
  }
  for (int32_t r = 0; r < row_count; ++r) image->rows[r] = image->samples + size_t(r) * row_bytes;
  image->row_bytes = row_bytes;
  image->row_count = row_count;
  return true;
}

void RQX_jfif_free_image(JFIF_IMAGE* image) {
  delete image->block;
  std::free(image->rows);
  *image = JFIF_IMAGE{};
}
