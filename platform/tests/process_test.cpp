// Programs started from an argument vector: words reach the program as given (no shell),
// exit codes and signals come back, waits keep their limit, PATH is searched, and a
// program nobody waits for is reaped.

#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/paths.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory of its own with a script that writes its arguments, one a line.
class Spawn : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat_temp_name("spawn_test_", "");
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    script_ = dir_ + "/show-args";
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\nexit 3\n";
    chmod(script_.c_str(), 0700);
  }
  void TearDown() override {
    std::remove((script_ + ".out").c_str());
    std::remove(script_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, script_;
};

TEST_F(Spawn, WordsArriveAsGivenAndTheExitCodeComesBack) {
  PlatProcess p = plat_spawn({script_, "a b", "$HOME", "*", "; rm -rf x", ""});
  ASSERT_TRUE(p);
  int code = -1;
  ASSERT_TRUE(p.wait(10000, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(read_file(script_ + ".out"), "a b\n$HOME\n*\n; rm -rf x\n\n");
}

TEST_F(Spawn, ProgramsAreFoundAlongPath) {
  const std::string old = plat_getenv("PATH") ? plat_getenv("PATH") : "";
  plat_putenv(("PATH=" + dir_ + ":" + old).c_str());
  EXPECT_EQ(plat_find_program("show-args"), script_);
  PlatProcess p = plat_spawn({"show-args", "x"});
  plat_putenv(("PATH=" + old).c_str());
  ASSERT_TRUE(p);
  int code = -1;
  ASSERT_TRUE(p.wait(10000, &code));
  EXPECT_EQ(read_file(script_ + ".out"), "x\n");
  EXPECT_EQ(plat_find_program("no-such-program-here"), "");
  EXPECT_EQ(plat_find_program(dir_), "");  // a directory is no program
  std::string error;
  EXPECT_FALSE(plat_spawn({"no-such-program-here"}, &error));
  EXPECT_NE(error.find("no-such-program-here"), std::string::npos);
  EXPECT_FALSE(plat_spawn({}));
}

TEST_F(Spawn, WaitsKeepTheirLimitAndSignalsCount) {
  PlatProcess p = plat_spawn({"/bin/sleep", "30"});
  ASSERT_TRUE(p);
  const auto start = std::chrono::steady_clock::now();
  int code = -1;
  EXPECT_FALSE(p.wait(50, &code));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  kill(p.pid(), SIGTERM);
  ASSERT_TRUE(p.wait(-1, &code));
  EXPECT_EQ(code, 128 + SIGTERM);
}

// A program left running is reaped when it ends: no zombie stays behind.
TEST_F(Spawn, AProgramNobodyWaitsForIsReaped) {
  int pid = 0;
  {
    PlatProcess p = plat_spawn({"/bin/true"});
    ASSERT_TRUE(p);
    pid = p.pid();
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " still there (a zombie?)";
}

}  // namespace
