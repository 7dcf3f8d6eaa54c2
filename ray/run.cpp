// The ray tracer's job: the progress dialog calls ray_main with the command line; it reads
// the options, moves into the design file's directory, loads and bins the scene, renders
// every frame into its output file and writes the completion marker.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commline/commline.h"
#include "mater/mater.h"
#include "pen/pen.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/shading.h"
#include "rqx/rqx_module.h"
#include "scanshade/dialog.h"
#include "scanshade/job.h"
#include "strmrg/strmrg.h"
#include "util/env_vars.h"

RayImage ray_image;

namespace {

char stdout_buffer[256];

const char* const kProduct = "Lumenfold";
const char* const kVersion = "3.4.0";
// The scene box's margin per axis: this share of its extent, at least kMinMargin.
constexpr double kMarginShare = 0.001;
constexpr double kMinMargin = 0.5;

// False, after a message, when the dependency list could not be written whole or would
// have replaced a file the render read: such a dependency run has failed.
bool close_logs() {
  bool written = true;
  if (ray_opt.opt_dependency_file) {
    written = close_dependency_list(ray_opt.opt_dependency_file,
                                    ray_opt.opt_dependency_path.c_str()) != 0;
    ray_opt.opt_dependency_file = nullptr;
  }
  if (ray_opt.opt_printf_logfile) {
    qz_printf_close_logfile();
    ray_opt.opt_printf_logfile = 0;
  }
  return written;
}

// Ends a failed job: the logs are closed, the caller returns 1 (an error for the spooler).
int fail() {
  close_logs();
  return 1;
}

// The image window of step 16: the window options clipped to the image.
struct Window {
  int first_column, first_row, last_column, last_row;
};

Window image_window() {
  const int xmax = ray_image.width - 1;
  const int ymax = ray_image.height - 1;
  RayOptions& o = ray_opt;
  if (o.opt_xlo > xmax || o.opt_xhi > xmax || o.opt_ylo > ymax || o.opt_yhi > ymax ||
      o.opt_xlo < 0 || o.opt_xhi < 0 || o.opt_ylo < 0 || o.opt_yhi < 0) {
    qz_printf(3, "  Clipping partial screen to filed screen. \n");
    qz_printf(3, "  Maximum x = %d   Maximum y = %d\n", xmax, ymax);
    auto clamp = [](int* v, int high) { *v = *v < 0 ? 0 : (*v > high ? high : *v); };
    clamp(&o.opt_xlo, xmax);
    clamp(&o.opt_xhi, xmax);
    clamp(&o.opt_ylo, ymax);
    clamp(&o.opt_yhi, ymax);
  }
  return {o.opt_xlo, o.opt_ylo, o.opt_xhi != 0 ? o.opt_xhi : xmax,
          o.opt_yhi != 0 ? o.opt_yhi : ymax};
}

int render_eye(int eye, const char* name) {
  setup_camera(eye, ray_opt.opt_eye_width);
  if (ray_image.width <= 0 || ray_image.height <= 0) {
    qz_printf(1, "The view has no image area (%d x %d).\n", ray_image.width, ray_image.height);
    return 0;
  }
  const Window w = image_window();
  return trace_image(name, w.first_column, w.first_row, w.last_column, w.last_row);
}

}  // namespace

void ray_use_qzfile() {
  RQX_set_stdio_fopen(qz_fopen);
  RQX_set_stdio_probe(qz_fopen_probe);
  pwrf_set_fopen(qz_fopen);
  mater_set_fopen(qz_fopen);
}

void ray_scene_box(double low[3], double high[3]) {
  pwrf_get_range(ray_design.file, low, high);
  for (int i = 0; i < 3; ++i) {
    double margin = (high[i] - low[i]) * kMarginShare;
    if (margin < kMinMargin) margin = kMinMargin;
    low[i] -= margin;
    high[i] += margin;
  }
}

int process_image(const char* name) {
  if (ray_opt.opt_flags & RAY_STEREO_PAIR) {
    // Unique names: two jobs in one directory must not share their eye images.
    const std::string left = plat_temp_name("tmplft", ".rgb");
    const std::string right = plat_temp_name("tmprgt", ".rgb");
    // The eye images are deleted after the merge: the pen-coded image (-P) is the left
    // eye's, written beside the merged image.
    PatterStereoPair pen_file(name);
    int rendered = render_eye(RAY_EYE_LEFT, left.c_str());
    if (rendered) {
      pen_file.right_eye();
      rendered = render_eye(RAY_EYE_RIGHT, right.c_str());
    }
    const int merged =
        rendered && strmrg(left.c_str(), right.c_str(), name, ray_opt.opt_strmrg_type) != 0;
    plat_remove_file(left);
    plat_remove_file(right);
    if (rendered && !merged) qz_printf(1, "Failed to open %s for write.\n", name);
    return merged;
  }
  int eye = RAY_EYE_CENTRE;
  if (ray_opt.opt_flags & RAY_RIGHT_EYE)
    eye = RAY_EYE_RIGHT;
  else if (ray_opt.opt_flags & RAY_LEFT_EYE)
    eye = RAY_EYE_LEFT;
  return render_eye(eye, name);
}

int ray_main(int argc, char** argv, char** /*envp*/) {
  qz_printf_set_batchprint(RGUI_DisplayText);
  set_env_vars();
  std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
  register_object_classes();
  set_rendering_parameter_defaults();
  if (parse_ray_command_line(argc, argv) != 0) return fail();
  if (ray_opt.auto_close) RGUI_SetAutoClose(1);

  qz_printf(3, "%s %s\n", kProduct, kVersion);
  std::fflush(stdout);
  if (ray_opt.opt_outfilename) RGUI_SetJobName(ray_opt.opt_outfilename);
  if (ray_opt.opt_mdl) qz_printf(3, "MDL-ray\n");
  if (ray_opt.opt_dependency_file) qz_fopen_set_log(ray_opt.opt_dependency_file);
  const char* design = pwd_set_from_infile(ray_opt.opt_infilename);

  ray_register_placement();
  pen_table_open(design);
  if (!locate_start_view(design)) std::exit(1);

  double low[3], high[3];
  ray_scene_box(low, high);
  if (!ray_create_scene(low, high)) std::exit(1);

  const int64_t start = plat_time_seconds();
  RGUI_SetStage("Loading", "Objects Loaded", "Total Objects");
  pwrf_load_geometry(ray_design.file);
  std::fflush(stdout);
  pen_table_load();
  ray_preprocess_scene();
  qz_printf(3, " preprocess time %d\n", int(plat_time_seconds() - start));

  if (!ray_opt.opt_outtype) set_default_file_specs(nullptr);

  do {
    char name[FILESPEC_SIZE + 4096];
    if (!render_output_name("ray", ray_opt.opt_outfilename, ray_opt.opt_basename.c_str(),
                            ray_design.animating ? int(ray_opt.opt_startframe) : 0,
                            ray_design.frame, name, sizeof name)) {
      qz_printf(1, "Output file name too long.\n");
      return fail();
    }
    if (!ray_opt.opt_outfilename || std::strcmp(name, ray_opt.opt_outfilename) != 0)
      RGUI_SetJobName(name);
    if (!check_output_file(name)) return fail();
    qz_printf(3, "generating %s\n", name);
    if (!process_image(name)) return fail();
  } while (QZ_view_next());

  const bool logs_written = close_logs();
  write_done_marker();
  return logs_written ? 0 : 1;
}

void renderer_prepare_for_exit() {
  trace_image_abort();
  write_done_marker();
}
