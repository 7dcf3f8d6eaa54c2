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

}  // namespace
