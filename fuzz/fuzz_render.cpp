// Fuzz target of the renderer's element road: the bytes are a design file, rendered in
// this process the way the scanline renderer renders one view (view set-up, pen tables,
// materials pass, then the band renderer with the tiler's placement functions, the scan
// converter and illumination) into a small image in a scratch directory. One processor,
// so every element is placed on the reading thread. Any outcome is fine except a crash,
// a hang, a runaway allocation or an end of the process.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "commline/commline.h"
#include "fuzz/fuzz_scratch.h"
#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/fifo.h"
#include "scanshade/frames.h"
#include "scanshade/scanshade.h"
#include "scanshade/zbuffer.h"
#include "tiler/tiler.h"
#include "util/qzvals.h"
#include "util/util.h"

void pwrf_reset();

int qz_printf_ui(int, const char*) { return 0; }

namespace {

// The image is held to about this many output pixels a side.
constexpr double kWidth = 64, kHeight = 48;

std::string scratch, design_path, image_path;

int ignore(const char*) { return 0; }

// Once per process: a scratch directory (removed at exit) that is also the suite root and
// the settings directory, so no setup or settings file of the machine is read; quiet
// messages, the renderer's rounding mode, and one processor.
void set_up_process() {
  scratch = fuzz_scratch_dir("fuzz_render");
  design_path = scratch + "/design.dgn";
  image_path = scratch + "/image.rgb";
  setenv("ORVANTA", scratch.c_str(), 1);
  setenv("ORVANTA_WINDIR", scratch.c_str(), 1);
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

// A design file without the scout view ends the renderer by design ("Could not locate
// scout view."), so such inputs go no further.
bool has_scout_view(const char* path) {
  pwrf_reset();
  PWRF_FILE* file = nullptr;
  PWRF_VIEW* view = nullptr;
  if (pwrf_open(&file, path) && file) {
    real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
    int32_t width, height, background;
    pwrf_pass1(file, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
               &background);
    pwrf_locate_view(file, "$scout", &view);
  }
  pwrf_reset();
  return view != nullptr;
}

// The scale that brings the view's image down to about kWidth x kHeight, keeping at
// least one sample a side; views smaller than that keep their size.
float small_image_scale(int width, int height) {
  double scale = std::min({kWidth / width, kHeight / height, 1.0});
  if (width * scale < 1 || height * scale < 1) scale = std::min(1.0, 1.0 / std::min(width, height));
  return (float)scale;
}

void render(uint8_t variant) {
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
  FILE* f = std::fopen(design_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  reset_render();
  render(size ? data[size - 1] : 0);
  reset_render();
  return 0;
}
