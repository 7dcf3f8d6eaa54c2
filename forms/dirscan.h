// What the file picker knows of directories without its form: the directory scan and
// its lists (names kept as on disk, sorted without regard to case), the files that match
// a filter label's patterns, the picker's own path clean-up, and the directory history
// read from "dir_hist.txt".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// One entry of a directory scan: its attribute byte and its name as on disk.
constexpr unsigned char DIR_ATTR_DIRECTORY = 0x10;
struct Dir_entry {
  unsigned char attributes = 0;
  std::string name;
};

// The entries of a directory (every one but "." and ".."; the path cleaned first, names
// in any letter case matched), sorted by their lower-cased names, ties in byte order.
// The number of entries, or -1 when the directory cannot be read.
int dir_scan(std::string_view directory, std::vector<Dir_entry>* entries);

// Kinds of dir_list.
constexpr unsigned DIR_LIST_DIRECTORIES = 1;
constexpr unsigned DIR_LIST_FILES = 2;
// Appends the names of the entries of those kinds to `names`, in the scan's order. 0, or
// -1 when the scan failed (nothing appended).
int dir_list(std::string_view directory, unsigned kinds, std::vector<std::string>* names);
int dir_list_files(std::string_view directory, std::vector<std::string>* names);
int dir_list_dirs(std::string_view directory, std::vector<std::string>* names);

// How dir_match_files gives numbered files: in sequences mode a run of numbered names
// (a base, five digits not all 0, an extension) is one range entry; in files mode every
// name is its own entry. The setting is the program's; it starts in files mode.
constexpr int DIR_LIST_SEQUENCES = 100;
constexpr int DIR_LIST_EVERY_FILE = 101;
void dir_set_list_mode(int mode);
int dir_list_mode();

// The plain files of a directory whose lower-cased names a pattern of the comma-separated
// list matches, as on disk and in the scan's order, collapsed in sequences mode. When the
// list does not compile, the error is reported and every plain file is given. Empty when
// the directory holds no files or cannot be read.
std::vector<std::string> dir_match_files(std::string_view directory, std::string_view patterns);

// Sequences mode over names in list order. A name is numbered when the part before its
// last "." is longer than 5 characters and ends in five digits not all "0": its base is
// that part without the digits, its extension the text after that "." (empty without one).
// A numbered name of the open range's base and extension whose number is at most one
// above the range's last extends it; any other name ends the open range. A range of one
// number is listed as its name, a longer one as "BASE.EXT,FIRST,LAST" ("BASE,FIRST,LAST"
// without an extension). Names longer than 24 characters are never numbered and are
// listed as they are.
constexpr size_t DIR_SEQUENCE_NAME_LIMIT = 24;
std::vector<std::string> dir_collapse_sequences(const std::vector<std::string>& names);

// The pattern list of a filter label: the text between its first "(" and the next ")",
// when that is shorter than 128 characters; otherwise (and without parentheses) empty.
constexpr size_t PICKER_PATTERN_LIMIT = 128;
std::string file_picker_filter_pattern(std::string_view label);

// The picker's path clean-up: both separators are taken and "/" written; a leading drive
// letter maps as every path of the suite does (ORVANTA_DRIVE_X, else from "/"); empty, "."
// components and doubled separators go, ".." removes the component before it (never past
// the root), a final "/" goes unless the path is the root. Letter case is kept. An
// absolute path that ends up empty is "/", a relative one ".".
std::string picker_clean_path(std::string_view path);

// The directory history the pickers of a program share: at most 14 entries, newest
// first, no two equal (letter case counts).
constexpr size_t DIR_HISTORY_ENTRIES = 14;
// A word of "dir_hist.txt" longer than any path can be is passed over.
constexpr size_t DIR_HISTORY_WORD_LIMIT = 4096;
constexpr char DIR_HISTORY_FILE[] = "dir_hist.txt";

class Dir_history {
 public:
  // Starts the history: the working directory with "/" appended, then the words of
  // `file` (separated by white space; a word equal to an entry before it is passed over)
  // until the history is full. A null file leaves the single entry.
  void read(const std::string& working_dir, FILE* file);
  // read() with "dir_hist.txt" of the working directory, when it opens.
  void load(const std::string& working_dir);
  // Puts a directory first: an equal entry is removed, the oldest falls off a full list.
  void insert(const std::string& directory);
  const std::vector<std::string>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::string> entries_;
};
