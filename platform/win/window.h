// The window system of the suite's windowed programs: window classes, a tree of windows
// with z-order, one message queue per thread, timers, update regions, mouse and keyboard
// input, and the process facts a windowed program asks for at start. It runs headless:
// there is no screen to draw on yet, and tests drive it with injected input
// (window_input.h) on the fake clock (clock.h). Messages between processes stay on the
// titled-window channel of platform/winmsg.h.
#pragma once

#include <cstdint>

#include "platform/win/clock.h"
#include "platform/winmsg.h"

// ---- Types ---------------------------------------------------------------------------
// Handles are opaque; window handles are small numbers (1..65535) so that messages that
// pack a handle into 16 bits keep working.
typedef struct PlatWindowTag* HWND;
typedef struct PlatInstanceTag* HINSTANCE;
typedef struct PlatCursorTag* HCURSOR;
typedef struct PlatIconTag* HICON;
typedef struct PlatBrushTag* HBRUSH;
typedef struct PlatMenuTag* HMENU;
typedef struct PlatDcTag* HDC;
typedef struct PlatAccelTag* HACCEL;
typedef struct PlatHookTag* HHOOK;
typedef struct PlatBitmapTag* HBITMAP;
typedef struct PlatRegionTag* HRGN;
typedef void* HANDLE_VALUE;  // a window property's value
typedef int BOOL;
typedef uint32_t UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef uint16_t WORD;
typedef uint16_t ATOM;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, uintptr_t, DWORD);
typedef LRESULT (*HOOKPROC)(int code, WPARAM, LPARAM);

struct POINT {
  int32_t x = 0, y = 0;
};
struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};
struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0, cx = 0, y = 0, x = 0;
  uint32_t style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  uint32_t dwExStyle = 0;
};
struct CBT_CREATEWND {
  CREATESTRUCT* lpcs = nullptr;
  HWND hwndInsertAfter = nullptr;
};
struct MINMAXINFO {
  POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};
struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};
// WINDOWPLACEMENT flags: the minimised position given is to be used.
constexpr UINT WPF_SETMINPOSITION = 0x0001;
struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition, ptMaxPosition;
  RECT rcNormalPosition;
};
struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = 0;
  RECT rcPaint;
};
struct ACCEL {
  uint8_t fVirt = 0;
  WORD key = 0;
  WORD cmd = 0;
};
struct STYLESTRUCT {
  uint32_t styleOld = 0;
  uint32_t styleNew = 0;
};
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0, nMax = 0;
  UINT nPage = 0;
  int nPos = 0, nTrackPos = 0;
};

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return (WPARAM(hi) << 16) | lo; }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((uint32_t(hi) << 16) | lo));
}
// Signed coordinates packed into an lParam (a captured mouse may lie left of or above).
constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// ---- Messages ------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
               WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007,
               WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C,
               WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
               WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
               WM_SHOWWINDOW = 0x0018, WM_CTLCOLOR = 0x0019, WM_SETCURSOR = 0x0020,
               WM_MOUSEACTIVATE = 0x0021, WM_GETMINMAXINFO = 0x0024,
               WM_QUERYDRAGICON = 0x0037, WM_WINDOWPOSCHANGING = 0x0046,
               WM_WINDOWPOSCHANGED = 0x0047, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
               WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085,
               WM_NCACTIVATE = 0x0086, WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1,
               WM_NCLBUTTONUP = 0x00A2, WM_NCLBUTTONDBLCLK = 0x00A3,
               WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5,
               WM_NCRBUTTONDBLCLK = 0x00A6, WM_NCMBUTTONDOWN = 0x00A7,
               WM_NCMBUTTONUP = 0x00A8, WM_NCMBUTTONDBLCLK = 0x00A9, WM_KEYDOWN = 0x0100,
               WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
               WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_COMMAND = 0x0111,
               WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114,
               WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
               WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
               WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
               WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_PARENTNOTIFY = 0x0210,
               WM_STYLECHANGING = 0x007C, WM_STYLECHANGED = 0x007D, WM_SIZING = 0x0214,
               WM_MOVING = 0x0216, WM_CAPTURECHANGED = 0x0215, WM_ENTERSIZEMOVE = 0x0231,
               WM_EXITSIZEMOVE = 0x0232, WM_QUERYNEWPALETTE = 0x030F,
               WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F,
               WM_MENUCHAR = 0x0120, WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_KEYFIRST = WM_KEYDOWN, WM_KEYLAST = 0x0108;
constexpr UINT WM_MOUSEFIRST = WM_MOUSEMOVE, WM_MOUSELAST = WM_MBUTTONDBLCLK;

// Window styles, extended styles and class styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                   WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000,
                   WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000,
                   WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                   WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                   WS_CAPTION = WS_BORDER | WS_DLGFRAME, WS_VSCROLL = 0x00200000,
                   WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                   WS_THICKFRAME = 0x00040000, WS_MINIMIZEBOX = 0x00020000,
                   WS_MAXIMIZEBOX = 0x00010000,
                   WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU |
                                         WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// In a child window the two bits of the boxes mean: the first control of a group, and a
// control the Tab key stops at.
constexpr uint32_t WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x0001, WS_EX_NOPARENTNOTIFY = 0x0004,
                   WS_EX_TOPMOST = 0x0008, WS_EX_TRANSPARENT = 0x0020;
constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008,
               CS_OWNDC = 0x0020, CS_PARENTDC = 0x0080, CS_BYTEALIGNCLIENT = 0x1000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// ShowWindow commands, SetWindowPos flags and insert-after values.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
              SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
              SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9;
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004,
               SWP_NOREDRAW = 0x0008, SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020,
               SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;
// Set by the system in WM_WINDOWPOSCHANGED when the client area kept its size or place.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800, SWP_NOCLIENTMOVE = 0x1000;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// Parameters of particular messages.
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020,
                 SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_MOUSEMENU = 0xF090,
                 SC_KEYMENU = 0xF100,
                 SC_RESTORE = 0xF120, SC_SCREENSAVE = 0xF140;
constexpr WPARAM MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08,
                 MK_MBUTTON = 0x10;
constexpr LRESULT MA_ACTIVATE = 1, MA_NOACTIVATE = 3;
// Hit-test codes of WM_NCHITTEST.
constexpr LRESULT HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1,
                  HTCAPTION = 2, HTSYSMENU = 3, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7,
                  HTREDUCE = 8, HTMINBUTTON = 8, HTZOOM = 9, HTMAXBUTTON = 9, HTLEFT = 10,
                  HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14,
                  HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18;
// The edge being dragged, in WM_SIZING's wParam.
constexpr WPARAM WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4,
                 WMSZ_TOPRIGHT = 5, WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7,
                 WMSZ_BOTTOMRIGHT = 8;
// Virtual keys.
constexpr WPARAM VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08,
                 VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                 VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_END = 0x23,
                 VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                 VK_DOWN = 0x28, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F4 = 0x73;
constexpr WPARAM VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_INSERT = 0x2D, VK_F12 = 0x7B;  // F1..F12 run on
// The keypad (digits run on from VK_NUMPAD0) and the punctuation keys of a US keyboard.
constexpr WPARAM VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
                 VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F;
constexpr WPARAM VK_OEM_1 = 0xBA /* ; : */, VK_OEM_PLUS = 0xBB /* = + */,
                 VK_OEM_COMMA = 0xBC /* , < */, VK_OEM_MINUS = 0xBD /* - _ */,
                 VK_OEM_PERIOD = 0xBE /* . > */, VK_OEM_2 = 0xBF /* / ? */,
                 VK_OEM_3 = 0xC0 /* ` ~ */, VK_OEM_4 = 0xDB /* [ { */, VK_OEM_5 = 0xDC /* \ | */,
                 VK_OEM_6 = 0xDD /* ] } */, VK_OEM_7 = 0xDE /* ' " */;
// Accelerator flags.
constexpr uint8_t FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;

// Window long indices, GetWindow relations, PeekMessage flags.
constexpr int GWL_WNDPROC = -4, GWL_HINSTANCE = -6, GWL_HWNDPARENT = -8, GWL_ID = -12,
              GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_USERDATA = -21;
constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
               GW_OWNER = 4, GW_CHILD = 5;
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;

// The CBT hook.
constexpr int WH_CBT = 5;
constexpr int HCBT_CREATEWND = 3;

// GetSystemMetrics indices (values in docs/platform.md).
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
              SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
              SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11,
              SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15,
              SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_CXMIN = 28, SM_CYMIN = 29,
              SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33,
              SM_CXMINTRACK = 34, SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36,
              SM_CYDOUBLECLK = 37, SM_CXICONSPACING = 38, SM_CYICONSPACING = 39,
              SM_CXMINIMIZED = 57, SM_CYMINIMIZED = 58;

// Standard cursors for LoadCursor with a null instance (cursor.h: their images).
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(32512);
inline const char* const IDC_IBEAM = reinterpret_cast<const char*>(32513);
inline const char* const IDC_WAIT = reinterpret_cast<const char*>(32514);
inline const char* const IDC_SIZENWSE = reinterpret_cast<const char*>(32642);
inline const char* const IDC_SIZENESW = reinterpret_cast<const char*>(32643);
inline const char* const IDC_SIZEWE = reinterpret_cast<const char*>(32644);
inline const char* const IDC_SIZENS = reinterpret_cast<const char*>(32645);

// ---- Classes and windows -------------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* wc);  // 0 when the name is taken or missing
BOOL UnregisterClass(const char* name, HINSTANCE instance);  // FALSE while windows use it
// The description of a registered class (names compare in any case; the instance is not
// looked at, as for UnregisterClass); FALSE when there is none. The name and menu name
// given back point into the class, valid while it stays registered.
BOOL GetClassInfo(HINSTANCE instance, const char* name, WNDCLASS* out);
HWND CreateWindowEx(uint32_t ex_style, const char* class_name, const char* title,
                    uint32_t style, int x, int y, int width, int height, HWND parent,
                    HMENU menu_or_id, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
HWND GetParent(HWND hwnd);  // the parent of a child, else the owner
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetDesktopWindow();
int GetClassName(HWND hwnd, char* buffer, int size);
int GetDlgCtrlID(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
DWORD GetCurrentThreadId();

BOOL ShowWindow(HWND hwnd, int command);  // whether the window was visible before
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);  // 0, 0, width, height
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL AdjustWindowRectEx(RECT* rect, uint32_t style, BOOL menu, uint32_t ex_style);

BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);

HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Window longs. The procedure, user data and ids are pointer-sized, so the plain names
// take and give LONG_PTR as their pointer-sized forms do.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
inline LONG_PTR GetWindowLong(HWND hwnd, int index) { return GetWindowLongPtr(hwnd, index); }
inline LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  return SetWindowLongPtr(hwnd, index, value);
}
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// A message number for a name (any case gives the same number, 0xC000 and up, for the
// whole process); 0 for a null or empty name.
UINT RegisterWindowMessage(const char* name);

// Properties: names compare without regard to ASCII case.
BOOL SetProp(HWND hwnd, const char* name, HANDLE_VALUE value);
HANDLE_VALUE GetProp(HWND hwnd, const char* name);
HANDLE_VALUE RemoveProp(HWND hwnd, const char* name);

// Hooks: only WH_CBT, per thread (thread_id 0 means the calling thread).
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);

// ---- Messages ------------------------------------------------------------------------
// A top-level window whose title is exactly `title`: this process's first, front to
// back (hidden ones too; a class name, when given, must match without regard to case),
// else another process's from the title registry (the class is not known there). A
// window of another process gets a handle of 65,536 or above that only PostMessage
// (integer-only messages) and SendMessage (which gives 0) take. Null when none is found.
HWND FindWindow(const char* class_name, const char* title);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);  // 0 on WM_QUIT, -1 on error
BOOL WaitMessage();
LRESULT DispatchMessage(const MSG* msg);
// While DispatchMessage runs a posted message the thread took from its queue: the id of
// the process that posted it (this process's own, or another's as the kernel named it
// when the post crossed). 0 for any other message (sent, input, timers, paint).
int plat_message_sender_pid();
BOOL TranslateMessage(const MSG* msg);
DWORD GetMessageTime();
DWORD GetMessagePos();  // x in the low word, y in the high word
BOOL InSendMessage();
// A modal message loop: gets, translates and dispatches until *end becomes true (checked
// after each message) or WM_QUIT arrives. A quit is posted again for the loop outside,
// and the result is then false.
bool plat_modal_loop(const bool* end);

// ---- Painting ------------------------------------------------------------------------
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // null rect: whole client
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
// Invalidates (RDW_INVALIDATE, with RDW_ERASE to erase and RDW_FRAME for the frame) or
// validates (RDW_VALIDATE, RDW_NOERASE dropping the erase, RDW_NOFRAME the frame) a
// rectangle of the client area, or all of it; children under it too unless
// RDW_NOCHILDREN, even with WS_CLIPCHILDREN with RDW_ALLCHILDREN. Then RDW_UPDATENOW
// sends WM_PAINT at once (to the children too unless RDW_NOCHILDREN), or RDW_ERASENOW
// sends only the WM_NCPAINT and WM_ERASEBKGND that wait. The region must be null.
constexpr UINT RDW_INVALIDATE = 0x0001, RDW_ERASE = 0x0004, RDW_VALIDATE = 0x0008,
               RDW_NOERASE = 0x0020, RDW_NOCHILDREN = 0x0040, RDW_ALLCHILDREN = 0x0080,
               RDW_UPDATENOW = 0x0100, RDW_ERASENOW = 0x0200, RDW_FRAME = 0x0400,
               RDW_NOFRAME = 0x0800;
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// ---- Timers --------------------------------------------------------------------------
uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, uintptr_t id);

// ---- Input state ---------------------------------------------------------------------
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
int16_t GetKeyState(int virtual_key);  // high bit: down
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HWND WindowFromPoint(POINT point);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The calling thread's cursor display count: up by one to show, down by one to hide; the
// cursor shows while it is 0 or more. Gives the new count.
int ShowCursor(BOOL show);
// Keeps the pointer inside the rectangle (screen coordinates; moved in at once when it
// lies outside); null lets it go anywhere again.
BOOL ClipCursor(const RECT* rect);
BOOL MessageBeep(UINT type);
UINT GetDoubleClickTime();
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

// ---- The caret: one per thread ---------------------------------------------------------
// A new caret replaces the thread's old one and starts hidden (hide count 1) at 0, 0 of
// its window, which must be the calling thread's. Width or height 0: the border metrics.
// The shape handle is kept as given (null: solid). Show and hide count: the caret shows
// while the count is 0; Show and Hide take the caret's window or null. Destroying the
// window destroys its caret. FALSE when the thread has no caret (or another window's).
BOOL CreateCaret(HWND hwnd, HBITMAP shape, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);

// ---- Scroll bars of WS_HSCROLL / WS_VSCROLL windows ----------------------------------
// SB_CTL names a scroll bar control itself (scrollbar.h): the calls send it its SBM_*
// messages, and its range never hides it.
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr WPARAM SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
                 SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7,
                 SB_ENDSCROLL = 8;
// A range whose ends are equal hides the bar; another range shows it. The client area
// gives way to a shown bar.
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // the old position
int GetScrollPos(HWND hwnd, int bar);
// Range, page and position in one call (the SIF_* fields named by fMask). The page is at
// most the range's length; the position stays between the minimum and the maximum less
// the page plus one. A new range or page hides the bar when nothing is left to scroll
// (shows it otherwise), unless SIF_DISABLENOSCROLL keeps it. Returns the position.
constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
               SIF_TRACKPOS = 0x10, SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
// Fills the fields fMask names (a window's bar is never dragged: the track position is
// the position; a control's is where its thumb is being dragged). False for a bad
// window, bar or structure.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
// Moves the client area's contents: child windows move with them (a null rect), the
// update region moves too, and what is uncovered is invalidated with erasing.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip);

// ---- Menus ---------------------------------------------------------------------------
// Item flags. MF_BYPOSITION makes the item argument a position, else a command id (which
// is searched in the pop-ups too). MF_SYSMENU and MF_HILITE appear only in WM_MENUSELECT.
constexpr UINT MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000,
               MF_BYCOMMAND = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002,
               MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_MENUBARBREAK = 0x0020,
               MF_MENUBREAK = 0x0040, MF_HILITE = 0x0080, MF_BYPOSITION = 0x0400,
               MF_SEPARATOR = 0x0800, MF_SYSMENU = 0x2000;
// TrackPopupMenu flags: which button tracks, and whether the choice is returned instead of
// posted as WM_COMMAND.
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_NONOTIFY = 0x0080,
               TPM_RETURNCMD = 0x0100;
constexpr UINT kMenuFailed = 0xFFFFFFFF;  // what the state queries give for a missing item

HMENU CreateMenu();       // an empty menu bar
HMENU CreatePopupMenu();  // an empty pop-up
// Destroys the menu and the pop-ups it holds. FALSE for a handle that is not a menu.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// `item` is the command id, or the pop-up handle with MF_POPUP; `text` is ignored for a
// separator. A pop-up that holds `menu` (or is it) is refused.
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t item, const char* text);
// Inserts before the item `position` names (by position or command); a position past the
// end appends.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t item, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, uintptr_t item, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a pop-up it removes
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps the pop-up
// The item's former MF_CHECKED bit, or kMenuFailed.
UINT CheckMenuItem(HMENU menu, UINT item, UINT check);
// The item's former MF_GRAYED and MF_DISABLED bits, or kMenuFailed.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
// The item's flags; a pop-up's item count in the high byte. kMenuFailed when missing.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);  // kMenuFailed for a pop-up or no item
HMENU GetSubMenu(HMENU menu, int position);
// The text with its '&' marks; the length copied (0 for none).
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
// A top-level window's menu bar: the frame gives it a row below the caption (SM_CYMENU
// plus a border line) and the client area shrinks. Destroying the window destroys it.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu (Restore, Move, Size, Minimize, Maximize, a
// separator, Close), made on first use; `revert` drops the copy and gives null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Tracks a pop-up at a screen position with the input that waits (headless: the menu closes
// when no input is left). The choice is posted to `owner` as WM_COMMAND, or returned with
// TPM_RETURNCMD (0 when nothing was chosen); without TPM_RETURNCMD the result is nonzero
// when the menu was shown.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* exclude);
// The screen rectangle of item `position` of the window's menu bar, or of a pop-up the menu
// loop shows now; FALSE for any other menu or position.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect);

// ---- Menu and accelerator resources -----------------------------------------------------
// A resource name is a string or a number below 65,536 carried in the pointer; a string
// "#101" names number 101. String names compare without regard to ASCII case.
inline const char* MAKEINTRESOURCE(uintptr_t id) { return reinterpret_cast<const char*>(id); }
constexpr bool IS_INTRESOURCE(const char* name) {
  return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}
// One row of a menu resource: an item, or a pop-up whose items follow it up to the row
// that closes its level (flags PLAT_MENU_END, nothing else in it). The whole table is
// the top level: its rows need no closing row.
constexpr UINT PLAT_MENU_END = 0x8000;
struct PLAT_MENU_ROW {
  UINT flags = 0;
  UINT id = 0;
  const char* text = nullptr;
};
// A module's resources, as the resource compiler's output registers them at start. The
// tables are copied. False (and nothing registered) for a bad table or a name already
// registered for the module. A null module is the program's (GetModuleHandle(nullptr)).
bool plat_register_menu(HINSTANCE module, const char* name, const PLAT_MENU_ROW* rows,
                        int count);
bool plat_register_accelerators(HINSTANCE module, const char* name, const ACCEL* entries,
                                int count);
// A new menu built from the module's registered resource; null when there is none.
HMENU LoadMenu(HINSTANCE module, const char* name);
// The module's accelerator table of that name (one table per resource, however often it
// is loaded); null when there is none.
HACCEL LoadAccelerators(HINSTANCE module, const char* name);

// ---- Metrics and process -------------------------------------------------------------
int GetSystemMetrics(int index);
// The program's own module for a null name (a fixed, nonzero handle); null for others.
HINSTANCE GetModuleHandle(const char* name);
// Full path of the running program, '/'-separated as the system gives it; the length
// copied (the path cut to size - 1 when the buffer is short, as the platform does).
DWORD GetModuleFileName(HINSTANCE module, char* buffer, DWORD size);
// The program's argument vector as one line: words joined by one blank, a word holding
// white space or nothing enclosed in double quotes.
const char* GetCommandLine();
// Version 3.51, build 1057: major in the low byte, minor in the next, build in the high
// word with the top bit clear (not the 16-bit-based branch).
DWORD GetVersion();
