// Name rules of the menu program's forms: a typed output name completed with the default
// extension of the raster output type, file names with dashes for blanks and slashes, the
// directory check's path normalisation, and the sequences mode of a file list, in which
// numbered image files show as one range entry. Names are never cut: a name that does not
// fit is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A built name longer than this is refused.
constexpr size_t NAME_PATH_MAX = 511;

// The extension of a raster output type (parse_raster_output's type): "rgb", "tif", "tga",
// "bmp" or "pcx"; "rgb" for any other.
const char* default_extension_of_type(int type);

// A typed output name as the renderers will write it: characters below '!' at the end are
// dropped and the others become '_'; '\' becomes '/'; the directory, base name and
// extension stay whole, and "." and the type's extension are added only when the file part
// has no '.'. Nothing for an empty name or one longer than NAME_PATH_MAX.
std::optional<std::string> make_output_name(std::string_view typed, int raster_type);

// A file name of a form field: characters below '!' and both slashes become '-'; the
// name is kept whole.
std::string dashed_file_name(std::string_view name);

// The directory check's form of a typed directory: empty is "/"; ".", "..", "X:" and
// "X:/" stand as they are, with "/" appended unless three characters long; any other text
// is normalised (normalize_path: both separators read, "/" written, "." and ".."
// components resolved, letter case and blanks kept) and the same rule applied to the
// result.
std::string normalize_directory_text(std::string_view text);

// List modes of the file lists and the picker: numbered names collapsed into ranges, or
// every name as it is.
constexpr int LIST_MODE_SEQUENCES = 100;
constexpr int LIST_MODE_FILES = 101;

// Collapses numbered names of a sorted list. A name is numbered when the part before its
// last '.' (the whole name without one) is longer than five characters and ends in five
// digits that are not all '0': its base is that part without the digits, its extension
// the text after the last '.'. Consecutive numbers of one base and extension (a step of at
// most one) make a range "base.ext,first,last" ("base,first,last" without extension); a
// range of one number, and every other name, is listed as it is.
std::vector<std::string> collapse_numbered_names(const std::vector<std::string>& names);

// The names of a listing in a list mode: collapsed in sequences mode, as they are in files
// mode (and in any other).
std::vector<std::string> names_for_list_mode(const std::vector<std::string>& names, int mode);
