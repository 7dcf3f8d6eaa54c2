// Path functions of the material library: making a path absolute against a directory,
// normalising "." and ".." components, the current directory, and separator swaps.
// Paths are C strings edited in place; '/' is the separator they produce.
#pragma once

// Makes path absolute against directory, in place: a path with a drive ("x:...") is only
// normalised, one beginning with '/' takes the directory's drive, any other goes after
// the directory. path must hold 261 bytes; the result is cut at 260 characters.
void DPL_build_path(char* path, const char* directory);

// The current directory with '/' separators and a trailing '/'. buffer must hold 258
// bytes; it receives "" when the directory is longer than 256 characters or cannot be
// read, which leaves paths built against it relative to the current directory.
void DPL_get_def_dir(char* buffer);

// Normalises a path in place: '\' to '/', repeated '/' to one, "." components dropped,
// ".." components removing the one before (kept at the start of a relative path, dropped
// at a root), no trailing '/'. An empty result or a bare drive gets "/", so an empty path
// or a bare "x:" needs room for one more character.
void DPL_fix_directory(char* path);

// Every '\' becomes '/'; return the length.
int DPL_fix_slashes(char* path);
int DPL_fwd_slashes(char* path);

// Every '/' becomes '\', for texts handed to tools that want that separator.
void DPL_bck_slashes(char* path);
void DPL_sys_slashes(char* path);
