// The input script's reader: splits the file into lines of time, verb and arguments and
// checks the window system's own verbs, turning a "key" text into the keys of a US
// keyboard. Nothing runs here; the first malformed line stops the reading.

#include <strings.h>

#include <cstring>

#include "platform/win/input_script_internal.h"
#include "platform/win/keyboard_layout.h"
#include "platform/win/window_input.h"

namespace platwin {

namespace {

// Space and tab are the separators of a line. A '\r' is not one, so a stray '\r' inside a line
// reaches read_line and is refused there as a control character.
bool blank(char c) { return c == ' ' || c == '\t'; }
bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

// A line as an error message shows it: control characters as '?'.
std::string shown(std::string text) {
  // The cast keeps bytes from 0x80 up as they are: where char is signed they are negative and
  // would otherwise compare below 0x20 and turn into '?'.
  for (char& c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
  return text;
}

// The keys `\<NAME>` names, by name (any letter case).
struct NamedKey {
  const char* name;
  uint8_t key;
};
constexpr NamedKey kNamedKeys[] = {
    {"Home", VK_HOME},   {"End", VK_END},       {"Left", VK_LEFT},         {"Right", VK_RIGHT},
    {"Up", VK_UP},       {"Down", VK_DOWN},     {"Delete", VK_DELETE},     {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},
};
constexpr char kControlPrefix[] = "ctrl+";
constexpr int kFunctionKeys = 12;

// The one-letter escapes: \r \e \b \t.
struct LetterEscape {
  char letter;
  uint8_t key;
};
// Matched by exact case, unlike the names in `\<NAME>`: `\r` types Return, `\R` is an unknown
// escape.
constexpr LetterEscape kLetterEscapes[] = {
    {'r', VK_RETURN}, {'e', VK_ESCAPE}, {'b', VK_BACK}, {'t', VK_TAB}};

struct ButtonName {
  const char* name;
  int button;
  bool control;
};
constexpr ButtonName kButtons[] = {{"left", PLAT_BUTTON_LEFT, false},
                                   {"middle", PLAT_BUTTON_MIDDLE, false},
                                   {"right", PLAT_BUTTON_RIGHT, false},
                                   {"ctrl+left", PLAT_BUTTON_LEFT, true}};

struct CoreVerb {
  const char* name;
  ScriptLine::Verb verb;
};
// Both read_line and input_script_core_verb look here, so a name added to this table is parsed as
// a core verb and at the same time refused to plat_input_script_register. A new verb also needs
// its case in read_arguments and in run_line.
constexpr CoreVerb kCoreVerbs[] = {
    {"key", ScriptLine::kKey},     {"move", ScriptLine::kMove}, {"press", ScriptLine::kPress},
    {"release", ScriptLine::kRelease}, {"click", ScriptLine::kClick}, {"dump", ScriptLine::kDump},
    {"wait", ScriptLine::kWait},   {"end", ScriptLine::kEnd}};

// The key and Shift state that type a printable character; false for none (never, for
// printable ASCII).
bool key_for(char c, ScriptKey* k) {
  // The letter, digit and space branches leave Shift alone unless they set it, so the caller must
  // pass a fresh ScriptKey. A letter's virtual key is its capital's ASCII code: 'a' gives 0x41
  // without Shift, 'A' gives 0x41 with it.
  if (c >= 'a' && c <= 'z') {
    k->key = static_cast<uint8_t>(c - 'a' + 'A');
    return true;
  }
  if (c >= 'A' && c <= 'Z') {
    k->key = static_cast<uint8_t>(c);
    k->shift = true;
    return true;
  }
  if (c >= '0' && c <= '9') {
    k->key = static_cast<uint8_t>(c);
    return true;
  }
  if (c == ' ') {
    k->key = static_cast<uint8_t>(VK_SPACE);
    return true;
  }
  // The place in the table is the digit whose key is pressed: the character at index 1 becomes
  // Shift and '1'. strchr also finds the terminating zero, hence the test of c itself.
  if (const char* at = std::strchr(kShiftedDigits, c); at && c) {
    k->key = static_cast<uint8_t>('0' + (at - kShiftedDigits));
    k->shift = true;
    return true;
  }
  for (const PunctuationKey& p : kPunctuation) {
    if (c == p.plain || c == p.shifted) {
      k->key = static_cast<uint8_t>(p.key);
      k->shift = c == p.shifted;
      return true;
    }
  }
  return false;
}

// The key a `\<NAME>` names, without the "ctrl+" prefix: a named key or F1..F12, or with
// `letters`, a letter.
bool named_key(std::string_view name, bool letters, uint8_t* key) {
  for (const NamedKey& n : kNamedKeys) {
    // The sizes are compared first because strncasecmp looks at name.size() characters alone:
    // without that, "Page" would match "PageUp".
    if (name.size() == std::strlen(n.name) && strncasecmp(name.data(), n.name, name.size()) == 0) {
      *key = n.key;
      return true;
    }
  }
  if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    // A leading zero is refused, so F1 has one spelling: "F01" fails, "F12" gives n = 12 and VK_F1
    // + 11, "F13" is out of range.
    if (name[1] == '0' || n < 1 || n > kFunctionKeys) return false;
    *key = static_cast<uint8_t>(VK_F1 + (n - 1));
    return true;
  }
  // Letters count just after "ctrl+": `\<ctrl+c>` is a key, `\<c>` is not. Either case gives the
  // same key and Shift stays off.
  if (letters && name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') *key = static_cast<uint8_t>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') *key = static_cast<uint8_t>(c);
    else return false;
    return true;
  }
  return false;
}

// A "key" text as the keys that type it; false with the reason.
bool read_keys(std::string_view text, std::vector<ScriptKey>* keys, std::string* why) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    ScriptKey k;
    if (c != '\\') {
      // A raw tab or a byte outside ASCII stops here; a tab is typed with `\t`.
      if (!printable(c) || !key_for(c, &k)) {
        *why = "a character a US keyboard does not type (use the escapes)";
        return false;
      }
      keys->push_back(k);
      continue;
    }
    if (++i == text.size()) {
      *why = "a backslash ends the text (\\\\ types one)";
      return false;
    }
    const char e = text[i];
    if (e == '\\') {
      // The result is not looked at, so this relies on the layout tables holding the backslash;
      // without it a key of 0 would be typed.
      key_for('\\', &k);
      keys->push_back(k);
      continue;
    }
    bool letter = false;
    for (const LetterEscape& l : kLetterEscapes) {
      if (l.letter == e) {
        k.key = l.key;
        letter = true;
      }
    }
    if (letter) {
      keys->push_back(k);
      continue;
    }
    if (e != '<') {
      *why = std::string("unknown escape \\") + (printable(e) ? std::string(1, e) : "?");
      return false;
    }
    const size_t close = text.find('>', i + 1);
    if (close == std::string_view::npos) {
      *why = "\\< without its >";
      return false;
    }
    std::string_view name = text.substr(i + 1, close - i - 1);
    const size_t prefix = std::strlen(kControlPrefix);
    // A bare "ctrl+" is not taken as a prefix; it goes whole to named_key, which knows no such
    // name.
    if (name.size() > prefix && strncasecmp(name.data(), kControlPrefix, prefix) == 0) {
      k.control = true;
      name.remove_prefix(prefix);
    }
    if (!named_key(name, k.control, &k.key)) {
      *why = "no key named \\<" + std::string(text.substr(i + 1, close - i - 1)) + ">";
      return false;
    }
    keys->push_back(k);
    // Left on the '>', which the loop's own step then passes.
    i = close;
  }
  // "key" with nothing after its one blank ends here, but a second blank is text and types a
  // space.
  if (keys->empty()) {
    *why = "nothing to type";
    return false;
  }
  return true;
}

// A whole number of at most `most`; false for anything else (signs, blanks, overflow).
bool script_read_number(std::string_view word, uint32_t most, uint32_t* out) {
  if (word.empty()) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    // The check after each digit keeps v at or below `most`, under 2^32, before the next
    // multiplication, so the 64-bit value cannot overflow however long the word is.
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > most) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    // Blanks at the end of the text leave start equal to i, and no empty word is added.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// X Y [button] of the mouse verbs; `move` takes no button.
bool read_mouse(ScriptLine* line, std::string* why) {
  const std::vector<std::string>& w = line->words;
  const size_t most = line->verb == ScriptLine::kMove ? 2 : 3;
  uint32_t x = 0, y = 0;
  // The count is tested first, so w[0] and w[1] exist when they are read. A minus sign is no
  // digit, so negative coordinates fail here; the upper bound by the real screen is checked when
  // the line runs.
  if (w.size() < 2 || w.size() > most || !script_read_number(w[0], kScriptMostCoordinate, &x) ||
      !script_read_number(w[1], kScriptMostCoordinate, &y)) {
    *why = line->verb == ScriptLine::kMove
               ? "move takes X Y (whole pixels of the screen)"
               : line->name + " takes X Y [left|middle|right|ctrl+left]";
    return false;
  }
  line->x = static_cast<int>(x);
  line->y = static_cast<int>(y);
  // The button when none is named: "click 10 20" is a left click.
  line->button = PLAT_BUTTON_LEFT;
  if (w.size() == 3) {
    bool known = false;
    for (const ButtonName& b : kButtons) {
      if (w[2] == b.name) {
        line->button = b.button;
        line->control = b.control;
        known = true;
      }
    }
    if (!known) {
      *why = "no button " + w[2] + " (left, middle, right or ctrl+left)";
      return false;
    }
  }
  return true;
}

// The arguments of the window system's own verbs.
bool read_arguments(ScriptLine* line, std::string* why) {
  switch (line->verb) {
    case ScriptLine::kKey:
      return read_keys(line->args, &line->keys, why);
    case ScriptLine::kMove:
    case ScriptLine::kPress:
    case ScriptLine::kRelease:
    case ScriptLine::kClick:
      return read_mouse(line, why);
    case ScriptLine::kDump:
      if (line->words.size() != 1) {
        *why = "dump takes one file name";
        return false;
      }
      // The bare word replaces the raw rest, so blanks around the file name do not become part of
      // the path that run_line opens.
      line->args = line->words[0];
      return true;
    case ScriptLine::kWait:
    case ScriptLine::kEnd:
      if (!line->words.empty()) {
        *why = line->name + " takes nothing more";
        return false;
      }
      return true;
    case ScriptLine::kOther:
      return true;
  }
  return true;
}

// One line that is not blank; false with the reason.
bool read_line(std::string_view text, ScriptLine* line, std::string* why) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      *why = "a control character";
      return false;
    }
  }
  size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  const size_t time_start = i;
  while (i < text.size() && !blank(text[i])) ++i;
  std::string_view time = text.substr(time_start, i - time_start);
  line->relative = !time.empty() && time[0] == '+';
  // "+250" becomes relative with time 250; a "+" alone leaves an empty word, which
  // script_read_number refuses.
  if (line->relative) time.remove_prefix(1);
  if (!script_read_number(time, kScriptLatestTime, &line->time)) {
    *why = "the time is not a number of milliseconds (TIME or +N, below 2147483648)";
    return false;
  }
  while (i < text.size() && blank(text[i])) ++i;
  const size_t verb_start = i;
  while (i < text.size() && !blank(text[i])) ++i;
  line->name = std::string(text.substr(verb_start, i - verb_start));
  if (line->name.empty()) {
    *why = "no verb";
    return false;
  }
  // The arguments start after the one blank that ends the verb.
  line->args = i < text.size() ? std::string(text.substr(i + 1)) : std::string();
  // For "0 key  a", with two blanks after the verb, args is " a" and types a space and an a, while
  // words holds just "a".
  line->words = split_words(line->args);
  // A name not in the table passes the reader, since its handler may be registered later; run_verb
  // ends the run if there is still none when the line's time comes.
  line->verb = ScriptLine::kOther;
  for (const CoreVerb& v : kCoreVerbs)
    if (line->name == v.name) line->verb = v.verb;
  return read_arguments(line, why);
}

}  // namespace

bool read_input_script(std::string_view text, std::vector<ScriptLine>* lines, std::string* error) {
  lines->clear();
  uint32_t latest = 0;  // the last absolute time
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    // Without a newline at the end this goes one past the size, which ends the loop; with one, it
    // equals the size and no extra line is counted.
    at = end + 1;
    // Blank lines count too, so that the numbers in messages match the file.
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    bool empty = true;
    for (char c : raw) empty = empty && blank(c);
    if (empty) continue;
    ScriptLine line;
    line.number = number;
    line.text = std::string(raw);
    std::string why;
    if (read_line(raw, &line, &why)) {
      // Lines run in file order, so absolute times may not go back, though equal ones may follow
      // each other. "+N" lines neither take part nor move `latest`: 100, +50, 100 is accepted,
      // 100, +50, 90 is not.
      if (!line.relative && line.time < latest)
        why = "the time lies before the " + std::to_string(latest) + " of an earlier line";
      else if (!line.relative)
        latest = line.time;
    }
    // The reason doubles as the failure flag, since read_line's result is not kept: each path
    // there that returns false must set it, or a half-read line would be added.
    if (!why.empty()) {
      *error = std::to_string(number) + ": " + why + ": " + shown(line.text);
      lines->clear();
      return false;
    }
    lines->push_back(std::move(line));
  }
  return true;
}

// Keeps the core names from being registered: read_line would pick the core verb first, and such a
// handler would not be called.
bool input_script_core_verb(const std::string& name) {
  for (const CoreVerb& v : kCoreVerbs)
    if (name == v.name) return true;
  return false;
}

}  // namespace platwin
