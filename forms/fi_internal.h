// The forms library's own state, shared by its source files: the suite root and search
// paths, the screens and their standard-colour maps, the forms by window and the popup
// stack, the form list, the loaded fonts and symbol files, and the two routine tables
// through which the library reaches the window layer and the program's replacements.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/fi.h"

namespace fi {

constexpr int kPathEntryMax = 256;        // characters of one search-path entry
constexpr int kFormWindows = 41;          // forms by window 0..40
constexpr int kFormListSlots = 28, kFormListGrowth = 32;
constexpr int kGroupSlots = 32, kGroupGrowth = 32;
constexpr int kKeyboardBufferSize = 100;
constexpr int kPreloadPoints = 15;
constexpr int kRoutineFirstEnv = 12, kRoutineLastEnv = 81, kEnvFixed = 47;
constexpr int kRoutineHigh1 = 100, kRoutineHigh2 = 101, kRoutineLow = 11;

struct Loaded_font {
  std::string name;
  int pixels = 0;
  int font = -1;
};
struct Loaded_symbol_file {
  std::string path, name;
  int font = 0;
};

// Field input's library-wide state: the cut buffer (an end of row is byte 13), whether a
// pop-up attached list is displayed, and the multi-column press and next-column flags.
// Input that goes on in another gadget is handed back to FIg_begin_input (the gadget, its
// direction and from label) rather than begun inside the field's own input.
struct Field_input_state {
  std::string cut;
  bool list_popped = false;
  bool mcf_press = false;
  bool next_column = false;
  int next_label = 0;
  int next_direction = 1;
  int next_from = 0;
};

struct State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    for (FI_form* f : forms) delete f;
  }
  bool initialised = false;
  int layer_run = -1;  // the window layer's run this state belongs to
  std::string root;
  std::vector<std::string> symbol_path, form_path, font_path;
  char* keyboard = nullptr;
  int keyboard_size = 0;
  std::vector<char> own_keyboard;
  bool display_available = true;
  Screen_info screens[kScreenCount] = {};
  const Vlt_entry* std_colours = nullptr;
  int std_count = 0;
  std::array<std::vector<int>, kScreenCount> maps;
  std::vector<int> shared_map;
  bool shared_map_on = false;
  std::array<FI_form*, kFormWindows> by_window{};
  std::array<FI_form*, kFormWindows> popups{};
  int popup_count = 0;
  int popup_base = -1;
  bool popup_mode = false;
  int displayed = 0;
  std::vector<FI_form*> forms;  // the form list; free slots null
  int forms_next_free = 0;
  int screen_width = 0, screen_height = 0;
  bool low_planes = false;
  std::vector<Loaded_font> fonts;
  std::vector<Loaded_symbol_file> symbol_files;
  std::array<FI_routine, kRoutineLow + 1> routines{};
  FI_routine strlen_routine = nullptr, move_index_routine = nullptr;
  std::array<FI_routine, kRoutineLastEnv + 1> env{};
  // The area being repainted (FIf_refresh_area), while there is one.
  bool refresh_area = false;
  int area_x1 = 0, area_y1 = 0, area_x2 = 0, area_y2 = 0;
  uint64_t display_counter = 0;
  // The linked-gadget walk: labels seen, and how deep the walk is.
  std::vector<int> visited;
  int link_depth = 0;
  Field_input_state field_input;
};

State& S();
// Whether a form is in the form list.
bool is_form(const FI_form* form);
// Adds a form to the form list / takes it out.
void list_form(FI_form* form);
void unlist_form(FI_form* form);
// A routine of the table as its own type.
template <typename F>
F routine(int number) {
  if (number == kRoutineHigh1) return reinterpret_cast<F>(S().strlen_routine);
  if (number == kRoutineHigh2) return reinterpret_cast<F>(S().move_index_routine);
  return reinterpret_cast<F>(S().routines[number]);
}
template <typename F>
F env(int number) {
  return reinterpret_cast<F>(S().env[number]);
}

// The window-layer entries by number, as the library calls them.
enum Env : int {
  kFlushTimers = 12, kCollapseWin = 13, kCreatePopupWin = 14, kCreateWinAtLevel = 15,
  kSetSymbolFile = 16, kDeletePopupWin = 17, kDeleteWin = 18, kDisplayWin = 19,
  kBeginPopup = 20, kEndPopup = 21, kGetButton = 22, kGetCollapse = 23, kGetDelete = 24,
  kGetRefresh = 25, kGetRegion = 26, kPeekButton = 27, kPeekCollapse = 28, kPeekDelete = 29,
  kActiveScreen = 30, kInqEvents = 31, kPeekRefresh = 32, kScreenInfo = 33,
  kInqCollapse = 34, kPeekRegion = 35, kModifyRegion = 36, kMouseInWin = 37,
  kOutsidePress = 38, kSetup39 = 39, kMinMax = 40, kButtonModes = 41, kCollapsePos = 42,
  kCollapseSymbol = 43, kResizeHint = 44, kSetup45 = 45, kUnused46 = 46, kSetup47 = 47,
  kAddTimer = 48, kDeleteTimer = 49, kUncollapse = 50, kSetup51 = 51, kWaitNext = 52,
  kGreyPattern = 53, kBgMode = 54, kClip = 55, kCursors = 56, kDrawTo = 57,
  kDrawBitBlock = 58, kDrawText = 59, kFgIndex = 60, kFlushDraw = 61, kBeginDraw = 62,
  kPolyline = 63, kLineStyle = 64, kMoveTo = 65, kPoint = 66, kFillQuad = 67,
  kFillRect = 68, kEndDraw = 69, kLowPlanes = 70, kLineWeight = 71, kPopAttrs = 72,
  kPushAttrs = 73, kMouseOnScreen = 74, kStub75 = 75, kWinScreen = 76, kWinRegion = 77,
  kLoadSymbol = 78, kGetUser = 79, kPeekUser = 80, kLoadWinVlt = 81,
};

// Typed calls of the entries the library uses often.
int e_fg(int window, int slot);
int e_fill(int window, int x1, int y1, int x2, int y2);
int e_quad(int window, int top, int bottom, int tl, int bl, int tr, int br);
int e_polyline(int window, const int16_t* points, int count);
int e_weight(int window, int weight);
int e_style(int window, int style);
int e_bg_mode(int window, int mode);
int e_clip(int window, int x1, int y1, int x2, int y2);
int e_begin(int window);
int e_end(int window);
int e_flush(int window);

// Forms and gadgets.
void notify_window_event(FI_form* form, int code);
void update_window(FI_form* form);
void scale_gadgets(FI_form* form, double fx, double fy);
int form_width(const FI_form* form);
int form_height(const FI_form* form);
// Measures a text gadget's lines (routine 4): the widest line and the line height.
void measure_text(FI_gadget* gadget);
// Installs the library's default routines and env routines.
void bind_defaults();
// Fills the per-type table with the gadget types' routines (once, on first use).
void install_gadget_types(FI_type_routines* table);
// The command texts of a gadget whose input completed, handed to routine 8.
void hand_commands(FI_gadget* gadget);

// The input-script verbs (registered once per process).
void register_script_verbs();

}  // namespace fi
