// The progress dialog's job: runs the render driver on the calling thread, keeps the
// message log and the progress values, and reports the job's end to the job spooler;
// with its console display, which prints them on standard error. A kill (SIGINT or
// SIGTERM) is served by a watcher thread, so that it ends the job even while the render
// reports no progress; an interrupt from a terminal is confirmed there first. The window
// display is dialog_window.cpp.

#include "scanshade/dialog.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/files.h"
#include "platform/kill.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/winmsg.h"

const char* const job_spooler_title = "Orvanta Job Spooler";

CRay_guiApp theApp;

namespace {

constexpr size_t kLogLimit = 31999;
constexpr size_t kMessageLimit = 1023;
// After a kill or with a spooler log, the spooler must have taken the report before this
// process ends: it decides that a job whose process ended while still running failed.
constexpr int kReportGraceMs = 3000;

// The dialog while a render runs; the RGUI_ functions and the exit hook find it here.
std::atomic<CRay_guiDlg*> running_dialog{nullptr};

const char* const status_names[] = {"Waiting", "Running", "Completed", "Killed", "ERROR"};

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A label without its trailing colon, so that the console can add one of its own.
std::string bare_label(const std::string& label) {
  if (!label.empty() && label.back() == ':') return label.substr(0, label.size() - 1);
  return label;
}

// The spooler log path of a "-L" word, made absolute now: the render changes the current
// directory to the design file's before the log is written.
std::string spooler_log_from(const std::string& word) {
  if (word.size() <= 2) return "";
  std::string path = plat_native_path(word.substr(2));
  if (path.empty() || path[0] == '/') return path;
  std::string dir = plat_getcwd();
  if (dir.empty()) return path;
  if (dir.back() != '/') dir += '/';
  return dir + path;
}

// Splits a message into lines for the log: empty lines vanish; a line keeps a trailing
// carriage return and gets a line feed, any other gets both.
void display_lines(CRay_guiDlg* dialog, const char* text) {
  const std::string message(text, strnlen(text, kMessageLimit));
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    if (end > start) {
      std::string line = message.substr(start, end - start);
      line += line.back() == '\r' ? "\n" : "\r\n";
      dialog->DisplayMessage(line.c_str());
    }
    start = end + 1;
  }
}

// A render that ends the process from inside (a fatal error, memory exhausted) still has
// its job reported, as an error.
void report_at_exit() {
  if (CRay_guiDlg* dialog = running_dialog.load()) {
    dialog->ReportAbnormalEnd();
    plat_remove_temporaries();
  }
}

}  // namespace

const char* job_status_name(int code) {
  return code >= JOB_WAITING && code <= JOB_ERROR ? status_names[code] : "ERROR";
}

// ---- CRay_guiDlg: the job ---------------------------------------------------------------------

CRay_guiDlg::CRay_guiDlg(FILE* console) : CDialog(IDD_RAY_GUI_DIALOG), console_(console) {}

void CRay_guiDlg::PrintLocked(const char* format, ...) {
  if (!console_) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(console_, format, args);
  va_end(args);
  std::fflush(console_);
}

void CRay_guiDlg::SetProductName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  product_name_ = name;
  caption_ = "Orvanta " + product_name_;
}

void CRay_guiDlg::SetJob(RenderMain render_main, std::vector<std::string> words) {
  render_main_ = render_main;
  words_ = std::move(words);
}

bool CRay_guiDlg::in_window() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return window_thread_ == std::this_thread::get_id() && m_hWnd && ::IsWindow(m_hWnd);
}

int CRay_guiDlg::OnStart(RenderMain render_main, const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  if (args.empty()) args.push_back("scanshade");
  bool hidden = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    started_ = true;
    if (args.size() > 1 && args.back().compare(0, 2, "-L") == 0) {
      spooler_log_ = spooler_log_from(args.back());
      args.pop_back();
    }
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i].compare(0, 2, "-i") == 0) {
        auto_close_ = true;
        break;
      }
    }
    hidden = auto_close_;
  }
  // A job that closes by itself (-i) stays hidden for the whole run.
  if (!hidden && in_window()) ShowWindow(SW_SHOW);
  // The words go to the driver as they are: no re-splitting, no limit on their number.
  std::vector<char*> argv;
  for (std::string& word : args) argv.push_back(word.data());
  argv.push_back(nullptr);

  static std::once_flag exit_hook;
  std::call_once(exit_hook, [] { std::atexit(report_at_exit); });
  running_dialog.store(this);
  int result = 1;
  try {
    result = render_main(int(args.size()), argv.data(), nullptr);
  } catch (const std::bad_alloc&) {
    DisplayMessage("Ran out of memory.\r\n");
  } catch (const std::exception& e) {
    DisplayMessage(("Error: " + std::string(e.what()) + "\r\n").c_str());
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    EndJobLocked(result);
    exit_status_ = status_code() == JOB_COMPLETED ? 0 : 1;
  }
  if (in_window()) EndInWindow();
  else OnClose();
  running_dialog.store(nullptr);
  return exit_status_;
}

void CRay_guiDlg::EndJobLocked(int result) {
  if (ended_) return;
  ended_ = true;
  if (!killed_) completed_ = result == 0;
  stage_ = job_status_name(status_code());
  SetTitleLocked();
  PrintLocked("Stage: %s\n", stage_.c_str());
  PrintLocked("%s  %s  Elapsed Time: %s\n", job_name_.c_str(), stage_.c_str(), elapsed_.c_str());
}

void CRay_guiDlg::OnClose() {
  if (in_window()) {
    CloseInWindow();
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!ended_) {
    Kill();
    return;
  }
  NotifyLocked(false);
}

void CRay_guiDlg::Kill() {
  const bool window = in_window();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (ended_) {
    // The job is over and reported; only the window waits for Close. A signal ends the
    // program with the job's own status (it was swallowed, and the program lived on).
    std::fflush(stdout);
    std::fflush(stderr);
    plat_end_process_now(exit_status_);
  }
  killed_ = true;
  EndJobLocked(1);
  NotifyLocked(window);
  renderer_prepare_for_exit();
  std::fflush(stdout);
  std::fflush(stderr);
  // The image being written goes; an old one stays.
  plat_remove_temporaries();
  // The render may still be running on another thread: end the process without running
  // exit handlers or destructors under its feet.
  plat_end_process_now(1);
}

PlatKillQuestion CRay_guiDlg::KillQuestion() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (ended_) return {};
  return {"Kill Orvanta " + product_name_,
          "Are you sure you want to kill the " + product_name_ + " for " + job_name_ + "?"};
}

void CRay_guiDlg::ReportAbnormalEnd() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  EndJobLocked(1);
  NotifyLocked(false);
}

void CRay_guiDlg::NotifyJobSpooler() {
  const bool window = in_window();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NotifyLocked(window);
}

void CRay_guiDlg::NotifyLocked(bool from_window) {
  // The console and the exit hook report a job once: a second report would reach a
  // spooler that may already run the next job. The window reports again when the user
  // closes it after the end (the spooler drops a report that comes late).
  if (reported_ && !from_window) return;
  reported_ = true;
  // The spooler that started this job is the parent process: its window is the one meant
  // when several spoolers run. Without it (a job started by hand, or by a spooler that
  // has ended) the newest spooler window takes the report.
  PLAT_WINDOW_REF spooler;
  if (!plat_find_window_preferring(job_spooler_title, plat_parent_process_id(), &spooler))
    return;
  const int code = status_code();
  if (!spooler_log_.empty()) AppendLog(code);
  plat_post_message(spooler, WM_JOB_STATUS, uint64_t(code), int64_t(plat_process_id()));
  if (killed_ || !spooler_log_.empty()) {
    if (from_window) HideForReport();
    std::this_thread::sleep_for(std::chrono::milliseconds(kReportGraceMs));
  }
}

void CRay_guiDlg::AppendLog(int code) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (spooler_log_.empty()) return;
  FILE* file = plat_fopen(spooler_log_.c_str(), "ab");
  if (!file) return;
  std::fwrite(log_.data(), 1, log_.size(), file);
  if (log_.empty() || log_.back() != '\n') std::fputs("\r\n", file);
  std::fprintf(file, "%s  %s  Elapsed Time: %s\r\n", job_name_.c_str(), job_status_name(code),
               elapsed_.c_str());
  std::fclose(file);
}

int CRay_guiDlg::UpdateProgress(int total, int done, int estimated_total, int elapsed) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    total_count_ = total;
    done_count_ = done;
    fraction_ = total != 0 ? double(done) / double(total) : 0.0;
    percent_ = format_text("%0.1f%%", fraction_ * 100.0);
    estimated_total_ = FormatTimeString(estimated_total);
    elapsed_ = FormatTimeString(elapsed);
    const long long left = (long long)estimated_total - elapsed;
    estimated_left_ = FormatTimeString(left > INT_MAX ? INT_MAX : int(left < 0 ? 0 : left));
    // The window repaints on every report; the console prints a line a second at most.
    if (elapsed != last_shown_elapsed_) {
      last_shown_elapsed_ = elapsed;
      PrintLocked(
          "%s: %d  %s: %d  Percent Completed: %s  Elapsed Time: %s  Estimated Total Time: %s  "
          "Estimated Time Left: %s\n",
          bare_label(done_label_).c_str(), done, bare_label(total_label_).c_str(), total,
          percent_.c_str(), elapsed_.c_str(), estimated_total_.c_str(),
          estimated_left_.c_str());
    }
  }
  // The window's messages are served here, outside the lock: a kill by signal must not
  // wait for a question the Kill button asks.
  if (in_window()) ShowProgress();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return killed_ ? 0 : 1;
}

void CRay_guiDlg::DisplayMessage(const char* line) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const size_t length = std::strlen(line);
    if (log_.size() + length <= kLogLimit) log_ += line;
    // The console shows every message, also those the log has no room for.
    std::string shown = line;
    if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0) {
      shown.erase(shown.size() - 2, 1);
    }
    PrintLocked("%s", shown.c_str());
  }
  if (in_window()) ShowLog();
}

void CRay_guiDlg::SetStage(const char* stage, const char* done_label, const char* total_label) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    stage_ = stage ? stage : "";
    done_label_ = done_label ? done_label : "";
    total_label_ = total_label ? total_label : "";
    last_shown_elapsed_ = -1;
    PrintLocked("Stage: %s\n", stage_.c_str());
  }
  if (in_window()) ShowStage();
}

void CRay_guiDlg::SetJobName(const char* name) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    job_name_ = name ? name : "";
    SetTitleLocked();
    PrintLocked("%s\n", caption_.c_str());
  }
  if (in_window()) ShowTitle();
}

void CRay_guiDlg::SetAutoClose(int on) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto_close_ = on != 0;
}

void CRay_guiDlg::SetTitle() {
  if (in_window()) {
    ShowTitle();
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  SetTitleLocked();
}

void CRay_guiDlg::SetTitleLocked() {
  // The console is never minimised: the caption names the product and the job.
  caption_ = "Orvanta " + product_name_ + " - " + job_name_;
}

std::string CRay_guiDlg::FormatTimeString(int seconds) {
  if (seconds < 0) seconds = 0;
  const int hours = seconds / 3600;
  const int minutes = seconds / 60 % 60;
  if (hours > 0) return format_text("%d:%02d:%02d", hours, minutes, seconds % 60);
  return format_text("%d:%02d", seconds / 60, seconds % 60);
}

int CRay_guiDlg::status_code() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (killed_) return JOB_KILLED;
  if (completed_) return JOB_COMPLETED;
  return ended_ ? JOB_ERROR : JOB_RUNNING;
}

std::string CRay_guiDlg::log_text() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return log_;
}
std::string CRay_guiDlg::caption() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return caption_;
}
std::string CRay_guiDlg::stage() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return stage_;
}
std::string CRay_guiDlg::percent() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return percent_;
}
std::string CRay_guiDlg::elapsed_time() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return elapsed_;
}
std::string CRay_guiDlg::estimated_total_time() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return estimated_total_;
}
std::string CRay_guiDlg::estimated_time_left() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return estimated_left_;
}
std::string CRay_guiDlg::spooler_log_path() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return spooler_log_;
}
bool CRay_guiDlg::auto_close() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return auto_close_;
}
bool CRay_guiDlg::started() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return started_;
}
int CRay_guiDlg::exit_status() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return exit_status_;
}

// ---- CRay_guiApp: the console display and the entry point ---------------------------------------

int CRay_guiApp::RunOnConsole(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc && argv && argv[i]; ++i) words.push_back(argv[i]);

  CRay_guiDlg dialog(stderr);
  dialog.SetProductName(product_name_);
  int status = 1;
  {
    // Ctrl-C asks on the terminal first, as the Kill button asks; a termination, or an
    // interrupt without a terminal (a batch job), kills at once.
    PlatKillWatch watch([&dialog] { dialog.Kill(); }, [&dialog] { return dialog.KillQuestion(); });
    status = dialog.OnStart(render_main_, words);
  }
  return status;
}

int rgui_run(int argc, char** argv, RenderMain render_main, const char* product_name) {
  return theApp.RunJob(render_main, argc, argv, product_name);
}

// ---- The renderer's interface -------------------------------------------------------------

int RGUI_UpdateProgress(int total, int done, int estimated_total_seconds, int elapsed_seconds) {
  CRay_guiDlg* dialog = running_dialog.load();
  return dialog ? dialog->UpdateProgress(total, done, estimated_total_seconds, elapsed_seconds)
                : 1;
}

int RGUI_DisplayMessage(const char* format, ...) {
  char text[kMessageLimit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return RGUI_DisplayText(text);
}

int RGUI_DisplayText(const char* text) {
  if (!text) return 0;
  CRay_guiDlg* dialog = running_dialog.load();
  if (!dialog) {
    std::fputs(text, stderr);
    return 0;
  }
  display_lines(dialog, text);
  return 0;
}

void RGUI_SetStage(const char* stage, const char* done_label, const char* total_label) {
  if (CRay_guiDlg* dialog = running_dialog.load()) dialog->SetStage(stage, done_label, total_label);
}

void RGUI_SetJobName(const char* name) {
  if (CRay_guiDlg* dialog = running_dialog.load()) dialog->SetJobName(name);
}

void RGUI_SetAutoClose(int on) {
  if (CRay_guiDlg* dialog = running_dialog.load()) dialog->SetAutoClose(on);
}
