// Reading a resource script: lines of words, numbers and quoted strings, grouped into
// statements (DIALOG, STRINGTABLE, MENU, ACCELERATORS, VERSION blocks up to END; BITMAP,
// ICON, CURSOR, RCDATA naming files). Each statement is checked and laid out at once;
// the first fault stops the compile with its file and line.

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/win/resource.h"
#include "tools/rcc/layout.h"
#include "tools/rcc/rcc.h"

namespace rcc {

namespace {

// The limit holds for the script as well as for the files it names. Both checks use "greater
// than", so a file of exactly 64 MiB is accepted.
constexpr size_t kLargestInputFile = 64u << 20;  // bytes of a file a script may name

// Carries the script line beside the message. compile_text is the one place that catches it and
// joins both to the file name; other exceptions, such as a failed allocation, pass through.
struct Fault : std::runtime_error {
  int line;
  Fault(int l, const std::string& m) : std::runtime_error(m), line(l) {}
};

// The text of a string is held without its quotes and with escapes already replaced. The kind is
// then all that tells the string "END" from the word END.
struct Token {
  enum Kind { kWord, kString } kind = kWord;
  std::string text;
};

// Lines without tokens are not stored, so the script's own line number has to travel with the
// tokens. Each stored line has at least one token.
struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// Splits a line into words and quoted strings; commas separate like blanks. "//" starts
// a comment outside a string.
std::vector<Token> tokenize(const std::string& line, int number) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // Counting '\r' as a blank lets scripts with CRLF line ends read the same, since getline
    // removes just the '\n'.
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      ++i;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      // This is tested only where a token may begin. Inside a word the slashes are ordinary
      // characters: 12//x is one word, while 12 //x is the word 12 and a comment.
      break;
    } else if (c == '"') {
      Token t;
      t.kind = Token::kString;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // Backslashes in a string must be doubled, in file names too: "res\\a.bmp" gives
        // res\a.bmp, while "res\a.bmp" stops the compile with an unknown escape.
        if (d == '\\') {
          // A backslash as the last character of the line leaves closed false, so it is reported
          // as a missing quote. Strings can't run on to the next line.
          if (i >= line.size()) break;
          const char e = line[i++];
          switch (e) {
            case 'n': d = '\n'; break;
            case 't': d = '\t'; break;
            case 'r': d = '\r'; break;
            case '\\': d = '\\'; break;
            case '"': d = '"'; break;
            default: throw Fault(number, std::string("unknown escape \\") + e + " in a string");
          }
        }
        t.text += d;
      }
      if (!closed) throw Fault(number, "string without its closing quote");
      // The converted text is thrown away; the call serves as a check here, so that bad bytes are
      // reported with their line. Words don't go through this check.
      std::u16string wide;
      if (!utf16(t.text, &wide)) throw Fault(number, "a string that is not valid UTF-8");
      out.push_back(t);
    } else {
      Token t;
      // The first character is none of the separators or a quote, so the word gets at least one
      // character and the outer loop moves on. A quote ends a word: FONT"Arial" is a word and a
      // string.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' &&
             line[i] != '"' && line[i] != '\r')
        t.text += line[i++];
      out.push_back(t);
    }
  }
  return out;
}

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// come through intact.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A number: decimal, or hexadecimal after 0x; optionally negative.
bool parse_number(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    i = 1;
  }
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" falls through to decimal and is
  // refused at the x.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses a lone "-", which control ids use to mean "none".
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    int d;
    const char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // v is at most 0xFFFFFFFF before this step, so the product can't overflow 64 bits. The bound
    // applies to the magnitude before the sign, so results run from -4294967295 to 4294967295.
    v = v * base + d;
    if (v > 0xFFFFFFFFLL) return false;
  }
  *out = negative ? -v : v;
  return true;
}

// Works in two passes: the constructor splits the whole script into lines_, then run() walks them
// with the cursor at_. Each statement reads its tokens by position and must leave at_ just past
// its own last line. A bad string near the end is therefore reported before a bad statement near
// the start. Resources go into the caller's Script as statements finish, so after a fault it keeps
// those already added.
class Parser {
 public:
  Parser(const std::string& text, const std::string& dir, Script* out)
      : dir_(dir), out_(out) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      Line l;
      l.number = number;
      l.tokens = tokenize(raw, number);
      if (!l.tokens.empty()) lines_.push_back(l);
    }
    // Counts blank and comment lines too, so a block left open is reported at the real end of the
    // script.
    last_line_ = number;
    end_.number = number;
  }

  void run() {
    while (at_ < lines_.size()) statement();
  }

 private:
  // The current line; past the last one, an empty line numbered as the script's end.
  const Line& line() const { return at_ < lines_.size() ? lines_[at_] : end_; }
  // Blames the line at_ stands on, so it has to be called before the cursor moves. Code that has
  // already passed an END throws Fault with a saved line number instead.
  [[noreturn]] void fail(const std::string& message) const { throw Fault(line().number, message); }

  // Position 0 is the statement's keyword. The reference stays valid while parsing, because lines_
  // no longer changes after the constructor.
  const Token& token(size_t i, const char* what) const {
    if (i >= line().tokens.size()) fail(std::string("missing ") + what);
    return line().tokens[i];
  }
  // Refuses quoted text, so a keyword, number or option can't be written as a string.
  std::string word(size_t i, const char* what) const {
    const Token& t = token(i, what);
    if (t.kind != Token::kWord) fail(std::string("expected ") + what + ", found a string");
    return t.text;
  }
  std::string string_at(size_t i, const char* what) const {
    const Token& t = token(i, what);
    if (t.kind != Token::kString) fail(std::string("expected ") + what + " in double quotes");
    return t.text;
  }
  // Both bounds are inclusive. Callers pass the range of the field they fill, which is what makes
  // their narrowing casts lossless.
  int64_t number(size_t i, const char* what, int64_t low, int64_t high) const {
    const std::string w = word(i, what);
    int64_t v;
    if (!parse_number(w, &v)) fail(std::string("expected ") + what + ", found \"" + w + "\"");
    if (v < low || v > high)
      fail(std::string(what) + " " + w + " is outside " + std::to_string(low) + " to " +
           std::to_string(high));
    return v;
  }
  // The argument is how many tokens the line may have, keyword included.
  void no_more(size_t i) const {
    if (line().tokens.size() > i) fail("unexpected \"" + line().tokens[i].text + "\"");
  }

  // A resource name: a number from 1 to 65535, or a name (a word or a string).
  void name_at(size_t i, Resource* r) const {
    // Fills either name_id or name and leaves the other as it was. The kind decides: the word 12
    // is the number 12, but the string "12" is a name.
    const Token& t = token(i, "a resource name");
    int64_t v;
    if (t.kind == Token::kWord && parse_number(t.text, &v)) {
      if (v < 1 || v > 0xFFFF) fail("resource number " + t.text + " is outside 1 to 65535");
      r->name_id = static_cast<uint32_t>(v);
      return;
    }
    if (t.text.empty()) fail("empty resource name");
    // Win32 reads a name such as "#12" as the number 12, so storing it as text would make a
    // resource that can't be found by that name.
    if (t.text[0] == '#') fail("a resource name may not begin with '#' (write the number)");
    r->name = t.text;
  }

  // Names are compared without regard to ASCII case. Two numbered resources both have empty names,
  // so name_id decides between them. The fault uses r.line because the cursor has already left the
  // statement. String blocks don't come through here; flush_strings places them itself.
  void add(Resource r) {
    for (const Resource& o : out_->resources)
      if (o.type_id == r.type_id && o.name_id == r.name_id &&
          upper(o.name) == upper(r.name))
        throw Fault(r.line, "resource " + (r.name.empty() ? std::to_string(r.name_id) : r.name) +
                                " of this kind is defined already (line " +
                                std::to_string(o.line) + ")");
    out_->resources.push_back(std::move(r));
  }

  // Whether the current line closes a block; otherwise the block goes on. A block that
  // reaches the end of the script is a fault.
  bool at_end_of_block(const char* what) {
    // Takes the END line itself, so the caller must not step over it again. When this returns
    // false, the current line exists and has a first token, which the block loops rely on when
    // they read tokens[0].
    if (at_ >= lines_.size())
      throw Fault(last_line_, std::string(what) + " without END");
    if (upper(line().tokens[0].text) == "END" && line().tokens[0].kind == Token::kWord) {
      no_more(1);
      ++at_;
      return true;
    }
    return false;
  }

  // Takes names relative to the script's directory unless they begin with a slash, and accepts
  // backslashes as separators. With the directory res, img\a.bmp opens res/img/a.bmp.
  std::vector<uint8_t> read_file(const std::string& name) const {
    std::string path = name;
    for (char& c : path)
      if (c == '\\') c = '/';
    if (!path.empty() && path[0] != '/') path = dir_ + "/" + path;
    // Only regular files: a device or a pipe could give bytes without end, or none ever.
    std::error_code code;
    if (!std::filesystem::exists(path, code)) fail("cannot read " + name + " (no such file)");
    if (!std::filesystem::is_regular_file(path, code))
      fail("cannot read " + name + " (not a regular file)");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + name);
    std::vector<uint8_t> bytes;
    char buffer[65536];
    // The last read usually comes up short and ends the loop, but gcount still tells how many
    // bytes arrived. Checking the size after each piece keeps memory to the limit plus one buffer.
    while (in) {
      in.read(buffer, sizeof buffer);
      bytes.insert(bytes.end(), buffer, buffer + in.gcount());
      if (bytes.size() > kLargestInputFile) fail(name + " is larger than 64 MiB");
    }
    // Recorded only once the file has been read in full. out_ is a pointer, so this const method
    // may still add to the script.
    out_->inputs.push_back(path);
    return bytes;
  }

  // Keywords match in either case. Each handler is entered with the cursor still on the keyword's
  // line, because it reads its own operands from there.
  void statement() {
    const std::string keyword = upper(word(0, "a statement"));
    if (keyword == "DIALOG") return dialog();
    if (keyword == "STRINGTABLE") return string_table();
    if (keyword == "MENU") return menu();
    if (keyword == "ACCELERATORS") return accelerators();
    if (keyword == "VERSION") return version();
    if (keyword == "BITMAP" || keyword == "ICON" || keyword == "CURSOR" || keyword == "RCDATA")
      return file_resource(keyword);
    fail("unknown statement \"" + line().tokens[0].text + "\"");
  }

  void file_resource(const std::string& keyword) {
    Resource r;
    r.line = line().number;
    name_at(1, &r);
    const std::string file = string_at(2, "a file name");
    no_more(3);
    std::vector<uint8_t> bytes = read_file(file);
    std::string problem;
    if (keyword == "BITMAP") {
      r.type_id = kRtBitmap;
      if (!dib_from_bmp_file(bytes, &r.data, &problem)) fail(file + ": " + problem);
    } else if (keyword == "ICON" || keyword == "CURSOR") {
      const bool cursor = keyword == "CURSOR";
      r.type_id = cursor ? kRtCursor : kRtIcon;
      if (!image_from_icon_file(bytes, cursor, &r.data, &problem)) fail(file + ": " + problem);
    } else {
      // RCDATA keeps the file's bytes exactly; the image kinds above are converted and may report
      // a problem with the file.
      r.type_id = kRtRcdata;
      r.data = std::move(bytes);
    }
    ++at_;
    add(std::move(r));
  }

  // DIALOG name "caption" WxH [AT x y] [FONT "face" points]
  void dialog() {
    Dialog d;
    Resource r;
    r.type_id = kRtDialog;
    r.line = line().number;
    name_at(1, &r);
    d.caption = string_at(2, "the caption");
    const std::string size = word(3, "the size (WIDTHxHEIGHT)");
    // Splits at the first x, in either case: 200x100 gives "200" and "100". A hexadecimal width
    // can't be written, since its own x would split it, but 200x0x64 is read as 200 by 100.
    const size_t x = lower(size).find('x');
    int64_t w, h;
    // The order matters: the position is tested before substr uses it, and w and h are both set
    // when no fault is raised.
    if (x == std::string::npos || !parse_number(size.substr(0, x), &w) ||
        !parse_number(size.substr(x + 1), &h))
      fail("expected the size as WIDTHxHEIGHT, found \"" + size + "\"");
    if (w < 0 || w > kLargestCoordinate || h < 0 || h > kLargestCoordinate)
      fail("dialog size " + size + " is outside 0 to " + std::to_string(kLargestCoordinate));
    d.cx = static_cast<int>(w);
    d.cy = static_cast<int>(h);
    size_t i = 4;
    // AT and FONT may come in either order, each taking three tokens with its keyword. If one is
    // repeated, the later values win.
    while (i < line().tokens.size()) {
      const std::string k = upper(word(i, "AT or FONT"));
      if (k == "AT") {
        d.x = static_cast<int>(number(i + 1, "the left edge", -kLargestCoordinate, kLargestCoordinate));
        d.y = static_cast<int>(number(i + 2, "the top edge", -kLargestCoordinate, kLargestCoordinate));
        i += 3;
      } else if (k == "FONT") {
        d.font = string_at(i + 1, "the font's face name");
        if (d.font.empty()) fail("empty font face name");
        d.points = static_cast<int>(number(i + 2, "the font's point size", 1, 0xFFFF));
        d.has_font = true;
        i += 3;
      } else {
        fail("unexpected \"" + line().tokens[i].text + "\" (AT x y or FONT \"face\" points)");
      }
    }
    ++at_;
    // Remembers that a STYLE line was seen, so that an explicit STYLE 0 is kept and not replaced
    // by the default style.
    bool styled = false;
    while (!at_end_of_block("DIALOG")) {
      const std::string k = upper(line().tokens[0].text);
      if (line().tokens[0].kind != Token::kWord) fail("expected a control or END");
      if (k == "STYLE" || k == "EXSTYLE") {
        // Words on one line are combined, but a second STYLE or EXSTYLE line replaces the first.
        uint32_t bits = 0;
        if (line().tokens.size() < 2) fail("missing the style words");
        for (size_t t = 1; t < line().tokens.size(); ++t) {
          const std::string s = word(t, "a style word");
          int64_t v;
          // parse_number stops at 0xFFFFFFFF, so a value that isn't negative fits the 32 bits.
          if (parse_number(s, &v) && v >= 0) {
            bits |= static_cast<uint32_t>(v);
          } else if (k == "STYLE") {
            uint32_t b;
            if (!dialog_style_word(lower(s), &b)) fail("unknown dialog style \"" + s + "\"");
            bits |= b;
          } else {
            fail("expected an extended style number, found \"" + s + "\"");
          }
        }
        if (k == "STYLE") {
          d.style = bits;
          styled = true;
        } else {
          d.ex_style = bits;
        }
      } else if (k == "MENU") {
        // A scratch resource, used only so that name_at can apply the same naming rules to the
        // dialog's menu. It is never added to the script.
        Resource m;
        name_at(1, &m);
        d.menu_id = m.name_id;
        d.menu_name = m.name;
        no_more(2);
      } else if (k == "CLASS") {
        d.class_name = string_at(1, "the class name");
        no_more(2);
      } else {
        // Any other word is taken as a control. control() leaves the cursor where it is; the step
        // below moves on for every kind of line in the block.
        d.items.push_back(control());
        // A Win32 dialog template stores its number of controls in 16 bits.
        if (d.items.size() > 0xFFFF) fail("more than 65535 controls");
      }
      ++at_;
    }
    if (!styled) d.style = kDefaultDialogStyle;
    r.data = lay_out_dialog(d);
    add(std::move(r));
  }

  // KIND id "text" x y w h [options], or CONTROL id "text" "class" x y w h [options];
  // ICON id name x y [w h].
  DialogItem control() {
    // Reads one control from the current line. The index i moves through the tokens because the
    // class name and an icon's size aren't always there, which shifts what follows.
    const std::string kind = lower(line().tokens[0].text);
    DialogItem item;
    const ControlKind* k = control_kind(kind);
    if (!k) fail("unknown control kind \"" + line().tokens[0].text + "\"");
    item.atom = k->atom;
    item.style = kControlBaseStyle | k->style;
    const std::string id = word(1, "the control id (a number, or - for none)");
    int64_t v;
    if (id == "-" || lower(id) == "none") {
      item.id = kNoControlId;
    } else if (parse_number(id, &v) && v >= 0 && v <= 0xFFFF) {
      item.id = static_cast<uint16_t>(v);
    } else {
      fail("expected the control id (0 to 65535, or - for none), found \"" + id + "\"");
    }
    size_t i = 2;
    const Token& text = token(i++, "the control's text");
    // A number in place of the text stands for a resource ordinal and is kept apart from the text,
    // so 101 and "101" differ.
    if (text.kind == Token::kString) {
      item.text = text.text;
    } else if (parse_number(text.text, &v) && v >= 0 && v <= 0xFFFF) {
      item.text_ordinal = static_cast<int>(v);
    } else {
      fail("expected the control's text in double quotes or a number, found \"" + text.text + "\"");
    }
    if (kind == "control") {
      const Token& cls = token(i++, "the class name");
      if (cls.kind != Token::kString) fail("expected the class name in double quotes");
      if (cls.text.empty()) fail("empty class name");
      // A class with a known atom is stored as that atom, which also decides the options accepted
      // below. Other class names are kept as written.
      const ControlKind* named = control_class(lower(cls.text));
      if (named) item.atom = named->atom;
      else item.class_name = cls.text;
    }
    const bool icon = kind == "icon";
    item.x = static_cast<int>(number(i, "x", -kLargestCoordinate, kLargestCoordinate));
    item.y = static_cast<int>(number(i + 1, "y", -kLargestCoordinate, kLargestCoordinate));
    i += 2;
    int64_t probe;
    // An icon's size may be left out, so the next token is tried as a number first. ICON 5 101 10
    // 20 ends after y and keeps the default size; with one more number, that is the width and the
    // height becomes required.
    if (!icon || (i < line().tokens.size() && parse_number(line().tokens[i].text, &probe))) {
      item.cx = static_cast<int>(number(i, "the width", 0, kLargestCoordinate));
      item.cy = static_cast<int>(number(i + 1, "the height", 0, kLargestCoordinate));
      i += 2;
    }
    // Options apply from left to right, so order counts: notstyle= clears bits set so far, the
    // kind's own and the base style included, and a later option may set them again.
    for (; i < line().tokens.size(); ++i) {
      const std::string option = lower(word(i, "an option"));
      // rfind with position 0 tests for a prefix. The value has to follow the equals sign without
      // a blank, because the tokenizer would split it off.
      if (option.rfind("style=", 0) == 0 || option.rfind("exstyle=", 0) == 0 ||
          option.rfind("notstyle=", 0) == 0) {
        const size_t eq = option.find('=');
        if (!parse_number(option.substr(eq + 1), &v) || v < 0)
          fail("expected a number after " + option.substr(0, eq + 1));
        const uint32_t bits = static_cast<uint32_t>(v);
        // The three prefixes begin with different letters, so the first letter is enough to tell
        // them apart.
        if (option[0] == 's') item.style |= bits;
        else if (option[0] == 'e') item.ex_style |= bits;
        else item.style &= ~bits;
        continue;
      }
      if (!apply_control_option(item.atom, option, &item.style))
        fail("unknown option \"" + line().tokens[i].text + "\" for " + line().tokens[0].text);
    }
    return item;
  }

  // STRINGTABLE, then lines of: id "text"; END.
  void string_table() {
    no_more(1);
    ++at_;
    while (!at_end_of_block("STRINGTABLE")) {
      const uint32_t id = static_cast<uint32_t>(number(0, "the string id", 0, 0xFFFF));
      const std::string text = string_at(1, "the string's text");
      no_more(2);
      // strings_ is shared by every STRINGTABLE in the script, so an id repeated in a later table
      // is caught as well.
      if (!add_string(strings_, id, text))
        fail("string " + std::to_string(id) + " is defined already or is too long");
      // Block numbers start at 1. In the Win32 format a block holds 16 strings, so ids 0 to 15 are
      // in block 1 and id 17 is in block 2.
      const uint32_t block = id / kStringsPerBlock + 1;
      // Keeps the line of the first string in the block, which becomes the line of the whole
      // resource.
      if (!string_lines_.count(block)) string_lines_[block] = line().number;
      ++at_;
    }
    flush_strings();
  }

  void flush_strings() {
    // Blocks are rebuilt whole each time a table ends; a later table may add to a block.
    std::vector<Resource> kept;
    // Drops the string blocks made by earlier tables, since strings_ still holds all their strings
    // and the loop below builds them again. Without this a second table would leave two copies of
    // each block. The other resources keep their order, and string blocks end up after them.
    for (Resource& r : out_->resources)
      if (r.type_id != kRtString) kept.push_back(std::move(r));
    out_->resources = std::move(kept);
    for (const auto& [block, data] : string_blocks(strings_)) {
      Resource r;
      r.type_id = kRtString;
      r.name_id = block;
      r.line = string_lines_[block];
      r.data = data;
      out_->resources.push_back(std::move(r));
    }
  }

  // MENU name, then ITEM "text" id [flags], SEPARATOR, POPUP "text" [flags] ... END; END.
  void menu() {
    Resource r;
    r.type_id = kRtMenu;
    r.line = line().number;
    name_at(1, &r);
    no_more(2);
    ++at_;
    std::vector<MenuEntry> top;
    menu_level(&top, 0);
    // The cursor has passed END by now, so the fault names the saved line of the MENU statement.
    if (top.empty()) throw Fault(r.line, "a menu needs at least one item");
    r.data = lay_out_menu(top);
    add(std::move(r));
  }

  // Reads entries up to and including the END of its own level. Each POPUP calls it again for its
  // children, so nested ENDs pair up through the call stack.
  void menu_level(std::vector<MenuEntry>* entries, int depth) {
    // The top level is depth 0. Stopping here also bounds the recursion, however deeply a script
    // nests its pop-ups.
    if (depth > kMenuDepth) fail("pop-ups nested deeper than " + std::to_string(kMenuDepth));
    while (!at_end_of_block("MENU or POPUP")) {
      const std::string k = upper(word(0, "ITEM, SEPARATOR, POPUP or END"));
      MenuEntry e;
      size_t i;
      if (k == "SEPARATOR") {
        no_more(1);
        e.separator = true;
        entries->push_back(e);
        ++at_;
        continue;
      }
      if (k == "ITEM") {
        e.text = string_at(1, "the item's text");
        e.id = static_cast<uint16_t>(number(2, "the item's command id", 0, 0xFFFF));
        i = 3;
      } else if (k == "POPUP") {
        e.text = string_at(1, "the pop-up's text");
        e.popup = true;
        i = 2;
      } else {
        fail("expected ITEM, SEPARATOR, POPUP or END, found \"" + line().tokens[0].text + "\"");
      }
      for (; i < line().tokens.size(); ++i) {
        uint16_t flag;
        if (!menu_flag(lower(word(i, "a menu flag")), &flag))
          fail("unknown menu flag \"" + line().tokens[i].text + "\"");
        e.flags |= flag;
      }
      // Has to come before the recursive call, which expects the cursor on the first line inside
      // the pop-up.
      ++at_;
      if (e.popup) {
        // Saves the line of the POPUP itself, because the nested call moves the cursor past its
        // END.
        const int opened = lines_[at_ - 1].number;
        menu_level(&e.children, depth + 1);
        if (e.children.empty()) throw Fault(opened, "a pop-up needs at least one item");
      }
      // Stores a copy, so it must follow the nested call; made earlier, the copy would have no
      // children.
      entries->push_back(e);
    }
  }

  // ACCELERATORS name, then lines of: key command [SHIFT] [CONTROL] [ALT]; END. A key is
  // a character in quotes, "^X" for Ctrl+X, or a virtual-key number or VK_ name.
  void accelerators() {
    Resource r;
    r.type_id = kRtAccelerator;
    r.line = line().number;
    name_at(1, &r);
    no_more(2);
    ++at_;
    std::vector<AccelEntry> entries;
    while (!at_end_of_block("ACCELERATORS")) {
      AccelEntry a;
      const Token& key = token(0, "the key");
      if (key.kind == Token::kString) {
        // Turns a caret and a letter into the control character: "^C" and "^c" both give 3. The
        // casts to unsigned char are needed because the character functions aren't defined for
        // negative values.
        if (key.text.size() == 2 && key.text[0] == '^' && std::isalpha(static_cast<unsigned char>(key.text[1]))) {
          a.key = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(key.text[1])) - 'A' + 1);
        } else if (key.text.size() == 1) {
          // Tests bytes, not characters. A letter outside ASCII takes two or more bytes in UTF-8
          // and is refused.
          a.key = static_cast<unsigned char>(key.text[0]);
        } else {
          fail("expected one character, or ^ and a letter, in the key's quotes");
        }
      } else {
        int64_t v;
        uint16_t vk;
        // An unquoted number is a virtual-key code, never a character: 5 is key code 5, while "5"
        // is the character with code 53.
        if (parse_number(key.text, &v) && v > 0 && v <= 0xFF) a.key = static_cast<uint16_t>(v);
        else if (virtual_key(upper(key.text), &vk)) a.key = vk;
        else fail("unknown key \"" + key.text + "\"");
        a.flags |= kAccelVirtKey;
      }
      a.cmd = static_cast<uint16_t>(number(1, "the command id", 0, 0xFFFF));
      for (size_t i = 2; i < line().tokens.size(); ++i) {
        const std::string f = upper(word(i, "SHIFT, CONTROL or ALT"));
        if (f == "SHIFT") a.flags |= kAccelShift;
        else if (f == "CONTROL") a.flags |= kAccelControl;
        else if (f == "ALT") a.flags |= kAccelAlt;
        else fail("unknown accelerator flag \"" + line().tokens[i].text + "\"");
      }
      // Win32 looks at SHIFT and CONTROL only for virtual keys. ALT is allowed with characters
      // too.
      if ((a.flags & (kAccelShift | kAccelControl)) && !(a.flags & kAccelVirtKey))
        fail("SHIFT and CONTROL need a virtual key (a number or VK_ name)");
      entries.push_back(a);
      ++at_;
    }
    if (entries.empty()) throw Fault(r.line, "an accelerator table needs at least one entry");
    r.data = lay_out_accelerators(entries);
    add(std::move(r));
  }

  // VERSION, then FILEVERSION a b c d, PRODUCTVERSION a b c d, FILEFLAGSMASK n, FILEFLAGS
  // n, FILEOS n, FILETYPE n, FILESUBTYPE n, BLOCK "key" (VALUE "name" "text" lines, END),
  // TRANSLATION language codepage [...]; END.
  void version() {
    Resource r;
    r.type_id = kRtVersion;
    // Win32 looks for version information under number 1, so the statement takes no name. A second
    // VERSION block is refused by add() as a duplicate.
    r.name_id = 1;
    r.line = line().number;
    no_more(1);
    ++at_;
    VersionInfo v;
    while (!at_end_of_block("VERSION")) {
      const std::string k = upper(word(0, "a version field"));
      if (k == "FILEVERSION" || k == "PRODUCTVERSION") {
        uint32_t parts[4];
        for (int p = 0; p < 4; ++p) parts[p] = static_cast<uint32_t>(number(1 + p, "a version part", 0, 0xFFFF));
        no_more(5);
        uint32_t* ms = k == "FILEVERSION" ? &v.file_ms : &v.product_ms;
        // Two 16-bit parts share each 32-bit value, the first in the high half: 1 2 3 4 gives
        // 0x00010002 and 0x00030004.
        ms[0] = (parts[0] << 16) | parts[1];
        ms[1] = (parts[2] << 16) | parts[3];
      } else if (k == "FILEFLAGSMASK" || k == "FILEFLAGS" || k == "FILEOS" || k == "FILETYPE" ||
                 k == "FILESUBTYPE") {
        const uint32_t n = static_cast<uint32_t>(number(1, "a number", 0, 0xFFFFFFFFLL));
        no_more(2);
        if (k == "FILEFLAGSMASK") v.flags_mask = n;
        else if (k == "FILEFLAGS") v.flags = n;
        else if (k == "FILEOS") v.os = n;
        else if (k == "FILETYPE") v.type = n;
        else v.subtype = n;
      } else if (k == "BLOCK") {
        VersionBlock b;
        b.key = string_at(1, "the block's key");
        if (b.key.empty()) fail("empty block key");
        no_more(2);
        ++at_;
        while (!at_end_of_block("BLOCK")) {
          if (upper(word(0, "VALUE or END")) != "VALUE") fail("expected VALUE or END");
          const std::string name = string_at(1, "the value's name");
          if (name.empty()) fail("empty value name");
          b.values.emplace_back(name, string_at(2, "the value's text"));
          no_more(3);
          ++at_;
        }
        // The inner loop has already passed the block's END, so this branch skips the step at the
        // bottom; taking it would lose the line after the block.
        v.blocks.push_back(b);
        continue;
      } else if (k == "TRANSLATION") {
        // The keyword and whole pairs make an odd number of tokens, so one pair is 3 tokens and
        // two pairs are 5.
        if (line().tokens.size() < 3 || line().tokens.size() % 2 == 0)
          fail("TRANSLATION takes pairs of language and code page");
        for (size_t i = 1; i + 1 < line().tokens.size(); i += 2)
          v.translations.emplace_back(static_cast<uint16_t>(number(i, "a language", 0, 0xFFFF)),
                                      static_cast<uint16_t>(number(i + 1, "a code page", 0, 0xFFFF)));
      } else {
        fail("unknown version field \"" + line().tokens[0].text + "\"");
      }
      ++at_;
    }
    std::string problem;
    if (!lay_out_version(v, &r.data, &problem)) throw Fault(r.line, problem);
    add(std::move(r));
  }

  std::string dir_;
  Script* out_;
  std::vector<Line> lines_;
  // Index into lines_ of the line being read. It only moves forward, and may equal the size once
  // the script is used up.
  size_t at_ = 0;
  int last_line_ = 0;
  // Stands in for the current line after the last one. It has no tokens, so token() reports
  // something missing there instead of reading past the vector.
  Line end_;
  StringTable strings_;
  // First script line of each string block, by block number; filled with strings_ and read again
  // at each rebuild.
  std::map<uint32_t, int> string_lines_;
};

}  // namespace

bool compile_text(const std::string& text, const std::string& file, const std::string& dir,
                  Script* out, std::string* error) {
  try {
    // An empty directory becomes "." because read_file puts a slash after it; left empty, relative
    // names would point at the root.
    Parser parser(text, dir.empty() ? "." : dir, out);
    parser.run();
    return true;
  } catch (const Fault& f) {
    *error = file + ":" + std::to_string(f.line) + ": " + f.what();
    return false;
  }
}

bool compile_file(const std::string& path, Script* out, std::string* error) {
  std::error_code code;
  // Tested before opening, since opening a named pipe could wait for a writer.
  if (!std::filesystem::is_regular_file(path, code)) {
    *error = path + ": cannot read the file (no such file)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the file";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > kLargestInputFile) {
    *error = path + ": larger than 64 MiB";
    return false;
  }
  // The script's directory is the base for the files it names: a/b.rc gives "a" and b.rc gives
  // ".". For /b.rc the part before the slash is empty, and the call below turns it into "/".
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  out->inputs.push_back(path);
  return compile_text(text.str(), path, dir.empty() ? "/" : dir, out, error);
}

}  // namespace rcc
