// A render request of the render form: its state, the checks it must pass, and the lines
// of the response file the renderer reads ("@" and the file's path as its one argument),
// with the argument vector it is started from.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Render types (the form's choice gadgets).
constexpr int RENDER_NONE = 0, RENDER_RAY = 14, RENDER_SCANLINE = 15, RENDER_CONTOUR = 16;
// View types: two single views (30 only with the contour renderer), keyframe, animation.
constexpr int VIEW_NONE = 0, VIEW_CONTOUR_SINGLE = 30, VIEW_SINGLE = 31, VIEW_KEYFRAME = 32,
              VIEW_ANIMATION = 33;
// Option bits of a render request.
constexpr unsigned REQUEST_ANTIALIAS = 0x1, REQUEST_FILTER = 0x2, REQUEST_SCALE = 0x4,
                   REQUEST_STEREO = 0x8, REQUEST_PEN_CODED = 0x10, REQUEST_REGION = 0x20,
                   REQUEST_FLASH = 0x2000;
constexpr unsigned REQUEST_CONTOUR_1 = 0x40, REQUEST_CONTOUR_2 = 0x80, REQUEST_CONTOUR_3 = 0x100,
                   REQUEST_CONTOUR_4 = 0x200, REQUEST_CONTOUR_5 = 0x400;
// Frame numbers, and the ranges of the real values.
constexpr int FRAME_MIN = 1, FRAME_MAX = 99999;
constexpr double SCALE_MIN = 0.1, SCALE_MAX = 5.0;       // scale, stereo angle, contour real
constexpr double FLASH_MIN = 0.01, FLASH_MAX = 1000000;
constexpr int CONTOUR_INT_MIN = 1, CONTOUR_INT_MAX = 63;

struct RenderRequest {
  int render_type = RENDER_RAY;
  int view_type = VIEW_SINGLE;
  std::string design_dir, design_name;
  std::string output_dir, output_name;
  std::string animation_base = "bas", keyframe_base = "bas";
  int start_frame = 0, end_frame = 0;
  int keyframe = 0;                 // row of the keyframe list; -1 for none
  std::vector<int> frame_numbers;   // the frame of each row of the frames list
  unsigned options = 0;
  bool high_antialias = false;
  double scale = 1.0, stereo_angle = 0.1, flash_power = 1.0;
  bool stereo_interlace = false;
  int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  // The contour renderer's values: kept with the request, never written into it.
  double contour_real = 1.0;
  int contour_first = 1, contour_second = 1;
  bool contour_toggle = false;
};

// What the request is built with besides its own state.
struct RequestSettings {
  std::string root;            // programs are <root>/bin/NAME
  std::string raster_output;   // the setup value, written as stored
  bool warn_overwrite = true;  // the setup value "warning" is on
  // Asked before a single view's output file that exists is overwritten: true goes on.
  std::function<bool(const std::string& path)> confirm_overwrite;
};

struct BuiltRequest {
  bool ok = false;
  std::string message;              // why not, for the message line
  std::vector<std::string> lines;   // the response file's lines, without line ends
  std::vector<std::string> argv;    // the renderer and "@" + response path
};

// The checks' messages.
constexpr char REQ_NO_TYPE[] = "A rendering type must be selected.";
constexpr char REQ_NO_DESIGN[] = "A design file must be specified.";
constexpr char REQ_RAY_ANIMATION[] = "Lumenfold animations must be queued.";
constexpr char REQ_NO_OUTPUT[] = "An output file must be specified.";
constexpr char REQ_NO_VIEW[] = "A view type must be selected.";
constexpr char REQ_FRAME_ORDER[] = "Start frame must be smaller than end frame.";
constexpr char REQ_NO_KEYFRAME[] = "Must select keyframe.";
constexpr char REQ_NO_REGION[] = "Region must be specified.";
constexpr char REQ_NOT_CONFIRMED[] = "";  // the user kept the file: nothing to say
// A path the renderer would read as two words.
constexpr char REQ_BLANK_PATH[] = "A name with a blank cannot be given to the renderer:\n";
// The frame numbers the renderers take (the frame fields go up to 99999, and a view file
// may give a keyframe 0).
constexpr int RENDERER_FRAME_MIN = 1, RENDERER_FRAME_MAX = 65535;
constexpr char REQ_FRAME_LIMIT[] = "Frame numbers must be from 1 to 65535.";
constexpr char REQ_LONG_PATH[] = "A name of more than 510 characters cannot be given to the renderer:\n";
constexpr char REQ_UNRENDERED_OUTPUT[] =
    "The renderers cannot write this raster output; choose another in the configuration:\n";
constexpr char REQ_UNREADABLE_PATH[] =
    "A name with a quote or a character outside plain ASCII cannot be given to the renderer:\n";

// The renderer's program name for a render type: ray, scanshade, contourer ("" for none).
const char* renderer_name(int render_type);
// Whether the text holds white space (a renderer or the spooler would split it there).
bool holds_blank(std::string_view text);
// The corners put in order (x1 <= x2, y1 <= y2) when both are set.
void order_region(RenderRequest* request);

// Checks the request and builds its lines and argument vector for the response file at
// `response_path`; `queued` allows animations of the ray-tracing renderer.
BuiltRequest build_render_request(const RenderRequest& request, const RequestSettings& settings,
                                  const std::string& response_path, bool queued);
// Writes the lines, each ended by a line feed; whether the whole file was written.
bool write_response_file(const std::string& path, const std::vector<std::string>& lines);
// The same into a stream opened for writing the file (null: false), which it closes.
bool write_response_lines(FILE* f, const std::vector<std::string>& lines);
