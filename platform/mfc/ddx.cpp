// Dialog data exchange and validation: numbers, texts, check boxes, radio groups, combo
// boxes and control objects; a refused field is announced in a message box of the
// application, then takes the focus, and the exchange ends.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"

namespace {

// Reads a control's whole text. The buffer has one character more than the reported length, for
// the terminating zero, and ReleaseBuffer then sets the string's length to the count GetWindowText
// really copied, which may be smaller than what was asked for.
CString text_of(HWND control) {
  CString text;
  const int length = ::GetWindowTextLength(control);
  char* buffer = text.GetBufferSetLength(length + 1);
  text.ReleaseBuffer(::GetWindowText(control, buffer, length + 1));
  return text;
}

// Sets a control's text only when it changes, so that exchanging the same values again
// neither repaints the control nor notifies its parent.
void set_text(HWND control, const char* text) {
  if (text_of(control) != CString(text)) ::SetWindowText(control, text);
}

// Never returns, because Fail ends in an exception, so callers go on as if the value were good.
// The message box comes first: the focus is set after the box has closed, and the field to focus
// is the one the exchange object prepared last.
[[noreturn]] void refuse(CDataExchange* dx, const CString& message) {
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  dx->Fail();
}

// A whole number with blanks around it and an optional sign.
bool parse_integer(const CString& text, long long* value) {
  // strtoll skips leading blanks and takes the sign. " 42 " gives 42, while "", "42x" and a number
  // too large for long long give false and leave *value untouched.
  const char* s = text;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look out of range.
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *value = v;
  return true;
}

// The text of an edit field as a whole number between min and max.
long long read_integer(CDataExchange* dx, HWND control, long long min, long long max) {
  const CString text = text_of(control);
  long long value = 0;
  const bool is_number = parse_integer(text, &value);
  // Unsigned fields take no minus sign (strtoll would read "-1").
  const bool negative_refused = min == 0 && text.Find('-') >= 0;
  // A minus sign in a field whose minimum is 0 gets this message and not the one about the range;
  // even "-0" is refused, though its value would fit.
  if (!is_number || negative_refused) refuse(dx, "Enter an integer.");
  // Both ends are allowed. For a UINT field, "4294967296" parses as a long long and is refused
  // here, one above the maximum of 4294967295.
  if (value < min || value > max) {
    CString message;
    message.Format("Enter an integer between %lld and %lld.", min, max);
    refuse(dx, message);
  }
  return value;
}

// The limits come from T itself, so the cast after read_integer cannot change the number. The
// format has to match T, since the value goes through a variable argument list.
template <typename T>
void exchange_integer(CDataExchange* dx, int id, T& value, const char* format) {
  // Preparing comes before reading: it records the control that Fail will focus if the text is
  // refused.
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<T>(read_integer(dx, control, static_cast<long long>(std::numeric_limits<T>::min()),
                                        static_cast<long long>(std::numeric_limits<T>::max())));
  } else {
    CString text;
    text.Format(format, value);
    set_text(control, text);
  }
}

// Checks only when saving, with both ends allowed. It receives a value and no control, so the
// field that gets the focus is the one prepared last; a DDV call therefore has to come straight
// after the DDX call of its own field.
template <typename T>
void check_range(CDataExchange* dx, T value, T min, T max, const char* format) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString message;
  message.Format(format, min, max);
  refuse(dx, message);
}

// A control's state that one message reads and another sets (wParam the value).
void exchange_state(CDataExchange* dx, int id, int& value, UINT get, UINT set) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(control, get, 0, 0));
  else
    ::SendMessage(control, set, static_cast<WPARAM>(value), 0);
}

}  // namespace

// ---- CDataExchange ------------------------------------------------------------------------
HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!control) {
    std::fprintf(stderr, "dialog: the data exchange names control %d, which the window lacks\n", id);
    // With the last control cleared, Fail moves no focus to the field prepared before this one.
    // Fail throws, so callers never receive a null handle.
    m_hWndLastControl = nullptr;
    Fail();
  }
  m_hWndLastControl = control;
  // Cleared for each control, so that Fail does not send an edit message to a check box or combo
  // box that follows an edit field.
  m_bEditLastControl = FALSE;
  return control;
}

// The flag is set after PrepareCtrl because PrepareCtrl clears it.
HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return control;
}

// Focus moves only when saving, and only if the control still exists; an edit field also has its
// whole text selected, ready to be typed over. The exception leaves in both directions and skips
// the rest of the exchange, while variables written by earlier DDX calls keep their new values.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

// ---- Exchange ------------------------------------------------------------------------------
void DDX_Text(CDataExchange* dx, int id, int& value) { exchange_integer(dx, id, value, "%d"); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { exchange_integer(dx, id, value, "%u"); }
void DDX_Text(CDataExchange* dx, int id, long& value) { exchange_integer(dx, id, value, "%ld"); }

// Works on a wider copy so that the byte is printed as a number. When saving, the limits are 0 and
// 255, so "300" is refused with the range message.
void DDX_Text(CDataExchange* dx, int id, BYTE& value) {
  UINT wide = value;
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<BYTE>(read_integer(dx, control, 0, UCHAR_MAX));
  } else {
    CString text;
    text.Format("%u", wide);
    set_text(control, text);
  }
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    CString text;
    text.Format("%.15g", value);  // as many digits as a double keeps
    set_text(control, text);
    return;
  }
  const CString text = text_of(control);
  const char* s = text;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s, &end);
  const char* rest = end;
  while (*rest == ' ' || *rest == '\t') ++rest;
  // The end that strtod reported stays apart from the position after the blanks: for a text of
  // blanks only, rest reaches the terminator, and just end == s shows that no number was there.
  // strtod also accepts "inf" and "nan", which isfinite refuses.
  if (end == s || *rest || errno == ERANGE || !std::isfinite(v)) refuse(dx, "Enter a number.");
  value = v;
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) value = text_of(control);
  else set_text(control, value);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  exchange_state(dx, id, value, BM_GETCHECK, BM_SETCHECK);
}

// The value is the position of the checked button among the group's radio buttons, counted from 0,
// or -1 for none. With three buttons and the second checked, saving gives 1; loading 1 checks the
// second and unchecks the others, and loading -1 unchecks all three.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  // The group: from the first button up to the next control that starts a group.
  for (HWND c = first; c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    // The first button usually carries WS_GROUP itself, so it is exempt; otherwise the walk would
    // stop before it began.
    if (c != first && (::GetWindowLongPtr(c, GWL_STYLE) & WS_GROUP)) break;
    // Other controls between the buttons are passed over before the index is raised, so a label
    // inside the group does not shift the numbering.
    if (!(::SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      // The test for a negative value keeps the first checked button if several are checked.
      if (value < 0 && ::SendMessage(c, BM_GETCHECK, 0, 0) != BST_UNCHECKED) value = index;
    } else {
      ::SendMessage(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

// Ignores the direction of the exchange: the object takes over the control the first time and
// later exchanges return at once, as the handle is then set.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  HWND item = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(item)) {
    std::fprintf(stderr, "dialog: control %d is taken by another object\n", id);
    dx->Fail();
  }
}

// Without a selection CB_GETCURSEL answers CB_ERR, which is -1, and sending -1 back clears the
// selection, so "nothing chosen" survives both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  exchange_state(dx, id, index, CB_GETCURSEL, CB_SETCURSEL);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareCtrl(id);
  // A drop-down list has no edit field, so its text is read from the selected item; the other
  // kinds may hold typed text that is in no item.
  const bool list_only =
      (::GetWindowLongPtr(control, GWL_STYLE) & CBS_KINDMASK) == CBS_DROPDOWNLIST;
  if (dx->m_bSaveAndValidate) {
    if (!list_only) {
      value = text_of(control);
      return;
    }
    const int selected = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
    CString text;
    // With no selection the text stays empty, and so the caller's value becomes empty.
    if (selected >= 0) mfc::item_text(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, selected, text);
    value = text;
    return;
  }
  // The -1 starts the search at the top of the list. CB_SELECTSTRING looks for an item that begins
  // with the text, regardless of case, so "Re" can select "Red".
  const LRESULT found = ::SendMessage(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(static_cast<const char*>(value)));
  // Text that matches no item can only be shown where there is an edit field; a drop-down list
  // keeps the selection it had.
  if (found == CB_ERR && !list_only) set_text(control, value);
}

// ---- Validation ---------------------------------------------------------------------------------
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  check_range(dx, value, min, max, "Enter an integer between %d and %d.");
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max) {
  check_range(dx, value, min, max, "Enter an integer between %u and %u.");
}
void DDV_MinMaxLong(CDataExchange* dx, long value, long min, long max) {
  check_range(dx, value, min, max, "Enter an integer between %ld and %ld.");
}
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD min, DWORD max) {
  check_range(dx, value, min, max, "Enter an integer between %u and %u.");
}
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE min, BYTE max) {
  // The explicit UINT widens the three bytes to the type that %u reads.
  check_range<UINT>(dx, value, min, max, "Enter an integer between %u and %u.");
}
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double min, double max) {
  check_range(dx, value, min, max, "Enter a number between %g and %g.");
}

// Works in both directions: when loading it limits what can be typed into the edit field just
// prepared, and when saving it checks the length, with exactly count characters still accepted.
// Like the range checks, it relies on following its field's DDX call.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_hWndLastControl && dx->m_bEditLastControl)
      ::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
    return;
  }
  if (value.GetLength() <= count) return;
  CString message;
  message.Format("Enter no more than %d characters.", count);
  refuse(dx, message);
}
