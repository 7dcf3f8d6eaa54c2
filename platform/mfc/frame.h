// Frame windows and views: CFrameWnd (a top-level window with a menu and an accelerator
// table from the resource module, its menu items set by update handlers through CCmdUI
// as each pop-up opens), CView (a child that draws through OnDraw) and CScrollView (a
// view larger than its window, scrolled by its own bars). docs/platform.md ("Class
// library") says what they do.
#pragma once

#include "platform/mfc/wnd.h"

// The code of an update handler's map entry; no control's notification has it.
constexpr int CN_UPDATE_COMMAND_UI = -1;

// One menu item's state as an update handler sets it.
class CCmdUI {
 public:
  UINT m_nID = 0;           // the item's command
  UINT m_nIndex = 0;        // its position in m_pMenu
  CMenu* m_pMenu = nullptr;  // the pop-up being opened
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  // 0 no mark, 1 a check mark (2, indeterminate, shows as 1 in a menu).
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(const char* text);
};

// void handler(CCmdUI*), called for the item `id` each time its pop-up opens.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                \
  AFX_MAP_ENTRY_(WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), id, id, nullptr,     \
                 p_->memberFxn(reinterpret_cast<CCmdUI*>(c_.lParam)); return 0;)
#define ON_WM_INITMENUPOPUP()                                                              \
  AFX_WM_ENTRY_(WM_INITMENUPOPUP,                                                          \
                p_->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(c_.wParam)), \
                                    LOWORD(c_.lParam), HIWORD(c_.lParam) != 0);            \
                return 0;)

class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)
 public:
  CFrameWnd() = default;
  // A top-level window (a null class: the library's frame class, arrow cursor, window
  // colour) with the menu `menu_name` of the resource module when one is named. FALSE
  // when the menu is missing or the window cannot be made.
  BOOL Create(const char* class_name, const char* title, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* parent = nullptr,
              const char* menu_name = nullptr, DWORD ex_style = 0);
  // The accelerator table the frame translates its keys with, from the resource module.
  BOOL LoadAccelTable(const char* name);
  HACCEL m_hAccelTable = nullptr;
  static const RECT rectDefault;  // the window system's default place and size

  // Keys for the frame or any of its children go through the accelerator table first, so
  // that its commands reach the frame whatever window has the focus.
  BOOL PreTranslateMessage(MSG* msg) override;
  // Runs the update handler of `ui`'s command (the frame's map, then the application's):
  // TRUE when one ran.
  BOOL OnUpdateCommand(CCmdUI* ui);

 protected:
  // Commands the frame's map does not take go to the application's.
  BOOL OnCmdMsg(UINT id, int code) override;
  // Each command item of the pop-up through its update handler; an item without one is
  // left as it is (enabled unless the program or the menu resource greyed it).
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu);

  DECLARE_MESSAGE_MAP()
};

// A child window that draws itself through OnDraw (there are no documents).
class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  // A child of `parent` (a null class: the library's view class).
  BOOL Create(const char* class_name, const char* title, DWORD style, const RECT& rect,
              CWnd* parent, UINT id) override;
  // Draws the view into `dc`, prepared by OnPrepareDC.
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnPrepareDC(CDC* dc);

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// A view of total.cx x total.cy pixels shown through its window, scrolled by the window's
// own bars: a line and a page move by the amounts given, the thumb to where it is let go.
// OnDraw draws in view coordinates: the DC's origin is moved by the scroll position.
class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  static const SIZE sizeDefault;  // page: a tenth of the total; line: a tenth of the page
  // Only MM_TEXT (pixels) is kept.
  void SetScrollSizes(int map_mode, SIZE total, const SIZE& page = sizeDefault,
                      const SIZE& line = sizeDefault);
  CPoint GetScrollPosition() const { return CPoint(position_.x, position_.y); }
  CSize GetTotalSize() const { return CSize(total_.cx, total_.cy); }
  // Moves the view's top-left corner to `point`, kept between 0 and the total less the
  // window's size.
  void ScrollToPosition(POINT point);
  void OnPrepareDC(CDC* dc) override;

 protected:
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()

 private:
  // The new position along one axis for a scroll bar's request.
  int scrolled(UINT code, UINT thumb, int now, int page, int line, int limit) const;
  CSize limits() const;  // the largest position along each axis
  void update_bars();
  SIZE total_{0, 0}, page_{0, 0}, line_{0, 0};
  POINT position_{0, 0};
};
