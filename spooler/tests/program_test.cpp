// The spooler program as the front ends start it: a one-job list started directly, lists
// that cannot be opened or hold no job, two spoolers at once each taking their own
// jobs' reports, SPOOLER_EXIT, and the real renderers on the shipped example drawing
// (completed, a missing program and drawing, a render ended by SIGTERM).
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/paths.h"
#include "spooler/tests/spooler_fixture.h"

namespace spooler_test {
namespace {

constexpr uint32_t kProgramLimitMs = 120000;

class Program : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    cwd_ = plat_getcwd();
    ASSERT_TRUE(plat_chdir(dir_.path()));
  }
  void TearDown() override { plat_chdir(cwd_); }

  // Starts the spooler with these arguments, its output going to its log in the settings
  // folder (a new console).
  bool start(const std::vector<std::string>& arguments, PROCESS_INFORMATION* info) {
    std::vector<std::string> argv = {SPOOLER_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return CreateProcess(argv, CREATE_NEW_CONSOLE, info);
  }
  // Runs it to its end: the exit code, or -1 when it did not end in time.
  int run(const std::vector<std::string>& arguments, uint32_t limit_ms = kProgramLimitMs) {
    PROCESS_INFORMATION info;
    if (!start(arguments, &info)) return -2;
    return finish(info, limit_ms);
  }
  static int finish(PROCESS_INFORMATION& info, uint32_t limit_ms = kProgramLimitMs) {
    int code = -1;
    if (WaitForSingleObject(info.hProcess, limit_ms) == WAIT_OBJECT_0) {
      uint32_t c = 0;
      GetExitCodeProcess(info.hProcess, &c);
      code = int(c);
    } else {
      kill(pid_t(info.dwProcessId), SIGKILL);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
  }
  std::string said() const { return read_file(path("logs/spooler.log")); }
  std::string list_log(const std::string& name) const { return read_file(path(name)); }

  std::string cwd_;
  ScopedEnv settings_{"ORVANTA_WINDIR", dir_.path().c_str()};
};

std::vector<int> children_of(int parent) {
  std::vector<int> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string stat = read_file("/proc/" + std::string(e->d_name) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back(pid);
  }
  closedir(proc);
  return children;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Program, AOneJobListStartsItsJobDirectlyWithoutLogOrWindow) {
  const std::string j = job("j.cmd", "--sleep 3000 --post 2");
  write_file(path("one.bat"), fake_line(j));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(run({"one.bat"}), 0);
  // The spooler has ended while its job still runs: it never waited, and had no window.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2500));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (starts(record()).empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<Start> s = starts(record());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].argv, (std::vector<std::string>{FAKERENDER_BINARY, j}));
  EXPECT_EQ(list_log("one.txt"), rule());
}

// A one-job list whose program cannot be started says so: there is no window whose job
// status would show it. A word holding a NUL byte names no file: the program before the
// byte is not started in its place.
TEST_F(Program, AOneJobListWhoseProgramCannotStartSaysSo) {
  const std::string j = job("j.cmd", "--post 2");
  struct Case {
    const char* name;
    std::string line;
    std::string program;  // as the message names it
  };
  const Case cases[] = {
      {"a missing program", path("no-renderer") + " @" + path("j.cmd"), path("no-renderer")},
      {"a NUL byte in the program", FAKERENDER_BINARY + std::string(1, '\0') + ".old " + j,
       FAKERENDER_BINARY + std::string("\\0.old")},
      {"a NUL byte in the argument", FAKERENDER_BINARY + (" " + j) + std::string(1, '\0') + "x",
       FAKERENDER_BINARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path("logs/spooler.log").c_str());
    write_file(path("missing.bat"), c.line + "\r\n");
    EXPECT_EQ(run({"missing.bat"}, 20000), 0);
    EXPECT_NE(said().find("Could not start job \"" + c.program + "\"."), std::string::npos) << said();
  }
  EXPECT_TRUE(starts(record()).empty());
}

// A list that cannot be opened leaves the file its log would be as it was: a mistyped
// list path must not empty someone's text file. Neither is a file other than a log made
// anew for a list that opens; a pipe is refused at once, not waited on.
TEST_F(Program, ListsThatCannotBeOpenedOrHoldNoJob) {
  write_file(path("word.bat"), std::string(FAKERENDER_BINARY) + "\r\n");
  write_file(path("empty.bat"), "");
  write_file(path("notes.md"), fake_line(job("n1.cmd", "--post 2")) + fake_line(job("n2.cmd", "--post 2")));
  mkdir(path("folder.bat").c_str(), 0700);
  ASSERT_EQ(mkfifo(path("pipe.bat").c_str(), 0600), 0);
  const std::string notes = "notes kept\n";
  for (const char* name : {".txt", "nolist.txt", "folder.txt", "pipe.txt", "notes.txt"})
    write_file(path(name), notes);
  struct Case {
    std::vector<std::string> arguments;
    const char* log;
    bool made;  // the log made anew, else kept as it was
    const char* message;
  };
  const Case cases[] = {
      {{}, ".txt", false, "Could not open batch file \"\"."},
      {{"nolist.bat"}, "nolist.txt", false, "Could not open batch file \"nolist.bat\"."},
      {{"folder.bat"}, "folder.txt", false, "Could not open batch file \"folder.bat\"."},
      {{"pipe.bat"}, "pipe.txt", false, "Could not open batch file \"pipe.bat\"."},
      {{"notes.md"}, "notes.txt", false, "holds something else; it was kept and no job was started."},
      {{"word.bat"}, "word.txt", true, nullptr},
      {{"empty.bat"}, "empty.txt", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    std::remove(path("logs/spooler.log").c_str());
    EXPECT_EQ(run(c.arguments, 20000), 0);
    EXPECT_EQ(list_log(c.log), c.made ? rule() : notes);
    if (c.message) EXPECT_NE(said().find(c.message), std::string::npos) << said();
    else EXPECT_EQ(said(), "");
  }
  EXPECT_TRUE(starts(record()).empty());
}

// The renderer's report goes to the spooler that started it, not to the newest one: both
// spoolers are up before either starts its scanshade job.
TEST_F(Program, TwoSpoolersAtOnceEachTakeTheirOwnJobsReports) {
  ScopedEnv exits("SPOOLER_EXIT", "1");
  for (const char* name : {"a", "b"}) {
    const std::string n(name);
    write_file(path(n + "2.cmd"), "-X\r\n63\r\n-Y\r\n47\r\n" ORVANTA_EXAMPLES "/example.dgn\r\n" +
                                      path(n + ".rgb") + "\r\n");
    write_file(path(n + ".bat"), fake_line(job(n + "1.cmd", "--sleep 700 --post 2")) + SCANSHADE_BINARY +
                                     " @" + path(n + "2.cmd") + "\r\n");
  }
  PROCESS_INFORMATION a, b;
  ASSERT_TRUE(start({"a.bat"}, &a));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(start({"b.bat"}, &b));
  EXPECT_EQ(finish(a), 0);
  EXPECT_EQ(finish(b), 0);
  for (const char* name : {"a", "b"}) {
    const std::string n(name), log = list_log(n + ".txt");
    const std::string first = rule() + n + "1.cmd   m.dgn   i.rgb   fakerender\r\r\n" + rule();
    EXPECT_EQ(log.substr(0, first.size()), first) << log;
    const size_t done = log.find("  Completed  Elapsed Time: ");
    EXPECT_NE(done, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - rule().size()), rule()) << log;
    EXPECT_EQ(count(log, std::string(80, '=')), 3u) << log;
  }
}

TEST_F(Program, TheRenderersReportTheirJobsAndSpoolerExitEndsTheProgram) {
  ScopedEnv exits("SPOOLER_EXIT", "1");
  const std::string drawing = ORVANTA_EXAMPLES "/example.dgn";
  const auto real = [&](const char* name, const std::string& design) {
    write_file(path(name), "-X\r\n63\r\n-Y\r\n47\r\n" + design + "\r\n" + path(std::string(name) + ".rgb") + "\r\n");
    return "@" + path(name);
  };
  write_file(path("r.bat"), std::string(SCANSHADE_BINARY) + " " + real("s.cmd", drawing) + "\r\n" +
                                RAY_BINARY + " " + real("r.cmd", drawing) + "\r\n" + path("bin/nothing") +
                                " " + real("n.cmd", drawing) + "\r\n" + SCANSHADE_BINARY + " " +
                                real("m.cmd", path("missing.dgn")) + "\r\n");
  EXPECT_EQ(run({"r.bat"}), 0) << said();
  const std::string log = list_log("r.txt");
  const size_t s = log.find("s.cmd   " + drawing + "   " + path("s.cmd.rgb") + "   scanshade\r\r\n");
  const size_t r = log.find("r.cmd   " + drawing + "   " + path("r.cmd.rgb") + "   ray\r\r\n");
  const size_t n = log.find("n.cmd   " + drawing + "   " + path("n.cmd.rgb") + "   nothing\r\r\n");
  const size_t m = log.find("m.cmd   " + path("missing.dgn"));
  ASSERT_NE(s, std::string::npos) << log;
  ASSERT_NE(r, std::string::npos) << log;
  ASSERT_NE(n, std::string::npos) << log;
  ASSERT_NE(m, std::string::npos) << log;
  EXPECT_TRUE(s < r && r < n && n < m) << log;
  // Each renderer's messages, its completion line and the spooler's rule follow its job.
  const std::string scanshade = log.substr(s, r - s), ray = log.substr(r, n - r);
  for (const std::string& part : {scanshade, ray}) {
    const size_t done = part.find("  Completed  Elapsed Time: ");
    ASSERT_NE(done, std::string::npos) << part;
    EXPECT_GT(count(part, "\r\n"), 3u) << "no messages of the renderer: " << part;
    EXPECT_EQ(part.substr(part.size() - rule().size()), rule()) << part;
  }
  // The missing program: its line, and no report.
  EXPECT_EQ(log.substr(n, m - n).find('='), std::string::npos);
  // The missing drawing: the renderer reports ERROR, which the spooler takes.
  const std::string missing = log.substr(m);
  EXPECT_NE(missing.find("  ERROR  Elapsed Time: "), std::string::npos) << missing;
  EXPECT_EQ(missing.substr(missing.size() - rule().size()), rule()) << missing;
}

TEST_F(Program, ARenderEndedBySigtermWhileRunningIsKilled) {
  ScopedEnv exits("SPOOLER_EXIT", "1");
  ASSERT_EQ(std::system((std::string(SCENEGEN_BINARY) + " facets 150000 " + path("scene.dgn")).c_str()), 0);
  write_file(path("k.cmd"), "-A\r\n-S\r\n3\r\n" + path("scene.dgn") + "\r\n" + path("k.rgb") + "\r\n");
  write_file(path("n.cmd"), "");
  // A second job keeps the dialog's queue going after the kill.
  write_file(path("k.bat"), std::string(SCANSHADE_BINARY) + " @" + path("k.cmd") + "\r\n/no/such @n.cmd\r\n");
  PROCESS_INFORMATION spooler;
  ASSERT_TRUE(start({"k.bat"}, &spooler));
  std::vector<int> renderer;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((renderer = children_of(int(spooler.dwProcessId))).empty() &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(renderer.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(renderer[0], SIGTERM), 0);
  EXPECT_EQ(finish(spooler), 0) << said();
  const std::string log = list_log("k.txt");
  const size_t killed = log.find("  Killed  Elapsed Time: ");
  ASSERT_NE(killed, std::string::npos) << log;
  EXPECT_NE(log.find(rule(), killed), std::string::npos) << log;
}

}  // namespace
}  // namespace spooler_test
