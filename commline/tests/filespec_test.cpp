// Parts of file specifications, the default output type, frame-range names and sequence
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commline/commline.h"
#include "platform/tests/scratch.h"

namespace {

// Points the suite root at a scratch directory holding the given setup.txt (none when
// null), with a settings directory of its own (empty), and starts from no output settings.
class SetupRoot {
 public:
  // Builds the settings path without creating that directory, so a test that wants a setup.txt
  // there has to make it first.
  explicit SetupRoot(const char* setup)
      : env_("ORVANTA", dir_.path().c_str()), windir_("ORVANTA_WINDIR", (dir_ / "settings").c_str()) {
    if (setup) {
      std::filesystem::create_directories(dir_ / "orvant");
      write_bytes(dir_ / "orvant/setup.txt", setup);
    }
    // Drops any type chosen or cached by an earlier test. The reset itself reads nothing;
    // setup.txt is opened when a default is next needed, so a test can still add files after
    // construction.
    reset_default_file_specs();
  }
  // The body runs before the members are destroyed, so no cached default outlasts the scratch
  // directory it was read from.
  ~SetupRoot() { reset_default_file_specs(); }
  const ScratchDir& dir() const { return dir_; }

 private:
  // Must stay declared ahead of env_ and windir_: members are constructed in declaration order,
  // and both take their paths from dir_.
  ScratchDir dir_;
  ScopedEnv env_, windir_;
};

// Copies the names out and frees the table, so callers own nothing. An expansion that fails gives
// an empty list, and result tells that failure by 0.
std::vector<std::string> expand(const std::string& name, int* result = nullptr) {
  char** table = nullptr;
  const int r = append_2_table(name.c_str(), &table);
  if (result) *result = r;
  std::vector<std::string> names;
  // The table stays null when an expansion fails before its first name, hence the test before
  // indexing.
  for (size_t i = 0; table && table[i]; ++i) names.emplace_back(table[i]);
  free_table(table);
  return names;
}

}  // namespace

// The base name stops at the first '.' or ',' and at 8 characters; the extension keeps 4
// characters with its dot, so ".tiff" gives ".tif".
TEST(FileSpec, PartsOfANameKeepCaseAndSeparators) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
    const char* csn;
  };
  // A range needs a dot before it, exactly two commas after that dot, and numbers from 1 to 99999.
  // Thus "frame,1,2" has none, while "x,y.rgb,1,2" has one although its early comma leaves it
  // without an extension.
  const std::vector<Case> cases = {
      {"c:\\Anim\\Wave.RGB,1,3", "c:\\Anim\\", "Wave", ".RGB", ",1,3"},
      {"/data/models/house.dgn", "/data/models/", "house", ".dgn", ""},
      {"a\\b/c.tiff", "a\\b/", "c", ".tif", ""},
      {"longername.rgb", "", "longerna", ".rgb", ""},
      {"frame,1,2", "", "frame", "", ""},
      {"x,y.rgb,1,2", "", "x", "", ",1,2"},
      {"name.rgb,0,3", "", "name", ".rgb", ""},
      {"name.rgb,1,100000", "", "name", ".rgb", ""},
      {"name.rgb,1,2,3", "", "name", ".rgb", ""},
      {"name.rgb,1,x", "", "name", ".rgb", ""},
      {"name.rgb,99999,1", "", "name", ".rgb", ",99999,1"},
      {"dir/", "dir/", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(__dirname(c.path), c.dir) << c.path;
    EXPECT_STREQ(__basename(c.path), c.base) << c.path;
    EXPECT_STREQ(__extname(c.path), c.ext) << c.path;
    EXPECT_STREQ(__csnname(c.path), c.csn) << c.path;
  }
  // The name has 2 + 510 + 8 = 520 characters, and the checks rely on that reaching FILESPEC_SIZE.
  // A name too long yields empty parts, not shortened ones, so is_CSN sees no base name.
  const std::string too_long = "d/" + std::string(510, 'a') + ".rgb,1,2";
  EXPECT_STREQ(__dirname(too_long.c_str()), "");
  EXPECT_STREQ(__basename(too_long.c_str()), "");
  EXPECT_STREQ(append_extension(too_long.c_str()), "");
  EXPECT_EQ(is_CSN(too_long.c_str()), 0);
}

TEST(FileSpec, OutputTypeKeysAndSetupDefault) {
  struct Case {
    const char* setup;  // setup.txt, or null for none
    const char* key;    // -o value, or null
    int type;
    int format;
    const char* ext;
    const char* chosen;  // the key of the type in force
    int known;           // what set_default_file_specs says of the key
  };
  // "tif" is an extension and no key, and "tga," has a comma, so the ",compressed" form is not
  // tried for it. In setup.txt the first raster_output word ends the search even when its key is
  // unknown, and a word is split at its last '=', which rules out "a=raster_output=...". The gif
  // row has no line end, so its word is checked at end of file.
  const std::vector<Case> cases = {
      {nullptr, nullptr, 0, 27, "rgb", "rgb,compressed", 0},
      {nullptr, "TIFF,Uncompressed", 1, 28, "tif", "tiff,uncompressed", 1},
      {nullptr, "tiff", 1, 27, "tif", "tiff,compressed", 1},
      {nullptr, "TGA", 3, 27, "tga", "tga,compressed", 1},
      {nullptr, "tif", 0, 27, "rgb", "rgb,compressed", 0},
      {nullptr, "png", 0, 27, "rgb", "rgb,compressed", 0},
      {nullptr, "tga,", 0, 27, "rgb", "rgb,compressed", 0},
      {"raster_output=bmp,compressed\n", nullptr, 4, 27, "bmp", "bmp,compressed", 0},
      {"raster_output=bmp,compressed\n", "tiff", 1, 27, "tif", "tiff,compressed", 1},
      {"raster_output=bmp,compressed\n", "jpeg", 4, 27, "bmp", "bmp,compressed", 0},
      {"raster_output=bmp,compressed\n", "tga,uncompressed", 3, 28, "tga", "tga,uncompressed", 1},
      {"# setup\r\nother=1 raster_output=PCX,Uncompressed\r\n", nullptr, 5, 28, "pcx",
       "pcx,uncompressed", 0},
      {"raster_output=bogus raster_output=bmp,compressed", nullptr, 0, 27, "rgb", "rgb,compressed", 0},
      {"a=raster_output=tga,compressed", nullptr, 0, 27, "rgb", "rgb,compressed", 0},
      {"raster_output=gif,compressed", nullptr, 2, 27, "gif", "gif,compressed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setup ? c.setup : "-") + " " + (c.key ? c.key : "-"));
    // A fresh root for each case keeps the default cached for one row from answering the next.
    SetupRoot root(c.setup);
    // An unknown or null key returns 0 but still puts the setup default in force, which is what
    // output_spec then reports.
    EXPECT_EQ(set_default_file_specs(c.key), c.known);
    const OutputSpec spec = output_spec();
    EXPECT_EQ(spec.rgbtype, c.type);
    EXPECT_EQ(spec.rgbformat, c.format);
    EXPECT_STREQ(spec.default_ext, c.ext);
    EXPECT_STREQ(spec.key, c.chosen);
  }
}

// The menu program writes setup.txt into the settings directory; that file comes before
// the suite root's.
TEST(FileSpec, TheSettingsDirectorysSetupFileComesFirst) {
  SetupRoot root("raster_output=bmp,compressed\n");
  std::filesystem::create_directories(root.dir() / "settings");
  // The heading words hold no '=' and are passed over; the carriage return counts as white space
  // and so ends the key cleanly.
  write_bytes(root.dir() / "settings/setup.txt", "SETUP VERSION 2\r\nraster_output=tga,uncompressed\r\n");
  EXPECT_STREQ(output_spec().key, "tga,uncompressed");
  std::filesystem::remove(root.dir() / "settings/setup.txt");
  // Without this reset the cached tga default would still be returned after its file is gone.
  reset_default_file_specs();
  EXPECT_STREQ(output_spec().key, "bmp,compressed");
}

// A name to write keeps everything it was given; only a name without an extension gets
// the default one.
TEST(FileSpec, OutputFileNamesAreNeverCut) {
  SetupRoot root(nullptr);
  set_default_file_specs("tiff,compressed");
  // The dot is looked for after the last separator, so the one in "Dir.v2" does not count as an
  // extension.
  struct Case {
    const char* given;
    const char* written;
  } cases[] = {
      {"my_render_final.tif", "my_render_final.tif"},
      {"/abs/Dir.v2/Long Name", "/abs/Dir.v2/Long Name.tif"},
      {"out.tiff", "out.tiff"},
      {"a.b.c", "a.b.c"},
      {"dir\\render_of_the_house", "dir\\render_of_the_house.tif"},
      {"", ".tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_file_name(c.given), c.written) << c.given;
}

TEST(FileSpec, NamesCompletedWithTheDefaultExtension) {
  SetupRoot root(nullptr);
  set_default_file_specs("tiff,compressed");
  EXPECT_STREQ(append_extension("out"), "out.tif");
  EXPECT_STREQ(append_extension("Out.RGB"), "Out.RGB");
  // With no dot the range is not recognised: the base name ends at the comma and ",1,3" is
  // dropped.
  EXPECT_STREQ(append_extension("dir\\Wave,1,3"), "dir\\Wave.tif");
  EXPECT_STREQ(append_extension("dir/wave.rgb,1,3"), "dir/wave.rgb,1,3");
  EXPECT_STREQ(append_extension("renderings/longername"), "renderings/longerna.tif");

  // Two names and the terminating null, which calloc supplies. The strings come from strdup
  // because append_extension_2_table releases the old ones with free.
  char** table = static_cast<char**>(calloc(3, sizeof(char*)));
  table[0] = strdup("a");
  table[1] = strdup("b.bmp");
  EXPECT_EQ(append_extension_2_table(table), 0);
  EXPECT_STREQ(table[0], "a.tif");
  EXPECT_STREQ(table[1], "b.bmp");
  free(table[1]);
  // At 601 characters this entry cannot be completed. New strings are built for the whole table
  // before an entry is replaced, so the call returns 1 with the old pointers in place, and
  // free_table can still release them.
  table[1] = strdup(("x" + std::string(600, 'y')).c_str());
  EXPECT_EQ(append_extension_2_table(table), 1);
  EXPECT_STREQ(table[0], "a.tif");
  free_table(table);
}

TEST(FileSpec, FrameRangeNames) {
  SetupRoot root(nullptr);
  set_default_file_specs(nullptr);
  // Frame names take the first three characters of the base name and five digits, giving 3 + 5 =
  // 8.
  EXPECT_EQ(expand("c:\\anim\\wave.rgb,1,3"),
            (std::vector<std::string>{"c:\\anim\\wav00001.rgb", "c:\\anim\\wav00002.rgb",
                                      "c:\\anim\\wav00003.rgb"}));
  // An end below the start counts down, both ends included.
  EXPECT_EQ(expand("frame.rgb,5,3"),
            (std::vector<std::string>{"fra00005.rgb", "fra00004.rgb", "fra00003.rgb"}));
  // Frame 0 is outside the range, so the text is kept as one ordinary name.
  EXPECT_EQ(expand("name.rgb,0,3"), std::vector<std::string>{"name.rgb,0,3"});
  EXPECT_EQ(expand("plain.tif"), std::vector<std::string>{"plain.tif"});

  EXPECT_TRUE(is_CSN("Dir/Wave.RGB,1,3"));
  EXPECT_FALSE(is_CSN(".rgb,1,3"));
  EXPECT_FALSE(is_CSN("wave.rgb,1,100000"));

  char out[64];
  EXPECT_EQ(create_CSN_range("dir/movie", 0, 99999, out, sizeof out), 1);
  EXPECT_STREQ(out, "dir/mov.rgb,0,99999");
  EXPECT_EQ(create_CSN_range("dir/movie.tga", 7, 3, out, sizeof out), 1);
  EXPECT_STREQ(out, "dir/mov.tga,7,3");
  EXPECT_EQ(create_CSN_range("m", -1, 3, out, sizeof out), 0);
  EXPECT_EQ(create_CSN_range("m", 1, 100000, out, sizeof out), 0);
  // "dir/mov.rgb,1,2" needs 15 characters and a null; a buffer of 8 is refused, not filled with a
  // cut name.
  EXPECT_EQ(create_CSN_range("dir/movie", 1, 2, out, 8), 0);
  // The numbers come from the first name; directory, three base-name characters and extension come
  // from the second.
  EXPECT_EQ(create_matching_CSN("wave.rgb,4,9", "out/Left.tif", out, sizeof out), 1);
  EXPECT_STREQ(out, "out/Lef.tif,4,9");
  EXPECT_EQ(create_matching_CSN("wave.rgb", "out/left.tif", out, sizeof out), 0);
}

// The longest frame ranges, in a sequence file and alone, expand to every frame in order,
// in time proportional to the names made; a table has a bound.
TEST(FileSpec, WholeFrameRangesExpandInTime) {
  SetupRoot root(nullptr);
  set_default_file_specs(nullptr);
  write_bytes(root.dir() / "all.seq", "SEQUENCE VERSION 1\nup.tga,1,99999\ndown.tga,99999,1\n");
  const std::vector<std::string> names = expand(root.dir() / "all.seq");
  ASSERT_EQ(names.size(), 2u * 99999);
  EXPECT_EQ(names.front(), "up00001.tga");
  // Index 99998 is the last of the first range's 99999 names; the next index starts the descending
  // range.
  EXPECT_EQ(names[99998], "up99999.tga");
  EXPECT_EQ(names[99999], "dow99999.tga");
  EXPECT_EQ(names.back(), "dow00001.tga");
  EXPECT_EQ(expand("frame.rgb,1,99999").size(), 99999u);

  // A small file of more ranges than a table takes fails whole, adding nothing.
  std::string many = "SEQUENCE VERSION 1\n";
  // Ten ranges make 999,990 names, under the limit of 1,000,000. The eleventh passes it after ten
  // more, and the names already added are then freed.
  for (int i = 0; i < 11; ++i) many += "f.rgb,1,99999\n";
  write_bytes(root.dir() / "many.seq", many);
  int r = 1;
  EXPECT_TRUE(expand(root.dir() / "many.seq", &r).empty());
  EXPECT_EQ(r, 0);
}

TEST(FileSpec, SequenceFiles) {
  SetupRoot root(nullptr);
  set_default_file_specs(nullptr);
  const ScratchDir& dir = root.dir();
  write_bytes(dir / "inner.seq", "SEQUENCE VERSION 1\nz.tga\n");
  // Trailing blanks and carriage returns are trimmed, empty and '#' lines skipped, and the path of
  // inner.seq is expanded in place, one level deeper.
  write_bytes(dir / "list.seq", "SEQUENCE VERSION 1\r\n# comment\r\na.rgb  \r\n\r\nb.rgb,1,2\r\n" +
                                    (dir / "inner.seq") + "\n");
  EXPECT_TRUE(is_sequence((dir / "list.seq").c_str()));
  int r = 0;
  EXPECT_EQ(expand(dir / "list.seq", &r),
            (std::vector<std::string>{"a.rgb", "b00001.rgb", "b00002.rgb", "z.tga"}));
  EXPECT_EQ(r, 1);

  // The header's words over several lines, as they are accepted: none of them is a name.
  const struct {
    const char* file;
    const char* text;
  } split[] = {{"split.seq", "SEQUENCE\nVERSION\n1\nc.rgb\n"},
               {"gap.seq", "\r\nSEQUENCE\n\n VERSION 1\r\nc.rgb\n"},
               {"rest.seq", "SEQUENCE VERSION\n1 ignored\nc.rgb\n"}};
  // Header words are counted by line, and the rest of the line that completes them is ignored: in
  // rest.seq the count goes from 3 to 1, then to -1, so "ignored" is never taken as a name.
  for (const auto& c : split) {
    write_bytes(dir / c.file, c.text);
    EXPECT_TRUE(is_sequence((dir / c.file).c_str())) << c.file;
    EXPECT_EQ(expand(dir / c.file, &r), std::vector<std::string>{"c.rgb"}) << c.file;
    EXPECT_EQ(r, 1) << c.file;
  }

  write_bytes(dir / "blank.seq", "SEQUENCE VERSION 1\na.rgb\nb c.rgb\n");
  // A file naming itself recurses until the depth limit of 32 stops it.
  write_bytes(dir / "self.seq", "SEQUENCE VERSION 1\n" + (dir / "self.seq") + "\n");
  write_bytes(dir / "longline.seq", "SEQUENCE VERSION 1\n" + std::string(700, 'n') + "\n");
  write_bytes(dir / "notseq.seq", "SEQUENCE VERSION 2\n");
  // A zero byte inside a line, and one hiding a line too long behind a short name.
  write_bytes(dir / "zero.seq", std::string("SEQUENCE VERSION 1\na.rgb\0b.rgb\n", 31));
  // The explicit length 21 is the 19-character header line plus 'a' and the zero byte, where a
  // plain C string would end early. The length check sees the whole line before it is passed on as
  // a C string.
  write_bytes(dir / "zerolong.seq",
              std::string("SEQUENCE VERSION 1\na\0", 21) + std::string(600, 'n') + "\n");
  for (const char* bad : {"blank.seq", "self.seq", "longline.seq", "zero.seq", "zerolong.seq"}) {
    EXPECT_TRUE(expand(dir / bad, &r).empty()) << bad;
    EXPECT_EQ(r, 0) << bad;
  }
  EXPECT_FALSE(is_sequence((dir / "notseq.seq").c_str()));
  // A wrong version word makes this no sequence file, so its own name goes into the table.
  EXPECT_EQ(expand(dir / "notseq.seq"), std::vector<std::string>{dir / "notseq.seq"});
}

TEST(FileSpec, Strpos) {
  EXPECT_EQ(strpos("a,b", ','), 1);
  EXPECT_EQ(strpos("ab", ','), -1);
  // strchr would find the terminator at index 2; strpos reports -1 for a null character instead.
  EXPECT_EQ(strpos("ab", '\0'), -1);
}
