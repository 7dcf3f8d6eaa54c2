// Material files library: finding palettes, bump maps, patterns and reference files along
// their search paths.
#pragma once

// Each returns the path itself, its base name, or a path found along the variable's
// directories (in a buffer the next resolution reuses); when nothing exists the program
// may be asked to edit the search path, else the path is returned unchanged. Never none.
// Paths may use '/' or '\'; the caller's text is not changed.
const char* resolve_palette_path(const char* path);  // QZ_PALETTE_PATH, "palette"
const char* resolve_bump_path(const char* path);     // QZ_BUMP_PATH, "bump map"
const char* resolve_pattern_path(const char* path);  // QZ_PATTERN_PATH, "pattern"
const char* resolve_ref_path(const char* path);      // QZ_REF_PATH, "reference file"

void limit_path_search(int flag);      // with it set, the base name is returned at once
void set_path_search_batch(int flag);  // with it set, the user is never asked

// The part after the last '/', ':' or '\'; none when the path has none of them.
const char* get_basename(const char* path);

// Hooks each program that links the library defines: yes_no_box answers non-zero for
// yes; edit_search_path answers non-zero when the user changed the variable.
int yes_no_box(const char* line1, const char* path, const char* line2);
int edit_search_path(const char* variable, const char* kind);
