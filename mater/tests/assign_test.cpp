// Assignment sets: the file read and written back byte for byte, materials found in the
// referenced palettes or made as orphans, pairs out of range, parameter blocks, errors,
// and palettes kept alive while a set refers to them.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mater/mater.h"
#include "mater/tests/mater_test_support.h"

using namespace matertest;

namespace {

// Besides being read, this is the exact output expected of the writer: pairs ordered by level,
// numbers below ten padded to two places, and a parameter block that holds the defaults, as the
// set made in memory shows.
const char* const kExample =
    "QZ_AS--0\n"
    "\n"
    "rendering_parameters\n"
    " environment off\n"
    " override_background off\n"
    " background 0 0 0\n"
    " transmit_thresh 0.1\n"
    " reflect_thresh 0.01\n"
    " transmit_bounce 4\n"
    " reflect_bounce 1\n"
    " front NULL\n"
    " back NULL\n"
    " left NULL\n"
    " right NULL\n"
    " top NULL\n"
    " bottom NULL\n"
    "end\n"
    "\n"
    "palette stones.pal\n"
    "\n"
    "assign\n"
    "granite\n"
    " 5 3\n"
    "10 0\n"
    "end\n";

// A short valid beginning for tests that care only about what follows the parameters.
const char* const kParams =
    "QZ_AS--0\n\nrendering_parameters\n environment off\nend\n\n";

// Each test gets its own scratch directory with a small palette in it. Sets are released by the
// tests themselves, while the loaded lists are released here.
class Assignments : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    // In batch mode a file that is not found comes back under its given name; otherwise the search
    // would open a question box and wait for an answer.
    set_path_search_batch(1);
    write_file("stones.pal", "QZ_PL--0\n\nmaterial granite\n color 0.25 0.25 0.25\nend\n\n");
  }
  void TearDown() override {
    // Releases the loaded lists, so that a palette read by one test is not found already loaded by
    // the next.
    mater_cleanup();
    set_path_search_batch(0);
  }
  ASSIGNMENTS* read_text(const std::string& text) {
    write_file("in.mat", text);
    return read_assignments("in.mat");
  }
  // Turns the set towards out.mat, so in.mat stays as it was, and gives back what was written. The
  // set keeps the new path afterwards. The old path is freed and the new one made with strdup
  // because the set owns that text.
  std::string written(ASSIGNMENTS* set) {
    std::free(set->path);
    set->path = strdup("out.mat");
    // A set just read counts as unchanged, and only changed ones are written.
    set->changed = 1;
    EXPECT_EQ(write_assignments(set), 1);
    return read_file("out.mat");
  }
  ScratchDir dir_;
};

// Runs once under the usual locale and once under one with a decimal comma, where careless number
// handling would read 0.01 as 0 or write "0,01".
TEST_F(Assignments, ExampleReadAndWrittenBackByteForByte) {
  for (bool comma : {false, true}) {
    // A machine without such a locale skips the second round instead of failing.
    if (comma && !use_decimal_comma_locale()) break;
    ASSIGNMENTS* set = read_text(kExample);
    ASSERT_NE(set, nullptr);
    EXPECT_FLOAT_EQ(set->parameters.reflect_thresh, 0.01f);
    EXPECT_EQ(written(set), kExample) << "decimal comma " << comma;
    assign_remove(set);
  }
  // Puts the decimal point back, so the rest of this test and the later ones do not depend on the
  // loop.
  std::setlocale(LC_NUMERIC, "C");

  ASSIGNMENTS* set = read_text(kExample);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->changed, 0);
  MATERIAL* m = assign_get_assignment(set, 5, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "granite");
  // 0.25 has an exact float value, so plain equality is enough. It also differs from the default
  // 0.5, which shows that the colour came from the palette file.
  EXPECT_EQ(m->properties.color[0], 0.25f);
  // Both pairs must lead to the same material, not to two copies of it.
  EXPECT_EQ(assign_get_assignment(set, 10, 0), m);
  EXPECT_EQ(assign_find_palette(set, "stones.pal"), m->palette);
  EXPECT_EQ(written(set), kExample);
  assign_remove(set);
  EXPECT_TRUE(messages().empty());
}

// The pairs are added in the opposite order to the example, 10 before 5, so an equal result shows
// that the output order does not depend on the order of adding.
TEST_F(Assignments, MadeInMemoryTheWriterGivesTheExample) {
  ASSIGNMENTS* set = new_assignments("new.mat");
  PALETTE* p = load_palette("stones.pal");
  ASSERT_NE(p, nullptr);
  // The palette joins before the assignments, because a name is looked up among the palettes the
  // set has at that moment.
  assign_add_palette(set, p);
  assign_add_assignment(set, 10, 0, "granite");
  assign_add_assignment(set, 5, 3, "granite");
  assign_add_assignment(set, 64, 0, "granite");  // out of range: nothing
  EXPECT_EQ(written(set), kExample);
  assign_remove(set);
}

// The two palettes define "red" differently, so the colour tells which one was used: 1 from a.pal,
// 0.5 from b.pal.
TEST_F(Assignments, LastReferencedPaletteWinsAndUnknownNamesBecomeOrphans) {
  write_file("a.pal", "QZ_PL--0\nmaterial red\n color 1 0 0\nend\n");
  write_file("b.pal", "QZ_PL--0\nmaterial red\n color 0.5 0 0\nend\n");
  ASSIGNMENTS* set = read_text(std::string(kParams) +
                               "palette a.pal\npalette b.pal\npalette a.pal\npalette gone.pal\n"
                               "assign\n  red\n 1 1\n  Mystery stone\n2 2\n3 3\n"
                               "7 7 ignored\n#note\nred\n4 4\nend\n");
  ASSERT_NE(set, nullptr);
  // Four palette lines leave two entries: the second a.pal is not added again and gone.pal does
  // not exist. The repeated line does not move a.pal behind b.pal either, or the colour below
  // would be 1.
  EXPECT_EQ(set->palettes.count, 2);
  EXPECT_EQ(assign_get_assignment(set, 1, 1)->properties.color[0], 0.5f);
  MATERIAL* orphan = assign_get_assignment(set, 2, 2);
  ASSERT_NE(orphan, nullptr);
  // The leading blanks are gone, but the blank inside the name is kept.
  EXPECT_STREQ(orphan->name, "Mystery stone");
  EXPECT_EQ(orphan->palette, &set->orphans);
  // 0.5 here is the default colour, since an orphan has no palette to take one from.
  EXPECT_EQ(orphan->properties.color[0], 0.5f);
  // Words after a pair are ignored, and the "#note" line that follows is not taken for a name.
  EXPECT_EQ(assign_get_assignment(set, 7, 7), orphan);

  std::string out = written(set);
  // Equal names from different palettes share one name line.
  EXPECT_NE(out.find("palette a.pal\npalette b.pal\n\nassign\nred\n 1 1\n 4 4\n"
                     "Mystery stone\n 2 2\n 3 3\n 7 7\nend\n"),
            std::string::npos)
      << out;
  assign_remove(set);
}

// Levels run from 1 to 63 and colours go up to 255. The pairs lie just outside those limits, and
// 63 255 is the last one accepted. Colour 0 is valid, as the example's "10 0" shows, but level 0
// is not.
TEST_F(Assignments, PairsOutOfRangeAreReportedAndPairsBeforeANameClear) {
  ASSIGNMENTS* set = read_text(std::string(kParams) +
                               "palette stones.pal\nassign\n5 5\ngranite\n64 0\n0 5\n1 256\n"
                               "99999999999 1\n63 255\nend\n");
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(said("2:assign 64 0 64 0: level or color out of range\n"));
  EXPECT_TRUE(said("2:assign 0 5 0 5: level or color out of range\n"));
  EXPECT_TRUE(said("2:assign 1 256 1 256: level or color out of range\n"));
  // The three messages above and one for 99999999999, whose text is not compared.
  EXPECT_EQ(messages().size(), 4u);
  // The pair stood before any name, so it has no material.
  EXPECT_EQ(assign_get_assignment(set, 5, 5), nullptr);
  EXPECT_NE(assign_get_assignment(set, 63, 255), nullptr);
  EXPECT_EQ(assign_get_assignment(set, 64, 0), nullptr);
  EXPECT_EQ(assign_get_assignment(nullptr, 5, 3), nullptr);
  assign_remove(set);
}

// A second block does not add to the first: threshold, bounce count, image and background all go
// back to their defaults, and only the flag it names is set.
TEST_F(Assignments, AParameterBlockStartsFromTheDefaults) {
  write_file("sky.rgb", "x");
  ASSIGNMENTS* set = read_text(
      "QZ_AS--0\nrendering_parameters\n reflect_thresh 0.5\n reflect_bounce 9\n top sky.rgb\n"
      " background 1 0.5 0.25\nend\n"
      "rendering_parameters\n environment on\nend\n");
  ASSERT_NE(set, nullptr);
  const RENDER_PARAMS& p = set->parameters;
  EXPECT_EQ(p.flags, RENDER_ENVIRONMENT);
  EXPECT_FLOAT_EQ(p.reflect_thresh, 0.01f);
  EXPECT_EQ(p.reflect_bounce, 1);
  EXPECT_EQ(p.top, nullptr);
  EXPECT_EQ(p.background[0], 0.0f);
  assign_remove(set);

  set = read_text("QZ_AS--0\nrendering_parameters\n override_background on\n top sky.rgb\n"
                  " background 1 0.5 0.25\n transmit_bounce 7\nend\n");
  ASSERT_NE(set, nullptr);
  RENDER_PARAMS* copy = assign_extract_param(set);
  EXPECT_STREQ(copy->top, "sky.rgb");
  // Different pointers show that the copy has its own text, which is what lets it be freed
  // separately.
  EXPECT_NE(copy->top, set->parameters.top);
  EXPECT_EQ(copy->transmit_bounce, 7);
  std::string out = written(set);
  EXPECT_NE(out.find(" override_background on\n background 1 0.5 0.25\n"), std::string::npos);
  EXPECT_NE(out.find(" top sky.rgb\n"), std::string::npos);
  copy->flags = 0;
  assign_set_param(set, copy);
  // Freeing the copy before looking at the set shows that assign_set_param took its own texts; a
  // shared pointer would be dead in the check of the image name.
  render_params_free(copy);
  EXPECT_EQ(set->changed, 1);
  EXPECT_STREQ(set->parameters.top, "sky.rgb");
  assign_remove(set);
}

// A missing file is silent, while one with wrong contents is reported, so the messages are checked
// apart in each case.
TEST_F(Assignments, BadFilesGiveNoSet) {
  EXPECT_EQ(read_assignments("missing.mat"), nullptr);
  EXPECT_TRUE(messages().empty());

  EXPECT_EQ(read_text("QZ_PL--0\n"), nullptr);
  EXPECT_TRUE(said("2:bad assign magic\n"));
  EXPECT_EQ(read_text(""), nullptr);

  messages().clear();
  EXPECT_EQ(read_text(std::string(kParams) + "pallete stones.pal\n"), nullptr);
  EXPECT_TRUE(said("2:syntax error pallete\n"));

  // A block ended by a word that is not a key: its value is read as a top-level word.
  messages().clear();
  EXPECT_EQ(read_text("QZ_AS--0\nrendering_parameters\n glow 3\nend\n"), nullptr);
  EXPECT_TRUE(said("2:syntax error 3\n"));

  // Found under its base name; the file ends inside an assignment block.
  write_file("found.mat", std::string(kParams) + "assign\ngranite\n1 1");
  // The directory does not exist, so the file is found by its base name. The path records where it
  // was found and the name keeps what was asked for, as with palettes.
  ASSIGNMENTS* set = read_assignments("/elsewhere/found.mat");
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->path, "found.mat");
  EXPECT_STREQ(set->name, "/elsewhere/found.mat");
  // The last line has no line end, yet its pair counts.
  EXPECT_NE(assign_get_assignment(set, 1, 1), nullptr);
  assign_remove(set);
}

// A set read outside the loaded lists (as the pen tables read theirs) keeps its palettes
// and their materials after the lists are released.
TEST_F(Assignments, PalettesStayAliveWhileASetRefersToThem) {
  ASSIGNMENTS* set = read_text(kExample);
  ASSERT_NE(set, nullptr);
  // Reading the set also put its palette into the loaded list, so the list and the set both hold
  // it.
  EXPECT_EQ(mater_palettes.count, 1);
  // The list gives up its hold here. The set's own hold keeps the count above zero, so the palette
  // and the granite material survive until assign_remove.
  mater_cleanup();
  EXPECT_EQ(mater_palettes.count, 0);
  MATERIAL* m = assign_get_assignment(set, 5, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "granite");
  EXPECT_STREQ(m->palette->name, "stones.pal");
  assign_remove(set);
}

// No in.mat exists at first, so the set is made new; the later load must return that same set and
// not look for a file.
TEST_F(Assignments, LoadedListsFindEachFileOnce) {
  ASSIGNMENTS* a = create_assignments("in.mat");
  EXPECT_EQ(load_assignments("in.mat"), a);
  EXPECT_EQ(mater_assignments.count, 1);
  PALETTE* p = load_palette("stones.pal");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(load_palette("stones.pal"), p);
  // The full path and the bare name lead to the same palette, so files are not told apart by
  // spelling alone.
  EXPECT_EQ(find_palette((dir_.path() / "stones.pal").c_str()), p);
  EXPECT_EQ(create_palette("new.pal"), create_palette("new.pal"));
  // stones.pal and new.pal, although each was asked for more than once.
  EXPECT_EQ(mater_palettes.count, 2);

  // Writing writes what changed: the new set, and the new palette.
  assign_add_assignment(a, 1, 2, "granite");
  // stones.pal is loaded but not yet part of the set, so "granite" becomes an orphan. After
  // assign_add_palette the same name is found in the palette.
  EXPECT_EQ(assign_get_assignment(a, 1, 2)->palette, &a->orphans);
  assign_add_palette(a, p);
  assign_add_assignment(a, 1, 3, "granite");
  EXPECT_EQ(assign_get_assignment(a, 1, 3)->palette, p);
  // Removes the orphan's pair, so that only 1 3 is left to be written under the name.
  assign_delete_assignment(a, 1, 2);
  // The palette is still empty; without the mark write_palette would return before creating its
  // file. The file then holds the heading alone.
  find_palette("new.pal")->changed = 1;
  mater_write_cleanup();
  EXPECT_EQ(read_file("in.mat").find("granite\n 1 3\nend\n") != std::string::npos, true);
  EXPECT_EQ(read_file("new.pal"), "QZ_PL--0\n\n");
}

}  // namespace

namespace {

// An assignment to a material whose name the reader would cut is not written.
TEST_F(Assignments, NamesTooLongToReadBackWholeAreRefused) {
  // One character more than the 1023 the reader keeps.
  const std::string name(1024, 'g');
  ASSIGNMENTS* set = new_assignments("out.mat");
  assign_add_assignment(set, 1, 2, "granite");
  assign_add_assignment(set, 3, 4, name.c_str());
  set->changed = 1;
  EXPECT_EQ(write_assignments(set), 0);
  // The mark stays, so the set still counts as unsaved. The valid pair beside the long name does
  // not get a partial file written.
  EXPECT_EQ(set->changed, 1);
  EXPECT_TRUE(said("Could not write out.mat: a material name is longer than 1023 characters"));
  EXPECT_FALSE(std::filesystem::exists("out.mat"));
  assign_remove(set);
}

// A name beginning with digits is a name line unless a number stands alone at its start,
// so such materials keep their pairs across a write and a read.
TEST_F(Assignments, NamesBeginningWithDigitsReadBack) {
  // In "3dwood" and "12x 4" the digits run straight into a letter, so no number stands alone at
  // the start. "12x 4" also shows that a later number does not turn the line into a pair.
  ASSIGNMENTS* set = new_assignments("out.mat");
  assign_add_assignment(set, 1, 2, "granite");
  assign_add_assignment(set, 5, 3, "3dwood");
  assign_add_assignment(set, 7, 0, "12x 4");
  set->changed = 1;
  ASSERT_EQ(write_assignments(set), 1);
  assign_remove(set);
  ASSIGNMENTS* back = read_assignments("out.mat");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(assign_get_assignment(back, 5, 3), nullptr);
  EXPECT_STREQ(assign_get_assignment(back, 5, 3)->name, "3dwood");
  ASSERT_NE(assign_get_assignment(back, 7, 0), nullptr);
  EXPECT_STREQ(assign_get_assignment(back, 7, 0)->name, "12x 4");
  EXPECT_STREQ(assign_get_assignment(back, 1, 2)->name, "granite");
  assign_remove(back);
}

// Names that would come back as a pair, or not at all, are refused with the old file kept.
TEST_F(Assignments, NamesThatCannotReadBackAreRefused) {
  // "12", "5 3" and "3\tx" begin with a number standing alone, so the reader would take them for
  // pair lines, whole or damaged.
  for (const char* name : {"12", "5 3", "3\tx", "_wood", "-1"}) {
    write_file("out.mat", "old");
    ASSIGNMENTS* set = new_assignments("out.mat");
    assign_add_assignment(set, 1, 2, "granite");
    assign_add_assignment(set, 3, 4, name);
    set->changed = 1;
    // Cleared in each round, so that a message left by the previous name cannot satisfy the check.
    messages().clear();
    EXPECT_EQ(write_assignments(set), 0) << name;
    EXPECT_EQ(set->changed, 1) << name;
    EXPECT_TRUE(said("would not read back as a name")) << name;
    // The old contents show that the names were checked before the file was opened for writing.
    EXPECT_EQ(read_file("out.mat"), "old") << name;
    assign_remove(set);
  }
}

// A palette or environment image whose name a blank would split is not written: the
// palette word would end the set with a syntax error when read back.
TEST_F(Assignments, FileNamesWithBlanksAreRefused) {
  // Both kinds of file name are read as single words, so each is tried alone, with nothing else
  // wrong in the set.
  for (bool palette : {true, false}) {
    SCOPED_TRACE(palette ? "palette" : "environment image");
    write_file("out.mat", "old");
    ASSIGNMENTS* set = new_assignments("out.mat");
    if (palette) {
      // The palette itself is valid and loads under this name; only the reference to it cannot be
      // written.
      write_file("my stones.pal", "QZ_PL--0\n\nmaterial granite\nend\n\n");
      assign_add_palette(set, load_palette("my stones.pal"));
    } else {
      // The set owns its image names, so this must be allocated text and not a literal.
      set->parameters.front = strdup("sky front.rgb");
    }
    set->changed = 1;
    messages().clear();
    EXPECT_EQ(write_assignments(set), 0);
    EXPECT_TRUE(said("Could not write out.mat: the file name"));
    EXPECT_EQ(read_file("out.mat"), "old");
    assign_remove(set);
  }
}

// A damaged pair line (one number, or a number and a word) is still passed over.
TEST_F(Assignments, DamagedPairLinesAreIgnored) {
  // A skipped line must neither end the block nor change the current name, so 2 7 still goes to
  // granite. Nor may the lone 5 take the 12 from the next line as its colour.
  ASSIGNMENTS* set = read_text("QZ_AS--0\nassign\ngranite\n5\n12 x\n 2 7\nend\n");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(assign_get_assignment(set, 2, 7), nullptr);
  EXPECT_STREQ(assign_get_assignment(set, 2, 7)->name, "granite");
  EXPECT_EQ(assign_get_assignment(set, 5, 0), nullptr);
  EXPECT_EQ(assign_get_assignment(set, 12, 0), nullptr);
  assign_remove(set);
}

// Files that stop after a keyword or within its values, numbers too large for their type, and
// lines with too few numbers. Each must still give a set that can be written and released.
TEST_F(Assignments, DamagedFilesAreReadSafely) {
  const std::string long_line(3000, 'g');
  const char* sets[] = {
      "QZ_AS--0\nassign",
      "QZ_AS--0\npalette",
      "QZ_AS--0\nrendering_parameters",
      "QZ_AS--0\nrendering_parameters\n top",
      "QZ_AS--0\nrendering_parameters\n background 1 2",
      "QZ_AS--0\nrendering_parameters\n reflect_bounce 99999999999\nend\n",
      "QZ_AS--0\nassign\n\r\n-1 -1\n1\n1 x\n9999999999999999999999 5\nend\nassign\nend\n",
  };
  for (const char* text : sets) {
    SCOPED_TRACE(text);
    ASSIGNMENTS* set = read_text(text);
    ASSERT_NE(set, nullptr);
    // The text is not compared, but the helper itself expects the write to succeed.
    written(set);
    assign_remove(set);
  }
  // A name of 3000 characters is cut to 1023, and the rest of the line must not become a name of
  // its own, or the pair after it would go to the wrong material.
  ASSIGNMENTS* set = read_text("QZ_AS--0\nassign\n" + long_line + "\n1 1\nend\n");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(std::strlen(assign_get_assignment(set, 1, 1)->name), 1023u);
  assign_remove(set);
}

}  // namespace
