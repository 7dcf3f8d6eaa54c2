// The light editor's working parts: spot spread and exponent, new-light defaults, the beam
// diagram over a floor seen at a slant, the light symbols of wireframe views, and placing
// a light by source and target points typed or picked with 3D input.

#include "scout/light_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "forms/layer.h"
#include "qzprintf/qzprintf.h"
#include "scout/commands.h"
#include "scout/display_tree.h"
#include "scout/messages.h"
#include "scout/pick_ray.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

namespace {

// The spread functions take and return the full angle of the beam in degrees, while the cosines
// need the half angle in radians. Hence one factor of pi/360 on the way in and its inverse,
// 360/pi, on the way out.
constexpr double kHalfDegree = 0.008726646259971648;  // radians in half a degree
constexpr double kSearchStart = 0.17453292519943295;  // 10 degrees
constexpr double kSearchStep = 0.017453292519943295;  // 1 degree
constexpr double kSearchEnd = 1.5707963267948966;     // 90 degrees
constexpr double kTwiceDegrees = 114.59155902616465;  // radians to twice the degrees
constexpr float kDefaultCone = 2.0943952f, kDefaultDelta = 0.5235988f, kDefaultGrey = 0.5f;
constexpr int16_t kDefaultExponent = 10, kDefaultLevel = 1;
constexpr uint16_t kDefaultType = LIGHT_SPOT | LIGHT_FAST;
// The nine low bits span 0 to 511, the same top as LIGHT_EXPONENT_MAX; higher bits of dispersion
// are masked off before the beam picture uses it as a power.
constexpr uint16_t kExponentBits = 0x1FF;
constexpr int kGridByte = 25, kGridSpacing = 16;
constexpr double kFloorSlant = 1.5;
constexpr int kDiagramLevel = 2;
constexpr int kDiagramExtentMax = 32767;
// Light symbols.
constexpr int kShortArrow = 15, kShaftGap = 5, kBarbBack = 10, kBarbSide = 4;
constexpr int kRopXorLights = 2;
constexpr uint8_t kLightIcon[8] = {0x24, 0xA8, 0x7E, 0x28, 0xFC, 0x2A, 0x48, 0x00};
constexpr int kIconLeft = 4, kIconUp = 3, kIconRight = 3, kIconDown = 3;
constexpr uint32_t kIndexArrow = 8, kIndexIcon = 7;
constexpr int kLightField1 = 1, kLightField2 = 2, kLightLeft = 3;
constexpr const char* kLightBlank = " ";

// c raised to a 16-bit power by repeated squaring.
double power(double c, int n) {
  // The exponent's bits choose which squarings are multiplied in: for n = 10 (binary 1010) the
  // result is c^2 times c^8. The cast to uint16_t makes a negative n a large positive one, so the
  // shift loop still ends, and n = 0 gives 1.
  double result = 1.0, base = c;
  for (unsigned e = unsigned(uint16_t(n)); e; e >>= 1) {
    if (e & 1u) result *= base;
    base *= base;
  }
  return result;
}

bool is_ms_spot(const PWRF_LIGHT* l) { return (l->type_flags & LIGHT_MS_SPOT) != 0; }
// A spot is recognised by the absence of the other three types, not by LIGHT_SPOT, so a light with
// no type bit at all counts as a spot.
bool is_spot(const PWRF_LIGHT* l) {
  return (l->type_flags & (LIGHT_POINT | LIGHT_DIRECTIONAL | LIGHT_MS_SPOT)) == 0;
}

bool wireframe(const viewer_view* v) { return (v->flags & (VIEW_OUTLINE | VIEW_SHADED)) == 0; }

}  // namespace

// Finds the smallest n at which cos(s/2)^n has fallen to the share x or below, by multiplying up
// one power at a time. With s = 60 and x = 0.02 the cosine is 0.866 and the loop stops at n = 28.
// Very narrow spreads would need huge powers (1 degree needs over 100000), so n stops at
// LIGHT_EXPONENT_MAX.
int exponent_from_spread(double s, double x) {
  // A cosine cannot exceed 1, so with a share of 1 or more no fall-off is needed and the exponent
  // is 0.
  if (x >= 1.0) return 0;
  const double c = std::cos(s * kHalfDegree);
  int n = 1;
  for (double g = c; g > x && n < LIGHT_EXPONENT_MAX; g *= c) ++n;
  return n;
}

// Searches outward from 10 degrees in steps of 1 degree for the first half angle where the cosine
// power drops below x, and returns twice that angle. For n = 28 and x = 0.02 it stops at 30
// degrees and gives 60, matching exponent_from_spread. The result lies between 20 and 180, so a
// spread under 20 degrees does not survive a round trip.
double spread_from_exponent(int n, double x) {
  double a = kSearchStart;
  while (a < kSearchEnd && !(power(std::cos(a), n) < x)) a += kSearchStep;
  // The added steps can carry the angle slightly past 90 degrees, so it is capped; n = 0, whose
  // power stays at 1, also ends here with 180.
  return std::min(a, kSearchEnd) * kTwiceDegrees;
}

// The whole record is overwritten, pointers included, without freeing anything. A caller whose
// light owns a snapshot must release it first, as lp_new_light does in the panel.
void new_light(PWRF_LIGHT* l) {
  *l = PWRF_LIGHT{};
  l->cone_angle = kDefaultCone;
  l->delta_angle = kDefaultDelta;
  l->red = l->green = l->blue = kDefaultGrey;
  l->levels_lo = l->levels_hi = ~0u;
  l->dispersion = kDefaultExponent;
  l->level = kDefaultLevel;
  l->type_flags = kDefaultType;
}

void set_light_name(PWRF_LIGHT* l, const char* name) {
  // Clearing the field first leaves zeros after the copied characters, since strncpy adds no
  // terminator when it stops at its limit. It also means that name must not point into l->name.
  std::memset(l->name, 0, sizeof l->name);
  std::strncpy(l->name, name ? name : "", LIGHT_NAME_KEPT);
}

void limit_ms_spot_delta(PWRF_LIGHT* l) {
  // For a 120-degree cone an edge of 70 degrees becomes 60. Beyond half the cone, cone/2 - delta
  // would go negative and the full-strength inner part would no longer shrink toward the axis.
  if (is_ms_spot(l) && l->delta_angle > l->cone_angle * 0.5f) l->delta_angle = l->cone_angle * 0.5f;
}

void light_panel_colour(const PWRF_LIGHT* l, double* intensity, double rgb[3]) {
  const double c[3] = {l->red, l->green, l->blue};
  *intensity = std::max({c[0], c[1], c[2]});
  // Dividing by the largest component puts it at 255: red 2, green 1, blue 0 give intensity 2 and
  // 255, 127.5, 0. The test for zero avoids dividing by it for a black light.
  for (int k = 0; k < 3; ++k) rgb[k] = *intensity > 0.0 ? c[k] * 255.0 / *intensity : 0.0;
}

// Returns a diagram the caller owns and must hand to close_light_diagram, or null on a bad extent
// or failed allocation. The other diagram functions accept null, so the panel can run without a
// picture.
light_diagram* OpenLightDiagram(int win, int left, int top, int right, int bottom) {
  if (left < 0 || top < 0 || left >= right || top >= bottom || right - left >= kDiagramExtentMax ||
      bottom - top >= kDiagramExtentMax) {
    qz_printf(kDiagramLevel, "OpenLightDiagram invalid extent\n");
    return nullptr;
  }
  // Both borders belong to the rectangle, so each side counts one more than the difference.
  const size_t plane = size_t(right - left + 1) * size_t(bottom - top + 1);
  light_diagram* d = new (std::nothrow) light_diagram;
  // The trailing parentheses zero the block, so a redraw before the first computation shows black.
  uint8_t* block = d ? new (std::nothrow) uint8_t[3 * plane]() : nullptr;
  if (!block) {
    delete d;
    qz_printf(kDiagramLevel, "OpenLightDiagram out of memory\n");
    return nullptr;
  }
  d->win = win;
  d->left = left, d->top = top, d->right = right, d->bottom = bottom;
  d->block = block;
  d->red = block;
  d->green = block + plane;
  d->blue = block + 2 * plane;
  return d;
}

void close_light_diagram(light_diagram** d) {
  if (!d || !*d) return;
  delete[] (*d)->block;
  delete *d;
  *d = nullptr;
}

// Treats the light as hanging at the top centre, pointing straight down. Rows above F are a
// vertical cut through the beam; rows from F down are the floor running away from the viewer.
// Every pixel gets a strength from its angle to the axis and its distance to the light, then the
// light's colour. One half is computed and mirrored about column c.
void compute_light_diagram(light_diagram* d, const PWRF_LIGHT* l) {
  if (!d || !l) return;
  const int W = d->right - d->left + 1, H = d->bottom - d->top + 1;
  const int F = 2 * H / 3, c = W / 2;
  const double k1 = std::cos(double(l->cone_angle) * 0.5);
  const double k2 = std::cos(double(l->cone_angle) * 0.5 - double(l->delta_angle));
  const bool spot = is_spot(l), ms_spot = is_ms_spot(l);
  const bool directional = (l->type_flags & LIGHT_DIRECTIONAL) != 0;
  const double colour[3] = {l->red, l->green, l->blue};
  uint8_t* planes[3] = {d->red, d->green, d->blue};
  for (int i = 0; i < H; ++i) {
    const double g = i < F ? i + 0.5 : double(F);
    // Grid lines lie every 16 rows counted upward from the floor line F. Filling the row first
    // also wipes the previous picture, and is all that a switched-off light gets.
    const uint8_t fill = (i <= F && (F - i) % kGridSpacing == 0) ? kGridByte : 0;
    for (uint8_t* p : planes) std::memset(p + size_t(i) * size_t(W), fill, size_t(W));
    if (l->type_flags & LIGHT_OFF) continue;
    for (int j = 0; j < c; ++j) {
      const double slant = kFloorSlant * (i - F);
      // Above the floor line the sideways offset is just j; on the floor the depth, 1.5 per row,
      // is combined with it. With g as the drop below the light, v = g/t is the cosine of the
      // angle off the axis.
      const double o = i < F ? double(j) : std::sqrt(slant * slant + double(j) * double(j));
      const double t = std::sqrt(o * o + g * g);
      const double v = g / t;
      double w = 1.0;
      if (spot)
        w = v < k1 ? 0.0 : std::pow(v, double(l->dispersion & kExponentBits));
      else if (ms_spot)
        w = v < k1 ? 0.0 : (k2 > v ? (v - k1) / (k2 - k1) : 1.0);
      // Along a row the angle off the axis grows with j, so once the strength is zero the rest of
      // the row is dark too.
      if (w == 0.0) break;
      if (!directional) {
        // Fall-off is measured relative to F, the drop from light to floor, so slow and fast both
        // give 1 straight below the light on the floor. At twice that distance slow gives 1/2,
        // fast 1/4 and the MS form 1/3.
        const double dist = F;
        if (l->type_flags & LIGHT_SLOW)
          w = w * dist / t;
        else if (l->type_flags & LIGHT_FAST)
          w = w * (dist / t) * (dist / t);
        else if (l->type_flags & LIGHT_MS_FALLOFF)
          w = w / (t / dist + 1.0);
      }
      double rgb[3];
      for (int k = 0; k < 3; ++k) rgb[k] = w * colour[k];
      const double top = std::max({rgb[0], rgb[1], rgb[2]});
      // Scaling all three components by the largest keeps the hue where the light is overbright:
      // (2, 1, 0) becomes (1, 0.5, 0). It also keeps the byte conversion within 255.
      if (top > 1.0)
        for (double& x : rgb) x /= top;
      for (int k = 0; k < 3; ++k) {
        const uint8_t b = uint8_t(rgb[k] * 255.0);
        // A zero byte is not written, so the grid stays visible where this component is dark.
        if (b == 0) continue;
        planes[k][size_t(i) * size_t(W) + size_t(c + j)] = b;
        planes[k][size_t(i) * size_t(W) + size_t(c - j)] = b;
      }
    }
  }
}

// Paints the planes as last computed, which lets the panel repaint the picture without working it
// out again.
void redraw_light_diagram(light_diagram* d) {
  if (!d) return;
  Begin_draw(d->win);
  Put_rgb_planes(d->win, d->left, d->right, d->top, d->bottom, d->red, d->green, d->blue,
                 d->right - d->left + 1);
  End_draw(d->win);
}

void draw_light_diagram(light_diagram* d, const PWRF_LIGHT* l) {
  if (!d) return;
  compute_light_diagram(d, l);
  redraw_light_diagram(d);
}

light_editor_state& light_editor() {
  static light_editor_state s;
  return s;
}

// Dropping the list is how changes in the design file reach the symbols: draw_light_symbols copies
// the lights again when it finds the list null.
void free_light_symbols() {
  light_editor_state& e = light_editor();
  if (e.symbols) pwrf_free_lights(&e.symbols);
}

// Erasing means drawing the same shape in colour 0, so the light must still hold the values it was
// drawn with and the icon mode must be unchanged. The exclusive-or form ignores draw for its
// lines: a second identical call removes them.
void draw_light_symbol(viewer_view* v, const PWRF_LIGHT* l, int draw, int xor_form) {
  if (!v || !l) return;
  viewer_state& s = viewer();
  const bool full = light_editor().icon_display == ICONS_FULL || xor_form;
  // A light with a tiny or zero radius still gets an axis one unit long, so there is a direction
  // to project.
  const float reach = std::max(float(l->radius), 1.0f);
  float P0[3], P1[3];
  for (int k = 0; k < 3; ++k) {
    P0[k] = float(l->location[k]);
    P1[k] = P0[k] + reach * float(l->direction[k]);
  }
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!clip_project_segment(v, P0[0], P0[1], P0[2], P1[0], P1[1], P1[2], &x0, &y0, &x1, &y1)) return;
  const uint32_t arrow = s.true_color ? s.col_red : kIndexArrow;
  const uint32_t icon = s.true_color ? s.col_white : kIndexIcon;
  // When the axis projects to a single pixel, as when seen end on, its length is 0 and no arrow
  // direction can be formed.
  if (full && (x0 != x1 || y0 != y1)) {
    const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    if (len > kShortArrow || xor_form) {
      const double ux = dx / len, uy = dy / len;
      const int sx = xor_form ? x0 : int(x0 + kShaftGap * ux), sy = xor_form ? y0 : int(y0 + kShaftGap * uy);
      // The barbs go 10 pixels back along the shaft and 4 to either side. For an arrow pointing
      // right with its tip at (100, 50) they end at (90, 46) and (90, 54).
      const int bx1 = int(x1 + (-kBarbBack * ux + kBarbSide * uy));
      const int by1 = int(y1 + (-kBarbBack * uy - kBarbSide * ux));
      const int bx2 = int(x1 + (-kBarbBack * ux - kBarbSide * uy));
      const int by2 = int(y1 + (-kBarbBack * uy + kBarbSide * ux));
      const int32_t shaft[6] = {sx, sy, x1, y1, bx1, by1};
      const int32_t barb[4] = {x1, y1, bx2, by2};
      if (xor_form) {
        // The window layer has no highlight plane: exclusive-or lines.
        Draw_polyline_rop(v->win, kRopXorLights, shaft, 3, kPointsInt32);
        Draw_polyline_rop(v->win, kRopXorLights, barb, 2, kPointsInt32);
      } else {
        Set_fg_color(v->win, 0, draw ? arrow : 0);
        Draw_polyline(v->win, shaft, 3, kPointsInt32);
        Draw_polyline(v->win, barb, 2, kPointsInt32);
      }
    }
  }
  if (!xor_form) {
    Set_fg_color(v->win, 0, draw ? icon : 0);
    Draw_bit_block(v->win, 0, x0 - kIconLeft, y0 - kIconUp, x0 + kIconRight, y0 + kIconDown, kLightIcon);
  }
  Set_fg_color(v->win, 0, icon);
}

// With a view, draws that view's symbols in the current icon mode; with null, draws the lights in
// all the views as exclusive-or arrows even when icons are off, which select_light uses.
void draw_light_symbols(viewer_view* view, int draw) {
  viewer_state& s = viewer();
  light_editor_state& e = light_editor();
  if (view && e.icon_display == ICONS_OFF) return;
  if (!e.symbols && s.design) e.symbols = copy_light_list(s.design, nullptr);
  for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i) {
    viewer_view* v = s.views[i];
    if (!v || (view && v != view)) continue;
    Begin_draw(v->win);
    for (const PWRF_LIGHT* l = e.symbols; l; l = l->next) draw_light_symbol(v, l, draw, view ? 0 : 1);
    End_draw(v->win);
  }
}

// The old symbols are erased while icon_display still holds the old mode, because
// draw_light_symbol reads it to decide on arrows; only then is the new mode stored and drawn. The
// symbol list is dropped even when the mode stays the same.
void set_icon_display(int mode) {
  viewer_state& s = viewer();
  light_editor_state& e = light_editor();
  free_light_symbols();
  if (mode == e.icon_display) return;
  if (e.icon_display != ICONS_OFF)
    for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
      if (s.views[i] && wireframe(s.views[i])) draw_light_symbols(s.views[i], 0);
  e.icon_display = mode;
  if (mode != ICONS_OFF)
    for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
      if (s.views[i] && wireframe(s.views[i])) draw_light_symbols(s.views[i], 1);
}

void light_name_error(int code) {
  Set_msg_field(kLightField2, kLightLeft,
                lookup_message(code == 1 ? "ERROR - A light must have a name." : "ERROR - Light."));
}

// A light with a source record is an existing one: each of its points can be kept by a reset. A
// new light loops until two different points are given or the user leaves.
int place_light(PWRF_LIGHT* l) {
  viewer_state& s = viewer();
  const bool existing = l->source != nullptr;
  char title[96];
  std::snprintf(title, sizeof title, "%s %s", lookup_message(existing ? "modify light " : "place light "),
                l->name);
  Set_msg_field(kLightField1, kLightLeft, title);
  float source[3], target[3];
  for (int k = 0; k < 3; ++k) {
    source[k] = float(l->location[k]);
    target[k] = source[k] + float(l->radius) * float(l->direction[k]);
  }
  bool given = false;
  int reset = 0, abort = 0;
  if (existing) {
    float p[3];
    Set_msg_field(kLightField2, kLightLeft, lookup_message("modify source point / reset to continue"));
    get_3d_point(p, &reset, &abort);
    if (!reset && !abort) vec3::copy(source, p), given = true;
    Set_msg_field(kLightField2, kLightLeft, lookup_message("modify target point / reset to continue"));
    get_3d_point(p, &reset, &abort);
    if (!reset && !abort) vec3::copy(target, p), given = true;
  } else {
    for (;;) {
      Set_msg_field(kLightField2, kLightLeft, lookup_message("place source point / reset to exit"));
      get_3d_point(source, &reset, &abort);
      if (reset || abort) break;
      Set_msg_field(kLightField2, kLightLeft, lookup_message("place target point / reset to restart"));
      get_3d_point(target, &reset, &abort);
      if (abort) break;
      if (reset) continue;
      // Identical points give no direction, so the user is asked again from the source point.
      if (source[0] == target[0] && source[1] == target[1] && source[2] == target[2]) continue;
      given = true;
      break;
    }
  }
  float d[3];
  vec3::sub(d, target, source);
  const float length = vec3::length(d);
  // Guards the division by length below; an existing light whose points coincide keeps its old
  // position and direction.
  const bool changed = given && length > 0.0f;
  if (changed) {
    const bool icons = light_editor().icon_display != ICONS_OFF;
    // The old symbol has to be erased before location, direction and radius change, or it would be
    // drawn over in the wrong place.
    if (icons && existing)
      for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
        if (s.views[i] && wireframe(s.views[i])) draw_light_symbol(s.views[i], l, 0, 0);
    // Target minus source is split into a unit direction and a radius: from (0, 0, 10) to (0, 0,
    // 0) gives direction (0, 0, -1) and radius 10.
    for (int k = 0; k < 3; ++k) {
      l->location[k] = source[k];
      l->direction[k] = d[k] / length;
    }
    l->radius = length;
    if (icons)
      for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
        if (s.views[i] && wireframe(s.views[i])) draw_light_symbol(s.views[i], l, 1, 0);
  }
  Set_msg_field(kLightField1, kLightLeft, kLightBlank);
  Set_msg_field(kLightField2, kLightLeft, kLightBlank);
  // An existing light is written back even when neither point moved, since its colour, cone or
  // other values may have been edited in the panel.
  if (existing) {
    modify_original_light(l);
    return 1;
  }
  if (!changed) return 0;
  insert_original_light(l);
  return 1;
}

int select_light(PWRF_LIGHT* out) {
  light_editor_state& e = light_editor();
  // Starts from a fresh copy of the lights, made by the draw below between the two light switch
  // calls. The same list must last until the closing draw, which takes the exclusive-or lines away
  // by repeating them.
  free_light_symbols();
  light_switch_disable();
  draw_light_symbols(nullptr, 1);
  light_switch_enable();
  Set_msg_field(kLightField1, kLightLeft, lookup_message("Select a light to edit."));
  Set_msg_field(kLightField2, kLightLeft, kLightBlank);
  int chosen = 0;
  if (!e.symbols) {
    Set_msg_field(kLightField2, kLightLeft, lookup_message("ERROR - No Lights"));
  } else {
    viewer_view* view = nullptr;
    int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
    get_data_point(&view, &x, &y, &dbl, &reset, &deleted, nullptr, nullptr);
    if (view && !reset && !deleted) {
      float O[3], D[3];
      screen_to_world_ray(view, x, y, O, D);
      const PWRF_LIGHT* best = nullptr;
      float nearest = 0.0f;
      // The distance is taken from the pick ray to the light's whole axis, so pointing at the
      // arrow works as well as pointing at the source. There is no distance limit, and on a tie
      // the earlier light in the list wins.
      for (const PWRF_LIGHT* l = e.symbols; l; l = l->next) {
        const float reach = std::max(float(l->radius), 1.0f);
        float S[3], W[3], closest[3];
        for (int k = 0; k < 3; ++k) S[k] = float(l->location[k]), W[k] = reach * float(l->direction[k]);
        const float dist = ray_segment_distance(O, D, S, W, closest);
        if (!best || dist < nearest) best = l, nearest = dist;
      }
      if (best) {
        *out = *best;
        // The copy must not lead into the symbol list, which is about to be freed. Its source
        // pointer is kept, so place_light later treats it as an existing light.
        out->next = nullptr;
        // The symbol list (and the snapshot records it owns) is freed below: the edited
        // light keeps a snapshot of its own, made as the reader makes them.
        out->snapshot = nullptr;
        if (best->snapshot)
          if (auto* own = static_cast<PWRF_LIGHT*>(std::malloc(sizeof(PWRF_LIGHT)))) {
            *own = *best->snapshot;
            // The private snapshot stands alone, outside any list. The caller owns it and releases
            // it with free, as lp_release does.
            own->next = own->source = own->snapshot = nullptr;
            out->snapshot = own;
          }
        chosen = 1;
      }
    }
  }
  draw_light_symbols(nullptr, 0);
  free_light_symbols();
  Set_msg_field(kLightField1, kLightLeft, kLightBlank);
  return chosen;
}
