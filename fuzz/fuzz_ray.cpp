// Fuzz target of the ray tracer's road: the bytes are a design file (a DXF file when they
// begin like one), rendered in this process the way ray renders one frame: the view and
// camera, the pen tables, the scene root over the design's range, loading through the
// placement functions, binning, and the image loop into a small image (32 x 24) in a
// scratch directory. The last byte picks antialiasing (0x1), the output filter (0x2),
// worker threads (0x4) and the pen-coded output (0x8, which turns the threads off). Any
// outcome is fine except a crash, a hang, a runaway allocation or an end of the process.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "fuzz/fuzz_drawing.h"
#include "fuzz/fuzz_scratch.h"
#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/tests/ray_reset.h"

namespace {

constexpr int kWidth = 32, kHeight = 24;

std::string scratch, dgn_path, dxf_path, image_path;
// Scene roots live until the process ends, as in the renderer; kept reachable here.
std::vector<mos_object*>* roots = new std::vector<mos_object*>;

int ignore(const char*) { return 0; }

// Once per process: a scratch directory (removed at exit) that is also the suite root and
// the settings directory, quiet messages, and the object classes.
void set_up_process() {
  scratch = fuzz_scratch_dir("fuzz_ray");
  dgn_path = scratch + "/design.dgn";
  dxf_path = scratch + "/design.dxf";
  image_path = scratch + "/image.rgb";
  setenv("ORVANTA", scratch.c_str(), 1);
  setenv("ORVANTA_WINDIR", scratch.c_str(), 1);
  for (const char* path : {"QZ_PALETTE_PATH", "QZ_BUMP_PATH", "QZ_PATTERN_PATH"})
    setenv(path, scratch.c_str(), 1);
  qz_printf_set_batchprint(ignore);
  register_object_classes();
}

// Puts back everything a render leaves process-wide.
void reset_render() {
  reset_ray_run();
  std::remove(image_path.c_str());
}

void render(const std::string& design_path, uint8_t variant) {
  if (!has_scout_view(design_path.c_str())) return;
  ray_opt.opt_infilename = design_path.c_str();
  ray_opt.opt_width = kWidth;
  ray_opt.opt_height = kHeight;
  if (variant & 0x1) {
    ray_opt.opt_flags |= RAY_ANTIALIAS;
    for (int& t : ray_opt.opt_aa_threshold) t = RAY_AA_HIGHRES;
  }
  if (variant & 0x2) ray_opt.opt_flags |= RAY_FILTER;
  ray_opt.opt_thread_binning = ray_opt.opt_thread_tracing = (variant & 0x4) ? 1 : 0;
  if (variant & 0x8) {
    ray_opt.opt_pen_image = 1;
    ray_opt.opt_thread_binning = ray_opt.opt_thread_tracing = 0;
  }

  ray_register_placement();
  pen_table_open(design_path.c_str());
  if (!locate_start_view(design_path.c_str())) return;
  double low[3], high[3];
  ray_scene_box(low, high);
  if (!ray_create_scene(low, high)) return;
  roots->push_back(scene_root);
  pwrf_load_geometry(ray_design.file);
  pen_table_load();
  ray_preprocess_scene();
  set_default_file_specs(nullptr);
  process_image(image_path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up_process(), true);
  (void)ready;
  const std::string* design_path = write_design(data, size, dgn_path, dxf_path);
  if (!design_path) return 0;
  reset_render();
  render(*design_path, size ? data[size - 1] : 0);
  reset_render();
  return 0;
}
