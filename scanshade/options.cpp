// The renderer's command line: option letters into the opt_ settings, the input and
// output names after them, the dependency list of a dependency run, and the usage text.
// Every message here is printed at level 2 and counts one error, unless said otherwise.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "commline/commline.h"
#include "mater/mater.h"
#include "pen/pen.h"
#include "platform/paths.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/dialog.h"
#include "scanshade/fifo.h"
#include "scanshade/scanshade.h"
#include "util/qzvals.h"

const char* const scanshade_option_string = "AaBd:E:e:Fi:jl:M:o:Pr:S:V:v:X:x:Y:y:Z";
int scanshade_auto_close = 0;

namespace {

int error_count = 0;
bool frame_range_given = false;

// Degrees to half the angle in radians.
constexpr float kHalfDegree = 0.008726646f;
constexpr float kMaxEyeAngle = 10.0f;
constexpr long kMaxEndFrame = 65535;
constexpr int kMaxMovieBaseName = 9;
// Longest path an option or a file name may give: what the file specifications take.
constexpr size_t kMaxPath = FILESPEC_SIZE - 1;

void error(const char* message) {
  qz_printf(2, "%s", message);
  ++error_count;
}

bool path_fits(const char* what, const char* value) {
  if (std::strlen(value) <= kMaxPath) return true;
  qz_printf(2, "%s is too long, maximum %d characters.\n", what, int(kMaxPath));
  ++error_count;
  return false;
}

// -E, -l and -r share one eye angle; the last one given wins.
void eye_angle(int flag, const char* value, const char* message) {
  opt_flags |= flag;
  float angle;
  if (std::sscanf(value, "%f", &angle) != 1 || std::isnan(angle)) {
    error(message);
    return;
  }
  angle = std::fabs(angle);
  if (angle > kMaxEyeAngle) angle = kMaxEyeAngle;
  opt_eye_width = angle * kHalfDegree;
}

// A whole decimal integer of the int range.
bool whole_number(const char* value, long* number) {
  if (value[0] == '\0') return false;
  char* end;
  errno = 0;
  *number = std::strtol(value, &end, 10);
  return *end == '\0' && errno == 0 && *number >= INT_MIN && *number <= INT_MAX;
}

void bound(char letter, int flag, bool zero_ok, const char* value, int* setting) {
  opt_flags |= flag;
  long number;
  if (whole_number(value, &number) && (number > 0 || (zero_ok && number == 0))) {
    *setting = int(number);
    return;
  }
  qz_printf(2, "The %c-option argument <%s> is invalid.\nIt must be a positive integer.\n",
            letter, value);
  ++error_count;
  *setting = 0;
}

void stereo_merge(const char* value) {
  if (std::strcmp(value, "color") == 0) {
    opt_strmrg_type = (opt_strmrg_type & ~3) | 2;
  } else if (std::strcmp(value, "interlace") == 0) {
    opt_strmrg_type = (opt_strmrg_type & ~3) | 1;
  } else if (std::strcmp(value, "swap") == 0) {
    opt_strmrg_type |= 4;
  } else if (std::strcmp(value, "noswap") == 0) {
    opt_strmrg_type &= ~4;
  } else {
    qz_printf(2,
              "Unknown parameter <%s> for -e option\n Use only color, interlace, swap, or "
              "noswap.\n",
              value);
    ++error_count;
  }
}

// The design file named on the command line (the first word after the options), known
// before the options are acted on; null when there is none.
const char* named_input = nullptr;
// The view file -v names (null without one), known then as well.
const char* named_view = nullptr;

// True, with the error counted, when `name` is the design file under another spelling:
// the log or the dependency list would be written into the drawing.
bool names_the_input(const char* what, const char* name) {
  if (!names_the_input_file(what, name, named_input)) return false;
  ++error_count;
  return true;
}

// The same for the message log, which is emptied as it opens: true, with the error
// counted, when name is a file the render reads that the command line makes known.
bool names_a_read_file(const char* what, const char* name) {
  if (!names_a_job_input(what, name, named_input, named_view)) return false;
  ++error_count;
  return true;
}

void debug_letters(char* value) {
  for (char* p = value; *p; ++p) {
    switch (*p) {
      case 't': opt_debug |= OPT_DEBUG_t; break;
      case 'T': opt_debug |= OPT_DEBUG_T; break;
      case 'P': opt_debug |= OPT_DEBUG_P; break;
      case 'c': opt_debug |= OPT_DEBUG_c; break;
      case 'C': opt_debug |= OPT_DEBUG_C; break;
      case 'k': opt_debug |= OPT_DEBUG_k; break;
      case 'l':
        qz_fopen_local();
        scanshade_auto_close = 1;
        break;
      case 'b':
        if (p[1] != '\0' && path_fits("The dependency list name", p + 1) &&
            !names_the_input("The dependency list", p + 1))
          opt_logfile_name = p + 1;
        return;
      default: break;
    }
  }
}

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// -M start,end,name: the frame range and the animation's output base path.
void frame_range(const char* value) {
  if (opt_view_name) {
    qz_printf(2, "-M ignored, -V is being processed.\n");
    return;
  }
  frame_range_given = true;
  // "%ld,%ld,%s" with the name measured first, so that it is copied only when it fits.
  int consumed = -1;
  int fields = std::sscanf(value, "%ld,%ld,%n", &opt_startframe, &opt_endframe, &consumed);
  const char* name = value;
  size_t length = 0;
  if (fields == 2 && consumed > 0) {
    name = value + consumed;
    while (is_blank(*name)) ++name;
    while (name[length] && !is_blank(name[length])) ++length;
    if (length > 0) fields = 3;
  }
  if (fields < 3) {
    qz_printf(2, "s %d\n", fields < 0 ? 0 : fields);
    qz_printf(2, "-M error: <%s>\n", value);
    ++error_count;
    return;
  }
  if (length >= size_t(OPT_BASENAME_SIZE)) {
    qz_printf(2, "-M error: base path is too long, maximum %d characters.\n",
              OPT_BASENAME_SIZE - 1);
    ++error_count;
  } else {
    std::memcpy(opt_basename, name, length);
    opt_basename[length] = '\0';
  }
  if (opt_endframe < opt_startframe) std::swap(opt_startframe, opt_endframe);
  if (opt_startframe < 1) error("-M error: startframe should be greater than 0.\n");
  if (opt_endframe > kMaxEndFrame) error("-M error: endframe should be less than 65535.\n");
  if (std::strlen(moviebasename(opt_basename)) > size_t(kMaxMovieBaseName)) {
    qz_printf(2, "-M error: basename is too long, maximum %d characters.\n", kMaxMovieBaseName);
    ++error_count;
  }
}

void image_scale(const char* value) {
  float scale;
  if (std::sscanf(value, "%f", &scale) == 1 && std::isfinite(scale) && !std::signbit(scale)) {
    opt_pscale = scale;
    return;
  }
  error("-S error: positive real number expected\n");
  opt_pscale = 1.0f;
}

void option_letter(int letter, char* value) {
  switch (letter) {
    case 'a': opt_aafactor = 2; break;
    case 'A': opt_aafactor = 3; break;
    case 'B': scanshade_auto_close = 1; break;
    case 'd': debug_letters(value); break;
    case 'E':
      eye_angle(OPT_STEREO_PAIR, value, "command line error, -E <positive vfloating point>\n");
      break;
    case 'e': stereo_merge(value); break;
    case 'F': opt_flags |= OPT_FILTER; break;
    case 'i':
      if (value[0] != '\0' && path_fits("The i-option argument", value) &&
          !names_a_read_file("The log file", value) && qz_printf_open_logfile(value)) {
        opt_printf_logfile = 1;
      }
      break;
    case 'j': opt_jitter = 1; break;
    case 'l':
      eye_angle(OPT_LEFT_EYE, value, "command line error, -l <positive vfloating point>\n");
      break;
    case 'M': frame_range(value); break;
    case 'o':
      opt_override = value;
      if (!set_default_file_specs(value)) {
        // A warning, not an error: the render goes on in the default type.
        const OutputSpec spec = output_spec();
        qz_printf(2, "Unknown output type <%s> for -o: writing %s, the default type.\n", value,
                  spec.key);
      }
      break;
    case 'P':
      opt_genglimfile = 1;
      mater_generating_pentone_file = 1;
      break;
    case 'r':
      eye_angle(OPT_RIGHT_EYE, value, "command line error, -r <positive vfloating point>\n");
      break;
    case 'S': image_scale(value); break;
    case 'V':
      if (frame_range_given) {
        qz_printf(2, "-V ignored, -M is being processed.\n");
      } else if (value[0] != '\0') {
        opt_view_name = value;
      }
      break;
    case 'v':
      if (value[0] != '\0' && path_fits("The v-option argument", value)) pwrf_setkxaname(value);
      break;
    case 'X': bound('X', OPT_XHI, false, value, &opt_xhi); break;
    case 'x': bound('x', OPT_XLO, true, value, &opt_xlo); break;
    case 'Y': bound('Y', OPT_YHI, false, value, &opt_yhi); break;
    case 'y': bound('y', OPT_YLO, true, value, &opt_ylo); break;
    case 'Z': opt_flags |= OPT_Z; break;
    case '?': error("command line error\n"); break;
    default:
      qz_printf(2, "command line error, unknown option '%c'\n", letter);
      ++error_count;
      break;
  }
}

// The words after the options, the dependency list and the -P adjustments.
void after_options(int argc, char** argv) {
  if (opt_logfile_name) opt_pscale = 0.01f;
  if (qz_optind < argc && path_fits("The input file name", argv[qz_optind])) {
    opt_infilename = argv[qz_optind];
  }
  if (qz_optind + 1 < argc && path_fits("The output file name", argv[qz_optind + 1])) {
    opt_outfilename = argv[qz_optind + 1];
  }
  if (opt_logfile_name && opt_infilename) {
    opt_logfile = qz_fopen(opt_logfile_name, "w");
    if (!opt_logfile) qz_printf(2, "failed to open %s for write.\n", opt_logfile_name);
    scanshade_auto_close = 1;
  }
  if (opt_genglimfile) {
    if (opt_aafactor != 1) {
      qz_printf(2, "Turning off anti-aliasing for glim-file generation.\n");
      opt_aafactor = 1;
    }
    if (opt_flags & OPT_FILTER) {
      qz_printf(2, "Turning off filtering for glim-file generation.\n");
      opt_flags &= ~OPT_FILTER;
    }
  }
  if (qz_optind >= argc) error("Input file must be specified\n");
}

}  // namespace

void print_usage(int errors) {
  static constexpr const char* kLines[][2] = {
      {"-a", "Antialias Lowres"},
      {"-A", "Antialias Highres"},
      {"-B", "Automatically dismiss statis window"},
      {"-i <logfile>", "Also write output to logfile"},
      {"-S <scale>", "Scale image"},
      {"-M <start,end,basename>", "Animation"},
      {"-F", "Filter images"},
      {"-V <view name>", "Compute view by name"},
      {"-v <filename>", "Use <filename> in place of .kxa file"},
      {"-E <angle>", "Compute stereo pair and merge"},
      {"-e <color|interlace|swap|noswap>", "Stereo merge options"},
      {"-P", "Generate pentone file"},
      {"-r <angle>", "Image for right eye"},
      {"-l <angle>", "Image for left eye"},
      {"-X <integer>", "Upper limit on image x dimension"},
      {"-x <integer>", "Lower limit on image x dimension"},
      {"-Y <integer>", "Upper limit on image y dimension"},
      {"-y <integer>", "Lower limit on image y dimension"},
  };
  // Descriptions start in column 27; a longer option word puts its description on the
  // next line.
  constexpr int kColumn = 26;
  qz_printf(3, " %d command line errors.\n", errors);
  qz_printf(3, "usage: scanshade [options] inputfilename outputfilename\n");
  for (const auto& line : kLines) {
    const int width = 1 + int(std::strlen(line[0]));
    if (width < kColumn) {
      qz_printf(3, " %s%*s%s\n", line[0], kColumn - width, "", line[1]);
    } else {
      qz_printf(3, " %s\n%*s%s\n", line[0], kColumn, "", line[1]);
    }
  }
}

int options_error_count() { return error_count; }

// ---- Hooks the libraries call ----------------------------------------------------------
// They live beside options so that every program linking the renderer's core has them.
// The design-file reader and the material search, which call them, come after the core
// on a program's link line: the core's link interface names this anchor as undefined, so
// that a linker reading each archive once takes this file in from the start.
extern "C" const int scanshade_hooks_anchor = 0;

// A render asks nothing: no search path is edited and every question is answered no.
int edit_search_path(const char* /*variable*/, const char* /*kind*/) { return 0; }

int yes_no_box(const char* /*line1*/, const char* /*path*/, const char* /*line2*/) { return 0; }

// Reference-file hooks of the design-file readers: a reference file's elements take
// their materials from that file's own pen table, current while the file is read.
// Elements of the file read before may still wait in the geometry FIFO: it is emptied
// before the table changes. A worker may still be drawing one; it carries the pen atom
// resolved when it was captured.
void tag_init(const char* path, PWRF_FILE* /*file*/, const uint16_t* /*attachment*/) {
  fifo_flush();
  pen_table_open(path);
}

void tag_clear() {
  fifo_flush();
  pen_table_pop();
}

int matherr(void* /*exception*/) { return 1; }

void renderer_prepare_for_exit() {}

int options(int argc, char** argv) {
  opt_reset();
  error_count = 0;
  frame_range_given = false;
  scanshade_auto_close = 0;
  mater_generating_pentone_file = 0;
  char** words = setopt(&argc, argv, scanshade_option_string);
  if (!words) {
    ++error_count;
    print_usage(error_count);
    return 1;
  }
  // First walks over the options find the design file and the view file, so that no
  // option writes into them.
  named_input = qz_first_operand(argc, words, scanshade_option_string);
  named_view = qz_option_value(argc, words, scanshade_option_string, 'v');
  int letter;
  while ((letter = qz_getopt(argc, words, scanshade_option_string)) != -1) {
    static char empty[] = "";
    option_letter(letter, qz_optarg ? qz_optarg : empty);
  }
  after_options(argc, words);
  if (error_count > 0) {
    print_usage(error_count);
    return 1;
  }
  return 0;
}
