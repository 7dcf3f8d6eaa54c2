// Kill requests by signal: a self-pipe wakes a watcher thread, which runs the program's
// kill step outside the signal handler, after asking on the terminal for an interrupt.
#include "platform/kill.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// One watch at a time: the handler writes here.
int kill_pipe[2] = {-1, -1};
struct sigaction old_int {};
struct sigaction old_term {};

constexpr char kInterrupt = 'i';
constexpr char kTerminate = 't';
constexpr char kQuit = 'q';
constexpr size_t kAnswerLimit = 64;

void on_kill_signal(int signal_number) {
  const int saved = errno;
  const char wake = signal_number == SIGINT ? kInterrupt : kTerminate;
  if (write(kill_pipe[1], &wake, 1) < 0) {
    // Nothing to do: a full pipe already holds a wake-up.
  }
  errno = saved;
}

// Reads one byte of the wake-up pipe; 0 when it is closed or broken.
char next_request() {
  for (;;) {
    char c = 0;
    const ssize_t n = read(kill_pipe[0], &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

void write_text(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

bool is_yes(const std::string& answer) {
  size_t start = answer.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  size_t end = answer.find_last_not_of(" \t\r");
  std::string word = answer.substr(start, end - start + 1);
  for (char& c : word) c = char(c | 0x20);
  return word == "y" || word == "yes";
}

}  // namespace

PlatKillWatch::PlatKillWatch(std::function<void()> on_kill,
                             std::function<PlatKillQuestion()> question)
    : on_kill_(std::move(on_kill)), question_(std::move(question)) {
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
    const char c = next_request();
    if (c == 0 || c == kQuit) return;
    if (c == kInterrupt && question_) {
      const PlatKillQuestion question = question_();
      if (!question.text.empty()) {
        // The process's controlling terminal, whatever its standard streams are.
        const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal >= 0) {
          const int answer = AskOnTerminal(terminal, question);
          close(terminal);
          if (answer < 0) return;
          if (answer == 0) continue;
        }
      }
    }
    on_kill_();
  }
}

int PlatKillWatch::AskOnTerminal(int terminal, const PlatKillQuestion& question) {
  std::string prompt = "\n";
  if (!question.caption.empty()) prompt += question.caption + ": ";
  prompt += question.text + " (y/N) ";
  write_text(terminal, prompt);
  std::string answer;
  for (;;) {
    pollfd waits[2] = {{terminal, POLLIN, 0}, {kill_pipe[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (waits[1].revents != 0) {
      const char c = next_request();
      if (c == 0 || c == kQuit) {
        write_text(terminal, "\n");
        return -1;
      }
      if (c == kTerminate) return 1;
      continue;  // another interrupt: the question already waits
    }
    if (waits[0].revents == 0) continue;
    char buffer[kAnswerLimit];
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return 0;  // end of input: the default answer
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') return is_yes(answer) ? 1 : 0;
      if (answer.size() < kAnswerLimit) answer += buffer[i];
    }
  }
}

void plat_end_process_now(int status) { _exit(status); }
