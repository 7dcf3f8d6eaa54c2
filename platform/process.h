// Other programs started from an argument vector (posix_spawn, never through a shell),
// waited for with a time limit, and their exit status: PlatProcess for the tools, and the
// process handles (CreateProcess, WinExec, WaitForSingleObject, GetExitCodeProcess) for
// the programs that start jobs. docs/platform.md, "Programs started", gives the rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync.h"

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

// ---- Process handles ----
// A started program as a handle: waits, its exit code, and closing. Every handle is
// reaped by a thread of the platform when its program ends, whether or not a handle to it
// is still open, so no zombie stays behind.
struct PlatProcessObject;
typedef PlatProcessObject* HPROCESS;  // null is the invalid handle

// Creation flag: the program runs in a session of its own (setsid), its standard input
// is /dev/null and its standard output and error are appended to
// <settings dir>/logs/<program file name>.log.
constexpr uint32_t CREATE_NEW_CONSOLE = 0x10;
// Creation flag: the program leads a process group of its own, which TerminateProcess
// ends with it (the programs it started and left running included).
constexpr uint32_t CREATE_NEW_PROCESS_GROUP = 0x200;
// What GetExitCodeProcess gives while the program runs.
constexpr uint32_t STILL_ACTIVE = 259;
// WinExec's answers: above 31 on success, else why it failed.
constexpr uint32_t WINEXEC_FILE_NOT_FOUND = 2;
constexpr uint32_t WINEXEC_STARTED = 33;

struct PROCESS_INFORMATION {
  HPROCESS hProcess = nullptr;
  HPROCESS hThread = nullptr;  // the program's first thread: it ends with the program
  uint32_t dwProcessId = 0;
  uint32_t dwThreadId = 0;
};

// Starts argv[0] exactly as given (no search along PATH, no shell) with the arguments,
// this process's environment and working directory; no descriptor above 2 is inherited.
// flags: 0 (standard input, output and error shared with this process),
// CREATE_NEW_CONSOLE and CREATE_NEW_PROCESS_GROUP (either or both). False when the program cannot be started (missing, not
// executable, argv empty); *info is then left empty.
bool CreateProcess(const std::vector<std::string>& argv, uint32_t flags,
                   PROCESS_INFORMATION* info);
// Starts a program as CreateProcess with CREATE_NEW_CONSOLE does and lets it run by
// itself; the show state is accepted and not used. WINEXEC_STARTED, or
// WINEXEC_FILE_NOT_FOUND when it cannot be started.
uint32_t WinExec(const std::vector<std::string>& argv, uint32_t show);
// Waits in real time (also when the window system's clock is a test's fake one) up to
// `milliseconds` (INFINITE: without limit) for the program to end: WAIT_OBJECT_0 once it
// has ended, WAIT_TIMEOUT, or WAIT_FAILED for a null handle.
uint32_t WaitForSingleObject(HPROCESS process, uint32_t milliseconds);
// STILL_ACTIVE while it runs; then its exit status (0-255), or 128 + the signal's number
// when a signal ended it. False for a null handle.
bool GetExitCodeProcess(HPROCESS process, uint32_t* code);
// Ends a running program at once (SIGKILL), with every process of its group when it was
// started with CREATE_NEW_PROCESS_GROUP; its exit code becomes `exit_code`. False for a
// null handle or a program that has already ended.
bool TerminateProcess(HPROCESS process, uint32_t exit_code);
// Releases the handle; the program runs on and is still reaped when it ends.
bool CloseHandle(HPROCESS process);
