// The progress dialog as a window of template 102 on the class library, shown when a
// display can be presented: the percent bar, the controls the progress reports fill, the
// Kill button and its question, the caption and icon while minimised, and the end that
// waits for the user's Close. The render runs inside the dialog's start message and
// serves the window's messages from each progress report. Only the window's own thread
// touches the window; other threads (the kill watcher, a worker's message) change the
// job alone, and the window catches up at the next report.

#include <algorithm>
#include <string>

#include "platform/win/present/present.h"
#include "scanshade/dialog.h"

namespace {

// The dialog's top edge on the screen, after centring.
constexpr int kDialogTop = 190;
// The log shows its last lines: scrolled by its line count less this many.
constexpr LRESULT kLogLinesShown = 7;
// Yes and No, a question icon, No the default.
constexpr UINT kKillQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr COLORREF kBarColour = RGB(0, 0, 255);
constexpr const char* kBarClass = "CStatBar";
// The name's room of the dialog's product name (string 59144).
constexpr int kProductNameRoom = 64;

// Registers a window class of the library's windows unless it exists: no icon, no
// background brush. A failed registration throws CResourceException.
void RegisterGenericClass(const char* name, UINT class_style, HCURSOR cursor) {
  WNDCLASS wc;
  wc.style = class_style;
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  if (!AfxRegisterClass(&wc)) AfxThrowResourceException();
}

// The part of a job name after its last path separator.
std::string file_part(const std::string& name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

}  // namespace

// ---- CStatBar ---------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CStatBar, CWnd)

BEGIN_MESSAGE_MAP(CStatBar, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CStatBar::Create(const RECT& rect, CWnd* parent, UINT id) {
  RegisterGenericClass(kBarClass, CS_PARENTDC, ::LoadCursor(nullptr, IDC_ARROW));
  return CWnd::Create(kBarClass, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CStatBar::SetPercentComplete(double fraction) {
  if (m_hWnd) Invalidate(fraction < fraction_);
  fraction_ = fraction;
  if (m_hWnd) UpdateWindow();
}

BOOL CStatBar::OnEraseBkgnd(CDC* dc) {
  CRect area;
  if (!::GetUpdateRect(m_hWnd, &area, FALSE)) GetClientRect(&area);
  ::FillRect(dc->m_hDC, &area, ::GetSysColorBrush(COLOR_BTNFACE));
  return TRUE;
}

void CStatBar::OnPaint() {
  CPaintDC dc(this);
  CRect done;
  GetClientRect(&done);
  const double fraction = std::clamp(fraction_, 0.0, 1.0);
  done.right = done.left + static_cast<int>(fraction * done.Width());
  if (done.right > done.left) dc.FillSolidRect(&done, kBarColour);
}

// ---- CRay_guiDlg: the window ------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CRay_guiDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_COMMAND(IDC_RAY_GUI_KILL, OnClose)
  ON_MESSAGE(WM_RAY_GUI_START, OnStart)
END_MESSAGE_MAP()

BOOL CRay_guiDlg::OnInitDialog() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    window_thread_ = std::this_thread::get_id();
  }
  CDialog::OnInitDialog();
  icon_ = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_RAY_GUI_ICON));
  CenterWindow();
  CRect place;
  GetWindowRect(&place);
  MoveWindow(place.left, kDialogTop, place.Width(), place.Height());
  std::string caption;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    caption_ = "Orvanta " + product_name_;
    caption = caption_;
  }
  SetWindowText(caption.c_str());
  if (CMenu* menu = GetSystemMenu(FALSE)) {
    menu->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
    menu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
  }
  // The bar fills the frame's client area less one pixel on each side.
  if (HWND frame = ::GetDlgItem(m_hWnd, IDC_RAY_GUI_BAR_FRAME)) {
    CRect bar;
    ::GetClientRect(frame, &bar);
    ::MapWindowPoints(frame, m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
    bar.DeflateRect(1, 1);
    try {
      bar_.Create(bar, this, IDC_RAY_GUI_BAR);
    } catch (CException* e) {
      // The job runs without its bar rather than not at all.
      e->Delete();
      std::fprintf(stderr, "progress dialog: the percent bar cannot be made\n");
    }
  }
  PostMessage(WM_RAY_GUI_START);
  return TRUE;
}

CRay_guiDlg::Shown CRay_guiDlg::shown() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return {total_count_, done_count_, elapsed_, estimated_total_, estimated_left_, percent_};
}

void CRay_guiDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // The fields are read-only: the exchange only loads them.
  Shown s = shown();
  CString elapsed(s.elapsed), estimated_total(s.estimated_total),
      estimated_left(s.estimated_left), percent(s.percent);
  DDX_Text(dx, IDC_RAY_GUI_TOTAL, s.total);
  DDX_Text(dx, IDC_RAY_GUI_DONE, s.done);
  DDX_Text(dx, IDC_RAY_GUI_ELAPSED, elapsed);
  DDX_Text(dx, IDC_RAY_GUI_ESTIMATED_TOTAL, estimated_total);
  DDX_Text(dx, IDC_RAY_GUI_TIME_LEFT, estimated_left);
  DDX_Text(dx, IDC_RAY_GUI_PERCENT, percent);
}

LRESULT CRay_guiDlg::OnStart(WPARAM, LPARAM) {
  // One render per dialog, whatever posts the start again.
  if (!started() && render_main_) OnStart(render_main_, words_);
  return 0;
}

void CRay_guiDlg::EndInWindow() {
  bool waits;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    waits = spooler_log_.empty() && !auto_close_;
  }
  // Without a display left (the user closed it) nobody could press Close.
  if (!waits || !plat_dialog_presenter()) {
    CloseInWindow();
    return;
  }
  SetDlgItemText(IDC_RAY_GUI_KILL, "Close");
  ShowStage();
  ShowTitle();
  ShowLog();
  NotifyJobSpooler();
}

void CRay_guiDlg::CloseInWindow() {
  bool ended;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ended = ended_;
  }
  if (ended) {
    NotifyJobSpooler();
    bar_.DestroyWindow();
    EndDialog(IDCANCEL);
    return;
  }
  const PlatKillQuestion question = KillQuestion();
  if (MessageBox(question.text.c_str(), question.caption.c_str(), kKillQuestionStyle) == IDYES)
    Kill();
}

void CRay_guiDlg::HideForReport() {
  ShowWindow(SW_HIDE);
  // The display shows the window gone while the process waits.
  if (PlatPresenterPump pump = plat_dialog_presenter()) pump();
}

void CRay_guiDlg::ShowStage() {
  std::string stage, done_label, total_label;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    stage = stage_;
    done_label = done_label_;
    total_label = total_label_;
  }
  SetDlgItemText(IDC_RAY_GUI_STAGE, stage.c_str());
  SetDlgItemText(IDC_RAY_GUI_DONE_LABEL, done_label.c_str());
  SetDlgItemText(IDC_RAY_GUI_TOTAL_LABEL, total_label.c_str());
}

void CRay_guiDlg::ShowTitle() {
  if (!m_hWnd) return;
  const bool iconic = IsIconic();
  CString stage;
  if (iconic) GetDlgItemText(IDC_RAY_GUI_STAGE, stage);
  std::string title;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!iconic) {
      title = "Orvanta " + product_name_ + " - " + job_name_;
    } else {
      title = product_name_ + " " + file_part(job_name_) + " " + stage.str();
      if (!completed_) {
        // Nothing done of nothing counts as 0 %.
        const long long percent =
            total_count_ != 0 ? (long long)done_count_ * 100 / total_count_ : 0;
        title += " " + std::to_string(percent) + "%";
      }
    }
    caption_ = title;
  }
  SetWindowText(title.c_str());
  UpdateWindow();
}

void CRay_guiDlg::ShowLog() {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (log_shown_ == log_.size()) return;
    text = log_;
    log_shown_ = log_.size();
  }
  SetDlgItemText(IDC_RAY_GUI_LOG, text.c_str());
  const LRESULT lines = SendDlgItemMessage(IDC_RAY_GUI_LOG, EM_GETLINECOUNT);
  if (lines >= kLogLinesShown)
    SendDlgItemMessage(IDC_RAY_GUI_LOG, EM_LINESCROLL, 0, lines - kLogLinesShown);
  if (HWND log = ::GetDlgItem(m_hWnd, IDC_RAY_GUI_LOG)) ::UpdateWindow(log);
}

void CRay_guiDlg::ShowProgress() {
  UpdateData(FALSE);
  double fraction;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    fraction = fraction_;
  }
  bar_.SetPercentComplete(fraction);
  if (IsIconic()) ShowTitle();
  // Lines other threads gave the log since the last report.
  ShowLog();
  UpdateWindow();
  // The Kill button, and whatever else the user did since the last report.
  AfxPumpWindowMessages(this);
}

void CRay_guiDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, icon_);
}

HCURSOR CRay_guiDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(icon_); }

void CRay_guiDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (type == SIZE_MINIMIZED || type == SIZE_RESTORED) ShowTitle();
}

// ---- CRay_guiApp: the window's application ----------------------------------------------------

CRay_guiApp::CRay_guiApp() = default;

int CRay_guiApp::RunJob(RenderMain render_main, int argc, char** argv, const char* product_name) {
  render_main_ = render_main;
  if (product_name) product_name_ = product_name;
  if (!plat_present_open()) return RunOnConsole(argc, argv);
  plat_dialog_set_presenter(plat_present_pump);
  const int status = AfxWinMain(argc, argv);
  plat_dialog_set_presenter(nullptr);
  plat_present_close();
  return status;
}

BOOL CRay_guiApp::InitInstance() {
  Enable3dControls();
  LoadStdProfileSettings(4);
  std::vector<std::string> words;
  for (int i = 0; i < m_argc && m_argv && m_argv[i]; ++i) words.push_back(m_argv[i]);

  bool made = true;
  {
    CRay_guiDlg dialog(nullptr);
    char name[kProductNameRoom];
    dialog.SetProductName(::LoadString(AfxGetResourceHandle(), IDS_RAY_GUI_PRODUCT, name, sizeof name) > 0
                              ? std::string(name)
                              : product_name_);
    dialog.SetJob(render_main_, words);
    m_pMainWnd = &dialog;
    {
      // A signal kills as the Kill button's Yes does; it never touches the window.
      PlatKillWatch watch([&dialog] { dialog.Kill(); }, [&dialog] { return dialog.KillQuestion(); });
      made = dialog.DoModal() != -1 || dialog.started();
    }
    m_pMainWnd = nullptr;
    exit_status_ = dialog.exit_status();
  }
  // A dialog that could not be made (its template missing or bad) leaves the job to the
  // console display.
  if (!made) exit_status_ = RunOnConsole(m_argc, m_argv);
  return FALSE;
}

int CRay_guiApp::ExitInstance() { return exit_status_; }
