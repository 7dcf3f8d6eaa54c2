// What the material editor's forms share about files: the assignment file of a design
// file, the kind tests of palettes and assignment files, and the natural order in which
// material names are listed (library mated_preview, which needs no window).
#pragma once

#include <string>
#include <vector>

#include "mater/mater.h"

// The assignment file of a design file: the design file (relative names taken from the
// design directory) resolved along the reference search path, with its extension replaced
// by ".mat" (or ".mat" added). The name is kept whole.
std::string editor_assignment_file(const std::string& design_dir, const std::string& name);

// A readable file whose first word begins with "QZ_PL--0" (compared over 7 characters) or
// "MS_PL--" (over 6).
bool editor_is_palette_file(const std::string& path);
// A readable file whose first word equals "QZ_AS--0" over 8 characters.
bool editor_is_assignment_file(const std::string& path);
// Whether the name is a regular file that opens for reading: a folder, a pipe or a device
// is not (and a pipe is not waited on). Images are tried so before the raster library
// opens them, since its opening of a pipe waits for a writer.
bool editor_is_regular_file(const std::string& path);
// Whether something is there under the name (a folder or a pipe too), found without
// waiting on it.
bool editor_file_exists(const std::string& path);

// Natural order of names: from the first differing character on, runs of digits in both
// compare as numbers (a longer run sorts later); otherwise the characters' codes decide.
bool editor_name_less(const std::string& a, const std::string& b);
// A palette's material names in that order; empty when the palette cannot be loaded.
std::vector<std::string> editor_material_list(const std::string& palette_path);

// Stores properties under a name in a palette: into the material of that name, or into a
// new one added to it; the palette is marked changed. The material (null when none could
// be made), and in *added (when given) whether it is new.
MATERIAL* editor_store_material(PALETTE* palette, const char* name,
                                const MATERIAL_PROPERTIES& properties, bool* added);
