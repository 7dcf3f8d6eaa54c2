// Multi-column fields loaded from frmc descriptions: scrolling the columns by the
// horizontal bar's codes and values with a linked header following, the row selectors,
// the vertical bar over every column, typing that moves from column to column with Return
// and on to a new row, the active column's report, and the look against golden images.

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "forms/fi_field.h"
#include "forms/tests/forms_harness.h"
#include "tools/frmc/frmc.h"

namespace {

using namespace formstest;

class MultiColumn : public FormsTest {};

constexpr int kBody = 20, kHeader = 40;
// mono821 at 15 points: characters 11 pixels wide, rows 19 pixels high.
constexpr int kCharWidth = 11, kRowHeight = 19;
constexpr int kMultiColumnLeft = 10, kTop = 60, kChars = 3, kVisibleRows = 5;

std::vector<std::pair<int, double>>* g_heard = nullptr;
int hear(intptr_t, int label, double value, FI_form*) {
  if (g_heard) g_heard->emplace_back(label, value);
  return 0;
}

// A multi-column field of `count` columns of three characters, three of them shown, from
// (left, top); `column` gives each column's own statements.
std::string multicolumn(int label, int left, int top, int count, int rows,
                        const std::string& statements,
                        const std::function<std::string(int)>& column) {
  const int width = kChars * kCharWidth;
  const int right = left + 10 + 3 * (width + 4);
  std::string d = "multicolumn " + std::to_string(label) + " {\n  box " + std::to_string(left) +
                  " " + std::to_string(top) + " " + std::to_string(right) + " " +
                  std::to_string(top + rows * kRowHeight) + "\n  visible-columns 3\n" + statements;
  for (int i = 0; i < count; ++i) {
    const int x1 = left + 12 + i * (width + 4);
    d += "  field " + std::to_string(label + 1 + i) + " {\n    box " + std::to_string(x1) + " " +
         std::to_string(top) + " " + std::to_string(x1 + width) + " " +
         std::to_string(top + rows * kRowHeight) + "\n    font \"mono821\"\n" + column(i) + "  }\n";
  }
  return d + "}\n";
}

FI_form* load(const std::string& records, const std::string& area = "0 0 500 400") {
  std::vector<uint8_t> bytes;
  std::string error;
  const std::string text = "area " + area + "\n" + records;
  EXPECT_TRUE(frmc::compile_text(text, "mcf.fd", frmc::kDefaultVersion, &bytes, &error)) << error;
  FI_form* f = nullptr;
  EXPECT_EQ(FIf_load_image(0, "mcf", bytes.data(), bytes.size(), hear, &f), 0);
  return f;
}

std::string column_mode(const char* mode) {
  return std::string("    mode vscroll is-column\n    select-mode ") + mode + "\n";
}

std::vector<std::string> multi_column_texts(const FI_gadget* c) {
  std::vector<std::string> out;
  for (const FI_field_row& r : c->rows) out.push_back(r.text);
  return out;
}

// Types the keys (one event a key) and begins input in the gadget: the status.
int multi_column_type_into(FI_gadget* g, const std::string& keys, int from) {
  for (char k : keys) Post_keyboard_event(1, &k);
  return FIg_begin_input(g, 1, from);
}

TEST_F(MultiColumn, ColumnsScrollAndTheLinkedHeaderFollows) {
  run_forms([&] {
    std::vector<std::pair<int, double>> heard;
    g_heard = &heard;
    FI_form* f =
        load(multicolumn(kBody, kMultiColumnLeft, kTop, 10, kVisibleRows,
                         "  mode hscroll hscroll-shown\n  linked-multicolumn 40\n"
                         "  first-column 2\n",
                         [](int) { return column_mode("review"); }) +
             multicolumn(kHeader, kMultiColumnLeft, kTop - 30, 8, 1, "  mode no-row-selectors\n",
                         [](int) { return column_mode("review"); }));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(FIf_display(f), 0);
    FI_gadget* body = FIf_find_gadget(f, kBody);
    FI_gadget* header = FIf_find_gadget(f, kHeader);
    // The form file's first visible column, laid out from the columns' widths.
    ASSERT_EQ(body->first_column, 2);
    ASSERT_EQ(body->visible_columns, 3);
    ASSERT_NE(body->hbar, nullptr);
    EXPECT_EQ(body->hbar->high, 7);
    EXPECT_NEAR(body->hbar->view, 0.3 - 0.03, 1e-9);
    struct Case {
      int first;
      double value;
      int to;
    };
    const Case cases[] = {
        {2, -1010, 4}, {6, -1010, 7}, {0, 2.96, 3},  {5, -1008, 4}, {0, -1008, 0},
        {5, -1007, 3}, {1, -1007, 0}, {4, -1006, 0}, {6, -1009, 7}, {7, -1009, 7},
        {2, -1011, 7}, {5, -1011, 7}, {5, -1009, 6}, {0, 9.5, 7},  {0, 1.2, 1},
        {3, -4.0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.value) + " from " + std::to_string(c.first));
      ASSERT_EQ(FImcf_hscroll_input(body, double(c.first) - 0.04), 0);  // the start position
      ASSERT_EQ(body->first_column, c.first);
      heard.clear();
      EXPECT_EQ(FImcf_hscroll_input(body, c.value), 0);
      EXPECT_EQ(body->first_column, c.to);
      EXPECT_EQ(body->visible_columns, 3);
      const std::vector<FI_gadget*> columns = fi::columns_of(body);
      for (int i = 0; i < 10; ++i)
        EXPECT_EQ(!(columns[size_t(i)]->attrs & FI_NOT_DISPLAYED), i >= c.to && i < c.to + 3) << i;
      EXPECT_EQ(body->hbar->value, c.to);
      EXPECT_EQ(heard, (std::vector<std::pair<int, double>>{{kBody, -2.0}}));
      // The header of eight columns shows at most its last three.
      EXPECT_EQ(header->first_column, std::min(c.to, 5));
    }
    // The bar's own step toward high, pressed, moves the columns on by one.
    FImcf_hscroll_input(body, -1006);
    const FI_gadget* step = body->hbar->parts[3].get();
    heard.clear();
    FIf_process_button(f, int(step->x1) + 2, int(step->y1) + 2, kFiSelectButton, 2, 0);
    EXPECT_EQ(body->first_column, 1);
    EXPECT_EQ(header->first_column, 1);
    EXPECT_EQ(heard, (std::vector<std::pair<int, double>>{{kBody, -2.0}}));
    g_heard = nullptr;
    FIf_delete(f);
  });
}

TEST_F(MultiColumn, RowSelectorsSelectWholeRows) {
  run_forms([&] {
    std::vector<std::pair<int, double>> heard;
    g_heard = &heard;
    const char* modes[] = {"single", "multiple", "edit"};
    FI_form* f = load(multicolumn(kBody, kMultiColumnLeft, kTop, 3, kVisibleRows, "",
                                  [&](int i) {
                                    return column_mode(modes[i]) +
                                           "    row \"a\"\n    row \"b\"\n    row \"c\"\n"
                                           "    row \"d\"\n";
                                  }));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(FIf_display(f), 0);
    FI_gadget* m = FIf_find_gadget(f, kBody);
    const std::vector<FI_gadget*> c = fi::columns_of(m);
    auto selected = [&](int column) {
      std::vector<int> rows;
      for (int r = 0; r < 4; ++r)
        if (c[size_t(column)]->rows[size_t(r)].flags & fi::kRowSelected) rows.push_back(r);
      return rows;
    };
    struct Case {
      int active_column, row;
      std::vector<int> single, multiple;
    };
    const Case cases[] = {
        {0, 1, {1}, {1}},        // the row in every selecting column
        {0, 1, {}, {}},          // pressed again: released
        {0, 2, {2}, {2}},
        {0, 3, {3}, {2, 3}},     // single selection moves, multiple adds
        {1, 3, {}, {2}},         // from the multiple column: released in both
        {2, 0, {0}, {0, 2}},     // an editing column as the active one
        {2, 0, {}, {2}},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE("row " + std::to_string(k.row) + " from column " + std::to_string(k.active_column));
      m->active_column = k.active_column;
      heard.clear();
      FIf_process_button(f, kMultiColumnLeft + 4, kTop + k.row * kRowHeight + 5, kFiSelectButton, 2, 0);
      EXPECT_EQ(selected(0), k.single);
      EXPECT_EQ(selected(1), k.multiple);
      EXPECT_EQ(selected(2), std::vector<int>{});
      EXPECT_EQ(heard, (std::vector<std::pair<int, double>>{{kBody, -1.0}}));
      EXPECT_FALSE(m->mcf_mode & fi::kMcfRowSelecting);
    }
    // A box reaching far past the form (a form file's) draws the boxes that fall on it.
    const float y1 = m->y1, y2 = m->y2;
    m->y1 = -1e9f;
    m->y2 = 1e9f;
    FIg_draw_record(m, f->window);
    m->y1 = y1, m->y2 = y2;
    // Without row selectors the strip is no part of the gadget.
    m->mcf_mode |= fi::kMcfNoSelectors;
    FI_gadget* part = nullptr;
    EXPECT_EQ(FImcf_find_part(m, kMultiColumnLeft + 4, kTop + 5, &part), 0);
    g_heard = nullptr;
    FIf_delete(f);
  });
}

TEST_F(MultiColumn, VerticalBarScrollsEveryColumn) {
  run_forms([&] {
    std::vector<std::pair<int, double>> heard;
    g_heard = &heard;
    std::string rows;
    for (int r = 0; r < 20; ++r) rows += "    row \"" + std::to_string(r) + "\"\n";
    FI_form* f = load(multicolumn(kBody, kMultiColumnLeft, kTop, 3, kVisibleRows,
                                  "  mode vscroll vscroll-shown\n  attributes scroll-notify\n",
                                  [&](int) { return column_mode("review") + rows; }));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(FIf_display(f), 0);
    FI_gadget* m = FIf_find_gadget(f, kBody);
    ASSERT_NE(m->vscroll, nullptr);
    EXPECT_EQ(int(m->vscroll->x1), int(m->x2));
    // The bar's end is the last page: the last row can be reached by it.
    EXPECT_EQ(m->vscroll->high, 20 - kVisibleRows);
    struct Case {
      int first;
      double value;
      int to;
    };
    for (const Case& c : {Case{12, -1004, 15}, {2, -1004, 7}, {0, 30.7, 15}, {9, -1003, 10},
                          {9, -1000, 0}, {3, 15, 15}}) {
      SCOPED_TRACE(std::to_string(c.value) + " from " + std::to_string(c.first));
      FImcf_vscroll_input(m, c.first);
      heard.clear();
      EXPECT_EQ(FImcf_vscroll_input(m, c.value), 0);
      for (const FI_gadget* col : fi::columns_of(m)) EXPECT_EQ(col->first_row, c.to);
      EXPECT_EQ(m->vscroll->value, c.to);
      EXPECT_EQ(heard, (std::vector<std::pair<int, double>>{{kBody, -3.0}}));
    }
    // A press on the bar's step toward high scrolls every column by one row.
    FImcf_vscroll_input(m, -1000);
    const FI_gadget* step = m->vscroll->parts[3].get();
    FIf_process_button(f, int(step->x1) + 2, int(step->y1) + 2, kFiSelectButton, 2, 0);
    for (const FI_gadget* col : fi::columns_of(m)) EXPECT_EQ(col->first_row, 1);
    g_heard = nullptr;
    FIf_delete(f);
  });
}

TEST_F(MultiColumn, ReturnMovesAcrossColumnsAndRows) {
  run_forms([&] {
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
    std::vector<std::pair<int, double>> heard;
    g_heard = &heard;
    struct Case {
      const char* what;
      std::vector<const char*> modes;  // of the columns
      int max_rows;                    // of every column, 0 none
      int from;                        // the gadget input comes from, 0 none
      std::string keys;
      std::vector<std::vector<std::string>> rows;  // of each column
      int column, row, first;                      // where typing ended
      int scrolled;                                // -2.0 notifications on the way
    };
    const Case cases[] = {
        {"Return skips a review column and wraps to a new row",
         {"edit", "review", "fixed-rows"}, 0, 0, "a\rb\rc\t",
         {{"a", "c"}, {"", ""}, {"b", ""}}, 0, 1, 0, 0},
        {"Return in the last column on the last row adds a row to every column",
         {"edit", "edit", "edit"}, 0, 0, "1\r2\r3\r4\r\t",
         {{"1", "4"}, {"2", ""}, {"3", ""}}, 1, 1, 0, 0},
        {"a row limit keeps the row: typing goes on in the first column of it",
         {"edit", "review", "edit"}, 1, 0, "a\rb\rc\t", {{"ca"}, {""}, {"b"}}, 0, 0, 0, 0},
        {"input passed on from another gadget starts in the first editable column",
         {"review", "edit", "edit"}, 0, 5, "q\t", {{""}, {"q"}, {""}}, 1, 0, 0, 0},
        {"Return into a scrolled-out column brings it into view",
         {"edit", "edit", "edit", "edit", "edit"}, 0, 0, "a\rb\rc\rd\t",
         {{"a"}, {"b"}, {"c"}, {"d"}, {""}}, 3, 0, 1, 1},
        {"input in a field whose only editable column is the last starts there",
         {"review", "review", "review", "review", "review", "review", "review", "review",
          "review", "edit"},
         0, 0, "z\t", {}, 9, 0, 7, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      FI_form* f = load(multicolumn(kBody, kMultiColumnLeft, kTop, int(c.modes.size()), kVisibleRows, "",
                                    [&](int i) {
                                      std::string s = column_mode(c.modes[size_t(i)]);
                                      if (c.max_rows)
                                        s = std::string("    mode is-column\n    select-mode ") +
                                            c.modes[size_t(i)] + "\n    max-rows " +
                                            std::to_string(c.max_rows) + "\n";
                                      return s;
                                    }));
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(FIf_display(f), 0);
      FI_gadget* m = FIf_find_gadget(f, kBody);
      heard.clear();
      EXPECT_EQ(multi_column_type_into(m, c.keys, c.from), 0);
      const std::vector<FI_gadget*> columns = fi::columns_of(m);
      for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(multi_column_texts(columns[i]), c.rows[i]) << i;
      EXPECT_EQ(m->active_column, c.column);
      EXPECT_EQ(columns[size_t(c.column)]->active_row, c.row);
      EXPECT_EQ(m->first_column, c.first);
      for (const FI_gadget* col : columns) EXPECT_EQ(col->rows.size(), columns[0]->rows.size());
      // The program hears of each scroll on the way and of the row the typing ended on,
      // under the gadget's label.
      std::vector<std::pair<int, double>> expected(size_t(c.scrolled), {kBody, -2.0});
      expected.emplace_back(kBody, double(c.row));
      EXPECT_EQ(heard, expected);
      int column = -1, position = -1;
      EXPECT_EQ(FIg_get_mcf_active_col(f, kBody, &column, &position), 0);
      EXPECT_EQ(column, c.column);
      EXPECT_EQ(position, c.column - c.first);
      Flush_keyboard_events();
      FIf_delete(f);
    }
    g_heard = nullptr;
  });
}

// Tab in a table with a next gadget notifies the row and passes the input on; the table is
// highlighted while it has the input.
TEST_F(MultiColumn, TabPassesInputOn) {
  run_forms([&] {
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
    std::vector<std::pair<int, double>> heard;
    g_heard = &heard;
    FI_form* f = load(multicolumn(kBody, kMultiColumnLeft, kTop, 3, kVisibleRows, "  next 90\n",
                                  [](int i) { return column_mode(i == 1 ? "edit" : "review"); }) +
                      "field 90 {\n  box 300 300 400 319\n  font \"mono821\"\n  max-rows 1\n}\n");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(FIf_display(f), 0);
    FI_gadget* m = FIf_find_gadget(f, kBody);
    EXPECT_EQ(multi_column_type_into(m, "a\tb\t", 0), 0);
    EXPECT_EQ(fi::columns_of(m)[1]->rows[0].text, "a");
    EXPECT_EQ(FIf_find_gadget(f, 90)->rows[0].text, "b");
    EXPECT_FALSE(m->attrs & FI_HILITED);
    EXPECT_EQ(heard, (std::vector<std::pair<int, double>>{{kBody, 0.0}, {90, 0.0}}));
    Flush_keyboard_events();
    g_heard = nullptr;
    FIf_delete(f);
  });
}

TEST_F(MultiColumn, ActiveColumnReport) {
  run_forms([&] {
    FI_form* f = load(multicolumn(kBody, kMultiColumnLeft, kTop, 10, kVisibleRows, "",
                                  [](int) { return column_mode("edit"); }) +
                      "button 90 {\n  box 300 300 340 320\n}\n");
    ASSERT_NE(f, nullptr);
    FI_gadget* m = FIf_find_gadget(f, kBody);
    struct Case {
      int active, first;
      int column, position;
    };
    for (const Case& c : {Case{4, 3, 4, 1}, {5, 3, 5, 2}, {6, 3, 3, 0}, {1, 3, 3, 0}, {0, 0, 0, 0}}) {
      m->active_column = c.active;
      FImcf_hscroll_input(m, c.first);
      int column = -1, position = -1;
      EXPECT_EQ(FIg_get_mcf_active_col(f, kBody, &column, &position), 0);
      EXPECT_EQ(column, c.column) << c.active;
      EXPECT_EQ(position, c.position) << c.active;
    }
    int column = 0, position = 0;
    EXPECT_EQ(FIg_get_mcf_active_col(f, 77, &column, &position), FI_NO_SUCH_GADGET);
    EXPECT_EQ(FIg_get_mcf_active_col(f, 90, &column, &position), FI_INVALID_GADGET_TYPE);
    // A column of the field by its index; -1 the active one.
    FI_gadget* field = nullptr;
    EXPECT_EQ(FIg_find_field(f, kBody, -1, &field), 0);
    EXPECT_EQ(field, fi::columns_of(m)[0]);
    EXPECT_EQ(FIg_find_field(f, kBody, 10, &field), FI_INVALID_COLUMN);
    FIf_delete(f);
  });
}

class MultiColumnLook : public FormsTest {};

// A table of columns of `chars` characters from `left`, `visible` of them shown: each with
// its selection mode and rows ("*" before a text selects its row).
std::string look_table(int label, int left, int top, int rows, int visible,
                       const std::string& statements,
                       const std::vector<std::pair<const char*, std::vector<std::string>>>& columns,
                       int chars) {
  const int width = chars * kCharWidth;
  std::string d = "multicolumn " + std::to_string(label) + " {\n  box " + std::to_string(left) +
                  " " + std::to_string(top) + " " +
                  std::to_string(left + 10 + visible * (width + 4)) + " " +
                  std::to_string(top + rows * kRowHeight) + "\n  visible-columns " +
                  std::to_string(visible) + "\n" + statements;
  int x1 = left + 12;
  for (size_t i = 0; i < columns.size(); ++i, x1 += width + 4) {
    d += "  field " + std::to_string(label + 1 + int(i)) + " {\n    box " + std::to_string(x1) +
         " " + std::to_string(top) + " " + std::to_string(x1 + width) + " " +
         std::to_string(top + rows * kRowHeight) +
         "\n    font \"mono821\"\n    off-colour black\n    on-colour dark-blue\n"
         "    mode is-column\n    select-mode " + columns[i].first + "\n";
    for (const std::string& r : columns[i].second)
      d += r[0] == '*' ? "    row \"" + r.substr(1) + "\" selected\n" : "    row \"" + r + "\"\n";
    d += "  }\n";
  }
  return d + "}\n";
}

// The scene golden/make_mcf_goldens.py draws from the documented look: a table with its
// first column scrolled out, columns of three selection modes and both bars; a highlighted
// table; a disabled one.
TEST_F(MultiColumnLook, Goldens) {
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "ImageMagick's compare is missing";
  ScratchDir dir;
  for (int depth : {8, 24}) {
    std::string area;
    run_forms([&] {
      const std::string records =
          look_table(20, 20, 20, 3, 3,
                     "  first-column 1\n"
                     "  mode vscroll hscroll vscroll-shown hscroll-shown\n",
                     {{"review", {"h", "i", "j"}},
                      {"single", {"ab", "*cd", "ef"}},
                      {"multiple", {"12", "*", "*56"}},
                      {"edit", {"xy", "z", ""}}},
                     2) +
          look_table(40, 180, 20, 2, 2, "",
                     {{"review", {"one", "two"}}, {"review", {"uno", "dos"}}}, 3) +
          look_table(60, 180, 100, 2, 2, "",
                     {{"edit", {"abc", "d"}}, {"review", {"ef", "ghi"}}}, 3);
      FI_form* f = load(records, "100 100 500 320");
      ASSERT_NE(f, nullptr);
      FIg_hilite_record(FIf_find_gadget(f, 40));
      FIg_disable_record(FIf_find_gadget(f, 60));
      ASSERT_EQ(FIf_display(f), 0);
      area = dir / ("mcf_look_" + std::to_string(depth) + ".ppm");
      const POINT o = layertest::origin_of(f->window);
      ASSERT_TRUE(layertest::write_area(area, layertest::screen_pixels(),
                                        POINT{o.x + 10, o.y + 10}, 380, 200));
      FIf_delete(f);
    }, depth);
    const std::string golden = std::string(FORMS_TEST_DIR) + "/golden/mcf_look_" +
                               std::to_string(depth) + ".ppm";
    EXPECT_EQ(layertest::differing_pixels(area, golden), 0) << depth << " bits: " << area;
  }
}

}  // namespace
