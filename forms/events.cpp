// Events: one queue per kind with the enabled and pending masks, posting, peeking,
// taking and flushing; the message pump and the waits; click detection, which turns
// button presses and releases into timed transition sequences; keyboard and motion.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "forms/layer_internal.h"
#include "platform/win/dialog.h"
#include "platform/win/present/present.h"

namespace layer {

namespace {

// Each value is both the index of the kind's queue and its bit number in the enabled and pending
// masks, so renumbering a kind moves both. For example kMotion, 16, has bit 0x10000.
enum Kind {
  kKeyboard = 0,
  kButton = 1,
  kRefresh = 2,
  kDelete = 3,
  kKind4 = 4,
  kKeyin = 5,
  kKind6 = 6,
  kKind7 = 7,
  kKind8 = 8,
  kChannel = 9,
  kCollapse = 10,
  kKind11 = 11,
  kTimer = 12,
  kKind13 = 13,
  kUser = 14,
  kKind15 = 15,
  kMotion = 16,
};

constexpr uint32_t bit(int kind) { return 1u << kind; }

// Click detection: the next state after a release and after a press, by state.
constexpr int kAfterRelease[8] = {0, 2, 0, 4, 0, 0, 0, 6};
// Both tables are indexed by the current state. A sequence begun at 1 goes to 2 on release, 3 on
// press, 4 on release and 5 on press; one begun at 0 goes to 7 on press and 6 on release. Odd
// states therefore follow a press.
constexpr int kAfterPress[8] = {7, 0, 3, 0, 5, 0, 0, 0};
// The states that end a sequence at once, per click mode (bit s for state s).
constexpr uint8_t kFinalStates[4] = {0x71, 0xFD, 0xFC, 0xFF};

// Lets a caller set errno and fail with -1 in one return statement.
int refuse(int error) {
  errno = error;
  return -1;
}

// Appends a copy of the event, or puts it in front of the older ones when at_head is set. A kind
// that is not enabled is refused, and running out of memory becomes an error code, so no bad_alloc
// leaves this function.
int post(int kind, const Event_node& e, bool at_head = false) {
  Layer& L = state();
  if (!(L.enabled & bit(kind))) return refuse(kErrRefused);
  try {
    auto& q = L.queues[size_t(kind)];
    if (at_head) q.push_front(e);
    else q.push_back(e);
  } catch (const std::bad_alloc&) {
    return refuse(kErrNoMemory);
  }
  // Set only after the insertion succeeded; otherwise a waiter would be told of an event that is
  // not there.
  L.pending_mask |= bit(kind);
  return 0;
}

// The pointer refers into the queue itself, so it must not be used after drop_oldest or flush.
const Event_node* oldest(int kind) {
  Layer& L = state();
  auto& q = L.queues[size_t(kind)];
  if (q.empty()) {
    errno = kErrEmpty;
    return nullptr;
  }
  return &q.front();
}

// The queue must not be empty, since pop_front on an empty container is undefined. Callers check
// with oldest first.
void drop_oldest(int kind) {
  Layer& L = state();
  auto& q = L.queues[size_t(kind)];
  q.pop_front();
  // The pending bit covers the whole queue, so it is cleared only when the last event goes.
  if (q.empty()) L.pending_mask &= ~bit(kind);
}

int flush(int kind) {
  Layer& L = state();
  L.queues[size_t(kind)].clear();
  L.pending_mask &= ~bit(kind);
  return 0;
}

// Copies the oldest event's values into the outputs given; `take` removes it.
int look(int kind, bool take, std::initializer_list<int*> outs) {
  const Event_node* e = oldest(kind);
  if (!e) return -1;
  int i = 0;
  for (int* out : outs) {
    // Outputs are matched to values by position, so the order of the list must be the order in
    // which the posting function filled v. A null output skips its value, but the index still
    // advances.
    if (out) *out = e->v[i];
    ++i;
  }
  // Removal comes last because e points into the queue.
  if (take) drop_oldest(kind);
  return 0;
}

int keyboard_look(bool take, int* count) {
  Layer& L = state();
  const Event_node* e = oldest(kKeyboard);
  if (!e) return -1;
  // At most the two bytes an event holds, and no more than the buffer takes.
  int n = e->v[0];
  // The stored count is the one the poster gave and may exceed the bytes kept. A count of 5 is cut
  // to 2 here, and to 1 if the buffer holds one byte.
  if (n > int(sizeof e->bytes)) n = int(sizeof e->bytes);
  if (n > L.keyboard_size) n = L.keyboard_size;
  if (n < 0) n = 0;
  if (n > 0 && L.keyboard_buffer) std::memcpy(L.keyboard_buffer, e->bytes, size_t(n));
  if (count) *count = n;
  // Taking removes the whole event, even when the buffer had room for only part of it.
  if (take) drop_oldest(kKeyboard);
  return 0;
}

// Picks the mode's byte and tests the state's bit. Mode 0 has 0x71, bits 0, 4, 5 and 6, so state 1
// is held back to see whether it grows to 4. Mode 3 has 0xFF, so each state is final at once.
bool is_final(int state_code, int mode) {
  return (kFinalStates[mode & 3] >> (state_code & 7)) & 1;
}

// An unknown window or a button outside 0 to 2 falls back to mode 0.
int click_mode(int window, int button) {
  Win_record* r = record(window);
  if (!r || button < 0 || button > 2) return 0;
  return r->click_modes[button];
}

// Posts the collected sequence as one event, with the position of its first transition and the
// time of its latest. The pending flag is cleared even when the post is refused, so a disabled
// button queue cannot leave a click stuck.
void queue_pending() {
  PendingClick& c = state().click;
  Post_button_event(c.window, c.x, c.y, c.button, c.state, int(c.last));
  c.pending = false;
}

bool mouse_message_waiting() {
  MSG m;
  return PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
}

// F1 opens help and is done; Escape also counts as a right-button click of window 0.
bool Filter_key_message(const MSG& msg) {
  // A true result tells the pump to drop the message, a false one to go on and dispatch it. The
  // release of F1 is dropped too, but only its press opens help.
  if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
  if (msg.wParam == VK_F1) {
    if (msg.message == WM_KEYDOWN) Show_help_contents();
    return true;
  }
  if (msg.wParam == VK_ESCAPE) Post_button_event(0, 0, 0, kButtonRight, 2, int(msg.time));
  return false;
}

}  // namespace

void wait_for_message(bool has_deadline, DWORD deadline) {
  Layer& L = state();
  MSG m;
  // WaitMessage does not return for messages that were already seen in the queue, so a waiting
  // message has to end the wait here.
  if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return;
  bool timer = false;
  if (has_deadline) {
    const DWORD now = GetTickCount();
    if (!plat_tick_before(now, deadline)) return;
    if (L.screen && IsWindow(L.screen)) {
      // The timer message is what wakes WaitMessage at the deadline. The unsigned subtraction
      // stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
      SetTimer(L.screen, kClickTimerId, deadline - now, nullptr);
      timer = true;
    }
  }
  WaitMessage();
  // SetTimer repeats until it is killed, so it is stopped after the one wait it served.
  if (timer && IsWindow(L.screen)) KillTimer(L.screen, kClickTimerId);
}

// Handles keys for which Windows sends no character message. Other keys return without an event,
// as their characters arrive through char_event and would otherwise be entered twice.
void key_down_event(WPARAM key) {
  char byte = 0;
  switch (key) {
    case VK_END: byte = char(kKeyEnd); break;
    case VK_HOME: byte = char(kKeyHome); break;
    case VK_LEFT: byte = char(kKeyLeft); break;
    case VK_UP: byte = char(kKeyUp); break;
    case VK_RIGHT: byte = char(kKeyRight); break;
    case VK_DOWN: byte = char(kKeyDown); break;
    case VK_DELETE:
      // The high bit of GetKeyState means that the key is down.
      byte = char((GetKeyState(int(VK_CONTROL)) & 0x8000) ? kKeyCtrlDelete : kKeyDelete);
      break;
    default: return;
  }
  Post_keyboard_event(1, &byte);
}

void char_event(WPARAM character) {
  char byte = char(character == VK_BACK ? kKeyBackspace : character);
  Post_keyboard_event(1, &byte);
}

// Collects presses and releases into one pending click. In mode 0, press, release, press, release
// within the intervals runs through states 1, 2, 3 and 4 and is posted as a single event with
// state 4.
void Button_transition(int window, int button, int transition, WPARAM keys, LPARAM position) {
  Layer& L = state();
  const DWORD time = GetMessageTime();
  if (window < 0 || !plat_tick_before(L.time_base, time)) return;
  // Callers pass the Ctrl variant for the left button; the key state sent with the message decides
  // which of the two it is.
  if (button == kButtonLeftCtrl) button = (keys & MK_CONTROL) ? kButtonLeftCtrl : kButtonLeft;
  PendingClick& c = L.click;
  if (c.pending) {
    // The interval runs from the latest transition, not the first, so a sequence may last longer
    // than one interval in total. Another button, a final state or a vanished window record ends
    // it.
    if (plat_tick_before(time, c.last + kClickIntervalMs) && button == c.button &&
        record(c.window) && !is_final(c.state, click_mode(c.window, c.button))) {
      c.state = transition ? kAfterPress[c.state & 7] : kAfterRelease[c.state & 7];
      c.last = time;
      Button_flush_check();
      return;
    }
    // The old sequence is posted before the new one overwrites the shared record, which keeps
    // clicks in order.
    queue_pending();
  }
  if (window < kWindowRecords && record(window)) {
    c.pending = true;
    c.window = window;
    c.button = button;
    c.x = int16_t(GET_X_LPARAM(position));
    c.y = int16_t(GET_Y_LPARAM(position));
    c.state = transition;
    c.last = time;
  }
  Button_flush_check();
}

// Posts the pending click once it can no longer grow. The result says whether a click was pending
// on entry, not whether it was posted.
bool Button_flush_check() {
  PendingClick& c = state().click;
  const bool was = c.pending;
  if (!was) return false;
  // The window has gone, so its click is discarded instead of posted.
  if (!record(c.window)) {
    c.pending = false;
    return was;
  }
  // Past the interval, a waiting mouse message still holds the click back: it may carry an earlier
  // time stamp that belongs to the sequence.
  if (is_final(c.state, click_mode(c.window, c.button)) ||
      (plat_tick_before(c.last + kClickIntervalMs, GetTickCount()) && !mouse_message_waiting()))
    queue_pending();
  return was;
}

// Turns a pointer position into enter, move and leave events, each posted only if the window's
// mask asks for it. The leave goes to the previous window, ahead of the enter, but carries the new
// position.
void Track_motion(int window, LPARAM position) {
  Layer& L = state();
  Win_record* r = window >= 0 ? record(window) : nullptr;
  if (!r || !L.tracking) return;
  const int x = GET_X_LPARAM(position), y = GET_Y_LPARAM(position);
  if (window != L.last_motion) {
    Win_record* last = L.last_motion >= 0 ? record(L.last_motion) : nullptr;
    if (last && (last->motion_mask & kMotionLeave))
      Post_motion_event(L.last_motion, x, y, 0, kMotionLeave);
  }
  const int kind = window == L.last_motion ? kMotionMove : kMotionEnter;
  if (r->motion_mask & kind) Post_motion_event(window, x, y, 1, kind);
  // Updated even when the mask suppressed the event, so that the next motion here counts as a
  // move.
  L.last_motion = window;
}

// Gives 0 when window 0 does not exist. The right and bottom edges count as inside.
int popup_client_check(int x, int y) {
  Win_record* r0 = state().table[0];
  if (!r0 || !r0->hwnd) return 0;
  RECT c;
  GetClientRect(r0->hwnd, &c);
  return x >= c.left && y >= c.top && x <= c.right && y <= c.bottom;
}

}  // namespace layer

using namespace layer;

int Enable_events(uint32_t mask) {
  Layer& L = state();
  L.enabled |= mask;
  if (mask & MOTION_EVENT) L.tracking = true;
  return 0;
}

int Disable_events(uint32_t mask) {
  Layer& L = state();
  // Messages already waiting become events while their kinds are still enabled, and the flush
  // below then discards them.
  Pump_messages();
  L.enabled &= ~mask;
  if (mask & MOTION_EVENT) L.tracking = false;
  for (int kind = 0; kind < kEventKinds; ++kind)
    if (mask & bit(kind)) flush(kind);
  return 0;
}

int Inq_enabled_events(uint32_t* mask) {
  if (mask) *mask = state().enabled;
  return 0;
}

int Inq_events(uint32_t* mask) {
  Pump_messages();
  if (mask) *mask = state().pending_mask;
  return 0;
}

int Pump_messages() {
  Layer& L = state();
  if (L.presenting && !plat_present_pump()) {
    // The display window was closed: the same as closing the screen window.
    L.presenting = false;
    plat_dialog_set_presenter(nullptr);
    if (L.screen && IsWindow(L.screen)) {
      KillTimer(L.screen, kPresentTimerId);
      // Posted, not sent, so the close goes through the message loop like other messages.
      PostMessage(L.screen, WM_CLOSE, 0, 0);
    }
  }
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (L.accelerators && L.screen && TranslateAccelerator(L.screen, L.accelerators, &msg))
      continue;
    if (Filter_key_message(msg)) continue;
    if (msg.message == WM_QUIT) Jump_to_exit();
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return Button_flush_check();
}

// The mask needs at least one bit of an enabled kind, or the loop has nothing to end it. The
// output receives the whole pending mask, including kinds that were not asked for.
int Wait_for_events(uint32_t mask, uint32_t* pending) {
  Layer& L = state();
  while (!(L.pending_mask & mask)) {
    // This may post a click whose interval has passed, so the mask is tested again before
    // blocking.
    Button_flush_check();
    if (L.pending_mask & mask) break;
    // A pending click waits for its interval to pass; nothing else polls.
    wait_for_message(L.click.pending, L.click.last + kClickIntervalMs + 1);
    Pump_messages();
  }
  if (pending) *pending = L.pending_mask;
  return 0;
}

int Wait_for_next_event(uint32_t mask, uint32_t* bit_out) {
  uint32_t pending = 0;
  Wait_for_events(mask, &pending);
  const uint32_t both = pending & mask;
  // Isolates the lowest set bit, so kinds with lower numbers come first: 0x10004 gives 0x4.
  if (bit_out) *bit_out = both & (~both + 1);
  return 0;
}

int Set_keyboard_buffer(char* buffer, int size) {
  Layer& L = state();
  L.keyboard_buffer = buffer;
  // A negative size still stores the buffer but leaves it with room for nothing.
  if (size < 0) {
    L.keyboard_size = 0;
    return -1;
  }
  L.keyboard_size = size;
  return 0;
}

int Inq_keyboard_buffer(char** buffer, int* size) {
  const Layer& L = state();
  if (buffer) *buffer = L.keyboard_buffer;
  if (size) *size = L.keyboard_size;
  return L.keyboard_size == 0 ? -1 : 0;
}

// Copies at most two bytes, but stores the count as given; keyboard_look limits it when reading.
int Post_keyboard_event(int count, const char* bytes) {
  Event_node e;
  e.v[0] = count;
  const int n = count < 0 ? 0 : count > 2 ? 2 : count;
  if (bytes && n > 0) std::memcpy(e.bytes, bytes, size_t(n));
  return post(kKeyboard, e);
}
int Peek_keyboard_data(int* count) { return keyboard_look(false, count); }
int Get_keyboard_data(int* count) { return keyboard_look(true, count); }
int Flush_keyboard_events() { return flush(kKeyboard); }

int Post_button_event(int window, int x, int y, int button, int transition, int time) {
  Layer& L = state();
  // The beep is only a signal: the event is still posted.
  if (L.popup_mode && button != kButtonRight && (window != 0 || !popup_client_check(x, y)))
    MessageBeep(0);
  const bool known = button >= 0 && button <= 2;
  // A plain release is accepted only after an odd transition of the same button, that is, one
  // ending in a press. After 1 it passes; after 2, which already includes the release, it is
  // refused.
  if (transition == 0 && !(known && (L.last_transition[button] & 1))) return refuse(kErrRefused);
  Event_node e;
  e.v[0] = window;
  e.v[1] = x;
  e.v[2] = y;
  e.v[3] = button;
  e.v[4] = transition;
  e.v[5] = time;
  if (post(kButton, e) != 0) return -1;
  // Recorded only after a successful post, so a refused event does not affect the test for the
  // next release.
  if (known) L.last_transition[button] = transition;
  return 0;
}
int Peek_button_data(int* window, int* x, int* y, int* button, int* transition, int* time) {
  return look(kButton, false, {window, x, y, button, transition, time});
}
int Get_button_data(int* window, int* x, int* y, int* button, int* transition, int* time) {
  return look(kButton, true, {window, x, y, button, transition, time});
}
int Flush_button_events() { return flush(kButton); }

int Post_refresh_area(int window, int screen, int x0, int y0, int x1, int y1, int ax0, int ay0,
                      int ax1, int ay1, int flags) {
  Layer& L = state();
  // Checked here as well as in post, because merging into a queued event returns without calling
  // post.
  if (!(L.enabled & REFRESH_EVENT)) return refuse(kErrRefused);
  for (Event_node& e : L.queues[kRefresh]) {
    if (e.v[0] != window || e.v[1] != screen) continue;
    // One event is kept per window and screen pair. The first rectangle is replaced by the newest,
    // while the second grows to cover both: 10 to 50 merged with 30 to 80 gives 10 to 80. Flags
    // accumulate.
    e.v[2] = x0;
    e.v[3] = y0;
    e.v[4] = x1;
    e.v[5] = y1;
    e.v[6] = std::min(e.v[6], ax0);
    e.v[7] = std::min(e.v[7], ay0);
    e.v[8] = std::max(e.v[8], ax1);
    e.v[9] = std::max(e.v[9], ay1);
    e.v[10] |= flags;
    return 0;
  }
  Event_node e;
  const int values[11] = {window, screen, x0, y0, x1, y1, ax0, ay0, ax1, ay1, flags};
  std::memcpy(e.v, values, sizeof values);
  // In popup mode a refresh of window 0 goes ahead of those already queued.
  return post(kRefresh, e, L.popup_mode && window == 0);
}
int Peek_refresh_area_data(int* window, int* screen, int* x0, int* y0, int* x1, int* y1,
                           int* ax0, int* ay0, int* ax1, int* ay1, int* flags) {
  return look(kRefresh, false, {window, screen, x0, y0, x1, y1, ax0, ay0, ax1, ay1, flags});
}
int Get_refresh_area_data(int* window, int* screen, int* x0, int* y0, int* x1, int* y1,
                          int* ax0, int* ay0, int* ax1, int* ay1, int* flags) {
  return look(kRefresh, true, {window, screen, x0, y0, x1, y1, ax0, ay0, ax1, ay1, flags});
}
int Flush_refresh_events() { return flush(kRefresh); }

// Unlike refreshes, these are not merged: two posts for one window give two events.
int Post_delete_event(int window) {
  Event_node e;
  e.v[0] = window;
  return post(kDelete, e);
}
int Peek_delete_data(int* window) { return look(kDelete, false, {window}); }
int Get_delete_data(int* window) { return look(kDelete, true, {window}); }
int Flush_delete_events() { return flush(kDelete); }

int Get_kind4_data(int* value) { return look(kKind4, true, {value}); }
int Flush_kind4_events() { return flush(kKind4); }

int Post_keyin_event(int length) {
  Event_node e;
  e.v[0] = length;
  return post(kKeyin, e);
}
int Get_keyin_data(int* length) { return look(kKeyin, true, {length}); }
int Flush_keyin_events() { return flush(kKeyin); }

int Get_kind6_data(int* a, int* b, int* c) { return look(kKind6, true, {a, b, c}); }
int Flush_kind6_events() { return flush(kKind6); }
int Get_kind7_data(int* a, int* b, int* c) { return look(kKind7, true, {a, b, c}); }
int Flush_kind7_events() { return flush(kKind7); }
int Flush_kind8_events() { return 0; }

// The indices must agree with the output order in Get_channel_data, which reads by position.
int Post_channel_event(int channel, int first, int second) {
  Event_node e;
  e.v[0] = channel;
  e.v[1] = first;
  e.v[2] = second;
  return post(kChannel, e);
}
int Get_channel_data(int* channel, int* first, int* second) {
  return look(kChannel, true, {channel, first, second});
}
int Flush_channel_events() { return flush(kChannel); }

int Post_collapse_event(int window, int flag) {
  Event_node e;
  e.v[0] = window;
  e.v[1] = flag;
  return post(kCollapse, e);
}
int Peek_collapse_data(int* window, int* flag) { return look(kCollapse, false, {window, flag}); }
int Get_collapse_data(int* window, int* flag) { return look(kCollapse, true, {window, flag}); }
int Flush_collapse_events() { return flush(kCollapse); }

int Get_kind11_data(int* value) { return look(kKind11, true, {value}); }
int Flush_kind11_events() { return flush(kKind11); }

int Post_timer_event(int timer) {
  Event_node e;
  e.v[0] = timer;
  return post(kTimer, e);
}
int Get_timer_data(int* timer) { return look(kTimer, true, {timer}); }
int Flush_timer_events() { return flush(kTimer); }
int Flush_kind13_events() { return flush(kKind13); }

int Post_user_event(int value) {
  Event_node e;
  e.v[0] = value;
  return post(kUser, e);
}
int Queue_user_value(int value) { return Post_user_event(value); }
int Peek_user_data(int* value) { return look(kUser, false, {value}); }
int Get_user_data(int* value) { return look(kUser, true, {value}); }
int Flush_user_events() { return flush(kUser); }

int Get_kind15_data(int* value) { return look(kKind15, true, {value}); }
int Flush_kind15_events() { return flush(kKind15); }

// Track_motion passes flag 0 with a leave and 1 with an enter or move.
int Post_motion_event(int window, int x, int y, int flag, int kind) {
  Event_node e;
  e.v[0] = window;
  e.v[1] = x;
  e.v[2] = y;
  e.v[3] = flag;
  e.v[4] = kind;
  return post(kMotion, e);
}
int Get_motion_data(int* window, int* x, int* y, int* flag, int* kind) {
  return look(kMotion, true, {window, x, y, flag, kind});
}
int Flush_motion_events() { return flush(kMotion); }
