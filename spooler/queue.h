// The job spooler's files without any window: the queue list read as pairs of words, the
// model and image names read from a job's response file, the log beside the list (its
// name, its lines, and the tail the queue dialog shows).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace spooler {

// Longest word of a queue list or response file; a longer one is still one word.
constexpr size_t kMaxWord = 511;
// The log's header and status lines.
constexpr size_t kRuleLength = 80;
// The log view: past this total the tail begins with an ellipsis line, lines are dropped
// from the front until at most kTailKeep remain, and the text never passes kTailLimit.
constexpr size_t kTailThreshold = 20000;
constexpr size_t kTailKeep = 19990;
constexpr size_t kTailLimit = 19999;
// Pieces of a line longer than this are read one after the other.
constexpr size_t kTailPiece = 1021;
constexpr const char* kTailEllipsis = "...\r\n";

// One word of a file; `overlong` when the word was longer than kMaxWord (the text then
// holds its first kMaxWord characters), `has_nul` when it holds a NUL byte (a program or
// file named by it would be taken cut at that byte: another one).
struct Word {
  std::string text;
  bool overlong = false;
  bool has_nul = false;
  // Whether the word can be passed on as the path or argument it was written as.
  bool usable() const { return !overlong && !has_nul; }
};

// Reads the next word (white space separates words); false at the end of the file.
bool read_word(FILE* file, Word* word);

// One job of a queue list: the program path and its argument. `refused` when the pair
// cannot be run as written: a word too long or holding a NUL byte, or the list's lone
// last word (argument then empty).
struct QueueEntry {
  std::string program;
  std::string argument;
  bool refused = false;
};
// All pairs of the list, in order.
std::vector<QueueEntry> read_queue_list(FILE* file);
// The queue list opened for reading; null (errno set) when it cannot be or is no regular
// file (a folder, a pipe, a device).
FILE* open_queue_list(const std::string& path);

// The model and image names of a response file: the last two items, where "-M" with its
// "first,last,base" value is one item named base followed by the first frame in at least
// five digits. Both empty for an empty file.
struct ResponseNames {
  std::string model;
  std::string image;
};
ResponseNames read_response_names(FILE* file);
// The same for a job's argument ("@" and the file's path); false (names absent) when the
// file cannot be opened or is no regular file, or the path holds a NUL byte.
bool read_response_file(const std::string& argument, ResponseNames* names);

// The log's path for a queue list: the list's last component's extension replaced by
// ".txt", or ".txt" appended when that component has none; a name that would be the
// list's own gets ".txt" once more. Made absolute against the working directory.
std::string log_path_for(const std::string& list_path);

// The part of a path after its last "\" or "/" (the whole path without one).
std::string after_last_separator(const std::string& path);

// Log writing: each call opens the file, writes its line ending CR CR LF, and closes it;
// a file that cannot be opened is passed over.
// The log made anew with the header rule: `created`; `not_ours` (nothing changed) when
// the path names a file that is neither empty nor begins with the header rule, a folder,
// a pipe or a device; `failed` when it could not be read or written.
enum class LogStart { created, not_ours, failed };
LogStart create_log(const std::string& log_path);
void append_log_rule(const std::string& log_path);
void append_log_job(const std::string& log_path, const std::string& argument,
                    const std::string& model, const std::string& image,
                    const std::string& program);

// The message for a queue list that cannot be opened.
std::string could_not_open_message(const std::string& list_path);
// The message for a log path that names a file of something else.
std::string log_not_ours_message(const std::string& log_path);
// The message for the job of a one-job list that cannot be started.
std::string could_not_start_message(const std::string& program);

// The tail of the log as the queue dialog shows it (every run of CR before LF is one
// line end, CR LF in the text); false when the file cannot be opened.
bool log_tail(const std::string& log_path, std::string* text);
std::string log_tail_of(FILE* file);

}  // namespace spooler
