// Programs started with posix_spawn from an argument vector. A program its owner stops
// waiting for is handed to a reaper thread that waits for its end, so that no zombie is
// left behind and the caller never blocks on it.

#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/env.h"

extern char** environ;

namespace {

constexpr int kSignalExitBase = 128;  // a shell's exit code for "ended by a signal"
constexpr int kLongestPollMs = 10;    // waits with a limit look this often at the latest

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kSignalExitBase + WTERMSIG(status);
  return -1;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

PlatProcess::~PlatProcess() { release(); }

PlatProcess::PlatProcess(PlatProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), ended_(other.ended_), exit_code_(other.exit_code_) {}

PlatProcess& PlatProcess::operator=(PlatProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, 0);
    ended_ = other.ended_;
    exit_code_ = other.exit_code_;
  }
  return *this;
}

void PlatProcess::release() {
  if (pid_ > 0 && !ended_) {
    const pid_t pid = pid_;
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = 0;
}

bool PlatProcess::wait(int timeout_ms, int* exit_code) {
  if (pid_ <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int pause_ms = 1;
  while (!ended_) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, timeout_ms < 0 ? 0 : WNOHANG);
    if (got == pid_) {
      ended_ = true;
      exit_code_ = exit_code_of(status);
      break;
    }
    if (got < 0 && errno != EINTR) return false;
    if (got == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(pause_ms), deadline - now));
      pause_ms = std::min(pause_ms * 2, kLongestPollMs);
    }
  }
  if (exit_code) *exit_code = exit_code_;
  return true;
}

std::string plat_find_program(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return executable_file(name) ? name : std::string();
  const char* path = plat_getenv("PATH");
  if (!path) return std::string();
  const std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry of PATH is the working directory.
    const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    const std::string candidate = dir + "/" + name;
    if (executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

PlatProcess plat_spawn(const std::vector<std::string>& argv, std::string* error) {
  PlatProcess process;
  if (argv.empty()) {
    if (error) *error = "no program named";
    return process;
  }
  const std::string program = plat_find_program(argv[0]);
  if (program.empty()) {
    if (error) *error = argv[0] + ": no such program";
    return process;
  }
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = program + ": " + std::strerror(rc);
    return process;
  }
  process.pid_ = pid;
  return process;
}
