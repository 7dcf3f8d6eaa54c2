// Stereo merge: reads a left-eye and a right-eye image line by line and writes one image
// whose rows take red from one eye and green and blue from the other (colour), or whole
// rows from each eye in turn (interlace). The output has the left image's size and
// background. It does not scale: a right image of another size is merged as it is read.
#include "strmrg/strmrg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "commline/commline.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"

namespace {

// Flushing the maker's format keeps a long merge readable should the job be killed.
constexpr time_t kFlushSeconds = 600;
constexpr int kMaxWidth = 1 << 20;

// Opens an input image through the file-open library's local mode and dependency log.
GFILE* open_input(const char* name) {
  qz_CHECK_LOCAL(name);
  GFILE* file = rqx_open_r(name);
  if (file) qz_LOG_FILE(name);
  return file;
}

[[noreturn]] void open_failed(const char* name) {
  qz_printf(1, "Error opening file %s\n", name);
  std::exit(1);
}

int header_int(GFILE* file, int id) {
  int32_t value = 0;
  if (rqx_get_hdr_data(file, id, &value) != 0) return 0;
  return value;
}

void set_int(GFILE* file, int id, int32_t value) { rqx_set_hdr_data(file, id, &value); }

struct Planes {
  unsigned char* rgb[3] = {};
  bool allocate(size_t width) {
    for (auto& p : rgb) {
      p = static_cast<unsigned char*>(std::calloc(width, 1));
      if (!p) return false;
    }
    return true;
  }
  ~Planes() {
    for (auto* p : rgb) std::free(p);
  }
};

}  // namespace

int strmrg(const char* left, const char* right, const char* output, int mode) {
  if (!default_ext) set_default_file_specs(nullptr);
  if (rgbtype == RGBTYPE_GIF || rgbtype == RGBTYPE_PCX) {
    qz_printf(2, "Unable to write to %s files \n", default_ext);
    return 0;
  }

  char* left_name = strdup(append_extension(left));
  char* right_name = strdup(append_extension(right));
  char* out_name = strdup(append_extension(output));
  if (!left_name || !right_name || !out_name) {
    std::free(left_name);
    std::free(right_name);
    std::free(out_name);
    qz_printf(2, "strmrg: Ran out of memory.\n");
    return 0;
  }

  GFILE* lf = open_input(left_name);
  if (!lf) open_failed(left_name);
  GFILE* rf = open_input(right_name);
  if (!rf) open_failed(right_name);
  const int width = header_int(lf, 1), height = header_int(lf, 2);
  const int bg[3] = {header_int(lf, 11), header_int(lf, 12), header_int(lf, 13)};
  const int right_width = header_int(rf, 1);
  // Widths come from the files' headers: a size no raster of the suite has is refused
  // before line buffers are sized from it.
  if (width <= 0 || width > kMaxWidth || height < 0) open_failed(left_name);
  if (right_width < 0 || right_width > kMaxWidth) open_failed(right_name);

  GFILE* of = rqx_open_w(out_name);
  if (!of) open_failed(output);
  qz_printf(0, "Stereo merging %s and %s to produce %s.\n", left_name, right_name, out_name);

  set_int(of, 500, rgbtype);
  set_int(of, 3, rgbformat);
  set_int(of, 1, width);
  set_int(of, 2, height);
  for (int i = 0; i < 3; ++i) set_int(of, 11 + i, bg[i]);
  char text[] = "strmrg";
  rqx_set_hdr_data(of, 14, text);
  rqx_set_hdr_data(of, 15, text);
  rqx_write_header(of);
  if (rgbtype == RGBTYPE_RGB) rqx_flush(of);

  // Both eyes' lines are as wide as the wider image, so a wider right image cannot
  // overrun them; only the left image's width is written.
  const size_t room = static_cast<size_t>(std::max(width, right_width));
  Planes lp, rp, op;
  if (!lp.allocate(room) || !rp.allocate(room) || !op.allocate(room)) {
    qz_printf(2, "strmrg: Ran out of memory.\n");
    rqx_close(lf);
    rqx_close(rf);
    rqx_close(of);
    std::free(left_name);
    std::free(right_name);
    std::free(out_name);
    return 0;
  }

  const bool color = (mode & STRMRG_COLOR) != 0, swap = (mode & STRMRG_SWAP) != 0;
  time_t last_flush = std::time(nullptr);
  for (int i = 0; i < height; ++i) {
    if (i % 10 == 0) {
      qz_printf(0, "%5d/%5d\r", i, height);
      std::fflush(stdout);
    }
    if (rqx_get_rgb_line(lf, lp.rgb[0], lp.rgb[1], lp.rgb[2]) != 0)
      qz_printf(2, "\n Error on line %d\n", i);
    if (rqx_get_rgb_line(rf, rp.rgb[0], rp.rgb[1], rp.rgb[2]) != 0)
      qz_printf(2, "\n Error on line %d\n", i);
    if (color) {
      const Planes& red = swap ? rp : lp;
      const Planes& rest = swap ? lp : rp;
      std::memcpy(op.rgb[0], red.rgb[0], room);
      std::memcpy(op.rgb[1], rest.rgb[1], room);
      std::memcpy(op.rgb[2], rest.rgb[2], room);
    } else {
      const bool from_right = (i % 2 == 1) != swap;
      const Planes& src = from_right ? rp : lp;
      for (int c = 0; c < 3; ++c) std::memcpy(op.rgb[c], src.rgb[c], room);
    }
    rqx_put_rgb_line(of, op.rgb[0], op.rgb[1], op.rgb[2]);
    if (rgbtype == RGBTYPE_RGB) {
      time_t now = std::time(nullptr);
      if (now - last_flush > kFlushSeconds) {
        rqx_flush(of);
        last_flush = now;
      }
    }
  }
  qz_printf(0, "%5d/%5d\r", height, height);
  qz_printf(0, "\n");

  rqx_close(lf);
  rqx_close(rf);
  rqx_close(of);
  std::free(left_name);
  std::free(right_name);
  std::free(out_name);
  return 1;
}
