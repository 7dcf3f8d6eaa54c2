// A call that could wait for ever (opening a pipe, say) run in a child process of its own,
// so that a test fails on it instead of hanging.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

// The call's result (0 to 255) when it returned within the limit; -1 when it was still
// running then (the child is ended), -2 when it could not be run or died.
inline int bounded_call(const std::function<int()>& call,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) _exit(call() & 0xff);
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}
