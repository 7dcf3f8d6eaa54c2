// The question the material files library asks when a palette, pattern, bump map or
// reference file is not found along its search path, and the form in which the user then
// edits that path. Both forms are built in code and run modally on the window layer's
// events. Without a display (and no input script), nothing is shown: the question goes to
// standard error and is answered no, so a batch run never waits.
#pragma once

#include <string>
#include <vector>

// 1 for yes, 0 for no (also when the form cannot be made or nobody can answer).
int yes_no_box(const char* line1, const char* line2, const char* line3);

// Lets the user edit the directories of the search variable `variable` (the title names
// `kind`): 1 when accepted (the path is then stored under the variable in section "Root"
// of orvant.ini and in the process environment), 0 when cancelled, -1 when the form
// cannot be made.
int edit_search_path(const char* variable, const char* kind);

// The directories a search variable's value holds: split at ";" and ",", empty items
// skipped, each ending in a separator ("/" added when it ends in neither "/" nor "\").
std::vector<std::string> split_search_path(const char* value);
// The stored text: the directories joined with ";", leaving out each directory that would
// make the text reach SEARCH_PATH_STORED_MAX + 1 characters with its separator.
constexpr size_t SEARCH_PATH_STORED_MAX = 4095;
std::string join_search_path(const std::vector<std::string>& directories);

// The title of the editor for a kind: "Edit Palette Search Path" for "palette".
std::string search_path_title(const char* kind);
