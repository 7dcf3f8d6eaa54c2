// The material preview: a material shown on a shaded sphere in front of a background
// image. What depends only on the sphere (texture coordinates, distances, depths, the
// reflection image mapped onto it, the default lighting) is computed once; a material
// change re-derives its pattern texels, bump-mapped lighting, refraction and edge tables
// and shading tables, and the pixels are shaded in integer arithmetic over byte tables.
// The shading needs no window (library mated_preview); drawing is mated_editor's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mater/mater.h"

// Bytes of a span pixel's record.
enum : int {
  PREVIEW_U = 0,          // horizontal texture coordinate
  PREVIEW_DISTANCE = 1,   // distance from the centre
  PREVIEW_DEPTH = 2,      // sqrt(r^2 - dx^2 - dy^2)
  PREVIEW_PATTERN = 3,    // 3, 4, 5: pattern colour
  PREVIEW_REFLECT = 6,    // 6, 7, 8: reflection colour
  PREVIEW_DIFFUSE = 9,    // diffuse intensity
  PREVIEW_SPECULAR = 10,  // specular intensity
  PREVIEW_RECORD = 11
};

constexpr int PREVIEW_MIN_RADIUS = 1, PREVIEW_MAX_RADIUS = 127;
constexpr int PREVIEW_TILE = 256;  // the background tile is 256 x 256
constexpr int PREVIEW_TABLE = 256;  // entries of the shading tables

struct preview_row {
  int first;   // first column of the sphere's span
  int length;  // span length
  int v;       // vertical texture coordinate
  size_t at;   // where its records start in the context's pixel records
};

struct preview_context {
  int light[3];  // to the right, down, towards the viewer
  int r, n;      // radius and size (2r + 1)
  std::vector<preview_row> rows;
  std::vector<uint8_t> pixels;  // PREVIEW_RECORD bytes per span pixel, row after row
  std::vector<int32_t> offset;  // refraction offset per distance, 8.8 fixed point
  std::vector<uint8_t> edge;    // edge weight per distance
  uint8_t transparent[3];       // the pattern image's transparent colour

  // The material values in use, and the paths of its images (kept whole).
  float color[3], specular_color[3];
  float transmit, reflect, finish, refract, diffuse, specular, ambient;
  float pattern_weight, bump_scale;
  int flags;  // MAT_BGTRANS, MAT_FRESNEL, MAT_BUMP_INVERT of the material in use
  std::string pattern, bump_map;
  bool tables_built;  // the refraction and edge tables match refract and the fresnel flag

  // Background tile: one plane per colour, or one (grey) used for all three; empty without.
  std::vector<uint8_t> tile[3];
  bool tile_grey;

  // Shading tables of the latest draw.
  std::array<int32_t, PREVIEW_TABLE> D, S, R, T;

  // The shaded n x n square.
  std::vector<uint8_t> out[3];
};

// A context of the radius (clamped to 1..127) with the images when given (null or empty
// leave them out; a path that does not open is tried by its base name). Null when the
// geometry tables cannot be had.
preview_context* preview_create(int radius, const char* reflect_image, const char* background_image);
void preview_free(preview_context* context);

// Takes the material's values (a refract of 0 as 1.0), updates what they change and
// shades the sphere into the context's planes.
void preview_render(preview_context* context, const MATERIAL_PROPERTIES* material);

// The background plane of one colour (0 red, 1 green, 2 blue); null without a background.
const uint8_t* preview_tile_plane(const preview_context* context, int colour);

// The editor's default material: grey, a little reflective, shadows on, colour and
// specular colour taken from the element.
const MATERIAL_PROPERTIES& editor_default_material();

// Drawing through the window layer (library mated_editor). The background fills the
// rectangle (tile column and row 127 at its centre), black without a tile; the sphere is
// drawn centred in the rectangle after preview_render.
void preview_draw_background(preview_context* context, int window, int x0, int y0, int x1, int y1);
void preview_draw(preview_context* context, int window, int x0, int y0, int x1, int y1,
                  const MATERIAL_PROPERTIES* material);
