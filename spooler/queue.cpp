// Reading queue lists and response files word by word, naming and writing the spooler's
// log, and reading its tail back for the log view. Nothing here holds more than a word,
// a line piece or the tail's room at a time, whatever the files hold.
#include "spooler/queue.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>

#include "platform/paths.h"

namespace spooler {

namespace {

constexpr const char* kLogExtension = ".txt";
constexpr const char* kSpoolerLineEnd = "\r\r\n";  // CR LF through a text stream
constexpr const char* kLineEnd = "\r\n";
constexpr char kResponsePrefix = '@';
constexpr const char* kFramesOption = "-M";
constexpr int kFrameDigits = 5;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal number that fits an int, with an optional sign, from `at`; advances `at`.
bool parse_int(const std::string& text, size_t* at, int* value) {
  size_t i = *at;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  long long v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) return false;
    ++i;
  }
  if (i == digits) return false;
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  *value = int(v);
  *at = i;
  return true;
}

// "first,last,base": the base name followed by the first frame, "%s%05d".
bool frame_item(const std::string& value, std::string* item) {
  size_t at = 0;
  int first = 0, last = 0;
  if (!parse_int(value, &at, &first) || at >= value.size() || value[at++] != ',') return false;
  if (!parse_int(value, &at, &last) || at >= value.size() || value[at++] != ',') return false;
  if (at >= value.size()) return false;
  char number[16];
  std::snprintf(number, sizeof number, "%0*d", kFrameDigits, first);
  *item = value.substr(at) + number;
  return true;
}

void append_line(const std::string& log_path, const std::string& line) {
  FILE* file = plat_fopen(log_path.c_str(), "ab");
  if (!file) return;
  std::fputs(line.c_str(), file);
  std::fputs(kSpoolerLineEnd, file);
  std::fclose(file);
}

}  // namespace

bool read_word(FILE* file, Word* word) {
  word->text.clear();
  word->overlong = false;
  word->has_nul = false;
  int c;
  do {
    c = std::fgetc(file);
  } while (c != EOF && is_space(c));
  if (c == EOF) return false;
  while (c != EOF && !is_space(c)) {
    if (c == '\0') word->has_nul = true;
    if (word->text.size() < kMaxWord) word->text.push_back(char(c));
    else word->overlong = true;
    c = std::fgetc(file);
  }
  return true;
}

std::vector<QueueEntry> read_queue_list(FILE* file) {
  std::vector<QueueEntry> entries;
  Word program, argument;
  while (read_word(file, &program)) {
    QueueEntry entry;
    entry.program = program.text;
    if (read_word(file, &argument)) {
      entry.argument = argument.text;
      entry.refused = !program.usable() || !argument.usable();
    } else {
      entry.refused = true;  // a program without its argument
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

FILE* open_queue_list(const std::string& path) {
  return plat_fopen_regular(path.c_str());
}

ResponseNames read_response_names(FILE* file) {
  std::string previous, current;
  Word word;
  bool have = read_word(file, &word);
  while (have) {
    previous = current;
    current = word.text;
    have = read_word(file, &word);
    if (current == kFramesOption && have) {
      // The option and its value are one item; a value that is not "first,last,base"
      // leaves the option an item by itself and the value the next word.
      std::string item;
      if (frame_item(word.text, &item)) {
        current = item;
        have = read_word(file, &word);
      }
    }
  }
  return {previous, current};
}

bool read_response_file(const std::string& argument, ResponseNames* names) {
  *names = ResponseNames();
  if (argument.size() < 2 || argument[0] != kResponsePrefix) return false;
  if (argument.find('\0') != std::string::npos) return false;  // it names no file whole
  FILE* file = plat_fopen_regular(argument.c_str() + 1);
  if (!file) return false;
  *names = read_response_names(file);
  std::fclose(file);
  return true;
}

std::string after_last_separator(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string log_path_for(const std::string& list_path) {
  const size_t name_start = list_path.find_last_of("\\/");
  const size_t dot = list_path.find_last_of('.');
  std::string log;
  if (dot != std::string::npos && (name_start == std::string::npos || dot > name_start)) {
    log = list_path.substr(0, dot) + kLogExtension;
  } else {
    log = list_path + kLogExtension;
  }
  // The log is emptied first: it must never be the list itself.
  if (log == list_path) log += kLogExtension;
  if (!log.empty() && log[0] != '/' && log[0] != '\\') {
    const std::string cwd = plat_getcwd();
    if (!cwd.empty()) log = (cwd.back() == '/' ? cwd : cwd + "/") + log;
  }
  return log;
}

LogStart create_log(const std::string& log_path) {
  // What the path names already is made anew only when it is a spooler log (it begins
  // with the header rule) or empty: a list named by mistake must not cost the file of
  // the same name with ".txt" its contents.
  if (FILE* existing = plat_fopen_regular(log_path.c_str())) {
    char head[kRuleLength];
    const size_t n = std::fread(head, 1, sizeof head, existing);
    std::fclose(existing);
    const bool ours = n == 0 || (n == kRuleLength && std::all_of(head, head + n, [](char c) {
                                   return c == '=';
                                 }));
    if (!ours) return LogStart::not_ours;
  } else if (errno == EISDIR || errno == ENXIO) {
    return LogStart::not_ours;  // a renderer appending to a pipe or device would wait
  } else if (errno != ENOENT) {
    return LogStart::failed;
  }
  FILE* file = plat_fopen(log_path.c_str(), "wb");
  if (!file) return LogStart::failed;
  std::fputs(std::string(kRuleLength, '=').c_str(), file);
  std::fputs(kSpoolerLineEnd, file);
  return std::fclose(file) == 0 ? LogStart::created : LogStart::failed;
}

void append_log_rule(const std::string& log_path) {
  append_line(log_path, std::string(kRuleLength, '='));
}

void append_log_job(const std::string& log_path, const std::string& argument,
                    const std::string& model, const std::string& image,
                    const std::string& program) {
  append_line(log_path, after_last_separator(argument) + "   " + model + "   " + image + "   " +
                            after_last_separator(program));
}

std::string log_tail_of(FILE* file) {
  // Pieces of lines as read: a line's last piece ends with CR LF; a line longer than
  // kTailPiece comes in pieces of that length before it.
  std::deque<std::string> pieces;
  size_t total = 0, kept = 0;
  auto emit = [&](std::string piece) {
    total += piece.size();
    kept += piece.size();
    pieces.push_back(std::move(piece));
    // Once the total is past the threshold the front goes; what goes now would go at the
    // end as well, since the total only grows.
    if (total > kTailThreshold) {
      while (!pieces.empty() && kept > kTailKeep) {
        kept -= pieces.front().size();
        pieces.pop_front();
      }
    }
  };
  std::string piece;
  size_t pending_cr = 0;
  auto add = [&](char c) {
    piece.push_back(c);
    if (piece.size() == kTailPiece) {
      emit(std::move(piece));
      piece.clear();
    }
  };
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    if (c == '\r') {
      ++pending_cr;
    } else if (c == '\n') {
      pending_cr = 0;
      emit(piece + kLineEnd);
      piece.clear();
    } else {
      for (; pending_cr > 0; --pending_cr) add('\r');
      add(char(c));
    }
  }
  for (; pending_cr > 0; --pending_cr) add('\r');
  if (!piece.empty()) emit(std::move(piece));

  std::string text = total > kTailThreshold ? kTailEllipsis : "";
  for (const std::string& p : pieces) {
    if (text.size() + p.size() > kTailLimit) break;
    text += p;
  }
  return text;
}

std::string could_not_open_message(const std::string& list_path) {
  return "Could not open batch file \"" + list_path + "\".";
}

std::string could_not_start_message(const std::string& program) {
  // A NUL byte is shown as "\0": cut there, the message would name another program.
  std::string shown;
  for (char c : program) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return "Could not start job \"" + shown + "\".";
}

std::string log_not_ours_message(const std::string& log_path) {
  return "Log file \"" + log_path + "\" holds something else; it was kept and no job was started.";
}

bool log_tail(const std::string& log_path, std::string* text) {
  FILE* file = plat_fopen_regular(log_path.c_str());
  if (!file) return false;
  *text = log_tail_of(file);
  std::fclose(file);
  return true;
}

}  // namespace spooler
