// The search-path editor and the yes/no box under injected input on the fake clock: the
// answers of buttons and keys (Ctrl-C cancels), the rows read from the variable, Add,
// Delete, Move Up and Move Down at the ends of the list, and the accepted path stored in
// orvant.ini and the environment; the title; the directories' split and the stored text's
// limit; and no form at all without a display.
#include "mated/search_path.h"

#include <string>
#include <vector>

#include "forms/tests/forms_harness.h"
#include "platform/env.h"
#include "platform/profile.h"
#include "platform/win/dialog.h"

namespace {

using namespace formstest;
using Rows = std::vector<std::string>;

constexpr DWORD kStep = 300;

// The forms are answerable only on a display: a presenter that shows nothing stands in.
bool no_display_pump() { return true; }

// Where a centred form of that size lands: a blank form placed as the dialogs place theirs.
POINT centred_origin(int width, int height) {
  FI_form* f = blank_form(0, 0, width, height);
  FIf_set_size(f, width, height);
  FIf_place_on_screen(f, FI_PLACE_SCREEN_CENTRE);
  FIf_display(f);
  int window = -1;
  FIf_get_window(f, &window);
  const POINT o = layertest::origin_of(window);
  FIf_delete(f);
  return o;
}

// Input from the clock's time on, kStep apart.
struct Script {
  DWORD t = GetTickCount() + kStep;
  void click(POINT o, int x, int y) {
    plat_schedule_mouse_move(t, o.x + x, o.y + y);
    plat_schedule_button(t, PLAT_BUTTON_LEFT, true);
    plat_schedule_button(t + 20, PLAT_BUTTON_LEFT, false);
    t += kStep;
  }
  void key(WPARAM k, bool ctrl = false) {
    if (ctrl) plat_schedule_key(t, VK_CONTROL, true);
    plat_schedule_key(t, k, true);
    plat_schedule_key(t, k, false);
    if (ctrl) plat_schedule_key(t, VK_CONTROL, false);
    t += kStep;
  }
  void type(const std::string& text) {
    for (char c : text) {
      const bool upper = c >= 'A' && c <= 'Z';
      WPARAM k = c >= 'a' && c <= 'z' ? WPARAM(c - 'a' + 'A') : WPARAM(c);
      if (c == '/') k = VK_OEM_2;
      if (upper) plat_schedule_key(t, VK_SHIFT, true);
      plat_schedule_key(t, k, true);
      plat_schedule_key(t, k, false);
      if (upper) plat_schedule_key(t, VK_SHIFT, false);
      t += 20;
    }
    t += kStep;
  }
};

class SearchPath : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    plat_dialog_set_presenter(no_display_pump);
  }
  void TearDown() override {
    plat_dialog_set_presenter(nullptr);
    plat_putenv("QZ_TEST_PATH=");
    FormsTest::TearDown();
  }
};

TEST_F(SearchPath, YesNoAnswers) {
  // Yes at (135, 125)-(195, 150), No at (205, 125)-(265, 150) of the 400 x 168 form.
  enum Input { kClickYes, kClickNo, kReturn, kEscape, kDelete, kCtrlC };
  const struct {
    Input input;
    int answer;
  } cases[] = {{kClickYes, 1}, {kClickNo, 0}, {kReturn, 1},
               {kEscape, 0},   {kDelete, 0},  {kCtrlC, 0}};
  run_forms([&] {
    const POINT o = centred_origin(400, 168);
    for (const auto& c : cases) {
      Script s;
      switch (c.input) {
        case kClickYes: s.click(o, 165, 137); break;
        case kClickNo: s.click(o, 235, 137); break;
        case kReturn: s.key(VK_RETURN); break;
        case kEscape: s.key(VK_ESCAPE); break;
        case kDelete: s.key(VK_DELETE); break;
        case kCtrlC: s.key('C', true); break;
      }
      EXPECT_EQ(yes_no_box("The following palette cannot be found:", "/x/greens.pal",
                           "Do you wish to modify the palette search path?"),
                c.answer)
          << c.input;
    }
  });
}

// The list's row height: a field of the list's font, measured.
int list_row_height() {
  FI_form* f = blank_form(0, 0, 200, 200);
  add_gadget(f, FI_FIELD, 20, 10, 10, 150, 150);
  FI_standard_attrs a;
  a.x1 = 10, a.y1 = 10, a.x2 = 150, a.y2 = 150;
  a.font_name = "mono821b";
  a.font_size = 15;
  FIg_set_standard_attrs(f, 20, &a);
  FIg_rescale_font(FIf_find_gadget(f, 20), 1.0f);
  FIg_recompute(f, 20);
  int h = 0;
  FIg_get_row_height(f, 20, &h);
  FIf_delete(f);
  return h;
}

std::string ini_value(const char* key) {
  char buffer[1024] = {};
  GetPrivateProfileString("Root", key, "(none)", buffer, sizeof buffer, "orvant.ini");
  return buffer;
}

std::string env_value(const char* key) {
  const char* v = plat_getenv(key);
  return v ? v : "(unset)";
}

TEST_F(SearchPath, EditedRowsStoredOnAccept) {
  plat_putenv("QZ_TEST_PATH=/a/b;c\\d\\,,/e");
  run_forms([&] {
    const POINT o = centred_origin(598, 400);
    const int h = list_row_height();
    ASSERT_GT(h, 0);
    const int list_x = 200, first_row_y = 75 + h / 2 + 2;
    auto row_y = [&](int row) { return first_row_y + row * h; };
    Script s;
    s.click(o, list_x, row_y(0));
    s.click(o, 374, 370);  // Move Up on the first row: nothing moves
    s.click(o, list_x, row_y(2));
    s.click(o, 484, 370);  // Move Down on the last row: nothing moves
    s.click(o, 264, 370);  // Delete the last row: the new last row is selected
    s.click(o, 374, 370);  // Move Up: "c\d\" goes first
    s.click(o, 300, 54);   // the directory field, which shows the row Delete selected
    for (int i = 0; i < 4; ++i) s.key(VK_BACK);  // "c\\d\\" rubbed out
    s.type("/new");
    s.key(VK_RETURN);
    s.click(o, 154, 370);  // Add "/new/" as the last row
    s.click(o, 578, 20);   // accept
    EXPECT_EQ(edit_search_path("QZ_TEST_PATH", "palette"), 1);
  });
  EXPECT_EQ(env_value("QZ_TEST_PATH"), "c\\d\\;/a/b/;/new/");
  EXPECT_EQ(ini_value("QZ_TEST_PATH"), "c\\d\\;/a/b/;/new/");
}

TEST_F(SearchPath, CancelledOrEmptyLists) {
  // A directory far wider than the list is kept whole.
  const std::string wide = "/" + std::string(200, 'w');
  const std::string wide_start = "QZ_TEST_PATH=" + wide, wide_stored = wide + "/";
  struct Case {
    const char* start;  // the variable's assignment before
    WPARAM key;
    bool ctrl;
    int answer;
    const char* env;  // after
    const char* ini;
  } const cases[] = {
      {"QZ_TEST_PATH=/x", VK_ESCAPE, false, 0, "/x", "(none)"},
      {"QZ_TEST_PATH=/x", 'C', true, 0, "/x", "(none)"},
      {"QZ_TEST_PATH=/x;/y", VK_RETURN, false, 1, "/x/;/y/", "/x/;/y/"},
      {wide_start.c_str(), VK_RETURN, false, 1, wide_stored.c_str(), wide_stored.c_str()},
      // An empty list is stored as an empty value (the variable then goes).
      {"QZ_TEST_PATH=", VK_RETURN, false, 1, "(unset)", ""},
  };
  for (const Case& c : cases) {
    WritePrivateProfileString("Root", "QZ_TEST_PATH", nullptr, "orvant.ini");
    plat_putenv(c.start);
    run_forms([&] {
      Script s;
      s.key(c.key, c.ctrl);
      EXPECT_EQ(edit_search_path("QZ_TEST_PATH", "bump map"), c.answer) << c.start;
    });
    EXPECT_EQ(env_value("QZ_TEST_PATH"), c.env) << c.start;
    EXPECT_EQ(ini_value("QZ_TEST_PATH"), c.ini) << c.start;
  }
}

TEST(SearchPathText, DirectoriesTitleAndLimit) {
  const struct {
    const char* value;
    Rows rows;
  } splits[] = {
      {"/a;/b/,c:\\d", {"/a/", "/b/", "c:\\d/"}},
      {";;/a,,;", {"/a/"}},
      {"", {}},
      {nullptr, {}},
  };
  for (const auto& c : splits)
    EXPECT_EQ(split_search_path(c.value), c.rows) << (c.value ? c.value : "null");
  const struct {
    const char* kind;
    const char* title;
  } titles[] = {{"palette", "Edit Palette Search Path"},
                {"bump map", "Edit Bump map Search Path"},
                {"reference file", "Edit Reference file Search Path"}};
  for (const auto& t : titles) EXPECT_EQ(search_path_title(t.kind), t.title);
  // 4095 characters are kept; a directory that would reach 4096 with its ";" is left out,
  // and a shorter one after it still goes in.
  const std::string a(4000, 'a'), b(94, 'b'), c(95, 'c');
  EXPECT_EQ(join_search_path({a, b}).size(), 4095u);
  EXPECT_EQ(join_search_path({a, c, "/d/"}), a + ";/d/");
  EXPECT_EQ(join_search_path({std::string(4096, 'x'), "/d/"}), "/d/");
  EXPECT_EQ(join_search_path({}), "");
}

TEST(SearchPathText, NobodyToAskWithoutADisplay) {
  plat_dialog_set_presenter(nullptr);
  EXPECT_EQ(yes_no_box("a", "b", "c"), 0);
  EXPECT_EQ(edit_search_path("QZ_TEST_PATH", "palette"), 0);
}

}  // namespace
