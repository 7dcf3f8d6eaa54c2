// Message queues, one per thread: sent messages (run by the receiving thread while it
// waits or looks for messages), posted messages, input, the quit request, and WM_PAINT
// and WM_TIMER, which are never queued but made up when nothing else waits. Also update
// regions and timers.

#include <algorithm>
#include <strings.h>

#include "platform/sync.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/input_script_internal.h"
#include "platform/win/menu_layout.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

thread_local int call_depth = 0;  // nesting of window procedure calls, for the trace
constexpr size_t kPaintRounds = 256;  // WM_PAINTs paint_waiting_windows sends at most

bool in_range(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A filter of null takes every message of the thread, (HWND)-1 only those posted to no
// window, and a window its own messages and those of its children.
bool matches_window(uint32_t message_window, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return message_window == 0;
  const uint32_t f = handle_of(filter);
  return message_window == f || is_child(f, message_window);
}

// Takes the first message of `list` that the filter lets through; `extra` runs beside
// the list (one entry per message), and the taken message's entry goes to *taken.
template <class Extra>
bool take_from(std::deque<MSG>& list, std::deque<Extra>* extra, Extra* taken, MSG* out,
               HWND filter, UINT first, UINT last, bool remove) {
  for (size_t i = 0; i < list.size(); ++i) {
    const MSG& m = list[i];
    if (!matches_window(handle_of(m.hwnd), filter) || !in_range(m.message, first, last))
      continue;
    *out = m;
    if (remove) {
      --sys().waiting[handle_of(m.hwnd)];
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      if (extra) {
        *taken = (*extra)[i];
        extra->erase(extra->begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    return true;
  }
  return false;
}

// A window whose redraw is off keeps what it needs for when it is turned on again.
bool needs_paint(const Window* w) {
  return !w->redraw_off && (!w->update.empty() || w->frame_dirty);
}

// Parents before their children, windows in front before those behind.
uint32_t find_paint(const std::vector<uint32_t>& list, DWORD thread, HWND filter) {
  for (uint32_t h : list) {
    Window* w = find(h);
    if (!w || !(w->style & WS_VISIBLE) || w->redraw_off) continue;
    if (w->thread == thread && needs_paint(w) && matches_window(h, filter)) return h;
    if (uint32_t c = find_paint(w->children, thread, filter)) return c;
  }
  return 0;
}

// Earliest deadline of the thread's timers, for waits.
bool next_timer(DWORD thread, DWORD* due) {
  bool any = false;
  for (const Timer& t : sys().timers) {
    if (t.thread != thread) continue;
    if (!any || plat_tick_before(t.due, *due)) *due = t.due;
    any = true;
  }
  return any;
}

// Nothing waits for the thread: no message of any kind, no device event, no timer due.
bool nothing_waits(ThreadQueue* q, DWORD now) {
  if (!q->posted.empty() || !q->input.empty() || !q->raw.empty() || !q->sent.empty() || q->quit)
    return false;
  if (find_paint(sys().top_level, q->thread, nullptr)) return false;
  for (const Timer& t : sys().timers)
    if (t.thread == q->thread && !plat_tick_before(now, t.due)) return false;
  return true;
}

bool peek_locked(Lock& lock, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  ThreadQueue* q = current_queue();
  run_sent(lock, q);
  script_before_look(lock, q);
  inject_due_input();
  cook_raw(lock, q);
  const DWORD now = plat_clock_now_locked();
  // Whatever waits now has been seen, whether or not this look takes it.
  q->seen = q->arrivals;
  q->looked_at = now;
  int sender = 0;
  const bool posted = take_from(q->posted, &q->posted_senders, &sender, out, filter, first,
                                last, remove);
  if (remove) {
    q->taken_posted = posted;
    q->taken_message = posted ? *out : MSG();
    q->taken_sender = sender;
  }
  bool found = posted ||
               take_from(q->input, &q->input_keys, &q->keys, out, filter, first, last, remove);
  if (!found && q->quit && in_range(WM_QUIT, first, last)) {
    *out = MSG();
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(q->quit_code);
    out->time = now;
    if (remove) q->quit = false;
    found = true;
  }
  if (!found && in_range(WM_PAINT, first, last)) {
    if (uint32_t h = find_paint(sys().top_level, q->thread, filter)) {
      *out = MSG();
      out->hwnd = hwnd_of(h);
      out->message = WM_PAINT;
      out->time = now;
      found = true;
    }
  }
  if (!found && in_range(WM_TIMER, first, last)) {
    // The timer that has waited longest goes first; taking it starts its next period,
    // so there is never more than one WM_TIMER of a (window, id) pair.
    Timer* due = nullptr;
    for (Timer& t : sys().timers) {
      if (t.thread != q->thread || plat_tick_before(now, t.due) || !matches_window(t.hwnd, filter))
        continue;
      if (!due || plat_tick_before(t.due, due->due)) due = &t;
    }
    if (due) {
      *out = MSG();
      out->hwnd = hwnd_of(due->hwnd);
      out->message = WM_TIMER;
      out->wParam = due->id;
      out->lParam = reinterpret_cast<LPARAM>(due->proc);
      out->time = now;
      if (remove) due->due = now + due->elapse;
      found = true;
    }
  }
  if (found) {
    if (out->message == WM_TIMER || out->message == WM_PAINT || out->message == WM_QUIT)
      out->pt = sys().cursor_pos;
    if (remove) {
      q->message_time = out->time;
      q->message_pos = out->pt;
    }
  } else if (script_runs_on(q) && nothing_waits(q, now)) {
    script_idle(q);
  }
  return found;
}

// A timer of the thread that came due after the queue was last looked at; else the
// earliest deadline still to come, for waits.
bool timer_came_due(const ThreadQueue* q, DWORD now, bool* has_due, DWORD* due) {
  for (const Timer& t : sys().timers) {
    if (t.thread != q->thread) continue;
    if (plat_tick_before(now, t.due)) {
      if (!*has_due || plat_tick_before(t.due, *due)) *due = t.due;
      *has_due = true;
    } else if (plat_tick_before(q->looked_at, t.due)) {
      return true;
    }
  }
  return false;
}

// Waits for anything that could change what the queue offers: a post, a send, input, a
// timer coming due.
void wait_for_queue(Lock& lock) {
  ThreadQueue* q = current_queue();
  if (!q->sent.empty() || !q->raw.empty()) return;
  // Waiting for input is the idle moment an input script's "+N" lines wait for.
  script_idle(q);
  DWORD due = 0;
  bool has_due = next_timer(q->thread, &due);
  // Scheduled input and the script's next line are deadlines too: a program waiting for
  // messages waits for them.
  const auto& scheduled = sys().scheduled;
  if (!scheduled.empty() && (!has_due || plat_tick_before(scheduled.front().when, due))) {
    due = scheduled.front().when;
    has_due = true;
  }
  script_deadline(q, &has_due, &due);
  plat_clock_wait(lock, has_due, due);
}

}  // namespace

LRESULT call_window(Lock& lock, uint32_t handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = find(handle);
  if (!w) return 0;
  // The menu loop's own pop-up windows are the system's business, not the program's.
  if (sys().trace && !is_menu_window(w))
    sys().trace->record(handle, message, wparam, lparam, call_depth, false);
  WNDPROC proc = w->proc;
  // A procedure may also leave by an exception (a program's error exit unwinding to its
  // start): the lock and the counts come back on that way too, so the window is still
  // freed when its last call ends and the trace's nesting stays right.
  struct Call {
    Lock& lock;
    Window* w;
    Call(Lock& l, Window* window) : lock(l), w(window) {
      ++w->calls;
      ++call_depth;
      lock.unlock();
    }
    ~Call() {
      if (!lock.owns_lock()) lock.lock();
      --call_depth;
      --w->calls;
      free_if_done(w);
    }
  } call(lock, w);
  return proc ? proc(hwnd_of(handle), message, wparam, lparam) : 0;
}

void run_sent(Lock& lock, ThreadQueue* q) {
  while (!q->sent.empty()) {
    SentMessage* m = q->sent.front();
    q->sent.pop_front();
    // The sender waits for `done` whichever way the call ends.
    struct Running {
      ThreadQueue* q;
      SentMessage* m;
      ~Running() {
        --q->in_send;
        m->done = true;
        plat_clock_wake_all();
      }
    };
    ++q->in_send;
    Running running{q, m};
    m->result = call_window(lock, m->hwnd, m->message, m->wparam, m->lparam);
  }
}

LRESULT send_locked(Lock& lock, uint32_t handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = find(handle);
  if (!w) return 0;
  ThreadQueue* mine = current_queue();
  if (w->thread == mine->thread) return call_window(lock, handle, message, wparam, lparam);
  ThreadQueue* theirs = queue_of(w->thread);
  if (!theirs) return 0;
  SentMessage m;
  m.hwnd = handle;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  theirs->sent.push_back(&m);
  note_arrival(theirs);
  // While waiting, run what others send to this thread, so two threads sending to each
  // other do not lock up.
  while (!m.done) {
    run_sent(lock, mine);
    if (!m.done) plat_clock_wait(lock, false, 0);
  }
  return m.result;
}

bool post_locked(uint32_t handle, UINT message, WPARAM wparam, LPARAM lparam, bool input,
                 DWORD time, const POINT* pt, const std::vector<uint8_t>* keys) {
  ThreadQueue* q = nullptr;
  if (handle) {
    Window* w = find(handle);
    if (!w) return false;
    q = queue_of(w->thread);
  } else {
    q = current_queue();
  }
  if (!q) return false;
  MSG m;
  m.hwnd = hwnd_of(handle);
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = time;
  m.pt = pt ? *pt : sys().cursor_pos;
  (input ? q->input : q->posted).push_back(m);
  if (!input) q->posted_senders.push_back(plat_process_id());
  if (input) {
    if (keys) q->input_keys.push_back(*keys);
    else q->input_keys.emplace_back(sys().keys, sys().keys + 256);
  }
  ++sys().waiting[handle];
  note_arrival(q);
  return true;
}

void invalidate_locked(Window* w, const RECT* rect, bool erase) {
  if (!drawable(w)) return;
  RECT r;
  if (w->style & WS_MINIMIZE) {
    // An icon has no client area but still paints itself.
    r.right = w->rect->right - w->rect->left;
    r.bottom = w->rect->bottom - w->rect->top;
  } else {
    r.right = w->client->right - w->client->left;
    r.bottom = w->client->bottom - w->client->top;
    if (rect) {
      r.left = std::max(rect->left, 0);
      r.top = std::max(rect->top, 0);
      r.right = std::min(rect->right, r.right);
      r.bottom = std::min(rect->bottom, r.bottom);
    }
  }
  if (rect_empty(r)) return;
  w->update.add(r);
  if (erase) w->erase = true;
  if (ThreadQueue* q = queue_of(w->thread)) note_arrival(q);
}

// Calls `visit` for each visible child under `rect` of the window's client area (null: all
// of it), with the part it covers in the child's own client coordinates.
template <typename Visit>
void for_children_under(const Window* w, const RECT* rect, Visit visit) {
  RECT area;
  area.right = w->client->right - w->client->left;
  area.bottom = w->client->bottom - w->client->top;
  if (rect) area = rect_intersection(area, *rect);
  for (uint32_t c : w->children) {
    Window* child = find(c);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    // The child's rectangle is in this window's client coordinates.
    const RECT over = rect_intersection(area, child->rect);
    if (rect_empty(over)) continue;
    const int dx = child->rect->left + child->client->left;
    const int dy = child->rect->top + child->client->top;
    const RECT inside{over.left - dx, over.top - dy, over.right - dx, over.bottom - dy};
    visit(child, inside);
  }
}

void invalidate_with_children(Window* w, const RECT* rect, bool erase) {
  invalidate_locked(w, rect, erase);
  if ((w->style & WS_CLIPCHILDREN) || (w->style & WS_MINIMIZE) || !visible_on_screen(w)) return;
  for_children_under(w, rect, [erase](Window* child, const RECT& inside) {
    invalidate_with_children(child, &inside, erase);
  });
}

void note_arrival(ThreadQueue* queue) {
  ++queue->arrivals;
  plat_clock_wake_all();
}

void kill_timers_of(uint32_t handle) {
  auto& timers = sys().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [handle](const Timer& t) { return t.hwnd == handle && handle; }),
               timers.end());
}

static void update_tree(Lock& lock, uint32_t handle) {
  Window* w = find(handle);
  if (!w) return;
  if (needs_paint(w)) send_locked(lock, handle, WM_PAINT, 0, 0);
  w = find(handle);
  if (!w) return;
  std::vector<uint32_t> children = w->children;
  for (uint32_t c : children) update_tree(lock, c);
}

// Whether RedrawWindow's work goes on to the window's children.
static bool redraw_reaches_children(const Window* w, UINT flags) {
  if (flags & RDW_NOCHILDREN) return false;
  if ((w->style & WS_MINIMIZE) || !visible_on_screen(w)) return false;
  return (flags & RDW_ALLCHILDREN) || !(w->style & WS_CLIPCHILDREN);
}

// Invalidates or validates `rect` (client coordinates; null: all) of the window and, as
// the flags say, of the parts of its children under it.
static void redraw_region(Window* w, const RECT* rect, UINT flags) {
  if (flags & RDW_INVALIDATE) {
    invalidate_locked(w, rect, (flags & RDW_ERASE) != 0);
    if ((flags & RDW_FRAME) && visible_on_screen(w)) {
      w->frame_dirty = true;
      if (ThreadQueue* q = queue_of(w->thread)) note_arrival(q);
    }
  } else if (flags & RDW_VALIDATE) {
    if (rect) {
      w->update.subtract(*rect);
    } else {
      w->update.clear();
    }
    if ((flags & RDW_NOERASE) || w->update.empty()) w->erase = false;
    if (flags & RDW_NOFRAME) w->frame_dirty = false;
  }
  if (!redraw_reaches_children(w, flags)) return;
  for_children_under(w, rect, [flags](Window* child, const RECT& inside) {
    redraw_region(child, &inside, flags);
  });
}

// RDW_ERASENOW without RDW_UPDATENOW: the frames and backgrounds that wait are painted
// now, the rest of the painting stays for WM_PAINT.
static void erase_now(Lock& lock, uint32_t handle, UINT flags) {
  Window* w = find(handle);
  if (!w) return;
  if (w->frame_dirty) {
    w->frame_dirty = false;
    send_locked(lock, handle, WM_NCPAINT, 1, 0);
  }
  w = find(handle);
  if (w && w->erase && !w->update.empty()) {
    w->erase = false;
    HDC dc = paint_dc_begin(handle, (w->cls->style & CS_OWNDC) != 0, w->update.parts());
    send_locked(lock, handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    paint_dc_end(dc);
  }
  w = find(handle);
  if (!w || !redraw_reaches_children(w, flags)) return;
  std::vector<uint32_t> children = w->children;
  for (uint32_t c : children) erase_now(lock, c, flags);
}


void paint_waiting_windows(Lock& lock) {
  ThreadQueue* q = current_queue();
  // A procedure that invalidates itself while it paints is asked once per call, not for
  // ever.
  for (size_t n = 0; n < kPaintRounds; ++n) {
    const uint32_t handle = find_paint(sys().top_level, q->thread, nullptr);
    if (!handle) return;
    call_window(lock, handle, WM_PAINT, 0, 0);
    if (Window* w = find(handle)) {
      w->update.clear();
      w->erase = false;
      w->frame_dirty = false;
    }
  }
}

}  // namespace platwin

using namespace platwin;

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  // Regions are not kept as objects; no caller passes one.
  if (!w || region) return 0;
  const uint32_t handle = handle_of(hwnd);
  redraw_region(w, rect, flags);
  if (flags & RDW_UPDATENOW) {
    if (flags & RDW_NOCHILDREN) {
      if (needs_paint(w)) send_locked(lock, handle, WM_PAINT, 0, 0);
    } else {
      update_tree(lock, handle);
    }
  } else if (flags & RDW_ERASENOW) {
    erase_now(lock, handle, flags);
  }
  return 1;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Lock lock(plat_clock_lock());
  // A window of another process cannot run a message and answer: nothing is sent.
  PLAT_WINDOW_REF remote;
  if (remote_window(handle_of(hwnd), &remote)) return 0;
  return send_locked(lock, handle_of(hwnd), message, wparam, lparam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Lock lock(plat_clock_lock());
  PLAT_WINDOW_REF remote;
  if (remote_window(handle_of(hwnd), &remote)) {
    lock.unlock();
    return remote_message_allowed(message) &&
           plat_post_message(remote, message, static_cast<uint64_t>(wparam),
                             static_cast<int64_t>(lparam));
  }
  if (hwnd && !find(hwnd)) return 0;
  return post_locked(handle_of(hwnd), message, wparam, lparam, false, plat_clock_now_locked());
}

UINT RegisterWindowMessage(const char* name) {
  constexpr UINT kFirstRegistered = 0xC000, kLastRegistered = 0xFFFF;
  if (!name || !*name) return 0;
  Lock lock(plat_clock_lock());
  auto& names = sys().registered_messages;
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return kFirstRegistered + static_cast<UINT>(i);
  if (kFirstRegistered + names.size() > kLastRegistered) return 0;
  names.emplace_back(name);
  return kFirstRegistered + static_cast<UINT>(names.size() - 1);
}

BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  Lock lock(plat_clock_lock());
  ThreadQueue* q = queue_of(thread_id);
  if (!q) return 0;
  MSG m;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = plat_clock_now_locked();
  m.pt = sys().cursor_pos;
  q->posted.push_back(m);
  q->posted_senders.push_back(plat_process_id());
  ++sys().waiting[0];
  note_arrival(q);
  return 1;
}

void PostQuitMessage(int exit_code) {
  Lock lock(plat_clock_lock());
  ThreadQueue* q = current_queue();
  q->quit = true;
  q->quit_code = exit_code;
  note_arrival(q);
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  Lock lock(plat_clock_lock());
  MSG local;
  return peek_locked(lock, msg ? msg : &local, hwnd, first, last, (remove & PM_REMOVE) != 0);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  Lock lock(plat_clock_lock());
  const bool one_window = hwnd && hwnd != reinterpret_cast<HWND>(-1);
  if (!msg || (one_window && !find(hwnd))) return -1;
  while (!peek_locked(lock, msg, hwnd, first, last, true)) {
    // Nothing more can come for a window that is gone: the wait ends as for a bad handle.
    if (one_window && !find(hwnd)) return -1;
    wait_for_queue(lock);
    if (one_window && !find(hwnd)) return -1;
  }
  return msg->message == WM_QUIT ? 0 : 1;
}

BOOL WaitMessage() {
  Lock lock(plat_clock_lock());
  ThreadQueue* q = current_queue();
  for (;;) {
    // Sent messages are run here; they are not messages to wait for.
    run_sent(lock, q);
    script_before_look(lock, q);
    inject_due_input();
    if (q->arrivals != q->seen) return 1;
    bool has_due = false;
    DWORD due = 0;
    if (timer_came_due(q, plat_clock_now_locked(), &has_due, &due)) return 1;
    if (!q->sent.empty()) continue;
    script_idle(q);
    const auto& scheduled = sys().scheduled;
    if (!scheduled.empty() && (!has_due || plat_tick_before(scheduled.front().when, due))) {
      due = scheduled.front().when;
      has_due = true;
    }
    script_deadline(q, &has_due, &due);
    plat_clock_wait(lock, has_due, due);
  }
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  Lock lock(plat_clock_lock());
  const uint32_t handle = handle_of(msg->hwnd);
  if (msg->message == WM_TIMER && msg->lParam) {
    // A timer with its own procedure: the procedure runs instead of the window's.
    bool live = false;
    for (const Timer& t : sys().timers)
      live = live || (t.hwnd == handle && t.id == msg->wParam);
    if (!live) return 0;
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    const DWORD now = plat_clock_now_locked();
    lock.unlock();
    proc(msg->hwnd, WM_TIMER, msg->wParam, now);
    return 0;
  }
  if (!find(handle)) return 0;
  // The sender of a posted message holds while its dispatch runs (nested ones have theirs).
  ThreadQueue* q = current_queue();
  const MSG& t = q->taken_message;
  const bool taken = q->taken_posted && t.hwnd == msg->hwnd && t.message == msg->message &&
                     t.wParam == msg->wParam && t.lParam == msg->lParam && t.time == msg->time;
  // Only this thread reads or writes its dispatch sender; the outer one comes back also
  // when the procedure leaves by an exception.
  struct SenderScope {
    ThreadQueue* queue;
    int outer;
    ~SenderScope() { queue->dispatch_sender = outer; }
  } scope{q, q->dispatch_sender};
  q->dispatch_sender = taken ? q->taken_sender : 0;
  q->taken_posted = false;  // a copy handed to DispatchMessage again names nobody
  LRESULT result = call_window(lock, handle, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A procedure that neither painted nor passed WM_PAINT on would be asked for ever.
    if (Window* w = find(handle)) {
      w->update.clear();
      w->erase = false;
      w->frame_dirty = false;
    }
  }
  return result;
}

DWORD GetMessageTime() {
  Lock lock(plat_clock_lock());
  return current_queue()->message_time;
}

DWORD GetMessagePos() {
  Lock lock(plat_clock_lock());
  POINT p = current_queue()->message_pos;
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

BOOL InSendMessage() {
  Lock lock(plat_clock_lock());
  return current_queue()->in_send > 0;
}

bool plat_modal_loop(const bool* end) {
  MSG msg;
  while (!*end) {
    BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The loop outside must see the quit too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (got < 0) return false;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  invalidate_with_children(w, rect, erase != 0);
  return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  if (rect) {
    w->update.subtract(*rect);
  } else {
    w->update.clear();
  }
  if (w->update.empty()) w->erase = false;
  return 1;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  if (rect) *rect = w->update.bounds();
  if (erase && !w->update.empty() && w->erase) {
    w->erase = false;
    HDC dc = paint_dc_begin(handle_of(hwnd), (w->cls->style & CS_OWNDC) != 0, w->update.parts());
    send_locked(lock, handle_of(hwnd), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    paint_dc_end(dc);
    w = find(hwnd);
  }
  return w && !w->update.empty();
}

BOOL UpdateWindow(HWND hwnd) {
  Lock lock(plat_clock_lock());
  if (!find(hwnd)) return 0;
  update_tree(lock, handle_of(hwnd));
  return 1;
}


HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !paint) return nullptr;
  const uint32_t handle = handle_of(hwnd);
  HDC dc = paint_dc_begin(handle, (w->cls->style & CS_OWNDC) != 0, w->update.parts());
  paint->hdc = dc;
  paint->rcPaint = w->update.bounds();
  const bool erase = w->erase;
  const bool frame = w->frame_dirty;
  w->update.clear();
  w->erase = false;
  w->frame_dirty = false;
  if (frame) send_locked(lock, handle, WM_NCPAINT, 1, 0);
  paint->fErase = 1;
  if (erase && find(handle))
    paint->fErase = send_locked(lock, handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? 0 : 1;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint) paint_dc_end(paint->hdc);
  return 1;
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, TIMERPROC proc) {
  Lock lock(plat_clock_lock());
  const uint32_t handle = handle_of(hwnd);
  DWORD thread = current_queue()->thread;
  if (hwnd) {
    Window* w = find(hwnd);
    if (!w) return 0;
    thread = w->thread;
  }
  auto& timers = sys().timers;
  if (!hwnd) {
    // Timers without a window get an id of their own.
    id = 1;
    while (std::any_of(timers.begin(), timers.end(),
                       [id](const Timer& t) { return t.hwnd == 0 && t.id == id; }))
      ++id;
  }
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.hwnd == handle && t.id == id; }),
               timers.end());
  Timer t;
  t.hwnd = handle;
  t.id = id;
  t.thread = thread;
  // Due times are compared across the wrap of the clock, so periods stay below 2^31 ms.
  constexpr UINT kLongestPeriod = 0x7FFFFFFF;
  t.elapse = std::clamp<UINT>(elapse, 1, kLongestPeriod);
  t.due = plat_clock_now_locked() + t.elapse;
  t.proc = proc;
  timers.push_back(t);
  plat_clock_wake_all();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, uintptr_t id) {
  Lock lock(plat_clock_lock());
  const uint32_t handle = handle_of(hwnd);
  auto& timers = sys().timers;
  auto at = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == handle && t.id == id; });
  if (at == timers.end()) return 0;
  timers.erase(at);
  return 1;
}

int plat_message_sender_pid() {
  Lock lock(plat_clock_lock());
  return current_queue()->dispatch_sender;
}
