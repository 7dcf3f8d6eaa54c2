// Titled windows across processes: the per-user runtime directory, the title registry
// (one small file per window, written beside the socket and renamed into place so that a
// reader never sees half of one) and the datagram socket each registering process
// listens on. Messages are fixed 32-byte little-endian records; only posts with integer
// parameters cross processes.
//
// Only the same user can post: the directory is 0700 and owned by the user, so nobody
// else can reach the sockets in it, and every datagram carries the sender's credentials
// (SO_PASSCRED), which the receiver checks against its own user before taking it.

#include "platform/winmsg.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/byteorder.h"
#include "platform/paths.h"

namespace {

constexpr size_t kRecordSize = 32;
constexpr unsigned char kMagic[4] = {'O', 'W', 'M', '1'};
constexpr size_t kMaxTitle = 255;
constexpr size_t kMaxEntry = 512;
constexpr const char kEntryTag[] = "orvanta-window";

// The listening side of this process. After a fork the child inherits it but owns none of
// it: `owner` tells the two apart, so the child never removes its parent's entries.
struct Port {
  std::mutex mutex;
  int fd = -1;
  int owner = 0;
  std::string dir;
  std::string socket_path;
  std::vector<uint32_t> windows;
  uint32_t next_window = 1;
  bool exit_hook = false;
};

Port& port() {
  static Port* p = new Port;  // never destroyed: the exit hook may still need it
  return *p;
}

std::string socket_path_of(const std::string& dir, int pid) {
  return dir + "/" + std::to_string(pid) + ".sock";
}

std::string entry_path_of(const std::string& dir, int pid, uint32_t window) {
  return dir + "/" + std::to_string(pid) + "-" + std::to_string(window) + ".win";
}

bool fits_sun_path(const std::string& path) {
  return path.size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool process_alive(int pid) {
  if (pid <= 0) return false;
  return kill(pid, 0) == 0 || errno == EPERM;
}

// Forgets a port inherited through fork without touching the parent's files.
void drop_inherited(Port& p) {
  if (p.owner == getpid()) return;
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
  p.owner = 0;
  p.windows.clear();
  p.dir.clear();
  p.socket_path.clear();
}

void close_port_locked(Port& p) {
  drop_inherited(p);
  if (p.owner != getpid()) return;
  for (uint32_t window : p.windows) unlink(entry_path_of(p.dir, p.owner, window).c_str());
  p.windows.clear();
  if (p.fd >= 0) close(p.fd);
  unlink(p.socket_path.c_str());
  p.fd = -1;
  p.owner = 0;
}

void close_at_exit() {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mutex);
  close_port_locked(p);
}

bool open_port_locked(Port& p) {
  drop_inherited(p);
  if (p.fd >= 0) return true;
  const std::string dir = plat_winmsg_dir();
  if (dir.empty()) return false;
  const std::string path = socket_path_of(dir, getpid());
  if (!fits_sun_path(path)) return false;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  // A socket left by an earlier process with this pid is dead: take its place.
  unlink(path.c_str());
  const sockaddr_un address = address_of(path);
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  p.fd = fd;
  p.owner = getpid();
  p.dir = dir;
  p.socket_path = path;
  if (!p.exit_hook) {
    p.exit_hook = true;
    atexit(close_at_exit);
  }
  return true;
}

int64_t registration_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool write_entry(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  if (!written || rename(name.data(), path.c_str()) != 0) {
    unlink(name.data());
    return false;
  }
  return true;
}

struct Entry {
  int pid = 0;
  uint32_t window = 0;
  int64_t registered = 0;
  std::string title;
};

bool parse_number(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// Entry file: the tag, pid, window number and registration time on a line each, then the
// title (the rest of the file, which may hold any byte but NUL).
bool read_entry(const std::string& path, Entry* entry) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  char buffer[kMaxEntry + 1];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      st.st_size <= off_t(kMaxEntry)) {
    n = read(fd, buffer, kMaxEntry + 1);
  }
  close(fd);
  if (n < 0 || size_t(n) > kMaxEntry) return false;
  const std::string text(buffer, size_t(n));
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 4) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  int64_t pid = 0, window = 0, registered = 0;
  if (fields[0] != kEntryTag || !parse_number(fields[1], 1, INT32_MAX, &pid) ||
      !parse_number(fields[2], 1, UINT32_MAX, &window) ||
      !parse_number(fields[3], 0, INT64_MAX, &registered)) {
    return false;
  }
  entry->pid = int(pid);
  entry->window = uint32_t(window);
  entry->registered = registered;
  entry->title = text.substr(start);
  return !entry->title.empty() && entry->title.find('\0') == std::string::npos;
}

bool has_suffix(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

void remove_stale(const std::string& dir, const std::string& entry_path, int pid) {
  unlink(entry_path.c_str());
  if (!process_alive(pid)) unlink(socket_path_of(dir, pid).c_str());
}

bool take_record(const unsigned char* data, size_t size, PLAT_POSTED_MESSAGE* message) {
  if (size != kRecordSize || std::memcmp(data, kMagic, 4) != 0) return false;
  message->window = plat_get_le32(data + 4);
  message->message = plat_get_le32(data + 8);
  message->wparam = plat_get_le64(data + 16);
  message->lparam = int64_t(plat_get_le64(data + 24));
  return true;
}

}  // namespace

std::string plat_winmsg_dir() {
  std::string dir;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/orvanta";
  } else {
    dir = "/tmp/orvanta-" + std::to_string(geteuid());
  }
  // A directory of this user's own: no symbolic link planted at the name leads the
  // sockets elsewhere.
  return plat_private_dir(dir) ? dir : std::string();
}

uint32_t plat_window_register(const char* title) {
  if (!title) return 0;
  const size_t length = std::strlen(title);
  if (length == 0 || length > kMaxTitle) return 0;
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!open_port_locked(p)) return 0;
  const uint32_t window = p.next_window++;
  const std::string text = std::string(kEntryTag) + "\n" + std::to_string(p.owner) + "\n" +
                           std::to_string(window) + "\n" +
                           std::to_string(registration_time()) + "\n" + title;
  if (!write_entry(entry_path_of(p.dir, p.owner, window), text)) return 0;
  p.windows.push_back(window);
  return window;
}

void plat_window_unregister(uint32_t window) {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mutex);
  drop_inherited(p);
  for (size_t i = 0; i < p.windows.size(); ++i) {
    if (p.windows[i] == window) {
      unlink(entry_path_of(p.dir, p.owner, window).c_str());
      p.windows.erase(p.windows.begin() + long(i));
      return;
    }
  }
}

bool plat_find_window(const char* title, PLAT_WINDOW_REF* found) {
  return plat_find_window_preferring(title, 0, found);
}

bool plat_find_window_preferring(const char* title, int preferred_pid, PLAT_WINDOW_REF* found) {
  if (!title || !*title) return false;
  const std::string dir = plat_winmsg_dir();
  if (dir.empty()) return false;
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  bool preferred = false;  // `found` is a window of preferred_pid
  int64_t newest = -1;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    int64_t socket_pid = 0;
    if (has_suffix(name, ".sock") &&
        parse_number(name.substr(0, name.size() - 5), 1, INT32_MAX, &socket_pid) &&
        !process_alive(int(socket_pid))) {
      unlink((dir + "/" + name).c_str());  // left by a process that ended without closing
      continue;
    }
    if (!has_suffix(name, ".win")) continue;
    const std::string path = dir + "/" + name;
    // An entry left by a process that ended without closing goes whatever its title, so
    // that entries of killed programs do not pile up for every later search to read.
    const size_t dash = name.find('-');
    int64_t entry_pid = 0;
    if (dash != std::string::npos && parse_number(name.substr(0, dash), 1, INT32_MAX, &entry_pid) &&
        !process_alive(int(entry_pid))) {
      remove_stale(dir, path, int(entry_pid));
      continue;
    }
    Entry entry;
    if (!read_entry(path, &entry) || entry.title != title) continue;
    if (!process_alive(entry.pid)) {
      remove_stale(dir, path, entry.pid);
      continue;
    }
    const bool of_preferred = preferred_pid > 0 && entry.pid == preferred_pid;
    if ((of_preferred && !preferred) || (of_preferred == preferred && entry.registered > newest)) {
      preferred = of_preferred;
      newest = entry.registered;
      found->pid = entry.pid;
      found->window = entry.window;
      any = true;
    }
  }
  closedir(d);
  return any;
}

bool plat_post_message(const PLAT_WINDOW_REF& window, uint32_t message, uint64_t wparam,
                       int64_t lparam) {
  const std::string dir = plat_winmsg_dir();
  if (dir.empty() || window.pid <= 0 || window.window == 0) return false;
  const std::string path = socket_path_of(dir, window.pid);
  if (!fits_sun_path(path)) return false;
  unsigned char record[kRecordSize] = {};
  std::memcpy(record, kMagic, 4);
  plat_put_le32(record + 4, window.window);
  plat_put_le32(record + 8, message);
  plat_put_le64(record + 16, wparam);
  plat_put_le64(record + 24, uint64_t(lparam));
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_un address = address_of(path);
  // Never wait on a full queue: a post does not block the poster, as on the original
  // platform, where a full queue makes the post fail.
  const ssize_t sent = sendto(fd, record, sizeof record, MSG_DONTWAIT,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  close(fd);
  if (sent == ssize_t(sizeof record)) return true;
  if (error == ECONNREFUSED || error == ENOENT) {
    // Nobody listens any more (the pid was reused by another program): a stale entry.
    unlink(entry_path_of(dir, window.pid, window.window).c_str());
  }
  return false;
}

int plat_receive_posted(PLAT_POSTED_MESSAGE* message, int timeout_ms) {
  Port& p = port();
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    drop_inherited(p);
    if (p.fd < 0 || p.windows.empty()) return -1;
    fd = p.fd;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? int(left) : 0;
    }
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;

    unsigned char data[kRecordSize + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{data, sizeof data};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return 0;
    }
    const ucred* credentials = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
          c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        credentials = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      }
    }
    PLAT_POSTED_MESSAGE taken;
    if (!credentials || credentials->uid != geteuid() || (header.msg_flags & MSG_TRUNC) ||
        !take_record(data, size_t(n), &taken)) {
      continue;
    }
    taken.sender_pid = credentials->pid;
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(p.mutex);
      for (uint32_t window : p.windows) known = known || window == taken.window;
    }
    if (!known) continue;
    *message = taken;
    return 1;
  }
}

void plat_winmsg_close() {
  Port& p = port();
  std::lock_guard<std::mutex> lock(p.mutex);
  close_port_locked(p);
}
