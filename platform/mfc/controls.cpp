// The standard controls as objects: creation with their class, the owner-draw messages
// their parent passes on to them, the calls that fill a CString, and the bitmap button.

#include <algorithm>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"

// Wraps the system's button, static, edit, list box, combo box and scroll bar windows: each Create
// passes a fixed window class name to CWnd::Create. Owner-draw messages reach a button, list box
// or combo box through OnChildNotify, which hands the structure behind lparam to the control's own
// item functions and leaves the other messages to CWnd. CBitmapButton builds on this: its images
// must be loaded, by LoadBitmaps or AutoLoad, before DrawItem has anything to paint. List and
// combo boxes share one routine for reading an item's text into a CString.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("BUTTON", text, style, rect, parent, id);
}

// Paints nothing; CBitmapButton has a DrawItem of its own that copies its images.
void CButton::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Drawing is the one notice handled here; whatever else the parent passes on keeps CWnd's
  // treatment, including what it stores in result.
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wparam, lparam, result);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
  *result = TRUE;
  return TRUE;
}

namespace {
// The caption endings that name a bitmap button's images for its four states.
constexpr const char* kUpEnding = "U";
constexpr const char* kDownEnding = "D";
constexpr const char* kFocusEnding = "F";
constexpr const char* kDisabledEnding = "X";

// Loads `name` into `bitmap` when one is named; FALSE only when a named one fails.
bool load_optional(CBitmap& bitmap, const char* name) {
  // No name counts as success, so leaving out an optional image does not make LoadBitmaps fail.
  return name == nullptr || bitmap.LoadBitmap(name);
}
}  // namespace

BOOL CBitmapButton::LoadBitmaps(const char* up, const char* down, const char* focus,
                                const char* disabled) {
  // The old images must go first: Attach refuses an object that already holds a handle, so a
  // second LoadBitmaps would otherwise fail on the first image.
  for (CBitmap* bitmap : {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled})
    bitmap->DeleteObject();
  // The up image is required. Without it the other three are not even tried, and all four objects
  // stay empty.
  if (up == nullptr || !m_bitmap.LoadBitmap(up)) return FALSE;
  bool all = load_optional(m_bitmapSel, down);
  // The load stands before `&& all` so that it runs even after an earlier failure. If the down
  // image is missing but the focus image exists, the focus image is still loaded and the answer is
  // FALSE.
  all = load_optional(m_bitmapFocus, focus) && all;
  all = load_optional(m_bitmapDisabled, disabled) && all;
  return all ? TRUE : FALSE;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  // An id of 0 becomes a null name, which means "no such image"; for the up image that makes the
  // whole call fail.
  auto name = [](UINT id) { return id ? MAKEINTRESOURCE(id) : nullptr; };
  return LoadBitmaps(name(up), name(down), name(focus), name(disabled));
}

// Takes over an existing dialog control and derives the image names from its caption. A caption of
// "OK" asks for the bitmaps "OKU", "OKD", "OKF" and "OKX".
BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent) {
  if (parent == nullptr || !SubclassDlgItem(id, parent)) return FALSE;
  CString caption;
  GetWindowText(caption);
  // Each call returns a temporary CString; the four live until the LoadBitmaps call below has
  // ended, so the pointers it receives stay valid for that long.
  auto named = [&caption](const char* ending) { return caption + ending; };
  LoadBitmaps(named(kUpEnding), named(kDownEnding), named(kFocusEnding),
              named(kDisabledEnding));
  // The answer of LoadBitmaps is not used, because it is also FALSE when just the focus or
  // disabled image is missing. Here the up and down images are what counts; without both, the
  // control is given back to its former state as an ordinary window.
  if (m_bitmap.m_hObject == nullptr || m_bitmapSel.m_hObject == nullptr) {
    UnsubclassWindow();
    return FALSE;
  }
  SizeToContent();
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  BITMAP size;
  if (m_bitmap.m_hObject == nullptr || !m_bitmap.GetBitmap(&size)) return;
  // The position arguments of 0 are ignored because of SWP_NOMOVE; the button keeps its place and
  // its order among its siblings.
  SetWindowPos(nullptr, 0, 0, size.bmWidth, size.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* item) {
  if (item == nullptr || m_bitmap.m_hObject == nullptr) return;
  const CBitmap* shown = &m_bitmap;
  // The first state that has an image wins, in the order selected, focus, disabled. A pressed
  // button with the focus shows the down image; if there is no down image it shows the focus
  // image, and failing that the up image.
  if ((item->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) shown = &m_bitmapSel;
  else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) shown = &m_bitmapFocus;
  else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) shown = &m_bitmapDisabled;
  BITMAP size;
  if (!shown->GetBitmap(&size)) return;
  HDC memory = ::CreateCompatibleDC(item->hDC);
  if (memory == nullptr) return;
  // The former bitmap is kept so that it can be selected back before the memory DC is deleted;
  // otherwise the button's image would still be selected when the DC goes.
  HGDIOBJ old = ::SelectObject(memory, shown->m_hObject);
  // The bitmap at the button's top left, no further than either reaches.
  const int width = std::min<int>(size.bmWidth, item->rcItem.right - item->rcItem.left);
  // An image 20 high in an item that runs from 5 to 21 is cut to 16 rows; a smaller image leaves
  // the rest of the button unpainted.
  const int height = std::min<int>(size.bmHeight, item->rcItem.bottom - item->rcItem.top);
  ::BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, width, height, memory, 0, 0,
           SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("STATIC", text, style, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("EDIT", "", style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL) {
  ::SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end);
}

void CEdit::GetSel(int& start, int& end) const {
  // The positions come back through two 32-bit variables because the message's return value packs
  // both into 16 bits each, too little for positions above 65535.
  DWORD s = 0, e = 0;
  ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("LISTBOX", "", style, rect, parent, id);
}

void mfc::item_text(HWND control, UINT length_message, UINT text_message, int index, CString& text) {
  // The control is asked for the length first; a negative answer (an index without an item)
  // empties the string instead of leaving its old text.
  const LRESULT length = ::SendMessage(control, length_message, static_cast<WPARAM>(index), 0);
  if (length < 0) {
    text.Empty();
    return;
  }
  // One more than the length, for the terminating zero the control writes: "abc" reports 3 and
  // gets a buffer of 4.
  char* buffer = text.GetBufferSetLength(static_cast<int>(length) + 1);
  const LRESULT got = ::SendMessage(control, text_message, static_cast<WPARAM>(index),
                                    reinterpret_cast<LPARAM>(buffer));
  // Sets the string to the length really copied, dropping the extra place; a failed copy gives an
  // empty string.
  text.ReleaseBuffer(got < 0 ? 0 : static_cast<int>(got));
}

void CListBox::GetText(int index, CString& text) const {
  mfc::item_text(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}
// 0 ranks any two items as equal, so this default gives no sorting order.
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}

namespace {
// The owner-draw messages a list or combo box's parent passes on to its object.
template <typename Control>
BOOL owner_draw_notify(Control* control, UINT message, LPARAM lparam, LRESULT* result) {
  // A template, so that one switch serves both CListBox and CComboBox, calling the item functions
  // of whichever class is passed.
  switch (message) {
    case WM_DRAWITEM:
      control->DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
      *result = TRUE;
      return TRUE;
    case WM_MEASUREITEM:
      control->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
      *result = TRUE;
      return TRUE;
    // Here the result is the comparison itself, not TRUE: the sign or zero from CompareItem is
    // what the asking control receives.
    case WM_COMPAREITEM:
      *result = control->CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_DELETEITEM:
      control->DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lparam));
      *result = TRUE;
      return TRUE;
    default:
      // The result is left untouched, and the caller goes on to CWnd::OnChildNotify.
      return FALSE;
  }
}
}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // The second call runs just when the first answers FALSE, so a handled owner-draw message does
  // not reach CWnd.
  return owner_draw_notify(this, message, lparam, result) ||
         CWnd::OnChildNotify(message, wparam, lparam, result);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("COMBOBOX", "", style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
  mfc::item_text(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

void CComboBox::DrawItem(DRAWITEMSTRUCT*) {}
void CComboBox::MeasureItem(MEASUREITEMSTRUCT*) {}
int CComboBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }
void CComboBox::DeleteItem(DELETEITEMSTRUCT*) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  return owner_draw_notify(this, message, lparam, result) ||
         CWnd::OnChildNotify(message, wparam, lparam, result);
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("SCROLLBAR", "", style, rect, parent, id);
}
