// The menu program's list gadgets (fields and multi-column fields): rows selected by their
// text, by a list of names, by a name (made the active row) or by a pattern, or all
// released. Texts are compared whole. (Rows written from names: mated/filelist.h.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/fi.h"

// Column by column, the first row whose text equals `text` takes the selection flag
// `selected`: its row, or -1 (also for an empty text).
int select_list_row_by_text(FI_form* form, int label, std::string_view text, int selected);

// Every row (of every column) whose text is one of the names is selected: the last such
// row, or -1.
int select_list_rows_by_names(FI_form* form, int label, const std::vector<std::string>& names);

// The rows in order, each selected one released, until one equals the name: that row is
// made the active row and selected; its row, or -1 when no row equals it.
int select_list_row_by_name(FI_form* form, int label, std::string_view name);

// Every row whose text matches the pattern is selected: "*" stands for any run of
// characters (none too), every other character for itself. The number selected.
int select_list_rows_by_pattern(FI_form* form, int label, std::string_view pattern);
// Whether a text matches such a pattern.
bool list_pattern_matches(std::string_view pattern, std::string_view text);

// Every row's selection flag cleared (every column's).
void clear_list_selection(FI_form* form, int label);
