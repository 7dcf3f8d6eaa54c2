// The layer's cursors (normal and busy, per window), the pointer warp, the bell, its
// message box, and the help file that F1 and Show_help_contents open.

#include <string>

#include "forms/layer_internal.h"
#include "platform/win/dialog.h"
#include "platform/win/help.h"

namespace layer {

namespace {

constexpr int kFatalKind = 1, kWarningKind = 2;
constexpr int kExtraBeeps = 3;

// WindowFromPoint gives the topmost window at the pointer, so a window covered there by another
// does not count as under it.
bool pointer_over(const Win_record* r) {
  POINT p;
  GetCursorPos(&p);
  return r->hwnd && WindowFromPoint(p) == r->hwnd;
}

void record_cursor(int window, bool busy) {
  Layer& L = state();
  Win_record* r = record(window);
  if (!r) return;
  // The choice is stored even while the cursor is hidden or the pointer is elsewhere;
  // set_cursor_for and Show_cursor apply it later. Null stands for the normal cursor.
  r->cursor = busy ? L.busy_cursor : nullptr;
  if (r->cursor_shown && pointer_over(r)) SetCursor(busy ? L.busy_cursor : L.normal_cursor);
}

}  // namespace

void set_cursor_for(int window) {
  Layer& L = state();
  Win_record* r = window >= 0 ? record(window) : nullptr;
  if (!r) return;
  if (r->cursor_shown) SetCursor(r->cursor ? r->cursor : L.normal_cursor);
  else SetCursor(nullptr);
}

int open_help(const std::string& path) {
  return WinHelp(state().screen, path.c_str(), HELP_CONTENTS, 0) ? 0 : 1;
}

void close_help() {
  Help& h = state().help;
  if (!h.open) return;
  WinHelp(state().screen, h.path.c_str(), HELP_QUIT, 0);
  h.open = false;
}

}  // namespace layer

using namespace layer;

int Set_busy_cursor(int window) {
  if (!record(window)) return -1;
  record_cursor(window, true);
  return 0;
}

int Set_normal_cursor(int window) {
  if (!record(window)) return -1;
  record_cursor(window, false);
  return 0;
}

int Set_busy_cursor_all() {
  for (int w = 0; w < kWindowRecords; ++w) record_cursor(w, true);
  return 0;
}

int Set_normal_cursor_all() {
  for (int w = 0; w < kWindowRecords; ++w) record_cursor(w, false);
  return 0;
}

int Hide_cursor(int window) {
  Win_record* r = record(window);
  if (!r) return -1;
  // The state is a flag, not a count: one Show_cursor undoes any number of Hide_cursor calls.
  if (!r->cursor_shown) return 0;
  r->cursor_shown = 0;
  if (pointer_over(r)) SetCursor(nullptr);
  return 0;
}

int Show_cursor(int window) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (r->cursor_shown) return 0;
  r->cursor_shown = 1;
  if (pointer_over(r)) SetCursor(r->cursor ? r->cursor : state().normal_cursor);
  return 0;
}

int Set_mouse_position(int x, int y) {
  Layer& L = state();
  if (!L.screen) return -1;
  // Turns scrolled coordinates into client ones: x 500 with an x_offset of 120 lands at client x
  // 380.
  POINT p{x - L.scroll.x_offset, y - L.scroll.y_offset};
  ClientToScreen(L.screen, &p);
  SetCursorPos(p.x, p.y);
  return 0;
}

// Any count above 1 gives the same four beeps, one and three extra; 0 or less still gives one.
int Ring_bell(int count) {
  MessageBeep(0);
  if (count > 1)
    for (int i = 0; i < kExtraBeeps; ++i) MessageBeep(0);
  return 0;
}

int Show_message_box(int, const char* text, int kind) {
  const char* caption = kind == kFatalKind ? "FATAL" : kind == kWarningKind ? "WARNING" : "NOTE";
  const UINT icon = kind == kFatalKind     ? MB_ICONERROR
                    : kind == kWarningKind ? MB_ICONWARNING
                                           : MB_ICONINFORMATION;
  MessageBox(state().screen, text ? text : "", caption, MB_OK | icon);
  return 0;
}

// Takes exactly one directory and adds a slash unless it ends in one: "C:/app" and "a.hlp" give
// "C:/app/a.hlp". A refused call still forgets the former file, so Show_help_contents then returns
// -1.
int Set_help_file(int count, const char* const* directories, const char* name) {
  Help& h = state().help;
  // Must come before the path is cleared, since close_help passes the old path to WinHelp to close
  // it.
  Quit_help();
  h.path.clear();
  if (count != 1 || !directories || !directories[0] || !name) return -1;
  std::string path = directories[0];
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  h.path = path + name;
  return 0;
}

// Returns -1 when no help file is set and 1 when WinHelp fails. Only a success sets `open`, which
// close_help needs before it sends HELP_QUIT.
int Show_help_contents() {
  Help& h = state().help;
  if (h.path.empty()) return -1;
  if (open_help(h.path) != 0) return 1;
  h.open = true;
  return 0;
}

int Quit_help() {
  close_help();
  return 0;
}
