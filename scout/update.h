// View update: redrawing a view from the display tree (the set-up of the window and the
// drawing context, the wireframe or shaded walk with its transparency passes, the closing
// flush) and the hidden-line edges of outline views, with the lights of shaded views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct viewer_view;
struct PWRF_LIGHT;

// Outline keys: bits 0-4 the direction code of the face normal, bit 5 a face towards the
// eye, bits 6 and up the number of the object in the outline pass.
constexpr int OUTLINE_DIRECTION_CODES = 27;
constexpr int OUTLINE_NO_DIRECTION = 13;
constexpr int OUTLINE_FRONT = 32;
constexpr int OUTLINE_COUNT_SHIFT = 6;
constexpr int OUTLINE_CODE_MASK = 31;

// The background picture of the primary view: three planes of width x height bytes, red
// first; `width` and `height` are the size it was loaded (or last shown) at.
struct background_picture {
  std::vector<uint8_t> planes;
  std::string name;
  int width = 0, height = 0;
  int on = 0;
};

struct view_update_state {
  int offscreen_render = 0;  // render into the context's own image, not the window
  background_picture background_image;
  std::vector<uint8_t> outline_mask;  // empty: none
  int mask_stride = 0;
  uint32_t direction_similar[32] = {};
  int last_key = 0;
  // The lights of each view's last shaded update (the view's context keeps a pointer).
  PWRF_LIGHT* lights[4] = {};
};
view_update_state& view_update();

void update_view(viewer_view* view);
void render_view(viewer_view* view);
void finish_render(viewer_view* view);
int normal_shade_key(viewer_view* view, float px, float py, float pz, float nx, float ny,
                     float nz);
// The table of direction codes that count as one surface.
void build_direction_similar(uint32_t table[32]);
// Whether two outline keys belong to the same surface under that table.
bool same_surface(const uint32_t table[32], uint32_t k1, uint32_t k2);
void alloc_outline_mask(viewer_view* view);
void extract_outlines(viewer_view* view);
void draw_outline_mask(viewer_view* view);
void free_outline_mask(viewer_view* view);
void draw_background_image();
// Builds the view's lights and hands them to its context; the number of lights.
int setup_view_lights(viewer_view* view);
// The sun of a light list aimed along the view's sun vector (dropped without one) and the
// glow lights' colours weighed by their reach of the view's target; the number of lights.
int weigh_view_lights(PWRF_LIGHT** list, const viewer_view* view);
// Frees every view's lights (at the end of the program).
void free_view_lights();
// Clears a view's window.
void clear_view_window(viewer_view* view);
