// Stereo merge: reads a left-eye and a right-eye image line by line and writes one image
// whose rows take red from one eye and green and blue from the other (colour), or whole
// rows from each eye in turn (interlace). The output has the left image's size and
// background. It does not scale: a right image of another size is merged as it is read.
#include "strmrg/strmrg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "platform/sync.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "util/util.h"

namespace {

// Flushing the maker's format keeps a long merge readable should the job be killed.
constexpr int64_t kFlushSeconds = 600;
constexpr int kMaxWidth = 1 << 20;

struct GfileCloser {
  void operator()(GFILE* file) const { rqx_close(file); }
};
using Raster = std::unique_ptr<GFILE, GfileCloser>;

// The merge fails; the caller ends the run.
int open_failed(const std::string& name) {
  qz_printf(1, "Error opening file %s\n", name.c_str());
  return 0;
}

int header_int(GFILE* file, int id) {
  int32_t value = 0;
  if (rqx_get_hdr_data(file, id, &value) != 0) return 0;
  return value;
}

void set_int(GFILE* file, int id, int32_t value) { rqx_set_hdr_data(file, id, &value); }

// One line of an image as red, green and blue planes.
struct Planes {
  std::vector<unsigned char> rgb[3];
  explicit Planes(size_t width) {
    for (auto& p : rgb) p.assign(width, 0);
  }
};

}  // namespace

int strmrg(const char* left, const char* right, const char* output, int mode) {
  const OutputSpec spec = output_spec();
  if (spec.rgbtype == RGBTYPE_GIF || spec.rgbtype == RGBTYPE_PCX) {
    qz_printf(2, "Unable to write to %s files \n", spec.default_ext);
    return 0;
  }

  // The names are the renderer's own files and the user's output: completed, never cut.
  std::string left_name, right_name, out_name;
  try {
    left_name = output_file_name(left);
    right_name = output_file_name(right);
    out_name = output_file_name(output);
  } catch (const std::bad_alloc&) {
    qz_printf(2, "strmrg: Ran out of memory.\n");
    return 0;
  }

  const Raster lf(RQX_OPEN_R(left_name.c_str()));
  if (!lf) return open_failed(left_name);
  const Raster rf(RQX_OPEN_R(right_name.c_str()));
  if (!rf) return open_failed(right_name);
  const int width = header_int(lf.get(), RQX_HDR_WIDTH);
  const int height = header_int(lf.get(), RQX_HDR_HEIGHT);
  const int bg[3] = {header_int(lf.get(), RQX_HDR_APP_VALUE1),
                     header_int(lf.get(), RQX_HDR_APP_VALUE2),
                     header_int(lf.get(), RQX_HDR_APP_VALUE3)};
  const int right_width = header_int(rf.get(), RQX_HDR_WIDTH);
  // Widths come from the files' headers: a size no raster of the suite has is refused
  // before line buffers are sized from it.
  if (width <= 0 || width > kMaxWidth || height < 0) return open_failed(left_name);
  if (right_width < 0 || right_width > kMaxWidth) return open_failed(right_name);

  // Both eyes' lines are as wide as the wider image, so a wider right image cannot
  // overrun them; only the left image's width is written. They are had before the
  // output is created, so that a shortage leaves no output behind.
  const size_t room = static_cast<size_t>(std::max(width, right_width));
  std::unique_ptr<Planes> lp, rp, op;
  try {
    lp = std::make_unique<Planes>(room);
    rp = std::make_unique<Planes>(room);
    op = std::make_unique<Planes>(room);
  } catch (const std::bad_alloc&) {
    qz_printf(2, "strmrg: Ran out of memory.\n");
    return 0;
  }

  Raster of(rqx_open_w(out_name.c_str()));
  if (!of) return open_failed(output);
  qz_printf(0, "Stereo merging %s and %s to produce %s.\n", left_name.c_str(),
            right_name.c_str(), out_name.c_str());

  set_int(of.get(), RQX_HDR_STANDARD, spec.rgbtype);
  set_int(of.get(), RQX_HDR_DATA_TYPE, spec.rgbformat);
  set_int(of.get(), RQX_HDR_WIDTH, width);
  set_int(of.get(), RQX_HDR_HEIGHT, height);
  for (int i = 0; i < 3; ++i) set_int(of.get(), RQX_HDR_APP_VALUE1 + i, bg[i]);
  char text[] = "strmrg";
  rqx_set_hdr_data(of.get(), RQX_HDR_TITLE, text);
  rqx_set_hdr_data(of.get(), RQX_HDR_APP_TEXT, text);
  bool write_failed = rqx_write_header(of.get()) != 0;
  if (spec.rgbtype == RGBTYPE_RGB) rqx_flush(of.get());

  const bool color = (mode & STRMRG_COLOR) != 0, swap = (mode & STRMRG_SWAP) != 0;
  int64_t last_flush = plat_time_seconds();
  for (int i = 0; i < height && !write_failed; ++i) {
    if (i % 10 == 0) {
      qz_printf(0, "%5d/%5d\r", i, height);
      std::fflush(stdout);
    }
    auto& l = lp->rgb;
    auto& r = rp->rgb;
    auto& o = op->rgb;
    if (rqx_get_rgb_line(lf.get(), l[0].data(), l[1].data(), l[2].data()) != 0)
      qz_printf(2, "\n Error on line %d\n", i);
    if (rqx_get_rgb_line(rf.get(), r[0].data(), r[1].data(), r[2].data()) != 0)
      qz_printf(2, "\n Error on line %d\n", i);
    if (color) {
      const auto& red = swap ? r : l;
      const auto& rest = swap ? l : r;
      o[0] = red[0];
      o[1] = rest[1];
      o[2] = rest[2];
    } else {
      const bool from_right = (i % 2 == 1) != swap;
      const auto& src = from_right ? r : l;
      for (int c = 0; c < 3; ++c) o[c] = src[c];
    }
    if (rqx_put_rgb_line(of.get(), o[0].data(), o[1].data(), o[2].data()) != 0) {
      write_failed = true;
      break;
    }
    if (spec.rgbtype == RGBTYPE_RGB) {
      const int64_t now = plat_time_seconds();
      if (now - last_flush > kFlushSeconds) {
        rqx_flush(of.get());
        last_flush = now;
      }
    }
  }
  // A header, line or end of the file that did not reach the disk fails the merge, and
  // the file is not left in place.
  int32_t status = 0;
  if (write_failed) {
    rqx_discard(of.release());
  } else {
    rqx_close(of.release());
    rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  }
  if (write_failed || status != 0) {
    qz_printf(1, "\nError writing file %s\n", out_name.c_str());
    return 0;
  }
  qz_printf(0, "%5d/%5d\r", height, height);
  qz_printf(0, "\n");
  return 1;
}
