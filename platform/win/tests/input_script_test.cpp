// The input script's reader: what each line of the window system's verbs reads as, the
// keys a "key" text types, the first malformed line refusing the whole script, and the
// rules for verbs that programs add. Running scripts is tested on scriptdemo as a process
// (tests/support/scriptdemo).
#include <gtest/gtest.h>

#include "platform/win/input_script.h"
#include "platform/win/input_script_internal.h"
#include "platform/win/window_input.h"

namespace {

using platwin::ScriptKey;
using platwin::ScriptLine;

// Reads a script of exactly one line. EXPECT is used because ASSERT needs a function returning
// void; if nothing was read, a default ScriptLine comes back, so the caller's comparisons fail
// instead of indexing an empty vector.
ScriptLine read_one(const std::string& text) {
  std::vector<ScriptLine> lines;
  std::string error;
  EXPECT_TRUE(platwin::read_input_script(text, &lines, &error)) << error;
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? ScriptLine() : lines[0];
}

// One script line and what it reads as. The coordinates, button and control flag are compared for
// the mouse verbs only; in the other rows they are fillers.
struct LineCase {
  const char* text;
  bool relative;
  uint32_t time;
  ScriptLine::Verb verb;
  int x, y, button;
  bool control;
  const char* args;
};

TEST(InputScriptReader, ReadsTimesVerbsAndArguments) {
  // Just one blank after the verb is dropped and the rest of args is kept as written: "end"
  // followed by two blanks leaves " ". The rows also hold the upper limits, 32767 for a coordinate
  // and 2147483647 for a time.
  const LineCase cases[] = {
      {"0 move 0 0", false, 0, ScriptLine::kMove, 0, 0, PLAT_BUTTON_LEFT, false, "0 0"},
      {"100 click 17 11", false, 100, ScriptLine::kClick, 17, 11, PLAT_BUTTON_LEFT, false, "17 11"},
      {"+0 press 5 6 right", true, 0, ScriptLine::kPress, 5, 6, PLAT_BUTTON_RIGHT, false, "5 6 right"},
      {"+250\trelease 32767 1 middle", true, 250, ScriptLine::kRelease, 32767, 1, PLAT_BUTTON_MIDDLE,
       false, "32767 1 middle"},
      {"7 click 1 2 ctrl+left", false, 7, ScriptLine::kClick, 1, 2, PLAT_BUTTON_LEFT, true,
       "1 2 ctrl+left"},
      {"  600000   end  ", false, 600000, ScriptLine::kEnd, 0, 0, 0, false, " "},
      {"2147483647 wait", false, 2147483647u, ScriptLine::kWait, 0, 0, 0, false, ""},
      {"9 dump ../screen.ppm", false, 9, ScriptLine::kDump, 0, 0, 0, false, "../screen.ppm"},
      {"3 keyin  two  words ", false, 3, ScriptLine::kOther, 0, 0, 0, false, " two  words "},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ScriptLine l = read_one(c.text);
    EXPECT_EQ(l.number, 1);
    // The line is kept verbatim, outer blanks included, as the error messages quote it.
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.relative, c.relative);
    EXPECT_EQ(l.time, c.time);
    EXPECT_EQ(l.verb, c.verb);
    EXPECT_EQ(l.args, c.args);
    // Relies on the order of the enum: a mouse verb outside the span from kMove to kClick would go
    // without a check of its position and button.
    if (c.verb >= ScriptLine::kMove && c.verb <= ScriptLine::kClick) {
      EXPECT_EQ(l.x, c.x);
      EXPECT_EQ(l.y, c.y);
      EXPECT_EQ(l.button, c.button);
      EXPECT_EQ(l.control, c.control);
    }
  }
  const ScriptLine other = read_one("3 keyin  two  words ");
  // A verb the reader does not know is no error at this stage. It becomes kOther with its name,
  // and words splits at runs of blanks that args preserves.
  EXPECT_EQ(other.name, "keyin");
  EXPECT_EQ(other.words, (std::vector<std::string>{"two", "words"}));
}

struct KeyCase {
  const char* text;
  std::vector<ScriptKey> keys;
};

// Compares field by field; the sizes are checked first so that the index stays valid in both
// vectors.
bool same(const std::vector<ScriptKey>& a, const std::vector<ScriptKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].shift != b[i].shift || a[i].control != b[i].control)
      return false;
  return true;
}

TEST(InputScriptReader, KeyTextsTypeUsKeys) {
  // The virtual key of a letter or digit is the ASCII code of its capital or of the digit, so "a"
  // and "A" are the same key and differ in Shift.
  const uint8_t A = 'A', one = '1';
  // The C++ literals double each backslash: "\\\\|" is the script text \\|, an escaped backslash
  // and a bar, which is VK_OEM_5 without and then with Shift. Names in \<...> match in any letter
  // case, and a letter after ctrl+ sets no Shift.
  const KeyCase cases[] = {
      {"aA", {{A, false, false}, {A, true, false}}},
      {" 1!", {{uint8_t(VK_SPACE), false, false}, {one, false, false}, {one, true, false}}},
      {"\\\\|", {{uint8_t(VK_OEM_5), false, false}, {uint8_t(VK_OEM_5), true, false}}},
      {"~\"<", {{uint8_t(VK_OEM_3), true, false}, {uint8_t(VK_OEM_7), true, false},
                {uint8_t(VK_OEM_COMMA), true, false}}},
      {"\\r\\e\\b\\t", {{uint8_t(VK_RETURN), false, false}, {uint8_t(VK_ESCAPE), false, false},
                        {uint8_t(VK_BACK), false, false}, {uint8_t(VK_TAB), false, false}}},
      {"\\<End>\\<pageup>\\<F1>\\<f12>", {{uint8_t(VK_END), false, false},
                                          {uint8_t(VK_PRIOR), false, false},
                                          {uint8_t(VK_F1), false, false},
                                          {uint8_t(VK_F12), false, false}}},
      {"\\<ctrl+a>\\<Ctrl+Z>\\<ctrl+Home>", {{A, false, true}, {uint8_t('Z'), false, true},
                                             {uint8_t(VK_HOME), false, true}}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The blank after "key" is the separator, so a text that starts with a blank, as " 1!" does,
    // types the space bar first.
    const ScriptLine l = read_one(std::string("5 key ") + c.text);
    EXPECT_EQ(l.verb, ScriptLine::kKey);
    EXPECT_TRUE(same(l.keys, c.keys));
  }
}

TEST(InputScriptReader, TheFirstMalformedLineRefusesTheScript) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"10 wait\r\n\r\n  \t\n20 key \\<F13>\n", "4: no key named \\<F13>: 20 key \\<F13>"},
      {"10 wait\n5 wait\n", "2: the time lies before the 10 of an earlier line: 5 wait"},
      {"10 wait\n+5 wait\n7 click 1 2 3\n", "3: no button 3 (left, middle, right or ctrl+left): 7 click 1 2 3"},
      {"1 key a\x01" "b\n", "1: a control character: 1 key a?b"},
      {"1 key \xc3\xa9\n", "1: a character a US keyboard does not type (use the escapes): 1 key \xc3\xa9"},
      {"-1 wait\n", "1: the time is not a number of milliseconds (TIME or +N, below 2147483648): -1 wait"},
      {"1 click 32768 0\n", "1: click takes X Y [left|middle|right|ctrl+left]: 1 click 32768 0"},
      {"9 dump shots/a b.ppm\n", "1: dump takes one file name: 9 dump shots/a b.ppm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(platwin::read_input_script(c.text, &lines, &error));
    EXPECT_EQ(error, c.error);
    // Valid lines before the bad one are not handed out either, such as "10 wait" in the first
    // case.
    EXPECT_TRUE(lines.empty());
  }
  std::vector<ScriptLine> lines;
  std::string error;
  // An empty script is valid and has no lines; it is not treated as an error.
  EXPECT_TRUE(platwin::read_input_script("", &lines, &error));
  EXPECT_TRUE(lines.empty());
}

TEST(InputScriptVerbs, ProgramsAddVerbsUnderNamesOfTheirOwn) {
  // Needed only as a callable that is not empty; nothing in this test runs it.
  const PlatScriptVerb any = [](const PLAT_SCRIPT_ARGS&) { return true; };
  EXPECT_TRUE(plat_input_script_register("gadget", any));
  // A name is taken once, even when the same function is offered again.
  EXPECT_FALSE(plat_input_script_register("gadget", any));
  // Refused are names of the reader's own verbs, the empty name, names with a blank or tab, which
  // could not be read back as one word, and names outside ASCII.
  for (const char* name : {"key", "click", "end", "", "two words", "tab\tbed", "caf\xc3\xa9"})
    EXPECT_FALSE(plat_input_script_register(name, any)) << name;
  // The name is free and well formed here, so the refusal is due to the empty function.
  EXPECT_FALSE(plat_input_script_register("nothing", PlatScriptVerb()));
  // Without ORVANTA_INPUT_SCRIPT no script runs.
  EXPECT_FALSE(plat_input_script_start());
}

}  // namespace
