// Starting other programs with posix_spawn from an argument vector and reaping them.
// Standard input comes from a file opened in the child by the spawn's file actions, so
// no pipe (and no SIGPIPE) is involved; descriptors above 2 are closed in the child.
// Process handles share one record per program, kept by a reaper thread that waits for
// the program's end.
#include "platform/process.h"

#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/paths.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

constexpr int kFirstInheritedDescriptor = 3;
constexpr int kPollMs = 5;
constexpr int kTerminateGraceMs = 1000;
constexpr const char* kNoInput = "/dev/null";
constexpr const char* kConsoleLogFolder = "/logs";
constexpr const char* kConsoleLogSuffix = ".log";
constexpr uint32_t kSignalExitBase = 128;
constexpr mode_t kConsoleLogMode = 0600;
constexpr mode_t kConsoleLogFolderMode = 0700;

}  // namespace

PlatProcess::~PlatProcess() {
  if (pid_ <= 0) return;
  terminate();
  if (!wait(kTerminateGraceMs)) {
    kill(pid_, SIGKILL);
    wait(-1);
  }
}

bool PlatProcess::start(const std::vector<std::string>& argv, const std::string& input_path) {
  if (pid_ > 0 || argv.empty() || argv[0].empty()) return false;
  exit_code_ = -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The input is opened here first, so that a file that cannot be read fails the start
  // instead of leaving the program without its input.
  const std::string input = input_path.empty() ? kNoInput : input_path;
  const int probe = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return false;
  close(probe);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ok = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, kFirstInheritedDescriptor) == 0;
#endif
  pid_t pid = 0;
  if (ok) ok = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!ok) return false;
  pid_ = pid;
  return true;
}

bool PlatProcess::wait(int timeout_ms) {
  if (pid_ <= 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, timeout_ms < 0 ? 0 : WNOHANG);
    if (r == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = 0;
      return true;
    }
    if (r < 0 && errno != EINTR) {  // reaped elsewhere: its status is lost
      pid_ = 0;
      exit_code_ = -1;
      return true;
    }
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    if (timeout_ms >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

void PlatProcess::terminate() {
  if (pid_ > 0) kill(pid_, SIGTERM);
}

void PlatProcess::detach() {
  if (pid_ <= 0) return;
  const pid_t pid = pid_;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  pid_ = 0;
}

// ---- Process handles ----

namespace {

// One started program, shared by its handles and its reaper.
struct Child {
  std::mutex mutex;
  std::condition_variable ended_signal;
  pid_t pid = 0;
  bool own_group = false;  // it leads a process group of its own
  bool ended = false;
  bool terminated = false;  // TerminateProcess ended it with terminated_code
  uint32_t terminated_code = 0;
  uint32_t code = STILL_ACTIVE;
};

void reap(const std::shared_ptr<Child>& child) {
  const pid_t pid = child->pid;
  // The program is first only waited for, and reaped under the record's lock: until
  // `ended` is set its pid (and its group's id) cannot have passed to another process, so
  // TerminateProcess never signals a stranger.
  siginfo_t info{};
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> lock(child->mutex);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  uint32_t code = 1;  // reaped elsewhere: its status is lost
  if (child->terminated) {
    code = child->terminated_code;
  } else if (r == pid) {
    if (WIFEXITED(status)) code = uint32_t(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) code = kSignalExitBase + uint32_t(WTERMSIG(status));
  }
  child->ended = true;
  child->code = code;
  child->ended_signal.notify_all();
}

// The file a new console's output goes to: <settings>/logs/<program>.log ("" when the
// folder cannot be made).
std::string console_log_path(const std::string& program) {
  const std::string settings = plat_settings_dir(true);
  if (settings.empty()) return "";
  const std::string folder = settings + kConsoleLogFolder;
  if (mkdir(folder.c_str(), kConsoleLogFolderMode) != 0 && errno != EEXIST) return "";
  size_t start = program.find_last_of('/');
  start = start == std::string::npos ? 0 : start + 1;
  std::string name = program.substr(start);
  if (name.empty() || name == "." || name == "..") name = "program";
  return folder + "/" + name + kConsoleLogSuffix;
}

}  // namespace

struct PlatProcessObject {
  std::shared_ptr<Child> child;
};

bool CreateProcess(const std::vector<std::string>& argv, uint32_t flags,
                   PROCESS_INFORMATION* info) {
  if (!info) return false;
  *info = PROCESS_INFORMATION();
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const bool console = (flags & CREATE_NEW_CONSOLE) != 0;
  // A session of its own is also a group of its own.
  const bool own_group = console || (flags & CREATE_NEW_PROCESS_GROUP) != 0;
  std::string output = console ? console_log_path(argv[0]) : "";
  if (console && output.empty()) output = kNoInput;  // no log folder: the output is dropped
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  bool ok = true;
  if (console) {
    ok = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kNoInput, O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                          O_WRONLY | O_CREAT | O_APPEND, kConsoleLogMode) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0 &&
         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
  } else if (own_group) {
    ok = posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0;
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, kFirstInheritedDescriptor) == 0;
#endif
  pid_t pid = 0;
  if (ok) ok = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (!ok) return false;

  auto child = std::make_shared<Child>();
  child->pid = pid;
  child->own_group = own_group;
  try {
    std::thread(reap, child).detach();
  } catch (...) {
    // Without a reaper nobody could tell its end: it is not left running unwatched.
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  info->hProcess = new PlatProcessObject{child};
  info->hThread = new PlatProcessObject{child};
  info->dwProcessId = uint32_t(pid);
  info->dwThreadId = uint32_t(pid);
  return true;
}

uint32_t WinExec(const std::vector<std::string>& argv, uint32_t /*show*/) {
  PROCESS_INFORMATION info;
  if (!CreateProcess(argv, CREATE_NEW_CONSOLE, &info)) return WINEXEC_FILE_NOT_FOUND;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return WINEXEC_STARTED;
}

uint32_t WaitForSingleObject(HPROCESS process, uint32_t milliseconds) {
  if (!process) return WAIT_FAILED;
  Child& child = *process->child;
  std::unique_lock<std::mutex> lock(child.mutex);
  if (milliseconds == INFINITE) {
    child.ended_signal.wait(lock, [&] { return child.ended; });
    return WAIT_OBJECT_0;
  }
  const bool ended = child.ended_signal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                                 [&] { return child.ended; });
  return ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool GetExitCodeProcess(HPROCESS process, uint32_t* code) {
  if (!process || !code) return false;
  Child& child = *process->child;
  std::lock_guard<std::mutex> lock(child.mutex);
  *code = child.ended ? child.code : STILL_ACTIVE;
  return true;
}

bool TerminateProcess(HPROCESS process, uint32_t exit_code) {
  if (!process) return false;
  Child& child = *process->child;
  std::lock_guard<std::mutex> lock(child.mutex);
  if (child.ended || child.terminated) return false;
  if (kill(child.own_group ? -child.pid : child.pid, SIGKILL) != 0) return false;
  child.terminated = true;
  child.terminated_code = exit_code;
  return true;
}

bool CloseHandle(HPROCESS process) {
  if (!process) return false;
  delete process;
  return true;
}
