// Name rules of the menu program's forms: a typed output name completed with the default
// extension of the raster output type, file names with dashes for blanks and slashes, and
// the directory check's path normalisation. (The sequences mode of the file lists is the
// forms library's dir_match_files.) Names are never cut: a name that does not fit is
// refused.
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

// Whether the renderers write a raster output type ("tga", "bmp,uncompressed": the text
// before a ',', in any case): rgb, tiff, tga and bmp, never gif or pcx.
bool renderers_write(std::string_view raster_output);

// A file name of a form field: characters below '!' and both slashes become '-'; the
// name is kept whole (the rule that cut names to 8.3 keeps only these dashes).
std::string dashed_file_name(std::string_view name);

// The single rules the forms apply to a text:
// trailing '.', '/' and '\' removed (never the first character);
std::string without_trailing_separators(std::string_view text);
// every character with a code not above 32 becomes '-';
std::string dashes_for_blanks(std::string_view text);
// '\' and '/' become '-';
std::string dashes_for_slashes(std::string_view text);
// '\' becomes '/', the separator paths are built with;
std::string forward_slashes(std::string_view text);
// ASCII letters to lower or upper case;
std::string lower_case(std::string_view text);
std::string upper_case(std::string_view text);
// the three characters a render's frame names begin with: the text is cut to 3 bytes,
// '.' and every byte the renderer's reader would not keep in a word (below '!', above
// '~', a quote) become '-', an empty text is "-".
std::string three_character_base(std::string_view text);

// The longest text a directory field is checked with; a longer one is no directory.
constexpr size_t DIRECTORY_TEXT_MAX = 512;
// The directory check's form of a typed directory: empty is "/"; ".", "..", "X:" and
// "X:/" stand as they are, with "/" appended unless three characters long; any other text
// is normalised (normalize_path: both separators read, "/" written, "." and ".."
// components resolved, letter case and blanks kept) and the same rule applied to the
// result.
std::string normalize_directory_text(std::string_view text);
