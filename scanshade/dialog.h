// The progress dialog of a render: it runs the render driver, shows the stages, progress
// and messages the renderer reports through the RGUI_ functions, ends the job on a kill
// (SIGINT or SIGTERM, the Kill button of a console), and reports the job's end to the job
// spooler. Its display side is standard error for now; a window comes later.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kill.h"
#include "platform/winmsg.h"

// The job spooler's status report: posted to the window titled job_spooler_title with the
// status in wParam and the renderer's process id in lParam.
constexpr unsigned WM_JOB_STATUS = WM_USER + 2;
extern const char* const job_spooler_title;  // "Orvanta Job Spooler"

// Job status codes, shared with the job spooler.
enum : int { JOB_WAITING = 0, JOB_RUNNING = 1, JOB_COMPLETED = 2, JOB_KILLED = 3, JOB_ERROR = 4 };
// "Waiting", "Running", "Completed", "Killed", "ERROR"; "ERROR" for any other code.
const char* job_status_name(int code);

// The render driver: the argument count, the vector (its first element is not read, the
// vector ends with a null element) and an environment that is not used. 0 on success.
typedef int (*RenderMain)(int argc, char** argv, char** envp);

// The percent bar.
class CStatBar {
 public:
  void SetPercentComplete(double fraction) { fraction_ = fraction; }
  double fraction() const { return fraction_; }

 private:
  double fraction_ = 0.0;
};

class CRay_guiDlg {
 public:
  // Console output goes to `console` (standard error in the program).
  explicit CRay_guiDlg(FILE* console);
  // The program's product name of captions and questions ("Scan Shade" unless set).
  void SetProductName(const std::string& name);
  CRay_guiDlg(const CRay_guiDlg&) = delete;
  CRay_guiDlg& operator=(const CRay_guiDlg&) = delete;

  void OnInitDialog();
  // Runs the render with the words of the command line (the program's name first): a
  // last word "-L<path>" is taken off and names the spooler log; a word beginning with
  // "-i" sets auto-close. Then the end of the job (OnClose). Returns the process's exit
  // status: 0 when the render driver returned 0, else 1.
  int OnStart(RenderMain render_main, const std::vector<std::string>& words);
  // The end of the job: reports it to the spooler (once).
  void OnClose();
  // A kill confirmed while the render runs: report Killed, and end the process with
  // status 1. Does nothing once the job has ended.
  void Kill();
  // What a kill asks first (the Kill button's question): empty once the job has ended.
  PlatKillQuestion KillQuestion() const;
  // The process is ending inside the render (exit, fatal error): report the job as
  // killed when it was, else as an error, unless it was already reported.
  void ReportAbnormalEnd();

  // Progress report; 1 while the render may go on, 0 once it was killed.
  int UpdateProgress(int total, int done, int estimated_total, int elapsed);
  // Appends one line to the message log (dropped when the log would pass 31,999
  // characters) and shows it on the console.
  void DisplayMessage(const char* line);
  void SetStage(const char* stage, const char* done_label, const char* total_label);
  void SetJobName(const char* name);
  void SetAutoClose(int on);
  void SetTitle();
  // "%d:%02d:%02d" from one whole hour on, else "%d:%02d"; negative counts as 0.
  static std::string FormatTimeString(int seconds);
  // Reports the job's status to the job spooler when its window exists: first appends
  // the log to the spooler log file when one was named, then posts. Done once per job.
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

 private:
  void SetTitleLocked();
  void NotifyLocked();
  void EndJobLocked(int result);
  void PrintLocked(const char* format, ...) __attribute__((format(printf, 2, 3)));

  mutable std::recursive_mutex mutex_;
  FILE* console_;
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
  std::string job_name_;
  std::string product_name_ = "Scan Shade";
  std::string spooler_log_;
  std::string stage_;
  std::string done_label_ = "Lines Processed:";
  std::string total_label_ = "Total # Lines:";
  std::string caption_ = "Orvanta Scanshade Renderer";
  std::string log_;
  int last_shown_elapsed_ = -1;
  CStatBar bar_;
};

// The application: one per process; its main window is the dialog while a render runs.
class CRay_guiApp {
 public:
  // Runs the dialog over the command line; returns the process's exit status.
  int InitInstance(RenderMain render_main, int argc, char** argv,
                   const char* product_name = "Scan Shade");
  CRay_guiDlg* m_pMainWnd = nullptr;
};
extern CRay_guiApp theApp;

// Entry point of the program: runs the render driver inside the progress dialog and
// returns the exit status for main to return. SIGINT and SIGTERM act as the Kill button
// while it runs. The product name shows in the captions and the kill question.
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
