// Where files are: names that drawings, settings and options write the Windows way,
// mapped onto the Linux tree. Separators and drive letters are rewritten; letter case is
// matched only when a name does not exist as written, and only ASCII letters fold.
// plat_fopen lives in files.cpp, beside the replace-on-close machinery it shares with
// CreateFileA.

#include "platform/paths.h"

#include "platform/memory.h"
#include "platform/sync.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// An empty variable counts as unset: an empty root or directory names nothing.
const char* env_value(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Plain range tests rather than the locale's tables, so a drive letter is recognised the same way
// in whatever locale the program runs.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes outside a-z pass through unchanged, so the bytes of a UTF-8 accented letter compare only
// with themselves.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as
// existing.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An empty dir gives back the bare name, which keeps a relative path relative; a dir that already
// ends in '/', such as the root, gets no second one.
std::string join(std::string dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() != '/') dir += '/';
  dir += name;
  return dir;
}

// The entry of dir whose name equals name ignoring case; the first in byte order when
// several do, so the choice does not depend on the directory's order.
bool match_entry(const std::string& dir, const std::string& name, std::string* entry) {
  // plat_find_case starts a relative walk with an empty directory, which here means the current
  // one.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (!equal_ignoring_case(e->d_name, name)) continue;
    // Looking for "FOO" among "foo" and "Foo" settles on "Foo", because 'F' (70) sorts before 'f'
    // (102).
    if (!found || std::strcmp(e->d_name, entry->c_str()) < 0) {
      *entry = e->d_name;
      found = true;
    }
  }
  closedir(d);
  return found;
}

// HOME wins, then the password database's entry for the real user, then the root, so the result is
// never empty.
std::string home_dir() {
  if (const char* home = env_value("HOME")) return home;
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && *result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

// mkdir -p. Settings are private to their user, as the XDG base directories are.
void make_directories(const std::string& dir) {
  // For "/a/b" the search starts at index 1, past the root slash, and makes "/a" and then, when no
  // slash is left, "/a/b". mkdir's result is ignored: a level that already exists fails
  // harmlessly, and a real failure shows up only when the directory is used.
  for (size_t slash = dir.find('/', 1); ; slash = dir.find('/', slash + 1)) {
    std::string prefix = dir.substr(0, slash);
    if (!prefix.empty()) mkdir(prefix.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

// With ORVANTA_DRIVE_C set to "/srv/c/", "c:\dwg\a.dwg" becomes "/srv/c/dwg/a.dwg"; with it unset
// the root is empty and the result is "/dwg/a.dwg". Only the text is changed; the disk is not
// consulted.
std::string plat_native_path(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  if (out.size() >= 2 && is_ascii_letter(out[0]) && out[1] == ':') {
    char variable[] = "ORVANTA_DRIVE_X";
    // sizeof counts the terminating zero, so the index two below it is the final X, replaced by
    // the upper-case drive letter.
    variable[sizeof variable - 2] = ascii_upper(out[0]);
    std::string root;
    if (const char* value = std::getenv(variable)) root = value;
    while (!root.empty() && root.back() == '/') root.pop_back();
    std::string rest = out.substr(2);
    // "X:name" is relative to the drive's current directory on Windows; with no such
    // thing here it resolves from the drive's root like "X:/name".
    if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
    out = root + rest;
  }
  return out;
}

// Tries the path as written first, then walks it component by component, reading a directory only
// where the exact name is missing. On false, *found is left untouched; found may be null when only
// the answer matters.
bool plat_find_case(const std::string& native_path, std::string* found) {
  if (exists(native_path)) {
    if (found) *found = native_path;
    return true;
  }
  if (native_path.empty()) return false;
  std::string current = native_path[0] == '/' ? "/" : "";
  size_t pos = 0;
  while (pos < native_path.size()) {
    size_t slash = native_path.find('/', pos);
    if (slash == std::string::npos) slash = native_path.size();
    std::string component = native_path.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) continue;
    std::string exact = join(current, component);
    // A component that exists as written is taken at once, and the walk does not come back to try
    // a sibling that differs in case.
    if (exists(exact)) {
      current = exact;
      continue;
    }
    std::string entry;
    if (!match_entry(current, component, &entry)) return false;
    current = join(current, entry);
  }
  // The walk drops empty components, so a trailing slash has to be put back for the result to keep
  // the form of the input.
  if (native_path.back() == '/' && current.back() != '/') current += '/';
  if (found) *found = current;
  return true;
}

// Falls back to the translated name when nothing matches, so a caller's later open fails on a
// meaningful path instead of an empty one.
std::string plat_existing_path(std::string_view path) {
  std::string native = plat_native_path(path);
  std::string found;
  return plat_find_case(native, &found) ? found : native;
}

// Only the directory part is matched against the disk; the last component keeps the case the
// caller gave, since it names something about to be made. A bare name, or one directly under the
// root, has no directory to match.
std::string plat_creation_path(std::string_view path) {
  std::string native = plat_native_path(path);
  size_t slash = native.rfind('/');
  if (slash == std::string::npos || slash == 0) return native;
  std::string dir = native.substr(0, slash);
  std::string found;
  if (!plat_find_case(dir, &found)) return native;
  return found + native.substr(slash);
}

std::string plat_program_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    // readlink neither terminates its result nor reports truncation, so a completely filled buffer
    // may hold a cut path. The buffer then doubles and the call repeats, giving up once 1 MiB has
    // been filled.
    if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
    if (buffer.size() >= 1 << 20) return "";
    buffer.resize(buffer.size() * 2);
  }
}

// Unless ORVANTA names it, the root is two levels above the executable: "/opt/x/bin/app" gives
// "/opt/x", and "/bin/app" gives "/". An empty string means it could not be worked out.
std::string plat_suite_root() {
  if (const char* root = env_value("ORVANTA")) return root;
  std::string program = plat_program_path();
  size_t slash = program.rfind('/');
  if (slash == std::string::npos) return "";
  std::string bin = program.substr(0, slash);
  slash = bin.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : bin.substr(0, slash);
}

// ORVANTA_WINDIR is used as the directory itself, while the other two bases get an "orvanta"
// subdirectory. Without create nothing on disk is touched, so the returned directory may not
// exist.
std::string plat_settings_dir(bool create) {
  std::string dir;
  if (const char* windir = env_value("ORVANTA_WINDIR")) {
    dir = without_trailing_slashes(windir);
  } else if (const char* config = env_value("XDG_CONFIG_HOME")) {
    dir = join(config, "orvanta");
  } else {
    dir = join(join(home_dir(), ".config"), "orvanta");
  }
  if (create) make_directories(dir);
  return dir;
}

std::string plat_getcwd() {
  std::vector<char> buffer(PATH_MAX + 1);
  return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

// The working directory belongs to the whole process, so this changes how relative paths resolve
// in every thread.
bool plat_chdir(const std::string& dir) { return !dir.empty() && chdir(dir.c_str()) == 0; }

bool plat_list_directory(const std::string& native_dir, std::vector<PlatDirEntry>* entries) {
  // Cleared before the open, so a directory that cannot be read leaves the list empty, not holding
  // stale names.
  entries->clear();
  DIR* d = opendir(native_dir.empty() ? "." : native_dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    PlatDirEntry entry;
    entry.name = e->d_name;
    // The entry's type when the directory tells it, else (and for links) what it leads to.
    if (e->d_type == DT_DIR) {
      entry.directory = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      // Flags of 0 make fstatat follow links, so a link to a directory is listed as one and a
      // dangling link is not.
      entry.directory = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries->push_back(std::move(entry));
  }
  closedir(d);
  return true;
}

// Works on the text alone: "a/./b/../c" gives "a/c", "../../x" stays as it is, "/../x" gives "/x"
// and "a/.." gives an empty string. Since links are not looked up, "link/.." means the directory
// holding the link, not the parent of its target.
std::string plat_lexical_path(std::string_view path) {
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." must not be cancelled by the next one, or "../.." would collapse to nothing.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        // Nothing to go up from in the text: the path still means the parent.
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

bool plat_is_directory(const std::string& native_path) {
  struct stat st;
  return !native_path.empty() && stat(native_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}


namespace {

// Device and inode together identify a file; an inode number alone repeats across file systems.
void set_id(const struct stat& st, PlatFileId* id) {
  id->device = (unsigned long long)st.st_dev;
  id->inode = (unsigned long long)st.st_ino;
}

}  // namespace

// stat follows links, so a link and its target, like two hard links, give the same id.
bool plat_file_id(std::string_view path, PlatFileId* id) {
  struct stat st;
  if (path.empty() || stat(plat_existing_path(path).c_str(), &st) != 0) return false;
  set_id(st, id);
  return true;
}

bool plat_stream_file_id(FILE* stream, PlatFileId* id) {
  struct stat st;
  if (!stream || fstat(fileno(stream), &st) != 0) return false;
  set_id(st, id);
  return true;
}

// Refuses anything but a regular file. The change time is kept beside the modification time
// because a program can set the latter back, while the system updates the former itself. Two
// seconds and 5 ns are stored as 2000000005.
bool plat_stream_file_version(FILE* stream, PlatFileVersion* version) {
  struct stat st;
  if (!stream || fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  set_id(st, &version->id);
  version->size = (long long)st.st_size;
  version->modified_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  version->changed_ns = (long long)st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  return true;
}

namespace {

// Reads bytes [from, to) of the file at fd into block; false when the file gave fewer.
bool read_span(int fd, unsigned char* block, size_t from, size_t to) {
  while (from < to) {
    // pread takes its own offset and leaves the descriptor's position alone, so several threads
    // can share one fd. The same index serves the file and the block.
    const ssize_t k = pread(fd, block + from, to - from, (off_t)from);
    if (k < 0 && errno == EINTR) continue;
    // Zero means the file ended before the span did, which counts as failure just as an error
    // does.
    if (k <= 0) return false;
    from += (size_t)k;
  }
  return true;
}

}  // namespace

// Reads through the descriptor from offset 0, passing by the stream's buffer and position. The
// result is true only if each slice received its bytes; after false the block may be partly
// filled.
bool plat_stream_read_whole(FILE* stream, unsigned char* block, size_t n) {
  const int fd = stream ? fileno(stream) : -1;
  if (fd < 0) return false;
  constexpr size_t kSlice = size_t{16} << 20;  // smaller files: one read
  constexpr size_t kMostSlices = 4;
  const size_t processors = (size_t)std::max(1, plat_processor_count());
  // One slice per started 16 MiB, capped by the processor count and by four: 40 MiB on eight
  // processors gives 3. Up to 16 MiB gives at most one, and an empty read gives none; both take
  // the direct path below.
  const size_t slices = std::min({kMostSlices, processors, (n + kSlice - 1) / kSlice});
  if (slices < 2) return read_span(fd, block, 0, n);
  const size_t page = std::max<size_t>(plat_huge_page_size(), 4096);
  const size_t step = (n / slices + page - 1) / page * page;
  bool ok[kMostSlices] = {};
  std::thread readers[kMostSlices];
  for (size_t i = 1; i < slices; ++i) {
    const size_t from = std::min(n, i * step), to = std::min(n, (i + 1) * step);
    try {
      // The lambda holds ok by reference and each thread writes only its own element, so no lock
      // is needed, but the threads must be joined before ok is read or goes out of scope.
      readers[i] = std::thread([=, &ok] { ok[i] = read_span(fd, block, from, to); });
    } catch (const std::system_error&) {
      ok[i] = read_span(fd, block, from, to);  // no thread: read it here
    }
  }
  ok[0] = read_span(fd, block, 0, std::min(n, step));
  // Element 0 never gets a thread, as the calling thread reads that slice, and a slice read in the
  // catch has none either; joinable skips both.
  for (std::thread& t : readers)
    if (t.joinable()) t.join();
  return std::all_of(ok, ok + slices, [](bool b) { return b; });
}

// Only the directory is resolved through links and case; the leaf stays as given, so a file that
// does not exist yet, or is itself a link, keeps its own name.
std::string plat_full_path(std::string_view path) {
  std::string native = plat_native_path(path);
  if (native.empty()) return native;
  if (native[0] != '/') native = plat_getcwd() + "/" + native;
  const size_t slash = native.rfind('/');
  std::string dir = slash == 0 ? "/" : native.substr(0, slash);
  const std::string leaf = native.substr(slash + 1);
  dir = plat_existing_path(dir);
  std::vector<char> resolved(PATH_MAX + 1);
  if (realpath(dir.c_str(), resolved.data())) dir = resolved.data();
  if (dir.back() != '/') dir += '/';
  return dir + leaf;
}

std::string plat_temp_dir() {
  if (const char* temp = env_value("TEMP")) return without_trailing_slashes(temp);
  if (const char* tmpdir = env_value("TMPDIR")) return without_trailing_slashes(tmpdir);
  return "/tmp";
}

namespace {
constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kOthersBits = 0077;
}  // namespace

// An existing directory is accepted only if it is a real directory owned by the effective user.
// One with mode 0755 has 0055 left under the mask, so it is tightened to 0700, and a failed chmod
// means false.
bool plat_private_dir(const std::string& native_path) {
  if (native_path.empty()) return false;
  if (mkdir(native_path.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat: a symbolic link planted at this name must not lead the files elsewhere.
  if (lstat(native_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return false;
  return (st.st_mode & kOthersBits) == 0 || chmod(native_path.c_str(), kPrivateDirMode) == 0;
}

// The effective user id in the name keeps users apart: "x" for user 1000 becomes "/tmp/x-1000" by
// default. An empty string means no private directory could be had.
std::string plat_user_temp_dir(std::string_view name) {
  const std::string dir = join(plat_temp_dir(), std::string(name) + "-" + std::to_string(geteuid()));
  return plat_private_dir(dir) ? dir : std::string();
}

std::string plat_temp_name(std::string_view prefix, std::string_view ext) {
  // Atomic and shared by the whole process, so concurrent calls draw different numbers.
  static std::atomic<unsigned long> counter{0};
  const std::string dir = plat_temp_dir();
  const std::string stem = std::string(prefix) + std::to_string(getpid()) + "_";
  // A file left by an earlier process that had the same pid would make the name shared.
  for (;;) {
    std::string name = join(dir, stem + std::to_string(counter++) + std::string(ext));
    if (!exists(name)) return name;
  }
}

std::string plat_create_temp_file(std::string_view prefix, std::string_view ext) {
  std::string name = join(plat_temp_dir(), std::string(prefix) + "XXXXXX" + std::string(ext));
  // mkstemps replaces the six X characters in place and creates the file exclusively; the length
  // argument tells it how much suffix follows them. The empty file stays behind for the caller to
  // use and delete.
  const int fd = mkstemps(name.data(), int(ext.size()));
  if (fd < 0) return "";
  close(fd);
  return name;
}

bool plat_remove_file(const std::string& path) {
  return !path.empty() && unlink(path.c_str()) == 0;
}

bool plat_remove_empty_dir(const std::string& path) {
  return !path.empty() && rmdir(path.c_str()) == 0;
}

// access follows links, so unlike exists() above this reports a dangling link as absent.
bool plat_path_exists(const std::string& native_path) {
  return !native_path.empty() && access(native_path.c_str(), F_OK) == 0;
}

bool plat_path_readable(const std::string& native_path) {
  return !native_path.empty() && access(native_path.c_str(), R_OK) == 0;
}

bool plat_path_writable(const std::string& native_path) {
  return !native_path.empty() && access(native_path.c_str(), W_OK) == 0;
}

// Returns 0 or an errno value, so a caller can tell a missing path from one it may not reach. kind
// may be null and is written only on success.
int plat_path_kind(const std::string& native_path, PlatPathKind* kind) {
  struct stat st;
  if (native_path.empty()) return ENOENT;
  if (stat(native_path.c_str(), &st) != 0) return errno;
  if (kind) {
    *kind = S_ISDIR(st.st_mode) ? PlatPathKind::directory
            : S_ISREG(st.st_mode) ? PlatPathKind::regular : PlatPathKind::other;
  }
  return 0;
}

// Given a null buffer, realpath allocates the result, which is freed here after copying. A path
// that cannot be resolved comes back unchanged.
std::string plat_real_path(const std::string& native_path) {
  char* resolved = realpath(native_path.c_str(), nullptr);
  if (!resolved) return native_path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// An existing file at the target is replaced in one step; a move to another file system fails,
// with no copy attempted.
bool plat_rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}
