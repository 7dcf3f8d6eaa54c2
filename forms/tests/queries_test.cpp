// The queries and settings the picture viewers and the menu program add to the library and
// the layer: the next free label, values and text lengths, scaled fonts, sizes, the form
// colour, a field's mode, extents, validation routine and cursor, named fonts, the pointer
// hidden over a window, and the collapsed icon's place.

#include "forms/fi_field.h"
#include "forms/fi_internal.h"
#include "forms/symbol_font.h"
#include "forms/tests/forms_harness.h"

namespace {

using namespace formstest;
using layertest::origin_of;
using layertest::shown_window;

// Adds no state to FormsTest. The tests that need a form run their body through run_forms; the
// cursor test uses run and calls Enter_tools itself.
class Queries : public FormsTest {};

TEST_F(Queries, NextLabelValueAndTextLength) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 300, 200);
    // The search starts at this number and passes over labels already in use: 100 and 101 are
    // taken, so the answer is 102. next_label then stays on 102 itself, not one past it.
    f->next_label = 100;
    add_gadget(f, FI_BUTTON, 100, 0, 0, 10, 10);
    add_gadget(f, FI_BUTTON, 101, 0, 0, 10, 10);
    int label = 0;
    EXPECT_EQ(FIf_get_next_label(f, &label), 0);
    EXPECT_EQ(label, 102);
    EXPECT_EQ(f->next_label, 102);

    add_gadget(f, FI_FIELD, 20, 0, 0, 100, 20);
    FIg_set_row_text(f, 20, 0, 0, "first", 0);
    // Row 1 becomes active before the text is set, so the expected answers belong to "12.5 mm" and
    // not to "first", which would give length 6.
    FIg_set_active_row(f, 20, 1, 0);
    FIg_set_text(f, 20, "12.5 mm");
    FI_gadget* slider = add_gadget(f, FI_SLIDER, 21, 0, 0, 100, 20);
    slider->low = 10;
    slider->high = 50;
    slider->value = 20;
    FI_gadget* reversed = add_gadget(f, FI_SLIDER, 22, 0, 0, 100, 20);
    reversed->low = 10;
    reversed->high = 50;
    reversed->value = 20;
    // Mode 8 turns the scale round: the value reported is low + high - value, here 10 + 50 - 20 =
    // 40, while the plain slider with the same fields reports 20.
    reversed->display_mode = 8;
    FIf_find_gadget(f, 100)->value = 1;
    FIg_set_text(f, 101, "Exit");
    // A text's value is its leading number, so "12.5 mm" gives 12.5. Lengths count the terminating
    // null: 7 + 1 = 8 for that text, 4 + 1 = 5 for "Exit", and 1 for a gadget given no text.
    struct Case {
      int label;
      double value;
      int length;
    } cases[] = {{20, 12.5, 8}, {21, 20, 1}, {22, 40, 1}, {100, 1, 1}, {101, 0, 5}};
    for (const Case& c : cases) {
      // Starting values that no case expects, so a query that returns 0 without writing its result
      // still fails.
      double value = -1;
      int length = -1;
      EXPECT_EQ(FIg_get_value(f, c.label, &value), 0);
      EXPECT_EQ(value, c.value) << c.label;
      EXPECT_EQ(FIg_get_text_length(f, c.label, &length), 0);
      EXPECT_EQ(length, c.length) << c.label;
    }
    double value = 0;
    EXPECT_EQ(FIg_get_value(f, 99, &value), FI_NO_SUCH_GADGET);
    EXPECT_EQ(FIg_get_text_length(f, 99, &label), FI_NO_SUCH_GADGET);
    FIf_delete(f);
  });
}

TEST_F(Queries, FontsSizesAndColour) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 400, 200);
    FI_gadget* text = add_gadget(f, FI_TEXT, 12, 0, 0, 50, 20);
    text->font_name = "dutch801";
    text->font_size = 12;
    // The size scales by form width over ref_width: 12 * 400 / 200 = 24, and 400 / 400 leaves 12.
    // A zero or negative ref_width, or FI_NOT_SCALABLE, leaves the stored size as it is.
    struct Case {
      int ref_width;
      uint32_t attrs;
      float size;
    } cases[] = {{200, 0, 24}, {400, 0, 12}, {0, 0, 12}, {200, FI_NOT_SCALABLE, 12}, {-100, 0, 12}};
    for (const Case& c : cases) {
      f->ref_width = int16_t(c.ref_width);
      f->attrs = c.attrs;
      std::string name;
      float size = 0;
      EXPECT_EQ(FIg_get_font(f, 12, &name, &size), 0);
      EXPECT_EQ(name, "dutch801");
      EXPECT_FLOAT_EQ(size, c.size) << c.ref_width << " " << c.attrs;
    }

    ASSERT_EQ(FIg_new(f, FI_GROUP, 30), 0);
    add_gadget(f, FI_BUTTON, 31, 10, 20, 15, 25);
    add_gadget(f, FI_BUTTON, 32, 40, 50, 41, 51);
    FIg_add_to_group(f, 31, 30);
    FIg_add_to_group(f, 32, 30);
    // Sizing a group gives each member the full 30 by 12, whatever its size before; the group's
    // extent is not shared out among them. The members keep their left edges, 10 and 40.
    EXPECT_EQ(FIg_set_size(f, 30, 30, 12), 0);
    for (int label : {31, 32}) {
      int x = 0, y = 0, w = 0, h = 0;
      FIg_get_location(f, label, &x, &y);
      FIg_get_size(f, label, &w, &h);
      EXPECT_EQ(w, 30) << label;
      EXPECT_EQ(h, 12) << label;
      EXPECT_EQ(x, label == 31 ? 10 : 40);
    }
    EXPECT_EQ(FIg_set_size(f, 99, 1, 1), FI_NO_SUCH_GADGET);

    int colour = -1;
    FIf_set_color(f, FI_RED);
    EXPECT_EQ(FIf_get_color(f, &colour), 0);
    EXPECT_EQ(colour, FI_RED);
    FIf_delete(f);
  });
}

// A validation routine that turns down whatever it is given: a nonzero result means refused.
int refuse_all(const char*, int) { return 1; }

TEST_F(Queries, FieldModesExtentsValidationAndCursor) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 400, 300);
    // Each set of bits reads back as it was set.
    const uint32_t modes[] = {
        0,
        FI_FIELD_VSCROLL | FI_FIELD_HSCROLL,
        FI_FIELD_ROLL_THROUGH | FI_FIELD_WRAP,
        FI_FIELD_SHOW_VSCROLL | FI_FIELD_SHOW_HSCROLL | FI_FIELD_CLEAR_ON_INPUT |
            FI_FIELD_NOTIFY_ROWS | FI_FIELD_STORED_1000 | FI_FIELD_NO_ECHO | FI_FIELD_PATTERNED |
            FI_FIELD_SWAP_KEYS | FI_FIELD_STORED_10000 | FI_FIELD_STORED_20000,
        FI_FIELD_POPUP_LIST | FI_FIELD_PICK_AND_CLOSE | FI_FIELD_MUST_MATCH,
        FI_FIELD_SHOWN_LIST | FI_FIELD_MUST_MATCH | FI_FIELD_VSCROLL,
    };
    int label = 30;
    for (uint32_t mode : modes) {
      // A new field for each mode, so bits left by one case cannot show up in the next.
      add_gadget(f, FI_FIELD, label, 10, 10, 110, 30);
      // Filled with a value that is not among the modes, so that mode 0 too must really be
      // written.
      uint32_t read = 0xdead;
      EXPECT_EQ(FIg_set_field_mode(f, label, 0, mode), 0);
      EXPECT_EQ(FIg_get_field_mode(f, label, 0, &read), 0);
      EXPECT_EQ(read, mode) << std::hex << mode;
      ++label;
    }
    uint32_t mode = 0;
    EXPECT_EQ(FIg_get_field_mode(f, 99, 0, &mode), FI_NO_SUCH_GADGET);

    FI_gadget* field = add_gadget(f, FI_FIELD, 20, 10, 10, 110, 30);
    // The width of five characters also matters to the cursor cases further down.
    FIg_set_num_vis_chars(f, 20, 0, 5);
    field->visible_rows = 3;
    int count = 0;
    EXPECT_EQ(FIg_get_num_vis_chars(f, 20, 0, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(FIg_get_num_vis_rows(f, 20, &count), 0);
    EXPECT_EQ(count, 3);

    // The routine decides: refused, the row takes its default text.
    FIg_set_default_row_text(f, 20, 0, 0, "default", 0);
    FIg_set_row_text(f, 20, 0, 0, "typed", 0);
    EXPECT_EQ(FIg_set_display_routine(f, 20, 0, refuse_all), 0);
    // The error is returned even though the row's text has already been replaced, so the caller
    // learns that the typed text was refused.
    EXPECT_EQ(FIg_field_validate(field), FI_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(field->rows[0].text, "default");

    // The cursor, and the scroll that puts it at the visible column asked for.
    FIg_set_row_text(f, 20, 0, 0, "abcdefghij", 0);
    FIg_set_field_mode(f, 20, 0, FI_FIELD_HSCROLL);
    // The first visible character is the cursor less the column: 8 - 2 = 6. The cursor is held
    // between 0 and the text's length, so 99 becomes 10 and -4 becomes 0. With first at 6,
    // position 10 stands in column 4, the last of the five visible. 1 - 3 would be negative, so
    // first stops at 0.
    const struct {
      int character, column;
      int active, first;
    } cursor[] = {{8, 2, 8, 6}, {99, 10, 10, 6}, {1, 3, 1, 0}, {-4, 0, 0, 0}};
    // The cases share one field, so each starts from the scroll the one before it left.
    for (const auto& c : cursor) {
      EXPECT_EQ(FIg_set_active_char(f, 20, 0, c.character, c.column), 0);
      EXPECT_EQ(field->active_char, c.active) << c.character;
      EXPECT_EQ(field->first_char, c.first) << c.character;
    }
    FIg_set_field_mode(f, 20, 0, 0);
    field->first_char = 0;
    // In a scrolling field, column 0 would bring first_char to 9.
    EXPECT_EQ(FIg_set_active_char(f, 20, 0, 9, 0), 0);
    EXPECT_EQ(field->first_char, 0) << "a field that does not scroll keeps its first character";
    FIf_delete(f);
  });
}

TEST_F(Queries, NamedFontsComeInTheSuitesSizes) {
  // The size chosen is the largest of 14, 18, 22, 24, 30 and 36 that does not exceed the one asked
  // for: 23 gives 22 and 35 gives 30. Below 14 the smallest is used, so 8 gives 14.
  const int sizes[][2] = {{8, 14}, {17, 14}, {18, 18}, {20, 18}, {21, 18}, {22, 22}, {23, 22},
                          {24, 24}, {29, 24}, {30, 30}, {35, 30}, {36, 36}, {40, 36}};
  for (const auto& s : sizes) EXPECT_EQ(Named_font_size(s[0]), s[1]) << s[0];
  run_forms([&] {
    // Size 20 loads the 18-point file of the fonts directory, the one Read_symbol_file
    // gives for that path.
    int named = -1, direct = -2;
    EXPECT_EQ(Load_named_font("mono821", 20, &named), 0);
    EXPECT_EQ(Read_symbol_file((std::string(Inq_fonts_dir()) + "mono821.18").c_str(), &direct), 0);
    // The two start out different, so equality means both calls wrote the same font number:
    // loading one path by either route gives one font.
    EXPECT_EQ(named, direct);
    EXPECT_EQ(Load_named_font("no-such-font", 14, &named), -1);
    // Failure overwrites the good number left by the earlier load.
    EXPECT_EQ(named, -1);
  });
}

TEST_F(Queries, CursorAndCollapsedPlace) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = shown_window(100, 100, 299, 199);
    const POINT o = origin_of(w);
    move_to(o.x + 20, o.y + 20);
    // The pointer's move reaches the window as messages; they must be handled before GetCursor can
    // tell which cursor the window shows.
    Pump_messages();
    const HCURSOR shown = GetCursor();
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(Hide_cursor(w), 0);
    EXPECT_EQ(GetCursor(), nullptr);
    // Hiding does not count calls, unlike the ShowCursor of Windows: after two hides, one
    // Show_cursor brings the same cursor back.
    EXPECT_EQ(Hide_cursor(w), 0);
    EXPECT_EQ(Show_cursor(w), 0);
    EXPECT_EQ(GetCursor(), shown);
    EXPECT_EQ(Hide_cursor(39), -1);

    int x = -1, y = -1;
    EXPECT_EQ(Set_win_collapse_pos(w, 30, 700), 0);
    EXPECT_EQ(Inq_win_collapse_pos(w, &x, &y), 0);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 700);
    EXPECT_EQ(Inq_win_collapse_pos(39, &x, &y), -1);
    // A refused inquiry clears both results, so the 30 and 700 read before do not linger.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  });
}

}  // namespace
