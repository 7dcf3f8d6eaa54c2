// imagepack: writes a raster image through the output settings and the image pack, as
// the image programs' output does. imagepack IN OUT [-s STANDARD] [-u] [-8] [-grey]
// [-colours N] [-closest] [-gamma G]; the defaults are the output form's (the maker's
// format, 24 bits, compressed, colour, dither, 256 colours, gamma 2.2). A test tool.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mated/impack.h"
#include "mated/outspec.h"
#include "rqx/rqx.h"

// Command line tool whose switches edit the global outspec_* settings, which the writer is not
// passed as arguments. main sets the default flags, applies the switches, then calls the two
// outspec_ functions before it reads the input into three planes and hands them to
// write_rgb_planes. Bad arguments exit with 2, a failed read or write with 1. Messages passed to
// qz_printf_ui go to stderr whatever their level.
int qz_printf_ui(int, const char* text) {
  std::fputs(text, stderr);
  return 0;
}

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: imagepack IN OUT [-s STANDARD] [-u] [-8] [-grey] [-colours N] [-closest] [-gamma G]\n");
  return 2;
}

// Takes the whole text or nothing: "12x" and "" fail and leave *value as it was. The range test
// also catches strtol's clamped overflow and keeps the cast to int lossless.
bool to_int(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < -1000000 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

// Unlike to_int this stores before it checks, so a failed call still overwrites *value; main then
// exits through usage().
bool to_double(const char* text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && !*end;
}

struct Input {
  int width = 0, height = 0;
  std::vector<uint8_t> r, g, b;
};

bool read_input(const char* name, Input* in) {
  GFILE* f = rqx_open_r(name);
  if (!f) return false;
  int32_t w = 0, h = 0;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &w);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &h);
  // Bounds each plane to 32768 x 32768 = 2^30 bytes before anything is allocated.
  constexpr int32_t kMaxSide = 1 << 15;
  bool ok = w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
  if (ok) {
    in->width = w;
    in->height = h;
    const size_t size = static_cast<size_t>(w) * h;
    in->r.resize(size);
    in->g.resize(size);
    in->b.resize(size);
    for (int y = 0; y < h && ok; ++y) {
      const size_t row = static_cast<size_t>(y) * w;
      // The first failing line ends the loop, and the file is still closed below.
      ok = rqx_get_rgb_line(f, &in->r[row], &in->g[row], &in->b[row]) == 0;
    }
  }
  rqx_close(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  int standard = RQX_STD_CALV;
  outspec_flags = OUTSPEC_24BIT | OUTSPEC_COMPRESSED;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    // A value switch given last, as in "-s" alone, matches no branch and ends in usage().
    const bool more = i + 1 < argc;
    if (a == "-s" && more) {
      if (!to_int(argv[++i], &standard) || standard < 0 || standard > 5) return usage();
    } else if (a == "-u") {
      outspec_flags &= ~OUTSPEC_COMPRESSED;
    } else if (a == "-8") {
      outspec_flags &= ~OUTSPEC_24BIT;
    } else if (a == "-grey") {
      outspec_flags |= OUTSPEC_GREY;
    } else if (a == "-closest") {
      outspec_flags |= OUTSPEC_CLOSEST;
    } else if (a == "-colours" && more) {
      if (!to_int(argv[++i], &outspec_colours)) return usage();
    } else if (a == "-gamma" && more) {
      if (!to_double(argv[++i], &outspec_gamma)) return usage();
    } else {
      return usage();
    }
  }
  // Called after the loop, so the order of the switches does not matter.
  outspec_set_standard(standard);
  outspec_recompute_data_type();

  Input in;
  if (!read_input(argv[1], &in)) {
    std::fprintf(stderr, "imagepack: cannot read %s\n", argv[1]);
    return 1;
  }
  const int status = write_rgb_planes(argv[2], in.width, in.height, in.r.data(), in.g.data(), in.b.data());
  if (status != IMP_OK) {
    std::fprintf(stderr, "imagepack: %s\n", impack_error_texts[status]);
    return 1;
  }
  return 0;
}
