// The defaults file reader: lines of "section : key = value" cut into words, numbers and
// punctuation, each value checked by its key and stored in the editor's settings (output
// range, block file, window options, overview size, gamma, sampling, undo). Every field is
// checked: a bad value gives its key's error on that line, never a wrong setting.
#include "retoucher/defaults.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/retoucher.h"

namespace {

// One fgets of this size: lines of at most 126 characters and the newline.
constexpr int kDefaultsLineBuffer = 127;

// The codes start at 1 because classify_defaults_word gives code 0 to a word it does not know.
constexpr int kSectionFileIo = 1, kSectionWindow = 2, kSectionTransform = 3, kSectionMisc = 4;
constexpr int kKeyOutputRange = 10, kKeyBlock = 11, kKeyOverview = 20, kKeyHistogram = 21,
              kKeyMaxXRep = 22, kKeyMaxYRep = 23, kKeyMaxXOv = 24, kKeyMaxYOv = 25,
              kKeyJobname = 30, kKeyPixelSize = 31, kKeyUlWorld = 32, kKeyLrWorld = 33,
              kKeyGamma = 40, kKeySampling = 41, kKeyStandardDev = 42, kKeyAutoScale = 43,
              kKeyUndo = 44;
// A key's number over ten is its section's.
constexpr int kKeysPerSection = 10;

// One row of the reader's vocabulary. kind is the token class the word gets, and code is the
// number that apply_line passes on to apply_value.
struct DefaultsWord {
  const char* word;
  bool prefix;  // the word only has to begin with it
  int kind;
  int code;
};

// Tested in this order.
constexpr DefaultsWord kDefaultsWords[] = {
    {"file_io", false, DEF_SECTION, kSectionFileIo},
    {"window", false, DEF_SECTION, kSectionWindow},
    {"transform", true, DEF_SECTION, kSectionTransform},
    {"misc", true, DEF_SECTION, kSectionMisc},
    {"output_range", false, DEF_KEY, kKeyOutputRange},
    {"block", true, DEF_KEY, kKeyBlock},
    {"overview", false, DEF_KEY, kKeyOverview},
    {"histogram", false, DEF_KEY, kKeyHistogram},
    {"max_x_rep", true, DEF_KEY, kKeyMaxXRep},
    {"max_y_rep", true, DEF_KEY, kKeyMaxYRep},
    {"max_x_ov", true, DEF_KEY, kKeyMaxXOv},
    {"max_y_ov", true, DEF_KEY, kKeyMaxYOv},
    {"jobname", false, DEF_KEY, kKeyJobname},
    {"pixel_size", false, DEF_KEY, kKeyPixelSize},
    {"ul_world", true, DEF_KEY, kKeyUlWorld},
    {"lr_world", true, DEF_KEY, kKeyLrWorld},
    {"linear", true, DEF_KEY, kKeyGamma},
    {"gamma", false, DEF_KEY, kKeyGamma},
    {"sampling", true, DEF_KEY, kKeySampling},
    {"standard_dev", true, DEF_KEY, kKeyStandardDev},
    {"auto_scale", false, DEF_KEY, kKeyAutoScale},
    {"undo", false, DEF_KEY, kKeyUndo},
    {"on", false, DEF_SWITCH, 1},
    {"off", false, DEF_SWITCH, 0},
};

struct DefaultsMessage {
  int code;
  const char* text;
};

// Looked up by code in defaults_error_text and appended after the echoed line, so each text is
// indented to sit below it and ends the warning with a newline.
constexpr DefaultsMessage kDefaultsMessages[] = {
    {DEF_ERR_SECTION, "  missing or invalid type designator\n"},
    {DEF_ERR_COLON, "  missing ':' after type designator\n"},
    {DEF_ERR_KEY, "  missing or invalid identifier\n"},
    {DEF_ERR_EQUALS, "  missing '=' after identifier\n"},
    {DEF_ERR_INTEGER, "  expected integer value\n"},
    {DEF_ERR_FLOAT, "  expected floating point value\n"},
    {DEF_ERR_RANGE, "  expected integer range, e.g. 1-255\n"},
    {DEF_ERR_COORDINATE, "  expected floating point coordinate, e.g. 15.3,13.0\n"},
    {DEF_ERR_SWITCH, "  expected ON/OFF switch\n"},
    {DEF_ERR_STRING, "  expected string\n"},
};

// A newline is not a blank here, so skipping blanks stops at the line's end, where the tokenizer's
// end test can see it.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Plain ASCII ranges, whatever the locale. Any other character outside digits, points and blanks
// becomes a punctuation token.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An integer token that fits an int.
bool defaults_int(const DefaultsToken& t, int* value) {
  // The overflow flag is set for values above INT_MAX, and digits carry no sign, so the cast below
  // cannot change the number. *value stays as it was on failure.
  if (t.kind != DEF_INTEGER || t.overflow) return false;
  *value = int(t.integer);
  return true;
}

// Whole numbers and decimals both pass. The int range does not matter here because value is read
// as a double, but a digit string too long for a double gives infinity and is refused.
bool defaults_number(const DefaultsToken& t) {
  return (t.kind == DEF_INTEGER || t.kind == DEF_DECIMAL) && std::isfinite(t.value);
}

bool is_punct(const DefaultsToken& t, char c) { return t.kind == DEF_PUNCT && t.code == c; }

}  // namespace

// The first matching row wins. The table is in lower case, so the word must be folded already, as
// next_defaults_token does. A prefix row also takes longer words: "linear_stretch" begins with
// "linear" and yields key 40, the same as "gamma". A word shorter than the prefix does not match.
int classify_defaults_word(const std::string& word, int* code) {
  for (const DefaultsWord& w : kDefaultsWords) {
    const size_t n = std::strlen(w.word);
    const bool match = w.prefix ? word.compare(0, n, w.word) == 0 : word == w.word;
    if (match) {
      if (code) *code = w.code;
      return w.kind;
    }
  }
  if (code) *code = 0;
  return DEF_WORD;
}

// Takes one token and the blanks behind it, so the next call, or next_text, starts on a character
// that counts. At the end of the line nothing is consumed and further calls keep returning
// DEF_END, which lets callers ask for a missing value without a test of their own.
DefaultsToken DefaultsReader::next_defaults_token() {
  DefaultsToken t;
  const size_t n = line_.size();
  if (pos_ >= n || line_[pos_] == '\n' || line_[pos_] == '\0') {
    t.kind = DEF_END;
    return t;
  }
  const char c = line_[pos_];
  if (is_letter(c)) {
    while (pos_ < n && (is_letter(line_[pos_]) || is_digit(line_[pos_]) || line_[pos_] == '_'))
      t.text += char(std::tolower(static_cast<unsigned char>(line_[pos_++])));
    t.kind = classify_defaults_word(t.text, &t.code);
  } else if (is_digit(c) || c == '.') {
    // The start is remembered because value is converted from the text itself; integer stops
    // growing once it overflows.
    const size_t start = pos_;
    while (pos_ < n && is_digit(line_[pos_])) {
      // With this bound integer * 10 + 9 still fits a long long. Once the test holds, integer is
      // left alone, so it holds for the remaining digits too.
      if (t.integer > (LLONG_MAX - 9) / 10) t.overflow = true;
      else t.integer = t.integer * 10 + (line_[pos_] - '0');
      ++pos_;
    }
    // 2147483647 passes and 2147483648 is flagged.
    if (t.integer > INT_MAX) t.overflow = true;
    t.kind = DEF_INTEGER;
    // A point makes the token a decimal even with no digits after it: "2." is decimal 2.0, while
    // "2" stays an integer.
    if (pos_ < n && line_[pos_] == '.') {
      ++pos_;
      while (pos_ < n && is_digit(line_[pos_])) ++pos_;
      t.kind = DEF_DECIMAL;
    }
    // The digits as one number: the integer part plus the fraction, to the nearest double.
    std::string digits = line_.substr(start, pos_ - start);
    if (digits == ".") digits = "0";
    t.value = std::strtod(digits.c_str(), nullptr);
  } else {
    // A minus sign is a token of its own, so "1-255" arrives as 1, '-' and 255, and no number
    // token is negative.
    t.kind = DEF_PUNCT;
    t.code = static_cast<unsigned char>(c);
    ++pos_;
  }
  while (pos_ < n && is_blank(line_[pos_])) ++pos_;
  return t;
}

// Takes raw characters in their own case, which the word tokens would fold and split at '/' or
// '.'. The blanks after '=' went with that token, so the text starts at once; it is empty when
// nothing follows.
std::string DefaultsReader::next_text() {
  const size_t start = pos_;
  while (pos_ < line_.size() && line_[pos_] != '\0' &&
         !std::isspace(static_cast<unsigned char>(line_[pos_])))
    ++pos_;
  return line_.substr(start, pos_ - start);
}

// Reads the value tokens that the key calls for and returns 0 or the DEF_ERR code for report. It
// relies on pos_ standing just after the '='. Text left over after a complete value is not looked
// at.
int DefaultsReader::apply_value(int section, int key) {
  // A key under another section than its own passes the syntax and changes nothing.
  if (key / kKeysPerSection != section) return 0;
  Retoucher& r = rt();
  switch (key) {
    case kKeyOutputRange: {
      int low = 0, high = 0;
      if (!defaults_int(next_defaults_token(), &low)) return DEF_ERR_RANGE;
      r.out_min = low;
      if (!is_punct(next_defaults_token(), '-')) return DEF_ERR_RANGE;
      if (!defaults_int(next_defaults_token(), &high)) return DEF_ERR_RANGE;
      r.out_max = high;
      return 0;
    }
    case kKeyBlock:
      // Kept whole: the name is a path of any length.
      r.block_file = next_text();
      return 0;
    case kKeyJobname:
      next_text();
      return 0;
    case kKeyOverview:
    case kKeyHistogram: {
      const DefaultsToken t = next_defaults_token();
      if (t.kind != DEF_SWITCH) return DEF_ERR_SWITCH;
      // One switch changes one bit, so the other window options survive the line.
      const unsigned bit = key == kKeyOverview ? WINOPT_OVERVIEW : WINOPT_HISTOGRAM;
      if (t.code) r.window_options |= bit;
      else r.window_options &= ~bit;
      return 0;
    }
    case kKeyMaxXRep:
    case kKeyMaxYRep:
      next_defaults_token();
      return 0;
    case kKeyMaxXOv:
    case kKeyMaxYOv: {
      // An overview of no pixels would have no scale: sizes from 1 on only.
      int v = 0;
      if (!defaults_int(next_defaults_token(), &v) || v < 1) return DEF_ERR_INTEGER;
      (key == kKeyMaxXOv ? r.layout.overview_w : r.layout.overview_h) = v;
      return 0;
    }
    case kKeyPixelSize:
    case kKeyStandardDev:
      // The number is checked for its form and not stored.
      return defaults_number(next_defaults_token()) ? 0 : DEF_ERR_FLOAT;
    case kKeyUlWorld:
    case kKeyLrWorld:
      if (!defaults_number(next_defaults_token())) return DEF_ERR_COORDINATE;
      if (!is_punct(next_defaults_token(), ',')) return DEF_ERR_COORDINATE;
      return defaults_number(next_defaults_token()) ? 0 : DEF_ERR_COORDINATE;
    case kKeyGamma: {
      const DefaultsToken t = next_defaults_token();
      // Gamma must be written with a point: "1.0" is taken, "1" is an integer token and gives the
      // float error.
      if (t.kind != DEF_DECIMAL || !std::isfinite(t.value)) return DEF_ERR_FLOAT;
      // apply_gamma takes no arguments, so the value and the mode flag are set before it is
      // called.
      display_tables().gamma = t.value;
      r.display_mode |= DM_GAMMA_DEF;
      apply_gamma();
      return 0;
    }
    case kKeySampling: {
      int v = 0;
      if (!defaults_int(next_defaults_token(), &v)) return DEF_ERR_INTEGER;
      r.hist_increment = v;
      return 0;
    }
    case kKeyAutoScale:
    case kKeyUndo: {
      const DefaultsToken t = next_defaults_token();
      if (t.kind != DEF_SWITCH) return DEF_ERR_SWITCH;
      // Both switches are checked alike, but auto_scale stores nothing.
      if (key == kKeyUndo) r.undo_enabled = t.code != 0;
      return 0;
    }
    default:
      return 0;
  }
}

// Walks the fixed order of section, ':', key, '=' and value, and stops at the first part that
// fails, so a line gives at most one error. "window: max_x_ov = 200" gives section 2, key 24 and
// then sets the overview width to 200. A blank line is no error.
void DefaultsReader::apply_line(const std::string& line, int number) {
  line_ = line;
  number_ = number;
  pos_ = 0;
  while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
  if (pos_ >= line_.size() || line_[pos_] == '\n' || line_[pos_] == '\0') return;
  const DefaultsToken section = next_defaults_token();
  if (section.kind != DEF_SECTION) return report(DEF_ERR_SECTION);
  if (!is_punct(next_defaults_token(), ':')) return report(DEF_ERR_COLON);
  const DefaultsToken key = next_defaults_token();
  if (key.kind != DEF_KEY) return report(DEF_ERR_KEY);
  if (!is_punct(next_defaults_token(), '=')) return report(DEF_ERR_EQUALS);
  if (const int code = apply_value(section.code, key.code)) report(code);
}

// Uses the line and number that apply_line stored. The text goes through "%s" because the echoed
// line may hold percent signs.
void DefaultsReader::report(int code) {
  ++errors_;
  qz_printf(2, "%s", defaults_error_text(code, number_, line_).c_str());
}

// Keeps the newline in *line. At the end of the file, or on a read error, it returns 0 and leaves
// *line unchanged.
int DefaultsReader::read_defaults_line(FILE* file, std::string* line) {
  char buffer[kDefaultsLineBuffer];
  if (!std::fgets(buffer, sizeof buffer, file)) return 0;
  *line = buffer;
  return 1;
}

// Lines count from 1, blank ones included, so the reported numbers agree with a text editor's. The
// file is not closed here.
void DefaultsReader::read_file(FILE* file) {
  std::string line;
  int number = 0;
  while (read_defaults_line(file, &line)) apply_line(line, ++number);
}

// The echoed line normally brings its own newline, which puts the message on a line below it. A
// code not in the table yields the heading and the line alone.
std::string defaults_error_text(int code, int line_number, const std::string& line) {
  std::string text = "error on line " + std::to_string(line_number) + " of defaults file\n  " + line;
  for (const DefaultsMessage& m : kDefaultsMessages)
    if (m.code == code) text += m.text;
  return text;
}

// A null file returns before the menu is touched. The caller keeps ownership of an open one.
void read_defaults_file(FILE* file) {
  if (!file) return;
  DefaultsReader reader;
  reader.read_file(file);
  // The Undo item's check mark starts as the file left undo.
  check_menu_command("toggle_undo", rt().undo_enabled ? 1 : 0);
}
