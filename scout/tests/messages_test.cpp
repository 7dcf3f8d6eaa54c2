// The messages file: pairs read from the text as the file's rules say, keys that share a
// hash, the first definition winning, the 79-character cut, the end-of-file byte, and the
// key itself as the text of a key the file lacks.

#include "scout/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Lookup {
  const char* key;
  const char* text;  // null: the table has none
};

struct Case {
  const char* name;
  std::string file;
  std::vector<Lookup> lookups;
};

TEST(MessagesFile, PairsAndLookups) {
  const std::string long_key(90, 'k');
  const std::string cut_key(79, 'k');
  const Case cases[] = {
      {"plain pair", "\"set outline\" > \"hidden lines\"\n", {{"set outline", "hidden lines"}, {"set wire", nullptr}}},
      {"text before, between and after is skipped",
       "comment \"a\" junk > junk \"one\" trailing \"b\">\"two\"",
       {{"a", "one"}, {"b", "two"}}},
      {"a key defined twice keeps its first text", "\"k\" > \"first\" \"k\" > \"second\"", {{"k", "first"}}},
      {"a pair without its text ends the reading", "\"a\" > \"1\" \"b\" > ", {{"a", "1"}, {"b", nullptr}}},
      {"a pair without its arrow ends the reading", "\"a\" > \"1\" \"b\" \"2\"", {{"a", "1"}, {"b", nullptr}}},
      {"byte 0xFF ends the file", "\"a\" > \"1\" \xff \"b\" > \"2\"", {{"a", "1"}, {"b", nullptr}}},
      {"a key of 90 characters is kept as its first 79",
       "\"" + long_key + "\" > \"long\"",
       {{long_key.c_str(), nullptr}, {cut_key.c_str(), "long"}}},
      {"empty file", "", {{"searching...", nullptr}}},
  };
  for (const Case& c : cases) {
    MessageTable t;
    t.load(c.file);
    for (const Lookup& l : c.lookups) {
      const char* got = t.find(l.key);
      if (l.text) {
        ASSERT_NE(got, nullptr) << c.name << ": " << l.key;
        EXPECT_STREQ(got, l.text) << c.name;
      } else {
        EXPECT_EQ(got, nullptr) << c.name << ": " << l.key;
      }
    }
  }
}

TEST(MessagesFile, Hash) {
  // h = 0; 'a' (97) XOR; 'b' (98) << 8 added; 'c' (99) << 16 added; 'd' XOR again.
  EXPECT_EQ(message_hash(""), 0u);
  EXPECT_EQ(message_hash("a"), 97u);
  EXPECT_EQ(message_hash("ab"), 97u + (98u << 8));
  EXPECT_EQ(message_hash("abc"), 97u + (98u << 8) + (99u << 16));
  EXPECT_EQ(message_hash("abcd"), (97u + (98u << 8) + (99u << 16)) ^ 100u);
  // Bytes above 127 count as negative values.
  EXPECT_EQ(message_hash("\xff"), 0xFFFFFFFFu);
  EXPECT_EQ(message_hash("a\xff"), 97u + (0xFFFFFFFFu << 8));
}

TEST(MessagesFile, KeysOfOneHashAreChained) {
  // The fourth byte is XORed in, so "bbc" followed by x has the hash of "abc" followed by
  // 1 when x = hash("abc\x01") ^ hash("bbc") (the two prefixes differ in the low byte only).
  const std::string k1 = "abc" + std::string(1, char(1));
  const uint32_t h1 = message_hash(k1);
  const uint32_t h3 = message_hash("bbc");
  const uint32_t x = h1 ^ h3;
  ASSERT_LT(x, 128u);
  const std::string k2 = "bbc" + std::string(1, char(x));
  ASSERT_EQ(message_hash(k2), h1);
  MessageTable t;
  t.load("\"z\" > \"0\" \"" + k1 + "\" > \"one\" \"zz\" > \"1\" \"" + k2 + "\" > \"two\"");
  ASSERT_NE(t.find(k1.c_str()), nullptr);
  ASSERT_NE(t.find(k2.c_str()), nullptr);
  EXPECT_STREQ(t.find(k1.c_str()), "one");
  EXPECT_STREQ(t.find(k2.c_str()), "two");
  EXPECT_STREQ(t.find("zz"), "1");
  EXPECT_STREQ(t.find("z"), "0");
}

TEST(MessagesFile, MissingFileShowsKeys) {
  // The viewer's table was never loaded from a file here: every key shows as itself.
  EXPECT_STREQ(lookup_message("no light sources"), "no light sources");
}

}  // namespace

namespace {

TEST(MessagesFile, FormatsFromTheFileMustTakeTheSameValues) {
  struct Case {
    const char* format;
    const char* conversions;
  } cases[] = {
      {"frame=%d  fog=%s", "d s "},
      {"viewcone= %-.3fdeg (%-2gmm) (%-.3grad)", "f g g "},
      {"gamma=%-.3lf 100%%", "lf "},
      {"width %*d", "* d "},
      {"cut %", "? "},
      {"none", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(format_conversions(c.format), c.conversions) << c.format;
}

}  // namespace

#include <cstdio>
#include <filesystem>

#include "platform/paths.h"
#include "scout/viewer_state.h"

namespace {

TEST(MessagesFile, TheViewersFileUnderTheRoot) {
  namespace fs = std::filesystem;
  const fs::path root = plat_temp_name("scout_messages_", "");
  fs::create_directories(root / "scout");
  std::FILE* f = std::fopen((root / "scout" / "messages.dat").c_str(), "w");
  std::fputs("\"frame=%d  fog=%s\" > \"Bild=%d Nebel=%s\"\n"
             "\"viewcone= %-.3fdeg (%-2gmm) (%-.3grad)\" > \"%s%s%s\"\n"
             "\"set outline\" > \"Umrisse\"\n",
             f);
  std::fclose(f);
  viewer().root_dir = root.string();
  load_message_file();
  EXPECT_STREQ(lookup_message("set outline"), "Umrisse");
  EXPECT_STREQ(lookup_format("frame=%d  fog=%s"), "Bild=%d Nebel=%s");
  // A text whose conversions differ is not used as a format.
  EXPECT_STREQ(lookup_format("viewcone= %-.3fdeg (%-2gmm) (%-.3grad)"),
               "viewcone= %-.3fdeg (%-2gmm) (%-.3grad)");
  EXPECT_STREQ(lookup_message("accept/reject"), "accept/reject");
  // Without the file every message is its key again.
  fs::remove_all(root);
  load_message_file();
  EXPECT_STREQ(lookup_message("set outline"), "set outline");
  viewer() = viewer_state{};
}

}  // namespace
