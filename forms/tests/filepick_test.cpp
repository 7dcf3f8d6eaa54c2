// The file picker's steps on a form that only keeps what is written to it: opening, typed
// names, paths and patterns, the tree and file list, several files, the history shared
// by the pickers of a program, and the ending with its result names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "forms/filepick_internal.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"
#include "qzprintf/qzprintf.h"

namespace {

std::string g_filepick_messages;
// Appends, so that a test comparing the whole text also notices a message too many.
int filepick_capture(const char* text) {
  g_filepick_messages += text;
  return 0;
}

// A form that keeps its gadgets' texts, rows and lists.
class Kept_form : public Picker_form {
 public:
  struct Row {
    std::string text;
    bool selected = false;
  };
  // The -1 values mean "never set by the picker"; the options test relies on them to see which
  // gadgets an option leaves alone.
  struct Gadget {
    std::string text;
    std::vector<Row> rows;
    std::vector<std::string> list;
    bool list_upward = false;
    int list_selected = -1;
    int mode = -1, colour = -1;
  };
  // Looking a label up with [] creates its gadget, so one the picker never wrote to reads as empty
  // text and no rows.
  std::map<int, Gadget> gadgets;
  uint32_t attributes = 0;
  bool displayed = false;
  bool* removed = nullptr;  // set when the picker deletes the form (with the picker)
  int busy_depth = 0;
  bool out_of_memory = false;  // reading rows fails as the heap would

  // There is no toolkit form behind this one, so the tests pass no setup routine that would need
  // it.
  FI_form* form() override { return nullptr; }
  void set_text(int label, const std::string& text) override { gadgets[label].text = text; }
  std::string text(int label) override { return gadgets[label].text; }
  // New rows start unselected, so a selection does not survive a refill of the list.
  void set_rows(int label, const std::vector<std::string>& rows) override {
    gadgets[label].rows.clear();
    for (const std::string& r : rows) gadgets[label].rows.push_back({r, false});
  }
  int row_count(int label) override { return int(gadgets[label].rows.size()); }
  std::string row_text(int label, int row) override {
    if (out_of_memory) throw std::bad_alloc();
    // A row outside the list throws std::out_of_range here, so a wrong row number from the picker
    // fails the test instead of reading past the end.
    return gadgets[label].rows.at(size_t(row)).text;
  }
  bool row_selected(int label, int row) override { return gadgets[label].rows.at(size_t(row)).selected; }
  // Changes the state without notifying the picker; a test that wants the picker to react calls
  // picker_notified itself.
  void select_row(int label, int row, bool selected) override {
    gadgets[label].rows.at(size_t(row)).selected = selected;
  }
  void set_list(int label, const std::vector<std::string>& entries, bool upward) override {
    gadgets[label].list = entries;
    gadgets[label].list_upward = upward;
  }
  void select_list_row(int label, int row) override { gadgets[label].list_selected = row; }
  void set_select_mode(int label, int mode) override { gadgets[label].mode = mode; }
  void set_colour(int label, int colour) override { gadgets[label].colour = colour; }
  void set_button_state(int, int) override {}
  // Attributes add up over calls, so the tests see the union of what was requested.
  void add_form_attributes(uint32_t a) override { attributes |= a; }
  void display() override { displayed = true; }
  // The flag lives in the fixture because this object is deleted with its picker and could not be
  // asked afterwards.
  void remove() override {
    if (removed) *removed = true;
  }
  // Counts nested calls: the depth is back at 0 only when as many calls turned busy off as on, on
  // early exits too.
  void busy(bool on) override { busy_depth += on ? 1 : -1; }

  std::vector<std::string> rows(int label) {
    std::vector<std::string> texts;
    for (const Row& r : gadgets[label].rows) texts.push_back(r.text);
    return texts;
  }
};

// The two flags record whether a pointer was given at all, since null names and an empty list
// would otherwise look alike, as would a null and an empty directory.
struct Result {
  bool names_given = false;
  std::vector<std::string> names;
  bool directory_given = false;
  std::string directory, filter;
};

// Takes over the names and copies all it needs into the fixture's vector, which arrives as
// user_data. A null filter is recorded as an empty string.
void record(void* user_data, std::unique_ptr<File_picker_names> names, const char* directory,
            const char* filter) {
  Result r;
  r.names_given = names != nullptr;
  if (names) r.names = *names;
  r.directory_given = directory != nullptr;
  if (directory) r.directory = directory;
  if (filter) r.filter = filter;
  static_cast<std::vector<Result>*>(user_data)->push_back(r);
}

class PickerTest : public ::testing::Test {
 protected:
  // The file names are picked for their edge cases: A.rgb and a.rgb differ in case alone, b.RGB
  // has to match *.rgb, d.rgbx must not, and " lead" begins with a blank that the tree's indent
  // could swallow. Both A.rgb and a.rgb exist only where the file system tells case apart.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    images_ = dir_ / "Images";
    std::filesystem::create_directories(images_ + "/sub");
    std::filesystem::create_directories(images_ + "/ lead");
    for (const char* f : {"A.rgb", "a.rgb", "b.RGB", "c.tif", "d.rgbx"}) write_bytes(images_ + "/" + f, "x");
    write_bytes(dir_ / "x.bmp", "x");
    program_.working_dir = dir_.path();
    // Marks the working directory as already read, so the program state starts from the scratch
    // directory set above and not from the directory the tests run in.
    program_.working_dir_read = true;
    g_filepick_messages.clear();
    qz_printf_set_batchprint(filepick_capture);
  }
  // The print hook is global to the process, so it is undone after each test.
  void TearDown() override { qz_printf_set_batchprint(nullptr); }

  // Builds a picker by hand, with its number, options, result routine and form, and hands it to
  // picker_start, which has to return that number. form_ and removed_ then describe this newest
  // picker, so a test with several open pickers keeps its own pointer to an earlier form.
  File_picker* open(unsigned options, const std::string& start,
                    std::vector<const char*> labels = {"Images (*.rgb,*.tif)"}) {
    auto picker = std::make_unique<File_picker>();
    picker->number = ++program_.counter;
    picker->options = options;
    picker->routine = record;
    picker->user_data = &results_;
    auto form = std::make_unique<Kept_form>();
    form_ = form.get();
    removed_ = false;
    form_->removed = &removed_;
    picker->form = std::move(form);
    // Ownership moves into picker_start below, so the plain pointer is taken first. It is good
    // until the picker ends.
    File_picker* p = picker.get();
    EXPECT_EQ(picker_start(program_, std::move(picker), "Pick", start.c_str(), labels.data(),
                           int(labels.size()), nullptr),
              p->number);
    return p;
  }
  // The user selects (or releases) a row of the file list, and the form tells the picker.
  void press_file(File_picker* p, const std::string& name, bool selected) {
    auto& rows = form_->gadgets[PICKER_FILES].rows;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].text != name) continue;
      // The state changes before the notification, so the picker finds the new selection when it
      // asks the form.
      rows[r].selected = selected;
      picker_notified(p, PICKER_FILES, int(r));
      // Leaves at once, as the picker may have refilled the rows during the call.
      return;
    }
    ADD_FAILURE() << name << " is not listed";
  }
  // Replaces the whole field before notifying. The picker may rewrite the field while handling
  // this, so tests read the form again afterwards.
  void type_name(File_picker* p, const std::string& text) {
    form_->gadgets[PICKER_NAME].text = text;
    picker_notified(p, PICKER_NAME, 0);
  }

  ScratchDir dir_;
  std::string images_;
  Picker_program program_;
  // Not owned: the form goes with its picker, and this pointer must not be used after that picker
  // has ended.
  Kept_form* form_ = nullptr;
  bool removed_ = false;  // the form last opened was deleted
  std::vector<Result> results_;
};

TEST_F(PickerTest, OpeningFillsTheForm) {
  File_picker* p = open(0, images_, {"Images (*.rgb,*.tif)", "(*.bmp)", "Images (*.rgb,*.tif)", "All (*)"});
  EXPECT_EQ(form_->text(PICKER_TITLE), "Pick");
  EXPECT_EQ(form_->gadgets[PICKER_DRIVE].list, std::vector<std::string>{" /"});
  EXPECT_EQ(form_->text(PICKER_DRIVE), " /");
  // Labels equal to the first are left out of the filter list.
  EXPECT_EQ(form_->gadgets[PICKER_FILTER].list,
            (std::vector<std::string>{"Images (*.rgb,*.tif)", "(*.bmp)", "All (*)"}));
  EXPECT_EQ(form_->gadgets[PICKER_FILTER].list_selected, 0);
  EXPECT_EQ(form_->text(PICKER_FILTER), "Images (*.rgb,*.tif)");
  EXPECT_TRUE(form_->gadgets[PICKER_FILTER].list_upward);
  EXPECT_TRUE(form_->gadgets[PICKER_DRIVE].list_upward);
  EXPECT_FALSE(form_->gadgets[PICKER_HISTORY].list_upward);
  EXPECT_EQ(p->directory, images_ + "/");
  EXPECT_EQ(form_->text(PICKER_HISTORY), images_ + "/");
  // The tree: "/" and each name indented by its place, the sub-directories by the
  // number of components.
  std::vector<std::string> tree = {"/"};
  // The blank is added before the name, so the first component has one: /tmp/x gives "/", " tmp"
  // and "  x".
  std::string indent;
  for (const auto& part : std::filesystem::path(images_).relative_path()) {
    indent += ' ';
    tree.push_back(indent + part.string());
  }
  // The count includes the "/" row: for /tmp/x the tree has 3 rows so far, so sub-directories get
  // 3 blanks, one more than "x" has. The blank of " lead" itself comes on top of these.
  const std::string below(tree.size(), ' ');
  tree.push_back(below + " lead");
  tree.push_back(below + "sub");
  EXPECT_EQ(form_->rows(PICKER_TREE), tree);
  // Upper case sorts before lower case here, and the pattern ignores case, which lets b.RGB in;
  // d.rgbx stays out because the pattern has to match to the end of the name.
  EXPECT_EQ(form_->rows(PICKER_FILES), (std::vector<std::string>{"A.rgb", "a.rgb", "b.RGB", "c.tif"}));
  EXPECT_EQ(form_->gadgets[PICKER_HISTORY].list, std::vector<std::string>{dir_.path() + "/"});
  EXPECT_TRUE(form_->displayed);
  EXPECT_EQ(form_->busy_depth, 0);
  EXPECT_EQ(program_.find(p->number), p);
  EXPECT_EQ(g_filepick_messages, "");
}

TEST_F(PickerTest, OptionsSetTheFormUp) {
  // An expected -1 means the option leaves that gadget as it was. Directory selection puts both
  // the file list and the name field in review mode and greys the name's label.
  const struct {
    unsigned options;
    int file_mode, name_mode, colour;
    uint32_t attributes;
  } cases[] = {
      {0, -1, -1, -1, 0},
      {FILE_PICKER_SEVERAL, PICKER_MODE_MULTIPLE, -1, -1, 0},
      {FILE_PICKER_DIRECTORY, PICKER_MODE_REVIEW, PICKER_MODE_REVIEW, PICKER_GREYED_COLOUR, 0},
      {FILE_PICKER_SAVE_UNDER, -1, -1, -1, PICKER_FORM_SAVE_UNDER},
  };
  for (const auto& c : cases) {
    // Each case gets a new form, so settings of the case before cannot show through.
    open(c.options, images_);
    EXPECT_EQ(form_->gadgets[PICKER_FILES].mode, c.file_mode) << c.options;
    EXPECT_EQ(form_->gadgets[PICKER_NAME].mode, c.name_mode) << c.options;
    EXPECT_EQ(form_->gadgets[PICKER_NAME_LABEL].colour, c.colour) << c.options;
    EXPECT_EQ(form_->attributes, c.attributes) << c.options;
  }
}

TEST_F(PickerTest, TypedTextNamesAFileADirectoryOrAPattern) {
  const std::string tmp = dir_.path() + "/";
  const std::string in = images_ + "/";
  const std::vector<std::string> images_files = {"A.rgb", "a.rgb", "b.RGB", "c.tif"};
  const std::string images_filter = "Images (*.rgb,*.tif)";
  const struct {
    std::string typed;
    // An empty name_field goes with an empty chosen. In "A.rgb/more" the part before the slash is
    // a file, so the directory stays and the whole text is kept as the name.
    std::string directory, name_field, chosen, filter;
    std::vector<std::string> files;
    // Even with a message the rest of the text counts: "missing/x?.rgb" reports the directory but
    // still sets the filter "(x?.rgb)", which matches no file.
    std::string message;
  } cases[] = {
      {"A.rgb", in, "A.rgb", in + "A.rgb", images_filter, images_files, ""},
      {"new name.rgb", in, "new name.rgb", in + "new name.rgb", images_filter, images_files, ""},
      {"../*.bmp", tmp, "", "", "(*.bmp)", {"x.bmp"}, ""},
      {"..\\*.bmp", tmp, "", "", "(*.bmp)", {"x.bmp"}, ""},
      {"sub", in + "sub/", "", "", images_filter, {}, ""},
      {"sub\\..\\.\\", in, "", "", images_filter, images_files, ""},
      {"", in, "", "", images_filter, images_files, ""},
      {dir_ / "IMAGES/a.rgb", in, "a.rgb", in + "a.rgb", images_filter, images_files, ""},
      {"A.rgb/more", in, "A.rgb/more", in + "A.rgb/more", images_filter, images_files,
       in + "A.rgb is not a directory.\n"},
      {"missing/x?.rgb", in, "", "", "(x?.rgb)", {}, in + "missing is not a directory.\n"},
  };
  for (const auto& c : cases) {
    File_picker* p = open(0, images_);
    // Dropped after opening, so that the comparison covers just what the typed text caused.
    g_filepick_messages.clear();
    type_name(p, c.typed);
    EXPECT_EQ(p->directory, c.directory) << c.typed;
    EXPECT_EQ(form_->text(PICKER_HISTORY), c.directory) << c.typed;
    EXPECT_EQ(form_->text(PICKER_NAME), c.name_field) << c.typed;
    EXPECT_EQ(p->chosen, c.chosen) << c.typed;
    EXPECT_EQ(p->filter, c.filter) << c.typed;
    EXPECT_EQ(form_->text(PICKER_FILTER), c.filter) << c.typed;
    EXPECT_EQ(form_->rows(PICKER_FILES), c.files) << c.typed;
    EXPECT_EQ(g_filepick_messages, c.message) << c.typed;
    EXPECT_EQ(form_->busy_depth, 0) << c.typed;
  }
}

TEST_F(PickerTest, TreeRowsChangeTheDirectory) {
  File_picker* p = open(0, images_);
  const std::vector<std::string> tree = form_->rows(PICKER_TREE);
  // The rows of the path itself, "/" included, without the two sub-directories. For /tmp/x/Images
  // the tree has 6 rows and this is 4: row 4 is " lead", row 5 "sub", and row 2 the scratch
  // directory x.
  const int components = int(tree.size()) - 2;
  const struct {
    int row;
    std::string directory;
  } cases[] = {
      {components, images_ + "/ lead/"},  // a name that begins with a blank stays whole
      {components - 2, dir_.path() + "/"},
      {0, "/"},
  };
  for (const auto& c : cases) {
    // Opened anew for each case, because the row numbers hold for the tree of images_ and a change
    // of directory refills it.
    p = open(0, images_);
    form_->select_row(PICKER_TREE, c.row, true);
    picker_notified(p, PICKER_TREE, c.row);
    EXPECT_EQ(p->directory, c.directory) << c.row;
    EXPECT_EQ(form_->text(PICKER_HISTORY), c.directory) << c.row;
  }
  // A sub-directory row: the sub-directory, whose tree ends with it as a component.
  p = open(0, images_);
  picker_notified(p, PICKER_TREE, components + 1);
  EXPECT_EQ(p->directory, images_ + "/sub/");
  // As a component "sub" keeps the indent it had as a sub-directory: 4 blanks in the /tmp/x/Images
  // example, where it is now the fourth name.
  EXPECT_EQ(form_->rows(PICKER_TREE).back(), std::string(size_t(components), ' ') + "sub");
  EXPECT_TRUE(form_->rows(PICKER_FILES).empty());
  // The drive field goes to the root.
  picker_notified(p, PICKER_DRIVE, 0);
  EXPECT_EQ(p->directory, "/");
  EXPECT_EQ(form_->rows(PICKER_TREE).front(), "/");
}

TEST_F(PickerTest, TheEndGivesTheChosenNames) {
  const std::string in = images_ + "/";
  struct Step {
    enum { kSelect, kRelease, kType } what;
    std::string text;
  };
  // Results list the selected rows in list order and then a typed name. With several files
  // allowed, the name field shows the one selected file but is empty when two are selected.
  const struct {
    unsigned options;
    std::vector<Step> steps;
    // Cancelling gives null names, a null directory and no filter. Accepting gives the directory
    // and filter even when no file was chosen, and the names are then null, not an empty list.
    bool accept;
    std::vector<std::string> names;  // empty: none
    std::string name_field;
  } cases[] = {
      {0, {{Step::kSelect, "a.rgb"}}, true, {in + "a.rgb"}, "a.rgb"},
      {FILE_PICKER_BARE_NAMES, {{Step::kSelect, "a.rgb"}}, true, {"a.rgb"}, "a.rgb"},
      // Of one file, the name typed after a row was selected is the result.
      {0, {{Step::kSelect, "a.rgb"}, {Step::kType, "c.tif"}}, true, {in + "c.tif"}, "c.tif"},
      {0, {{Step::kSelect, "a.rgb"}}, false, {}, "a.rgb"},
      {0, {}, true, {}, ""},
      {FILE_PICKER_SEVERAL,
       {{Step::kSelect, "A.rgb"}, {Step::kSelect, "c.tif"}, {Step::kSelect, "b.RGB"}, {Step::kRelease, "b.RGB"}},
       true, {in + "A.rgb", in + "c.tif"}, ""},
      // A released row keeps a typed name, which joins the selected rows.
      {FILE_PICKER_SEVERAL | FILE_PICKER_BARE_NAMES,
       {{Step::kSelect, "A.rgb"}, {Step::kType, "new.rgb"}, {Step::kSelect, "c.tif"}, {Step::kType, "new.rgb"},
        {Step::kRelease, "c.tif"}},
       true, {"A.rgb", "new.rgb"}, "new.rgb"},
      // A.rgb beside a.rgb: the one selected comes back.
      {FILE_PICKER_SEVERAL, {{Step::kSelect, "A.rgb"}}, true, {in + "A.rgb"}, "A.rgb"},
  };
  for (const auto& c : cases) {
    results_.clear();
    File_picker* p = open(c.options, images_);
    // Read before the ending, after which the picker may no longer be touched.
    const int number = p->number;
    Kept_form* form = form_;
    for (const Step& s : c.steps) {
      if (s.what == Step::kType) {
        type_name(p, s.text);
      } else {
        press_file(p, s.text, s.what == Step::kSelect);
      }
    }
    // Checked before the ending, since the form is deleted with the picker.
    EXPECT_EQ(form->text(PICKER_NAME), c.name_field) << c.options << " " << c.steps.size();
    picker_notified(p, c.accept ? PICKER_ACCEPT : PICKER_CANCEL, 1);
    EXPECT_TRUE(removed_);
    EXPECT_EQ(program_.find(number), nullptr);
    ASSERT_EQ(results_.size(), 1u);
    const Result& r = results_[0];
    EXPECT_EQ(r.names_given, !c.names.empty()) << c.options << " " << c.steps.size();
    EXPECT_EQ(r.names, c.names) << c.options << " " << c.steps.size();
    EXPECT_EQ(r.directory_given, c.accept);
    EXPECT_EQ(r.directory, c.accept ? in : "");
    EXPECT_EQ(r.filter, c.accept ? "Images (*.rgb,*.tif)" : "");
  }
}

TEST_F(PickerTest, AResultThatCannotBeAllocatedEndsWithoutOne) {
  File_picker* p = open(FILE_PICKER_SEVERAL, images_);
  const int number = p->number;
  Kept_form* form = form_;
  press_file(p, "a.rgb", true);
  // Set after the press, so that the failure falls into the accept step, where the selected rows
  // are read to build the names.
  form->out_of_memory = true;
  picker_notified(p, PICKER_ACCEPT, 1);
  EXPECT_EQ(g_filepick_messages, "Could not allocate memory.\n");
  EXPECT_TRUE(removed_);
  EXPECT_EQ(program_.find(number), nullptr);
  // The picker is removed and the message printed, but the result routine is not called at all.
  EXPECT_TRUE(results_.empty());
}

TEST_F(PickerTest, TheHistoryIsSharedNewestFirst) {
  std::string words;
  std::vector<std::string> expected = {dir_.path() + "/"};
  for (int i = 1; i <= 20; ++i) {
    // Words are separated by a blank, or by a newline after every fourth, so both separators are
    // covered.
    words += "/word" + std::to_string(i) + (i % 4 ? " " : "\n");
    // The working directory takes the first place, which leaves 13 of the 20 words for a list of
    // 14.
    if (i <= 13) expected.push_back("/word" + std::to_string(i));
  }
  // Written before the first picker opens, as the history is expected to be there from that
  // opening on.
  write_bytes(dir_ / DIR_HISTORY_FILE, words);
  File_picker* first = open(0, images_);
  Kept_form* first_form = form_;
  EXPECT_EQ(first_form->gadgets[PICKER_HISTORY].list, expected);
  // Names chosen in 16 directories: the 14 newest stay, and both pickers show them.
  File_picker* second = open(0, images_);
  std::vector<std::string> newest;
  for (int i = 0; i < 16; ++i) {
    const std::string d = dir_ / ("d" + std::to_string(i));
    std::filesystem::create_directory(d);
    // The file does not exist; naming it is enough to put its directory into the history.
    type_name(second, d + "/file");
    newest.insert(newest.begin(), d + "/");
  }
  // The newest is in front, so of d15 down to d0 the entries d15 to d2 stay, and the words from
  // the file have all been pushed out.
  newest.resize(DIR_HISTORY_ENTRIES);
  EXPECT_EQ(form_->gadgets[PICKER_HISTORY].list, newest);
  EXPECT_EQ(first_form->gadgets[PICKER_HISTORY].list, newest);
  // Accepting in directory selection puts the directory first.
  File_picker* third = open(FILE_PICKER_DIRECTORY, images_ + "/sub");
  // No file is chosen here: accepting alone records the directory. The third form is gone after
  // this, so the checks go through the program and the first form.
  picker_notified(third, PICKER_ACCEPT, 1);
  EXPECT_EQ(program_.history.entries().front(), images_ + "/sub/");
  EXPECT_EQ(first_form->gadgets[PICKER_HISTORY].list.front(), images_ + "/sub/");
  // The history field: its text, resolved as a directory; what is not one stays in it.
  form_ = first_form;
  first_form->gadgets[PICKER_HISTORY].text = images_ + "/sub";
  picker_notified(first, PICKER_HISTORY, 0);
  EXPECT_EQ(first->directory, images_ + "/sub/");
  EXPECT_EQ(first_form->text(PICKER_HISTORY), images_ + "/sub/");
  first_form->gadgets[PICKER_HISTORY].text = images_ + "/nowhere";
  g_filepick_messages.clear();
  picker_notified(first, PICKER_HISTORY, 0);
  // The path is followed as far as it exists, to images_, and the unresolved rest stays in the
  // field with a slash added.
  EXPECT_EQ(first->directory, images_ + "/");
  EXPECT_EQ(first_form->text(PICKER_HISTORY), "nowhere/");
  EXPECT_EQ(g_filepick_messages, images_ + "/nowhere is not a directory.\n");
}

TEST_F(PickerTest, ChangingTheWorkingDirectoryIsAnOption) {
  const std::string before = plat_getcwd();
  File_picker* p = open(FILE_PICKER_CHANGE_CWD, images_);
  // Opening with this option already moves the process to the start directory, and the program's
  // own record follows; typing "sub" moves both again.
  EXPECT_EQ(plat_getcwd(), images_);
  EXPECT_EQ(program_.cwd(), images_);
  type_name(p, "sub");
  EXPECT_EQ(plat_getcwd(), images_ + "/sub");
  // Moves the process back behind the program's record, so the two now differ and the last checks
  // can tell them apart.
  ASSERT_TRUE(plat_chdir(before));
  open(0, dir_.path());
  EXPECT_EQ(plat_getcwd(), before);
  // Without the option neither changes: the process stays where the test put it, and the record
  // still names the directory of the earlier picker.
  EXPECT_EQ(program_.cwd(), images_ + "/sub");
}

}  // namespace
