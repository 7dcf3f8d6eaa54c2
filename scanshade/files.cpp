// The file-open wiring of the scanline renderer: the libraries open their files through
// the file-open library.
#include "mater/mater.h"
#include "qzfile/qzfile.h"
#include "rdpwrf/rdpwrf.h"
#include "rqx/rqx_module.h"
#include "scanshade/scanshade.h"

void scanshade_use_qzfile() {
  RQX_set_stdio_fopen(qz_fopen);
  RQX_set_stdio_probe(qz_fopen_probe);
  pwrf_set_fopen(qz_fopen);
  mater_set_fopen(qz_fopen);
}
