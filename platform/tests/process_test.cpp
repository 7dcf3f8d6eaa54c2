// Programs started from an argument vector: arguments arrive as given (no shell reads
// them), standard input comes from the file named, the exit status is read back, a
// program that cannot start fails the start, a wait with a limit ends in time, and a
// program left to run on is reaped.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/tests/scratch.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvanta-process-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

TEST_F(Process, ArgumentsAndInputArriveAsGivenAndTheStatusComesBack) {
  const std::string input = dir_ + "/in.txt", out = dir_ + "/out.txt";
  std::ofstream(input) << "page text\n";
  PlatProcess p;
  // Blanks, quotes and a semicolon reach the program as they are: no shell splits them.
  ASSERT_TRUE(p.start({"sh", "-c", "printf '%s|' \"$@\" >\"$0\"; cat >>\"$0\"; exit 3",
                       out, "a b", "'q'", "x;y"},
                      input));
  EXPECT_TRUE(p.running());
  ASSERT_TRUE(p.wait(-1));
  EXPECT_FALSE(p.running());
  EXPECT_EQ(p.exit_code(), 3);
  EXPECT_EQ(read_file(out), "a b|'q'|x;y|page text\n");
}

TEST_F(Process, AProgramThatCannotStartFailsTheStart) {
  PlatProcess p;
  EXPECT_FALSE(p.start({"no-such-program-orvanta"}, ""));
  EXPECT_FALSE(p.start({}, ""));
  EXPECT_FALSE(p.start({"true"}, dir_ + "/missing-input"));
  EXPECT_FALSE(p.running());
  EXPECT_EQ(p.exit_code(), -1);
}

TEST_F(Process, AWaitWithALimitEndsInTimeAndTerminateEndsTheProgram) {
  PlatProcess p;
  ASSERT_TRUE(p.start({"sleep", "30"}, ""));
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(p.wait(50));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_FALSE(p.start({"true"}, ""));  // one program at a time
  p.terminate();
  ASSERT_TRUE(p.wait(-1));
  EXPECT_EQ(p.exit_code(), -1);  // ended by a signal
  // Started again once it has ended; without input it reads an empty /dev/null.
  ASSERT_TRUE(p.start({"sh", "-c", "test \"$(cat)\" = ''"}, ""));
  ASSERT_TRUE(p.wait(-1));
  EXPECT_EQ(p.exit_code(), 0);
}

// A program left to run on by itself outlives its holder and is reaped when it ends: no
// zombie stays behind.
TEST_F(Process, ADetachedProgramRunsOnAndIsReaped) {
  const std::string out = dir_ + "/late.txt";
  {
    PlatProcess p;
    ASSERT_TRUE(p.start({"sh", "-c", "sleep 0.2; echo $$ >\"$0\"", out}, ""));
    p.detach();
    EXPECT_FALSE(p.running());
  }  // the holder goes with the program still running
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string written;
  while ((written = read_file(out)).empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(written.empty()) << "the program did not run on";
  const pid_t pid = std::stoi(written);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " still there (a zombie?)";
}

// ---- Process handles ----

bool gone_within(pid_t pid, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return kill(pid, 0) != 0;
}

TEST_F(Process, AHandlePollsStillActiveThenTheExitCode) {
  PROCESS_INFORMATION info;
  ASSERT_TRUE(CreateProcess({"/bin/sh", "-c", "sleep 0.5; exit 3"}, 0, &info));
  EXPECT_NE(info.dwProcessId, 0u);
  uint32_t code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(code, 259u);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 100), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  EXPECT_EQ(WaitForSingleObject(info.hThread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  // A signal's end is told apart from a normal one.
  ASSERT_TRUE(CreateProcess({"/bin/sh", "-c", "kill -TERM $$"}, 0, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 128u + SIGTERM);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST_F(Process, TheProgramPathIsTakenAsGivenAndFailuresStartNothing) {
  PROCESS_INFORMATION info;
  // No search along PATH: a bare name is a file of the working directory.
  const std::vector<std::vector<std::string>> refused = {
      {"sh", "-c", "exit 0"}, {dir_ + "/missing"}, {dir_}, {""}, {}};
  for (const auto& argv : refused) {
    EXPECT_FALSE(CreateProcess(argv, 0, &info)) << (argv.empty() ? "(none)" : argv[0]);
    EXPECT_EQ(info.hProcess, nullptr);
    EXPECT_EQ(info.dwProcessId, 0u);
  }
  EXPECT_EQ(WinExec({dir_ + "/missing"}, 5), WINEXEC_FILE_NOT_FOUND);
  EXPECT_EQ(WaitForSingleObject(HPROCESS(nullptr), 0), WAIT_FAILED);
}

TEST_F(Process, AProgramWhoseHandlesAreClosedUnwaitedIsStillReaped) {
  PROCESS_INFORMATION info;
  ASSERT_TRUE(CreateProcess({"/bin/sh", "-c", "sleep 0.1"}, 0, &info));
  const pid_t pid = pid_t(info.dwProcessId);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_TRUE(gone_within(pid, std::chrono::seconds(10))) << "process " << pid << " (a zombie?)";
}

// A program of a group of its own is ended at once with what it started and left
// running (here a loop that appends to a file): the file stops growing, and the exit code
// is the one given. A program that has ended can no longer be terminated.
TEST_F(Process, TerminatingAGroupLeaderEndsItsWholeGroup) {
  const std::string log = dir_ + "/log";
  PROCESS_INFORMATION info;
  ASSERT_TRUE(CreateProcess({"/bin/sh", "-c", "(while :; do echo x >>\"$0\"; sleep 0.02; done) & wait", log},
                            CREATE_NEW_PROCESS_GROUP, &info));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read_file(log).empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(read_file(log).empty());
  EXPECT_TRUE(TerminateProcess(info.hProcess, 7));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  uint32_t code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(TerminateProcess(info.hProcess, 7));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const size_t length = read_file(log).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(read_file(log).size(), length) << "the loop the program started still runs";
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_FALSE(TerminateProcess(HPROCESS(nullptr), 0));
}

TEST_F(Process, ANewConsoleIsASessionWithoutInputWritingToItsLog) {
  ScopedEnv settings("ORVANTA_WINDIR", dir_.c_str());
  const std::string session = dir_ + "/session.txt";
  // The shell's own session id is field 6 of its /proc stat line.
  const std::string script =
      "read -r a b c d e sid rest </proc/self/stat; echo $sid >\"$0\"; echo out; "
      "echo err >&2; test -z \"$(cat)\"";
  for (int run = 0; run < 2; ++run) {
    PROCESS_INFORMATION info;
    ASSERT_TRUE(CreateProcess({"/bin/sh", "-c", script, session}, CREATE_NEW_CONSOLE, &info));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    uint32_t code = 99;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 0u) << "standard input was not empty";
    EXPECT_EQ(std::stoi(read_file(session)), int(info.dwProcessId)) << "not a session leader";
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  // Appended, not replaced.
  EXPECT_EQ(read_file(dir_ + "/logs/sh.log"), "out\nerr\nout\nerr\n");
  const std::string mark = dir_ + "/winexec.txt";
  EXPECT_EQ(WinExec({"/bin/sh", "-c", "echo ran >\"$0\"", mark}, 5), WINEXEC_STARTED);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read_file(mark).empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(mark), "ran\n");
}

}  // namespace
