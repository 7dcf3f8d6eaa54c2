// Starting other programs with posix_spawnp from an argument vector and reaping them.
// Standard input comes from a file opened in the child by the spawn's file actions, so
// no pipe (and no SIGPIPE) is involved; descriptors above 2 are closed in the child.
#include "platform/process.h"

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
