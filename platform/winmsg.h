// Top-level windows that other processes of the same user find by their exact title and
// post messages to (a message number and two parameters). Each process that registers a
// titled window listens on one Unix datagram socket in the per-user runtime directory;
// the title registry is a file per window beside it. This is only the cross-process
// channel: in-process queues and window handles of the window system are not here.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t WM_USER = 0x0400;

// A titled window as the registry shows it: the owning process and the window's number
// in that process.
struct PLAT_WINDOW_REF {
  int pid = 0;
  uint32_t window = 0;
};

// A message posted to one of this process's windows, with the sender's process id as the
// kernel reported it.
struct PLAT_POSTED_MESSAGE {
  uint32_t window = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  int sender_pid = 0;
};

// The per-user runtime directory: $XDG_RUNTIME_DIR/orvanta when that variable holds an
// absolute path, else /tmp/orvanta-<uid>. Made on first use with mode 0700; an existing
// one must be a real directory owned by this user and is narrowed to 0700. "" when it
// cannot be made safe.
std::string plat_winmsg_dir();

// Registers a window of this process under a title (1..255 bytes); returns its number
// (never 0), or 0 when the title is unusable or the directory or socket cannot be set up.
uint32_t plat_window_register(const char* title);
// Removes a window of this process from the registry; later posts to it are dropped.
void plat_window_unregister(uint32_t window);

// Finds a window of a live process of this user whose title is exactly `title`; when
// several are registered, the one registered last. Entries of processes that have ended
// are removed on the way. False when there is none.
bool plat_find_window(const char* title, PLAT_WINDOW_REF* found);
// The same, except that a window of process `preferred_pid` bearing the title wins over
// the others (the newest of its own when it has several); 0 prefers none.
bool plat_find_window_preferring(const char* title, int preferred_pid, PLAT_WINDOW_REF* found);

// Posts a message without waiting for it to be taken. False when the window's process no
// longer listens (its entry is then removed) or its queue is full.
bool plat_post_message(const PLAT_WINDOW_REF& window, uint32_t message, uint64_t wparam,
                       int64_t lparam);

// Waits up to timeout_ms (0: only what is waiting; negative: without limit) for a message
// posted to one of this process's windows. 1 with the message; 0 when none came; -1 when
// this process has no registered window to receive on. Datagrams that are malformed, sent
// by another user, or meant for a window not registered here are dropped.
int plat_receive_posted(PLAT_POSTED_MESSAGE* message, int timeout_ms);

// Unregisters every window of this process and closes its socket (also done at exit).
void plat_winmsg_close();
