// Pen tables: resolve an element's level and colour to the symbology the renderer shades
// with, through the design file's assignment set or the element's own RGB colour, cached
// as pen atoms in a hash table per design file. Also the conversion of a material into a
// symbology and the scene parameters of an assignment set. Built in both real types
// (pen_f, pen_d); everything here runs on the reading thread before rendering starts.
#pragma once

#include <cstdint>

#include "mater/mater.h"
#include "util/real.h"

// A pattern image held in memory as three colour planes, row after row. Loaded textures
// form one list, newest first, shared by path.
struct RASTER_TEXTURE {
  int width;
  int height;
  real fwidth;              // width as a real
  real fheight;             // height as a real
  int32_t key;              // 0xRRGGBB of the transparent colour
  uint8_t* red;             // width x height each
  uint8_t* green;
  uint8_t* blue;
  int uses;                 // number of users
  RASTER_TEXTURE* next;     // next loaded texture
  char* name;               // the path as requested
};

// Symbology flag bits.
enum : int {
  SYMB_PENTONE_PATTERN = 0x01,
  SYMB_PENTONE_COLOR = 0x02,
  SYMB_DECAL = 0x04,           // texels of the image's transparent colour cut the surface out
  SYMB_FRESNEL = 0x08,
  SYMB_BUMP_INVERT = 0x10,
  SYMB_SHADOWS = 0x20,         // casts shadows
  SYMB_ABSOLUTE_SCALE = 0x80,  // pattern scale mode sub or master
  SYMB_FILE_FORM = 0x100       // texture matrix in absolute form
};

// The fixed shading record of a pen atom; copied as a whole.
struct SYMBOLOGY {
  real color[3];           // 0-1
  real transmit;
  real reflect;
  real finish;             // highlight sharpness 0-1
  real refract;
  real ambient;
  real diffuse;
  real specular;
  real specular_color[3];
  real tex_pos[2];         // filled per sample by pen_atom_refer_1 / _2
  real tex_pos2[2];        // filled by pen_atom_refer_2
  real tex_matrix[9];      // rows s, t, w: s = M0 u + M1 v + M2, t = M3 u + M4 v + M5
  real tex_weight;         // share of the texel colour in the colour
  RASTER_TEXTURE* raster;  // pattern image, or null
  int bump_id;             // -1 none
  real bump_amplitude;
  int pen;                 // pen of pen-coded output, -1 none
  int flags;
};

struct PEN_ATOM {
  int id;  // (colour << 6) | level
  SYMBOLOGY symbology;
  PEN_ATOM* next;  // next atom of the same bucket
};

constexpr int PEN_BUCKETS = 97;

struct PEN_TABLE {
  PEN_ATOM* buckets[PEN_BUCKETS];
  char* name;               // the assignment file's name
  PEN_TABLE* list_next;     // next table in the order of opening
  ASSIGNMENTS* assignments; // the file's set, or null
};

// The current table (top of the stack of tables), or null.
extern PEN_TABLE* pen_table_stack;
// When set, default atoms get SYMB_FILE_FORM. Off unless a program sets it.
extern int pen_table_force_ms_map;
// Set by pen_table_load when some table had a valid assignment file.
extern int pen_table_valid;
// When set, no pattern or bump image is read.
extern int Pen_raster_noload;

// Bucket of a level and colour: key ((colour & 0xFF) << 6) + (level & 0x3F), times 56473,
// modulo 97.
int pen_key(int level, int colour);
int pen_bucket(int key);

// Makes the table of the file (extension replaced by mat) current, opening it on first use.
PEN_TABLE* pen_table_open(const char* name);
void pen_table_pop();  // the previous table becomes current; nothing when none
// Checks every table's assignment file, releases the loaded palettes and sets (the
// tables' own sets keep what they use) and makes the first table the only current one.
void pen_table_load();
// The current table's atom of the pair, made on a miss; null when no table is current.
PEN_ATOM* pen_table_lookup(int level, int colour, int32_t rgb, int32_t reserved,
                           PEN_ATOM** atom);
// The existing atom of the pair, never made (note: colour first).
PEN_ATOM* pen_table_get_atom(int colour, int level, PEN_ATOM** atom);

PEN_ATOM* pen_atom_create(PEN_ATOM** head, int id, const SYMBOLOGY* symbology);  // in front
PEN_ATOM* pen_atom_find(PEN_ATOM* list, int id);
void pen_atom_set_symb(PEN_ATOM* atom, const SYMBOLOGY* symbology);
void pen_atom_get_symb(const PEN_ATOM* atom, SYMBOLOGY* symbology);
// 1 when the atom has a raster texture, a bump map or a pen-coded pattern.
int pen_texture_needed(const PEN_ATOM* atom);
// The effective symbology at texture position (a, b) through the texture matrix; 1 when a
// decal texel cuts the surface out. cos: cosine between view and normal.
int pen_atom_refer_1(const PEN_ATOM* atom, int32_t, int32_t, int32_t, real a, real b,
                     real cos, SYMBOLOGY* out);
// As pen_atom_refer_1, with the texel at texture coordinates (s, t) directly.
int pen_atom_refer_2(const PEN_ATOM* atom, int32_t, int32_t, int32_t, real a, real b, real s,
                     real t, real cos, SYMBOLOGY* out);
// What illumination shades a sample with: the atom's symbology with the fresnel terms for
// cos, and the texel at texture coordinates (s, t) blended in by the texture weight (the
// texture positions are left as the atom has them). 1 when a decal texel cuts the surface
// out (out is then white, fully transmitting and unlit).
int pen_atom_refer_2a(const PEN_ATOM* atom, real s, real t, real cos, SYMBOLOGY* out);

void mtrnd_hammer(MATERIAL* material, SYMBOLOGY* symbology);  // material into symbology
// The texture matrix of a material's pattern settings.
void mtrnd_texture_matrix(const MATERIAL_PROPERTIES* properties, real matrix[9]);
void mtrnd_globals(ASSIGNMENTS* set);  // the set's rendering parameters, first call only
// Re-reads the table's assignment file and re-makes every existing atom it assigns.
void mtrnd_exec(PEN_TABLE* table);
// 1 when the file (or its base name) opens and begins with the word "QZ_AS--0".
int mtrnd_is_assign(const char* file_name);

// Units of resolution per master unit and per sub unit of the render's design file; 1
// without one.
int QZ_uor_per_mu();
int QZ_uor_per_su();

// Replaces or adds the extension of the name in place; the buffer must hold
// strlen(name) + strlen(extension) + 2 bytes.
void sup_filename(char* name, const char* extension);

// Frees every table, atom and raster texture, empties the environment and forgets the
// first-call state of mtrnd_globals (tests; a program's tables otherwise live until it
// ends).
void pen_reset();

// ---- Pattern substitution (patter.cpp) ----------------------------------------------------
// Pens 0-239 of materials drawn with pen numbers, and the pen-coded image (extension glim)
// their visible samples go to. Kind 0 is a pattern pen (its samples carry texture
// coordinates), 1 a colour pen.

// Position of the sample about to be written: output column and row.
extern int patter_x, patter_y;
// Opens the pen-coded image beside the output name (its extension replaced by glim),
// naming header as its raster image, and defines every pen in use; after a message
// ("Could not open pattern substitution file %s") nothing is written.
void patter_open(const char* name, const char* header);
// Opens the pen-coded image of an image about to be written to name (header: its name as
// the output filter holds it): through patter_open beside that image, unless a stereo
// pair is being rendered (PatterStereoPair).
void patter_open_image(const char* name, const char* header);
// The pen-coded image of a stereo pair, for as long as this lives. The eyes are rendered
// into temporary images that are deleted after the merge, so a file beside either would be
// left behind with no image to go with: the left eye's render (the first) opens the file
// beside the merged image and names that image in its header (with "." and the default
// extension where its name has none); the right eye's opens none.
class PatterStereoPair {
 public:
  explicit PatterStereoPair(const char* merged);
  ~PatterStereoPair();  // images have their own file again
  PatterStereoPair(const PatterStereoPair&) = delete;
  PatterStereoPair& operator=(const PatterStereoPair&) = delete;
  void right_eye();  // the right eye is rendered next
};
void patter_on();     // samples are written from now on
void patter_close();  // writes the last row and closes the file
// The colour scale stack: each push multiplies the top by the factors. Up to 100
// entries are held (entry 0 is 1, 1, 1); deeper pushes are counted so that pops pair.
void patter_push3(float r, float g, float b);
void patter_push(float k);
void patter_pop();
// Writes one sample of pen at (patter_x, patter_y), its colour scaled by the stack's top
// and held to 0-255, u and v in [0, 1]. 0 when nothing was written (no file, not on, a
// black sample, a pen the file does not know).
int patter_dot(int pen, float r, float g, float b, float u, float v);
int patter_allocate(int kind);                          // lowest free pen; 240 when full
int patter_lookup(const char* name);                    // the named pen, or -1
void patter_add(const char* name, int pen);             // names the pen
int patter_named_allocate(const char* name, int kind);  // the named pen, or a new one
int patter_deallocate(int pen);                         // frees the pen (its name stays)
// Closes the file and forgets every pen (tests; a render keeps its pens to the end).
void patter_reset();

// ---- Raster textures -------------------------------------------------------------------
// The loaded texture of that path (exact comparison), else the image read now; 1 more use.
// Width and height > 0 ask for the image scaled to that size. Null (after "Error opening
// Raster file %s") when the image cannot be opened or read whole.
RASTER_TEXTURE* get_raster_file(const char* path, int width, int height);
// The texel at texture coordinates (s, t), wrapped around; 1 when it is the key colour.
int raster_lookup2(RASTER_TEXTURE* texture, real s, real t, int32_t* texel);
void raster_close(RASTER_TEXTURE* texture);  // 1 use less; freed at none
void raster_textures_reset();                // frees every texture (tests)

// ---- Environment ------------------------------------------------------------------------
// The faces of the cube around the scene; the first image set on a face stays.
void enviro_top(const char* path);
void enviro_bottom(const char* path);
void enviro_left(const char* path);
void enviro_right(const char* path);
void enviro_front(const char* path);
void enviro_back(const char* path);
// The view background of the next frame: its camera (eye, rotation rows X Y Z, image width
// and height, view distance; the perspective flag is not read) and its image; the last
// frame's image is released either way, so an empty path leaves no background.
void enviro_view_back(const char* path, const float eye[3], const float view[3][3],
                      int perspective, int width, int height, float distance);
// Colour (0-255) seen along a direction: the view background, else the cube's face, else
// the background colour QZ_bg.
void enviro_illum(const float direction[3], float rgb[3]);
// Releases the faces and the view background (tests).
void enviro_reset();

