// The file-name pattern matcher: the filter's cases, every compile error, the code the
// compiler lays out, matching against GNU grep's basic expressions and the conversion
// against Python's fnmatch, and the work a pathological pattern takes.
#include "forms/regexp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/tests/peer_tool.h"
#include "platform/tests/scratch.h"
#include "qzprintf/qzprintf.h"

namespace {

// The message hook is a plain function pointer with no room for a context argument, so the
// captured text lives at file scope. Text is appended, so a message that arrives in several calls
// still reads as one string.
std::string g_regexp_messages;
int regexp_capture(const char* text) {
  g_regexp_messages += text;
  return 0;
}

// Messages of qz_printf during the scope.
class CapturedMessages {
 public:
  // The buffer is cleared before the hook goes in, so text() holds only what was printed since
  // this object was made. All objects share the one buffer and the one hook: two alive at once
  // would mix their texts, and the first destroyed would unhook the other.
  CapturedMessages() {
    g_regexp_messages.clear();
    qz_printf_set_batchprint(regexp_capture);
  }
  ~CapturedMessages() { qz_printf_set_batchprint(nullptr); }
  const std::string& text() const { return g_regexp_messages; }
};

// patterns only points at the text, so a string built at run time, such as the forty-name list,
// must outlive the table.
struct FilterCase {
  const char* patterns;
  std::vector<std::string> names;
  std::vector<std::string> kept;
};

TEST(RegexpFilter, KeepsTheNamesAPatternMatchesWhole) {
  // The patterns n1 to n40 hold no wildcard and each matches just its own name. The names kept
  // therefore show which patterns were in use, and a limit of 32 leaves exactly n1 to n32.
  std::vector<std::string> forty_names, first_32;
  std::string forty;
  for (int i = 1; i <= 40; ++i) {
    const std::string n = "n" + std::to_string(i);
    forty += (i > 1 ? "," : "") + n;
    forty_names.push_back(n);
    if (i <= 32) first_32.push_back(n);
  }
  // Patterns past the 32nd are not even compiled.
  std::string forty_with_bad = forty;
  // A lone "[" is compile error 49, as the next test shows. Put in the place of the 33rd pattern
  // it would make the call return -1 if it were compiled, so 32 kept names and no message prove
  // that it is passed over.
  forty_with_bad.replace(forty_with_bad.find(",n33,"), 5, ",[,");
  const FilterCase cases[] = {
      {"*.rgb,*.tif", {"a.rgb", "b.tif", "c.rgbx", "rgb"}, {"a.rgb", "b.tif"}},
      {"a?c", {"abc", "ac", "abcd"}, {"abc"}},
      {"img[0-9].rgb", {"img5.rgb", "imga.rgb"}, {"img5.rgb"}},
      {"*.RGB", {"a.rgb", "b.rgb"}, {}},
      {"", {"a", "b"}, {}},
      {"x[.]y,[*]", {"x.y", "x\\y", "*", "."}, {"x.y", "*"}},
      {"\\*.rgb", {"*.rgb", "a.rgb"}, {"*.rgb"}},
      {forty.c_str(), forty_names, first_32},
      {forty_with_bad.c_str(), forty_names, first_32},
  };
  for (const FilterCase& c : cases) {
    // The filter removes names from the vector it is given, so each case works on a copy and the
    // table stays intact for the failure output.
    std::vector<std::string> names = c.names;
    CapturedMessages messages;
    EXPECT_EQ(regexp_filter_names(c.patterns, &names), int(c.kept.size())) << c.patterns;
    EXPECT_EQ(names, c.kept) << c.patterns;
    EXPECT_EQ(messages.text(), "") << c.patterns;
  }
}

TEST(RegexpFilter, AnErrorIsReportedAndTouchesNoName) {
  const std::vector<std::string> before = {"a.rgb", "b.tif"};
  // 127 stars need 2 + 127 * 2 + 1 bytes; the buffer holds 128.
  const std::string stars(127, '*');
  // In "*.rgb,[a-" the first pattern is good and would keep a.rgb, yet the bad second one refuses
  // the whole list. A backslash goes through the conversion unchanged, so "a\{1" reaches the
  // compiler as an unfinished repeat count and gives its error 45.
  const struct {
    std::string patterns;
    int error;
  } cases[] = {{"[", 49}, {"*.rgb,[a-", 49}, {stars, 50}, {"a\\{1", 45}};
  for (const auto& c : cases) {
    std::vector<std::string> names = before;
    CapturedMessages messages;
    EXPECT_EQ(regexp_filter_names(c.patterns, &names), -1) << c.patterns;
    EXPECT_EQ(names, before);
    // The whole text is compared, so a second message or a partial one fails too.
    EXPECT_EQ(messages.text(), "regexp error code = " + std::to_string(c.error) + "\n");
  }
}

TEST(RegexpFilter, ThePatternsShareOneCodeArea) {
  // "[\xe9]" needs a 33-byte set; with 14 characters, ".*", "$" and the end a pattern
  // takes 64 bytes, and 32 of them fill the 2048 exactly.
  std::string list;
  // Each round adds a complete pattern with its comma, and the calls below append the 32nd, which
  // alone decides whether the list fits.
  for (int i = 0; i < 31; ++i) list += "[\xe9]abcdefghijklmn*,";
  Regexp_filter filter;
  EXPECT_EQ(filter.compile(list + "[\xe9]abcdefghijklmn*"), 0);
  EXPECT_EQ(filter.pattern_count(), 32);
  // The literal is split because a hex escape takes every hex digit that follows it: unsplit, the
  // "abcdef" would become part of the character's number. In the list above the "]" ends the
  // escape.
  EXPECT_TRUE(filter.matches("\xe9" "abcdefghijklmnxyz"));
  // The last pattern has "o" (two bytes) where the list above had "*" (one byte for ".*"), so it
  // takes 65 bytes and the sum is 2049, one over the area.
  EXPECT_EQ(filter.compile(list + "[\xe9]abcdefghijklmno"), REGEXP_ERR_TOO_LONG);
  // The 31 patterns that did compile are dropped as well: after an error the filter holds nothing
  // rather than part of a list.
  EXPECT_EQ(filter.pattern_count(), 0);
}

TEST(GlobToRegexp, ConvertsOnePatternUpToItsComma) {
  const std::string list = "*.rgb,a?c,[.*?]\\*,,x";
  const char* expected[] = {"^.*\\.rgb$", "^a.c$", "^[.*?]\\*$", "^$", "^x$"};
  // Each call starts at position and leaves it past the comma that ended its pattern, so the loop
  // walks the list with no splitting of its own. Two commas in a row give an empty pattern, "^$",
  // which matches only an empty name.
  size_t position = 0;
  for (const char* want : expected) {
    char buffer[REGEXP_PATTERN_BUFFER];
    ASSERT_EQ(glob_to_regexp(list, &position, buffer), 0);
    EXPECT_STREQ(buffer, want);
  }
  EXPECT_EQ(position, list.size());
  // The longest pattern that fits: 125 characters and "^", "$", zero.
  char buffer[REGEXP_PATTERN_BUFFER];
  // The calls before left position at 20, the length of the list. Without the reset the conversion
  // would start inside the new string and see a shorter pattern than the one meant.
  position = 0;
  EXPECT_EQ(glob_to_regexp(std::string(125, 'a'), &position, buffer), 0);
  position = 0;
  EXPECT_EQ(glob_to_regexp(std::string(126, 'a'), &position, buffer), REGEXP_ERR_TOO_LONG);
}

// Compiles into a fresh area; the error number (0 on success) and the code.
int compile(const std::string& expression, std::vector<unsigned char>* code = nullptr,
            size_t area = REGEXP_CODE_AREA, Regexp_flags* flags = nullptr) {
  std::vector<unsigned char> buffer(area + 1, 0);
  Regexp_flags f;
  // The start value is neither 0 nor an error number, so the check for 0 below also proves that a
  // successful compile writes the variable.
  int error = -1;
  // The result points one past the last code byte, the end code included, which makes it the upper
  // bound for the copy below. A null result means that error holds the reason.
  unsigned char* end =
      regexp_compile(expression.c_str(), buffer.data(), buffer.data() + area, 0, &f, &error);
  if (end) {
    EXPECT_EQ(error, 0);
    if (code) code->assign(buffer.data(), end);
  } else {
    EXPECT_NE(error, 0);
  }
  if (flags) *flags = f;
  return end ? 0 : error;
}

TEST(RegexpCompile, GivesEachErrorNumber) {
  // Some cases differ only in where the parser stands. In "\(a\1\)" group 1 is still open when it
  // is referred to, so it counts as unknown like "\2" with one group. In "[]" the bracket directly
  // after "[" is a member, so the set is never closed, and "[^]" goes the same way. A newline is
  // refused plain, after a backslash and inside a set.
  const struct {
    const char* expression;
    int error;
  } cases[] = {
      {"a\\{256\\}", 11},
      {"a\\{1,300\\}", 11},
      {"a\\{x\\}", 16},
      {"a\\{1,x\\}", 16},
      {"a\\{\\}", 16},
      {"\\(a\\)\\2", 25},
      {"\\(a\\1\\)", 25},
      {"a\nb", 36},
      {"a\\\nb", 36},
      {"[a\n]", 36},
      {"", 41},
      {"\\(a", 42},
      {"a\\)", 42},
      {"\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)", 43},
      {"a\\{1,2,3\\}", 44},
      {"a\\{1,2", 45},
      {"a\\{1x\\}", 45},
      {"a\\{1", 45},
      {"a\\{3,2\\}", 46},
      {"[abc", 49},
      {"[]", 49},
      {"[^]", 49},
      {"x[a-", 49},
  };
  for (const auto& c : cases) EXPECT_EQ(compile(c.expression), c.error) << c.expression;
  // Code that does not fit: "abc" needs 7 bytes; a set needs 17 (33 for a wide one) free.
  EXPECT_EQ(compile("abc", nullptr, 6), 50);
  // Three characters at two bytes each and the end code make 7.
  EXPECT_EQ(compile("abc", nullptr, 7), 0);
  EXPECT_EQ(compile("[a]", nullptr, 17), 50);
  // One code byte, 16 bytes of bits and the end code make 18; the wide set below has 32 bytes of
  // bits and needs 34.
  EXPECT_EQ(compile("[a]", nullptr, 18), 0);
  EXPECT_EQ(compile("[\xe9]", nullptr, 33), 50);
  EXPECT_EQ(compile("[\xe9]", nullptr, 34), 0);
  // The repeat takes a code byte, the character, the lower and the upper count, and the end code
  // makes it 5, one more than the area has.
  EXPECT_EQ(compile("a\\{2\\}", nullptr, 4), 50);
}

TEST(RegexpCompile, AnEmptyExpressionKeepsTheOneBefore) {
  unsigned char area[64] = {};
  Regexp_flags flags;
  int error = 0;
  unsigned char* end = regexp_compile("^ab", area, area + sizeof area, 0, &flags, &error);
  ASSERT_NE(end, nullptr);
  // An empty expression is error 41 when nothing was compiled before, as in the table above. Here
  // the flags come from an earlier compile into the same area, and the call must return that
  // code's end and leave anchored as it was.
  Regexp_flags again = flags;
  EXPECT_EQ(regexp_compile("", area, area + sizeof area, 0, &again, &error), end);
  EXPECT_TRUE(again.anchored);
  // The end character ends the expression as its zero does.
  EXPECT_NE(regexp_compile("xy/z", area, area + sizeof area, '/', &flags, &error), nullptr);
  // "xy" gives a code and a character twice, bytes 0 to 3, so the end code at byte 4 shows that
  // neither "/" nor "z" was compiled.
  EXPECT_EQ(area[0], REGEXP_OP_CHAR);
  EXPECT_EQ(area[4], REGEXP_OP_END);
}

// Builds a set as the compiler stores it: the code byte, then one bit per character, lowest bit
// first. 'a' is 97, so it is bit 1 of byte 12 of the bits, code[13] |= 2. Members must be below 8
// * bytes, 128 for a narrow set and 256 for a wide one, or the write leaves the vector.
std::vector<unsigned char> set_code(unsigned char op, std::initializer_list<unsigned> members,
                                    size_t bytes) {
  std::vector<unsigned char> code{op};
  code.resize(1 + bytes, 0);
  for (unsigned m : members) code[1 + m / 8] |= (unsigned char)(1u << (m % 8));
  return code;
}

std::vector<unsigned char> cat(std::vector<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(RegexpCompile, LaysOutTheElements) {
  std::vector<unsigned> not_e9;  // every character but 0 and 0xE9
  for (unsigned c = 1; c < 256; ++c)
    if (c != 0xE9) not_e9.push_back(c);
  // A negated wide set has no code of its own: it is a plain wide set with the accepted characters
  // turned on. A negated narrow set instead has code 40 and lists the refused characters. Either
  // way zero is refused, so a set cannot match the terminator and run past the subject.
  std::vector<unsigned char> inverted{REGEXP_OP_WIDE_SET};
  inverted.resize(33, 0);
  for (unsigned m : not_e9) inverted[1 + m / 8] |= (unsigned char)(1u << (m % 8));
  // "^" leaves no byte, only the anchored flag. In "a\{2,\}" the open upper end is stored as 255,
  // which is why a count of 256 is an error. Groups count from 0 in the code, so "\1" carries a 0.
  // A star with nothing to repeat is a plain character: at the start, after "\(", after "\)" or
  // after another star.
  const struct {
    const char* expression;
    bool anchored;
    std::vector<unsigned char> code;
  } cases[] = {
      {"^a*.$", true, {5, 'a', 8, 20, 22}},
      {"*a", false, {4, '*', 4, 'a', 22}},
      {"^*", true, {4, '*', 22}},
      {"a$b", false, {4, 'a', 4, '$', 4, 'b', 22}},
      {"a\\{2,\\}.\\{0,3\\}", false, {7, 'a', 2, 255, 11, 0, 3, 22}},
      {"\\(a\\)\\1*\\1\\{2\\}", false, {2, 0, 4, 'a', 24, 0, 37, 0, 39, 0, 2, 2, 22}},
      {"\\(*\\)*", false, {2, 0, 4, '*', 24, 0, 4, '*', 22}},
      {"a**", false, {5, 'a', 4, '*', 22}},
      {"\\{1\\}", false, {4, '{', 4, '1', 4, '}', 22}},
      {"\\n\\.\\q", false, {4, '\n', 4, '.', 4, 'q', 22}},
      {"a\\", false, {4, 'a', 4, '\\', 22}},
      {"[a-c]", false, cat({set_code(12, {'a', 'b', 'c'}, 16), {22}})},
      {"[]-]*", false, cat({set_code(13, {']', '-'}, 16), {22}})},
      {"[^a]", false, cat({set_code(40, {0, 'a'}, 16), {22}})},
      {"[^]a]", false, cat({set_code(40, {0, ']', 'a'}, 16), {22}})},
      {"[\xe9]", false, cat({set_code(16, {0xE9}, 32), {22}})},
      {"[^\xe9]", false, cat({inverted, {22}})},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> code;
    Regexp_flags flags;
    ASSERT_EQ(compile(c.expression, &code, REGEXP_CODE_AREA, &flags), 0) << c.expression;
    EXPECT_EQ(code, c.code) << c.expression;
    EXPECT_EQ(flags.anchored, c.anchored) << c.expression;
  }
}

// Whether the expression matches the subject, as grep decides a line: somewhere in it,
// or (whole) the line as it is.
bool ours_matches(const std::string& expression, const std::string& subject, bool whole) {
  std::vector<unsigned char> code(REGEXP_CODE_AREA + 1);
  // Both anchors together force the match to span the subject, which is what grep's -x asks for.
  const std::string e = whole ? "^" + expression + "$" : expression;
  Regexp_state state;
  int error = 0;
  if (!regexp_compile(e.c_str(), code.data(), code.data() + REGEXP_CODE_AREA, 0, &state.flags,
                      &error)) {
    // The failure is recorded and the loop over the subjects goes on, so one refused expression
    // does not hide the results of the others.
    ADD_FAILURE() << e << " error " << error;
    return false;
  }
  return regexp_step(state, subject.c_str(), code.data()) == 1;
}

TEST(RegexpStep, MatchesAsGrepsBasicExpressions) {
  if (!peertool::have("/usr/bin/grep")) GTEST_SKIP() << "grep is missing";
  const std::vector<std::string> expressions = {
      "abc", "a.c", "a*", "a*b", ".*", ".*a.*a.*b", "[abc]*d", "[^abc]x", "[a-cx-z]\\{2\\}",
      "[]a]", "[^]a]b", "[a-]*", "x\\{0\\}y", "a\\{2,3\\}", "a\\{2,\\}b", "a\\{0,1\\}b\\{1,2\\}",
      "\\(ab\\)c\\1", "\\(a*\\)b\\1", "\\(\\(a\\)b\\)\\2\\1", "\\(a*\\)\\1*b", "\\(a\\)\\1\\{2\\}",
      "a\\.b", "\\*a", "a\\[b", "*a", "\\(*a\\)", "a$b", "b^a", "^ab", "ab$", "^$", "^a*$",
      "[.]x", "[*]", "\xe9.[^a]", "[\xe0-\xef]*t", "[^\xe9]*", ".\\{3\\}", "[a-c]*[^a-c]*",
      "a\\{2,\\}a\\{1,\\}b", ".*a\\{1,\\}.*b", "[ab]*a\\{3,\\}", "a*a*a*b*a*", ".*b.*a.*",
      ".*\\(a\\).*\\1b", "\\(a*\\).*\\1", "\\(.*\\)b.*\\1", "\\(a\\(b*\\)\\)\\2*a*\\1",
  };
  const std::vector<std::string> subjects = {
      "", "a", "aa", "aaa", "ab", "abc", "abcabc", "aab", "aaab", "a.b", "axb", "*a", "a[b",
      "xy", "y", "]", "]b", "-", "aba", "abab", "abcab", "aabaa", "ababa", "b^a", "a$b", "ddd",
      "xz", "cz", ".x", "*", "abbaab", "aabab", "aaaab", "bb", "xaaab", "\xe9t\xe9", "\xe9\xe9t",
      "a-b-c", "cab", "zzz", "abcd", "aaaa", "abaab", "xbxxx",
  };
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string lines;
  // Subject i becomes line i + 1 of the file, and that number is the only link between grep's
  // output and the table. A subject must therefore hold no newline; the empty one is simply an
  // empty line.
  for (const std::string& s : subjects) lines += s + "\n";
  write_bytes(dir / "subjects", lines);
  for (const bool whole : {true, false}) {
    for (const std::string& e : expressions) {
      // Anchors of its own would be doubled by the whole-line form.
      if (whole && (e.front() == '^' || e.back() == '$')) continue;
      std::vector<std::string> argv = {"/usr/bin/grep", "-n", "-G", "-e", e, dir / "subjects"};
      // The option goes in right after the program name, so "-e" still stands directly before its
      // expression.
      if (whole) argv.insert(argv.begin() + 1, "-x");
      std::string out;
      const int status = peertool::run(argv, dir / "out", &out);
      // grep exits with 0 when a line matched and 1 when none did; 2 and above mean trouble, such
      // as an expression it refuses, and the comparison would then say nothing.
      ASSERT_TRUE(status == 0 || status == 1) << e;
      std::vector<bool> theirs(subjects.size(), false);
      for (size_t at = 0; at < out.size();) {
        // Output lines look like "3:aa". The number ends at the colon, so this one marks
        // theirs[2], and the search for the newline then skips the rest of the line.
        const size_t line = std::stoul(out.substr(at));
        theirs.at(line - 1) = true;
        at = out.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
      }
      for (size_t i = 0; i < subjects.size(); ++i) {
        EXPECT_EQ(ours_matches(e, subjects[i], whole), theirs[i])
            << (whole ? "-x " : "") << e << " on \"" << subjects[i] << "\"";
      }
    }
  }
}

TEST(RegexpStep, KeepsTheMatchAndItsGroups) {
  std::vector<unsigned char> code;
  ASSERT_EQ(compile("\\(a*\\)b\\(c\\)", &code), 0);
  Regexp_state state;
  const char text[] = "xaabcd";
  // The search fails at "x", where the group can only be empty and no "b" follows, and succeeds
  // one further on: "aa" at 1 to 3, "b" at 3, "c" at 4 to 5. The stored pointers point into text
  // itself, and each end is one past the last character.
  ASSERT_EQ(regexp_step(state, text, code.data()), 1);
  EXPECT_EQ(state.match_start, text + 1);
  EXPECT_EQ(state.match_end, text + 5);
  EXPECT_EQ(state.group_start[0], text + 1);
  EXPECT_EQ(state.group_end[0], text + 3);
  EXPECT_EQ(state.group_start[1], text + 4);
  EXPECT_EQ(state.group_end[1], text + 5);
  // Unlike regexp_step this tries one place only. "abcd" matches where it starts, while the whole
  // text fails at its "x" although a match lies further on.
  EXPECT_EQ(regexp_advance(state, text + 2, code.data()), 1);
  EXPECT_EQ(regexp_advance(state, text, code.data()), 0);
}

TEST(RegexpFilter, ConvertsPatternsAsFnmatchDoes) {
  if (!peertool::have("/usr/bin/python3")) GTEST_SKIP() << "python3 is missing";
  // The patterns stay where the two syntaxes agree: fnmatch has no backslash escape, and a comma
  // would split the pattern in the filter.
  const std::vector<std::string> patterns = {
      "*.rgb", "a?c", "img[0-9].rgb", "*", "?", "*.*", "a*b*c", "[ab]*", "x[.]y", "[*?]",
      "file.", ".hidden", "a.b.c", "??.?", "*[0-9]", "[a-c][x-z]", "*a*a*b", "[]a]*", "[a-]?",
  };
  const std::vector<std::string> names = {
      "a.rgb", "b.tif", "abc", "ac", "img5.rgb", "imga.rgb", "x.y", "xay", "*", "?", "file.",
      "file", ".hidden", "xhidden", "a.b.c", "ab.c", "12.3", "axbxc", "abc9", "ay", "dz", "rgb",
      "c.rgbx", "aab", "]x", "-q", "a", "",
  };
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // One pair per line with a tab between, so neither side may contain a tab or a newline. The
  // order, names within patterns, is repeated by the loops that read the answers.
  std::string pairs;
  for (const std::string& p : patterns)
    for (const std::string& n : names) pairs += p + "\t" + n + "\n";
  write_bytes(dir / "pairs", pairs);
  write_bytes(dir / "check.py",
              "import fnmatch, sys\n"
              "for line in open(sys.argv[1], encoding='latin-1').read().split('\\n')[:-1]:\n"
              "    p, n = line.split('\\t')\n"
              "    print(1 if fnmatch.fnmatchcase(n, p) else 0)\n");
  std::string out;
  ASSERT_EQ(peertool::run({"/usr/bin/python3", dir / "check.py", dir / "pairs"}, dir / "out", &out), 0);
  // Every answer is a digit and a newline, so pair k is found at 2 * k. With 28 names, the second
  // pattern's first answer is pair 28, at 56. The length check in the loop stops a short output
  // from being read past its end.
  size_t at = 0;
  for (const std::string& p : patterns) {
    Regexp_filter filter;
    ASSERT_EQ(filter.compile(p), 0) << p;
    for (const std::string& n : names) {
      ASSERT_LT(at + 1, out.size());
      EXPECT_EQ(filter.matches(n.c_str()), out[at] == '1') << p << " on \"" << n << "\"";
      at += 2;
    }
  }
}

TEST(RegexpStep, ManyStarsTakeLittleWork) {
  char expression[REGEXP_PATTERN_BUFFER];
  size_t position = 0;
  ASSERT_EQ(glob_to_regexp("*a*a*a*a*a*a*a*a*b", &position, expression), 0);
  std::vector<unsigned char> code;
  Regexp_flags flags;
  ASSERT_EQ(compile(expression, &code, REGEXP_CODE_AREA, &flags), 0);
  // With no "b" in the subject the match must fail, and a failure is the costly case: every way of
  // sharing out the a's has to be ruled out.
  const std::string as(255, 'a');
  const std::string ends_in_b = std::string(254, 'a') + "b";
  Regexp_state state;
  state.flags = flags;
  EXPECT_EQ(regexp_step(state, as.c_str(), code.data()), 0);
  // Each of the 9 repetitions is tried a few steps' worth at each of the 256 positions,
  // where trying every split of the a's between the stars takes billions of steps.
  EXPECT_LT(state.steps, 20u * 9 * 256);
  // The count goes back to zero so that the limit below applies to the second search alone.
  state.steps = 0;
  EXPECT_EQ(regexp_step(state, ends_in_b.c_str(), code.data()), 1);
  EXPECT_LT(state.steps, 20u * 9 * 256);
  // With back references the groups they need are part of what is remembered.
  for (const char* e : {"^\\(a\\).*a.*a.*a.*a.*a.*a.*a.*a\\1b$", "^.*a.*a.*a.*a.*a.*a.*\\(a*\\)a\\1b$"}) {
    ASSERT_EQ(compile(e, &code, REGEXP_CODE_AREA, &flags), 0) << e;
    ASSERT_TRUE(flags.back_references);
    // A fresh state per expression keeps remembered positions, groups and steps of one from
    // touching the other.
    Regexp_state with_groups;
    with_groups.flags = flags;
    EXPECT_EQ(regexp_step(with_groups, as.c_str(), code.data()), 0) << e;
    EXPECT_LT(with_groups.steps, 1000000u) << e;
  }
}

}  // namespace

// It stands outside the unnamed namespace to have external linkage, so that other code in the test
// program can link to it. It drops the text it is given.
int qz_printf_ui(int, const char*) { return 0; }
