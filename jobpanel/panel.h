// The render job form's program: its one state (the files, options, values, region,
// frames and queue the form shows), the labels of "render.frm", and the routines the
// program's start-up and event loop call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "forms/fi.h"
#include "jobpanel/extent.h"
#include "jobpanel/jobs.h"

// Gadgets of render.frm.
enum PanelGadget : int {
  G_ACCEPT = 1, G_CANCEL = 4, G_MESSAGE = 10, G_QUEUE = 12, G_TARGET = 13, G_PATH = 14,
  G_PICK = 15, G_FILE_TEXT = 16, G_RAY = 17, G_SCANSHADE = 18, G_RENDERERS = 19,
  G_VIEW_MODES = 20, G_STILL = 21, G_ONE_FRAME = 22, G_RANGE = 23, G_OPTIONS_TEXT = 24,
  G_ANTIALIAS = 25, G_FILTER = 26, G_STEREO = 27, G_FLASH = 28, G_SCALE = 29, G_REGION = 30,
  G_PEN_CODED = 31, G_HIGH_RES = 33, G_ANTIALIAS_GROUP = 34, G_STEREO_FIELD = 36,
  G_STEREO_SLIDER = 37, G_STEREO_GROUP = 38, G_FLASH_FIELD = 40, G_FLASH_GROUP = 41,
  G_SCALE_FIELD = 43, G_SCALE_SLIDER = 44, G_WIDTH = 46, G_HEIGHT = 49, G_SCALE_GROUP = 51,
  G_LEFT = 55, G_TOP = 57, G_RIGHT = 60, G_BOTTOM = 62, G_GRID = 64, G_PREVIEW = 65,
  G_EXTENT_TEXT = 67, G_DIVISIONS = 68, G_REGION_GROUP = 69, G_BASE_ONE = 71,
  G_FRAME_LIST = 75, G_FRAME_GROUP = 76, G_BASE_RANGE = 79, G_START_FRAME = 81,
  G_END_FRAME = 83, G_RANGE_LIST = 86, G_RANGE_GROUP = 87, G_HAND_OVER = 89,
  G_QUEUE_LIST = 90, G_MOVE_ONE = 91, G_MOVE_RANGE = 92, G_DELETE = 93, G_CLEAR = 94,
  G_QUEUE_PAGE = 95, G_INTERLACE = 96, G_TYPE = 97,
  G_TYPE_TEXT = 202,  // the label of the output type field
};

// The pending edit of the queue page.
enum QueueEdit : int {
  EDIT_NONE = 0, EDIT_DELETE = 1, EDIT_RANGE_FIRST = 2, EDIT_RANGE_LAST = 3,
  EDIT_RANGE_PLACE = 4, EDIT_ONE = 5, EDIT_ONE_PLACE = 6,
};

struct PanelFile {
  std::string path;  // empty: none set
  bool directory = false;
  bool is_file() const { return !path.empty() && !directory; }
};

struct Panel {
  std::string root;
  FI_form* form = nullptr;
  int window = -1;
  int screen_width = 0, screen_height = 0;
  PanelFile design, output;
  int target = 0;  // 0 the design file, 1 the output file
  uint32_t bits = 0;
  double stereo = 1, flash = 1, scale = 1;
  std::optional<std::string> type;
  std::string base = "bas";
  ImageExtent extent;
  std::vector<ViewFrame> frames;
  int selected = -1;
  int start_frame = 1, end_frame = 1;
  bool next_is_start = true;
  bool corner_pending = false;
  Region before_corner;
  JobQueue queue;
  std::string batch_dir;  // where the queue's lines point; with a trailing '/'
  int edit = EDIT_NONE;
  size_t edit_first = 0, edit_last = 0;
  bool queue_page = false;
  char keyboard[256] = {};
};

Panel& panel();
// The state afresh (its form belongs to one run of the window layer).
void panel_reset();

// Start-up, and the routines the forms library calls.
void panel_start();
int panel_notify(intptr_t user_value, int label, double value, FI_form* form);
int panel_button(FI_form* form, int x, int y, int button, int transition, int time);
void panel_loop();
[[noreturn]] void panel_exit(int status);
// The queue's job directory removed when no hand-over wrote into it (at the program's end).
void panel_remove_unused_queue_dir();
