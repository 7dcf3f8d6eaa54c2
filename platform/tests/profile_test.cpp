// Profiles: lookups ignore letter case and blanks, edits change only the lines they name
// and keep every other byte, lists come as double-NUL strings, and bare file names live in
// the settings directory.

#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "platform/tests/scratch.h"

namespace {

// Runs the profile calls on a scratch copy of one fixed text and compares the strings they return
// and the file's whole bytes. The text mixes cases, stray blanks, quotes, comments and CRLF
// endings, and the expected results of most edits are cut from it with replaced(), so changing it
// shifts input and expectation together. The fixture also points ORVANTA_WINDIR into the scratch
// directory, which keeps bare file names and win.ini away from the real settings.
const std::string kSample =
    "; written by hand on Windows\r\n"
    "[Root]\r\n"
    "Path = c:\\orvant  \r\n"
    "Title=\"Job One\"\r\n"
    "Count=12\r\n"
    "Neg=-3\r\n"
    "Word=x\r\n"
    "Empty=\r\n"
    "; end of Root\r\n"
    "\r\n"
    " [ Spool ] \r\n"
    "Queue=main\r\n";

// Changes the first match only. A pattern that is not in the text is reported and the text comes
// back unchanged. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
// returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    file_ = dir_ / "sample.ini";
    write_bytes(file_, kSample);
  }

  std::string get(const char* section, const char* key, uint32_t size = 256) {
    // Filled with '#' so that the NUL checked at index n must have been written by the call.
    std::string buffer(size, '#');
    uint32_t n = GetPrivateProfileString(section, key, "dflt", buffer.data(), size, file_.c_str());
    EXPECT_EQ(buffer[n], '\0');
    return buffer.substr(0, n);
  }

  ScratchDir dir_;
  std::string file_;
  // Declared after dir_, whose path it needs. The directory itself is not made here: a test that
  // lists dir_ expects sample.ini alone.
  ScopedEnv windir_{"ORVANTA_WINDIR", (dir_ / "windows").c_str()};
};

TEST_F(Profiles, FindsValuesIgnoringCaseAndBlanks) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"root", "PATH", "c:\\orvant"},  {"ROOT", "title", "Job One"},
      {"spool", " queue ", "main"},    {"Root", "Empty", ""},
      {"Root", "Queue", "dflt"},       {"Nowhere", "Path", "dflt"},
      {"Root", "; end of Root", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  // Four bytes hold three characters and the NUL, so "Job One" is cut to "Job".
  EXPECT_EQ(get("Root", "Title", 4), "Job");
  char buffer[8];
  // A null default counts as an empty string: length 0 and a terminated buffer.
  EXPECT_EQ(GetPrivateProfileString("Root", "Missing", nullptr, buffer, sizeof buffer,
                                    file_.c_str()),
            0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetPrivateProfileString("Root", "Path", "d", buffer, sizeof buffer,
                                    (dir_ / "absent.ini").c_str()),
            1u);
  EXPECT_STREQ(buffer, "d");
}

TEST_F(Profiles, ReadsIntegers) {
  struct Case {
    const char* key;
    int expected;
  };
  // Text that is no number reads as 0, but an empty value gives the default 7 just as a missing
  // key does. The string lookup differs: there an empty value comes back as "".
  const Case cases[] = {{"count", 12}, {"NEG", -3}, {"Word", 0}, {"Empty", 7}, {"Missing", 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileInt("Root", c.key, 7, file_.c_str()), c.expected) << c.key;
  }
}

TEST_F(Profiles, EditsChangeOnlyTheLinesTheyName) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
  };
  // A null value deletes the key, and a null key deletes the section with its header. An edit
  // keeps the text left of the value, "Path = ", but drops the blanks after the old value. A new
  // key goes below the section's last entry, ahead of the closing comment and blank line. Deleting
  // what is absent succeeds and changes no byte.
  const Case cases[] = {
      {"ROOT", "path", "d:\\new", replaced(kSample, "Path = c:\\orvant  \r\n", "Path = d:\\new\r\n")},
      {"root", "Added", "1", replaced(kSample, "Empty=\r\n", "Empty=\r\nAdded=1\r\n")},
      {"New", "k", "v", kSample + "[New]\r\nk=v\r\n"},
      {"Root", "COUNT", nullptr, replaced(kSample, "Count=12\r\n", "")},
      {"spool", nullptr, nullptr, replaced(kSample, " [ Spool ] \r\nQueue=main\r\n", "")},
      {"Root", "Missing", nullptr, kSample},
      {"Nowhere", nullptr, nullptr, kSample},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, so that no edit builds on the one before.
    write_bytes(file_, kSample);
    EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file_.c_str()));
    EXPECT_EQ(read_bytes(file_), c.expected)
        << c.section << "/" << (c.key ? c.key : "(null)") << "=" << (c.value ? c.value : "(null)");
  }
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"sample.ini"});
}

TEST_F(Profiles, NewLinesTakeTheFilesEnding) {
  struct Case {
    std::string before;
    std::string after;
  };
  // A last line without an ending is given one before the new key follows. A file with no line to
  // copy the ending from gets a plain "\n".
  const Case cases[] = {
      {"[a]\nx=1\n", "[a]\nx=1\ny=2\n"},
      {"[a]\nx=1", "[a]\nx=1\ny=2\n"},
      {"[b]\r\n", "[b]\r\n[a]\r\ny=2\r\n"},
      {"", "[a]\ny=2\n"},
  };
  for (const Case& c : cases) {
    write_bytes(file_, c.before);
    EXPECT_TRUE(WritePrivateProfileString("a", "y", "2", file_.c_str()));
    EXPECT_EQ(read_bytes(file_), c.after) << c.before;
  }
  const std::string created = dir_ / "created.ini";
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", created.c_str()));
  EXPECT_EQ(read_bytes(created), "[S]\nk=v\n");
}

TEST_F(Profiles, ListsNamesAsADoubleNulString) {
  char buffer[64];
  uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, file_.c_str());
  // The count takes in the NUL after each name but not the closing one: "Root\0" and "Spool\0"
  // make 11, so n + 1 covers all 12 bytes. The explicit lengths keep std::string from stopping at
  // the first NUL.
  EXPECT_EQ(std::string(buffer, n + 1), std::string("Root\0Spool\0\0", 12));

  n = GetPrivateProfileString("SPOOL", nullptr, "", buffer, sizeof buffer, file_.c_str());
  EXPECT_EQ(std::string(buffer, n + 1), std::string("Queue\0\0", 7));

  n = GetPrivateProfileString("Root", nullptr, "", buffer, sizeof buffer, file_.c_str());
  EXPECT_EQ(std::string(buffer, n + 1),
            std::string("Path\0Title\0Count\0Neg\0Word\0Empty\0\0", 33));

  // Cut at size - 2 and ended with two NULs.
  n = GetPrivateProfileString(nullptr, nullptr, "", buffer, 8, file_.c_str());
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buffer, 8), std::string("Root\0S\0\0", 8));

  // With no names to list, both NULs are still written.
  n = GetPrivateProfileString("Nowhere", nullptr, "", buffer, sizeof buffer, file_.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
}

TEST_F(Profiles, BareNamesLiveInTheSettingsDirectory) {
  const std::string settings = dir_ / "windows";
  // The write has to create the settings directory first.
  EXPECT_TRUE(WritePrivateProfileString("Root", "Path", "c:\\orvant", "orvtest.ini"));
  EXPECT_EQ(read_bytes(settings + "/orvtest.ini"), "[Root]\nPath=c:\\orvant\n");
  char buffer[32];
  // Asked for in capitals, the same file is found; the listing at the end shows no second one.
  EXPECT_EQ(GetPrivateProfileString("root", "path", "", buffer, sizeof buffer, "ORVTEST.INI"), 9u);
  EXPECT_STREQ(buffer, "c:\\orvant");

  EXPECT_EQ(GetProfileString("intl", "iMeasure", "1", buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "1");
  // Writes a value other than the default, so the next read can only have it from win.ini.
  EXPECT_TRUE(WriteProfileString("intl", "iMeasure", "0"));
  EXPECT_EQ(GetProfileString("intl", "iMeasure", "1", buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "0");
  EXPECT_EQ(entries(settings), (std::vector<std::string>{"orvtest.ini", "win.ini"}));
}

TEST_F(Profiles, FlushSucceedsAndUnwritableFileFails) {
  // Three nulls ask for a flush, which succeeds and leaves the file as it is; a null section with
  // a key is refused.
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, file_.c_str()));
  EXPECT_EQ(read_bytes(file_), kSample);
  EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", (dir_ / "no/such/dir.ini").c_str()));
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "b", "c", file_.c_str()));
}

}  // namespace
