// The remembered current directory and absolute names against it. The directory is the
// process's (one working directory per process), so it is kept once, behind a lock.
#include "mated/paths.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace {

// Resolves names to absolute, normalised ones and remembers the directory they are resolved
// against. That directory is read from the platform on first use and then replaced by
// set_current_dir, so a change made elsewhere in the process goes unnoticed until then. full_path
// only works on text and touches no shared state. make_full_path and get_current_dir return
// thread-local storage, which the next call of the same function on that thread overwrites.
struct CurrentDir {
  std::mutex lock;
  bool known = false;
  std::string dir;  // ends in '/'; empty when the working directory cannot be read
};

CurrentDir& current() {
  static CurrentDir state;
  return state;
}

std::string with_slash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The remembered directory; the caller holds the lock.
const std::string& remembered(CurrentDir& state) {
  if (!state.known) {
    state.dir = with_slash(plat_getcwd());
    // A failed read is remembered too, as an empty directory, and is not retried here; relative
    // names then fail.
    state.known = true;
  }
  return state.dir;
}

// make_full_path against a given directory.
bool full_path(std::string name, const std::string& dir, std::string* out) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  const bool absolute = (!name.empty() && name[0] == '/') || begins_with_drive(name);
  if (!absolute) {
    if (dir.empty()) return false;
    name = dir + name;
  }
  std::string prefix;
  size_t at = 0;
  if (begins_with_drive(name)) {
    prefix.assign(name, 0, 2);
    prefix += '/';
    // A drive without a separator is taken from its root: "c:x" becomes "c:/x".
    at = name.size() > 2 && name[2] == '/' ? 3 : 2;
  } else {
    prefix = "/";
    at = 1;
  }
  std::vector<std::string_view> parts;
  const std::string_view rest = std::string_view(name).substr(at);
  bool ends_in_dir = false;
  size_t start = 0;
  // With the directory "/home/u/", the name "../b/." gives the parts home and u; ".." removes u, b
  // is added, and the final "." marks a directory, so the result is "/home/b/". A ".." above the
  // root fails.
  for (;;) {
    const size_t slash = rest.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view part = rest.substr(start, last ? std::string_view::npos : slash - start);
    if (part.empty()) {
      if (!last) return false;  // two separators in a row
      ends_in_dir = true;
    } else if (part == ".") {
      ends_in_dir = last;
    } else if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
      ends_in_dir = last;
    } else {
      parts.push_back(part);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string result = prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result += parts[i];
  }
  if (ends_in_dir && !parts.empty()) result += '/';
  // This bound lets make_full_path copy the result into its fixed buffer, terminator included.
  if (result.size() > MATED_PATH_MAX) return false;
  *out = std::move(result);
  return true;
}

}  // namespace

bool begins_with_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

const char* make_full_path(const char* name) {
  thread_local char buffer[MATED_PATH_MAX + 1];
  if (!name) return nullptr;
  std::string dir;
  {
    CurrentDir& state = current();
    std::lock_guard<std::mutex> hold(state.lock);
    dir = remembered(state);
  }
  std::string full;
  if (!full_path(name, dir, &full)) return nullptr;
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  return buffer;
}

int set_current_dir(const char* path) {
  if (!path || std::strlen(path) > MATED_PATH_MAX) return 1;
  std::string dir(path);
  // Drops the separator from "c:/dir/" but leaves "c:/", where it stands for the root.
  if (begins_with_drive(dir) && dir.size() > 3 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  CurrentDir& state = current();
  std::lock_guard<std::mutex> hold(state.lock);
  // Read before the change: a relative path resolves against the old directory, and on first use
  // the platform would otherwise already report the new one.
  const std::string before = remembered(state);
  if (!plat_chdir(plat_existing_path(dir))) return -1;
  std::string full;
  // The platform may accept a path that full_path refuses, such as "a//b", so it is asked for the
  // result instead.
  state.dir = full_path(dir, before, &full) ? with_slash(full) : with_slash(plat_getcwd());
  return 0;
}

const char* get_current_dir(char* buffer, size_t length) {
  thread_local std::string copy;
  {
    CurrentDir& state = current();
    std::lock_guard<std::mutex> hold(state.lock);
    copy = remembered(state);
  }
  if (buffer && length > 0) {
    // Truncates to fit: a length of 4 turns "/home/" into "/ho", while the returned pointer still
    // gives it whole.
    const size_t n = std::min(copy.size(), length - 1);
    std::memcpy(buffer, copy.data(), n);
    buffer[n] = '\0';
  }
  return copy.c_str();
}
