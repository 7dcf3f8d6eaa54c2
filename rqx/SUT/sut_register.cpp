#include "rqx/SUT/sut.h"

// Registers the module's probe row and write open with the core: the core tests the
// signature "SUPERT!" itself, opens an existing catalogue for writing through the hook,
// and copies through a catalogue with the module's copy.
void RQX_register_sut() {
  RQX_register_reader(RQX_PROBE_SUT, RQX_READER{nullptr, RQX_open_su_tile_r});
  RQX_open_su_tile_w_hook = RQX_open_su_tile_w;
  RQX_sut_copy_data_hook = RQX_sut_copy_data;
}
