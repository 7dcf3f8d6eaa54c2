// The job spooler: the application, its queue dialog (template 102), the owner-drawn job
// list and the job records. The queue runs inside the dialog's start message; each job's
// renderer reports its end with WM_USER+2 to the window titled "Orvanta Job Spooler".
#pragma once

#include <cstdint>
#include <string>

#include "platform/mfc/mfc.h"
#include "platform/process.h"

// Resources of spooler.rc.
constexpr UINT IDD_SPOOLER_DIALOG = 102;
constexpr UINT IDR_SPOOLER_ICON = 128;
constexpr int IDC_SPOOLER_JOBLIST = 1000;
constexpr int IDC_SPOOLER_RESTORE = 1001;
constexpr int IDC_SPOOLER_COMMAND_HEADING = 1002;  // .. 1005: the four column headings
constexpr int IDC_SPOOLER_RENDER_TYPE_HEADING = 1005;
constexpr int IDC_SPOOLER_LOG_LABEL = 1006;
constexpr int IDC_SPOOLER_LOG = 1014;

// The dialog's own messages: the start of the queue, and the renderers' reports.
constexpr UINT WM_SPOOLER_RUN_QUEUE = WM_USER + 1;
constexpr UINT WM_SPOOLER_JOB_STATUS = WM_USER + 2;

extern const char* const spooler_window_title;  // "Orvanta Job Spooler"

// Job statuses.
constexpr int JOB_WAITING = 0;
constexpr int JOB_RUNNING = 1;
constexpr int JOB_COMPLETED = 2;
constexpr int JOB_KILLED = 3;
constexpr int JOB_ERROR = 4;
const char* job_status_word(int status);
COLORREF job_status_colour(int status);

// One job of the queue list. Model and image come from the job's response file and are
// absent when it cannot be read.
class CJobSpoolerJob : public CObject {
  DECLARE_DYNAMIC(CJobSpoolerJob)
 public:
  CJobSpoolerJob(int status, const char* program, const char* argument);
  ~CJobSpoolerJob() override;

  int m_nStatus = JOB_WAITING;
  bool m_bHasProgram = false, m_bHasArgument = false, m_bHasModel = false, m_bHasImage = false;
  std::string m_strProgram, m_strArgument, m_strModel, m_strImage;
  uint32_t m_dwProcessId = 0;
  // The queue list's line cannot run as written (a word too long, a program without its
  // argument): the job turns ERROR when its turn comes, without being started.
  bool m_bRefused = false;
};

// Control 1000: one row per job, owning the job records.
class CJobListBox : public CListBox {
  DECLARE_DYNAMIC(CJobListBox)
 public:
  static constexpr int kItemHeight = 13;
  ~CJobListBox() override;

  void DrawItem(DRAWITEMSTRUCT* item) override;
  void MeasureItem(MEASUREITEMSTRUCT* item) override;
  void DeleteItem(DELETEITEMSTRUCT* item) override;

  virtual int AddJob(CJobSpoolerJob* job);
  virtual CJobSpoolerJob* GetJob(int index) const;
  virtual void SetColumns(int command, int model, int image, int render_type);
  virtual void SetJobStatus(int index, int status);
  // The path within `width` pixels, leading directories given up for "..."; valid until
  // the next call.
  virtual const char* ShortenPath(CDC* dc, const char* path, int width);
  virtual const char* RenderTypeText(CDC* dc, const char* program, int width);

  int column(int i) const { return m_nColumns[i]; }

 protected:
  void OnSize(UINT type, int cx, int cy);

 private:
  int m_nColumns[4] = {74, 222, 370, 518};
  std::string m_strShortened;

  DECLARE_MESSAGE_MAP()
};

class CSpoolerDlg : public CDialog {
 public:
  explicit CSpoolerDlg(CWnd* parent = nullptr);
  ~CSpoolerDlg() override;

  BOOL OnInitDialog() override;
  // Reads the queue list into the job list.
  void LoadBatchFile();
  // Runs the next job to its end: 0 when the queue is done.
  int RunNextJob();
  void PumpMessages();
  void ShowLogTail();

  CJobListBox m_JobList;
  int m_nCurrentJob = -1;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Escape (and a confirmed Close) end the dialog: the window goes away at once, and
  // the jobs left still run.
  void OnCancel() override;
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnClose();
  LRESULT OnRunQueue(WPARAM, LPARAM);
  LRESULT OnJobStatus(WPARAM status, LPARAM process_id);

  HICON m_hIcon = nullptr;

  DECLARE_MESSAGE_MAP()
};

class CSpoolerApp : public CWinApp {
 public:
  CSpoolerApp();
  ~CSpoolerApp() override;
  BOOL InitInstance() override;

  std::string m_strQueueFile;  // the queue list, argv[1] whole
  std::string m_strLogFile;    // beside it, absolute

 protected:
  DECLARE_MESSAGE_MAP()
};

// The application object of the running program (the one CWinApp, as a CSpoolerApp).
CSpoolerApp* spooler_app();
