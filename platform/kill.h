// Requests to end the program from outside (SIGINT, SIGTERM: Ctrl-C, kill), turned into
// a call on a thread of their own, so that a program can end its job as its Kill button
// would while its main thread is busy; and ending the process at once.
#pragma once

#include <functional>
#include <string>
#include <thread>

// What an interrupt (Ctrl-C) asks before it kills: the question a Kill button's message
// box would show. Empty: an interrupt kills at once, as a termination does.
struct PlatKillQuestion {
  std::string caption;
  std::string text;
};

// While it lives, every SIGTERM makes a watcher thread call `on_kill`. A SIGINT does the
// same when `question` gives an empty text or the process has no terminal; with a
// terminal, the question is asked there first (answer y or yes to kill; anything else,
// and end of input, keep the job running). A termination while the question waits kills
// at once; further interrupts while it waits are the same request. The signal handlers it
// replaces come back when it goes; a question still waiting is dropped then. The handler
// itself only wakes the watcher. When the watcher cannot be set up, signals keep their
// old handling.
class PlatKillWatch {
 public:
  explicit PlatKillWatch(std::function<void()> on_kill,
                         std::function<PlatKillQuestion()> question = {});
  ~PlatKillWatch();
  PlatKillWatch(const PlatKillWatch&) = delete;
  PlatKillWatch& operator=(const PlatKillWatch&) = delete;

 private:
  void Watch();
  // The terminal's answer: 1 kill, 0 keep running, -1 the watch is ending.
  int AskOnTerminal(int terminal, const PlatKillQuestion& question);

  std::function<void()> on_kill_;
  std::function<PlatKillQuestion()> question_;
  std::thread thread_;
  bool active_ = false;
};

// Ends the process with `status` at once, without exit handlers or destructors (other
// threads may still be running).
[[noreturn]] void plat_end_process_now(int status);
