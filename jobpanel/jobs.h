// The render jobs of the render job form: the option bits, the response file a job's
// values make, the frame lines of animation jobs, the queue with its pool of response file
// names, and the hand-over to the spooler (a fresh job directory with the response files
// and the queue list, and the spooler started on it).
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "jobpanel/extent.h"
#include "qzx/queue.h"  // the queue list's name, which the spooler is handed by both programs

// Option bits of the form.
constexpr uint32_t OPT_SCANSHADE = 0x1;
constexpr uint32_t OPT_VIEW_MODE = 0x6;
constexpr uint32_t OPT_ANTIALIAS = 0x18;
constexpr uint32_t OPT_ANTIALIAS_LOW = 0x8, OPT_ANTIALIAS_HIGH = 0x10;
constexpr uint32_t OPT_FILTER = 0x20;
constexpr uint32_t OPT_STEREO = 0x40;
constexpr uint32_t OPT_INTERLACE = 0x80;
constexpr uint32_t OPT_FLASH = 0x100;
constexpr uint32_t OPT_SCALE = 0x200;
constexpr uint32_t OPT_REGION = 0x400;
constexpr uint32_t OPT_GRID = 0x800;
constexpr uint32_t OPT_GRID_DIVISIONS = 0xF000;
constexpr int OPT_GRID_SHIFT = 12;
constexpr uint32_t OPT_PEN_CODED = 0x10000;
// View modes (the bits of OPT_VIEW_MODE).
constexpr uint32_t VIEW_STILL = 0, VIEW_ONE_FRAME = 2, VIEW_RANGE = 4;

// What one render is asked: the values a job copies when it is queued.
struct JobValues {
  uint32_t bits = 0;
  double stereo = 1, flash = 1, scale = 1;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::optional<std::string> type;  // the output type text
  std::string design;
  std::string output;  // the output file, or the frame line "-M ..."
};

// The lines of the response file, in order, each without its line end.
std::vector<std::string> response_lines(const JobValues& v);
// The renderer the bits choose: "ray" or "scanshade".
const char* renderer_of(uint32_t bits);
// The frame line of frame `number` into `directory` (a trailing "/" or none) with the
// base name: "-M N,N,<directory>/<base>".
std::string frame_line(int number, const std::string& directory, const std::string& base);
// The frame numbers the renderers take in a frame line; others are refused when queued.
constexpr int FRAME_NUMBER_MIN = 1, FRAME_NUMBER_MAX = 65535;
// The frame numbers of a range, from the start to the end inclusive, counting down when
// the end is below the start.
std::vector<int> range_frames(int start, int end);

// The response file names "qzx<N>.cmd": taken from the head of a pool that grows by
// blocks of 64 numbered on; given back to the head; all given back and numbered from 0
// again when the queue is cleared.
class NamePool {
 public:
  int take();
  // The numbers the next `count` takes would give, none taken.
  std::vector<int> peek(size_t count) const;
  void give_back(int number);
  void reset();

 private:
  static constexpr int kBlock = 64;
  std::deque<int> free_;
  int next_ = 0;
};
std::string response_name(int number);

struct QueuedJob {
  JobValues values;
  int name = 0;  // its response file's number
};

// The queue in order, with the pool its names come from.
class JobQueue {
 public:
  // Appends a job (its name taken from the pool).
  void add(const JobValues& values);
  // The response file numbers the next `count` jobs added would get.
  std::vector<int> next_names(size_t count) const { return pool_.peek(count); }
  // Removes entry `index`; nothing for an index past the end.
  void remove(size_t index);
  // Takes the entries first..last out (inclusive, exchanged when the wrong way round) and
  // puts them back before entry `before` of the entries that remain (past their end: at
  // the end). Nothing when first is past the end.
  void move(size_t first, size_t last, size_t before);
  void clear();
  const std::vector<QueuedJob>& jobs() const { return jobs_; }
  bool empty() const { return jobs_.empty(); }

 private:
  std::vector<QueuedJob> jobs_;
  NamePool pool_;
};

// The queue list's line of a job: "<root>/bin/<renderer> @<directory><qzxN.cmd>".
std::string queue_line(const std::string& root, const std::string& directory, const QueuedJob& job);

// Writes a response file (CR LF line ends); whether it was written whole.
bool write_response_file(const std::string& path, const JobValues& v);
// Writes the response files of a hand-over into the directory (ending in '/'), each named
// by its job's name entry, and forces them to disk together, before the queue list that
// names them is written; whether all were. On failure *failed names the file that was not
// written (the directory when forcing them to disk failed).
bool write_response_files(const std::string& directory, const std::vector<QueuedJob>& jobs,
                          std::string* failed);
// Writes the queue list (CR LF line ends) and forces it to disk; whether it was written
// whole.
bool write_job_queue_list(const std::string& path, const std::vector<std::string>& lines);

