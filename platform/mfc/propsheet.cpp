// CPropertySheet and CPropertyPage: the sheet's window (a dialog of the dialog class made
// from a template built here), its layout and tab strip, the pages made from their own
// templates as children of it, and the order in which pages hear of activation, OK,
// Cancel and Apply Now.

#include "platform/mfc/propsheet.h"

#include <algorithm>
#include <cstdio>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"
#include "platform/win/dialog_template.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// The sheet's font: that of the dialog templates the pages are usually made with.
constexpr int kSheetPointSize = 8;
constexpr const char* kSheetFace = "MS Sans Serif";
// The layout, in pixels (docs/platform.md, "Property sheets").
constexpr int kMargin = 6;          // round the tab strip, frame and button row
constexpr int kStripHeight = 20;    // from the shown tab's top to the frame's top line
constexpr int kRaise = 2;           // the shown tab stands this much higher and wider
constexpr int kTabPadding = 6;      // left and right of a tab's caption
constexpr int kTabTextTop = 3;      // the caption's cell below the tab's top
constexpr int kPageInset = 4;       // the page area inside the frame
constexpr int kButtonGap = 6;       // between buttons of the row
// Buttons in dialog units of the sheet's font, as message boxes have them.
constexpr int kButtonWidthUnits = 50, kButtonHeightUnits = 14;

struct ButtonSpec {
  UINT id;
  const char* text;
};
constexpr ButtonSpec kButtons[] = {
    {IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "Apply Now"}, {ID_HELP, "Help"}};

// What a page's template may say that a child window cannot be: a frame, a caption, a
// place of its own on the screen, being shown or disabled before the sheet shows it.
constexpr DWORD kNotForAPage = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                               WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE | WS_DISABLED |
                               WS_BORDER | DS_MODALFRAME | DS_ABSALIGN | DS_SYSMODAL |
                               DS_CENTER | DS_SETFOREGROUND;
constexpr DWORD kNotForAPageEx = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
constexpr size_t kStyleOffset = 0, kExStyleOffset = 4;  // in a dialog template's header

void put_dword(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_dword(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
  return v;
}

void fill(HDC dc, int l, int t, int r, int b, int colour) {
  if (r <= l || b <= t) return;
  const RECT rect{l, t, r, b};
  ::FillRect(dc, &rect, ::GetSysColorBrush(colour));
}

// A tab: cut top corners, light top and left, dark right side, face inside.
void draw_tab(HDC dc, const RECT& r) {
  fill(dc, r.left + 1, r.top + 1, r.right - 2, r.bottom, COLOR_BTNFACE);
  fill(dc, r.left + 1, r.top, r.right - 2, r.top + 1, COLOR_BTNHIGHLIGHT);
  fill(dc, r.left, r.top + 1, r.left + 1, r.bottom, COLOR_BTNHIGHLIGHT);
  fill(dc, r.right - 2, r.top + 1, r.right - 1, r.bottom, COLOR_BTNSHADOW);
  fill(dc, r.right - 1, r.top + 1, r.right, r.bottom, COLOR_WINDOWFRAME);
}

// The frame round the page area: raised, as a button's face.
void draw_frame(HDC dc, const RECT& r) {
  fill(dc, r.left, r.top, r.right - 1, r.top + 1, COLOR_BTNHIGHLIGHT);
  fill(dc, r.left, r.top + 1, r.left + 1, r.bottom - 1, COLOR_BTNHIGHLIGHT);
  fill(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1, COLOR_BTNSHADOW);
  fill(dc, r.right - 2, r.top + 1, r.right - 1, r.bottom - 1, COLOR_BTNSHADOW);
  fill(dc, r.left, r.bottom - 1, r.right, r.bottom, COLOR_WINDOWFRAME);
  fill(dc, r.right - 1, r.top, r.right, r.bottom, COLOR_WINDOWFRAME);
}

HFONT font_of(HWND window) {
  return reinterpret_cast<HFONT>(::SendMessage(window, WM_GETFONT, 0, 0));
}

// The width of a caption as DrawText lays it out on one line ('&' marks taken out).
int text_width(HWND window, const std::string& text) {
  HDC dc = ::GetDC(window);
  HGDIOBJ before = ::SelectObject(dc, font_of(window));
  RECT r{0, 0, 0, 0};
  ::DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  ::SelectObject(dc, before);
  ::ReleaseDC(window, dc);
  return r.right - r.left;
}

// The page's first control that takes the focus by Tab, by its own style: the page may not
// be shown yet.
HWND first_tab_stop(HWND page) {
  for (HWND c = ::GetWindow(page, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    const auto style = static_cast<DWORD>(::GetWindowLongPtr(c, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
  }
  return nullptr;
}

}  // namespace

// ---- CPropertyPage --------------------------------------------------------------------------
CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id)
    : CDialog(template_id), caption_id_(caption_id) {}

CPropertyPage::CPropertyPage(const char* template_name, UINT caption_id)
    : CDialog(template_name), caption_id_(caption_id) {}

void CPropertyPage::SetModified(BOOL changed) {
  modified_ = changed != FALSE;
  if (sheet_ && sheet_->m_hWnd) sheet_->update_apply();
}

BOOL CPropertyPage::OnSetActive() {
  if (loaded_) UpdateData(FALSE);
  loaded_ = true;
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnApply() { return TRUE; }

BOOL CPropertyPage::OnCommand(WPARAM wparam, LPARAM lparam) {
  const UINT id = LOWORD(wparam);
  if (HIWORD(wparam) == BN_CLICKED && (id == IDOK || id == IDCANCEL) && sheet_ &&
      sheet_->m_hWnd) {
    ::SendMessage(sheet_->m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    return TRUE;
  }
  return CDialog::OnCommand(wparam, lparam);
}

bool CPropertyPage::prepare() {
  const void* bytes = nullptr;
  size_t size = 0;
  if (!find_template(&bytes, &size)) return false;
  platwin::DialogTemplate t;
  std::string error;
  if (!platwin::read_dialog_template(bytes, size, &t, &error)) {
    std::fprintf(stderr, "property sheet: a page's template is bad: %s\n", error.c_str());
    return false;
  }
  int width = 0, height = 0;
  platwin::template_client_size(t, &width, &height);
  size_ = {std::max(width, 0), std::max(height, 0)};
  CString caption;
  if (caption_id_ && caption.LoadString(caption_id_)) caption_ = static_cast<const char*>(caption);
  else caption_ = t.title;
  return true;
}

bool CPropertyPage::create_in(CPropertySheet* sheet, const RECT& area) {
  const void* bytes = nullptr;
  size_t size = 0;
  if (!find_template(&bytes, &size)) return false;
  // The template's bytes with the style of a child: prepare() read them whole, so the
  // header's style words are there.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes),
                            static_cast<const uint8_t*>(bytes) + size);
  if (copy.size() < kExStyleOffset + 4) return false;
  put_dword(copy, kStyleOffset, (get_dword(copy, kStyleOffset) & ~kNotForAPage) | WS_CHILD);
  put_dword(copy, kExStyleOffset, get_dword(copy, kExStyleOffset) & ~kNotForAPageEx);
  loaded_ = false;
  HWND page;
  {
    mfc::CreationScope scope(this);
    page = plat_create_dialog_bytes(AfxGetResourceHandle(), copy.data(), copy.size(),
                                    sheet->m_hWnd, mfc::library_dialog_proc, 0);
  }
  if (!page) {
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return false;
  }
  ::MoveWindow(page, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
  return true;
}

// ---- CPropertySheet -------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT select_page)
    : caption_(caption ? caption : ""), parent_(parent), active_(static_cast<int>(select_page)) {}

CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page)
    : parent_(parent), active_(static_cast<int>(select_page)) {
  CString caption;
  if (caption.LoadString(caption_id)) caption_ = static_cast<const char*>(caption);
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return;
  page->sheet_ = this;
  pages_.push_back(page);
  if (!m_hWnd) return;
  // Added while the sheet runs: the strip gets its tab; the sheet keeps its size.
  if (page->prepare()) {
    lay_out();
    Invalidate();
  }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd) return -1;
  if (pages_.empty()) {
    std::fprintf(stderr, "property sheet: the sheet has no pages\n");
    return -1;
  }
  for (CPropertyPage* page : pages_)
    if (!page->prepare()) return -1;
  if (active_ < 0 || active_ >= GetPageCount()) active_ = 0;
  // The sheet's window: an empty dialog of the dialog class, sized once its pages are
  // known (HandleInitDialog).
  const platwin::DialogTemplateWriter writer(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                             0, 0, 0, 0, 0, caption_, kSheetPointSize,
                                             kSheetFace);
  const HWND owner = mfc::modal_owner(parent_, this);
  ended_ = false;
  result_ = 0;
  HWND sheet;
  {
    mfc::CreationScope scope(this);
    sheet = plat_create_dialog_bytes(AfxGetInstanceHandle(), writer.bytes().data(),
                                     writer.bytes().size(), owner, mfc::library_dialog_proc, 0);
  }
  if (!sheet) {
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return -1;
  }
  mfc::run_modal_loop(sheet, owner, ended_);
  return result_;
}

void CPropertySheet::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

void CPropertySheet::lay_out() {
  RECT unit{0, 0, kButtonWidthUnits, kButtonHeightUnits};
  ::MapDialogRect(m_hWnd, &unit);
  button_ = {unit.right, unit.bottom};
  tabs_.clear();
  int x = kMargin + kRaise;
  for (CPropertyPage* page : pages_) {
    const int width = text_width(m_hWnd, page->caption_) + 2 * kTabPadding;
    tabs_.emplace_back(x, x + width);
    x += width;
  }
  if (page_area_.right > page_area_.left) return;  // a page added later keeps the size
  SIZE page{0, 0};
  for (CPropertyPage* p : pages_) {
    page.cx = std::max(page.cx, p->size_.cx);
    page.cy = std::max(page.cy, p->size_.cy);
  }
  const int row = 4 * button_.cx + 3 * kButtonGap;
  const int strip = x + kRaise - kMargin;  // the tabs' width, the shown last one raised
  const int frame_width = std::max({page.cx + 2 * kPageInset, row, strip});
  frame_ = {kMargin, kMargin + kStripHeight, kMargin + frame_width,
            kMargin + kStripHeight + page.cy + 2 * kPageInset};
  page_area_ = {frame_.left + kPageInset, frame_.top + kPageInset, frame_.right - kPageInset,
                frame_.bottom - kPageInset};
}

void CPropertySheet::create_buttons() {
  const int top = frame_.bottom + kMargin;
  int left = frame_.right - 4 * button_.cx - 3 * kButtonGap;
  HFONT font = font_of(m_hWnd);
  for (const ButtonSpec& b : kButtons) {
    const DWORD kind = b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    HWND button = ::CreateWindowEx(0, "Button", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind,
                                   left, top, button_.cx, button_.cy, m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(b.id)),
                                   AfxGetInstanceHandle(), nullptr);
    if (button && font) ::SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    left += button_.cx + kButtonGap;
  }
  update_apply();
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM) {
  page_area_ = {0, 0, 0, 0};
  lay_out();
  create_buttons();
  RECT window{0, 0, frame_.right + kMargin, frame_.bottom + 2 * kMargin + button_.cy};
  ::AdjustWindowRectEx(&window, GetStyle(), FALSE, GetExStyle());
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  CPropertyPage* first = GetActivePage();
  if (!first->create_in(this, page_area_)) {
    EndDialog(-1);
    return TRUE;
  }
  // The first page shows whatever its OnSetActive answers: there is no other to keep.
  first->OnSetActive();
  ::ShowWindow(first->m_hWnd, SW_SHOW);
  if (HWND control = first_tab_stop(first->m_hWnd)) {
    ::SetFocus(control);
    return FALSE;  // the focus stays in the page
  }
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
  const auto at = std::find(pages_.begin(), pages_.end(), page);
  if (at == pages_.end()) return FALSE;
  return SetActivePage(static_cast<int>(at - pages_.begin()));
}

BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (!next) return FALSE;
  if (!m_hWnd) {
    active_ = index;
    return TRUE;
  }
  if (index == active_) return TRUE;
  CPropertyPage* shown = GetActivePage();
  if (shown->m_hWnd && !shown->OnKillActive()) return FALSE;
  if (!next->m_hWnd && !next->create_in(this, page_area_)) return FALSE;
  if (!next->OnSetActive()) return FALSE;
  const HWND focus = ::GetFocus();
  const bool focus_was_in_page = focus && ::IsChild(shown->m_hWnd, focus);
  active_ = index;
  ::ShowWindow(next->m_hWnd, SW_SHOW);
  ::ShowWindow(shown->m_hWnd, SW_HIDE);
  const RECT strip{0, 0, frame_.right + kMargin, frame_.top + 1};
  InvalidateRect(&strip);
  if (focus_was_in_page) focus_page(next);
  return TRUE;
}

void CPropertySheet::focus_page(CPropertyPage* page) {
  HWND control = first_tab_stop(page->m_hWnd);
  ::SetFocus(control ? control : ::GetDlgItem(m_hWnd, IDOK));
}

RECT CPropertySheet::tab_rect(int index) const {
  const auto& [left, right] = tabs_[static_cast<size_t>(index)];
  if (index == active_)  // raised, and reaching over the frame's top line to join the page
    return RECT{left - kRaise, kMargin, right + kRaise, frame_.top + 1};
  return RECT{left, kMargin + kRaise, right, frame_.top};
}

void CPropertySheet::draw(HDC dc) const {
  draw_frame(dc, frame_);
  const HGDIOBJ before = ::SelectObject(dc, font_of(m_hWnd));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  auto tab = [&](int i) {
    const RECT r = tab_rect(i);
    draw_tab(dc, r);
    const int left = tabs_[static_cast<size_t>(i)].first + kTabPadding;
    RECT text{left, r.top + kTabTextTop, tabs_[static_cast<size_t>(i)].second - kTabPadding,
              r.bottom};
    ::DrawText(dc, pages_[static_cast<size_t>(i)]->caption_.c_str(), -1, &text,
               DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
  };
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i)
    if (i != active_) tab(i);
  if (active_ < static_cast<int>(tabs_.size())) tab(active_);  // last: over its neighbours
  ::SelectObject(dc, before);
}

void CPropertySheet::OnPaint() {
  CPaintDC dc(this);
  draw(dc.m_hDC);
}

void CPropertySheet::OnLButtonDown(UINT, CPoint point) {
  const int count = static_cast<int>(tabs_.size());
  // The shown tab overlaps its neighbours: it is asked first.
  if (active_ < count) {
    if (CRect(tab_rect(active_)).PtInRect(point)) return;
  }
  for (int i = 0; i < count; ++i) {
    if (CRect(tab_rect(i)).PtInRect(point)) {
      SetActivePage(i);
      return;
    }
  }
  Default();
}

void CPropertySheet::update_apply() {
  const bool changed = std::any_of(pages_.begin(), pages_.end(),
                                   [](const CPropertyPage* p) { return p->modified_; });
  HWND apply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW);
  if (!apply || (::IsWindowEnabled(apply) != 0) == changed) return;
  // A button that goes grey hands the focus to OK, as it can take no keys.
  if (!changed && ::GetFocus() == apply) ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
  ::EnableWindow(apply, changed ? TRUE : FALSE);
}

void CPropertySheet::press_ok() {
  CPropertyPage* shown = GetActivePage();
  if (shown && shown->m_hWnd && !shown->OnKillActive()) return;
  for (CPropertyPage* page : pages_)
    if (page->m_hWnd) page->OnOK();
  EndDialog(IDOK);
}

void CPropertySheet::press_cancel() {
  for (CPropertyPage* page : pages_)
    if (page->m_hWnd) page->OnCancel();
  EndDialog(IDCANCEL);
}

void CPropertySheet::press_apply() {
  CPropertyPage* shown = GetActivePage();
  if (shown && shown->m_hWnd && !shown->OnKillActive()) return;
  for (CPropertyPage* page : pages_)
    if (page->m_hWnd && !page->OnApply()) return;
  OnCmdMsg(ID_APPLY_NOW, CN_COMMAND);
  for (CPropertyPage* page : pages_) page->modified_ = false;
  update_apply();
}

BOOL CPropertySheet::OnCommand(WPARAM wparam, LPARAM lparam) {
  if (HIWORD(wparam) == BN_CLICKED) {
    switch (LOWORD(wparam)) {
      case IDOK: press_ok(); return TRUE;
      case IDCANCEL: press_cancel(); return TRUE;
      case ID_APPLY_NOW: press_apply(); return TRUE;
      default: break;
    }
  }
  return CWnd::OnCommand(wparam, lparam);
}

BOOL CPropertySheet::OnCmdMsg(UINT id, int code) {
  if (CWnd::OnCmdMsg(id, code)) return TRUE;
  if (code != CN_COMMAND) return FALSE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  return mfc::dialog_pre_translate(m_hWnd, msg);
}
