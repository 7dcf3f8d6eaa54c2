// File specifications of the suite: the parts of a name (directory, base name, extension,
// frame range), the default output type and extension, frame-range names that stand for a
// numbered series of files, and sequence files that list names. The user's directory
// and letter case are kept; the base name and extension are cut to the lengths of the
// names the system builds.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "commline/commline.h"
#include "platform/paths.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"
#include "qzx/setup.h"

namespace {

struct SpecRow {
  const char* key;
  int type;
  int format;
};

// The output type table: key, type index, raster data type code.
constexpr SpecRow spectab[] = {
    {"rgb,compressed", RGBTYPE_RGB, RGBFORMAT_COMPRESSED},
    {"rgb,uncompressed", RGBTYPE_RGB, RGBFORMAT_UNCOMPRESSED},
    {"tiff,compressed", RGBTYPE_TIFF, RGBFORMAT_COMPRESSED},
    {"tiff,uncompressed", RGBTYPE_TIFF, RGBFORMAT_UNCOMPRESSED},
    {"gif,compressed", RGBTYPE_GIF, RGBFORMAT_COMPRESSED},
    {"gif,uncompressed", RGBTYPE_GIF, RGBFORMAT_UNCOMPRESSED},
    {"tga,compressed", RGBTYPE_TGA, RGBFORMAT_COMPRESSED},
    {"tga,uncompressed", RGBTYPE_TGA, RGBFORMAT_UNCOMPRESSED},
    {"bmp,compressed", RGBTYPE_BMP, RGBFORMAT_COMPRESSED},
    {"bmp,uncompressed", RGBTYPE_BMP, RGBFORMAT_UNCOMPRESSED},
    {"pcx,compressed", RGBTYPE_PCX, RGBFORMAT_COMPRESSED},
    {"pcx,uncompressed", RGBTYPE_PCX, RGBFORMAT_UNCOMPRESSED}};

constexpr const char* extensions[] = {"rgb", "tif", "gif", "tga", "bmp", "pcx"};

constexpr int kMaxFrame = 99999;
// Sequence files naming sequence files stop here rather than exhausting the stack.
constexpr int kMaxSequenceDepth = 32;
// The most names one expansion gives (ten whole frame ranges, a few tens of megabytes): a
// small sequence file of long ranges would otherwise ask for gigabytes.
constexpr size_t kMaxTableNames = 1000000;

// The output type in force and the setup default. The setup file is read on first
// need; the lock keeps that single when the renderer's threads ask at once.
struct OutputState {
  std::mutex lock;
  bool setup_read = false;
  const SpecRow* setup = &spectab[0];
  const SpecRow* chosen = nullptr;  // none until set_default_file_specs
};
OutputState& output_state() {
  static OutputState state;
  return state;
}

std::string lower(const char* text) {
  std::string s(text);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A key is a table key ("tga,uncompressed"), or a type alone ("tga"), which means the
// type's compressed form: the render job form passes the type its user typed.
const SpecRow* find_spec(const char* key) {
  const std::string k = lower(key);
  for (const SpecRow& row : spectab) {
    if (k == row.key) return &row;
  }
  if (k.find(',') != std::string::npos) return nullptr;
  const std::string compressed = k + ",compressed";
  for (const SpecRow& row : spectab) {
    if (compressed == row.key) return &row;
  }
  return nullptr;
}

// The word raster_output=<key> of the suite's setup.txt (the settings directory's, else
// the suite root's); the default type when the file, the word or its key is missing.
const SpecRow* read_setup_default() {
  const SpecRow* found = &spectab[0];
  const std::string path = setup_file_to_read();
  if (path.empty()) return found;
  FILE* f = qz_fopen(path.c_str(), "r");
  if (!f) return found;
  std::string word;
  auto check_word = [&]() {
    const size_t eq = word.rfind('=');
    if (eq == std::string::npos) return false;
    if (word.compare(0, eq, "raster_output") != 0) return false;
    if (const SpecRow* row = find_spec(word.c_str() + eq + 1)) found = row;
    return true;
  };
  int c;
  bool done = false;
  while (!done && (c = std::fgetc(f)) != EOF) {
    if (std::isspace(c)) {
      done = check_word();
      word.clear();
    } else if (word.size() < READARG_SIZE) {
      word += char(c);
    }
  }
  if (!done) check_word();
  std::fclose(f);
  return found;
}

// The setup default, read on first need; the caller holds the lock.
const SpecRow* setup_default(OutputState& state) {
  if (!state.setup_read) {
    state.setup = read_setup_default();
    state.setup_read = true;
  }
  return state.setup;
}

// Where the file part begins: after the last '\' or '/'.
size_t file_start(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? 0 : sep + 1;
}

bool too_long(const char* path) {
  return !path || std::strlen(path) >= size_t(FILESPEC_SIZE);
}

// Parses a frame number of the range: digits only, 1..99999.
bool frame_number(const std::string& text, long* value) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::strtol(text.c_str(), nullptr, 10);
  return *value >= 1 && *value <= kMaxFrame;
}

// The frame range of a name: its text from the comma on, with the two numbers.
bool frame_range(const char* path, std::string* text, long* start, long* end) {
  if (too_long(path)) return false;
  const std::string p(path);
  const size_t dot = p.find('.', file_start(p));
  if (dot == std::string::npos) return false;
  const size_t c1 = p.find(',', dot);
  if (c1 == std::string::npos) return false;
  const size_t c2 = p.find(',', c1 + 1);
  if (c2 == std::string::npos || p.find(',', c2 + 1) != std::string::npos) return false;
  if (!frame_number(p.substr(c1 + 1, c2 - c1 - 1), start)) return false;
  if (!frame_number(p.substr(c2 + 1), end)) return false;
  if (text) *text = p.substr(c1);
  return true;
}

std::string extension_or_default(const char* path) {
  std::string ext = __extname(path);
  if (!ext.empty()) return ext;
  return std::string(".") + output_spec().default_ext;
}

// directory + first 3 base-name characters + frame number in 5 digits + extension.
std::string frame_name(const char* path, long frame) {
  char number[16];
  std::snprintf(number, sizeof number, "%05ld", frame);
  return std::string(__dirname(path)) + std::string(__basename(path)).substr(0, 3) + number +
         extension_or_default(path);
}

bool copy_out(const std::string& text, char* out, size_t size) {
  if (!out || text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// A table being filled: its names so far and the room its array has. The array grows by
// half again each time it is full, so a range of many frames costs time in step with it.
struct NameTable {
  const char* given;  // the name expanded, for the message of a table too long
  char*** table;
  size_t count;
  size_t room;  // names the array holds besides its terminating null
};

bool push_name(const std::string& name, NameTable* names) {
  if (names->count >= kMaxTableNames) {
    qz_printf(1, "%s expands to more than %zu names\n", names->given, kMaxTableNames);
    return false;
  }
  char* copy = static_cast<char*>(std::malloc(name.size() + 1));
  if (!copy) return false;
  std::memcpy(copy, name.c_str(), name.size() + 1);
  if (names->count == names->room) {
    const size_t room = names->room + names->room / 2 + 4;
    char** grown = static_cast<char**>(std::realloc(*names->table, (room + 1) * sizeof(char*)));
    if (!grown) {
      std::free(copy);
      return false;
    }
    *names->table = grown;
    names->room = room;
  }
  (*names->table)[names->count++] = copy;
  (*names->table)[names->count] = nullptr;
  return true;
}

bool expand_name(const char* name, NameTable* names, int depth);

// One line of a sequence file without its line feed, false at the end of the file. Only the
// first READARG_SIZE - 1 characters are kept: a line that reaches that length is too long
// whatever follows.
bool read_sequence_line(FILE* f, std::string* line) {
  line->clear();
  int c = std::fgetc(f);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(f))
    if (line->size() < size_t(READARG_SIZE - 1)) *line += char(c);
  return true;
}

// Words of a line as readarg finds them: runs of printable characters other than the blank.
int line_words(const std::string& line) {
  int words = 0;
  bool in_word = false;
  for (const char c : line) {
    const bool printable = c >= '!' && c <= '~';
    if (printable && !in_word) ++words;
    in_word = printable;
  }
  return words;
}

// Lines of a sequence file after its header, the lines that hold its three header words
// (written on one line or over several); '#' starts a comment line. A line holding a
// blank, a tab or a zero byte names no file and fails the whole file.
bool expand_sequence(const char* name, NameTable* names, int depth) {
  if (depth >= kMaxSequenceDepth) {
    qz_printf(1, "Sequence files nested too deeply at %s\n", name);
    return false;
  }
  FILE* f = qz_fopen(name, "r");
  if (!f) return false;
  std::string line;
  bool ok = true;
  int header_words = 3;
  while (ok && read_sequence_line(f, &line)) {
    if (line.size() >= size_t(READARG_SIZE - 1)) {
      qz_printf(1, "Line too long in sequence file %s\n", name);
      ok = false;
      break;
    }
    while (!line.empty() && static_cast<unsigned char>(line.back()) < '!') line.pop_back();
    if (header_words > 0) {
      header_words -= line_words(line);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (line.find_first_of(std::string_view(" \t\0", 3)) != std::string::npos) {
      ok = false;
      break;
    }
    ok = expand_name(line.c_str(), names, depth + 1);
  }
  std::fclose(f);
  return ok;
}

bool expand_name(const char* name, NameTable* names, int depth) {
  if (too_long(name)) return false;
  if (is_sequence(name)) return expand_sequence(name, names, depth);
  long start, end;
  if (__basename(name)[0] != '\0' && frame_range(name, nullptr, &start, &end)) {
    const long step = end < start ? -1 : 1;
    for (long frame = start;; frame += step) {
      if (!push_name(frame_name(name, frame), names)) return false;
      if (frame == end) break;
    }
    return true;
  }
  return push_name(name, names);
}

}  // namespace

OutputSpec output_spec() {
  OutputState& state = output_state();
  std::lock_guard<std::mutex> hold(state.lock);
  const SpecRow* row = state.chosen ? state.chosen : setup_default(state);
  return {row->key, row->type, row->format, extensions[row->type]};
}

int set_default_file_specs(const char* key) {
  OutputState& state = output_state();
  std::lock_guard<std::mutex> hold(state.lock);
  const SpecRow* row = key ? find_spec(key) : nullptr;
  state.chosen = row ? row : setup_default(state);
  return row ? 1 : 0;
}

OutputSpec setup_output_spec() {
  const SpecRow* row = read_setup_default();
  return {row->key, row->type, row->format, extensions[row->type]};
}

void reset_default_file_specs() {
  OutputState& state = output_state();
  std::lock_guard<std::mutex> hold(state.lock);
  state.setup_read = false;
  state.setup = &spectab[0];
  state.chosen = nullptr;
}

const char* __dirname(const char* path) {
  thread_local char part[FILESPEC_SIZE];
  part[0] = '\0';
  if (too_long(path)) return part;
  const std::string p(path);
  copy_out(p.substr(0, file_start(p)), part, sizeof part);
  return part;
}

const char* __basename(const char* path) {
  thread_local char part[FILESPEC_SIZE];
  part[0] = '\0';
  if (too_long(path)) return part;
  const std::string p(path);
  const std::string file = p.substr(file_start(p));
  copy_out(file.substr(0, std::min<size_t>(file.find_first_of(".,"), 8)), part, sizeof part);
  return part;
}

const char* __extname(const char* path) {
  thread_local char part[FILESPEC_SIZE];
  part[0] = '\0';
  if (too_long(path)) return part;
  const std::string p(path);
  const std::string file = p.substr(file_start(p));
  const size_t dot = file.find('.');
  const size_t comma = file.find(',');
  if (dot == std::string::npos || comma < dot) return part;
  std::string ext = file.substr(dot);
  ext = ext.substr(0, std::min<size_t>(ext.find(','), 4));
  copy_out(ext, part, sizeof part);
  return part;
}

const char* __csnname(const char* path) {
  thread_local char part[FILESPEC_SIZE];
  part[0] = '\0';
  std::string text;
  long start, end;
  if (frame_range(path, &text, &start, &end)) copy_out(text, part, sizeof part);
  return part;
}

const char* append_extension(const char* name) {
  thread_local char full[FILESPEC_SIZE];
  full[0] = '\0';
  if (too_long(name)) return full;
  const std::string text = std::string(__dirname(name)) + __basename(name) +
                           extension_or_default(name) + __csnname(name);
  copy_out(text, full, sizeof full);
  return full;
}

std::string output_file_name(const char* name) {
  if (!name) return std::string();
  const std::string given(name);
  if (given.find('.', file_start(given)) != std::string::npos) return given;
  return given + "." + output_spec().default_ext;
}

int append_extension_2_table(char** table) {
  if (!table) return 0;
  size_t n = 0;
  while (table[n]) ++n;
  std::vector<char*> done(n, nullptr);
  for (size_t i = 0; i < n; ++i) {
    const char* full = append_extension(table[i]);
    done[i] = full[0] ? static_cast<char*>(std::malloc(std::strlen(full) + 1)) : nullptr;
    if (!done[i]) {
      for (size_t k = 0; k < i; ++k) std::free(done[k]);
      return 1;
    }
    std::strcpy(done[i], full);
  }
  for (size_t i = 0; i < n; ++i) {
    std::free(table[i]);
    table[i] = done[i];
  }
  return 0;
}

int is_CSN(const char* name) {
  long start, end;
  return name && __basename(name)[0] != '\0' && frame_range(name, nullptr, &start, &end);
}

int is_sequence(const char* name) {
  if (too_long(name)) return 0;
  const char* dot = std::strrchr(name, '.');
  if (!dot || std::strcmp(dot, ".seq") != 0) return 0;
  FILE* f = qz_fopen(name, "r");
  if (!f) return 0;
  static constexpr const char* kHeader[] = {"SEQUENCE", "VERSION", "1"};
  char word[READARG_SIZE];
  int ok = 1;
  for (const char* expected : kHeader) {
    if (readarg(word, f) != READARG_WORD || std::strcmp(word, expected) != 0) {
      ok = 0;
      break;
    }
  }
  std::fclose(f);
  return ok;
}

int create_CSN_range(const char* name, long start, long end, char* out, size_t size) {
  if (start < 0 || start > kMaxFrame || end < 0 || end > kMaxFrame) return 0;
  if (too_long(name)) return 0;
  char range[32];
  std::snprintf(range, sizeof range, ",%1ld,%1ld", start, end);
  const std::string text = std::string(__dirname(name)) +
                           std::string(__basename(name)).substr(0, 3) +
                           extension_or_default(name) + range;
  return copy_out(text, out, size) ? 1 : 0;
}

int create_matching_CSN(const char* csn, const char* name, char* out, size_t size) {
  if (!is_CSN(csn) || too_long(name)) return 0;
  const std::string range = __csnname(csn);
  const std::string text = std::string(__dirname(name)) +
                           std::string(__basename(name)).substr(0, 3) +
                           extension_or_default(name) + range;
  return copy_out(text, out, size) ? 1 : 0;
}

int append_2_table(const char* name, char*** table) {
  if (!name || !table) return 0;
  size_t before = 0;
  if (*table) {
    while ((*table)[before]) ++before;
  }
  NameTable names{name, table, before, before};
  if (expand_name(name, &names, 0)) return 1;
  // A failed expansion adds nothing.
  if (*table) {
    for (size_t i = before; (*table)[i]; ++i) std::free((*table)[i]);
    (*table)[before] = nullptr;
  }
  return 0;
}

void free_table(char** table) {
  if (!table) return;
  for (size_t i = 0; table[i]; ++i) std::free(table[i]);
  std::free(table);
}

int strpos(const char* text, int c) {
  if (!text) return -1;
  const char* at = std::strchr(text, c);
  return at && c != '\0' ? int(at - text) : -1;
}
