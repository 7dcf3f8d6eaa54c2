// Display and image-utility requests: the checks in the order the forms report them, the
// response file's lines and the program each request starts.
#include "qzx/viewers.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "imgcommon/filetype.h"
#include "platform/paths.h"
#include "qzx/names.h"
#include "qzx/setup.h"

namespace {

// Turns form choices into a ProgramStart: the command to run, the text lines for its response file
// and the directory to start in. The two builders check names, blanks and overwriting first and
// leave through refused_start at the first failure, so a half-filled result never gets out.
// Neither writes the response file; its path is only put into argv, and the lines are returned for
// the caller. The rest converts between stored settings and list rows for output types and printer
// ports, and reads numbered range rows.
constexpr int kPortNumberMax = 4;
constexpr int kRangeFirstMin = 1, kRangeLastMax = 99999;

// A whole number as "%d" takes it (blanks before it, a sign) from `*at`, which then points
// past it; false when there is none or it does not fit an int.
bool take_int(const char** at, int* value) {
  // strtol sets errno only on overflow and never clears it, so an old ERANGE would otherwise
  // reject a good number.
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(*at, &end, 10);
  // On failure neither `*at` nor `*value` is changed. The INT limits matter where long is wider
  // than int, since strtol then accepts such values without ERANGE.
  if (end == *at || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = int(v);
  *at = end;
  return true;
}

// Starts from a fresh ProgramStart, so ok stays false and lines already collected by the caller
// are dropped.
ProgramStart refused_start(std::string message) {
  ProgramStart s;
  s.message = std::move(message);
  return s;
}

// The question is put last, so it is asked only when warnings are on and the file exists. With no
// confirm_overwrite set, an existing file counts as refused.
bool overwrite_refused(const std::string& path, const RequestSettings& settings) {
  return settings.warn_overwrite && plat_path_exists(plat_existing_path(path)) &&
         !(settings.confirm_overwrite && settings.confirm_overwrite(path));
}

// The first path the viewers or utilities would read as two words, or null.
const std::string* blank_path(std::initializer_list<const std::string*> paths) {
  // The result points at one of the caller's own strings, so those must outlive its use.
  for (const std::string* p : paths)
    if (holds_blank(*p)) return p;
  return nullptr;
}

std::string start_program_path(const RequestSettings& s, const char* name) { return s.root + "/bin/" + name; }

// Text beyond 63 characters is cut by snprintf rather than overrunning the buffer.
std::string printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A comma marks a range row such as "NAME,1,20", which is decided without looking at the disk.
// Otherwise the file must classify successfully and carry the sequence bit; one that fails to
// classify counts as a single image.
bool is_sequence_input(const std::string& path, const std::string& name) {
  if (name.find(',') != std::string::npos) return true;
  uint32_t mask = 0;
  return classify_file(path, &mask) == 0 && (mask & file_type_mask(FILETYPE_SEQUENCE));
}

}  // namespace

std::string joined_path(std::string_view dir, std::string_view name) {
  return without_trailing_separators(dir) + "/" + std::string(name);
}

ProgramStart build_display_request(const DisplayRequest& r, const std::vector<std::string>& rows,
                                   const RequestSettings& settings, const std::string& response_path) {
  const std::string sequence = joined_path(r.sequence_dir, r.sequence_name);
  // Checked before the mode is looked at, so a missing sequence is reported ahead of all other
  // errors.
  if (!r.sequence_name.empty() && !plat_path_exists(plat_existing_path(sequence)))
    return refused_start(DISP_NO_SEQUENCE);
  ProgramStart s;
  const char* program = r.mode == DISPLAY_ANIMATION ? "animplay" : "showcase";
  if (r.mode == DISPLAY_SHOWCASE) {
    s.lines.push_back("-d " + std::to_string(r.delay));
    if (r.centre) s.lines.push_back("-c");
    if (r.fit) s.lines.push_back("-f");
  } else if (r.mode == DISPLAY_ANIMATION) {
    // This switch is inverted: "-f" is sent when full loading is off, while the others are sent
    // when their option is on. A default animation request therefore yields just "-d" before its
    // images.
    if (!r.full_load) s.lines.push_back("-f");
    if (r.optimise) s.lines.push_back("-o");
    if (r.show_loading) s.lines.push_back("-d");
    if (r.black) s.lines.push_back("-b");
    if (r.true_colour) s.lines.push_back("-c");
    // A set scale wins, and width and height are then not sent at all. A scale of 0.5 becomes "-s
    // 0.500000".
    if (r.scale == ANIMATION_UNSET) {
      if (r.height != ANIMATION_UNSET) s.lines.push_back("-h " + std::to_string(r.height));
      if (r.width != ANIMATION_UNSET) s.lines.push_back("-w " + std::to_string(r.width));
    } else {
      s.lines.push_back(printed("-s %lf", r.scale));
    }
  } else {
    s.lines.push_back("-C");
    if (!r.collage_name.empty()) {
      const std::string output = joined_path(r.image_dir, r.collage_name);
      if (holds_blank(output)) return refused_start(REQ_BLANK_PATH + output);
      // The overwrite question comes before the image checks below, so a confirmed collage can
      // still be refused for lack of an image.
      if (overwrite_refused(output, settings)) return refused_start(REQ_NOT_CONFIRMED);
      s.lines.push_back("-o " + output);
    }
  }
  // A named sequence takes precedence, and picked rows are then ignored.
  if (!r.sequence_name.empty()) {
    if (holds_blank(sequence)) return refused_start(REQ_BLANK_PATH + sequence);
    s.lines.push_back(sequence);
  } else {
    if (rows.empty()) return refused_start(DISP_NO_IMAGE);
    for (const std::string& row : rows) {
      const std::string image = joined_path(r.image_dir, row);
      if (holds_blank(image)) return refused_start(REQ_BLANK_PATH + image);
      s.lines.push_back(image);
    }
  }
  s.argv = {start_program_path(settings, program)};
  // Collage mode is given twice, here as an argument ahead of the "@" path and as the first
  // response line.
  if (r.mode == DISPLAY_COLLAGE) s.argv.push_back("-C");
  s.argv.push_back("@" + response_path);
  s.directory = r.image_dir;
  s.ok = true;
  return s;
}

ProgramStart build_utility_request(const UtilityRequest& r, const RequestSettings& settings,
                                   const std::string& response_path) {
  ProgramStart s;
  // Used only by branches that fill s.lines; the others set argv without an "@" argument.
  auto with_response = [&](const char* program) {
    s.argv = {start_program_path(settings, program), "@" + response_path};
  };
  // The output checks the three file utilities share, in the order they are reported.
  // Nothing when they pass, else the message (empty after a refused overwrite).
  auto output_checks = [&](const std::string& dir, const std::string& name) -> std::optional<std::string> {
    if (name.empty()) return std::string(UTIL_NO_OUTPUT);
    const std::string path = joined_path(dir, name);
    if (holds_blank(path)) return REQ_BLANK_PATH + path;
    if (overwrite_refused(path, settings)) return std::string(REQ_NOT_CONFIRMED);
    return std::nullopt;
  };
  // Sequence or range input names its output frames by the output's first characters.
  auto cut_for_sequences = [&](bool sequence_input, const std::string& dir, std::string name) {
    // The cut counts plain characters, extension included: "out.tga" becomes "out" and sets the
    // notice, while "out" passes unchanged without one.
    if (sequence_input && name.size() > SEQUENCE_OUTPUT_BASE) {
      s.notice = UTIL_TRUNCATED;
      name.resize(SEQUENCE_OUTPUT_BASE);
    }
    return joined_path(dir, name);
  };
  std::string output;
  std::optional<std::string> error;
  switch (r.utility) {
    case UTILITY_PEN_CODED: {
      const std::string image = joined_path(r.pen_dir, r.pen_name);
      const std::string palette = joined_path(r.palette_dir, r.palette_name);
      // A name not chosen is checked as itself instead of as a joined path, so a blank in the
      // directory of an unused input does not refuse the request.
      if (const std::string* p = blank_path({r.pen_name.empty() ? &r.pen_name : &image,
                                             r.palette_name.empty() ? &r.palette_name : &palette}))
        return refused_start(REQ_BLANK_PATH + *p);
      // With neither file chosen the program starts bare, without a response file argument.
      if (r.pen_name.empty() && r.palette_name.empty()) {
        s.argv = {start_program_path(settings, "pentone")};
      } else {
        with_response("pentone");
        if (!r.pen_name.empty()) s.lines.push_back(" -f " + image);
        if (!r.palette_name.empty()) s.lines.push_back(" -p " + palette);
      }
      s.directory = r.pen_dir;
      break;
    }
    case UTILITY_CONVERTER: {
      // The test is whether the optional holds a message, not whether that message has text, so a
      // refused overwrite stops here too. Output errors are thus reported before input errors.
      if ((error = output_checks(r.convert_out_dir, r.convert_out_name))) return refused_start(*error);
      if (r.convert_name.empty()) return refused_start(UTIL_NO_IMAGE);
      const std::string input = joined_path(r.convert_dir, r.convert_name);
      if (holds_blank(input)) return refused_start(REQ_BLANK_PATH + input);
      output = cut_for_sequences(is_sequence_input(input, r.convert_name), r.convert_out_dir, r.convert_out_name);
      with_response("tiletool");
      // A row outside the list falls back to row 4, "rgb,compressed", as raster_output_of_row
      // does. The options line comes first, then input, then output.
      s.lines = {std::string("-O ") + OUTPUT_TYPE_SETTINGS[r.output_type_row >= 0 && r.output_type_row < OUTPUT_TYPE_ROWS
                                                               ? r.output_type_row : 4],
                 input, output};
      s.directory = r.convert_dir;
      break;
    }
    case UTILITY_COMBINER: {
      if ((error = output_checks(r.merge_out_dir, r.merge_out_name))) return refused_start(*error);
      if (r.fore_name.empty()) return refused_start(UTIL_NO_FOREGROUND);
      if (r.back_name.empty()) return refused_start(UTIL_NO_BACKGROUND);
      const std::string fore = joined_path(r.fore_dir, r.fore_name), back = joined_path(r.back_dir, r.back_name);
      if (const std::string* p = blank_path({&fore, &back})) return refused_start(REQ_BLANK_PATH + *p);
      // One sequence among the two inputs is enough to shorten the output name.
      output = cut_for_sequences(is_sequence_input(fore, r.fore_name) || is_sequence_input(back, r.back_name),
                                 r.merge_out_dir, r.merge_out_name);
      with_response("combiner");
      // The lines are positional, with no option letters: foreground, background, output.
      s.lines = {fore, back, output};
      s.directory = r.fore_dir;
      break;
    }
    case UTILITY_STRETCHER: {
      if ((error = output_checks(r.stretch_out_dir, r.stretch_out_name))) return refused_start(*error);
      if (r.stretch_name.empty()) return refused_start(UTIL_NO_IMAGE);
      const std::string input = joined_path(r.stretch_dir, r.stretch_name);
      if (holds_blank(input)) return refused_start(REQ_BLANK_PATH + input);
      output = cut_for_sequences(is_sequence_input(input, r.stretch_name), r.stretch_out_dir, r.stretch_out_name);
      with_response("tiletool");
      // Shares its program with the converter; the size options here take the place of "-O".
      s.lines = {"-x " + std::to_string(r.width), "-y " + std::to_string(r.height), input, output};
      s.directory = r.stretch_dir;
      break;
    }
    case UTILITY_RETOUCHER:
    // Both start without arguments or response lines, in the root directory rather than an image
    // directory.
    case UTILITY_SURFACER:
      s.argv = {start_program_path(settings, r.utility == UTILITY_RETOUCHER ? "retoucher" : "surfacer")};
      s.directory = settings.root;
      break;
    default:
      return refused_start("");
  }
  s.ok = true;
  return s;
}

// The order is relied on elsewhere: raster_output_row returns these positions as literals, and row
// 4 is the default and fallback. Reordering the list means changing those too.
const char* const OUTPUT_TYPE_SETTINGS[OUTPUT_TYPE_ROWS] = {
    "bmp,uncompressed", "pcx,uncompressed", "pcx,compressed", "rgb,uncompressed", "rgb,compressed",
    "tga,uncompressed", "tga,compressed",   "tiff,uncompressed", "tiff,compressed",
};

std::string output_type_row_text(int row) { return upper_case(raster_output_of_row(row)); }

// Both sides are put in capitals, so letter case does not matter, but type and compression must
// match in full. No match gives row 0, "bmp,uncompressed", unlike the row 4 fallback for a bad row
// number.
int output_type_row_of_setting(std::string_view setting) {
  const std::string capitals = upper_case(setting);
  for (int row = 0; row < OUTPUT_TYPE_ROWS; ++row)
    if (output_type_row_text(row) == capitals) return row;
  return 0;
}

int raster_output_row(std::string_view setting) {
  const RasterOutput o = parse_raster_output(setting);
  // Anything not explicitly uncompressed counts as compressed. BMP has one row and ignores this,
  // and types without a case of their own land on the rgb rows.
  const bool compressed = o.compression != SETUP_UNCOMPRESSED;
  switch (o.type) {
    case SETUP_TYPE_BMP: return 0;
    case SETUP_TYPE_PCX: return compressed ? 2 : 1;
    case SETUP_TYPE_TGA: return compressed ? 6 : 5;
    case SETUP_TYPE_TIFF: return compressed ? 8 : 7;
    default: return compressed ? 4 : 3;
  }
}

std::string raster_output_of_row(int row) {
  return row >= 0 && row < OUTPUT_TYPE_ROWS ? OUTPUT_TYPE_SETTINGS[row] : "rgb,compressed";
}

namespace {

// Makes the spelling that port_address_row compares with: "0X3bc" becomes "0x3BC".
std::string port_case(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (i == 1 && out[i] == 'X') out[i] = 'x';
    else if (out[i] != 'x' && out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string port_from_setting(std::string_view stored) {
  // Examples: "378" reads as 378 and becomes "0x378"; "3" stays "3"; "0x378" reads as 0, because
  // base 10 stops at the 'x', and so gets no second prefix.
  const std::string text(stored);
  // The leading number as atoi would take it, but without wrapping one past an int.
  const std::string shown = std::strtol(text.c_str(), nullptr, 10) > kPortNumberMax ? "0x" + text : text;
  return port_case(shown);
}

std::string port_from_entry(std::string_view typed) {
  // The case is settled first so that a typed "0X378" is recognised as prefixed. The size test
  // guards the look at the second character, and a lone "3" becomes "0x3".
  std::string shown = port_case(typed);
  if (shown.size() < 2 || shown[1] != 'x') shown = "0x" + shown;
  return shown;
}

int port_number_row(std::string_view port) {
  // The copy supplies the terminating null strtol needs, which a string_view does not promise. "2"
  // gives row 1, and "0x378" reads as 0 and gives -1.
  const std::string text(port);
  const long number = std::strtol(text.c_str(), nullptr, 10);
  return number >= 1 && number <= kPortNumberMax ? int(number - 1) : -1;
}

// The comparison is exact, so the port must already be in port_case's spelling: "0x3BC" gives 2,
// "0x3bc" gives -1.
int port_address_row(std::string_view port) {
  for (int row = 0; row < int(std::size(PORT_ADDRESSES)); ++row)
    if (port == PORT_ADDRESSES[row]) return row;
  return -1;
}

bool parse_range_row(std::string_view row, RangeRow* range) {
  const size_t first_comma = row.find(',');
  if (first_comma == std::string_view::npos || row.find(',', first_comma + 1) == std::string_view::npos) return false;
  const std::string numbers(row.substr(first_comma + 1));
  int first = 0, last = 0;
  const char* at = numbers.c_str();
  // The comma operator steps over the separator before the second number is read. Text after that
  // number is not examined.
  if (!take_int(&at, &first) || *at != ',' || (++at, !take_int(&at, &last))) return false;
  // Two limits are enough, because last > first bounds the other ends. "NAME,1,20" passes and
  // "NAME,5,5" fails. `*range` is written only after this point, so a rejected row leaves it as it
  // was.
  if (first < kRangeFirstMin || last > kRangeLastMax || last <= first) return false;
  range->name = std::string(row.substr(0, first_comma));
  range->first = first;
  range->last = last;
  return true;
}
