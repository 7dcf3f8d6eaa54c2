// Window classes and the window tree: creation and destruction with their message
// sequences, z-order, showing, minimising and maximising, activation and focus,
// properties, window longs and the CBT hook. Queues and painting are in queue.cpp,
// default handling and metrics in nonclient.cpp, input in input.cpp.

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/sync.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// Stays 0 until the thread first needs a number; thread_id_locked() then gives it one, counted
// from 1, so 0 can mean "not numbered yet".
thread_local DWORD this_thread_id = 0;
DWORD next_thread_id = 1;  // guarded by the lock

// The calling thread's queue lives as long as the thread; its end lets senders go and
// frees the thread's windows without messages (nothing can run their procedures).
struct QueueHolder {
  // Null until current_queue() makes a queue for the thread. A thread that never needed one ends
  // with null here, and the destructor then has nothing to undo.
  ThreadQueue* queue = nullptr;
  ~QueueHolder();
};
thread_local QueueHolder holder;

// Runs at thread exit under the clock lock. Waiting sends are marked done, then the thread's
// windows are marked destroyed and unlinked in one pass and freed in a second, so no slot is
// emptied while the others are still being taken apart. The queue leaves the table before it is
// deleted, so queue_of() cannot return a dead pointer.
QueueHolder::~QueueHolder() {
  if (!queue) return;
  Lock lock(plat_clock_lock());
  System& s = sys();
  for (SentMessage* m : queue->sent) m->done = true;
  for (uint32_t h = kFirstHandle; h < kHandleLimit; ++h) {
    Window* w = s.windows[h].get();
    if (!w || w->thread != queue->thread || w->destroyed) continue;
    kill_timers_of(h);
    if (s.active == h) s.active = 0;
    if (s.focus == h) s.focus = 0;
    if (s.capture == h) s.capture = 0;
    siblings_of(w).remove(h);
    w->destroyed = true;
    // The thread will not return from procedures it was inside, so the count is forced to 0.
    // Otherwise free_if_done() would keep the window, its class count and its handle number for
    // good.
    w->calls = 0;
    sync_title(w);
  }
  for (uint32_t h = kFirstHandle; h < kHandleLimit; ++h)
    if (s.windows[h] && s.windows[h]->destroyed) free_if_done(s.windows[h].get());
  // Each queued message holds its window's number back from allocate_handle(). Messages that die
  // with the queue must give up that hold, or the number could not be handed out again.
  for (MSG& m : queue->posted) --s.waiting[handle_of(m.hwnd)];
  for (MSG& m : queue->input) --s.waiting[handle_of(m.hwnd)];
  s.queues.erase(queue->thread);
  delete queue;
  queue = nullptr;
  // Senders asleep on this thread look at their message again and find it done.
  plat_clock_wake_all();
}

DWORD thread_id_locked() {
  if (this_thread_id == 0) this_thread_id = next_thread_id++;
  return this_thread_id;
}

// Searches round from where the last search stopped, so a freed number comes back as late as
// possible. Counting wraps early: after kHandleLimit - 2 the next candidate is kFirstHandle.
// Returns 0 when a full round finds nothing. The number is not reserved, so the caller must fill
// the slot before letting go of the lock.
uint32_t allocate_handle() {
  System& s = sys();
  for (uint32_t tries = kFirstHandle; tries < kHandleLimit; ++tries) {
    uint32_t h = s.next_handle;
    s.next_handle = h + 1 >= kHandleLimit - 1 ? kFirstHandle : h + 1;
    // A number comes back only when its window is freed and no posted message names it.
    if (!s.windows[h] && s.waiting[h] == 0) return h;
  }
  return 0;
}

// Takes a class name, compared without regard to case, or an atom passed in the pointer's value.
// The pointer belongs to the class list and holds until UnregisterClass(), which refuses while the
// class still has windows.
WindowClass* find_class(const char* name) {
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {  // a class atom
    const uintptr_t atom = reinterpret_cast<uintptr_t>(name);
    for (auto& c : sys().classes)
      if (atom != 0 && c->atom == atom) return c.get();
    return nullptr;
  }
  for (auto& c : sys().classes)
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

bool is_top_level(const Window* w) { return !(w->style & WS_CHILD); }
constexpr ATOM kFirstClassAtom = 0xC001;

// Puts a window into its sibling list: children go below their siblings (creation order
// is the order of GW_CHILD/GW_HWNDNEXT), top-level windows in front, topmost ones before
// the rest.
void link(Window* w, HWND after) {
  LayoutList& list = siblings_of(w);
  // The window leaves the list before positions are worked out, so it cannot be counted among its
  // own siblings and the iterators below stay valid until the insert.
  list.remove(w->handle);
  if (after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
  const bool topmost = is_top_level(w) && (w->ex_style & WS_EX_TOPMOST);
  // Topmost windows form an unbroken run at the front of the list, and first_plain is the end of
  // that run. The branches below must insert on the right side of it, since this search relies on
  // the run having no gaps.
  auto first_plain = std::find_if(list.begin(), list.end(), [](uint32_t h) {
    Window* o = find(h);
    return !o || !(o->ex_style & WS_EX_TOPMOST);
  });
  if (after == HWND_BOTTOM) {
    list.insert(topmost ? first_plain : list.end(), w->handle);
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    list.insert(topmost ? list.begin() : first_plain, w->handle);
  } else {
    // Places the window just behind `after`, then clamps it to its own group. With T1, T2 topmost
    // and P1, P2 plain, a plain window put after T1 would land at index 1; first_plain is 2, so
    // the list becomes T1, T2, w, P1, P2. An `after` that is no sibling puts it at the front of
    // its group.
    auto at = std::find(list.begin(), list.end(), handle_of(after));
    if (at == list.end()) at = topmost ? list.begin() : first_plain;
    else ++at;
    if (topmost && at > first_plain) at = first_plain;
    if (!topmost && at < first_plain) at = first_plain;
    list.insert(at, w->handle);
  }
}

void unlink(Window* w) { siblings_of(w).remove(w->handle); }

// Climbs from the window through its parents and stops at a top-level window or at one with
// WS_EX_NOPARENTNOTIFY. The parent's handle is copied before the send and looked up afterwards,
// because the receiving procedure may destroy windows and leave w dangling.
void send_parent_notify(Lock& lock, uint32_t handle, UINT event, LPARAM lparam) {
  Window* w = find(handle);
  while (w && (w->style & WS_CHILD) && !(w->ex_style & WS_EX_NOPARENTNOTIFY)) {
    uint32_t parent = w->parent;
    WPARAM wparam = MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(w->id));
    send_locked(lock, parent, WM_PARENTNOTIFY, wparam, lparam);
    w = find(parent);
  }
}

// Lists a window before its descendants. Handles are collected rather than pointers, so a caller
// can look each one up again after others have been freed.
void collect_subtree(uint32_t handle, std::vector<uint32_t>* out) {
  Window* w = find(handle);
  if (!w) return;
  out->push_back(handle);
  for (uint32_t c : w->children) collect_subtree(c, out);
}

// WM_DESTROY goes to a parent before its children, and WM_NCDESTROY in send_nc_destroy() the other
// way round. For parent 1 with child 2 the sequence is DESTROY 1, DESTROY 2, NCDESTROY 2,
// NCDESTROY 1. The `destroying` mark makes a nested DestroyWindow() on the same window fail
// instead of starting over.
void send_destroy(Lock& lock, uint32_t handle) {
  if (Window* w = find(handle)) w->destroying = true;
  send_locked(lock, handle, WM_DESTROY, 0, 0);
  Window* w = find(handle);
  if (!w) return;
  // Read after the parent's WM_DESTROY, so children its procedure has already destroyed are left
  // out. It is a copy because the messages below can change the real list.
  std::vector<uint32_t> children = w->children;
  for (uint32_t c : children) send_destroy(lock, c);
}

// The children are finished first, so a parent's procedure gets its last message when its
// descendants have had theirs. The handle is sent to without a new check of w, which may have gone
// while the children were handled.
void send_nc_destroy(Lock& lock, uint32_t handle) {
  Window* w = find(handle);
  if (!w) return;
  std::vector<uint32_t> children = w->children;
  for (uint32_t c : children) send_nc_destroy(lock, c);
  send_locked(lock, handle, WM_NCDESTROY, 0, 0);
}

// Takes a window and its descendants out of the tree; each is freed once no call of its
// procedure is in progress.
void remove_subtree(uint32_t handle) {
  // Works in two passes because find() stops seeing a window once it is marked destroyed. The
  // first pass clears timers and the system-wide handles that name a window of the subtree, which
  // could otherwise point at a later window given the same number.
  std::vector<uint32_t> all;
  collect_subtree(handle, &all);
  System& s = sys();
  for (uint32_t h : all) {
    Window* w = find(h);
    if (!w) continue;
    kill_timers_of(h);
    if (s.active == h) s.active = 0;
    if (s.focus == h) s.focus = 0;
    if (s.capture == h) s.capture = 0;
    if (s.last_click_window == h) s.last_click_window = 0;
    if (s.setting_cursor == h) s.setting_cursor = 0;
  }
  // Unlinking the top window is enough, as its descendants hang from its own child lists. It must
  // come before the marks below, or find() would no longer return it.
  if (Window* top = find(handle)) unlink(top);
  for (uint32_t h : all) {
    if (Window* w = find(h)) {
      w->destroyed = true;
      release_menus_of(w);
      sync_title(w);
      // May delete w at once, so nothing may touch w after this call.
      free_if_done(w);
    }
  }
  plat_clock_wake_all();  // a GetMessage filtered on one of them stops waiting
}

// Quiet end of a window whose creation failed before WM_CREATE.
void abandon(Lock& lock, uint32_t handle, bool nc_destroy) {
  // CreateWindowEx() passes false when the hook refuses the window, which has had no message by
  // then, and true when WM_NCCREATE answers 0, since that procedure may have set up data it frees
  // in WM_NCDESTROY.
  if (nc_destroy) send_locked(lock, handle, WM_NCDESTROY, 0, 0);
  remove_subtree(handle);
}

RECT rect_of(int x, int y, int cx, int cy) {
  RECT r;
  r.left = x;
  r.top = y;
  r.right = x + cx;
  r.bottom = y + cy;
  return r;
}

// Stops at a hidden window and so skips its whole subtree, even children that carry WS_VISIBLE
// themselves. A caller showing a window must set WS_VISIBLE before calling this.
void invalidate_tree(uint32_t handle) {
  Window* w = find(handle);
  if (!w || !(w->style & WS_VISIBLE)) return;
  w->frame_dirty = true;
  invalidate_locked(w, nullptr, true);
  for (uint32_t c : w->children) invalidate_tree(c);
}

// True when the focus is on `top` or below it. Testing f first keeps a call with top 0 from
// matching when nothing has the focus.
bool focus_within(uint32_t top) {
  uint32_t f = sys().focus;
  return f && (f == top || is_child(top, f));
}

}  // namespace

System& sys() {
  static System* s = new System;  // never destroyed: threads may outlive static objects
  return *s;
}

// Returns null for a window marked destroyed even though its memory may still be there, waiting
// for procedure calls to end. Code here calls it again after a send for that reason: a pointer
// from before the send may be dead, while the handle can be checked.
Window* find(uint32_t handle) {
  if (handle == 0 || handle >= kHandleLimit) return nullptr;
  Window* w = sys().windows[handle].get();
  return w && !w->destroyed ? w : nullptr;
}

Window* find(HWND hwnd) {
  // The range is checked at full pointer width before narrowing. Cut to 32 bits first, a value
  // such as 0x100000005 would pass for window 5.
  uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  return v < kHandleLimit ? find(static_cast<uint32_t>(v)) : nullptr;
}

// Makes and registers the queue on the thread's first call; the thread-local holder owns it and
// deletes it at thread exit. The lock must be held, as the shared queue table is changed.
ThreadQueue* current_queue() {
  if (!holder.queue) {
    holder.queue = new ThreadQueue;
    holder.queue->thread = thread_id_locked();
    sys().queues[holder.queue->thread] = holder.queue;
  }
  return holder.queue;
}

ThreadQueue* queue_of(DWORD thread) {
  auto found = sys().queues.find(thread);
  return found == sys().queues.end() ? nullptr : found->second;
}

// Frees a window when both conditions hold: it is out of the tree and no call of its procedure is
// running. The class count drops here and not at destruction, so a class cannot be unregistered
// while a dying window still points to it. The reset comes last because it deletes w.
void free_if_done(Window* w) {
  if (!w->destroyed || w->calls > 0) return;
  if (w->cls) --w->cls->windows;
  window_dc_gone(w->handle);
  sys().windows[w->handle].reset();
}

void note_layout_change() { ++sys().layout_generation; }

// Picks the list from the window's style as it is now. A child whose parent is gone gets the
// top-level list, so callers receive a real list in every case.
LayoutList& siblings_of(const Window* w) {
  if (w->style & WS_CHILD) {
    if (Window* p = find(w->parent)) return p->children;
  }
  return sys().top_level;
}

// Climbs parents, not owners, so an owned pop-up is its own top level. Gives 0 for a handle that
// names no live window, which activate_locked() takes as "activate nothing".
uint32_t top_level_of(uint32_t handle) {
  Window* w = find(handle);
  while (w && (w->style & WS_CHILD) && find(w->parent)) {
    handle = w->parent;
    w = find(handle);
  }
  return w ? handle : 0;
}

// w->client is kept relative to the window's own corner, so adding it to the screen rectangle
// gives the client corner. This and screen_rect() call each other up the chain of parents.
POINT client_origin(const Window* w) {
  RECT r = screen_rect(w);
  POINT p;
  p.x = r.left + w->client->left;
  p.y = r.top + w->client->top;
  return p;
}

// A child's rect is relative to its parent's client area, a top-level window's to the screen. With
// a parent at (100,50) whose client area starts at (4,23), a child at (10,10) comes out at
// (114,83).
RECT screen_rect(const Window* w) {
  RECT r = w->rect;
  if (w->style & WS_CHILD) {
    if (Window* p = find(w->parent)) {
      POINT o = client_origin(p);
      r.left += o.x;
      r.right += o.x;
      r.top += o.y;
      r.bottom += o.y;
    }
  }
  return r;
}

bool visible_on_screen(const Window* w) {
  for (; w; w = (w->style & WS_CHILD) ? find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// Stricter than visible_on_screen(): redraw switched off for the window or an ancestor also counts
// as not drawable.
bool drawable(const Window* w) {
  for (; w; w = (w->style & WS_CHILD) ? find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE) || w->redraw_off) return false;
  return true;
}

// Runs the newest hook that applies to this thread and returns its answer; older ones are reached
// through CallNextHookEx(). With no such hook the answer is 0, which lets the operation go ahead.
LRESULT call_cbt_hooks(Lock& lock, int code, WPARAM wparam, LPARAM lparam) {
  DWORD me = thread_id_locked();
  for (const System::Hook& hook : sys().hooks) {
    if (hook.thread != 0 && hook.thread != me) continue;
    if (sys().trace) sys().trace->record(static_cast<uint32_t>(wparam), code, wparam, 0, 0, true);
    HOOKPROC proc = hook.proc;
    // The lock is let go because a hook may call window functions that take it. The hook list can
    // change meanwhile, so the procedure is copied beforehand and the loop is left by returning
    // instead of stepping on.
    lock.unlock();
    LRESULT result = proc(code, wparam, lparam);  // the hook chains on by CallNextHookEx
    lock.lock();
    return result;
  }
  return 0;
}

void send_move_size(Lock& lock, uint32_t handle, bool move, bool size) {
  Window* w = find(handle);
  if (!w || (!move && !size)) return;
  // Set before sending, so show_locked() does not send the first size and position a second time.
  w->size_sent = true;
  // The values are worked out before the first send, since w may be gone once WM_MOVE has been
  // handled. Both halves travel as 16 bits, so a client corner at -4 is sent as 0xFFFC and the
  // receiver must read it as signed.
  POINT at;
  at.x = w->rect->left + w->client->left;
  at.y = w->rect->top + w->client->top;
  const int width = w->client->right - w->client->left;
  const int height = w->client->bottom - w->client->top;
  const WPARAM type = size_type(w);
  if (move)
    send_locked(lock, handle, WM_MOVE, 0,
                MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
  if (size)
    send_locked(lock, handle, WM_SIZE, type,
                MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

// The minimised bit is tested first and wins if both bits are set.
WPARAM size_type(const Window* w) {
  if (w->style & WS_MINIMIZE) return SIZE_MINIMIZED;
  if (w->style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// Deactivates the active window (frame, activation, focus, in this order) and activates
// `handle`, whose default handling of WM_ACTIVATE then gives it the focus.
void activate_locked(Lock& lock, uint32_t handle, WPARAM how) {
  System& s = sys();
  // A child stands for its top-level window. A handle of 0 or of a dead window becomes 0, and the
  // call then just deactivates what was active. If the result is already active, the return below
  // sends no messages.
  handle = top_level_of(handle);
  const uint32_t old = s.active;
  if (old == handle) return;
  if (Window* o = find(old)) {
    const bool was_iconic = (o->style & WS_MINIMIZE) != 0;
    send_locked(lock, old, WM_NCACTIVATE, 0, 0);
    send_locked(lock, old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, was_iconic),
                static_cast<LPARAM>(handle));
    // Tested after WM_ACTIVATE, whose handling may already have moved the focus. The focus is
    // cleared before WM_KILLFOCUS goes out, so a procedure asking GetFocus() inside it gets null.
    if (focus_within(old)) {
      uint32_t lost = s.focus;
      s.focus = 0;
      send_locked(lock, lost, WM_KILLFOCUS, handle, 0);
    }
  }
  s.active = 0;
  Window* w = find(handle);
  if (!w) return;
  s.active = handle;
  // The picture of what shows where is taken before the window comes to the front;
  // expose_changes() needs the state from before to tell what the new order uncovers.
  const ScreenMap shown_before = screen_map(screen_rect(w));
  link(w, HWND_TOP);
  expose_changes(lock, shown_before, 0, POINT());
  if (palette_device()) send_locked(lock, handle, WM_QUERYNEWPALETTE, 0, 0);
  send_locked(lock, handle, WM_NCACTIVATE, 1, 0);
  w = find(handle);
  if (!w) return;
  send_locked(lock, handle, WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(how), (w->style & WS_MINIMIZE) != 0),
              static_cast<LPARAM>(old));
}

// The next visible, enabled top-level window in z-order takes the activation; with none,
// nothing is active.
void activate_other(Lock& lock, uint32_t leaving) {
  // Leaves the loop straight after activating, because activation moves the window to the front of
  // the very list being walked.
  for (uint32_t h : sys().top_level) {
    Window* w = find(h);
    if (h == leaving || !w || w->destroying) continue;
    if ((w->style & WS_VISIBLE) && !(w->style & (WS_DISABLED | WS_MINIMIZE))) {
      activate_locked(lock, h, WA_ACTIVE);
      return;
    }
  }
  activate_locked(lock, 0, WA_INACTIVE);
}

// Gives the focus to a window, or takes it away when handle is 0. A dead or disabled window leaves
// everything as it was. The top-level window is activated first if it is not active yet, and that
// step can itself move the focus, so the old focus is read only after it.
void set_focus_locked(Lock& lock, uint32_t handle) {
  System& s = sys();
  if (handle) {
    Window* w = find(handle);
    if (!w || (w->style & WS_DISABLED)) return;
    if (top_level_of(handle) != s.active) activate_locked(lock, handle, WA_ACTIVE);
    if (!find(handle)) return;
  }
  const uint32_t old = s.focus;
  if (old == handle) return;
  // The new owner is stored before the messages go out, so the loser already sees it through
  // GetFocus(). If the loser's procedure moves the focus elsewhere, the check below skips
  // WM_SETFOCUS for a window that no longer has it.
  s.focus = handle;
  if (find(old)) send_locked(lock, old, WM_KILLFOCUS, handle, 0);
  if (handle && s.focus == handle) send_locked(lock, handle, WM_SETFOCUS, old, 0);
}

// The common path for moving, sizing, reordering, showing and hiding. The window is asked first,
// then z-order, rectangles, repainting, visibility and activation follow, and WM_WINDOWPOSCHANGED
// reports the result. False means that the window did not exist or was destroyed while being
// asked.
bool set_pos_locked(Lock& lock, uint32_t handle, HWND after, int x, int y, int cx, int cy,
                    UINT flags) {
  Window* w = find(handle);
  if (!w) return false;
  WINDOWPOS pos;
  pos.hwnd = hwnd_of(handle);
  pos.hwndInsertAfter = after;
  // Parts the caller leaves alone are filled with the present values, so the procedure sees real
  // numbers in WM_WINDOWPOSCHANGING. It may change pos, so the code after the message reads pos
  // and not the arguments.
  pos.x = (flags & SWP_NOMOVE) ? w->rect->left : x;
  pos.y = (flags & SWP_NOMOVE) ? w->rect->top : y;
  pos.cx = (flags & SWP_NOSIZE) ? w->rect->right - w->rect->left : cx;
  pos.cy = (flags & SWP_NOSIZE) ? w->rect->bottom - w->rect->top : cy;
  pos.flags = flags;
  // A request to show a visible window or hide a hidden one is dropped, so the procedure is not
  // told of a change and nothing is repainted for it.
  if ((flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE)) pos.flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE)) pos.flags &= ~SWP_HIDEWINDOW;
  send_locked(lock, handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  w = find(handle);
  if (!w) return false;
  // Checked after the message, as the procedure may have written a negative size itself.
  if (pos.cx < 0) pos.cx = 0;
  if (pos.cy < 0) pos.cy = 0;
  const bool redraw = !(pos.flags & SWP_NOREDRAW);
  ScreenMap shown_before;
  // Must be taken before link() and the new rectangles, while the tree still describes what is on
  // the screen.
  if (redraw) shown_before = screen_map(change_area(w, pos));
  const RECT old_screen = screen_rect(w);
  if (!(pos.flags & SWP_NOZORDER)) link(w, pos.hwndInsertAfter);

  const RECT old_rect = w->rect;
  const RECT old_client = w->client;
  const RECT new_rect = rect_of(pos.x, pos.y, pos.cx, pos.cy);
  const bool resized = (new_rect.right - new_rect.left != old_rect.right - old_rect.left) ||
                       (new_rect.bottom - new_rect.top != old_rect.bottom - old_rect.top);
  if (resized || (pos.flags & SWP_FRAMECHANGED)) {
    // rgrc[0] goes in as the new window rectangle and comes back as the client rectangle in the
    // same coordinates. For a window at (100,50,500,350) and an answer of (104,73,496,346), the
    // client area is stored at (4,23) with size 392 by 273. A rectangle turned inside out becomes
    // size 0.
    NCCALCSIZE_PARAMS params;
    params.rgrc[0] = new_rect;
    params.rgrc[1] = old_rect;
    params.rgrc[2] = old_client;
    params.lppos = &pos;
    send_locked(lock, handle, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&params));
    w = find(handle);
    if (!w) return false;
    w->rect = new_rect;
    const RECT c = params.rgrc[0];
    w->client = rect_of(c.left - new_rect.left, c.top - new_rect.top,
                        std::max(0, c.right - c.left), std::max(0, c.bottom - c.top));
  } else {
    w->rect = new_rect;  // moved only: the client area keeps its place in the window
  }
  const int old_width = old_client.right - old_client.left;
  const int old_height = old_client.bottom - old_client.top;
  const int width = w->client->right - w->client->left;
  const int height = w->client->bottom - w->client->top;
  if (!(pos.flags & SWP_NOREDRAW) && (w->style & WS_VISIBLE)) {
    if (resized || (pos.flags & SWP_FRAMECHANGED)) w->frame_dirty = true;
    const UINT cls_style = w->cls ? w->cls->style : 0;
    if (((cls_style & CS_HREDRAW) && width != old_width) ||
        ((cls_style & CS_VREDRAW) && height != old_height)) {
      invalidate_locked(w, nullptr, true);
    } else if (width > old_width || height > old_height) {
      // Only what the larger size uncovers needs painting.
      RECT fresh;
      fresh.left = width > old_width ? old_width : 0;
      fresh.top = width > old_width ? 0 : old_height;
      fresh.right = width;
      fresh.bottom = height;
      invalidate_locked(w, &fresh, true);
    }
  }
  bool hidden_active = false;
  if (pos.flags & SWP_SHOWWINDOW) {
    // The bit must be set first, since invalidate_tree() passes over hidden windows.
    w->style |= WS_VISIBLE;
    if (!(pos.flags & SWP_NOREDRAW)) invalidate_tree(handle);
  } else if (pos.flags & SWP_HIDEWINDOW) {
    w->style &= ~WS_VISIBLE;
    // Pending painting is dropped with the window; showing it again invalidates the whole subtree.
    w->update.clear();
    w->erase = false;
    w->frame_dirty = false;
    // If the hidden window was active, the activation is handed on only after WM_WINDOWPOSCHANGED,
    // and only if it is still active then. If it merely held the focus, as a child does, the focus
    // is dropped here.
    hidden_active = sys().active == handle;
    if (!hidden_active && focus_within(handle)) set_focus_locked(lock, 0);
  }
  if (redraw) {
    const RECT now = screen_rect(w);
    POINT delta;
    delta.x = now.left - old_screen.left;
    delta.y = now.top - old_screen.top;
    expose_changes(lock, shown_before, delta.x || delta.y ? handle : 0, delta);
  }
  // Activation applies to visible top-level windows and is the default: a caller that wants the
  // active window left alone must pass SWP_NOACTIVATE.
  if (!(pos.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && is_top_level(w) &&
      (w->style & WS_VISIBLE))
    activate_locked(lock, handle, WA_ACTIVE);
  if (width == old_width && height == old_height) pos.flags |= SWP_NOCLIENTSIZE;
  // Compares the client corner and not the window's. If rect.left goes from 100 to 96 while the
  // client offset grows from 4 to 8, the client area still starts at 104 and horizontally has not
  // moved.
  if (w->rect->left + w->client->left == old_rect.left + old_client.left &&
      w->rect->top + w->client->top == old_rect.top + old_client.top)
    pos.flags |= SWP_NOCLIENTMOVE;
  send_locked(lock, handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (hidden_active && sys().active == handle) activate_other(lock, handle);
  return true;
}

// Minimises, maximises or restores: the state bits change first (a window is already
// iconic inside its WM_WINDOWPOSCHANGING), then WM_GETMINMAXINFO, then the move.
static void min_max(Lock& lock, uint32_t handle, int command, UINT flags) {
  Window* w = find(handle);
  if (!w) return;
  const bool iconic = w->style & WS_MINIMIZE;
  const bool zoomed = w->style & WS_MAXIMIZE;
  // The normal place is saved only when leaving the normal state. Going from maximised to
  // minimised keeps the earlier one, so a later restore does not return to the maximised
  // rectangle.
  if (!iconic && !zoomed) w->normal = w->rect;
  RECT target;
  const bool minimise = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
                        command == SW_SHOWMINNOACTIVE;
  bool maximise = command == SW_SHOWMAXIMIZED;
  // A window minimised while maximised remembers it. Maximise, minimise, then SW_RESTORE therefore
  // leads back to maximised, and a second SW_RESTORE to the normal place.
  if (!minimise && !maximise && iconic && w->restore_to_maximized) maximise = true;
  if (minimise) {
    w->restore_to_maximized = zoomed;
    w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
  } else if (maximise) {
    w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
  } else {
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  }
  MINMAXINFO info;
  const int frame = metric(SM_CXFRAME);
  int area_w = metric(SM_CXSCREEN), area_h = metric(SM_CYSCREEN);
  if (w->style & WS_CHILD) {
    // A child is maximised and minimised inside its parent's client area instead of the screen.
    if (Window* p = find(w->parent)) {
      area_w = p->client->right - p->client->left;
      area_h = p->client->bottom - p->client->top;
    }
  }
  // A maximised window is larger than its area by a frame on each side, which puts its borders
  // just outside. With a frame of 4 and an area of 640 by 480 it sits at (-4,-4) with size 648 by
  // 488. The window may change these values in WM_GETMINMAXINFO.
  info.ptMaxSize.x = area_w + 2 * frame;
  info.ptMaxSize.y = area_h + 2 * frame;
  info.ptMaxPosition.x = -frame;
  info.ptMaxPosition.y = -frame;
  info.ptMinTrackSize.x = metric(SM_CXMINTRACK);
  info.ptMinTrackSize.y = metric(SM_CYMINTRACK);
  info.ptMaxTrackSize.x = info.ptMaxSize.x;
  info.ptMaxTrackSize.y = info.ptMaxSize.y;
  send_locked(lock, handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  w = find(handle);
  if (!w) return;
  if (minimise) {
    POINT at = w->min_position;
    // (-1,-1) stands for "no position set", and the window then goes to the bottom left corner of
    // the area.
    if (at.x == -1 && at.y == -1) {
      at.x = 0;
      at.y = area_h - metric(SM_CYMINIMIZED);
    }
    target = rect_of(at.x, at.y, metric(SM_CXMINIMIZED), metric(SM_CYMINIMIZED));
  } else if (maximise) {
    target = rect_of(info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x,
                     info.ptMaxSize.y);
  } else {
    target = w->normal;
  }
  // SWP_FRAMECHANGED forces WM_NCCALCSIZE even when the size happens to be the same, because the
  // frame depends on the state bits changed above.
  set_pos_locked(lock, handle, HWND_TOP, target.left, target.top,
                 target.right - target.left, target.bottom - target.top,
                 flags | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// Turns a show command into position flags and, where the minimised or maximised state changes,
// goes through min_max(). Returns whether the window's own WS_VISIBLE bit was set before, which
// ShowWindow() passes on. An unknown command changes nothing.
bool show_locked(Lock& lock, uint32_t handle, int command) {
  Window* w = find(handle);
  if (!w) return false;
  const bool was_visible = w->style & WS_VISIBLE;
  const bool iconic = w->style & WS_MINIMIZE;
  const bool zoomed = w->style & WS_MAXIMIZE;
  UINT flags = 0;
  bool state_change = false;
  switch (command) {
    case SW_HIDE:
      if (!was_visible) return false;
      flags = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
      flags = SWP_SHOWWINDOW | SWP_NOACTIVATE;
      state_change = !iconic;
      break;
    case SW_SHOWMINIMIZED:
      flags = SWP_SHOWWINDOW;
      state_change = !iconic;
      break;
    case SW_SHOWMAXIMIZED:
      flags = SWP_SHOWWINDOW;
      state_change = !zoomed;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      flags = SWP_SHOWWINDOW;
      state_change = iconic || zoomed;
      break;
    case SW_SHOWNOACTIVATE:
      flags = SWP_SHOWWINDOW | SWP_NOACTIVATE;
      state_change = iconic || zoomed;
      break;
    case SW_SHOWNA:
      flags = SWP_SHOWWINDOW | SWP_NOACTIVATE;
      break;
    case SW_SHOW:
      flags = SWP_SHOWWINDOW;
      break;
    default:
      return was_visible;
  }
  const bool becomes_visible = command != SW_HIDE;
  if (becomes_visible != was_visible)
    send_locked(lock, handle, WM_SHOWWINDOW, becomes_visible ? 1 : 0, 0);
  if (!find(handle)) return was_visible;
  const bool was_active = sys().active == handle;
  if (state_change) {
    min_max(lock, handle, command, flags);
  } else {
    // With no state change the zero coordinates passed below are ignored thanks to these flags.
    // The window stays where it is and only its visibility and activation are touched.
    if (command != SW_HIDE) flags |= SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
    if (was_active) flags |= SWP_NOACTIVATE;
    set_pos_locked(lock, handle, HWND_TOP, 0, 0, 0, 0, flags);
  }
  w = find(handle);
  if (!w) return was_visible;
  // A minimised active window hands the activation on.
  if (command == SW_MINIMIZE && sys().active == handle) activate_other(lock, handle);
  // The first time a window is shown it must hear its size and position, unless a message on the
  // way here already told it.
  if (becomes_visible && !w->size_sent) send_move_size(lock, handle);
  return was_visible;
}

// Destroys a window with its owned pop-ups and children. The order matters: hide while the window
// can still answer, release the capture, tell the parent, send the destruction messages, and take
// the subtree out last so that handles work during those messages. False means not found, already
// being destroyed, or owned by another thread.
bool destroy_locked(Lock& lock, uint32_t handle) {
  Window* w = find(handle);
  if (!w || w->destroying) return false;
  if (w->thread != thread_id_locked()) return false;  // only the owning thread may
  w->destroying = true;
  // Owned pop-ups go first.
  std::vector<uint32_t> owned;
  // The owned windows are listed first and destroyed afterwards, since destroying them changes the
  // top-level list. The call recurses, so a pop-up owned by a pop-up goes too.
  for (uint32_t h : sys().top_level)
    if (Window* o = find(h); o && o->owner == handle) owned.push_back(h);
  for (uint32_t h : owned) destroy_locked(lock, h);
  // Destroying the pop-ups ran procedures that may have brought this window to its end; the
  // request then counts as fulfilled.
  w = find(handle);
  if (!w) return true;
  if (w->style & WS_VISIBLE)
    set_pos_locked(lock, handle, HWND_TOP, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (sys().capture && (sys().capture == handle || is_child(handle, sys().capture)))
    sys().capture = 0;
  send_parent_notify(lock, handle, WM_DESTROY, static_cast<LPARAM>(handle));
  send_destroy(lock, handle);
  send_nc_destroy(lock, handle);
  remove_subtree(handle);
  // A caret belongs to its window: it goes with it (or with the child that held it).
  Caret& caret = current_queue()->caret;
  // Tested by looking the window up, after remove_subtree() has made the dead ones unfindable.
  // That covers a caret in a child without walking the tree.
  if (caret.hwnd && !find(caret.hwnd)) caret = Caret{};
  return true;
}

}  // namespace platwin

using namespace platwin;

DWORD GetCurrentThreadId() {
  // Calling this gives the thread a queue as well as a number, so queue_of() finds it from then
  // on.
  Lock lock(plat_clock_lock());
  return current_queue()->thread;
}

namespace platwin {
namespace {
// The caller holds the lock. Returns 0 for a missing or empty name, an atom given as the name, a
// name already taken in whatever case, or an atom in use. Names are copied into the class, so the
// caller's strings need not last.
ATOM add_class(const WNDCLASS* wc, ATOM atom, bool pointer_longs) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      find_class(wc->lpszClassName))
    return 0;
  for (auto& c : sys().classes)
    if (c->atom == atom) return 0;
  auto c = std::make_unique<WindowClass>();
  c->atom = atom;
  c->pointer_longs = pointer_longs;
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->cursor = wc->hCursor;
  c->icon = wc->hIcon;
  c->background = wc->hbrBackground;
  c->window_extra = std::max(0, wc->cbWndExtra);
  // The menu is kept as a number or as a name, depending on which of the two the pointer carries.
  if (wc->lpszMenuName && IS_INTRESOURCE(wc->lpszMenuName))
    c->menu_number = reinterpret_cast<uintptr_t>(wc->lpszMenuName);
  else if (wc->lpszMenuName)
    c->menu_name = wc->lpszMenuName;
  sys().classes.push_back(std::move(c));
  return atom;
}
}  // namespace

ATOM register_system_class(const WNDCLASS* wc, ATOM atom, bool pointer_longs) {
  Lock lock(plat_clock_lock());
  return add_class(wc, atom, pointer_longs);
}
}  // namespace platwin

ATOM RegisterClass(const WNDCLASS* wc) {
  // Comes first so that the system's own classes hold their names before a program registers one.
  // It is called without the lock because register_system_class() takes it itself.
  register_system_classes();
  return register_class(wc);
}

ATOM platwin::register_class(const WNDCLASS* wc) {
  Lock lock(plat_clock_lock());
  // Atoms of programs' classes count up from 0xC001 and are not used again.
  static ATOM next_atom = kFirstClassAtom;
  // The number is used up only on success: if 0xC001 is registered and the next attempt fails, the
  // one after that gets 0xC002.
  const ATOM atom = add_class(wc, next_atom, false);
  if (atom) ++next_atom;
  return atom;
}

BOOL UnregisterClass(const char* name, HINSTANCE) {
  Lock lock(plat_clock_lock());
  WindowClass* c = find_class(name);
  // A destroyed window counts until its last procedure call has returned, so this can still fail
  // shortly after DestroyWindow().
  if (!c || c->windows > 0) return 0;
  auto& list = sys().classes;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [c](const std::unique_ptr<WindowClass>& p) { return p.get() == c; }),
             list.end());
  return 1;
}

BOOL GetClassInfo(HINSTANCE, const char* name, WNDCLASS* out) {
  register_system_classes();
  Lock lock(plat_clock_lock());
  const WindowClass* c = find_class(name);
  if (!c || !out) return 0;
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = 0;
  out->cbWndExtra = c->window_extra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  // The menu and class names point into the class's own strings and stay good only while the class
  // is registered.
  out->lpszMenuName = !c->menu_name.empty() ? c->menu_name.c_str() : MAKEINTRESOURCE(c->menu_number);
  out->lpszClassName = c->name.c_str();
  return 1;
}

// Creation runs in a fixed order: enter the window in the table and tree, ask the CBT hook, send
// WM_GETMINMAXINFO to framed windows, then WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, tell the
// parent, and show. The window may be destroyed at each of these steps, so it is looked up again
// before w is used, and null is returned if it has gone.
HWND CreateWindowEx(uint32_t ex_style, const char* class_name, const char* title,
                    uint32_t style, int x, int y, int width, int height, HWND parent,
                    HMENU menu_or_id, HINSTANCE instance, void* param) {
  register_system_classes();
  Lock lock(plat_clock_lock());
  WindowClass* cls = find_class(class_name);
  if (!cls) return nullptr;
  Window* parent_window = parent ? find(parent) : nullptr;
  if (parent && !parent_window) return nullptr;
  if ((style & WS_CHILD) && !parent_window) return nullptr;
  const uint32_t handle = allocate_handle();
  if (!handle) return nullptr;

  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->handle = handle;
  w->cls = cls;
  w->proc = cls->proc;
  w->thread = current_queue()->thread;
  w->instance = instance;
  w->extra.assign(cls->window_extra, 0);
  // A window that is neither child nor pop-up is an overlapped one and gets a caption without
  // asking.
  if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  // These bits are held back so the window is hidden and in its normal state throughout the
  // creation messages. show_locked() applies them at the end through the usual sequence.
  const uint32_t shown_as = style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w->ex_style = ex_style;
  if (style & WS_CHILD) {
    // The same argument means a control number for a child and a menu for other windows; those
    // without one take the menu of their class.
    w->parent = handle_of(parent);
    w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
  } else {
    // A child given as owner is replaced by its top-level window, so owners are not children when
    // they are recorded.
    w->owner = parent ? top_level_of(handle_of(parent)) : 0;
    w->menu = menu_or_id ? reinterpret_cast<uintptr_t>(menu_or_id) : class_menu(cls);
  }
  if (x == CW_USEDEFAULT) {
    x = 0;
    y = 0;
  }
  // The default size is three quarters of the screen for an overlapped window, for example 768 by
  // 576 on 1024 by 768, and 0 for pop-ups and children. The height passed in is ignored in this
  // case, as y is when x is the default.
  if (width == CW_USEDEFAULT) {
    const bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    width = overlapped ? metric(SM_CXSCREEN) * 3 / 4 : 0;
    height = overlapped ? metric(SM_CYSCREEN) * 3 / 4 : 0;
  }
  w->rect = rect_of(x, y, std::max(0, width), std::max(0, height));
  w->client = rect_of(0, 0, w->rect->right - w->rect->left, w->rect->bottom - w->rect->top);
  w->normal = w->rect;
  // Counted before the steps that can fail, because abandoning the window ends in free_if_done(),
  // which takes one off again.
  ++cls->windows;
  sys().windows[handle] = std::move(owned);
  link(w, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu_or_id;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = w->rect->right - w->rect->left;
  cs.cy = w->rect->bottom - w->rect->top;
  cs.style = style;
  cs.lpszName = title;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;
  CBT_CREATEWND cbt;
  cbt.lpcs = &cs;
  cbt.hwndInsertAfter = HWND_TOP;
  // The hook runs before the window's procedure has had a message. It can refuse with a nonzero
  // answer or change cs through the pointer, which is why the rectangle is set again from cs
  // below.
  if (call_cbt_hooks(lock, HCBT_CREATEWND, handle, reinterpret_cast<LPARAM>(&cbt)) != 0) {
    abandon(lock, handle, false);
    return nullptr;
  }
  if (!(w = find(handle))) return nullptr;
  w->rect = rect_of(cs.x, cs.y, std::max(0, cs.cx), std::max(0, cs.cy));
  w->normal = w->rect;
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole value is compared; a plain
  // border must not count as a caption.
  const bool framed = (w->style & WS_THICKFRAME) || (w->style & WS_CAPTION) == WS_CAPTION;
  if (framed) {
    MINMAXINFO info;
    info.ptMaxSize.x = metric(SM_CXSCREEN);
    info.ptMaxSize.y = metric(SM_CYSCREEN);
    info.ptMinTrackSize.x = metric(SM_CXMINTRACK);
    info.ptMinTrackSize.y = metric(SM_CYMINTRACK);
    info.ptMaxTrackSize = info.ptMaxSize;
    send_locked(lock, handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  }
  if (!send_locked(lock, handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    abandon(lock, handle, true);
    return nullptr;
  }
  if (!(w = find(handle))) return nullptr;
  // With wparam 0 the message carries a single rectangle: the window's on the way in, the client
  // area's on the way out. It is then made relative to the window's corner.
  RECT client = w->rect;
  send_locked(lock, handle, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&client));
  if (!(w = find(handle))) return nullptr;
  w->client = rect_of(client.left - w->rect->left, client.top - w->rect->top,
                      std::max(0, client.right - client.left),
                      std::max(0, client.bottom - client.top));
  // By now the window has been fully set up, so a refusal goes through the complete destruction
  // sequence, unlike the earlier failures that use abandon().
  if (send_locked(lock, handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    destroy_locked(lock, handle);
    return nullptr;
  }
  if (!find(handle)) return nullptr;
  send_parent_notify(lock, handle, WM_CREATE, static_cast<LPARAM>(handle));
  if (!find(handle)) return nullptr;
  if (shown_as & WS_VISIBLE) {
    // If both state bits were asked for, maximised wins because it is tested last.
    int command = SW_SHOW;
    if (shown_as & WS_MINIMIZE) command = SW_SHOWMINIMIZED;
    if (shown_as & WS_MAXIMIZE) command = SW_SHOWMAXIMIZED;
    show_locked(lock, handle, command);
  }
  return find(handle) ? hwnd_of(handle) : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Lock lock(plat_clock_lock());
  return destroy_locked(lock, handle_of(hwnd)) ? 1 : 0;
}

BOOL IsWindow(HWND hwnd) {
  Lock lock(plat_clock_lock());
  return find(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w && visible_on_screen(w);
}

BOOL IsIconic(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Lock lock(plat_clock_lock());
  return is_child(handle_of(parent), handle_of(hwnd));
}

namespace platwin {
// A window is not its own child, and the walk ends at the first top-level window, so owned pop-ups
// do not count as children of their owner.
bool is_child(uint32_t parent, uint32_t handle) {
  Window* w = find(handle);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return true;
    w = find(w->parent);
  }
  return false;
}
}  // namespace platwin

BOOL IsWindowEnabled(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  const BOOL was_disabled = (w->style & WS_DISABLED) != 0;
  // Asking for the state the window already has returns without a message. With enable 1 on an
  // enabled window both sides are 0, and 0 is returned for "was not disabled".
  if (was_disabled == !enable) return was_disabled;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  const uint32_t handle = handle_of(hwnd);
  // A disabled window may not keep the focus, nor may a child inside it. The style bit is already
  // set here, so the WM_KILLFOCUS handler finds the window disabled.
  if (!enable && focus_within(handle)) set_focus_locked(lock, 0);
  // A window's own scroll bars show whether it takes presses (grey arrows, no thumb).
  paint_scroll_bars(lock, handle);
  send_locked(lock, handle, WM_ENABLE, enable ? 1 : 0, 0);
  return was_disabled;
}

// Gives the parent of a child and the owner of a pop-up. An overlapped window answers null even if
// it has an owner; GetWindow() with GW_OWNER tells that one.
HWND GetParent(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return hwnd_of(w->parent);
  return (w->style & WS_POPUP) ? hwnd_of(w->owner) : nullptr;
}

// Null stands for the screen, which is also how MapWindowPoints() reads it.
HWND GetDesktopWindow() { return nullptr; }

HWND GetWindow(HWND hwnd, UINT relation) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : hwnd_of(w->children.front());
  if (relation == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : hwnd_of(w->owner);
  // The list runs from front to back, so GW_HWNDNEXT goes one window further behind and
  // GW_HWNDPREV one further forward; both give null at the ends.
  const auto& list = siblings_of(w);
  auto at = std::find(list.begin(), list.end(), w->handle);
  if (at == list.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST:
      return hwnd_of(list.front());
    case GW_HWNDLAST:
      return hwnd_of(list.back());
    case GW_HWNDNEXT:
      return at + 1 == list.end() ? nullptr : hwnd_of(*(at + 1));
    case GW_HWNDPREV:
      return at == list.begin() ? nullptr : hwnd_of(*(at - 1));
    default:
      return nullptr;
  }
}

int GetClassName(HWND hwnd, char* buffer, int size) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  const std::string& name = w->cls->name;
  // A long name is cut to leave room for the ending zero: "Button" in a buffer of 4 becomes "But"
  // and the answer is 3.
  const int n = std::min<int>(size - 1, static_cast<int>(name.size()));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return n;
}

int GetDlgCtrlID(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  if (process_id) *process_id = static_cast<DWORD>(plat_process_id());
  return w->thread;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Lock lock(plat_clock_lock());
  return show_locked(lock, handle_of(hwnd), command) ? 1 : 0;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Lock lock(plat_clock_lock());
  return set_pos_locked(lock, handle_of(hwnd), after, x, y, cx, cy, flags) ? 1 : 0;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Lock lock(plat_clock_lock());
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  return set_pos_locked(lock, handle_of(hwnd), HWND_TOP, x, y, width, height, flags) ? 1 : 0;
}

BOOL BringWindowToTop(HWND hwnd) {
  // SWP_NOACTIVATE is not passed, so a visible top-level window is activated as well as raised.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !rect) return 0;
  *rect = screen_rect(w);
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !rect) return 0;
  *rect = rect_of(0, 0, w->client->right - w->client->left, w->client->bottom - w->client->top);
  return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !point) return 0;
  POINT o = client_origin(w);
  point->x += o.x;
  point->y += o.y;
  return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !point) return 0;
  POINT o = client_origin(w);
  point->x -= o.x;
  point->y -= o.y;
  return 1;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  Lock lock(plat_clock_lock());
  POINT a, b;
  if (from) {
    Window* w = find(from);
    if (!w) return 0;
    a = client_origin(w);
  }
  if (to) {
    Window* w = find(to);
    if (!w) return 0;
    b = client_origin(w);
  }
  // The shift is the difference of the two client corners. From (104,73) to (10,10) it is (94,63),
  // added to each point and returned packed in 16-bit halves. A result of 0 can mean no shift as
  // well as a dead window.
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELPARAM(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !placement) return 0;
  placement->flags = 0;
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  placement->ptMinPosition = w->min_position;
  placement->ptMaxPosition.x = placement->ptMaxPosition.y = -1;
  // The saved normal place is brought up to date when the window leaves the normal state, so until
  // then the present rectangle is the one to report.
  placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->rect;
  return 1;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !placement) return 0;
  const uint32_t handle = handle_of(hwnd);
  if (placement->flags & WPF_SETMINPOSITION) w->min_position = placement->ptMinPosition;
  // Stored before show_locked() runs, so a restore asked for by showCmd goes to the new place. A
  // window in its normal state is moved right away, while a minimised or maximised one keeps the
  // rectangle for later.
  w->normal = placement->rcNormalPosition;
  if (w->style & WS_MINIMIZE) {
    const POINT at = w->min_position;
    if (placement->flags & WPF_SETMINPOSITION)
      set_pos_locked(lock, handle, HWND_TOP, at.x, at.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (!(w->style & WS_MAXIMIZE)) {
    const RECT r = w->normal;
    set_pos_locked(lock, handle, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  show_locked(lock, handle, static_cast<int>(placement->showCmd));
  return 1;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
  Lock lock(plat_clock_lock());
  if (!find(hwnd)) return 0;
  return send_locked(lock, handle_of(hwnd), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? 1 : 0;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  Lock lock(plat_clock_lock());
  if (!buffer || size <= 0) return 0;
  // Ended before the window is looked up, so a caller that ignores the result reads an empty
  // string for a dead window.
  buffer[0] = '\0';
  if (!find(hwnd)) return 0;
  const LRESULT answer = send_locked(lock, handle_of(hwnd), WM_GETTEXT, static_cast<WPARAM>(size),
                                     reinterpret_cast<LPARAM>(buffer));
  // Whatever the procedure answered, the text stays inside the buffer and is ended there:
  // callers read it through fixed buffers.
  const int last = size - 1;
  // With a buffer of 8, an answer of 20 is cut to 7 and one of -1 to 0. The length returned is
  // measured in the buffer, so it is right even if the procedure told more than it wrote.
  const int told = static_cast<int>(std::clamp<LRESULT>(answer, 0, last));
  buffer[last] = '\0';
  buffer[told] = '\0';
  return static_cast<int>(std::strlen(buffer));
}

int GetWindowTextLength(HWND hwnd) {
  Lock lock(plat_clock_lock());
  if (!find(hwnd)) return 0;
  return static_cast<int>(send_locked(lock, handle_of(hwnd), WM_GETTEXTLENGTH, 0, 0));
}

HWND SetActiveWindow(HWND hwnd) {
  Lock lock(plat_clock_lock());
  const uint32_t old = sys().active;
  Window* w = find(hwnd);
  if (!w || (w->style & WS_CHILD)) return nullptr;
  activate_locked(lock, handle_of(hwnd), WA_ACTIVE);
  return hwnd_of(old);
}

HWND GetActiveWindow() {
  Lock lock(plat_clock_lock());
  return hwnd_of(sys().active);
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetFocus(HWND hwnd) {
  Lock lock(plat_clock_lock());
  // The earlier focus is returned even when the request had no effect, as with a disabled window.
  const uint32_t old = sys().focus;
  if (hwnd && !find(hwnd)) return nullptr;
  set_focus_locked(lock, handle_of(hwnd));
  return hwnd_of(old);
}

HWND GetFocus() {
  Lock lock(plat_clock_lock());
  return hwnd_of(sys().focus);
}

// Where a non-negative window long index lies in the window's extra bytes; false when the
// value would not fit in them.
static bool extra_offset(const Window* w, int index, size_t* offset) {
  if (index < 0) return false;
  *offset = static_cast<size_t>(index);
  // Classes with pointer_longs are indexed in steps of 4 although each value takes a whole
  // LONG_PTR. Where that is 8 bytes, index 4 becomes offset 8, and index 6 is refused because it
  // falls between two values.
  if (w->cls->pointer_longs) {
    if (index % 4 != 0) return false;
    *offset = static_cast<size_t>(index / 4) * sizeof(LONG_PTR);
  }
  // The whole value must fit: with 16 extra bytes and 8-byte values, offset 8 is accepted and
  // offset 12 is not.
  return *offset + sizeof(LONG_PTR) <= w->extra.size();
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->ex_style);
    case GWL_ID:
      return w->id;
    case GWL_USERDATA:
      return w->user_data;
    case GWL_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
      return static_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    default:
      break;
  }
  size_t offset = 0;
  if (!extra_offset(w, index, &offset)) return 0;
  LONG_PTR value;
  // Copied bytewise because a class without pointer_longs may use an offset that is not aligned
  // for a LONG_PTR.
  std::memcpy(&value, w->extra.data() + offset, sizeof value);
  return value;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Later messages go to the new procedure. The old one is returned so that the new one can
      // pass messages on with CallWindowProc().
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The window hears of the change first and may alter the new styles.
      const uint32_t handle = handle_of(hwnd);
      STYLESTRUCT change;
      change.styleOld = index == GWL_STYLE ? w->style : w->ex_style;
      change.styleNew = static_cast<uint32_t>(value);
      send_locked(lock, handle, WM_STYLECHANGING, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(&change));
      // WM_STYLECHANGING may have ended the window, so the pointer is fetched anew before the
      // style is written.
      if (!(w = find(handle))) return 0;
      if (index == GWL_STYLE) w->style = change.styleNew;
      else w->ex_style = change.styleNew;
      sync_title(w);
      send_locked(lock, handle, WM_STYLECHANGED, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(&change));
      return static_cast<LONG_PTR>(change.styleOld);
    }
    case GWL_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_USERDATA:
      old = w->user_data;
      w->user_data = value;
      return old;
    default:
      break;
  }
  size_t offset = 0;
  if (!extra_offset(w, index, &offset)) return 0;
  std::memcpy(&old, w->extra.data() + offset, sizeof old);
  std::memcpy(w->extra.data() + offset, &value, sizeof value);
  return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Called without the lock, so the procedure is free to use the window functions.
  return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

// Names are matched without regard to case, and setting a known name replaces its value, so a
// window holds one entry per name.
BOOL SetProp(HWND hwnd, const char* name, HANDLE_VALUE value) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !name) return 0;
  for (auto& p : w->properties) {
    if (strcasecmp(p.first.c_str(), name) == 0) {
      p.second = value;
      return 1;
    }
  }
  w->properties.emplace_back(name, value);
  return 1;
}

HANDLE_VALUE GetProp(HWND hwnd, const char* name) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !name) return nullptr;
  for (auto& p : w->properties)
    if (strcasecmp(p.first.c_str(), name) == 0) return p.second;
  return nullptr;
}

HANDLE_VALUE RemoveProp(HWND hwnd, const char* name) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !name) return nullptr;
  for (auto p = w->properties.begin(); p != w->properties.end(); ++p) {
    if (strcasecmp(p->first.c_str(), name) == 0) {
      HANDLE_VALUE value = p->second;
      // Erasing ends the validity of p, so the value is taken out first and the loop is left at
      // once.
      w->properties.erase(p);
      return value;
    }
  }
  return nullptr;
}

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
  Lock lock(plat_clock_lock());
  if (kind != WH_CBT || !proc) return nullptr;
  System::Hook hook;
  hook.id = sys().next_hook++;
  // Thread 0 is turned into the calling thread, so a hook set here acts for one thread.
  hook.thread = thread_id ? thread_id : current_queue()->thread;
  hook.proc = proc;
  // New hooks go in front. call_cbt_hooks() depends on this to start with the newest, and
  // CallNextHookEx() to reach the older ones by going forward.
  sys().hooks.insert(sys().hooks.begin(), hook);
  // The handle is a running number and not an address, so a handle kept after unhooking is simply
  // not found.
  return reinterpret_cast<HHOOK>(hook.id);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Lock lock(plat_clock_lock());
  auto& list = sys().hooks;
  const uintptr_t id = reinterpret_cast<uintptr_t>(hook);
  auto at = std::find_if(list.begin(), list.end(), [id](const System::Hook& h) { return h.id == id; });
  if (at == list.end()) return 0;
  list.erase(at);
  return 1;
}

// Finds the calling hook by its number and runs the next one that applies to this thread. The end
// of the chain answers 0, as does a hook that has removed itself in the meantime.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
  Lock lock(plat_clock_lock());
  const DWORD me = current_queue()->thread;
  const uintptr_t id = reinterpret_cast<uintptr_t>(hook);
  auto& list = sys().hooks;
  auto at = std::find_if(list.begin(), list.end(), [id](const System::Hook& h) { return h.id == id; });
  if (at == list.end()) return 0;
  for (++at; at != list.end(); ++at) {
    if (at->thread != 0 && at->thread != me) continue;
    HOOKPROC proc = at->proc;
    // Released for the same reason as in call_cbt_hooks(): the next hook may itself call window
    // functions or go on down the chain.
    lock.unlock();
    return proc(code, wparam, lparam);
  }
  return 0;
}
