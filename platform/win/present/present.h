// Presenting the emulated screen on a real display: one SDL2 window of the screen's size
// shows what the window system drew, and the display's mouse and keys come back as the
// window system's injected input. Nothing here draws; the screen stays the only picture.
// Without a display (or when a program does not ask) the window system runs headless.
// The calls below belong to one thread: the one that opened the presenter.
#pragma once

#include "platform/win/cursor.h"
#include "platform/win/window.h"

// Opens the presenter when a display exists: SDL_VIDEODRIVER names a driver (the
// "dummy" driver opens a window that shows nothing), or DISPLAY or WAYLAND_DISPLAY is
// set. False, and nothing opened, without one, when an input script drives the program
// (plat_input_script_start, which this starts), or when SDL cannot open its window (the
// reason goes to standard error); true when it is open, also on a second call.
bool plat_present_open();
bool plat_present_is_open();

// Called from the program's message loop or a timer of its own (every 10 to 20 ms keeps
// the pointer smooth): shows the screen when it changed since it was last shown (or the
// display asked for the window to be drawn again), and injects the mouse and key events
// the display reported since the last call. Gives false once the user closed the display
// window (the presenter is then closed and the program decides what to do); true
// otherwise, also when no presenter is open.
bool plat_present_pump();

// Closes the window and releases SDL's video; keys and buttons still held are released
// first, so none stays down in the window system.
void plat_present_close();


// The cursor the presenter last handed the display: the window system's cursor it shows
// (the one set now; the arrow for none or one that names no cursor), a system cursor's
// number or the program's image as it went to SDL_CreateColorCursor with its hot spot,
// whether it shows, and whether SDL made it (the dummy driver makes no cursors at all).
struct PLAT_PRESENTED_CURSOR {
  HCURSOR cursor = nullptr;
  PLAT_CURSOR_IMAGE image;
  bool visible = true;
  bool made = false;
};
// False when no presenter is open (or it has shown no cursor yet).
bool plat_present_cursor(PLAT_PRESENTED_CURSOR* cursor);
