// The ray tracer's option record and command line. The record is set once by
// parse_ray_command_line (ray_main fills in defaults afterwards) and read by every other
// part of the program.
#pragma once

#include <cstdio>
#include <string>

// opt_flags bits.
enum : int {
  RAY_ANTIALIAS = 0x2,       // -a, -A; cleared by -R
  RAY_B_GIVEN = 0x4,         // -b
  RAY_NO_SUN = 0x8,          // -n
  RAY_STEREO_PAIR = 0x100,   // -E
  RAY_R_GIVEN = 0x200,       // -R
  RAY_N_GIVEN = 0x400,       // -N
  RAY_LEFT_EYE = 0x4000,     // -l
  RAY_RIGHT_EYE = 0x8000,    // -r
  RAY_ANGLE_TRANSMIT = 0x10000,  // -d a
  RAY_FILTER = 0x20000,      // -F
};

// opt_debug bit of -c (one pixel).
constexpr int RAY_DEBUG_PIXEL = 0x100;

// opt_strmrg_type bits: the stereo merge mode.
enum : int { RAY_MERGE_INTERLACE = 0x1, RAY_MERGE_COLOR = 0x2, RAY_MERGE_SWAP = 0x4 };

// Antialiasing thresholds per channel of -a and -A, and "no re-sampling".
constexpr int RAY_AA_LOWRES = 90;
constexpr int RAY_AA_HIGHRES = 30;
constexpr int RAY_AA_OFF = 255;

struct RayOptions {
  int opt_flags = 0;
  int opt_debug = 0;
  const char* opt_infilename = nullptr;   // the design file; null when none
  const char* opt_outfilename = nullptr;  // the output file; null when none
  const char* opt_view_name = nullptr;    // -V; null when none
  long opt_startframe = 0;                // -M; 0 for a single image
  long opt_endframe = 0;
  std::string opt_basename;               // -M
  int opt_xlo = 0, opt_ylo = 0, opt_xhi = 0, opt_yhi = 0;  // 0 upper bound: last column/row
  int opt_width = 0, opt_height = 0;      // 0: the view's size
  double opt_pscale = 1.0;
  double opt_eye_width = 0.0;             // half the stereo angle, radians
  int opt_strmrg_type = RAY_MERGE_COLOR;
  int opt_aa_threshold[3] = {RAY_AA_OFF, RAY_AA_OFF, RAY_AA_OFF};
  double opt_flash_power = 0.0;
  double opt_gamma = 1.0;
  double opt_threads_factor = 1.0;
  int opt_thread_binning = 1;
  int opt_thread_tracing = 1;
  int opt_min_object = 0;
  int opt_max_object = 2147483647;
  int opt_pen_image = 0;                  // -P
  int opt_mdl = 0;                        // -m
  int opt_done_marker = 0;                // -Z
  int opt_printf_logfile = 0;             // -i opened a message log
  std::string opt_dependency_path;        // -d b: the dependency list's name (full once open)
  FILE* opt_dependency_file = nullptr;    // and the open list after parsing
  const char* opt_outtype = nullptr;      // -o
  const char* opt_bump_search_path = nullptr;
  const char* opt_pal_search_path = nullptr;
  const char* opt_ras_search_path = nullptr;
  int auto_close = 0;                     // -B, -d l, a dependency list
  int error_count = 0;
};

// The options of this run.
extern RayOptions ray_opt;

// Option letters of ray; a ':' marks a letter that takes a value.
extern const char* const ray_option_string;

// Reads the command line (program path first) into ray_opt, after resetting it: response
// files, grouped letters, options ahead of the file names. An option whose value is
// missing at the end of the line gets an empty value (its own check then applies).
// Returns 0 when the command line is usable; 1, after the usage text with the error
// count, when errors were counted. Ends the process with status 1 on the -N order error
// of B.
int parse_ray_command_line(int argc, char** argv);

// With -Z: writes "  \n" into IMDONE.RAY in the directory TEMP names (the system's
// temporary directory when TEMP is unset). Nothing without -Z; a marker that cannot be
// created is reported at level 2.
void write_done_marker();

// The path of the completion marker.
std::string done_marker_path();
