// The render job form in the window layer's harness with the build's render.frm on a
// suite root of the test's own: messages of missing and refused files and values, the
// options' exclusions, the image size and region from the view file, the preview against
// its documented look, and the queue's response files, lists and job directories (the
// spooler is fakerender, recording how it was started).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forms/layer.h"
#include "forms/tests/forms_harness.h"
#include "jobpanel/panel.h"
#include "platform/tests/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace formstest;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class PanelTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    panel_reset();
    fs::create_directories(dir_ / "root/orvant");
    fs::create_directories(dir_ / "root/bin");
    fs::create_symlink(JOBPANEL_FORMS_DIR, dir_ / "root/orvant/forms_a");
    fs::create_symlink(FAKERENDER_BINARY, dir_ / "root/bin/spooler");
    fs::create_directories(dir_ / "work/out");
    write_file(dir_ / "work/house.dgn", "design");
    write_file(dir_ / "work/house.kxa", "Name = $scout\nFrame = 0\nX_max = 639\nY_max = 479\n"
                                        "Name = walk\nFrame = 12\nName = $hidden\nFrame = 13\n"
                                        "Name = back\nFrame = 007\n");
    write_file(dir_ / "work/my.dir/Plan.DGN", "design");
    write_file(dir_ / "work/my.dir/Plan.kxa", "X_max = 99\n");
    write_file(dir_ / "work/notes.txt", "text");
    old_cwd_ = fs::current_path();
    fs::current_path(dir_ / "work");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    panel_reset();
    FormsTest::TearDown();
  }

  static FI_form* form() { return panel().form; }
  static std::string text(int label) {
    char buffer[1024] = {};
    FIg_get_text(form(), label, buffer, sizeof buffer);
    return buffer;
  }
  static int state(int label) {
    int s = -1;
    FIg_get_state(form(), label, &s);
    return s;
  }
  static bool enabled(int label) {
    uint32_t attrs = 0;
    FIg_get_attr(form(), label, &attrs);
    return !(attrs & FI_DISABLED);
  }
  // A press of a toggle or check list that leaves it in `on`.
  static void set(int label, bool on) {
    FIg_set_state(form(), label, on ? 1 : 0);
    panel_notify(100, label, on ? 1 : 0, form());
  }
  static void press(int label) { panel_notify(100, label, 1, form()); }
  static void type(int label, const std::string& t) {
    FIg_set_text(form(), label, t.c_str());
    panel_notify(100, label, 0, form());
  }
  static void choose_target(int target) {
    if (panel().target != target) panel_notify(100, G_TARGET, target, form());
  }
  std::vector<std::string> job_dirs() const {
    std::vector<std::string> dirs;
    if (!fs::exists(dir_ / "settings/jobs")) return dirs;
    for (const auto& e : fs::directory_iterator(dir_ / "settings/jobs")) dirs.push_back(e.path());
    std::sort(dirs.begin(), dirs.end());
    return dirs;
  }
  // The spooler's record: its arguments, once fakerender wrote them all.
  std::vector<std::string> spooler_starts() const {
    const std::string record = dir_ / "record.txt";
    for (int k = 0; k < 100; ++k) {
      const std::string t = read_file(record);
      size_t ends = 0;
      for (const std::string& l : lines_of(t)) ends += l == "end";
      if (ends >= expected_starts_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::string> lists;
    const std::vector<std::string> l = lines_of(read_file(record));
    for (size_t k = 0; k + 2 < l.size(); ++k)
      if (l[k].rfind("pid ", 0) == 0) lists.push_back(l[k + 2]);
    return lists;
  }

  void start() {
    ASSERT_EQ(FI_set_form_path(JOBPANEL_FORMS_DIR), 0);
    panel_start();
    ASSERT_NE(form(), nullptr);
  }

  // The drawing house.dgn, to be rendered still to out/house.rgb, accepted.
  void accept_house_still() {
    start();
    type(G_PATH, "house.dgn");
    choose_target(1);
    type(G_PATH, "out/house.rgb");
    press(G_ACCEPT);
  }

  ScratchDir dir_;
  ScopedEnv root_{"ORVANTA", (dir_ / "root").c_str()};
  ScopedEnv settings_{"ORVANTA_WINDIR", (dir_ / "settings").c_str()};
  ScopedEnv record_{"FAKERENDER_RECORD", (dir_ / "record.txt").c_str()};
  fs::path old_cwd_;
  size_t expected_starts_ = 1;
};

TEST_F(PanelTest, MissingAndRefusedFiles) {
  run_forms([&] {
    start();
    press(G_ACCEPT);
    EXPECT_EQ(text(G_MESSAGE), "Must specify a design file name .");
    EXPECT_TRUE(job_dirs().empty());

    struct Typed {
      const char* typed;
      const char* message;
      const char* design;  // the design file afterwards
    } designs[] = {
        {"notes.txt", "Not a design file", ""},
        {"missing.dgn", "No such file or directory", ""},
        {"my.dir\\Plan.DGN", "", "my.dir/Plan.DGN"},
        {"house", "", "house.dgn"},
        {"./sub/../house.dgn", "", "house.dgn"},
    };
    for (const Typed& t : designs) {
      type(G_PATH, t.typed);
      EXPECT_EQ(text(G_MESSAGE), t.message) << t.typed;
      const std::string expected = *t.design ? dir_ / ("work/" + std::string(t.design)) : "";
      if (*t.design) EXPECT_EQ(panel().design.path, expected) << t.typed;
      if (*t.design) EXPECT_EQ(text(G_PATH), expected);
    }
    // Blanks would split the response file's words; a long path is refused, never cut.
    write_file(dir_ / "work/with blank.dgn", "design");
    type(G_PATH, "with blank.dgn");
    EXPECT_EQ(text(G_MESSAGE), "No blanks allowed in a path: " + (dir_ / "work/with blank.dgn"));
    EXPECT_EQ(panel().design.path, dir_ / "work/house.dgn");
    type(G_PATH, "/" + std::string(300, 'a') + ".dgn");
    EXPECT_EQ(text(G_MESSAGE), "Path longer than 255 characters refused.");
    EXPECT_EQ(panel().design.path, dir_ / "work/house.dgn");
    // The renderer's reader drops quotes (reading on across lines) and ends a word at a
    // byte outside ASCII: such a name would render or write another file.
    for (const char* name : {"it's.dgn", "say\"hi\".dgn", "caf\xc3\xa9.dgn"}) {
      write_file(dir_ / ("work/" + std::string(name)), "design");
      type(G_PATH, name);
      EXPECT_EQ(text(G_MESSAGE), "No quotes or characters outside plain ASCII allowed in a path: " +
                                     (dir_ / ("work/" + std::string(name))));
      EXPECT_EQ(panel().design.path, dir_ / "work/house.dgn");
    }

    choose_target(1);
    type(G_PATH, "out");
    EXPECT_TRUE(panel().output.directory);
    EXPECT_EQ(text(G_PATH), dir_ / "work/out/");
    press(G_ACCEPT);
    EXPECT_EQ(text(G_MESSAGE), "Must specify an output file name.");
    type(G_PATH, "out/house");
    EXPECT_EQ(panel().output.path, dir_ / "work/out/house.rgb");
    write_file(dir_ / "work/out/old.rgb", "x");
    type(G_PATH, "out/old.rgb");
    EXPECT_EQ(text(G_MESSAGE), "Output file exists. Specify a new file or it will be over-written.");
    type(G_TYPE, "tga");
    EXPECT_EQ(text(G_MESSAGE), "Output file extension updated.");
    EXPECT_EQ(text(G_PATH), dir_ / "work/out/old.tga");
    // The type's first three characters are the extension: "a/b" would make the output
    // the file "b" in the directory "old.a".
    std::filesystem::create_directories(dir_ / "work/out/old.a");
    for (const char* separated : {"a/b", "a\\b"}) {
      type(G_TYPE, separated);
      EXPECT_EQ(text(G_MESSAGE), std::string("No path separators allowed in the output type: ") + separated);
      EXPECT_EQ(text(G_TYPE), "tga");
      EXPECT_EQ(panel().output.path, dir_ / "work/out/old.tga");
    }
    type(G_TYPE, "t'a");
    EXPECT_EQ(text(G_MESSAGE), "No quotes or characters outside plain ASCII allowed in the output type: t'a");
    EXPECT_EQ(text(G_TYPE), "tga");
    // The renderers refuse to write gif and pcx once the job runs: the type is refused here.
    for (const char* unwritten : {"pcx", "GIF", "gif,compressed", "Pcx,uncompressed"}) {
      type(G_TYPE, unwritten);
      EXPECT_EQ(text(G_MESSAGE), std::string("The renderers cannot write the output type: ") + unwritten);
      EXPECT_EQ(text(G_TYPE), "tga");
      EXPECT_EQ(panel().type, "tga");
      EXPECT_EQ(panel().output.path, dir_ / "work/out/old.tga");
    }
    EXPECT_TRUE(job_dirs().empty());
  });
}

// With no type typed the job has no "-o" line and its renderer takes setup.txt's raster
// output: one the renderers cannot write is refused at Accept and at Queue, a typed type
// still goes through, and a type they write is left to the renderer.
TEST_F(PanelTest, ASetupOutputTheRenderersCannotWriteIsRefused) {
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    choose_target(1);
    type(G_PATH, "out/house.rgb");
    for (const char* unwritten : {"gif,compressed", "PCX,uncompressed", "gif"}) {
      write_file(dir_ / "settings/setup.txt",
                 std::string("SETUP VERSION 2\r\nwarning=on\r\nraster_output=") + unwritten + "\r\n");
      SCOPED_TRACE(unwritten);
      const std::string refused = std::string("The renderers cannot write the output type: ") +
                                  (unwritten[0] == 'g' ? "gif," : "pcx,") +
                                  (std::strstr(unwritten, "un") ? "uncompressed" : "compressed");
      press(G_ACCEPT);
      EXPECT_EQ(text(G_MESSAGE), refused);
      set(G_QUEUE, true);
      EXPECT_EQ(text(G_MESSAGE), refused);
      EXPECT_EQ(state(G_QUEUE), 0);
      EXPECT_FALSE(panel().queue_page);
      EXPECT_TRUE(panel().queue.empty());
      EXPECT_TRUE(job_dirs().empty());
    }
    type(G_TYPE, "tga");
    press(G_ACCEPT);
    ASSERT_EQ(job_dirs().size(), 1u);
    EXPECT_EQ(lines_of(read_file(job_dirs()[0] + "/qzx0.cmd")),
              (std::vector<std::string>{"-o tga", dir_ / "work/house.dgn", dir_ / "work/out/house.tga"}));
    type(G_TYPE, "");
    write_file(dir_ / "settings/setup.txt", "SETUP VERSION 2\r\nraster_output=bmp,compressed\r\n");
    set(G_QUEUE, true);
    EXPECT_TRUE(panel().queue_page);
    ASSERT_EQ(panel().queue.jobs().size(), 1u);
    EXPECT_FALSE(panel().queue.jobs()[0].values.type);
  });
}

TEST_F(PanelTest, OptionsExcludeEachOther) {
  run_forms([&] {
    start();
    type(G_BASE_ONE, "frames");
    EXPECT_EQ(text(G_BASE_ONE), "fra");
    EXPECT_EQ(text(G_BASE_RANGE), "fra");
    type(G_BASE_RANGE, "a/b c");
    EXPECT_EQ(text(G_BASE_ONE), "a-b");

    set(G_FLASH, true);
    EXPECT_EQ(state(G_FLASH), 1);
    set(G_SCANSHADE, true);
    EXPECT_EQ(state(G_FLASH), 0);
    EXPECT_FALSE(enabled(G_FLASH));
    set(G_RAY, true);
    EXPECT_TRUE(enabled(G_FLASH));

    set(G_ANTIALIAS, true);
    set(G_HIGH_RES, true);
    EXPECT_EQ(panel().bits & OPT_ANTIALIAS, OPT_ANTIALIAS_HIGH);
    EXPECT_FALSE(enabled(G_PEN_CODED));
    set(G_ANTIALIAS, false);
    EXPECT_TRUE(enabled(G_PEN_CODED));
    set(G_PEN_CODED, true);
    for (int label : {G_ANTIALIAS, G_FILTER, G_STEREO, G_RANGE}) {
      EXPECT_FALSE(enabled(label)) << label;
      EXPECT_EQ(state(label), 0) << label;
    }
    set(G_PEN_CODED, false);
    for (int label : {G_ANTIALIAS, G_FILTER, G_STEREO, G_RANGE}) EXPECT_TRUE(enabled(label)) << label;

    set(G_RANGE, true);
    EXPECT_FALSE(enabled(G_REGION));
    EXPECT_FALSE(enabled(G_PEN_CODED));
    set(G_ONE_FRAME, true);
    EXPECT_FALSE(enabled(G_FLASH));
    EXPECT_TRUE(enabled(G_REGION));
  });
}

TEST_F(PanelTest, ValuesOutsideTheirLimitsAreRefused) {
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    set(G_SCALE, true);
    struct Value {
      int label;
      const char* typed;
      const char* shown;
      const char* message;
    } values[] = {
        {G_SCALE_FIELD, "0", "1", "The scale must be from 0.1 to 5."},
        {G_SCALE_FIELD, "5.5", "1", "The scale must be from 0.1 to 5."},
        {G_STEREO_FIELD, "0.05", "1", "The stereo angle must be from 0.1 to 5."},
        {G_FLASH_FIELD, "2000000", "1", "The flash value must be from 0.1 to 1e+06."},
        {G_FLASH_FIELD, "250", "250", ""},
        {G_STEREO_FIELD, "2.5", "2.5", ""},
    };
    for (const Value& v : values) {
      type(v.label, v.typed);
      EXPECT_EQ(text(v.label), v.shown) << v.typed;
      EXPECT_EQ(text(G_MESSAGE), v.message) << v.typed;
    }
    EXPECT_EQ(text(G_WIDTH), "640");
    EXPECT_EQ(text(G_EXTENT_TEXT), "(639,479)");
    type(G_SCALE_FIELD, "0.5");
    EXPECT_EQ(text(G_WIDTH), "320");
    EXPECT_EQ(text(G_HEIGHT), "240");
    EXPECT_EQ(text(G_RIGHT), "319");
    EXPECT_EQ(text(G_BOTTOM), "239");
    type(G_SCALE_FIELD, "1");
    type(G_RIGHT, "700");
    EXPECT_EQ(text(G_RIGHT), "639");
    type(G_LEFT, "10");
    EXPECT_EQ(text(G_LEFT), "10");

    // No Y_max: the screen's height.
    type(G_PATH, "my.dir/Plan.DGN");
    EXPECT_EQ(text(G_WIDTH), "100");
    EXPECT_EQ(text(G_HEIGHT), std::to_string(panel().screen_height));
  });
}

// The region is measured in the image the renderer makes: without "-S" that is the
// image at scale 1, whatever value the scale field holds.
TEST_F(PanelTest, TheRegionIsMeasuredAtTheScaleTheRendererIsGiven) {
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    choose_target(1);
    type(G_PATH, "out/house.rgb");
    set(G_SCALE, true);
    type(G_SCALE_FIELD, "0.5");
    EXPECT_EQ(text(G_WIDTH), "320");
    set(G_SCALE, false);
    EXPECT_EQ(text(G_WIDTH), "640");
    EXPECT_EQ(text(G_HEIGHT), "480");
    EXPECT_EQ(text(G_EXTENT_TEXT), "(639,479)");
    set(G_REGION, true);
    type(G_RIGHT, "600");
    press(G_ACCEPT);
    ASSERT_EQ(job_dirs().size(), 1u);
    EXPECT_EQ(lines_of(read_file(job_dirs()[0] + "/qzx0.cmd")),
              (std::vector<std::string>{"-X 600", "-x 0", "-Y 479", "-y 0", dir_ / "work/house.dgn",
                                        dir_ / "work/out/house.rgb"}));
    // On again, the value counts again and the region scales with it.
    set(G_SCALE, true);
    EXPECT_EQ(text(G_WIDTH), "320");
    EXPECT_EQ(text(G_RIGHT), "300");
    EXPECT_EQ(text(G_BOTTOM), "239");
    // A new design's extent is read at the scale in force.
    set(G_SCALE, false);
    choose_target(0);
    type(G_PATH, "my.dir/Plan.DGN");
    EXPECT_EQ(text(G_WIDTH), "100");
  });
}

// A first corner clicked without the second is no region: Enter (Accept pressed without a
// click) hands over the region as it was, never one standing the wrong way round.
TEST_F(PanelTest, AFirstCornerAloneIsNotHandedOver) {
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    choose_target(1);
    type(G_PATH, "out/house.rgb");
    set(G_REGION, true);
    type(G_RIGHT, "100");
    type(G_BOTTOM, "80");
    panel_button(form(), 420, 330, 1, 2, 0);  // past the right and bottom edges
    EXPECT_EQ(text(G_LEFT), "571");
    press(G_ACCEPT);
    EXPECT_EQ(text(G_LEFT), "0");
    EXPECT_EQ(text(G_TOP), "0");
    ASSERT_EQ(job_dirs().size(), 1u);
    EXPECT_EQ(lines_of(read_file(job_dirs()[0] + "/qzx0.cmd")),
              (std::vector<std::string>{"-X 100", "-x 0", "-Y 80", "-y 0", dir_ / "work/house.dgn",
                                        dir_ / "work/out/house.rgb"}));
  });
}

TEST_F(PanelTest, FramesListedAndTheRegionClickedOnTheGrid) {
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    set(G_ONE_FRAME, true);
    int rows = 0;
    FIg_get_num_rows(form(), G_FRAME_LIST, &rows);
    ASSERT_EQ(rows, 2);
    char row[128] = {};
    int flag = 0, pos = 0;
    FIg_get_row_text(form(), G_FRAME_LIST, 1, 0, sizeof row, row, &flag, &pos);
    EXPECT_EQ(std::string(row), "   007                          back");
    set(G_STILL, true);

    set(G_REGION, true);
    set(G_GRID, true);
    type(G_DIVISIONS, "4");
    // A single click of the select button in the top-left cell.
    panel_button(form(), 310, 250, 1, 2, 0);
    EXPECT_EQ(text(G_LEFT), "0");
    EXPECT_EQ(text(G_TOP), "0");
    EXPECT_EQ(text(G_RIGHT), "159");
    EXPECT_EQ(text(G_BOTTOM), "119");

    // The preview as its look is documented, pixel by pixel.
    const std::string golden_command = std::string("/usr/bin/python3 ") + JOBPANEL_TESTS +
                                       "/preview_golden.py 640 480 0 0 159 119 4";
    FILE* pipe = popen(golden_command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string golden;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) golden.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    const std::vector<std::string> expected = lines_of(golden);
    ASSERT_EQ(expected.size(), 96u);
    std::vector<uint8_t> pixels(128 * 96);
    ASSERT_EQ(Get_pixel_block(panel().window, 306, 245, 433, 340, 0, pixels.data()), 0);
    const int fill = FI_translate_color(form(), 5), grid = FI_translate_color(form(), 3),
              outline = FI_translate_color(form(), 4);
    int wrong = 0;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 128; ++x) {
        const char want = expected[size_t(y)][size_t(x)];
        const int slot = want == '5' ? fill : want == '3' ? grid : outline;
        if (pixels[size_t(y * 128 + x)] != slot && wrong++ < 5)
          ADD_FAILURE() << "pixel " << 306 + x << "," << 245 + y << " is slot "
                        << int(pixels[size_t(y * 128 + x)]) << ", not colour " << want;
      }
    EXPECT_EQ(wrong, 0);

    // Two corners without the grid; a click elsewhere after the first restores it.
    set(G_GRID, false);
    panel_button(form(), 369, 292, 1, 2, 0);
    panel_button(form(), 10, 10, 1, 2, 0);
    EXPECT_EQ(text(G_LEFT), "0");
    panel_button(form(), 369, 292, 1, 2, 0);
    panel_button(form(), 337, 268, 1, 2, 0);
    EXPECT_EQ(text(G_LEFT), "159");
    EXPECT_EQ(text(G_TOP), "119");
    EXPECT_EQ(text(G_RIGHT), "318");
    EXPECT_EQ(text(G_BOTTOM), "238");
  });
}

TEST_F(PanelTest, StillJobAndTheQueueHandedToTheSpooler) {
  expected_starts_ = 3;
  run_forms([&] {
    start();
    press(G_HAND_OVER);
    EXPECT_EQ(text(G_MESSAGE), "Must queue jobs first.");
    type(G_PATH, "house.dgn");
    choose_target(1);
    type(G_PATH, "out/house.tga");
    set(G_ANTIALIAS, true);
    set(G_HIGH_RES, true);
    set(G_REGION, true);
    type(G_LEFT, "10");
    type(G_TOP, "20");
    type(G_RIGHT, "300");
    type(G_BOTTOM, "200");
    type(G_TYPE, "tga");
    press(G_ACCEPT);
    ASSERT_EQ(job_dirs().size(), 1u);
    const std::string still = job_dirs()[0] + "/";
    EXPECT_EQ(lines_of(read_file(still + "qzx0.cmd")),
              (std::vector<std::string>{"-A", "-X 300", "-x 10", "-Y 200", "-y 20", "-o tga",
                                        dir_ / "work/house.dgn", dir_ / "work/out/house.tga"}));
    EXPECT_EQ(read_file(still + "qzxque.bat"),
              (dir_ / "root/bin/ray @") + still + "qzx0.cmd\r\n");

    // Frames 3 to 1 of the range: three jobs counting down into the output's directory.
    set(G_ANTIALIAS, false);
    set(G_RANGE, true);
    type(G_START_FRAME, "3");
    type(G_END_FRAME, "1");
    type(G_BASE_RANGE, "bas");
    set(G_QUEUE, true);
    EXPECT_TRUE(panel().queue_page);
    EXPECT_FALSE(enabled(G_HAND_OVER));
    ASSERT_EQ(panel().queue.jobs().size(), 3u);
    const std::string frames = dir_ / "work/out/bas";
    const char* firsts[] = {"3,3,", "2,2,", "1,1,"};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(panel().queue.jobs()[k].values.output, "-M " + std::string(firsts[k]) + frames);
      EXPECT_EQ(panel().queue.jobs()[k].name, int(k));
    }
    // Delete the second, queue again: its name comes back.
    set(G_DELETE, true);
    EXPECT_EQ(text(G_MESSAGE), "Select queue entry to delete.");
    panel_notify(100, G_QUEUE_LIST, 1, form());
    ASSERT_EQ(panel().queue.jobs().size(), 2u);
    press(G_ACCEPT);
    set(G_STILL, true);
    set(G_QUEUE, true);
    ASSERT_EQ(panel().queue.jobs().size(), 3u);
    EXPECT_EQ(panel().queue.jobs()[2].name, 1);
    int rows = 0;
    FIg_get_num_rows(form(), G_QUEUE_LIST, &rows);
    EXPECT_EQ(rows, 3);
    press(G_ACCEPT);

    // Two hand-overs of one queue: two directories, the same jobs in each.
    press(G_HAND_OVER);
    press(G_HAND_OVER);
    ASSERT_EQ(job_dirs().size(), 4u);  // the still job's, two hand-overs, the next one's
    const std::vector<std::string> starts = spooler_starts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], still + "qzxque.bat");
    EXPECT_NE(starts[1], starts[2]);
    for (size_t k = 1; k < 3; ++k) {
      const std::string dir = starts[k].substr(0, starts[k].rfind('/') + 1);
      const std::string program = dir_ / "root/bin/";
      EXPECT_EQ(lines_of(read_file(starts[k])),
                (std::vector<std::string>{program + "ray @" + dir + "qzx0.cmd",
                                          program + "ray @" + dir + "qzx2.cmd",
                                          program + "ray @" + dir + "qzx1.cmd"}));
      EXPECT_EQ(lines_of(read_file(dir + "qzx2.cmd")).back(), "-M 1,1," + frames);
      EXPECT_EQ(lines_of(read_file(dir + "qzx1.cmd")).back(), dir_ / "work/out/house.tga");
    }
    // Moves: one entry before the first, then the first two before the last.
    set(G_QUEUE, true);
    auto names = [] {
      std::vector<int> n;
      for (const QueuedJob& j : panel().queue.jobs()) n.push_back(j.name);
      return n;
    };
    ASSERT_EQ(names(), (std::vector<int>{0, 2, 1, 3}));
    set(G_MOVE_ONE, true);
    EXPECT_EQ(text(G_MESSAGE), "Select queue entry to move");
    panel_notify(100, G_QUEUE_LIST, 3, form());
    EXPECT_EQ(text(G_MESSAGE), "Select location to move to.");
    FIg_get_num_rows(form(), G_QUEUE_LIST, &rows);
    EXPECT_EQ(rows, 3);
    panel_notify(100, G_QUEUE_LIST, 7, form());  // no entry there: nothing moves
    EXPECT_EQ(names(), (std::vector<int>{0, 2, 1, 3}));
    panel_notify(100, G_QUEUE_LIST, 0, form());
    EXPECT_EQ(names(), (std::vector<int>{3, 0, 2, 1}));
    EXPECT_EQ(state(G_MOVE_ONE), 0);
    set(G_MOVE_RANGE, true);
    EXPECT_EQ(text(G_MESSAGE), "Select begin range to move.");
    panel_notify(100, G_QUEUE_LIST, 1, form());
    EXPECT_EQ(text(G_MESSAGE), "Select end range to move.");
    panel_notify(100, G_QUEUE_LIST, 0, form());
    EXPECT_EQ(text(G_MESSAGE), "Select location to move to.");
    panel_notify(100, G_QUEUE_LIST, 1, form());
    EXPECT_EQ(names(), (std::vector<int>{2, 3, 0, 1}));

    // Cleared, the names start again at qzx0.cmd.
    press(G_CLEAR);
    EXPECT_TRUE(panel().queue.empty());
    press(G_ACCEPT);
    set(G_QUEUE, true);
    EXPECT_EQ(panel().queue.jobs()[0].name, 0);
  });
}

// A long range is handed over whole: one response file per frame, in the queue's order,
// each holding the design file and its frame line, and nothing else left in the job
// directory.
TEST_F(PanelTest, ALongRangeIsHandedOverWhole) {
  constexpr int kFrames = 2000;
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    choose_target(1);
    type(G_PATH, "out/house.tga");
    set(G_RANGE, true);
    type(G_START_FRAME, std::to_string(kFrames));
    type(G_END_FRAME, "1");
    type(G_BASE_RANGE, "bas");
    set(G_QUEUE, true);
    ASSERT_EQ(panel().queue.jobs().size(), size_t(kFrames));
    press(G_HAND_OVER);
    const std::vector<std::string> starts = spooler_starts();
    ASSERT_EQ(starts.size(), 1u);
    const std::string dir = starts[0].substr(0, starts[0].rfind('/') + 1);
    const std::vector<std::string> lines = lines_of(read_file(starts[0]));
    ASSERT_EQ(lines.size(), size_t(kFrames));
    const std::string design = dir_ / "work/house.dgn";
    const std::string frames = dir_ / "work/out/bas";
    for (int k = 0; k < kFrames; ++k) {
      const std::string name = "qzx" + std::to_string(k) + ".cmd";
      ASSERT_EQ(lines[size_t(k)], (dir_ / "root/bin/ray @") + dir + name);
      const std::string n = std::to_string(kFrames - k);
      ASSERT_EQ(read_file(dir + name), design + "\r\n-M " + n + "," + n + "," + frames + "\r\n");
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, size_t(kFrames) + 1);
  });
}

// A frame outside the renderers' numbers is refused before a range is counted out: a
// mistyped end frame must not ask for millions of jobs.
TEST_F(PanelTest, FrameNumbersTheRenderersDoNotTakeAreRefused) {
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    set(G_RANGE, true);
    struct Range {
      const char* start;
      const char* end;
      size_t jobs;
    } ranges[] = {
        {"0", "2", 0}, {"1", "65536", 0}, {"-3", "1", 0}, {"65536", "65535", 0},
        {"65535", "65533", 3},
    };
    for (const Range& r : ranges) {
      type(G_START_FRAME, r.start);
      type(G_END_FRAME, r.end);
      set(G_QUEUE, true);
      EXPECT_EQ(text(G_MESSAGE), r.jobs ? "" : "Frame numbers must be from 1 to 65535.")
          << r.start << " to " << r.end;
      EXPECT_EQ(panel().queue.jobs().size(), r.jobs) << r.start << " to " << r.end;
      EXPECT_EQ(panel().queue_page, r.jobs > 0);
    }
    EXPECT_EQ(panel().queue.jobs()[2].values.output, "-M 65533,65533," + (dir_ / "work/bas"));
  });
}

// A suite root or job directory with a blank would split the queue list's words: the
// job is refused with the word named, nothing is handed to the spooler.
TEST_F(PanelTest, QueueLinesWithABlankAreRefused) {
  fs::create_directories(dir_ / "my root/orvant");
  fs::create_directories(dir_ / "my root/bin");
  fs::create_symlink(JOBPANEL_FORMS_DIR, dir_ / "my root/orvant/forms_a");
  fs::create_symlink(FAKERENDER_BINARY, dir_ / "my root/bin/spooler");
  struct Case {
    const char* root;
    const char* settings;
    std::string refused;  // the message's path, up to the job directory's own name
  } cases[] = {
      {"my root", "settings", dir_ / "my root/bin/ray"},
      {"root", "my settings", dir_ / "my settings/jobs/"},
  };
  for (const Case& c : cases) {
    ScopedEnv root("ORVANTA", (dir_ / c.root).c_str());
    ScopedEnv settings("ORVANTA_WINDIR", (dir_ / c.settings).c_str());
    panel_reset();
    run_forms([&] {
      accept_house_still();
      const std::string refused = "No blanks allowed in a path: " + c.refused;
      EXPECT_EQ(text(G_MESSAGE).substr(0, refused.size()), refused) << c.root << ", " << c.settings;
      set(G_QUEUE, true);
      EXPECT_EQ(text(G_MESSAGE).substr(0, refused.size()), refused) << c.root << ", " << c.settings;
      EXPECT_TRUE(panel().queue.empty());
      EXPECT_FALSE(panel().queue_page);
    });
  }
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    EXPECT_NE(e.path().filename(), "qzxque.bat") << e.path();
  EXPECT_FALSE(fs::exists(dir_ / "record.txt"));
  // Nor is a job directory left behind, empty, by the refused jobs.
  for (const std::string settings : {"settings", "my settings"}) {
    const fs::path jobs = dir_ / (settings + "/jobs");
    if (fs::exists(jobs)) {
      EXPECT_TRUE(fs::is_empty(jobs)) << settings;
    }
  }
}

// Lines are measured with the names the jobs get: ten one-digit names fit a line of 255
// characters exactly, the eleventh job's two digits do not; at the hand-over the lines are
// measured again in the directory they then name.
TEST_F(PanelTest, QueueLinesAreMeasuredWithTheirOwnNames) {
  const std::string head = dir_ / "root/bin/ray @";
  const std::string batch = dir_ / "q";
  const size_t pad = 255 - head.size() - batch.size() - std::strlen("/qzx0.cmd");
  const std::string fits = batch + std::string(pad, 'd') + "/", over = batch + std::string(pad + 1, 'd') + "/";
  fs::create_directories(fits);
  fs::create_directories(over);
  run_forms([&] {
    start();
    type(G_PATH, "house.dgn");
    set(G_RANGE, true);
    type(G_START_FRAME, "1");
    type(G_END_FRAME, "10");
    panel().batch_dir = fits;
    set(G_QUEUE, true);
    EXPECT_EQ(text(G_MESSAGE), "");
    ASSERT_EQ(panel().queue.jobs().size(), 10u);
    EXPECT_EQ(queue_line(panel().root, fits, panel().queue.jobs()[9]).size(), 255u);
    press(G_ACCEPT);
    type(G_END_FRAME, "1");
    set(G_QUEUE, true);
    EXPECT_EQ(text(G_MESSAGE), "Queue line longer than 255 characters refused.");
    EXPECT_EQ(panel().queue.jobs().size(), 10u);

    panel().batch_dir = over;
    press(G_HAND_OVER);
    EXPECT_EQ(text(G_MESSAGE), "Queue line longer than 255 characters refused.");
    EXPECT_TRUE(fs::is_empty(over));
    panel().batch_dir = fits;
    press(G_HAND_OVER);
    EXPECT_EQ(text(G_MESSAGE), "");
    EXPECT_TRUE(fs::exists(fits + "qzxque.bat"));
  });
  EXPECT_EQ(spooler_starts(), (std::vector<std::string>{fits + "qzxque.bat"}));
}

// Without a spooler to start the user is told so, and the queue's jobs stay where they
// were written; the queue page hides the output type with its label and the main page
// shows both again.
TEST_F(PanelTest, ASpoolerThatCannotStartIsReported) {
  fs::remove(dir_ / "root/bin/spooler");
  const std::string missing = "Executable not found! " + (dir_ / "root/bin/spooler");
  run_forms([&] {
    accept_house_still();
    EXPECT_EQ(text(G_MESSAGE), missing);
    set(G_QUEUE, true);
    ASSERT_TRUE(panel().queue_page);
    uint32_t attrs = 0;
    for (int label : {G_TYPE, G_TYPE_TEXT}) {
      FIg_get_attr(form(), label, &attrs);
      EXPECT_TRUE(attrs & FI_NOT_DISPLAYED) << label;
    }
    press(G_ACCEPT);
    for (int label : {G_TYPE, G_TYPE_TEXT}) {
      FIg_get_attr(form(), label, &attrs);
      EXPECT_FALSE(attrs & FI_NOT_DISPLAYED) << label;
    }
    const std::string batch = panel().batch_dir;
    press(G_HAND_OVER);
    EXPECT_EQ(text(G_MESSAGE), missing);
    EXPECT_EQ(panel().batch_dir, batch);
    EXPECT_TRUE(fs::exists(batch + "qzxque.bat"));
  });
  EXPECT_EQ(job_dirs().size(), 2u);  // the still job's and the queue's
}

}  // namespace

