// The progress dialog around a stand-in render driver: the job's end as a stand-in job
// spooler receives it (status and process id), the exit status, kills by signal, the
// spooler log, the argument words the driver gets, and the message log's rules.
#include "scanshade/dialog.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "platform/tests/terminal.h"
#include "platform/winmsg.h"
#include "qzprintf/qzprintf.h"

namespace {

// ---- Stand-in render drivers ----------------------------------------------------------

int good_main(int argc, char** argv, char**) {
  qz_printf_set_batchprint(RGUI_DisplayText);
  RGUI_SetStage("Rendering", "Objects Rendered", "Total Objects");
  if (argc >= 3) RGUI_SetJobName(argv[2]);
  qz_printf(0, "generating %s\n", argc >= 3 ? argv[2] : "?");
  RGUI_UpdateProgress(10, 10, 5, 5);
  return 0;
}

// Like the renderer on a design file that does not exist.
int missing_file_main(int argc, char** argv, char**) {
  RGUI_SetJobName(argc >= 3 ? argv[2] : "");
  FILE* design = argc >= 2 ? std::fopen(argv[1], "rb") : nullptr;
  if (!design) {
    RGUI_DisplayMessage("Error in view initialization\n");
    return 1;
  }
  std::fclose(design);
  return 0;
}

// Like a fatal error or exhausted memory, which end the process from inside the render.
int exit_main(int, char**, char**) { std::exit(1); }

int throw_main(int, char**, char**) { throw std::bad_alloc(); }

int ready_fd = -1;

// Renders for up to 20 s, reporting progress, after telling the test it has started.
int long_main(int, char**, char**) {
  RGUI_SetJobName("long.tif");
  if (write(ready_fd, "r", 1) != 1) return 1;
  for (int i = 0; i < 2000; ++i) {
    if (!RGUI_UpdateProgress(2000, i, 20, i / 100)) std::exit(1);
    usleep(10000);
  }
  return 0;
}

// The words the driver got.
std::vector<std::string> seen_words;
int record_main(int argc, char** argv, char**) {
  seen_words.assign(argv, argv + argc);
  return argv[argc] == nullptr ? 0 : 1;
}

// Checks the -L word is gone and, like the renderer, leaves the start directory.
int spooled_main(int argc, char** argv, char** envp) {
  if (argc != 3) return 1;
  if (chdir("/") != 0) return 1;
  return good_main(argc, argv, envp);
}

// ---- A stand-in job spooler and a renderer process ---------------------------------------

class DialogJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    spooler_ = plat_window_register(job_spooler_title);
    ASSERT_NE(spooler_, 0u);
  }
  void TearDown() override { plat_winmsg_close(); }

  // Starts rgui_run with the words in a child process, in the scratch directory, with
  // its console in console.txt. With `terminal`, the job gets a terminal of its own, whose
  // other side is put there; without, it has none (a batch job).
  pid_t start_job(std::vector<std::string> words, RenderMain render_main,
                  int* terminal = nullptr) {
    const std::string console = scratch_ / "console.txt";
    const pid_t pid = terminal ? forkpty(terminal, nullptr, nullptr, nullptr) : fork();
    if (pid == 0) {
      if ((!terminal && setsid() < 0) || !std::freopen(console.c_str(), "w", stderr) ||
          chdir(scratch_.path().c_str()) != 0) {
        _exit(99);
      }
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      _exit(rgui_run(int(words.size()), argv.data(), render_main));
    }
    return pid;
  }

  // The exit status of the job (-1 when it did not exit normally).
  static int wait_job(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  ScratchDir scratch_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.path().c_str()};
  uint32_t spooler_ = 0;
};

struct EndCase {
  const char* name;
  RenderMain render_main;
  uint64_t status;
  int exit_status;
};

TEST_F(DialogJobTest, SpoolerGetsStatusAndProcessIdOnce) {
  const EndCase cases[] = {
      {"completed", good_main, 2, 0},
      {"missing design file", missing_file_main, 4, 1},
      {"exit inside the render", exit_main, 4, 1},
      {"out of memory", throw_main, 4, 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = start_job({"scanshade", "nonexistent.dgn", "out.tif"}, c.render_main);
    ASSERT_GT(pid, 0);
    PLAT_POSTED_MESSAGE report;
    ASSERT_EQ(plat_receive_posted(&report, 15000), 1);
    EXPECT_EQ(wait_job(pid), c.exit_status);
    EXPECT_EQ(report.window, spooler_);
    EXPECT_EQ(report.message, 0x402u);
    EXPECT_EQ(report.wparam, c.status);
    EXPECT_EQ(report.lparam, pid);
    EXPECT_EQ(plat_receive_posted(&report, 200), 0) << "reported twice";
  }
}

TEST_F(DialogJobTest, SignalKillsTheJob) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ready_fd = ready[1];
    const pid_t pid = start_job({"scanshade", "in.dgn", "long.tif"}, long_main);
    ASSERT_GT(pid, 0);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(pid, signal_number), 0);

    PLAT_POSTED_MESSAGE report;
    ASSERT_EQ(plat_receive_posted(&report, 15000), 1);
    EXPECT_EQ(report.wparam, 3u);
    EXPECT_EQ(report.lparam, pid);
    EXPECT_NE(wait_job(pid), 0);
    EXPECT_EQ(plat_receive_posted(&report, 200), 0) << "reported twice";
  }
}

TEST_F(DialogJobTest, InterruptOnATerminalAsksTheKillButtonsQuestion) {
  const std::string question =
      "Kill Orvanta Scan Shade: Are you sure you want to kill the Scan Shade for long.tif? (y/N) ";
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ready_fd = ready[1];
    int terminal = -1;
    const pid_t pid = start_job({"scanshade", "in.dgn", "long.tif"}, long_main, &terminal);
    ASSERT_GT(pid, 0);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_TRUE(terminal_shows(terminal, question, 15000));
    PLAT_POSTED_MESSAGE report;
    if (!yes) {
      // No: the render goes on; a termination then kills without a question.
      ASSERT_EQ(write(terminal, "n\n", 2), 2);
      EXPECT_EQ(plat_receive_posted(&report, 300), 0) << "killed after No";
      ASSERT_EQ(kill(pid, SIGTERM), 0);
    } else {
      ASSERT_EQ(write(terminal, "y\n", 2), 2);
    }
    ASSERT_EQ(plat_receive_posted(&report, 15000), 1);
    EXPECT_EQ(report.wparam, 3u);
    EXPECT_NE(wait_job(pid), 0);
    close(terminal);
  }
}

TEST_F(DialogJobTest, CloseAfterTheEndDoesNotReportAgain) {
  CRay_guiDlg dialog(nullptr);
  ASSERT_EQ(dialog.OnStart(record_main, {"scanshade", "in.dgn", "out.tif"}), 0);
  PLAT_POSTED_MESSAGE report;
  ASSERT_EQ(plat_receive_posted(&report, 1000), 1);
  EXPECT_EQ(report.wparam, 2u);
  EXPECT_EQ(report.lparam, getpid());
  dialog.OnClose();
  dialog.NotifyJobSpooler();
  EXPECT_EQ(plat_receive_posted(&report, 200), 0);
}

TEST_F(DialogJobTest, SpoolerLogGetsMessagesAndSummary) {
  // A relative path names a file of the start directory, though the render moves away.
  const std::string log = scratch_ / "spool.txt";
  write_bytes(log, "earlier job\r\n");
  const pid_t pid = start_job({"scanshade", "in.dgn", "out.tif", "-Lspool.txt"}, spooled_main);
  ASSERT_GT(pid, 0);
  PLAT_POSTED_MESSAGE report;
  ASSERT_EQ(plat_receive_posted(&report, 15000), 1);
  EXPECT_EQ(report.wparam, 2u);
  EXPECT_EQ(wait_job(pid), 0);
  EXPECT_EQ(read_bytes(log),
            "earlier job\r\n"
            "generating out.tif\r\n"
            "out.tif  Completed  Elapsed Time: 0:05\r\n");

  const std::string console = read_bytes(scratch_ / "console.txt");
  for (const char* shown : {"Stage: Rendering\n", "generating out.tif\n",
                            "Objects Rendered: 10  Total Objects: 10  Percent Completed: 100.0%",
                            "out.tif  Completed  Elapsed Time: 0:05\n"}) {
    EXPECT_NE(console.find(shown), std::string::npos) << shown << "\nin:\n" << console;
  }
}

// ---- The dialog in this process (no spooler window) --------------------------------------

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  ScratchDir scratch_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.path().c_str()};
  CRay_guiDlg dialog_{nullptr};
};

TEST_F(DialogTest, WordsReachTheDriverAsTheyAre) {
  std::vector<std::string> words = {"scanshade", "-V", "view with blanks", "in.dgn"};
  for (int i = 0; i < 45; ++i) words.push_back("w" + std::to_string(i));
  EXPECT_EQ(dialog_.OnStart(record_main, words), 0);
  EXPECT_EQ(seen_words, words);
  EXPECT_EQ(dialog_.spooler_log_path(), "");
  EXPECT_FALSE(dialog_.auto_close());
}

struct WordCase {
  std::vector<std::string> words;
  std::vector<std::string> passed;
  std::string spooler_log;
  bool auto_close;
};

TEST_F(DialogTest, SpoolerLogAndAutoCloseWords) {
  const WordCase cases[] = {
      {{"p", "in", "out", "-L/logs/spool.txt"}, {"p", "in", "out"}, "/logs/spool.txt", false},
      {{"p", "-L/logs/spool.txt", "in"}, {"p", "-L/logs/spool.txt", "in"}, "", false},
      {{"p", "in", "-L"}, {"p", "in"}, "", false},
      {{"p", "-ilog.txt", "in", "out"}, {"p", "-ilog.txt", "in", "out"}, "", true},
      // A value that begins with -i counts too.
      {{"p", "-V", "-iview", "in"}, {"p", "-V", "-iview", "in"}, "", true},
      {{"-iprogram", "in"}, {"-iprogram", "in"}, "", false},
  };
  for (const WordCase& c : cases) {
    CRay_guiDlg dialog(nullptr);
    EXPECT_EQ(dialog.OnStart(record_main, c.words), 0);
    EXPECT_EQ(seen_words, c.passed);
    EXPECT_EQ(dialog.spooler_log_path(), c.spooler_log);
    EXPECT_EQ(dialog.auto_close(), c.auto_close);
  }
}

int three_line_main(int, char**, char**) {
  RGUI_DisplayMessage("one\n\ntwo\n");
  RGUI_DisplayText("carriage\r\nno end");
  RGUI_DisplayText("100%d %s\n");
  return 1;
}

TEST_F(DialogTest, MessagesBecomeLogLines) {
  EXPECT_EQ(dialog_.OnStart(three_line_main, {"p"}), 1);
  EXPECT_EQ(dialog_.log_text(), "one\r\ntwo\r\ncarriage\r\nno end\r\n100%d %s\r\n");
  EXPECT_EQ(dialog_.status_code(), JOB_ERROR);
  EXPECT_EQ(dialog_.stage(), "ERROR");
}

TEST_F(DialogTest, LogStopsTakingMessagesAt31999Characters) {
  const std::string big(31990, 'x');
  dialog_.DisplayMessage(big.c_str());
  dialog_.DisplayMessage("0123456789");  // would make 32,000
  EXPECT_EQ(dialog_.log_text().size(), 31990u);
  dialog_.DisplayMessage("012345678");
  EXPECT_EQ(dialog_.log_text().size(), 31999u);
}

TEST(DialogTimeText, HoursOnlyWhenThereIsOne) {
  const std::pair<int, const char*> cases[] = {{0, "0:00"},       {59, "0:59"},
                                               {65, "1:05"},      {3599, "59:59"},
                                               {3600, "1:00:00"}, {3605, "1:00:05"},
                                               {36061, "10:01:01"}, {-5, "0:00"}};
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(CRay_guiDlg::FormatTimeString(seconds), text) << seconds;
  }
}

TEST_F(DialogTest, ProgressValues) {
  EXPECT_EQ(dialog_.UpdateProgress(8, 1, 40, 5), 1);
  EXPECT_EQ(dialog_.percent(), "12.5%");
  EXPECT_EQ(dialog_.estimated_total_time(), "0:40");
  EXPECT_EQ(dialog_.elapsed_time(), "0:05");
  EXPECT_EQ(dialog_.estimated_time_left(), "0:35");
  // Nothing counted yet, and an estimate already passed.
  EXPECT_EQ(dialog_.UpdateProgress(0, 0, 3, 7), 1);
  EXPECT_EQ(dialog_.percent(), "0.0%");
  EXPECT_EQ(dialog_.estimated_time_left(), "0:00");
}

TEST(DialogWithoutRender, RendererInterfaceIsHarmless) {
  EXPECT_EQ(RGUI_UpdateProgress(10, 5, 2, 1), 1);
  RGUI_SetStage("Loading", "Objects Loaded", "Total Objects");
  RGUI_SetJobName("x.tif");
  RGUI_SetAutoClose(1);
}

}  // namespace
