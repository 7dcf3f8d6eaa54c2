// Drawing picture windows from their bands, the draw hooks, image-space lines, the
// band-map tables for memory repaints, and redrawing or clearing the windows that show
// given bands.
#include "retoucher/render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/colourmap.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

namespace {

// Paints picture windows by turning each band's levels into display values and handing the bands
// to the display layer as linked draw requests. The window to paint is passed through the shared
// rt().selected, so the code that walks over windows sets it before each draw and puts it back
// afterwards. draw_window_area is the centre: it gets the image-to-window matrix, fills lookup
// tables for the current display mode, writes the pixels, then runs the draw hooks on top. Around
// it stand line drawing in image coordinates, table building for callers with their own band maps,
// and a few interactive commands that wait for clicks or typed answers.
constexpr int kIndex16Mode = RT_MODE_INDEX16;
constexpr int kBilevelCode = 5;
constexpr uint8_t kRingRows[8] = {0x38, 0x44, 0x82, 0x82, 0x82, 0x44, 0x38, 0x00};
// What select_band returns: 8 plus the band slot, the same numbering replace_band_accept uses when
// it passes 8 + window_slot to replace_window_band.
constexpr int kAnswerRed = 8, kAnswerGreen = 9, kAnswerBlue = 10;
constexpr int kResetTransition = 2;  // a click

// The hook list, newest first.
std::vector<DrawHook>& hooks() { return rt().display.hooks; }

bool valid_w(int w) { return w >= 0 && w < RT_WINDOWS; }
bool valid_b(int b) { return b >= 0 && b < RT_BANDS; }

// A mask of -1 matches every window, even one without bands; any other mask must share at least
// one bit with the mask of the window's three bands.
bool shows_mask(const RtWindow& w, int mask) {
  return mask == -1 || (band_mask(w.bands[0], w.bands[1], w.bands[2]) & mask);
}

// True when greys are written as 16-bit indices from 255 upwards: level v goes out as v + 255, so
// 0..255 becomes 255..510. True colour display rules it out however many planes the screen has.
bool nine_planes() { return rt().screen_planes >= 9 && !(rt().display_mode & DM_TC); }

// Display-value tables of one drawing (256 entries per band).
struct DrawMaps {
  // Created with make_unique, which zeroes it, so a table that a mode does not fill holds 0
  // throughout.
  uint16_t m[3][256];
};

// Points the request at the band's own pixels without copying them, so the band must stay
// allocated until the request has been written. The whole request is reset first, including its
// next link, so requests can be chained only after they are filled.
void fill_band_request(DrawRequest& q, const RtBand& b) {
  q = DrawRequest();
  q.data = b.pixels.empty() ? nullptr : b.pixels.data();
  q.width = b.size_x, q.height = b.size_y;
  // Rows of a one-bit band are padded to a multiple of 16 pixels: a width of 100 gives (100 + 15)
  // & ~15 = 112. Other bands have no padding.
  q.stride = (b.format & FMT_CODE_MASK) == kBilevelCode ? ((b.size_x + 15) & ~15) : b.size_x;
}

// Draws or clears, from the highest window number down, each picture window that shows a band in
// the mask. The selected window is borrowed because draw_window_area takes its target from there;
// it is restored at the end.
void for_windows(int mask, bool colour_only, bool clear_only) {
  Retoucher& r = rt();
  Set_busy_cursor_all();
  const int keep = r.selected;
  for (int n = RT_WINDOWS - 1; n >= 0; --n) {
    const RtWindow& w = r.windows[size_t(n)];
    if (!(w.flags & WIN_PICTURE) || !shows_mask(w, mask)) continue;
    // The same band in all three slots means a grey image, as copy_area makes for a single band,
    // so a colour-only pass leaves it alone.
    if (colour_only && w.bands[0] == w.bands[1] && w.bands[1] == w.bands[2]) continue;
    r.selected = n;
    if (clear_only) {
      Set_fg_index(n, 0);
      Fill_rect(n, 0, 0, w.size_x - 1, w.size_y - 1);
    } else {
      draw_window_area(0, 0, w.size_x - 1, w.size_y - 1);
    }
  }
  r.selected = keep;
  Set_normal_cursor_all();
}

}  // namespace

// Builds the row-major matrix from image to window pixels: the band's own matrix, shifted so that
// the window's offset lands on the window centre, then zoomed through the homogeneous term. With
// an identity band matrix, offset 100, zoom 2 and centre 255, D[0] = 1, D[3] = -100 + 255 * 0.5 =
// 27.5 and D[15] = 0.5; image x 110 then gives 137.5 / 0.5 = 275, which is 20 pixels right of the
// centre. Zoom is a divisor and must not be 0.
void window_display_matrix(int window, double D[16]) {
  const Retoucher& r = rt();
  static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const RtWindow& w = r.windows[size_t(window)];
  const double* B = valid_b(w.bands[0]) ? r.bands[size_t(w.bands[0])].matrix : identity;
  const double ox = w.offset_x, oy = w.offset_y, z = w.zoom;
  const double cx = (w.size_x - 1) / 2, cy = (w.size_y - 1) / 2;
  const double wp = -ox * B[12] - oy * B[13] + B[15] / z;
  D[12] = B[12], D[13] = B[13], D[14] = B[14], D[15] = wp;
  D[8] = B[8], D[9] = B[9], D[10] = B[10], D[11] = B[11] - ox * B[8] - oy * B[9];
  D[0] = B[0] + cx * B[12], D[1] = B[1] + cx * B[13], D[2] = B[2] + cx * B[14];
  D[3] = B[3] - ox * B[0] - oy * B[1] + cx * wp;
  D[4] = B[4] + cy * B[12], D[5] = B[5] + cy * B[13], D[6] = B[6] + cy * B[14];
  D[7] = B[7] - ox * B[4] - oy * B[5] + cy * wp;
}

// Repaints one rectangle of the selected window, corners included and in either order. A collapsed
// window returns before anything is drawn, hooks included; a backdrop window skips the image but
// still runs the hooks.
void draw_window_area(int x0, int y0, int x1, int y1) {
  Retoucher& r = rt();
  const int window = r.selected;
  if (!valid_w(window)) return;
  RtWindow& w = r.windows[size_t(window)];
  if (w.flags & WIN_COLLAPSED) return;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  Set_line_weight(window, 0);
  // The sliced view needs a slice band with pixels in memory, the DM_IFB display mode and untiled
  // data. The plain drawing further down asks for a negative slice_band, so the two never both
  // run.
  const bool sliced = valid_b(w.slice_band) && r.bands[size_t(w.slice_band)].bytes > 0 &&
                      (r.display_mode & DM_IFB) && !(r.bands[size_t(w.slice_band)].format & FMT_TILED);
  if (sliced && !(w.flags & WIN_BACKDROP)) {
    // A sliced band: its levels in their slices' colour-table slots, the others grey.
    const RtBand& band = r.bands[size_t(w.slice_band)];
    double D[16];
    window_display_matrix(window, D);
    const int mode = nine_planes() ? kIndex16Mode : RT_MODE_INDEX8;
    const DisplayTables& t = display_tables();
    auto maps_holder = std::make_unique<DrawMaps>();
    DrawMaps& maps = *maps_holder;
    for (int i = 0; i < 256; ++i) {
      const int slot = band.slice_table[size_t(i)];
      const size_t v = size_t(std::clamp<int>(band.band_map[size_t(i)], 0, 255));
      // A slice_table entry of 0 or more is itself the colour-table index; a negative one marks a
      // level outside the slices, which is shown as grey through the band map.
      maps.m[0][i] = slot >= 0 ? uint16_t(slot) : nine_planes() ? uint16_t(v + 255) : t.grey_index[v];
    }
    DrawRequest q;
    fill_band_request(q, band);
    display_setup(window, x0, y0, x1, y1, mode, band.size_x, band.size_y, 8, maps.m[0], nullptr, nullptr, D);
    display_write(window, &q);
  } else if (!(w.flags & WIN_BACKDROP) && valid_b(w.bands[0]) && w.slice_band < 0 &&
      r.bands[size_t(w.bands[0])].bytes > 0) {
    const RtBand& red = r.bands[size_t(w.bands[0])];
    double D[16];
    window_display_matrix(window, D);
    int mode = nine_planes() ? kIndex16Mode : RT_MODE_INDEX8;
    const DisplayTables& t = display_tables();
    auto maps_holder = std::make_unique<DrawMaps>();
    DrawMaps& maps = *maps_holder;
    DrawRequest q[3];
    const bool tiled = red.format & FMT_TILED;
    const bool colour = r.display_mode & DM_COLOR;
    const int64_t stride = (red.format & FMT_CODE_MASK) == kBilevelCode ? ((red.size_x + 15) & ~15) : red.size_x;
    for (int s = 0; s < 3; ++s) {
      // An empty green or blue slot falls back to the red band, so all three requests point at a
      // valid band.
      const int b = valid_b(w.bands[s]) ? w.bands[s] : w.bands[0];
      fill_band_request(q[s], r.bands[size_t(b)]);
    }
    // The chain is built for three-band drawing; each single-band case below cuts it by clearing
    // q[0].next before the write.
    q[0].next = &q[1], q[1].next = &q[2];
    auto band_map = [&](int slot) -> const std::array<int16_t, RT_LEVELS>& {
      const int b = valid_b(w.bands[slot]) ? w.bands[slot] : w.bands[0];
      return r.bands[size_t(b)].band_map;
    };
    // Band map entries are signed 16-bit and may lie outside the display range, so they are
    // clamped before they index a table: -20 becomes 0 and 300 becomes 255.
    auto mapped = [](int16_t v) { return size_t(std::clamp<int>(v, 0, 255)); };
    if (!tiled) {
      if ((red.format & FMT_CODE_MASK) == kBilevelCode) {
        // One-bit data gets no lookup tables: the area is filled with colour 0 first, then the
        // foreground is set to 0xFFFF for the write. Reversing the two colour calls would fill the
        // area with the wrong one.
        Set_fg_color(window, 0, 0);
        Fill_rect(window, x0, y0, x1, y1);
        display_setup(window, x0, y0, x1, y1, mode, stride, red.size_y, 1, nullptr, nullptr, nullptr, D);
        Set_fg_color(window, 0, 0xFFFF);
        q[0].next = nullptr;
      } else if (r.display_mode & DM_TC) {
        // In true colour the mapped level goes through the gamma table, since the values written
        // are colours and not indices: one table at depth 8 for grey, three at depth 24 for
        // colour.
        if (!colour) {
          for (int i = 0; i < 256; ++i) maps.m[0][i] = t.gamma_table[mapped(band_map(0)[size_t(i)])];
          display_setup(window, x0, y0, x1, y1, RT_MODE_TRUE_COLOUR, stride, red.size_y, 8, maps.m[0], nullptr, nullptr, D);
          q[0].next = nullptr;
        } else {
          for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 256; ++i) maps.m[s][i] = t.gamma_table[mapped(band_map(s)[size_t(i)])];
          display_setup(window, x0, y0, x1, y1, RT_MODE_TRUE_COLOUR, stride, red.size_y, 24, maps.m[0], maps.m[1], maps.m[2], D);
        }
      } else if (colour) {
        const bool four = r.screen_planes == 4;
        for (int s = 0; s < 3; ++s)
          for (int i = 0; i < 256; ++i) {
            const size_t v = mapped(band_map(s)[size_t(i)]);
            maps.m[s][i] = four ? t.four_plane[v] : uint16_t(v);
          }
        display_setup(window, x0, y0, x1, y1, mode, stride, red.size_y, 24, maps.m[0], maps.m[1], maps.m[2], D);
      } else {
        for (int i = 0; i < 256; ++i) {
          const size_t v = mapped(band_map(0)[size_t(i)]);
          if (r.display_mode & DM_IFB) {
            // With a single picture on screen the raw level is the index and the band map is left
            // out: level 40 becomes 295 whatever the map says. With more pictures the mapped level
            // is used, so each window keeps its own mapping.
            if (nine_planes()) maps.m[0][i] = uint16_t((r.picture_count == 1 ? size_t(i) : v) + 255);
            else maps.m[0][i] = r.screen_planes >= 8 ? t.grey_index[v] : uint16_t(v);
          } else {
            maps.m[0][i] = uint16_t(v);
          }
        }
        display_setup(window, x0, y0, x1, y1, mode, stride, red.size_y, 8, maps.m[0], nullptr, nullptr, D);
        q[0].next = nullptr;
      }
      display_write(window, &q[0]);
    }
    // A tiled band is drawn through the tile store, which holds no bands in this system.
  }
  // The hooks run from a copy of the list, so a hook may add or remove hooks, itself included,
  // without upsetting this loop. Such a change takes effect at the next draw.
  const std::vector<DrawHook> list = hooks();
  for (DrawHook h : list) h(x0, y0, x1, y1);
}

// Puts the hook at the front, so it runs before the older ones; 0 means the list could not grow.
// Duplicates are not checked: a hook added twice runs twice per draw and needs two removals.
int add_draw_hook(DrawHook hook) {
  try {
    hooks().insert(hooks().begin(), hook);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

// Removes only the newest entry of this hook; an unknown hook is ignored.
void remove_draw_hook(DrawHook hook) {
  auto& list = hooks();
  const auto at = std::find(list.begin(), list.end(), hook);
  if (at != list.end()) list.erase(at);
}

int find_draw_hook(DrawHook hook) {
  const auto& list = hooks();
  return std::find(list.begin(), list.end(), hook) != list.end() ? 1 : 0;
}

// Fills 256-entry display tables from band maps the caller supplies instead of a window's bands.
// In colour mode a band whose input or output is null is skipped; in grey mode only the red pair
// is used and the other outputs stay untouched.
void map_band_tables(const int16_t* red, const int16_t* green, const int16_t* blue,
                     uint16_t* red_out, uint16_t* green_out, uint16_t* blue_out) {
  const Retoucher& r = rt();
  const DisplayTables& t = display_tables();
  auto v = [](const int16_t* m, int i) { return size_t(std::clamp<int>(m[i], 0, 255)); };
  for (int i = 0; i < 256; ++i) {
    if (r.display_mode & DM_COLOR) {
      const int16_t* in[3] = {red, green, blue};
      uint16_t* out[3] = {red_out, green_out, blue_out};
      for (int s = 0; s < 3; ++s)
        if (in[s] && out[s])
          out[s][i] = (r.display_mode & DM_TC) ? t.gamma_table[v(in[s], i)] : t.four_plane[v(in[s], i)];
    } else if (red && red_out) {
      red_out[i] = nine_planes() ? uint16_t(v(red, i) + 255)
                   : (r.display_mode & DM_TC) ? t.gamma_table[v(red, i)]
                                              : t.grey_index[v(red, i)];
    }
  }
}

// A Bresenham line made of n by n blocks, stepping n pixels along the longer axis. The error term
// uses the full pixel distances, which works because only its sign matters. From (0,0) to (8,4)
// with n = 4, e starts at 0, so the first step goes to (4,4) and e falls to -8; the second goes to
// (8,4). A remainder shorter than n is not drawn: a length of 10 stops at 8.
void draw_zoomed_dot_line(int window, int colour, int x0, int y0, int x1, int y1, int n) {
  if (n < 1) n = 1;
  Set_fg_color(window, 0, uint32_t(colour));
  Set_line_weight(window, 0);
  Fill_rect(window, x0, y0, x0 + n - 1, y0 + n - 1);
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? n : -n, sy = y1 >= y0 ? n : -n;
  int x = x0, y = y0;
  if (dy < dx) {
    int e = 2 * dy - dx;
    for (int i = n; i <= dx; i += n) {
      x += sx;
      const bool up = e >= 0;
      if (up) y += sy;
      Fill_rect(window, x, y, x + n - 1, y + n - 1);
      e += 2 * dy;
      if (up) e -= 2 * dx;
    }
  } else {
    int e = 2 * dx - dy;
    for (int i = n; i <= dy; i += n) {
      y += sy;
      const bool up = e >= 0;
      if (up) x += sx;
      Fill_rect(window, x, y, x + n - 1, y + n - 1);
      e += 2 * dx;
      if (up) e -= 2 * dy;
    }
  }
}

// Moves both ends by half the width, so that the stroke runs through the middle of a block whose
// top left pixel is the given point: width 3 moves it by 1. A negative colour keeps the current
// foreground. The line weight goes back to 0 for whatever is drawn next.
void draw_wide_line(int window, int colour, int x0, int y0, int x1, int y1, int width) {
  if (colour >= 0) Set_fg_color(window, 0, uint32_t(colour));
  Set_line_weight(window, width);
  Move_to(window, x0 + width / 2, y0 + width / 2);
  Draw_to(window, x1 + width / 2, y1 + width / 2);
  Set_line_weight(window, 0);
}

void draw_image_line(int window, int colour, int x0, int y0, int x1, int y1, int dots) {
  Retoucher& r = rt();
  if (!valid_w(window) || (r.windows[size_t(window)].flags & WIN_COLLAPSED)) return;
  const int keep = r.selected;
  // image_to_window_pixel takes no window argument, so the target is made the selected window for
  // the two conversions only.
  r.selected = window;
  int a = 0, b = 0, c = 0, d = 0;
  image_to_window_pixel(x0, y0, &a, &b);
  image_to_window_pixel(x1, y1, &c, &d);
  r.selected = keep;
  const double zoom = r.windows[size_t(window)].zoom;
  // Sizes follow the zoom, truncated: at zoom 4 the dots are int(5) = 5 pixels and a wide line is
  // int(3.5) = 3; at zoom 0.25 they are 1 and 0.
  if (dots) draw_zoomed_dot_line(window, colour, a, b, c, d, zoom < 0 ? 1 : int(zoom + 1));
  else draw_wide_line(window, colour, a, b, c, d, int(zoom - 0.5));
}

// Looks at the button event without taking it and consumes it only if it is a right-button click.
// Any other event stays queued for the normal input loop.
int take_reset_click() {
  uint32_t pending = 0;
  Inq_events(&pending);
  if (!(pending & BUTTON_EVENT)) return 0;
  int w = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
  if (Peek_button_data(&w, &x, &y, &button, &transition, &time) == 0 && button == kButtonRight &&
      transition == kResetTransition) {
    Get_button_data(&w, &x, &y, &button, &transition, &time);
    return 1;
  }
  return 0;
}

// Writes one piece of the image, then returns 1 if a right click was waiting, so a long drawing
// can be interrupted between pieces.
int tile_draw_callback(int id, DrawRequest* request) {
  display_write(id, request);
  return take_reset_click();
}

void redraw_band_windows(int mask) { for_windows(mask, false, false); }
void redraw_colour_band_windows(int mask) { for_windows(mask, true, false); }
// The refresh functions only clear the matching windows to colour index 0; they do not draw the
// image again. The redraw functions above do.
void refresh_band_windows(int mask) { for_windows(mask, false, true); }
void refresh_colour_windows(int mask) { for_windows(mask, true, true); }
void refresh_picture_windows(int mask) { for_windows(mask, false, true); }

// In true colour without a static table, the colour map is set once for each matching picture
// window, with that window made active in turn and the old active window restored. In other modes
// a single call serves the whole display and the mask is not used.
void reload_band_colour_maps(int mask) {
  Retoucher& r = rt();
  if ((r.display_mode & DM_TC) && !(r.display_mode & DM_STATIC_VLT)) {
    const int keep = r.active;
    for (int n = RT_WINDOWS - 1; n >= 0; --n) {
      if (!is_picture_window(r.windows[size_t(n)]) || !shows_mask(r.windows[size_t(n)], mask)) continue;
      r.active = n;
      set_display_colour_map();
    }
    r.active = keep;
    return;
  }
  set_display_colour_map();
}

// Returns 8, 9 or 10 for red, green or blue and stores the band number, or returns 0 with *band at
// -1 when there is no active window or the user resets or quits. In grey display it answers red at
// once without asking.
int select_band(const char* command, int* band) {
  Retoucher& r = rt();
  if (band) *band = -1;
  if (!valid_w(r.active)) return 0;
  const RtWindow& a = r.windows[size_t(r.active)];
  auto answer = [&](int slot) {
    if (band) *band = a.bands[slot];
    return kAnswerRed + slot;
  };
  if (!(r.display_mode & DM_COLOR)) return answer(0);
  for (;;) {
    const int kind = wait_for_input(command, "Select band (point in histogram window or keyin)", WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) return 0;
    if (kind == IN_KEYIN) {
      // Only the first letter counts, in either case. The cast is needed because tolower is
      // undefined for negative char values.
      const char c = char(std::tolower(static_cast<unsigned char>(r.keyin[0])));
      if (c == 'r') return answer(0);
      if (c == 'g') return answer(1);
      if (c == 'b') return answer(2);
      continue;
    }
    if (kind == IN_DATA && r.selected == r.histogram_window && r.histogram_window >= 0) {
      const RtLayout& l = r.layout;
      // The histogram window stacks three zones of equal height, red on top. If a zone is 120
      // pixels high, a click at y = 130 falls in 120..239 and picks green; a click below the third
      // zone asks again.
      const int zone = l.hist_plot + l.hist_first_zone;
      const int y = r.last_y;
      for (int s = 0; s < 3; ++s)
        if (y >= s * zone && y < (s + 1) * zone) return answer(s);
    }
  }
}

// Each output is optional: a null pointer is skipped. The frame and caption sizes are asked from
// the window system, the image size comes from the layout.
void get_display_limits(int* frame_width, int* caption_height, int* image_width,
                        int* image_height) {
  if (frame_width) *frame_width = Inq_frame_width();
  if (caption_height) *caption_height = Inq_caption_height();
  if (image_width) *image_width = rt().layout.image_w;
  if (image_height) *image_height = rt().layout.image_h;
}

void cmd_draw_vector_c() {}
void cmd_draw_vector_s() {}

// Stamps a small ring at each click in a picture window until the input is something other than a
// point. Clicks elsewhere are ignored and the prompt returns.
void cmd_draw_symbol() {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input("Draw symbol", "Select point", 0);
    if (!(kind & 0x23)) continue;
    if (!(kind & IN_DATA)) break;
    if (!valid_w(r.selected) || !(r.windows[size_t(r.selected)].flags & WIN_PICTURE)) continue;
    Set_fg_color(r.selected, 0, 1);
    // The corners are inclusive and span 8 by 8 pixels around the click, matching the eight
    // one-byte rows of the pattern.
    Draw_bit_block(r.selected, 0, r.last_x - 4, r.last_y - 3, r.last_x + 3, r.last_y + 4, kRingRows);
  }
  Clear_msg_field(MSG_COMMAND);
  Clear_msg_field(MSG_PROMPT);
}

// Flips the sign of the display gamma, so a second call brings the first setting back. The colour
// map is reloaded before the redraw because the drawing reads the display tables; only the active
// window is repainted.
void cmd_test_gamma() {
  Retoucher& r = rt();
  DisplayTables& t = display_tables();
  t.gamma = -t.gamma;
  set_display_colour_map();
  if (!valid_w(r.active)) return;
  r.selected = r.active;
  const RtWindow& w = r.windows[size_t(r.active)];
  draw_window_area(0, 0, w.size_x, w.size_y);
}
