// The file picker's entries on its form file: open pickers numbered in turn and ended by
// the program, a form file that cannot be found, and the modal loop's keys and event
// hook with the centred form of file_picker_select_ex.

#include <string>
#include <vector>

#include "forms/filepick.h"
#include "forms/tests/forms_harness.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"
#include "qzprintf/qzprintf.h"

namespace {

using namespace formstest;

class Picker : public FormsTest {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  ScratchDir dir_;
};

// The flags tell a null pointer from an empty string, which the text alone could not.
struct Told {
  bool names = false, directory = false;
  std::string where;
};
std::vector<Told>* g_told = nullptr;
// The names are owned here and freed on return, so just their presence is noted. g_told has to
// point at a live vector before a picker ends.
void told(void*, std::unique_ptr<File_picker_names> names, const char* directory, const char*) {
  g_told->push_back({names != nullptr, directory != nullptr, directory ? directory : ""});
}

std::string* g_setup_title = nullptr;
// The test compares the title straight after file_picker_open, so this has to run before that call
// returns.
void setup(FI_form* form) {
  char title[64] = {};
  FIg_get_text(form, 16, title, sizeof title);
  *g_setup_title = title;
}

std::string g_messages;
int capture(const char* text) {
  g_messages += text;
  return 0;
}

TEST_F(Picker, OpenPickersAreNumberedAndEndedByTheProgram) {
  run_forms([&] {
    ASSERT_EQ(FI_set_form_path(ORVANTA_FORMS_DIR), 0);
    std::vector<Told> results;
    g_told = &results;
    std::string title;
    g_setup_title = &title;
    const char* labels[] = {"All (*)"};
    EXPECT_EQ(file_picker_open("First", dir_.path().c_str(), 0, labels, 1, told, nullptr, setup), 1);
    EXPECT_EQ(title, "First");
    EXPECT_EQ(file_picker_open("Second", dir_.path().c_str(), 0, labels, 1, told, nullptr, nullptr), 2);
    // No picker has the number 7, so nothing ends and nothing is reported.
    file_picker_finish(7, 1);
    EXPECT_TRUE(results.empty());
    file_picker_finish(1, 1);
    file_picker_finish(2, 0);
    // Picker 1 has ended by now; ending it again adds no result, and the count below stays at 2.
    file_picker_finish(1, 1);
    ASSERT_EQ(results.size(), 2u);
    // Picker 1 was accepted with nothing chosen, which gives a directory but null names; picker 2
    // was cancelled and gives neither.
    EXPECT_FALSE(results[0].names);
    EXPECT_TRUE(results[0].directory);
    EXPECT_EQ(results[0].where, dir_.path() + "/");
    EXPECT_FALSE(results[1].names);
    EXPECT_FALSE(results[1].directory);
    EXPECT_EQ(FI_newest_displayed_form(), nullptr);
  });
}

TEST_F(Picker, AFormFileThatCannotBeFoundOpensNone) {
  ScopedEnv root("ORVANTA", dir_.path().c_str());
  // The working directory belongs to the whole process, so it is kept here and put back at the end
  // for later tests.
  const std::string before = plat_getcwd();
  ASSERT_TRUE(plat_chdir(dir_.path()));
  run_forms([&] {
    g_messages.clear();
    qz_printf_set_batchprint(capture);
    EXPECT_EQ(file_picker_open("None", "", 0, nullptr, 0, told, nullptr, nullptr), 0);
    qz_printf_set_batchprint(nullptr);
    EXPECT_EQ(g_messages, "FIf_new sts = 1\n");
    // Text set beforehand shows that a failed run empties both strings instead of leaving them
    // alone.
    std::string directory = "kept?", filter = "kept?";
    EXPECT_EQ(file_picker_run("None", "", 0, nullptr, 0, &directory, &filter, nullptr), nullptr);
    EXPECT_EQ(directory, "");
    EXPECT_EQ(filter, "");
  });
  ASSERT_TRUE(plat_chdir(before));
}

std::vector<std::string>* g_hooked = nullptr;
// Takes the keys that are not Return or Escape, and notes where the form is.
int hook(uint32_t kind) {
  if (kind != KEYBOARD_EVENT) return 0;
  char* keys = nullptr;
  int room = 0, count = 0;
  Inq_keyboard_buffer(&keys, &room);
  // Peeking leaves the key queued, so a Return or Escape is still there for the modal loop;
  // Get_keyboard_data below takes out the other keys.
  Peek_keyboard_data(&count);
  if (count < 1 || keys[0] == 13 || keys[0] == 27) return 0;
  Get_keyboard_data(&count);
  int x = 0, y = 0;
  FIf_get_location(FI_newest_displayed_form(), &x, &y);
  // The 'q' case notes "q at 232,164", from (1024 - 560) / 2 and (768 - 440) / 2.
  g_hooked->push_back(std::string(1, keys[0]) + " at " + std::to_string(x) + "," + std::to_string(y));
  return 1;
}

TEST_F(Picker, TheModalLoopOffersKeysToTheHookThenTakesReturnAndEscape) {
  write_bytes(dir_ / "a.rgb", "x");
  run_forms([&] {
    ASSERT_EQ(FI_set_form_path(ORVANTA_FORMS_DIR), 0);
    std::vector<std::string> hooked;
    g_hooked = &hooked;
    file_picker_set_event_hook(hook);
    const char* labels[] = {"Images (*.rgb)"};
    // The first key of each string is for the hook and the second ends the loop: Escape cancels,
    // Return accepts.
    struct {
      std::string keys;
      bool names;
      std::string directory;
    } cases[] = {
        {"q\x1b", false, ""},
        {"z\r", true, dir_.path() + "/"},
    };
    for (const auto& c : cases) {
      hooked.clear();
      Enable_events(KEYBOARD_EVENT);
      // The keys are queued first, because the modal call below returns only when the picker has
      // ended.
      for (char k : c.keys) Post_keyboard_event(1, &k);
      std::string directory, filter;
      const std::string start = dir_ / "a.rgb";
      const std::unique_ptr<File_picker_names> names =
          file_picker_select_ex("Modal", start.c_str(), 0, labels, 1, &directory, &filter);
      // 560 x 440 centred on the 1024 x 768 screen, with the placement's margins.
      EXPECT_EQ(hooked, std::vector<std::string>{c.keys.substr(0, 1) + " at 232,164"});
      EXPECT_EQ(names != nullptr, c.names);
      if (names) EXPECT_EQ(*names, std::vector<std::string>{dir_ / "a.rgb"});
      EXPECT_EQ(directory, c.directory);
      EXPECT_EQ(filter, c.names ? "Images (*.rgb)" : "");
    }
    // The hook writes through g_hooked to a vector local to this block, so it is taken out before
    // that vector goes.
    file_picker_set_event_hook(nullptr);
  });
}

}  // namespace
