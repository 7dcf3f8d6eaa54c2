// The window layer of the forms programs: the workstation window model (numbered windows
// over one screen window, one shared palette, queued events of seventeen kinds, drawing
// in window colours and patterns, timers, a scrolled screen and a message strip) on the
// window system of platform/win. The layer owns the process entry: it sets up, calls the
// program's app_main hook and cleans up. Library forms. Symbol fonts are symbol_font.h's.
//
// Conventions: operations take the window number first and use it modulo 64; they give 0
// on success and -1 on failure; drawing on a hidden or collapsed window does nothing and
// gives 0; regions are inclusive rectangles in the layer's screen coordinates (the screen
// window's client coordinates plus the scroll offsets); times are ticks of 1/60 s.
#pragma once

#include <cstdint>

#include "platform/win/gdi.h"
#include "platform/win/window.h"

// ---- Program hooks ---------------------------------------------------------------------
// Every program defines app_main and app_window_proc. The others have defaults in the
// library that a program's own definition replaces at link time.
int app_main(int argc, char** argv, char** envp);  // result not used
LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
const char* app_menu_resource();      // default null: the screen window has no menu
uint32_t app_window_style();          // default WS_VSCROLL | WS_HSCROLL
int app_window_framed();              // default 1: an overlapped frame, 0 a pop-up
int app_show_command(int show);       // default SW_SHOWMAXIMIZED whatever it is given
int app_close_query();                // default 1: the program may close
int screen_saver_allowed();           // default 1
// A rectangle (window coordinates, right and bottom exclusive) to repaint while the
// screen scrolls; 1 when the program repainted it. The default fills it black, gives 0.
int app_paint_window(int window, int x0, int y0, int x1, int y1);

// ---- Start-up and end ------------------------------------------------------------------
// The whole start-up and end sequence: environment, program name, fonts directory, the
// two classes, then app_main with the real arguments (argv[0] the program's path).
// Returns the exit status: 0 when app_main returns or the screen window is closed, 1
// after a start-up allocation failure.
int WinMain(int argc, char** argv, char** envp);
int Enter_tools();  // 0, or -1 when no palette could be made; a second call does nothing
int Exit_tools();   // does nothing; 0
// The error exit: unwinds to WinMain, which cleans up and ends the program (status 0).
[[noreturn]] void Jump_to_exit();
// The same exit with the program's status (a fatal failure is not reported as success).
[[noreturn]] void Jump_to_exit_with(int status);

// What start-up found: "Tessaron" before and without a program path; the directory ends
// with '/' (empty without one); the fonts directory ends with '/' ("/" when none exists).
const char* Inq_program_name();
const char* Inq_program_dir();
const char* Inq_fonts_dir();
HWND Inq_screen_window();
HACCEL Inq_accelerators();
void Set_accelerators(HACCEL table);  // applied by Pump_messages for the screen window
// Highest usable x and y of the screen.
void Inq_screen_extent(int* max_x, int* max_y);

// Loads the symbol font NAME at the nearest size the suite's font files come in (up to 17
// points 14, then 18, 22, 24, 30 and from 36 on 36) from the fonts directory:
// Read_symbol_file of "<fonts dir>NAME.SIZE", its result and font number.
int Load_named_font(const char* name, int size, int* font);
// The size Load_named_font loads for a size asked for.
int Named_font_size(int size);

// ---- Screen palette and description ----------------------------------------------------
constexpr int kScreenCount = 8;
constexpr int kScreenInfoWords = 25;
constexpr int kStdColorCount = 14;  // standard colours, palette slots 1-14
struct Screen_info {
  int32_t words[kScreenInfoWords];
};
// Word positions in a Screen_info record.
enum ScreenInfoWord {
  kInfoScreen = 0,
  kInfoPlanes = 1,
  kInfoHighestIndex = 2,
  kInfoUnset = 3,
  kInfoEight = 4,
  kInfoStdCount = 5,
  kInfoStdFirst = 6,
  kInfoWidth = 7,
  kInfoHeight = 8,
  kInfoFlags = 9,
  kInfoSlots = 10,
  kInfoPlanesAgain = 11,
};
constexpr int32_t kScreenHasTable = 0x2, kScreenTrueColour = 0x100;
// One palette slot: slot number and 16-bit red, green and blue.
struct Vlt_entry {
  uint16_t slot, red, green, blue;
};
int Inq_screen_info(Screen_info screens[kScreenCount]);
int Inq_active_screen(int* screen);
int Inq_std_colors(const Vlt_entry** entries, int* count);
int Inq_depth();           // bits per pixel as the layer counts them (at most 24)
int Inq_highest_index();   // the highest colour index (at most 255)
HPALETTE Inq_palette();    // the shared palette, or null
// Writes palette slots and realises the palette in every window; -1 without a palette or
// when a slot lies above the highest index (the others are written).
int Load_vlt(int window, const Vlt_entry* entries, int count);
int Read_vlt(int window, Vlt_entry* entries, int count, int first_slot);

// ---- Windows ---------------------------------------------------------------------------
constexpr int kWindowSlots = 64;     // numbers are taken modulo 64
constexpr int kWindowRecords = 40;   // of which 0-39 can hold windows
constexpr int kTopmostLevel = 0x7fff;
// Creation flags.
constexpr int kWinSizingFrame = 0x01, kWinCaption = 0x02, kWinScreenRegion = 0x04,
              kWinSmallCaption = 0x08, kWinThinBorder = 0x10, kWinTransparent = 0x20;
constexpr int kWinNameMax = 76;

int Create_win_ex(int flags, int level, const char* name, int x0, int y0, int x1, int y1,
                  int* window);
int Create_win(int screen, int x0, int y0, int x1, int y1, int* window);
int Create_framed_win(int screen, int x0, int y0, int x1, int y1, int* window);
int Create_win_at_level(int screen, int level, int x0, int y0, int x1, int y1, int* window);
int Display_win(int window);
int Modify_win_region(int window, int x0, int y0, int x1, int y1);
int Collapse_win(int window);
int Uncollapse_win(int window);
int Inq_win_collapse(int window, int* flag);
int Set_win_collapse_pos(int window, int x, int y);
// Where the window's collapsed icon lies on the screen; -1 (and 0, 0) for no such window or
// when the window system does not tell.
int Inq_win_collapse_pos(int window, int* x, int* y);
int Delete_win(int window);
int Clear_win(int window);
int Inq_win_region(int window, int* x0, int* y0, int* x1, int* y1);
int Inq_win_screen(int window, int* screen);
int Inq_win_obscured(int window, int* flag);
int Set_win_min_max_size(int window, int min_w, int min_h, int max_w, int max_h);
int Set_win_resize_hint(int window, int a, int b);
int Set_win_name(int window, const char* name);
int Set_screen_name(const char* name);
int Raise_win(int window);
int Lower_win(int window);
HDC Inq_win_dc(int window);
HWND Inq_win_hwnd(int window);
// The window system's default handling of a message to a layer window.
LRESULT Default_win_proc(int window, UINT message, WPARAM wparam, LPARAM lparam);
int Inq_frame_width();
int Inq_frame_height();
int Inq_caption_height();
int Begin_popup(int screen, int ignored, int* window);
int End_popup(int window);
int Create_popup_win(int window, int x0, int y0, int x1, int y1);
int Open_popup_win(int window, int x0, int y0, int x1, int y1);
int Delete_popup_win(int window);
int Find_win_slot(HWND hwnd);
HDC Find_win_dc(HWND hwnd);

// ---- Events ----------------------------------------------------------------------------
constexpr uint32_t KEYBOARD_EVENT = 0x1, BUTTON_EVENT = 0x2, REFRESH_EVENT = 0x4,
                   DELETE_EVENT = 0x8, KIND4_EVENT = 0x10, KEYIN_EVENT = 0x20,
                   KIND6_EVENT = 0x40, KIND7_EVENT = 0x80, KIND8_EVENT = 0x100,
                   CHANNEL_EVENT = 0x200, COLLAPSE_EVENT = 0x400, KIND11_EVENT = 0x800,
                   TIMER_EVENT = 0x1000, REGION_EVENT = 0x2000, USER_EVENT = 0x4000,
                   KIND15_EVENT = 0x8000, MOTION_EVENT = 0x10000;
constexpr int kEventKinds = 17;
// Transition codes of button events beyond 0 (release) and 1 (press): 2 click, 3 click
// and press, 4 double click, 5 double click and press, 6 release-press-release, 7
// release-press.
constexpr int kButtonLeftCtrl = 0, kButtonLeft = 1, kButtonRight = 2;
constexpr int kClickIntervalMs = 210;
// Motion kinds and masks.
constexpr int kMotionEnter = 1, kMotionLeave = 2, kMotionMove = 4;
// Keyboard bytes of the editing keys.
constexpr uint8_t kKeyHome = 1, kKeyDelete = 4, kKeyEnd = 5, kKeyCtrlDelete = 11,
                  kKeyBackspace = 127, kKeyLeft = 128, kKeyDown = 131, kKeyRight = 132,
                  kKeyUp = 133;
// Error numbers the posting and taking operations leave in errno.
constexpr int kErrRefused = 13, kErrNoMemory = 12, kErrEmpty = 2;

int Enable_events(uint32_t mask);
int Disable_events(uint32_t mask);
int Inq_enabled_events(uint32_t* mask);
int Inq_events(uint32_t* mask);
int Wait_for_events(uint32_t mask, uint32_t* pending);
int Wait_for_next_event(uint32_t mask, uint32_t* bit);
int Pump_messages();  // whether a button transition is pending afterwards
int Set_keyboard_buffer(char* buffer, int size);
int Inq_keyboard_buffer(char** buffer, int* size);

int Post_keyboard_event(int count, const char* bytes);
int Peek_keyboard_data(int* count);
int Get_keyboard_data(int* count);
int Flush_keyboard_events();
int Post_button_event(int window, int x, int y, int button, int transition, int time);
int Peek_button_data(int* window, int* x, int* y, int* button, int* transition, int* time);
int Get_button_data(int* window, int* x, int* y, int* button, int* transition, int* time);
int Flush_button_events();
int Post_refresh_area(int window, int screen, int x0, int y0, int x1, int y1, int ax0, int ay0,
                      int ax1, int ay1, int flags);
int Peek_refresh_area_data(int* window, int* screen, int* x0, int* y0, int* x1, int* y1,
                           int* ax0, int* ay0, int* ax1, int* ay1, int* flags);
int Get_refresh_area_data(int* window, int* screen, int* x0, int* y0, int* x1, int* y1,
                          int* ax0, int* ay0, int* ax1, int* ay1, int* flags);
int Flush_refresh_events();
int Post_delete_event(int window);
int Peek_delete_data(int* window);
int Get_delete_data(int* window);
int Flush_delete_events();
int Get_kind4_data(int* value);
int Flush_kind4_events();
int Post_keyin_event(int length);
int Get_keyin_data(int* length);
int Flush_keyin_events();
int Get_kind6_data(int* a, int* b, int* c);
int Flush_kind6_events();
int Get_kind7_data(int* a, int* b, int* c);
int Flush_kind7_events();
int Flush_kind8_events();
int Post_channel_event(int channel, int first, int second);
int Get_channel_data(int* channel, int* first, int* second);
int Flush_channel_events();
int Post_collapse_event(int window, int flag);
int Peek_collapse_data(int* window, int* flag);
int Get_collapse_data(int* window, int* flag);
int Flush_collapse_events();
int Get_kind11_data(int* value);
int Flush_kind11_events();
int Post_timer_event(int timer);
int Get_timer_data(int* timer);
int Flush_timer_events();
int Flush_kind13_events();
int Post_user_event(int value);
int Queue_user_value(int value);
int Peek_user_data(int* value);
int Get_user_data(int* value);
int Flush_user_events();
int Get_kind15_data(int* value);
int Flush_kind15_events();
int Post_motion_event(int window, int x, int y, int flag, int kind);
int Get_motion_data(int* window, int* x, int* y, int* flag, int* kind);
int Flush_motion_events();

// ---- Timers and the pointer ------------------------------------------------------------
constexpr int kTimerCount = 32;
int Add_timer(int ticks, int repeat, int* timer);
int Delete_timer(int timer);
int Wait_ticks(int ticks);
int Inq_mouse_in_win(int window, int* x, int* y, int* inside);
int Inq_mouse_on_screen(int* window, int* x, int* y, int* inside);

// ---- Screen scrolling and small captions ---------------------------------------------
void Inq_screen_origin(int* x, int* y);  // the scroll offsets
void Vscroll_screen(HWND screen, int code, int position);
void Hscroll_screen(HWND screen, int code, int position);
void Update_screen_scroll(HWND screen, int size_type, int width, int height);
void Reset_screen_scroll(HWND screen);
void Set_small_caption(HWND hwnd, int height);

// ---- Message strip ---------------------------------------------------------------------
constexpr int kMsgFields = 4;
int Create_msg_strip();
int Set_msg_field(int field, int style, const char* text);
int Inq_msg_strip(int ignored, int* state);
int Set_msg_strip_bg(int ignored, int index);
int Set_msg_field_count(int count);
int Set_msg_keyin_buffer(char* buffer, int size);
int Begin_msg_keyin(int field, int style, const char* prompt);
int End_msg_keyin();
void Layout_msg_strip();
void Hide_msg_strip();
int Inq_msg_strip_height();  // 2 x the keyin field's character height + 4 (0 before)
// Where a field lies (client coordinates of the screen window): -1 for no such field or
// no strip.
int Inq_msg_field_rect(int field, RECT* rect);
HWND Inq_msg_keyin_hwnd();
// The window of message field 1..count (the keyin field's is Inq_msg_keyin_hwnd's); null
// for another number or before the strip exists.
HWND Inq_msg_field_hwnd(int field);

// ---- Drawing attributes and primitives -------------------------------------------------
constexpr int kPatternRows = 8;
constexpr int kSolidStyle = -1, kTransparentMode = -1;
constexpr int kColourTable = 0, kTrueColour = 2;
// Coordinate types of Draw_polyline.
constexpr int kPointsDouble = 0, kPointsFloat = 2, kPointsInt32 = 4, kPointsInt16 = 6;

int Set_fg_index(int window, int slot);
int Set_fg_color(int window, int group, uint32_t colour);
int Set_bg_color(int window, int slot);
int Set_clip_rect(int window, int x1, int y1, int x2, int y2);
int Set_line_weight(int window, int weight);
int Set_line_style(int window, int style);
int Set_bg_mode(int window, int mode);
int Set_fill_pattern(int window, const int32_t rows[kPatternRows]);
int Push_draw_attrs(int window);
int Pop_draw_attrs(int window);
int Move_to(int window, int x, int y);
int Draw_to(int window, int x, int y);
int Draw_point(int window, int x, int y);
int Fill_rect(int window, int x1, int y1, int x2, int y2);
int Fill_quad(int window, int top_y, int bottom_y, int top_left_x, int bottom_left_x,
              int top_right_x, int bottom_right_x);
int Draw_polyline(int window, const void* points, int count, int type);
int Draw_polyline_rop(int window, int operation, const void* points, int count, int type);
int Draw_bit_block(int window, int ignored, int x1, int y1, int x2, int y2,
                   const uint8_t* bits);
int Draw_bitmap(int window, int x, int y, int width, int height, HBITMAP bitmap, int ignored);
int Block_move(int window, int x1, int y1, int x2, int y2, int x, int y);
int Save_win_area(int window, int x1, int y1, int x2, int y2, HBITMAP* bitmap);
int Restore_win_area(int window, int x, int y, HBITMAP bitmap);
int Free_win_area(HBITMAP bitmap);
int Set_busy_cursor(int window);
int Set_normal_cursor(int window);
int Set_busy_cursor_all();
int Set_normal_cursor_all();
// Hides the pointer while it is over the window, and shows it there again; each changes
// nothing when the cursor already is so. -1 for no such window.
int Hide_cursor(int window);
int Show_cursor(int window);
int Set_mouse_position(int x, int y);
int Set_win_button_mode(int window, int button, int mode);
int Set_win_button_modes(int window, int mode);
int Set_win_motion_mask(int window, int mask);
int Set_win_plane_mask(int window, int group, uint32_t mask);
int Enable_true_color(int mode, int* out_mode);
int Set_win_color_mode(int window, int mode);
int Inq_win_color_mode(int window, int* mode);
int Flush_draw(int window);
int Begin_draw(int window);
int End_draw(int window);
int Ring_bell(int count);
int Show_message_box(int ignored, const char* text, int kind);
int Set_help_file(int count, const char* const* directories, const char* name);
int Show_help_contents();
int Quit_help();

// ---- Pixel blocks ----------------------------------------------------------------------
// Inclusive rectangles in window coordinates, rows top first with no padding. Slots are
// 1, 2 or 4 bytes a pixel (little-endian; writes use the low byte); RGB pixels 4 bytes:
// red, green, blue, 0. Below 24 bits RGB components are dithered to multiples of 8 by the
// window pixel's own position, so adjacent blocks join without seams. A plane group other
// than 0 gives -1. The _pixel_ forms take RGB pixels in a true-colour window, else slots
// of one byte; the _line forms do nothing (0) for a rectangle that is not one row or
// column.
int Inq_pixel_block_size(int window, int x1, int y1, int x2, int y2, int group, int* size);
int Get_pixel_block(int window, int x1, int y1, int x2, int y2, int group, void* buffer);
int Get_pixel_line(int window, int x1, int y1, int x2, int y2, int group, void* buffer);
int Put_pixel_block(int window, int x1, int y1, int x2, int y2, int group, const void* data);
int Put_pixel_line(int window, int x1, int y1, int x2, int y2, int group, const void* data);
int Put_index_block(int window, int ignored, int x1, int y1, int x2, int y2,
                    const uint8_t* data);
int Put_index_block_n(int window, int x1, int y1, int x2, int y2, const void* data, int bytes);
int Get_index_block_n(int window, int x1, int y1, int x2, int y2, void* buffer, int bytes);
// The rectangle read back as one colour-table slot byte a pixel (the plane mask is not
// used): -1 for a bad window or an empty rectangle, 0 with nothing read while the window
// is hidden or collapsed.
int Get_index_block(int window, int ignored, int x1, int y1, int x2, int y2, uint8_t* buffer);
int Get_rgb_block(int window, int x1, int y1, int x2, int y2, uint8_t* buffer);
int Put_rgb_block(int window, int x1, int y1, int x2, int y2, const uint8_t* data);
// The rectangle left..right, top..bottom drawn from three 8-bit planes (red, green, blue)
// whose rows lie `row_length` bytes apart, as Put_rgb_block draws RGB pixels; -1 as it
// gives, or for a row length below the rectangle's width.
int Put_rgb_planes(int window, int left, int right, int top, int bottom, const uint8_t* red,
                   const uint8_t* green, const uint8_t* blue, int row_length);
