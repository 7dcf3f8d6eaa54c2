// Other programs started from an argument vector (posix_spawn, never through a shell),
// waited for with a time limit, and their exit status. A program name without '/' is
// looked up on PATH. docs/platform.md, "Programs started", gives the rules.
#pragma once

#include <string>
#include <vector>

class PlatProcess {
 public:
  PlatProcess() = default;
  // A program still running is asked to end (SIGTERM), then killed after a second.
  ~PlatProcess();
  PlatProcess(const PlatProcess&) = delete;
  PlatProcess& operator=(const PlatProcess&) = delete;

  // Starts argv[0] with the arguments; its standard input is the file `input_path` (empty:
  // /dev/null), its standard output goes to this process's standard error (which it
  // shares), and it inherits no other descriptor. False when it cannot be started (no
  // such program, argv empty, the file cannot be read, or one is already running).
  bool start(const std::vector<std::string>& argv, const std::string& input_path);
  // Waits up to `timeout_ms` milliseconds (negative: as long as it takes); true once it
  // has ended.
  bool wait(int timeout_ms);
  // Asks it to end (SIGTERM); wait() then reaps it.
  void terminate();
  // Leaves a running program to run on by itself (a viewer the user closes): it is this
  // object's no more, and is reaped when it ends, so no zombie stays behind.
  void detach();
  bool running() const { return pid_ > 0; }
  // 0-255 after a normal end; -1 before the end, after a signal ended it, or when it never
  // started.
  int exit_code() const { return exit_code_; }

 private:
  int pid_ = 0;
  int exit_code_ = -1;
};
