// Material symbology: the material an element is shaded with, found in the design file's
// assignment file (a palette material by level and colour, or a material named on the
// element) or made from the element's own colour, kept as a compact display material for
// the life of the program and handed to a view's drawing context with its pattern; the
// environment images drawn around the eye; the master file's rendering parameters; the
// keyins "pattern on" and "pattern off". The material editor's host hooks are declared
// in mated/host_hooks.h and defined with these.
#pragma once

#include <cstdint>
#include <string>

struct viewer_view;
struct menu_entry;
struct PWRF_CPLXHEAD;
struct RENDER_PARAMS;
struct MATERIAL_PROPERTIES;

constexpr int DISPLAY_MATERIAL_NAME = 32;

// A pattern image and its placement, shared by every display material that places the
// same image the same way.
struct pattern_desc {
  int16_t size[2];  // the size the material scales the image to
  float u_offset, v_offset;
  float angle;      // degrees
  float u_scale, v_scale;  // the material's pattern scale x unit_factor
  float weight;
  float unit_factor;  // 1, or design units per sub unit (scale mode 1) or master unit (2)
  int32_t flags;      // PATTERN_DESC_* bits
  std::string name;   // the image file
};

// Bits of pattern_desc::flags: the material's transparent-colour and flipped bits, and
// every other bit when the pattern's scale is in design units.
constexpr int32_t PATTERN_DESC_TRANSPARENT = 0x4, PATTERN_DESC_FLIPPED = 0x10,
                  PATTERN_DESC_IN_UNITS = 0xFFEB;

// Kept for the life of the program, one per name (its first 32 characters).
struct display_material {
  char name[DISPLAY_MATERIAL_NAME];  // not terminated when it fills the field
  uint8_t red, green, blue;          // colour x 255
  uint8_t spec_red, spec_green, spec_blue;
  uint8_t reflect, transmit;         // transmit not 0: transparent
  uint8_t finish;                    // finish x 10
  uint8_t diffuse, specular, refract, ambient;
  uint8_t fresnel;                   // 1 with the material's fresnel flag
  pattern_desc* pattern;             // or null
};

// The material of an element: rgb is its colour 0xRRGGBB, trs its surface bytes
// 0x00TTRRSS, element its header record or null (a material named there overrides the
// assignment file). Null with a negative file index (which forgets the loaded assignment
// data and the cached lookup) or when no memory is left.
display_material* lookup_material(int level, int colour_index, int file_index, uint32_t rgb,
                                  uint32_t trs, const PWRF_CPLXHEAD* element);
// lookup_material with the header record's level, colour index, file, colour and surface
// bytes and its material name.
display_material* element_material(const PWRF_CPLXHEAD* element);
void reset_material_lookup();
// The next set_view_material hands its material over again.
void forget_view_material();
// Hands the material (and, with patterns on, its pattern) to the view's drawing context
// unless the context has it already; extra's low byte is the element's level.
void set_view_material(viewer_view* view, display_material* material, uint32_t extra);
int material_is_transparent(const display_material* material);
// 1 when the material's pattern scale is in design units (placements then compute the
// element's u-v plane in world units).
int material_pattern_in_units(const display_material* material);
// The six environment images on a cube around the eye of a shaded perspective view.
void draw_environment(viewer_view* view);

// Rendering parameters: the background of shaded views and the environment images, from
// the master design file's assignment file (load_render_params) or from the material
// editor (apply_render_params, mated/host_hooks.h).
void load_render_params(uint32_t default_background);
uint32_t background_colour();  // the render background 0xRRGGBB
uint32_t viewer_background();  // the viewer's own background 0xRRGGBB
// The environment image of a slot (ENVIRONMENT_TOP ...), "" for none.
enum : int {
  ENVIRONMENT_TOP = 0, ENVIRONMENT_BOTTOM, ENVIRONMENT_LEFT, ENVIRONMENT_RIGHT,
  ENVIRONMENT_FRONT, ENVIRONMENT_BACK, ENVIRONMENT_FACES
};
const std::string& environment_image(int slot);

// The assignment file of a design file: the name with its file name's extension (from the
// last '.' after the last '/' or '\') replaced by ".mat", or ".mat" appended.
std::string assignment_file_name(const std::string& design_path);
// Whether the file's first word is exactly "QZ_AS--0".
bool is_assignment_file(const char* path);

// Whether shaded views draw patterns and environment images.
int patterns_enabled();
void cmd_pattern_on(menu_entry* entry);
void cmd_pattern_off(menu_entry* entry);
