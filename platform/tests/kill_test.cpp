// Kill requests: a termination kills at once; an interrupt asks on the process's terminal
// first, and kills at once when there is no terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/kill.h"
#include "platform/tests/terminal.h"

namespace {

constexpr int kKilled = 41;     // the kill step ran
constexpr int kEnded = 42;      // the watch was ended by its owner
constexpr int kSurvived = 43;   // nothing ended the child in time
constexpr int kChildLimitSeconds = 20;
constexpr int kWaitMs = 10000;

// The child: a watch whose kill step ends the process with kKilled. It reports "r" on
// `to_parent` once the watch runs, and ends the watch when it reads "e" on `from_parent`.
[[noreturn]] void run_child(int to_parent, int from_parent) {
  {
    PlatKillWatch watch([] { _exit(kKilled); },
                        [] { return PlatKillQuestion{"Kill Orvanta Test", "Kill the test job?"}; });
    if (write(to_parent, "r", 1) != 1) _exit(126);
    // The signals interrupt the wait; the limit counts from the start.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kChildLimitSeconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) _exit(kSurvived);
      pollfd wait{from_parent, POLLIN, 0};
      if (poll(&wait, 1, int(left.count())) == 1) break;
    }
  }
  _exit(kEnded);
}

struct Child {
  pid_t pid = -1;
  int terminal = -1;  // the master side of the child's terminal, or -1
  int ready = -1;
  int control = -1;
  ~Child() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {terminal, ready, control})
      if (fd >= 0) close(fd);
  }
};

// Starts the child on a terminal of its own, or with none (a new session without one).
bool start(Child& child, bool with_terminal) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) return false;
  const pid_t pid = with_terminal ? forkpty(&child.terminal, nullptr, nullptr, nullptr) : fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!with_terminal && setsid() < 0) _exit(126);
    close(up[0]);
    close(down[1]);
    run_child(up[1], down[0]);
  }
  close(up[1]);
  close(down[0]);
  child.pid = pid;
  child.ready = up[0];
  child.control = down[1];
  char c = 0;
  pollfd wait{child.ready, POLLIN, 0};
  return poll(&wait, 1, kWaitMs) == 1 && read(child.ready, &c, 1) == 1 && c == 'r';
}

int exit_status(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool still_running(pid_t pid) {
  usleep(200 * 1000);
  return waitpid(pid, nullptr, WNOHANG) == 0;
}

const char* const kQuestion = "Kill Orvanta Test: Kill the test job? (y/N) ";

TEST(KillWatch, InterruptOnATerminalAsksAndTheAnswerDecides) {
  struct Case {
    const char* answer;
    bool kills;
  };
  for (const Case& c : {Case{"y\n", true}, Case{"YES\n", true}, Case{"n\n", false},
                        Case{"\n", false}, Case{"maybe\n", false}}) {
    SCOPED_TRACE(c.answer);
    Child child;
    ASSERT_TRUE(start(child, true));
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    EXPECT_TRUE(terminal_shows(child.terminal, kQuestion));
    ASSERT_EQ(write(child.terminal, c.answer, strlen(c.answer)), ssize_t(strlen(c.answer)));
    if (c.kills) {
      EXPECT_EQ(exit_status(child.pid), kKilled);
      continue;
    }
    EXPECT_TRUE(still_running(child.pid));
    // Asked again on the next interrupt; a termination needs no answer.
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    EXPECT_TRUE(terminal_shows(child.terminal, kQuestion));
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(exit_status(child.pid), kKilled);
  }
}

TEST(KillWatch, TerminationKillsWithoutAsking) {
  Child child;
  ASSERT_TRUE(start(child, true));
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(exit_status(child.pid), kKilled);
  EXPECT_EQ(read_terminal_until(child.terminal, "?").find("Kill"), std::string::npos);
}

TEST(KillWatch, InterruptWithoutATerminalKillsAtOnce) {
  Child child;
  ASSERT_TRUE(start(child, false));
  ASSERT_EQ(kill(child.pid, SIGINT), 0);
  EXPECT_EQ(exit_status(child.pid), kKilled);
}

TEST(KillWatch, EndingTheWatchDropsAWaitingQuestion) {
  Child child;
  ASSERT_TRUE(start(child, true));
  ASSERT_EQ(kill(child.pid, SIGINT), 0);
  EXPECT_TRUE(terminal_shows(child.terminal, kQuestion));
  ASSERT_EQ(write(child.control, "e", 1), 1);
  EXPECT_EQ(exit_status(child.pid), kEnded);
}

}  // namespace
