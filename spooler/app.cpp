// The spooler's start-up: the log created beside the queue list, a list of one job
// started directly (no window, no report), otherwise the queue dialog run modally, on a
// display when one can be presented.
#include "platform/paths.h"
#include "platform/win/present/present.h"
#include "spooler/queue.h"
#include "spooler/spooler.h"

namespace {

// Shows the window system on a display for the scope, when there is one.
class Presenter {
 public:
  Presenter() : open_(plat_present_open()) {
    if (open_) plat_dialog_set_presenter(plat_present_pump);
  }
  ~Presenter() {
    if (!open_) return;
    plat_dialog_set_presenter(nullptr);
    plat_present_close();
  }
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

 private:
  bool open_;
};

// A job that cannot be started is said in a message box: without the queue dialog no
// status would show it.
void start_single_job(const spooler::Word& program, const spooler::Word& argument) {
  PROCESS_INFORMATION process;
  if (!program.usable() || !argument.usable() ||
      !CreateProcess({program.text, argument.text}, 0, &process)) {
    Presenter presenter;
    ::MessageBox(nullptr, spooler::could_not_start_message(program.text).c_str(), nullptr, MB_OK);
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSpoolerApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

// The application's name: the caption of its own messages.
CSpoolerApp::CSpoolerApp() : CWinApp("JobSpooler") {}
CSpoolerApp::~CSpoolerApp() = default;

CSpoolerApp* spooler_app() { return static_cast<CSpoolerApp*>(AfxGetApp()); }

BOOL CSpoolerApp::InitInstance() {
  Enable3dControls();
  LoadStdProfileSettings(4);
  m_strQueueFile = m_argc > 1 && m_argv[1] ? m_argv[1] : "";
  m_strLogFile = spooler::log_path_for(m_strQueueFile);

  // The log is made only for a list that opens: a mistyped list path touches nothing.
  FILE* list = spooler::open_queue_list(m_strQueueFile);
  if (!list) {
    Presenter presenter;
    ::MessageBox(nullptr, spooler::could_not_open_message(m_strQueueFile).c_str(), nullptr, MB_OK);
    return FALSE;
  }
  if (spooler::create_log(m_strLogFile) == spooler::LogStart::not_ours) {
    std::fclose(list);
    Presenter presenter;
    ::MessageBox(nullptr, spooler::log_not_ours_message(m_strLogFile).c_str(), nullptr, MB_OK);
    return FALSE;
  }
  spooler::Word program, argument, more;
  const bool pair = spooler::read_word(list, &program) && spooler::read_word(list, &argument);
  const bool several = pair && spooler::read_word(list, &more);
  std::fclose(list);
  if (!pair) return FALSE;  // no job at all
  if (!several) {
    start_single_job(program, argument);
    return FALSE;
  }
  Presenter presenter;
  CSpoolerDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
