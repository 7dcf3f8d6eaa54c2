// The forms' name rules: the directory check's normalisation, output names completed by
// the raster output type, dashed file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzx/names.h"
#include "qzx/setup.h"

// Each row is one rule of normalize_directory_text. A ".." takes the component before it away, so
// " Old" vanishes with its leading blank, and a trailing "./" or separator is dropped. Roots keep
// their slash ("c:" gives "c:/"), and an empty text becomes "/". A relative path stays relative.
TEST(NameRules, DirectoryTextNormalised) {
  struct Case {
    const char* typed;
    const char* normal;
  } cases[] = {
      {"C:/Work/ Old/../Images/./", "C:/Work/Images"},
      {"", "/"},
      {".", "./"},
      {"..", "../"},
      {"c:", "c:/"},
      {"D:\\", "D:/"},
      {"C:/Work/..", "C:/"},
      {"\\Data\\Renders Final\\", "/Data/Renders Final"},
      {"orvanta-renders/2024", "orvanta-renders/2024"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_directory_text(c.typed), c.normal) << c.typed;
}

// An extension already typed wins over the raster type, even one of another type. Only a dot in
// the last component counts: "renders.v2" is a directory, so "final" still gets ".rgb". Trailing
// blanks go, inner ones become underscores.
TEST(NameRules, OutputNamesTakeTheTypesExtensionOnlyWhenTheyHaveNone) {
  struct Case {
    const char* typed;
    int type;
    const char* name;
  } cases[] = {
      {"house", parse_raster_output("rgb,compressed").type, "house.rgb"},
      {"house", parse_raster_output("tiff,compressed").type, "house.tif"},
      {"house", parse_raster_output("tga,uncompressed").type, "house.tga"},
      {"house", parse_raster_output("bmp,uncompressed").type, "house.bmp"},
      {"house", parse_raster_output("pcx,compressed").type, "house.pcx"},
      {"my.house.tga", SETUP_TYPE_RGB, "my.house.tga"},
      {"walkthrough_of_the_house", SETUP_TYPE_TIFF, "walkthrough_of_the_house.tif"},
      {"c:\\renders.v2\\final", SETUP_TYPE_RGB, "c:/renders.v2/final.rgb"},
      {"renders/x.tiff", SETUP_TYPE_RGB, "renders/x.tiff"},
      {"my house \t", SETUP_TYPE_RGB, "my_house.rgb"},
      {"d:plan", SETUP_TYPE_TGA, "d:plan.tga"},
  };
  for (const Case& c : cases) {
    // A refused name compares as "(refused)" and fails with a readable text instead of
    // dereferencing an empty optional.
    EXPECT_EQ(make_output_name(c.typed, c.type).value_or("(refused)"), c.name) << c.typed;
  }
  EXPECT_FALSE(make_output_name("  ", SETUP_TYPE_RGB));
  // ".rgb" adds four characters, so NAME_PATH_MAX - 4 typed characters end exactly at the limit
  // and one more is refused.
  EXPECT_TRUE(make_output_name(std::string(NAME_PATH_MAX - 4, 'n'), SETUP_TYPE_RGB));
  EXPECT_FALSE(make_output_name(std::string(NAME_PATH_MAX - 3, 'n'), SETUP_TYPE_RGB));
}

TEST(NameRules, FileNamesKeepTheirLength) {
  EXPECT_EQ(dashed_file_name("walkthrough.seq"), "walkthrough.seq");
  // The blank, the backslash, the slash and the tab each become one dash, so 19 characters stay
  // 19.
  EXPECT_EQ(dashed_file_name("my walk\\take/2\t.seq"), "my-walk-take-2-.seq");
}

TEST(NameRules, SingleRules) {
  using Rule = std::string (*)(std::string_view);
  // The rules work on the text alone: "frames\\.." loses its ".." but not "frames". The base is
  // counted in bytes, so a two-byte letter gives two dashes.
  const struct {
    Rule rule;
    const char* what;
    const char* text;
    const char* result;
  } cases[] = {
      {without_trailing_separators, "trailing", "C:/Renders/./", "C:/Renders"},
      {without_trailing_separators, "trailing", "frames\\..", "frames"},
      {without_trailing_separators, "trailing", "/", "/"},
      {without_trailing_separators, "trailing", "...", "."},
      {dashes_for_blanks, "blanks", "my walk\tthrough\x01.seq", "my-walk-through-.seq"},
      {dashes_for_slashes, "slashes", "a/b\\c d", "a-b-c d"},
      {forward_slashes, "backslashes", "C:\\Work\\Images/x", "C:/Work/Images/x"},
      {lower_case, "lower", "House.RGB", "house.rgb"},
      {upper_case, "upper", "House.rgb", "HOUSE.RGB"},
      {three_character_base, "base", "walkthrough", "wal"},
      {three_character_base, "base", "a.b c", "a-b"},
      {three_character_base, "base", "", "-"},
      // The renderer's reader would drop a quote and end a word at a byte outside ASCII.
      {three_character_base, "base", "a'\"", "a--"},
      {three_character_base, "base", "\xc3\xa9t\x7f", "--t"},
      {dashed_file_name, "8.3 (whole)", "walkthrough.seq", "walkthrough.seq"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(c.text), c.result) << c.what << " " << c.text;
}
