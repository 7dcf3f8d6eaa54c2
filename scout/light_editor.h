// The light editor's working parts: the spread of a spot light and its exponent, the
// defaults of a new light, the picture of a light's beam over a floor, the light symbols
// drawn in wireframe views (an icon at the light and, in full mode, an arrow along its
// direction), placing a light by its source and target points, and its cone items' rule
// for the soft edge of an "MS Spot".
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"

struct viewer_view;

// Type flags of a light the editor sets.
constexpr uint16_t LIGHT_NO_SHADOW = 0x0001, LIGHT_AMBIENT = 0x0002, LIGHT_POINT = 0x0004,
                   LIGHT_DIRECTIONAL = 0x0008, LIGHT_SPOT = 0x0010, LIGHT_SLOW = 0x0020,
                   LIGHT_FAST = 0x0040, LIGHT_OFF = 0x0200, LIGHT_MS_FALLOFF = 0x0400,
                   LIGHT_MS_SPOT = 0x0800;
constexpr int LIGHT_EXPONENT_MAX = 511;
constexpr int LIGHT_NAME_KEPT = 31;  // characters of a stored name (its zero follows)
constexpr double LIGHT_VISIBLE_SHARE = 0.02;

// Icon display modes.
constexpr int ICONS_OFF = 0, ICONS_BRIEF = 1, ICONS_FULL = 2;

int exponent_from_spread(double spread_degrees, double share);
double spread_from_exponent(int exponent, double share);
// A new light: 120-degree cone, 30-degree soft edge, grey, every level, exponent 10,
// level 1, a spot with fast fall-off, no name, no home record.
void new_light(PWRF_LIGHT* light);
// The name typed into the panel stored in the light: at most 31 characters.
void set_light_name(PWRF_LIGHT* light, const char* name);
// An "MS Spot"'s soft edge never wider than half its cone.
void limit_ms_spot_delta(PWRF_LIGHT* light);
// The panel's intensity (the largest colour component) and the colour components as 0..255
// of it (0, 0, 0 for a black light).
void light_panel_colour(const PWRF_LIGHT* light, double* intensity, double rgb[3]);

// The picture of a light's beam: three byte planes over the rectangle left..right,
// top..bottom of a window.
struct light_diagram {
  int win = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  uint8_t* red = nullptr;
  uint8_t* green = nullptr;
  uint8_t* blue = nullptr;
  uint8_t* block = nullptr;  // the three planes in one allocation
};
light_diagram* OpenLightDiagram(int win, int left, int top, int right, int bottom);
void close_light_diagram(light_diagram** diagram);
// Computes the planes for the light (without drawing them).
void compute_light_diagram(light_diagram* diagram, const PWRF_LIGHT* light);
void draw_light_diagram(light_diagram* diagram, const PWRF_LIGHT* light);
void redraw_light_diagram(light_diagram* diagram);

struct light_editor_state {
  int icon_display = ICONS_BRIEF;
  PWRF_LIGHT* symbols = nullptr;  // copies of the design file's lights, made on first need
};
light_editor_state& light_editor();

void draw_light_symbol(viewer_view* view, const PWRF_LIGHT* light, int draw, int xor_form);
void draw_light_symbols(viewer_view* view, int draw);
void set_icon_display(int mode);
void free_light_symbols();
void light_name_error(int code);
// Lets the user point at a light (every light shown, switched off ones too) and copies the
// nearest into `light`; 1 when one was chosen.
int select_light(PWRF_LIGHT* light);
// Picks the source and target points and writes the light back; a new light is written
// only when it was placed. 1 when the light was written.
int place_light(PWRF_LIGHT* light);

// The editor's panel (light_panel.cpp).
struct menu_entry;
// Keyins "lights", "lighting" and "light": the editor, run to its end.
void cmd_lights(menu_entry* entry);
// The light's values into the panel's items (drawn only where the cone items change while
// the panel is open).
void load_light_panel(PWRF_LIGHT* light);
// The cone items labelled and ranged for the light's type; an "MS Spot"'s soft edge held
// to half its cone.
void set_cone_items(PWRF_LIGHT* light);
// The sliders, the cone frame and the colour wheel shown for the loaded values; after a
// select or a copy the cone items, copy, delete and the title are drawn again too.
void show_light_values(PWRF_LIGHT* light, int after_change);
void redraw_cone_items();
