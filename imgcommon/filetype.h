// What kind of file a name denotes, for the file picker and the image forms: a table maps
// extensions to small type numbers (a built-in one, or the site's "filetype.dat" in the
// suite root), callers test a 32-bit mask with that number's bit; directories and drives
// have bits of their own. Also the path normaliser these programs keep paths in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr char FILETYPE_FILE_NAME[] = "filetype.dat";
// Longest extension a table entry or a line of filetype.dat holds; the one longer
// extension of the built-in table is FILETYPE_PEN_CODED_EXTENSION.
constexpr size_t FILETYPE_EXTENSION_MAX = 3;
constexpr char FILETYPE_PEN_CODED_EXTENSION[] = "glim";

// Masks of classify_file and file_type_of_name.
constexpr uint32_t FILETYPE_MASK_UNKNOWN = 1u;          // no extension, or not in the table
constexpr uint32_t FILETYPE_MASK_DIRECTORY = 1u << 3;
constexpr uint32_t FILETYPE_MASK_DRIVE = 1u << 31;     // a drive letter and a colon
// Type numbers the forms programs test.
constexpr int FILETYPE_SEQUENCE = 1;
constexpr int FILETYPE_RASTER = 5;
// The mask of a type number: its bit, numbers taken modulo 32.
constexpr uint32_t file_type_mask(int type) { return 1u << (static_cast<uint32_t>(type) & 31u); }

// Brings the table in line with filetype.dat: the built-in table while the file is absent,
// the file's pairs (re-read when its size or times change) while it is there, an empty
// table while it cannot be read. The pairs are an extension of one to three characters
// and a decimal type number, separated by white space; reading stops at the first pair that
// does not parse.
void load_file_types();

// Byte-wise comparison of two extensions as unsigned values: -1, 0 or 1.
int compare_file_types(const char* a, const char* b);

// Looks up the extension of a name (the text after the last '.' of its last component,
// letter case ignored) in the table as it stands. 0 and the type's mask when found; -1
// and FILETYPE_MASK_UNKNOWN otherwise.
int file_type_of_name(std::string_view name, uint32_t* mask);

// Classifies a path: a drive letter and colon alone FILETYPE_MASK_DRIVE; an existing
// directory FILETYPE_MASK_DIRECTORY; an existing file by its extension (after
// load_file_types). 0 and the mask; -1 and FILETYPE_MASK_UNKNOWN for a path that does not
// exist or cannot be made absolute.
int classify_file(std::string_view path, uint32_t* mask);

// The normal form of a path: both separators read and "/" written, runs of separators
// made one, "." components dropped, ".." removing the component before it (a leading ".."
// of a relative path, and ".." right after the root, stay), no trailing "/" but for the
// root. A leading drive "X:" stays as it is. Letter case, blanks and names such as "..b"
// are kept. An empty path is "/", and "X:" alone "X:/".
std::string normalize_path(std::string_view path);
