// Opening palette and assignment files, the scanner their readers share, numbers in the
// C locale, owned texts and the growable lists. Every open of the library's files is in
// mater_fopen, so the way files are opened changes in one place.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mater/mater.h"
#include "mater/mater_int.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "util/util.h"

static std::atomic<MATER_FOPEN> opener{nullptr};

void mater_set_fopen(MATER_FOPEN fn) { opener.store(fn); }

FILE* mater_fopen(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  MATER_FOPEN fn = opener.load();
  if (fn) return fn(path, mode);
  // Palettes and assignment files are read and written whole: a folder, a pipe or a
  // device under their name is refused at once instead of waited on or written in place.
  if (mode[0] == 'r' && !std::strchr(mode, '+')) return plat_fopen_regular(path);
  if (mode[0] == 'w' && !std::strchr(mode, '+')) return plat_fopen_replacing(path);
  return plat_fopen(path, mode);
}

int mater_fclose(FILE* file) {
  if (!file) return EOF;
  if (std::ferror(file)) {
    plat_fdiscard(file);
    return EOF;
  }
  return std::fclose(file);
}

bool mater_readable(const char* path) {
  if (!path || !*path) return false;
  return plat_path_readable(plat_existing_path(path));
}

// ---- Lists ----------------------------------------------------------------------------

void init_list(LIST* list) {
  list->items = nullptr;
  list->capacity = 0;
  list->count = 0;
}

void list_add(LIST* list, void* item) {
  if (list->count == list->capacity) {
    int capacity = list->capacity + 32;
    void** items = static_cast<void**>(check_malloc("list", sizeof(void*) * capacity));
    if (list->count) std::memcpy(items, list->items, sizeof(void*) * list->count);
    std::free(list->items);
    list->items = items;
    list->capacity = capacity;
  }
  list->items[list->count++] = item;
}

void list_free(LIST* list) {
  std::free(list->items);
  init_list(list);
}

// Any index inside the list may be removed, the first one too: a removed item that stayed
// in the list would be freed and then reached again.
void list_remove_item(LIST* list, int index) {
  if (index < 0 || index >= list->count) return;
  std::memmove(list->items + index, list->items + index + 1,
               sizeof(void*) * (list->count - index - 1));
  list->count--;
}

namespace mater {

// ---- Scanner --------------------------------------------------------------------------

int Scanner::get() { return std::getc(file_); }

static bool is_blank(int c) { return c == ' ' || c == '\t'; }
static bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool name_fits_line(const char* name, const char* path) {
  if (!name || std::strlen(name) <= MATER_LINE_MAX) return true;
  qz_printf(1, "Could not write %s: a material name is longer than %zu characters\n", path, MATER_LINE_MAX);
  return false;
}

bool name_fits_word(const char* name, const char* path) {
  if (!name) return true;
  const size_t length = std::strlen(name);
  bool fits = length > 0 && length <= MATER_WORD_MAX;
  for (const char* c = name; fits && *c; c++) fits = !is_space(static_cast<unsigned char>(*c));
  if (!fits)
    qz_printf(1, "Could not write %s: the file name \"%s\" is empty, holds a blank or is longer than %zu characters\n",
              path, name, MATER_WORD_MAX);
  return fits;
}

bool is_assign_name_line(const char* line) {
  if (!line) return false;
  unsigned char first = static_cast<unsigned char>(line[0]);
  if (std::isalpha(first)) return true;
  if (!std::isdigit(first)) return false;
  while (std::isdigit(static_cast<unsigned char>(*line))) line++;
  return *line != '\0' && !is_blank(*line);
}

bool Scanner::word(std::string& out) {
  if (has_pending_) {
    has_pending_ = false;
    out = pending_;
    return true;
  }
  out.clear();
  int c;
  while ((c = get()) != EOF && is_space(c)) {}
  if (c == EOF) return false;
  out += static_cast<char>(c);
  while (out.size() < MATER_WORD_MAX && (c = get()) != EOF) {
    if (is_space(c)) {
      std::ungetc(c, file_);
      break;
    }
    out += static_cast<char>(c);
  }
  return true;
}

void Scanner::unread(const std::string& word) {
  pending_ = word;
  has_pending_ = true;
}

bool Scanner::rest_of_line(std::string& out) {
  out.clear();
  int c;
  while ((c = get()) != EOF && is_blank(c)) {}
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (out.size() < MATER_LINE_MAX) out += static_cast<char>(c);
    c = get();
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

void Scanner::skip_line() {
  int c;
  while ((c = get()) != EOF && c != '\n') {}
}

bool Scanner::quoted(std::string& out) {
  out.clear();
  int c;
  while ((c = get()) != EOF && is_space(c)) {}
  if (c != '"') {
    if (c != EOF) std::ungetc(c, file_);
    return false;
  }
  while ((c = get()) != EOF && c != '"')
    if (out.size() < MATER_LINE_MAX) out += static_cast<char>(c);
  return true;
}

bool Scanner::number(float& out) {
  std::string w;
  if (!word(w)) return false;
  if (parse_float(w, out)) return true;
  unread(w);
  return false;
}

bool Scanner::integer(long& out) {
  std::string w;
  if (!word(w)) return false;
  if (parse_long(w, out)) return true;
  unread(w);
  return false;
}

// Numbers are read the same whatever the process's locale. "nan" and "inf" are no numbers
// here: a material built from one would shade and shadow with not-a-number.
bool parse_float(const std::string& word, float& out) {
  const char* b = word.data();
  const char* e = b + word.size();
  if (b != e && *b == '+') b++;
  float v;
  auto [end, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || end != e || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parse_long(const std::string& word, long& out) {
  const char* b = word.data();
  const char* e = b + word.size();
  if (b != e && *b == '+') b++;
  long v;
  auto [end, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || end != e) return false;
  out = v;
  return true;
}

// ---- Locale and texts -----------------------------------------------------------------

CNumeric::CNumeric() {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  old_ = c_locale ? uselocale(c_locale) : static_cast<locale_t>(nullptr);
}

CNumeric::~CNumeric() {
  if (old_) uselocale(old_);
}

char* copy_text(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(check_malloc("material text", n));
  std::memcpy(copy, text, n);
  return copy;
}

void replace_text(char** slot, const char* text) {
  char* copy = copy_text(text);
  std::free(*slot);
  *slot = copy;
}

}  // namespace mater
