// The file-open library: mode table, local mode, the log stream of read files and the
// record of every file read. The opening itself is the platform's (paths, case, safe
// replacement); nothing here changes a file's contents.
#include "qzfile/qzfile.h"

#include <algorithm>
#include <utility>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

// The modes the library accepts, sorted by their text. Only the "r" rows do not create
// files; those are the ones a dependency list records.
constexpr const char* kModes[] = {
    "a",  "a+",  "a+b", "a+t", "ab",  "ab+", "at",  "at+", "r",  "r+",  "r+b", "r+t",
    "rb", "rb+", "rt",  "rt+", "w",   "w+",  "w+b", "w+t", "wb", "wb+", "wt",  "wt+"};

std::atomic<bool> local_mode{false};

// One lock keeps the log stream and every line written to it whole when several threads
// open files at once.
std::mutex log_lock;
FILE* log_stream = nullptr;

// Every file opened for reading: its identity and the full path it was opened under.
struct ReadFile {
  PlatFileId id;
  bool has_id;
  std::string full_path;
};
std::mutex read_lock;
std::vector<ReadFile> read_files;
// The full paths of the files this process created through qz_fopen: reading one back
// (a stereo pair's eye images) reads the job's own output, no input of it.
std::vector<std::string> written_files;

bool was_written(const std::string& full_path) {
  std::lock_guard<std::mutex> hold(read_lock);
  return std::find(written_files.begin(), written_files.end(), full_path) != written_files.end();
}

void record_written(const char* path) {
  std::string full = plat_full_path(path);
  std::lock_guard<std::mutex> hold(read_lock);
  if (std::find(written_files.begin(), written_files.end(), full) == written_files.end())
    written_files.push_back(std::move(full));
}

void record_read(FILE* stream, const char* path) {
  ReadFile file;
  file.has_id = plat_stream_file_id(stream, &file.id);
  file.full_path = plat_full_path(path);
  std::lock_guard<std::mutex> hold(read_lock);
  for (const ReadFile& known : read_files) {
    if (known.has_id == file.has_id && known.id == file.id && known.full_path == file.full_path)
      return;
  }
  read_files.push_back(std::move(file));
}

bool known_mode(const char* mode) {
  return std::binary_search(std::begin(kModes), std::end(kModes), mode,
                            [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

// The part after the last '/' or, when there is none, after the last '\'.
const char* local_name(const char* path) {
  const char* cut = std::strrchr(path, '/');
  if (!cut) cut = std::strrchr(path, '\\');
  return cut ? cut + 1 : path;
}

void log_line(const char* path) {
  std::lock_guard<std::mutex> hold(log_lock);
  if (log_stream) std::fprintf(log_stream, "%s\n", path);
}

}  // namespace

extern "C" {

FILE* qz_fopen(const char* path, const char* mode) {
  if (!path || !mode || !known_mode(mode)) {
    errno = EINVAL;
    return nullptr;
  }
  path = qz_fopen_path(path);
  // A folder is no file to read: the C library would hand out a stream that reads
  // nothing, so a folder named for a file would pass for an empty one.
  if (mode[0] == 'r' && plat_is_directory(plat_existing_path(path))) {
    errno = EISDIR;
    return nullptr;
  }
  FILE* stream = plat_fopen(path, mode);
  if (stream && mode[0] == 'r') {
    if (!was_written(plat_full_path(path))) log_line(path);
    record_read(stream, path);
  } else if (stream) {
    record_written(path);
  }
  return stream;
}

FILE* qz_fopen_probe(const char* path, const char* mode) {
  if (!path || !mode || mode[0] != 'r' || !known_mode(mode)) {
    errno = EINVAL;
    return nullptr;
  }
  path = qz_fopen_path(path);
  if (!plat_is_regular_file(plat_existing_path(path))) {
    errno = ENOENT;
    return nullptr;
  }
  return plat_fopen(path, mode);
}

const char* qz_fopen_path(const char* path) {
  return path && local_mode.load() ? local_name(path) : path;
}

void qz_fopen_local(void) { local_mode.store(true); }

FILE* qz_fopen_set_log(FILE* log) {
  std::lock_guard<std::mutex> hold(log_lock);
  log_stream = log;
  return log;
}

int qz_fopen_end_log(void) {
  std::lock_guard<std::mutex> hold(log_lock);
  int result = 0;
  // A line that could not be written (a full disk, a folder gone) leaves the stream's
  // error flag set even when nothing is left to flush: the list is then incomplete.
  if (log_stream && (std::fflush(log_stream) != 0 || std::ferror(log_stream))) result = EOF;
  log_stream = nullptr;
  return result;
}

void qz_CHECK_LOCAL(const char* /*path*/) {}

void qz_LOG_FILE(const char* path) {
  if (path && !was_written(plat_full_path(qz_fopen_path(path)))) log_line(path);
}

int qz_file_was_read(const char* path, char* name, size_t size) {
  if (!path || !path[0]) return 0;
  path = qz_fopen_path(path);
  PlatFileId id;
  const bool exists = plat_file_id(path, &id);
  const std::string full = plat_full_path(path);
  std::lock_guard<std::mutex> hold(read_lock);
  for (const ReadFile& known : read_files) {
    // A file read and removed since may have left its identity to a new file: an
    // identity counts while the file read still has it under the name it was read by.
    const auto still_there = [&] {
      PlatFileId now;
      return known.full_path == full || (plat_file_id(known.full_path, &now) && now == id);
    };
    const bool same = exists ? known.has_id && known.id == id && still_there() : known.full_path == full;
    if (!same) continue;
    if (name && size > 0) std::snprintf(name, size, "%s", known.full_path.c_str());
    return 1;
  }
  return 0;
}

}  // extern "C"
