// The queue dialog: the job list filled from the queue list, the jobs run one after the
// other inside the start message (each waited for while the dialog's messages are
// pumped), the renderers' reports taken from the job's own process only, the log's tail,
// and closing with its question.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/win/dialog.h"
#include "spooler/queue.h"
#include "spooler/spooler.h"

namespace {

// The dialog's top edge on the screen, after centring.
constexpr int kDialogTop = 60;
// How long a job is waited for between two pumps of the dialog's messages.
constexpr uint32_t kJobPollMs = 1000;
// After a job's process has ended without its report taken, the messages are pumped this
// many times, this far apart in real time, for a report it posted just before its end
// (posts from other processes reach the queue through a listening thread).
constexpr int kLateReportPolls = 6;
constexpr int kLateReportPollMs = 20;
// The log view scrolls to its last lines.
constexpr LRESULT kLogLinesShown = 10;
// "Log File: " and the path, at most this long.
constexpr size_t kLogLabelRoom = 255;
constexpr const char* kLogLabel = "Log File: ";
constexpr UINT kKillQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr const char* kKillQuestion = "Are you sure you want to kill the Job Spooler?";
constexpr const char* kKillCaption = "Kill Orvanta Job Spooler";
constexpr const char* kLogOption = "-L";
constexpr const char* kExitVariable = "SPOOLER_EXIT";

}  // namespace

BEGIN_MESSAGE_MAP(CSpoolerDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_CLOSE()
  ON_MESSAGE(WM_SPOOLER_RUN_QUEUE, OnRunQueue)
  ON_MESSAGE(WM_SPOOLER_JOB_STATUS, OnJobStatus)
END_MESSAGE_MAP()

CSpoolerDlg::CSpoolerDlg(CWnd* parent) : CDialog(IDD_SPOOLER_DIALOG, parent) {
  m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_SPOOLER_ICON) : nullptr;
}

CSpoolerDlg::~CSpoolerDlg() = default;

void CSpoolerDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

BOOL CSpoolerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  CRect place;
  GetWindowRect(&place);
  MoveWindow(place.left, kDialogTop, place.Width(), place.Height());
  if (CMenu* menu = GetSystemMenu(FALSE)) {
    menu->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
    menu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
  }
  if (!m_JobList.SubclassDlgItem(IDC_SPOOLER_JOBLIST, this)) return TRUE;
  int columns[4] = {};
  for (int i = 0; i < 4; ++i) {
    CRect heading;
    if (HWND label = ::GetDlgItem(m_hWnd, IDC_SPOOLER_COMMAND_HEADING + i)) {
      ::GetWindowRect(label, &heading);
      ScreenToClient(&heading);
    }
    columns[i] = heading.left;
  }
  m_JobList.SetColumns(columns[0], columns[1], columns[2], columns[3]);
  std::string label = kLogLabel + spooler_app()->m_strLogFile;
  if (label.size() > kLogLabelRoom) label.resize(kLogLabelRoom);
  SetDlgItemText(IDC_SPOOLER_LOG_LABEL, label.c_str());
  LoadBatchFile();
  m_JobList.SetFocus();
  PostMessage(WM_SPOOLER_RUN_QUEUE);
  return FALSE;
}

void CSpoolerDlg::LoadBatchFile() {
  const std::string& path = spooler_app()->m_strQueueFile;
  FILE* list = spooler::open_queue_list(path);
  if (!list) {
    MessageBox(spooler::could_not_open_message(path).c_str(), AfxGetApp()->m_pszAppName, MB_OK);
    return;
  }
  for (const spooler::QueueEntry& entry : spooler::read_queue_list(list)) {
    auto* job = new CJobSpoolerJob(JOB_WAITING, entry.program.c_str(), entry.argument.c_str());
    job->m_bRefused = entry.refused;
    if (m_JobList.AddJob(job) < 0) delete job;
  }
  std::fclose(list);
}

LRESULT CSpoolerDlg::OnRunQueue(WPARAM, LPARAM) {
  // A dialog shows when its loop first idles; the queue runs before that.
  if (!IsWindowVisible()) ShowWindow(SW_SHOW);
  UpdateWindow();
  while (RunNextJob()) {
  }
  return 0;
}

int CSpoolerDlg::RunNextJob() {
  ++m_nCurrentJob;
  if (m_nCurrentJob >= m_JobList.GetCount()) {
    // With SPOOLER_EXIT, or without a display (nobody could close the window), the
    // program ends with the queue; the dialog is ended so that its windows go properly.
    if (plat_getenv(kExitVariable) || !plat_dialog_presenter()) EndDialog(IDOK);
    return 0;
  }
  const int index = m_nCurrentJob;
  CJobSpoolerJob* job = m_JobList.GetJob(index);
  if (!job) return 1;
  const std::string& log = spooler_app()->m_strLogFile;
  spooler::append_log_job(log, job->m_strArgument, job->m_strModel, job->m_strImage,
                          job->m_strProgram);
  PROCESS_INFORMATION process;
  if (job->m_bRefused ||
      !CreateProcess({job->m_strProgram, job->m_strArgument, kLogOption + log}, 0, &process)) {
    m_JobList.SetJobStatus(index, JOB_ERROR);
    return 1;
  }
  CloseHandle(process.hThread);
  job->m_dwProcessId = process.dwProcessId;
  m_JobList.SetJobStatus(index, JOB_RUNNING);
  bool ended = false;
  while (!ended && job->m_nStatus == JOB_RUNNING) {
    PumpMessages();
    ended = WaitForSingleObject(process.hProcess, kJobPollMs) == WAIT_OBJECT_0;
  }
  // A report posted just before the process ended may still be on its way into the
  // dialog's queue: taken now, it ends its own job, where the next job's wait would drop it.
  for (int poll = 0; ended && job->m_nStatus == JOB_RUNNING && poll < kLateReportPolls; ++poll) {
    if (poll > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kLateReportPollMs));
    PumpMessages();
  }
  if (ended && job->m_nStatus == JOB_RUNNING) m_JobList.SetJobStatus(index, JOB_ERROR);
  CloseHandle(process.hProcess);
  return 1;
}

void CSpoolerDlg::PumpMessages() { AfxPumpWindowMessages(this); }

LRESULT CSpoolerDlg::OnJobStatus(WPARAM status, LPARAM process_id) {
  if (m_nCurrentJob < 0 || m_nCurrentJob >= m_JobList.GetCount()) return 0;
  CJobSpoolerJob* job = m_JobList.GetJob(m_nCurrentJob);
  // Only the running job's own process reports its end: the kernel names the sender, so
  // another program cannot end the job by naming its process id.
  if (!job || job->m_dwProcessId == 0 || process_id != LPARAM(job->m_dwProcessId) ||
      plat_message_sender_pid() != int(job->m_dwProcessId)) {
    return 0;
  }
  // A report ends the job: Completed or Killed as reported, anything else an error. (Taken
  // as a status of its own, Waiting or Running would show a job that has run as not yet
  // started or still going, and Waiting would start the next job beside it.)
  const bool known_end = status == WPARAM(JOB_COMPLETED) || status == WPARAM(JOB_KILLED);
  m_JobList.SetJobStatus(m_nCurrentJob, known_end ? int(status) : JOB_ERROR);
  spooler::append_log_rule(spooler_app()->m_strLogFile);
  ShowLogTail();
  return 1;
}

void CSpoolerDlg::ShowLogTail() {
  std::string text;
  if (!spooler::log_tail(spooler_app()->m_strLogFile, &text)) return;
  SetDlgItemText(IDC_SPOOLER_LOG, text.c_str());
  const LRESULT lines = SendDlgItemMessage(IDC_SPOOLER_LOG, EM_GETLINECOUNT);
  if (lines > kLogLinesShown)
    SendDlgItemMessage(IDC_SPOOLER_LOG, EM_LINESCROLL, 0, lines - kLogLinesShown);
  if (HWND view = ::GetDlgItem(m_hWnd, IDC_SPOOLER_LOG)) ::UpdateWindow(view);
}

void CSpoolerDlg::OnClose() {
  if (m_nCurrentJob < m_JobList.GetCount() &&
      MessageBox(kKillQuestion, kKillCaption, kKillQuestionStyle) != IDYES) {
    return;
  }
  // No further job starts and no further report is taken.
  m_nCurrentJob = m_JobList.GetCount();
  CDialog::OnClose();
}

void CSpoolerDlg::OnCancel() {
  CDialog::OnCancel();
  ShowWindow(SW_HIDE);
}

void CSpoolerDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  ::SendMessage(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
  const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CSpoolerDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }
