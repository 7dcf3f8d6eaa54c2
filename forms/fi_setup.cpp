// The forms library's set-up: FI_init, the suite root and the symbol, form and font search
// paths, the keyboard buffer, the screens' standard-colour maps, the loaded fonts and
// symbol files with their finders, and the two numbered routine tables (the program's
// replaceable services and the window-layer entries) with their defaults.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/fi_internal.h"
#include "forms/layer_internal.h"
#include "forms/symbol_file.h"
#include "forms/symbol_font.h"
#include "forms/symbol_font_format.h"
#include "platform/paths.h"
#include "platform/win/resource.h"

namespace fi {

namespace {

// Squared RGB distance on 16-bit channels: being 2500 off in all three gives 3 * 2500 * 2500 =
// 18750000, the largest distance still taken as a match.
constexpr double kColourCloseEnough = 1.875e7;
constexpr int kSmallTableSize = 4;
// 10 points make 12 pixels; FI_load_font turns the pixels back into points with the inverse, 5/6.
constexpr int kPointsToPixelsNum = 12, kPointsToPixelsDen = 10;
constexpr int kFallbackPixels = 18;
constexpr char kMonoFont[] = "mono821", kDutchFont[] = "dutch801";
// A longer "NAME.SIZE" is not tried as a resource, and FI_load_font goes straight on to the
// directories.
constexpr int kResourceNameMax = 31;
constexpr int kTwoByteMode = 2;

// Null until the first S(). S() deletes it and makes another when the layer's run number changes,
// so a State reference or a pointer into it must not be kept across runs.
State* g_state = nullptr;  // the library's one state, made with the layer's run

bool exists(const std::string& path) {
  return plat_path_exists(plat_existing_path(path));
}

// ---- Default routines ------------------------------------------------------------------

int colour_routine(int screen, int colour) {
  State& s = S();
  if (colour < 0 || colour >= s.std_count) return 0;
  const std::vector<int>* map = nullptr;
  // While the shared map is on it serves all screens and the screen number is not looked at.
  // Without a usable map, or with a colour beyond its end, the answer is index 0.
  if (s.shared_map_on) map = &s.shared_map;
  else if (screen >= 0 && screen < kScreenCount) map = &s.maps[size_t(screen)];
  if (!map || size_t(colour) >= map->size()) return 0;
  return (*map)[size_t(colour)];
}

// Returns 0 with the first existing candidate in *path. On failure it returns 1, but *path has
// still been overwritten and holds the last candidate tried, the one under the root.
int find_form_routine(std::string* path, const char* name) {
  const State& s = S();
  for (const std::string& entry : s.form_path) {
    *path = entry + "/" + name;
    if (exists(*path)) return 0;
  }
  *path = std::string("./") + name;
  if (exists(*path)) return 0;
  *path = std::string("../forms/") + name;
  if (exists(*path)) return 0;
  // A program started outside its own directory finds the suite's forms under the root.
  *path = s.root + "/forms/" + name;
  if (exists(*path)) return 0;
  return 1;
}

int window_setup_routine(int) { return 1; }

// The width comes from the text and the height from the font alone, so empty or null text measures
// 0 wide but keeps a full line height. Each output pointer may be null.
int text_extent_routine(int font, const char* text, int length, int* height, int* width,
                        int* line_height, int) {
  int w = 0, h = 0, fw = 0, base = 0;
  if (text && length > 0) Inq_symbol_string_width(font, text, length, &w);
  Inq_symbol_font_size(font, &h, &fw, &base);
  if (width) *width = w;
  if (height) *height = h;
  if (line_height) *line_height = h;
  return 0;
}

// The arguments change order on the way: this routine takes text and length before x and y, the
// window-layer entry after them. Both signatures have to be kept, since the casts hide a mismatch
// from the compiler.
int draw_text_routine(int window, int font, const char* text, int length, int x, int y) {
  using Draw = int (*)(int, int, int, int, const char*, int);
  return env<Draw>(kDrawText)(window, font, x, y, text, length);
}

// Looks the name up among the loaded files and, on a miss, loads it and looks again. It returns 0
// even when nothing was found; the caller sees that from *font being 0 and *path left as it was.
int find_symbol_routine(std::string* path, const char* name, int* font) {
  State& s = S();
  *font = 0;
  // The first pass may end by adding a record to symbol_files; the second then finds that record
  // and fills the outputs in the same way as for a file loaded earlier. Matching is by name, so a
  // changed symbol path does not affect a name that is already listed.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Loaded_symbol_file& f : s.symbol_files) {
      if (f.name == name) {
        *path = f.path;
        *font = f.font;
        return 0;
      }
    }
    if (pass == 1) break;
    using Load = int (*)(const char*, int*);
    int number = -1;
    std::string found;
    for (const std::string& entry : s.symbol_path) {
      const std::string candidate = entry + "/" + name;
      // Loading is itself the test for existence: the first candidate the loader accepts wins.
      // With no_display_load in the table the very first candidate is accepted, with font number
      // 0.
      if (env<Load>(kLoadSymbol)(candidate.c_str(), &number) == 0) {
        found = candidate;
        break;
      }
    }
    if (found.empty()) {
      const std::string candidate = s.root + "/orvant/" + name;
      if (env<Load>(kLoadSymbol)(candidate.c_str(), &number) == 0) found = candidate;
    }
    if (found.empty()) return 0;
    s.symbol_files.push_back({found, name, number});
  }
  return 0;
}

// Asks FI_load_font for the size with the fraction of a point cut off. The result is 0 in all
// cases: a failed load shows as an actual size of -1, with the number of a fallback font or, if
// that is not loaded either, -1.
int find_font_routine(const char* name, double points, int* font, float* actual, int type,
                      int* mode) {
  int size = -1, number = -1;
  if (FI_load_font(name, int(points), &size, &number) != 0) {
    const char* fallback = (type == FI_FIELD || type == FI_MULTI_COL) ? kMonoFont : kDutchFont;
    number = -1;
    // The fallback is searched for among fonts already loaded and must be exactly 18 pixels high;
    // nothing is loaded here. FI_init loads both faces beforehand.
    for (const Loaded_font& f : S().fonts)
      if (f.name == fallback && f.pixels == kFallbackPixels) number = f.font;
  }
  if (font) *font = number;
  if (actual) *actual = float(size);
  if (mode) *mode = 0;
  return 0;
}

int process_data_routine(int, const char*, FI_form*) { return 1; }

// Copies at most keyboard_size bytes, so the caller's buffer has to hold that many; no terminator
// is added. A null buffer still gets the count.
int keyboard_routine(char* buffer, int* count) {
  const State& s = S();
  int n = 0;
  Get_keyboard_data(&n);
  if (n < 0) n = 0;
  if (n > s.keyboard_size) n = s.keyboard_size;
  if (buffer && s.keyboard && n > 0) std::memcpy(buffer, s.keyboard, size_t(n));
  if (count) *count = n;
  return 0;
}

int help_routine(FI_form*) { return 1; }

// Editing keys become the field editor's command codes (1); characters stay (0).
int map_character_routine(uint8_t* code) {
  const int c = *code;
  // The mapping must be applied once per key: 127 becomes 8, and a second pass would take that 8
  // for the other key and make it 101. The codes from 128 on that become 2, 14, 6 or 16 join the
  // commands passed through unchanged in the first case.
  switch (c) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 11: case 12: case 14: case 16:
    case 20: case 25:
      return 1;
    case 7: case 10: case 15: case 17: case 18: case 19: case 21: case 22: case 23: case 24:
    case 26: case 27: case 170: case 175:
      *code = 102;
      return 1;
    case 8: *code = 101; return 1;
    case 9: *code = 100; return 1;
    case 127: *code = 8; return 1;
    case 128: *code = 2; return 1;
    case 131: *code = 14; return 1;
    case 132: *code = 6; return 1;
    case 133: *code = 16; return 1;
    // 141 becomes a carriage return but is reported as a character, just as a plain 13 is by
    // falling through to the end.
    case 141: *code = 13; return 0;
    default: break;
  }
  // 171 to 174 become the ASCII characters + , - and . in that order; 176 to 185 below become the
  // digits, for example 178 - 176 + 48 = 50, which is '2'.
  if (c >= 171 && c <= 174) {
    *code = uint8_t(c - 171 + 43);
    return 0;
  }
  if (c >= 176 && c <= 185) {
    *code = uint8_t(c - 176 + 48);
    return 0;
  }
  return 0;
}

int strlen_routine(const char* text, int mode) {
  if (!text) return -1;
  if (mode != kTwoByteMode) return int(std::strlen(text));
  int n = 0;
  // A byte with its high bit set takes the next byte with it as one character. If the terminator
  // follows, it counts alone, which keeps p from stepping over the end. The bytes 41 81 40 (hex)
  // count as 2 characters.
  for (const char* p = text; *p; ++n) p += (uint8_t(*p) & 0x80) && p[1] ? 2 : 1;
  return n;
}

// Moves a byte offset by a number of characters and returns the new byte offset. It works from the
// start of the text because a byte seen from behind does not tell whether it is the second half of
// a pair. With the bytes 41 81 40 42 (hex), offset 3 and count -1: two characters lie before the
// offset, one is wanted, and the result is 1.
int move_index_routine(const char* text, int offset, int count, int mode) {
  if (!text) return -1;
  int characters = 0;
  const int bytes = int(std::strlen(text));
  for (int i = 0; i < offset && i < bytes; ++characters)
    i += (mode == kTwoByteMode && (uint8_t(text[i]) & 0x80) && text[i + 1]) ? 2 : 1;
  const int wanted = characters + count;
  // Moving before the start is an error, while moving past the end stops at the terminator and
  // returns the text's length in bytes.
  if (wanted < 0) return -1;
  int at = 0;
  for (int k = 0; k < wanted && text[at]; ++k)
    at += (mode == kTwoByteMode && (uint8_t(text[at]) & 0x80) && text[at + 1]) ? 2 : 1;
  return at;
}

// ---- Entries without an effect ---------------------------------------------------------
int noop_set_symbol(int, const char*, int, int, int) { return 0; }
int noop_region(int*, int*) { return 0; }
int noop_window_xy(int, int, int) { return 0; }
int noop_window_1(int, int) { return 0; }
int noop_collapse_symbol(int, const char*, int) { return 0; }
int noop_window(int) { return 0; }
int noop_cursors(int, const void*, int, int) { return 0; }
int noop_unused() { return 0; }
int noop_grey(int, const int32_t*) { return 0; }
// FI_init puts this and no_display_load into the table when there is no screen information. Both
// report success with 0, so callers carry on without a special case.
int no_display_screen(int* screen) {
  if (screen) *screen = 0;
  return 0;
}
int no_display_load(const char*, int* font) {
  if (font) *font = 0;
  return 0;
}
int load_symbol(const char* path, int* font) { return Load_symbol_file(path, font); }
int draw_symbol(int window, int font, int x, int y, const char* text, int length) {
  return Draw_symbol_string(window, font, x, y, text, length);
}

// The signature is lost in this cast and nothing checks it later. Whoever calls the routine must
// name exactly the type it was defined with, as the env<...> calls do.
template <typename F>
FI_routine as_routine(F f) {
  return reinterpret_cast<FI_routine>(f);
}

// Parses a ';'-separated list into `list`: blanks and ';' before an entry are skipped.
int parse_path(const char* text, std::vector<std::string>* list) {
  if (!text) return 0;
  const char* p = text;
  for (;;) {
    while (*p && (std::isspace(uint8_t(*p)) || *p == ';')) ++p;
    if (!*p) return 0;
    const char* end = std::strchr(p, ';');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    // An entry that is too long ends the parse, but the entries before it stay in the list. Blanks
    // are skipped in front of an entry and kept behind it: " a ;;b" gives "a " and "b".
    if (n > size_t(kPathEntryMax)) return FI_VALUE_OUT_OF_RANGE;
    list->emplace_back(p, n);
    p += n;
  }
}

std::string upper(std::string text) {
  // toupper is defined for unsigned char values and EOF, so a char that may be negative has to be
  // converted first.
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  return text;
}

}  // namespace

State& S() {
  // A new run of the window layer (WinMain) starts the library afresh.
  const int run = layer::state().run;
  if (!g_state || g_state->layer_run != run) {
    delete g_state;
    g_state = new State;
    // g_state and its run number are set before bind_defaults, which works on g_state directly.
    // Going through S() there with the run number still unset could start yet another State.
    g_state->layer_run = run;
    bind_defaults();
  }
  return *g_state;
}

// Fills both tables of a fresh State, so routines a program installed in an earlier run are gone.
// Each default must have the signature its callers cast to.
void bind_defaults() {
  State& s = *g_state;
  s.routines[FI_COLOR_ROUTINE] = as_routine(&colour_routine);
  s.routines[FI_FIND_FORM] = as_routine(&find_form_routine);
  s.routines[FI_WINDOW_SETUP] = as_routine(&window_setup_routine);
  s.routines[FI_TEXT_EXTENT] = as_routine(&text_extent_routine);
  s.routines[FI_DRAW_TEXT] = as_routine(&draw_text_routine);
  s.routines[FI_FIND_SYMBOL_PATH_AND_ID] = as_routine(&find_symbol_routine);
  s.routines[FI_FIND_FONT_ID] = as_routine(&find_font_routine);
  s.routines[FI_PROCESS_DATA] = as_routine(&process_data_routine);
  s.routines[FI_GET_KEYBOARD_DATA] = as_routine(&keyboard_routine);
  s.routines[FI_ACTIVATE_HELP] = as_routine(&help_routine);
  s.routines[FI_MAP_CHARACTER] = as_routine(&map_character_routine);
  s.strlen_routine = as_routine(&strlen_routine);
  s.move_index_routine = as_routine(&move_index_routine);

  auto& e = s.env;
  e[kFlushTimers] = as_routine(&Flush_timer_events);
  // The unary plus turns the captureless lambda into a plain function pointer, which as_routine
  // needs for its cast. The position is set first so that the collapse finds it in place.
  e[kCollapseWin] = as_routine(+[](int window, int x, int y) {
    Set_win_collapse_pos(window, x, y);
    return Collapse_win(window);
  });
  e[kCreatePopupWin] = as_routine(&Create_popup_win);
  e[kCreateWinAtLevel] = as_routine(&Create_win_at_level);
  e[kSetSymbolFile] = as_routine(&noop_set_symbol);
  e[kDeletePopupWin] = as_routine(&Delete_popup_win);
  e[kDeleteWin] = as_routine(&Delete_win);
  e[kDisplayWin] = as_routine(&Display_win);
  e[kBeginPopup] = as_routine(&Begin_popup);
  e[kEndPopup] = as_routine(&End_popup);
  e[kGetButton] = as_routine(&Get_button_data);
  e[kGetCollapse] = as_routine(&Get_collapse_data);
  e[kGetDelete] = as_routine(&Get_delete_data);
  e[kGetRefresh] = as_routine(&Get_refresh_area_data);
  e[kGetRegion] = as_routine(&noop_region);
  e[kPeekButton] = as_routine(&Peek_button_data);
  e[kPeekCollapse] = as_routine(&Peek_collapse_data);
  e[kPeekDelete] = as_routine(&Peek_delete_data);
  e[kActiveScreen] = as_routine(&Inq_active_screen);
  e[kInqEvents] = as_routine(&Inq_events);
  e[kPeekRefresh] = as_routine(&Peek_refresh_area_data);
  e[kScreenInfo] = as_routine(&Inq_screen_info);
  e[kInqCollapse] = as_routine(&Inq_win_collapse);
  e[kPeekRegion] = as_routine(&noop_region);
  e[kModifyRegion] = as_routine(&Modify_win_region);
  e[kMouseInWin] = as_routine(&Inq_mouse_in_win);
  e[kOutsidePress] = as_routine(&noop_window_xy);
  e[kSetup39] = as_routine(&noop_window_1);
  e[kMinMax] = as_routine(&Set_win_min_max_size);
  e[kButtonModes] = as_routine(&Set_win_button_modes);
  e[kCollapsePos] = as_routine(&Set_win_collapse_pos);
  e[kCollapseSymbol] = as_routine(&noop_collapse_symbol);
  e[kResizeHint] = as_routine(&Set_win_resize_hint);
  e[kSetup45] = as_routine(&Env_stub_45);
  e[kUnused46] = as_routine(&noop_unused);
  e[kSetup47] = as_routine(&Env_stub_47);
  e[kAddTimer] = as_routine(&Add_timer);
  e[kDeleteTimer] = as_routine(&Delete_timer);
  e[kUncollapse] = as_routine(&Uncollapse_win);
  e[kSetup51] = as_routine(&noop_window);
  e[kWaitNext] = as_routine(&Wait_for_next_event);
  e[kGreyPattern] = as_routine(&noop_grey);
  e[kBgMode] = as_routine(&Set_bg_mode);
  e[kClip] = as_routine(&Set_clip_rect);
  e[kCursors] = as_routine(&noop_cursors);
  e[kDrawTo] = as_routine(&Draw_to);
  e[kDrawBitBlock] = as_routine(&Draw_bit_block);
  e[kDrawText] = as_routine(&draw_symbol);
  e[kFgIndex] = as_routine(&Set_fg_index);
  e[kFlushDraw] = as_routine(&Flush_draw);
  e[kBeginDraw] = as_routine(&Begin_draw);
  e[kPolyline] = as_routine(&Draw_polyline);
  e[kLineStyle] = as_routine(&Set_line_style);
  e[kMoveTo] = as_routine(&Move_to);
  e[kPoint] = as_routine(&Draw_point);
  e[kFillQuad] = as_routine(&Fill_quad);
  e[kFillRect] = as_routine(&Fill_rect);
  e[kEndDraw] = as_routine(&End_draw);
  e[kLowPlanes] = as_routine(&noop_window);
  e[kLineWeight] = as_routine(&Set_line_weight);
  e[kPopAttrs] = as_routine(&Pop_draw_attrs);
  e[kPushAttrs] = as_routine(&Push_draw_attrs);
  e[kMouseOnScreen] = as_routine(&Inq_mouse_on_screen);
  e[kStub75] = as_routine(&Env_stub_75);
  e[kWinScreen] = as_routine(&Inq_win_screen);
  e[kWinRegion] = as_routine(&Inq_win_region);
  e[kLoadSymbol] = as_routine(&load_symbol);
  e[kGetUser] = as_routine(&Get_user_data);
  e[kPeekUser] = as_routine(&Peek_user_data);
  e[kLoadWinVlt] = as_routine(&Load_win_vlt);
}

// Compares addresses and does not read through the pointer, so a stale form pointer can be asked
// about. Null is answered first because empty slots in the list are null too.
bool is_form(const FI_form* form) {
  if (!form) return false;
  for (const FI_form* f : S().forms)
    if (f == form) return true;
  return false;
}

void list_form(FI_form* form) {
  State& s = S();
  // No slot below forms_next_free is empty, so the scan can start there. Suppose slots 0 to 2 are
  // taken and slot 1 is unlisted: the mark drops to 1, the next form goes into slot 1 and the mark
  // becomes 2.
  for (size_t i = size_t(s.forms_next_free); i < s.forms.size(); ++i) {
    if (!s.forms[i]) {
      s.forms[i] = form;
      s.forms_next_free = int(i + 1);
      return;
    }
  }
  const size_t at = s.forms.size();
  // Reached when the list is full. The old size is then the first new slot, and the new slots must
  // be null to count as empty.
  s.forms.resize(at + size_t(kFormListGrowth), nullptr);
  s.forms[at] = form;
  s.forms_next_free = int(at + 1);
}

void unlist_form(FI_form* form) {
  State& s = S();
  for (size_t i = 0; i < s.forms.size(); ++i) {
    if (s.forms[i] == form) {
      s.forms[i] = nullptr;
      // The mark is only ever lowered here; raising it would hide an empty slot further down from
      // list_form.
      if (int(i) < s.forms_next_free) s.forms_next_free = int(i);
    }
  }
}

// Typed entries.
int e_fg(int w, int slot) { return env<int (*)(int, int)>(kFgIndex)(w, slot); }
int e_fill(int w, int x1, int y1, int x2, int y2) {
  return env<int (*)(int, int, int, int, int)>(kFillRect)(w, x1, y1, x2, y2);
}
int e_quad(int w, int top, int bottom, int tl, int bl, int tr, int br) {
  return env<int (*)(int, int, int, int, int, int, int)>(kFillQuad)(w, top, bottom, tl, bl, tr,
                                                                   br);
}
int e_polyline(int w, const int16_t* points, int count) {
  return env<int (*)(int, const void*, int, int)>(kPolyline)(w, points, count, kPointsInt16);
}
int e_weight(int w, int weight) { return env<int (*)(int, int)>(kLineWeight)(w, weight); }
int e_style(int w, int style) { return env<int (*)(int, int)>(kLineStyle)(w, style); }
int e_bg_mode(int w, int mode) { return env<int (*)(int, int)>(kBgMode)(w, mode); }
int e_clip(int w, int x1, int y1, int x2, int y2) {
  return env<int (*)(int, int, int, int, int)>(kClip)(w, x1, y1, x2, y2);
}
int e_begin(int w) { return env<int (*)(int)>(kBeginDraw)(w); }
int e_end(int w) { return env<int (*)(int)>(kEndDraw)(w); }
int e_flush(int w) { return env<int (*)(int)>(kFlushDraw)(w); }

}  // namespace fi

using namespace fi;

int Env_stub_45(int, int, int) { return 0; }
int Env_stub_47(int, int) { return 0; }
int Env_stub_75(int) { return 0; }
int Load_win_vlt(int, const Vlt_slot*, int) { return -1; }
int Switch_front_screen() { return -1; }

// Does its work once per State; a later call in the same run just refreshes the root. The order
// matters: the root comes before the default paths, and the screen information before the colour
// maps and the fonts, whose loader may be swapped on the way.
int FI_init() {
  State& s = S();
  s.root = plat_suite_root();
  if (s.initialised) return 0;
  s.initialised = true;
  register_script_verbs();
  s.forms.assign(size_t(kFormListSlots), nullptr);
  s.forms_next_free = 0;

  char* buffer = nullptr;
  int size = 0;
  // A buffer the layer already has is shared. Otherwise the State's own vector is handed to the
  // layer, and it must not be resized afterwards, because both the layer and s.keyboard point into
  // it.
  if (Inq_keyboard_buffer(&buffer, &size) == 0 && buffer) {
    s.keyboard = buffer;
    s.keyboard_size = size;
  } else {
    s.own_keyboard.assign(size_t(kKeyboardBufferSize), 0);
    s.keyboard = s.own_keyboard.data();
    s.keyboard_size = kKeyboardBufferSize;
    Set_keyboard_buffer(s.keyboard, s.keyboard_size);
  }
  s.symbol_path = {s.root + "/orvant"};
  s.font_path = {s.root + "/fonts"};

  using ScreenInfo = int (*)(Screen_info*);
  // Without screen information the two replaced entries keep the rest of this function working:
  // the active screen reads as 0, and font files that are found load as number 0.
  if (env<ScreenInfo>(kScreenInfo)(s.screens) != 0) {
    s.display_available = false;
    s.env[kActiveScreen] = as_routine(&no_display_screen);
    s.env[kLoadSymbol] = as_routine(&no_display_load);
  }
  Inq_std_colors(&s.std_colours, &s.std_count);
  // The count is cast to size_t for the maps below, where a negative one would become huge.
  if (s.std_count < 0) s.std_count = 0;
  for (auto& m : s.maps) m.assign(size_t(s.std_count), 0);
  s.shared_map.assign(size_t(s.std_count), 0);
  if (s.display_available) {
    std::vector<Vlt_entry> slots;
    for (int i = 0; i < kScreenCount; ++i) {
      const int32_t* w = s.screens[i].words;
      // Skipped screens, and those whose table cannot be read, keep the all-zero map assigned
      // above, so colour_routine answers 0 for them.
      if (w[kInfoScreen] == -1 || !(w[kInfoFlags] & kScreenHasTable)) continue;
      int count = w[kInfoHighestIndex] + 1, first = 0;
      // With this flag set, just the range of slots given by the two words is read instead of the
      // table from 0 up. The map stays right because FI_map_std_colors stores each entry's own
      // slot number and not its position in the array.
      if (w[kInfoFlags] & 0x8) {
        count = w[kInfoStdCount];
        first = w[kInfoStdFirst];
      }
      // Keeps a negative or absurd count from the screen information out of resize; 65536 entries
      // are still accepted.
      if (count <= 0 || count > 1 << 16) continue;
      slots.resize(size_t(count));
      if (Read_vlt(0, slots.data(), count, first) == 0) FI_map_std_colors(i, slots.data(), count);
    }
  }
  int active = 0;
  env<int (*)(int*)>(kActiveScreen)(&active);
  if (active >= 0 && active < kScreenCount) {
    s.screen_width = s.screens[active].words[kInfoWidth];
    s.screen_height = s.screens[active].words[kInfoHeight];
    s.low_planes = s.screens[active].words[kInfoPlanes] < 6;
  }
  s.popup_base = -1;
  s.popup_count = 0;
  s.popup_mode = false;
  s.shared_map_on = false;
  int actual = 0, font = 0;
  // Loads the two faces find_font_routine falls back on, since it searches just the loaded list.
  // The results are ignored, so a missing font does not make FI_init fail.
  FI_load_font(kMonoFont, kPreloadPoints, &actual, &font);
  FI_load_font(kDutchFont, kPreloadPoints, &actual, &font);
  return 0;
}

const std::string& FI_suite_root() { return S().root; }
const std::vector<std::string>& FI_symbol_path() { return S().symbol_path; }
const std::vector<std::string>& FI_form_path() { return S().form_path; }
const std::vector<std::string>& FI_font_path() { return S().font_path; }

// The old path is cleared before the text is parsed and is not restored on an error. Null text
// leaves the path empty, whereas the append form leaves it unchanged.
int FI_set_symbol_path(const char* text) {
  S().symbol_path.clear();
  return parse_path(text, &S().symbol_path);
}
int FI_append_symbol_path(const char* text) { return parse_path(text, &S().symbol_path); }
int FI_set_form_path(const char* text) {
  S().form_path.clear();
  return parse_path(text, &S().form_path);
}
int FI_append_form_path(const char* text) { return parse_path(text, &S().form_path); }
int FI_set_font_path(const char* text) {
  S().font_path.clear();
  return parse_path(text, &S().font_path);
}

int FI_set_keyboard_buffer(char* buffer, int size) {
  // The layer is asked first, so a refusal leaves the State on its previous buffer. After that the
  // State keeps the caller's pointer, not a copy, and the memory must outlive its use by
  // keyboard_routine.
  if (Set_keyboard_buffer(buffer, size) != 0) return FI_KEYBOARD_BUFFER_REFUSED;
  S().keyboard = buffer;
  S().keyboard_size = size;
  return 0;
}

int FI_set_routine(int number, FI_routine r) {
  State& s = S();
  // Numbers from 1 to kRoutineLow index the table directly, and slot 0 is not reachable. The two
  // high numbers lie outside the table and have fields of their own.
  if (number >= 1 && number <= kRoutineLow) s.routines[size_t(number)] = r;
  else if (number == kRoutineHigh1) s.strlen_routine = r;
  else if (number == kRoutineHigh2) s.move_index_routine = r;
  else return FI_NO_SUCH_ROUTINE;
  return 0;
}

int FI_get_routine(int number, FI_routine* r) {
  State& s = S();
  if (number >= 1 && number <= kRoutineLow) *r = s.routines[size_t(number)];
  else if (number == kRoutineHigh1) *r = s.strlen_routine;
  else if (number == kRoutineHigh2) *r = s.move_index_routine;
  else return FI_NO_SUCH_ROUTINE;
  return 0;
}

int FI_set_env_routine(int number, FI_routine r) {
  // The routine number is also the index into env. kEnvFixed lies inside the range but can be
  // neither replaced nor read.
  if (number < kRoutineFirstEnv || number > kRoutineLastEnv || number == kEnvFixed)
    return FI_NO_SUCH_ROUTINE;
  S().env[size_t(number)] = r;
  return 0;
}

int FI_get_env_routine(int number, FI_routine* r) {
  if (number < kRoutineFirstEnv || number > kRoutineLastEnv || number == kEnvFixed)
    return FI_NO_SUCH_ROUTINE;
  *r = S().env[size_t(number)];
  return 0;
}

int FI_get_form_by_window(int window, FI_form** form) {
  State& s = S();
  *form = nullptr;
  // The window is checked before the popups, so a number out of range fails even while a popup is
  // up. With one up, the top popup's form is the answer for any valid window; popups counts from
  // 1, which makes popup_count the index of the top one.
  if (window < 0 || window >= kFormWindows) return FI_NO_SUCH_FORM;
  *form = s.popup_count > 0 ? s.popups[size_t(s.popup_count)] : s.by_window[size_t(window)];
  return *form ? 0 : FI_NO_SUCH_FORM;
}

int FI_map_std_colors(int screen, const Vlt_entry* slots, int count) {
  State& s = S();
  if (screen < 0 || screen >= kScreenCount) return FI_NO_SUCH_SCREEN;
  const int32_t* w = s.screens[screen].words;
  if (w[kInfoScreen] == -1 || !(w[kInfoFlags] & kScreenHasTable)) return FI_NO_SUCH_SCREEN;
  // With the shared map on, the result for whichever screen was asked replaces the one map that
  // all screens use.
  std::vector<int>& map = s.shared_map_on ? s.shared_map : s.maps[size_t(screen)];
  map.assign(size_t(s.std_count), 0);
  const int size = w[kInfoHighestIndex] + 1;
  // Tables of up to four slots get a fixed choice between slot 0 and the highest one, without
  // looking at the colours passed in. With 4 slots hi is 3, so colours 0, 1, 2 and 3 map to 3, 0,
  // 0 and 3; colours from 14 on stay 0.
  if (size <= kSmallTableSize && !s.shared_map_on) {
    const int hi = size - 1;
    const int fixed[14] = {hi, 0, 0, hi, hi, 0, hi, 0, hi, 0, hi, 0, 0, 0};
    for (size_t i = 0; i < map.size() && i < 14; ++i) map[i] = fixed[i];
    return 0;
  }
  for (int c = 0; c < s.std_count; ++c) {
    const Vlt_entry& want = s.std_colours[c];
    // The largest distance possible, black against white. The comparison below is strict, so a
    // slot exactly that far away does not win and 0 stays chosen.
    double best = 3.0 * 65535.0 * 65535.0;
    int chosen = 0;
    for (int k = 0; k < count; ++k) {
      // The differences are taken in double because the square of 65535 is already more than a
      // 32-bit int holds.
      const double dr = double(slots[k].red) - want.red, dg = double(slots[k].green) - want.green,
                   db = double(slots[k].blue) - want.blue;
      const double d = dr * dr + dg * dg + db * db;
      // The first slot that is close enough ends the search, even if a later one matches exactly,
      // so the order of the slots affects the result.
      if (d <= kColourCloseEnough) {
        chosen = slots[k].slot;
        break;
      }
      if (d < best) {
        best = d;
        chosen = slots[k].slot;
      }
    }
    map[size_t(c)] = count > 0 ? chosen : 0;
  }
  return 0;
}

// Finds the wanted pixel size or the next smaller one that exists, never a larger one. For 15
// points it starts at 18 pixels; if 14 is the largest present, 18 down to 15 are tried in vain, 14
// is loaded and the reported size is int(14 * 5 / 6 + 0.5) = 12.
int FI_load_font(const char* name, int points, int* actual_size, int* font) {
  State& s = S();
  auto fail = [&] {
    if (actual_size) *actual_size = -1;
    if (font) *font = -1;
    return int(FI_NO_SUCH_FONT);
  };
  if (!name) return fail();
  int n = int(points * double(kPointsToPixelsNum) / kPointsToPixelsDen + 0.5);
  // No font file is taller than the largest cell height its format holds: the lowering
  // starts there (a form file's size of thousands of points would otherwise look for
  // thousands of files first).
  n = std::min(n, symfont::kMostByte);
  const std::string short_name = To_short_name(name);
  std::string path;
  for (;;) {
    // Checked again at each size on the way down, so a size found by an earlier lowering is reused
    // and not loaded twice. At the same time a larger size on disk still wins over a smaller one
    // in memory.
    for (const Loaded_font& f : s.fonts) {
      if (f.name == name && f.pixels == n) {
        if (font) *font = f.font;
        if (actual_size) *actual_size = int(n * 5.0 / 6.0 + 0.5);
        return 0;
      }
    }
    // Ends the lowering, and also catches zero or negative points, which have matched no loaded
    // font by then.
    if (n <= 0) return fail();
    const std::string with_size = std::string(name) + "." + std::to_string(n);
    const std::string resource = upper(with_size);
    const std::string short_with_size = short_name + "." + std::to_string(n);
    // A resource in the program itself comes before files of the same size. Its name is upper
    // case, while the path passed to the loader keeps the name as given.
    if (resource.size() <= size_t(kResourceNameMax) &&
        FindResource(nullptr, resource.c_str(), RT_RCDATA)) {
      path = with_size;
      break;
    }
    bool found = false;
    // All directories are searched for one size before the next smaller one is tried, so a larger
    // font in the last directory beats a smaller one in the first.
    for (const std::string& entry : s.font_path) {
      if (exists(entry + "/" + short_with_size)) {
        path = entry + "/" + with_size;
        found = true;
        break;
      }
    }
    if (!found && exists("./" + short_with_size)) {
      path = "./" + with_size;
      found = true;
    }
    if (!found && exists(s.root + "/fonts/" + short_with_size)) {
      path = s.root + "/fonts/" + with_size;
      found = true;
    }
    if (found) break;
    --n;
  }
  int number = -1;
  // A font that is found but does not load ends the call with an error; smaller sizes are not
  // tried after that.
  if (env<int (*)(const char*, int*)>(kLoadSymbol)(path.c_str(), &number) != 0) return fail();
  // Recorded under the size found, not the size asked for, which is what the lookup at the top of
  // the loop compares with.
  s.fonts.push_back({name, n, number});
  if (font) *font = number;
  if (actual_size) *actual_size = int(n * 5.0 / 6.0 + 0.5);
  return 0;
}
