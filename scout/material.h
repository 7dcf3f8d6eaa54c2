// Display materials: the compact record of one material that the viewer hands to a view's
// drawing context. Until the design file's assignment file is read, every element gets
// the material made from its own colour and surface word; the records are kept by name
// for the life of the program. Also the background colour of shaded views.
#pragma once

#include <cstdint>

struct viewer_view;

constexpr int DISPLAY_MATERIAL_NAME = 32;

struct display_material {
  char name[DISPLAY_MATERIAL_NAME];
  uint8_t red, green, blue;
  uint8_t spec_red, spec_green, spec_blue;
  uint8_t reflect, transmit, finish;
  uint8_t diffuse, specular, refract, ambient;
  uint8_t fresnel;
  void* pattern;  // no pattern descriptors yet: always null
};

// The material of an element: rgb is its colour 0xRRGGBB, trs its surface word
// 0x00TTRRSS; element (its symbology record) is not read yet. Null with a negative file
// index (which forgets the cached lookup) or when no memory is left.
display_material* lookup_material(int level, int colour_index, int file_index, uint32_t rgb,
                                  uint32_t trs, const void* element);
void reset_material_lookup();
void forget_view_material();
void set_view_material(viewer_view* view, display_material* material, uint32_t extra);
int material_is_transparent(const display_material* material);
int material_pattern_in_units(const display_material* material);
// The environment images of a shaded view (none are kept yet).
void draw_environment(viewer_view* view);
// Rendering parameters: the background of shaded views from the design file's default.
void load_render_params(uint32_t default_background);
uint32_t background_colour();
// With the refresh bit set, redraws the window of the oldest refresh event; 1 then.
int refresh_if_expose(uint32_t event_mask);
