// Display and image-utility requests of the menu program: the viewers' options and picked
// images, and the utilities' inputs and outputs, checked and turned into the lines of the
// response file and the argument vector the program is started from ("@" and the file's
// path as its argument), with the directory it starts in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qzx/request.h"

// Display modes (the display form's choice gadgets).
constexpr int DISPLAY_SHOWCASE = 12, DISPLAY_ANIMATION = 14, DISPLAY_COLLAGE = 15;
constexpr int DELAY_MIN = 1, DELAY_MAX = 60;
// A width, height or scale of the animation player that is not set.
constexpr int ANIMATION_UNSET = -1;

struct DisplayRequest {
  int mode = DISPLAY_SHOWCASE;
  std::string image_dir, sequence_dir, sequence_name;
  int delay = DELAY_MIN;
  bool centre = false, fit = false;  // showcase's "-c" and "-f"
  std::string collage_name;          // completed by make_output_name when entered
  bool full_load = true, optimise = false, show_loading = true, black = false, true_colour = false;
  int width = ANIMATION_UNSET, height = ANIMATION_UNSET;
  double scale = ANIMATION_UNSET;
};

// Utilities (the image-utility form's choice gadgets).
constexpr int UTILITY_PEN_CODED = 12, UTILITY_RETOUCHER = 13, UTILITY_CONVERTER = 14,
              UTILITY_COMBINER = 15, UTILITY_STRETCHER = 16, UTILITY_SURFACER = 120;
constexpr int OUTPUT_TYPE_ROWS = 9;
constexpr int STRETCH_DEFAULT_WIDTH = 1024, STRETCH_DEFAULT_HEIGHT = 768;
// Sequence input names its frames by the output's first characters.
constexpr size_t SEQUENCE_OUTPUT_BASE = 3;

struct UtilityRequest {
  int utility = UTILITY_CONVERTER;
  std::string pen_dir, pen_name, palette_dir, palette_name;
  std::string convert_dir, convert_name, convert_out_dir, convert_out_name;
  int output_type_row = 4;
  std::string fore_dir, fore_name, back_dir, back_name, merge_out_dir, merge_out_name;
  std::string stretch_dir, stretch_name, stretch_out_dir, stretch_out_name;
  int width = STRETCH_DEFAULT_WIDTH, height = STRETCH_DEFAULT_HEIGHT;
};

// What a display or utility start writes and runs.
struct ProgramStart {
  bool ok = false;
  std::string message;             // why not, for the message line
  std::string notice;              // shown before the start (the output name was cut)
  std::vector<std::string> lines;  // the response file's lines
  std::vector<std::string> argv;
  std::string directory;           // made current before the start
};

constexpr char DISP_NO_SEQUENCE[] = "Sequence file not found!";
constexpr char DISP_NO_IMAGE[] = "An image or sequence file must be selected!";
constexpr char UTIL_NO_OUTPUT[] = "An outfile must be specified!";
constexpr char UTIL_NO_IMAGE[] = "An image file must be selected!";
constexpr char UTIL_NO_FOREGROUND[] = "A foreground file must be selected!";
constexpr char UTIL_NO_BACKGROUND[] = "A background file must be selected!";
constexpr char UTIL_TRUNCATED[] = "Output file truncated to 3 characters!";

// "<dir>/<name>", the directory without trailing separators.
std::string joined_path(std::string_view dir, std::string_view name);

// The viewer's request for the picked image rows (in list order); `settings` gives the
// root and the overwrite question for a collage output.
ProgramStart build_display_request(const DisplayRequest& request, const std::vector<std::string>& rows,
                                   const RequestSettings& settings, const std::string& response_path);
ProgramStart build_utility_request(const UtilityRequest& request, const RequestSettings& settings,
                                   const std::string& response_path);

// The converter's output types in list order: the texts of the configuration form's rows
// ("BMP,UNCOMPRESSED" ...) and the settings they stand for ("bmp,uncompressed" ...).
extern const char* const OUTPUT_TYPE_SETTINGS[OUTPUT_TYPE_ROWS];
std::string output_type_row_text(int row);
// The row of a raster output setting (its text in capitals equals the row's), or 0.
int output_type_row_of_setting(std::string_view setting);
// The configuration's row of a setting, by parse_raster_output's type and compression.
int raster_output_row(std::string_view setting);
// A row's setting; "rgb,compressed" for a row outside the list.
std::string raster_output_of_row(int row);

// The printer port as the configuration shows it: a stored number above 4 gets "0x"; a
// second character 'X' becomes 'x' and every other character but 'x' is put in capitals.
std::string port_from_setting(std::string_view stored);
// A typed address: the same, with "0x" in front when its second character is not 'x'.
std::string port_from_entry(std::string_view typed);
// The row of the port number list a port setting "1" to "4" is (its leading number as
// atoi reads it, less one), or -1.
int port_number_row(std::string_view port);
// The row of the address list ("0x278", "0x378", "0x3BC") the port is, or -1.
int port_address_row(std::string_view port);
constexpr int PORT_NUMBERS = 4;
constexpr const char* PORT_ADDRESSES[] = {"0x278", "0x378", "0x3BC"};

// A numbered range row "NAME,FIRST,LAST" (0 < FIRST, LAST <= 99999, LAST > FIRST).
struct RangeRow {
  std::string name;
  int first = 0, last = 0;
};
bool parse_range_row(std::string_view row, RangeRow* range);
