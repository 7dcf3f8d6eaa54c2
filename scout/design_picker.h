// The "Load Geometry" choice of a design file when the command line names none.
#pragma once

#include <string>

// Asks for a design file starting in `directory`; true with the path chosen, false when
// the choice was cancelled. The forms library's file picker is not part of this build
// yet: the choice is always cancelled.
bool choose_design_file(const std::string& directory, std::string* path);
