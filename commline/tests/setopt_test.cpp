// Rebuilding argument vectors from words and response files, reading response-file
// words, and reading option letters from the rebuilt vector.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "platform/tests/scratch.h"

namespace {

// Text passed to qz_printf_ui gathers here. rebuild clears it before it calls setopt, so a test
// sees just the messages of the latest rebuild.
std::string messages;

// A letter followed by ':' takes a value, the others are plain flags. That is why "-aVfront"
// splits into -a and -V with the value "front", while "-aB" is two flags.
constexpr const char* kOptions = "AaBd:E:e:Fi:jl:M:o:Pr:S:V:v:X:x:Y:y:Z";

// setopt over the words; the rebuilt vector without the program name, or {"<null>"}.
std::vector<std::string> rebuild(std::vector<std::string> words) {
  // These pointers lead into the strings of words, which is taken by value so that setopt gets
  // writable text that lives until the return.
  std::vector<char*> argv;
  std::string prog = "scanshade";
  argv.push_back(prog.data());
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null is part of the array but not of argc, as in the argv that main receives.
  argv.push_back(nullptr);
  int argc = int(argv.size() - 1);
  messages.clear();
  char** out = setopt(&argc, argv.data(), kOptions);
  if (!out) return {"<null>"};
  EXPECT_STREQ(out[0], "scanshade");
  EXPECT_EQ(out[argc], nullptr);
  std::vector<std::string> result;
  // Copied into strings of its own, because the rebuilt vector may point into words or prog, which
  // end with this function.
  for (int i = 1; i < argc; ++i) result.emplace_back(out[i]);
  return result;
}

// Sends text through a real file, since readarg reads from a FILE. The loop ends at the first
// result that is not a word: the end of the file adds nothing, a word that is too long adds a
// marker as the last entry.
std::vector<std::string> words_of(const std::string& text) {
  ScratchDir dir;
  write_bytes(dir / "words", text);
  FILE* f = std::fopen((dir / "words").c_str(), "r");
  std::vector<std::string> words;
  char word[READARG_SIZE];
  int r;
  while ((r = readarg(word, f)) == READARG_WORD) words.emplace_back(word);
  if (r == READARG_TOO_LONG) words.emplace_back("<too long>");
  std::fclose(f);
  return words;
}

}  // namespace

// Receives the message output of the command-line code under test, so the tests can compare the
// exact text. The first argument plays no part.
int qz_printf_ui(int, const char* text) {
  messages += text;
  return 0;
}

TEST(Readarg, QuotesSeparatorsAndEnd) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  // Quotes may open in the middle of a word and are removed, so a'b c'd is the single word "ab
  // cd". Control bytes and 0x7f separate words just as blanks do. The hex escapes end where
  // intended because y and z are not hex digits.
  const std::vector<Case> cases = {
      {"-a  -B\r\n in.dgn", {"-a", "-B", "in.dgn"}},
      {"-e \"inter lace\"", {"-e", "inter lace"}},
      {"'say \"hi\"' \"it's\"", {"say \"hi\"", "it's"}},
      {"a'b c'd", {"ab cd"}},
      {"\"two\nlines\"", {"two\nlines"}},
      {"last", {"last"}},
      {"  \t\r\n", {}},
      {"", {}},
      {"x\x01y\x7fz", {"x", "y", "z"}},
      {"'unclosed to the end", {"unclosed to the end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
}

TEST(Readarg, WordOfBufferLengthIsReported) {
  // 510 characters is the longest word accepted, and reading goes on after it.
  EXPECT_EQ(words_of(std::string(510, 'w') + " next"),
            (std::vector<std::string>{std::string(510, 'w'), "next"}));
  // One character more is refused. "next" is missing from the result because words_of stops at the
  // first error.
  EXPECT_EQ(words_of(std::string(511, 'w') + " next"),
            (std::vector<std::string>{"<too long>"}));
}

TEST(Setopt, OptionWordsGoAheadOfPositionalWords) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  // Clusters are split into single letters, and a value letter takes the rest of its word or the
  // next word, even "-3" or "--". A value letter at the very end gets "". Lone "-" and empty words
  // vanish. A '-' within a cluster becomes "-?", as "--" would end the options.
  const std::vector<Case> cases = {
      {{"in.dgn", "-aB", "-o", "tiff,compressed", "out.rgb"},
       {"-a", "-B", "-o", "tiff,compressed", "in.dgn", "out.rgb"}},
      {{"-otiff", "-Vfront", "in"}, {"-o", "tiff", "-V", "front", "in"}},
      {{"-aVfront", "x"}, {"-a", "-V", "front", "x"}},
      {{"-x", "-3", "-M", "0,5,mov"}, {"-x", "-3", "-M", "0,5,mov"}},
      {{"-", "", "in", "-j"}, {"-j", "in"}},
      {{"in", "-V"}, {"-V", "", "in"}},
      {{"-a", "--", "-B", "in"}, {"-a", "--", "-B", "in"}},
      {{"in", "--"}, {"--", "in"}},
      {{"-V", "--", "in"}, {"-V", "--", "in"}},
      {{"-:q"}, {"-:", "-q"}},
      {{"-a-b", "in"}, {"-a", "-?", "-b", "in"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rebuild(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Setopt, ResponseFilesExpandInPlaceAndNest) {
  ScratchDir dir;
  write_bytes(dir / "inner.rsp", "-e \"inter lace\" 'out file.rgb'");
  write_bytes(dir / "outer.rsp", "-a\n@" + (dir / "inner.rsp") + "\r\nin.dgn");
  // The nested file is expanded where its @word stands, so its "out file.rgb" comes before the
  // outer file's in.dgn. Only then do options move ahead of operands, which puts -j, the last word
  // given, before both names.
  EXPECT_EQ(rebuild({"-B", "@" + (dir / "outer.rsp"), "-j"}),
            (std::vector<std::string>{"-B", "-a", "-e", "inter lace", "-j", "out file.rgb",
                                      "in.dgn"}));
  // One file named twice side by side is no loop.
  EXPECT_EQ(rebuild({"@" + (dir / "inner.rsp"), "@" + (dir / "inner.rsp")}),
            (std::vector<std::string>{"-e", "inter lace", "-e", "inter lace", "out file.rgb",
                                      "out file.rgb"}));
}

TEST(Setopt, BadResponseFilesFailWithAMessage) {
  ScratchDir dir;
  write_bytes(dir / "self.rsp", "-a @" + (dir / "self.rsp"));
  // The loop runs a, b, a. The message names a.rsp, the file that is met for the second time.
  write_bytes(dir / "a.rsp", "@" + (dir / "b.rsp"));
  write_bytes(dir / "b.rsp", "-j @" + (dir / "a.rsp"));
  write_bytes(dir / "long.rsp", "-a " + std::string(600, 'x') + " in.dgn");
  struct Case {
    std::string word;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"@" + (dir / "self.rsp"), "Response file " + (dir / "self.rsp") + " includes itself\n"},
      {"@" + (dir / "a.rsp"), "Response file " + (dir / "a.rsp") + " includes itself\n"},
      {"@" + (dir / "long.rsp"),
       "Word too long in response file " + (dir / "long.rsp") + " (at most 510 characters)\n"},
      {"@" + (dir / "missing.rsp"), "Cannot open response file " + (dir / "missing.rsp") + "\n"},
      {"@", "Cannot open response file \n"},
      // A folder would otherwise read as a response file without words.
      {"@" + dir.path(), "Cannot open response file " + dir.path() + "\n"},
  };
  for (const Case& c : cases) {
    // The words around the bad file are valid, yet the result is null as a whole: one failing
    // response file leaves no partial vector.
    EXPECT_EQ(rebuild({"-B", c.word, "in"}), std::vector<std::string>{"<null>"}) << c.word;
    EXPECT_EQ(messages, c.message);
  }
}

TEST(Setopt, DeepChainsStopAtTheDepthLimit) {
  ScratchDir dir;
  // File i names file i + 1 and the last one holds "-a". Starting at 1 therefore opens exactly
  // SETOPT_MAX_DEPTH files and succeeds, while starting at 0 opens one more and fails.
  const int files = SETOPT_MAX_DEPTH + 1;
  for (int i = 0; i < files; ++i) {
    const std::string next = i + 1 < files ? "@" + (dir / std::to_string(i + 1)) : "-a";
    write_bytes(dir / std::to_string(i), next);
  }
  EXPECT_EQ(rebuild({"@" + (dir / "1")}), std::vector<std::string>{"-a"});
  EXPECT_EQ(rebuild({"@" + (dir / "0")}), std::vector<std::string>{"<null>"});
  EXPECT_NE(messages.find("nested too deeply"), std::string::npos);
}

TEST(Getopt, LettersValuesAndEnd) {
  struct Case {
    std::vector<std::string> argv;
    std::string letters;  // letter, or letter=value
    // Index of the first word not consumed, equal to the word count when nothing is left. "--" is
    // consumed, a lone "-" is not.
    int optind_after;
  };
  const std::vector<Case> cases = {
      {{"p", "-a", "-Vfront", "in"}, "a V=front", 3},
      {{"p", "-aB", "-o", "tiff", "in", "out"}, "a B o=tiff", 4},
      {{"p", "-q", "-:"}, "? ?", 3},
      {{"p", "in", "-a"}, "", 1},
      {{"p", "-M"}, "M=<null>", 2},
      {{"p", "--", "-a"}, "", 2},
      {{"p", "-", "x"}, "", 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.argv;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The reading position outlives a loop, so each new vector has to start from a reset.
    qz_getopt_reset();
    std::string got;
    int letter;
    while ((letter = qz_getopt(int(words.size()), argv.data(), kOptions)) != -1) {
      if (!got.empty()) got += ' ';
      got += char(letter);
      // Just the letters marked with ':' in kOptions have a value to show. A missing one, as in a
      // final "-M", arrives as a null qz_optarg.
      if (letter != '?' && std::string(kOptions).find(std::string(1, char(letter)) + ":") !=
                               std::string::npos) {
        got += "=" + std::string(qz_optarg ? qz_optarg : "<null>");
      }
    }
    EXPECT_EQ(got, c.letters) << testing::PrintToString(c.argv);
    EXPECT_EQ(qz_optind, c.optind_after) << testing::PrintToString(c.argv);
    // The first operand is the word the walk stopped at, and reading starts afresh.
    const char* operand = qz_first_operand(int(words.size()), argv.data(), kOptions);
    // When the options use up the whole vector there is no operand, and null is expected.
    const std::string want = c.optind_after < int(words.size()) ? words[c.optind_after] : "<null>";
    EXPECT_EQ(operand ? std::string(operand) : "<null>", want) << testing::PrintToString(c.argv);
    // The operand search must leave the position at the first word, so that an option loop can
    // follow it without a reset.
    EXPECT_EQ(qz_optind, 1);
  }
}
