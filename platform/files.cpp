// File handles, mapped views and plat_fopen over POSIX descriptors. A regular file that
// is created or truncated is written as a temporary file beside it and renamed over it
// on close, so a failed or abandoned write never leaves the user's old file truncated.
// Sharing modes and the caching flags are accepted and change nothing: POSIX files are
// always shared, and FlushFileBuffers is the one way to force data to disk.

#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

// The temporary files being written, in fixed slots that a signal handler may read: a
// slot is claimed (kClaimed) while its name is copied in and only then marked kHeld. A
// name too long for a slot, or one more than the slots hold, is written all the same and
// simply not removed by plat_remove_temporaries.
constexpr int kTempSlots = 64;
constexpr int kFree = 0, kClaimed = 1, kHeld = 2;
struct TempSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
TempSlot temp_slots[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free, "slots are read in signal handlers");

int hold_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = kFree;
    if (!temp_slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(temp_slots[i].path, path.c_str(), path.size() + 1);
    temp_slots[i].state.store(kHeld, std::memory_order_release);
    return i;
  }
  return -1;
}

void release_temporary(int slot) {
  if (slot >= 0) temp_slots[slot].state.store(kFree, std::memory_order_release);
}

// A file being written beside its target; the target changes only in commit().
struct Replacement {
  std::string target;
  std::string temp;
  int fd = -1;
  int slot = -1;  // its place among the temporaries being written
  int error = 0;  // errno of the first failed write; 0 while all went well
  bool discard = false;  // close without touching the target
  bool sync = true;  // forced to disk before it is put in place (else its writer syncs)
  off64_t position = 0;  // where a stream's descriptor stands; the stream is its only user
};

// Streams that are being written beside their target, so that plat_fdiscard can tell
// them from other streams.
std::mutex replacing_mutex;
std::unordered_map<FILE*, Replacement*> replacing_streams;


// Where a write to a name lands: the existing file the name finds under the path policy,
// else the creation path; symbolic links are followed so that the file they name is the
// one replaced and the link survives.
struct WriteTarget {
  std::string path;
  bool exists = false;
  struct stat st {};
};

thread_local int last_error = 0;

HANDLE fail_handle(int error) {
  last_error = error;
  errno = error;
  return nullptr;
}

bool fail(int error) {
  last_error = error;
  errno = error;
  return false;
}

int64_t fail_position(int error) {
  fail(error);
  return -1;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buffer(PATH_MAX);
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || size_t(n) >= buffer.size()) return path;
    std::string link(buffer.data(), size_t(n));
    path = link[0] == '/' ? link : directory_of(path) + "/" + link;
  }
  return path;  // a loop: opening it reports ELOOP
}

bool locate_for_writing(const char* name, WriteTarget* target) {
  std::string found;
  std::string path =
      plat_find_case(plat_native_path(name), &found) ? found : plat_creation_path(name);
  target->path = follow_links(path);
  if (stat(target->path.c_str(), &target->st) == 0) {
    target->exists = true;
  } else if (errno == ENOENT) {
    target->exists = false;
  } else {
    return false;
  }
  return true;
}

// Only regular files (or none yet) are replaced; devices and FIFOs are written in place.
bool replaces(const WriteTarget& target) {
  return !target.exists || S_ISREG(target.st.st_mode);
}

mode_t process_umask() {
  // umask() can only be read by setting it, which races with threads creating files; the
  // kernel also reports it here.
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return mode_t(mask);
  }
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

bool begin_replacement(const WriteTarget& target, Replacement* r) {
  if (target.exists && faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;  // a file the caller may not write is not replaced either
  }
  // Both names are kept absolute: the stream may be closed, or the temporary file
  // removed on the way out, after the program moved into another folder.
  std::string path = target.path;
  if (path.empty() || path[0] != '/') {
    const std::string cwd = plat_getcwd();
    if (!cwd.empty()) path = (cwd == "/" ? cwd : cwd + "/") + path;
  }
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.size() > 200) name.resize(200);
  std::string pattern = directory_of(path) + "/." + name + ".tmpXXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  mode_t mode = target.exists ? (target.st.st_mode & 07777) : (0666 & ~process_umask());
  // Some file systems keep no modes; the file is still good to write.
  fchmod(fd, mode);
  r->target = path;
  r->temp = temp.data();
  r->fd = fd;
  r->slot = hold_temporary(r->temp);
  r->error = 0;
  return true;
}

// Puts the written file in place of the target, or removes it when anything failed.
bool commit_replacement(Replacement* r) {
  int error = r->error;
  if (!error && r->sync && fsync(r->fd) != 0) error = errno;
  if (close(r->fd) != 0 && !error) error = errno;
  r->fd = -1;
  if (!error && rename(r->temp.c_str(), r->target.c_str()) != 0) error = errno;
  if (error) unlink(r->temp.c_str());
  release_temporary(r->slot);
  r->slot = -1;
  if (error) {
    errno = error;
    return false;
  }
  return true;
}

void abandon_replacement(Replacement* r) {
  close(r->fd);
  unlink(r->temp.c_str());
  release_temporary(r->slot);
  r->slot = -1;
}

bool write_all(int fd, const void* buffer, size_t n, size_t* written) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t k = write(fd, p + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = ENOSPC;
      *written = done;
      return false;
    }
    done += size_t(k);
  }
  *written = done;
  return true;
}

// Regular files return short counts only at the end; a pipe is read until n bytes or its
// end so that callers reading fixed records from standard input get whole records.
bool read_all(int fd, void* buffer, size_t n, size_t* got) {
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t k = read(fd, p + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      *got = done;
      return false;
    }
    if (k == 0) break;
    done += size_t(k);
  }
  *got = done;
  return true;
}

ssize_t cookie_read(void* cookie, char* buffer, size_t n) {
  auto* r = static_cast<Replacement*>(cookie);
  for (;;) {
    ssize_t k = read(r->fd, buffer, n);
    if (k > 0) r->position += k;
    if (k >= 0 || errno != EINTR) return k;
  }
}

ssize_t cookie_write(void* cookie, const char* buffer, size_t n) {
  auto* r = static_cast<Replacement*>(cookie);
  size_t written = 0;
  if (!write_all(r->fd, buffer, n, &written) && !r->error) r->error = errno;
  r->position += off64_t(written);
  return ssize_t(written);
}

int cookie_seek(void* cookie, off64_t* offset, int whence) {
  auto* r = static_cast<Replacement*>(cookie);
  // The stream asks where it stands at every ftell: answered without a system call.
  if (whence == SEEK_CUR && *offset == 0) {
    *offset = r->position;
    return 0;
  }
  off64_t position = lseek64(r->fd, *offset, whence);
  if (position < 0) return -1;
  r->position = position;
  *offset = position;
  return 0;
}

int cookie_close(void* cookie) {
  std::unique_ptr<Replacement> r(static_cast<Replacement*>(cookie));
  {
    std::lock_guard<std::mutex> hold(replacing_mutex);
    for (auto it = replacing_streams.begin(); it != replacing_streams.end(); ++it)
      if (it->second == r.get()) {
        replacing_streams.erase(it);
        break;
      }
  }
  if (r->discard) {
    abandon_replacement(r.get());
    return 0;
  }
  return commit_replacement(r.get()) ? 0 : -1;
}

FILE* open_replacing_stream(const WriteTarget& target, bool update, bool sync = true) {
  auto r = std::make_unique<Replacement>();
  if (!begin_replacement(target, r.get())) return nullptr;
  r->sync = sync;
  cookie_io_functions_t io{update ? cookie_read : nullptr, cookie_write, cookie_seek,
                           cookie_close};
  FILE* stream = fopencookie(r.get(), update ? "w+" : "w", io);
  if (!stream) {
    int error = errno;
    abandon_replacement(r.get());
    errno = error;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(replacing_mutex);
    replacing_streams[stream] = r.get();
  }
  r.release();
  return stream;
}

}  // namespace

void plat_remove_temporaries() {
  const int saved = errno;
  for (TempSlot& slot : temp_slots)
    if (slot.state.load(std::memory_order_acquire) == kHeld) unlink(slot.path);
  errno = saved;
}

PlatTempFile::PlatTempFile(std::string path) : path_(std::move(path)) {
  if (!path_.empty()) slot_ = hold_temporary(path_);
}

PlatTempFile::~PlatTempFile() { reset(); }

PlatTempFile::PlatTempFile(PlatTempFile&& other) noexcept
    : path_(std::move(other.path_)), slot_(other.slot_) {
  other.path_.clear();
  other.slot_ = -1;
}

PlatTempFile& PlatTempFile::operator=(PlatTempFile&& other) noexcept {
  if (this != &other) {
    reset();
    path_ = std::move(other.path_);
    slot_ = other.slot_;
    other.path_.clear();
    other.slot_ = -1;
  }
  return *this;
}

void PlatTempFile::reset() {
  if (!path_.empty()) plat_remove_file(path_);
  release_temporary(slot_);
  path_.clear();
  slot_ = -1;
}

void PlatTempFile::keep() {
  release_temporary(slot_);
  path_.clear();
  slot_ = -1;
}

int plat_fdiscard(FILE* stream) {
  if (!stream) return 0;
  {
    std::lock_guard<std::mutex> hold(replacing_mutex);
    auto it = replacing_streams.find(stream);
    if (it != replacing_streams.end()) it->second->discard = true;
  }
  return std::fclose(stream);
}

struct PlatFile {
  int fd = -1;
  bool standard = false;
  std::unique_ptr<Replacement> replacement;  // set while the file is written beside its target
};

struct PlatMapping {
  int fd = -1;  // our own descriptor: the mapping outlives the handle it was made from
  int64_t size = 0;
  bool writable = false;
};

FILE* plat_fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // An empty name names no file. Writing would otherwise go to a temporary file in the
  // working directory that no rename can put in place (a name cut to nothing, such as
  // a folder's "out/" in local mode).
  if (!*path) {
    errno = ENOENT;
    return nullptr;
  }
  // Child programs inherit no open files.
  const std::string stdio_mode = std::string(mode) + "e";
  const bool update = std::strchr(mode, '+') != nullptr;
  WriteTarget target;
  switch (mode[0]) {
    case 'r':
      return std::fopen(plat_existing_path(path).c_str(), stdio_mode.c_str());
    case 'a':
      if (!locate_for_writing(path, &target)) return nullptr;
      return std::fopen(target.path.c_str(), stdio_mode.c_str());
    case 'w':
      if (!locate_for_writing(path, &target)) return nullptr;
      // An exclusive create replaces nothing.
      if (!replaces(target) || std::strchr(mode, 'x')) {
        return std::fopen(target.path.c_str(), stdio_mode.c_str());
      }
      return open_replacing_stream(target, update);
    default:
      errno = EINVAL;
      return nullptr;
  }
}

FILE* plat_fopen_replacing(const char* path) {
  if (!path) {
    errno = EINVAL;
    return nullptr;
  }
  WriteTarget target;
  if (!locate_for_writing(path, &target)) return nullptr;
  if (!replaces(target)) {
    errno = S_ISDIR(target.st.st_mode) ? EISDIR : ENXIO;
    return nullptr;
  }
  return open_replacing_stream(target, false);
}

FILE* plat_fopen_regular(const char* path) {
  if (!path) {
    errno = EINVAL;
    return nullptr;
  }
  // Without O_NONBLOCK the open of a pipe waits for a writer.
  const int fd = open(plat_existing_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : ENXIO;
  // A regular file's reads never wait; the stream reads it as any other.
  if (!error && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  FILE* stream = error ? nullptr : fdopen(fd, "rb");
  if (!stream) {
    if (!error) error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

namespace {

std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace

PlatFolderWriter::PlatFolderWriter(const std::string& folder) : folder_(plat_existing_path(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

void PlatFolderWriter::note(const std::string& name) {
  names_.insert(name);
  auto [it, added] = variants_.emplace(folded(name), name);
  if (!added && name < it->second) it->second = name;
}

FILE* PlatFolderWriter::open(const std::string& name) {
  if (folder_.empty() || name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos) {
    errno = EINVAL;
    return nullptr;
  }
  if (!listed_) {
    std::vector<PlatDirEntry> entries;
    if (!plat_list_directory(folder_, &entries)) return nullptr;
    for (const PlatDirEntry& e : entries) note(e.name);
    listed_ = true;
  }
  // The name as given when it is there or nowhere; else the variant the path policy
  // would find (the first in byte order).
  std::string entry = name;
  if (!names_.count(name)) {
    auto it = variants_.find(folded(name));
    if (it != variants_.end()) entry = it->second;
  }
  WriteTarget target;
  target.path = follow_links(folder_ == "/" ? "/" + entry : folder_ + "/" + entry);
  if (stat(target.path.c_str(), &target.st) == 0) target.exists = true;
  else if (errno != ENOENT) return nullptr;
  if (!replaces(target)) {
    errno = S_ISDIR(target.st.st_mode) ? EISDIR : ENXIO;
    return nullptr;
  }
  FILE* stream = open_replacing_stream(target, false, false);
  if (!stream) return nullptr;
  note(entry);
  written_.push_back(target.path);
  return stream;
}

bool PlatFolderWriter::sync() {
  // A few files are synced one by one, which waits on nothing else; for many, one sync of
  // their file system costs less than one each.
  constexpr size_t kOwnSyncs = 8;
  const bool each = written_.size() <= kOwnSyncs;
  int error = 0;
  for (const std::string& path : each ? written_ : std::vector<std::string>{folder_}) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || (each ? fsync(fd) : syncfs(fd)) != 0) error = errno;
    if (fd >= 0) close(fd);
  }
  written_.clear();
  errno = error;
  return error == 0;
}

namespace {

int open_flags(uint32_t access) {
  int flags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) return flags | O_RDWR;
  return flags | ((access & GENERIC_WRITE) ? O_WRONLY : O_RDONLY);
}

HANDLE open_handle(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return fail_handle(errno);
  struct stat st;
  // A directory is no file to read or write.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return fail_handle(EISDIR);
  }
  auto* file = new PlatFile;
  file->fd = fd;
  return file;
}

}  // namespace

HANDLE CreateFileA(const char* name, uint32_t access, uint32_t /*share*/, uint32_t disposition,
                   uint32_t /*flags*/) {
  if (!name) return fail_handle(EINVAL);
  const int flags = open_flags(access);
  WriteTarget target;
  switch (disposition) {
    case OPEN_EXISTING:
      return open_handle(plat_existing_path(name), flags);
    case TRUNCATE_EXISTING:
      return open_handle(plat_existing_path(name), flags | O_TRUNC);
    case OPEN_ALWAYS:
      if (!locate_for_writing(name, &target)) return fail_handle(errno);
      return open_handle(target.path, flags | O_CREAT);
    case CREATE_NEW:
      if (!locate_for_writing(name, &target)) return fail_handle(errno);
      if (target.exists) return fail_handle(EEXIST);
      return open_handle(target.path, flags | O_CREAT | O_EXCL);
    case CREATE_ALWAYS: {
      if (!locate_for_writing(name, &target)) return fail_handle(errno);
      if (!replaces(target)) return open_handle(target.path, flags | O_CREAT | O_TRUNC);
      auto replacement = std::make_unique<Replacement>();
      if (!begin_replacement(target, replacement.get())) return fail_handle(errno);
      auto* file = new PlatFile;
      file->fd = replacement->fd;
      file->replacement = std::move(replacement);
      return file;
    }
    default:
      return fail_handle(EINVAL);
  }
}

bool ReadFile(HANDLE h, void* buffer, uint32_t n, uint32_t* done) {
  if (done) *done = 0;
  if (!h || (!buffer && n)) return fail(EINVAL);
  size_t got = 0;
  bool ok = read_all(h->fd, buffer, n, &got);
  if (done) *done = uint32_t(got);
  return ok ? true : fail(errno);
}

bool WriteFile(HANDLE h, const void* buffer, uint32_t n, uint32_t* done) {
  if (done) *done = 0;
  if (!h || (!buffer && n)) return fail(EINVAL);
  size_t written = 0;
  bool ok = write_all(h->fd, buffer, n, &written);
  if (done) *done = uint32_t(written);
  if (ok) return true;
  int error = errno;
  if (h->replacement && !h->replacement->error) h->replacement->error = error;
  return fail(error);
}

int64_t SetFilePointer(HANDLE h, int64_t offset, int origin) {
  if (!h) return fail_position(EINVAL);
  int whence;
  switch (origin) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return fail_position(EINVAL);
  }
  off64_t position = lseek64(h->fd, offset, whence);
  if (position < 0) return fail_position(errno);
  return position;
}

int64_t GetFileSize(HANDLE h) {
  if (!h) return fail_position(EINVAL);
  struct stat st;
  if (fstat(h->fd, &st) != 0) return fail_position(errno);
  return st.st_size;
}

bool FlushFileBuffers(HANDLE h) {
  if (!h) return fail(EINVAL);
  if (fsync(h->fd) == 0) return true;
  // Pipes and terminals hold nothing to sync.
  if (errno == EINVAL || errno == EROFS) return true;
  int error = errno;
  if (h->replacement && !h->replacement->error) h->replacement->error = error;
  return fail(error);
}

bool CloseHandle(HANDLE h) {
  if (!h) return fail(EINVAL);
  if (h->standard) return true;
  bool ok = h->replacement ? commit_replacement(h->replacement.get()) : close(h->fd) == 0;
  int error = errno;
  delete h;
  return ok ? true : fail(error);
}

HANDLE GetStdHandle(int which) {
  static PlatFile standard[3] = {{0, true, nullptr}, {1, true, nullptr}, {2, true, nullptr}};
  if (which < STD_INPUT_HANDLE || which > STD_ERROR_HANDLE) return fail_handle(EINVAL);
  return &standard[which];
}

int plat_last_error() { return last_error; }

namespace {

// Views by address, so that UnmapViewOfFile, given only the address, knows the length.
struct ViewTable {
  std::mutex mutex;
  std::map<const void*, size_t> lengths;
};

ViewTable& views() {
  static ViewTable table;
  return table;
}

}  // namespace

HMAPPING CreateFileMapping(HANDLE h, uint32_t protect) {
  if (!h || (protect != PAGE_READONLY && protect != PAGE_READWRITE)) {
    fail(EINVAL);
    return nullptr;
  }
  struct stat st;
  if (fstat(h->fd, &st) != 0) {
    fail(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(ENODEV);
    return nullptr;
  }
  if (st.st_size == 0) {
    fail(EINVAL);
    return nullptr;
  }
  int access = fcntl(h->fd, F_GETFL) & O_ACCMODE;
  bool writable = protect == PAGE_READWRITE;
  if (access == O_WRONLY || (writable && access != O_RDWR)) {
    fail(EACCES);
    return nullptr;
  }
  int fd = fcntl(h->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    fail(errno);
    return nullptr;
  }
  return new PlatMapping{fd, int64_t(st.st_size), writable};
}

int64_t plat_mapping_size(HMAPPING m) { return m ? m->size : -1; }

void* MapViewOfFile(HMAPPING m, uint32_t access, int64_t offset, uint64_t length) {
  static const int64_t page = sysconf(_SC_PAGESIZE);
  if (!m || offset < 0 || offset % page != 0 || length == 0 || offset > m->size ||
      length > uint64_t(m->size - offset)) {
    fail(EINVAL);
    return nullptr;
  }
  bool write = (access & FILE_MAP_WRITE) != 0;
  if (write && !m->writable) {
    fail(EACCES);
    return nullptr;
  }
  int protection = write ? PROT_READ | PROT_WRITE : PROT_READ;
  void* view = mmap(nullptr, length, protection, MAP_SHARED, m->fd, offset);
  if (view == MAP_FAILED) {
    fail(errno);
    return nullptr;
  }
  ViewTable& table = views();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.lengths[view] = size_t(length);
  return view;
}

bool UnmapViewOfFile(const void* view) {
  ViewTable& table = views();
  size_t length;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.lengths.find(view);
    if (it == table.lengths.end()) return fail(EINVAL);
    length = it->second;
    table.lengths.erase(it);
  }
  if (munmap(const_cast<void*>(view), length) != 0) return fail(errno);
  return true;
}

bool CloseMapping(HMAPPING m) {
  if (!m) return fail(EINVAL);
  bool ok = close(m->fd) == 0;
  int error = errno;
  delete m;
  return ok ? true : fail(error);
}
