// Windows as objects: message maps, CCmdTarget and CWnd (with the map from window handles
// to objects, subclassing and Default()), menus as objects, the standard controls, and
// CDialog with its data exchange (DDX_*) and validation (DDV_*). docs/platform.md
// ("Class library") says how messages are routed.
#pragma once

#include "platform/mfc/dc.h"
#include "platform/win/dialog.h"

class CCmdTarget;
class CWnd;
class CScrollBar;
class CCmdUI;

// ---- Messages the library routes that the window system does not send itself ------------
constexpr UINT WM_QUERYENDSESSION = 0x0011, WM_ACTIVATEAPP = 0x001C,
               WM_ICONERASEBKGND = 0x0027, WM_COMPACTING = 0x0041;
// A WM_COMMAND that names a command, not a control's notification (menu items,
// accelerators and buttons' BN_CLICKED, which is 0 too).
constexpr int CN_COMMAND = 0;
// The standard help command, which the application's OnHelp answers.
constexpr UINT ID_HELP = 0xE145;

// ---- Message maps --------------------------------------------------------------------------
// One entry per message, command or notification a class handles; the map of a class
// chains to its base class's. Handlers are called through a small function made by the
// entry's macro, which cracks the message's parameters into the handler's arguments.
struct MessageCall {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT id;  // the command or control id of a WM_COMMAND
};
using MessageHandler = LRESULT (*)(CCmdTarget* target, const MessageCall& call);
struct MessageMapEntry {
  UINT nMessage;              // WM_COMMAND entries match nCode and nID..nLastID as well
  UINT nCode;
  UINT nID;
  UINT nLastID;
  const UINT* pnRegistered;   // ON_REGISTERED_MESSAGE: the variable holding the number
  MessageHandler pfn;         // null ends the map
};
struct MessageMap {
  const MessageMap* (*pfnGetBaseMap)();  // null for CCmdTarget's
  const MessageMapEntry* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const MessageMap* GetThisMessageMap();   \
  const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
  const MessageMap* theClass::GetThisMessageMap() {                                   \
    using ThisClass [[maybe_unused]] = theClass;                                       \
    using TheBaseClass = baseClass;                                                    \
    static const MessageMapEntry entries_[] = {

#define END_MESSAGE_MAP()                                                              \
  {0, 0, 0, 0, nullptr, nullptr}};                                                     \
  static const MessageMap map_ = {&TheBaseClass::GetThisMessageMap, &entries_[0]};     \
  return &map_;                                                                        \
  }

// An entry whose handler body sees the object as p_ and the call as c_.
#define AFX_MAP_ENTRY_(message, code, first, last, registered, ...)                       \
  {message, code, first, last, registered,                                               \
   [](CCmdTarget* t_, [[maybe_unused]] const MessageCall& c_) -> LRESULT {              \
     [[maybe_unused]] ThisClass* p_ = static_cast<ThisClass*>(t_);                       \
     __VA_ARGS__                                                                         \
   }},
#define AFX_WM_ENTRY_(message, ...) AFX_MAP_ENTRY_(message, 0, 0, 0, nullptr, __VA_ARGS__)
#define AFX_POINT_ CPoint(c_.lParam)
// The DC a message hands over (WM_ERASEBKGND, the colour requests), as an object for the
// handler's call only: the program's object when one owns the DC, else one on the stack,
// so that a long run of messages makes no temporary objects.
#define AFX_CDC_ MessageDC(reinterpret_cast<HDC>(c_.wParam)).get()

#define ON_WM_CREATE() \
  AFX_WM_ENTRY_(WM_CREATE, return p_->OnCreate(reinterpret_cast<CREATESTRUCT*>(c_.lParam));)
#define ON_WM_DESTROY() AFX_WM_ENTRY_(WM_DESTROY, p_->OnDestroy(); return 0;)
#define ON_WM_PAINT() AFX_WM_ENTRY_(WM_PAINT, p_->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND() AFX_WM_ENTRY_(WM_ERASEBKGND, return p_->OnEraseBkgnd(AFX_CDC_);)
#define ON_WM_SIZE()                                                                        \
  AFX_WM_ENTRY_(WM_SIZE, p_->OnSize(static_cast<UINT>(c_.wParam), LOWORD(c_.lParam),          \
                                    HIWORD(c_.lParam));                                     \
                return 0;)
#define ON_WM_CLOSE() AFX_WM_ENTRY_(WM_CLOSE, p_->OnClose(); return 0;)
#define ON_WM_QUERYDRAGICON() \
  AFX_WM_ENTRY_(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>(p_->OnQueryDragIcon());)
#define ON_WM_SYSCOMMAND() \
  AFX_WM_ENTRY_(WM_SYSCOMMAND, p_->OnSysCommand(static_cast<UINT>(c_.wParam), c_.lParam); return 0;)
#define ON_WM_TIMER() AFX_WM_ENTRY_(WM_TIMER, p_->OnTimer(static_cast<UINT>(c_.wParam)); return 0;)
#define ON_WM_SETCURSOR()                                                                \
  AFX_WM_ENTRY_(WM_SETCURSOR,                                                            \
                return p_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)), \
                                       LOWORD(c_.lParam), HIWORD(c_.lParam));)
#define ON_WM_PALETTECHANGED()                                                              \
  AFX_WM_ENTRY_(WM_PALETTECHANGED,                                                          \
                p_->OnPaletteChanged(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)));  \
                return 0;)
#define ON_WM_QUERYNEWPALETTE() AFX_WM_ENTRY_(WM_QUERYNEWPALETTE, return p_->OnQueryNewPalette();)
#define ON_WM_ACTIVATEAPP()                                                                 \
  AFX_WM_ENTRY_(WM_ACTIVATEAPP,                                                             \
                p_->OnActivateApp(static_cast<BOOL>(c_.wParam), static_cast<DWORD>(c_.lParam)); \
                return 0;)
#define ON_WM_QUERYENDSESSION() AFX_WM_ENTRY_(WM_QUERYENDSESSION, return p_->OnQueryEndSession();)
#define ON_WM_COMPACTING() \
  AFX_WM_ENTRY_(WM_COMPACTING, p_->OnCompacting(static_cast<UINT>(c_.wParam)); return 0;)
#define AFX_MOUSE_ENTRY_(message, handler) \
  AFX_WM_ENTRY_(message, p_->handler(static_cast<UINT>(c_.wParam), AFX_POINT_); return 0;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY_(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY_(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY_(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY_(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_NCLBUTTONDOWN() AFX_MOUSE_ENTRY_(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() AFX_MOUSE_ENTRY_(WM_NCLBUTTONUP, OnNcLButtonUp)
#define AFX_SCROLL_ENTRY_(message, handler)                                              \
  AFX_WM_ENTRY_(message, p_->handler(LOWORD(c_.wParam), HIWORD(c_.wParam),                 \
                                     afx_scroll_bar_of(reinterpret_cast<HWND>(c_.lParam))); \
                return 0;)
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY_(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY_(WM_VSCROLL, OnVScroll)
// The colour requests WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC, with the control type.
#define AFX_CTLCOLOR_ENTRY_(type)                                                          \
  AFX_WM_ENTRY_(kFirstCtlColor + (type),                                                   \
                return reinterpret_cast<LRESULT>(static_cast<HBRUSH>(p_->OnCtlColor(        \
                    AFX_CDC_, CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), (type))));)
#define ON_WM_CTLCOLOR()                                                                   \
  AFX_CTLCOLOR_ENTRY_(CTLCOLOR_MSGBOX) AFX_CTLCOLOR_ENTRY_(CTLCOLOR_EDIT)                   \
  AFX_CTLCOLOR_ENTRY_(CTLCOLOR_LISTBOX) AFX_CTLCOLOR_ENTRY_(CTLCOLOR_BTN)                  \
  AFX_CTLCOLOR_ENTRY_(CTLCOLOR_DLG) AFX_CTLCOLOR_ENTRY_(CTLCOLOR_SCROLLBAR)                \
  AFX_CTLCOLOR_ENTRY_(CTLCOLOR_STATIC)
#define AFX_ITEM_ENTRY_(message, handler, record)                                          \
  AFX_WM_ENTRY_(message, p_->handler(static_cast<int>(c_.wParam),                           \
                                     reinterpret_cast<record*>(c_.lParam));                 \
                return 1;)
#define ON_WM_DRAWITEM() AFX_ITEM_ENTRY_(WM_DRAWITEM, OnDrawItem, DRAWITEMSTRUCT)
#define ON_WM_MEASUREITEM() AFX_ITEM_ENTRY_(WM_MEASUREITEM, OnMeasureItem, MEASUREITEMSTRUCT)
#define ON_WM_DELETEITEM() AFX_ITEM_ENTRY_(WM_DELETEITEM, OnDeleteItem, DELETEITEMSTRUCT)
#define ON_WM_COMPAREITEM()                                                          \
  AFX_WM_ENTRY_(WM_COMPAREITEM,                                                      \
                return p_->OnCompareItem(static_cast<int>(c_.wParam),                \
                                         reinterpret_cast<COMPAREITEMSTRUCT*>(c_.lParam));)

// Any message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  AFX_WM_ENTRY_(message, return p_->memberFxn(c_.wParam, c_.lParam);)
// A message numbered by RegisterWindowMessage: the variable that holds the number.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
  AFX_MAP_ENTRY_(0, 0, 0, 0, &(nMessageVariable), return p_->memberFxn(c_.wParam, c_.lParam);)
// Commands (menu items, accelerators, buttons' clicks): void handler().
#define ON_COMMAND(id, memberFxn) \
  AFX_MAP_ENTRY_(WM_COMMAND, CN_COMMAND, id, id, nullptr, p_->memberFxn(); return 0;)
// Commands first..last: void handler(UINT id).
#define ON_COMMAND_RANGE(first, last, memberFxn) \
  AFX_MAP_ENTRY_(WM_COMMAND, CN_COMMAND, first, last, nullptr, p_->memberFxn(c_.id); return 0;)
// A control's notification: void handler().
#define ON_CONTROL(code, id, memberFxn) \
  AFX_MAP_ENTRY_(WM_COMMAND, code, id, id, nullptr, p_->memberFxn(); return 0;)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)

// What AFX_CDC_ hands a handler: the DC's owner, or a wrapper that lives for the call.
class MessageDC {
 public:
  explicit MessageDC(HDC dc);
  ~MessageDC() { wrapper_.m_hDC = nullptr; }
  MessageDC(const MessageDC&) = delete;
  MessageDC& operator=(const MessageDC&) = delete;
  CDC* get() { return owner_ ? owner_ : &wrapper_; }

 private:
  CDC wrapper_;
  CDC* owner_ = nullptr;
};

// ---- CCmdTarget ------------------------------------------------------------------------------
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Runs the handler of a command or notification from the class's maps: TRUE when one ran.
  virtual BOOL OnCmdMsg(UINT id, int code);
  // Runs the update handler (ON_UPDATE_COMMAND_UI) of `ui`'s command from the class's
  // maps: TRUE when one ran.
  BOOL RunUpdateHandler(CCmdUI* ui);
  // The wait cursor while a long step runs; the calls nest, and the last End restores the
  // cursor there was before the first Begin.
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();  // shows the wait cursor again (after a message box)

 protected:
  static const MessageMap* GetThisMessageMap();
  virtual const MessageMap* GetMessageMap() const;
  // The entry for a message (not WM_COMMAND) in the maps, most derived first; null if none.
  const MessageMapEntry* FindMessageEntry(UINT message) const;
};

// Shows the wait cursor while it lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

// ---- CMenu -------------------------------------------------------------------------------------
// A menu as an object. A CMenu made by the program owns its menu (destroyed with it unless
// detached); one from FromHandle or GetSystemMenu is temporary.
class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)
 public:
  CMenu() = default;
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }
  BOOL Attach(HMENU menu);
  HMENU Detach();
  static CMenu* FromHandle(HMENU menu);

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(const char* name);  // from the resource module
  BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, uintptr_t item = 0, const char* text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, uintptr_t item = 0, const char* text = nullptr);
  BOOL ModifyMenu(UINT position, UINT flags, uintptr_t item = 0, const char* text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  UINT EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
  UINT CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const;
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* exclude = nullptr);
};

// ---- CWnd ----------------------------------------------------------------------------------
// The window procedure of the library's windows: it finds the window's object and runs its
// message map. Window classes a program registers for its own CWnd classes name it.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

class CDataExchange;

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  // A window the object still owns is destroyed with it (its procedure put back first).
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // ---- Objects and handles
  // The object of a window: its owner (a permanent object), else a temporary wrapper freed
  // at the next idle time; null for null.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);  // null when no object owns the window
  // Makes the object the window's owner without changing its procedure.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Makes the object the window's owner and routes its messages through the object's map;
  // Default() then calls the procedure the window had. FALSE for a bad window or when the
  // object or the window is taken.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();  // the procedure back, the window let go

  // ---- Creation
  virtual BOOL Create(const char* class_name, const char* window_name, DWORD style,
                      const RECT& rect, CWnd* parent, UINT id);
  BOOL CreateEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style,
                int x, int y, int width, int height, HWND parent, HMENU menu_or_id,
                void* param = nullptr);
  virtual BOOL DestroyWindow();
  // Called with the creation record before the window is made; FALSE refuses.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

  // ---- Messages
  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return ::SendMessage(m_hWnd, message, wparam, lparam);
  }
  BOOL PostMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return ::PostMessage(m_hWnd, message, wparam, lparam);
  }
  // Offered each message the library's loops take for this window or its children before
  // it is dispatched: TRUE when it took the message.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The message being handled, done as the window would have done it without the object.
  LRESULT Default();
  // The current message of the thread (the one Default() passes on).
  static const MSG* GetCurrentMessage();

  // ---- Dialog data and controls
  // Moves values between the object and its controls (TRUE: into the object, validated);
  // FALSE when a field was refused (the user has been told and the field has the focus).
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, const char* text) { ::SetDlgItemText(m_hWnd, id, text); }
  int GetDlgItemText(int id, char* buffer, int size) const { return static_cast<int>(::GetDlgItemText(m_hWnd, id, buffer, size)); }
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, is_signed); }
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL is_signed = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, translated, is_signed);
  }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return ::SendDlgItemMessage(m_hWnd, id, message, wparam, lparam);
  }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

  // ---- State, place and look
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void ValidateRect(const RECT* rect) { ::ValidateRect(m_hWnd, rect); }
  BOOL RedrawWindow(const RECT* rect = nullptr, CRgn* region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  void SetRedraw(BOOL redraw = TRUE);
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  void ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(RECT* rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags);
  // Centres the window over its owner (a child: its parent) when that is visible and not
  // minimised, else over the screen; it is kept on the screen.
  void CenterWindow(CWnd* alternate_owner = nullptr);
  void SetWindowText(const char* text) { ::SetWindowText(m_hWnd, text); }
  int GetWindowText(char* buffer, int size) const { return ::GetWindowText(m_hWnd, buffer, size); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
  // Takes `remove` off the style and adds `add`; with flags, SetWindowPos(flags) follows.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetTopLevelParent() const;
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  static CWnd* FindWindow(const char* class_name, const char* title) {
    return FromHandle(::FindWindow(class_name, title));
  }
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
  CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
  uintptr_t SetTimer(uintptr_t id, UINT elapse, TIMERPROC proc = nullptr) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(uintptr_t id) { return ::KillTimer(m_hWnd, id); }
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* dc) { return ::ReleaseDC(m_hWnd, dc ? dc->m_hDC : nullptr); }
  // A message box owned by this window; a null caption is the application's name.
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

 protected:
  // ---- Routing: the message map, then the procedure the window had
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  // WM_COMMAND: the maps' command and notification entries (OnCmdMsg).
  virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);
  // A message the parent passed on to this control (owner drawing): TRUE when handled.
  virtual BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // After the window's last message (WM_NCDESTROY): nothing; objects that delete
  // themselves do it here.
  virtual void PostNcDestroy() {}
  // UpdateData's exchange: nothing by default.
  virtual void DoDataExchange(CDataExchange* dx);

  // ---- Default handlers: each does what the window would do without the object.
  int OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
  void OnDestroy() { Default(); }
  void OnPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  void OnSize(UINT, int, int) { Default(); }
  void OnClose() { Default(); }
  HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  void OnTimer(UINT) { Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  void OnPaletteChanged(CWnd*) { Default(); }
  BOOL OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
  void OnActivateApp(BOOL, DWORD) { Default(); }
  BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
  void OnCompacting(UINT) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }
  void OnRButtonDblClk(UINT, CPoint) { Default(); }
  void OnNcLButtonDown(UINT, CPoint) { Default(); }
  void OnNcLButtonUp(UINT, CPoint) { Default(); }
  void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
  void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
  HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
  // Owner drawing: offered to the control's object (its DrawItem ...) first, else Default().
  void OnDrawItem(int id, DRAWITEMSTRUCT* item);
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* item);
  void OnDeleteItem(int id, DELETEITEMSTRUCT* item);
  int OnCompareItem(int id, COMPAREITEMSTRUCT* item);

  WNDPROC m_pfnSuper = nullptr;  // the procedure the window had (null: DefWindowProc)

 private:
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct WndAccess;
  // The object takes the window (from the creation hook or SubclassWindow).
  void take_over(HWND hwnd);
  // After WM_NCDESTROY: the object lets the window go.
  void window_gone();
  // Passes the message being handled on to the object of the control it names.
  bool reflect_to_child(HWND child, LRESULT* result);

  DECLARE_MESSAGE_MAP()
};

// WM_HSCROLL and WM_VSCROLL hand handlers the scroll bar control's object (null for a
// window's own bars).
CScrollBar* afx_scroll_bar_of(HWND control);

// ---- Controls ------------------------------------------------------------------------------------
class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
  UINT GetState() const { return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0)); }
  void SetState(BOOL pushed) { ::SendMessage(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(pushed), 0); }
  UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) {
    ::SendMessage(m_hWnd, BM_SETSTYLE, style, redraw);
  }
  // An owner-drawn button draws itself here (its parent passes WM_DRAWITEM on).
  virtual void DrawItem(DRAWITEMSTRUCT* item);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

// An owner-drawn button shown as one of four bitmaps of the resource module: up, down
// (pressed), focused and disabled. A state without its own bitmap shows the up one.
class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  // Loads the named bitmaps (null: none for that state), dropping those held before.
  // FALSE when the up bitmap or any other one named is missing or damaged.
  BOOL LoadBitmaps(const char* up, const char* down = nullptr, const char* focus = nullptr,
                   const char* disabled = nullptr);
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  // Takes over dialog control `id` of `parent` and loads the bitmaps named by its caption
  // with "U", "D", "F" and "X" after it, then sizes it to the up bitmap. FALSE (and the
  // control stays unattached) when the caption's up or down bitmap is missing; focus and
  // disabled ones are optional.
  BOOL AutoLoad(UINT id, CWnd* parent);
  // Gives the button the size of its up bitmap (nothing without one).
  void SizeToContent();
  void DrawItem(DRAWITEMSTRUCT* item) override;

  CBitmap m_bitmap, m_bitmapSel, m_bitmapFocus, m_bitmapDisabled;
};

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0)); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0)); }
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetLineCount() const { return static_cast<int>(::SendMessage(m_hWnd, EM_GETLINECOUNT, 0, 0)); }
  void LineScroll(int lines, int chars = 0) {
    ::SendMessage(m_hWnd, EM_LINESCROLL, static_cast<WPARAM>(chars), lines);
  }
  void SetSel(int start, int end, BOOL no_scroll = FALSE);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const char* text) { ::SendMessage(m_hWnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }
  void LimitText(int chars = 0) { ::SendMessage(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(chars), 0); }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const { return lb(LB_GETCOUNT); }
  // Lists without strings (owner-drawn) take the item's data in place of the text.
  int AddString(const char* text) { return lb(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  int InsertString(int index, const char* text) {
    return lb(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  }
  int DeleteString(UINT index) { return lb(LB_DELETESTRING, index); }
  void ResetContent() { lb(LB_RESETCONTENT); }
  int GetCurSel() const { return lb(LB_GETCURSEL); }
  int SetCurSel(int index) { return lb(LB_SETCURSEL, static_cast<WPARAM>(index)); }
  int GetSel(int index) const { return lb(LB_GETSEL, static_cast<WPARAM>(index)); }
  int SetSel(int index, BOOL select = TRUE) { return lb(LB_SETSEL, static_cast<WPARAM>(select), index); }
  int GetSelCount() const { return lb(LB_GETSELCOUNT); }
  int GetSelItems(int room, int* indexes) const {
    return lb(LB_GETSELITEMS, static_cast<WPARAM>(room), reinterpret_cast<LPARAM>(indexes));
  }
  int SelItemRange(BOOL select, int first, int last) {
    return lb(LB_SELITEMRANGE, static_cast<WPARAM>(select),
              MAKELPARAM(static_cast<WORD>(first), static_cast<WORD>(last)));
  }
  int GetCaretIndex() const { return lb(LB_GETCARETINDEX); }
  int GetText(int index, char* buffer) const { return lb(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)); }
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const { return lb(LB_GETTEXTLEN, static_cast<WPARAM>(index)); }
  uintptr_t GetItemData(int index) const { return static_cast<uintptr_t>(lb(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, uintptr_t data) { return lb(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)); }
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<uintptr_t>(data)); }
  int GetItemRect(int index, RECT* rect) const { return lb(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)); }
  int GetItemHeight(int index) const { return lb(LB_GETITEMHEIGHT, static_cast<WPARAM>(index)); }
  int SetItemHeight(int index, UINT height) { return lb(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)); }
  int GetTopIndex() const { return lb(LB_GETTOPINDEX); }
  int SetTopIndex(int index) { return lb(LB_SETTOPINDEX, static_cast<WPARAM>(index)); }
  int FindString(int start, const char* text) const { return lb(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)); }
  int FindStringExact(int start, const char* text) const { return lb(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)); }
  BOOL SetTabStops(int count, const int* stops) { return lb(LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops)); }
  BOOL SetTabStops(const int& stop) { return SetTabStops(1, &stop); }
  void SetColumnWidth(int width) { lb(LB_SETCOLUMNWIDTH, static_cast<WPARAM>(width)); }

  // Owner drawing: the list's parent passes WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM and
  // WM_COMPAREITEM of this list on to these. By default nothing is drawn, heights stay,
  // deleted items need nothing, and items compare equal.
  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);
  virtual int CompareItem(COMPAREITEMSTRUCT* item);
  virtual void DeleteItem(DELETEITEMSTRUCT* item);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  // Answers are indexes and counts, or item data (pointer-sized).
  LRESULT lb(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const {
    return ::SendMessage(m_hWnd, message, wparam, lparam);
  }
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCount() const { return cb(CB_GETCOUNT); }
  int AddString(const char* text) { return cb(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  int InsertString(int index, const char* text) {
    return cb(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  }
  int DeleteString(UINT index) { return cb(CB_DELETESTRING, index); }
  void ResetContent() { cb(CB_RESETCONTENT); }
  int GetCurSel() const { return cb(CB_GETCURSEL); }
  int SetCurSel(int index) { return cb(CB_SETCURSEL, static_cast<WPARAM>(index)); }
  int GetLBText(int index, char* buffer) const { return cb(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)); }
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const { return cb(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)); }
  uintptr_t GetItemData(int index) const { return static_cast<uintptr_t>(cb(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, uintptr_t data) { return cb(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)); }
  int FindString(int start, const char* text) const { return cb(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)); }
  int FindStringExact(int start, const char* text) const { return cb(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)); }
  int SelectString(int start, const char* text) { return cb(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)); }
  void ShowDropDown(BOOL show = TRUE) { cb(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
  BOOL GetDroppedState() const { return cb(CB_GETDROPPEDSTATE); }
  BOOL LimitText(int chars) { return cb(CB_LIMITTEXT, static_cast<WPARAM>(chars)); }
  BOOL SetEditSel(int start, int end) { return cb(CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end))); }

  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);
  virtual int CompareItem(COMPAREITEMSTRUCT* item);
  virtual void DeleteItem(DELETEITEMSTRUCT* item);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  LRESULT cb(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const {
    return ::SendMessage(m_hWnd, message, wparam, lparam);
  }
};

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void GetScrollRange(int* min, int* max) const { ::GetScrollRange(m_hWnd, SB_CTL, min, max); }
  void SetScrollRange(int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, min, max, redraw); }
  BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) != 0; }
  BOOL GetScrollInfo(SCROLLINFO* info) const { return ::GetScrollInfo(m_hWnd, SB_CTL, info); }
  void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
  BOOL EnableScrollBar(UINT arrows) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
};

// ---- Dialogs -------------------------------------------------------------------------------------
// One exchange between a window's controls and its object's fields (UpdateData).
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save_and_validate)
      : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;          // TRUE: controls to fields, validated
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;  // the control the next validation speaks of
  BOOL m_bEditLastControl = FALSE;
  // The control `id` (which the validation after it refers to). A missing control is a
  // fault of the program: it is reported and the exchange fails.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange as refused: the last control takes the focus (an edit's text
  // selected whole) and UpdateData gives FALSE.
  [[noreturn]] void Fail();
};

// Text fields: a number that does not parse, or does not fit, is refused with a message.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// A check box's state: 0, 1 or 2 (indeterminate).
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked radio button of the group that starts at `id`, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Binds the control object to the dialog's control `id` the first time (SubclassDlgItem).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// A combo box's selection: its index (-1 none), or its text (the list's item that begins
// with the text is selected; a combo with an edit field takes the text as it is).
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
// Validation of the field just exchanged, when saving; the message names the limits.
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
void DDV_MinMaxLong(CDataExchange* dx, long value, long min, long max);
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD min, DWORD max);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE min, BYTE max);
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double min, double max);
// At most `count` characters; when loading, the edit field is limited to that many.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);

// A dialog from a template of the resource module. Modal: DoModal runs it until EndDialog;
// modeless: Create.
class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  explicit CDialog(const char* template_name, CWnd* parent = nullptr);

  // Builds the dialog and runs it: the result given to EndDialog, or -1 when the template
  // is missing or bad or a window cannot be made. The owner (the parent's top-level
  // window, else the application's main window) is disabled meanwhile. Each message goes
  // through PreTranslateMessage first.
  virtual INT_PTR DoModal();
  BOOL Create(UINT template_id, CWnd* parent = nullptr);
  BOOL Create(const char* template_name, CWnd* parent = nullptr);
  // Ends a modal dialog (DoModal returns `result` after the message being handled); a
  // modeless one is only marked ended.
  void EndDialog(int result);
  // The dialog set-up: UpdateData(FALSE); TRUE gives the focus to the first tab stop.
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* msg) override;
  void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(RECT* rect) const { ::MapDialogRect(m_hWnd, rect); }

 protected:
  // IDOK: UpdateData(TRUE), and EndDialog(IDOK) unless a field was refused.
  virtual void OnOK();
  // IDCANCEL (Escape, the Close box): EndDialog(IDCANCEL), without asking.
  virtual void OnCancel();
  BOOL OnCmdMsg(UINT id, int code) override;
  // The application's dialog colours (SetDialogBkColor), else the default.
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  BOOL OnEraseBkgnd(CDC* dc);

  // The template's bytes in the resource module: false (and a message) when it is missing.
  bool find_template(const void** bytes, size_t* size) const;

  const char* m_lpszTemplateName = nullptr;  // a name, or a number carried in the pointer
  CWnd* m_pParentWnd = nullptr;

 private:
  LRESULT HandleInitDialog(WPARAM, LPARAM);
  HWND owner_window() const;
  std::string template_name_;  // the storage of a name given as text
  bool ended_ = false;
  int result_ = 0;

  DECLARE_MESSAGE_MAP()
};
