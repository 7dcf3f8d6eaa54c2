// Paste (cutpaste.h): the Paste panel, the paste buffer resampled from the cut buffer
// through the display pipeline, the silhouette that follows the pointer, and the masked,
// blended write into the target bands.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/commands.h"
#include "retoucher/cutpaste.h"
#include "retoucher/display.h"
#include "retoucher/edit.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapepanel.h"
#include "retoucher/shapes.h"
#include "retoucher/windows.h"

namespace {

// Runs the paste command from its panel to the pixels in the bands. paste_cut_buffer loops over
// the panel, has build_paste_buffer resample the cut area at the chosen scale and orientation, and
// then places it at keyed coordinates or wherever follow_paste_pointer reports a point.
// place_paste sets the target bands in the shared ShapeTools state, saves undo, composites and
// redraws, in that order. The transparency is worked into the paste buffer when it is built, so
// the same value must be passed on to the compositing.
constexpr int kPasteRecord = 0x3E00;  // a display record of its own, drawing into memory
constexpr int kPasteBuffer = 0, kPastePreview = 1;

// These values index kPasteLayout and kPasteFields, so an item added or moved here must be added
// or moved in both tables as well.
enum PasteItem { kPaBox, kPaTitle, kPaCancel, kPaAccept, kPaScaleLabel, kPaScale, kPaOrientation, kPaFlip,
                 kPaMirror, kPaTransparency, kPaZero, kPaMax, kPaSlider, kPaValue, kPaLocation, kPaKeyin,
                 kPaFrame, kPaXLabel, kPaX, kPaYLabel, kPaY, kPaItems };
constexpr FormLayout kPasteLayout[kPaItems] = {
    {PANEL_BOX, nullptr, nullptr, 0, 0, 199, 267},
    {PANEL_LABEL, "Paste", nullptr, 11, 10, 128, 38},
    {PANEL_BUTTON, "\x08", nullptr, 131, 10, 159, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 160, 10, 188, 38},
    {PANEL_LABEL, "SCALE", nullptr, 11, 50, 83, 68},
    {PANEL_TEXT, nullptr, nullptr, 11, 70, 83, 91},
    {PANEL_LABEL, "ORIENTATION", nullptr, 99, 50, 188, 68},
    {PANEL_BUTTON, "flip", nullptr, 99, 70, 188, 91},
    {PANEL_BUTTON, "mirror", nullptr, 99, 93, 188, 114},
    {PANEL_LABEL, "TRANSPARENCY", nullptr, 11, 124, 188, 142},
    {PANEL_LABEL, "0%", nullptr, 11, 144, 40, 160},
    {PANEL_LABEL, "99%", nullptr, 150, 144, 188, 160},
    {PANEL_SLIDER, nullptr, nullptr, 11, 161, 188, 182},
    {PANEL_VALUE, nullptr, nullptr, 11, 184, 83, 205},
    {PANEL_LABEL, "LOCATION", nullptr, 11, 216, 188, 234},
    {PANEL_SWITCH, "dynamic", "keyin", 11, 236, 99, 257},
    {PANEL_LABEL, "", nullptr, 100, 206, 188, 257},
    {PANEL_LABEL, "x", nullptr, 115, 214, 130, 235},
    {PANEL_TEXT, nullptr, nullptr, 131, 214, 188, 235},
    {PANEL_LABEL, "y", nullptr, 115, 236, 130, 257},
    {PANEL_TEXT, nullptr, nullptr, 131, 236, 188, 257},
};
// One entry per PasteItem, nonzero for kPaScale, kPaValue, kPaX and kPaY.
constexpr int kPasteFields[kPaItems] = {0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 8};
// One more than the right and bottom edges of the box item, 199 and 267.
constexpr int kPastePanelW = 200, kPastePanelH = 268;
// The paste buffer's largest plane, in bytes (a larger one is an allocation failure).
constexpr uint64_t kPastePlaneMax = uint64_t(1) << 30;
// At 2^40 a coordinate is still exact in a double, and adding a paste size to it cannot overflow
// an int64.
constexpr double kPasteCoordMax = double(int64_t(1) << 40);



// The resampling of a cut-buffer plane about its centre at scale z, mirrored and flipped:
// into a W' x H' plane through the look-up table.
void render_paste_plane(const CutBuffer& c, const uint8_t* source, double z, int mirror, int flip,
                        int64_t w2, int64_t h2, const uint16_t* table, uint8_t* out) {
  const double m = mirror ? -1 : 1, f = flip ? -1 : 1;
  // With M[15] = 1 / z the homogeneous divide multiplies by z, so x goes to z * m * (x - (width -
  // 1) / 2) + (w2 - 1) / 2 and centre lands on centre. For width 4, z = 2 and w2 = 9, columns 0
  // and 3 go to 1 and 7, or to 7 and 1 when mirrored.
  double M[16] = {};
  M[0] = m, M[3] = (double(w2) - 1) / (2 * z) - m * (double(c.width) - 1) / 2;
  M[5] = f, M[7] = (double(h2) - 1) / (2 * z) - f * (double(c.height) - 1) / 2;
  M[10] = 1, M[15] = 1 / z;
  display_setup(kPasteRecord, 0, 0, int(w2 - 1), int(h2 - 1), RT_MODE_INDEX8, c.width, c.height, 8, table, nullptr,
                nullptr, M);
  // Here the record is given the memory it draws into; the source pixels come with the request.
  display_set_source(kPasteRecord, out);
  DrawRequest q;
  q.data = source, q.width = c.width, q.height = c.height, q.stride = c.width;
  display_write(kPasteRecord, &q);
  // Detaches the output, so the record keeps no pointer to memory that the caller may free.
  display_set_source(kPasteRecord, nullptr);
}

// The size of the paste buffer at scale z, or false past the limit.
bool paste_size(const CutBuffer& c, double z, int64_t* w2, int64_t* h2) {
  // The added 1 keeps a tiny scale from giving an empty plane: width 100 gives 51 at scale 0.5 and
  // 201 at scale 2. The sizes stay doubles until the limits are checked, so a huge scale cannot
  // overflow, and a NaN fails the first test.
  const double w = std::trunc(double(c.width) * z + 1), h = std::trunc(double(c.height) * z + 1);
  if (!(w >= 1 && h >= 1) || !(w * h <= double(kPastePlaneMax)) || w > INT32_MAX || h > INT32_MAX) return false;
  *w2 = int64_t(w), *h2 = int64_t(h);
  return true;
}

// The mask of the cut buffer at scale z into `mask` (rows of (w2 + 7) / 8 bytes), with
// `scratch` a W' x H' plane; the anchor of the reference point.
bool render_paste_mask(const CutBuffer& c, double z, int mirror, int flip, int64_t w2, int64_t h2,
                       std::vector<uint8_t>& scratch, uint8_t* mask, int64_t* ax, int64_t* ay) {
  std::vector<uint8_t> cut_mask;
  try {
    cut_mask.assign(size_t(c.width * c.height), 0);
    scratch.assign(size_t(w2 * h2), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t row = c.mask_row_bytes();
  // The bits are widened to bytes of 0 or 255 so that the mask goes through the same resampling as
  // the picture planes and lines up with them.
  for (int64_t y = 0; y < c.height; ++y)
    for (int64_t x = 0; x < c.width; ++x)
      if (mask_bit(c.mask + size_t(y) * row, x)) cut_mask[size_t(y * c.width + x)] = 255;
  render_paste_plane(c, cut_mask.data(), z, mirror, flip, w2, h2, nullptr, scratch.data());
  const size_t out_row = size_t((w2 + 7) / 8);
  std::memset(mask, 0, out_row * size_t(h2));
  // Any nonzero resampled byte sets its bit. The lowest bit is the leftmost pixel: x = 10 is bit 2
  // of byte 1.
  for (int64_t y = 0; y < h2; ++y)
    for (int64_t x = 0; x < w2; ++x)
      if (scratch[size_t(y * w2 + x)]) mask[size_t(y) * out_row + size_t(x >> 3)] |= uint8_t(1u << (x & 7));
  // The anchor is the reference point sent through the same mapping as the planes, so it marks
  // where that point lies in the scaled, mirrored and flipped paste.
  const double m = mirror ? -1 : 1, f = flip ? -1 : 1;
  *ax = int64_t(std::trunc(z * m * (double(c.ref_x) - (double(c.width) - 1) / 2) + (double(w2) - 1) / 2));
  *ay = int64_t(std::trunc(z * f * (double(c.ref_y) - (double(c.height) - 1) / 2) + (double(h2) - 1) / 2));
  return true;
}

}  // namespace

// Fills one block with three planes of w2 * h2 bytes followed by the bit mask; 51 by 41 takes 3 *
// 2091 + 7 * 41 = 6560 bytes. Each failure leaves the block empty, which is the state that
// paste_cut_buffer and paste_composite test for.
bool build_paste_buffer(double t) {
  ShapeTools& s = shape_tools();
  CutBuffer& c = s.cut;
  PasteBuffer& pb = s.paste_buffer;
  sync_cut_buffer();
  auto fail = [&] {
    std::vector<uint8_t>().swap(pb.block);
    pb.width = pb.height = 0;
    return false;
  };
  if (!c.exists()) return fail();
  int64_t w2 = 0, h2 = 0;
  if (!paste_size(c, s.paste.scale, &w2, &h2)) return fail();
  const uint64_t need = 3 * uint64_t(w2 * h2) + uint64_t((w2 + 7) / 8) * uint64_t(h2);
  try {
    if (pb.block.size() < need) {
      std::vector<uint8_t>().swap(pb.block);
      pb.block.resize(size_t(need));
    }
  } catch (const std::bad_alloc&) {
    return fail();
  }
  // A block that is large enough is reused, so bytes of the previous paste have to be cleared.
  // Outside a colour display planes 1 and 2 are not rendered and stay 0.
  std::fill(pb.block.begin(), pb.block.end(), 0);
  pb.width = w2, pb.height = h2;
  // The table serves twice. Here it scales the paste pixels by 1 - t while they are rendered;
  // after the last plane it is refilled with the factor t for the target pixels. Refilling it
  // earlier would spoil the planes.
  for (int i = 0; i < 256; ++i) pb.table[i] = t == 0 ? uint16_t(i) : uint16_t(std::trunc(i * (1 - t)));
  const int mirror = s.paste.mirror > 0, flip = s.paste.flip > 0;
  std::vector<uint8_t> scratch;
  uint8_t* base = pb.block.data();
  uint8_t* mask = base + 3 * size_t(w2 * h2);
  if (!render_paste_mask(c, s.paste.scale, mirror, flip, w2, h2, scratch, mask, &pb.anchor_x, &pb.anchor_y))
    return fail();
  const bool colour = rt().display_mode & DM_COLOR;
  for (int p = 0; p < (colour ? 3 : 1); ++p)
    render_paste_plane(c, c.planes[p], s.paste.scale, mirror, flip, w2, h2, pb.table, base + size_t(p) * size_t(w2 * h2));
  if (t != 0)
    for (int i = 0; i < 256; ++i) pb.table[i] = uint16_t(std::trunc(i * t));
  return true;
}

namespace {

// One band row from columns x0 to x1 out of paste row py of plane p (paste column 0 at
// band column c0).
void paste_composite_rows(const PasteBuffer& pb, int p, int64_t py, uint8_t* row, int64_t c0, int64_t x0,
                          int64_t x1, double t) {
  const uint8_t* plane = pb.plane(p) + size_t(py * pb.width);
  const uint8_t* mask = pb.mask() + size_t(py) * pb.mask_row_bytes();
  for (int64_t x = x0; x <= x1; ++x) {
    const int64_t px = x - c0;
    if (!mask_bit(mask, px)) continue;
    // The plane already holds its share of the blend and the table supplies the target's: at t =
    // 0.25, a paste value of 200 over 100 gives 25 + 150 = 175. Both parts are truncated, so the
    // sum stays within 255.
    row[x] = t == 0 ? plane[px] : uint8_t(pb.table[row[x]] + plane[px]);
  }
}

}  // namespace

// Writes the paste with its first column at c0 and its lowest band row at r0, clipped to the band.
// t must be the value last given to build_paste_buffer, and s.cut.bands must already name the
// target.
void paste_composite(int64_t c0, int64_t r0, double t) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  const PasteBuffer& pb = s.paste_buffer;
  const int* bands = s.cut.bands;
  if (pb.block.empty()) return;
  for (int i = 0; i < 3; ++i)
    if (bands[i] < 0 || bands[i] >= RT_BANDS) return;
  const RtBand& red = r.bands[size_t(bands[0])];
  const bool up = band_rows_up(red);
  const int64_t x0 = std::max<int64_t>(c0, 0), y0 = std::max<int64_t>(r0, 0);
  const int64_t x1 = std::min<int64_t>(c0 + pb.width - 1, red.size_x - 1);
  const int64_t y1 = std::min<int64_t>(r0 + pb.height - 1, red.size_y - 1);
  // With the same band three times one pass is enough; further passes would blend the paste over
  // its own result.
  const bool one = bands[0] == bands[1] && bands[1] == bands[2];
  for (int p = 0; p < (one ? 1 : 3); ++p) {
    RtBand& b = r.bands[size_t(bands[p])];
    // A band whose size differs from the first, or whose pixels are not all there, is left
    // untouched, because the clipping was worked out for the first band.
    if (b.size_x != red.size_x || b.size_y != red.size_y || b.pixels.size() < uint64_t(b.size_x) * uint64_t(b.size_y))
      continue;
    // Where band rows run upwards, the paste is read from its last row: with height 41, row r0
    // takes paste row 40.
    for (int64_t y = y0; y <= y1; ++y)
      paste_composite_rows(pb, p, up ? pb.height - 1 - (y - r0) : y - r0, &b.pixels[size_t(y * b.size_x)], c0, x0, x1, t);
  }
}

namespace {

// The silhouette under the pointer: a 1-bit preview drawn over a saved screen block.
struct PastePreview {
  int window = -1;
  std::vector<uint8_t> mask, scratch, saved;
  int64_t w = 0, h = 0, ax = 0, ay = 0;
  bool shown = false;
  int sx = 0, sy = 0;
};

// Does nothing when no silhouette is shown, so it can be called before any step that touches the
// screen.
void hide_preview(PastePreview& pv) {
  if (!pv.shown) return;
  Put_device_block(pv.window, rt().screen, pv.sx, pv.sy, int(pv.sx + pv.w + 1), int(pv.sy + pv.h + 1), pv.saved.data());
  Flush_draw(pv.window);
  pv.shown = false;
}

bool build_paste_preview(PastePreview& pv, int window) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  // The silhouette is measured in screen pixels, so the window's zoom is multiplied into the paste
  // scale. It needs rebuilding when the pointer enters another window.
  const double z = r.windows[size_t(window)].zoom * s.paste.scale;
  pv.window = window;
  if (!paste_size(s.cut, z, &pv.w, &pv.h)) return false;
  try {
    pv.mask.assign(size_t((pv.w + 7) / 8 * pv.h), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!render_paste_mask(s.cut, z, s.paste.mirror > 0, s.paste.flip > 0, pv.w, pv.h, pv.scratch, pv.mask.data(),
                         &pv.ax, &pv.ay))
    return false;
  int64_t bytes = 0;
  // The block runs to w + 1 and h + 1, the same extent that is saved and restored, and a little
  // larger than the silhouette.
  if (Inq_device_block_size(r.screen, 0, 0, int(pv.w + 1), int(pv.h + 1), &bytes) != 0) return false;
  try {
    pv.saved.assign(size_t(std::max<int64_t>(bytes, 0)) + 4 * size_t(pv.h + 2), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Set_fg_color(window, 0, r.rubber_band_colour);
  return true;
}

// Dynamic placement: the point where the user pastes, with the silhouette following the
// pointer. IN_DATA with the target window in `selected`, else a reset, quit or failure (-1).
int follow_paste_pointer(PastePreview& pv) {
  Retoucher& r = rt();
  for (;;) {
    uint32_t pending = 0;
    Inq_events(&pending);
    if (pending || r.quit) {
      // The silhouette is taken off before any input is handled, so nothing is drawn over it and
      // no stale block is restored later.
      hide_preview(pv);
      const int kind = r.quit ? IN_QUIT : wait_for_input("Paste", "Enter point to paste", WAIT_ONE_PASS);
      if (kind == IN_DATA || kind == IN_RESET || kind == IN_QUIT) return kind;
      continue;
    }
    int window = -1, x = 0, y = 0, inside = 0;
    // Away from a picture window the last silhouette stays where it is, and the loop idles for a
    // tick instead of spinning.
    if (Inq_mouse_on_screen(&window, &x, &y, &inside) != 0 || !inside || !tool_picture_window(window)) {
      Wait_ticks(1);
      continue;
    }
    if (window != pv.window) {
      hide_preview(pv);
      if (!build_paste_preview(pv, window)) {
        show_field(MSG_STATUS, "Unable to allocate memory for internal buffer");
        return -1;
      }
    }
    x = std::max(x, 0), y = std::max(y, 0);
    // Places the anchor, and with it the cut's reference point, under the pointer.
    const int sx = int(x - pv.ax), sy = int(y - pv.ay);
    // An unmoved pointer causes no redraw, which avoids flicker.
    if (pv.shown && sx == pv.sx && sy == pv.sy) {
      Wait_ticks(1);
      continue;
    }
    // The old silhouette must go before the block is read, or it would be saved as part of the
    // picture and put back later.
    hide_preview(pv);
    pv.sx = sx, pv.sy = sy;
    Get_device_block(window, r.screen, sx, sy, int(sx + pv.w + 1), int(sy + pv.h + 1), pv.saved.data());
    Draw_bit_block(window, 0, sx, sy, int(sx + pv.w - 1), int(sy + pv.h - 1), pv.mask.data());
    Flush_draw(window);
    pv.shown = true;
  }
}

// Redraws the target rectangle in every window showing the target bands.
void redraw_pasted(int64_t c0, int64_t r0) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  const int mask = band_mask(s.cut.bands[0], s.cut.bands[1], s.cut.bands[2]);
  const int keep = r.selected;
  for (int i = RT_WINDOWS - 1; i >= 0; --i) {
    const RtWindow& w = r.windows[size_t(i)];
    if (!tool_picture_window(i) || !(band_mask(w.bands[0], w.bands[1], w.bands[2]) & mask)) continue;
    // The conversion and drawing calls take no window argument and depend on the selected one, so
    // it is switched for each window and restored at the end.
    r.selected = i;
    int x0, y0, x1, y1;
    // c0 and r0 may be as far out as 2^40, so they are clamped before the narrowing to int.
    image_to_window_pixel(int(std::clamp<int64_t>(c0, INT32_MIN / 2, INT32_MAX / 2)),
                          int(std::clamp<int64_t>(r0, INT32_MIN / 2, INT32_MAX / 2)), &x0, &y0);
    image_to_window_pixel(int(std::clamp<int64_t>(c0 + s.paste_buffer.width + 1, INT32_MIN / 2, INT32_MAX / 2)),
                          int(std::clamp<int64_t>(r0 + s.paste_buffer.height + 1, INT32_MIN / 2, INT32_MAX / 2)), &x1,
                          &y1);
    // An image axis may run against the window's, so the corners are put in order before clipping.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    draw_window_area(std::max(x0, 0), std::max(y0, 0), std::min(x1, w.size_x), std::min(y1, w.size_y));
  }
  r.selected = keep;
}

// One placement at image point (x, y) of the target window.
void place_paste(int target, double x, double y, double t) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  tool_busy_cursors(true);
  const RtWindow& w = r.windows[size_t(target)];
  // Must come before the compositing and the redraw, as both take the target bands from here.
  for (int i = 0; i < 3; ++i) s.cut.bands[i] = w.bands[i];
  if (r.undo_enabled) save_undo(w.bands[0], w.bands[1], w.bands[2]);
  const PasteBuffer& pb = s.paste_buffer;
  const bool up = band_rows_up(r.bands[size_t(w.bands[0])]);
  // Keyed coordinates may lie anywhere: held far outside the image, where nothing lands.
  auto to_int = [](double v) { return int64_t(std::clamp(std::trunc(v), -kPasteCoordMax, kPasteCoordMax)); };
  const int64_t c0 = to_int(x - double(pb.anchor_x));
  // With rows running up, r0 is chosen so that the mirrored reading still puts the anchor row on
  // y: height 41, anchor 10 and y = 100 give r0 = 70, and band row 100 then reads paste row 40 -
  // 30 = 10.
  const int64_t r0 = up ? to_int(y + (double(pb.anchor_y) - double(pb.height) + 1)) : to_int(y - double(pb.anchor_y));
  paste_composite(c0, r0, t);
  // Every placement changes the target image.
  set_window_modified(target, 1);
  redraw_pasted(c0, r0);
  tool_busy_cursors(false);
}

// Reads a leading number and ignores what follows it, so "1.5x" gives 1.5. Empty text, infinity
// and NaN give the fallback.
double read_double(const char* text, double fallback) {
  double v = 0;
  return std::sscanf(text, "%lf", &v) == 1 && std::isfinite(v) ? v : fallback;
}

}  // namespace

void cmd_paste() {
  Retoucher& r = rt();
  if (!tool_picture_window(r.active)) return;
  ShapeTools& s = shape_tools();
  if (!s.cut.exists()) {
    show_field(MSG_STATUS, "No cut area defined");
    return;
  }
  paste_cut_buffer();
}

// Builds the panel on first use and afterwards just refreshes its state from the settings. Keyed
// placement is switched off on every opening.
void show_paste_panel() {
  ShapePanel& p = shape_panels().paste;
  if (!p.built) {
    shape_panel_build(p, kPasteLayout, kPaItems, kPasteFields, "Paste");
    shape_panel_percent_slider(p, kPaSlider, kPaValue);
    shape_panel_chain(p, {kPaBox, kPaTitle, kPaCancel, kPaAccept, kPaScaleLabel, kPaScale, kPaOrientation, kPaFlip,
                          kPaMirror, kPaTransparency, kPaZero, kPaMax, kPaSlider, kPaValue, kPaLocation, kPaKeyin});
    // The blank frame covers the area of the x and y fields: it belongs to the switch's off state,
    // the fields to its on state. Neither is in the main chain.
    p.item(kPaKeyin).off_items = shape_panel_chain(p, {kPaFrame});
    p.item(kPaKeyin).on_items = shape_panel_chain(p, {kPaXLabel, kPaX, kPaYLabel, kPaY});
  }
  const PasteSettings& s = shape_tools().paste;
  char scale[32];
  std::snprintf(scale, sizeof scale, "%0.2f", s.scale);
  shape_panel_set_text(p, kPaScale, scale);
  p.item(kPaFlip).state = s.flip > 0;
  p.item(kPaMirror).state = s.mirror > 0;
  p.item(kPaKeyin).state = 0;
  shape_panel_open(p, kPastePanelW, kPastePanelH);
}

// Accepting leads to placement and then back to the panel; cancelling, or a failure to get memory,
// ends the command. The undo step is started once, ahead of all placements of the run.
void paste_cut_buffer() {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  ShapePanel& p = shape_panels().paste;
  if (r.undo_enabled) start_undo_step();
  for (;;) {
    // Taken before negative flip and mirror values are raised to 0, so cancelling brings those
    // back too.
    const PasteSettings before = s.paste;
    if (s.paste.flip < 0) s.paste.flip = 0;
    if (s.paste.mirror < 0) s.paste.mirror = 0;
    show_paste_panel();
    bool accepted = false;
    panel_item* editing = nullptr;
    for (;;) {
      panel_item* hit = shape_panel_event(p, editing);
      editing = nullptr;
      const int id = shape_panel_index(p, hit);
      if (!hit || id == kPaCancel || id == kPaAccept) {
        if (hit) panel_redraw_changed(hit);
        accepted = id == kPaAccept;
        break;
      }
      if (id == kPaScale) {
        // Zero, negative or unreadable text is replaced by 1.00 at once, so the panel shows a
        // usable scale.
        if (!(read_double(p.text(kPaScale), 0) > 0)) {
          shape_panel_set_text(p, kPaScale, "1.00");
          panel_draw_item(hit);
        }
      } else if (id == kPaX) {
        // After x has been entered, the next event call continues editing in y.
        editing = &p.item(kPaY);
      }
    }
    shape_panel_close(p);
    if (!accepted) {
      s.paste = before;
      if (before.flip < 0 || before.mirror < 0) s.paste.flip = before.flip, s.paste.mirror = before.mirror;
      break;
    }
    s.paste.scale = read_double(p.text(kPaScale), s.paste.scale);
    if (!(s.paste.scale > 0)) s.paste.scale = 1.0;
    s.paste.flip = p.item(kPaFlip).state ? 1 : 0;
    s.paste.mirror = p.item(kPaMirror).state ? 1 : 0;
    s.paste.transparency = p.item(kPaValue).value * 0.01;
    const double t = s.paste.transparency;
    // The buffer is rebuilt just when a setting that shaped it has changed or none exists, so
    // repeated pastes skip the resampling.
    if (s.paste.scale != before.scale || s.paste.flip != before.flip || s.paste.mirror != before.mirror ||
        t != before.transparency || s.paste_buffer.block.empty()) {
      tool_busy_cursors(true);
      build_paste_buffer(t);
      tool_busy_cursors(false);
      if (s.paste_buffer.block.empty()) {
        show_field(MSG_STATUS, "Unable to allocate memory for paste buffer");
        break;
      }
    }
    // With the switch on but either coordinate left empty, placement falls back to following the
    // pointer.
    const bool keyed = p.item(kPaKeyin).state && p.text(kPaX)[0] && p.text(kPaY)[0];
    if (keyed) {
      show_field(MSG_COMMAND, "Paste");
      place_paste(r.active, read_double(p.text(kPaX), 0), read_double(p.text(kPaY), 0), t);
      continue;
    }
    // Lives across the placements of this round, so the silhouette is not rebuilt for each point
    // in the same window. A fresh one is made after the panel, when scale or orientation may
    // differ.
    PastePreview pv;
    bool failed = false;
    for (;;) {
      show_field(MSG_COMMAND, "Paste");
      show_field(MSG_PROMPT, "Enter point to paste");
      const int kind = follow_paste_pointer(pv);
      if (kind < 0) {
        failed = true;
        break;
      }
      // A reset, a quit or a point outside the picture windows ends this round and returns to the
      // panel.
      if (kind != IN_DATA || !tool_picture_window(r.selected)) break;
      double x = 0, y = 0;
      window_to_image_xy(r.last_x, r.last_y, &x, &y);
      place_paste(r.selected, x, y, t);
    }
    hide_preview(pv);
    if (failed) break;
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}
