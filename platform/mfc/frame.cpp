// CFrameWnd with its menu, accelerators and update handlers (CCmdUI), CView and
// CScrollView.

#include "platform/mfc/frame.h"

#include <algorithm>

#include "platform/mfc/mfc.h"

// Ties a frame window's menus, keys and commands to their handlers, and paints and scrolls child
// views. As a pop-up opens, the frame offers its command items to update handlers, its own first
// and then the application's, which change them through a CCmdUI. A view paints by preparing the
// DC and then calling OnDraw; the scrolling view shifts the origin in that preparation. Bar
// requests and size changes end in ScrollToPosition, which clamps the position before storing it.
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)

// ---- Update handlers ------------------------------------------------------------------------
BOOL CCmdTarget::RunUpdateHandler(CCmdUI* ui) {
  // ON_UPDATE_COMMAND_UI stores the same cast, so -1 becomes the same unsigned value on both sides
  // of the nCode test.
  const UINT code = static_cast<UINT>(CN_UPDATE_COMMAND_UI);
  // Goes from the object's own map to the base maps; the first match ends the search, so a derived
  // class's handler hides a base's.
  for (const MessageMap* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const MessageMapEntry* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != WM_COMMAND || e->pnRegistered || e->nCode != code) continue;
      if (ui->m_nID < e->nID || ui->m_nID > e->nLastID) continue;
      // The handler gets ui as a pointer in lParam, which the macro casts back. It runs before
      // this call returns, so a CCmdUI on the caller's stack will do.
      e->pfn(this, MessageCall{WM_COMMAND, 0, reinterpret_cast<LPARAM>(ui), ui->m_nID});
      return TRUE;
    }
  }
  return FALSE;
}

void CCmdUI::Enable(BOOL on) {
  if (m_pMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetText(const char* text) {
  if (!m_pMenu) return;
  // The item keeps its greying, mark and breaks under the new text.
  const UINT kept = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK;
  const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
  m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & kept), m_nID, text ? text : "");
}

// ---- CFrameWnd ---------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

const RECT CFrameWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

BOOL CFrameWnd::Create(const char* class_name, const char* title, DWORD style, const RECT& rect,
                       CWnd* parent, const char* menu_name, DWORD ex_style) {
  if (m_hWnd) return FALSE;
  HMENU menu = nullptr;
  if (menu_name) {
    menu = ::LoadMenu(AfxGetResourceHandle(), menu_name);
    if (!menu) return FALSE;
  }
  if (!class_name)
    class_name = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                     reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
  // A left of CW_USEDEFAULT switches all four values, since the extents of rectDefault cannot be
  // had by subtraction. A rect of {100, 50, 500, 350} gives 400 x 300 at (100, 50).
  const bool placed = rect.left != CW_USEDEFAULT;
  const BOOL made = CreateEx(ex_style, class_name, title, style, rect.left,
                             placed ? rect.top : CW_USEDEFAULT,
                             placed ? rect.right - rect.left : CW_USEDEFAULT,
                             placed ? rect.bottom - rect.top : CW_USEDEFAULT,
                             parent ? parent->m_hWnd : nullptr, menu);
  if (!made && menu) ::DestroyMenu(menu);
  return made;
}

BOOL CFrameWnd::LoadAccelTable(const char* name) {
  // A loaded table is not replaced; after a failed load the handle is still null, so another call
  // may try again.
  if (m_hAccelTable) return FALSE;
  m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), name);
  return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd || !m_hAccelTable) return FALSE;
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  return ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg) != 0;
}

BOOL CFrameWnd::OnUpdateCommand(CCmdUI* ui) {
  if (RunUpdateHandler(ui)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->RunUpdateHandler(ui);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code) {
  if (CWnd::OnCmdMsg(id, code)) return TRUE;
  // Only plain commands go on to the application; other notification codes stop here.
  if (code != CN_COMMAND) return FALSE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL system_menu) {
  if (system_menu || !popup) {
    Default();
    return;
  }
  // Items are addressed by position and counted once, so update handlers must not add or remove
  // items during the walk.
  const int count = popup->GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    const UINT id = popup->GetMenuItemID(i);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // a separator or a pop-up
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_pMenu = popup;
    OnUpdateCommand(&ui);
  }
}

// ---- CView ---------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CView::Create(const char* class_name, const char* title, DWORD style, const RECT& rect,
                   CWnd* parent, UINT id) {
  if (!class_name)
    class_name = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                     reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
  return CWnd::Create(class_name, title, style | WS_CHILD, rect, parent, id);
}

void CView::OnPrepareDC(CDC*) {}

void CView::OnPaint() {
  CPaintDC dc(this);
  // Must come before OnDraw, which in a scrolling view relies on the origin set here.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// ---- CScrollView ----------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

namespace {
constexpr int kDefaultFraction = 10;  // a default page is a tenth of the total, a line of it
}

void CScrollView::SetScrollSizes(int, SIZE total, const SIZE& page, const SIZE& line) {
  total_ = {std::max(total.cx, 0), std::max(total.cy, 0)};
  page_ = page;
  // Each axis falls back on its own. A total of 50 gives a page of 5, whose tenth is 0, so the
  // line is raised to 1; a step of 0 would leave the arrows without effect.
  if (page_.cx <= 0) page_.cx = std::max(total_.cx / kDefaultFraction, 1);
  if (page_.cy <= 0) page_.cy = std::max(total_.cy / kDefaultFraction, 1);
  line_ = line;
  if (line_.cx <= 0) line_.cx = std::max(page_.cx / kDefaultFraction, 1);
  if (line_.cy <= 0) line_.cy = std::max(page_.cy / kDefaultFraction, 1);
  // Without a window the values are only stored; OnSize sets the bars later.
  if (m_hWnd) {
    update_bars();
    ScrollToPosition(position_);
  }
}

CSize CScrollView::limits() const {
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  // A total of 1000 in a client width of 300 leaves 700; a client larger than the total gives 0,
  // not a negative limit.
  return CSize(std::max(0, total_.cx - client.Width()), std::max(0, total_.cy - client.Height()));
}

void CScrollView::update_bars() {
  CRect client;
  GetClientRect(&client);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The range is inclusive, hence the - 1. With a total of 1000 and a page of 300 the bar's last
  // position is 999 - 300 + 1 = 700, the same as limits() gives.
  info.nMax = total_.cx - 1;
  info.nPage = static_cast<UINT>(std::max(0, client.Width()));
  info.nPos = position_.x;
  ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
  info.nMax = total_.cy - 1;
  info.nPage = static_cast<UINT>(std::max(0, client.Height()));
  info.nPos = position_.y;
  ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CScrollView::ScrollToPosition(POINT point) {
  const CSize limit = limits();
  const POINT to{std::clamp(point.x, 0, limit.cx), std::clamp(point.y, 0, limit.cy)};
  if (to.x == position_.x && to.y == position_.y) return;
  position_ = to;
  if (!m_hWnd) return;
  ::SetScrollPos(m_hWnd, SB_HORZ, to.x, TRUE);
  ::SetScrollPos(m_hWnd, SB_VERT, to.y, TRUE);
  Invalidate();
}

// The origin is negative so that at position (0, 700) the view's point y = 700 lands on the
// window's top row.
void CScrollView::OnPrepareDC(CDC* dc) {
  ::SetViewportOrgEx(dc->m_hDC, -position_.x, -position_.y, nullptr);
}

void CScrollView::OnSize(UINT, int, int) {
  // With a total of 1000 and position 700, growing the client from 300 to 500 lowers the limit to
  // 500, and the next call moves the view there.
  update_bars();
  ScrollToPosition(position_);  // a larger window would show past the end otherwise
}

// The result may lie outside the range: 10 less a line of 20 is -10, which ScrollToPosition turns
// into 0.
int CScrollView::scrolled(UINT code, UINT thumb, int now, int page, int line, int limit) const {
  switch (code) {
    case SB_LINEUP: return now - line;
    case SB_LINEDOWN: return now + line;
    case SB_PAGEUP: return now - page;
    case SB_PAGEDOWN: return now + page;
    case SB_TOP: return 0;
    case SB_BOTTOM: return limit;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return static_cast<int>(thumb);
    default: return now;
  }
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) {
  const CSize limit = limits();
  ScrollToPosition(CPoint(scrolled(code, pos, position_.x, page_.cx, line_.cx, limit.cx), position_.y));
}

void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  const CSize limit = limits();
  ScrollToPosition(CPoint(position_.x, scrolled(code, pos, position_.y, page_.cy, line_.cy, limit.cy)));
}
