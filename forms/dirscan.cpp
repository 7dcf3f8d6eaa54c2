// The file picker's directory scan, its lists and filter, its path clean-up and its
// directory history. Directories are read through the platform's listing; names are
// never rewritten: only the comparisons (sorting, pattern matching) fold letter case.

#include "forms/dirscan.h"

#include <algorithm>

#include "forms/regexp.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Only A to Z change; bytes above 127 pass as they are, so the order and the matching do not
// depend on the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The result is never empty: a path that cleans to nothing becomes ".", which a scan can still
// open as a directory.
std::string picker_clean_path(std::string_view path) {
  // Separators and the drive letter as every path of the suite takes them.
  std::string clean = plat_lexical_path(plat_native_path(path));
  if (clean.empty()) clean.push_back('.');
  return clean;
}

namespace {

// The scan, with the lower-cased name of each entry beside it.
int scan_with_keys(std::string_view directory, std::vector<Dir_entry>* entries,
                   std::vector<std::string>* keys) {
  // Both lists are emptied before anything can fail, so a scan that returns -1 leaves no entries
  // of an earlier one behind.
  entries->clear();
  keys->clear();
  const std::string clean = picker_clean_path(directory);
  std::string native = clean;
  std::string found;
  // The search without regard to case runs only when the path as given is no directory, so an
  // exact name wins over one that differs in case. When nothing is found the path stays as it was,
  // and the listing below decides.
  if (!plat_is_directory(native) && plat_find_case(native, &found)) native = found;
  std::vector<PlatDirEntry> listed;
  if (!plat_list_directory(native, &listed)) return -1;
  std::vector<std::string> lowered(listed.size());
  // Indices are sorted instead of the entries, which keeps each name paired with its lower-cased
  // key and lets both strings be moved once, after the sort.
  std::vector<uint32_t> order(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    lowered[i] = listed[i].name;
    for (char& c : lowered[i]) c = ascii_lower(c);
    order[i] = uint32_t(i);
  }
  // By the lower-cased names, names equal so in byte order.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    // The comparison takes bytes as unsigned, so names above ASCII come last. "b", "B", "a" come
    // out as "a", "B", "b": the keys of the last two are equal, and "B" (0x42) is below "b"
    // (0x62). dir_entry_compare must keep this same order, since dir_list_with_drives uses it to
    // place "..".
    const int by_key = lowered[a].compare(lowered[b]);
    return by_key != 0 ? by_key < 0 : listed[a].name < listed[b].name;
  });
  entries->reserve(listed.size());
  keys->reserve(listed.size());
  for (uint32_t i : order) {
    Dir_entry entry;
    entry.attributes = listed[i].directory ? DIR_ATTR_DIRECTORY : 0;
    entry.name = std::move(listed[i].name);
    entries->push_back(std::move(entry));
    keys->push_back(std::move(lowered[i]));
  }
  return int(entries->size());
}

}  // namespace

int dir_scan(std::string_view directory, std::vector<Dir_entry>* entries) {
  std::vector<std::string> keys;
  return scan_with_keys(directory, entries, &keys);
}

int dir_list(std::string_view directory, unsigned kinds, std::vector<std::string>* names) {
  std::vector<Dir_entry> entries;
  if (dir_scan(directory, &entries) < 0) return -1;
  for (Dir_entry& e : entries) {
    const unsigned kind =
        (e.attributes & DIR_ATTR_DIRECTORY) ? DIR_LIST_DIRECTORIES : DIR_LIST_FILES;
    // `kinds` is a bit mask, so 3 takes directories and files alike; the names go after whatever
    // the caller's vector already holds.
    if (kinds & kind) names->push_back(std::move(e.name));
  }
  return 0;
}

int dir_list_files(std::string_view directory, std::vector<std::string>* names) {
  return dir_list(directory, DIR_LIST_FILES, names);
}

int dir_list_dirs(std::string_view directory, std::vector<std::string>* names) {
  return dir_list(directory, DIR_LIST_DIRECTORIES, names);
}

namespace {

int g_list_mode = DIR_LIST_EVERY_FILE;

constexpr size_t kSequenceDigits = 5;

// A numbered name's parts; false for a plain name.
bool numbered(const std::string& name, std::string* base, int* number, std::string* extension) {
  // For "shot00012.tif" the dot is at 9, so the stem is 9 long and the digits start at 4: base
  // "shot", number 12, extension "tif". The three results are written only once every test has
  // passed.
  if (name.size() > DIR_SEQUENCE_NAME_LIMIT) return false;
  const size_t dot = name.rfind('.');
  const size_t stem = dot == std::string::npos ? name.size() : dot;
  // At least one character must stand before the five digits, so "00012.tif" is a plain name.
  if (stem <= kSequenceDigits) return false;
  const size_t digits = stem - kSequenceDigits;
  int n = 0;
  for (size_t i = digits; i < stem; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + (name[i] - '0');
  }
  if (n == 0) return false;
  *base = name.substr(0, digits);
  *number = n;
  *extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  return true;
}

}  // namespace

void dir_set_list_mode(int mode) { g_list_mode = mode; }
int dir_list_mode() { return g_list_mode; }

// One pass with at most one open range, so only names that follow each other in the list can join.
// a00001.x, a00002.x, a00004.x give "a.x,1,2" and "a00004.x". Bases and extensions are compared
// with their letter case.
std::vector<std::string> dir_collapse_sequences(const std::vector<std::string>& names) {
  std::vector<std::string> listed;
  struct Range {
    std::string base, extension, first_name;
    int first = 0, last = 0;
  } range;
  bool open = false;
  // Does nothing without an open range, so it can be called before every plain name and once more
  // at the end, where it writes out the last range.
  auto close = [&]() {
    if (!open) return;
    open = false;
    if (range.first == range.last) {
      listed.push_back(range.first_name);
      return;
    }
    std::string entry = range.base;
    if (!range.extension.empty()) entry += "." + range.extension;
    entry += "," + std::to_string(range.first) + "," + std::to_string(range.last);
    listed.push_back(std::move(entry));
  };
  for (const std::string& name : names) {
    std::string base, extension;
    int number = 0;
    if (!numbered(name, &base, &number, &extension)) {
      close();
      listed.push_back(name);
      continue;
    }
    if (open && base == range.base && extension == range.extension && number <= range.last + 1) {
      // The test above also lets through a number that is not above the last one; the maximum
      // keeps the range's end from moving back.
      range.last = std::max(range.last, number);
      continue;
    }
    close();
    range = Range{std::move(base), std::move(extension), name, number, number};
    open = true;
  }
  close();
  return listed;
}

std::vector<std::string> dir_match_files(std::string_view directory, std::string_view patterns) {
  std::vector<Dir_entry> entries;
  std::vector<std::string> keys;
  if (scan_with_keys(directory, &entries, &keys) < 0) return {};
  Regexp_filter filter;
  const int error = filter.compile(patterns);
  // A pattern list that does not compile hides nothing: every file is listed.
  if (error) regexp_report_error(error);
  std::vector<std::string> kept;
  // Entries and keys run in step: the pattern is tried on the lower-cased key, while the name as
  // on disk is what is kept.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].attributes & DIR_ATTR_DIRECTORY) continue;
    if (!error && !filter.matches(keys[i].c_str())) continue;
    kept.push_back(std::move(entries[i].name));
  }
  // Collapsing relies on the scan's order, which brings the numbers of one base next to each other
  // and ascending.
  if (g_list_mode == DIR_LIST_SEQUENCES) return dir_collapse_sequences(kept);
  return kept;
}

// "Images (*.tif,*.rgb)" gives "*.tif,*.rgb". The longest list taken has 127 characters; a longer
// one gives an empty string, not a shortened list.
std::string file_picker_filter_pattern(std::string_view label) {
  const size_t open = label.find('(');
  if (open == std::string_view::npos) return {};
  const size_t close = label.find(')', open + 1);
  if (close == std::string_view::npos) return {};
  const std::string_view list = label.substr(open + 1, close - open - 1);
  if (list.size() >= PICKER_PATTERN_LIMIT) return {};
  return std::string(list);
}

void Dir_history::read(const std::string& working_dir, FILE* file) {
  entries_.clear();
  std::string first = working_dir;
  if (first.empty() || first.back() != '/') first += '/';
  entries_.push_back(std::move(first));
  if (!file) return;
  std::string word;
  bool too_long = false;
  // Ends a word: a repeated or overlong one is dropped, and both the word and its flag are reset
  // for the next.
  auto take = [&]() {
    if (!word.empty() && !too_long &&
        std::find(entries_.begin(), entries_.end(), word) == entries_.end()) {
      entries_.push_back(word);
    }
    word.clear();
    too_long = false;
  };
  int c;
  // The size is tested first, so nothing more is read from the file once the history is full.
  while (entries_.size() < DIR_HISTORY_ENTRIES && (c = std::fgetc(file)) != EOF) {
    if (is_space(c)) {
      take();
    } else if (word.size() < DIR_HISTORY_WORD_LIMIT) {
      word += char(c);
    } else {
      // The rest of an overlong word is still read up to the next white space, so that its tail is
      // not taken for a word of its own.
      too_long = true;
    }
  }
  // A last word that the end of the file cuts off, with no white space after it, still counts.
  if (entries_.size() < DIR_HISTORY_ENTRIES) take();
}

// The file is opened and closed here; read() takes a null one and then keeps just the working
// directory.
void Dir_history::load(const std::string& working_dir) {
  std::string name = working_dir;
  if (!name.empty() && name.back() != '/') name += '/';
  name += DIR_HISTORY_FILE;
  FILE* file = plat_fopen(name.c_str(), "r");
  read(working_dir, file);
  if (file) std::fclose(file);
}

void Dir_history::insert(const std::string& directory) {
  auto equal = std::find(entries_.begin(), entries_.end(), directory);
  // The equal entry goes before the size is tested, so choosing a known directory again in a full
  // list drops no other. A new one cuts 14 entries to 13 and then makes 14 again.
  if (equal != entries_.end()) entries_.erase(equal);
  if (entries_.size() >= DIR_HISTORY_ENTRIES) entries_.resize(DIR_HISTORY_ENTRIES - 1);
  entries_.insert(entries_.begin(), directory);
}
