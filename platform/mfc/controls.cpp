// The standard controls as objects: creation with their class, the owner-draw messages
// their parent passes on to them, and the calls that fill a CString.

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("BUTTON", text, style, rect, parent, id);
}

void CButton::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wparam, lparam, result);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
  *result = TRUE;
  return TRUE;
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
  DWORD s = 0, e = 0;
  ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("LISTBOX", "", style, rect, parent, id);
}

void mfc::item_text(HWND control, UINT length_message, UINT text_message, int index, CString& text) {
  const LRESULT length = ::SendMessage(control, length_message, static_cast<WPARAM>(index), 0);
  if (length < 0) {
    text.Empty();
    return;
  }
  char* buffer = text.GetBufferSetLength(static_cast<int>(length) + 1);
  const LRESULT got = ::SendMessage(control, text_message, static_cast<WPARAM>(index),
                                    reinterpret_cast<LPARAM>(buffer));
  text.ReleaseBuffer(got < 0 ? 0 : static_cast<int>(got));
}

void CListBox::GetText(int index, CString& text) const {
  mfc::item_text(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}

namespace {
// The owner-draw messages a list or combo box's parent passes on to its object.
template <typename Control>
BOOL owner_draw_notify(Control* control, UINT message, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM:
      control->DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
      *result = TRUE;
      return TRUE;
    case WM_MEASUREITEM:
      control->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
      *result = TRUE;
      return TRUE;
    case WM_COMPAREITEM:
      *result = control->CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_DELETEITEM:
      control->DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lparam));
      *result = TRUE;
      return TRUE;
    default:
      return FALSE;
  }
}
}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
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
