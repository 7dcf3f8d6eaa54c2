// Redrawing a view: the window and context set-up (size, projection, background, lights,
// fog), the tree walk in wireframe or shaded, the transparency passes, the closing flush,
// and the hidden-line edges of outline views drawn from the image of the faces' keys.

#include "scout/update.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/display_tree.h"
#include "scout/image_pane.h"
#include "scout/material.h"
#include "scout/messages.h"
#include "scout/overlays.h"
#include "scout/readout.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// Redraws a view as a fixed sequence: render_view readies the window and its context, a tree walk
// draws, and finish_render flushes and closes the drawing. In an outline view the first pass
// leaves surface keys in the image instead of a picture. finish_render compares neighbouring keys
// while they are still there and records the edges in a bit mask, which is drawn last, over a
// second, shaded pass when both flags are set. The mask, the background picture and the light
// lists live in view_update() and carry results from one step to the next, so the steps depend on
// their order.
constexpr float kLeastAmbient = 0.4f;
constexpr uint32_t kUpdateAllPlanes = 0xFFFFFF;
constexpr int kField = 3;
constexpr int kUpdateTextLeft = 3;
constexpr const char* kUpdateMessage = "Update in progress.. reset to halt";
constexpr const char* kNoLights = "no light sources";
constexpr const char* kUpdateEmpty = " ";

bool shaded_or_outline(const viewer_view* v) { return (v->flags & (VIEW_OUTLINE | VIEW_SHADED)) != 0; }

void cursors(bool busy) {
  viewer_state& s = viewer();
  for (viewer_view* v : s.views)
    if (v) busy ? Set_busy_cursor(v->win) : Set_normal_cursor(v->win);
  if (s.menu_view) busy ? Set_busy_cursor(s.menu_view->win) : Set_normal_cursor(s.menu_view->win);
}

// A view number outside the array, negative ones included, falls on the last slot, so the index
// stays in range.
int light_slot(const viewer_view* v) {
  const int n = v->view_number;
  return n >= 0 && n < int(std::size(view_update().lights)) ? n : int(std::size(view_update().lights)) - 1;
}

bool has_background(const viewer_view* v) {
  const background_picture& b = view_update().background_image;
  return v == viewer().primary_view && !b.planes.empty();
}

// The photo-match background of the primary view: the picture when there is one, else a
// cleared window.
void primary_background(viewer_view* v) {
  // Other views return here untouched, which lets render_view call this for whatever view it is
  // drawing.
  if (v != viewer().primary_view) return;
  view_update_state& U = view_update();
  if (!v->vazerivudu.data || !v->vazerivudu.data->image_file) {
    // Dropping the old picture also makes has_background false, so the shaded branch of
    // render_view falls back to the plain background colour.
    U.background_image = background_picture{};
  } else {
    load_background_image(v->vazerivudu.data->image_file);
  }
  if (!U.background_image.planes.empty())
    draw_background_image();
  else
    clear_view_window(v);
}

}  // namespace

view_update_state& view_update() {
  static view_update_state s;
  return s;
}

// An OpenGL view drawing into its back buffer clears that buffer itself.
void clear_view_window(viewer_view* v) {
  if (v->zb && v->zb->zbtype == ZB_OPENGL && zb_gl_back_buffer()) return;
  Clear_win(v->win);
}

// Leaves the window between Begin_draw and End_draw with the busy cursor on; finish_render must
// follow to undo both. A view without a context returns early but has already begun drawing, so it
// needs finish_render as well.
void render_view(viewer_view* v) {
  viewer_state& s = viewer();
  view_update_state& U = view_update();
  // finish_render switches flat mode off under the same flag test, so VIEW_OUTLINE must not change
  // between the two calls.
  if ((v->flags & VIEW_OUTLINE) && v->zb) ZBflat(v->zb, 1);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // A window the layer cannot give (a view drawn only off-screen) keeps the view's size.
  if (Inq_win_region(v->win, &x0, &y0, &x1, &y1) == 0 && x1 >= x0 && y1 >= y0) {
    // Region corners are inclusive, hence the 1: corners 0 and 639 give a width of 640.
    v->width = x1 - x0 + 1;
    v->height = y1 - y0 + 1;
  }
  setup_view_projection(v);
  if (v == s.primary_view) update_readout(v);
  while (v->temp_depth != 0) end_temp_drawing(v);
  // With a colour table the mask covers the index bits: 256 colours give 255, eight planes.
  Set_win_plane_mask(v->win, 0, s.true_color ? kUpdateAllPlanes : uint32_t(v->colours - 1));
  cursors(true);
  Begin_draw(v->win);
  if (!U.offscreen_render) primary_background(v);
  ZBcontext* zb = v->zb;
  if (!zb) return;
  if (!shaded_or_outline(v)) {
    if (U.offscreen_render) {
      ZBgrab(zb, has_background(v) ? U.background_image.planes.data() : nullptr, 0);
    } else if (v == s.primary_view) {
      primary_background(v);
    } else {
      clear_view_window(v);
    }
    ZBdisable(zb);
  } else {
    forget_view_material();
    // OpenGL clears to the background as the context is enabled.
    if (zb->zbtype == ZB_OPENGL)
      ZBgrab(zb, has_background(v) ? U.background_image.planes.data() : nullptr, background_colour());
    ZBenable(zb);
    v->background = background_colour();
    if (v->flags & VIEW_OUTLINE) {
      // Background, lights and fog are left out here, since they would alter the keys. Empty
      // ground is 0, which no face of the first object can have: update_view starts the object
      // number at 1, so its keys begin at 64.
      ZBgrab(zb, nullptr, 0);
    } else {
      if (has_background(v)) {
        ZBgrab(zb, U.background_image.planes.data(), 0);
      } else {
        ZBgrab(zb, nullptr, background_colour());
        // Full ambient and no light list apply while the environment is drawn; setup_view_lights
        // below replaces them with the view's own lighting.
        ZBlighting(zb, 1.0f, 1.0f, nullptr);
        draw_environment(v);
      }
      const int lights = setup_view_lights(v);
      // Tells the user why the view looks flat: with no lights and an ambient of 0.2, say,
      // setup_view_lights has shaded at 0.4 instead.
      if (lights == 0 && v->ambient < kLeastAmbient)
        Set_msg_field(kField, kUpdateTextLeft, lookup_message(kNoLights));
      if (v->fog != 0.0f) {
        const uint32_t b = background_colour();
        ZBfog(zb, v->fog, int((b >> 16) & 0xFF), int((b >> 8) & 0xFF), int(b & 0xFF));
      }
    }
  }
  ZBbegin(zb);
}

// The flush comes before the edges are extracted so that the keys of everything drawn are in the
// image, and flat mode ends only after they have been read. A view without a context still gets
// its window drawing closed and its cursor restored.
void finish_render(viewer_view* v) {
  if (v->zb) {
    if (shaded_or_outline(v)) ZBflush(v->zb);
    if (v->flags & VIEW_OUTLINE) {
      alloc_outline_mask(v);
      extract_outlines(v);
      ZBflat(v->zb, 0);
    }
    ZBfinish(v->zb);
  }
  End_draw(v->win);
  Flush_draw(v->win);
  cursors(false);
}

// Runs one pass for wireframe, shaded or plain outline views and two when outline and shaded are
// both set: keys first, then the shaded picture under the edges. The flags are changed on the way
// but end as the caller had them.
void update_view(viewer_view* v) {
  display_tree_state& T = display_tree();
  if (!v->repeat) Set_msg_field(kField, kUpdateTextLeft, lookup_message(kUpdateMessage));
  bool second_walk = false;
  if ((v->flags & VIEW_OUTLINE) && (v->flags & VIEW_SHADED)) {
    // The key pass runs as a pure outline view; second_walk remembers that the shaded flag has to
    // come back.
    v->flags &= ~VIEW_SHADED;
    second_walk = true;
  }
  v->update_count = 1;
  render_view(v);
  if (T.display_root && v->zb) {
    if (shaded_or_outline(v)) {
      rtree_draw_shaded(T.display_root, v);
      // The work is done in the condition: each call draws one pass, and 0 means nothing is left.
      while (draw_deferred_pass(v) != 0) {
      }
    } else {
      rtree_draw_wire(T.display_root, v);
    }
  }
  finish_render(v);
  if (v->flags & VIEW_OUTLINE) {
    clear_view_window(v);
    if (second_walk) {
      v->flags |= VIEW_SHADED;
      // With the outline flag off, render_view sets up lights and background, and finish_render
      // leaves the mask of the first pass alone. The flag returns afterwards, so draw_outline_mask
      // finds VIEW_SHADED set and lays the edges over the shaded rows.
      v->flags &= ~VIEW_OUTLINE;
      render_view(v);
      if (T.display_root && v->zb) rtree_draw_shaded(T.display_root, v);
      free_deferred_list();
      finish_render(v);
      v->flags |= VIEW_OUTLINE;
    }
    draw_outline_mask(v);
    free_outline_mask(v);
  }
  if (!shaded_or_outline(v)) {
    draw_light_symbols(v, 1);
    draw_control_points(v, 1);
  }
  viewer().view_changes = 1;
  if (!v->repeat) Set_msg_field(kField, kUpdateTextLeft, kUpdateEmpty);
}

// Packs direction, facing and object number into one integer. A normal of (0, 0, 1) gives the
// digits 1, 1, 2 and so code 14; facing the eye adds 32 and object number 1 adds 64, making 110.
int normal_shade_key(viewer_view* v, float px, float py, float pz, float nx, float ny, float nz) {
  const float P[3] = {px, py, pz}, N[3] = {nx, ny, nz};
  float D[3];
  // In perspective the line of sight differs from point to point; in a parallel view the one
  // direction from target to eye serves for all.
  if (v->flags & VIEW_PERSPECTIVE)
    vec3::sub(D, v->eye, P);
  else
    vec3::sub(D, v->eye, v->target);
  const int front = vec3::dot(N, D) >= 0.0f ? OUTLINE_FRONT : 0;
  // Dividing by the largest component puts each one in -1 to 1, and adding 1.5 before truncation
  // rounds it to 0, 1 or 2. The largest becomes 0 or 2, so a usable normal cannot produce 13, the
  // code with digits 1, 1, 1 kept for a zero or infinite one.
  const float m = std::fmax(std::fabs(N[0]), std::fmax(std::fabs(N[1]), std::fabs(N[2])));
  int code = OUTLINE_NO_DIRECTION;
  if (m > 0.0f && std::isfinite(m)) {
    int q[3];
    for (int k = 0; k < 3; ++k) q[k] = int(N[k] / m + 1.5f);
    code = (q[0] * 3 + q[1]) * 3 + q[2];
  }
  const int key = front | code | (v->update_count << OUTLINE_COUNT_SHIFT);
  view_update().last_key = key;
  return key;
}

// Bit j of entry i says that codes i and j may lie on one surface. Entry 13 and those from 27 up
// stay empty, so such codes match only an identical key.
void build_direction_similar(uint32_t table[32]) {
  std::memset(table, 0, 32 * sizeof(uint32_t));
  for (int i = 0; i < OUTLINE_DIRECTION_CODES; ++i) {
    if (i == OUTLINE_NO_DIRECTION) continue;
    const int a[3] = {i / 9, (i / 3) % 3, i % 3};
    for (int j = 0; j < OUTLINE_DIRECTION_CODES; ++j) {
      if (j == OUTLINE_NO_DIRECTION) continue;
      const int b[3] = {j / 9, (j / 3) % 3, j % 3};
      int sum = 0, agree = -1;
      bool near = true;
      for (int k = 0; k < 3; ++k) {
        const int d = std::abs(a[k] - b[k]);
        if (d > 1) near = false;
        if (d == 0) agree = k;
        sum += d;
      }
      // The base-3 digits may differ by one step each, in at most two places: 14 (1, 1, 2) goes
      // with 17 (1, 2, 2) and with 26 (2, 2, 2).
      if (!near || sum > 2) continue;
      // When two digits differ and the shared one is 1, a zero component, the codes are two axes
      // at right angles, such as 14 (+z) and 16 (+y). That is a real edge, so they are kept apart.
      if (sum == 2 && a[agree] == 1) continue;
      table[i] |= 1u << j;
    }
  }
}

// Only the direction may vary, and only as the table allows; the facing bit and object number must
// agree exactly. The equality test comes first because code 13 has no bit in the table, not even
// for itself.
bool same_surface(const uint32_t table[32], uint32_t k1, uint32_t k2) {
  if (k1 == k2) return true;
  const uint32_t c1 = k1 & OUTLINE_CODE_MASK, c2 = k2 & OUTLINE_CODE_MASK;
  return (table[c1] & (1u << c2)) && (k1 & ~uint32_t(OUTLINE_CODE_MASK)) == (k2 & ~uint32_t(OUTLINE_CODE_MASK));
}

// An empty mask means there is none, and extract_outlines and draw_outline_mask then do nothing.
// That is also the result for a view without area or when memory runs out.
void alloc_outline_mask(viewer_view* v) {
  view_update_state& U = view_update();
  U.outline_mask.clear();
  if (v->width <= 0 || v->height <= 0) return;
  // Eight pixels to a byte, rounded so that the last pixel fits: widths 640 and 641 both give 81
  // bytes.
  U.mask_stride = (v->width + 8) / 8;
  size_t bytes = size_t(U.mask_stride) * size_t(v->height);
  bytes += bytes & 1;
  try {
    U.outline_mask.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    U.outline_mask.clear();
  }
}

// Compares each pixel with the one above and the one to its left, which covers every adjoining
// pair once. Both pixels of a differing pair are marked, so an edge is two pixels wide.
void extract_outlines(viewer_view* v) {
  view_update_state& U = view_update();
  if (U.outline_mask.empty() || !v->zb) return;
  build_direction_similar(U.direction_similar);
  const int w = v->width, h = v->height;
  // Two rows of keys, each as wide as the view.
  const size_t n = size_t(w);
  std::vector<uint32_t> rows[2] = {std::vector<uint32_t>(n), std::vector<uint32_t>(n)};
  std::vector<uint8_t> r(n), g(n), b(n);
  std::vector<uint8_t> pixels;
  auto set_bit = [&](int x, int y) {
    U.outline_mask[size_t(y) * size_t(U.mask_stride) + size_t(x / 8)] |= uint8_t(1u << (x % 8));
  };
  for (int y = 0; y < h; ++y) {
    std::vector<uint32_t>& cur = rows[y & 1];
    // Two buffers alternate by the parity of y. Row 0 is compared with itself, so it never differs
    // and set_bit is not called with y - 1 = -1; the first column is treated the same way below.
    const std::vector<uint32_t>& prev = y == 0 ? cur : rows[(y - 1) & 1];
    if (viewer().edge_mode) {
      pixels.assign(size_t(w) * 4, 0);
      Get_pixel_line(v->win, 0, y, w - 1, y, 0, pixels.data());
      for (int x = 0; x < w; ++x) std::memcpy(&cur[size_t(x)], &pixels[4 * size_t(x)], 4);
    } else {
      // The three colour bytes rejoin into the key, red highest: key 110 comes back as 0, 0, 110.
      // With 24 bits in all, 18 remain for the object number.
      ZBgetrow(v->zb, 0, w - 1, y, r.data(), g.data(), b.data());
      for (int x = 0; x < w; ++x)
        cur[size_t(x)] = uint32_t(r[size_t(x)]) << 16 | uint32_t(g[size_t(x)]) << 8 | b[size_t(x)];
    }
    // Row y is cleared before its own comparisons. They may also mark row y - 1, which has had its
    // clearing already, so those marks last.
    std::memset(&U.outline_mask[size_t(y) * size_t(U.mask_stride)], 0, size_t(U.mask_stride));
    for (int x = 0; x < w; ++x) {
      const uint32_t key = cur[size_t(x)];
      const uint32_t up = prev[size_t(x)];
      const uint32_t left = x == 0 ? key : cur[size_t(x - 1)];
      if (!same_surface(U.direction_similar, up, key)) {
        set_bit(x, y - 1);
        set_bit(x, y);
      }
      if (!same_surface(U.direction_similar, left, key)) {
        set_bit(x, y);
        set_bit(x - 1, y);
      }
    }
  }
}

// Puts the edges both in the window, as horizontal lines, and in the context's image, as white
// pixels. The image rows start from the shaded picture when VIEW_SHADED is set and from black
// otherwise, which overwrites the keys.
void draw_outline_mask(viewer_view* v) {
  view_update_state& U = view_update();
  if (U.outline_mask.empty() || !v->zb) return;
  Set_fg_color(v->win, 0, viewer().col_white);
  const int w = v->width;
  const size_t n = size_t(w);
  std::vector<uint8_t> r(n), g(n), b(n);
  for (int y = 0; y < v->height; ++y) {
    if (v->flags & VIEW_SHADED) {
      ZBgetrow(v->zb, 0, w - 1, y, r.data(), g.data(), b.data());
    } else {
      std::fill(r.begin(), r.end(), 0);
      std::fill(g.begin(), g.end(), 0);
      std::fill(b.begin(), b.end(), 0);
    }
    const uint8_t* row = &U.outline_mask[size_t(y) * size_t(U.mask_stride)];
    bool open = false;
    for (int x = 0; x < w; ++x) {
      const bool set = row[x / 8] & (1u << (x % 8));
      if (set) {
        if (!open) Move_to(v->win, x, y);
        open = true;
        r[size_t(x)] = g[size_t(x)] = b[size_t(x)] = 255;
      } else if (open) {
        // A run is drawn to the first clear pixel after it: marked pixels 5 to 7 give a line from
        // 5 to 8, and a single pixel still gives a line of length 1.
        Draw_to(v->win, x, y);
        open = false;
      }
    }
    // A run that reaches the right border meets no clear pixel and is closed here.
    if (open) Draw_to(v->win, w, y);
    ZBputrow(v->zb, 0, w - 1, y, r.data(), g.data(), b.data());
  }
  End_draw(v->win);
  Flush_draw(v->win);
}

void free_outline_mask(viewer_view*) {
  view_update_state& U = view_update();
  U.outline_mask.clear();
  // clear() alone keeps the capacity; this asks for the memory to be released too.
  U.outline_mask.shrink_to_fit();
}

void draw_background_image() {
  viewer_view* p = viewer().primary_view;
  const background_picture& b = view_update().background_image;
  if (!p || b.planes.empty()) return;
  // The picture is not scaled: unless it is switched on and matches the view's size exactly, the
  // window is just cleared.
  if (b.width == p->width && b.height == p->height && b.on) {
    const size_t plane = size_t(b.width) * size_t(b.height);
    RGB_put_block(p->win, 0, p->width - 1, 0, p->height - 1, b.planes.data(),
                  b.planes.data() + plane, b.planes.data() + 2 * plane, p->width);
  } else {
    Clear_win(p->win);
  }
}

int weigh_view_lights(PWRF_LIGHT** head, const viewer_view* v) {
  PWRF_LIGHT*& list = *head;
  // The sun is recognised only as the first light of the list, here and in the sum below.
  if (list && (list->type_flags & PWRF_LT_SUN)) {
    if (vec3::is_zero(v->sun)) {
      PWRF_LIGHT* sun = list;
      list = sun->next;
      // Cut off from the list first, so that freeing the sun does not take the lights after it
      // along.
      sun->next = nullptr;
      pwrf_free_lights(&sun);
    } else {
      const float len = vec3::length(v->sun);
      // The light's direction is the unit vector opposite to the sun vector: (0, 0, 2) becomes (0,
      // 0, -1).
      for (int k = 0; k < 3; ++k) list->direction[k] = -v->sun[k] / len;
    }
  }
  int count = 0;
  float sum[3] = {0, 0, 0};
  bool glow = false;
  for (PWRF_LIGHT* l = list; l; l = l->next) {
    ++count;
    if (!(l->type_flags & PWRF_LT_LUMINAIRE)) continue;
    glow = true;
    float d3[3];
    for (int k = 0; k < 3; ++k) d3[k] = l->location[k] - v->target[k];
    // Beyond its radius a glow light weakens with the square of the distance: radius 2 at distance
    // 4 weighs 0.25.
    const float d = vec3::length(d3);
    // A glow light at the target (d = 0) counts whole, also when its radius is 0.
    const float w = d <= l->radius ? 1.0f : (l->radius / d) * (l->radius / d);
    sum[0] += w * l->red;
    sum[1] += w * l->green;
    sum[2] += w * l->blue;
  }
  if (glow) {
    if (list && (list->type_flags & PWRF_LT_SUN)) {
      sum[0] += list->red;
      sum[1] += list->green;
      sum[2] += list->blue;
    }
    // One factor for all three channels brings the largest sum to 1 and keeps the hues: sums of 4,
    // 2 and 1 scale each glow light and the sun by 0.25. Lights of other kinds keep their colours.
    const float m = std::fmax(sum[0], std::fmax(sum[1], sum[2]));
    // Black glow lights leave nothing to weigh by: their colours stay.
    if (m > 0.0f && std::isfinite(m)) {
      const float k = 1.0f / m;
      for (PWRF_LIGHT* l = list; l; l = l->next)
        if (l->type_flags & (PWRF_LT_LUMINAIRE | PWRF_LT_SUN)) {
          l->red *= k;
          l->green *= k;
          l->blue *= k;
        }
    }
  }
  return count;
}

// The slot owns the list and the context only points to it, so the list must stay until the next
// set-up for that slot or free_view_lights. Without lights the ambient is raised to at least 0.4,
// or the view would come out nearly black.
int setup_view_lights(viewer_view* v) {
  PWRF_LIGHT*& list = view_update().lights[light_slot(v)];
  pwrf_free_lights(&list);
  list = rdpwrf_get_lights();
  const int count = weigh_view_lights(&list, v);
  float ambient = v->ambient;
  if (count == 0 && ambient < kLeastAmbient) ambient = kLeastAmbient;
  if (v->zb) ZBlighting(v->zb, ambient, v->bright, list);
  return count;
}

// Goes by slot, not by view, so it also reaches lists whose view is gone.
void free_view_lights() {
  for (PWRF_LIGHT*& l : view_update().lights) pwrf_free_lights(&l);
}
