// CDialog: dialogs from the resource module's templates, given to their object before
// their first message; the modal loop that offers each message to PreTranslateMessage;
// OK, Cancel and the application's dialog colours.

#include <cstdio>
#include <string>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// A resource name may be a small number carried in the pointer, which must not be read as text: id
// 101 becomes "#101".
std::string name_of(const char* name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

}  // namespace

namespace mfc {

// The dialog procedure of the library's dialogs: everything is handled by the window's
// object before DefDlgProc sees it, so it takes nothing.
INT_PTR library_dialog_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

namespace {
// Disables the owner while a modal dialog runs; enabled again before the dialog goes, so
// that the owner takes the activation back.
class OwnerDisabled {
 public:
  // Only an owner that was enabled is remembered. If an outer modal dialog has already disabled
  // it, this object leaves it alone, and it stays disabled when the inner dialog ends.
  explicit OwnerDisabled(HWND owner) {
    if (owner && ::IsWindowEnabled(owner)) {
      ::EnableWindow(owner, FALSE);
      owner_ = owner;
    }
  }
  ~OwnerDisabled() { release(); }
  // Can be called twice: the modal loop calls it before destroying the dialog, and the destructor
  // then finds no owner left.
  void release() {
    if (owner_ && ::IsWindow(owner_)) ::EnableWindow(owner_, TRUE);
    owner_ = nullptr;
  }
  // A copy would enable the owner again at the end of its own life, perhaps while the dialog still
  // runs.
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  HWND owner_ = nullptr;
};

}  // namespace

// The application's main window stands in for a missing parent, except when it is the dialog
// itself, which cannot own itself. A child window leads up to its top-level window, because that
// is the one to disable; a window already destroyed gives no owner.
HWND modal_owner(const CWnd* parent, const CWnd* self) {
  HWND owner = parent ? parent->m_hWnd : nullptr;
  if (!owner)
    if (CWnd* main = AfxGetMainWnd(); main && main != self) owner = main->m_hWnd;
  while (owner && (::GetWindowLongPtr(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  return owner && ::IsWindow(owner) ? owner : nullptr;
}

// The flag is a reference to the dialog object's own member, set by EndDialog inside a handler
// that this loop dispatches, so each pass sees its present value. The loop also ends when the
// window is destroyed, on WM_QUIT and on a GetMessage error.
void run_modal_loop(HWND dialog, HWND owner, const bool& ended) {
  OwnerDisabled disabled(owner);
  if (presenter_set())
    ::SetTimer(dialog, kPresenterTimer, kPresenterMs, presenter_tick);
  bool shown = ::IsWindowVisible(dialog) != 0;
  const bool idle_messages = !(::GetWindowLongPtr(dialog, GWL_STYLE) & DS_NOIDLEMSG);
  MSG msg;
  while (!ended && ::IsWindow(dialog)) {
    // Only looks at the queue. If it is empty, the idle work is done once before GetMessage blocks
    // for the next message.
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // Idle: a dialog made hidden is shown now, so that what its set-up posted runs
      // first and a dialog ended before this is never seen.
      if (!shown) {
        shown = true;
        ::ShowWindow(dialog, SW_SHOWNORMAL);
      }
      if (owner && idle_messages)
        ::SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
      // Showing the window and WM_ENTERIDLE both run handlers that may end the dialog; without
      // this second test GetMessage could wait for a message that nobody sends.
      if (ended || !::IsWindow(dialog)) break;
    }
    // The null window takes the messages of all the thread's windows, so others keep painting and
    // running their timers while the dialog is open.
    const BOOL got = ::GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {  // the loops outside end too
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!pre_translate(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  disabled.release();
  // A handler may have destroyed the window already; otherwise this is where a dialog marked as
  // ended really goes.
  if (::IsWindow(dialog)) {
    ::KillTimer(dialog, kPresenterTimer);
    ::DestroyWindow(dialog);
  }
}

// Offers only keyboard and mouse messages to IsDialogMessage, which handles Tab, arrows, Enter and
// Escape. True means the message has been dealt with and the loop must not dispatch it again.
bool dialog_pre_translate(HWND dialog, MSG* msg) {
  if (!dialog) return false;
  const bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                     (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
  return input && ::IsDialogMessage(dialog, msg);
}

}  // namespace mfc

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(template_id)), m_pParentWnd(parent) {}

// A textual name is copied, and the pointer refers to the copy, so the caller's string need not
// outlive the call. Numeric ids and null are kept as they are, since there is no text to copy.
CDialog::CDialog(const char* template_name, CWnd* parent) : m_pParentWnd(parent) {
  if (template_name && !IS_INTRESOURCE(template_name)) {
    template_name_ = template_name;
    m_lpszTemplateName = template_name_.c_str();
  } else {
    m_lpszTemplateName = template_name;
  }
}

// On success the bytes lie in the module's resource and are not the caller's to free. A null name
// is reported in the same way as a template that is not found.
bool CDialog::find_template(const void** bytes, size_t* size) const {
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC resource = m_lpszTemplateName ? FindResource(module, m_lpszTemplateName, RT_DIALOG) : nullptr;
  if (!resource) {
    std::fprintf(stderr, "dialog: no dialog template %s in the module\n",
                 m_lpszTemplateName ? name_of(m_lpszTemplateName).c_str() : "(none)");
    return false;
  }
  *bytes = LockResource(LoadResource(module, resource));
  *size = SizeofResource(module, resource);
  return *bytes != nullptr;
}

HWND CDialog::owner_window() const { return mfc::modal_owner(m_pParentWnd, this); }

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;  // the object has a window already
  const void* bytes = nullptr;
  size_t size = 0;
  if (!find_template(&bytes, &size)) return -1;
  const HWND owner = owner_window();
  // Reset before the window is created, because OnInitDialog may call EndDialog during creation;
  // the loop then finds the flag set and destroys the dialog without showing it. Resetting
  // afterwards would lose that request and its result.
  ended_ = false;
  result_ = 0;
  HWND dialog;
  {
    // The object is offered to the new window only during creation; the scope closes before the
    // loop, in which other windows may be made.
    mfc::CreationScope scope(this);
    dialog = plat_create_dialog_bytes(AfxGetResourceHandle(), bytes, size, owner,
                                      mfc::library_dialog_proc, 0);
  }
  if (!dialog) {
    // A failed creation can leave the object holding the handle of a window already gone.
    // Detaching clears it, as the test at the top would otherwise turn away the next attempt.
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return -1;
  }
  mfc::run_modal_loop(dialog, owner, ended_);
  return result_;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
  return Create(MAKEINTRESOURCE(template_id), parent);
}

// The modeless counterpart of DoModal: it returns as soon as the window exists, disables no owner
// and runs no loop, so the application's own loop delivers the messages.
BOOL CDialog::Create(const char* template_name, CWnd* parent) {
  if (m_hWnd) return FALSE;
  if (template_name && !IS_INTRESOURCE(template_name)) {
    template_name_ = template_name;
    m_lpszTemplateName = template_name_.c_str();
  } else {
    m_lpszTemplateName = template_name;
  }
  m_pParentWnd = parent;
  const void* bytes = nullptr;
  size_t size = 0;
  if (!find_template(&bytes, &size)) return FALSE;
  ended_ = false;
  HWND dialog;
  {
    mfc::CreationScope scope(this);
    dialog = plat_create_dialog_bytes(AfxGetResourceHandle(), bytes, size, owner_window(),
                                      mfc::library_dialog_proc, 0);
  }
  if (!dialog && m_hWnd && !::IsWindow(m_hWnd)) Detach();
  return dialog != nullptr;
}

// Records the result that DoModal returns and raises the flag that the modal loop tests. The loop
// looks at it only after the current handler has returned, so statements after this call still
// run.
void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

// Loading the controls here is also the first exchange, in which DDX_Control ties member objects
// to their controls. An override should call this before it uses those objects.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) { return mfc::dialog_pre_translate(m_hWnd, msg); }

// WM_NEXTDLGCTL, with TRUE marking wParam as a window handle, lets the dialog update its default
// button as the focus moves, which a bare SetFocus would not do.
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;  // the refused field has the focus; the dialog stays
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// The dialog's own map comes first, so the application gets only what the dialog left; other
// codes, such as control notifications, stop here.
BOOL CDialog::OnCmdMsg(UINT id, int code) {
  if (CWnd::OnCmdMsg(id, code)) return TRUE;
  // Commands the dialog does not handle go to the application (its help command).
  if (code != CN_COMMAND) return FALSE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code);
}

// The returned brush paints the control's background and SetBkColor the area behind its letters,
// so both are needed for an even colour. Edit fields and lists keep the default colours, as does
// everything when the application has no dialog brush.
HBRUSH CDialog::OnCtlColor(CDC* dc, CWnd*, UINT type) {
  CWinApp* app = AfxGetApp();
  HBRUSH brush = app ? app->dialog_brush() : nullptr;
  const bool coloured = type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC ||
                        type == CTLCOLOR_BTN || type == CTLCOLOR_MSGBOX;
  if (!brush || !coloured || !dc) return reinterpret_cast<HBRUSH>(Default());
  dc->SetBkColor(app->dialog_background());
  dc->SetTextColor(app->dialog_text_colour());
  return brush;
}

BOOL CDialog::OnEraseBkgnd(CDC* dc) {
  CWinApp* app = AfxGetApp();
  HBRUSH brush = app ? app->dialog_brush() : nullptr;
  if (!brush || !dc) return static_cast<BOOL>(Default());
  CRect client;
  GetClientRect(&client);
  ::FillRect(dc->m_hDC, &client, brush);
  // TRUE says that the background is done, so the default erasing does not paint over it.
  return TRUE;
}
