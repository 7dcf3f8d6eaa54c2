// The output specification form driven by scripted events: clicks on its gadgets and
// typed specifications, as a user gives them, and the settings and entries that result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forms/tests/forms_harness.h"
#include "mated/outspec.h"
#include "mated/paths.h"
#include "platform/tests/file_size_limit.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"

// Each form test runs inside run_forms, where clicks and keys are posted as events and handed to
// the forms library, so a test reaches the code the way a user does. What comes back is read from
// the global outspec_ settings, from the first entry's spec and file list, and from the form's own
// rows and attributes. Those globals outlive a test, so the fixture rewrites them before opening a
// form. The plain tests check the directory table, the height limits and the name list with no
// form open.
int app_event_hook(int) { return 0; }
// Declared by hand, so the parameter type has to match the definition exactly; a mismatch shows
// only at link time.
void outspec_update_dir_rows(const std::string& application);

namespace {

using namespace formstest;

// mkdtemp fills in the six X's in place, which is why the pattern is a writable array. The result
// ends in a slash, so tests append file names directly.
std::string scratch_dir() {
  char pattern[] = "/tmp/outspecXXXXXX";
  return std::string(mkdtemp(pattern)) + "/";
}

class OutspecForm : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    dir_ = scratch_dir();
    outspec_set_standard(RQX_STD_CALV);
    outspec_data_type = RQX_DT_RGB_BYTERUNS;
    outspec_flags = OUTSPEC_CORRECT_EXT;
    outspec_colours = 256;
    outspec_gamma = 2.2;
    outspec_seq_start = outspec_seq_end = 1;
    outspec_sequence_on = 0;
    outspec_set_height(398);
    outspec_entry entry;
    entry.caption = "Output File";
    entry.key = "output";
    entry.directory = dir_;
    // File lists left by an earlier test are freed before the table is replaced, as the assignment
    // below would lose their pointers.
    for (auto& e : outspec_entries()) free_string_list(&e.files);
    outspec_entries() = {entry};
  }
  void TearDown() override {
    for (auto& e : outspec_entries()) free_string_list(&e.files);
    set_current_dir("/tmp");  // out of the directory removed below
    std::system(("rm -rf '" + dir_ + "'").c_str());
    FormsTest::TearDown();
  }

  // Opens the form as the viewer does, on the build's forms directory.
  FI_form* open() {
    FI_set_form_path(FORMS_DIR);
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT);
    // The buffer is a member of the fixture, so it is still there after open() returns.
    FI_set_keyboard_buffer(keys_, static_cast<int>(sizeof keys_));
    FI_form* f = nullptr;
    // A failed EXPECT does not stop the test and f may stay null, so callers check the returned
    // form before using it.
    EXPECT_EQ(output_spec_form(outspec_notify, &f, "Snapshot", -1, -1, "Write Raster Image", 1), 0);
    return f;
  }
  // A click of the select button in the middle of a gadget, taken by the forms library.
  void click(FI_form* f, int label) {
    FI_gadget* g = FIf_find_gadget(f, label);
    // This ASSERT returns from click only; the calling test carries on with its next line.
    ASSERT_NE(g, nullptr) << label;
    const int x = static_cast<int>((g->x1 + g->x2) / 2), y = static_cast<int>((g->y1 + g->y2) / 2);
    // Successive clicks are 500 apart (the first at 1500, the next at 2000), so no two carry the
    // same time.
    time_ += 500;
    Post_button_event(f->window, x, y, kFiSelectButton, 1, time_);
    while (pending(BUTTON_EVENT)) FI_process_event(BUTTON_EVENT);
  }
  // Types a line into an emptied field: the keys wait for the click that starts its
  // input, and Return ends it.
  void type(FI_form* f, int label, const std::string& text) {
    // Emptying the row first makes the typed text replace the old content. Typing "3" then queues
    // two key events, '3' and Return, before the click; click itself loops on button events only,
    // so keys posted after it would not be there when the field starts reading.
    FIg_set_row_text(f, label, 0, 0, "", 0);
    for (char k : text + "\r") Post_keyboard_event(1, &k);
    click(f, label);
  }
  static bool pending(uint32_t kind) {
    uint32_t p = 0;
    Inq_events(&p);
    return p & kind;
  }
  static std::string row(FI_form* f, int label) {
    char text[1024] = {};
    // The zeroed array makes an empty row, or a call that writes nothing, come back as an empty
    // string.
    int flag = 0, position = 0;
    FIg_get_row_text(f, label, 0, 0, sizeof text, text, &flag, &position);
    return text;
  }
  static bool disabled(FI_form* f, int label) {
    uint32_t attrs = 0;
    FIg_get_attr(f, label, &attrs);
    return attrs & FI_DISABLED;
  }
  static bool shown(FI_form* f, int label) { return FIf_find_gadget(f, label)->displayed != 0; }

  std::string dir_;
  int time_ = 1000;
  char keys_[256] = {};
};

TEST_F(OutspecForm, GifForcesEightBitsAndCompressionAndOtherTypesFreeTheToggles) {
  run_forms([&] {
    FI_form* f = open();
    ASSERT_NE(f, nullptr);
    // Checked before the first click, so that the disabled state found later is known to come from
    // choosing GIF.
    EXPECT_FALSE(disabled(f, 23));
    click(f, 19);  // GIF
    EXPECT_EQ(outspec_standard, RQX_STD_GIF);
    EXPECT_EQ(outspec_data_type, RQX_DT_BYTERUNS);
    EXPECT_FALSE(outspec_flags & OUTSPEC_24BIT);
    EXPECT_TRUE(outspec_flags & OUTSPEC_COMPRESSED);
    EXPECT_TRUE(disabled(f, 23));
    EXPECT_TRUE(disabled(f, 24));
    EXPECT_TRUE(shown(f, 27));  // the 8-bit options
    EXPECT_STREQ(outspec_extension, "gif");
    click(f, 20);  // TGA
    EXPECT_FALSE(disabled(f, 23));
    EXPECT_FALSE(disabled(f, 24));
    // GIF cleared the 24-bit flag and TGA only freed the toggle, so this click is what brings 24
    // bits back.
    click(f, 24);  // back to 24 bits: the colour options go
    EXPECT_TRUE(outspec_flags & OUTSPEC_24BIT);
    EXPECT_FALSE(shown(f, 27));
    EXPECT_FALSE(shown(f, 30));
    click(f, 21);  // BMP at 24 bits: never compressed
    EXPECT_EQ(outspec_data_type, RQX_DT_RGB);
    EXPECT_TRUE(disabled(f, 23));
    // Starts at 0, so the 1 expected below has to come from the gadget.
    int uncompressed = 0;
    EXPECT_EQ(FIg_get_state(f, 23, &uncompressed), 0);
    EXPECT_EQ(uncompressed, 1);  // "Uncmprsd"
    FIf_delete(f);
  });
}

TEST_F(OutspecForm, AcceptWithoutASpecificationSaysWhatIsMissing) {
  run_forms([&] {
    FI_form* f = open();
    ASSERT_NE(f, nullptr);
    click(f, 1);
    EXPECT_EQ(row(f, 9), "Missing Output File specification");
    // The key is queued before the loop starts, since the loop returns only once the form ends: 1
    // for a cancel, 0 for an accept.
    Post_keyboard_event(1, "\x1b");  // the form stayed: Escape still cancels it
    EXPECT_EQ(outspec_modal_loop(f), 1);
  });
}

TEST_F(OutspecForm, TypedNamesDirectoriesAndSequences) {
  run_forms([&] {
    set_current_dir(dir_.c_str());
    FI_form* f = open();
    ASSERT_NE(f, nullptr);
    // A reference into the entry table, good only while the table is not resized. The steps below
    // build on each other through this one entry.
    outspec_entry& e = outspec_entries()[0];

    ASSERT_EQ(system(("mkdir '" + dir_ + "sub'").c_str()), 0);
    // An existing directory typed without a slash becomes the entry's directory, slash added, and
    // names no file.
    type(f, 13, dir_ + "sub");
    EXPECT_EQ(e.directory, dir_ + "sub/");
    EXPECT_EQ(e.files, nullptr);

    type(f, 13, dir_ + "a long picture name");
    ASSERT_NE(e.files, nullptr);
    EXPECT_EQ(std::string(e.files[0]), dir_ + "a long picture name.rgb");  // kept whole
    EXPECT_EQ(e.files[1], nullptr);

    type(f, 13, dir_ + "frame");
    // Both ends are set to 5 directly, so typing 3 as the start must move that end alone and give
    // the range 3 to 5.
    outspec_seq_start = 5;
    outspec_seq_end = 5;
    click(f, 34);  // "Sequence"
    EXPECT_EQ(outspec_sequence_on, 1);
    EXPECT_TRUE(shown(f, 36));
    type(f, 38, "3");
    EXPECT_EQ(outspec_seq_start, 3);
    EXPECT_EQ(outspec_seq_end, 5);
    // In a sequence "frame" is cut to "fra": three letters and a five-digit number make eight
    // characters, as in fra00003. The range 3,5 gives three names and a null after them.
    EXPECT_EQ(e.spec, dir_ + "fra.rgb,3,5");
    ASSERT_NE(e.files, nullptr);
    EXPECT_EQ(std::string(e.files[0]), dir_ + "fra00003.rgb");
    EXPECT_EQ(std::string(e.files[2]), dir_ + "fra00005.rgb");
    EXPECT_EQ(e.files[3], nullptr);

    click(f, 34);  // "Single"
    EXPECT_EQ(outspec_sequence_on, 0);
    // Going back to a single file drops the range but keeps the shortened name; "frame" does not
    // return.
    EXPECT_EQ(e.spec, dir_ + "fra.rgb");
    EXPECT_FALSE(shown(f, 36));

    click(f, 18);  // TIF: the extension follows the type
    EXPECT_EQ(e.spec, dir_ + "fra.tif");
    EXPECT_EQ(std::string(e.files[0]), dir_ + "fra.tif");

    // The file has to exist before its name is typed, because typing the name is what brings up
    // the warning.
    std::ofstream(dir_ + "fra.tif") << "x";
    type(f, 13, dir_ + "fra.tif");
    EXPECT_EQ(row(f, 9), "File exists : fra.tif");
    EXPECT_EQ(row(f, 10), "Change the specification or it will be over-written");

    type(f, 13, dir_ + "missing/x");
    EXPECT_EQ(row(f, 9), "No such file or directory");
    EXPECT_EQ(e.spec, dir_ + "fra.tif");  // kept as it was

    // The existing fra.tif is only warned about: the form still accepts it and the loop returns 0.
    Post_keyboard_event(1, "\r");  // Return accepts
    EXPECT_EQ(outspec_modal_loop(f), 0);
  });
}

TEST_F(OutspecForm, SeveralExistingFilesAreCounted) {
  run_forms([&] {
    FI_form* f = open();
    ASSERT_NE(f, nullptr);
    std::ofstream(dir_ + "fra00001.rgb") << "x";
    std::ofstream(dir_ + "fra00003.rgb") << "x";
    // Files 1 and 3 exist and 2 does not, hence two of three. The typed range also switches the
    // sequence on, which SetUp had left off.
    type(f, 13, dir_ + "fra.rgb,1,3");
    EXPECT_EQ(row(f, 9), "2 of the files specified by fra.rgb,1,3 exist.");
    EXPECT_EQ(row(f, 10), "Change the specification or they will be over-written");
    EXPECT_EQ(outspec_sequence_on, 1);
    EXPECT_EQ(outspec_seq_start, 1);
    EXPECT_EQ(outspec_seq_end, 3);
    FIf_delete(f);
  });
}

TEST_F(OutspecForm, SavedValuesOutsideTheirRangesAreShownSafely) {
  run_forms([&] {
    // Assigned straight to the globals so that the values are still out of range when the form
    // opens; opening it is what brings them back.
    outspec_gamma = 5.0;
    outspec_colours = 900;
    outspec_standard = 9;
    outspec_data_type = 31;
    FI_form* f = open();
    ASSERT_NE(f, nullptr);
    double gamma = 0;
    FIg_get_value(f, 29, &gamma);
    EXPECT_DOUBLE_EQ(gamma, 2.2);
    EXPECT_EQ(outspec_colours, 256);
    EXPECT_EQ(outspec_standard, 0);
    EXPECT_EQ(outspec_data_type, RQX_DT_RGB_BYTERUNS);
    EXPECT_EQ(row(f, 27), "256");
    Post_keyboard_event(1, "\x1b");  // Escape cancels
    EXPECT_EQ(outspec_modal_loop(f), 1);
  });
}

TEST_F(OutspecForm, TheViewersRunFindsTheFormOnTheSuitesPathAndKeepsTheProgramsPath) {
  run_forms([&] {
    FI_set_form_path("/nonexistent/own-forms");
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT);
    // Queued beforehand, as the run below does not return until the form has ended.
    Post_keyboard_event(1, "\x03");  // Ctrl-C ends it as a cancel
    // A non-null start value, never followed, so that the null expected afterwards proves a cancel
    // clears the list.
    char** names = reinterpret_cast<char**>(1);
    EXPECT_EQ(run_output_spec_form("Snapshot", "Output File", "Write Raster Image", -1, -1, &names), 1);
    EXPECT_EQ(names, nullptr);
    const auto& path = FI_form_path();
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), "/nonexistent/own-forms");
    EXPECT_EQ(path.back(), FI_suite_root() + "/orvant/forms_a");
    // SetUp left the height at 398, so 256 was set by this run.
    EXPECT_EQ(outspec_form_height(), 256);
  });
}

TEST(OutspecDirectories, RowsWithBlanksAreRefusedAndTheTableFollowsTheEntry) {
  EXPECT_EQ(outspec_add_dir_row("scout", "output", "/tmp/with blank/"), 1);
  EXPECT_EQ(outspec_add_dir_row("sc out", "output", "/tmp/"), 1);
  EXPECT_EQ(outspec_add_dir_row("", "output", "/tmp/"), 1);
  EXPECT_EQ(outspec_add_dir_row("scout", "output", "/tmp/"), 0);
  // The three refused rows were not stored. The table is global, so the count of 1 also needs it
  // to be empty when this test starts.
  EXPECT_EQ(outspec_dir_rows().size(), 1u);
}

TEST(OutspecHeight, HeightsAreKeptWithinTheForm) {
  struct {
    // The limits are 156 and 398. A height above the range becomes 398, but the low side has two
    // outcomes: 155 goes to the full 398, while the negative -3 goes to 156.
    int given, kept;
  } cases[] = {{256, 256}, {500, 398}, {155, 398}, {156, 156}, {-3, 156}};
  outspec_set_height(398);
  for (const auto& c : cases) {
    outspec_set_height(c.given);
    EXPECT_EQ(outspec_form_height(), c.kept) << c.given;
  }
  outspec_set_height(398);
}

// The remembered-directory file is replaced only by a table written whole: a write that
// fails (past a small file size, as on a full disk) keeps the old file and leaves nothing
// beside it.
TEST(OutspecDirs, AFailedWriteLeavesTheOldFileAndNothingElse) {
  const std::string dir = scratch_dir();
  const std::string file = dir + "dirs.txt";
  const std::string table = "outspec image /data/images\nrender scene /data/scenes/long/enough\n";
  std::ofstream(file) << table;
  ASSERT_EQ(outspec_load_dir_file(file.c_str()), 0);
  outspec_set_dir_file(file.c_str());
  auto contents = [&] {
    std::ostringstream s;
    s << std::ifstream(file).rdbuf();
    return s.str();
  };
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) found.push_back(e.path().filename().string());
    return found;
  };
  {
    // Eight bytes are fewer than the table needs, so the write fails. The limit ends with this
    // block, before the file is read back.
    FileSizeLimit limit(8);
    outspec_update_dir_rows("outspec");
  }
  EXPECT_EQ(contents(), table);
  EXPECT_EQ(names(), std::vector<std::string>{"dirs.txt"});
  // With the old file gone, the contents checked next can only come from the new write.
  std::filesystem::remove(file);
  outspec_update_dir_rows("outspec");  // written whole once the writes work
  EXPECT_EQ(contents(), table);
  EXPECT_EQ(names(), std::vector<std::string>{"dirs.txt"});
  // The file name is global; it is cleared before the directory goes, so later tests do not write
  // there.
  outspec_set_dir_file(nullptr);
  std::filesystem::remove_all(dir);
}

TEST(OutspecNames, FreeNameListWithAndWithoutACount) {
  // One slot more than the names leaves a null at the end, which is all that marks the end when no
  // count is passed.
  char** list = static_cast<char**>(std::calloc(3, sizeof(char*)));
  list[0] = strdup("a");
  list[1] = strdup("b");
  int count = 2;
  free_name_list(&list, &count);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  list = static_cast<char**>(std::calloc(2, sizeof(char*)));
  list[0] = strdup("a");
  free_name_list(&list, nullptr);
  EXPECT_EQ(list, nullptr);
}

}  // namespace

// A form that cannot be opened is said, not taken for a cancel in silence.
namespace {
std::string outspec_printed;
// Appends, so a message printed in several pieces can still be searched as one text.
int keep_outspec_printed(const char* text) {
  outspec_printed += text;
  return 0;
}
}  // namespace

TEST_F(OutspecForm, AFormThatCannotBeOpenedIsReported) {
  run_forms([&] {
    FI_set_form_path("/nonexistent/no-forms");
    set_current_dir(dir_.c_str());  // no form file here either
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT);
    Post_keyboard_event(1, "\x03");  // should the form be found after all, it ends at once
    outspec_printed.clear();
    qz_printf_set_batchprint(keep_outspec_printed);
    EXPECT_EQ(output_spec_form_run("Snapshot", -1, -1, "Write Raster Image", 1), FI_FORM_FILE_NOT_FOUND);
    // The print hook is global and is taken out again, so later output is not collected here.
    qz_printf_set_batchprint(nullptr);
    EXPECT_NE(outspec_printed.find("The form outspec.frm could not be opened"), std::string::npos) << outspec_printed;
  });
}
