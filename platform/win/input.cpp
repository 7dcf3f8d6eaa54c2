// Mouse and keyboard: injected input goes through the processing a device's input would
// get (hit test, cursor, click activation, double clicks, key state) and is queued for the
// window's thread. Also capture, the pointer's position, key translation and accelerators.

#include <algorithm>
#include <cstdlib>

#include "platform/win/window_input.h"
#include "platform/win/keyboard_layout.h"
#include "platform/win/resource.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// Each injected event first updates the system key table or pointer, then waits as a RawInput on
// one thread's queue, carrying the key state and time of that moment. cook_raw later turns these
// into posted messages one at a time, asking window procedures for hit tests and activation on the
// way. The shared state in sys() is guarded by the clock lock: entry points take it, and the
// _locked helpers expect it held. Windows are carried as handles and looked up again after a send,
// because a handler may have destroyed them. Key translation and accelerators read the calling
// thread's own key table instead of the system one.
constexpr LRESULT kActivateAndEat = 2, kNoActivateAndEat = 4;
constexpr int kMaxTransparentLayers = 16;  // bound on HTTRANSPARENT look-throughs
// Client mouse messages and their non-client twins lie this far apart.
constexpr UINT kNonClientOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;
// One offset serves all three buttons because their messages are laid out alike: 0x201 + 2 is the
// left double click, 0x204 + 2 the right and 0x207 + 2 the middle.
constexpr UINT kDoubleClickOffset = WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;

// Right and bottom edges are outside, so of two windows that share an edge only one contains a
// point on it.
bool contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool skipped(uint32_t h, const std::vector<uint32_t>& skip) {
  return std::find(skip.begin(), skip.end(), h) != skip.end();
}

// Descends into the first child that contains the point and is visible, enabled and not skipped,
// and gives the window itself when no child qualifies. A disabled child is passed over, so its
// click lands on a sibling beneath it or on the parent.
uint32_t child_at(uint32_t handle, POINT p, const std::vector<uint32_t>& skip) {
  Window* w = find(handle);
  for (uint32_t c : w->children) {
    Window* child = find(c);
    if (!child || !(child->style & WS_VISIBLE) || (child->style & WS_DISABLED) || skipped(c, skip))
      continue;
    if (contains(screen_rect(child), p)) return child_at(c, p, skip);
  }
  return handle;
}

// Built from the system table, so it must run after the event's own key change: a press then
// includes its own button and a release does not.
WPARAM mouse_keys() {
  const uint8_t* k = sys().keys;
  WPARAM flags = 0;
  if (k[VK_LBUTTON] & kKeyDown) flags |= MK_LBUTTON;
  if (k[VK_RBUTTON] & kKeyDown) flags |= MK_RBUTTON;
  if (k[VK_MBUTTON] & kKeyDown) flags |= MK_MBUTTON;
  if (k[VK_SHIFT] & kKeyDown) flags |= MK_SHIFT;
  if (k[VK_CONTROL] & kKeyDown) flags |= MK_CONTROL;
  return flags;
}

// Each coordinate keeps only its low 16 bits, so -1 travels as 0xFFFF and the receiver has to
// sign-extend it.
LPARAM pack(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Climbs from the clicked child, telling each parent in turn with the point in that parent's
// client coordinates. The climb ends at the first window that is not a child or that has
// WS_EX_NOPARENTNOTIFY.
void parent_notify_click(Lock& lock, uint32_t handle, UINT message, POINT pt) {
  Window* w = find(handle);
  while (w && (w->style & WS_CHILD) && !(w->ex_style & WS_EX_NOPARENTNOTIFY)) {
    const uint32_t parent = w->parent;
    Window* p = find(parent);
    if (!p) return;
    POINT at = pt;
    const POINT o = client_origin(p);
    at.x -= o.x;
    at.y -= o.y;
    send_locked(lock, parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(message), 0), pack(at));
    w = find(parent);
  }
}

// The second press must be the same message on the same window, soon and close enough. Only client
// clicks need CS_DBLCLKS; a caption, for example, gets double clicks whatever its class says.
bool is_double_click(Window* w, UINT message, bool client, DWORD now, POINT pt) {
  System& s = sys();
  if (client && !(w->cls->style & CS_DBLCLKS)) return false;
  // After a double click the next press counts as a first one again, so four quick presses give
  // down, double, down, double.
  if (s.last_click_was_double || s.last_click_message != message || s.last_click_window != w->handle)
    return false;
  // The signed difference survives the tick counter's wrap: a click at 0xFFFFFFF6 and one at 5 are
  // 15 ms apart.
  if (static_cast<int32_t>(now - s.last_click_time) > static_cast<int32_t>(GetDoubleClickTime()))
    return false;
  // The metric is the full width of the zone, so half of it is allowed on either side: a metric of
  // 4 accepts a shift of up to 2 pixels.
  return std::abs(pt.x - s.last_click_pos.x) <= metric(SM_CXDOUBLECLK) / 2 &&
         std::abs(pt.y - s.last_click_pos.y) <= metric(SM_CYDOUBLECLK) / 2;
}

// The window a mouse event goes to before its hit test: the capture, else the window
// under the pointer.
uint32_t mouse_window(POINT p) { return sys().capture ? sys().capture : window_at(p, {}); }

// A device event that belongs to another thread's window goes to that thread's queue.
bool forward(const RawInput& r, uint32_t target, ThreadQueue* q) {
  // True means the caller must drop the event, even when the other thread has no queue and nothing
  // was passed on. The event moves unchanged, so it keeps the time and key state it was first
  // queued with.
  Window* w = find(target);
  if (!w || w->thread == q->thread) return false;
  if (ThreadQueue* other = queue_of(w->thread)) {
    other->raw.push_back(r);
    note_arrival(other);
  }
  return true;
}

// One mouse event: the hit test, the activation of a clicked window, the cursor, and the
// message itself (client or non-client) queued for the window.
void cook_mouse(Lock& lock, const RawInput& r, ThreadQueue* q) {
  System& s = sys();
  const UINT message = r.message;
  const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
  const DWORD now = r.time;
  const POINT p = r.pt;
  if (forward(r, mouse_window(p), q)) return;
  // With a capture the hit test, activation and cursor steps are all passed over, and the event
  // goes to the capturing window as a client message wherever the pointer is.
  uint32_t target = s.capture;
  LRESULT hit = HTCLIENT;
  if (!target) {
    std::vector<uint32_t> skip;
    // Each HTTRANSPARENT answer adds that window to the skip list and searches again, which finds
    // what lies beneath it. If the last permitted layer is still transparent, the event is
    // dropped.
    for (int layer = 0; layer < kMaxTransparentLayers; ++layer) {
      target = window_at(p, skip);
      Window* w = find(target);
      if (!w) return;
      // A disabled window is not asked for a hit test. HTERROR lets it still receive WM_SETCURSOR
      // below, but no activation and no mouse message.
      if (w->style & WS_DISABLED) {
        hit = HTERROR;
        break;
      }
      hit = send_locked(lock, target, WM_NCHITTEST, 0, pack(p));
      if (hit != HTTRANSPARENT) break;
      skip.push_back(target);
    }
    if (hit == HTTRANSPARENT) return;
  }
  if (!find(target)) return;
  bool eat = false;
  if (press && !s.capture && hit != HTERROR) {
    const uint32_t top = top_level_of(target);
    if (top != s.active) {
      // Asked only when the click falls outside the active top-level window. The answer decides
      // two things separately: whether that window is activated, and whether the click is eaten.
      // An eaten click still sets the cursor, but it is neither posted nor remembered as the first
      // half of a double click.
      const LRESULT answer = send_locked(lock, target, WM_MOUSEACTIVATE, top,
                                         MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
      if (answer == MA_ACTIVATE || answer == kActivateAndEat)
        activate_locked(lock, top, WA_CLICKACTIVE);
      eat = answer == kActivateAndEat || answer == kNoActivateAndEat;
    }
  }
  if (!s.capture && find(target)) {
    s.setting_cursor = target;
    send_locked(lock, target, WM_SETCURSOR, target,
                MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
    s.setting_cursor = 0;
  }
  Window* w = find(target);
  if (hit == HTERROR || eat || !w) return;
  const bool client = s.capture || hit == HTCLIENT;
  UINT sent = message;
  if (press) {
    if (is_double_click(w, message, client, now, p)) {
      sent = message + kDoubleClickOffset;
      s.last_click_was_double = true;
    } else {
      s.last_click_message = message;
      s.last_click_window = target;
      s.last_click_time = now;
      s.last_click_pos = p;
      s.last_click_was_double = false;
    }
    // Parents hear of single presses only; the second press of a double click is not reported to
    // them.
    if (client && sent == message) parent_notify_click(lock, target, message, p);
    if (!find(target)) return;
  }
  if (client) {
    POINT at = p;
    const POINT o = client_origin(find(target));
    at.x -= o.x;
    at.y -= o.y;
    post_locked(target, sent, r.mouse_keys, pack(at), true, now, &p, &r.keys);
  } else {
    // Non-client messages carry the hit code in place of the key flags, and screen coordinates in
    // place of client ones. A left press becomes 0x201 - 0x160 = 0xA1, WM_NCLBUTTONDOWN.
    post_locked(target, sent - kNonClientOffset, static_cast<WPARAM>(hit), pack(p), true, now,
                &p, &r.keys);
  }
}

// A key goes to the window that has the focus (else the active one) when it is taken.
void cook_key(const RawInput& r, ThreadQueue* q) {
  System& s = sys();
  const uint32_t target = s.focus ? s.focus : s.active;
  if (!find(target) || forward(r, target, q)) return;
  // Alt combinations, Alt itself and keys typed while no window has the focus (the active
  // window is minimised) are system keys.
  const bool alt = r.keys[VK_MENU] & kKeyDown, control = r.keys[VK_CONTROL] & kKeyDown;
  // Control held together with Alt makes an ordinary key, except for Alt itself. Alt needs its own
  // test because the key state was taken after the change, so on its release the table already
  // shows it up.
  const bool system = (alt && !control) || r.key == VK_MENU || !s.focus;
  const bool down = !(r.key_bits & kKeyReleaseBit);
  const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  post_locked(target, message, r.key, r.key_bits, true, r.time, &r.pt, &r.keys);
}

// Queues a device event for the thread of the window it is meant for now. A mouse event
// over no window goes to the thread that took the last one (a drag may still want it).
void queue_raw(RawInput r, uint32_t target) {
  Window* w = find(target);
  System& s = sys();
  ThreadQueue* q = w ? queue_of(w->thread) : nullptr;
  if (!q && r.mouse) q = queue_of(s.last_input_thread);
  if (!q) q = current_queue();
  if (r.mouse) s.last_input_thread = q->thread;
  // The state is copied now because the event may be cooked much later, when other keys have
  // changed. The injecting functions therefore update sys() before they call this.
  r.keys.assign(sys().keys, sys().keys + 256);
  r.mouse_keys = mouse_keys();
  r.time = plat_clock_now_locked();
  q->raw.push_back(std::move(r));
  note_arrival(q);
}

// The keypad's keys that make characters (Num Lock counts as on; Shift changes nothing).
struct KeypadKey {
  WPARAM key;
  char character;
};
constexpr KeypadKey kKeypad[] = {{VK_MULTIPLY, '*'}, {VK_ADD, '+'}, {VK_SUBTRACT, '-'},
                                 {VK_DECIMAL, '.'},  {VK_DIVIDE, '/'}};

// The character a key makes on a US keyboard with the current shift and control state;
// 0 for keys that make none.
WPARAM character_of(WPARAM key) {
  const uint8_t* k = current_queue()->keys.data();
  const bool shift = k[VK_SHIFT] & kKeyDown, control = k[VK_CONTROL] & kKeyDown;
  if (key >= 'A' && key <= 'Z') {
    // Control turns letters into the control codes 1 to 26, whatever Shift says: 'C' gives 0x43 -
    // 0x41 + 1 = 3. The line after the letters makes every other key give nothing while Control is
    // down.
    if (control) return key - 'A' + 1;
    return shift ? key : key + ('a' - 'A');
  }
  if (control) return 0;
  if (key >= '0' && key <= '9') return shift ? static_cast<WPARAM>(kShiftedDigits[key - '0']) : key;
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return '0' + (key - VK_NUMPAD0);
  for (const PunctuationKey& p : kPunctuation)
    if (p.key == key) return static_cast<unsigned char>(shift ? p.shifted : p.plain);
  for (const KeypadKey& p : kKeypad)
    if (p.key == key) return static_cast<unsigned char>(p.character);
  switch (key) {
    case VK_SPACE:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_BACK:
    case VK_TAB:
      return key;
    default:
      return 0;
  }
}

}  // namespace

// Events that post nothing, such as an eaten click, let the loop go on to the next one; the first
// that leaves a message in q->input ends it until the program has taken that message.
void cook_raw(Lock& lock, ThreadQueue* q) {
  if (q->cooking) return;  // a peek from a handler of the cooking messages
  q->cooking = true;
  // One event at a time, only when no cooked input waits: what the program does with a
  // message (a drag taking the capture) decides where the next event goes.
  while (!q->raw.empty() && q->input.empty()) {
    RawInput r = std::move(q->raw.front());
    q->raw.pop_front();
    if (r.mouse) cook_mouse(lock, r, q);
    else cook_key(r, q);
  }
  q->cooking = false;
}

void inject_move_locked(int x, int y) {
  // Clipping comes first so that the stored position, the event's point and the window chosen for
  // it all agree.
  clip_pointer(&x, &y);
  sys().cursor_pos.x = x;
  sys().cursor_pos.y = y;
  RawInput r;
  r.mouse = true;
  r.message = WM_MOUSEMOVE;
  r.pt = sys().cursor_pos;
  queue_raw(std::move(r), mouse_window(sys().cursor_pos));
}

void inject_button_locked(int button, bool down) {
  static constexpr WPARAM kKeys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  // `button` indexes three-entry tables unchecked, so callers must keep it in range, as
  // plat_inject_button and plat_schedule_button do.
  sys().keys[kKeys[button]] = down ? kKeyDown : 0;
  RawInput r;
  r.mouse = true;
  // Each button's release message is its press message plus one, as 0x201 and 0x202 are for the
  // left.
  r.message = down ? kDown[button] : kDown[button] + 1;
  r.pt = sys().cursor_pos;
  queue_raw(std::move(r), mouse_window(sys().cursor_pos));
}

void inject_key_locked(WPARAM virtual_key, bool down) {
  System& s = sys();
  const uint8_t key = static_cast<uint8_t>(virtual_key);
  // Read before the table changes: a repeated press of a held key is marked as already down, and
  // so is a normal release. The Alt bit is read after the change, so releasing Alt does not carry
  // it.
  const bool was_down = s.keys[key] & kKeyDown;
  s.keys[key] = down ? kKeyDown : 0;
  const bool alt = s.keys[VK_MENU] & kKeyDown;
  uint32_t flags = 1;  // repeat count
  if (alt) flags |= kKeyAltBit;
  if (was_down) flags |= kKeyWasDownBit;
  if (!down) flags |= kKeyReleaseBit;
  RawInput r;
  r.key = key;
  r.key_bits = static_cast<LPARAM>(flags);
  r.pt = s.cursor_pos;
  queue_raw(std::move(r), s.focus ? s.focus : s.active);
}

void inject_due_input() {
  auto& list = sys().scheduled;
  const DWORD now = plat_clock_now_locked();
  // An event due exactly now is included. Each one is copied and removed before it is injected,
  // and it is stamped with the time of injection, not the time it was scheduled for.
  while (!list.empty() && !plat_tick_before(now, list.front().when)) {
    const ScheduledInput e = list.front();
    list.erase(list.begin());
    if (e.kind == ScheduledInput::kMove) inject_move_locked(e.x, e.y);
    else if (e.kind == ScheduledInput::kButton) inject_button_locked(static_cast<int>(e.code), e.down);
    else inject_key_locked(e.code, e.down);
  }
}

// The first visible top-level window in list order that contains the point wins; 0 means there is
// none. A disabled one is returned itself, without looking at its children, so that it blocks the
// windows behind it.
uint32_t window_at(POINT p, const std::vector<uint32_t>& skip) {
  for (uint32_t h : sys().top_level) {
    Window* w = find(h);
    if (!w || !(w->style & WS_VISIBLE) || skipped(h, skip)) continue;
    if (contains(screen_rect(w), p)) return (w->style & WS_DISABLED) ? h : child_at(h, p, skip);
  }
  return 0;
}

}  // namespace platwin

using namespace platwin;

void plat_inject_mouse_move(int x, int y) {
  Lock lock(plat_clock_lock());
  inject_move_locked(x, y);
}

void plat_inject_button(int button, bool down) {
  if (button < PLAT_BUTTON_LEFT || button > PLAT_BUTTON_MIDDLE) return;
  Lock lock(plat_clock_lock());
  inject_button_locked(button, down);
}

void plat_inject_key(WPARAM virtual_key, bool down) {
  Lock lock(plat_clock_lock());
  inject_key_locked(virtual_key, down);
}

static void schedule(const ScheduledInput& event) {
  Lock lock(plat_clock_lock());
  auto& list = sys().scheduled;
  // Kept in time order; events of one time keep the order they were given in.
  auto at = std::find_if(list.begin(), list.end(), [&event](const ScheduledInput& e) {
    // Finds the first event strictly later than the new one. With events at 10, 20 and 20, a new
    // 20 goes to the end and a 15 goes before the first 20.
    return plat_tick_before(event.when, e.when);
  });
  list.insert(at, event);
  plat_clock_wake_all();
}

void plat_schedule_mouse_move(DWORD when, int x, int y) {
  ScheduledInput e;
  e.when = when;
  e.kind = ScheduledInput::kMove;
  e.x = x;
  e.y = y;
  schedule(e);
}

void plat_schedule_button(DWORD when, int button, bool down) {
  if (button < PLAT_BUTTON_LEFT || button > PLAT_BUTTON_MIDDLE) return;
  ScheduledInput e;
  e.when = when;
  e.kind = ScheduledInput::kButton;
  e.code = static_cast<WPARAM>(button);
  e.down = down;
  schedule(e);
}

void plat_schedule_key(DWORD when, WPARAM virtual_key, bool down) {
  ScheduledInput e;
  e.when = when;
  e.kind = ScheduledInput::kKey;
  e.code = virtual_key;
  e.down = down;
  schedule(e);
}

void plat_cancel_scheduled_input() {
  Lock lock(plat_clock_lock());
  // Only events still waiting for their time are dropped; those already injected stay in their
  // thread's queue.
  sys().scheduled.clear();
}

int plat_beep_count() {
  Lock lock(plat_clock_lock());
  return sys().beeps;
}

HCURSOR plat_window_cursor(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w ? w->cursor : nullptr;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    // Key releases count as translated although they post nothing, and so do presses that make no
    // character.
    return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
  }
  Lock lock(plat_clock_lock());
  const WPARAM ch = character_of(msg->wParam);
  if (ch)
    post_locked(handle_of(msg->hwnd), msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch,
                msg->lParam, false, msg->time);
  return 1;
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  Lock lock(plat_clock_lock());
  const uintptr_t id = sys().next_accelerator++;
  // The entries are copied, so the caller's array need not outlive the call.
  sys().accelerators[id].assign(entries, entries + count);
  return reinterpret_cast<HACCEL>(id);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  Lock lock(plat_clock_lock());
  return sys().accelerators.erase(reinterpret_cast<uintptr_t>(table)) ? 1 : 0;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  if (!msg) return 0;
  Lock lock(plat_clock_lock());
  auto found = sys().accelerators.find(reinterpret_cast<uintptr_t>(table));
  if (found == sys().accelerators.end() || !find(hwnd)) return 0;
  const uint8_t* k = current_queue()->keys.data();
  const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !character) return 0;
  uint8_t state = 0;
  if (k[VK_SHIFT] & kKeyDown) state |= FSHIFT;
  if (k[VK_CONTROL] & kKeyDown) state |= FCONTROL;
  // Alt counts when either the thread's table or the message itself says it was down.
  if ((k[VK_MENU] & kKeyDown) || (msg->lParam & kKeyAltBit)) state |= FALT;
  for (const ACCEL& a : found->second) {
    const bool virtual_key = a.fVirt & FVIRTKEY;
    // Virtual-key entries match only key presses, and character entries only character messages.
    if (virtual_key != key || a.key != msg->wParam) continue;
    // For a virtual key the modifiers must agree exactly: an entry for Ctrl+S does not fire on
    // Ctrl+Shift+S.
    const uint8_t wanted = a.fVirt & (FSHIFT | FCONTROL | FALT);
    // Characters carry shift and control in the character itself; only Alt must agree.
    if (virtual_key ? wanted != state : (wanted & FALT) != (state & FALT)) continue;
    // The handler may destroy the table, so the loop is left at once and the entry is not touched
    // after the send. The result is 1 whatever the handler answers.
    send_locked(lock, handle_of(hwnd), WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

HWND SetCapture(HWND hwnd) {
  Lock lock(plat_clock_lock());
  if (!find(hwnd)) return nullptr;
  const uint32_t old = sys().capture;
  // The new capture is in place before the old window is told, so its handler already sees the
  // change. Setting the same window again sends nothing.
  sys().capture = handle_of(hwnd);
  if (old && old != handle_of(hwnd))
    send_locked(lock, old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return hwnd_of(old);
}

BOOL ReleaseCapture() {
  Lock lock(plat_clock_lock());
  const uint32_t old = sys().capture;
  // Cleared before the send, so a handler that calls ReleaseCapture again finds no capture and
  // causes no second message.
  sys().capture = 0;
  if (old) send_locked(lock, old, WM_CAPTURECHANGED, 0, 0);
  return 1;
}

HWND GetCapture() {
  Lock lock(plat_clock_lock());
  return hwnd_of(sys().capture);
}

int16_t GetKeyState(int virtual_key) {
  Lock lock(plat_clock_lock());
  // Only the down state is reported, as the sign bit: a held key gives a negative value, any other
  // 0.
  return (current_queue()->keys[virtual_key & 0xFF] & kKeyDown) ? static_cast<int16_t>(0x8000) : 0;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return 0;
  Lock lock(plat_clock_lock());
  *point = sys().cursor_pos;
  return 1;
}

BOOL SetCursorPos(int x, int y) {
  x = std::clamp(x, 0, metric(SM_CXSCREEN) - 1);
  y = std::clamp(y, 0, metric(SM_CYSCREEN) - 1);
  // Moving through the injection path queues a mouse move as a device would, so the window under
  // the new position gets its hit test and cursor.
  plat_inject_mouse_move(x, y);
  return 1;
}

HWND WindowFromPoint(POINT point) {
  Lock lock(plat_clock_lock());
  return hwnd_of(window_at(point, {}));
}

BOOL MessageBeep(UINT) {
  Lock lock(plat_clock_lock());
  ++sys().beeps;
  return 1;
}
