// Opens of the raster files a render reads, recorded in the dependency list: the raster
// library does the opening, the file-open library the local mode and the list.
#include "qzfile/qzfile.h"
#include "rqx/rqx.h"
#include "util/util.h"

namespace {

GFILE* logged(const char* name, GFILE* file) {
  if (file) qz_LOG_FILE(name);
  return file;
}

}  // namespace

GFILE* RQX_OPEN_R(const char* name) {
  qz_CHECK_LOCAL(name);
  return logged(name, rqx_open_r(name));
}

GFILE* RQX_OPEN_M(const char* name) {
  qz_CHECK_LOCAL(name);
  return logged(name, rqx_open_m(name));
}

GFILE* RQX_OPEN_RAW_R(const char* name, int width, int height, int bytes_per_pixel,
                      int64_t data_offset) {
  qz_CHECK_LOCAL(name);
  return logged(name, rqx_open_raw_r(name, width, height, bytes_per_pixel, data_offset));
}

GFILE* RQX_OPEN_RAW_M(const char* name, int width, int height, int bytes_per_pixel,
                      int64_t data_offset) {
  qz_CHECK_LOCAL(name);
  return logged(name, rqx_open_raw_m(name, width, height, bytes_per_pixel, data_offset));
}
