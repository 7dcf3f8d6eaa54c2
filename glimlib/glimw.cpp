// The pen-coded image file writer: the header naming the raster image, then an LZW stream
// of pen definitions and pen line records, closed by the end record.
#include <cstring>
#include <new>

#include "glimlib/glim.h"
#include "platform/paths.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"

namespace {

void put_byte(GLIMW* w, int c) { cputc(c, w->stream); }

// One pen line record per line; the lines are at most 65,535 bytes long.
void write_pen_lines(void* context, int pen, int, int row, GLIM_LINES& lines) {
  auto* w = static_cast<GLIMW*>(context);
  for (const auto& line : lines) {
    const size_t n = line.size();
    put_byte(w, GLIM_PEN_LINE);
    put_byte(w, pen);
    put_byte(w, row & 0xFF);
    put_byte(w, row >> 8 & 0xFF);
    put_byte(w, (int)(n & 0xFF));
    put_byte(w, (int)(n >> 8 & 0xFF));
    cwrite(line.data(), 1, n, w->stream);
  }
}

}  // namespace

GLIMW* glimw_open(const char* path, const char* image_name) {
  FILE* file = qz_fopen(path, "wb");
  if (!file) {
    qz_printf(2, "failed to open %s for write\n", path);
    return nullptr;
  }
  const char* name = image_name ? image_name : "";
  const uint8_t head[4] = {GLIM_MAGIC, GLIM_VERSION, GLIM_NAME_RECORD, GLIM_NAME_IMAGE};
  const uint8_t tail[2] = {0, GLIM_COMPRESSION};
  std::fwrite(head, 1, sizeof head, file);
  std::fwrite(name, 1, std::strlen(name), file);
  std::fwrite(tail, 1, sizeof tail, file);
  CSTREAM* stream = cattach(file, "w");
  if (!stream) {
    plat_fdiscard(file);
    return nullptr;
  }
  auto* w = new (std::nothrow) GLIMW;
  if (!w) {
    qz_printf(2, "failed to malloc %d bytes.\n", (int)sizeof(GLIMW));
    cdetach(stream);
    plat_fdiscard(file);
    return nullptr;
  }
  w->output = write_pen_lines;
  w->context = w;
  w->stream = stream;
  return w;
}

void glimw_define_pen(GLIMW* w, int pen, int kind) {
  if (!w || pen < 0 || pen >= GLIM_PENS || w->kinds[pen] != GLIMRLE_UNDEFINED) return;
  put_byte(w, GLIM_PEN_DEFINITION);
  put_byte(w, pen);
  put_byte(w, kind == 0 ? 1 : 0);
  glimrle_define_pen(w, pen, kind);
}

int glimw_close(GLIMW* w) {
  if (!w) return 1;
  glimrle_yadd(w, 0);  // the last row's lines
  put_byte(w, GLIM_END);
  const int closed = cclose(w->stream);
  delete w;
  return closed == 0 ? 1 : 0;
}
