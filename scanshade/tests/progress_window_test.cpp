// The progress dialog as a window, on SDL's dummy display, around a stand-in render
// driver that reports ten times and reads back what the dialog shows: the controls, the
// percent bar's pixels, the Kill button's question and its answers, the job spooler's
// reports, the spooler log, -i, the caption while minimised, and the screen after the
// fifth report against a golden image written from the dialog's layout. Each job runs in
// a child process, as a renderer would; the stand-in writes what it saw to trace.txt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/scratch.h"
#include "platform/win/surface.h"
#include "platform/win/window_input.h"
#include "platform/winmsg.h"
#include "scanshade/dialog.h"

// The leak checker's check, present only in sanitizer builds.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

// ---- The stand-in driver, in the child process ----------------------------------------------

constexpr int kTotal = 70;
constexpr int kReports = 10;

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
  // Opened for each line: a killed job ends without flushing anything.
  FILE* file = std::fopen("trace.txt", "a");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

HWND dialog_window() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

std::string item_text(HWND window, int id) {
  char text[256] = "";
  GetDlgItemText(window, id, text, sizeof text);
  return text;
}

std::string window_text(HWND window) {
  char text[256] = "";
  GetWindowText(window, text, sizeof text);
  return text;
}

// Pure blue pixels of the bar's middle row on the screen, from its left edge.
int bar_blue_width(HWND dialog) {
  RECT bar;
  if (!GetWindowRect(GetDlgItem(dialog, IDC_RAY_GUI_BAR), &bar)) return -1;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  std::vector<uint32_t> screen(size_t(width) * size_t(height));
  plat_screen_copy_rgb(screen.data(), width);
  const size_t row = size_t((bar.top + bar.bottom) / 2) * size_t(width);
  int blue = 0;
  while (bar.left + blue < bar.right && screen[row + size_t(bar.left + blue)] == 0x0000FFu) ++blue;
  return blue;
}

void trace_report(int i) {
  const HWND d = dialog_window();
  trace("update %d|1000=%s|1001=%s|1002=%s|1003=%s|1006=%s|1009=%s|1008=%s|1010=%s|1011=%s", i,
        item_text(d, 1000).c_str(), item_text(d, 1001).c_str(), item_text(d, 1002).c_str(),
        item_text(d, 1003).c_str(), item_text(d, 1006).c_str(), item_text(d, 1009).c_str(),
        item_text(d, 1008).c_str(), item_text(d, 1010).c_str(), item_text(d, 1011).c_str());
  trace("bar %d %d", i, bar_blue_width(d));
  trace("visible %d %d", i, IsWindowVisible(d) ? 1 : 0);
}

// Where the dialog lies, and what its system menu still holds.
void trace_place() {
  const HWND d = dialog_window();
  RECT r;
  GetWindowRect(d, &r);
  const HMENU menu = GetSystemMenu(d, FALSE);
  const auto has = [menu](UINT command) {
    return GetMenuState(menu, command, MF_BYCOMMAND) != static_cast<UINT>(-1) ? 1 : 0;
  };
  trace("place top=%ld centred=%d size=%d maximize=%d close=%d", long(r.top),
        r.left == (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2 ? 1 : 0, has(SC_SIZE),
        has(SC_MAXIMIZE), has(SC_CLOSE));
}

void click_control(int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog_window(), id), &r);
  plat_inject_mouse_move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
}

void press_key(WPARAM key) {
  plat_inject_key(key, true);
  plat_inject_key(key, false);
}

// The user at the Kill question: once the box is up (its caption found), its text is
// noted and the answer typed (the mnemonic of Yes or No).
WPARAM question_answer = 0;
void answer_question(HWND, UINT, uintptr_t id, DWORD) {
  const HWND box = FindWindow(nullptr, "Kill Orvanta Scan Shade");
  if (!box || !IsWindowVisible(box)) return;
  KillTimer(nullptr, id);
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::string text = window_text(c);
    if (text.rfind("Are you", 0) == 0) trace("question %s", text.c_str());
  }
  press_key(question_answer);
}

// The user after the end: notes what the dialog shows, then closes it with a click on
// its button, with Enter, or (minimised) from its system menu.
bool close_by_enter = false;
bool minimise_at_end = false;
void close_after_end(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  const HWND d = dialog_window();
  if (minimise_at_end) ShowWindow(d, SW_MINIMIZE);
  trace("end|1004=%s|1008=%s|caption=%s", item_text(d, IDC_RAY_GUI_KILL).c_str(),
        item_text(d, IDC_RAY_GUI_STAGE).c_str(), window_text(d).c_str());
  if (IsIconic(d)) PostMessage(d, WM_CLOSE, 0, 0);
  else if (close_by_enter) press_key(VK_RETURN);
  else click_control(IDC_RAY_GUI_KILL);
}

// Runs once the dialog waits after the end (a timer of the thread: the progress reports'
// pumps take only the dialog's messages).
void close_when_ended() { SetTimer(nullptr, 0, 50, close_after_end); }

// argv: the program, the mode, the job name (the words -i and -L are the dialog's).
// Modes: "click" and "enter" (ten reports, then Close that way), "kill-no" and "kill-yes"
// (Kill after the third report), "dump" (the screen after the fifth), "fail", "throw" and
// "exit" (a driver that fails after two reports), "minimise" (captions while minimised).
int stand_in_main(int argc, char** argv, char**) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const char* job = argc > 2 ? argv[2] : "out.tif";
  RGUI_SetJobName(job);
  RGUI_SetStage("Rendering", "Objects Rendered", "Total Objects");
  close_by_enter = mode == "enter";
  minimise_at_end = mode == "minimise";
  if (mode == "minimise") {
    ShowWindow(dialog_window(), SW_MINIMIZE);
    RGUI_UpdateProgress(0, 0, 0, 0);
    trace("caption %s", window_text(dialog_window()).c_str());
    RGUI_UpdateProgress(kTotal, 19, 1800, 195);
    trace("caption %s", window_text(dialog_window()).c_str());
    trace("drag icon %d", SendMessage(dialog_window(), WM_QUERYDRAGICON, 0, 0) != 0 ? 1 : 0);
    ShowWindow(dialog_window(), SW_RESTORE);
    trace("caption %s", window_text(dialog_window()).c_str());
    close_when_ended();
    return 0;
  }
  for (int i = 1; i <= kReports; ++i) {
    if (i == 6) RGUI_SetStage("Rendering Right Eye Image", "Lines Done", "Lines Total");
    if (i == 7) RGUI_DisplayMessage("generating %s\n", job);
    RGUI_UpdateProgress(kTotal, 7 * i - 2, 600 * i, 65 * i);
    trace_report(i);
    if (i == 1) trace_place();
    if (i == 2 && (mode == "fail" || mode == "throw")) {
      close_when_ended();
      if (mode == "fail") return 1;
      throw std::runtime_error("disk full");
    }
    if (i == 2 && mode == "exit") {
      // A program that exits with its windows open leaves them to the process's end, and
      // the window system's state goes before the exit's leak check would run: the check
      // is made now, while that state still holds them.
      if (__lsan_do_leak_check) __lsan_do_leak_check();
      std::exit(1);
    }
    if (i == 5 && mode == "dump") plat_screen_dump_ppm("update5.ppm");
    if (i == 3 && (mode == "kill-no" || mode == "kill-yes")) {
      question_answer = mode == "kill-yes" ? 'Y' : 'N';
      SetTimer(nullptr, 0, 20, answer_question);
      click_control(IDC_RAY_GUI_KILL);
    }
  }
  close_when_ended();
  return 0;
}

// ---- The test side ---------------------------------------------------------------------------

// What the stand-in's ten reports give, worked out by hand: 70 objects, 7i - 2 done,
// 600i s estimated, 65i s elapsed; the percent "%0.1f%%"; the bar 402 pixels wide.
struct Shown {
  const char *done, *estimated, *elapsed, *percent, *left;
  int bar;
};
const Shown kShown[kReports] = {
    {"5", "10:00", "1:05", "7.1%", "8:55", 28},           {"12", "20:00", "2:10", "17.1%", "17:50", 68},
    {"19", "30:00", "3:15", "27.1%", "26:45", 109},       {"26", "40:00", "4:20", "37.1%", "35:40", 149},
    {"33", "50:00", "5:25", "47.1%", "44:35", 189},       {"40", "1:00:00", "6:30", "57.1%", "53:30", 229},
    {"47", "1:10:00", "7:35", "67.1%", "1:02:25", 269},   {"54", "1:20:00", "8:40", "77.1%", "1:11:20", 310},
    {"61", "1:30:00", "9:45", "87.1%", "1:20:15", 350},   {"68", "1:40:00", "10:50", "97.1%", "1:29:10", 390},
};

std::string expected_report(int i) {
  const Shown& s = kShown[i - 1];
  const bool second_stage = i >= 6;
  return "update " + std::to_string(i) + "|1000=70|1001=" + s.done + "|1002=" + s.estimated +
         "|1003=" + s.elapsed + "|1006=" + s.percent + "|1009=" + s.left + "|1008=" +
         (second_stage ? "Rendering Right Eye Image|1010=Lines Done|1011=Lines Total"
                       : "Rendering|1010=Objects Rendered|1011=Total Objects");
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> picked;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) picked.push_back(l);
  return picked;
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  void TearDown() override { plat_winmsg_close(); }

  void open_spooler() {
    spooler_ = plat_window_register(job_spooler_title);
    ASSERT_NE(spooler_, 0u);
  }

  // Starts the job in a child process on the dummy display at `depth` bits, in the
  // scratch directory, with standard error in console.txt.
  pid_t start_job(std::vector<std::string> words, int depth = 24) {
    const std::string console = scratch_ / "console.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      if (setsid() < 0 || !std::freopen(console.c_str(), "w", stderr) ||
          chdir(scratch_.path().c_str()) != 0) {
        _exit(99);
      }
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      plat_screen_configure(1024, 768, depth);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      _exit(rgui_run(int(words.size()), argv.data(), stand_in_main));
    }
    return pid;
  }

  // The job's exit status; -1 when it did not exit normally or within 30 s (it is then
  // killed: a dialog that waits for ever is a failure).
  static int wait_job(pid_t pid) {
    int status = 0;
    for (int waited = 0; waited < 3000; ++waited) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (done < 0) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }

  // The spooler's reports (wParam) that arrive within `ms` of each other, all from `pid`.
  std::vector<uint64_t> reports(pid_t pid, int ms = 15000) {
    std::vector<uint64_t> codes;
    PLAT_POSTED_MESSAGE report;
    while (plat_receive_posted(&report, codes.empty() ? ms : 500) == 1) {
      EXPECT_EQ(report.window, spooler_);
      EXPECT_EQ(report.message, 0x402u);
      EXPECT_EQ(report.lparam, pid);
      codes.push_back(report.wparam);
    }
    return codes;
  }

  std::vector<std::string> trace_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(scratch_ / "trace.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string console() const { return read_bytes(scratch_ / "console.txt"); }

  ScratchDir scratch_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.path().c_str()};
  uint32_t spooler_ = 0;
};

TEST_F(ProgressWindowTest, ControlsAndBarShowEachReportAndCloseReportsAgain) {
  for (const char* way : {"click", "enter"}) {
    SCOPED_TRACE(way);
    open_spooler();
    std::remove((scratch_ / "trace.txt").c_str());
    const pid_t pid = start_job({"scanshade", way, "out.tif"});
    ASSERT_GT(pid, 0);
    // A completed job is reported when it ends and again at the user's Close.
    EXPECT_EQ(reports(pid), (std::vector<uint64_t>{2, 2}));
    EXPECT_EQ(wait_job(pid), 0) << console();
    const std::vector<std::string> lines = trace_lines();
    std::vector<std::string> want, want_bars;
    for (int i = 1; i <= kReports; ++i) {
      want.push_back(expected_report(i));
      want_bars.push_back("bar " + std::to_string(i) + " " + std::to_string(kShown[i - 1].bar));
    }
    EXPECT_EQ(lines_starting(lines, "update "), want);
    EXPECT_EQ(lines_starting(lines, "bar "), want_bars);
    for (const std::string& v : lines_starting(lines, "visible ")) EXPECT_EQ(v.back(), '1') << v;
    EXPECT_EQ(lines_starting(lines, "place "),
              (std::vector<std::string>{"place top=190 centred=1 size=0 maximize=0 close=1"}));
    EXPECT_EQ(lines_starting(lines, "end"),
              (std::vector<std::string>{"end|1004=Close|1008=Completed|caption=Orvanta Scan Shade - out.tif"}));
    plat_winmsg_close();
  }
}

TEST_F(ProgressWindowTest, KillAsksAndNoLetsTheRenderGoOn) {
  open_spooler();
  const pid_t pid = start_job({"scanshade", "kill-no", "out.tif"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(reports(pid), (std::vector<uint64_t>{2, 2}));
  EXPECT_EQ(wait_job(pid), 0) << console();
  const std::vector<std::string> lines = trace_lines();
  EXPECT_EQ(lines_starting(lines, "question "),
            (std::vector<std::string>{
                "question Are you sure you want to kill the Scan Shade for out.tif?"}));
  EXPECT_EQ(lines_starting(lines, "update ").size(), size_t(kReports));
}

TEST_F(ProgressWindowTest, KillAndYesReportsKilledAndFails) {
  open_spooler();
  const pid_t pid = start_job({"scanshade", "kill-yes", "out.tif"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(reports(pid), (std::vector<uint64_t>{3}));
  EXPECT_NE(wait_job(pid), 0);
  const std::vector<std::string> lines = trace_lines();
  EXPECT_EQ(lines_starting(lines, "question ").size(), 1u);
  // The process ended inside the fourth report's pump.
  EXPECT_EQ(lines_starting(lines, "update ").size(), 3u);
}

TEST_F(ProgressWindowTest, FailingDriverEndsAsError) {
  for (const char* mode : {"fail", "throw"}) {
    SCOPED_TRACE(mode);
    open_spooler();
    std::remove((scratch_ / "trace.txt").c_str());
    const pid_t pid = start_job({"scanshade", mode, "out.tif"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(reports(pid), (std::vector<uint64_t>{4, 4}));
    EXPECT_EQ(wait_job(pid), 1);
    EXPECT_EQ(lines_starting(trace_lines(), "end"),
              (std::vector<std::string>{"end|1004=Close|1008=ERROR|caption=Orvanta Scan Shade - out.tif"}));
    plat_winmsg_close();
  }
}

TEST_F(ProgressWindowTest, ExitInsideTheRenderIsReportedOnceAsError) {
  open_spooler();
  const pid_t pid = start_job({"scanshade", "exit", "out.tif"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(reports(pid), (std::vector<uint64_t>{4}));
  EXPECT_EQ(wait_job(pid), 1) << console();
  EXPECT_TRUE(lines_starting(trace_lines(), "end").empty());
}

TEST_F(ProgressWindowTest, SpoolerLogIsAppendedWhileTheSpoolerWindowExists) {
  for (const bool spooler : {true, false}) {
    SCOPED_TRACE(spooler);
    const std::string log = scratch_ / "spool.txt";
    write_bytes(log, "earlier job\r\n");
    if (spooler) open_spooler();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = start_job({"scanshade", "click", "out.tif", "-L" + log});
    ASSERT_GT(pid, 0);
    // With a spooler log the dialog closes by itself: one report, then the wait for the
    // spooler to take it.
    if (spooler) {
      EXPECT_EQ(reports(pid), (std::vector<uint64_t>{2}));
    }
    EXPECT_EQ(wait_job(pid), 0) << console();
    const auto took = std::chrono::steady_clock::now() - start;
    if (spooler) {
      EXPECT_GE(took, std::chrono::milliseconds(3000));
      EXPECT_EQ(read_bytes(log),
                "earlier job\r\n"
                "generating out.tif\r\n"
                "out.tif  Completed  Elapsed Time: 10:50\r\n");
    } else {
      EXPECT_EQ(read_bytes(log), "earlier job\r\n");
    }
    EXPECT_TRUE(lines_starting(trace_lines(), "end").empty()) << "waited for Close";
    plat_winmsg_close();
  }
}

TEST_F(ProgressWindowTest, DashIKeepsTheDialogHidden) {
  open_spooler();
  const pid_t pid = start_job({"scanshade", "click", "out.tif", "-i"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(reports(pid), (std::vector<uint64_t>{2}));
  EXPECT_EQ(wait_job(pid), 0) << console();
  const std::vector<std::string> lines = trace_lines();
  const std::vector<std::string> visible = lines_starting(lines, "visible ");
  ASSERT_EQ(visible.size(), size_t(kReports));
  for (const std::string& v : visible) EXPECT_EQ(v.back(), '0') << v;
  EXPECT_EQ(lines_starting(lines, "update ")[0], expected_report(1));
  EXPECT_TRUE(lines_starting(lines, "end").empty()) << "waited for Close";
}

TEST_F(ProgressWindowTest, MinimisedCaptionNamesTheFileStageAndPercent) {
  open_spooler();
  const pid_t pid = start_job({"scanshade", "minimise", "renders/out.tif"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(reports(pid), (std::vector<uint64_t>{2, 2}));
  EXPECT_EQ(wait_job(pid), 0) << console();
  const std::vector<std::string> lines = trace_lines();
  EXPECT_EQ(lines_starting(lines, "caption "),
            (std::vector<std::string>{"caption Scan Shade out.tif Rendering 0%",
                                      "caption Scan Shade out.tif Rendering 27%",
                                      "caption Orvanta Scan Shade - renders/out.tif"}));
  EXPECT_EQ(lines_starting(lines, "drag icon "), (std::vector<std::string>{"drag icon 1"}));
  // Minimised after the end: the caption drops the percent.
  EXPECT_EQ(lines_starting(lines, "end"),
            (std::vector<std::string>{"end|1004=Close|1008=Completed|caption=Scan Shade out.tif Completed"}));
}

// ---- The screen against the golden image --------------------------------------------------------

struct ProgressWindowImage {
  int width = 0, height = 0;
  std::string rgb;
};

// A binary PPM (P6, maxval 255) as written by the window system and the golden's script.
bool read_ppm(const std::string& path, ProgressWindowImage* image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> image->width >> image->height >> maxval) || magic != "P6" || maxval != 255)
    return false;
  in.get();
  image->rgb.assign(size_t(image->width) * size_t(image->height) * 3, '\0');
  return bool(in.read(image->rgb.data(), std::streamsize(image->rgb.size())));
}

bool write_ppm(const std::string& path, const ProgressWindowImage& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  out.write(image.rgb.data(), std::streamsize(image.rgb.size()));
  return bool(out);
}

TEST_F(ProgressWindowTest, ScreenAfterTheFifthReportMatchesTheGolden) {
  const std::string compare = "/usr/bin/compare";
  if (access(compare.c_str(), X_OK) != 0) GTEST_SKIP() << "ImageMagick's compare is missing";
  ProgressWindowImage golden;
  ASSERT_TRUE(read_ppm(ORVANTA_SCANSHADE_TESTS "/golden/progress_update5.ppm", &golden));
  // The golden is the dialog's window, which lies centred with its top edge at y = 190.
  const int left = (1024 - golden.width) / 2, top = 190;
  for (const int depth : {8, 24}) {
    SCOPED_TRACE(depth);
    const pid_t pid = start_job({"scanshade", "dump", "out.tif"}, depth);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(wait_job(pid), 0) << console();
    ProgressWindowImage screen;
    ASSERT_TRUE(read_ppm(scratch_ / "update5.ppm", &screen));
    // The window's part of the screen, with the golden's masked (magenta) pixels taken
    // over, so that compare counts only the pixels the golden describes.
    ProgressWindowImage window = golden;
    for (int y = 0; y < golden.height; ++y) {
      for (int x = 0; x < golden.width; ++x) {
        const size_t g = 3 * (size_t(y) * size_t(golden.width) + size_t(x));
        if (golden.rgb.compare(g, 3, "\xff\x00\xff", 3) == 0) continue;
        const size_t s = 3 * (size_t(top + y) * size_t(screen.width) + size_t(left + x));
        window.rgb.replace(g, 3, screen.rgb, s, 3);
      }
    }
    const std::string shown = scratch_ / ("window" + std::to_string(depth) + ".ppm");
    ASSERT_TRUE(write_ppm(shown, window));
    const std::string command = compare + " -metric AE '" + shown + "' '" ORVANTA_SCANSHADE_TESTS
                                "/golden/progress_update5.ppm' null: 2>&1";
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    char said[64] = "";
    const size_t n = std::fread(said, 1, sizeof said - 1, run);
    said[n] = '\0';
    pclose(run);
    EXPECT_STREQ(said, "0") << "differing pixels; the window is in " << shown;
  }
}

}  // namespace
