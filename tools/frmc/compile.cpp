// frmc's reader and writer: splits a description into records of statements, checks each
// statement against the fields its record has, and writes the records in the order and
// widths of the form-file layout for the version asked for. Fields a description leaves
// out get the defaults docs/forms.md lists.

#include "tools/frmc/frmc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "tools/frmc/form_format.h"

namespace frmc {
namespace {

// Carries an error from any depth of reading or writing up to compile_text, where it is caught and
// joined to the file name as `file:line: message`. No function below hands back an error code, and
// the bytes written so far go away with the Compiler.
struct Fault {
  int line;
  std::string message;
};
// The noreturn mark is what lets to_real and the switch in check_nesting end in a call to fail
// without a return or break after it.
[[noreturn]] void fail(int line, std::string message) { throw Fault{line, std::move(message)}; }

// ---- Reading: lines, tokens, statements and records ---------------------------------------

struct Token {
  // Keeps a string apart from a bare word with the same text, so "{" or "none" in quotes never
  // acts as a brace or a keyword.
  bool quoted = false;
  std::string text;
};
bool is_word(const Token& t, const char* text) { return !t.quoted && t.text == text; }

struct Statement {
  int line = 0;
  std::string name;
  std::vector<Token> args;
};

// Also the answer of type_by_name for a word that is no type, so it must stay different from every
// type in kTypeNames.
constexpr int kFormRecord = -2;  // the root record: the form's header statements
// The test in read_description counts the root as one open record, so 64 levels of records under
// the form pass and the 65th is refused. The limit also bounds the recursion of collect_labels,
// record and group, which follow the same tree.
constexpr size_t kMaxNesting = 64;

// One node of the tree that read_description builds and Compiler walks. Statements and children
// each keep the order of the description, and the children are written in that order.
struct Record {
  int line = 0;
  int type = kFormRecord;
  int64_t label = 0;
  bool attached_list = false;  // a field's `list TYPE LABEL {` record
  std::vector<Statement> statements;
  std::vector<Record> children;
};

struct TypeName {
  const char* name;
  int type;
};
// Read in both directions: type_by_name turns the word of a description into a type, and type_name
// turns a type back into the word for messages.
constexpr TypeName kTypeNames[] = {
    {"group", kGroup},         {"slider", kSlider},           {"toggle", kToggle},
    {"field", kField},         {"checklist", kCheckList},     {"dial", kDial},
    {"text", kText},           {"button", kButton},           {"line", kLine},
    {"gauge", kGauge},         {"rectangle", kRectangle},     {"symbol", kSymbol},
    {"scrollbar", kScrollBar}, {"multicolumn", kMultiColumn}, {"bezel", kBezel},
};
// A type missing from the table comes out as "form", which is the right word for the root's
// kFormRecord.
const char* type_name(int type) {
  for (const TypeName& t : kTypeNames)
    if (t.type == type) return t.name;
  return "form";
}
// The caller has to compare the result with kFormRecord before storing it, since that value means
// no gadget type was recognised.
int type_by_name(const Token& t) {
  if (t.quoted) return kFormRecord;
  for (const TypeName& n : kTypeNames)
    if (t.text == n.name) return n.type;
  return kFormRecord;
}

// Returns -1 for a character that is no hex digit; the `\x` escape tests for this before it uses
// the value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Cuts one line into tokens by looking at its first unread character and letting that choose the
// kind of token. Blank lines and lines with only a comment give an empty list. A `#` inside quotes
// is plain text, because the string loop consumes it before the comment test can see it.
std::vector<Token> tokenise(const std::string& line, int n) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '{' || c == '}') {
      // A brace is a token by itself and needs no blank before it: `button 12{` gives the three
      // tokens `button`, `12` and `{`.
      tokens.push_back({false, std::string(1, c)});
      ++i;
    } else if (c == '"') {
      Token t{true, {}};
      ++i;
      for (;;) {
        // Only one line is passed in, so a string cannot run on into the next line. The same test
        // is needed after a backslash, which may be the last character.
        if (i >= line.size()) fail(n, "the string has no closing quote");
        const char s = line[i++];
        if (s == '"') break;
        if (s != '\\') {
          t.text += s;
          continue;
        }
        if (i >= line.size()) fail(n, "the string has no closing quote");
        const char e = line[i++];
        if (e == 'n') t.text += '\n';
        else if (e == 't') t.text += '\t';
        else if (e == '\\' || e == '"') t.text += e;
        else if (e == 'x' && i + 1 < line.size() && hex_digit(line[i]) >= 0 &&
                 hex_digit(line[i + 1]) >= 0) {
          // Takes exactly two digits: `\x41` gives 4 * 16 + 1 = 65, the letter A, and in `\x414`
          // the last 4 is an ordinary character. `\x00` works too, since std::string keeps its own
          // length.
          t.text += static_cast<char>(hex_digit(line[i]) * 16 + hex_digit(line[i + 1]));
          i += 2;
        } else {
          fail(n, "unknown escape in a string (\\n, \\t, \\\\, \\\" and \\xHH are known)");
        }
      }
      tokens.push_back(std::move(t));
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      // Tabs and carriage returns were already skipped as blanks above. The cast to unsigned char
      // matters, as bytes from 0x80 up could otherwise be negative and be taken for control
      // characters.
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
      fail(n, std::string("a control character (") + code + ") outside a string");
    } else {
      Token t;
      // The test against 0x20 has to come before strchr, which would also match a zero byte as the
      // end of its list. The first character has passed all the branches above, so the loop takes
      // at least one and tokenise moves forward.
      while (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x20 &&
             line[i] != 0x7F && !std::strchr(" #{}\"", line[i]))
        t.text += line[i++];
      tokens.push_back(std::move(t));
    }
  }
  return tokens;
}

// Declared early because read_description needs it, while its definition rests on to_integer
// further down.
int64_t parse_label_word(const Token& t, int line);

// Where a record may stand: what its parent holds.
void check_nesting(const Record& parent, const Record& child, int line) {
  // Called before the child joins parent.children, so the loop below sees earlier siblings only.
  // Together with the refusal of other children under a field, this leaves a field with at most
  // one child, which Compiler::field relies on when it takes children[0].
  if (child.attached_list) {
    if (parent.type != kField) fail(line, "only a field has an attached `list` record");
    for (const Record& r : parent.children)
      if (r.attached_list) fail(line, "the field already has its attached list");
    if (child.type == kGroup) fail(line, "an attached list is a gadget, not a group");
    return;
  }
  switch (parent.type) {
    case kFormRecord:
    // The form and groups accept any type, groups inside groups included.
    case kGroup:
      return;
    case kField:
      fail(line, "a field holds only its attached list: `list field LABEL {`");
    case kMultiColumn:
      if (child.type == kGroup) fail(line, "a column of a multicolumn is a gadget, not a group");
      return;
    default:
      fail(line, std::string("a ") + type_name(parent.type) + " holds no records");
  }
}

// Reads line by line and keeps a stack of open records: a line ending in `{` adds a child and
// pushes it, a lone `}` pops, and any other line becomes a statement of the innermost open record.
// The types, labels and nesting of records are checked here; the names and values of statements
// wait for Body.
Record read_description(const std::string& text) {
  Record root;
  root.line = 1;
  // The pointers lead into the children vectors of the tree. They stay valid because only the
  // innermost open record gets new children, and its earlier children are all closed, so a
  // reallocation moves no record that is still on the stack. Adding a child anywhere else would
  // break this.
  std::vector<Record*> open{&root};
  int n = 0;
  size_t start = 0;
  // With `<=` the last line is read whether or not a newline ends it. For "a\n" the second pass
  // starts at 2, the size of the text, reads an empty line and sets start to 3, which ends the
  // loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++n;
    const std::vector<Token> tokens = tokenise(text.substr(start, end - start), n);
    start = end + 1;
    if (tokens.empty()) continue;
    // Looks at all tokens but the last, so that from here on a brace can only be the last token of
    // the line.
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
      if (is_word(tokens[i], "{") || is_word(tokens[i], "}"))
        fail(n, "`{` ends the first line of a record and `}` stands on a line of its own");
    if (is_word(tokens.back(), "}")) {
      if (tokens.size() != 1)
        fail(n, "`{` ends the first line of a record and `}` stands on a line of its own");
      // The root is never popped, so open.back() is valid throughout the loop.
      if (open.size() == 1) fail(n, "`}` closes no record");
      open.pop_back();
      continue;
    }
    if (is_word(tokens.back(), "{")) {
      Record r;
      r.line = n;
      size_t first = 0;
      // The word `list` opens an attached record only on a line that ends in `{`. Without the
      // brace, as in `list none`, the line goes on to the statement code below.
      if (is_word(tokens[0], "list")) {
        r.attached_list = true;
        first = 1;
      }
      // Type, label and brace make three tokens. `list field 5 {` has four, but first is 1, so the
      // difference is again 3.
      if (tokens.size() - first != 3)
        fail(n, "a record begins with its type and label: `button 12 {`");
      r.type = type_by_name(tokens[first]);
      if (r.type == kFormRecord) fail(n, "`" + tokens[first].text + "` is not a gadget type");
      r.label = parse_label_word(tokens[first + 1], n);
      check_nesting(*open.back(), r, n);
      if (open.size() > kMaxNesting) fail(n, "records nest too deeply");
      // The record must be in its parent before its address is taken, since the local r is gone
      // after this pass.
      open.back()->children.push_back(std::move(r));
      open.push_back(&open.back()->children.back());
      continue;
    }
    if (tokens[0].quoted) fail(n, "a statement begins with the name of a field");
    Statement s;
    s.line = n;
    s.name = tokens[0].text;
    s.args.assign(tokens.begin() + 1, tokens.end());
    open.back()->statements.push_back(std::move(s));
  }
  // Blames the innermost open record, the last one whose `}` could have been left out.
  if (open.size() > 1) fail(open.back()->line, "this record has no closing `}`");
  return root;
}

// ---- Values ----------------------------------------------------------------------------------

struct Name {
  const char* name;
  int64_t value;
};
using Names = std::initializer_list<Name>;

const Names kNoNames = {};
const Names kColours = {
    {"off-white", 0}, {"medium-grey", 1}, {"black", 2},        {"yellow", 3},
    {"light-grey", 4}, {"dark-grey", 5},  {"white", 6},        {"red", 7},
    {"green", 8},      {"blue", 9},       {"light-yellow", 10}, {"dark-red", 11},
    {"dark-green", 12}, {"dark-blue", 13}};
// The colours of kColours with one more, `form` as -1, which is accepted only for tags with a
// signed byte as value.
const Names kEraseColours = {
    {"form", -1},      {"off-white", 0},  {"medium-grey", 1},  {"black", 2},
    {"yellow", 3},     {"light-grey", 4}, {"dark-grey", 5},    {"white", 6},
    {"red", 7},        {"green", 8},      {"blue", 9},         {"light-yellow", 10},
    {"dark-red", 11},  {"dark-green", 12}, {"dark-blue", 13}};
// Each value is a single bit, because Body::bits ORs the names of one statement together.
const Names kFormAttributes = {{"save-under", 0x1}, {"plain", 0x2},       {"collapsed", 0x4},
                               {"no-scaling", 0x8}, {"fixed-size", 0x10}, {"framed", 0x20}};
const Names kScreens = {{"active", 1}};
const Names kGadgetAttributes = {
    {"hidden", 0x1},          {"disabled", 0x2},        {"highlighted", 0x4},
    {"initial-notify", 0x8},  {"no-notify", 0x10},      {"command-kind2", 0x20},
    {"command-kind1", 0x40},  {"command-kind0", 0x80},  {"text", 0x100},
    {"no-stipple", 0x200},    {"scroll-notify", 0x400}};
const Names kStyles = {{"flat", 0}, {"engraved", 1}, {"shadow", 2}};
const Names kJustifications = {{"left", 0}, {"right", 1}, {"centre", 2}};
const Names kOrientations = {{"vertical", 0}, {"horizontal", 1}};
const Names kSliderDisplay = {{"low-label", 1}, {"value", 2}, {"high-label", 4}, {"reversed", 8}};
const Names kDialDisplay = {{"value", 2}, {"range", 4}};
// The -1 goes out through u8 as the byte 0xFF.
const Names kDirections = {{"clockwise", -1}, {"counter-clockwise", 1}};
const Names kValueTypes = {{"text", 0}, {"integer", 1}, {"real", 2}};
const Names kSelectModes = {
    {"edit", 0}, {"review", 1}, {"single", 2}, {"multiple", 3}, {"fixed-rows", 4}};
const Names kFieldModes = {
    {"vscroll", 0x1},        {"hscroll", 0x2},         {"roll-through", 0x4},
    {"wrap", 0x8},           {"vscroll-shown", 0x10},  {"hscroll-shown", 0x20},
    {"clear-on-input", 0x40}, {"no-echo", 0x80},       {"notify-rows", 0x100},
    {"is-list", 0x400},      {"popup-list", 0x800},    {"pick-and-close", 0x1000},
    {"must-match", 0x2000},  {"is-column", 0x4000},    {"patterned", 0x8000},
    {"swap-keys", 0x10000}};
const Names kColumnModes = {{"vscroll", 0x1},       {"hscroll", 0x2},      {"vscroll-shown", 0x4},
                            {"hscroll-shown", 0x8}, {"no-row-selectors", 0x80}};
// The -1 of `solid` goes out through i16 as 0xFFFF.
const Names kLineStyles = {{"solid", -1}, {"dotted", 0}};
const Names kRowFlags = {{"selected", 1}};

// Values travel as int64_t, which holds both the signed and the unsigned 32-bit ranges, and are
// compared with these limits before the writers cut them down to the width of the file.
constexpr int64_t kI8Min = -128, kI8Max = 127, kU8Max = 255;
constexpr int64_t kI16Min = -32768, kI16Max = 32767, kU16Max = 65535;
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kU32Max = std::numeric_limits<uint32_t>::max();

std::string names_list(const Names& names) {
  std::string out;
  for (const Name& n : names) out += (out.empty() ? "" : ", ") + std::string(n.name);
  return out;
}

// A whole number in decimal or 0x hexadecimal, with an optional sign; false when the word
// is not one (or too long to be one of the format's numbers).
bool parse_whole(const std::string& word, int64_t* out) {
  // At most one sign is taken here. A second one, as in `--5`, is left for from_chars, which
  // accepts no minus sign for an unsigned type.
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  int base = 10;
  // Needs at least one character after the prefix. A bare `0x` is therefore tried as decimal,
  // where from_chars stops at the x and the word is refused.
  if (word.size() - i > 2 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Sixteen digits fit 64 bits even in hexadecimal, so from_chars cannot overflow below. Leading
  // zeros count towards the sixteen.
  if (i >= word.size() || word.size() - i > 16) return false;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(word.data() + i, word.data() + word.size(), value, base);
  if (ec != std::errc() || end != word.data() + word.size()) return false;
  // A coarse bound of 4294967296 that keeps the negation below within int64_t. The exact range of
  // a field is left to to_integer.
  if (value > static_cast<uint64_t>(kU32Max) + 1) return false;
  *out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

// Tries the names first and then a number, so with kColours both `red` and `0x7` give 7. Only
// numbers are held against min and max; a name's value is returned as it stands, so a table must
// hold values that fit each field it is used for.
int64_t to_integer(const Token& t, int line, const std::string& field, int64_t min, int64_t max,
                   const Names& names) {
  if (t.quoted) fail(line, "`" + field + "` takes a number, not a string");
  for (const Name& n : names)
    if (t.text == n.name) return n.value;
  int64_t value = 0;
  if (!parse_whole(t.text, &value)) {
    std::string message = "`" + field + "` takes a whole number";
    if (names.size() != 0) message += " or one of: " + names_list(names);
    fail(line, message + "; `" + t.text + "` is neither");
  }
  // The message repeats the word as written, not the parsed value, so a hexadecimal number can be
  // found again in the description.
  if (value < min || value > max)
    fail(line, "`" + field + "` value " + t.text + " is outside " + std::to_string(min) + ".." +
                   std::to_string(max));
  return value;
}

double to_real(const Token& t, int line, const std::string& field) {
  if (t.quoted) fail(line, "`" + field + "` takes a number, not a string");
  // Limiting the characters first rules out words such as `inf` and `nan` and hexadecimal floats,
  // whatever the stream would make of them.
  const bool numeric = !t.text.empty() &&
                       t.text.find_first_not_of("0123456789+-.eE") == std::string::npos;
  double value = 0;
  if (numeric) {
    std::istringstream in(t.text);
    // Keeps the point as the decimal sign even when the program's global locale uses another.
    in.imbue(std::locale::classic());
    in >> value;
    // The whole word has to be used up, so `1.5-2` is refused for what follows the 1.5. A number
    // too large for a double, such as `1e999`, sets the fail bit.
    if (!in.fail() && in.peek() == std::char_traits<char>::eof() && std::isfinite(value))
      return value;
  }
  fail(line, "`" + field + "` takes a finite number; `" + t.text + "` is not one");
}

// Accepts the full signed 32-bit range for every version; whether a label fits a narrower file is
// found out when Compiler::label writes it.
int64_t parse_label_word(const Token& t, int line) {
  return to_integer(t, line, "label", kI32Min, kI32Max, kNoNames);
}

// ---- The statements of one record ------------------------------------------------------------

constexpr int kMany = 1 << 30;
// The least and greatest number of values after the name, both inclusive. A least of 0 is used for
// flags, which may stand alone.
struct Spec {
  const char* name;
  int min_args;
  int max_args;
  bool repeatable = false;
};
using Specs = std::vector<Spec>;

// The order in these tables has no bearing on the file, whose order is set by the calls in
// Compiler. A statement is refused unless its name is in a table given to Body, so a new field
// needs an entry here as well as the call that reads it.
const Specs kFormSpecs = {
    {"reserved", 1, 1},   {"text", 1, 1},         {"value", 1, 1},
    {"attributes", 1, kMany}, {"level", 1, 1},    {"area", 4, 4},
    {"reference", 2, 2},  {"kept", 2, 2},         {"collapse-at", 2, 2},
    {"colour", 1, 1},     {"collapse-symbol", 2, 2}, {"screen", 1, 1},
    {"texts", 1, kMany, true}, {"reals", kV3Reals, kV3Reals}, {"ignored", 1, 1},
    {"start", 1, 1},      {"hint", 1, 1}};
const Specs kHeadSpecs = {{"gadget-version", 1, 1}};
// Groups are checked without kCommonSpecs, so a `box` or `text` in a group is an error.
const Specs kGroupSpecs = {{"no-pass-on", 0, 1}, {"single-select", 0, 1}, {"ignored", 1, 1}};
const Specs kCommonSpecs = {
    {"v3-values", 3, 3},   {"tag", 1, 2, true},    {"link", 1, 1},
    {"next", 1, 1},        {"name-flag", 1, 1},    {"box", 4, 4},
    {"reference", 2, 2},   {"attributes", 1, kMany}, {"value", 1, 1},
    {"font-size", 1, 1},   {"symbol-scale", 2, 2}, {"text", 1, 1},
    {"first-command", 1, 1}, {"second-command", 1, 1}, {"font", 1, 1},
    {"off-symbol", 1, 1},  {"on-symbol", 1, 1},    {"off-colour", 1, 1},
    {"on-colour", 1, 1},   {"extra-colours", 2, 2}, {"style", 1, 1}};

// The statements a type has on top of the common ones. They must agree with what Compiler::extra
// reads for the same type.
Specs extra_specs(int type) {
  switch (type) {
    case kSlider:
      return {{"orientation", 1, 1}, {"low", 1, 1},        {"high", 1, 1},
              {"display-mode", 1, kMany}, {"field-width", 1, 1}, {"decimals", 1, 1}};
    case kToggle:
      return {{"on-text", 1, 1}};
    case kField:
      return {{"value-type", 1, 1}, {"select-mode", 1, 1},  {"max-rows", 1, 1},
              {"visible-rows", 1, 1}, {"max-chars", 1, 1}, {"visible-chars", 1, 1},
              {"row", 1, 2, true},  {"low", 1, 1},          {"high", 1, 1},
              {"justification", 1, 1}, {"format", 1, 1},   {"mode", 1, kMany},
              {"list", 1, 1}};
    case kDial:
      return {{"direction", 1, 1}, {"zero-angle", 1, 1},   {"units-per-radian", 1, 1},
              {"ticks", 1, 1},     {"second-value", 1, 1}, {"display-mode", 1, kMany},
              {"no-border", 0, 1}, {"field-width", 1, 1},  {"decimals", 1, 1}};
    case kText:
      return {{"ignored", 1, 1}, {"layout", 2, 2}, {"justification", 1, 1}};
    case kButton:
      return {{"auto-pop", 0, 1}, {"name", 1, 1}};
    case kLine:
      return {{"weight", 1, 1}, {"line-style", 1, 1}, {"extra-byte", 1, 1}};
    case kGauge:
      return {{"orientation", 1, 1}, {"segments", 1, 1}, {"high", 1, 1}};
    case kRectangle:
      return {{"weight", 1, 1}, {"line-style", 1, 1}};
    case kScrollBar:
      return {{"orientation", 1, 1}, {"view", 1, 1}, {"high", 1, 1}, {"low", 1, 1}};
    case kMultiColumn:
      return {{"no-pass-on", 0, 1}, {"single-select", 0, 1}, {"column-slots", 1, 1},
              {"columns", 1, 1},    {"visible-columns", 1, 1}, {"first-column", 1, 1},
              {"mode", 1, kMany},   {"linked-multicolumn", 1, 1}};
    // Checklists, symbols and bezels end up here: they have no statements of their own, and
    // extra() writes nothing for them.
    default:
      return {};
  }
}

// The statements of one record, checked against the fields it has: each named once
// (unless repeatable), with a count of values its field takes.
class Body {
 public:
  // Checks the names and the counts of values, and remembers where each name first stands; the
  // values themselves are parsed when a getter asks for them. The Body keeps a reference to the
  // record and pointers to its statements, so the record must outlive it unchanged. The spec
  // tables are needed only during construction.
  Body(const Record& record, std::initializer_list<const Specs*> specs, const std::string& what)
      : record_(record) {
    for (const Statement& s : record.statements) {
      const Spec* spec = nullptr;
      for (const Specs* list : specs)
        for (const Spec& candidate : *list)
          if (s.name == candidate.name) spec = &candidate;
      if (!spec) fail(s.line, "`" + s.name + "` is not a field of " + what);
      const int count = static_cast<int>(s.args.size());
      if (count < spec->min_args || count > spec->max_args) {
        // Builds the count for the message: 4 and 4 give "4", 1 and 2 give "1 or 2", and 1 with
        // kMany gives "1 or more".
        std::string want = std::to_string(spec->min_args);
        if (spec->max_args == kMany) want += " or more";
        else if (spec->max_args != spec->min_args)
          want += " or " + std::to_string(spec->max_args);
        fail(s.line, "`" + s.name + "` takes " + want + " value" +
                         (spec->max_args == 1 && spec->min_args == 1 ? "" : "s"));
      }
      // emplace leaves an existing entry alone, so first_ holds the first statement of a
      // repeatable name, and the message can tell where the first one was.
      const auto [at, fresh] = first_.emplace(s.name, &s);
      if (!fresh && !spec->repeatable)
        fail(s.line, "`" + s.name + "` is given twice (first at line " +
                         std::to_string(at->second->line) + ")");
    }
  }

  // Null means the statement was not given. A name misspelt in a getter call looks just the same
  // and quietly yields the fallback.
  const Statement* find(const std::string& name) const {
    const auto at = first_.find(name);
    return at == first_.end() ? nullptr : at->second;
  }
  bool given(const std::string& name) const { return find(name) != nullptr; }
  // Falls back to the opening line of the record, so an error about a default still points
  // somewhere useful.
  int line_of(const std::string& name) const {
    const Statement* s = find(name);
    return s ? s->line : record_.line;
  }
  // Scans the record instead of first_, which knows one statement per name. The result follows the
  // description, and so do the tags, rows and texts written from it.
  std::vector<const Statement*> all(const std::string& name) const {
    std::vector<const Statement*> out;
    for (const Statement& s : record_.statements)
      if (s.name == name) out.push_back(&s);
    return out;
  }

  // The fallback applies when the statement is missing or has no value at index. It is returned
  // without a range check, so the caller must pass one that fits the field.
  int64_t integer(const std::string& name, int64_t min, int64_t max, int64_t fallback,
                  const Names& names = kNoNames, size_t index = 0) const {
    const Statement* s = find(name);
    if (!s || index >= s->args.size()) return fallback;
    return to_integer(s->args[index], s->line, name, min, max, names);
  }
  double real(const std::string& name, double fallback, size_t index = 0) const {
    const Statement* s = find(name);
    if (!s || index >= s->args.size()) return fallback;
    return to_real(s->args[index], s->line, name);
  }
  std::string text(const std::string& name, const std::string& fallback = "",
                   size_t index = 0) const {
    const Statement* s = find(name);
    if (!s || index >= s->args.size()) return fallback;
    return string_of(s->args[index], s->line, name);
  }
  // A statement standing alone sets its flag to 1; with a value, to that value.
  int64_t flag(const std::string& name) const {
    // A flag that is not given is 0.
    const Statement* s = find(name);
    if (!s) return 0;
    if (s->args.empty()) return 1;
    return to_integer(s->args[0], s->line, name, 0, kU8Max, kNoNames);
  }
  // Names and numbers, blank- or `|`-separated, ORed together.
  int64_t bits(const std::string& name, const Names& names, int64_t max) const {
    // For example, `attributes hidden|disabled 0x100` gives 0x1 | 0x2 | 0x100 = 0x103. Each piece
    // is checked by itself, and a statement left out gives 0.
    const Statement* s = find(name);
    if (!s) return 0;
    int64_t value = 0;
    for (const Token& arg : s->args) {
      if (arg.quoted) fail(s->line, "`" + name + "` takes names and numbers, not a string");
      size_t from = 0;
      // With `<=` a word ending in `|` yields one last empty piece, which to_integer refuses, so a
      // stray separator is reported.
      while (from <= arg.text.size()) {
        size_t to = arg.text.find('|', from);
        if (to == std::string::npos) to = arg.text.size();
        value |= to_integer(Token{false, arg.text.substr(from, to - from)}, s->line, name, 0,
                            max, names);
        from = to + 1;
      }
    }
    return value;
  }

  // Static so that tokens of repeated statements, such as rows and texts, get the same checks as
  // those read through text(). Compiler::text writes the length in 16 bits, so kTextLimit must not
  // exceed what those hold.
  static std::string string_of(const Token& t, int line, const std::string& name) {
    if (!t.quoted) fail(line, "`" + name + "` takes a quoted string");
    if (t.text.size() > static_cast<size_t>(kTextLimit))
      fail(line, "`" + name + "` is longer than " + std::to_string(kTextLimit) + " bytes");
    return t.text;
  }

 private:
  const Record& record_;
  std::map<std::string, const Statement*> first_;
};

// ---- Writing ---------------------------------------------------------------------------------

class Compiler {
 public:
  // Meant for one description: the bytes and the labels seen gather in members, and compile moves
  // the bytes out at its end.
  Compiler(int version, double scale) : version_(version), scale_(scale) {}

  std::vector<uint8_t> compile(const Record& root) {
    // Runs over the whole tree first, so a label used twice is reported before anything is
    // written.
    collect_labels(root);
    form(root);
    // A member is not moved by a plain return, so without std::move the whole buffer would be
    // copied.
    return std::move(bytes_);
  }

 private:
  // Keeps the low 8 bits, so -1 becomes 0xFF. Values out of range would be cut without notice; the
  // callers check them beforehand.
  void u8(int64_t v) { bytes_.push_back(static_cast<uint8_t>(v & 0xFF)); }
  // Low byte first: 0x1234 is written as 34 12.
  void i16(int64_t v) {
    u8(v);
    u8(v >> 8);
  }
  // Passing v whole is fine because u8 masks each byte. It serves signed and unsigned values
  // alike: -2 gives FE FF FF FF.
  void i32(int64_t v) {
    i16(v);
    i16(v >> 16);
  }
  // Copies the bit pattern into an integer and shifts the bytes out, low byte first, so the order
  // in the file does not depend on the machine. 1.0 becomes six zero bytes, then F0 3F.
  void f64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) u8(static_cast<int64_t>(bits >> (8 * i)));
  }
  // A 16-bit length and then the bytes, with no terminator; an empty text is just two zero bytes.
  void text(const std::string& s) {
    i16(static_cast<int64_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  // Labels have to go through here rather than i16 or i32, because their width depends on the
  // version. The line is used only for the message when a label does not fit 16 bits.
  void label(int64_t v, int line) {
    if (version_ >= kWideLabelVersion) {
      i32(v);
      return;
    }
    if (v < kI16Min || v > kI16Max)
      fail(line, "label " + std::to_string(v) + " does not fit the 16-bit labels of a version-" +
                     std::to_string(version_) + " file");
    i16(v);
  }
  void end_head() {
    i16(kEndOfList);
    i16(0);
    label(0, 0);
  }

  // Labels above 0 name one gadget each; 0 is the form's own group.
  void collect_labels(const Record& r) {
    // Recurses through all levels, so a label must be unique in the whole form and not just within
    // its group. Negative labels are not recorded and may be repeated.
    for (const Record& child : r.children) {
      if (child.label == 0) fail(child.line, "label 0 is the form's own group");
      if (child.label > 0) {
        const auto [at, fresh] = labels_.emplace(child.label, child.line);
        if (!fresh)
          fail(child.line, "label " + std::to_string(child.label) +
                               " is already the label of the record at line " +
                               std::to_string(at->second));
      }
      collect_labels(child);
    }
  }

  // The order of the write calls below is the layout of the file, so they cannot be rearranged.
  // Values that decide a later default, such as the area, are worked out before the first byte
  // goes out.
  void form(const Record& root) {
    const Body b(root, {&kFormSpecs}, "the form");
    const int64_t reserved = b.integer("reserved", 0, kU16Max, 0);
    if (!b.given("area")) fail(1, "the form has no `area X1 Y1 X2 Y2`");
    const int area_line = b.line_of("area");
    int64_t area[4];
    // The edges are scaled first and the size taken from the results, so the default reference
    // size agrees with the edges in the file. At a scale of 1.5, edges 1 and 4 become 2 and 6 with
    // a width of 4, while scaling the width 3 directly would give 5.
    for (size_t i = 0; i < 4; ++i)
      area[i] = scaled(b.integer("area", kI16Min, kI16Max, 0, kNoNames, i), area_line, "area");
    const int64_t width = size_default(area[2] - area[0], area_line, "area");
    const int64_t height = size_default(area[3] - area[1], area_line, "area");

    i16(reserved);
    // The magic is copied without its terminating zero.
    bytes_.insert(bytes_.end(), kMagic, kMagic + std::strlen(kMagic));
    i16(version_);
    text(b.text("text"));
    i32(b.integer("value", kI32Min, kI32Max, 0));
    i32(b.bits("attributes", kFormAttributes, kU32Max));
    i32(b.integer("level", kI32Min, kI32Max, 0));
    for (int64_t v : area) i16(v);
    i16(reference(b, width, 0));
    i16(reference(b, height, 1));
    i16(b.integer("kept", kI16Min, kI16Max, 0, kNoNames, 0));
    i16(b.integer("kept", kI16Min, kI16Max, 0, kNoNames, 1));
    const int collapse_line = b.line_of("collapse-at");
    // Without the statement, the corner of the area is used; it is already scaled and must not be
    // scaled a second time.
    i16(b.given("collapse-at")
            ? scaled(b.integer("collapse-at", kI16Min, kI16Max, 0, kNoNames, 0), collapse_line,
                     "collapse-at")
            : area[0]);
    i16(b.given("collapse-at")
            ? scaled(b.integer("collapse-at", kI16Min, kI16Max, 0, kNoNames, 1), collapse_line,
                     "collapse-at")
            : area[1]);
    u8(b.integer("colour", 0, kU8Max, 4, kColours));
    // The statement gives the text first and the number second, while the file has the number
    // first, hence index 1 before index 0.
    const int64_t collapse_index = b.integer("collapse-symbol", 0, kU8Max, 0, kNoNames, 1);
    u8(collapse_index);
    text(b.text("collapse-symbol"));
    u8(b.integer("screen", 0, kU8Max, 1, kScreens));

    // All `texts` statements add to one list. It is gathered before writing because its length
    // comes first in the file.
    std::vector<std::string> texts;
    for (const Statement* s : b.all("texts"))
      for (const Token& t : s->args) texts.push_back(Body::string_of(t, s->line, "texts"));
    if (texts.size() > static_cast<size_t>(kI16Max))
      fail(b.line_of("texts"), "more than " + std::to_string(kI16Max) + " texts");
    i16(static_cast<int64_t>(texts.size()));
    for (const std::string& t : texts) text(t);

    double reals[kV3Reals];
    // These and `ignored` are read for every version, so a malformed value is reported even where
    // the version has no place for it.
    for (size_t i = 0; i < kV3Reals; ++i) reals[i] = b.real("reals", 0.0, i);
    const int64_t ignored = b.integer("ignored", kI16Min, kI16Max, 0);
    const Statement* start = b.find("start");
    const bool no_start = !start || is_word(start->args[0], "none");
    int64_t start_label = 0;
    if (!no_start) start_label = parse_label_word(start->args[0], start->line);
    // The versions differ here: version 3 has the reals, version 4 the `ignored` number, and
    // version 5 neither. The mark for no start gadget differs too, kNoLabel in version 3 and
    // kNoStartGadget later, so a real start label equal to kNoLabel cannot be told from none in
    // version 3.
    if (version_ == 3) {
      for (double r : reals) f64(r);
      if (!no_start && start_label == kNoLabel)
        fail(start->line, "a version-3 file reads start gadget 14648 as none");
      label(no_start ? kNoLabel : start_label, start ? start->line : 0);
    } else {
      if (version_ == 4) i16(ignored);
      label(no_start ? kNoStartGadget : start_label, start ? start->line : 0);
    }

    if (root.children.size() > static_cast<size_t>(kI16Max))
      fail(root.line, "more than " + std::to_string(kI16Max) + " records in the form");
    // The number of records unless the description says otherwise; a given hint is written as it
    // is and need not match the count.
    const int64_t hint =
        b.integer("hint", 0, kI16Max, static_cast<int64_t>(root.children.size()));
    i16(hint);
    // A form with no records and a hint of 0 ends right after the hint, without an end head. In
    // the other cases the end head closes the list, even one with no records in it.
    if (hint == 0 && root.children.empty()) return;
    for (const Record& r : root.children) record(r);
    end_head();
  }

  // Two edges that each fit 16 bits can lie too far apart: from -30000 to 30000 is 60000. The
  // check runs even when `reference` gives another size, because the callers work out the default
  // first.
  static int64_t size_default(int64_t size, int line, const char* what) {
    if (size < kI16Min || size > kI16Max)
      fail(line, std::string("the ") + what + "'s size does not fit a 16-bit reference size");
    return size;
  }

  // A coordinate or size of the description at the compile's scale, rounded to the
  // nearest pixel; it must still fit the 16 bits of the file.
  int64_t scaled(int64_t value, int line, const char* what) const {
    // At scale 1 the value passes through untouched. Otherwise halves round away from zero, so 2.5
    // becomes 3 and -2.5 becomes -3, and the range is checked before the cast back to an integer.
    if (scale_ == 1.0) return value;
    const double v = std::round(static_cast<double>(value) * scale_);
    if (v < kI16Min || v > kI16Max)
      fail(line, std::string("`") + what + "` does not fit 16 bits at the scale " +
                     std::to_string(scale_));
    return static_cast<int64_t>(v);
  }
  // The reference size: the one given (scaled), else the size of the scaled area or box.
  int64_t reference(const Body& b, int64_t fallback, size_t index) const {
    // The fallback comes from edges already scaled, so only a size given in the description is
    // scaled here.
    if (!b.given("reference")) return fallback;
    return scaled(b.integer("reference", kI16Min, kI16Max, 0, kNoNames, index),
                  b.line_of("reference"), "reference");
  }

  // The gadget version is separate from the version of the file: unless the description sets it,
  // kNewestVersion is written even into an older file.
  void head(const Record& r, const Body& b) {
    i16(r.type);
    i16(b.integer("gadget-version", kI16Min, kI16Max, kNewestVersion));
    label(r.label, r.line);
  }

  // Writes one record with all that is inside it: head, common body, then the part special to its
  // type. Groups branch off at once since they have no common body. extra_colours, when not null,
  // points at two values that replace the record's own extra colours.
  void record(const Record& r, const int64_t* extra_colours = nullptr) {
    if (r.type == kGroup) {
      group(r);
      return;
    }
    // Has to be a named local, because Body receives a pointer to it.
    const Specs extras = extra_specs(r.type);
    const Body b(r, {&kHeadSpecs, &kCommonSpecs, &extras}, std::string("a ") + type_name(r.type));
    head(r, b);
    int64_t linked[2];
    // A multicolumn's own link takes the place of values passed in by its parent. The pointer to
    // linked stays good because common() is done with it before this function returns.
    if (r.type == kMultiColumn && linked_multicolumn(b, linked)) extra_colours = linked;
    const int64_t attributes = common(r, b, extra_colours);
    extra(r, b, attributes);
  }

  void group(const Record& r) {
    const Body b(r, {&kHeadSpecs, &kGroupSpecs}, "a group");
    head(r, b);
    if (r.children.size() > static_cast<size_t>(kI16Max))
      fail(r.line, "more than " + std::to_string(kI16Max) + " members in the group");
    // A group's members are counted instead of being closed by an end head, so this number must
    // match the records written in the loop below.
    i16(static_cast<int64_t>(r.children.size()));
    u8(b.flag("no-pass-on"));
    u8(b.flag("single-select"));
    // The same statement is read as a real and takes eight bytes in version 3, but is a 16-bit
    // whole number in later versions.
    if (version_ == 3) f64(b.real("ignored", 0.0));
    else i16(b.integer("ignored", kI16Min, kI16Max, 0));
    for (const Record& member : r.children) record(member);
  }

  void tags(const Body& b) {
    const std::vector<const Statement*> list = b.all("tag");
    // Files older than kTagVersion have no tag list at all, not even its end mark. Later ones need
    // the mark even when there are no tags.
    if (version_ < kTagVersion) {
      if (!list.empty()) fail(list[0]->line, "attribute tags need a file of version 4 or 5");
      return;
    }
    for (const Statement* s : list) tag(*s);
    i16(kTagEnd);
  }

  // Writes the number of the tag and then its value, in the width that tag_value names for it.
  void tag(const Statement& s) {
    const Token& which = s.args[0];
    int64_t number = 0;
    if (is_word(which, "increment")) number = kTagIncrement;
    else if (is_word(which, "reversed")) number = kTagReversed;
    else if (is_word(which, "justification")) number = kTagJustification;
    else if (is_word(which, "erase-colour")) number = kTagEraseColour;
    else number = to_integer(which, s.line, "tag", kI16Min, kI16Max, kNoNames);
    if (number == kTagEnd) fail(s.line, "tag 0 ends the tags; frmc writes it");
    const TagValue kind = tag_value(static_cast<int>(number));
    // Both sides are true for a tag that takes no value and has none, and both false for one that
    // takes a value and has it; a difference is an error either way. After this check, args[1]
    // exists wherever a value is read below.
    if ((kind == TagValue::kNone) != (s.args.size() == 1))
      fail(s.line, "tag " + std::to_string(number) +
                       (kind == TagValue::kNone ? " takes no value" : " takes one value"));
    i16(number);
    if (kind == TagValue::kNone) return;
    const Token& value = s.args[1];
    const std::string field = "tag " + std::to_string(number);
    switch (kind) {
      case TagValue::kF64: f64(to_real(value, s.line, field)); break;
      case TagValue::kI32: i32(to_integer(value, s.line, field, kI32Min, kI32Max, kNoNames)); break;
      case TagValue::kI16: i16(to_integer(value, s.line, field, kI16Min, kI16Max, kNoNames)); break;
      case TagValue::kI8:
        u8(to_integer(value, s.line, field, kI8Min, kI8Max, kEraseColours));
        break;
      case TagValue::kU8:
        // The lower limit is negative so that a byte can be written as signed or unsigned: -1 and
        // 255 give the same 0xFF.
        u8(to_integer(value, s.line, field, kI8Min, kU8Max,
                      number == kTagJustification ? kJustifications : kNoNames));
        break;
      case TagValue::kNone: break;
    }
  }

  // The common body; returns the attribute mask, which decides a toggle's extras.
  int64_t common(const Record& r, const Body& b, const int64_t* extra_colours) {
    // Parsed for every version but written only for version 3. The statement takes exactly three
    // values, two reals and a whole number.
    const double v3_reals[2] = {b.real("v3-values", 0.0, 0), b.real("v3-values", 0.0, 1)};
    const int64_t v3_value = b.integer("v3-values", kI32Min, kI32Max, 0, kNoNames, 2);
    if (version_ == 3) {
      f64(v3_reals[0]);
      f64(v3_reals[1]);
      i32(v3_value);
    }
    tags(b);

    const Statement* link = b.find("link");
    if (link && !is_word(link->args[0], "none")) {
      const int64_t target = parse_label_word(link->args[0], link->line);
      // kNoLabel is what the file holds for no link, so a real link to that label would be lost on
      // reading.
      if (target == kNoLabel) fail(link->line, "a link to label 14648 reads as no link");
      label(target, link->line);
    } else {
      label(kNoLabel, r.line);
    }
    label(b.integer("next", kI32Min, kI32Max, 0, {{"none", 0}}), b.line_of("next"));

    // For a button the flag tells whether a name text follows in its extra part, where extra()
    // writes it under the same condition. Setting the flag by hand could put the two out of step,
    // so it is refused.
    int64_t name_flag = b.integer("name-flag", kI16Min, kI16Max, 0);
    if (r.type == kButton) {
      if (b.given("name-flag"))
        fail(b.line_of("name-flag"), "a button's name flag follows from its `name`");
      name_flag = b.given("name") ? 1 : 0;
    }
    i16(name_flag);

    if (!b.given("box")) fail(r.line, std::string("the ") + type_name(r.type) +
                                          " has no `box X1 Y1 X2 Y2`");
    const int box_line = b.line_of("box");
    int64_t box[4];
    for (size_t i = 0; i < 4; ++i)
      box[i] = scaled(b.integer("box", kI16Min, kI16Max, 0, kNoNames, i), box_line, "box");
    for (int64_t v : box) i16(v);
    i16(reference(b, size_default(box[2] - box[0], box_line, "box"), 0));
    i16(reference(b, size_default(box[3] - box[1], box_line, "box"), 1));
    const int64_t attributes = b.bits("attributes", kGadgetAttributes, kU32Max);
    i32(attributes);
    f64(b.real("value", 0.0));
    i16(font_size(b));
    i16(b.integer("symbol-scale", kI16Min, kI16Max, 1, kNoNames, 0));
    i16(b.integer("symbol-scale", kI16Min, kI16Max, 1, kNoNames, 1));
    text(b.text("text"));
    text(b.text("first-command"));
    text(b.text("second-command"));
    text(b.text("font"));
    u8(b.integer("off-symbol", 0, kU8Max, 0));
    u8(b.integer("on-symbol", 0, kU8Max, 0));
    u8(b.integer("off-colour", kI8Min, kI8Max, kDefaultColour, kColours));
    u8(b.integer("on-colour", kI8Min, kI8Max, kDefaultColour, kColours));
    // Both statements claim the same two bytes, so giving both is an error rather than letting one
    // silently win.
    if (extra_colours && b.given("extra-colours"))
      fail(b.line_of("extra-colours"),
           "the extra colours carry the multicolumn's `linked-multicolumn` here");
    for (size_t i = 0; i < 2; ++i)
      u8(extra_colours ? extra_colours[i]
                       : b.integer("extra-colours", kI8Min, kI8Max, 0, kColours, i));
    u8(b.integer("style", 0, kU8Max, 0, kStyles));
    return attributes;
  }

  // The font size at the compile's scale; a size above 0 stays at least 1.
  int64_t font_size(const Body& b) const {
    // Sizes of 0 and below are passed on unscaled. A positive size whose scaled value rounds to 0
    // is raised to 1, so scaling cannot turn it into one of those.
    const int64_t size = b.integer("font-size", kI16Min, kI16Max, kDefaultFontSize);
    if (scale_ == 1.0 || size <= 0) return size;
    return std::max<int64_t>(1, scaled(size, b.line_of("font-size"), "font-size"));
  }

  // Writes what follows the common body, in an order fixed by type. A scrollbar, for instance, has
  // `high` before `low`, while a slider has them the other way round.
  void extra(const Record& r, const Body& b, int64_t attributes) {
    switch (r.type) {
      case kSlider:
        u8(b.integer("orientation", 0, kU8Max, 1, kOrientations));
        f64(b.real("low", 0.0));
        f64(b.real("high", kDefaultHigh));
        u8(b.bits("display-mode", kSliderDisplay, kU8Max));
        value_format(b);
        break;
      case kToggle:
        // The attribute bit alone decides whether a second text is in the file. With the bit set
        // and no `on-text`, an empty text is written.
        if (attributes & kGadgetShowsText) text(b.text("on-text"));
        else if (b.given("on-text"))
          fail(b.line_of("on-text"), "`on-text` needs the `text` attribute");
        break;
      case kField:
        field(r, b);
        break;
      case kDial:
        u8(b.integer("direction", kI8Min, kU8Max, -1, kDirections));
        f64(b.real("zero-angle", 0.0));
        f64(b.real("units-per-radian", kOneTurnPerUnit));
        i16(b.integer("ticks", kI16Min, kI16Max, 0));
        i16(b.integer("second-value", kI16Min, kI16Max, 0));
        u8(b.bits("display-mode", kDialDisplay, kU8Max));
        u8(b.flag("no-border"));
        value_format(b);
        break;
      case kText:
        i16(b.integer("ignored", kI16Min, kI16Max, 0));
        i16(b.integer("layout", kI16Min, kI16Max, 0, kNoNames, 0));
        i16(b.integer("layout", kI16Min, kI16Max, 0, kNoNames, 1));
        u8(b.integer("justification", 0, kU8Max, 0, kJustifications));
        break;
      case kButton:
        u8(b.flag("auto-pop"));
        if (b.given("name")) text(b.text("name"));
        break;
      case kLine:
        u8(b.integer("weight", 0, kU8Max, 0));
        i16(b.integer("line-style", kI16Min, kI16Max, -1, kLineStyles));
        u8(b.integer("extra-byte", 0, kU8Max, 0));
        break;
      case kGauge:
        u8(b.integer("orientation", 0, kU8Max, 1, kOrientations));
        f64(b.real("segments", kDefaultSegments));
        f64(b.real("high", kDefaultHigh));
        break;
      case kRectangle:
        u8(b.integer("weight", 0, kU8Max, 0));
        i16(b.integer("line-style", kI16Min, kI16Max, -1, kLineStyles));
        break;
      case kScrollBar:
        u8(b.integer("orientation", 0, kU8Max, 0, kOrientations));
        f64(b.real("view", kDefaultView));
        f64(b.real("high", kDefaultHigh));
        f64(b.real("low", 0.0));
        break;
      case kMultiColumn:
        multicolumn(r, b);
        break;
      default:
        break;
    }
  }

  // A multicolumn that scrolls another one sideways carries its label in the extra colours
  // A (low byte) and B (high byte), its own and its first column's (which the loader copies
  // over its own).
  static bool linked_multicolumn(const Body& b, int64_t out[2]) {
    // Splits the label into its two bytes: 300 is 0x12C, so out[0] is 0x2C = 44 and out[1] is 1.
    // When the statement is missing, out is left unset and must not be read.
    if (!b.given("linked-multicolumn")) return false;
    const int64_t label = b.integer("linked-multicolumn", 0, kI16Max, 0);
    out[0] = label & 0xFF;
    out[1] = label >> 8;
    return true;
  }

  void value_format(const Body& b) {
    u8(b.integer("field-width", 0, kU8Max, 0));
    u8(b.integer("decimals", 0, kU8Max, 0));
  }

  // The number of rows stands well before the rows themselves, with the limits, justification and
  // format in between, so the rows are gathered up front.
  void field(const Record& r, const Body& b) {
    i16(b.integer("value-type", kI16Min, kI16Max, 0, kValueTypes));
    i16(b.integer("select-mode", kI16Min, kI16Max, 0, kSelectModes));
    i16(b.integer("max-rows", kI16Min, kI16Max, 0));
    i16(b.integer("visible-rows", kI16Min, kI16Max, 1));
    i16(b.integer("max-chars", kI16Min, kI16Max, 0));
    i16(b.integer("visible-chars", kI16Min, kI16Max, kDefaultVisibleChars));
    const std::vector<const Statement*> rows = b.all("row");
    if (rows.size() > static_cast<size_t>(kI16Max))
      fail(rows.back()->line, "more than " + std::to_string(kI16Max) + " default rows");
    i16(static_cast<int64_t>(rows.size()));
    f64(b.real("low", 0.0));
    f64(b.real("high", 0.0));
    u8(b.integer("justification", 0, kU8Max, 0, kJustifications));
    text(b.text("format"));
    for (const Statement* row : rows) {
      text(Body::string_of(row->args[0], row->line, "row"));
      // The flag of a row is optional and 0 by default; `row "abc" selected` writes 1.
      i16(row->args.size() > 1
              ? to_integer(row->args[1], row->line, "row", kI16Min, kI16Max, kRowFlags)
              : 0);
    }
    i32(b.bits("mode", kFieldModes, kU32Max));
    // Holds the `list` statement, whose one accepted value is `none`. A `list TYPE LABEL {` line
    // becomes a child record instead and is never found here.
    const Statement* none = b.find("list");
    if (none && !is_word(none->args[0], "none"))
      fail(none->line, "`list` stands alone as `list none`, or opens a record: `list field 5 {`");
    const Record* list = r.children.empty() ? nullptr : &r.children[0];
    if (none && list) fail(none->line, "the field has both `list none` and a list record");
    // The byte is 1 for `list none` as well as for a real list. The first is followed by an end
    // head, the second by the record; with neither, the byte is 0 and nothing follows.
    u8(none || list ? 1 : 0);
    if (none) end_head();
    if (list) record(*list);
  }

  void multicolumn(const Record& r, const Body& b) {
    u8(b.flag("no-pass-on"));
    u8(b.flag("single-select"));
    const auto columns = static_cast<int64_t>(r.children.size());
    // Equals the number of columns described unless given, and may be larger but not smaller.
    const int64_t slots = b.integer("column-slots", 0, kI32Max, columns);
    if (slots < columns)
      fail(b.line_of("column-slots"), "fewer column slots than the " + std::to_string(columns) +
                                          " columns described");
    i32(slots);
    int64_t linked[2];
    // record() has already put the link into this multicolumn's own extra colours. It is worked
    // out again here to pass to the first column only; the others get null and keep their own.
    const bool has_link = linked_multicolumn(b, linked);
    for (size_t i = 0; i < r.children.size(); ++i)
      record(r.children[i], i == 0 && has_link ? linked : nullptr);
    const char* tail[] = {"columns", "visible-columns", "first-column", "mode"};
    // With spare slots the end head stands in for the next column and closes the block. Statements
    // for the fields after it are refused, so that a value in the description is not dropped
    // without a word.
    if (slots > columns) {
      // The loader stops at the end head and reads nothing more of the block.
      for (const char* name : tail)
        if (b.given(name))
          fail(b.line_of(name), std::string("with more column slots than columns the block "
                                            "ends after them, and `") + name + "` is not written");
      end_head();
      return;
    }
    i16(b.integer("columns", kI16Min, kI16Max, columns));
    i16(b.integer("visible-columns", kI16Min, kI16Max, columns));
    i16(b.integer("first-column", 0, kU16Max, 0));
    i32(b.bits("mode", kColumnModes, kU32Max));
  }

  static constexpr int64_t kDefaultFontSize = 15;   // the size the library preloads
  static constexpr int64_t kDefaultColour = 2;      // black
  static constexpr double kDefaultHigh = 100.0;
  static constexpr double kDefaultSegments = 10.0;
  static constexpr double kDefaultView = 0.1;
  static constexpr double kOneTurnPerUnit = 0.15915494309189535;  // one turn is 1.0
  static constexpr int64_t kDefaultVisibleChars = 10;

  int version_;
  double scale_;
  std::vector<uint8_t> bytes_;
  std::map<int64_t, int> labels_;  // label above 0 -> line of its record
};

}  // namespace

// Runs both passes, reading into a tree and then writing it. On failure it returns false with
// *error set and *out empty, since the bytes are assigned only once the whole form has been
// written.
bool compile_text(const std::string& text, const std::string& file, int version,
                  std::vector<uint8_t>* out, std::string* error, double scale) {
  out->clear();
  if (version < kOldestVersion || version > kNewestVersion) {
    *error = file + ": form files are of version 3, 4 or 5, not " + std::to_string(version);
    return false;
  }
  // Written as a negated range so that NaN is refused as well: every comparison with it is false.
  if (!(scale >= kMinScale && scale <= kMaxScale)) {
    *error = file + ": the scale " + std::to_string(scale) + " is outside " +
             std::to_string(kMinScale) + " to " + std::to_string(kMaxScale);
    return false;
  }
  try {
    const Record root = read_description(text);
    *out = Compiler(version, scale).compile(root);
    return true;
  } catch (const Fault& f) {
    *error = file + ":" + std::to_string(f.line) + ": " + f.message;
    return false;
  }
}

bool compile_file(const std::string& path, int version, std::vector<uint8_t>* out,
                  std::string* error, double scale) {
  // Cleared here too, because the early returns below never reach compile_text.
  out->clear();
  // Binary mode hands over the bytes as they are; the carriage return of a CRLF line end is then
  // skipped as a blank by tokenise.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open the description";
    return false;
  }
  std::string text;
  char chunk[65536];
  // The last read normally comes up short and counts as failed, yet its bytes still have to be
  // taken, hence the gcount test. A file of 70000 bytes gives 65536, then 4464, then 0, which ends
  // the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    // Tested after each chunk, so an oversized file is given up at most one chunk past the limit
    // instead of being read whole.
    if (text.size() > kMaxDescriptionBytes) {
      *error = path + ": the description is larger than " +
               std::to_string(kMaxDescriptionBytes >> 20) + " MiB";
      return false;
    }
  }
  // The loop ends the same way at the end of the file and on a read error; bad() tells them apart,
  // so a description cut short is not compiled as if it were complete.
  if (in.bad()) {
    *error = path + ": cannot read the description";
    return false;
  }
  return compile_text(text, path, version, out, error, scale);
}

}  // namespace frmc
