// List gadgets (fields and multi-column fields) written from names: a list of names, or
// the files of a directory that a filter label's patterns match in the program's list mode
// (numbered files as ranges in sequences mode).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/fi.h"

// The row count becomes first + the number of names, and the names are written from row
// `first` on (an empty name is an empty row). The status of the forms library.
int set_list_rows(FI_form* form, int label, int first, const std::vector<std::string>& names);

// Empties the gadget (a field or multi-column field), then writes from `row` on one row per
// name dir_match_files gives for the directory and the patterns in the label's
// parentheses. The status of the forms library.
int fill_list_from_dir(std::string_view directory, std::string_view filter_label, FI_form* form,
                       int label, int row);
