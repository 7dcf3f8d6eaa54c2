// The viewer's configuration: the current project from the setup file's text, the three
// directories from the project file's, where the project file is looked for, what a "kx"
// program name asks for, the colour count of a display and the windows' layout.

#include "scout/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/paths.h"

namespace {

// Tables of inputs and expected results pin down the parsing and layout rules of the viewer's
// configuration. Most cases pass text or numbers straight to one function; the project file lookup
// instead needs real files and builds them in a temporary directory. Repeated keys are settled
// differently in the two text formats: the setup text takes the first project that is not empty,
// the project file the last value of a directory.
TEST(ViewerConfig, ProjectNameFromSetupText) {
  struct Case {
    const char* text;
    const char* project;
  } cases[] = {
      {"SETUP VERSION 2\r\nwarning=on\r\nproject=house\r\n", "house"},
      {"  Project=  old town  \r\n", "old town"},       // key in any case, value whole
      {"project=\r\nproject=second\n", "second"},        // an empty value names none
      {"project =house\n", ""},                          // a blank before "=" is another key
      {"projects=house\n", ""},
      {"# project=house\n", ""},
      {"", ""},
      {"project=a\nproject=b\n", "a"},                   // the first one read
  };
  for (const Case& c : cases) EXPECT_EQ(setup_project_name(c.text), c.project) << c.text;
}

TEST(ViewerConfig, ProjectFileDirectories) {
  // Blanks after "=" are skipped but those at the end of the line stay part of the directory,
  // unlike a project name, which loses both.
  struct Case {
    const char* text;
    const char* dgn;
    const char* out;
    const char* img;
  } cases[] = {
      {"imag_dgn_dir= /data/dgn\nimag_out_dir= /data/out\ndisp_img_dir= /data/img\n",
       "/data/dgn", "/data/out", "/data/img"},
      // The rest of the line, blanks included; no carriage return in a directory.
      {"imag_out_dir= C:\\My Images\\renders  \r\n", "root", "C:\\My Images\\renders  ", "root"},
      {"  IMAG_DGN_DIR=/x\r\nother=1\n", "/x", "root", "root"},
      {"imag_dgn_dir=\n", "root", "root", "root"},
      {"imag_dgn_dir= /a\nimag_dgn_dir= /b\n", "/b", "root", "root"},
  };
  for (const Case& c : cases) {
    // The preset "root" shows which directories the text left alone. A key with an empty value
    // leaves its directory as it was.
    ProjectDirs dirs{"root", "root", "root"};
    parse_project_file(c.text, &dirs);
    EXPECT_EQ(dirs.dgn_dir, c.dgn) << c.text;
    EXPECT_EQ(dirs.out_dir, c.out) << c.text;
    EXPECT_EQ(dirs.img_dir, c.img) << c.text;
  }
}

TEST(ViewerConfig, ProjectFileFromSettingsFirstThenRoot) {
  namespace fs = std::filesystem;
  const fs::path base = plat_temp_name("scout_config_", "");
  const fs::path root = base / "root", settings = base / "settings";
  fs::create_directories(root / "orvant" / "projects");
  fs::create_directories(settings / "projects");
  // The files stay empty, so the lookup can go only by their names and places.
  auto touch = [](const fs::path& p) { std::FILE* f = std::fopen(p.c_str(), "w"); std::fclose(f); };
  // The same name exists in both places, so the result shows that the settings directory wins.
  touch(root / "orvant" / "projects" / "both");
  touch(settings / "projects" / "both");
  touch(root / "orvant" / "projects" / "RootOnly");
  EXPECT_EQ(project_file_path(root, settings, "both"), (settings / "projects" / "both").string());
  // Found without regard to letter case.
  EXPECT_EQ(project_file_path(root, settings, "rootonly"),
            (root / "orvant" / "projects" / "RootOnly").string());
  EXPECT_EQ(project_file_path(root, settings, "none"), "");
  // An empty name joined to the directory would give the path of the projects directory itself,
  // which exists, so it must be answered with an empty path.
  EXPECT_EQ(project_file_path(root, settings, ""), "");
  // The checks above are EXPECTs, which carry on after a failure, so the temporary tree is still
  // removed.
  fs::remove_all(base);
}

TEST(ViewerConfig, ProgramNames) {
  // For "kx87g" the 8 becomes the layout tenths, the 7 the planes and the g sets gpipe. Directory,
  // extension and letter case do not matter. A character that does not fit its place leaves 0
  // there: "kxa7" keeps its 7 planes, and "kx94" its 9 tenths without any planes.
  struct Case {
    const char* argv0;
    int tenths, planes, gpipe;
  } cases[] = {
      {"/opt/orvanta/bin/scout", 0, 0, 0}, {"kx", 0, 0, 0},           {"/usr/bin/kx5", 5, 0, 0},
      {"kx87", 8, 7, 0},                   {"kx87g", 8, 7, 1},         {"C:\\BIN\\KX87G.EXE", 8, 7, 1},
      {"kxa7", 0, 7, 0},                   {"kx94", 9, 0, 0},          {"/kx/dir/scout", 0, 0, 0},
      {"kx0", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ProgramName p = parse_program_name(c.argv0);
    EXPECT_EQ(p.layout_tenths, c.tenths) << c.argv0;
    EXPECT_EQ(p.planes, c.planes) << c.argv0;
    EXPECT_EQ(p.gpipe, c.gpipe) << c.argv0;
  }
}

TEST(ViewerConfig, ColourCounts) {
  // From 8 down to 5 planes the count is the largest cube that fits: 6 * 6 * 6 = 216 of 256, 125
  // of 128, 64 of 64 and 27 of 32. Four planes use all 16 instead of a cube of 8. True colour
  // gives 2 to the 24th whatever the planes.
  struct Case {
    int true_color, planes, colours;
  } cases[] = {{1, 8, 16777216}, {0, 8, 216}, {0, 7, 125}, {0, 6, 64}, {0, 5, 27}, {0, 4, 16}};
  for (const Case& c : cases)
    EXPECT_EQ(display_colour_count(c.true_color, c.planes), c.colours) << c.planes;
}

TEST(ViewerConfig, LayoutAtTheWideScreenEdge) {
  // Frame 4, strip 36, screen height 768; rectangles worked out from the layout rules.
  struct Case {
    int W;
    WindowLayout layout;
  } cases[] = {
      {850, {{4, 560, 842, 168}, {4, 4, 730, 548}, {742, 4, 104, 270}, {742, 282, 104, 270}}},
      {851, {{4, 576, 626, 152}, {4, 4, 626, 564}, {638, 4, 209, 358}, {638, 370, 209, 358}}},
  };
  auto same = [](const WindowRect& a, const WindowRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  for (const Case& c : cases) {
    const WindowLayout l = compute_layout(c.W, 768, 4, 36);
    EXPECT_TRUE(same(l.menu, c.layout.menu)) << c.W << " menu " << l.menu.x << " " << l.menu.y << " "
                                             << l.menu.width << " " << l.menu.height;
    EXPECT_TRUE(same(l.scout, c.layout.scout)) << c.W;
    EXPECT_TRUE(same(l.plan, c.layout.plan)) << c.W;
    EXPECT_TRUE(same(l.elevation, c.layout.elevation)) << c.W;
  }
  // Fonts and panel scale change between the same two widths as the layout.
  EXPECT_STREQ(screen_fonts(850).big, "mono821b.22");
  EXPECT_STREQ(screen_fonts(850).medium, "mono821.14");
  EXPECT_EQ(screen_fonts(850).panel_scale, 1.0f);
  EXPECT_STREQ(screen_fonts(851).big, "mono821b.30");
  EXPECT_STREQ(screen_fonts(851).medium, "mono821.22");
  EXPECT_EQ(screen_fonts(851).panel_scale, 1.5f);
}

}  // namespace
