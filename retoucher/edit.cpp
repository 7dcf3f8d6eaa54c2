// Pixel editing (edit.h): the shared undo buffer, the brushes' pixel steps and strokes,
// the undo, grid and readout commands, the graphics colours of the panels and the forms
// library's colour translation. The brush and colour panels are in edit_panels.cpp.
#include "retoucher/edit.h"
#include "retoucher/cutpaste.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "forms/fi.h"
#include "forms/layer.h"
#include "retoucher/commands.h"
#include "retoucher/histogram.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"
#include "scout/panel/panel.h"

namespace {

// Band and window numbers come from window records and callers unchecked, so the functions below
// test them before indexing rt().bands or rt().windows. A window without a second or third band
// can hold an out-of-range number there.
bool edit_band_ok(int b) { return b >= 0 && b < RT_BANDS; }
bool edit_window_ok(int w) { return w >= 0 && w < RT_WINDOWS; }

// The distinct bands of a window's three, in order.
int distinct_bands(int red, int green, int blue, int out[3]) {
  // Out-of-range bands are dropped and repeats kept once, first occurrence first: {5, 5, 7} gives
  // {5, 7} and returns 2. Callers that swap or blur depend on this, because swapping one band
  // twice would restore it and blurring it twice would double the effect.
  int n = 0;
  for (int b : {red, green, blue}) {
    if (!edit_band_ok(b)) continue;
    if (std::find(out, out + n, b) == out + n) out[n++] = b;
  }
  return n;
}

// Blur moves a neighbour's difference beyond this by a sixteenth.
constexpr int kBlurThreshold = 7;
constexpr int kBlurShift = 4;

// Reserved colour indices of the colour-table display.
constexpr int kIndexBlack = 0, kIndexGray = 2, kIndexYellow = 4, kIndexLightGray = 5,
              kIndexDarkGray = 6, kIndexRed = 8, kIndexGreen = 9, kIndexBlue = 10;
// These are 0xRRGGBB values. draw_grid reverses the byte order before handing one to the graphics
// library.
constexpr int32_t kRgbWhite = 0xFFFFFF, kRgbGray = 0x888888, kRgbRed = 0xFF0000,
                  kRgbGreen = 0x00FF00, kRgbBlue = 0x0000FF, kRgbYellow = 0xFFFF00;

// The highest index of a display with that many planes: 8 planes give 255. From 31 planes on the
// constant is returned, because the shift would overflow an int.
int white_index(int planes) { return planes >= 31 ? 0x7FFFFFFF : (1 << planes) - 1; }

bool true_colour_display() { return rt().display_mode & DM_TC; }

}  // namespace

// The state is created on first use and owned by the Retoucher, so callers need no setup call. The
// reference is good for as long as r.tools keeps the same object.
ToolState& tool_state() {
  Retoucher& r = rt();
  if (!r.tools) r.tools = std::make_shared<ToolState>();
  return *r.tools;
}

// ---- Undo ---------------------------------------------------------------------------------

void start_undo_step() {
  // Clearing the mark on each band makes the next save_undo take a fresh copy. It has to run once
  // before an edit begins; run again in the middle of a stroke, it would let the half-finished
  // pixels replace the saved ones.
  for (RtBand& b : rt().bands) b.format &= ~FMT_UNDO_CURRENT;
}

// Makes sure the band has an undo buffer as large as its pixels, without copying them; save_undo
// does the copying. Returns 1 when the buffer is there. A tiled band gets nothing allocated here
// and reports whether it already has an undo tile.
int alloc_undo_buffer(int band) {
  Retoucher& r = rt();
  if (!edit_band_ok(band)) return 0;
  RtBand& b = r.bands[size_t(band)];
  // A new undo step on the cut buffer's first band replaces the one Cut Mask left, so cmd_undo
  // must no longer exchange the masks along with the bands.
  if (edit_window_ok(r.active) && (r.windows[size_t(r.active)].flags & WIN_CUT_BUFFER) &&
      r.windows[size_t(r.active)].bands[0] == band)
    tool_state().cut_mask_changed = false;
  if (b.format & FMT_TILED) return b.undo_tile != 0;
  // A buffer of the right size is reused with its old contents. A size mismatch, as after the
  // band's pixels were resized, falls through to a new allocation.
  if (b.undo.size() == b.pixels.size() && !b.pixels.empty()) return 1;
  try {
    b.undo.assign(b.pixels.size(), 0);
  } catch (const std::bad_alloc&) {
    // An empty buffer makes undo_swap pass over the band, so a failed allocation cannot bring back
    // stale pixels.
    b.undo.clear();
    show_field(MSG_STATUS, "failed to allocate memory for undo buffer");
    beep(0);
    return 0;
  }
  return 1;
}

// Copies the bands about to be edited, once per undo step. It may be called before every dab of a
// stroke: the first call copies and marks the band, later ones find the mark and keep the copy
// from before the stroke.
void save_undo(int red, int green, int blue) {
  Retoucher& r = rt();
  if (!r.undo_enabled || !edit_window_ok(r.active)) return;
  int list[3];
  const int n = distinct_bands(red, green, blue, list);
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(list[i])];
    if (b.format & FMT_UNDO_CURRENT) continue;
    // Marked also when no copy could be made: undo then leaves the band as it is.
    if (alloc_undo_buffer(list[i]) && !(b.format & FMT_TILED))
      std::copy(b.pixels.begin(), b.pixels.end(), b.undo.begin());
    b.format |= FMT_UNDO_CURRENT;
  }
}

// Exchanges current and saved pixels instead of copying back, so a second call redoes what the
// first undid. Returns 0, with nothing redrawn, when no band had anything to exchange. The undo
// marks stay as they are, so the next edit needs start_undo_step before its own copy is taken.
int undo_swap(int red, int green, int blue) {
  Retoucher& r = rt();
  int list[3];
  const int n = distinct_bands(red, green, blue, list);
  bool any = false;
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(list[i])];
    // A band held as an image exchanges the ids of its two images; no pixels move.
    if (b.image_id && b.undo_tile) {
      std::swap(b.image_id, b.undo_tile);
      // The sizes must agree, since b.pixels takes over the undo vector whole and other code
      // indexes it by the band's dimensions.
      any = true;
    } else if (!b.undo.empty() && b.undo.size() == b.pixels.size()) {
      b.pixels.swap(b.undo);
      any = true;
    }
  }
  if (!any) return 0;
  show_field(MSG_STATUS, "Collecting histogram");
  collect_window_histograms();
  if (r.histogram_window >= 0) {
    // The histogram window is made the selected one just for this call, and the user's selection
    // is put back afterwards.
    const int keep = r.selected;
    r.selected = r.histogram_window;
    draw_histogram(0, 0, -1, -1);
    r.selected = keep;
  }
  show_field(MSG_STATUS, "Displaying image");
  redraw_band_windows(band_mask(red, green, blue));
  clear_field(MSG_STATUS);
  return 1;
}

// ---- Brush steps ----------------------------------------------------------------------------

void blur_pixel(int band, int x, int y) {
  if (!edit_band_ok(band)) return;
  RtBand& b = rt().bands[size_t(band)];
  const int64_t w = b.size_x, h = b.size_y;
  // Besides the coordinates, the storage is checked: a band with fewer than one byte per pixel in
  // memory is left untouched.
  if (x < 0 || y < 0 || x >= w || y >= h || b.pixels.size() < uint64_t(w * h)) return;
  uint8_t* px = b.pixels.data();
  const int c = px[y * w + x];
  // The centre's new value is gathered in e while each difference is taken from the original c, so
  // the result does not depend on the order of the neighbours.
  int e = c;
  static constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  for (const auto& d : kNeighbours) {
    const int64_t nx = x + d[0], ny = y + d[1];
    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
    uint8_t& neighbour = px[ny * w + nx];
    const int diff = c - neighbour;
    // What a neighbour gains the centre loses, keeping their sum. With c = 100, a neighbour of 60
    // differs by 40 and moves by 2, to 62, and the centre drops to 98; a neighbour of 110 differs
    // by -10 and moves by -1, to 109, and the centre rises by 1. A difference of 8 to 15 passes
    // the threshold but shifts to 0.
    if (diff > kBlurThreshold || diff < -kBlurThreshold) {
      // An arithmetic shift: toward minus infinity for a negative difference.
      const int move = diff >= 0 ? diff >> kBlurShift : -((-diff + 15) >> kBlurShift);
      neighbour = uint8_t(std::clamp(neighbour + move, 0, 255));
      e -= move;
    }
  }
  px[y * w + x] = uint8_t(std::clamp(e, 0, 255));
}

// Fills a square around (x, y), clipped to each band, with one value per band. Bands are not
// reduced to distinct ones here: if one band is given for several colours, the last value written
// stays. Undo is left to the caller, who has to call save_undo first.
void paint_brush_square(int red_band, int green_band, int blue_band, int x, int y, int size,
                        int red, int green, int blue) {
  Retoucher& r = rt();
  // For an even size the extra pixel lies to the right and below: size 4 gives half = 1 and covers
  // x - 1 to x + 2, size 5 covers x - 2 to x + 2. A size of 0 gives an empty range.
  const int half = (size - 1) / 2;
  const int bands[3] = {red_band, green_band, blue_band};
  const int values[3] = {red & 0xFF, green & 0xFF, blue & 0xFF};
  for (int s = 0; s < 3; ++s) {
    if (!edit_band_ok(bands[s])) continue;
    RtBand& b = r.bands[size_t(bands[s])];
    const int64_t w = b.size_x, h = b.size_y;
    if (b.pixels.size() < uint64_t(w * h)) continue;
    const int64_t x0 = std::max<int64_t>(0, int64_t(x) - half),
                  x1 = std::min<int64_t>(w - 1, int64_t(x) + size - half - 1);
    const int64_t y0 = std::max<int64_t>(0, int64_t(y) - half),
                  y1 = std::min<int64_t>(h - 1, int64_t(y) + size - half - 1);
    for (int64_t yy = y0; yy <= y1; ++yy)
      for (int64_t xx = x0; xx <= x1; ++xx) b.pixels[size_t(yy * w + xx)] = uint8_t(values[s]);
  }
}

// Runs blur_pixel over a clipped square, in place and row by row, so each step sees the changes of
// the steps before it and also alters pixels one beyond the square. Each distinct band is blurred
// once, even when a window shows it in all three colours.
void blur_brush_square(int red_band, int green_band, int blue_band, int x, int y, int size) {
  int list[3];
  const int n = distinct_bands(red_band, green_band, blue_band, list);
  // For an even size the extra pixel lies to the left and above: size 4 covers x - 2 to x + 1.
  const int64_t x0 = int64_t(x) - size / 2, y0 = int64_t(y) - size / 2;
  for (int i = 0; i < n; ++i) {
    const RtBand& b = rt().bands[size_t(list[i])];
    for (int64_t yy = std::max<int64_t>(0, y0); yy < std::min<int64_t>(b.size_y, y0 + size); ++yy)
      for (int64_t xx = std::max<int64_t>(0, x0); xx < std::min<int64_t>(b.size_x, x0 + size); ++xx)
        blur_pixel(list[i], int(xx), int(yy));
  }
}

// ---- Undo commands --------------------------------------------------------------------------

void cmd_undo() {
  Retoucher& r = rt();
  if (!edit_window_ok(r.active) || !r.undo_enabled) return;
  const RtWindow& w = r.windows[size_t(r.active)];
  show_field(MSG_COMMAND, "Undo");
  // After Cut Mask the cut buffer's two masks are exchanged with its bands.
  const bool masks = (w.flags & WIN_CUT_BUFFER) && tool_state().cut_mask_changed;
  // The masks follow only when the bands were really exchanged; otherwise masks and bands would
  // belong to different states.
  if (undo_swap(w.bands[0], w.bands[1], w.bands[2]) && masks) swap_cut_masks();
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_PROMPT);
}

// Existing undo buffers are kept when undo is switched off, but save_undo then copies nothing.
void cmd_toggle_undo() {
  Retoucher& r = rt();
  if (r.undo_enabled) {
    r.undo_enabled = false;
    check_menu_command("toggle_undo", 0);
    show_field(MSG_STATUS, "Undo disabled");
  } else {
    r.undo_enabled = true;
    // Edits made while undo was off were not recorded, so an earlier Cut Mask no longer matches
    // what the buffers hold.
    tool_state().cut_mask_changed = false;
    check_menu_command("toggle_undo", 1);
    show_field(MSG_STATUS, "Undo enabled");
  }
}

void cmd_enable_undo() {
  Retoucher& r = rt();
  // Cleared only on a real change from off to on; enabling undo when it is already on must not
  // lose the pending mask exchange.
  if (!r.undo_enabled) tool_state().cut_mask_changed = false;
  r.undo_enabled = true;
  show_field(MSG_STATUS, "Undo enabled");
}

void cmd_disable_undo() {
  rt().undo_enabled = false;
  show_field(MSG_STATUS, "Undo disabled");
}

// ---- Grid -----------------------------------------------------------------------------------

void draw_grid(int, int, int, int) {
  // Works on the selected window, so a caller has to set r.selected first. The hook's rectangle is
  // ignored and the lines for the whole visible part are drawn each time.
  Retoucher& r = rt();
  const int window = r.selected;
  if (!edit_window_ok(window)) return;
  const RtWindow& w = r.windows[size_t(window)];
  // At or below GRID_MIN_ZOOM nothing is drawn; grid_windows makes the same test.
  if (!is_picture_window(w) || w.zoom <= GRID_MIN_ZOOM || !edit_band_ok(w.bands[0])) return;
  const RtBand& band = r.bands[size_t(w.bands[0])];
  const ToolState& t = tool_state();
  // The colour: an index, or in true colour an RGB value (reserved colours by their RGB).
  if (true_colour_display()) {
    // Values up to 15 are reserved colour numbers even in true colour, larger ones are taken as
    // RGB. A grid colour of 8 is therefore looked up, while 0xFFFFFF is used directly.
    const uint32_t rgb = t.grid_colour > 15 ? uint32_t(t.grid_colour) : reserved_colour(t.grid_colour);
    // Swaps the red and blue bytes: 0xFF0000 becomes 0x0000FF.
    Set_fg_color(window, 0, (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
  } else {
    Set_fg_index(window, t.grid_colour);
  }
  Set_line_weight(window, 0);
  int xs[4], ys[4];
  // All four corners are converted because in a turned or mirrored view any of them can hold the
  // smallest or largest image coordinate.
  const int corners[4][2] = {{0, 0}, {w.size_x - 1, 0}, {0, w.size_y - 1}, {w.size_x - 1, w.size_y - 1}};
  for (int i = 0; i < 4; ++i) {
    window_to_image_pixel(corners[i][0], corners[i][1], &xs[i], &ys[i]);
    // The upper limit is the size itself, not size - 1: lines run along pixel edges, and a band
    // 100 pixels wide has edges 0 to 100.
    xs[i] = std::clamp(xs[i], 0, band.size_x);
    ys[i] = std::clamp(ys[i], 0, band.size_y);
  }
  int min_x = *std::min_element(xs, xs + 4), max_x = *std::max_element(xs, xs + 4);
  int min_y = *std::min_element(ys, ys + 4), max_y = *std::max_element(ys, ys + 4);
  if (min_x > 0) --min_x;
  if (min_y > 0) --min_y;
  const int last_x = max_x < band.size_x ? max_x + 1 : max_x;
  const int last_y = max_y < band.size_y ? max_y + 1 : max_y;
  for (int i = min_x; i <= last_x; ++i) {
    int ax, ay, bx, by;
    // Both ends of a line are converted separately, so it also comes out right when image columns
    // are not vertical in the window.
    image_to_window_pixel(i, min_y, &ax, &ay);
    image_to_window_pixel(i, last_y, &bx, &by);
    Move_to(window, ax, ay);
    Draw_to(window, bx, by);
  }
  for (int j = min_y; j <= last_y; ++j) {
    int ax, ay, bx, by;
    image_to_window_pixel(min_x, j, &ax, &ay);
    image_to_window_pixel(last_x, j, &bx, &by);
    Move_to(window, ax, ay);
    Draw_to(window, bx, by);
  }
}

namespace {

// Every picture window zoomed above the grid's zoom: the grid drawn, or the window redrawn.
void grid_windows(bool redraw) {
  // draw_grid takes its window from r.selected, so each window is selected in turn and the
  // previous selection restored at the end.
  Retoucher& r = rt();
  const int keep = r.selected;
  for (int n = 0; n < RT_WINDOWS; ++n) {
    const RtWindow& w = r.windows[size_t(n)];
    if (!is_picture_window(w) || !(w.flags & WIN_DISPLAYED) || w.zoom <= GRID_MIN_ZOOM) continue;
    r.selected = n;
    if (redraw) draw_window_area(0, 0, w.size_x - 1, w.size_y - 1);
    else draw_grid(0, 0, w.size_x - 1, w.size_y - 1);
  }
  r.selected = keep;
}

}  // namespace

void cmd_enable_grid() {
  ToolState& t = tool_state();
  // A negative colour means none has been chosen yet; the default is white in the form the display
  // uses.
  if (t.grid_colour < 0) t.grid_colour = true_colour_display() ? kRgbWhite : white_index(rt().planes);
  // The hook is looked up first so that enabling the grid twice does not register it twice.
  if (!find_draw_hook(draw_grid)) add_draw_hook(draw_grid);
  t.grid_on = true;
  grid_windows(false);
}

void cmd_disable_grid() {
  // The hook has to go before the windows are redrawn, or the redraw would put the grid back.
  remove_draw_hook(draw_grid);
  tool_state().grid_on = false;
  Set_busy_cursor_all();
  grid_windows(true);
  Set_normal_cursor_all();
}

void cmd_toggle_grid() {
  // The registered hook, not grid_on, decides which way to switch.
  if (find_draw_hook(draw_grid)) {
    cmd_disable_grid();
    check_menu_command("toggle_grid", 0);
  } else {
    cmd_enable_grid();
    check_menu_command("toggle_grid", 1);
  }
}

// ---- Colour choices ---------------------------------------------------------------------------

bool colour_choice_offered(const char* title, int choice) {
  // Black is withheld for highlighting only; highlight_colour_of_choice accordingly turns it into
  // white on an indexed display.
  return !(choice == CHOICE_BLACK && std::string(title) == "Highlight");
}

// Apart from white, the result is a reserved index even in true colour, which draw_grid turns into
// RGB. White has no reserved index here: it is 0xFFFFFF in true colour, or the highest index, such
// as 255 for 8 planes.
int grid_colour_of_choice(int choice, bool true_colour, int planes) {
  switch (choice) {
    case CHOICE_GRAY: return kIndexGray;
    case CHOICE_BLACK: return kIndexBlack;
    case CHOICE_RED: return kIndexRed;
    case CHOICE_GREEN: return kIndexGreen;
    case CHOICE_BLUE: return kIndexBlue;
    case CHOICE_YELLOW: return kIndexYellow;
    default: return true_colour ? kRgbWhite : white_index(planes);
  }
}

int32_t highlight_colour_of_choice(int choice, bool rgb, int planes) {
  // Indexed by the choice, so the order has to follow the CHOICE_ constants. A choice out of range
  // is clamped to the nearest entry.
  static constexpr int32_t kRgb[CHOICE_COUNT] = {kRgbWhite, kRgbGray, 0, kRgbRed,
                                                 kRgbGreen, kRgbBlue, kRgbYellow};
  if (rgb) return kRgb[std::clamp(choice, 0, CHOICE_COUNT - 1)];
  return grid_colour_of_choice(choice == CHOICE_BLACK ? CHOICE_WHITE : choice, false, planes);
}

// Finds the choice to show for a stored colour; unknown values count as white. That covers the
// white index, which varies with the planes, and in RGB also 0, which has no case of its own.
int choice_of_colour(int32_t colour, bool rgb) {
  if (rgb) {
    switch (colour) {
      case kRgbRed: return CHOICE_RED;
      case kRgbYellow: return CHOICE_YELLOW;
      case kRgbGray: return CHOICE_GRAY;
      case kRgbGreen: return CHOICE_GREEN;
      case kRgbBlue: return CHOICE_BLUE;
      default: return CHOICE_WHITE;
    }
  }
  switch (colour) {
    case kIndexBlack: return CHOICE_BLACK;
    case kIndexGray: return CHOICE_GRAY;
    case kIndexYellow: return CHOICE_YELLOW;
    case kIndexRed: return CHOICE_RED;
    case kIndexGreen: return CHOICE_GREEN;
    case kIndexBlue: return CHOICE_BLUE;
    default: return CHOICE_WHITE;
  }
}

void cmd_grid_color() {
  ToolState& t = tool_state();
  if (t.grid_colour < 0) t.grid_colour = true_colour_display() ? kRgbWhite : white_index(rt().planes);
  // The panel edits a copy, so a refused panel leaves the stored colour alone.
  int32_t colour = t.grid_colour;
  if (!colour_choice_panel("Grid Color", &colour)) return;
  t.grid_colour = colour;
  // The new lines are drawn over the old ones at the same places, so the picture itself needs no
  // redraw.
  if (find_draw_hook(draw_grid)) grid_windows(false);
}

void cmd_highlight_color() {
  ToolState& t = tool_state();
  Retoucher& r = rt();
  // An overlay takes RGB highlight colours even when the picture display is indexed.
  const bool rgb = true_colour_display() || r.overlay;
  if (t.highlight_colour < 0) t.highlight_colour = rgb ? kRgbWhite : white_index(r.planes);
  int32_t colour = t.highlight_colour;
  if (colour_choice_panel("Highlight", &colour)) t.highlight_colour = colour;
}

// ---- Readouts -------------------------------------------------------------------------------

std::string pixel_readout_text(bool colour, int fx, int fy, const int values[3],
                               const int mapped[3]) {
  char text[128];
  // Mapped values are added only where the display map changes something; in colour, one differing
  // component is enough to show all three.
  if (colour) {
    if (values[0] == mapped[0] && values[1] == mapped[1] && values[2] == mapped[2])
      std::snprintf(text, sizeof text, "    Pixel(%4d,%4d)=(%3d,%3d,%3d)    ", fx, fy, values[0],
                    values[1], values[2]);
    else
      std::snprintf(text, sizeof text, "    Pixel(%4d,%4d)=(%3d,%3d,%3d), mapped: (%3d,%3d,%3d)    ",
                    fx, fy, values[0], values[1], values[2], mapped[0], mapped[1], mapped[2]);
  } else if (values[0] == mapped[0]) {
    std::snprintf(text, sizeof text, "    Pixel(%4d,%4d) = %3d    ", fx, fy, values[0]);
  } else {
    std::snprintf(text, sizeof text, "    Pixel(%4d,%4d) = %3d, mapped: %3d    ", fx, fy, values[0],
                  mapped[0]);
  }
  return text;
}

namespace {

constexpr uint32_t kAnyInput = BUTTON_EVENT | KEYIN_EVENT | USER_EVENT | DELETE_EVENT |
                               COLLAPSE_EVENT | REFRESH_EVENT | KEYBOARD_EVENT;

// The value of a band's pixel (a binary band's bit), -1 outside it.
int band_value(int band, int x, int y) {
  if (!edit_band_ok(band)) return -1;
  const RtBand& b = rt().bands[size_t(band)];
  if (x < 0 || y < 0 || x >= b.size_x || y >= b.size_y) return -1;
  const bool binary = (b.format & FMT_CODE_MASK) == FMT_BIN;
  if (binary) {
    // Rows of 16-bit words, pixel x at bit 15 - x % 16 of word x / 16.
    constexpr int kBitsPerWord = 16;
    // Rows are padded to whole words: a width of 20 takes 2 words. Pixel (18, 1) is then in word 1
    // * 2 + 1 = 3, at byte 6, and its bit is 15 - 2 = 13.
    const int64_t words = (int64_t(b.size_x) + kBitsPerWord - 1) / kBitsPerWord;
    const uint64_t at = uint64_t((int64_t(y) * words + x / kBitsPerWord) * int64_t(sizeof(uint16_t)));
    if (at + sizeof(uint16_t) > b.pixels.size()) return -1;
    uint16_t word = 0;
    // The bytes are copied into a word because the byte vector must not be read through a uint16_t
    // pointer; the word is in the machine's own byte order.
    std::memcpy(&word, b.pixels.data() + at, sizeof word);
    return word >> (kBitsPerWord - 1 - x % kBitsPerWord) & 1;
  }
  const uint64_t at = uint64_t(int64_t(y) * b.size_x + x);
  return at < b.pixels.size() ? b.pixels[at] : -1;
}

// Tracks the pointer until an event is queued: each move over a picture window within the
// image is shown by `show` (file coordinates, window, image pixel).
template <typename Show>
void track_pointer(Show show) {
  Retoucher& r = rt();
  int x = -1, y = -1;
  // x and y keep the last reported position between calls, which is how wait_pointer_move tells a
  // real move from a repeated one. It also selects the window the pointer is in.
  while (wait_pointer_move(&x, &y)) {
    const int window = r.selected;
    if (!edit_window_ok(window) || !(r.windows[size_t(window)].flags & WIN_PICTURE)) continue;
    const RtWindow& w = r.windows[size_t(window)];
    if (!edit_band_ok(w.bands[0])) continue;
    const RtBand& b = r.bands[size_t(w.bands[0])];
    int ix = 0, iy = 0, fx = 0, fy = 0;
    window_to_image_pixel(x, y, &ix, &iy);
    // Positions beside the image are skipped, so the message field keeps showing the last pixel
    // inside it.
    if (ix < 0 || iy < 0 || ix >= b.size_x || iy >= b.size_y) continue;
    window_to_file_pixel(x, y, &fx, &fy);
    show(w, ix, iy, fx, fy);
  }
}

}  // namespace

// Returns 1 with a new position in *x, *y and the window in r.selected, or 0 once another kind of
// event is queued. That event is not read here, so the caller's event loop still finds it. On
// entry *x and *y must hold the last known position, or -1 for none.
int wait_pointer_move(int* x, int* y) {
  Retoucher& r = rt();
  // Read before motion events are enabled, so that they are switched off at the end only if this
  // call switched them on.
  const bool was_tracking = r.event_mask & MOTION_EVENT;
  Enable_events(MOTION_EVENT);
  int result = 0;
  for (;;) {
    uint32_t pending = 0;
    Inq_events(&pending);
    // Tested before motion, so a click or key ends tracking even while moves are still queued.
    if (pending & kAnyInput) break;
    if (pending & MOTION_EVENT) {
      int window = 0, mx = 0, my = 0, flag = 0, kind = 0;
      if (Get_motion_data(&window, &mx, &my, &flag, &kind) == 0 && kind != kMotionLeave &&
          (mx != *x || my != *y)) {
        r.selected = window;
        *x = mx, *y = my;
        result = 1;
        break;
      }
      // A leave event or an unchanged position is dropped and the queue looked at again before any
      // waiting.
      continue;
    }
    // Nothing queued: look at the pointer, then wait for the next event.
    int window = -1, px = 0, py = 0, inside = 0;
    // Catches a pointer already resting in a window, for which no motion event would come. Both
    // inquiries must report it inside, and the position kept is the one from the second, asked for
    // that window.
    if (Inq_mouse_on_screen(&window, &px, &py, &inside) == 0 && inside && window > 0 &&
        window < RT_WINDOWS && (px != *x || py != *y) && Inq_mouse_in_win(window, &px, &py, &inside) == 0 &&
        inside && (px != *x || py != *y)) {
      r.selected = window;
      *x = px, *y = py;
      result = 1;
      break;
    }
    // The events returned here are not examined; the loop asks again at the top, keeping one place
    // that decides.
    Wait_for_events(kAnyInput | MOTION_EVENT, &pending);
  }
  if (!was_tracking) Disable_events(MOTION_EVENT);
  return result;
}

void track_pixel_values() {
  Retoucher& r = rt();
  track_pointer([&r](const RtWindow& w, int ix, int iy, int fx, int fy) {
    const bool colour = r.display_mode & DM_COLOR;
    int values[3] = {0, 0, 0}, mapped[3] = {0, 0, 0};
    for (int s = 0; s < (colour ? 3 : 1); ++s) {
      // A window lacking a valid band for this colour shows its first band instead, which
      // track_pointer has already checked.
      const int band = edit_band_ok(w.bands[s]) ? w.bands[s] : w.bands[0];
      // band_value gives -1 when the pixel is not in memory; it is raised to 0 because the value
      // is used as an index into the band's map.
      values[s] = std::max(0, band_value(band, ix, iy));
      mapped[s] = r.bands[size_t(band)].band_map[size_t(values[s] & 0xFF)];
    }
    show_field(MSG_STATUS, pixel_readout_text(colour, fx, fy, values, mapped).c_str());
  });
}

void track_pointer_position() {
  track_pointer([](const RtWindow&, int, int, int fx, int fy) {
    char text[64];
    std::snprintf(text, sizeof text, "    Pixel(%4d,%4d)    ", fx, fy);
    show_field(MSG_STATUS, text);
  });
  clear_field(MSG_KEYIN);
}

void cmd_show_intensity() {
  show_field(MSG_COMMAND, "Show Intensity");
  // Both loops rely on the message fields being numbered in sequence. The second starts at
  // MSG_COMMAND so that the command's title goes too once tracking ends.
  for (int f = MSG_STATUS; f <= MSG_KEYIN; ++f) clear_field(f);
  track_pixel_values();
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
}

// ---- Colours of the panels ---------------------------------------------------------------------

int forms_colour_translation(int forms_colour) {
  // Maps the forms library's colour numbers to the reserved indices, so panels use the same table
  // entries as the rest of the display. Several numbers may share an entry, as 7 and 11 do for
  // red; unlisted ones become index 1.
  switch (forms_colour) {
    case 1: return kIndexGray;
    case 2: return kIndexBlack;
    case 3: return kIndexYellow;
    case 4: return kIndexLightGray;
    case 5: return kIndexDarkGray;
    case 7:
    case 11: return kIndexRed;
    case 8: return kIndexGreen;
    case 9:
    case 13: return kIndexBlue;
    default: return 1;
  }
}

namespace {
int forms_colour_routine(int, int colour) { return forms_colour_translation(colour); }
}  // namespace

void install_forms_colour_map() {
  // The cast hides the routine's real signature from the compiler, so a change to its parameters
  // would not be caught here; they have to stay as the library calls them.
  FI_set_routine(FI_COLOR_ROUTINE, reinterpret_cast<FI_routine>(&forms_colour_routine));
}
