// scanshade: renders a view of a design file, or each frame of an animation, into raster
// files. The progress dialog runs the render driver below; the driver sets up the
// search-path environment, reads the command line and prepares the run. Rendering is not
// wired in yet, so a usable command line ends the run after the preparation (the job ends
// as completed, exit status 0) and a bad one with the usage text (ERROR, exit status 1).
#include <cstdio>

#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "scanshade/dialog.h"
#include "scanshade/scanshade.h"
#include "util/qzvals.h"
#include "util/util.h"

namespace {

char stdout_buffer[256];

int render_main(int argc, char** argv, char** /*envp*/) {
  qz_printf_set_batchprint(RGUI_DisplayText);
  set_env_vars();
  RGUI_SetStage("Initializing", "Objects Loaded", "Total Objects");
  std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);

  if (options(argc, argv) != 0) return 1;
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

  if (opt_logfile) {
    qz_fopen_end_log();
    std::fclose(opt_logfile);
    opt_logfile = nullptr;
  }
  if (opt_printf_logfile) qz_printf_close_logfile();
  return 0;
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
