#include "rqx/GIF/gif.h"

// The probe's row (the core tests the signature) and the write open.
static GFILE* open_gif_row(GFILE* f, const char*, int, int) { return RQX_open_GIF_r(f); }

void RQX_register_gif() {
  RQX_register_reader(RQX_PROBE_GIF, RQX_READER{nullptr, open_gif_row});
  RQX_register_writer(RQX_STD_GIF, RQX_open_GIF_w);
}
