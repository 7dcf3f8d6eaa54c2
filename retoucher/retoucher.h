// retoucher, the raster image editor: the program-wide state (display flags, the window
// and band records, the screen layout, the message strip's buffers), the start-up and the
// one prompt-and-wait routine every command talks to the user through, and the small
// prompt helpers built on it. The command table is commands.h's; windows.cpp the records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "retoucher/colourmap.h"
#include "retoucher/display.h"

// ---- display_mode flags ----------------------------------------------------------------
constexpr uint32_t DM_IFB = 0x0001, DM_COLOR = 0x0002, DM_MIXED_VLT = 0x0004,
                   DM_SPLIT_SCR = 0x0008, DM_SPLIT_DECOUPLED = 0x0010,
                   DM_DEFINING_SLICE = 0x0020, DM_TC = 0x0040, DM_STATIC_VLT = 0x0080,
                   DM_RED_BAND_ON = 0x0100, DM_GRN_BAND_ON = 0x0200, DM_BLU_BAND_ON = 0x0400,
                   DM_GAMMA_DEF = 0x0800, DM_REFETCHING_BAND = 0x2000,
                   DM_NEW_SESSION = 0x8000;
constexpr uint32_t DM_START = DM_COLOR | DM_SPLIT_DECOUPLED | DM_STATIC_VLT | DM_RED_BAND_ON |
                              DM_GRN_BAND_ON | DM_BLU_BAND_ON;  // 0x792

// ---- window records ---------------------------------------------------------------------
constexpr int RT_WINDOWS = 40;
constexpr int RT_BANDS = 32;
constexpr uint64_t RT_BAND_LIMIT = uint64_t(1) << 30;  // 1 GiB
constexpr uint16_t WIN_DISPLAYED = 0x01, WIN_COLLAPSED = 0x02, WIN_PICTURE = 0x04,
                   WIN_HISTOGRAM = 0x08, WIN_SPLOTS = 0x10, WIN_OVERVIEW = 0x20,
                   WIN_CUT_BUFFER = 0x40, WIN_BACKDROP = 0x80;
constexpr uint16_t WIN_PICTURE_FLAGS = WIN_DISPLAYED | WIN_PICTURE;           // 0x05
constexpr uint16_t WIN_OVERVIEW_FLAGS = WIN_PICTURE_FLAGS | WIN_OVERVIEW;     // 0x25
constexpr uint16_t WIN_HISTOGRAM_FLAGS = WIN_DISPLAYED | WIN_HISTOGRAM;       // 0x09
constexpr uint16_t WIN_SCREEN_FLAGS = WIN_DISPLAYED | WIN_BACKDROP;           // 0x81
// The whole image as an active image area.
constexpr int32_t RT_AREA_ALL = 0x7FFFFFE1;

struct RtWindow {
  uint16_t flags = 0;
  std::string name;  // the title without "ACTIVE "
  int32_t origin_x = 0, origin_y = 0;
  int32_t size_x = 0, size_y = 0;
  int32_t offset_x = 0, offset_y = 0;
  double zoom = 1.0;
  int16_t bands[3] = {-1, -1, -1};
  int16_t slice_band = -1;
  int16_t partner = -1;
  int32_t area[4] = {0, 0, 0, 0};
  uint16_t source_kind[3] = {0, 0, 0};
  uint16_t modified = 0;
  int32_t colour_mode = 0;
};
// A picture window: PICTURE without OVERVIEW.
inline bool is_picture_window(const RtWindow& w) {
  return (w.flags & (WIN_PICTURE | WIN_OVERVIEW)) == WIN_PICTURE;
}

// ---- band records -----------------------------------------------------------------------
// Format codes (bits 0-5 of the file format), and the undo-copy-current mark.
constexpr uint32_t FMT_NONE = 0, FMT_RGB = 1, FMT_RAW = 2, FMT_COT = 3, FMT_COT_INDEX = 4,
                   FMT_BIN = 5, FMT_TILED = 0x20, FMT_TILED_BIN = 37, FMT_CODE_MASK = 0x3F,
                   FMT_UNDO_CURRENT = 0x40;
// Orientation bits: first pixel at the right, first line at the bottom, row major.
constexpr uint8_t ORIENT_RIGHT = 0x1, ORIENT_BOTTOM = 0x2, ORIENT_ROW_MAJOR = 0x4;
constexpr uint8_t ORIENT_NEW_BAND = ORIENT_ROW_MAJOR;  // 4: UL row major
constexpr int RT_LEVELS = 256;
constexpr size_t RT_BAND_NAME_MAX = 20;

struct RtBand {
  // Size of the pixel buffer; 0 = the record is free, 1 a tiled band.
  uint64_t bytes = 0;
  int32_t size_x = 0, size_y = 0;
  uint32_t format = 0;
  uint8_t orientation = ORIENT_NEW_BAND;
  int16_t increment = 0;
  int32_t file_area[4] = {0, 0, 0, 0};
  // The read stopped at a line it could not read: the rows from there on are 0, not the
  // file's, so the band is not the whole of its file.
  bool incomplete = false;
  double matrix[16] = {};
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> undo;
  std::array<int32_t, RT_LEVELS> mapped_histogram{};
  std::array<int32_t, RT_LEVELS> histogram{};
  std::array<int16_t, RT_LEVELS> band_map{};
  std::array<int16_t, RT_LEVELS> slice_table{};
  std::string band_name;  // last path component, at most 20 characters
  std::string file_name;  // the whole path read (never cut)
  int32_t image_id = 0;
  int32_t undo_tile = 0;
};

// ---- screen layout ----------------------------------------------------------------------
struct RtLayout {
  int overview_w = 0, overview_h = 0;
  int image_w = 0, image_h = 0;  // largest image window
  int right_half_x = 0;
  int half_w = 0;
  int hist_top = 0, hist_mono_bottom = 0, hist_colour_bottom = 0;
  int hist_plot = 0, hist_first_zone = 0;
  int source_hist_step = 0;
  int split_hist_x = 0;
  int panel_x_narrow = 0, panel_x_wide = 0;
  int lower_panel_y = 0;
  int reserved_x0 = 0, reserved_x1 = 0, reserved_y0 = 0, reserved_y1 = 0;
};

// Window options of the first image: open its histogram window, its overview window.
constexpr unsigned WINOPT_HISTOGRAM = 0x1, WINOPT_OVERVIEW = 0x2;

// ---- input kinds of wait_for_input --------------------------------------------------------
constexpr int IN_RESET = 1, IN_DATA = 2, IN_PRESS = 4, IN_RELEASE = 8, IN_KEYIN = 16,
              IN_QUIT = 32;
constexpr unsigned WAIT_KEYIN = 0x1, WAIT_ONE_PASS = 0x2, WAIT_TRACK_POSITION = 0x100,
                   WAIT_TRACK_PIXELS = 0x200;
// The longest path the system opens. The keyin line, which takes file names, holds one
// character more (and its terminator), so that a line cut to fit is always one too long,
// which wait_for_input refuses; the image forms' name fields do the same. The keyboard
// buffer of the panels keeps its 80.
constexpr size_t RT_LONGEST_PATH = 4095;
constexpr size_t RT_KEYIN_SIZE = RT_LONGEST_PATH + 2;
constexpr size_t RT_KEYBOARD_SIZE = 80;
// Message strip fields.
constexpr int MSG_COMMAND = 1, MSG_STATUS = 2, MSG_PROMPT = 3, MSG_KEYIN = 4;

// The fonts of the run.
struct RtFonts {
  int small_bold = -1, small = -1, large_bold = -1, large = -1, middle = -1;
};

struct ReadImageForm;
struct ToolState;
struct ShapeTools;
struct WriteImageForm;
struct SliderPanel;
struct panel_item;

// The rubber-band outline drawn now: its window and corners (its pixels saved in the
// edge buffers).
struct RtOutline {
  bool drawn = false;
  int window = -1;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The panel form open now (its items 1..count and title), for the test driver.
struct OpenPanel {
  panel_item* items = nullptr;
  int count = 0;
  const char* title = nullptr;
};

struct Retoucher {
  uint32_t display_mode = 0;
  int screen = 0;
  int planes = 0, screen_planes = 0;
  uint32_t plane_mask = 0;
  bool overlay = false;
  uint32_t rubber_band_colour = 0;
  int selected = -1;
  int active = -1;
  int picture_count = 0;
  int last_x = 0, last_y = 0;
  bool quit = false;
  int exit_code = 0;
  bool popup_panels = true;
  bool closing = false;
  bool redraw_done = false;
  uint32_t event_mask = 0;
  char keyin[RT_KEYIN_SIZE] = {};
  char keyboard[RT_KEYBOARD_SIZE] = {};
  std::string path_prefix;
  std::string data_dir;  // ends with '/'
  std::string font_dir;  // ends with '/'
  RtFonts fonts;
  int symbol_font = -1;
  float panel_scale = 1.0f;
  std::vector<uint32_t> edge_buffers;
  RtOutline outline;
  int screen_w = 0, screen_h = 0;
  RtLayout layout;
  std::array<RtWindow, RT_WINDOWS> windows{};
  std::array<RtBand, RT_BANDS> bands{};
  int histogram_window = -1, source_histogram_window = -1, splot_window = -1;
  // The image the command line named last, and its marks.
  std::string start_image;
  bool colour_mark = false, grey_mark = false, bilevel_mark = false;
  // The command running now (its name), for commands chosen while it waits.
  int running = 0;
  std::vector<int> deferred;  // menu ids chosen while a command ran
  DisplayTables tables;
  DisplayState display;
  // Histograms: the set sampling increment (0 automatic) and the step of the last count.
  int hist_increment = 0, hist_step = 1;
  int hist_area[4] = {0, 0, 0, 0};  // the area of the count in progress
  // File output settings: the value range, the tile code (-1 none) and the increment.
  int out_min = 0, out_max = 255, out_tile_code = -1, out_increment = 1;
  int tile_code = 7;  // tiles of 2^code pixels square in the tile store
  std::string block_file = " ";  // the block descriptor file offered by write_cot_blocks
  int mem_limit = -1;  // the tile store's memory limit
  // The largest band the editor allocates, in bytes.
  uint64_t band_limit = RT_BAND_LIMIT;
  std::array<std::array<uint16_t, RT_LEVELS>, 3> output_tables{};
  // Settings of the defaults file (with block_file above): the window options (WINOPT_*) of
  // the first image, and whether undo is on.
  unsigned window_options = 0;
  bool undo_enabled = true;
  // The tools' settings of the run (tools.h), made on first use.
  std::shared_ptr<ToolState> tools;
  // The shape tools' state (shapetools.h), made on first use.
  std::shared_ptr<ShapeTools> shape_tools;
  // The Read Image form, laid out at its first opening and kept.
  std::shared_ptr<ReadImageForm> read_form;
  std::shared_ptr<WriteImageForm> write_form;
  // The image directory the Read and Write Image forms share (ends in '/'; empty until the
  // first opening takes the working directory).
  std::string image_directory;
  OpenPanel open_panel;
  SliderPanel* slider = nullptr;  // the value slider while it is open
  // The Input and Output windows of the control-point merge while it runs (-1 otherwise).
  int merge_input = -1, merge_output = -1;
};

// The one editor of the process (reset by retoucher_main at each run).
Retoucher& rt();
void reset_retoucher();

// The whole program: called by the window layer's entry through app_main.
int retoucher_main(int argc, char** argv);

// Start-up pieces, public for the tests.
RtLayout compute_screen_layout(int ws, int hs, int fx, int fy, int cy, int strip);
// A directory from the environment with its separator: a trailing '\' or '/' becomes '/',
// none gets one.
std::string directory_with_separator(std::string value);
void process_command_line(int argc, char** argv);

// The prompt-and-wait routine; kinds IN_*, 0 after one pass with nothing.
int wait_for_input(const char* command, const char* prompt, unsigned options);
// Takes one refresh event and redraws what it names, as wait_for_input does.
void take_refresh_event();
int ask_two_points(const char* command, int* x0, int* y0, int* x1, int* y1);
int ask_rows_columns(const char* command, int* rows, int* columns);
int ask_file_name(const char* command, std::string* path);
int ask_three_file_names(const char* command, std::string paths[3]);
int ask_file_name_offset(const char* command, std::string* path, long* offset);
int ask_three_file_names_offsets(const char* command, std::string paths[3], long offsets[3]);
// The keyin buffer's name with the path prefix put in front of a name that begins with
// neither '.' nor '/'.
std::string complete_path(const char* keyin);
// The last component of a path, at most 20 characters.
std::string short_file_name(const std::string& path);
void order_area_corners(int width, int height, int* x0, int* y0, int* x1, int* y1);
// Field texts of the message strip.
void show_field(int field, const char* text);
void clear_field(int field);
