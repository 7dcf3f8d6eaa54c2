#include "rqx/XBM/xbm.h"

namespace {

// The probe's row: the definition-line test on the file, then the read open.
int probe_xbm(GFILE* f, const char* name, const unsigned char*) { return xbm_file(name, f); }
GFILE* open_xbm_row(GFILE* f, const char*, int, int) { return RQX_open_xbm_r(f); }

}  // namespace

// Registers the module's probe row and write open with the core.
void RQX_register_xbm() {
  RQX_register_reader(RQX_PROBE_XBM, RQX_READER{probe_xbm, open_xbm_row});
  RQX_register_writer(RQX_STD_XBM, RQX_open_xbm_w);
}
