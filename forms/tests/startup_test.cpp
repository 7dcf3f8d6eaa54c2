// Start-up and end: the program's name and directory, its real arguments, the fonts
// directory's search order, the screen palette and description, and how the program
// ends (closing, returning, a start-up allocation failure).

#include <filesystem>

#include "forms/tests/layer_harness.h"
#include "platform/paths.h"

namespace {

using namespace layertest;

class StartUp : public LayerTest {};

TEST_F(StartUp, ProgramNameAndDirectoryFromTheProgramsPath) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  };
  // The name ends at the first dot, so "my.tool.exe" gives "my", and a name all in capitals keeps
  // only its first. Backslashes become slashes and the directory keeps its final one. A bare name
  // has an empty directory, and an empty path gets the built-in name.
  const Case cases[] = {
      {"/opt/orvanta/bin/scout", "scout", "/opt/orvanta/bin/"},
      {"C:\\APPS\\SCOUT.EXE", "Scout", "C:/APPS/"},
      {"d:\\x\\my.tool.exe", "my", "d:/x/"},
      {"viewer", "viewer", ""},
      {"", "Tessaron", ""},
  };
  for (const Case& c : cases) {
    layer::Set_program_name(c.path);
    EXPECT_STREQ(Inq_program_name(), c.name) << c.path;
    EXPECT_STREQ(Inq_program_dir(), c.dir) << c.path;
  }
}

TEST_F(StartUp, TheProgramGetsItsRealArgumentsWhole) {
  struct Case {
    std::vector<std::string> words;
  };
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("w" + std::to_string(i));
  // The rows are no arguments at all, words with spaces, quotes and backslashes that a joined and
  // re-split command line would break, and a long list of forty.
  const Case cases[] = {{{}}, {{"two words", "\"a", "b\"", "c:\\x y\\z"}}, {forty}};
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    // The non-null start value makes the later null check prove that argv[argc] was read and is
    // null.
    char* after_last = reinterpret_cast<char*>(1);
    // The body of the round before refers to that round's seen and after_last, which no longer
    // exist, so it is dropped before the screen is set up again.
    program().body = nullptr;
    plat_screen_configure(1024, 768, 8);
    program().body = [&](int argc, char** argv) {
      for (int i = 0; i < argc; ++i) seen.push_back(argv[i]);
      after_last = argv[argc];
    };
    std::vector<std::string> words = {"ignored-name"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The pointers lead into the strings of words, so words must be complete before this loop and
    // stay unchanged until WinMain returns.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(WinMain(int(words.size()), argv.data(), nullptr), 0);
    // The extra one is argv[0]. ASSERT is needed because the lines below index seen without
    // checking its size.
    ASSERT_EQ(seen.size(), c.words.size() + 1);
    // argv[0] is the program's path as the system gives it, not what the caller said.
    EXPECT_EQ(seen[0], plat_program_path());
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(seen[i + 1], c.words[i]);
    EXPECT_EQ(after_last, nullptr);
  }
}

TEST_F(StartUp, FontsDirectoryIsTheRootsThenThePrefixsThenTheProgramsOwn) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  const std::string root = dir / "root", prefix = dir / "prefix", bare = dir / "bare";
  // The program's own fonts directory exists from the start, so rows 0 and 2 also show that the
  // prefix's is preferred to it.
  fs::create_directories(prefix + "/bin/fonts");
  fs::create_directories(bare + "/bin");
  fs::create_directories(root);
  struct Case {
    const char* orvanta;     // null: unset
    std::string program;     // the program's path
    std::vector<std::string> make;  // directories made first
    std::string expected;
  };
  // The rows depend on their order, because directories made for one stay for the next: row 1 has
  // both the root's and the prefix's, and row 2 reuses the Fonts made for row 0. The result keeps
  // the letter case found on disk, and with no directory at all it is "/".
  const Case cases[] = {
      // The prefix's fonts directory is found though ORVANTA names one without any.
      {root.c_str(), prefix + "/bin/scout", {prefix + "/Fonts"}, prefix + "/Fonts/"},
      {root.c_str(), prefix + "/bin/scout", {root + "/fonts"}, root + "/fonts/"},
      {nullptr, prefix + "/bin/scout", {}, prefix + "/Fonts/"},
      {nullptr, bare + "/bin/scout", {}, "/"},
      {nullptr, prefix + "/bin/scout", {}, prefix + "/bin/fonts/"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    for (const std::string& d : c.make) fs::create_directories(d);
    // The last row can reach the program's own directory only once the prefix's Fonts, made for
    // row 0, is gone.
    if (i == 4) fs::remove_all(prefix + "/Fonts");
    ScopedEnv orvanta("ORVANTA", c.orvanta);
    // The search starts from the program's path, so the path has to be set before Find_fonts_dir
    // runs.
    layer::Set_program_name(c.program);
    layer::Find_fonts_dir();
    EXPECT_EQ(std::string(Inq_fonts_dir()), c.expected) << i;
  }
}

TEST_F(StartUp, AnAllocationFailureAtStartUpEndsTheProgramWithAFailure) {
  struct Case {
    const char* what;
    const char* message;
  };
  const Case cases[] = {{"palette", "Could not allocate logical pallette."},
                        {"bitmap header", "Could not allocate memory for bitmap."}};
  for (const Case& c : cases) {
    // Each round compares the whole message list, so a message left from the round before would
    // fail it.
    program().messages.clear();
    Layer_fail_allocation(c.what);
    bool went_on = false;
    const int status = run([&] {
      // Enter_tools must not return here: the program ends inside it, and went_on stays false.
      Enter_tools();
      went_on = true;
    });
    EXPECT_NE(status, 0) << c.what;
    EXPECT_FALSE(went_on);
    EXPECT_EQ(program().messages, std::vector<std::string>{c.message});
    Layer_fail_allocation(nullptr);
  }
}

TEST_F(StartUp, ClosingTheScreenWindowEndsTheWaitAndTheProgramWithZero) {
  bool returned = false;
  const int status = run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    // PostMessage only queues the close, so it is handled inside the wait below. No key event is
    // sent, so nothing but the close can end that wait.
    PostMessage(Inq_screen_window(), WM_CLOSE, 0, 0);
    uint32_t pending = 0;
    Wait_for_events(KEYBOARD_EVENT, &pending);
    returned = true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(run([] { Enter_tools(); }), 0);  // returning from app_main
}

TEST_F(StartUp, AClosingRefusedLeavesTheProgramRunning) {
  program().may_close = 0;
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    HWND screen = Inq_screen_window();
    // Unlike PostMessage, SendMessage has the close handled before it returns. The pump that
    // follows lets any messages queued by it take effect before the window is checked.
    SendMessage(screen, WM_CLOSE, 0, 0);
    Pump_messages();
    EXPECT_TRUE(IsWindow(screen));
    // A second Enter_tools makes no second screen window.
    EXPECT_EQ(Enter_tools(), 0);
    EXPECT_EQ(Inq_screen_window(), screen);
  });
}

TEST_F(StartUp, TheScreenWindowHasTheProgramsNameAndWindowZeroCoversItsDrawingArea) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    char title[64] = {};
    GetWindowText(Inq_screen_window(), title, sizeof title);
    EXPECT_STREQ(title, Inq_program_name());
    EXPECT_EQ(Inq_win_hwnd(0), Inq_screen_window());
    int max_x = 0, max_y = 0;
    Inq_screen_extent(&max_x, &max_y);
    EXPECT_EQ(max_x, 1023);
    // The sum is 749, so the drawing area has 750 rows, fewer than the 768 of the screen.
    EXPECT_EQ(max_y, 768 + 1 - 19 - 1);
    int x0, y0, x1, y1;
    ASSERT_EQ(Inq_win_region(0, &x0, &y0, &x1, &y1), 0);
    RECT c;
    GetClientRect(Inq_screen_window(), &c);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    // GetClientRect gives a right and bottom one past the last pixel, while the window region
    // includes its last column and row: a right of 1024 means column 1023.
    EXPECT_EQ(x1, c.right - 1);
    EXPECT_EQ(y1, c.bottom - 1);
  });
}

TEST_F(StartUp, ScreenDescriptionAndStandardColoursByDepth) {
  struct Case {
    int depth;
    int highest;
    int planes;
    int flags;
    uint16_t slot1_red;
  };
  // At 24 bits the screen still reports a table of 256 slots and 8 planes, as at 8 bits, and
  // differs only in the added true-colour flag.
  const Case cases[] = {{4, 15, 4, kScreenHasTable, 0xFFFF},
                        {8, 255, 8, kScreenHasTable, 0xEEEE},
                        {24, 255, 8, kScreenHasTable | kScreenTrueColour, 0xEEEE}};
  for (const Case& c : cases) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          Screen_info screens[kScreenCount];
          Inq_screen_info(screens);
          EXPECT_EQ(screens[0].words[kInfoScreen], 0);
          EXPECT_EQ(screens[0].words[kInfoPlanes], c.planes);
          EXPECT_EQ(screens[0].words[kInfoHighestIndex], c.highest);
          EXPECT_EQ(screens[0].words[kInfoFlags], c.flags);
          EXPECT_EQ(screens[0].words[kInfoSlots], c.highest + 1);
          EXPECT_EQ(screens[0].words[kInfoWidth], 1024);
          for (int s = 1; s < kScreenCount; ++s) EXPECT_EQ(screens[s].words[kInfoScreen], -1);
          const Vlt_entry* std_colours = nullptr;
          int count = 0;
          Inq_std_colors(&std_colours, &count);
          EXPECT_EQ(count, 14);
          // The standard colours begin at slot 1, so an entry's index in this array is not its
          // slot number.
          EXPECT_EQ(std_colours[0].slot, 1);
          EXPECT_EQ(std_colours[0].red, c.slot1_red);
          // The highest slot is white; slot 8 is red, read back as 8-bit values x 257.
          Vlt_entry back[1];
          ASSERT_EQ(Read_vlt(0, back, 1, c.highest), 0);
          EXPECT_EQ(back[0].red, 0xFFFF);
          ASSERT_EQ(Read_vlt(0, back, 1, 8), 0);
          EXPECT_EQ(back[0].red, 0xFFFF);
          EXPECT_EQ(back[0].green, 0);
          // The slots run from 0 to the highest index, so reading one further, slot 16 or 256,
          // must fail.
          EXPECT_EQ(Read_vlt(0, back, 1, c.highest + 1), -1);
        },
        c.depth);
  }
}

TEST_F(StartUp, LoadVltLoadsTheSlotsInRangeAndFailsForTheOthers) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    // The slot out of range stands between two valid ones, so the checks on slot 21 show that
    // loading goes on after the failure, though the call as a whole returns -1.
    const Vlt_entry entries[] = {{20, 0x1200, 0x3400, 0x5600}, {300, 0, 0, 0},
                                 {21, 0xFF00, 0x0000, 0x8000}};
    EXPECT_EQ(Load_vlt(0, entries, 3), -1);
    Vlt_entry back[2];
    ASSERT_EQ(Read_vlt(0, back, 2, 20), 0);
    // Only the high byte of a colour is kept and then repeated: 0x1200 becomes 0x12, and times 257
    // that reads back as 0x1212.
    EXPECT_EQ(back[0].red, 0x12 * 257);
    EXPECT_EQ(back[0].blue, 0x56 * 257);
    EXPECT_EQ(back[1].red, 0xFF * 257);
    EXPECT_EQ(back[1].blue, 0x80 * 257);
  });
}

}  // namespace
