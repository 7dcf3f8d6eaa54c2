// Material files library: material palettes ("QZ_PL--0" files), assignment sets
// ("QZ_AS--0" files) that tie materials to the level and colour pairs of a design file,
// the lists of loaded palettes and sets, and the search for palettes, bump maps, patterns
// and reference files along their search paths. Everything here runs on one thread.
#pragma once

#include <cstdio>

// ---- Growable lists -------------------------------------------------------------------

struct LIST {
  void** items;
  int capacity;
  int count;
};

void init_list(LIST* list);                  // empty
void list_add(LIST* list, void* item);       // append; grows by 32 items
void list_free(LIST* list);                  // frees the items array, empties
void list_remove_item(LIST* list, int index);  // later items move down; bad index ignored

// ---- Materials and palettes -----------------------------------------------------------

// Material flag bits.
enum : int {
  MAT_PENTONE_COLOR = 0x0001,
  MAT_PENTONE_PATTERN = 0x0002,
  MAT_BGTRANS = 0x0004,          // decal: the pattern's transparent colour cuts the surface
  MAT_FRESNEL = 0x0008,
  MAT_PATTERN_FLIP = 0x0010,
  MAT_BUMP_INVERT = 0x0020,
  MAT_SHADOWS = 0x0040,
  MAT_FILE_FORM = 0x0100,        // bump scale in 1/255 units, absolute texture matrix
  MAT_RADIOSITY = 0x0200,
  MAT_NO_COLOR = 0x0400,         // colour not given: the default is used and not written
  MAT_NO_SPECULAR = 0x0800,      // specular colour not given
  MAT_ELEVATION_DRAPE = 0x1000,
  MAT_PATTERN_RESOLVED = 0x2000, // pattern path already passed through its search path
  MAT_BUMP_RESOLVED = 0x4000
};

// pattern_scalemode values.
enum : int { MAT_SCALE_RELATIVE = 0, MAT_SCALE_SUB = 1, MAT_SCALE_MASTER = 2 };

struct MATERIAL_PROPERTIES {
  float color[3];
  float specular_color[3];
  float transmit;
  float reflect;
  float finish;
  float refract;
  float diffuse;
  float specular;
  float ambient;
  char* pattern;         // image file name, or null
  int pattern_size[2];   // size the pattern image is scaled to; 0 0 its own size
  char* bump_map;        // or null
  float bump_map_scale;  // negative when inverted
  float pattern_angle;   // degrees
  float pattern_scale[2];
  float pattern_offset[2];
  float pattern_weight;
  int pattern_scalemode;
  int flags;
  int reserved;          // copied with the properties, written nowhere
  char* comment;         // or null
};

struct PALETTE;

struct MATERIAL {
  char* name;  // may contain blanks
  PALETTE* palette;
  MATERIAL_PROPERTIES properties;
};

// A palette is shared by the loaded list and by every assignment set that refers to it;
// `holders` counts them and palette_remove releases one hold (see docs/mater.md).
struct PALETTE {
  char* name;     // the file name as given
  char* path;     // where it was read from / will be written
  LIST materials; // MATERIAL*, in file order
  int changed;    // 1 when it must be written
  int holders;
};

extern const MATERIAL_PROPERTIES default_material;
// Set by a renderer that makes a pen-coded image (-P): pen-coded materials are then read
// with the relative pattern scale mode.
extern int mater_generating_pentone_file;

PALETTE* read_palette(const char* file_name);  // null when unopenable or on a syntax error
int write_palette(PALETTE* palette);  // writes when changed; 0 when the file could not be written
PALETTE* new_palette(const char* name);         // empty, unchanged, one holder (the caller)
void init_palette(PALETTE* palette, const char* name);
MATERIAL* new_material(const char* name);       // default properties
void palette_add_material(PALETTE* palette, MATERIAL* material);
MATERIAL* palette_search(PALETTE* palette, const char* name);  // first of that exact name
// Copies the properties with copies of the texts (the caller frees them with
// material_free_properties); pattern and bump map paths are resolved first.
void material_extract_properties(MATERIAL* material, MATERIAL_PROPERTIES* out);
void material_set_properties(MATERIAL* material, const MATERIAL_PROPERTIES* properties);
void material_free_properties(MATERIAL_PROPERTIES* properties);  // frees the texts
PALETTE* material_return_palette(MATERIAL* material);
// A new array of copies of the names; free each and the array with free().
void palette_get_material_list(PALETTE* palette, char*** names, int* count);
void palette_remove_contents(PALETTE* palette);
void palette_remove(PALETTE* palette);  // releases one hold; frees with the last one
void material_free(MATERIAL* material);
// Removes the first material of that name from the palette file and writes it; every
// loaded palette and set is written and released. 0 when the palette cannot be had or a
// file cannot be written (the files on disk then keep what they held).
int delete_material(const char* material_name, const char* palette_file);
// Pattern and bump map paths through their search paths, once each (flags 0x2000, 0x4000).
void material_resolve_paths(MATERIAL* material);

// ---- Assignment sets ------------------------------------------------------------------

enum : int { RENDER_ENVIRONMENT = 1, RENDER_OVERRIDE_BACKGROUND = 2 };

struct RENDER_PARAMS {
  float background[3];  // 0-1
  float reflect_thresh;
  float transmit_thresh;
  int reflect_bounce;
  int transmit_bounce;
  char* top;            // environment images, or null
  char* bottom;
  char* right;
  char* left;
  char* front;
  char* back;
  int flags;
};

extern const RENDER_PARAMS default_runtime;

struct PALETTE_REF {
  char* name;
  PALETTE* palette;  // holds the palette while the set lives
};

// Entries level x 256 + colour; levels 1-63 and colours 0-255 are used.
constexpr int ASSIGN_TABLE_SIZE = 16387;

struct ASSIGNMENTS {
  char* name;
  char* path;
  RENDER_PARAMS parameters;
  LIST palettes;       // PALETTE_REF*, in the order of the file's palette lines
  PALETTE orphans;     // materials named but found in no referenced palette
  MATERIAL** table;    // ASSIGN_TABLE_SIZE entries
  int changed;
};

ASSIGNMENTS* new_assignments(const char* name);
ASSIGNMENTS* read_assignments(const char* file_name);  // null when missing or bad
int write_assignments(ASSIGNMENTS* set);  // writes when changed; 0 when it could not
void assign_add_palette(ASSIGNMENTS* set, PALETTE* palette);
MATERIAL* assign_find_material(ASSIGNMENTS* set, const char* name);  // last palette first
PALETTE* assign_find_palette(ASSIGNMENTS* set, const char* name);
void assign_add_assignment(ASSIGNMENTS* set, int level, int colour, const char* material_name);
void assign_add_material(ASSIGNMENTS* set, int level, int colour, MATERIAL* material);
void assign_delete_assignment(ASSIGNMENTS* set, int level, int colour);
MATERIAL* assign_get_assignment(ASSIGNMENTS* set, int level, int colour);
// A new copy with copies of the six texts (free with render_params_free).
RENDER_PARAMS* assign_extract_param(ASSIGNMENTS* set);
void assign_set_param(ASSIGNMENTS* set, const RENDER_PARAMS* parameters);
void render_params_free(RENDER_PARAMS* parameters);
void assign_remove(ASSIGNMENTS* set);

// ---- Loaded palettes and sets ---------------------------------------------------------

extern LIST mater_palettes;     // PALETTE*
extern LIST mater_assignments;  // ASSIGNMENTS*

PALETTE* find_palette(const char* path);  // '/' and '\' count equal, case kept
PALETTE* load_palette(const char* path);
PALETTE* create_palette(const char* path);  // load_palette, else a new empty one
ASSIGNMENTS* load_assignments(const char* name);
ASSIGNMENTS* create_assignments(const char* name);
// Every changed set, then every changed palette; 0 when any of them could not be written
// (those stay changed, to be written again).
int mater_write();
void mater_cleanup();  // releases every loaded set and palette; both lists emptied
int mater_write_cleanup();  // mater_write's result; the files are released either way

// ---- Files ----------------------------------------------------------------------------

// Every palette and assignment file is opened here ("r" or "w"; writing replaces the file
// only once everything was written; a folder, a pipe or a device under the name is refused
// at once). Close with mater_fclose, which reports a failed write.
FILE* mater_fopen(const char* path, const char* mode);
int mater_fclose(FILE* file);  // 0 when everything was written
// Sets the function mater_fopen opens files with (the renderers pass the file-open
// library's qz_fopen, so their dependency list and local mode cover palettes and
// assignment files); nullptr restores the platform's fopen.
typedef FILE* (*MATER_FOPEN)(const char* path, const char* mode);
void mater_set_fopen(MATER_FOPEN opener);
bool mater_readable(const char* path);

// ---- Search paths ---------------------------------------------------------------------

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
