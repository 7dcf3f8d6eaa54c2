// The render queue's rows, moves and list file.
#include "qzx/queue.h"

#include <algorithm>
#include <cstdio>

#include "platform/paths.h"
#include "qzx/request.h"

// The spooler splits its list into words, so a blank inside either part would break the row. A
// request that is not exactly two words gives an empty row without a message;
// queue_current_request stops at an empty row.
std::string queue_row(const std::vector<std::string>& argv, std::string* message) {
  if (argv.size() != 2) return {};
  for (const std::string& word : argv) {
    if (holds_blank(word)) {
      if (message) *message = QUEUE_BLANK_NAME + word;
      return {};
    }
    if (word.size() > QUEUE_WORD_MAX) {
      if (message) *message = QUEUE_ROW_TOO_LONG + word;
      return {};
    }
  }
  return argv[0] + " " + argv[1];
}

std::string job_file_name(const std::string& job_dir, int counter) {
  return job_dir + "qzx" + std::to_string(counter) + ".cmd";
}

// `to` counts in the list without the row: in A B C D, moving 0 to 2 leaves B C D and gives B C A
// D. A `to` past the end appends.
void move_row(std::vector<std::string>* rows, int from, int to) {
  const int n = int(rows->size());
  if (from < 0 || from >= n || to < 0) return;
  std::string text = std::move((*rows)[size_t(from)]);
  rows->erase(rows->begin() + from);
  rows->insert(rows->begin() + std::min(to, n - 1), std::move(text));
}

void move_rows(std::vector<std::string>* rows, int first, int last, int to) {
  if (first > last) std::swap(first, last);
  const int n = int(rows->size());
  if (first < 0 || last >= n || to < 0) return;
  // The rows are taken out before the erase, which would destroy them. In A B C D E, moving 1..2
  // to 2 leaves A D E and gives A D B C E.
  std::vector<std::string> moved(std::make_move_iterator(rows->begin() + first),
                                 std::make_move_iterator(rows->begin() + last + 1));
  rows->erase(rows->begin() + first, rows->begin() + last + 1);
  // Limited to the shortened list's size: a `to` of 4 there becomes 3, the end.
  const int at = std::min(to, int(rows->size()));
  rows->insert(rows->begin() + at, std::make_move_iterator(moved.begin()),
               std::make_move_iterator(moved.end()));
}

void delete_row(std::vector<std::string>* rows, int row) {
  if (row < 0 || row >= int(rows->size())) return;
  rows->erase(rows->begin() + row);
}

std::string RowEditor::start(RowEditMode mode) {
  // Another mode may replace the one under way; its picks so far are dropped with step_.
  if (mode == mode_) return {};
  mode_ = mode;
  step_ = 0;
  switch (mode) {
    case ROW_EDIT_MOVE: return "Select " + entries_ + " entry to move.";
    case ROW_EDIT_MOVE_RANGE: return "Select begin range to move.";
    case ROW_EDIT_DELETE: return "Select " + entries_ + " entry to delete.";
    default: return {};
  }
}

// step_ counts the picks already taken. A move edits on its second pick, a range on its third and
// a delete on its first; earlier picks only store a row and prompt for the next.
bool RowEditor::pick(std::vector<std::string>* rows, int row, std::string* prompt) {
  prompt->clear();
  if (row < 0 || size_t(row) >= rows->size() || mode_ == ROW_EDIT_IDLE) return false;
  if (mode_ == ROW_EDIT_MOVE && step_ == 0) {
    first_ = row, step_ = 1;
    *prompt = "Select location to move to.";
    return false;
  }
  if (mode_ == ROW_EDIT_MOVE_RANGE && step_ < 2) {
    (step_ == 0 ? first_ : second_) = row;
    *prompt = step_++ == 0 ? "Select end range to move." : "Select location to move files to.";
    return false;
  }
  if (mode_ == ROW_EDIT_MOVE) move_row(rows, first_, row);
  else if (mode_ == ROW_EDIT_MOVE_RANGE) move_rows(rows, first_, second_, row);
  else delete_row(rows, row);
  // Each start makes one edit; the next needs a new start.
  end();
  return true;
}

bool write_queue_list(const std::string& path, const std::vector<std::string>& rows) {
  // Binary mode, so the CR LF written below stays as it is.
  FILE* f = plat_fopen(plat_creation_path(path).c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const std::string& row : rows) ok = ok && std::fprintf(f, "%s\r\n", row.c_str()) >= 0;
  if (!ok) {
    plat_fdiscard(f);
    return false;
  }
  // Buffered text may reach the disk only at the close, so its result counts as well.
  return std::fclose(f) == 0;
}
