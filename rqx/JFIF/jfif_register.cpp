#include "rqx/JFIF/jfif.h"

// The probe's row (the core tests for "JFIF" at byte 6) and the write open.
static GFILE* open_jfif_row(GFILE* f, const char*, int, int) { return RQX_open_JFIF_r(f); }

void RQX_register_jfif() {
  RQX_register_reader(RQX_PROBE_JFIF, RQX_READER{nullptr, open_jfif_row});
  RQX_register_writer(RQX_STD_JFIF, RQX_open_JFIF_w);
}
