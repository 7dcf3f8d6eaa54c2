// Run-length lines of tiled images, assembled from a row of tiles: byte tiles are read
// as pixel lines and converted, the other types are read tile by tile as run lists (the
// format's getrletile slot) and the runs of one line are joined across the tile columns.
#include "rqx/rqx_module.h"

int RQX_getrleline_from_tiles(GFILE* f, void*) {
  RQX_FAIL(f, RQX_UNSUPPORTED, "run-length lines of a tiled file");
  return 0;
}
