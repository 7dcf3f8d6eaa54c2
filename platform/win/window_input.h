// Input for the headless window system: what a mouse and a keyboard would do, injected by
// tests (and later by a screen presenter). An injected event changes the pointer and key
// state at once and waits, stamped with the clock's time, in the queue of the thread it is
// meant for; that thread turns it into messages (hit test, cursor, activation by a click,
// double-click detection) when it next looks for messages.
#pragma once

#include "platform/win/window.h"

// Buttons of plat_inject_button.
constexpr int PLAT_BUTTON_LEFT = 0, PLAT_BUTTON_RIGHT = 1, PLAT_BUTTON_MIDDLE = 2;

// Moves the pointer to a screen position.
void plat_inject_mouse_move(int x, int y);
// Presses or releases a button at the pointer's position.
void plat_inject_button(int button, bool down);
// Presses or releases a key (virtual-key code); VK_SHIFT, VK_CONTROL and VK_MENU (Alt)
// change the state that later keys and mouse messages carry.
void plat_inject_key(WPARAM virtual_key, bool down);

// Scripted input: the event is injected when the clock reaches `when` (a tick count), by
// the first thread that looks for messages from then on. A program waiting for messages
// waits for it, so on the fake clock a script runs at exact times without a second thread.
void plat_schedule_mouse_move(DWORD when, int x, int y);
void plat_schedule_button(DWORD when, int button, bool down);
void plat_schedule_key(DWORD when, WPARAM virtual_key, bool down);
void plat_cancel_scheduled_input();

// How often the system has beeped (MessageBeep and refused clicks).
int plat_beep_count();
// The cursor last set for a window while the pointer was over it (null when none).
HCURSOR plat_window_cursor(HWND hwnd);

// The calling thread's caret as recorded (nothing is drawn headless): false when the
// thread has none. `hide_count` 0 means shown.
struct PLAT_CARET {
  HWND hwnd = nullptr;
  HBITMAP shape = nullptr;
  int width = 0, height = 0;
  POINT pos;
  int hide_count = 0;
};
bool plat_caret_state(PLAT_CARET* caret);
