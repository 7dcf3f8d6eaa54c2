// Resampling while reading is not part of this build of the library: a file never has
// resampling switched on, and a call that reaches the resampler reports the operation as
// unsupported.
#include "rqx/rqx_module.h"

int RQX_squetch(GFILE* f, int, void**) {
  RQX_FAIL(f, RQX_UNSUPPORTED, "resampling");
  return 0;
}
