// The fatal-signal notices: one fixed buffer per signal, filled before the handler is
// installed, so that the handler only reads it.
#include "platform/fatal.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGBUS};
constexpr size_t kSignals = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kFatalStatus = 1;

// The notices live where a signal handler can read them: they cannot belong to an object.
char notice_text[kSignals][PLAT_FATAL_TEXT_MAX + 2];
size_t notice_length[kSignals];

int slot_of(int signal_number) {
  for (size_t i = 0; i < kSignals; ++i)
    if (kFatalSignals[i] == signal_number) return int(i);
  return -1;
}

void on_fatal_signal(int signal_number) {
  const int slot = slot_of(signal_number);
  if (slot >= 0) {
    const char* text = notice_text[slot];
    size_t left = notice_length[slot];
    while (left > 0) {
      const ssize_t n = write(STDERR_FILENO, text, left);
      if (n <= 0) break;
      text += n;
      left -= size_t(n);
    }
  }
  _exit(kFatalStatus);
}

}  // namespace

void plat_on_fatal_signal(int signal_number, std::string_view text) {
  const int slot = slot_of(signal_number);
  if (slot < 0) return;
  const size_t n = std::min(text.size(), PLAT_FATAL_TEXT_MAX);
  std::memcpy(notice_text[slot], text.data(), n);
  notice_text[slot][n] = '\n';
  notice_length[slot] = n + 1;
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}
