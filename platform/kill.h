// Requests to end the program from outside (SIGINT, SIGTERM: Ctrl-C, kill), turned into
// a call on a thread of their own, so that a program can end its job as its Kill button
// would while its main thread is busy; and ending the process at once.
#pragma once

#include <functional>
#include <thread>

// While it lives, every SIGINT or SIGTERM makes a watcher thread call `on_kill`; the
// signal handlers it replaces come back when it goes. The handler itself only wakes the
// watcher. When the watcher cannot be set up, signals keep their old handling.
class PlatKillWatch {
 public:
  explicit PlatKillWatch(std::function<void()> on_kill);
  ~PlatKillWatch();
  PlatKillWatch(const PlatKillWatch&) = delete;
  PlatKillWatch& operator=(const PlatKillWatch&) = delete;

 private:
  void Watch();

  std::function<void()> on_kill_;
  std::thread thread_;
  bool active_ = false;
};

// Ends the process with `status` at once, without exit handlers or destructors (other
// threads may still be running).
[[noreturn]] void plat_end_process_now(int status);
