// CCmdTarget and CWnd: the per-thread maps from handles to objects, the window procedure
// that runs an object's message map, the creation hook that gives a new window to its
// object before its first message, subclassing, Default(), owner-draw messages passed on
// to the control's object, the pre-translation walk, and menus as objects.

#include <algorithm>
#include <cstdio>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"

namespace mfc {

ThreadState::~ThreadState() {
  // Temporary wrappers let go of their handles: what they wrap belongs to others.
  auto release = [](auto& map) {
    // A null handle makes ~CWnd and ~CMenu return before they look for an owner or destroy
    // anything, so this must come before the map is cleared.
    for (auto& [key, object] : map.temporaries) set_handle(object.get(), nullptr);
    map.temporaries.clear();
  };
  release(windows);
  release(gdi);
  release(dcs);
  release(menus);
}

// Each thread gets its own maps, hook, current message, lockout and wait count. An object
// registered on one thread is therefore not found by FromHandlePermanent on another.
ThreadState& thread_state() {
  thread_local ThreadState state;
  return state;
}

// Destroys the wrappers made on demand for handles without an owner. A pointer got from FromHandle
// may dangle after this, so callers must not keep one; objects in the owners maps are not touched.
void free_temporaries() {
  ThreadState& ts = thread_state();
  auto release = [](auto& map) {
    // The map is emptied before a wrapper is touched. The wrappers die with this local at the end
    // of the lambda, when the thread's map no longer lists them.
    auto temporaries = std::move(map.temporaries);
    map.temporaries.clear();
    for (auto& [key, object] : temporaries) set_handle(object.get(), nullptr);
  };
  release(ts.windows);
  release(ts.gdi);
  release(ts.dcs);
  release(ts.menus);
}

bool presenter_set() { return plat_dialog_presenter() != nullptr; }

// Does nothing without a presenter, or while the pump returns true. A false return means the
// display was closed, and then the pump is not called again.
void pump_presenter(HWND window) {
  PlatPresenterPump pump = plat_dialog_presenter();
  if (!pump || pump()) return;
  // The user closed the display window: the presenter is gone, and the window the loop
  // runs for is asked to close as its Close box would.
  plat_dialog_set_presenter(nullptr);
  // Posted rather than sent, so the close is handled when the loop next takes a message and not
  // inside this call. The window may be null or already destroyed.
  if (window && IsWindow(window)) ::PostMessage(window, WM_CLOSE, 0, 0);
}

// Has the four arguments of a timer procedure, of which only the window is used.
void presenter_tick(HWND window, UINT, uintptr_t, DWORD) { pump_presenter(window); }

// Offers the message to the window it is for, then to each parent up to and including the first
// window that is not a child. Windows without a permanent object are passed over, and the first
// object to return true ends the walk.
bool walk_pre_translate(MSG* msg) {
  for (HWND h = msg->hwnd; h;) {
    if (CWnd* w = CWnd::FromHandlePermanent(h))
      if (w->PreTranslateMessage(msg)) return true;
    // Tested after the window has been asked, so a dialog still sees keys meant for its edit
    // field. GetParent on a popup gives its owner, and without this stop the owner would be asked
    // too.
    if (!(::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) break;
    h = ::GetParent(h);
  }
  return false;
}

// With an application object the answer is entirely its PreTranslateMessage's; the walk is started
// from here only when there is none.
bool pre_translate(MSG* msg) {
  if (CWinApp* app = AfxGetApp()) return app->PreTranslateMessage(msg) != 0;
  return walk_pre_translate(msg);
}

}  // namespace mfc

using mfc::thread_state;

// What the creation hook and the dialogs need of a CWnd's insides.
struct WndAccess {
  static void take_over(CWnd* w, HWND hwnd) { w->take_over(hwnd); }
  static void window_gone(CWnd* w) { w->window_gone(); }
  static void main_window_gone(CWinApp* app, CWnd* w) { app->main_window_gone(w); }
};

// ---- CCmdTarget -------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const MessageMap* CCmdTarget::GetThisMessageMap() {
  // The root of every map chain: one entry with a null pfn, which ends the entry loops, and a null
  // base function, which ends the walk from class to base.
  static const MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const MessageMap map = {nullptr, &entries[0]};
  return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches from the object's own class towards the base, so a derived class's entry hides a base
// entry for the same message. WM_COMMAND never matches here, because commands are chosen by id and
// code in OnCmdMsg.
const MessageMapEntry* CCmdTarget::FindMessageEntry(UINT message) const {
  for (const MessageMap* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const MessageMapEntry* e = map->lpEntries; e->pfn; ++e) {
      if (e->pnRegistered) {
        // A registered message gets its number at run time, so the entry holds a pointer that is
        // read at each lookup. The test for 0 keeps a variable not yet registered from matching
        // message 0.
        if (message != 0 && *e->pnRegistered == message) return e;
      } else if (e->nMessage == message && message != WM_COMMAND) {
        return e;
      }
    }
  }
  return nullptr;
}

// Runs the first handler whose code is equal and whose id range holds the id, derived classes
// first. FALSE tells the caller that no map took the command.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  for (const MessageMap* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const MessageMapEntry* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != WM_COMMAND || e->pnRegistered) continue;
      // Both ends of the range count: an entry for ids 100 to 105 with code 0 takes id 105 with
      // code 0, but not id 106, nor id 105 with code 1.
      if (e->nCode != static_cast<UINT>(code) || id < e->nID || id > e->nLastID) continue;
      // The packed wParam keeps only 16 bits of the id, so the whole id travels beside it. lParam
      // is 0: the handler is not told which control sent the command.
      const MessageCall call{WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                             0, id};
      e->pfn(this, call);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- Wait cursor -------------------------------------------------------------------------
namespace {
// A step of 1 begins a wait, -1 ends one and 0 shows the cursor again if a wait is on. Waits nest
// by count: two begins and two ends count 1, 2, 1, 0, and the old cursor returns only at the last.
void wait_cursor_step(int step) {
  mfc::ThreadState& ts = thread_state();
  HCURSOR wait = ::LoadCursor(nullptr, IDC_WAIT);
  if (step > 0) {
    // Only the outermost wait saves the cursor. An inner one would save the wait cursor itself,
    // and the original would be lost.
    if (ts.wait_cursors++ == 0) ts.cursor_before_wait = ::SetCursor(wait);
    else ::SetCursor(wait);
  } else if (step < 0) {
    // An end without a begin is ignored, so the count cannot go below zero.
    if (ts.wait_cursors == 0) return;
    if (--ts.wait_cursors == 0) ::SetCursor(ts.cursor_before_wait);
  } else if (ts.wait_cursors > 0) {
    ::SetCursor(wait);
  }
}
}  // namespace

void CCmdTarget::BeginWaitCursor() { wait_cursor_step(1); }
void CCmdTarget::EndWaitCursor() { wait_cursor_step(-1); }
void CCmdTarget::RestoreWaitCursor() { wait_cursor_step(0); }
CWaitCursor::CWaitCursor() { wait_cursor_step(1); }
CWaitCursor::~CWaitCursor() { wait_cursor_step(-1); }
void CWaitCursor::Restore() { wait_cursor_step(0); }

// ---- The window procedure and the creation hook ------------------------------------------
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  mfc::ThreadState& ts = thread_state();
  CWnd* w = mfc::owner_of(ts.windows, hwnd);
  // A window of a library class that no object owns is served by a temporary CWnd.
  if (!w) w = CWnd::FromHandle(hwnd);
  if (!w) return ::DefWindowProc(hwnd, message, wparam, lparam);
  // Handlers often send further messages, which come through here again. Putting the outer message
  // back lets Default() and reflect_to_child, called after such a send, still work on their own
  // message.
  const MSG saved = ts.current;
  // The time and the point are not known here, so GetCurrentMessage shows them as zero.
  ts.current = MSG{hwnd, message, wparam, lparam, 0, {}};
  const LRESULT result = w->WindowProc(message, wparam, lparam);
  ts.current = saved;
  // WM_NCDESTROY is the last message a window gets. The owner is looked up afresh because handling
  // the message may have detached or deleted the object that w points to.
  if (message == WM_NCDESTROY)
    if (CWnd* owner = mfc::owner_of(ts.windows, hwnd)) WndAccess::window_gone(owner);
  return result;
}

namespace mfc {
LRESULT creation_hook(int code, WPARAM wparam, LPARAM lparam) {
  ThreadState& ts = thread_state();
  // Runs before the new window's first message, so the object's map already sees the creation
  // messages. Windows created while no object is waiting pass through untouched.
  if (code == HCBT_CREATEWND && ts.creating) {
    CWnd* w = ts.creating;
    // Cleared before the object takes the window, so that child windows created from its creation
    // handlers are not given to the same object.
    ts.creating = nullptr;
    WndAccess::take_over(w, reinterpret_cast<HWND>(wparam));
  }
  return CallNextHookEx(ts.hook, code, wparam, lparam);
}
}  // namespace mfc

// ---- CWnd: objects and handles ----------------------------------------------------------
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::~CWnd() {
  // A main window that goes is no longer the application's main window.
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  mfc::ThreadState& ts = thread_state();
  // A temporary wrapper, or an object whose window has gone, must not destroy anything: only the
  // registered owner goes on.
  if (!m_hWnd || mfc::owner_of(ts.windows, m_hWnd) != this) return;
  HWND hwnd = m_hWnd;
  // Unhooked first, so the messages of destruction do not reach an object whose derived parts are
  // already gone. As there is then no owner, window_gone and PostNcDestroy do not run on this
  // path.
  UnsubclassWindow();
  ::DestroyWindow(hwnd);
}

// The result may be a temporary wrapper that free_temporaries later destroys; use it at once and
// do not store it.
CWnd* CWnd::FromHandle(HWND hwnd) { return mfc::wrapper_of<CWnd>(thread_state().windows, hwnd); }

// Unlike FromHandle this makes no wrapper, so null means that no object on this thread owns the
// window.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  return hwnd ? mfc::owner_of(thread_state().windows, hwnd) : nullptr;
}

CScrollBar* afx_scroll_bar_of(HWND control) {
  return mfc::wrapper_of<CScrollBar>(thread_state().windows, control);
}

// Only ties object and handle together. The window procedure stays as it was, so a window that
// does not already use AfxWndProc will not run this object's message map; SubclassWindow is for
// that.
BOOL CWnd::Attach(HWND hwnd) {
  return ::IsWindow(hwnd) && mfc::attach_owner(thread_state().windows, static_cast<CWnd*>(this), m_hWnd, hwnd);
}

HWND CWnd::Detach() { return mfc::detach_owner(thread_state().windows, static_cast<CWnd*>(this), m_hWnd); }

void CWnd::take_over(HWND hwnd) {
  // The owner is registered before the procedure is switched, so the first message to reach
  // AfxWndProc already finds this object.
  thread_state().windows.owners[hwnd] = this;
  m_hWnd = hwnd;
  auto old = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWL_WNDPROC));
  // A window of a library class already has AfxWndProc. Keeping that as m_pfnSuper would make
  // DefWindowProc call back into AfxWndProc without end, so null is kept and the system's default
  // procedure is used.
  if (old != AfxWndProc) {
    ::SetWindowLongPtr(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    m_pfnSuper = old;
  } else {
    m_pfnSuper = nullptr;
  }
}

void CWnd::window_gone() {
  // The handle is dropped first, so PostNcDestroy sees an object without a window. PostNcDestroy
  // comes last because an override may delete the object, and no member may be touched after it.
  Detach();
  m_pfnSuper = nullptr;
  if (CWinApp* app = AfxGetApp()) WndAccess::main_window_gone(app, this);
  PostNcDestroy();
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  mfc::ThreadState& ts = thread_state();
  // One object holds one window and one window has one owner: an object already in use, a dead or
  // null handle, and a window that another object owns are all refused.
  if (!hwnd || m_hWnd || !::IsWindow(hwnd) || mfc::owner_of(ts.windows, hwnd)) return FALSE;
  take_over(hwnd);
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  // A missing item gives a null handle, which SubclassWindow refuses.
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  // The old procedure is put back only if ours is still the outermost. If other code has
  // subclassed the window since, writing here would cut that code out of the chain.
  if (m_pfnSuper &&
      reinterpret_cast<WNDPROC>(::GetWindowLongPtr(m_hWnd, GWL_WNDPROC)) == AfxWndProc)
    ::SetWindowLongPtr(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- CWnd: creation ------------------------------------------------------------------------
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::Create(const char* class_name, const char* window_name, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id) {
  // Position and size come from the edges: {10, 20, 110, 50} gives a window at 10, 20 that is 100
  // wide and 30 high. A child window's id travels in the menu argument.
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top,
                  parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)));
}

BOOL CWnd::CreateEx(DWORD ex_style, const char* class_name, const char* window_name,
                    DWORD style, int x, int y, int width, int height, HWND parent,
                    HMENU menu_or_id, void* param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs;
  cs.dwExStyle = ex_style;
  cs.lpszClass = class_name;
  cs.lpszName = window_name;
  cs.style = style;
  cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = menu_or_id;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  // The record is passed by reference, and whatever the override changes in it is what
  // CreateWindowEx gets below.
  if (!PreCreateWindow(cs)) {
    // An object that frees itself in PostNcDestroy is cleaned up here too, so after FALSE the
    // caller must not assume that such an object still exists.
    PostNcDestroy();
    return FALSE;
  }
  HWND hwnd;
  {
    mfc::CreationScope scope(this);
    // The handle is not stored from the return value: take_over has set m_hWnd during the call, so
    // creation handlers can already use it.
    hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y,
                            cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance,
                            cs.lpCreateParams);
  }
  // A hook further down the chain may have refused the window after ours took it.
  if (!hwnd && m_hWnd && !::IsWindow(m_hWnd)) Detach();
  return hwnd != nullptr;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Copied because the object may delete itself during the call, through window_gone and
  // PostNcDestroy. For an owner, m_hWnd is cleared on that same path.
  HWND hwnd = m_hWnd;
  // An object that does not own the window (a temporary one) lets it go first.
  if (mfc::owner_of(thread_state().windows, hwnd) != this) m_hWnd = nullptr;
  return ::DestroyWindow(hwnd);
}

// ---- CWnd: routing ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_DELETEITEM()
  ON_WM_COMPAREITEM()
END_MESSAGE_MAP()

LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wparam, lparam, &result)) result = DefWindowProc(message, wparam, lparam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_COMMAND) {
    // A command that no map takes returns FALSE, and WindowProc then hands it to DefWindowProc
    // like any other unhandled message.
    if (!OnCommand(wparam, lparam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  const MessageMapEntry* e = FindMessageEntry(message);
  if (!e) return FALSE;
  *result = e->pfn(this, MessageCall{message, wparam, lparam, 0});
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // A subclassed control keeps its built-in behaviour because what the map leaves unhandled goes
  // to the procedure it had before.
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wparam, lparam);
  return ::DefWindowProc(m_hWnd, message, wparam, lparam);
}

BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
  // The low word is the id and the high word the notification code: 0x030003E8 is control 1000
  // sending EN_CHANGE (0x0300).
  const UINT id = LOWORD(wparam);
  int code = HIWORD(wparam);
  HWND control = reinterpret_cast<HWND>(lparam);
  // An accelerator's code (1) names a command as a menu item's (0) does.
  if (!control && code != CN_COMMAND) code = CN_COMMAND;
  // While UpdateData fills this window's controls their notifications are its own doing.
  if (control && thread_state().lockout == m_hWnd) return TRUE;
  return OnCmdMsg(id, code);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// Passes on the message being handled, taken from the thread's record and not from arguments, so
// it works only inside that message. False means that the control has no permanent object or that
// its object declined.
bool CWnd::reflect_to_child(HWND child, LRESULT* result) {
  CWnd* control = FromHandlePermanent(child);
  const MSG& m = thread_state().current;
  return control && control->OnChildNotify(m.message, m.wParam, m.lParam, result);
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* item) {
  LRESULT result = 0;
  // The result is dropped because the answer to this message is the drawing itself. Without a
  // willing control object the message takes its default path.
  if (!item || !reflect_to_child(item->hwndItem, &result)) Default();
}

void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT* item) {
  LRESULT result = 0;
  // The record names the control by its id only.
  if (!item || !reflect_to_child(::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID)), &result))
    Default();
}

void CWnd::OnDeleteItem(int, DELETEITEMSTRUCT* item) {
  LRESULT result = 0;
  if (!item || !reflect_to_child(item->hwndItem, &result)) Default();
}

int CWnd::OnCompareItem(int, COMPAREITEMSTRUCT* item) {
  LRESULT result = 0;
  // Here the returned value is the answer, as it gives the order of the two items, so the
  // control's result is handed back.
  if (item && reflect_to_child(item->hwndItem, &result)) return static_cast<int>(result);
  return static_cast<int>(Default());
}

// Runs the default handling with the parameters as they arrived. Changes a handler made to its own
// arguments have no effect on it.
LRESULT CWnd::Default() {
  const MSG& m = thread_state().current;
  if (!m_hWnd || m.hwnd != m_hWnd) return 0;  // not inside this window's message
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Points at the thread's live record, which changes with each nested message; copy it if it must
// outlast a send.
const MSG* CWnd::GetCurrentMessage() { return &thread_state().current; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// With nothing to exchange, UpdateData succeeds.
void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL save_and_validate) {
  mfc::ThreadState& ts = thread_state();
  // Saved and put back because a handler may call UpdateData on another window during this one.
  // While the lockout names this window, OnCommand swallows its controls' notifications, so
  // filling an edit field does not run its change handler.
  const HWND outer_lockout = ts.lockout;
  ts.lockout = m_hWnd;
  CDataExchange dx(this, save_and_validate);
  BOOL ok = TRUE;
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    // A CUserException is how an exchange stops at a bad field. It becomes a FALSE result here,
    // and fields exchanged before the bad one keep their new values.
    e->Delete();
    ok = FALSE;
  }
  ts.lockout = outer_lockout;
  return ok;
}

// ---- CWnd: controls, place and look ---------------------------------------------------------------
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  // A missing control leaves the text empty and not as the caller passed it in.
  if (!item) {
    text.Empty();
    return 0;
  }
  CWnd::FromHandle(item)->GetWindowText(text);
  return text.GetLength();
}

void CWnd::GetWindowText(CString& text) const {
  // The length leaves out the closing null, hence the extra byte. For "Hello" that is 5, with room
  // for 6, and ReleaseBuffer then cuts the string to the 5 characters copied.
  const int length = ::GetWindowTextLength(m_hWnd);
  char* buffer = text.GetBufferSetLength(length + 1);
  const int got = ::GetWindowText(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer(got);
}

void CWnd::ClientToScreen(RECT* rect) const {
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ::ClientToScreen(m_hWnd, &corners[0]);
  ::ClientToScreen(m_hWnd, &corners[1]);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CWnd::ScreenToClient(RECT* rect) const {
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ::ScreenToClient(m_hWnd, &corners[0]);
  ::ScreenToClient(m_hWnd, &corners[1]);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags) {
  // A null insert_after becomes a null handle, which means the top of the order unless flags holds
  // SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insert_after ? insert_after->m_hWnd : nullptr, x, y, cx, cy, flags);
}

BOOL CWnd::RedrawWindow(const RECT* rect, CRgn* region, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, region ? static_cast<HRGN>(region->m_hObject) : nullptr, flags);
}

void CWnd::SetRedraw(BOOL redraw) { ::SendMessage(m_hWnd, WM_SETREDRAW, static_cast<WPARAM>(redraw), 0); }

void CWnd::CenterWindow(CWnd* alternate_owner) {
  CRect window;
  ::GetWindowRect(m_hWnd, &window);
  // Two rectangles are used: area is what the window must stay inside, and centre_on is what it is
  // centred over.
  CRect area(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  CRect centre_on = area;
  if (GetStyle() & WS_CHILD) {
    // A child is placed in its parent's client area, in the parent's coordinates.
    HWND parent = ::GetParent(m_hWnd);
    ::GetClientRect(parent, &area);
    centre_on = area;
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&window), 2);
  } else {
    HWND owner = alternate_owner ? alternate_owner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    // A hidden or minimized owner has no useful place on the screen, so the window is centred on
    // the screen instead.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &centre_on);
  }
  const int width = window.Width(), height = window.Height();
  // An owner from 100 to 500 and a window 200 wide give 100 + (400 - 200) / 2 = 200.
  int x = centre_on.left + (centre_on.Width() - width) / 2;
  int y = centre_on.top + (centre_on.Height() - height) / 2;
  // Kept inside the screen (or the parent): its top-left corner first.
  x = std::max<int>(area.left, std::min<int>(x, area.right - width));
  // The lower bound is applied last, so it wins when the window does not fit: 800 high on a 768
  // screen, the limit is -32 and y becomes 0, which keeps the title bar in reach.
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetStyle();
  // Removal comes first, so a bit named in both arguments ends up set.
  const DWORD wanted = (style & ~remove) | add;
  if (wanted == style) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
  // Flags such as SWP_FRAMECHANGED make the window take up a new border style; with 0 only the
  // style bits change.
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  while (h && (::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
  return FromHandle(h);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  // Without a caption the application's name is used; with no application object either, null goes
  // on to the system call.
  if (!caption)
    if (CWinApp* app = AfxGetApp()) caption = app->m_pszAppName;
  return ::MessageBox(m_hWnd, text, caption, type);
}

// ---- CMenu ------------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::~CMenu() {
  // A menu reached through a temporary wrapper belongs to someone else and is left alone.
  if (m_hMenu && mfc::owner_of(thread_state().menus, m_hMenu) == this) DestroyMenu();
}

BOOL CMenu::Attach(HMENU menu) { return mfc::attach_owner(thread_state().menus, this, m_hMenu, menu); }

HMENU CMenu::Detach() { return mfc::detach_owner(thread_state().menus, this, m_hMenu); }

CMenu* CMenu::FromHandle(HMENU menu) { return mfc::wrapper_of<CMenu>(thread_state().menus, menu); }

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(const char* name) { return Attach(::LoadMenu(AfxGetResourceHandle(), name)); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detach hands over the handle and clears it from both the object and the map, so neither still
  // names the menu once it is destroyed.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT flags, uintptr_t item, const char* text) {
  return ::AppendMenu(m_hMenu, flags, item, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, uintptr_t item, const char* text) {
  return ::InsertMenu(m_hMenu, position, flags, item, text);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, uintptr_t item, const char* text) {
  return ::ModifyMenu(m_hMenu, position, flags, item, text);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // Menu texts are short; the window system cuts what does not fit.
  constexpr int kMenuTextRoom = 256;
  char* buffer = text.GetBufferSetLength(kMenuTextRoom);
  // The room includes the closing null, so at most 255 characters come back, and the length
  // returned is that of the text after any cut.
  const int length = ::GetMenuString(m_hMenu, item, buffer, kMenuTextRoom, flags);
  text.ReleaseBuffer(length);
  return length;
}

// May be a temporary wrapper, with the same short life as one from FromHandle.
CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* exclude) {
  // With TPM_RETURNCMD in flags the result is the id of the chosen item, not just true or false.
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, exclude);
}
