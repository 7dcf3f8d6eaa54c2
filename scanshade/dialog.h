// The progress dialog of a render: it runs the render driver, shows the stages, progress
// and messages the renderer reports through the RGUI_ functions, ends the job on a kill
// (the Kill button, SIGINT or SIGTERM), and reports the job's end to the job spooler. It
// shows itself as a window (template 102) when a display can be presented, else on
// standard error (the console display).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kill.h"
#include "platform/mfc/mfc.h"
#include "platform/winmsg.h"

// The job spooler's status report: posted to the window titled job_spooler_title with the
// status in wParam and the renderer's process id in lParam.
constexpr unsigned WM_JOB_STATUS = WM_USER + 2;
extern const char* const job_spooler_title;  // "Orvanta Job Spooler"

// Job status codes, shared with the job spooler.
enum : int { JOB_WAITING = 0, JOB_RUNNING = 1, JOB_COMPLETED = 2, JOB_KILLED = 3, JOB_ERROR = 4 };
// "Waiting", "Running", "Completed", "Killed", "ERROR"; "ERROR" for any other code.
const char* job_status_name(int code);

// The dialog's resources (each renderer's .rc file) and controls.
constexpr UINT IDD_RAY_GUI_DIALOG = 102;
constexpr UINT IDR_RAY_GUI_ICON = 128;
constexpr UINT IDS_RAY_GUI_PRODUCT = 59144;  // the product name: "Scan Shade", "Lumenfold"
enum : int {
  IDC_RAY_GUI_TOTAL = 1000,           // total count
  IDC_RAY_GUI_DONE = 1001,            // done count
  IDC_RAY_GUI_ESTIMATED_TOTAL = 1002,
  IDC_RAY_GUI_ELAPSED = 1003,
  IDC_RAY_GUI_KILL = 1004,            // "Kill", after the end "Close"
  IDC_RAY_GUI_PERCENT = 1006,
  IDC_RAY_GUI_STAGE = 1008,
  IDC_RAY_GUI_TIME_LEFT = 1009,
  IDC_RAY_GUI_DONE_LABEL = 1010,
  IDC_RAY_GUI_TOTAL_LABEL = 1011,
  IDC_RAY_GUI_BAR_FRAME = 1012,       // black frame round the percent bar
  IDC_RAY_GUI_BAR = 1013,             // the percent bar (CStatBar)
  IDC_RAY_GUI_LOG = 1014,             // the message log
};
// Posted by the dialog to itself at its set-up: the render runs in its handler.
constexpr UINT WM_RAY_GUI_START = WM_USER + 1;

// The render driver: the argument count, the vector (its first element is not read, the
// vector ends with a null element) and an environment that is not used. 0 on success.
typedef int (*RenderMain)(int argc, char** argv, char** envp);

// The percent bar: window class "CStatBar", the done part of its client area pure blue
// from the left, the rest the button face. Without a window it only keeps the fraction.
class CStatBar : public CWnd {
  DECLARE_DYNAMIC(CStatBar)
 public:
  using CWnd::Create;
  // Registers the class "CStatBar" unless it exists (a failed registration throws
  // CResourceException) and makes the bar as a visible child.
  BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  // The fraction done (0 to 1): repainted at once, the background erased only when the
  // bar shrinks.
  void SetPercentComplete(double fraction);
  double fraction() const { return fraction_; }

 protected:
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();

 private:
  double fraction_ = 0.0;
  DECLARE_MESSAGE_MAP()
};

class CRay_guiDlg : public CDialog {
 public:
  // Console output goes to `console` (standard error in the program; null prints
  // nothing, as in the window).
  explicit CRay_guiDlg(FILE* console);
  // The program's product name of captions and questions ("Scan Shade" unless set).
  void SetProductName(const std::string& name);
  CRay_guiDlg(const CRay_guiDlg&) = delete;
  CRay_guiDlg& operator=(const CRay_guiDlg&) = delete;
  // What the window's start runs: the driver and the words of the command line.
  void SetJob(RenderMain render_main, std::vector<std::string> words);

  // Runs the render with the words of the command line (the program's name first): a
  // last word "-L<path>" is taken off and names the spooler log; a word beginning with
  // "-i" sets auto-close. Then the end of the job: on the console OnClose; in the window
  // the end the dialog shows (see docs/dialog.md). Returns the process's exit status: 0
  // when the render driver returned 0, else 1.
  int OnStart(RenderMain render_main, const std::vector<std::string>& words);
  // The end of the job: reports it to the spooler (once on the console). In the window
  // (WM_CLOSE and the Kill button) it closes the dialog once the job has ended, and asks
  // whether to kill it while it runs.
  void OnClose();
  // A kill confirmed while the render runs: report Killed, and end the process with
  // status 1. Does nothing once the job has ended. Any thread may call it.
  void Kill();
  // What a kill asks first (the Kill button's question): empty once the job has ended.
  PlatKillQuestion KillQuestion() const;
  // The process is ending inside the render (exit, fatal error): report the job as
  // killed when it was, else as an error, unless it was already reported.
  void ReportAbnormalEnd();

  // Progress report; 1 while the render may go on, 0 once it was killed. In the window
  // it also takes and dispatches the waiting messages of the dialog (the Kill button).
  int UpdateProgress(int total, int done, int estimated_total, int elapsed);
  // Appends one line to the message log (dropped when the log would pass 31,999
  // characters) and shows it on the console or in the log control.
  void DisplayMessage(const char* line);
  void SetStage(const char* stage, const char* done_label, const char* total_label);
  void SetJobName(const char* name);
  void SetAutoClose(int on);
  void SetTitle();
  // "%d:%02d:%02d" from one whole hour on, else "%d:%02d"; negative counts as 0.
  static std::string FormatTimeString(int seconds);
  // Reports the job's status to the job spooler when its window exists: first appends
  // the log to the spooler log file when one was named, then posts. The console reports
  // a job once; the window once more at the user's Close after the end.
  void NotifyJobSpooler();
  // Appends the message log and "%s  %s  Elapsed Time: %s\r\n" to the spooler log file.
  void AppendLog(int code);

  // What the controls show.
  std::string log_text() const;
  std::string caption() const;
  std::string stage() const;
  std::string percent() const;
  std::string elapsed_time() const;
  std::string estimated_total_time() const;
  std::string estimated_time_left() const;
  std::string spooler_log_path() const;
  bool auto_close() const;
  int status_code() const;  // the code the spooler gets (2, 3 or 4); 1 while running
  bool started() const;     // OnStart has run the driver (or is running it)
  int exit_status() const;  // what OnStart gave: 0 when the driver returned 0, else 1

 protected:
  // The window's set-up: centred with its top edge at y = 190, "Orvanta <product>" as
  // caption, Size and Maximize off the system menu, the percent bar made, and the start
  // posted.
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // WM_RAY_GUI_START: the render, with the program's argument vector.
  LRESULT OnStart(WPARAM, LPARAM);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnSize(UINT type, int cx, int cy);

 private:
  // What the window shows of the job, read under the lock.
  struct Shown {
    int total = 0, done = 0;
    std::string elapsed, estimated_total, estimated_left, percent;
  };
  Shown shown() const;
  void SetTitleLocked();
  // The report; `from_window`: the window's own thread, which may report again and hides
  // the window while the spooler takes the report.
  void NotifyLocked(bool from_window);
  void EndJobLocked(int result);
  void PrintLocked(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // True on the thread that runs the window (never on the console, nor on the kill
  // watcher's thread, which must not touch windows).
  bool in_window() const;
  // Brings the window up to date with the job (its own thread only).
  void ShowStage();
  void ShowTitle();
  void ShowLog();
  void ShowProgress();
  // The end of the job as the window shows it: "Close" and a wait for the user, or the
  // dialog closed at once (auto-close, a spooler log, or no display left to wait on).
  void EndInWindow();
  // OnClose in the window: the dialog ends once the job has, else the Kill question.
  void CloseInWindow();
  void HideForReport();

  mutable std::recursive_mutex mutex_;
  FILE* console_;
  RenderMain render_main_ = nullptr;
  std::vector<std::string> words_;
  int done_count_ = 0;
  int total_count_ = 0;
  std::string elapsed_ = "0:00";
  std::string estimated_total_ = "0:00";
  std::string estimated_left_ = "0:00";
  std::string percent_ = "0%";
  bool killed_ = false;
  bool completed_ = false;
  bool ended_ = false;
  bool reported_ = false;
  bool auto_close_ = false;
  bool started_ = false;
  int exit_status_ = 1;
  std::string job_name_;
  std::string product_name_ = "Scan Shade";
  std::string spooler_log_;
  std::string stage_;
  std::string done_label_ = "Lines Processed:";
  std::string total_label_ = "Total # Lines:";
  std::string caption_ = "Orvanta Scanshade Renderer";
  std::string log_;
  size_t log_shown_ = 0;  // how much of the log the log control holds
  int last_shown_elapsed_ = -1;
  double fraction_ = 0.0;
  std::thread::id window_thread_;  // the window's thread; none on the console
  HICON icon_ = nullptr;
  CStatBar bar_;

  DECLARE_MESSAGE_MAP()
};

// The application: one per process; its main window is the dialog while a render runs.
class CRay_guiApp : public CWinApp {
 public:
  CRay_guiApp();
  // Runs the render driver over the command line in the progress dialog: in its window
  // when a display can be presented, else on the console. Returns the process's exit
  // status.
  int RunJob(RenderMain render_main, int argc, char** argv,
             const char* product_name = "Scan Shade");
  // The console display of RunJob.
  int RunOnConsole(int argc, char** argv);

  // The window: the dialog as the main window, run modally; FALSE ends the program, with
  // the job's exit status from ExitInstance.
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  RenderMain render_main_ = nullptr;
  std::string product_name_ = "Scan Shade";
  int exit_status_ = 1;
};
extern CRay_guiApp theApp;

// Entry point of the program: runs the render driver inside the progress dialog and
// returns the exit status for main to return. SIGINT and SIGTERM act as the Kill button
// while it runs. The product name shows in the captions and the kill question (the
// window takes string 59144 of the program's resources when it has one).
int rgui_run(int argc, char** argv, RenderMain render_main,
             const char* product_name = "Scan Shade");

// ---- The renderer's interface to the dialog (no-ops, or 1, without a dialog) ----------

int RGUI_UpdateProgress(int total, int done, int estimated_total_seconds, int elapsed_seconds);
// Formats a message (at most 1023 characters) and appends it line by line to the log.
int RGUI_DisplayMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The message printer's output hook: the text is appended as it stands (it is never used
// as a format).
int RGUI_DisplayText(const char* text);
void RGUI_SetStage(const char* stage, const char* done_label, const char* total_label);
void RGUI_SetJobName(const char* name);
void RGUI_SetAutoClose(int on);

// ---- Defined by each program --------------------------------------------------------------

// A kill was confirmed: the process ends right after this returns; the program closes
// what it must (the rows written so far, a completion marker).
void renderer_prepare_for_exit();
