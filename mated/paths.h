// The current directory the image programs remember and the absolute form of a name
// against it. Paths are built with "/"; both separators are read. A name that begins with
// a separator or a drive letter and colon is absolute. Components are kept whole.
#pragma once

#include <cstddef>
#include <string_view>

// Whether a path begins with a drive letter and a colon ("C:", "d:plan").
bool begins_with_drive(std::string_view path);

// Longest path these functions hold.
constexpr size_t MATED_PATH_MAX = 511;

// The absolute, normalised form of a file name in a buffer of this thread (reused by the
// next call): a relative name is taken from the remembered current directory; "." goes,
// ".." removes the component before it. Null when the name is null, holds an empty
// component (two separators in a row), climbs above the root, or the result would be
// longer than MATED_PATH_MAX. A name ending in a separator, "." or ".." gives a path ending
// in "/".
const char* make_full_path(const char* name);

// Changes the process's current directory and remembers it (as make_full_path of the path,
// ending in "/"). 0 on success, -1 when the directory cannot be entered, 1 for a null
// path or one longer than MATED_PATH_MAX.
int set_current_dir(const char* path);

// The remembered current directory (the working directory at the first use), ending in
// "/". With a buffer, at most length - 1 characters of it are copied there, followed by a
// zero.
const char* get_current_dir(char* buffer, size_t length);
