// The menu program's list rows and selections, on the forms library's field operations.
#include "qzx/lists.h"

namespace {

// The columns of the gadget: a multi-column field's, else the field as column 0.
int column_count(FI_form* form, int label) {
  int count = 0;
  return gadget_column_count(form, label, &count) == 0 ? count : 1;
}

int row_count(FI_form* form, int label, int column) {
  FI_gadget* field = nullptr;
  // An unknown field or column counts as having no rows, so the loops over it do not run and the
  // searches end with -1 or 0.
  if (FIg_find_field(form, label, column, &field) != 0 || !field) return 0;
  return int(field->rows.size());
}

std::string row_text(FI_form* form, int label, int row, int column) {
  int length = 0;
  if (FIg_get_row_text_length(form, label, row, column, &length) != 0 || length <= 0) return {};
  std::string text(size_t(length), '\0');
  int flag = 0, position = 0;
  FIg_get_row_text(form, label, row, column, length, text.data(), &flag, &position);
  // The buffer starts out all zeros and the text is cut at the first one, so bytes after the row's
  // text do not spoil the comparison with whole names.
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

bool is_selected(FI_form* form, int label, int row, int column) {
  int flag = 0;
  // A query that fails counts as not selected.
  return FIg_get_row_select(form, label, row, column, &flag) == 0 && flag;
}

}  // namespace

int select_list_row_by_text(FI_form* form, int label, std::string_view text, int selected) {
  if (text.empty()) return -1;
  const int columns = column_count(form, label);
  for (int column = 0; column < columns; ++column) {
    const int rows = row_count(form, label, column);
    for (int row = 0; row < rows; ++row) {
      if (row_text(form, label, row, column) != text) continue;
      // The search ends here, so later rows with the same text, in this column or the next, keep
      // their flags.
      FIg_set_row_select(form, label, row, column, selected);
      return row;
    }
  }
  return -1;
}

int select_list_rows_by_names(FI_form* form, int label, const std::vector<std::string>& names) {
  int last = -1;
  const int columns = column_count(form, label);
  for (int column = 0; column < columns; ++column) {
    const int rows = row_count(form, label, column);
    for (int row = 0; row < rows; ++row) {
      const std::string text = row_text(form, label, row, column);
      for (const std::string& name : names) {
        if (text != name) continue;
        FIg_set_row_select(form, label, row, column, 1);
        // Last in the order of the search, not the highest number: matches at row 5 of column 0
        // and row 2 of column 1 return 2. Rows selected before stay selected.
        last = row;
        break;
      }
    }
  }
  return last;
}

int select_list_row_by_name(FI_form* form, int label, std::string_view name) {
  const int rows = row_count(form, label, 0);
  for (int row = 0; row < rows; ++row) {
    if (row_text(form, label, row, 0) == name) {
      FIg_set_active_row(form, label, row, 0);
      FIg_set_row_select(form, label, row, 0, 1);
      return row;
    }
    // Only rows above the match are released: with a, b and c selected and the name b, a is
    // released and c stays selected. Without a match every row ends up released.
    if (is_selected(form, label, row, 0)) FIg_set_row_select(form, label, row, 0, 0);
  }
  return -1;
}

bool list_pattern_matches(std::string_view pattern, std::string_view text) {
  // Iterative matching with the last "*" to go back to: linear in the text per star.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching starts again behind it. For "a*bc" and
      // "abbc" the first b matches, the second fails against c, the star then takes the first b,
      // and "bc" matches the rest.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end stand for nothing; any other character left means the text was too
  // short, as with "ab" and "a".
  return p == pattern.size();
}

int select_list_rows_by_pattern(FI_form* form, int label, std::string_view pattern) {
  int selected = 0;
  const int rows = row_count(form, label, 0);
  for (int row = 0; row < rows; ++row) {
    // Looks at column 0 only and adds to the selection already there.
    if (!list_pattern_matches(pattern, row_text(form, label, row, 0))) continue;
    FIg_set_row_select(form, label, row, 0, 1);
    ++selected;
  }
  return selected;
}

void clear_list_selection(FI_form* form, int label) {
  const int columns = column_count(form, label);
  for (int column = 0; column < columns; ++column) {
    const int rows = row_count(form, label, column);
    for (int row = 0; row < rows; ++row)
      if (is_selected(form, label, row, column)) FIg_set_row_select(form, label, row, column, 0);
  }
}
