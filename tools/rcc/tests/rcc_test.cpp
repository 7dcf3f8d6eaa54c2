// The resource compiler's reading of scripts: faults are reported with their line and
// nothing else, any text is read without harm, and what it lays out reads back.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tools/rcc/rcc.h"

namespace {

// Gives the message of a failed compile, or an empty string when the text compiles. The expected
// messages are non-empty, so a faulty script that gets through shows up as a mismatch.
std::string compile_error(const std::string& text) {
  rcc::Script script;
  std::string error;
  if (rcc::compile_text(text, "t.rc", RCC_TEST_DIR, &script, &error)) return "";
  return error;
}

TEST(RccScript, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"WIDGET 1\n", "t.rc:1: unknown statement \"WIDGET\""},
      {"DIALOG 1 \"x\" 10x10\n  PUSH 1 \"a\" 1,2,3,4\n", "t.rc:2: DIALOG without END"},
      {"DIALOG 1 \"x\" 10by10\nEND\n", "t.rc:1: expected the size as WIDTHxHEIGHT, found \"10by10\""},
      {"DIALOG 1 \"x\" 10x10\n  PUSH 1 \"a\" 1,2,3,4 sparkly\nEND\n",
       "t.rc:2: unknown option \"sparkly\" for PUSH"},
      {"DIALOG 1 \"x\" 10x10\n  EDIT 70000 \"\" 1,2,3,4\nEND\n",
       "t.rc:2: expected the control id (0 to 65535, or - for none), found \"70000\""},
      {"DIALOG 1 \"x\" 10x10\n  EDIT 7 \"\" 1,2,3\nEND\n", "t.rc:2: missing the height"},
      {"DIALOG 1 \"x\" 10x10\n  LTEXT 7 \"\" 1,2,3,40000\nEND\n",
       "t.rc:2: the height 40000 is outside 0 to 32767"},
      {"DIALOG 1 \"x\" 10x10\n  STYLE popup wobbly\nEND\n", "t.rc:2: unknown dialog style \"wobbly\""},
      {"DIALOG 1 \"x 10x10\nEND\n", "t.rc:1: string without its closing quote"},
      {"DIALOG 0 \"x\" 10x10\nEND\n", "t.rc:1: resource number 0 is outside 1 to 65535"},
      {"STRINGTABLE\n 5 \"a\"\n 5 \"b\"\nEND\n", "t.rc:3: string 5 is defined already or is too long"},
      {"STRINGTABLE\n 5 \"a\\q\"\nEND\n", "t.rc:2: unknown escape \\q in a string"},
      {"STRINGTABLE\n 5 \"\xff\"\nEND\n", "t.rc:2: a string that is not valid UTF-8"},
      {"MENU m\n POPUP \"a\"\n END\nEND\n", "t.rc:2: a pop-up needs at least one item"},
      {"MENU m\n ITEM \"a\" 1 bold\nEND\n", "t.rc:2: unknown menu flag \"bold\""},
      {"ACCELERATORS a\n \"x\" 5 shift\nEND\n",
       "t.rc:2: SHIFT and CONTROL need a virtual key (a number or VK_ name)"},
      {"ACCELERATORS a\n VK_F13 5\nEND\n", "t.rc:2: unknown key \"VK_F13\""},
      {"BITMAP b \"missing.bmp\"\n", "t.rc:1: cannot read missing.bmp (no such file)"},
      {"RCDATA r \"/dev/zero\"\n", "t.rc:1: cannot read /dev/zero (not a regular file)"},
      {"BITMAP b \"rcc_test.cpp\"\n", "t.rc:1: rcc_test.cpp: not a BMP file"},
      {"ICON i \"rcc_test.cpp\"\n", "t.rc:1: rcc_test.cpp: not an icon (.ico) file"},
      {"RCDATA r \"dialog_walk.py\"\nRCDATA R \"dialog_walk.py\"\n",
       "t.rc:2: resource R of this kind is defined already (line 1)"},
      {"VERSION\n FILEVERSION 1 2 3\nEND\n", "t.rc:2: missing a version part"},
      {"VERSION\n TRANSLATION 0x409\nEND\n", "t.rc:2: TRANSLATION takes pairs of language and code page"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile_error(c.text), c.error) << c.text;
}

// Scripts of random words, numbers, strings and bytes are refused or compiled, never
// more.
TEST(RccScript, AnyTextIsReadWithoutHarm) {
  // Whole statement words are mixed with broken pieces: a lone quote, a lone backslash, and 0xC3,
  // a UTF-8 lead byte without its second byte. The line break is listed twice to come up twice as
  // often.
  const char* words[] = {"DIALOG", "END", "STRINGTABLE", "MENU", "POPUP", "ITEM", "SEPARATOR",
                         "ACCELERATORS", "VERSION", "BLOCK", "VALUE", "TRANSLATION", "PUSH",
                         "EDIT", "CONTROL", "ICON", "STYLE", "FONT", "AT", "1", "65535",
                         "-1", "0x10", "10x20", "\"a\"", "\"", "\\", ",", "\n", "\n",
                         "default", "readonly", "\"button\"", "VK_F1", "\xc3", "//"};
  // The fixed seed makes the same 3000 scripts on each run, so a failure can be repeated.
  std::mt19937 random(43);
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      text += words[random() % (sizeof words / sizeof *words)];
      text += random() % 3 ? " " : "\n";
    }
    rcc::Script script;
    std::string error;
    if (!rcc::compile_text(text, "t.rc", RCC_TEST_DIR, &script, &error)) {
      // rfind from position 0 can match only at the start, so this checks the prefix. A script
      // that compiles is not looked at further.
      EXPECT_EQ(error.rfind("t.rc:", 0), 0u) << text;
    }
  }
}

TEST(RccScript, StringsAreKeptInBlocksOfSixteen) {
  rcc::Script script;
  std::string error;
  // A string's block is id / 16 + 1: 16 and 17 both fall in block 2 although they come from two
  // tables and out of order, and 59144 falls in block 3697.
  ASSERT_TRUE(rcc::compile_text("STRINGTABLE\n 17 \"ab\"\n 59144 \"Scan Shade\"\nEND\n"
                                "STRINGTABLE\n 16 \"\xc3\xa9\"\nEND\n",
                                "t.rc", RCC_TEST_DIR, &script, &error))
      << error;
  std::vector<uint8_t> text;
  ASSERT_TRUE(rcc::extract(script, "string", "59144", &text, &error)) << error;
  EXPECT_EQ(std::string(text.begin(), text.end()), "Scan Shade");
  ASSERT_TRUE(rcc::extract(script, "string", "16", &text, &error)) << error;
  EXPECT_EQ(std::string(text.begin(), text.end()), "\xc3\xa9");
  // Block 2 holds 16 (one unit) and 17 (two) and fourteen empty entries.
  const rcc::Resource* block = nullptr;
  // Type 6 is RT_STRING, and the resource number is the block number.
  for (const rcc::Resource& r : script.resources)
    if (r.type_id == 6 && r.name_id == 2) block = &r;
  ASSERT_NE(block, nullptr);
  // Each entry is a 16-bit little-endian length followed by that many UTF-16 units, with no
  // terminator. The two strings take 4 + 6 bytes and the fourteen empty entries 2 bytes each, 38
  // in all.
  const std::vector<uint8_t> expected = {1, 0, 0xE9, 0, 2, 0, 'a', 0, 'b', 0};
  // The size has to be asserted first, because std::equal below reads ten bytes of the block
  // without checking its end.
  ASSERT_EQ(block->data.size(), expected.size() + 14 * 2);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block->data.begin()));
  // Block 2 exists, but its entry for 18 has length 0, which counts as no string.
  EXPECT_FALSE(rcc::extract(script, "string", "18", &text, &error));
  EXPECT_EQ(error, "no string 18");
}

TEST(RccScript, NamesFindTheirResourceInAnyCase) {
  rcc::Script script;
  std::string error;
  ASSERT_TRUE(rcc::compile_text("RCDATA \"Symbols.1\" \"dialog_walk.sh\"\n", "t.rc",
                                RCC_TEST_DIR, &script, &error))
      << error;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(rcc::extract(script, "rcdata", "SYMBOLS.1", &bytes, &error)) << error;
  // A size above 100 shows that the contents of the file were stored, not just its name;
  // dialog_walk.sh must stay longer than that.
  EXPECT_GT(bytes.size(), 100u);
  // "picture" is not among the kinds that extract knows.
  EXPECT_FALSE(rcc::extract(script, "picture", "x", &bytes, &error));
}

}  // namespace
