// The render job form's paths: a typed or picked path made absolute and clean, the test
// that names a design file, the default and replaced extensions of design and output
// files, the design's view file, the frames' output directory, and the checks a path
// must pass before it is taken (it exists as a readable design or a writable output).
#pragma once

#include <string>
#include <string_view>

// Paths, queue lines and frame lines longer than this are refused, never cut.
constexpr size_t JOB_PATH_MAX = 255;

// "\" becomes "/"; a path that does not begin with "/" or a drive "X:" is taken from
// `cwd`; "." and ".." components are resolved and doubled separators joined; a trailing
// separator goes (not the root's). Letter case and whole components are kept.
std::string clean_job_path(std::string_view typed, std::string_view cwd);

// The extension of the file name (after the last "." of its last component), "" when it
// has none.
std::string file_extension(std::string_view path);

// A design file: its file name's extension is dgn, dxf or dwg, in any letter case.
bool is_design_file_name(std::string_view path);

// The extension a file name without one gets: "dgn" for a design file; for an output
// file the first 3 characters of the output type text, or "rgb" without a type.
std::string design_default_extension();
std::string output_default_extension(std::string_view type_text);
// The path with "." and the extension appended when its file name has no extension.
std::string with_default_extension(std::string_view path, std::string_view extension);

// The output file with its extension (after the last "." of its file name) replaced by
// the first 3 characters of the type text, or "." and those appended when it has none.
std::string replace_output_extension(std::string_view path, std::string_view type_text);

// The design's view file: the path with the extension of its file name (from the last
// ".") replaced by ".kxa", or ".kxa" appended when the file name has no ".".
std::string view_file_of(std::string_view design);

// The directory of the frames of an animation: the output path when it names a
// directory; the directory part of the output file otherwise ("/" for a file in the
// root); `cwd` when there is no output path. Never with a trailing "/" but the root.
std::string output_directory_of(std::string_view output, bool is_directory, std::string_view cwd);

// Whether a character of the path would split it where white space separates words.
bool has_blank(std::string_view text);

// The check of a design or output path. A path that exists must be a directory (is_directory
// set) or a regular file, readable for a design and writable for an output (else EACCES);
// an output path that does not exist is taken when its directory exists and is writable.
// 0, or the error number (ENOENT for a path that is neither a directory nor a file).
struct PathCheck {
  int error = 0;
  bool is_directory = false;
  bool exists = false;
};
PathCheck check_design_path(const std::string& path);
PathCheck check_output_path(const std::string& path);
