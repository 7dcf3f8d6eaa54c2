// Other programs, started from an argument vector with posix_spawn (never through a
// shell, so no word of the vector is split or expanded): waiting for one with a time
// limit, its exit code, and programs looked for along PATH.
#pragma once

#include <string>
#include <vector>

// A started program. Moving hands it over. A program its owner did not wait for is left
// running when the owner goes, and is reaped by the platform when it ends (no zombie).
class PlatProcess {
 public:
  PlatProcess() = default;
  ~PlatProcess();
  PlatProcess(PlatProcess&& other) noexcept;
  PlatProcess& operator=(PlatProcess&& other) noexcept;
  PlatProcess(const PlatProcess&) = delete;
  PlatProcess& operator=(const PlatProcess&) = delete;

  explicit operator bool() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Waits up to `timeout_ms` (negative: without limit) for the program to end: true with
  // its exit code (128 + the signal's number when a signal ended it), false while it runs.
  bool wait(int timeout_ms, int* exit_code);

 private:
  friend PlatProcess plat_spawn(const std::vector<std::string>& argv, std::string* error);
  void release();  // leaves a running program to the reaper

  int pid_ = 0;
  bool ended_ = false;
  int exit_code_ = 0;
};

// Starts argv[0] (a path, or a name looked for along PATH) with the words of argv as its
// arguments, with standard input from /dev/null and the caller's output and errors. An
// empty process, with the reason in *error when given, when it cannot be started.
PlatProcess plat_spawn(const std::vector<std::string>& argv, std::string* error = nullptr);

// The program a name stands for: a name with '/' when that file is executable, else the
// first executable file of that name in PATH's directories; "" when there is none.
std::string plat_find_program(const std::string& name);
