// Fuzz target of the renderer's element road: the bytes are a design file, rendered in
// this process the way the scanline renderer renders one view (view set-up, pen tables,
// materials pass, then the band renderer with the tiler's placement functions, the scan
// converter and illumination) into a small image in a scratch directory. One processor,
// so every element is placed on the reading thread. Any outcome is fine except a crash,
// a hang, a runaway allocation or an end of the process.
//
// Bytes that begin like a DXF file (a group code 0 line) are read as one, so that its
// polygon meshes and faces reach the tiler as surfaces. Bit 0x8 of the last byte gives the
// drawing a fixed assignment set: materials with a raster pattern, a bump map or both (and
// reflection, so that the environment cube is looked up) on every level and colour pair of
// most levels; the fuzzed geometry then drives texture coordinates and bump frames.
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "commline/commline.h"
#include "fuzz/fuzz_drawing.h"
#include "fuzz/fuzz_scratch.h"
#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/fifo.h"
#include "scanshade/frames.h"
#include "scanshade/scanshade.h"
#include "scanshade/zbuffer.h"
#include "tests/support/tiff_fixture.h"
#include "tiler/tiler.h"
#include "util/qzvals.h"
#include "util/util.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

// The image is held to about this many output pixels a side.
constexpr double kWidth = 64, kHeight = 48;

std::string scratch, dgn_path, dxf_path, assignments_path, image_path, assignments;

int ignore(const char*) { return 0; }

void write_file(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

// The pattern image (an RGB checkerboard), the bump map (a grey ridge), a palette of
// materials using them, and the text of the assignment set.
void write_materials() {
  tiff_fixture::write(scratch + "/checks.tif", RQX_DT_RGB, 8, 8, [](int c, int r, int band) {
    return ((c / 2 + r / 2) % 2) ? 40 + 80 * band : 230 - 60 * band;
  });
  tiff_fixture::write(scratch + "/ridge.tif", RQX_DT_BYTE, 8, 8,
                      [](int c, int, int) { return 255 - 60 * std::abs(c - 4); });
  write_file(scratch + "/fuzz.pal",
             "QZ_PL--0\n\nmaterial checked\n pattern checks.tif\nend\n\n"
             "material ridged\n bump_map ridge.tif\n bump_map_scale 8\nend\n\n"
             "material both\n pattern checks.tif\n pattern_scale 0.5 2\n pattern_angle 30\n"
             " bump_map ridge.tif\n bump_map_invert on\n reflect 0.5\nend\n\n");
  assignments =
      "QZ_AS--0\n\nrendering_parameters\n environment on\n front checks.tif\n back checks.tif\n"
      " left checks.tif\n right checks.tif\n top checks.tif\n bottom checks.tif\nend\n\n"
      "palette fuzz.pal\n\n";
  static const char* const names[3] = {"checked", "ridged", "both"};
  for (int m = 0; m < 3; ++m) {
    assignments += std::string("assign\n") + names[m] + "\n";
    // Every fourth level and colour pair stays without a material.
    for (int level = 1; level <= 63; ++level)
      for (int colour = 0; colour < 16; ++colour)
        if ((level + colour) % 4 == m)
          assignments += std::to_string(level) + " " + std::to_string(colour) + "\n";
    assignments += "end\n";
  }
}

// Once per process: a scratch directory (removed at exit) that is also the suite root and
// the settings directory, so no setup or settings file of the machine is read; quiet
// messages, the renderer's rounding mode, and one processor.
void set_up_process() {
  scratch = fuzz_scratch_dir("fuzz_render");
  dgn_path = scratch + "/design.dgn";
  dxf_path = scratch + "/design.dxf";
  assignments_path = scratch + "/design.mat";
  image_path = scratch + "/image.rgb";
  setenv("ORVANTA", scratch.c_str(), 1);
  setenv("ORVANTA_WINDIR", scratch.c_str(), 1);
  for (const char* path : {"QZ_PALETTE_PATH", "QZ_BUMP_PATH", "QZ_PATTERN_PATH"})
    setenv(path, scratch.c_str(), 1);
  write_materials();
  qz_printf_set_batchprint(ignore);
  cntrl_fp();
  fifo_set_processor_count(1);
}

// Puts back everything a render leaves process-wide.
void reset_render() {
  zbuf_reset();
  tiler_set_dispatch(nullptr, nullptr);
  tiler_set_view_services(nullptr, nullptr, nullptr);
  tiler_count = 0;
  pen_reset();
  pwrf_reset();
  qz_values_reset();
  opt_reset();
  reset_default_file_specs();
  std::remove(image_path.c_str());
}

// The scale that brings the view's image down to about kWidth x kHeight, keeping at
// least one sample a side; views smaller than that keep their size.
float small_image_scale(int width, int height) {
  double scale = std::min({kWidth / width, kHeight / height, 1.0});
  if (width * scale < 1 || height * scale < 1) scale = std::min(1.0, 1.0 / std::min(width, height));
  return (float)scale;
}

void render(std::string& design_path, uint8_t variant) {
  if (!has_scout_view(design_path.c_str())) return;
  opt_infilename = design_path.data();
  dispatch_pwrf_capture_materials();
  if (!QZ_view_init(design_path.c_str())) return;
  opt_pscale = small_image_scale(QZ_xsize, QZ_ysize);
  // The last byte picks antialiasing (-a) and the jittered scan converter (-j), so both
  // converters and both sample grids see the corpus.
  opt_aafactor = variant & 2 ? 2 : 1;
  opt_jitter = variant & 1;
  QZ_load_data(0, 0.0f);

  pen_table_open(opt_infilename);
  update_gui((int64_t)std::time(nullptr));
  setup_view_clipping();
  pwrf_load_geometry(QZ_pwrffile);
  update_gui(1);
  pen_table_load();
  process_image(image_path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up_process(), true);
  (void)ready;
  const std::string* written = write_design(data, size, dgn_path, dxf_path);
  if (!written) return 0;
  std::string design_path = *written;
  const uint8_t variant = size ? data[size - 1] : 0;
  if (variant & 8)
    write_file(assignments_path, assignments);
  else
    std::remove(assignments_path.c_str());

  reset_render();
  render(design_path, variant);
  reset_render();
  return 0;
}
