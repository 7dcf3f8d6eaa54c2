// The render queue's rows (one job each: the renderer and "@" + its job file) and their
// editing, the job files' names, and the queue list handed to the spooler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The spooler reads its list as words of at most this many characters.
constexpr size_t QUEUE_WORD_MAX = 511;
constexpr char QUEUE_LIST_NAME[] = "qzxque.bat";
constexpr char QUEUE_ROW_TOO_LONG[] = "Queue entry too long for the spooler:\n";
constexpr char QUEUE_BLANK_NAME[] = "A queue list cannot hold a name with a blank:\n";

// The row of a job started from [program, argument]: "PROGRAM ARGUMENT". Empty, with the
// message, when either holds white space or is longer than QUEUE_WORD_MAX.
std::string queue_row(const std::vector<std::string>& argv, std::string* message);
// The job file of a queue's job: <job dir>qzx<counter>.cmd (the directory ends in '/').
std::string job_file_name(const std::string& job_dir, int counter);

// The editing moves, on rows given by their index; out-of-range rows change nothing.
// Row `from` goes to `to` of the list without it.
void move_row(std::vector<std::string>* rows, int from, int to);
// Rows first..last (either order) go, together, to `to` of the list without them.
void move_rows(std::vector<std::string>* rows, int first, int last, int to);
void delete_row(std::vector<std::string>* rows, int row);

// The editing modes of a list of rows (the queue form's and the sequence editor's): a
// mode is started, then rows are picked until the edit is made: moving one row takes the
// row and its new place, moving a range its first and last row and their place, deleting
// the row. The prompts name the list's entries ("queue", "sequence").
enum RowEditMode : int { ROW_EDIT_IDLE, ROW_EDIT_MOVE, ROW_EDIT_MOVE_RANGE, ROW_EDIT_DELETE };
class RowEditor {
 public:
  explicit RowEditor(std::string entries) : entries_(std::move(entries)) {}
  RowEditMode mode() const { return mode_; }
  // Starts the mode and gives the prompt for its first pick; starting the mode under way
  // changes nothing and gives an empty prompt.
  std::string start(RowEditMode mode);
  // Back to idle.
  void end() { mode_ = ROW_EDIT_IDLE, step_ = 0; }
  // A picked row (a row outside the list is ignored): true when the edit was made (the
  // editor is idle again), else false and the prompt for the next pick in *prompt (empty
  // when idle or ignored).
  bool pick(std::vector<std::string>* rows, int row, std::string* prompt);

 private:
  std::string entries_;
  RowEditMode mode_ = ROW_EDIT_IDLE;
  int step_ = 0, first_ = -1, second_ = -1;
};

// The queue list: each row whole on a line ending CR LF, in order. Whether it was written.
bool write_queue_list(const std::string& path, const std::vector<std::string>& rows);
