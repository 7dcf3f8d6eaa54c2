// The cut buffer (cutpaste.h): the Cut panel and the copy of the shape's pixels and mask,
// the cut-buffer window, and Cut Mask's background removal with its mask undo. The
// cut-buffer window's bands hold copies of the planes while it is shown; closing it takes
// the pixels back into the cut buffer's block and frees the band records.
#include "retoucher/cutpaste.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "forms/layer.h"
#include "retoucher/bands.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/edit.h"
#include "retoucher/histogram.h"
#include "retoucher/mixer.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapepanel.h"
#include "retoucher/shapes.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"

namespace {

// The Cut panel's items.
enum CutItem { kCutBox, kCutTitle, kCutCancel, kCutAccept, kCutPolygons, kCutBlock, kCutCircleRadius,
               kCutCircleDiameter, kCutEllipseRadius, kCutEllipseDiameter, kCutItems };
// Indexed by CutItem, so rows and enumerators must stay in the same order. Each row ends in its
// left, top, right and bottom corners, both ends inside the item.
constexpr FormLayout kCutLayout[kCutItems] = {
    {PANEL_BOX, nullptr, nullptr, 0, 0, 199, 207},
    {PANEL_LABEL, "Cut", nullptr, 11, 10, 128, 38},
    {PANEL_BUTTON, "\x08", nullptr, 131, 10, 159, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 160, 10, 188, 38},
    {PANEL_RADIO, "nested polygons", nullptr, 11, 50, 188, 71},
    {PANEL_RADIO, "rectangular block", nullptr, 11, 75, 188, 96},
    {PANEL_RADIO, "circle by radius", nullptr, 11, 100, 188, 121},
    {PANEL_RADIO, "circle by diameter", nullptr, 11, 125, 188, 146},
    {PANEL_RADIO, "ellipse by radius", nullptr, 11, 150, 188, 171},
    {PANEL_RADIO, "ellipse by diameter", nullptr, 11, 175, 188, 196},
};
// One more than the box's last corner in kCutLayout: 0 to 199 is 200 wide, 0 to 207 is 208 high.
constexpr int kCutPanelW = 200, kCutPanelH = 208;

// Each text field stands two places after the one before it (kCmRed, kCmGreen, kCmBlue, with a
// label between). cmd_cut_bgcolor relies on this when it steps to the next field with id + 2.
enum CutMaskItem { kCmBox, kCmTitle, kCmCancel, kCmAccept, kCmLabel, kCmR, kCmRed, kCmG, kCmGreen, kCmB,
                   kCmBlue, kCmSwatch, kCmSelect, kCmMix, kCmItems };
constexpr FormLayout kCutMaskLayout[kCmItems] = {
    {PANEL_BOX, nullptr, nullptr, 0, 0, 179, 193},
    {PANEL_LABEL, "Cut Mask", nullptr, 11, 10, 108, 38},
    {PANEL_BUTTON, "\x08", nullptr, 111, 10, 139, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 140, 10, 168, 38},
    {PANEL_LABEL, "BACKGROUND COLOR", nullptr, 11, 50, 168, 71},
    {PANEL_LABEL, " r", nullptr, 11, 73, 37, 94},
    {PANEL_TEXT, nullptr, nullptr, 38, 73, 77, 94},
    {PANEL_LABEL, " g", nullptr, 11, 95, 37, 116},
    {PANEL_TEXT, nullptr, nullptr, 38, 95, 77, 116},
    {PANEL_LABEL, " b", nullptr, 11, 117, 37, 138},
    {PANEL_TEXT, nullptr, nullptr, 38, 117, 77, 138},
    {PANEL_BOX, nullptr, nullptr, 94, 73, 168, 138},
    {PANEL_BUTTON, "select from image", nullptr, 11, 140, 168, 161},
    {PANEL_BUTTON, "mix color", nullptr, 11, 162, 168, 183},
};
// Runs parallel to CutMaskItem: the entries that are not zero are those of kCmRed, kCmGreen and
// kCmBlue, the panel's text items.
constexpr int kCutMaskFields[kCmItems] = {0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, 0, 0, 0};
constexpr int kCutMaskPanelW = 180, kCutMaskPanelH = 194;



// Lays the planes and masks out in the block.
void lay_out_cut_block(CutBuffer& c) {
  // Width and height must be set, and the block already sized, before this runs. The pointers lead
  // into the block, so they go stale when it is reallocated. For 16 by 10 the planes start at 0,
  // 160 and 320 and the mask at 480.
  const size_t plane = size_t(c.width * c.height);
  uint8_t* base = c.block.data();
  for (int i = 0; i < 3; ++i) c.planes[i] = base + size_t(i) * plane;
  c.mask = base + 3 * plane;
  // The undo copy follows the mask and has the same size, which lets swap_cut_masks exchange the
  // two pointers.
  c.mask_copy = c.mask + c.mask_row_bytes() * size_t(c.height);
}

// The commands greyed while the cut-buffer window is shown.
constexpr const char* kCutGreyed[] = {
    "read_image", "save_image", "write_image", "replace_band", "set_path_name", "refetch_file", "cut", "paste",
    "toggle_hist", "rotate", "transpose", "flip", "mirror", "swap_red_green", "swap_red_blue", "swap_green_blue",
    "red_to_mono", "green_to_mono", "blue_to_mono", "mono_to_color", "linearize", "stretch_full_hist",
    "stretch_clip_in_hist", "stretch_clip_in_out_hist", "equalize_full_hist", "equalize_clip_in_hist",
    "equalize_clip_in_out_hist", "collect_hist_full", "collect_hist_area", "tune", "reset_hist",
    "set_active_window"};

}  // namespace

// Cut Mask works on the cut-buffer window alone, so it is enabled just as the commands in
// kCutGreyed are disabled. menus_for_image is the reverse and must follow when the window goes.
void menus_for_cut_buffer() {
  enable_menu_command("cut_bgcolor", 1);
  for (const char* name : kCutGreyed) enable_menu_command(name, 0);
  enable_menu_command("split_screen_enable", 0);
}

// Split screen is kept out of kCutGreyed because it does not simply come back: it is enabled again
// only with exactly one picture.
void menus_for_image() {
  enable_menu_command("cut_bgcolor", 0);
  for (const char* name : kCutGreyed) enable_menu_command(name, 1);
  enable_menu_command("split_screen_enable", rt().picture_count == 1);
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// pointers led into that block, so they are nulled with it.
void discard_cut_buffer() {
  CutBuffer& c = shape_tools().cut;
  std::vector<uint8_t>().swap(c.block);
  c.width = c.height = 0;
  c.planes[0] = c.planes[1] = c.planes[2] = nullptr;
  c.mask = c.mask_copy = nullptr;
}

// Finds the shape's box, clips it to the red band, copies the three planes and then has the mask
// built from the shape. The entered shape must therefore still exist. Each outcome but built also
// discards the earlier cut, so a failed cut never leaves old pixels behind.
CutBuild build_cut_buffer(int red, int green, int blue, int32_t fx, int32_t fy, int edges) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  CutBuffer& c = s.cut;
  int32_t box[4] = {fx, fy, fx, fy};
  shape_bounding_box(&box[0], &box[1], &box[2], &box[3]);
  // The corners are inclusive, so equal ones mean a shape one pixel wide or high, which counts as
  // void.
  if (box[0] == box[2] || box[1] == box[3]) {
    discard_cut_buffer();
    return CutBuild::void_cut;
  }
  const RtBand& rb = r.bands[size_t(red)];
  // Shapes are clamped to the image, but an ellipse may reach past it: nothing is cut there.
  const int64_t min_x = std::max<int64_t>(box[0], 0), min_y = std::max<int64_t>(box[1], 0);
  const int64_t max_x = std::min<int64_t>(box[2], rb.size_x - 1), max_y = std::min<int64_t>(box[3], rb.size_y - 1);
  // Clipping can turn the box inside out when the shape lies wholly outside the image, so the test
  // is repeated on the clipped corners.
  if (max_x <= min_x || max_y <= min_y) {
    discard_cut_buffer();
    return CutBuild::void_cut;
  }
  // A new cut does not inherit the scale, flip and mirror settings of the last paste.
  s.paste.scale = 1.0;
  s.paste.flip = s.paste.mirror = -1;
  // The width is rounded up to a multiple of 8 so that a mask row fills whole bytes: columns 10 to
  // 20 are 11 pixels, and (10 + 8) & ~7 gives 16.
  const int64_t W = (max_x - min_x + 8) & ~int64_t(7), H = max_y - min_y + 1;
  // Three planes of a byte a pixel and two masks of a bit a pixel: 16 by 10 needs 480 + 40 = 520
  // bytes.
  const uint64_t need = 3 * uint64_t(W) * uint64_t(H) + 2 * uint64_t(W / 8) * uint64_t(H);
  try {
    // Thrown by hand so that a cut over the limit takes the same way out as a failed allocation.
    if (need > r.band_limit * 3) throw std::bad_alloc();
    // A block that is already large enough is reused. Otherwise the old one is released first, so
    // that both are not held at once.
    if (c.block.size() < need) {
      std::vector<uint8_t>().swap(c.block);
      c.block.resize(size_t(need));
    }
  } catch (const std::bad_alloc&) {
    discard_cut_buffer();
    return CutBuild::no_memory;
  }
  // A reused block still holds the last cut. Clearing it matters because rows and columns that a
  // band lacks are skipped below and must read as 0.
  std::fill(c.block.begin(), c.block.end(), 0);
  c.width = W, c.height = H;
  c.bands[0] = red, c.bands[1] = green, c.bands[2] = blue;
  lay_out_cut_block(c);
  const bool up = band_rows_up(rb);
  const int bands[3] = {red, green, blue};
  for (int p = 0; p < 3; ++p) {
    const RtBand& b = r.bands[size_t(bands[p])];
    for (int64_t y = min_y; y <= max_y; ++y) {
      // When the band's rows run upwards the cut is stored in reverse: with min_y 5 and H 10,
      // image row 5 goes to row 9 and row 14 to row 0.
      const int64_t row = up ? H - 1 - (y - min_y) : y - min_y;
      // The box was clipped to the red band only. A green or blue band may be smaller or hold
      // fewer pixels, so each row is checked against its own band.
      if (y >= b.size_y || uint64_t((y + 1) * b.size_x) > b.pixels.size()) continue;
      // The count stops at this band's last column and is zero or less when the band ends left of
      // the box.
      const int64_t n = std::min<int64_t>(max_x, b.size_x - 1) - min_x + 1;
      if (n > 0) std::memcpy(c.planes[p] + size_t(row * W), &b.pixels[size_t(y * b.size_x + min_x)], size_t(n));
    }
  }
  // The first entered point relative to the clipped box: fx 25 with min_x 10 gives 15. It counts
  // in image rows, so it is not reversed when the stored rows are.
  c.ref_x = int64_t(fx) - min_x, c.ref_y = int64_t(fy) - min_y;
  if (shape_build_mask(c.mask, W, H, min_x, min_y, edges, up) == 0) {
    discard_cut_buffer();
    return CutBuild::no_mask;
  }
  // Columns past the box are no part of the cut.
  const int64_t box_w = max_x - min_x + 1;
  // With 11 box columns in a width of 16, this clears bits 3 to 7 of each row's second byte. Bit 0
  // of a byte is its leftmost pixel.
  for (int64_t y = 0; y < H; ++y)
    for (int64_t x = box_w; x < W; ++x) c.mask[size_t(y) * c.mask_row_bytes() + size_t(x >> 3)] &= uint8_t(~(1u << (x & 7)));
  return CutBuild::built;
}

// The panel is built once and polygons preselected only then, so later openings keep the user's
// last choice.
void show_cut_panel() {
  ShapePanel& p = shape_panels().cut;
  if (!p.built) {
    shape_panel_build(p, kCutLayout, kCutItems, nullptr, "Cut");
    p.item(kCutPolygons).state = 1;
  }
  shape_panel_open(p, kCutPanelW, kCutPanelH);
}

// Reads the text fields, not the stored background, so the swatch follows edits that have not been
// accepted yet.
void show_cut_mask_colour() {
  ShapePanel& p = shape_panels().cut_mask;
  shape_panel_swatch(p, kCmSwatch, shape_panel_int(p, kCmRed, 0), shape_panel_int(p, kCmGreen, 0),
                     shape_panel_int(p, kCmBlue, 0));
}

// Pass false to reopen the panel after a colour was picked; loading the stored background then
// would overwrite the picked values.
void show_cut_mask_panel(bool initialise) {
  ShapePanel& p = shape_panels().cut_mask;
  shape_panel_build(p, kCutMaskLayout, kCmItems, kCutMaskFields, "Cut Mask");
  if (initialise) {
    const uint32_t c = shape_tools().cut.background;
    // The background is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // 0x0A1480 shows as 10, 20 and 128.
    shape_panel_set_text(p, kCmRed, std::to_string((c >> 16) & 0xFF));
    shape_panel_set_text(p, kCmGreen, std::to_string((c >> 8) & 0xFF));
    shape_panel_set_text(p, kCmBlue, std::to_string(c & 0xFF));
  }
  shape_panel_open(p, kCutMaskPanelW, kCutMaskPanelH);
  show_cut_mask_colour();
}

namespace {

// A picture window whose bands the cut can copy: a binary band keeps packed bits, while
// the cut buffer holds a byte a pixel.
bool cut_source_window(int window) {
  if (!tool_picture_window(window)) return false;
  for (int band : rt().windows[size_t(window)].bands)
    if (!band_holds_bytes(band)) return false;
  return true;
}

}  // namespace

// Runs the panel until accept or cancel, takes the shape with the chosen input and builds the cut
// buffer from the selected window's bands. Cancelling leaves edges at 0, which skips the build and
// keeps any earlier cut, while the clean-up at the end still runs.
void cmd_cut() {
  Retoucher& r = rt();
  if (!tool_picture_window(r.active)) return;
  r.selected = r.active;
  ShapePanel& p = shape_panels().cut;
  show_cut_panel();
  bool accepted = false;
  for (;;) {
    panel_item* hit = shape_panel_event(p, nullptr);
    const int id = shape_panel_index(p, hit);
    if (hit && (id == kCutCancel || id == kCutAccept)) panel_redraw_changed(hit);
    if (!hit || id == kCutCancel) break;
    if (id == kCutAccept) {
      accepted = true;
      break;
    }
  }
  shape_panel_close(p);
  int32_t fx = 0, fy = 0;
  int edges = 0;
  if (accepted) {
    struct Choice {
      int item, input, kind;
      const char* title;
    } const choices[] = {{kCutPolygons, 0, 0, "Cut by polygon"},
                         {kCutBlock, 1, 0, "Cut by block"},
                         {kCutCircleRadius, 2, SHAPE_CIRCLE | SHAPE_BY_RADIUS, "Cut by circle radius"},
                         {kCutCircleDiameter, 2, SHAPE_CIRCLE | SHAPE_BY_DIAMETER, "Cut by circle diameter"},
                         {kCutEllipseRadius, 2, SHAPE_ELLIPSE | SHAPE_BY_RADIUS, "Cut by ellipse radius"},
                         {kCutEllipseDiameter, 2, SHAPE_ELLIPSE | SHAPE_BY_DIAMETER, "Cut by ellipse diameter"}};
    // The first radio button that is set decides the input.
    for (const Choice& ch : choices) {
      if (!p.item(ch.item).state) continue;
      if (ch.input == 0) edges = shape_input_polygons(ch.title, &fx, &fy, SHAPE_MODE_NESTED);
      else if (ch.input == 1) edges = shape_input_block(ch.title, &fx, &fy);
      else edges = shape_input_ellipse(ch.title, &fx, &fy, ch.kind);
      break;
    }
  }
  CutBuffer& c = shape_tools().cut;
  if (edges > 0 && cut_source_window(r.selected)) {
    clear_field(MSG_STATUS);
    clear_field(MSG_PROMPT);
    const RtWindow& w = r.windows[size_t(r.selected)];
    show_field(MSG_STATUS, "Building cut buffer...");
    tool_busy_cursors(true);
    if (build_cut_buffer(w.bands[0], w.bands[1], w.bands[2], fx, fy, edges) == CutBuild::no_memory)
      show_field(MSG_STATUS, "Unable to allocate memory for cut buffer");
  }
  // The shape may go only now, since build_cut_buffer draws its box and mask from it.
  shape_free();
  tool_busy_cursors(false);
  clear_field(MSG_COMMAND);
  // Without a cut the status line stays, so the message about memory can still be read.
  if (c.exists()) clear_field(MSG_STATUS);
  enable_menu_command("toggle_cut", c.exists());
}

// The window's bands are the newer copy while it is shown, so this must run before they are freed
// or the planes are read. It does nothing without a cut or when c.window is not a cut-buffer
// window.
void sync_cut_buffer() {
  const Retoucher& r = rt();
  CutBuffer& c = shape_tools().cut;
  if (!c.exists() || !tool_picture_window(c.window) || !(r.windows[size_t(c.window)].flags & WIN_CUT_BUFFER)) return;
  const RtWindow& w = r.windows[size_t(c.window)];
  for (int p = 0; p < 3; ++p) {
    const int b = w.bands[p];
    if (b < 0 || b >= RT_BANDS) continue;
    const RtBand& band = r.bands[size_t(b)];
    const size_t n = size_t(c.width * c.height);
    // A band whose size differs from the cut's is passed over, and that plane keeps the pixels it
    // had.
    if (band.size_x == c.width && band.size_y == c.height && band.pixels.size() >= n)
      std::memcpy(c.planes[p], band.pixels.data(), n);
  }
}

// Allocates three bands of the cut's size, copies the planes into them and opens a window on them.
// The menus are switched beforehand and switched back if no window opens.
void cmd_display_cut() {
  Retoucher& r = rt();
  if (!tool_picture_window(r.active)) return;
  CutBuffer& c = shape_tools().cut;
  if (!c.exists()) {
    show_field(MSG_STATUS, "No cut area defined");
    return;
  }
  // If the cut is already on show, edits made in its window are fetched first, so the new bands
  // start from them.
  sync_cut_buffer();
  const std::string names[3] = {"cut buffer", "cut buffer", "cut buffer"};
  int inc = 1, red = -1, green = -1, blue = -1;
  if (!allocate_image_bands(c.width, c.height, &inc, FMT_NONE, names, &red, &green, &blue)) {
    for (int b : {red, green, blue})
      if (b >= 0 && b < RT_BANDS && r.bands[size_t(b)].bytes == 0) clear_band(b);
    return;
  }
  menus_for_cut_buffer();
  check_menu_command("toggle_cut", 1);
  c.bands[0] = red, c.bands[1] = green, c.bands[2] = blue;
  const size_t row = c.mask_row_bytes();
  // Pixels outside the mask are zeroed in the cut buffer itself, not just in the bands shown.
  for (int64_t y = 0; y < c.height; ++y)
    for (int64_t x = 0; x < c.width; ++x)
      if (!mask_bit(c.mask + size_t(y) * row, x))
        for (uint8_t* plane : c.planes) plane[size_t(y * c.width + x)] = 0;
  const int bands[3] = {red, green, blue};
  for (int p = 0; p < 3; ++p) {
    RtBand& b = r.bands[size_t(bands[p])];
    b.format &= ~FMT_CODE_MASK;
    std::memcpy(b.pixels.data(), c.planes[p], size_t(c.width * c.height));
  }
  show_field(MSG_STATUS, "Collecting histograms...");
  for (int b : bands) collect_band_histogram(b, 0, 0, int(c.width - 1), int(c.height - 1));
  clear_field(MSG_STATUS);
  clear_field(MSG_KEYIN);
  // Split screen is switched off only while the window is opened; or-ing the saved bit back leaves
  // it off if it was off before.
  const uint32_t split = r.display_mode & DM_SPLIT_SCR;
  r.display_mode &= ~DM_SPLIT_SCR;
  const int before = r.active;
  display_image_bands(red, green, blue);
  r.display_mode |= split;
  tool_state().cut_mask_changed = false;
  // A changed active window is the sign that one was opened. The flag set here is what
  // sync_cut_buffer, cmd_toggle_cut and the Cut Mask functions test for.
  if (r.active != before && tool_picture_window(r.active)) {
    r.windows[size_t(r.active)].flags |= WIN_CUT_BUFFER;
    c.window = r.active;
  } else {
    // No window could be opened: the bands go back.
    for (int b : bands) free_band(b);
    menus_for_image();
    check_menu_command("toggle_cut", 0);
  }
  tool_busy_cursors(false);
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_PROMPT);
}

void cmd_toggle_cut() {
  Retoucher& r = rt();
  if (tool_picture_window(r.active)) {
    const RtWindow& w = r.windows[size_t(r.active)];
    if ((w.flags & WIN_CUT_BUFFER) && !(w.flags & WIN_COLLAPSED)) {
      close_window(r.active);
      return;
    }
  }
  cmd_display_cut();
}

// The order matters: sync_cut_buffer needs both c.window and the bands, so the number is reset
// after it and the bands are freed last.
void close_cut_window(int window) {
  CutBuffer& c = shape_tools().cut;
  menus_for_image();
  check_menu_command("toggle_cut", 0);
  if (c.window == window) {
    sync_cut_buffer();
    c.window = -1;
  }
  free_window_bands(window);
}

// Called before the mask is altered. Mask and copy are then equal, hence the changed flag is
// cleared; cmd_cut_bgcolor sets it once the removal has cleared bits.
void save_cut_mask() {
  CutBuffer& c = shape_tools().cut;
  if (c.exists()) std::memcpy(c.mask_copy, c.mask, c.mask_row_bytes() * size_t(c.height));
  tool_state().cut_mask_changed = false;
}

// Only the pointers change places, so a second call restores the first state. The current mask may
// thus lie in either half of the mask storage; use the pointers, not offsets into the block.
void swap_cut_masks() {
  CutBuffer& c = shape_tools().cut;
  std::swap(c.mask, c.mask_copy);
}

// Clears each pixel that matches the colour exactly in all three bands, along with its mask bit.
// The mask changes at once, but the cut buffer's planes get the new pixels only at the next
// sync_cut_buffer. The box is inclusive and is left untouched when nothing matches.
bool remove_cut_background(uint32_t colour, int64_t box[4]) {
  Retoucher& r = rt();
  CutBuffer& c = shape_tools().cut;
  const int active = r.active;
  if (!c.exists() || !tool_picture_window(active) || !(r.windows[size_t(active)].flags & WIN_CUT_BUFFER)) return false;
  const RtWindow& w = r.windows[size_t(active)];
  RtBand* b[3];
  for (int p = 0; p < 3; ++p) b[p] = &r.bands[size_t(w.bands[p])];
  const int64_t width = std::min<int64_t>(b[0]->size_x, c.width), height = std::min<int64_t>(b[0]->size_y, c.height);
  const uint8_t want[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  bool any = false;
  const size_t row = c.mask_row_bytes();
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      // Steps by the band's own row length, which may exceed the clipped width.
      const size_t at = size_t(y * b[0]->size_x + x);
      if (b[0]->pixels[at] != want[0] || b[1]->pixels[at] != want[1] || b[2]->pixels[at] != want[2]) continue;
      for (RtBand* band : b) band->pixels[at] = 0;
      // Column 11 is bit 3 of the row's second byte, so that byte is and-ed with 0xF7.
      c.mask[size_t(y) * row + size_t(x >> 3)] &= uint8_t(~(1u << (x & 7)));
      if (!any) box[0] = box[2] = x, box[1] = box[3] = y;
      box[0] = std::min(box[0], x), box[2] = std::max(box[2], x);
      box[1] = std::min(box[1], y), box[3] = std::max(box[3], y);
      any = true;
    }
  return any;
}

// Edits the colour in the panel, where it can also be picked from the image or mixed, and on
// accept removes it from the active cut-buffer window, with undo if enabled.
void cmd_cut_bgcolor() {
  Retoucher& r = rt();
  if (!tool_picture_window(r.active) || !(r.display_mode & DM_COLOR) ||
      !(r.windows[size_t(r.active)].flags & WIN_CUT_BUFFER))
    return;
  CutBuffer& c = shape_tools().cut;
  ShapePanel& p = shape_panels().cut_mask;
  uint32_t mode = r.display_mode;
  // Captures mode by reference, so after a pick it restores the mode read back then and not the
  // one found at the start.
  auto restore_mode = [&] {
    restore_display_mode(mode);
  };
  show_cut_mask_panel(true);
  bool accepted = false;
  panel_item* editing = nullptr;
  for (;;) {
    panel_item* hit = shape_panel_event(p, editing);
    editing = nullptr;
    const int id = shape_panel_index(p, hit);
    if (!hit || id == kCmCancel || id == kCmAccept) {
      if (hit) panel_redraw_changed(hit);
      accepted = id == kCmAccept;
      break;
    }
    if (id == kCmSelect) {
      // The panel is closed and the display mode restored before picking, so that the image is
      // shown as usual while the user points at it.
      shape_panel_close(p);
      restore_mode();
      std::string v[3];
      if (pick_image_colour("Cut Background Color", v, 0)) {
        shape_panel_set_text(p, kCmRed, v[0]);
        shape_panel_set_text(p, kCmGreen, v[1]);
        shape_panel_set_text(p, kCmBlue, v[2]);
      }
      p.item(kCmSelect).state = 0;
      // Picking may have changed the display mode, so the value to restore is read again.
      mode = r.display_mode;
      show_cut_mask_panel(false);
    } else if (id == kCmMix) {
      static constexpr int kCmColourFields[3] = {kCmRed, kCmGreen, kCmBlue};
      p.item(kCmMix).state = 0;
      shape_panel_mix(p, kCmColourFields, MIX_OVER_POPUP);
      show_cut_mask_colour();
    } else if (id == kCmRed || id == kCmGreen || id == kCmBlue) {
      // An emptied field becomes 0, so each component has a number when the colour is read.
      if (!p.text(id)[0]) shape_panel_set_text(p, id, "0");
      panel_draw_item(hit);
      show_cut_mask_colour();
      // Entry moves on from red to green to blue; after blue no field is being edited.
      if (id != kCmBlue) editing = &p.item(id + 2);
    }
  }
  shape_panel_close(p);
  restore_mode();
  if (accepted) {
    tool_busy_cursors(true);
    // The fields are still readable after the panel has closed. Only the low byte of each counts:
    // 300 becomes 44.
    c.background = uint32_t((shape_panel_int(p, kCmRed, 0) & 0xFF) << 16 | (shape_panel_int(p, kCmGreen, 0) & 0xFF) << 8 |
                            (shape_panel_int(p, kCmBlue, 0) & 0xFF));
    const RtWindow& w = r.windows[size_t(r.active)];
    if (r.undo_enabled) {
      // The step is opened and both pixels and mask are saved before the removal, which overwrites
      // them in place.
      start_undo_step();
      save_undo(w.bands[0], w.bands[1], w.bands[2]);
      save_cut_mask();
    }
    int64_t box[4] = {0, 0, 0, 0};
    if (remove_cut_background(c.background, box)) {
      r.selected = r.active;
      if (r.undo_enabled) tool_state().cut_mask_changed = true;
      int x0, y0, x1, y1;
      image_to_window_pixel(int(box[0]), int(box[1]), &x0, &y0);
      // The far corner is taken one pixel on, because the box includes its last pixel: columns 4
      // to 9 are redrawn from the edge of 4 to the edge of 10. The min and max below put the
      // corners in order whichever way the window maps rows.
      image_to_window_pixel(int(box[2]) + 1, int(box[3]) + 1, &x1, &y1);
      draw_window_area(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    }
    tool_busy_cursors(false);
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}
