// State shared by the window system's source files: windows, classes, thread queues,
// timers and the input state, all guarded by the clock's lock. Window procedures are
// always called with the lock released.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/region.h"
#include "platform/win/trace.h"
#include "platform/win/window.h"

namespace platwin {

using Lock = std::unique_lock<std::mutex>;

constexpr uint32_t kHandleLimit = 65536;  // window handles stay below this
constexpr uint32_t kFirstHandle = 0x10;   // clear of the insert-after values 0 and 1
// Windows of other processes found by title get handles from kHandleLimit on, one per
// (process, window), so no handle of this process's windows can name one.
constexpr uint32_t kRemoteLimit = 4096;
constexpr uint8_t kKeyDown = 0x80;        // a key state's "down" bit
// Bits of a key message's lParam.
constexpr uint32_t kKeyAltBit = 1u << 29, kKeyWasDownBit = 1u << 30, kKeyReleaseBit = 1u << 31;

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HICON icon = nullptr;
  HBRUSH background = nullptr;
  int window_extra = 0;
  int windows = 0;  // windows of the class still alive
  ATOM atom = 0;    // CreateWindowEx takes it in place of the name
  // Each 4-byte index of the extra bytes names a whole pointer (index / 4 * 8): the
  // dialog class's DWL_* slots sit at 0, 4 and 8 and each holds a pointer.
  bool pointer_longs = false;
  // The class menu, loaded for each top-level window made without one: a resource name,
  // or a number when `menu_name` is empty and `menu_number` is not 0.
  std::string menu_name;
  uintptr_t menu_number = 0;
};

struct MenuItem {
  UINT flags = 0;  // MF_* bits kept with the item
  UINT id = 0;
  uintptr_t popup = 0;  // the pop-up's handle for MF_POPUP items
  std::string text;
};

struct Menu {
  bool popup = false;  // made as a pop-up rather than a bar
  std::vector<MenuItem> items;
  int highlighted = -1;  // the item the menu loop shows highlighted, or -1
};

// A menu or accelerator resource a module registered: the name is a string or a number.
struct ResourceName {
  HINSTANCE module = nullptr;
  std::string name;
  uintptr_t number = 0;  // when `name` is empty
};
struct MenuResource {
  ResourceName name;
  std::vector<MenuItem> rows;  // flags, id and text of each row, PLAT_MENU_END included
};
struct AcceleratorResource {
  ResourceName name;
  std::vector<ACCEL> entries;
  uintptr_t table = 0;  // the table LoadAccelerators made, once
};

// The windows' layout: the tree, z-order, rectangles, styles and redraw flags, which
// decide what each window shows on the screen. Every change of it counts a new layout
// generation, by which device contexts know their visible regions are out of date. The
// fields below read as plain values; writes go through them so that none is missed.
// Call with the lock held.
void note_layout_change();

inline bool layout_same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
template <typename T>
bool layout_same(const T& a, const T& b) {
  return a == b;
}

template <typename T>
class LayoutValue {
 public:
  LayoutValue() = default;
  LayoutValue(const LayoutValue&) = delete;
  LayoutValue& operator=(const LayoutValue&) = delete;
  operator const T&() const { return value_; }
  const T* operator->() const { return &value_; }
  LayoutValue& operator=(const T& value) {
    if (!layout_same(value_, value)) {
      value_ = value;
      note_layout_change();
    }
    return *this;
  }
  LayoutValue& operator|=(const T& bits) { return *this = T(value_ | bits); }
  LayoutValue& operator&=(const T& bits) { return *this = T(value_ & bits); }

 private:
  T value_{};
};

// A list of window handles in z-order, front to back.
class LayoutList {
 public:
  using const_iterator = std::vector<uint32_t>::const_iterator;
  operator const std::vector<uint32_t>&() const { return list_; }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }
  bool empty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  uint32_t front() const { return list_.front(); }
  uint32_t back() const { return list_.back(); }
  void insert(const_iterator at, uint32_t handle) {
    list_.insert(at, handle);
    note_layout_change();
  }
  void remove(uint32_t handle) {
    const auto at = std::remove(list_.begin(), list_.end(), handle);
    if (at == list_.end()) return;
    list_.erase(at, list_.end());
    note_layout_change();
  }

 private:
  std::vector<uint32_t> list_;
};

struct ScrollBar {
  int min = 0, max = 0, pos = 0;
  UINT page = 0;
  bool shown = false;
};

struct Window {
  uint32_t handle = 0;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  LayoutValue<uint32_t> style;
  uint32_t ex_style = 0;
  LayoutValue<uint32_t> parent;  // for WS_CHILD windows
  uint32_t owner = 0;            // for top-level windows
  LayoutList children;
  DWORD thread = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;  // child identifier
  uintptr_t menu = 0;         // a top-level window's menu bar
  uintptr_t system_menu = 0;  // its own copy of the system menu, once asked for
  uintptr_t shown_menu = 0;   // a pop-up window of the menu loop: the menu it shows
  LONG_PTR user_data = 0;
  std::string text;
  uint32_t title_entry = 0;        // number in the cross-process title registry, or 0
  std::string title_registered;    // the title it was entered under
  // The window rectangle in the parent's client coordinates (top level: screen), and the
  // client rectangle relative to the window rectangle's top-left corner.
  LayoutValue<RECT> rect;
  LayoutValue<RECT> client;
  RECT normal;  // restored rectangle while minimised or maximised
  POINT min_position{-1, -1};
  std::vector<std::pair<std::string, HANDLE_VALUE>> properties;
  std::vector<uint8_t> extra;  // the class's extra window bytes
  bool restore_to_maximized = false;
  Region update;  // what needs painting, in client coordinates (an icon: window coordinates)
  bool erase = false;
  bool frame_dirty = false;
  bool size_sent = false;  // WM_SIZE and WM_MOVE went out once
  ScrollBar bars[2];
  HCURSOR cursor = nullptr;  // last cursor set while the pointer was over it
  bool destroying = false;   // DestroyWindow has begun
  LayoutValue<bool> destroyed;   // gone from the tree; freed when no call is on it
  LayoutValue<bool> redraw_off;  // WM_SETREDRAW(FALSE): no painting, no invalidation
  int calls = 0;             // window procedure calls in progress
};

struct SentMessage {
  uint32_t hwnd = 0;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;
  bool done = false;
};

struct Timer {
  uint32_t hwnd = 0;
  uintptr_t id = 0;
  DWORD thread = 0;
  UINT elapse = 0;
  DWORD due = 0;
  TIMERPROC proc = nullptr;
};

// A device event as injected, cooked into messages when the thread takes its messages:
// hit test, activation and cursor then see the windows and capture as they are by then.
struct RawInput {
  bool mouse = false;
  UINT message = 0;     // WM_MOUSEMOVE, a button's WM_xBUTTONDOWN/UP, or a key message
  WPARAM key = 0;       // keys: the virtual key
  LPARAM key_bits = 0;  // keys: the lParam
  POINT pt;             // the pointer
  DWORD time = 0;
  WPARAM mouse_keys = 0;  // MK_* at the time
  std::vector<uint8_t> keys;  // the key state at the time
};

// Input a test scripted for a later time of the clock.
struct ScheduledInput {
  enum Kind { kMove, kButton, kKey };
  DWORD when = 0;
  Kind kind = kMove;
  int x = 0, y = 0;
  WPARAM code = 0;  // the button or the virtual key
  bool down = false;
};

struct Caret {
  uint32_t hwnd = 0;  // 0: the thread has no caret
  HBITMAP shape = nullptr;
  int width = 0, height = 0;
  POINT pos;
  int hidden = 1;  // hide count: shown at 0
};

struct ThreadQueue {
  DWORD thread = 0;
  std::deque<MSG> posted;
  // The process that posted each message of `posted`: this one, or the sender another
  // process's post was received from (the kernel's word for it).
  std::deque<int> posted_senders;
  // The posted message the thread took last (with its sender), which DispatchMessage
  // recognises; and the sender of the posted message being dispatched now (0: none).
  bool taken_posted = false;
  MSG taken_message;
  int taken_sender = 0;
  int dispatch_sender = 0;
  std::deque<MSG> input;
  // The key state each input message was made in; taking the message makes it the
  // thread's key state, which GetKeyState, TranslateMessage and accelerators read.
  std::deque<std::vector<uint8_t>> input_keys;
  std::vector<uint8_t> keys = std::vector<uint8_t>(256);
  std::deque<SentMessage*> sent;  // waiting to be run by this thread
  std::deque<RawInput> raw;       // device events not cooked yet
  bool cooking = false;
  bool quit = false;
  int quit_code = 0;
  DWORD message_time = 0;
  POINT message_pos;
  int in_send = 0;  // sent messages from other threads being run now
  // What WaitMessage counts as new: every arrival (post, send, device event, quit,
  // invalidation) bumps `arrivals`; each look at the queue records how many it has seen
  // and when, so timers that came due since then count as new as well.
  uint64_t arrivals = 0, seen = 0;
  DWORD looked_at = 0;
  Caret caret;
  int cursor_count = 0;  // ShowCursor's display count
};

// Something new for the thread's queue: wakes the waiting threads.
void note_arrival(ThreadQueue* queue);

struct System {
  std::vector<std::unique_ptr<Window>> windows = std::vector<std::unique_ptr<Window>>(kHandleLimit);
  std::vector<uint16_t> waiting = std::vector<uint16_t>(kHandleLimit);  // posted messages per handle
  uint32_t next_handle = kFirstHandle;
  std::vector<std::unique_ptr<WindowClass>> classes;
  LayoutList top_level;  // topmost windows first
  // Counts the layout's changes (note_layout_change); never 0.
  uint64_t layout_generation = 1;
  // Device contexts check their layout generation against a fingerprint of the whole
  // layout at every drawing call (set_layout_check).
  bool check_layout = false;
  std::map<DWORD, ThreadQueue*> queues;
  std::vector<Timer> timers;
  uint32_t active = 0, focus = 0, capture = 0;
  uint32_t setting_cursor = 0;
  DWORD last_input_thread = 0;  // took the last mouse event  // window whose WM_SETCURSOR is being answered
  struct Hook {
    uintptr_t id;
    DWORD thread;
    HOOKPROC proc;
  };
  std::vector<Hook> hooks;  // newest first
  POINT cursor_pos;
  HCURSOR cursor = nullptr;
  bool cursor_clipped = false;  // ClipCursor keeps the pointer in cursor_clip
  RECT cursor_clip;
  uint8_t keys[256] = {};  // the devices' state now; bit 0x80: down
  // Last button press, for double clicks.
  UINT last_click_message = 0;
  uint32_t last_click_window = 0;
  DWORD last_click_time = 0;
  POINT last_click_pos;
  bool last_click_was_double = false;
  int beeps = 0;
  uintptr_t next_hook = 1;
  std::map<uintptr_t, std::vector<ACCEL>> accelerators;
  uintptr_t next_accelerator = 1;
  std::vector<std::string> registered_messages;
  std::vector<PLAT_WINDOW_REF> remote_windows;  // handle kHandleLimit + index
  std::vector<ScheduledInput> scheduled;  // in time order
  PlatWinTrace* trace = nullptr;
  std::map<uintptr_t, std::unique_ptr<Menu>> menus;
  uintptr_t next_menu = 1;
  std::vector<MenuResource> menu_resources;
  std::vector<AcceleratorResource> accelerator_resources;
  uint32_t alt_pressed = 0;  // window that saw Alt go down with no key since
};

System& sys();  // call with the lock held
// For test programs: from now on each drawing call on a window's DC also works out a
// fingerprint of the whole layout, and the program stops with a message when the layout
// changed with no new generation counted. Call without the lock.
void set_layout_check(bool on);
Window* find(HWND hwnd);  // a live window, or null
Window* find(uint32_t handle);
inline uint32_t handle_of(HWND hwnd) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}
inline HWND hwnd_of(uint32_t handle) { return reinterpret_cast<HWND>(uintptr_t(handle)); }
ThreadQueue* current_queue();  // the calling thread's queue, made on first use
ThreadQueue* queue_of(DWORD thread);

// Calls the window's procedure with the lock released: the trace records it, and a
// window destroyed meanwhile is freed once its last call returns. 0 for a dead window.
LRESULT call_window(Lock& lock, uint32_t handle, UINT message, WPARAM wparam, LPARAM lparam);
// Sends: a direct call on the window's own thread, else a wait for that thread to run it.
LRESULT send_locked(Lock& lock, uint32_t handle, UINT message, WPARAM wparam, LPARAM lparam);
bool post_locked(uint32_t handle, UINT message, WPARAM wparam, LPARAM lparam, bool input,
                 DWORD time, const POINT* pt = nullptr,
                 const std::vector<uint8_t>* keys = nullptr);
// Injects the scripted input whose time has come.
void inject_due_input();
// What plat_inject_mouse_move, plat_inject_button and plat_inject_key do, lock held.
void inject_move_locked(int x, int y);
void inject_button_locked(int button, bool down);
void inject_key_locked(WPARAM virtual_key, bool down);
// Turns the thread's device events into input messages, one at a time while none waits.
void cook_raw(Lock& lock, ThreadQueue* queue);
// Runs the messages other threads sent to this thread.
void run_sent(Lock& lock, ThreadQueue* queue);
// Sends WM_PAINT to the calling thread's windows that wait for it, as dispatching it would
// (the menu loop's repaint while it waits on a display).
void paint_waiting_windows(Lock& lock);

// Geometry.
POINT client_origin(const Window* w);  // screen position of the client area
RECT screen_rect(const Window* w);     // window rectangle on the screen
bool visible_on_screen(const Window* w);
// Visible, and neither it nor an ancestor has its redraw turned off (WM_SETREDRAW).
bool drawable(const Window* w);
LayoutList& siblings_of(const Window* w);
uint32_t top_level_of(uint32_t handle);
bool is_child(uint32_t parent, uint32_t handle);

// Registers the standard control classes ("button", "static"), once; call without the
// lock (controls.cpp).
void register_system_classes();
// RegisterClass without that first step.
ATOM register_class(const WNDCLASS* wc);
// Makes WriteProfileString announce win.ini changes to the windows (settings.cpp).
void listen_to_win_ini();

// Window operations used across files.
bool show_locked(Lock& lock, uint32_t handle, int command);
bool set_pos_locked(Lock& lock, uint32_t handle, HWND after, int x, int y, int cx, int cy,
                    UINT flags);
bool destroy_locked(Lock& lock, uint32_t handle);
void activate_locked(Lock& lock, uint32_t handle, WPARAM how);
void set_focus_locked(Lock& lock, uint32_t handle);
void invalidate_locked(Window* w, const RECT* rect, bool erase);
// Invalidates as InvalidateRect does: a parent without WS_CLIPCHILDREN passes the part
// over each visible child on to that child.
void invalidate_with_children(Window* w, const RECT* rect, bool erase);
void free_if_done(Window* w);
// Puts a top-level window's title in the cross-process registry, follows a new title,
// and takes it out when the window is destroyed or untitled.
void sync_title(Window* w);
// The registry entry a handle from FindWindow stands for; false for other handles.
bool remote_window(uint32_t handle, PLAT_WINDOW_REF* ref);
// Messages of the system's own range carry pointers or drive the window's state from
// inside; between processes only those made of plain integers travel.
bool remote_message_allowed(uint32_t message);
void activate_other(Lock& lock, uint32_t leaving);
LRESULT call_cbt_hooks(Lock& lock, int code, WPARAM wparam, LPARAM lparam);
// Registers one of the system's own classes under a fixed atom (the dialog class,
// 32770); 0 when the name or the atom is taken.
ATOM register_system_class(const WNDCLASS* wc, ATOM atom, bool pointer_longs);
void kill_timers_of(uint32_t handle);
WPARAM size_type(const Window* w);
void send_move_size(Lock& lock, uint32_t handle, bool move = true, bool size = true);

// Non-client geometry and default handling. The frame's band on each side and the rows
// of the caption (its last row is the client area's top border).
struct Insets {
  int x = 0, y = 0, caption = 0;
};
Insets frame_insets(uint32_t style, uint32_t ex_style);
// Paints the frame as DefWindowProc does (nonclient_paint.cpp), caption colours as for an
// active window or not; the lock is let go while it draws.
void paint_frame(Lock& lock, uint32_t handle, bool active);
// Non-client geometry and default handling. `menu_bar`: the window has a menu row.
RECT nonclient_client(uint32_t style, uint32_t ex_style, const RECT& window,
                      bool menu_bar = false);  // screen-free
// Top of the menu row below the caption, from the window rectangle's top.
int menu_bar_offset(uint32_t style, uint32_t ex_style);
int menu_bar_height();
LRESULT default_hit_test(Window* w, POINT screen);
// The cursor WM_SETCURSOR's default shows off the client area for a hit code: the sizing
// cursors on a sizing frame's sides and corners, else the arrow (cursor.cpp).
HCURSOR cursor_for_hit(LRESULT hit);
// Keeps a pointer position inside ClipCursor's rectangle, when there is one.
void clip_pointer(int* x, int* y);
uint32_t window_at(POINT screen, const std::vector<uint32_t>& skip);
int metric(int index);
void press_scroll_bar(Lock& lock, uint32_t handle, int bar, POINT screen);
// Where the parts of a scroll bar of `length` pixels lie along it: an arrow box at each
// end, the thumb in the track between them at the position's share of min..max. A bar
// too short for both arrows and the thumb halves its length between the arrows and has
// no thumb (thumb 0).
struct ScrollLayout {
  int length = 0, arrow = 0, thumb = 0, thumb_at = 0;
};
ScrollLayout scroll_layout(int length, int arrow, int thumb, int min, int max, int pos);
// A window's own bar (SB_HORZ, SB_VERT) laid out along its client area's side as the scroll
// bar control lays out itself: the thumb at the position's share of the minimum to the
// highest position (the maximum less the page).
ScrollLayout window_bar_layout(const Window* w, int bar);
// Whether a window's own bar shows a thumb and black arrows: its window is enabled and
// something is left to scroll.
bool window_bar_live(const Window* w, int bar);
// Paints a window's shown scroll bars at once, after a change of range, page or position
// with redraw (nonclient_paint.cpp); the lock is let go while it draws.
void paint_scroll_bars(Lock& lock, uint32_t handle);
// The SB_* code a press at `along` pixels from the bar's start asks for (SB_THUMBPOSITION
// on the thumb).
WPARAM scroll_part_at(const ScrollLayout& layout, int along);
// The position a thumb whose leading edge lies at `thumb_at` stands for, within min..max.
int scroll_position_at(const ScrollLayout& layout, int thumb_at, int min, int max);

// Exposure (expose.cpp): what each visible window shows of itself on the screen (screen
// coordinates; its visible children and the windows in front taken away), and the desktop
// left uncovered, within the area a change can touch. A map taken before a change of
// windows and given to expose_changes afterwards invalidates, with erasing, what each
// window newly shows and marks uncovered frames for WM_NCPAINT. `moved` (with its
// children) moved by `delta` on the screen: what it showed before is carried along, and
// only the rest of it is drawn again.
struct ScreenMap {
  RECT area;  // screen coordinates; nothing outside it is mapped
  std::vector<std::pair<uint32_t, Region>> shown;
  Region desktop;
};
ScreenMap screen_map(const RECT& area);
// What SetWindowPos with `pos` can change on the screen: the window's old and new places.
RECT change_area(const Window* w, const WINDOWPOS& pos);
void expose_changes(Lock& lock, const ScreenMap& before, uint32_t moved, POINT delta);

// Menus.
// Item flags a menu keeps; MF_BYPOSITION, MF_HILITE and MF_SYSMENU are about a call.
constexpr UINT kMenuItemFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP |
                                MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR;
Menu* find_menu(uintptr_t handle);
// An item's '&' letter in lower case (or 0).
char menu_mnemonic(const std::string& text);
// The window's own system menu, made on first use.
uintptr_t system_menu_of(Window* w);
bool has_menu_bar(const Window* w);
// Destroys a dying window's menu bar and system menu.
void release_menus_of(Window* w);
// The class menu for a new top-level window, or 0.
uintptr_t class_menu(const WindowClass* cls);
// WM_SYSCOMMAND's SC_KEYMENU (the key in lParam: 0 for Alt alone, ' ' for the system
// menu, else a mnemonic) and SC_MOUSEMENU (the screen point in lParam).
void menu_command(Lock& lock, uint32_t handle, WPARAM command, LPARAM lparam);

}  // namespace platwin
