// The "Load Geometry" choice of a design file when the command line names none.
#pragma once

#include <string>

// Asks for a design file with the forms library's file picker, starting in `directory`:
// true with the path chosen (as on disk, with its directory), false when the picker was
// cancelled or closed without a name.
bool choose_design_file(const std::string& directory, std::string* path);
