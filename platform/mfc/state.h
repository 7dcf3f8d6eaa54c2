// What the class library keeps per thread: the maps from handles to objects (the owners,
// and the temporary wrappers freed at idle time), the message being handled, the window
// being created, and the wait cursor's count. Internal to platform/mfc.
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "platform/mfc/wnd.h"

class CFileDialog;

namespace mfc {

// A temporary wrapper is keyed by its handle and the class it was asked for, so that a
// handle wrapped as a CPen and as a CGdiObject gives objects of those classes.
template <typename Handle, typename Object>
struct HandleMap {
  std::unordered_map<Handle, Object*> owners;
  std::map<std::pair<Handle, std::type_index>, std::unique_ptr<Object>> temporaries;
};

struct ThreadState {
  HandleMap<HWND, CWnd> windows;
  HandleMap<HGDIOBJ, CGdiObject> gdi;
  HandleMap<HDC, CDC> dcs;
  HandleMap<HMENU, CMenu> menus;
  MSG current{};                 // the message being handled, for Default()
  CWnd* creating = nullptr;      // the object whose window the creation hook waits for
  HHOOK hook = nullptr;
  int hook_depth = 0;            // nested creations share the one hook
  HWND lockout = nullptr;        // UpdateData runs here: its controls' notifications wait
  CFileDialog* file_dialog = nullptr;  // the file dialog whose window its hook waits for
  int wait_cursors = 0;
  HCURSOR cursor_before_wait = nullptr;

  ThreadState() = default;
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
  ~ThreadState();
};

ThreadState& thread_state();

// Frees the temporary wrappers of the calling thread (the application's idle time).
void free_temporaries();

// A wrapper's handle, set when it is made and cleared before it is freed (a temporary
// wrapper never destroys what it wraps).
inline void set_handle(CWnd* w, HWND h) { w->m_hWnd = h; }
inline void set_handle(CGdiObject* o, HGDIOBJ h) { o->m_hObject = h; }
inline void set_handle(CDC* dc, HDC h) { dc->m_hDC = h; }
inline void set_handle(CMenu* m, HMENU h) { m->m_hMenu = h; }

// Whether a handle still names something (a wrapper of a dead one is of no use).
inline bool alive(HWND h) { return IsWindow(h) != 0; }
inline bool alive(HGDIOBJ h) { return GetObjectType(h) != 0; }
inline bool alive(HDC h) { return GetObjectType(reinterpret_cast<HGDIOBJ>(h)) != 0; }
inline bool alive(HMENU h) { return IsMenu(h) != 0; }

// Temporary wrappers are freed at the application's idle time; a program that never
// idles (a dialog program whose work runs inside a handler) would keep one for every DC
// it was handed, as DCs get new handles. So once there are this many, those of handles
// that are gone are freed when the next is made.
constexpr size_t kTemporariesBeforePruning = 64;

template <typename Handle, typename Object>
void prune_temporaries(HandleMap<Handle, Object>& map) {
  for (auto at = map.temporaries.begin(); at != map.temporaries.end();) {
    if (alive(at->first.first)) {
      ++at;
      continue;
    }
    set_handle(at->second.get(), nullptr);
    at = map.temporaries.erase(at);
  }
}

// The wrapper of `handle` of class T: its owner when that is a T, else a temporary T.
template <typename T, typename Handle, typename Object>
T* wrapper_of(HandleMap<Handle, Object>& map, Handle handle) {
  if (!handle) return nullptr;
  auto owner = map.owners.find(handle);
  if (owner != map.owners.end())
    if (T* typed = dynamic_cast<T*>(owner->second)) return typed;
  const std::pair<Handle, std::type_index> key{handle, std::type_index(typeid(T))};
  if (map.temporaries.size() >= kTemporariesBeforePruning && !map.temporaries.count(key))
    prune_temporaries(map);
  auto& slot = map.temporaries[key];
  if (!slot) {
    auto made = std::make_unique<T>();
    set_handle(made.get(), handle);
    slot = std::move(made);
  }
  return static_cast<T*>(slot.get());
}

// Makes `object` the owner of `handle`, kept in `field`: false for null, or when the
// object holds a handle already or the handle has an owner.
template <typename Handle, typename Object>
bool attach_owner(HandleMap<Handle, Object>& map, Object* object, Handle& field, Handle handle) {
  if (!handle || field || map.owners.count(handle)) return false;
  map.owners[handle] = object;
  field = handle;
  return true;
}

// Lets the handle in `field` go (its owner entry too when `object` is the owner).
template <typename Handle, typename Object>
Handle detach_owner(HandleMap<Handle, Object>& map, Object* object, Handle& field) {
  Handle handle = field;
  if (handle) {
    auto at = map.owners.find(handle);
    if (at != map.owners.end() && at->second == object) map.owners.erase(at);
  }
  field = nullptr;
  return handle;
}

// The text of item `index` of a list or combo box (its length and text messages).
void item_text(HWND control, UINT length_message, UINT text_message, int index, CString& text);

// The owner of `handle`, or null.
template <typename Handle, typename Object>
Object* owner_of(HandleMap<Handle, Object>& map, Handle handle) {
  auto at = map.owners.find(handle);
  return at == map.owners.end() ? nullptr : at->second;
}

// The creation hook: the window the thread makes next becomes `creating`'s before its
// first message.
LRESULT creation_hook(int code, WPARAM wparam, LPARAM lparam);

// Hooks window creation for one object while it lives. Nested creations (a window made in
// another's WM_CREATE) share the one hook.
class CreationScope {
 public:
  explicit CreationScope(CWnd* w) : ts_(thread_state()), outer_(ts_.creating) {
    if (ts_.hook_depth++ == 0) ts_.hook = SetWindowsHookEx(WH_CBT, creation_hook, nullptr, 0);
    ts_.creating = w;
  }
  ~CreationScope() {
    ts_.creating = outer_;
    if (--ts_.hook_depth == 0 && ts_.hook) {
      UnhookWindowsHookEx(ts_.hook);
      ts_.hook = nullptr;
    }
  }
  CreationScope(const CreationScope&) = delete;
  CreationScope& operator=(const CreationScope&) = delete;

 private:
  ThreadState& ts_;
  CWnd* outer_;
};

// The presenter's pump, when a program set one (plat_dialog_set_presenter): called by the
// library's loops. When the user closed the display window it is taken away and `window`
// (when given) is asked to close.
void pump_presenter(HWND window);
// Whether a presenter is set.
bool presenter_set();
// A loop's presenter timer (kPresenterTimer): pumps the presenter for `window`.
void presenter_tick(HWND window, UINT, uintptr_t, DWORD);
// The loops' timer that pumps the presenter every few milliseconds while they wait.
constexpr UINT kPresenterTimer = 0x7FF1;
constexpr UINT kPresenterMs = 15;

// The dialog procedure of the library's dialogs (their objects take every message).
INT_PTR library_dialog_proc(HWND, UINT, WPARAM, LPARAM);
// The owner of a modal window: `parent`'s top-level window, else the application's main
// window (unless that is `self`); null when there is none.
HWND modal_owner(const CWnd* parent, const CWnd* self);
// The library's modal loop for `dialog`: its owner disabled meanwhile, each message
// offered to PreTranslateMessage, a hidden dialog shown at the first idle, WM_ENTERIDLE
// to the owner; it runs until `ended` is set or the window is gone, then destroys it.
void run_modal_loop(HWND dialog, HWND owner, const bool& ended);
// A dialog's pre-translation: keyboard and mouse messages go to IsDialogMessage.
bool dialog_pre_translate(HWND dialog, MSG* msg);

// Offers a message to PreTranslateMessage: the application's, else walk_pre_translate.
bool pre_translate(MSG* msg);
// Offers a message to the objects of its window and of that window's parents, up to the
// top-level window: true when one took it.
bool walk_pre_translate(MSG* msg);

}  // namespace mfc

// WinHelp(window, file, command, data) as the application's help commands call it: by
// default the window system's (help.h); weak, so that a test can stand in for it.
BOOL mfc_win_help_hook(HWND window, const char* file, UINT command, uintptr_t data);
