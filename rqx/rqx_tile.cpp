// The line paths of tiled files. The library's own tile buffering is not part of this
// build: a format that assembles lines from its tiles itself serves them through its
// getlinefromtile slot; for the others line reads and writes of a tiled file report the
// operation as unsupported.
#include "rqx/rqx_module.h"

int RQX_getline_from_tiles(GFILE* f, int count, void** planes) {
  if (f->getlinefromtile && f->getlinefromtile != RQX_getline_from_tiles &&
      f->getlinefromtile != getlinefromtile_dummy)
    return f->getlinefromtile(f, count, planes);
  RQX_FAIL(f, RQX_UNSUPPORTED, "lines of a tiled file");
  return 0;
}

int RQX_putline_to_tiles(GFILE* f, int, void**) {
  RQX_FAIL(f, RQX_UNSUPPORTED, "lines of a tiled file");
  return 0;
}
