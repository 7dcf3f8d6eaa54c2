// Registers the NR module with the core: its probe row and its write open.
#include "rqx/NR/nr.h"

namespace {

int probe_nr_row(GFILE* f, const char*, const unsigned char*) { return nr_file(f); }
GFILE* open_nr_row(GFILE* f, const char*, int, int) { return RQX_open_NR_r(f); }

}  // namespace

void RQX_register_nr() {
  RQX_register_reader(RQX_PROBE_NR, RQX_READER{probe_nr_row, open_nr_row});
  RQX_register_writer(RQX_STD_NR, RQX_open_NR_w);
}
