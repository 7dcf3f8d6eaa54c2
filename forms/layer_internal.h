// The window layer's own state, shared by its source files: the start-up facts, the
// window table and its records, the event queues and click detection, the timers, the
// scrolling state and the message strip. One program has one layer; WinMain sets it up
// afresh and takes it down, so tests can run the layer again and again in one process.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "platform/win/gdi.h"
#include "platform/win/window.h"

namespace layer {

// ---- Drawing attributes ---------------------------------------------------------------
constexpr uint16_t kPenSolid = 0, kPenDotted = 1;
struct Draw_attrs {
  int16_t clip_x1 = 0, clip_y1 = 0, clip_x2 = 0, clip_y2 = 0;
  int16_t x = 0, y = 0;
  int16_t weight = 0;
  int16_t style = kSolidStyle;
  int16_t bg_mode = kTransparentMode;
  uint16_t pen_style = kPenSolid;
  uint16_t colour_mode = kColourTable;
  uint32_t fg = 0;  // a slot, or 0x00BBGGRR in true colour
  uint32_t bg = 0;  // a slot
  HBITMAP pattern = nullptr;  // 8 x 8 white and black, or none: solid fills
};

// ---- Window records -------------------------------------------------------------------
// Change flags of refresh events.
constexpr uint16_t kChangeAlways = 0x01, kChangeMoved = 0x10, kChangeSized = 0x20;

struct Win_record {
  HDC dc = nullptr;
  HWND hwnd = nullptr;
  int16_t min_w = 0, min_h = 0, max_w = 0, max_h = 0;
  int16_t hint_a = 0, hint_b = 0;
  uint16_t motion_mask = 0;
  uint8_t cursor_shown = 1;
  uint8_t click_modes[3] = {0, 0, 0};
  HCURSOR cursor = nullptr;  // none: the normal cursor
  Draw_attrs attrs;
  std::vector<Draw_attrs> stack;  // saved copies, newest last
  HPEN pen = nullptr;            // the pen the layer selected into the DC
  // Window 0 only: the records a pop-up replaced, oldest first.
  std::vector<std::unique_ptr<Win_record>> saved;
  HBITMAP saved_bits = nullptr;  // what lay under a pop-up window
  int16_t level = 0;
  uint16_t changes = kChangeAlways;
  uint8_t flags = 0;
  uint8_t collapsed = 0;
  uint8_t displayed = 0;
  std::string name;
};

// ---- Events ---------------------------------------------------------------------------
struct Event_node {
  int32_t v[11] = {};
  uint8_t bytes[2] = {0, 0};  // keyboard events
};

// The pending click sequence.
struct PendingClick {
  bool pending = false;
  int window = 0, button = 0;
  int16_t x = 0, y = 0;
  int state = 0;
  DWORD last = 0;  // time of its last transition
};

// ---- Timers ---------------------------------------------------------------------------
struct TimerPlace {
  bool in_use = false;  // a place of its own: a due time may be any tick, 0 included
  DWORD due = 0;
  DWORD period = 0;
  bool repeat = false;
};

// ---- Scrolling ------------------------------------------------------------------------
struct Scrolling {
  int y_offset = 0, x_offset = 0;
  int16_t max_y = 0, max_x = 0;
  int16_t page_h = 0, page_w = 0;
  bool resetting = false;
  bool scrolling = false;
  std::unique_ptr<std::array<RECT, kWindowRecords>> pending;  // repaints during a scroll
};

// ---- Message strip ---------------------------------------------------------------------
constexpr int kKeyinOrdinary = 2, kKeyinEscape = 1, kKeyinEnter = 8, kKeyinHome = 64,
              kKeyinEnd = 128;
struct MsgStrip {
  bool exists = false;
  bool hidden = false;
  int field_count = kMsgFields;
  HWND fields[kMsgFields] = {};
  HWND frames[kMsgFields] = {};
  HWND keyin = nullptr;
  WNDPROC keyin_proc = nullptr;  // the edit control's own procedure
  int16_t keyin_field = 0;       // 1-4 while a keyin is open there
  bool keyin_shown = false;
  int prompt_width = 0;
  char* buffer = nullptr;
  int buffer_size = 0;
  int keyin_length = 0;
  uint32_t text_colour[kMsgFields] = {7, 7, 7, 7};
  uint32_t background = 6;
  HBRUSH brush = nullptr;
  int field_height = 0, field_width = 0, strip_height = 0;
  int16_t classes[256] = {};
};

// ---- Help ------------------------------------------------------------------------------
struct Help {
  std::string path;
  bool open = false;
};

// ---- The layer -------------------------------------------------------------------------
struct Layer {
  int run = 0;  // counts the layer's runs in this process (WinMain makes a new one)
  // Start-up facts.
  std::string module_path;
  std::string program_name = "Tessaron";
  std::string program_dir;
  std::string fonts_dir = "/";
  std::string screen_class, window_class;
  HINSTANCE instance = nullptr;
  HICON app_icon = nullptr, win_icon = nullptr;
  HCURSOR normal_cursor = nullptr, busy_cursor = nullptr;
  HACCEL accelerators = nullptr;
  int show_command = SW_SHOWMAXIMIZED;
  bool layer_open = false;
  bool screen_destroyed = false;
  bool started = false;
  int max_x = 0, max_y = 0;  // the screen extent
  HWND screen = nullptr;
  bool presenting = false;

  // Palette.
  std::vector<uint8_t> bitmap_header;  // for pixel-block transfers
  std::vector<uint8_t> block_buffer;   // the pixel blocks' fixed buffer
  int depth = 8;
  int highest_index = 255;
  HPALETTE palette = nullptr;
  bool four_bit = false;
  bool true_colour_enabled = false;

  // Windows.
  std::array<Win_record*, kWindowSlots> table{};
  std::array<Win_record, kWindowRecords> records{};
  int deleting = -1;  // the slot Delete_win is destroying
  bool popup_mode = false;
  HWND topmost = nullptr;
  bool suppress_refresh = false;
  bool maximising = false;
  bool size_move = false;

  // Events.
  uint32_t enabled = 0, pending_mask = 0;
  std::array<std::deque<Event_node>, kEventKinds> queues;
  bool tracking = false;
  int last_motion = -1;
  char* keyboard_buffer = nullptr;
  int keyboard_size = 0;
  int last_transition[3] = {0, 0, 0};
  PendingClick click;
  bool time_base_set = false;
  DWORD time_base = 0;

  // Timers.
  std::array<TimerPlace, kTimerCount> timers{};
  int places_in_use = 0;
  bool armed = false;
  DWORD armed_time = 0;

  Scrolling scroll;
  MsgStrip strip;
  Help help;
};

Layer& state();
// Starts a fresh layer (WinMain) and frees the old one's records.
void reset_state();

// Start-up steps of WinMain, and its clean-up.
void Set_program_name(const std::string& module_path);
void Find_fonts_dir();
void Leave_tools();

// The error exit's exception: WinMain catches it. `status` is the process's.
struct Exit {
  int status = 0;
};
[[noreturn]] void exit_with(int status);

// ---- Shared helpers -------------------------------------------------------------------
// The record of a window number (taken modulo 64), or null.
Win_record* record(int window);
// Whether a window is shown and not collapsed, so that drawing reaches it.
bool drawable(const Win_record* r);
// The GDI colour of a slot or of a window's foreground.
COLORREF slot_colour(uint32_t slot);
COLORREF fg_colour(const Win_record* r);
// A new solid 1-pixel pen of the window's pen style and foreground colour, selected into
// its DC; the layer's former pen is deleted.
void make_pen(Win_record* r);
// Sets a new record's device context up: palette, text colour, pen, background.
void prepare_dc(Win_record* r);
// Deletes what a window's record holds of GDI objects (pen, patterns); called from the
// destroy message.
void release_gdi(Win_record* r);
void init_attrs(Win_record* r, int x0, int y0, int x1, int y1);
// The three procedures of the layer's classes.
LRESULT Screen_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT Layer_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT Common_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT Collapsible_nc_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Messages shared by the screen's and the layer windows' procedures; true when handled.
bool shared_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool screen,
                    LRESULT* result);
void Release_win_slot(HWND hwnd);
void Layer_paint(HWND hwnd);
void Scroll_paint(HWND hwnd, int window);
// Keyboard events of the editing keys and characters.
void key_down_event(WPARAM key);
void char_event(WPARAM character);
void Button_transition(int window, int button, int transition, WPARAM keys, LPARAM position);
bool Button_flush_check();
void Track_motion(int window, LPARAM position);
void Timer_dispatch();
void Check_timers();
// The layer's platform timers on the screen window: the soft timers', the pending
// click's end, and the presenter's pump.
constexpr uintptr_t kSoftTimerId = 1, kClickTimerId = 2, kPresentTimerId = 3;
// Waits, without spinning, for a window message (or until `deadline` when `has_deadline`).
void wait_for_message(bool has_deadline, DWORD deadline);
// The message strip's colour answer for one of its controls; null when not one of them.
HBRUSH strip_colour(HDC dc, HWND control);
bool strip_has_keyin_focus();
void focus_keyin();
bool is_strip_control(HWND hwnd);
// The help request (F1 and Show_help_contents).
int open_help(const std::string& path);
void close_help();
// Screen window helpers.
void set_cursor_for(int window);
int popup_client_check(int x, int y);  // inside window 0's client area (pop-up mode)
// A start-up allocation that can be made to fail in tests.
bool allocation_allowed(const char* what);
// Pixel blocks: the bitmap header (a 40-byte header and 256 colour cells) and the fixed
// buffer, made at start-up; one RGB component dithered for window pixel x, y.
constexpr size_t kBlockBufferBytes = 2048;
void Alloc_block_header();
// A device-independent bitmap header of 40 bytes and 256 cells, its fixed fields set
// (planes 1, no compression, 100 pixels a metre), the rest 0.
void New_block_header(std::vector<uint8_t>* bytes);
uint8_t Dither_rgb_component(int component, int x, int y);

}  // namespace layer

// Tests make a start-up allocation fail by naming it ("bitmap header", "palette"); null
// clears it.
void Layer_fail_allocation(const char* what);
