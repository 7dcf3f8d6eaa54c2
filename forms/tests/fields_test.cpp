// Fields: rows and their clamp, word wrap, values printed by number formats (and the
// formats refused), selection modes, the active row, character limits and the attached
// list's rows; the layout from box and font, scrolling by the bar's codes, list sizes.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/fi_field.h"
#include "forms/tests/forms_harness.h"

namespace {

using namespace formstest;

// Exercises the form library's text fields, from direct calls on rows, values and formats to typed
// keys, presses, layout and pixel comparison. A test makes a blank form inside run_forms, adds a
// field to it, acts through the FIg_ and FIf_ calls or writes into the gadget, and then reads the
// gadget's own members as well as the getters. The helper functions and kLabel are shared by the
// later test classes. Input tests queue their keys and presses before starting the input, because
// that call returns only when the input is over.
class Fields : public FormsTest {};

constexpr int kLabel = 12;

// A field of the form, recomputed (so it has its font and measures), `chars` characters
// and `rows` rows of the font wide and high, without a row limit.
FI_gadget* field(FI_form* f, int chars, int rows, int label = kLabel) {
  // The box given here is provisional; its right and bottom edges are replaced once the font has
  // been measured.
  FI_gadget* g = add_gadget(f, FI_FIELD, label, 10, 10, 200, 40);
  g->font_name = "mono821";
  g->font_size = 15;
  // The box below is built from text_width and row_height, so the font must be measured first. The
  // second recompute then lays the field out in its final box.
  FIg_recompute(f, label);
  g->x2 = g->x1 + float(chars * g->text_width);
  g->y2 = g->y1 + float(rows * g->row_height);
  g->max_chars = 0;
  FIg_recompute(f, label);
  // Cleared after the last recompute, so the caller starts without a row limit whatever the layout
  // did.
  g->max_rows = 0;
  return g;
}

std::vector<std::string> texts(const FI_gadget* g) {
  std::vector<std::string> out;
  for (const FI_field_row& r : g->rows) out.push_back(r.text);
  return out;
}

// The values the program is told, while a test keeps them.
std::vector<double>* g_notified = nullptr;
// Records only while g_notified is set. It points at a vector local to a test, so the tests that
// set it put nullptr back before that vector goes.
int record_notify(intptr_t, int, double value, FI_form*) {
  if (g_notified) g_notified->push_back(value);
  return 0;
}

// Reads through the getter and not from g->rows, because the getter adds the new-line that the
// stored text does not hold.
std::string row_text(FI_form* f, int row, int* flag = nullptr) {
  char buffer[256];
  int sel = 0, pos = 0;
  FIg_get_row_text(f, kLabel, row, 0, int(sizeof buffer), buffer, &sel, &pos);
  if (flag) *flag = sel;
  return buffer;
}

TEST_F(Fields, RowsTextsAndValues) {
  run_forms([&] {
    struct Case {
      const char* what;
      std::function<void(FI_form*)> run;
    };
    // The cases work on the field's members directly, so they also fix how rows are stored and not
    // only what the getters return.
    const Case cases[] = {
        {"row 10 of an empty field creates rows 0 to 10",
         [](FI_form* f) {
           FI_gadget* g = field(f, 20, 1);
           // Setting a row past the end fills the gap: ten empty rows, 0 to 9, are made in front
           // of row 10.
           ASSERT_EQ(FIg_set_row_text(f, kLabel, 10, 0, "ten", 0), 0);
           ASSERT_EQ(g->rows.size(), 11u);
           for (int r = 0; r < 10; ++r) EXPECT_EQ(row_text(f, r), "") << r;
           EXPECT_EQ(row_text(f, 10), "ten");
         }},
        {"a row limit of 5: row 9 lands in row 4, row 5 creates row 5",
         [](FI_form* f) {
           FI_gadget* g = field(f, 20, 5);
           // Row 9 is past the limit of 5 and is brought back to the last row within it, 5 - 1 =
           // 4. Row 5, equal to the limit, is not moved and makes the field six rows long.
           g->max_rows = 5;
           FIg_set_row_text(f, kLabel, 9, 0, "nine", 0);
           EXPECT_EQ(texts(g), (std::vector<std::string>{"", "", "", "", "nine"}));
           FIg_set_row_text(f, kLabel, 5, 0, "five", 0);
           ASSERT_EQ(g->rows.size(), 6u);
           EXPECT_EQ(g->rows[5].text, "five");
         }},
        {"word wrap at 10 visible characters breaks at blanks",
         [](FI_form* f) {
           FI_gadget* g = field(f, 10, 3);
           FIg_set_field_mode(f, kLabel, 0, FI_FIELD_WRAP);
           EXPECT_EQ(g->visible_chars, 10);
           // The helper left the character limit at 0; turning word wrap on sets it to the visible
           // width.
           EXPECT_EQ(g->max_chars, 10);
           // "alpha beta" is exactly ten characters and still breaks, because a wrapped row takes
           // at most nine of the ten; the next case shows the same with a word that has no blank.
           // The blank at a break is dropped.
           FIg_set_row_text(f, kLabel, 0, 0, "alpha beta gamma", 0);
           EXPECT_EQ(texts(g), (std::vector<std::string>{"alpha", "beta", "gamma"}));
         }},
        {"word wrap of twelve letters: nine, then three",
         [](FI_form* f) {
           FI_gadget* g = field(f, 10, 3);
           FIg_set_field_mode(f, kLabel, 0, FI_FIELD_WRAP);
           FIg_set_row_text(f, kLabel, 0, 0, "abcdefghijkl", 0);
           EXPECT_EQ(texts(g), (std::vector<std::string>{"abcdefghi", "jkl"}));
         }},
        {"a new-line starts a row of its own, read back with its new-line",
         [](FI_form* f) {
           FI_gadget* g = field(f, 10, 3);
           FIg_set_field_mode(f, kLabel, 0, FI_FIELD_WRAP);
           FIg_set_row_text(f, kLabel, 0, 0, "one\ntwo", 0);
           ASSERT_EQ(texts(g), (std::vector<std::string>{"one", "two"}));
           // The mark sits on the row that follows the new-line, not on the row that ended with
           // it. Reading row 0 therefore depends on row 1's mark to give the new-line back.
           EXPECT_EQ(g->rows[0].newline, 0);
           EXPECT_EQ(g->rows[1].newline, 1);
           EXPECT_EQ(row_text(f, 0), "one\n");
           EXPECT_EQ(row_text(f, 1), "two");
         }},
        {"values: 2.5 by %lG, 3.9 into an integer field by %d, three decimals",
         [](FI_form* f) {
           FI_gadget* g = field(f, 20, 1);
           FIg_set_field_type(f, kLabel, 0, FI_FIELD_REAL);
           // Without a format of its own a real field prints by %lG, which drops trailing zeros;
           // %.3lf below keeps them.
           FIg_set_row_value(f, kLabel, 0, 0, 2.5, 0);
           EXPECT_EQ(g->rows[0].text, "2.5");
           FIg_set_format(f, kLabel, 0, "%.3lf");
           FIg_set_row_value(f, kLabel, 0, 0, 2.5, 0);
           EXPECT_EQ(g->rows[0].text, "2.500");
           // The empty format returns the field to the conversion that belongs to its type, which
           // for the integer field is %d.
           FIg_set_format(f, kLabel, 0, "");
           FIg_set_field_type(f, kLabel, 0, FI_FIELD_INTEGER);
           // The value is cut, not rounded: 3.9 is stored as the text 3, and reading it back gives
           // 3.0.
           FIg_set_row_value(f, kLabel, 0, 0, 3.9, 0);
           EXPECT_EQ(g->rows[0].text, "3");
           double v = 0;
           int flag = 0, pos = 0;
           EXPECT_EQ(FIg_get_row_value(f, kLabel, 0, 0, &v, &flag, &pos), 0);
           EXPECT_EQ(v, 3.0);
           FIg_set_field_type(f, kLabel, 0, FI_FIELD_TEXT);
           // A text field has no number to give, even though its row still says 3.
           EXPECT_EQ(FIg_get_row_value(f, kLabel, 0, 0, &v, &flag, &pos), FI_VALUE_OUT_OF_RANGE);
         }},
        {"single selection keeps exactly the row selected last",
         [](FI_form* f) {
           FI_gadget* g = field(f, 20, 4);
           FIg_set_select_mode(f, kLabel, 0, FI_SELECT_MULTIPLE);
           // Selects rows 0, 2 and 3. The change to single selection must then drop 0 and 2 and
           // keep 3, the row selected last.
           for (int r = 0; r < 4; ++r) FIg_set_row_text(f, kLabel, r, 0, "row", r != 1);
           FIg_set_select_mode(f, kLabel, 0, FI_SELECT_SINGLE);
           for (int r = 0; r < 4; ++r) EXPECT_EQ(g->rows[size_t(r)].flags & 1, r == 3) << r;
           // In single selection a new row releases the one before.
           FIg_set_row_select(f, kLabel, 0, 0, 1);
           for (int r = 0; r < 4; ++r) EXPECT_EQ(g->rows[size_t(r)].flags & 1, r == 0) << r;
           EXPECT_EQ(FIg_set_select_mode(f, kLabel, 0, 5), FI_VALUE_OUT_OF_RANGE);
         }},
        {"the active row just below the visible rows is at position -1",
         [](FI_form* f) {
           field(f, 20, 3);
           for (int r = 0; r < 6; ++r) FIg_set_row_text(f, kLabel, r, 0, "x", 0);
           int row = 0, pos = 0;
           // Three rows are visible, 0 to 2, so row 2 is at position 2. Row 3 can become active as
           // well, but is reported at position -1 and not 3.
           FIg_set_active_row(f, kLabel, 2, -1);
           FIg_get_active_row(f, kLabel, &row, &pos);
           EXPECT_EQ(pos, 2);
           FIg_set_active_row(f, kLabel, 3, -1);
           FIg_get_active_row(f, kLabel, &row, &pos);
           EXPECT_EQ(row, 3);
           EXPECT_EQ(pos, -1);
           // Rows 0 to 5 exist; the active row must be one of them, so no row is created here as
           // it is when a text is set.
           EXPECT_EQ(FIg_set_active_row(f, kLabel, 6, 0), FI_INVALID_ROW);
         }},
        {"a character limit of 0 turns horizontal scrolling on",
         [](FI_form* f) {
           FI_gadget* g = field(f, 20, 1);
           // With a limit of five characters the text fits the width of 20 and needs no scrolling.
           // A limit of 0 means no limit, so the row can outgrow the box.
           FIg_set_max_chars(f, kLabel, 0, 5);
           EXPECT_FALSE(g->field_mode & fi::kStHscroll);
           FIg_set_max_chars(f, kLabel, 0, 0);
           EXPECT_TRUE(g->field_mode & fi::kStHscroll);
           EXPECT_EQ(FIg_set_max_chars(f, kLabel, 0, -1), FI_VALUE_OUT_OF_RANGE);
         }},
        {"list text with its flag under a row limit of 1 becomes default row 0",
         [](FI_form* f) {
           FI_gadget* g = field(f, 20, 1);
           g->max_rows = 1;
           // The mode change is what creates the attached list; until then g->list is null.
           ASSERT_EQ(FIg_set_field_mode(f, kLabel, 0, FI_FIELD_POPUP_LIST), 0);
           ASSERT_NE(g->list, nullptr);
           EXPECT_EQ(FIg_set_list_text(f, kLabel, 0, 0, "pick", 1), 0);
           // The text went into the list, and because its flag was set and the field holds one
           // row, it was copied to the field's default rows too.
           ASSERT_EQ(g->default_rows.size(), 1u);
           EXPECT_EQ(g->default_rows[0].text, "pick");
           char buffer[16];
           int flag = 0;
           EXPECT_EQ(FIg_get_list_text(f, kLabel, 0, 0, sizeof buffer, buffer, &flag), 0);
           EXPECT_STREQ(buffer, "pick");
           EXPECT_EQ(flag, 1);
           EXPECT_EQ(FIg_get_list_text(f, kLabel, 3, 0, sizeof buffer, buffer, &flag),
                     FI_INVALID_ROW);
           EXPECT_EQ(flag, -1);
         }},
        {"reads past the rows give 22; a field without rows reads empty",
         [](FI_form* f) {
           field(f, 20, 1);
           int flag = 7, pos = 7, length = 0;
           EXPECT_EQ(row_text(f, 0, &flag), "");
           EXPECT_EQ(flag, 0);
           // An empty row reports length 1, not 0, so the figure is not a bare count of
           // characters.
           EXPECT_EQ(FIg_get_row_text_length(f, kLabel, 0, 0, &length), 0);
           EXPECT_EQ(length, 1);
           // Leaves rows 0 and 1, so the calls below on rows 5 and 2 are past the end and the one
           // on -1 is before the start.
           FIg_set_row_text(f, kLabel, 1, 0, "b", 0);
           char buffer[8];
           EXPECT_EQ(FIg_get_row_text(f, kLabel, 5, 0, sizeof buffer, buffer, &flag, &pos),
                     FI_INVALID_ROW);
           EXPECT_EQ(flag, -1);
           EXPECT_EQ(pos, -1);
           EXPECT_EQ(FIg_get_row_select(f, kLabel, -1, 0, &flag), FI_INVALID_ROW);
           EXPECT_EQ(FIg_delete_rows(f, kLabel, 2, 1), FI_INVALID_ROW);
           // Missing rows are filled in only up to a bound; a row as far out as 40000 is refused
           // instead of creating all those before it.
           EXPECT_EQ(FIg_set_row_text(f, kLabel, 40000, 0, "far", 0), FI_INVALID_ROW);
         }},
        {"deleting rows moves the later ones up and keeps the active row on a row",
         [](FI_form* f) {
           FI_gadget* g = field(f, 20, 2);
           for (int r = 0; r < 5; ++r) FIg_set_row_text(f, kLabel, r, 0, std::to_string(r).c_str(), 0);
           g->rows[1].colour = 8;
           FIg_set_active_row(f, kLabel, 4, 1);
           // Deletes two rows starting at row 1, so "1" and "2" go and "3" and "4" move up into
           // rows 1 and 2.
           EXPECT_EQ(FIg_delete_rows(f, kLabel, 1, 2), 0);
           EXPECT_EQ(texts(g), (std::vector<std::string>{"0", "3", "4"}));
           EXPECT_EQ(g->rows[1].colour, 8);  // the colour stays with its place
           // The count of 10 reaches past the end and is cut to the two rows left. The active row
           // was among those deleted, so it falls back to row 0.
           FIg_delete_rows(f, kLabel, 1, 10);
           EXPECT_EQ(texts(g), std::vector<std::string>{"0"});
           EXPECT_EQ(g->active_row, 0);
           EXPECT_EQ(g->first_row, 0);
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // A fresh form for each case, so rows, modes and formats cannot leak. A failed ASSERT in a
      // case returns from its own lambda only, so the form is still deleted.
      FI_form* f = blank_form(0, 0, 400, 300);
      c.run(f);
      FIf_delete(f);
    }
  });
}

TEST_F(Fields, NumberFormats) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 400, 300);
    FI_gadget* g = field(f, 40, 1);
    FIg_set_max_chars(f, kLabel, 0, 0);  // rows as long as the value prints
    struct Case {
      const char* format;
      int type;
      double value;
      int status;       // of FIg_set_format
      std::string row;  // the value as the field stores it
    };
    // A refused format leaves the row printed by the type's own conversion. %hhd keeps the low
    // byte of 300, and 300 - 256 = 44. The longest format prints "1." and 300 zeros, 302
    // characters, padded with 98 blanks to its width of 400. The last two formats are accepted
    // with status 0, though the field then prints by its type.
    const Case cases[] = {
        {"%s", FI_FIELD_REAL, 1.5, FI_VALUE_OUT_OF_RANGE, "1.5"},
        {"%n", FI_FIELD_REAL, 1.5, FI_VALUE_OUT_OF_RANGE, "1.5"},
        {"%*d", FI_FIELD_INTEGER, 7, FI_VALUE_OUT_OF_RANGE, "7"},
        {"%d%d", FI_FIELD_INTEGER, 7, FI_VALUE_OUT_OF_RANGE, "7"},
        {"%p", FI_FIELD_INTEGER, 7, FI_VALUE_OUT_OF_RANGE, "7"},
        {"%c", FI_FIELD_INTEGER, 65, FI_VALUE_OUT_OF_RANGE, "65"},
        {"no conversion", FI_FIELD_REAL, 1.5, FI_VALUE_OUT_OF_RANGE, "1.5"},
        {"%5.2f m", FI_FIELD_REAL, 3.14159, 0, " 3.14 m"},
        {"100%% of %d", FI_FIELD_INTEGER, 42.9, 0, "100% of 42"},
        {"%+lld", FI_FIELD_INTEGER, -5, 0, "-5"},
        {"%hhd", FI_FIELD_INTEGER, 300, 0, "44"},
        {"%x", FI_FIELD_INTEGER, 255, 0, "ff"},
        {"%Le", FI_FIELD_REAL, 0.5, 0, "5.000000e-01"},
        {"%400.300lf", FI_FIELD_REAL, 1.0, 0, std::string(399 - 301, ' ') + "1." + std::string(300, '0')},
        // A real format on a field turned integer gives way to %d, and the reverse to %lG.
        {"%.2f", FI_FIELD_INTEGER, 2.75, 0, "2"},
        {"%05d", FI_FIELD_REAL, 2.75, 0, "2.75"},
    };
    for (const Case& c : cases) {
      // Emptied before the type changes, so a format kept from the case before cannot influence
      // this one.
      FIg_set_format(f, kLabel, 0, "");
      FIg_set_field_type(f, kLabel, 0, c.type);
      EXPECT_EQ(FIg_set_format(f, kLabel, 0, c.format), c.status) << c.format;
      FIg_set_row_value(f, kLabel, 0, 0, c.value, 0);
      EXPECT_EQ(g->rows[0].text, c.row) << c.format;
      // A refused format must not be stored either; the empty one set at the top of the loop
      // stays.
      if (c.status != 0) EXPECT_EQ(g->format, "") << c.format;
    }
    FIf_delete(f);
  });
}

}  // namespace

namespace {

using namespace formstest;

class FieldInput : public FormsTest {};

// The layer's key bytes of the keys a script types.
constexpr char kTab = '\t', kReturnKey = '\r', kCtrlK = 11, kCtrlY = 25, kHome = 1,
               kEnd = 5, kBackspace = char(127), kLeft = char(128);


// Types the keys (one event a key) and runs the field's input to its end: the status.
int type_into(FI_gadget* g, const std::string& keys) {
  // Everything is queued before the input starts, because FIg_begin_input does not return until a
  // key or press ends it. A script must therefore finish with a key that leaves the field: Tab, or
  // Return where Return does so. Keys go one to an event, since the layer stores only two bytes of
  // a posted string.
  for (char k : keys) Post_keyboard_event(1, &k);
  return FIg_begin_input(g, 1, 0);
}

TEST_F(FieldInput, KeystrokeScripts) {
  run_forms([&] {
    // Posting is refused for kinds of event that are not enabled, so this comes before any script.
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
    // rows, cursor_row and cursor describe the field after the input has ended, cursor being the
    // character position in the active row.
    struct Case {
      const char* what;
      std::function<void(FI_form*, FI_gadget*)> setup;
      std::string keys;
      int status;
      std::vector<std::string> rows;
      int cursor_row, cursor;
    };
    auto integer = [](FI_form* f, FI_gadget*) { FIg_set_field_type(f, kLabel, 0, FI_FIELD_INTEGER); };
    auto real = [](FI_form* f, FI_gadget*) { FIg_set_field_type(f, kLabel, 0, FI_FIELD_REAL); };
    auto text = [](const char* t) {
      return [t](FI_form* f, FI_gadget*) { FIg_set_row_text(f, kLabel, 0, 0, t, 0); };
    };
    const Case cases[] = {
        {"1, 2 and x into an integer field leave 12", integer, "12x\t", 0, {"12"}, 0, 2},
        {"a second full stop in a real field is dropped",
         [&](FI_form* f, FI_gadget* g) {
           real(f, g);
           FIg_set_row_text(f, kLabel, 0, 0, "1.5", 0);
           // Puts the cursor behind the existing 1.5. The typed full stop is dropped as the second
           // one, the 2 goes in, and the cursor ends at 4.
           g->active_char = 3;
         },
         ".2\t", 0, {"1.52"}, 0, 4},
        {"minus signs anywhere, more than once", real, "-1-\t", 0, {"-1-"}, 0, 3},
        {"a limit of 3: x typed on the b of abc gives axb",
         [](FI_form* f, FI_gadget* g) {
           FIg_set_row_text(f, kLabel, 0, 0, "abc", 0);
           g->max_chars = 3;
           // The cursor is on b. The x is inserted and pushes b and c along; the limit of three
           // then drops the c at the end, not the new character.
           g->active_char = 1;
         },
         "x\t", 0, {"axb"}, 0, 2},
        {"Return in the middle of a word splits the row",
         [](FI_form* f, FI_gadget* g) {
           FIg_set_row_text(f, kLabel, 0, 0, "wordsplit", 0);
           // The cursor stands between word and split. Return breaks the row there and moves to
           // the start of the new row, and the Tab after it ends the input. Return does not leave
           // the field here because there is no row limit.
           g->active_char = 4;
         },
         "\r\t", 0, {"word", "split"}, 1, 0},
        {"Ctrl+K then Ctrl+Y elsewhere moves the cut text",
         [](FI_form* f, FI_gadget* g) {
           FIg_set_row_text(f, kLabel, 0, 0, "hello world", 0);
           // Ctrl+K at 5 cuts " world" with its blank and leaves "hello". After Home, Ctrl+Y puts
           // the six characters in front, so the cursor ends at 6.
           g->active_char = 5;
         },
         std::string{kCtrlK, kHome, kCtrlY, kTab}, 0, {" worldhello"}, 0, 6},
        {"Backspace after Ctrl+K cuts the one character",
         [](FI_form* f, FI_gadget* g) {
           FIg_set_row_text(f, kLabel, 0, 0, "hello world", 0);
           // Ctrl+K first cuts " world". Backspace then removes the o and puts it in place of that
           // cut text, leaving "hell". Ctrl+Y at the end brings back just the o, giving "hello"
           // with the cursor at 5.
           g->active_char = 5;
         },
         std::string{kCtrlK, kBackspace, kEnd, kCtrlY, kTab}, 0, {"hello"}, 0, 5},
        {"Backspace at the start of a row joins it to the row before",
         [](FI_form* f, FI_gadget* g) {
           FIg_set_row_text(f, kLabel, 0, 0, "ab", 0);
           FIg_set_row_text(f, kLabel, 1, 0, "cd", 0);
           // The cursor starts before the c. Backspace joins the rows to "abcd" with the cursor at
           // 2, Left moves it to 1, and the x goes in there.
           g->active_row = 1;
         },
         std::string{kBackspace, kLeft, 'x', kTab}, 0, {"axbcd"}, 0, 2},
        {"no echo: four characters and one Backspace keep the first three",
         [](FI_form* f, FI_gadget*) { FIg_set_field_mode(f, kLabel, 0, FI_FIELD_NO_ECHO); },
         std::string("abcd") + kBackspace + kTab, 0, {"abc"}, 0, 3},
        {"a real field of 0 to 10 refuses 12 on Return with 17 and its default text",
         [&](FI_form* f, FI_gadget* g) {
           real(f, g);
           g->low = 0;
           g->high = 10;
           // The input begins with the default text 5. End and Backspace clear it and 12 is typed,
           // which is above the upper bound of 10. Return then ends the input with the error
           // status, and the row holds the default 5 again.
           FIg_set_default_row_text(f, kLabel, 0, 0, "5", 0);
         },
         std::string{kEnd, kBackspace, '1', '2', kReturnKey}, FI_VALUE_OUT_OF_RANGE, {"5"}, 0, 1},
        {"a one-row field with a row limit of 1 leaves on Return",
         [](FI_form*, FI_gadget* g) { g->max_rows = 1; }, "ok\r", 0, {"ok"}, 0, 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      FI_form* f = blank_form(0, 0, 400, 300);
      FI_gadget* g = field(f, 20, 3);
      ASSERT_EQ(FIf_display(f), 0);
      // Done directly before the typing, because some setups write the cursor into active_row and
      // active_char, and the input must begin from there.
      c.setup(f, g);
      EXPECT_EQ(type_into(g, c.keys), c.status);
      EXPECT_EQ(texts(g), c.rows);
      EXPECT_EQ(g->active_row, c.cursor_row);
      EXPECT_EQ(g->active_char, c.cursor);
      // Drops keys that an input which ended early has left in the queue; they would otherwise be
      // typed into the next case's field.
      Flush_keyboard_events();
      FIf_delete(f);
    }
  });
}

TEST_F(FieldInput, ReturnCopiesTheRowAndPressesEndInput) {
  run_forms([&] {
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
    std::vector<double> notified;
    g_notified = &notified;
    FI_form* f = blank_form(0, 0, 400, 300, record_notify);
    FI_gadget* g = field(f, 20, 1);
    FI_gadget* other = add_gadget(f, FI_BUTTON, 13, 10, 200, 60, 230);
    ASSERT_EQ(FIf_display(f), 0);
    // Return on a row of 300 characters leaves its first 200 in FI_value_text.
    g->max_rows = 1;
    // The limit is lifted so that the 300 characters fit in a row that is only 20 wide on the
    // screen.
    FIg_set_max_chars(f, kLabel, 0, 0);
    const std::string long_row(300, 'r');
    FIg_set_row_text(f, kLabel, 0, 0, long_row.c_str(), 0);
    EXPECT_EQ(type_into(g, "\r"), 0);
    // The row itself may be longer than what is handed over: FI_value_text receives the first 200
    // characters only.
    EXPECT_EQ(std::string(FI_value_text), std::string(200, 'r'));
    // A press on another gadget ends the input; the press stays queued for the program.
    FIg_set_row_text(f, kLabel, 0, 0, "", 0);
    Post_keyboard_event(1, "a");
    // The point (20, 210) lies in the button gadget, whose box runs from (10, 200) to (60, 230),
    // and outside the field. Both events are queued now because the next call waits for them.
    Post_button_event(f->window, 20, 210, kFiSelectButton, 2, 0);
    EXPECT_EQ(FIg_begin_input(g, 1, 0), 0);
    EXPECT_EQ(g->rows[0].text, "a");
    int w = -1, x = 0, y = 0, b = 0, t = 0, time = 0;
    // A Peek, so that the press is still in the queue for FI_process_event below.
    ASSERT_EQ(Peek_button_data(&w, &x, &y, &b, &t, &time), 0);
    EXPECT_EQ(y, 210);
    notified.clear();
    EXPECT_EQ(FI_process_event(BUTTON_EVENT), 1);
    EXPECT_EQ(other->value, 1);  // processed as a press of its own
    g_notified = nullptr;
    FIf_delete(f);
  });
}

}  // namespace

namespace {

using namespace formstest;
using layertest::origin_of;

class FieldScroll : public FormsTest {};

// A scroll button held during input scrolls one character at the press and one at each
// half second the press lasts (the field's 30-tick timer).
TEST_F(FieldScroll, HeldScrollButtonDuringInput) {
  struct Case {
    DWORD held;
    int scrolled;
  };
  // One character at the press plus one for each full 500 ms held: 400 gives 1 + 0, 900 gives 1 +
  // 1 and 1200 gives 1 + 2.
  for (const Case& c : {Case{400, 1}, Case{900, 2}, Case{1200, 3}}) {
    run_forms([&] {
      Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
      FI_form* f = blank_form(100, 100, 400, 200);
      FI_gadget* g = field(f, 10, 1);
      ASSERT_EQ(FIg_set_field_mode(f, kLabel, 0, FI_FIELD_HSCROLL | FI_FIELD_SHOW_HSCROLL), 0);
      FIg_recompute(f, kLabel);
      // Forty characters in a field ten wide leave ample room, so the three steps are not cut
      // short by the end of the text.
      FIg_set_row_text(f, kLabel, 0, 0, std::string(40, 'w').c_str(), 0);
      ASSERT_EQ(FIf_display(f), 0);
      // The second of the field's two horizontal buttons, the one that scrolls toward the end. The
      // field owns it, so the pointer is good only as long as the field keeps its buttons.
      const FI_gadget* right = g->hscroll[1].get();
      ASSERT_NE(right, nullptr);
      const POINT o = origin_of(f->window);
      // The pointer must be over the button before the scheduled press, which has no position of
      // its own.
      plat_inject_mouse_move(o.x + int(right->x1) + 4, o.y + int(right->y1) + 4);
      Pump_messages();
      plat_clock_advance(1000);
      const DWORD t = GetTickCount();
      // The press is the field's once the click interval has passed without a release.
      const DWORD taken = t + 10 + kClickIntervalMs + 1;
      plat_schedule_button(t + 10, PLAT_BUTTON_LEFT, true);
      // Counted from the moment the field takes the press and not from the press itself, so held
      // is the time the field sees.
      plat_schedule_button(taken + c.held, PLAT_BUTTON_LEFT, false);
      // Tab ends the input half a second after the release. That is long enough for a timer still
      // running to scroll once more and spoil the count.
      plat_schedule_key(taken + c.held + 500, VK_TAB, true);
      plat_schedule_key(taken + c.held + 510, VK_TAB, false);
      EXPECT_EQ(FIg_begin_input(g, 1, 0), 0);
      EXPECT_EQ(g->first_char, c.scrolled) << "held " << c.held << " ms";
      EXPECT_EQ(right->value, 0);  // shown released again
      FIf_delete(f);
    });
  }
}

}  // namespace

namespace {

using namespace formstest;

class FieldLayout : public FormsTest {};

TEST_F(FieldLayout, MeasuresScrollingAndListSizes) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 600, 400);
    FI_gadget* g = field(f, 20, 5);
    // Visible characters from the box and the width of M, less the list's button area.
    g->text_width = 9;
    g->x2 = g->x1 + 100;
    FIg_field_layout(g);
    EXPECT_EQ(g->visible_chars, 11);
    ASSERT_EQ(FIg_set_field_mode(f, kLabel, 0, FI_FIELD_SHOWN_LIST), 0);
    // The width is set to 100 again after the mode change, so both counts refer to the same box.
    // The list's button takes its area off first, which leaves room for nine characters.
    g->x2 = g->x1 + 100;
    FIg_field_layout(g);
    EXPECT_EQ(g->visible_chars, 9);
    ASSERT_EQ(FIg_set_field_mode(f, kLabel, 0, 0), 0);
    // Leaving the list mode destroys the list, so a pointer to it must not be kept across a mode
    // change.
    EXPECT_EQ(g->list, nullptr);

    // A row limit below the visible rows takes vertical scrolling away.
    FIg_recompute(f, kLabel);
    // Five rows high by the font's measure, so the limit of three set below is smaller than what
    // the box shows.
    g->y2 = g->y1 + float(5 * g->row_height);
    g->field_mode |= fi::kStVscroll;
    g->max_rows = 3;
    FIg_field_layout(g);
    EXPECT_FALSE(g->field_mode & fi::kStVscroll);
    // The row limit is lifted again, as the next part needs 20 rows.
    g->max_rows = 0;

    // The vertical bar's codes and values on 20 rows, 5 visible.
    EXPECT_EQ(g->visible_rows, 5);
    for (int r = 0; r < 20; ++r) FIg_set_row_text(f, kLabel, r, 0, "row", 0);
    struct Scroll {
      int first;
      double value;
      int to;
    };
    // Values from 0 up name a first row, cut to a whole number; the codes are moves. With 20 rows
    // and 5 visible the last first row is 15. So -1004, a page on, takes 2 to 7 but 12 only to 15,
    // and 30.7 also stops at 15. From 9, -1001 goes a page back to 4, -1003 one row on to 10,
    // -1000 to the start and -1005 to the end.
    for (const Scroll& s : {Scroll{12, -1004, 15}, {2, -1004, 7}, {0, 30.7, 15}, {9, -1000, 0},
                            {9, -1001, 4}, {9, -1003, 10}, {9, -1005, 15}, {9, 3.2, 3}}) {
      g->first_row = s.first;
      // The active row moves with the first one, so each case starts with it inside the visible
      // rows.
      g->active_row = s.first;
      EXPECT_EQ(FIg_field_vscroll_input(g, s.value), 0);
      EXPECT_EQ(g->first_row, s.to) << s.value << " from " << s.first;
    }

    // A right-justified field of 10 visible characters and a limit of 10.
    FI_gadget* j = field(f, 10, 1, 13);
    j->justification = fi::kJustifyRight;
    j->max_chars = 10;
    j->rows.resize(1);
    j->rows[0].text = "42";
    FIg_field_layout(j);
    // The layout rewrites the stored text: "42" gets eight blanks in front to fill the ten places.
    EXPECT_EQ(j->rows[0].text, "        42");
    EXPECT_EQ(j->max_chars, 10);

    // The list's scroll bar is 50 pixels wide up to a height of 30, else 25.
    FI_gadget* l = field(f, 10, 1, 14);
    ASSERT_EQ(FIg_set_field_mode(f, 14, 0, FI_FIELD_SHOWN_LIST), 0);
    // The list's box is kept in the list gadget itself; the recompute after it gives the list its
    // scroll bar in that box.
    l->list->x1 = 20, l->list->y1 = 100, l->list->x2 = 120, l->list->y2 = 160;
    FIg_recompute(f, 14);
    ASSERT_NE(l->list->vscroll, nullptr);
    struct Size {
      int height, bar;
    };
    // 31 and 30 lie on either side of the limit, and going on to 60 shows that the bar also
    // becomes narrow again.
    for (const Size& s : {Size{31, 25}, Size{30, 50}, {60, 25}}) {
      EXPECT_EQ(FIg_set_list_size(f, 14, 0, 90, s.height), 0);
      int w = 0, h = 0;
      FIg_get_list_size(f, 14, 0, &w, &h);
      EXPECT_EQ(h, s.height);
      EXPECT_EQ(int(l->list->vscroll->x2 - l->list->vscroll->x1), s.bar) << s.height;
    }
    // A width of 0 is refused as a value. The call after it fails for another reason: the first
    // field lost its list above, so it is the wrong kind of gadget for a list size.
    EXPECT_EQ(FIg_set_list_size(f, 14, 0, 0, 10), FI_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(FIg_set_list_size(f, kLabel, 0, 10, 10), FI_INVALID_GADGET_TYPE);
    EXPECT_EQ(FIg_set_list_location(f, 14, 0, 30, 200), 0);
    int x = 0, y = 0;
    FIg_get_list_location(f, 14, 0, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 200);
    // The bar's top is two pixels above the list's: 200 - 2 = 198.
    EXPECT_EQ(int(l->list->vscroll->y1), 198);  // the bar went with it
    FIf_delete(f);
  });
}

// A press on the vertical bar's step button scrolls the field's rows.
TEST_F(FieldLayout, BarPressScrollsTheRows) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 600, 400);
    FI_gadget* g = field(f, 20, 5);
    ASSERT_EQ(FIg_set_field_mode(f, kLabel, 0, FI_FIELD_VSCROLL | FI_FIELD_SHOW_VSCROLL), 0);
    // The box is made eight rows high after the bar is turned on, and the recompute then fits the
    // visible rows and the bar to it.
    g->y2 = g->y1 + float(8 * g->row_height);
    FIg_recompute(f, kLabel);
    for (int r = 0; r < 30; ++r) FIg_set_row_text(f, kLabel, r, 0, std::to_string(r).c_str(), 0);
    ASSERT_EQ(FIf_display(f), 0);
    const FI_gadget* bar = g->vscroll.get();
    ASSERT_NE(bar, nullptr);
    // The bar's range ends at the highest first row that still fills the box, so it depends on the
    // number of rows as well as on the height.
    EXPECT_EQ(bar->high, 30 - g->visible_rows);
    const FI_gadget* step = bar->parts[3].get();  // step toward high
    // The press goes to the form, which has to pass it to the bar's step part; the bar then moves
    // the field. Both ends are checked: the field's first row and the bar's own value.
    FIf_process_button(f, int(step->x1) + 3, int(step->y1) + 3, kFiSelectButton, 2, 0);
    EXPECT_EQ(g->first_row, 1);
    EXPECT_EQ(bar->value, 1);
    FIf_delete(f);
  });
}

}  // namespace

namespace {

using namespace formstest;
using layertest::origin_of;
using layertest::screen_pixels;

class FieldLook : public FormsTest {};

// The scene golden/make_field_goldens.py draws from the documented look: fields of the
// selection modes, greyed rows with and without the stipple, a field showing its scroll
// bar and buttons, and one with a displayed attached list.
TEST_F(FieldLook, Goldens) {
  // The comparison at the end relies on this program, so the test is skipped where it is not
  // installed.
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "ImageMagick's compare is missing";
  ScratchDir dir;
  for (int depth : {8, 24}) {
    // Declared outside the run because the picture is written inside it and compared after it.
    std::string area;
    run_forms([&] {
      FI_form* f = blank_form(100, 100, 400, 280);
      struct Spec {
        int x, y, chars, rows, mode;
        std::vector<const char*> texts;
        std::vector<int> selected;
        uint32_t attrs;
        uint32_t field_mode;
      };
      const Spec specs[] = {
          {20, 20, 8, 2, FI_SELECT_EDIT, {"Edit", "rows"}, {}, 0, 0},
          {140, 20, 8, 3, FI_SELECT_SINGLE, {"one", "two", "three"}, {1}, 0, 0},
          {260, 20, 8, 3, FI_SELECT_MULTIPLE, {"a", "", "c"}, {1, 2}, 0, 0},
          {20, 100, 8, 2, FI_SELECT_REVIEW, {"grey", "rows"}, {}, FI_DISABLED, 0},
          {140, 100, 8, 2, FI_SELECT_REVIEW, {"flat", "rows"}, {}, FI_DISABLED | fi::kAttrNoStipple, 0},
          {20, 170, 8, 3, FI_SELECT_EDIT, {"scroll", "parts", "here", "row 4", "row 5"}, {}, 0,
           FI_FIELD_VSCROLL | FI_FIELD_SHOW_VSCROLL | FI_FIELD_HSCROLL | FI_FIELD_SHOW_HSCROLL},
          {180, 170, 8, 1, FI_SELECT_EDIT, {"Pick"}, {}, 0, FI_FIELD_SHOWN_LIST},
      };
      int label = 21;
      for (const Spec& s : specs) {
        FI_gadget* g = add_gadget(f, FI_FIELD, label, 0, 0, 1, 1);
        g->font_name = "mono821";
        g->font_size = 15;
        g->off_colour = FI_BLACK;
        g->on_colour = 13;  // dark blue
        // Needed before the box is set, as the box is counted in characters and rows of this font.
        FIg_recompute(f, label);  // the font's measures
        g->x1 = float(s.x), g->y1 = float(s.y);
        g->x2 = g->x1 + float(s.chars * g->text_width);
        g->y2 = g->y1 + float(s.rows * g->row_height);
        // No limits, so the texts go in as given and a field can hold more rows than it shows,
        // like the one with five rows in a box of three.
        g->max_chars = g->max_rows = 0;
        FIg_set_field_mode(f, label, 0, s.field_mode);
        if (FI_gadget* list = g->list.get()) {
          // The box is widened by the button's area, so eight characters still fit beside it.
          g->x2 = g->x1 + float(s.chars * g->text_width) + fi::kButtonArea;
          list->x1 = float(s.x), list->y1 = 210;
          list->x2 = list->x1 + float(8 * g->text_width);
          list->y2 = list->y1 + float(3 * g->row_height);
          list->field_mode = fi::kStIsList | fi::kStNotifyRows;  // a list without parts
        }
        // Set before the rows, because the mode decides how many selected rows may stand together:
        // two in the field with multiple selection, one in that with single selection.
        FIg_set_select_mode(f, label, 0, s.mode);
        for (size_t r = 0; r < s.texts.size(); ++r) {
          const bool on = std::find(s.selected.begin(), s.selected.end(), int(r)) != s.selected.end();
          FIg_set_row_text(f, label, int(r), 0, s.texts[r], on);
        }
        if (g->list) {
          int r = 0;
          for (const char* t : {"red", "green", "blue"}) FIg_set_list_text(f, label, r++, 0, t, 0);
          // Selects the list's second row, "green", so the picture also shows a selected list row.
          FIg_set_list_select(f, label, 1, 0, 1);
        }
        // Added to the attributes the field already has and not put in their place.
        g->attrs |= s.attrs;
        ++label;
      }
      FIg_recompute(f, 0);  // visible rows and characters of the boxes
      ASSERT_EQ(FIf_display(f), 0);
      area = dir / ("field_look_" + std::to_string(depth) + ".ppm");
      const POINT o = origin_of(f->window);
      // Leaves out a margin of 10 pixels on each side: 400 - 20 = 380 wide and 280 - 20 = 260
      // high. The screen must be read before the form is deleted.
      ASSERT_TRUE(layertest::write_area(area, screen_pixels(), POINT{o.x + 10, o.y + 10}, 380, 260));
      FIf_delete(f);
    }, depth);
    const std::string golden = std::string(FORMS_TEST_DIR) + "/golden/field_look_" +
                               std::to_string(depth) + ".ppm";
    // The match has to be exact; the message gives the path of the picture drawn, for comparing by
    // eye.
    EXPECT_EQ(layertest::differing_pixels(area, golden), 0) << depth << " bits: " << area;
  }
}

}  // namespace

namespace {

using namespace formstest;

class FieldPresses : public FormsTest {};


// A click handed straight to the form, without passing through the event queue. The coordinates
// are those of the form's window, and the call returns after the gadget has finished with the
// press.
void press_at(FI_form* f, int x, int y) { FIf_process_button(f, x, y, kFiSelectButton, 2, 0); }

TEST_F(FieldPresses, SelectingRows) {
  run_forms([&] {
    std::vector<double> values;
    g_notified = &values;
    FI_form* f = blank_form(0, 0, 400, 300, record_notify);
    FI_gadget* g = field(f, 10, 3);
    ASSERT_EQ(FIf_display(f), 0);
    for (int r = 0; r < 3; ++r) FIg_set_row_text(f, kLabel, r, 0, "row", 0);
    // Two pixels below the row's top edge, so the press falls inside the row and not on the line
    // between two.
    auto row_y = [&](int r) { return int(g->y1) + r * g->row_height + 2; };
    auto selected = [&] {
      std::vector<int> on;
      for (int r = 0; r < 3; ++r)
        if (g->rows[size_t(r)].flags & 1) on.push_back(r);
      return on;
    };
    struct Press {
      int mode, row;
      std::vector<int> selected;
    };
    // Single selection: a press selects, moves the selection, and releases the row
    // selected; multiple selection toggles each row.
    const Press presses[] = {
        {FI_SELECT_SINGLE, 1, {1}}, {FI_SELECT_SINGLE, 2, {2}}, {FI_SELECT_SINGLE, 2, {}},
        {FI_SELECT_SINGLE, 0, {0}}, {FI_SELECT_MULTIPLE, 2, {0, 2}},
        {FI_SELECT_MULTIPLE, 0, {2}},
    };
    // The presses build on each other. Row 1 is selected, then 2 in its place, then 2 is released,
    // then 0 selected; in multiple selection row 2 joins the 0 still on, and the last press takes
    // 0 off and leaves 2.
    for (const Press& p : presses) {
      // Written into the gadget directly, so that the selection left by the press before is
      // carried into the new mode unchanged.
      g->select_mode = int16_t(p.mode);
      values.clear();
      press_at(f, 20, row_y(p.row));
      EXPECT_EQ(selected(), p.selected) << "mode " << p.mode << " row " << p.row;
      // One notification a press, giving the row pressed, also when the press released that row.
      EXPECT_EQ(values, std::vector<double>{double(p.row)});
    }
    g_notified = nullptr;
    FIf_delete(f);
  });
}

TEST_F(FieldPresses, PopUpListPicksAndCloses) {
  run_forms([&] {
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
    std::vector<double> values;
    g_notified = &values;
    FI_form* f = blank_form(0, 0, 400, 300, record_notify);
    FI_gadget* g = field(f, 10, 1);
    ASSERT_EQ(FIg_set_field_mode(f, kLabel, 0, FI_FIELD_POPUP_LIST | FI_FIELD_PICK_AND_CLOSE), 0);
    FI_gadget* list = g->list.get();
    ASSERT_NE(list, nullptr);
    list->x1 = g->x1, list->y1 = g->y2 + 10;
    // The list is as wide as the field's text part, without the button's area, and three rows high
    // for its three texts.
    list->x2 = g->x2 - fi::kButtonArea, list->y2 = list->y1 + float(3 * g->row_height);
    list->field_mode = fi::kStIsList | fi::kStNotifyRows;
    FIg_recompute(f, kLabel);
    // With one row in the field, a picked list row has a single place to go: row 0.
    g->max_rows = 1;
    int r = 0;
    for (const char* t : {"red", "green", "blue"}) FIg_set_list_text(f, kLabel, r++, 0, t, 0);
    ASSERT_EQ(FIf_display(f), 0);
    // Displaying the form does not show a pop-up list; it stays hidden until its button is
    // pressed.
    EXPECT_TRUE(list->attrs & FI_NOT_DISPLAYED);
    // The press on the list's button pops it up; the press on its second row picks
    // "green" and closes it, which ends the input.
    Post_button_event(f->window, int(list->x1) + 5, int(list->y1) + g->row_height + 5,
                      kFiSelectButton, 2, 0);
    // The point five pixels from the right edge lies on the list's button. This call returns only
    // after the popped-up list is closed, which is why the press that picks a row had to be queued
    // before it.
    press_at(f, int(g->x2) - 5, int(g->y1) + 5);
    EXPECT_EQ(g->rows[0].text, "green");
    EXPECT_TRUE(list->attrs & FI_NOT_DISPLAYED);
    EXPECT_FALSE(fi::field_state().list_popped);
    // The program is told 0, the row of the field that changed, and not 1, the row picked in the
    // list.
    EXPECT_EQ(values, std::vector<double>{0});  // the field's row, once input ended
    g_notified = nullptr;
    FIf_delete(f);
  });
}

}  // namespace
