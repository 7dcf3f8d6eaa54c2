// The file-type table and the path normaliser. The table is the process's: the built-in
// one, or the pairs of filetype.dat, read again whenever that file changes.
#include "imgcommon/filetype.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <vector>

#include "mated/paths.h"
#include "platform/paths.h"

namespace {

// Turns a file name's extension into a one-bit mask and classifies paths on the disk. One table,
// kept sorted by entry_less and used under its own lock, serves the process: load_file_types fills
// it and file_type_of_name searches it by halving. A lookup does not load anything, so before the
// first load the table is empty and names come out unknown. classify_file puts the steps in order:
// normalise, make absolute, look at the disk, then load and look up.
struct Entry {
  std::string extension;
  int type = 0;
};

// The built-in table; "glim" is the renderers' pen-coded files, "kxa" the view file, "rs"
// the Sun raster image.
const Entry kBuiltIn[] = {
    {"001", 4},  {"bmp", 5},  {"bum", 5}, {"cot", 5}, {"crl", 5},  {"ctc", 5}, {"dgn", 4},
    {"dri", 12}, {"dtm", 4},  {"dwg", 4}, {"dxf", 14}, {"flt", 21}, {"gif", 5}, {"jpg", 5},
    {"mat", 9},  {"pal", 8},  {"pat", 5}, {"pcp", 6}, {"pcx", 5},  {"prj", 16}, {"pvi", 11},
    {"raw", 18}, {"ray", 5},  {"rgb", 5}, {"rgp", 7}, {"scr", 17}, {"seq", 1}, {"tf", 20},
    {"tga", 5},  {"tif", 5},  {"vfa", 2}, {"vlt", 10}, {"xlt", 19},
    {FILETYPE_PEN_CODED_EXTENSION, 7}, {"rs", 5}, {"kxa", 2},
};

// Longest type number word of filetype.dat ("-2147483648").
constexpr size_t kNumberWordMax = 11;

bool entry_less(const Entry& a, const Entry& b) {
  return compare_file_types(a.extension.c_str(), b.extension.c_str()) < 0;
}

// While the lock is free, entries is sorted by entry_less, which the search relies on. built_in
// and have_version are never both true, and version means something only while have_version is
// set.
struct FileTypes {
  std::mutex lock;
  std::vector<Entry> entries;
  bool built_in = false;
  bool have_version = false;
  PlatFileVersion version;
};

FileTypes& file_types() {
  static FileTypes state;
  return state;
}

// The caller holds the lock. The early return spares copying and sorting again on each load while
// filetype.dat is absent.
void use_built_in(FileTypes& t) {
  if (t.built_in) return;
  t.entries.assign(std::begin(kBuiltIn), std::end(kBuiltIn));
  std::sort(t.entries.begin(), t.entries.end(), entry_less);
  t.built_in = true;
  t.have_version = false;
}

// The next white-space separated word; false at the end of the file. A word longer than
// `max` is read to its end and marked too long.
bool next_word(FILE* f, size_t max, std::string* word, bool* too_long) {
  word->clear();
  *too_long = false;
  int c;
  while ((c = std::fgetc(f)) != EOF && (c == ' ' || (c >= '\t' && c <= '\r'))) {
  }
  // End of file before any character means no word, so a word handed back with true has at least
  // one character unless it is too long for a max of zero.
  if (c == EOF) return false;
  for (; c != EOF && !(c == ' ' || (c >= '\t' && c <= '\r')); c = std::fgetc(f)) {
    if (word->size() < max) {
      word->push_back(char(c));
    } else {
      *too_long = true;
    }
  }
  return true;
}

// The pairs of filetype.dat up to the first that does not parse.
std::vector<Entry> read_pairs(FILE* f) {
  std::vector<Entry> pairs;
  std::string extension, number;
  bool too_long = false;
  for (;;) {
    // An extension of four or more characters ends the reading just as a missing word does; the
    // pairs gathered before it are kept.
    if (!next_word(f, FILETYPE_EXTENSION_MAX, &extension, &too_long) || too_long) break;
    if (!next_word(f, kNumberWordMax, &number, &too_long) || too_long) break;
    // std::from_chars takes a minus but no plus, so a leading plus is stepped over: "+6" gives 6.
    const char* begin = number.data() + (number[0] == '+' ? 1 : 0);
    const char* end = number.data() + number.size();
    int type = 0;
    const auto [stop, error] = std::from_chars(begin, end, type);
    // A number must be used up whole, so "5x" stops the reading. "99999999999" fits the eleven
    // characters allowed but not an int, and ends it through the error code.
    if (error != std::errc() || stop != end) break;
    pairs.push_back({extension, type});
  }
  return pairs;
}

}  // namespace

void load_file_types() {
  FileTypes& t = file_types();
  std::lock_guard<std::mutex> hold(t.lock);
  const std::string path = plat_existing_path(plat_suite_root() + "/" + FILETYPE_FILE_NAME);
  if (!plat_path_exists(path)) {
    use_built_in(t);
    return;
  }
  FILE* f = plat_fopen(path.c_str(), "rb");
  // A file that is there but does not open leaves an empty table, not the built-in one. With
  // have_version cleared, the next successful open reads the pairs.
  if (!f) {
    t.entries.clear();
    t.built_in = false;
    t.have_version = false;
    return;
  }
  PlatFileVersion version;
  // Taken before the pairs are read, so a change made during the reading can still show as a
  // difference on the next load.
  const bool versioned = plat_stream_file_version(f, &version);
  if (versioned && t.have_version && !t.built_in && version == t.version) {
    std::fclose(f);
    return;
  }
  t.entries = read_pairs(f);
  std::fclose(f);
  // The file may list its pairs in any order. Of two pairs with the same extension either may be
  // found, as std::sort does not keep equal entries in order.
  std::sort(t.entries.begin(), t.entries.end(), entry_less);
  t.built_in = false;
  t.have_version = versioned;
  t.version = version;
}

// Stops at the first difference or at the end of a, so a prefix sorts first: "tif" against "tiff"
// compares 0 with 'f' and gives -1.
int compare_file_types(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return *x < *y ? -1 : *x > *y ? 1 : 0;
}

int file_type_of_name(std::string_view name, uint32_t* mask) {
  *mask = FILETYPE_MASK_UNKNOWN;
  // The dot is sought in the last component only; "dir.tif/file" has no extension.
  const size_t sep = name.find_last_of("/\\");
  const std::string_view file = sep == std::string_view::npos ? name : name.substr(sep + 1);
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return -1;
  std::string extension(file.substr(dot + 1));
  // Only the name is lowered, not the table, so an entry written "TIF" in filetype.dat matches
  // neither "a.tif" nor "a.TIF".
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (extension.size() > FILETYPE_EXTENSION_MAX && extension != FILETYPE_PEN_CODED_EXTENSION) return -1;
  if (extension.find('\0') != std::string::npos) return -1;
  FileTypes& t = file_types();
  std::lock_guard<std::mutex> hold(t.lock);
  const Entry key{extension, 0};
  const auto found = std::lower_bound(t.entries.begin(), t.entries.end(), key, entry_less);
  // lower_bound gives the first entry not less than the key, which may be a different extension,
  // so equality is tested as well.
  if (found == t.entries.end() || found->extension != extension) return -1;
  *mask = file_type_mask(found->type);
  return 0;
}

int classify_file(std::string_view path, uint32_t* mask) {
  // Tested on the raw path, because normalize_path would turn "C:" into "C:/", the root directory
  // of the drive.
  if (path.size() == 2 && path[1] == ':') {
    *mask = FILETYPE_MASK_DRIVE;
    return 0;
  }
  *mask = FILETYPE_MASK_UNKNOWN;
  const std::string normal = normalize_path(path);
  const char* full = make_full_path(normal.c_str());
  if (!full) return -1;
  const std::string absolute(full);
  const std::string native = plat_existing_path(absolute);
  if (!plat_path_exists(native)) return -1;
  if (plat_is_directory(native)) {
    *mask = FILETYPE_MASK_DIRECTORY;
    return 0;
  }
  // The lock is released on return from here and taken anew by the lookup; std::mutex must not be
  // locked twice by one thread.
  load_file_types();
  return file_type_of_name(absolute, mask);
}

// Works on the text alone, using parts as a stack. For "C:/Images/./Old/../x.TIF" the prefix is
// "C:", Old is pushed and popped again, and Images and x.TIF remain. The parts are views into the
// caller's text, which must last through the call.
std::string normalize_path(std::string_view path) {
  const std::string_view prefix = begins_with_drive(path) ? path.substr(0, 2) : std::string_view();
  path.remove_prefix(prefix.size());
  if (path.empty()) return std::string(prefix) + "/";
  const bool absolute = path[0] == '/' || path[0] == '\\';
  std::vector<std::string_view> parts;
  size_t start = 0;
  // start may equal the size, after a trailing separator; that last part is empty and is dropped.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." that was kept is not removed by the next one, so "../../x" stays whole.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else {
        parts.push_back(part);  // nothing to climb out of: the reference stays
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out(prefix);
  if (absolute) out += '/';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  // With no parts left an absolute path already has its "/", while a relative one such as "a/.."
  // becomes ".".
  if (parts.empty()) out += absolute ? "" : ".";
  return out;
}
