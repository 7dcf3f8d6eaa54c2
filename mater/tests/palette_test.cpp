// Material palettes: the file read and written back byte for byte, every key's handling,
// the fix-ups at the end of a block, errors, where the file is found, and the editing
// operations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "mater/mater.h"
#include "mater/tests/mater_test_support.h"
#include "platform/tests/file_size_limit.h"
#include "util/qzvals.h"

using namespace matertest;
namespace fs = std::filesystem;

namespace {

// A material made with default properties and the name stone, as the writer lays it out.
const char* const kStoneBody =
    " color 0.5 0.5 0.5\n"
    " specular_color 1 1 1\n"
    " ambient 0.1\n"
    " diffuse 0.6\n"
    " reflect 0\n"
    " transmit 0\n"
    " refract 1\n"
    " specular 0.4\n"
    " finish 0.9\n"
    " pattern NULL\n"
    " pattern_size 0 0\n"
    " bump_map NULL\n"
    " bump_map_scale 48\n"
    " bump_map_invert off\n"
    " pattern_angle 0\n"
    " pattern_scale 1 1\n"
    " pattern_offset 0 0\n"
    " pattern_flip off\n"
    " bgtrans off\n"
    " fresnel off\n"
    " pentone_pattern off\n"
    " pentone_color off\n"
    " pattern_weight 0.00\n"
    " pattern_scalemode relative\n"
    " shadows on\n"
    " radiosity off\n"
    "end\n\n";

// A whole file of one material; it is both the text read and the text the writer must give back.
std::string stone_file() { return std::string("QZ_PL--0\n\nmaterial stone\n") + kStoneBody; }

std::string to_crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// gtest builds a new fixture for each test, so each one has its own directory and names such as
// in.pal and out.pal cannot clash. dir_ is made before SetUp and destroyed after TearDown, so
// mater_cleanup still runs inside the scratch directory.
class Palettes : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    opt_pal_search_path = nullptr;
    // TearDown does not reset this flag, so the next SetUp is what undoes a test that sets it.
    mater_generating_pentone_file = 0;
  }
  void TearDown() override {
    // The locale belongs to the whole process. Restoring it here rather than in the test covers a
    // test that stops early at an ASSERT, since TearDown still runs.
    std::setlocale(LC_NUMERIC, "C");
    mater_cleanup();
    opt_pal_search_path = nullptr;
  }
  // Reads text as a palette file.
  PALETTE* read_text(const std::string& text) {
    write_file("in.pal", text);
    return read_palette("in.pal");
  }
  // Writes the palette to out.pal and returns the bytes.
  std::string written(PALETTE* p) {
    // The path is released with free, so its replacement has to come from strdup. The palette
    // keeps out.pal as its path after the call.
    std::free(p->path);
    p->path = strdup("out.pal");
    p->changed = 1;
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed write is recorded
    // and the read below goes on.
    EXPECT_EQ(write_palette(p), 1);
    return read_file("out.pal");
  }
  MATERIAL* at(PALETTE* p, int i) { return static_cast<MATERIAL*>(p->materials.items[i]); }
  ScratchDir dir_;
};

TEST_F(Palettes, ExampleReadAndWrittenBackByteForByte) {
  for (bool crlf : {false, true}) {
    // Both passes are compared with the same LF text: the reader has to drop the carriage returns
    // and the writer has to put none back.
    PALETTE* p = read_text(crlf ? to_crlf(stone_file()) : stone_file());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->materials.count, 1);
    EXPECT_STREQ(at(p, 0)->name, "stone");
    EXPECT_EQ(written(p), stone_file()) << "crlf " << crlf;
    palette_remove(p);
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(Palettes, NumbersUseADecimalPointInAnyLocale) {
  if (!use_decimal_comma_locale()) GTEST_SKIP() << "no decimal-comma locale installed";
  // A reader that followed the locale would stop at the point in 0.9 and take 0 for finish; a
  // writer that did would put 0,9 in the file.
  PALETTE* p = read_text(stone_file());
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(at(p, 0)->properties.finish, 0.9f);
  EXPECT_EQ(written(p), stone_file());
  palette_remove(p);
}

// Saving a palette again changes nothing: the bump map scale is written and read in the
// same units, for materials made in memory as for those read from a file.
TEST_F(Palettes, BumpMapScaleSurvivesEverySave) {
  // A scale of 1 in memory is 255 in the file, and reading divides by 255 to get 1 back. If only
  // the writer converted, the second save would give 255 * 255 = 65025.
  PALETTE* p = new_palette("made.pal");
  palette_add_material(p, new_material("stone"));
  std::string first = written(p);
  EXPECT_NE(first.find(" bump_map_scale 255\n"), std::string::npos);
  palette_remove(p);

  PALETTE* again = read_text(first);
  ASSERT_NE(again, nullptr);
  EXPECT_FLOAT_EQ(at(again, 0)->properties.bump_map_scale, 1.0f);
  EXPECT_EQ(written(again), first);
  palette_remove(again);
}

// One row of the key table: the lines go through the reader, check looks at the result in memory,
// and written_line at what the writer makes of it.
struct KeyCase {
  const char* block;  // key lines of a block named m
  std::function<void(const MATERIAL_PROPERTIES&)> check;
  const char* written_line;  // a line the writer must then write, or null
};

TEST_F(Palettes, KeysAndEndOfBlockFixUps) {
  // Several rows depend on the order or absence of keys. A lone pattern_scale 2 fills both axes,
  // and a 0 becomes 1. pentone_color on turns pentone_pattern on even when an off follows it. A
  // pattern without a weight gets 1, but a weight of 0.25 given before the pattern stays. After
  // the unknown word funky the rest of the line is skipped, so its color is not taken. 99999999999
  // does not fit a 32-bit int and leaves 0.
  const KeyCase cases[] = {
      {" pattern_scale 2\n", [](auto& p) { EXPECT_EQ(p.pattern_scale[0], 2); EXPECT_EQ(p.pattern_scale[1], 2); },
       " pattern_scale 2 2\n"},
      {" pattern_scale 0 3\n", [](auto& p) { EXPECT_EQ(p.pattern_scale[0], 1); EXPECT_EQ(p.pattern_scale[1], 3); },
       " pattern_scale 1 3\n"},
      {" bump_map_scale 255\n", [](auto& p) { EXPECT_FLOAT_EQ(p.bump_map_scale, 1); },
       " bump_map_scale 255\n"},
      {" bump_map_scale 255\n bump_map_invert on\n",
       [](auto& p) { EXPECT_FLOAT_EQ(p.bump_map_scale, -1); EXPECT_TRUE(p.flags & MAT_BUMP_INVERT); },
       " bump_map_scale 255\n"},
      {" bump_map_scale 48\n", [](auto& p) { EXPECT_FLOAT_EQ(p.bump_map_scale, 48.0f / 255); },
       " bump_map_scale 48\n"},
      {" pentone_color on\n pentone_pattern off\n",
       [](auto& p) { EXPECT_EQ(p.flags & 3, 3); }, " pentone_pattern on\n"},
      {" pentone_pattern off\n", [](auto& p) { EXPECT_EQ(p.flags & 3, 0); }, " pentone_color off\n"},
      {" pattern NULL\n bgtrans on\n pattern_flip on\n pattern_weight 0.5\n",
       [](auto& p) {
         // These keys come after pattern NULL in the block, so they can only be cleared when the
         // end of the block is reached, not when the pattern key is read.
         EXPECT_EQ(p.flags & (MAT_BGTRANS | MAT_PATTERN_FLIP), 0);
         EXPECT_EQ(p.pattern_weight, 0);
       },
       " bgtrans off\n"},
      {" pattern wood.rgb\n bgtrans on\n",
       [](auto& p) { EXPECT_STREQ(p.pattern, "wood.rgb"); EXPECT_EQ(p.pattern_weight, 1); },
       " pattern_weight 1.00\n"},
      {" pattern_weight 0.25\n pattern wood.rgb\n",
       [](auto& p) { EXPECT_EQ(p.pattern_weight, 0.25f); }, " pattern_weight 0.25\n"},
      {" funky color 1 0 0\n color 0.25 0.5 0.75\n",
       [](auto& p) { EXPECT_EQ(p.color[0], 0.25f); EXPECT_FALSE(p.flags & MAT_NO_COLOR); },
       " color 0.25 0.5 0.75\n"},
      {" funky color 1 0 0\n",
       [](auto& p) { EXPECT_EQ(p.color[0], 0.5f); EXPECT_TRUE(p.flags & MAT_NO_COLOR); }, nullptr},
      {" ambient lots\n", [](auto& p) { EXPECT_FLOAT_EQ(p.ambient, 0.1f); }, " ambient 0.1\n"},
      {" pattern_scalemode master\n",
       [](auto& p) { EXPECT_EQ(p.pattern_scalemode, MAT_SCALE_MASTER); }, " pattern_scalemode master\n"},
      {" pattern_scalemode odd\n",
       [](auto& p) { EXPECT_EQ(p.pattern_scalemode, MAT_SCALE_RELATIVE); }, " pattern_scalemode relative\n"},
      {" pattern_mapping elevation_drape\n",
       [](auto& p) { EXPECT_TRUE(p.flags & MAT_ELEVATION_DRAPE); }, " pattern_mapping elevation_drape\n"},
      {" shadows maybe\n radiosity on\n fresnel on\n",
       [](auto& p) { EXPECT_EQ(p.flags & (MAT_SHADOWS | MAT_RADIOSITY | MAT_FRESNEL), MAT_RADIOSITY | MAT_FRESNEL); },
       " shadows off\n"},
      {" comment \"a \"quoted\" one\n",
       [](auto& p) { EXPECT_STREQ(p.comment, "a "); }, " comment \"a \"\n"},
      {" pattern_size 640 -2\n", [](auto& p) { EXPECT_EQ(p.pattern_size[1], -2); }, " pattern_size 640 -2\n"},
      {" pattern_size 99999999999 2\n", [](auto& p) { EXPECT_EQ(p.pattern_size[0], 0); }, nullptr},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.block);
    // The block is closed by end here, so each row also goes through the end-of-block fix-ups.
    PALETTE* p = read_text(std::string("QZ_PL--0\nmaterial m\n") + c.block + "end\n");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->materials.count, 1);
    c.check(at(p, 0)->properties);
    std::string out = written(p);
    // Rows with a null written_line check the values in memory only, but their palette must still
    // be written without an error.
    if (c.written_line) {
      EXPECT_NE(out.find(c.written_line), std::string::npos) << out;
    }
    palette_remove(p);
  }
}

TEST_F(Palettes, CommentQuotesBecomeApostrophesWhenWritten) {
  PALETTE* p = new_palette("c.pal");
  MATERIAL* m = new_material("m");
  // The material owns its texts and releases them with free, hence strdup rather than a literal.
  m->properties.comment = strdup("say \"hi\"");
  palette_add_material(p, m);
  std::string out = written(p);
  EXPECT_NE(out.find(" comment \"say 'hi'\"\n"), std::string::npos);
  // The writer changes the comment in memory too, so memory and file agree after a save. The
  // change is needed because the reader ends a comment at the next quote: the key table shows "a
  // "quoted" one" coming back as "a ".
  EXPECT_STREQ(m->properties.comment, "say 'hi'");
  palette_remove(p);
}

TEST_F(Palettes, NamesFirstWordsAndSeveralBlocks) {
  // One text covers several rules: either header is accepted, and one may also stand between
  // blocks; blanks before a name are skipped while those inside and after it are kept; the
  // carriage return is dropped; a material may have no name; and the last end needs no newline.
  PALETTE* p = read_text(
      "QZ_AS--0\nmaterial   big  stone  \r\nend\nQZ_PL--0\nmaterial\nend\nmaterial x\nend");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->materials.count, 3);
  EXPECT_STREQ(at(p, 0)->name, "big  stone  ");
  EXPECT_STREQ(at(p, 1)->name, "");
  EXPECT_STREQ(at(p, 2)->name, "x");
  EXPECT_EQ(at(p, 2)->palette, p);
  EXPECT_EQ(palette_search(p, "x"), at(p, 2));
  // The search compares letter case, so X does not find x.
  EXPECT_EQ(palette_search(p, "X"), nullptr);
  EXPECT_TRUE(messages().empty());
  palette_remove(p);
}

TEST_F(Palettes, TruncatedBlockKeepsTheMaterialAndSyntaxErrorKeepsNothing) {
  // The file stops before end. The pen flags and the sign of the bump scale are still settled: 255
  // with invert on gives -1, as in a complete block.
  PALETTE* p = read_text("QZ_PL--0\nmaterial cut\n pentone_color on\n bump_map_scale 255\n"
                         " bump_map_invert on\n pattern NULL\n bgtrans on\n");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->materials.count, 1);
  // The leading 2 is the message level, which the test's qz_printf_ui puts before the text.
  EXPECT_TRUE(said("2:Unexpected end of file while reading material cut.\n"));
  const MATERIAL_PROPERTIES& q = at(p, 0)->properties;
  EXPECT_EQ(q.flags & 3, 3);
  EXPECT_FLOAT_EQ(q.bump_map_scale, -1);
  EXPECT_EQ(q.color[1], 0.5f);
  EXPECT_TRUE(q.flags & MAT_BGTRANS);  // the pattern fix-up belongs to "end" only
  palette_remove(p);

  messages().clear();
  // Stray text outside a block discards the whole palette, including material a, which was already
  // complete. The message names just the first stray word.
  EXPECT_EQ(read_text("QZ_PL--0\nmaterial a\nend\nstray words\n"), nullptr);
  EXPECT_TRUE(said("2:syntax error stray\n"));
}

TEST_F(Palettes, PenCodedMaterialsTakeTheRelativeScaleWhenAPenCodedImageIsMade) {
  const char* text = "QZ_PL--0\nmaterial m\n pentone_color on\n pattern_scalemode sub\nend\n"
                     "material n\n pattern_scalemode sub\nend\n";
  // The flag has to be set before reading, because the reader is what replaces the scale mode.
  // Material n has no pentone_color and keeps sub, so the flag alone is not enough.
  mater_generating_pentone_file = 1;
  PALETTE* p = read_text(text);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(at(p, 0)->properties.pattern_scalemode, MAT_SCALE_RELATIVE);
  EXPECT_EQ(at(p, 1)->properties.pattern_scalemode, MAT_SCALE_SUB);
  palette_remove(p);
}

TEST_F(Palettes, FoundUnderItsNameBaseNameOrTheSearchList) {
  EXPECT_EQ(read_palette("none.pal"), nullptr);

  write_file("here.pal", stone_file());
  // The directory does not exist, so the base name here.pal is tried in the current directory.
  // name keeps the text asked for, while path holds the place where the file was found.
  PALETTE* p = read_palette("/no/such/dir/here.pal");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name, "/no/such/dir/here.pal");
  EXPECT_STREQ(p->path, "here.pal");
  palette_remove(p);

  write_file("lib/two/far.pal", stone_file());
  // The first entry does not exist and must be passed over. The second ends in a slash, and the
  // expected path shows that no second slash is added.
  std::string list = (dir_.path() / "lib/one").string() + ";" + (dir_.path() / "lib/two/").string();
  // This points into list's own buffer, so list must outlive the read below.
  opt_pal_search_path = list.data();
  p = read_palette("c:\\x\\far.pal");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->path), (dir_.path() / "lib/two/far.pal").string());
  palette_remove(p);
}

TEST_F(Palettes, PropertiesAreCopiedWithTheirOwnTexts) {
  MATERIAL* m = new_material("m");
  MATERIAL_PROPERTIES q = default_material;
  q.pattern = strdup("a.rgb");
  q.comment = strdup("c");
  material_set_properties(m, &q);
  // Freeing the source's texts at once shows that the material took copies; a shared pointer would
  // leave the next check reading freed memory.
  material_free_properties(&q);
  EXPECT_STREQ(m->properties.pattern, "a.rgb");
  // Source and target are the same here, so the new copies have to be made before the old texts
  // are freed.
  material_set_properties(m, &m->properties);  // its own texts
  EXPECT_STREQ(m->properties.comment, "c");

  // In batch mode a failed search returns the name as given instead of asking the user.
  set_path_search_batch(1);
  write_file("maps/a.rgb", "x");
  setenv("QZ_PATTERN_PATH", "maps", 1);
  // Left uninitialised on purpose: material_extract_properties fills it and must not free anything
  // it seems to hold.
  MATERIAL_PROPERTIES out;
  material_extract_properties(m, &out);
  EXPECT_STREQ(out.pattern, "maps/a.rgb");
  EXPECT_TRUE(m->properties.flags & MAT_PATTERN_RESOLVED);
  // The extracted pattern is a separate text, so out and m can each be freed below.
  EXPECT_NE(out.pattern, m->properties.pattern);
  material_free_properties(&out);
  // The environment outlives the test and SetUp does not clear this variable.
  unsetenv("QZ_PATTERN_PATH");
  set_path_search_batch(0);
  material_free(m);
}

TEST_F(Palettes, DeleteMaterialRewritesThePalette) {
  write_file("d.pal", "QZ_PL--0\nmaterial a\nend\nmaterial b\nend\nmaterial a\nend\n");
  // Only the first of the two materials named a is removed, which leaves b and then a.
  EXPECT_EQ(delete_material("a", "d.pal"), 1);
  // delete_material opens the palette itself and takes it off the open list again, so the read
  // below comes from the disk.
  EXPECT_EQ(mater_palettes.count, 0);
  PALETTE* p = read_palette("d.pal");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->materials.count, 2);
  EXPECT_STREQ(at(p, 0)->name, "b");
  EXPECT_STREQ(at(p, 1)->name, "a");

  char** names;
  int count;
  palette_get_material_list(p, &names, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[1], "a");
  // The caller owns each name as well as the array that holds them.
  for (int i = 0; i < count; i++) std::free(names[i]);
  std::free(names);
  palette_remove(p);
}

// A palette that cannot be written back keeps the material on disk, and the caller hears
// that nothing was deleted.
TEST_F(Palettes, DeleteMaterialFailsWhenThePaletteCannotBeWritten) {
  const std::string text = "QZ_PL--0\nmaterial a\nend\nmaterial b\nend\n";
  write_file("d.pal", text);
  {
    // The text is longer than 16 bytes, so writing it back cannot finish. The limit object lives
    // only inside these braces and is gone before the checks.
    FileSizeLimit limit(16);
    EXPECT_EQ(delete_material("a", "d.pal"), 0);
  }
  EXPECT_TRUE(said("Could not write"));
  // The palette is taken off the open list on failure too, so a later load does not find the copy
  // that lacks material a.
  EXPECT_EQ(mater_palettes.count, 0);
  // The old bytes survive a write that broke off, which rules out cutting the file short before
  // the new text is complete.
  EXPECT_EQ(read_file("d.pal"), text);
}

TEST_F(Palettes, AnUnwritableFileIsReportedAndStaysChanged) {
  PALETTE* p = new_palette("no/such/dir/x.pal");
  p->changed = 1;
  EXPECT_EQ(write_palette(p), 0);
  // The flag stays at 1, so the edits still count as unsaved.
  EXPECT_EQ(p->changed, 1);
  EXPECT_TRUE(said("Could not write no/such/dir/x.pal"));
  palette_remove(p);
}

// A name the reader keeps whole is written; a longer one would come back cut, so the
// palette is refused with the writer's message, and the file and the changed flag stay.
TEST_F(Palettes, NamesTooLongToReadBackWholeAreRefused) {
  struct Case {
    size_t length;
    int written;
  } cases[] = {{1023, 1}, {1024, 0}, {5000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    messages().clear();
    // A good file is put in place first, so a refusal can be seen to leave it alone.
    write_file("out.pal", stone_file());
    const std::string name(c.length, 'n');
    PALETTE* p = new_palette("out.pal");
    // A valid material precedes the long one, so a writer that noticed the length only on reaching
    // it would already have produced output.
    palette_add_material(p, new_material("short"));
    palette_add_material(p, new_material(name.c_str()));
    p->changed = 1;
    EXPECT_EQ(write_palette(p), c.written);
    // Success returns 1 and clears the flag to 0; a refusal returns 0 and leaves it at 1.
    EXPECT_EQ(p->changed, 1 - c.written);
    palette_remove(p);
    PALETTE* back = read_palette("out.pal");
    ASSERT_NE(back, nullptr);
    if (c.written) {
      ASSERT_EQ(back->materials.count, 2);
      EXPECT_EQ(at(back, 1)->name, name);
    } else {
      EXPECT_TRUE(said("Could not write out.pal: a material name is longer than 1023 characters"));
      EXPECT_EQ(read_file("out.pal"), stone_file());
    }
    palette_remove(back);
  }
}

// Image names are single words of the file: one that would come back as another name
// (a blank splits it, an empty one takes the next key) makes the palette unwritten.
TEST_F(Palettes, ImageNamesThatWouldNotReadBackAreRefused) {
  // The two lengths sit on either side of the limit: 256 characters are written, 257 refused.
  const std::string longest(256, 'p'), too_long(257, 'p');
  struct Case {
    const char* what;
    std::string pattern, bump_map;
    int written;
  } cases[] = {
      {"plain", "wood.rgb", longest, 1},
      {"blank in the pattern", "my textures/wood.rgb", "", 0},
      {"tab in the bump map", "wood.rgb", "a\tb.rgb", 0},
      {"empty pattern", "", "", 0},
      {"long bump map", "wood.rgb", too_long, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages().clear();
    write_file("out.pal", stone_file());
    PALETTE* p = new_palette("out.pal");
    MATERIAL* m = new_material("wood");
    // For the empty pattern row this makes an empty text, not a null one. A null pattern is
    // written as the word NULL, whereas an empty text would leave the key without a word.
    m->properties.pattern = strdup(c.pattern.c_str());
    // An empty bump map in the table means none is set, so those rows are refused because of the
    // pattern alone.
    if (!c.bump_map.empty()) m->properties.bump_map = strdup(c.bump_map.c_str());
    palette_add_material(p, m);
    p->changed = 1;
    EXPECT_EQ(write_palette(p), c.written);
    palette_remove(p);
    if (c.written) {
      PALETTE* back = read_palette("out.pal");
      ASSERT_NE(back, nullptr);
      EXPECT_STREQ(at(back, 0)->properties.pattern, c.pattern.c_str());
      EXPECT_STREQ(at(back, 0)->properties.bump_map, c.bump_map.c_str());
      palette_remove(back);
    } else {
      EXPECT_TRUE(said("Could not write out.pal: the file name"));
      EXPECT_EQ(read_file("out.pal"), stone_file());
    }
  }
}

// A folder or a pipe under a palette's name is neither read (a pipe would wait for a
// writer) nor written in place (it would wait for a reader).
TEST_F(Palettes, AFolderOrAPipeIsNoPaletteFile) {
  ASSERT_EQ(mkdir("folder.pal", 0700), 0);
  // Nothing ever opens the other end of this pipe, so a plain blocking open of it would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo("pipe.pal", 0600), 0);
  for (const char* name : {"folder.pal", "pipe.pal"}) {
    EXPECT_EQ(read_palette(name), nullptr) << name;
    EXPECT_EQ(load_palette(name), nullptr) << name;
    PALETTE* p = new_palette(name);
    p->changed = 1;
    EXPECT_EQ(write_palette(p), 0) << name;
    EXPECT_TRUE(said(std::string("Could not write ") + name)) << name;
    palette_remove(p);
  }
  // A writer that renamed a finished file over the name would replace the pipe, so both are
  // checked to be what they were.
  EXPECT_TRUE(fs::is_directory("folder.pal"));
  EXPECT_TRUE(fs::is_fifo("pipe.pal"));
}

TEST_F(Palettes, ListsRemoveAnyItem) {
  LIST l;
  // l is a plain uninitialised local, so init_list must run before the first add.
  init_list(&l);
  int v[40];
  for (int& x : v) list_add(&l, &x);
  EXPECT_EQ(l.count, 40);
  EXPECT_EQ(l.capacity, 64);
  list_remove_item(&l, 0);
  // After the first removal 39 items are left, so 40 and -1 both lie outside the list and are
  // ignored.
  list_remove_item(&l, 40);
  list_remove_item(&l, -1);
  EXPECT_EQ(l.count, 39);
  // Later items move down one place, so the order is kept.
  EXPECT_EQ(l.items[0], &v[1]);
  // The items are addresses inside the local array v, so list_free must release the list's own
  // storage and not the items.
  list_free(&l);
  EXPECT_EQ(l.count, 0);
}

}  // namespace

namespace {

// A value that is no finite number leaves the key's value as it was (and the rest of its
// line unread), as any word that is no number does: a material of not-a-numbers would
// shade and shadow with them.
TEST_F(Palettes, ValuesThatAreNoFiniteNumberAreNotTaken) {
  PALETTE* plain = read_text("QZ_PL--0\nmaterial m\n ambient 0.25\nend\n");
  ASSERT_NE(plain, nullptr);
  // A plain struct copy: its text pointers die with the palette removed below, so only its numbers
  // are used afterwards.
  const MATERIAL_PROPERTIES fresh = at(plain, 0)->properties;
  palette_remove(plain);
  for (const char* value : {"nan", "-nan", "inf", "-inf", "+inf", "infinity", "NAN"}) {
    SCOPED_TRACE(value);
    const std::string v = value;
    // Each bad value is followed by something that shows how far the skipping goes. ambient on the
    // next line must still be read, while the 1 after the bad colour component must not be taken,
    // since a colour is stored whole or not at all.
    PALETTE* p = read_text("QZ_PL--0\nmaterial m\n transmit " + v + "\n ambient 0.25\n color 0.5 " + v +
                           " 1\n bump_map_scale " + v + "\nend\n");
    ASSERT_NE(p, nullptr);
    const MATERIAL_PROPERTIES& got = at(p, 0)->properties;
    EXPECT_EQ(got.transmit, fresh.transmit);
    EXPECT_FLOAT_EQ(got.ambient, 0.25f);
    EXPECT_EQ(std::memcmp(got.color, fresh.color, sizeof got.color), 0);
    EXPECT_EQ(got.bump_map_scale, fresh.bump_map_scale);
    palette_remove(p);
  }
}

// Damaged files: each is read without a crash or a read past its end, and what was read
// can be written.
TEST_F(Palettes, DamagedFilesAreReadSafely) {
  const std::string long_word(300, 'k');
  const std::string long_name(2000, 'n');
  // The row with a zero byte gives its length, 29, because a string built from the literal alone
  // would end at that byte. The count is that of materials kept: a block cut off anywhere still
  // yields its material, and even an empty file yields a palette, but an unknown word outside a
  // block yields none.
  struct {
    std::string text;
    int materials;  // -1: no palette
  } cases[] = {
      {"", 0},
      {"QZ_PL--0", 0},
      {"QZ_PL--0\nmaterial", 1},
      {"QZ_PL--0\nmaterial m\n comment \"never closed\n end\n", 1},
      {"QZ_PL--0\nmaterial m\n pattern", 1},
      {"QZ_PL--0\nmaterial m\n color 1 2", 1},
      {"QZ_PL--0\nmaterial m\n pattern_scale", 1},
      {"QZ_PL--0\nmaterial m\n shadows", 1},
      {"QZ_PL--0\nmaterial m\n " + long_word + " 1\nend\n", 1},
      {"QZ_PL--0\nmaterial " + long_name + "\nend\n", 1},
      {"QZ_PL--0\nmaterial m\n bump_map_scale 1e999\n ambient nan\nend\n", 1},
      {std::string("QZ_PL--0\nmaterial a\0b\n\xff\xfe\nend\n", 29), 1},
      {"QZ_PL--0\n" + long_word, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    PALETTE* p = read_text(c.text);
    if (c.materials < 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->materials.count, c.materials);
    for (int i = 0; i < p->materials.count; i++)
      EXPECT_LE(std::strlen(at(p, i)->name), 1023u);
    // written() expects success, so whatever the reader kept must pass the writer's own checks.
    // The name of 2000 characters does so because it was cut to at most 1023 on reading.
    written(p);
    palette_remove(p);
  }
}

}  // namespace
