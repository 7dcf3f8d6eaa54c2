// Tint (tint.h): the working area's mask, the preview of the area through the band maps with
// the area's mask at the same scale, the amount slider and the blend into the bands. The
// tint colour comes from the colour mixer or, when the mixer asks for it, from the image.
#include "retoucher/tint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "forms/layer.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/display.h"
#include "retoucher/edit.h"
#include "retoucher/histogram.h"
#include "retoucher/mixer.h"
#include "retoucher/painting.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapepanel.h"
#include "retoucher/shapes.h"
#include "retoucher/transforms.h"
#include "retoucher/tune.h"
#include "retoucher/windows.h"

namespace {

// Blends one colour into a masked part of a picture by an adjustable amount. define_tint_area
// turns the user's polygons into a one-bit mask and a clipped box, both kept in shape_tools(), and
// cmd_tint renders them once at preview size. It then loops: choose a colour, set the amount on
// the panel, blend. The same tint_area call serves preview and picture, told apart by the
// BlendRecord it gets. Each accepted round works on the bands as the round before left them, until
// choosing a colour is cancelled.
constexpr int kTintPreview = 128, kTintMaskPreview = 124;
constexpr size_t kTintPreviewRow = kTintPreview / 8;
constexpr size_t kTintPlane = size_t(kTintPreview) * kTintPreview;
constexpr int kTintRecord = 0x3D00;  // a display record of its own, drawing into memory
constexpr int kTintPanelW = 359, kTintPanelH = 209;
constexpr int kAmountMin = 0, kAmountMax = 100;

// The values index both kTintLayout and kTintFields, so all three must keep one order.
enum TintItem { kTiBox, kTiTitle, kTiCancel, kTiAccept, kTiPreviewBox, kTiLabel, kTiZero, kTiFull, kTiScale,
                kTiAmount, kTiItems };
constexpr FormLayout kTintLayout[kTiItems] = {
    {PANEL_BOX, nullptr, nullptr, 0, 0, 349, 199},
    {PANEL_LABEL, "Tint", nullptr, 11, 10, 278, 38},
    {PANEL_BUTTON, "\x08", nullptr, 281, 10, 309, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 310, 10, 338, 38},
    {PANEL_BOX, nullptr, nullptr, 19, 52, 148, 181},
    {PANEL_LABEL, "AMOUNT OF TINT COLOR", nullptr, 163, 99, 338, 117},
    {PANEL_LABEL, "0%", nullptr, 163, 119, 190, 135},
    {PANEL_LABEL, "100%", nullptr, 300, 119, 338, 135},
    {PANEL_BOX, nullptr, nullptr, 163, 136, 338, 157},
    {PANEL_TEXT, nullptr, nullptr, 163, 159, 194, 180},
};
// The last item, the amount, is the one that takes typed text.
constexpr int kTintFields[kTiItems] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
// The knob's travel, one pixel inside the scale box that runs from 163 to 338, which makes 173
// steps for 100 percent.
constexpr int kSliderA = 164, kSliderB = 337;



// The working area of the last define_tint_area.
struct TintArea {
  // Corners in image pixels, both inclusive, so a width is x1 - x0 + 1.
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct TintRun {
  std::vector<uint8_t> block;  // untinted r, g, b, then shown r, g, b
  std::vector<uint8_t> mask;   // the preview's mask, 128 rows of 16 bytes
  TintArea area;
  ShapePanel p;
  int saved_planes = 0;
  // A plane is 128 * 128 = 16384 bytes, so untinted(1) starts at 16384 and shown(0) at 49152.
  uint8_t* untinted(int i) { return block.data() + size_t(i) * kTintPlane; }
  uint8_t* shown(int i) { return block.data() + size_t(3 + i) * kTintPlane; }
};

void free_tint_mask() {
  ShapeTools& s = shape_tools();
  // Swapping with an empty vector gives the memory back, which clear() need not do. The sizes go
  // to zero with it, so a mask that is gone cannot match a band.
  std::vector<uint8_t>().swap(s.tint_mask);
  s.tint_mask_width = s.tint_mask_height = 0;
}

TintArea last_tint_area() {
  const int64_t* a = shape_tools().tint_area;
  return {a[0], a[1], a[2], a[3]};
}

// The mask rendered as the preview renders the area: the area's centre on (64, 64) at the
// scale min(124 / w, 124 / h), through the first band's matrix.
bool build_tint_preview_mask(TintRun& t, int band) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  const RtBand& b = r.bands[size_t(band)];
  std::vector<uint8_t> bytes, out;
  try {
    // The display code is given 8-bit pixels here, so the one-bit mask is first spread to a byte
    // for each band pixel.
    bytes.assign(size_t(b.size_x) * size_t(b.size_y), 0);
    out.assign(kTintPlane, 0);
    t.mask.assign(kTintPreviewRow * kTintPreview, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Mask rows are rounded up to whole bytes: 13 pixels take 2.
  const size_t row = size_t((b.size_x + 7) / 8);
  for (int64_t y = 0; y < b.size_y; ++y)
    for (int64_t x = 0; x < b.size_x; ++x)
      if (mask_bit(&s.tint_mask[size_t(y) * row], x)) bytes[size_t(y * b.size_x + x)] = 255;
  const TintArea& a = t.area;
  const double w = double(a.x1 - a.x0 + 1), h = double(a.y1 - a.y0 + 1);
  // The smaller ratio makes both sides fit: an area of 248 by 62 gives min(0.5, 2) = 0.5 and shows
  // as 124 by 31.
  const double c = std::min(kTintMaskPreview / w, kTintMaskPreview / h);
  // These move the area's centre to the origin: x0 = 100 with a width of 51 gives -100 - 25 =
  // -125. half then brings it to 64.
  const double tx = -double(a.x0) - std::floor(w / 2), ty = -double(a.y0) - std::floor(h / 2);
  const double half = std::floor(kTintPreview / 2.0);
  double D[16];
  scaled_display_matrix(b.matrix, c, tx, ty, half, D);
  display_setup(kTintRecord, 0, 0, kTintPreview - 1, kTintPreview - 1, RT_MODE_INDEX8, b.size_x, b.size_y, 8, nullptr,
                nullptr, nullptr, D);
  display_set_source(kTintRecord, out.data());
  DrawRequest q;
  q.data = bytes.data(), q.width = b.size_x, q.height = b.size_y, q.stride = b.size_x;
  display_write(kTintRecord, &q);
  // The display record outlasts this function but out does not, so the buffer must be detached
  // before returning.
  display_set_source(kTintRecord, nullptr);
  // Packs the result with the lowest bit leftmost: x = 10 sets bit 2 of byte 1. Any value but zero
  // counts as inside.
  for (int y = 0; y < kTintPreview; ++y)
    for (int x = 0; x < kTintPreview; ++x)
      if (out[size_t(y * kTintPreview + x)]) t.mask[size_t(y) * kTintPreviewRow + size_t(x >> 3)] |= uint8_t(1u << (x & 7));
  return true;
}

void draw_tint_preview(TintRun& t) {
  std::vector<uint8_t> rgb(kTintPlane * 3);
  for (size_t i = 0; i < kTintPlane; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + size_t(c)] = t.shown(c)[i];
  // The corner at 20, 53 puts the 128 pixels just within the frame of kTiPreviewBox, which runs
  // from 19, 52 to 148, 181.
  put_rgb_block_static(t.p.win, 20, 53, 20 + kTintPreview - 1, 53 + kTintPreview - 1, rgb.data());
}

void tint_preview(TintRun& t, double amount, uint32_t colour) {
  // Starting from the untinted planes each time keeps a new amount from being laid over the
  // previous one.
  for (int i = 0; i < 3; ++i) std::memcpy(t.shown(i), t.untinted(i), kTintPlane);
  BlendRecord b;
  b.window = t.p.win;
  b.x1 = kTintPreview - 1, b.y1 = kTintPreview - 1;
  b.mask = t.mask.data(), b.mask_row = kTintPreviewRow, b.row_pixels = kTintPreview;
  for (int i = 0; i < 3; ++i) b.source[i] = t.untinted(i), b.dest[i] = t.shown(i);
  b.amount = amount, b.colour = colour;
  tool_busy_cursors(true);
  tint_area(b);
  draw_tint_preview(t);
  tool_busy_cursors(false);
}

// One pixel of travel is 100 / 173, about 0.578 percent. An amount of 0.5 gives 86.5 + 164 =
// 250.5, cut to 250; the clamp keeps the knob on the scale for amounts outside 0 to 1.
int amount_knob(double amount) {
  const double d = 100.0 / (kSliderB - kSliderA);
  return std::clamp(int(std::trunc(amount * 100 / d + kSliderA)), kSliderA, kSliderB);
}

void draw_amount_scale(TintRun& t, double amount) {
  const panel_item& s = t.p.item(kTiScale);
  // Redrawing the scale wipes the old knob before the new three-pixel bar is filled in.
  panel_draw_item(&t.p.item(kTiScale));
  const int k = amount_knob(amount);
  Set_fg_index(t.p.win, 0);
  Fill_rect(t.p.win, k - 1, s.y1 + 2, k + 1, s.y2 - 2);
}

void build_tint_panel(TintRun& t, double amount) {
  if (!t.p.built) shape_panel_build(t.p, kTintLayout, kTiItems, kTintFields, "Tint");
  // The small addition makes up for binary fractions: 0.29 * 100 comes out just below 29 and would
  // otherwise show as 28.
  shape_panel_set_text(t.p, kTiAmount, std::to_string(int(std::trunc(amount * 100 + 1e-9))));
  shape_panel_open(t.p, kTintPanelW + 9, kTintPanelH + 9);
  draw_amount_scale(t, amount);
}

// The tint colour from the image: a data point on an image pixel of a picture window; false
// on anything but a data point.
bool pick_tint_colour(uint32_t* colour) {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input("Tint", "Select tint color", 0);
    if (kind == IN_RESET || kind == IN_QUIT) return false;
    // A data point outside the picture windows, or outside the image as tested below, is passed
    // over and the wait starts again.
    if (kind != IN_DATA || !tool_picture_window(r.selected)) continue;
    int x = 0, y = 0;
    window_to_image_pixel(r.last_x, r.last_y, &x, &y);
    const RtBand& red = r.bands[size_t(r.windows[size_t(r.selected)].bands[0])];
    if (x < 0 || y < 0 || x >= red.size_x || y >= red.size_y) continue;
    int v[3];
    image_pixel_colour(r.selected, x, y, v);
    *colour = uint32_t(v[0] << 16 | v[1] << 8 | v[2]);
    return true;
  }
}

// The panel's loop: 1 accepted, 0 cancelled; the amount follows the slider and the field.
int run_tint_panel(TintRun& t, double* amount, uint32_t colour) {
  Retoucher& r = rt();
  // The amount the preview was last made with, so the blend is repeated only when the value really
  // changes.
  double used = *amount;
  tint_preview(t, used, colour);
  const panel_item& sc = t.p.item(kTiScale);
  for (;;) {
    uint32_t pending = 0;
    Inq_events(&pending);
    // Stays at -1 unless the slider was hit, and then the event goes to the panel instead.
    int percent = -1;
    if (pending & BUTTON_EVENT) {
      int w = 0, x = 0, y = 0, b = 0, tr = 0, time = 0;
      // The click is only looked at here. It is taken off the queue when it lies on the scale and
      // otherwise left for shape_panel_event.
      Peek_button_data(&w, &x, &y, &b, &tr, &time);
      if (w == t.p.win && b == kButtonLeft && x >= sc.x1 && x <= sc.x2 && y >= sc.y1 && y <= sc.y2) {
        Get_button_data(&w, &x, &y, &b, &tr, &time);
        const double d = 100.0 / (kSliderB - kSliderA);
        // The reverse of amount_knob, truncated as well: a click at 250 is 86 steps, or 49.7, and
        // gives 49 percent.
        percent = int(std::trunc((std::clamp(x, kSliderA, kSliderB) - kSliderA) * d));
        shape_panel_set_text(t.p, kTiAmount, std::to_string(percent));
        panel_draw_item(&t.p.item(kTiAmount));
      }
    }
    if (percent < 0) {
      panel_item* hit = shape_panel_event(t.p, nullptr);
      const int id = shape_panel_index(t.p, hit);
      if (hit && hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
      // No item hit counts as Cancel.
      if (!hit || id == kTiCancel) return 0;
      if (id == kTiAccept) return 1;
      if (id != kTiAmount) continue;
      percent = std::clamp(shape_panel_int(t.p, kTiAmount, 0), kAmountMin, kAmountMax);
      shape_panel_set_text(t.p, kTiAmount, std::to_string(percent));
      panel_draw_item(hit);
    }
    *amount = percent * 0.01;
    draw_amount_scale(t, *amount);
    if (*amount != used) {
      used = *amount;
      tint_preview(t, used, colour);
    }
    // A quit returns as cancelled, so cmd_tint does not blend.
    if (r.quit) return 0;
  }
}

// Leaves r.selected on the given window, so the caller has to restore it. The far corner goes one
// pixel further to cover the last image pixel whole.
void redraw_tint_area(int window, const TintArea& a) {
  Retoucher& r = rt();
  r.selected = window;
  int x0, y0, x1, y1;
  image_to_window_pixel(int(a.x0), int(a.y0), &x0, &y0);
  image_to_window_pixel(int(a.x1) + 1, int(a.y1) + 1, &x1, &y1);
  draw_window_area(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

}  // namespace

bool define_tint_area(int band) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  int32_t fx = 0, fy = 0;
  const int edges = shape_input_polygons("Tint - define working area", &fx, &fy, SHAPE_MODE_NESTED);
  // Without a shape the command ends: a kept mask may have been made for another image.
  if (edges <= 0) {
    shape_free();
    free_tint_mask();
    return false;
  }
  int32_t box[4] = {fx, fy, fx, fy};
  shape_bounding_box(&box[0], &box[1], &box[2], &box[3]);
  const RtBand& b = r.bands[size_t(band)];
  bool made = false;
  // A shape without width or height encloses nothing; made stays false and the mask is dropped
  // below.
  if (box[0] != box[2] && box[1] != box[3]) {
    show_field(MSG_STATUS, "Building bitmap...");
    tool_busy_cursors(true);
    const size_t need = size_t((b.size_x + 7) / 8) * size_t(b.size_y);
    try {
      // A large enough buffer is reused. Otherwise the old one is freed first, so the two are not
      // held at the same time.
      if (s.tint_mask.size() < need) {
        std::vector<uint8_t>().swap(s.tint_mask);
        s.tint_mask.resize(need);
      }
      // A reused buffer still holds the bits of the last area.
      std::fill(s.tint_mask.begin(), s.tint_mask.end(), 0);
      made = shape_build_mask(s.tint_mask.data(), b.size_x, b.size_y, 0, 0, edges, false) != 0;
    } catch (const std::bad_alloc&) {
      show_field(MSG_STATUS, "Unable to allocate memory for bitmap");
    }
    tool_busy_cursors(false);
  }
  shape_free();
  if (!made) {
    free_tint_mask();
    return false;
  }
  // Kept so that cmd_tint can check that the mask still fits the bands before blending.
  s.tint_mask_width = b.size_x, s.tint_mask_height = b.size_y;
  int64_t* a = s.tint_area;
  // Polygons may reach beyond the image, so the box is cut to it: -5 to 700 in a band 640 wide
  // becomes 0 to 639.
  a[0] = std::max<int64_t>(box[0], 0), a[1] = std::max<int64_t>(box[1], 0);
  a[2] = std::min<int64_t>(box[2], b.size_x - 1), a[3] = std::min<int64_t>(box[3], b.size_y - 1);
  clear_field(MSG_STATUS);
  return true;
}

void cmd_tint() {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  if (!tool_picture_window(r.active) || !(r.display_mode & DM_COLOR)) return;
  // Remembered because input in other windows can change the active and selected ones during the
  // loop.
  const int window = r.active;
  const int bands[3] = {r.windows[size_t(window)].bands[0], r.windows[size_t(window)].bands[1],
                        r.windows[size_t(window)].bands[2]};
  r.selected = window;
  if (!define_tint_area(bands[0])) {
    clear_field(MSG_COMMAND);
    return;
  }
  TintRun t;
  t.area = last_tint_area();
  try {
    t.block.assign(6 * kTintPlane, 0);
  } catch (const std::bad_alloc&) {
    show_field(MSG_STATUS, "Unable to allocate memory for bitmap");
    return;
  }
  if (!build_tint_preview_mask(t, bands[0])) {
    show_field(MSG_STATUS, "Unable to allocate memory for bitmap");
    return;
  }
  {
    // The preview goes through the band maps, cut to eight bits, so it starts from mapped values
    // and not the raw pixels.
    uint16_t maps16[3][RT_LEVELS];
    for (int i = 0; i < 3; ++i)
      for (int v = 0; v < RT_LEVELS; ++v) maps16[i][v] = uint16_t(r.bands[size_t(bands[i])].band_map[size_t(v)] & 0xFF);
    const uint16_t* const maps[3] = {maps16[0], maps16[1], maps16[2]};
    uint8_t* const out[3] = {t.untinted(0), t.untinted(1), t.untinted(2)};
    render_preview(bands[0], bands[1], bands[2], int(t.area.x0), int(t.area.y0), int(t.area.x1), int(t.area.y1), maps,
                   kTintPreview, out);
  }
  // The undo step and cmd_apply belong to the first accepted round only; applying the maps again
  // would change the pixels a second time.
  bool applied = false;
  while (!r.quit) {
    // The colour mixer with the stored colour; Cancel ends the command, "Select from image"
    // asks for a pixel instead.
    int32_t mixed = int32_t(s.tint.colour & 0xFFFFFFu);
    if (mix_colour(&mixed, 0, -1) != 1) break;
    uint32_t colour = uint32_t(mixed);
    if (mixed == MIX_PICK_FROM_IMAGE || mixed < 0) {
      if (!pick_tint_colour(&colour)) break;
    }
    // Stored before the panel opens, so the mixer starts from this colour next time even if the
    // panel is cancelled.
    s.tint.colour = colour;
    // The display mode, the picture count and the panel scale are changed for the panel and put
    // back once it closes, whether accepted or cancelled.
    const uint32_t mode = r.display_mode;
    ++r.picture_count;
    if (r.display_mode & DM_TC) {
      r.display_mode &= ~DM_TC;
      set_display_colour_map();
    }
    const float scale = r.panel_scale;
    // The slider and preview positions are fixed pixel numbers, which fit the panel only at scale
    // 1.
    r.panel_scale = 1.0f;
    build_tint_panel(t, s.tint.amount);
    const int accepted = run_tint_panel(t, &s.tint.amount, colour);
    shape_panel_close(t.p);
    restore_display_mode(mode);
    --r.picture_count;
    r.panel_scale = scale;
    // Cancelling the panel leads back to the mixer and leaves the bands as they are.
    if (!accepted) continue;
    tool_busy_cursors(true);
    r.active = r.selected = window;
    if (!applied) {
      if (r.undo_enabled) {
        // Undo has to be saved before cmd_apply and the blend change any pixel.
        start_undo_step();
        save_undo(bands[0], bands[1], bands[2]);
      }
      // The pixels take the values the preview showed.
      cmd_apply();
      r.selected = window;
    }
    RtBand& red = r.bands[size_t(bands[0])];
    BlendRecord b;
    b.x0 = t.area.x0, b.y0 = t.area.y0, b.x1 = t.area.x1, b.y1 = t.area.y1;
    b.mask = s.tint_mask.data(), b.mask_row = size_t((red.size_x + 7) / 8), b.row_pixels = red.size_x;
    // The mask's row length comes from the band width, so a mask made for another size would be
    // read at the wrong places. All three bands must also match and hold pixels.
    bool sizes = s.tint_mask_width == red.size_x && s.tint_mask_height == red.size_y;
    for (int i = 0; i < 3; ++i) {
      RtBand& band = r.bands[size_t(bands[i])];
      sizes &= band.size_x == red.size_x && band.size_y == red.size_y && !band.pixels.empty();
      // Source and destination are the same plane, so the blend works in place.
      b.source[i] = band.pixels.data(), b.dest[i] = band.pixels.data();
    }
    b.amount = s.tint.amount, b.colour = colour;
    if (sizes) tint_area(b);
    redraw_tint_area(window, t.area);
    set_window_modified(window, 1);
    tool_busy_cursors(false);
    applied = true;
    const int mask = band_mask(bands[0], bands[1], bands[2]);
    for (int i = RT_WINDOWS - 1; i >= 0; --i) {
      const RtWindow& o = r.windows[size_t(i)];
      // The command's own window has just been redrawn; others follow if they share at least one
      // band with it.
      if (i == window || !tool_picture_window(i) || !(band_mask(o.bands[0], o.bands[1], o.bands[2]) & mask)) continue;
      redraw_tint_area(i, t.area);
    }
    // redraw_tint_area moved the selection, so it is put back before the histograms are collected.
    r.selected = window;
    collect_window_histograms();
    histogram_window_redraw();
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}
