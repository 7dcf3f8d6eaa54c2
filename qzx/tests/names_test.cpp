// The forms' name rules: numbered files collapsed into ranges, the directory check's
// normalisation, output names completed by the raster output type, dashed file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzx/names.h"
#include "qzx/setup.h"

using Names = std::vector<std::string>;

TEST(FileLists, NumberedNamesCollapseIntoRanges) {
  struct Case {
    Names names;
    Names listed;
  } cases[] = {
      {{"a00001.rgb", "a00002.rgb", "a00003.rgb", "a00005.rgb", "b.rgb"},
       {"a.rgb,1,3", "a00005.rgb", "b.rgb"}},
      {{"shot00000.tga", "shot00001.tga"}, {"shot00000.tga", "shot00001.tga"}},
      {{"frame12345"}, {"frame12345"}},
      {{"frame12345", "frame12346"}, {"frame,12345,12346"}},
      {{"my.walk00001.rgb", "my.walk00002.rgb", "my.walk00003.rgb"}, {"my.walk.rgb,1,3"}},
      // Another base or extension, or a plain name between, ends a range.
      {{"a00001.rgb", "a00002.tga", "b00003.tga", "b00004.tga"},
       {"a00001.rgb", "a00002.tga", "b.tga,3,4"}},
      {{"a00001.rgb", "a00002.rgb", "a00002x.rgb", "a00003.rgb", "a00004.rgb"},
       {"a.rgb,1,2", "a00002x.rgb", "a.rgb,3,4"}},
      // Five digits alone, or letters among them, are no number.
      {{"00001.rgb", "00002.rgb", "ab0c001.rgb"}, {"00001.rgb", "00002.rgb", "ab0c001.rgb"}},
      {{"Walk00001.rgb", "walk00002.rgb"}, {"Walk00001.rgb", "walk00002.rgb"}},
      {{"long_render_name_of_the_house00099.tif", "long_render_name_of_the_house00100.tif"},
       {"long_render_name_of_the_house.tif,99,100"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapse_numbered_names(c.names), c.listed) << ::testing::PrintToString(c.names);
  }
  const Names plain = {"a00001.rgb", "a00002.rgb", "a00003.rgb", "a00005.rgb", "b.rgb"};
  EXPECT_EQ(names_for_list_mode(plain, LIST_MODE_FILES), plain);
  EXPECT_EQ(names_for_list_mode(plain, LIST_MODE_SEQUENCES), (Names{"a.rgb,1,3", "a00005.rgb", "b.rgb"}));
}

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
    EXPECT_EQ(make_output_name(c.typed, c.type).value_or("(refused)"), c.name) << c.typed;
  }
  EXPECT_FALSE(make_output_name("  ", SETUP_TYPE_RGB));
  EXPECT_TRUE(make_output_name(std::string(NAME_PATH_MAX - 4, 'n'), SETUP_TYPE_RGB));
  EXPECT_FALSE(make_output_name(std::string(NAME_PATH_MAX - 3, 'n'), SETUP_TYPE_RGB));
}

TEST(NameRules, FileNamesKeepTheirLength) {
  EXPECT_EQ(dashed_file_name("walkthrough.seq"), "walkthrough.seq");
  EXPECT_EQ(dashed_file_name("my walk\\take/2\t.seq"), "my-walk-take-2-.seq");
}
