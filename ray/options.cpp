// The ray tracer's command line: option letters into the option record, the design and
// output names after them, the dependency list of a dependency run, the usage text, and
// the completion marker. Messages are printed at level 2 and count one error unless said
// otherwise; the run is refused at the end so that one run reports all its errors.
#include "ray/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

#include "commline/commline.h"
#include "mater/mater.h"
#include "platform/paths.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/job.h"

RayOptions ray_opt;
const char* const ray_option_string =
    "AaBbc:Dd:E:e:Ff:g:h:i:l:M:mN:no:Pp:Q:q:Rr:S:t:T:V:v:w:X:x:Y:y:Z";

namespace {

constexpr double kMaxEyeAngle = 10.0;
constexpr long kMaxEndFrame = 65535;
constexpr int kMaxMovieBaseName = 9;
constexpr double kDependencyScale = 0.01;
const char* const kMarkerName = "IMDONE.RAY";
const char* const kMarkerText = "  \n";

// The design file named on the command line (the first word after the options), known
// before the options are acted on; null when there is none.
const char* named_input = nullptr;
// The view file -v names (null without one), known then as well.
const char* named_view = nullptr;

// True, with the error counted, when name is the design file under another spelling: the
// message log or the dependency list would be written into the drawing.
bool names_the_input(const char* what, const char* name) {
  if (!names_the_input_file(what, name, named_input)) return false;
  ++ray_opt.error_count;
  return true;
}

// The same for the message log, which is emptied as it opens: true, with the error
// counted, when name is a file the render reads that the command line makes known.
bool names_a_read_file(const char* what, const char* name) {
  if (!names_a_job_input(what, name, named_input, named_view)) return false;
  ++ray_opt.error_count;
  return true;
}

// The -N order checks: set by A, X, Y, Z, and by X, Y, Z.
bool rotation_a_or_axis = false;
bool rotation_axis = false;

void error(const char* message) {
  qz_printf(2, "%s", message);
  ++ray_opt.error_count;
}

void error_with(const char* format, const char* value) {
  qz_printf(2, format, value);
  ++ray_opt.error_count;
}

// A finite real at the start of value, as "%lf" reads it.
bool scan_real(const char* value, double* number) {
  char* end;
  const double d = std::strtod(value, &end);
  if (end == value || !std::isfinite(d)) return false;
  *number = d;
  return true;
}

// An integer of [low, high] at the start of value, as "%d" or "%ld" reads it; end is left
// after it.
bool scan_integer(const char* value, long low, long high, long* number,
                  const char** end = nullptr) {
  char* stop;
  errno = 0;
  const long n = std::strtol(value, &stop, 10);
  if (stop == value || errno == ERANGE || n < low || n > high) return false;
  *number = n;
  if (end) *end = stop;
  return true;
}

// -E, -l and -r: the angle is taken absolute, at most 10 degrees, and halved.
void eye_angle(int flag, const char* value, const char* message) {
  ray_opt.opt_flags |= flag;
  double angle;
  if (!scan_real(value, &angle)) {
    error(message);
    return;
  }
  angle = std::fabs(angle);
  if (angle > kMaxEyeAngle) angle = kMaxEyeAngle;
  ray_opt.opt_eye_width = angle * std::numbers::pi / 360.0;
}

// A non-negative real option; on a bad value the message, the default and a count.
void non_negative_real(const char* value, double low, double fallback, const char* format,
                       double* setting) {
  double number;
  if (scan_real(value, &number) && number >= low) {
    *setting = number;
    return;
  }
  error_with(format, value);
  *setting = fallback;
}

// A non-negative integer option; on a bad value the message, the default and a count.
void non_negative_integer(const char* value, int fallback, const char* format, int* setting,
                          bool keep_on_error = false) {
  long number;
  if (scan_integer(value, 0, INT_MAX, &number)) {
    *setting = int(number);
    return;
  }
  error_with(format, value);
  if (!keep_on_error) *setting = fallback;
}

void window_bound(char letter, const char* value, int* setting) {
  char format[96];
  std::snprintf(format, sizeof format,
                "The %c-option argument <%%s> is invalid.\nIt must be a positive integer.\n",
                letter);
  non_negative_integer(value, 0, format, setting);
}

void one_pixel(const char* value) {
  long x, y;
  const char* rest;
  if (!scan_integer(value, INT_MIN, INT_MAX, &x, &rest) || *rest != ',' ||
      !scan_integer(rest + 1, INT_MIN, INT_MAX, &y)) {
    error_with("error on -c argument <%s>\n", value);
    return;
  }
  ray_opt.opt_xlo = ray_opt.opt_xhi = int(x);
  ray_opt.opt_ylo = ray_opt.opt_yhi = int(y);
  ray_opt.opt_debug |= RAY_DEBUG_PIXEL;
}

void debug_letters(const char* value) {
  for (const char* p = value; *p; ++p) {
    if (*p == 'a') {
      ray_opt.opt_flags |= RAY_ANGLE_TRANSMIT;
    } else if (*p == 'b') {
      if (p[1] != '\0' && !names_the_input("The dependency list", p + 1))
        ray_opt.opt_dependency_path = p + 1;
      return;
    } else if (*p == 'l') {
      qz_fopen_local();
      ray_opt.auto_close = 1;
    } else if (*p >= 'a' && *p <= 'z') {
      ray_opt.opt_debug |= 1 << (*p - 'a');
    }
  }
}

void stereo_merge(const char* value) {
  int& mode = ray_opt.opt_strmrg_type;
  if (std::strcmp(value, "color") == 0) {
    mode = (mode | RAY_MERGE_COLOR) & ~RAY_MERGE_INTERLACE;
  } else if (std::strcmp(value, "interlace") == 0) {
    mode = (mode | RAY_MERGE_INTERLACE) & ~RAY_MERGE_COLOR;
  } else if (std::strcmp(value, "swap") == 0) {
    mode |= RAY_MERGE_SWAP;
  } else if (std::strcmp(value, "noswap") == 0) {
    mode &= ~RAY_MERGE_SWAP;
  } else {
    error_with("Unknown parameter <%s> for -e option\n Use only color, interlace, swap, or "
               "noswap.\n",
               value);
  }
}

void gamma(const char* value) {
  double number;
  if (scan_real(value, &number)) {
    ray_opt.opt_gamma = number;
  } else {
    qz_printf(3, "Error : Numerical gamma value must be supplied with -g.\n        For example "
                 "-g 3.2.  Default is 1.0\n");
    ++ray_opt.error_count;
  }
  qz_printf(3, "Note : output gamma correction is not yet implemented.\n");
}

void image_size(const char* value, const char* format, int* setting) {
  long number;
  if (scan_integer(value, 0, INT_MAX, &number)) {
    *setting = int(number);
    return;
  }
  error_with(format, value);
}

// -M start,end,basename; the base name ends at the first blank, as "%s" reads it.
void animation(const char* value) {
  if (ray_opt.opt_view_name) {
    qz_printf(2, "-M ignored, -V is being processed.\n");
    return;
  }
  long start, end;
  const char* rest;
  const char* name = nullptr;
  size_t length = 0;
  if (scan_integer(value, LONG_MIN, LONG_MAX, &start, &rest) && *rest == ',' &&
      scan_integer(rest + 1, LONG_MIN, LONG_MAX, &end, &rest) && *rest == ',') {
    name = rest + 1;
    while (*name == ' ' || (*name >= '\t' && *name <= '\r')) ++name;
    while (name[length] && name[length] != ' ' && !(name[length] >= '\t' && name[length] <= '\r'))
      ++length;
  }
  if (length == 0) {
    error_with("-M error: <%s>\n", value);
    return;
  }
  if (end < start) std::swap(start, end);
  ray_opt.opt_startframe = start;
  ray_opt.opt_endframe = end;
  ray_opt.opt_basename.assign(name, length);
  if (start < 1) error("-M error: startframe should be greater than 0.\n");
  if (end > kMaxEndFrame) error("-M error: endframe should be less than 65535.\n");
  if (length >= size_t(FILESPEC_SIZE)) {
    qz_printf(2, "-M error: base path is too long, maximum %d characters.\n", FILESPEC_SIZE - 1);
    ++ray_opt.error_count;
  } else if (std::strlen(moviebasename(ray_opt.opt_basename.c_str())) > size_t(kMaxMovieBaseName)) {
    qz_printf(2, "-M error: basename is to long, maximum %d characters.\n", kMaxMovieBaseName);
    ++ray_opt.error_count;
  }
}

void view_name(const char* value) {
  if (!ray_opt.opt_basename.empty()) {
    qz_printf(2, "-V ignored, -M is being processed.\n");
  } else if (value[0] != '\0') {
    ray_opt.opt_view_name = value;
  }
}

// -N name,angle: a rotation that nothing applies; only the order of the names is checked.
void rotation(const char* value) {
  ray_opt.opt_flags |= RAY_N_GIVEN;
  char name[64];
  double angle;
  if (std::sscanf(value, "%63[^ ,],%lf", name, &angle) != 2) {
    error("command line error, invalid syntax on -N options\n usage: -N "
          "<angle_name>,<rotation_angle>\n    <angle_name> may be X Y Z A or B\n    "
          "<rotation_angle> is a floating point angle in degrees\n");
    return;
  }
  switch (name[0]) {
    case 'B': case 'b':
      if (rotation_a_or_axis) {
        qz_printf(1, "You must use -NB switch before -NA,-NX,-NY,or -NZ\n");
        std::exit(1);
      }
      break;
    case 'A': case 'a':
      if (rotation_axis) qz_printf(2, "You must use -NA switch before -NX,-NY,or -NZ\n");
      rotation_a_or_axis = true;
      break;
    case 'X': case 'x': case 'Y': case 'y': case 'Z': case 'z':
      rotation_a_or_axis = true;
      rotation_axis = true;
      break;
    default: break;  // any other name is accepted and, like the others, applied to nothing
  }
}

void search_path(const char* value) {
  switch (value[0]) {
    case 'b': ray_opt.opt_bump_search_path = value + 1; break;
    case 'p': ray_opt.opt_pal_search_path = value + 1; break;
    case 'r': ray_opt.opt_ras_search_path = value + 1; break;
    default: qz_printf(2, "Unrecognized command-line option -p%s\n", value); break;
  }
}

void output_type(const char* value) {
  ray_opt.opt_outtype = value;
  if (!set_default_file_specs(value)) {
    // The render goes on in the default type.
    qz_printf(2, "Unknown output type <%s> for -o: writing %s, the default type.\n", value,
              output_spec().key);
  }
}

void set_antialias(int threshold) {
  ray_opt.opt_flags |= RAY_ANTIALIAS;
  for (int& t : ray_opt.opt_aa_threshold) t = threshold;
}

void option_letter(int letter, const char* value) {
  RayOptions& o = ray_opt;
  switch (letter) {
    case 'A': set_antialias(RAY_AA_HIGHRES); break;
    case 'a': set_antialias(RAY_AA_LOWRES); break;
    case 'B': o.auto_close = 1; break;
    case 'b': o.opt_flags |= RAY_B_GIVEN; break;
    case 'c': one_pixel(value); break;
    case 'D': o.opt_debug = ~0; break;
    case 'd': debug_letters(value); break;
    case 'E':
      eye_angle(RAY_STEREO_PAIR, value, "command line error, -E <positive floating point>\n");
      break;
    case 'e': stereo_merge(value); break;
    case 'F': o.opt_flags |= RAY_FILTER; break;
    case 'f':
      non_negative_real(value, 0.0, 0.0,
                        "The f-option argument <%s> is invalid.\nIt must be a positive "
                        "floating point.\n",
                        &o.opt_flash_power);
      break;
    case 'g': gamma(value); break;
    case 'h':
      image_size(value,
                 "The -h option must specify the height of the output image\nas a positive "
                 "integer.  -h %s was specified.\n",
                 &o.opt_height);
      break;
    case 'i':
      if (value[0] != '\0' && !names_a_read_file("The log file", value) &&
          qz_printf_open_logfile(value))
        o.opt_printf_logfile = 1;
      break;
    case 'l':
      eye_angle(RAY_LEFT_EYE, value, "command line error, -l <positive floating point>\n");
      break;
    case 'M': animation(value); break;
    case 'm': o.opt_mdl = 1; break;
    case 'N': rotation(value); break;
    case 'n': o.opt_flags |= RAY_NO_SUN; break;
    case 'o': output_type(value); break;
    case 'P':
      o.opt_pen_image = 1;
      mater_generating_pentone_file = 1;
      break;
    case 'p': search_path(value); break;
    case 'Q':
      non_negative_integer(value, 2147483647,
                           "The Q-option argument <%s> is invalid.\nIt must be a positive "
                           "integer.\n",
                           &o.opt_max_object);
      break;
    case 'q':
      non_negative_integer(value, 0,
                           "The q-option argument <%s> is invalid.\nIt must be a positive "
                           "integer.\n",
                           &o.opt_min_object);
      break;
    case 'R':
      o.opt_flags = (o.opt_flags & ~RAY_ANTIALIAS) | RAY_R_GIVEN;
      break;
    case 'r':
      eye_angle(RAY_RIGHT_EYE, value, "command line error, -r <positive floating point>\n");
      break;
    case 'S':
      non_negative_real(value, 0.0, 1.0,
                        "The S-option argument <%s> is invalid.\nIt must be a positive "
                        "floating point.\n",
                        &o.opt_pscale);
      break;
    case 'T':
      non_negative_real(value, 1.0, 1.0,
                        "The T-option argument <%s> is invalid.\nIt must be a floating point > "
                        "1.0.\n",
                        &o.opt_threads_factor);
      break;
    case 't':
      for (const char* p = value; *p; ++p) {
        if (*p == 'b') o.opt_thread_binning = 0;
        if (*p == 't') o.opt_thread_tracing = 0;
      }
      break;
    case 'V': view_name(value); break;
    case 'v':
      if (value[0] != '\0') pwrf_setkxaname(value);
      break;
    case 'w':
      image_size(value,
                 "The -w option must specify the width of the output image\nas a positive "
                 "integer.  -w %s was specified.\n",
                 &o.opt_width);
      break;
    case 'X': window_bound('X', value, &o.opt_xhi); break;
    case 'x': window_bound('x', value, &o.opt_xlo); break;
    case 'Y': window_bound('Y', value, &o.opt_yhi); break;
    case 'y': window_bound('y', value, &o.opt_ylo); break;
    case 'Z': o.opt_done_marker = 1; break;
    default: ++o.error_count; break;
  }
}

void end_of_options(int argc, char** words) {
  RayOptions& o = ray_opt;
  const bool dependency_list = !o.opt_dependency_path.empty();
  if (dependency_list) o.opt_pscale = kDependencyScale;
  if (o.opt_pen_image) o.opt_thread_binning = o.opt_thread_tracing = 0;
  if (!o.opt_infilename && qz_optind < argc) o.opt_infilename = words[qz_optind++];
  if (qz_optind < argc) o.opt_outfilename = words[qz_optind];
  if (dependency_list && o.opt_infilename) {
    o.opt_dependency_file = qz_fopen(o.opt_dependency_path.c_str(), "w");
    if (!o.opt_dependency_file)
      qz_printf(2, "failed to open %s for write.\n", o.opt_dependency_path.c_str());
    else  // the render moves into the drawing's folder: the list is checked at its end
      o.opt_dependency_path = plat_full_path(qz_fopen_path(o.opt_dependency_path.c_str()));
    o.auto_close = 1;
  }
  if (!o.opt_infilename) error("Input file must be specified\n");
}

void print_usage(int errors) {
  static constexpr const char* kLines[][2] = {
      {"-T <threads-per-proc>", "Number of threads per processor (NT Only)"},
      {"-a", "Antialias Lowres"},
      {"-A", "Antialias Highres"},
      {"-B", "Automatically dismiss statis window"},
      {"-g <gamma-factor>", "Gamma correction factor for output image."},
      {"-S <scale>", "Scale image"},
      {"-M <start,end,basename>", "Animation"},
      {"-F", "Filter image"},
      {"-V <view name>", "Compute view by name"},
      {nullptr, nullptr},
      {"-E <angle>", "Compute stereo pair and merge"},
      {"-e <color|interlace|swap|noswap>", "Stereo merge options"},
      {"-P", "Generate pentone file (disables threading)"},
      {"-r <angle>", "Image for right eye"},
      {"-l <angle>", "Image for left eye"},
      {"-w <integer>", "Width (pixels) of image (before scaling)"},
      {"-h <integer>", "Height (pixels) of image (before scaling)"},
      {"-v <filename>", "Use <filename> in place of .kxa file"},
      {nullptr, nullptr},
      {"-X <integer>", "Upper limit on image x dimension"},
      {"-x <integer>", "Lower limit on image x dimension"},
      {"-Y <integer>", "Upper limit on image y dimension"},
      {"-y <integer>", "Lower limit on image y dimension"},
      {"-b", "Disable background border on partial image"},
      {"-n", "Disable sun"},
      {"-f <power>", "place flash at eyepoint"},
  };
  // Three texts; descriptions start in column 27, a longer option word puts its
  // description on the next line.
  constexpr int kColumn = 26;
  std::string text = " " + std::to_string(errors) +
                     " command line errors.\nusage: ray [options] inputfilename outputfilename\n";
  for (const auto& line : kLines) {
    if (!line[0]) {
      qz_printf(3, "%s", text.c_str());
      text.clear();
      continue;
    }
    const int width = 1 + int(std::strlen(line[0]));
    text += " ";
    text += line[0];
    if (width < kColumn) {
      text += std::string(size_t(kColumn - width), ' ');
    } else {
      text += "\n" + std::string(size_t(kColumn), ' ');
    }
    text += line[1];
    text += "\n";
  }
  qz_printf(3, "%s", text.c_str());
}

}  // namespace

int parse_ray_command_line(int argc, char** argv) {
  ray_opt = RayOptions();
  rotation_a_or_axis = rotation_axis = false;
  mater_generating_pentone_file = 0;
  char** words = setopt(&argc, argv, ray_option_string);
  if (!words) {
    ++ray_opt.error_count;
    print_usage(ray_opt.error_count);
    return 1;
  }
  // First walks over the options find the design file and the view file, so that no
  // option writes into them.
  named_input = qz_first_operand(argc, words, ray_option_string);
  named_view = qz_option_value(argc, words, ray_option_string, 'v');
  int letter;
  while ((letter = qz_getopt(argc, words, ray_option_string)) != -1)
    option_letter(letter, qz_optarg ? qz_optarg : "");
  end_of_options(argc, words);
  if (ray_opt.error_count != 0) {
    print_usage(ray_opt.error_count);
    return 1;
  }
  return 0;
}

std::string done_marker_path() { return plat_temp_dir() + "/" + kMarkerName; }

void write_done_marker() {
  if (!ray_opt.opt_done_marker) return;
  const std::string path = done_marker_path();
  FILE* marker = qz_fopen(path.c_str(), "w");
  bool written = marker && std::fputs(kMarkerText, marker) >= 0;
  if (marker && std::fclose(marker) != 0) written = false;
  if (!written) qz_printf(2, "Could not write the completion marker %s.\n", path.c_str());
}

// ---- Hooks the libraries call ----------------------------------------------------------
// They live beside the options so that everything linking ray's core has them.

// Messages go only to the log and the dialog, no search path is edited and every
// question is answered no.
int qz_printf_ui(int /*level*/, const char* /*text*/) { return 0; }

int edit_search_path(const char* /*variable*/, const char* /*kind*/) { return 0; }

int yes_no_box(const char* /*line1*/, const char* /*path*/, const char* /*line2*/) { return 0; }
