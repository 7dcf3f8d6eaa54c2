// The line paths of tiled files. Tile access is not part of this build of the library:
// line reads and writes of a file made tiled report the operation as unsupported.
#include "rqx/rqx_module.h"

int RQX_getline_from_tiles(GFILE* f, int, void**) {
  RQX_FAIL(f, RQX_UNSUPPORTED, "lines of a tiled file");
  return 0;
}

int RQX_putline_to_tiles(GFILE* f, int, void**) {
  RQX_FAIL(f, RQX_UNSUPPORTED, "lines of a tiled file");
  return 0;
}
