// Response files, frame lines, the queue and its name pool, and the queue list.
#include "jobpanel/jobs.h"

#include <algorithm>
#include <cstdio>

#include "platform/paths.h"

namespace {

// The response files and the queue list share this line end; write_lines adds it, so the lines
// passed in carry none.
constexpr char kLineEnd[] = "\r\n";

std::string printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string printed(const char* format, int v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Takes over f and closes it whether or not the writes succeed. After a failed write the remaining
// lines are skipped. Buffered text may only be written out by fclose, so its result counts too. A
// null f gives false.
bool write_lines(FILE* f, const std::vector<std::string>& lines) {
  if (!f) return false;
  bool ok = true;
  for (const std::string& line : lines)
    ok = ok && std::fputs(line.c_str(), f) >= 0 && std::fputs(kLineEnd, f) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

std::vector<std::string> response_lines(const JobValues& v) {
  std::vector<std::string> lines;
  const uint32_t antialias = v.bits & OPT_ANTIALIAS;
  // The two antialias bits are compared as one field: 0x10 gives "-A", 0x8 gives "-a", and both
  // together give neither.
  if (antialias == OPT_ANTIALIAS_HIGH) lines.push_back("-A");
  if (antialias == OPT_ANTIALIAS_LOW) lines.push_back("-a");
  if (v.bits & OPT_FILTER) lines.push_back("-F");
  if (v.bits & OPT_STEREO) lines.push_back(printed("-E %f", v.stereo));
  if (v.bits & OPT_INTERLACE) lines.push_back("-e interlace");
  if (v.bits & OPT_FLASH) lines.push_back(printed("-f %f", v.flash));
  if (v.bits & OPT_SCALE) lines.push_back(printed("-S %f", v.scale));
  if (v.bits & OPT_REGION) {
    lines.push_back(printed("-X %d", v.right));
    lines.push_back(printed("-x %d", v.left));
    lines.push_back(printed("-Y %d", v.bottom));
    lines.push_back(printed("-y %d", v.top));
  }
  if (v.bits & OPT_PEN_CODED) lines.push_back("-P");
  if (v.type) lines.push_back("-o " + *v.type);
  lines.push_back(v.design);
  lines.push_back(v.output);
  return lines;
}

const char* renderer_of(uint32_t bits) { return bits & OPT_SCANSHADE ? "scanshade" : "ray"; }

std::string frame_line(int number, const std::string& directory, const std::string& base) {
  std::string dir = directory;
  if (dir.empty() || dir.back() != '/') dir += '/';
  const std::string n = std::to_string(number);
  return "-M " + n + "," + n + "," + dir + base;
}

std::vector<int> range_frames(int start, int end) {
  std::vector<int> frames;
  const int step = end < start ? -1 : 1;
  // The end is tested after the push and before the step, so equal ends give one frame and 5 to 3
  // gives 5, 4, 3.
  for (long n = start;; n += step) {
    frames.push_back(int(n));
    if (n == end) break;
  }
  return frames;
}

int NamePool::take() {
  if (free_.empty()) {
    for (int k = 0; k < kBlock; ++k) free_.push_back(next_ + k);
    next_ += kBlock;
  }
  const int n = free_.front();
  free_.pop_front();
  return n;
}

// Must agree with take(): the free numbers come first, then those a refill would add from next_
// on. With 62 and 63 free and next_ at 64, a count of 4 gives 62, 63, 64, 65.
std::vector<int> NamePool::peek(size_t count) const {
  std::vector<int> numbers(free_.begin(), free_.begin() + long(std::min(count, free_.size())));
  for (int n = next_; numbers.size() < count; ++n) numbers.push_back(n);
  return numbers;
}

void NamePool::give_back(int number) { free_.push_front(number); }

// Puts back all numbers below next_, including those still held, so no job may keep its number
// past this call. JobQueue::clear drops its jobs for that reason.
void NamePool::reset() {
  free_.clear();
  for (int k = 0; k < next_; ++k) free_.push_back(k);
}

std::string response_name(int number) { return "qzx" + std::to_string(number) + ".cmd"; }

void JobQueue::add(const JobValues& values) { jobs_.push_back(QueuedJob{values, pool_.take()}); }

void JobQueue::remove(size_t index) {
  if (index >= jobs_.size()) return;
  // The number is read from the entry, so it goes back to the pool before the entry is erased.
  pool_.give_back(jobs_[index].name);
  jobs_.erase(jobs_.begin() + long(index));
}

// The jobs keep their file numbers as they move. With A B C D E, first 1, last 2 and before 2, the
// entries left are A D E, and the result is A D B C E.
void JobQueue::move(size_t first, size_t last, size_t before) {
  if (first > last) std::swap(first, last);
  if (first >= jobs_.size()) return;
  last = std::min(last, jobs_.size() - 1);
  std::vector<QueuedJob> taken(jobs_.begin() + long(first), jobs_.begin() + long(last) + 1);
  jobs_.erase(jobs_.begin() + long(first), jobs_.begin() + long(last) + 1);
  before = std::min(before, jobs_.size());
  jobs_.insert(jobs_.begin() + long(before), taken.begin(), taken.end());
}

void JobQueue::clear() {
  jobs_.clear();
  pool_.reset();
}

// The parts are joined as they stand, so the directory must already end in '/'.
std::string queue_line(const std::string& root, const std::string& directory, const QueuedJob& job) {
  return root + "/bin/" + renderer_of(job.values.bits) + " @" + directory + response_name(job.name);
}

bool write_response_file(const std::string& path, const JobValues& v) {
  return write_lines(plat_fopen(plat_creation_path(path).c_str(), "wb"), response_lines(v));
}

bool write_response_files(const std::string& directory, const std::vector<QueuedJob>& jobs,
                          std::string* failed) {
  PlatFolderWriter folder(directory);
  for (const QueuedJob& job : jobs) {
    const std::string name = response_name(job.name);
    if (!write_lines(folder.open(name), response_lines(job.values))) {
      *failed = directory + name;
      return false;
    }
  }
  // One sync after the loop covers all the files; a failure here belongs to no single file, so the
  // directory is reported.
  if (folder.sync()) return true;
  *failed = directory;
  return false;
}

bool write_job_queue_list(const std::string& path, const std::vector<std::string>& lines) {
  return write_lines(plat_fopen(plat_creation_path(path).c_str(), "wb"), lines);
}
