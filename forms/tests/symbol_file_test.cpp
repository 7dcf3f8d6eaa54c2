// Finding symbol files: short names, the search beside the path and in the fonts
// directory, the program's resources before files, at most 25 memory files at once, and
// reading and seeking memory files.
#include "forms/symbol_file.h"

#include <string>
#include <vector>

#include "forms/symbol_font.h"
#include "forms/tests/font_test_support.h"

namespace {

using fonttest::Bytes;

// Everything a file gives from where it stands.
std::string rest_of(SymbolFile* f) {
  std::string text;
  char buffer[64];
  size_t n;
  while ((n = Read_symbol_bytes(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

// The fonts directory for the test's own setting, put back afterwards.
class FontsDirSetting {
 public:
  explicit FontsDirSetting(const std::string& dir) : before_(Fonts_dir()) { Set_fonts_dir(dir); }
  ~FontsDirSetting() { Set_fonts_dir(before_); }

 private:
  std::string before_;
};

TEST(SymbolFileNames, ShortNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"swiss_bold_14.30", "swbold14.30"},
      {"helvetica12", "helvetic"},
      {"mono821b.22", "mono821b.22"},
      {"swiss742b.18", "swiss742.18"},   // how the bold face's name reaches swiss742
      {"longname_file.bin", "longfile.bin"},
      {"ab_cd_efgh.x", "abcdefgh.x"},    // eight letters and digits: only the rest goes
      {"a.b.c", "a_b.c"},                // the last dot parts the extension
      {"font.text", "font.tex"},
      {".hidden", "_hidden"},            // a first dot parts nothing
      {std::string(40, 'q') + ".ab", "qqqqqqqq.ab"},
  };
  for (const auto& [name, short_name] : cases) EXPECT_EQ(To_short_name(name), short_name) << name;
}

TEST(SymbolFileOpen, BesideThePathThenTheFontsDirectoryThenThePath) {
  fonttest::TempDir dir;
  fonttest::write_file(dir.path("here/swiss742.18"), Bytes{'h', 'e', 'r', 'e'});
  fonttest::write_file(dir.path("fonts/swiss742.18"), Bytes{'f', 'o', 'n', 't', 's'});
  fonttest::write_file(dir.path("fonts/other.fnt"), Bytes{'o'});
  fonttest::write_file(dir.path("there/longname_file.bin"), Bytes{'w', 'h', 'o', 'l', 'e'});
  FontsDirSetting fonts(dir.path("fonts"));
  struct Case {
    std::string path;
    std::string content;  // empty: nothing opens
  };
  const std::vector<Case> cases = {
      {dir.path("here/swiss742b.18"), "here"},    // the short name beside the path
      {dir.path("nowhere/swiss742b.18"), "fonts"},  // then in the fonts directory
      {"swiss742b.18", "fonts"},
      {dir.path("there/longname_file.bin"), "whole"},  // then the path as given
      {dir.path("there/absent.fnt"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SymbolFile* f = Open_symbol_file(c.path.c_str(), "rb");
    if (c.content.empty()) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->in_memory());
    EXPECT_EQ(rest_of(f), c.content);
    EXPECT_EQ(Close_symbol_file(f), 0);
  }
  EXPECT_EQ(Close_symbol_file(nullptr), -1);
  EXPECT_EQ(Open_symbol_file(nullptr, "rb"), nullptr);
}

// The test program carries an RCDATA resource "PRECEDE.FNT" holding mono821.18.
TEST(SymbolFileOpen, ResourceTakesPrecedenceOverAFile) {
  fonttest::TempDir dir;
  const std::string path = dir.path("precede.fnt");
  fonttest::write_file(path, fonttest::font_bytes({{'W', 0, 0, 3, 1, {"X"}}}));
  const Bytes mono = fonttest::read_file(fonttest::fonts_dir() + "/mono821.18");
  ASSERT_FALSE(mono.empty());
  SymbolFile* f = Open_symbol_file(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->in_memory());
  const std::string bytes = rest_of(f);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), mono);
  Close_symbol_file(f);
  // Loaded by that name, the font is the resource's: Courier's W advances 11, the file's 3.
  int font = -1, advance = 0;
  ASSERT_EQ(Read_symbol_file(path.c_str(), &font), 0);
  ASSERT_EQ(Inq_symbol_attr(font, 'W', &advance, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(advance, 11);
}

TEST(SymbolFileOpen, AtMost25MemoryFilesAtOnce) {
  fonttest::TempDir dir;
  const std::string path = dir.path("precede.fnt");
  fonttest::write_file(path, Bytes{'f', 'i', 'l', 'e'});
  std::vector<SymbolFile*> open;
  for (int i = 0; i < kSymbolMemoryFiles; ++i) {
    open.push_back(Open_symbol_file(path.c_str(), "rb"));
    ASSERT_NE(open.back(), nullptr);
    EXPECT_TRUE(open.back()->in_memory());
  }
  // With every place taken the file of that name is opened.
  SymbolFile* file = Open_symbol_file(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->in_memory());
  EXPECT_EQ(rest_of(file), "file");
  Close_symbol_file(file);
  Close_symbol_file(open.back());
  open.pop_back();
  SymbolFile* again = Open_symbol_file(path.c_str(), "rb");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->in_memory());
  open.push_back(again);
  for (SymbolFile* f : open) EXPECT_EQ(Close_symbol_file(f), 0);
}

TEST(SymbolFileRead, MemoryFilesReadWhatIsLeftAndSeekFromTheStart) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
  auto f = SymbolFile::memory(bytes, sizeof bytes);
  uint8_t buffer[8] = {};
  EXPECT_EQ(Read_symbol_bytes(buffer, 2, 2, f.get()), 2u);
  EXPECT_EQ(buffer[3], 4);
  // Three bytes are left: one whole item of two, and its position at the end.
  EXPECT_EQ(Read_symbol_bytes(buffer, 2, 3, f.get()), 1u);
  EXPECT_EQ(Read_symbol_bytes(buffer, 1, 1, f.get()), 0u);
  EXPECT_EQ(Seek_symbol_file(f.get(), 5, SEEK_SET), 0);
  EXPECT_EQ(Read_symbol_bytes(buffer, 1, 8, f.get()), 2u);
  EXPECT_EQ(buffer[0], 6);
  EXPECT_EQ(Seek_symbol_file(f.get(), 1, SEEK_CUR), -1);
  EXPECT_EQ(Seek_symbol_file(f.get(), 0, SEEK_END), -1);
  EXPECT_EQ(Seek_symbol_file(f.get(), 8, SEEK_SET), -1);
  EXPECT_EQ(f->length(), 7);
}

}  // namespace
