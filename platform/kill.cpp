// Kill requests by signal: a self-pipe wakes a watcher thread, which runs the program's
// kill step outside the signal handler.
#include "platform/kill.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// One watch at a time: the handler writes here.
int kill_pipe[2] = {-1, -1};
struct sigaction old_int {};
struct sigaction old_term {};

constexpr char kWake = 'k';
constexpr char kQuit = 'q';

void on_kill_signal(int) {
  const int saved = errno;
  const char wake = kWake;
  if (write(kill_pipe[1], &wake, 1) < 0) {
    // Nothing to do: a full pipe already holds a wake-up.
  }
  errno = saved;
}

}  // namespace

PlatKillWatch::PlatKillWatch(std::function<void()> on_kill) : on_kill_(std::move(on_kill)) {
  if (kill_pipe[0] >= 0 || pipe2(kill_pipe, O_CLOEXEC) != 0) return;
  thread_ = std::thread(&PlatKillWatch::Watch, this);
  struct sigaction action {};
  action.sa_handler = on_kill_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &old_int);
  sigaction(SIGTERM, &action, &old_term);
  active_ = true;
}

PlatKillWatch::~PlatKillWatch() {
  if (!active_) return;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  const char quit = kQuit;
  if (write(kill_pipe[1], &quit, 1) == 1) thread_.join();
  else thread_.detach();
  close(kill_pipe[0]);
  close(kill_pipe[1]);
  kill_pipe[0] = kill_pipe[1] = -1;
}

void PlatKillWatch::Watch() {
  for (;;) {
    char c = 0;
    const ssize_t n = read(kill_pipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == kQuit) return;
    on_kill_();
  }
}

void plat_end_process_now(int status) { _exit(status); }
