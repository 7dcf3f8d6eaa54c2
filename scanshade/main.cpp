// scanshade: renders a view of a design file, or each frame of an animation, into raster
// files. The progress dialog runs the render driver below; the driver sets up the
// search-path environment, reads the command line, opens the design file with its view
// and pen tables, makes the materials pass and renders one frame after another.
#include <cstdio>
#include <cstring>

#include "commline/commline.h"
#include "pen/pen.h"
#include "platform/sync.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/dialog.h"
#include "scanshade/fifo.h"
#include "scanshade/frames.h"
#include "scanshade/job.h"
#include "scanshade/scanshade.h"
#include "scanshade/zbuffer.h"
#include "util/qzvals.h"
#include "util/util.h"
#include "util/env_vars.h"

namespace {

char stdout_buffer[256];

// Closes the dependency list (what a job read is kept even when the job fails) and the
// message log file. False, after a message, when the list could not be written whole or
// would have replaced a file the render read: such a dependency run has failed.
bool end_logs() {
  bool written = true;
  if (opt_logfile) {
    written = close_dependency_list(opt_logfile, opt_logfile_name) != 0;
    opt_logfile = nullptr;
  }
  if (opt_printf_logfile) qz_printf_close_logfile();
  return written;
}

int render_main(int argc, char** argv, char** /*envp*/) {
  qz_printf_set_batchprint(RGUI_DisplayText);
  set_env_vars();
  RGUI_SetStage("Initializing", "Objects Loaded", "Total Objects");
  std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);

  if (options(argc, argv) != 0) {
    end_logs();
    return 1;
  }
  if (scanshade_auto_close) RGUI_SetAutoClose(1);
  if (opt_outfilename) RGUI_SetJobName(opt_outfilename);

  qz_printf(0, "%s %s\n", "Scanshade", "3.4");
  std::fflush(stdout);
  if (opt_logfile) {
    qz_fopen_set_log(opt_logfile);
  } else {
    opt_infilename = const_cast<char*>(pwd_set_from_infile(opt_infilename));
  }
  cntrl_fp();
  dispatch_pwrf_capture_materials();
  // the whole-file passes before the first band may run on every processor the bands use
  pwrf_set_pass_threads(fifo_processor_count());
  if (!QZ_view_init(opt_infilename)) {
    qz_printf(1, "Error in view initialization\n");
    end_logs();
    return 1;
  }
  pen_table_open(opt_infilename);
  RGUI_SetStage("Loading", "Objects Loaded", "Total Objects");
  update_gui(plat_time_seconds());
  if (!setup_view_clipping()) {
    end_logs();
    return 1;
  }
  capture_materials(QZ_pwrffile, fifo_processor_count());
  update_gui(1);
  pen_table_load();

  // One image, or one per animation frame.
  char name[1024];
  do {
    if (!frame_output_name(opt_outfilename, opt_basename, QZ_start_frame, QZ_frame_number, name,
                           sizeof name)) {
      qz_printf(1, "Output file name too long.\n");
      end_logs();
      return 1;
    }
    // The job is named after the file written.
    if (!opt_outfilename || std::strcmp(name, opt_outfilename) != 0) RGUI_SetJobName(name);
    if (!check_output_file(name)) {
      end_logs();
      return 1;
    }
    qz_printf(0, "generating %s\n", name);
    if (!process_image(name)) {
      end_logs();
      return 1;
    }
  } while (QZ_view_next());

  return end_logs() ? 0 : 1;
}

}  // namespace

// Messages printed while no output hook is set.
int qz_printf_ui(int /*level*/, const char* text) {
  std::fputs(text, stderr);
  return 0;
}

int main(int argc, char** argv) {
  scanshade_use_qzfile();
  return rgui_run(argc, argv, render_main);
}
