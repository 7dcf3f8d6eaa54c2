// Top-level windows as other processes see them: a titled top-level window is entered in
// the title registry of platform/winmsg.h under its current title, and what other
// processes post to it is put in its thread's queue as a posted message. A listening
// thread takes the posts off the channel; it starts with the first titled window.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <strings.h>
#include <unistd.h>

#include "platform/win/window_internal.h"
#include "platform/winmsg.h"

namespace platwin {

namespace {

// How long the listener waits on the channel before it looks whether it should stop.
constexpr int kListenSliceMs = 100;

class Listener {
 public:
  ~Listener() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void start() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Registry numbers of this process's titled windows, and the window each stands for.
std::map<uint32_t, uint32_t>& titled() {
  static auto* map = new std::map<uint32_t, uint32_t>;  // used under the clock's lock
  return *map;
}

void deliver(const PLAT_POSTED_MESSAGE& m) {
  Lock lock(plat_clock_lock());
  auto at = titled().find(m.window);
  if (at == titled().end() || !find(at->second) || !remote_message_allowed(m.message)) return;
  if (!post_locked(at->second, m.message, static_cast<WPARAM>(m.wparam),
                   static_cast<LPARAM>(m.lparam), false, plat_clock_now_locked()))
    return;
  // The message keeps the sender the kernel named (plat_message_sender_pid).
  if (ThreadQueue* q = queue_of(find(at->second)->thread)) q->posted_senders.back() = m.sender_pid;
}

void Listener::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (stop_) return;
    }
    PLAT_POSTED_MESSAGE m;
    const int got = plat_receive_posted(&m, kListenSliceMs);
    if (got == 1) {
      deliver(m);
    } else if (got < 0) {
      // No titled window at the moment: wait for one (or the end).
      std::unique_lock<std::mutex> guard(mutex_);
      wake_.wait_for(guard, std::chrono::milliseconds(kListenSliceMs));
    }
  }
}

Listener& listener() {
  // Made after the window system's own state, so it stops before that state could go.
  static Listener l;
  return l;
}

}  // namespace

bool remote_message_allowed(uint32_t message) {
  return message >= WM_USER || message == WM_NULL || message == WM_CLOSE ||
         message == WM_COMMAND;
}

bool remote_window(uint32_t handle, PLAT_WINDOW_REF* ref) {
  if (handle < kHandleLimit || handle - kHandleLimit >= sys().remote_windows.size())
    return false;
  *ref = sys().remote_windows[handle - kHandleLimit];
  return true;
}

void sync_title(Window* w) {
  const bool wanted = !w->destroyed && !(w->style & WS_CHILD) && !w->text.empty();
  if (w->title_entry && (!wanted || w->title_registered != w->text)) {
    plat_window_unregister(w->title_entry);
    titled().erase(w->title_entry);
    w->title_entry = 0;
    w->title_registered.clear();
  }
  if (!wanted || w->title_entry) return;
  // A title the registry cannot take (too long) leaves the window unknown to others.
  const uint32_t entry = plat_window_register(w->text.c_str());
  if (!entry) return;
  w->title_entry = entry;
  w->title_registered = w->text;
  titled()[entry] = w->handle;
  listener().start();
}

}  // namespace platwin

using namespace platwin;

HWND FindWindow(const char* class_name, const char* title) {
  if (!title) return nullptr;
  {
    Lock lock(plat_clock_lock());
    for (uint32_t h : sys().top_level) {
      const Window* w = find(h);
      if (!w || w->text != title) continue;
      if (class_name && strcasecmp(w->cls->name.c_str(), class_name) != 0) continue;
      return hwnd_of(h);
    }
  }
  PLAT_WINDOW_REF ref;
  // This process's own entries were looked at above, as windows.
  if (!plat_find_window(title, &ref) || ref.pid == getpid()) return nullptr;
  Lock lock(plat_clock_lock());
  auto& remote = sys().remote_windows;
  for (size_t i = 0; i < remote.size(); ++i)
    if (remote[i].pid == ref.pid && remote[i].window == ref.window)
      return hwnd_of(kHandleLimit + uint32_t(i));
  // Handles are never reused, so one that a program kept cannot come to name another
  // window; past the limit no new window of another process can be found.
  if (remote.size() >= kRemoteLimit) return nullptr;
  remote.push_back(ref);
  return hwnd_of(kHandleLimit + uint32_t(remote.size() - 1));
}
