// qzx's start-up settings (root, forms directory, placing factors, where requests and job
// directories go), its additions to the forms library, its message boxes and the switching
// of its activities; the form cases run in the window layer's harness with the build's
// forms of the 1024 x 768 screen.
#include <sys/stat.h>
#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "forms/tests/forms_harness.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "qzx/form_ops.h"
#include "qzx/lists.h"
#include "qzx/names.h"
#include "qzx/qzx.h"
#include "qzx/start.h"

namespace {

namespace fs = std::filesystem;
using namespace formstest;
using namespace layertest;

unsigned mode_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(QzxStart, FormsDirectoryAndPlacingFactorsFollowTheScreen) {
  const struct {
    int width, height;
    const char* dir;
  } dirs[] = {{640, 480, "forms_a"}, {759, 600, "forms_a"}, {800, 559, "forms_a"},
              {800, 600, "forms_b"}, {979, 768, "forms_b"}, {1024, 719, "forms_b"},
              {980, 720, "forms_c"}, {1024, 768, "forms_c"}, {1600, 1200, "forms_c"}};
  for (const auto& d : dirs)
    EXPECT_EQ(forms_dir_for_screen("/Suite Root", d.width, d.height),
              std::string("/Suite Root/orvant/") + d.dir)
        << d.width << " x " << d.height;
  const struct {
    int width, height;
    float sx, sy;
  } scales[] = {{1024, 768, 1.0f, 1.0f}, {800, 600, 0.8221994f, 0.8719178f},
                {640, 480, 0.6577596f, 0.7075342f}, {973, 694, 1.0f, 1.0f}};
  for (const auto& s : scales) {
    const ScreenScale got = screen_scale(s.width, s.height);
    EXPECT_NEAR(got.sx, s.sx, 1e-5) << s.width;
    EXPECT_NEAR(got.sy, s.sy, 1e-5) << s.height;
  }
}

TEST(QzxStart, TheSuiteRootKeepsItsCaseAndBlanks) {
  ScratchDir dir;
  fs::create_directories(dir / "Suite Orv");
  ScopedEnv drive("ORVANTA_DRIVE_D", dir.path().c_str());
  const struct {
    std::string value;
    std::string root;
    const char* error;
  } cases[] = {
      {dir / "Suite Orv", dir / "Suite Orv", nullptr},
      {dir / "Suite Orv//", dir / "Suite Orv", nullptr},
      {"D:\\Suite Orv\\", "D:/Suite Orv", nullptr},
      {"d:/suite orv", "d:/suite orv", nullptr},  // found in any letter case, kept as given
      {dir / "missing", dir / "missing", QZX_ROOT_INVALID},
  };
  for (const auto& c : cases) {
    ScopedEnv root("ORVANTA", c.value.c_str());
    const SuiteRoot found = find_suite_root();
    EXPECT_EQ(found.root, c.root) << c.value;
    EXPECT_EQ(std::string(found.error ? found.error : "-"), c.error ? c.error : "-") << c.value;
  }
  ScopedEnv unset("ORVANTA", nullptr);
  const SuiteRoot prefix = find_suite_root();
  EXPECT_EQ(prefix.root, plat_suite_root());
  EXPECT_FALSE(prefix.error);
  ASSERT_NE(plat_getenv("ORVANTA"), nullptr);
  EXPECT_EQ(std::string(plat_getenv("ORVANTA")), prefix.root);
  put_retoucher("/Suite Root");
  EXPECT_STREQ(plat_getenv("RETOUCHER"), "/Suite Root/Retoucher");
}

// Requests go to the settings directory; when qzx.cmd cannot be made there, to the user's
// private directory under TEMP; when not there either, a warning.
TEST(QzxStart, WhereRequestsAreWritten) {
  ScratchDir dir;
  {
    ScopedEnv settings("ORVANTA_WINDIR", (dir / "settings").c_str());
    const RequestPlace place = choose_request_place();
    EXPECT_EQ(place.dir, dir / "settings");
    EXPECT_EQ(place.response, dir / "settings/qzx.cmd");
    EXPECT_TRUE(fs::exists(place.response));
    EXPECT_TRUE(place.warning.empty());
  }
  write_bytes(dir / "a file", "");
  ScopedEnv settings("ORVANTA_WINDIR", (dir / "a file/settings").c_str());
  {
    ScopedEnv temp("TEMP", (dir / "temp").c_str());
    fs::create_directories(dir / "temp");
    const std::string user = dir / ("temp/orvanta-" + std::to_string(geteuid()));
    const RequestPlace place = choose_request_place();
    EXPECT_EQ(place.dir, user);
    EXPECT_EQ(place.response, user + "/qzx.cmd");
    EXPECT_TRUE(fs::exists(place.response));
    EXPECT_EQ(mode_of(user), 0700u);
    EXPECT_TRUE(place.warning.empty());
  }
  {
    // Someone else's directory planted at the name is not written into.
    ScopedEnv temp("TEMP", (dir / "planted").c_str());
    fs::create_directories(dir / "planted/elsewhere");
    fs::create_directory_symlink(dir / "planted/elsewhere",
                                 dir / ("planted/orvanta-" + std::to_string(geteuid())));
    const RequestPlace place = choose_request_place();
    EXPECT_EQ(place.warning, "Could not open " + (dir / "a file/settings/qzx.cmd") +
                                 ", or TEMP environment variable directory.");
    EXPECT_FALSE(fs::exists(dir / "planted/elsewhere/qzx.cmd"));
  }
}

TEST(QzxStart, EachHandOverGetsAFreshJobDirectory) {
  ScratchDir dir;
  const std::string stem = dir / ("jobs/" + std::to_string(getpid()) + "-");
  const std::string first = new_job_dir(dir.path());
  ASSERT_EQ(first.rfind(stem, 0), 0u) << first;
  ASSERT_EQ(first.back(), '/');
  const int n = std::stoi(first.substr(stem.size()));
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_EQ(mode_of(first.substr(0, first.size() - 1)), 0700u);
  // Directories an earlier process of the same number left are passed over.
  fs::create_directories(stem + std::to_string(n + 1));
  fs::create_directories(stem + std::to_string(n + 2));
  EXPECT_EQ(new_job_dir(dir.path()), stem + std::to_string(n + 3) + "/");
  write_bytes(dir / "file", "");
  EXPECT_EQ(new_job_dir(dir / "file"), "");
}

class QzxForms : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    qzx_reset_state();
  }
  void TearDown() override {
    qzx_reset_state();
    FormsTest::TearDown();
  }
  // The forms of the 1024 x 768 screen, and the main form displayed at its place.
  static void start_main() {
    Qzx& q = qzx();
    ASSERT_EQ(FI_set_form_path(ORVANTA_FORMS_DIR), 0);
    ASSERT_EQ(FIf_new(100, "main.frm", main_form_notify, &q.main), 0);
    FIf_set_location(q.main, 32, 34);
    FIf_display(q.main);
    Enable_events(QZX_EVENT_MASK);
  }
  static int state_of(FI_form* form, int label) {
    int state = -1;
    FIg_get_state(form, label, &state);
    return state;
  }
};

TEST_F(QzxForms, MessageBoxesChooseTheirFormByTheLinesLength) {
  run_forms([&] {
    start_main();
    Qzx& q = qzx();
    const std::string thirty(30, 'n'), thirty_one(31, 'w');
    const struct {
      std::string text;
      bool wide;
    } cases[] = {
        {thirty, false},
        {thirty_one, true},
        {"Executable not found!\n" + thirty, false},
        {"Executable not found!\n" + thirty_one, true},
        {thirty_one + "\nshort", true},
        {"a\nb\n", false},
    };
    for (const auto& c : cases) {
      Post_keyboard_event(1, "\r");
      EXPECT_EQ(notice_box(c.text, "Note"), 0);
      FI_form* form = c.wide ? q.confirm2 : q.confirm;
      ASSERT_NE(form, nullptr) << c.text;
      char shown[128] = {};
      FIg_get_text(form, 14, shown, sizeof shown);
      EXPECT_EQ(shown, c.text) << "the box used";
      int x = 0, y = 0;
      FIf_get_location(form, &x, &y);
      EXPECT_EQ(x, 32 + (c.wide ? 200 : 275));
      EXPECT_EQ(y, 34 + 200);
      // OK is back and Cancel in its own place once the notice is gone.
      uint32_t attrs = 0;
      FIg_get_attr(form, QZX_ACCEPT_GADGET, &attrs);
      EXPECT_FALSE(attrs & FI_NOT_DISPLAYED);
      FIg_get_location(form, QZX_CANCEL_GADGET, &x, &y);
      EXPECT_EQ(x, c.wide ? 310 : 180);
    }
    // A confirmation: Return answers OK, Escape Cancel.
    Post_keyboard_event(1, "\r");
    EXPECT_EQ(confirm_box("Overwrite house.rgb?", "Confirm"), 1);
    Post_keyboard_event(1, "\x1b");
    EXPECT_EQ(confirm_box("Overwrite house.rgb?", "Confirm"), 0);
    int displayed = 1;
    FIf_is_displayed(q.confirm, &displayed);
    EXPECT_EQ(displayed, 0);
  });
}

int g_opened = 0;
void open_configuration() {
  ++g_opened;
  FIf_display(sub_form_of(QZX_CONFIGURATION)->form);
}

TEST_F(QzxForms, ActivitiesSwitchAndTheirGadgetsStaySet) {
  run_forms([&] {
    start_main();
    Qzx& q = qzx();
    FI_form* config = blank_form(300, 150, 200, 100);
    add_gadget(config, FI_BUTTON, 1, 10, 10, 50, 30);
    add_gadget(config, FI_BUTTON, 4, 60, 10, 100, 30);
    QzxSubForm* s = sub_form_of(QZX_CONFIGURATION);
    s->form = config;
    s->open = open_configuration;
    g_opened = 0;

    const struct {
      int gadget, value;
      int active;
    } presses[] = {
        {101, 1, QZX_RENDER},     {101, 0, QZX_RENDER},  // un-set: set again, nothing else
        {104, 1, QZX_PROJECT},    {105, 1, QZX_CONFIGURATION},
        {105, 1, QZX_CONFIGURATION},  // displayed already: not opened again
        {103, 1, QZX_IMAGE_UTILITIES},
    };
    for (const auto& p : presses) {
      if (p.value) FIg_set_state_on(q.main, p.gadget);
      else FIg_set_state_off(q.main, p.gadget);
      main_form_notify(100, p.gadget, p.value, q.main);
      EXPECT_EQ(q.active, p.active) << p.gadget;
      for (int g : {101, 102, 103, 104, 105})
        EXPECT_EQ(state_of(q.main, g), g == p.gadget ? 1 : 0) << p.gadget << " then " << g;
      if (p.gadget == 105) {
        int shown = 0;
        FIf_is_displayed(config, &shown);
        EXPECT_EQ(shown, 1);
        FIg_set_state_on(config, 1);
        FIg_set_state_on(config, 4);
      }
    }
    EXPECT_EQ(g_opened, 1);
    // Closing the configuration took its form away and reset its gadgets 1 and 4.
    int shown = 1;
    FIf_is_displayed(config, &shown);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(state_of(config, 1), 0);
    EXPECT_EQ(state_of(config, 4), 0);
    // The exit gadget closes the activity and the main form.
    main_form_notify(100, QZX_EXIT_GADGET, 1, q.main);
    EXPECT_EQ(q.active, QZX_NONE);
    EXPECT_EQ(state_of(q.main, 103), 0);
    EXPECT_TRUE(q.exit_requested);
    FIf_is_displayed(q.main, &shown);
    EXPECT_EQ(shown, 0);
  });
}

TEST_F(QzxForms, GadgetPlacesPointsAndLevels) {
  run_forms([&] {
    FI_form* f = blank_form(100, 100, 300, 200);
    add_gadget(f, FI_BUTTON, 12, 10, 20, 60, 40);
    ASSERT_EQ(FIg_new(f, FI_GROUP, 30), 0);
    add_gadget(f, FI_BUTTON, 31, 100, 100, 120, 110);
    add_gadget(f, FI_BUTTON, 32, 130, 120, 150, 130);
    FIg_add_to_group(f, 31, 30);
    FIg_add_to_group(f, 32, 30);
    int x = 0, y = 0;
    EXPECT_EQ(gadget_set_location(f, 12, 10, 20), 0);
    FIg_get_location(f, 12, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(gadget_set_location(f, 12, 200, 150), 0);
    FIg_get_location(f, 12, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    // A group moves by its extent's corner, its members with it.
    EXPECT_EQ(gadget_set_location(f, 30, 0, 0), 0);
    FIg_get_location(f, 32, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(gadget_set_location(f, 99, 0, 0), FI_NO_SUCH_GADGET);

    EXPECT_EQ(form_set_window_level(f, kTopmostLevel), 0);
    EXPECT_EQ(f->level, kTopmostLevel);
    FIf_display(f);
    EXPECT_EQ(form_set_window_level(f, 0), FI_FORM_DISPLAYED);
    EXPECT_EQ(f->level, kTopmostLevel);

    // The gadget under a point of the displayed form.
    const struct {
      int group, x, y;
      int status, label;
    } points[] = {{0, 210, 160, 0, 12}, {0, 280, 190, 11, -1}, {0, 10, 5, 0, 31},
                  {30, 35, 25, 0, 32},  {30, 210, 160, 11, -1}, {77, 210, 160, 9, -1}};
    for (const auto& p : points) {
      int label = -1;
      EXPECT_EQ(gadget_at_point(f, p.group, p.x, p.y, &label), p.status) << p.x << "," << p.y;
      EXPECT_EQ(label, p.label) << p.x << "," << p.y;
    }

    char name[8] = "xxxxxxx";
    get_host_name(name, 1);
    EXPECT_STREQ(name, "xxxxxxx");
    get_host_name(name, 2);
    EXPECT_STREQ(name, "P");
    get_user_name(name, sizeof name);
    EXPECT_STREQ(name, "PC");
    FIf_delete(f);
  });
}

TEST_F(QzxForms, ABlankRowPutIntoAField) {
  run_forms([&] {
    FI_form* f = blank_form(100, 100, 300, 200);
    add_gadget(f, FI_FIELD, 20, 10, 10, 200, 100);
    for (int row = 0; row < 5; ++row)
      FIg_set_row_text(f, 20, row, 0, ("row " + std::to_string(row)).c_str(), row % 2);
    EXPECT_EQ(gadget_insert_blank_row(f, 20, 2), 0);
    const std::vector<std::pair<std::string, int>> expected = {
        {"row 0", 0}, {"row 1", 1}, {"", 0}, {"row 2", 0}, {"row 3", 1}, {"row 4", 0}};
    int count = 0;
    FIg_get_num_rows(f, 20, &count);
    ASSERT_EQ(count, 6);
    for (int row = 0; row < 6; ++row) {
      char text[32] = {};
      int flag = -1, position = 0;
      FIg_get_row_text(f, 20, row, 0, sizeof text, text, &flag, &position);
      EXPECT_EQ(text, expected[size_t(row)].first) << row;
      EXPECT_EQ(flag, expected[size_t(row)].second) << row;
    }
    EXPECT_EQ(gadget_insert_blank_row(f, 20, 6), FI_INVALID_ROW);
    EXPECT_EQ(gadget_insert_blank_row(f, 20, -1), FI_INVALID_ROW);
    FI_form* five = blank_form(100, 100, 300, 200);
    add_gadget(five, FI_FIELD, 20, 10, 10, 200, 100);
    for (int row = 0; row < 5; ++row) FIg_set_row_text(five, 20, row, 0, "r", 0);
    EXPECT_EQ(gadget_insert_blank_row(five, 20, 5), FI_INVALID_ROW);
    add_gadget(f, FI_BUTTON, 21, 0, 0, 5, 5);
    EXPECT_EQ(gadget_insert_blank_row(f, 21, 0), FI_INVALID_GADGET_TYPE);
    EXPECT_EQ(gadget_insert_blank_row(f, 99, 0), FI_NO_SUCH_GADGET);
    FIf_delete(five);
    FIf_delete(f);
  });
}

// The render form on the 1024 x 768 screen's forms, opened from the main form with every
// directory the given one; its gadgets set, typed into and clicked as the user would.
class QzxRenderForm : public QzxForms {
 protected:
  static constexpr int kRenderUser = 102;
  static constexpr char kHomeKey = 1, kCutToEndKey = 11;  // the layer's bytes of Home, Ctrl+K
  static void open_render_form(const std::string& dir) {
    start_main();
    Qzx& q = qzx();
    q.root = dir;
    q.raster_output = "rgb,compressed";
    q.screen_width = 1024;
    q.screen_height = 768;
    q.filters = make_filter_lists();
    for (std::string& d : q.dirs) d = dir;
    install_render_form();
    FIg_set_state_on(q.main, QZX_RENDER);
    main_form_notify(100, QZX_RENDER, 1, q.main);
    ASSERT_NE(q.render_form, nullptr);
  }
  static void notify(int label, double value) {
    FI_form* f = qzx().render_form;
    f->notify(kRenderUser, label, value, f);
  }
  static void set(int label, bool on) {
    FIg_set_state(qzx().render_form, label, on ? 1 : 0);
    notify(label, on ? 1 : 0);
  }
  static void type(int label, const std::string& text) {
    FIg_set_text(qzx().render_form, label, text.c_str());
    notify(label, 0);
  }
  static void click(int x, int y) {
    FI_form* f = qzx().render_form;
    f->button_intercept(f, x, y, kButtonLeft, 2, 0);
  }
  // The field's text replaced by the typed one (Home, a cut to the end, the text,
  // Return), as the user types it.
  static void key_in(int label, const std::string& text) {
    const std::string keys = std::string{kHomeKey, kCutToEndKey} + text + "\r";
    for (char k : keys) Post_keyboard_event(1, &k);
    FIg_begin_input(FIf_find_gadget(qzx().render_form, label), 1, 0);
  }
  // A click in the middle of a gadget.
  static void click_gadget(int label) {
    int x = 0, y = 0, w = 0, h = 0;
    FIg_get_location(qzx().render_form, label, &x, &y);
    FIg_get_size(qzx().render_form, label, &w, &h);
    click(x + w / 2, y + h / 2);
  }
  static bool disabled(int label) {
    uint32_t attrs = 0;
    FIg_get_attr(qzx().render_form, label, &attrs);
    return attrs & FI_DISABLED;
  }
  // The view file given and the design list's first row (house.dgn) chosen again.
  static void choose_design(const std::string& dir, const std::string& view) {
    write_bytes(dir + "/house.kxa", view);
    FIg_set_row_select(qzx().render_form, 23, 0, 0, 1);
    notify(23, 0);
  }
};

// The render form's region preview: a cell of the grid and two corners picked with the
// select button, the region rescaled with the image, and the preview against its look as
// the golden script draws it from the documented rules.
class QzxRegionPreview : public QzxRenderForm {
 protected:
  static std::string region_fields() {
    std::string all;
    for (int label : {68, 73, 74, 75}) all += "[" + gadget_text(qzx().render_form, label) + "]";
    return all;
  }
  // The preview gadget's box on the screen against the golden of these arguments.
  static void expect_look(const std::string& dir, const std::string& name,
                          const std::string& golden_args) {
    FI_form* f = qzx().render_form;
    int window = -1, x = 0, y = 0, w = 0, h = 0;
    FIf_get_window(f, &window);
    FIg_get_location(f, 76, &x, &y);
    FIg_get_size(f, 76, &w, &h);
    POINT o = origin_of(window);
    o.x += x;
    o.y += y;
    const std::string ours = dir + "/" + name + ".ppm", golden = dir + "/" + name + "-golden.ppm";
    ASSERT_TRUE(write_area(ours, screen_pixels(), o, w + 1, h + 1));
    const std::string command = std::string("/usr/bin/python3 ") + QZX_TESTS_DIR +
                                "/region_preview_golden.py " + golden + " " + golden_args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(differing_pixels(ours, golden), 0) << name << ": " << ours << " against " << golden;
  }
};

TEST_F(QzxRegionPreview, CellsAndCornersPickedAndDrawn) {
  ScratchDir dir;
  write_bytes(dir / "house.dgn", "");
  run_forms([&] {
    open_render_form(dir.path());
    Qzx& q = qzx();

    // 640 x 480, two divisions: a click in the lower right cell.
    choose_design(dir.path(), "X_max = 639\nY_max = 479\n");
    set(44, true);
    set(78, true);
    click(400, 200);
    EXPECT_EQ(region_fields(), "[320][240][639][479]");
    expect_look(dir.path(), "cell", "640 480 640 480 2 320 240 639 479");
    // The size label under the preview's right edge.
    int x = 0, y = 0, w = 0, h = 0;
    FIg_get_location(q.render_form, 63, &x, &y);
    FIg_get_size(q.render_form, 63, &w, &h);
    EXPECT_EQ(gadget_text(q.render_form, 63), "(639, 479)");
    EXPECT_EQ(x + w, 330 + 96);
    EXPECT_EQ(y, 140 + 72 + 5);
    // Half the size: the region with it, drawn on the same preview.
    set(40, true);
    type(20, "0.5");
    EXPECT_EQ(region_fields(), "[160][120][319][239]");
    set(44, true);
    expect_look(dir.path(), "scaled", "640 480 320 240 2 160 120 319 239");
    // Three divisions: the middle cell of 320 x 240.
    notify(61, 3);
    click(378, 176);
    EXPECT_EQ(region_fields(), "[106][80][212][159]");
    expect_look(dir.path(), "thirds", "640 480 320 240 3 106 80 212 159");

    // 800 x 400 in corners mode: a wider, lower preview; the first corner alone is no
    // region yet, the second puts them in order. A click far off the preview is no pick.
    choose_design(dir.path(), "X_max = 799\nY_max = 399\n");
    set(44, true);
    set(78, false);
    click(440, 190);
    EXPECT_EQ(region_fields(), "[703][321][][]");
    expect_look(dir.path(), "first-corner", "800 400 800 400 0");
    click(600, 30);
    EXPECT_EQ(region_fields(), "[703][321][][]");
    click(340, 150);
    EXPECT_EQ(region_fields(), "[58][59][703][321]");
    expect_look(dir.path(), "corners", "800 400 800 400 0 58 59 703 321");
    // A typed corner moves the outline.
    type(74, "800");
    EXPECT_EQ(region_fields(), "[58][59][800][321]");
    expect_look(dir.path(), "typed", "800 400 800 400 0 58 59 800 321");
  }, 24);
}

// The pen-coded image set while antialiasing, filtering and stereo are: they are cleared
// and disabled, the animation view disabled, clicks on them do nothing, and the request
// holds only the pen-coded option. Cleared, it gives them back.
TEST_F(QzxRenderForm, ThePenCodedImageTakesAwayTheOptionsItExcludes) {
  ScratchDir dir;
  write_bytes(dir / "house.dgn", "");
  run_forms([&] {
    open_render_form(dir.path());
    RenderRequest& r = qzx().render;
    FI_form* f = qzx().render_form;
    choose_design(dir.path(), "");
    type(34, "house.rgb");
    constexpr int kAntialias = 38, kFilter = 39, kStereo = 42, kPenCoded = 43, kAnimation = 33;
    for (int label : {kAntialias, kFilter, kStereo}) set(label, true);
    ASSERT_EQ(r.options, REQUEST_ANTIALIAS | REQUEST_FILTER | REQUEST_STEREO);
    set(kPenCoded, true);
    for (int label : {kAntialias, kFilter, kStereo, kAnimation}) {
      EXPECT_EQ(state_of(f, label), 0) << label;
      EXPECT_TRUE(disabled(label)) << label;
      click_gadget(label);
      EXPECT_EQ(state_of(f, label), 0) << label << " clicked while disabled";
    }
    EXPECT_FALSE(disabled(kPenCoded));
    EXPECT_EQ(r.view_type, 31);
    EXPECT_EQ(r.options, REQUEST_PEN_CODED);

    const BuiltRequest b = build_render_request(r, render_settings(), dir / "qzx.cmd", false);
    ASSERT_TRUE(b.ok) << b.message;
    const std::vector<std::string> lines = {"-o rgb,compressed", "-P", dir / "house.dgn",
                                            dir / "house.rgb"};
    EXPECT_EQ(b.lines, lines);

    click_gadget(kPenCoded);
    EXPECT_EQ(state_of(f, kPenCoded), 0);
    for (int label : {kAntialias, kFilter, kStereo, kAnimation}) EXPECT_FALSE(disabled(label)) << label;
  });
}

// The real fields of range 0.10 to 5.00 (the contour renderer's value, the scale, the
// stereo angle), typed into: their ends are taken, and what lies past them or is no number
// gives the range in their format and shows the value they keep, their slider with it.
TEST_F(QzxRenderForm, RealFieldsTakeTheirRangeAndKeepTheOldValueOutsideIt) {
  ScratchDir dir;
  run_forms([&] {
    open_render_form(dir.path());
    RenderRequest& r = qzx().render;
    FI_form* f = qzx().render_form;
    const struct {
      int renderer, toggle, field, slider;
      double* stored;
    } fields[] = {{16, 22, 97, 103, &r.contour_real}, {14, 40, 20, 54, &r.scale},
                  {14, 42, 41, 116, &r.stereo_angle}};
    const std::string range = "Message line: Value must be between 0.10 and 5.00\n";
    const struct {
      const char* typed;
      bool taken;
      const char* shown;
      double kept;
    } entries[] = {{"5.0", true, "5.00", 5.0},  {"5.01", false, "5.00", 5.0},
                   {"0.1", true, "0.10", 0.1},  {"0.09", false, "0.10", 0.1},
                   {"2.5", true, "2.50", 2.5},  {"many", false, "2.50", 2.5}};
    for (const auto& fd : fields) {
      set(fd.renderer, true);
      if (fd.toggle) set(fd.toggle, true);
      for (const auto& e : entries) {
        testing::internal::CaptureStderr();
        key_in(fd.field, e.typed);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, e.taken ? "" : range) << fd.field << " [" << e.typed << "]";
        EXPECT_EQ(gadget_text(f, fd.field), e.shown) << fd.field << " [" << e.typed << "]";
        EXPECT_DOUBLE_EQ(*fd.stored, e.kept) << fd.field << " [" << e.typed << "]";
        double slider = 0;
        FIg_get_value(f, fd.slider, &slider);
        EXPECT_DOUBLE_EQ(slider, e.kept) << fd.field << "'s slider [" << e.typed << "]";
      }
      if (fd.toggle) set(fd.toggle, false);
    }
  });
}

TEST(QzxLists, PatternsMatchWholeTexts) {
  const std::string many_a(200, 'a');
  const struct {
    std::string pattern, text;
    bool match;
  } cases[] = {
      {"*.rgb", "a.rgb", true},        {"*.rgb", "a.rgbx", false},
      {"a*b*c", "aXbYc", true},        {"a*b*c", "aXbY", false},
      {"", "", true},                  {"*", "", true},
      {"", "a", false},                {"walk0000?", "walk00001", false},
      {"*a", "aaa", true},             {"a*a*a*a*b", many_a, false},
      {"long_render_name_*", "long_render_name_of_the_house00001.rgb", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(list_pattern_matches(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

class QzxListRows : public QzxForms {
 protected:
  static FI_form* list_form() {
    FI_form* f = blank_form(0, 0, 300, 200);
    add_gadget(f, FI_FIELD, 20, 10, 10, 200, 100);
    FIg_set_select_mode(f, 20, 0, FI_SELECT_MULTIPLE);
    int row = 0;
    for (const char* text : {"a.rgb", "b.rgb", "walk.seq", "B.rgb", "a.rgb"})
      FIg_set_row_text(f, 20, row++, 0, text, 0);
    return f;
  }
  static std::string selected(FI_form* f) {
    std::string rows;
    for (int row = 0; row < 5; ++row) {
      int flag = 0;
      FIg_get_row_select(f, 20, row, 0, &flag);
      rows += flag ? '1' : '0';
    }
    return rows;
  }
};

TEST_F(QzxListRows, SelectionsByTextNamesNameAndPattern) {
  run_forms([&] {
    FI_form* f = list_form();
    const struct {
      const char* text;
      int row;
      const char* selected;
    } by_text[] = {{"b.rgb", 1, "01000"}, {"B.rgb", 3, "01010"}, {"missing", -1, "01010"},
                   {"", -1, "01010"}, {"a.rgb", 0, "11010"}};
    for (const auto& c : by_text) {
      EXPECT_EQ(select_list_row_by_text(f, 20, c.text, 1), c.row) << c.text;
      EXPECT_EQ(selected(f), c.selected) << c.text;
    }
    EXPECT_EQ(select_list_row_by_text(f, 20, "b.rgb", 0), 1);
    EXPECT_EQ(selected(f), "10010");
    clear_list_selection(f, 20);
    EXPECT_EQ(selected(f), "00000");

    EXPECT_EQ(select_list_rows_by_names(f, 20, {"a.rgb", "walk.seq"}), 4);
    EXPECT_EQ(selected(f), "10101");
    EXPECT_EQ(select_list_rows_by_names(f, 20, {"none"}), -1);

    // By name: the selected rows before it are released, it becomes the active row.
    clear_list_selection(f, 20);
    FIg_set_row_select(f, 20, 0, 0, 1);
    FIg_set_row_select(f, 20, 4, 0, 1);
    EXPECT_EQ(select_list_row_by_name(f, 20, "B.rgb"), 3);
    EXPECT_EQ(selected(f), "00011");
    int row = -1, position = 0;
    FIg_get_active_row(f, 20, &row, &position);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(select_list_row_by_name(f, 20, "none"), -1);
    EXPECT_EQ(selected(f), "00000");

    const struct {
      const char* pattern;
      int count;
      const char* selected;
    } by_pattern[] = {{"*.rgb", 4, "11011"}, {"w*q", 1, "00100"}, {"a*", 2, "10001"},
                      {"a", 0, "00000"}, {"*", 5, "11111"}};
    for (const auto& c : by_pattern) {
      clear_list_selection(f, 20);
      EXPECT_EQ(select_list_rows_by_pattern(f, 20, c.pattern), c.count) << c.pattern;
      EXPECT_EQ(selected(f), c.selected) << c.pattern;
    }
    FIf_delete(f);
  });
}

TEST_F(QzxListRows, TheDirectoryCheckTakesTheNormalFormOrKeepsTheOldValue) {
  ScratchDir dir;
  fs::create_directories(dir / "Sub Dir");
  run_forms([&] {
    start_main();
    FI_form* f = blank_form(0, 0, 300, 200);
    add_gadget(f, FI_FIELD, 20, 10, 10, 200, 30);
    const std::string old = "/old";
    const struct {
      std::string typed;
      bool directory;
      std::string shown;
    } cases[] = {
        {dir / "Sub Dir/../Sub Dir/./", true, dir / "Sub Dir"},
        {dir.path() + "\\Sub Dir\\", true, dir / "Sub Dir"},
        {dir / "missing", false, old},
        {"/" + std::string(DIRECTORY_TEXT_MAX, 'd'), false, old},
        {dir / "Sub Dir/" + std::string(DIRECTORY_TEXT_MAX, 'x'), false, old},
    };
    for (const auto& c : cases) {
      std::string value = old;
      FIg_set_text(f, 20, c.typed.c_str());
      EXPECT_EQ(check_directory_field(f, 20, &value), c.directory) << c.typed;
      EXPECT_EQ(value, c.shown) << c.typed;
      char shown[600] = {};
      FIg_get_text(f, 20, shown, sizeof shown);
      EXPECT_EQ(shown, c.shown) << c.typed;
    }
    std::vector<Dir_named_entry> entries;
    EXPECT_EQ(list_directory(dir / "missing", 8, &entries), -1);
    EXPECT_EQ(list_directory(dir.path(), 8, &entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "Sub Dir");
    FIf_delete(f);
  });
}

}  // namespace

namespace {

std::string read_text(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

std::string setup_text(const std::string& warning, const std::string& raster, const std::string& port) {
  return "SETUP VERSION 2\r\n#\r\n# This file is used to set defaults for orvanta.\r\n#\r\nwarning=" + warning + "\r\nraster_output=" + raster + "\r\nport=" + port +
         "\r\nimage_width=640\r\nimage_height=480\r\nproject=house\r\n";
}

int selected_row(FI_form* form, int label) {
  int count = 0, found = -1;
  FIg_get_num_rows(form, label, &count);
  for (int row = 0; row < count; ++row) {
    int selected = 0;
    FIg_get_row_select(form, label, row, 0, &selected);
    if (selected) {
      if (found >= 0) return -2;  // more than one
      found = row;
    }
  }
  return found;
}

bool shown(FI_form* form, int label) {
  uint32_t attrs = 0;
  FIg_get_attr(form, label, &attrs);
  return !(attrs & FI_NOT_DISPLAYED);
}

}  // namespace

// The configuration form shows the stored port as a port number (list 17) or as an I/O
// address (toggle 18 on, field 19 and list 20), and the raster output's row of list 15;
// typed addresses are put in their shown form; OK writes the six values back.
TEST_F(QzxForms, TheConfigurationShowsAndWritesSetupValues) {
  ScratchDir dir;
  ScopedEnv settings("ORVANTA_WINDIR", dir.path().c_str());
  const std::string setup = dir / "setup.txt";
  run_forms([&] {
    start_main();
    Qzx& q = qzx();
    const struct {
      const char* port;
      const char* raster;
      bool address;
      const char* shown_port;
      int address_row, number_row, raster_row;
    } stored[] = {
        {"378", "tga,compressed", true, "0x378", 1, -1, 6},
        {"2", "pcx,uncompressed", false, "2", -1, 1, 1},
        {"0x3bc", "TIFF,compressed", true, "0x3BC", 2, -1, 8},
        {"1", "bmp,compressed", false, "1", -1, 0, 0},
    };
    for (const auto& c : stored) {
      FILE* f = std::fopen(setup.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      const std::string text = setup_text("on", c.raster, c.port);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      install_config_form();
      EXPECT_EQ(q.port, c.shown_port);
      FIg_set_state_on(q.main, 105);
      main_form_notify(100, 105, 1, q.main);
      FI_form* form = q.config_form;
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(state_of(form, 18), c.address ? 1 : 0) << c.port;
      EXPECT_EQ(shown(form, 19), c.address) << c.port;
      EXPECT_EQ(shown(form, 20), c.address) << c.port;
      EXPECT_EQ(shown(form, 17), !c.address) << c.port;
      if (c.address) {
        EXPECT_EQ(gadget_text(form, 19), c.shown_port);
        EXPECT_EQ(selected_row(form, 20), c.address_row) << c.port;
      } else {
        EXPECT_EQ(selected_row(form, 17), c.number_row) << c.port;
      }
      EXPECT_EQ(selected_row(form, 15), c.raster_row) << c.raster;
      EXPECT_EQ(state_of(form, 13), 1);
      // Cancel keeps the file as it was.
      form->notify(105, 4, 1, form);
      EXPECT_EQ(read_text(setup), text);
    }

    // Typed addresses, and accepting: the shown port and the row's setting are written.
    const struct {
      const char* typed;
      const char* port;
      int row;
    } typed[] = {{"3bc", "0x3BC", 2}, {"0X3bc", "0x3BC", 2}, {"278", "0x278", 0}, {"0x2f8", "0x2F8", -1}};
    for (const auto& t : typed) {
      FIg_set_state_on(q.main, 105);
      main_form_notify(100, 105, 1, q.main);
      FI_form* form = q.config_form;
      form->notify(105, 18, 1, form);
      FIg_set_text(form, 19, t.typed);
      form->notify(105, 19, 0, form);
      EXPECT_EQ(gadget_text(form, 19), t.port) << t.typed;
      EXPECT_EQ(selected_row(form, 20), t.row) << t.typed;
      form->notify(105, 15, 6, form);
      form->notify(105, 1, 1, form);
      EXPECT_EQ(read_text(setup), setup_text("on", "tga,compressed", t.port)) << t.typed;
      EXPECT_EQ(q.active, QZX_NONE);
    }
    // Back to a port number: row 0, port "1"; the warning off.
    FIg_set_state_on(q.main, 105);
    main_form_notify(100, 105, 1, q.main);
    FI_form* form = q.config_form;
    form->notify(105, 18, 0, form);
    EXPECT_EQ(selected_row(form, 17), 0);
    form->notify(105, 17, 3, form);
    form->notify(105, 13, 0, form);
    form->notify(105, 1, 1, form);
    EXPECT_EQ(read_text(setup), setup_text("off", "tga,compressed", "4"));
  });
}

// A setup file that cannot be written is reported when OK is pressed, and the form's
// values go back to what the file gives (what the renderers read), not left as if kept.
TEST_F(QzxForms, AConfigurationThatCannotBeWrittenIsReported) {
  ScratchDir dir;
  ScopedEnv settings("ORVANTA_WINDIR", dir.path().c_str());
  std::filesystem::create_directories(dir / "setup.txt");  // no file can be written there
  run_forms([&] {
    start_main();
    Qzx& q = qzx();
    install_config_form();
    FIg_set_state_on(q.main, 105);
    main_form_notify(100, 105, 1, q.main);
    FI_form* form = q.config_form;
    ASSERT_NE(form, nullptr);
    form->notify(105, 15, 6, form);
    Post_keyboard_event(1, "\r");
    form->notify(105, 1, 1, form);
    ASSERT_NE(q.confirm2, nullptr);
    char shown[256] = {};
    FIg_get_text(q.confirm2, 14, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), "Could not write " + (dir / "setup.txt") + "!\nThe settings stay as they were.");
    EXPECT_EQ(q.raster_output, "rgb,compressed");
    EXPECT_EQ(q.active, QZX_NONE);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "setup.txt"));
  });
}
