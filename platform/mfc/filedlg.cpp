// CFileDialog: the record filled from the constructor, the object's hook (the dialog's
// messages through the object's map, the registered notifications to its virtual
// functions), and the choice read back.

#include "platform/mfc/filedlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// The dialog's owner: the parent's top-level window, else the application's main window.
HWND owner_of(CWnd* parent) {
  HWND owner = parent ? parent->m_hWnd : nullptr;
  if (!owner)
    if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
  while (owner && (::GetWindowLongPtr(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  return owner && ::IsWindow(owner) ? owner : nullptr;
}

// Cuts the text to fit and always ends it with a zero: with room for 4, "abcdef" becomes "abc". A
// null source gives an empty text.
void copy_text(char* to, size_t room, const char* from) {
  if (!room) return;
  const size_t n = from ? std::min(std::strlen(from), room - 1) : 0;
  if (n) std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

// The record points into this object: at its two buffers and at the texts of default_ext_ and
// filter_. Those strings must stay unchanged while the record is in use, and a copied object's
// record would still point at the first one.
CFileDialog::CFileDialog(BOOL open_file_dialog, const char* default_ext, const char* file_name,
                         DWORD flags, const char* filter, CWnd* parent)
    : m_bOpenFileDialog(open_file_dialog) {
  m_pParentWnd = parent;
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = file_;
  m_ofn.nMaxFile = sizeof file_;
  m_ofn.lpstrFileTitle = title_;
  m_ofn.nMaxFileTitle = sizeof title_;
  m_ofn.Flags = flags | OFN_ENABLEHOOK;
  copy_text(file_, sizeof file_, file_name);
  if (default_ext) {
    default_ext_ = default_ext;
    m_ofn.lpstrDefExt = default_ext_.c_str();
  }
  if (filter) {
    // "Label|patterns|...||": each "|" ends a text, the empty text after the last ends the
    // list (a filter missing its "||" is ended all the same).
    filter_ = filter;
    for (char& c : filter_)
      if (c == '|') c = '\0';
    // "Text|*.txt" has become two texts parted by one zero; the two zeros added here end the last
    // text and the list. This comes before c_str(), since appending may move the string's storage.
    filter_.append(2, '\0');
    m_ofn.lpstrFilter = filter_.c_str();
  }
}

// The dialog's window is made by the system, so the object is joined to it at WM_INITDIALOG,
// through the pointer DoModal left in the thread state. That pointer is cleared at once, so no
// second dialog can claim the same object. Messages that arrive earlier find no object and get 0,
// which leaves them to the dialog.
uintptr_t afx_file_dialog_hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  mfc::ThreadState& ts = mfc::thread_state();
  auto* object = dynamic_cast<CFileDialog*>(CWnd::FromHandlePermanent(dialog));
  if (!object && message == WM_INITDIALOG && ts.file_dialog) {
    object = ts.file_dialog;
    ts.file_dialog = nullptr;
    if (!object->Attach(dialog)) object = nullptr;
  }
  if (!object) return 0;
  // A handler can cause further messages that come through here again, so the outer message is
  // kept and put back afterwards.
  const MSG saved = ts.current;
  ts.current = MSG{dialog, message, wparam, lparam, 0, {}};
  LRESULT answer = 0;
  const bool taken = object->hook_message(dialog, message, wparam, lparam, &answer);
  ts.current = saved;
  // WM_NCDESTROY is a window's last message. Detaching waits until the object has seen it, so that
  // its handler still has the window.
  if (message == WM_NCDESTROY) object->Detach();
  return taken ? static_cast<uintptr_t>(answer) : 0;
}

bool CFileDialog::hook_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
                               LRESULT* answer) {
  // Registered messages get their numbers at run time, so they cannot be case labels; each is
  // looked up once and kept.
  static const UINT selection = ::RegisterWindowMessage(LBSELCHSTRING);
  static const UINT file_ok = ::RegisterWindowMessage(FILEOKSTRING);
  if (message == WM_INITDIALOG) {
    *answer = OnInitDialog();
    return true;
  }
  if (message == selection) {
    OnLBSelChangedNotify(static_cast<UINT>(wparam), LOWORD(static_cast<uintptr_t>(lparam)),
                         HIWORD(static_cast<uintptr_t>(lparam)));
    // The object is only told of the new selection; false lets the dialog carry on with its own
    // handling.
    return false;
  }
  if (message == file_ok) {
    *answer = OnFileNameOK();
    return true;
  }
  // The controls' notifications while UpdateData fills them are the dialog's to see.
  if (message == WM_COMMAND && lparam && mfc::thread_state().lockout == dialog) return false;
  // Cleared before each message goes to the map. DefWindowProc, OnOK and OnCancel set it again
  // when the dialog itself should act, and the result is then dropped.
  pass_on_ = false;
  LRESULT result = 0;
  if (!OnWndMsg(message, wparam, lparam, &result) || pass_on_) return false;
  // A handler ran: the dialog's own handling is skipped, so the answer must be nonzero.
  *answer = result ? result : 1;
  return true;
}

// Handles nothing itself: it only notes that the message is to go on, which happens once the hook
// returns 0. A handler that asks for the default therefore gets 0 back before the dialog has
// acted.
LRESULT CFileDialog::DefWindowProc(UINT, WPARAM, LPARAM) {
  pass_on_ = true;
  return 0;
}

INT_PTR CFileDialog::DoModal() {
  if (m_hWnd) return -1;
  // Set again here because a caller may have replaced the whole record since the constructor ran.
  m_ofn.Flags |= OFN_ENABLEHOOK;
  m_ofn.lpfnHook = afx_file_dialog_hook;
  // An owner worked out here is taken out of the record afterwards, so the next run looks for it
  // afresh; one set by the caller stays.
  const bool owner_given = m_ofn.hwndOwner != nullptr;
  if (!owner_given) m_ofn.hwndOwner = owner_of(m_pParentWnd);
  mfc::ThreadState& ts = mfc::thread_state();
  // The previous pointer is put back after the call, so a file dialog started while another is
  // pending does not lose the outer one's object.
  CFileDialog* const outer = ts.file_dialog;
  ts.file_dialog = this;
  const BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
  ts.file_dialog = outer;
  if (m_hWnd) Detach();
  if (!owner_given) m_ofn.hwndOwner = nullptr;
  if (chosen) return IDOK;
  // A zero return means either Cancel or a failure; the extended error is 0 only for Cancel.
  return ::CommDlgExtendedError() ? -1 : IDCANCEL;
}

BOOL CFileDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }

void CFileDialog::OnLBSelChangedNotify(UINT, UINT, UINT) {}

// Replaces CDialog's version, which would call UpdateData and EndDialog; the system's dialog has
// to do its own checks and closing.
void CFileDialog::OnOK() { pass_on_ = true; }

void CFileDialog::OnCancel() { pass_on_ = true; }

CString CFileDialog::GetPathName() const {
  return m_ofn.lpstrFile ? CString(m_ofn.lpstrFile) : CString();
}

CString CFileDialog::GetFileName() const {
  if (!m_ofn.lpstrFile) return CString();
  const size_t length = std::strlen(m_ofn.lpstrFile);
  // For "C:\a\b.txt" the offset is 5, giving "b.txt". An offset past the end of the text, as when
  // the buffer was changed later, gives an empty name.
  return m_ofn.nFileOffset <= length ? CString(m_ofn.lpstrFile + m_ofn.nFileOffset) : CString();
}

CString CFileDialog::GetFileExt() const {
  if (!m_ofn.lpstrFile) return CString();
  const size_t length = std::strlen(m_ofn.lpstrFile);
  // In "C:\a\b.txt" the extension starts at 7, after the name at 5, giving "txt". A name without
  // an extension has 0 here, which is never above the name's offset, so the result is empty.
  if (m_ofn.nFileExtension <= m_ofn.nFileOffset || m_ofn.nFileExtension > length) return CString();
  return CString(m_ofn.lpstrFile + m_ofn.nFileExtension);
}
