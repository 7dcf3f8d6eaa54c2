// Tune (tune.h): the control points and their holds, the maps they give, the preview of the
// whole image rendered into 128 x 128 buffers, and the dialog. Only the bands whose point
// moved are written back on accept; an untouched accept changes nothing.
#include "retoucher/tune.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "forms/symbol_font.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/bands.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/display.h"
#include "retoucher/formkit.h"
#include "retoucher/histogram.h"
#include "retoucher/levels.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"
#include "scout/panel/panel.h"

namespace {

// The dialog works on its own copies of the bands' histograms and maps, and the image is rendered
// just once, unmapped, into the preview buffers. A press or drag in a square goes through
// take_control_press to set_tune_point, which marks the band changed; update_tune_maps then
// rebuilds its map from the band's stored tables and draw_preview passes the preview bytes through
// it. Buttons and the toggle go to the panel code instead. On accept, cmd_tune copies the working
// tables of the moved bands back; on any other ending they are dropped with the dialog.
constexpr int kTuneSquareLeft[3] = {177, 329, 481};
constexpr int kTuneSquareWidth = 128;
constexpr double kTunePowerStep = 0.025, kTuneCurveStep = 31.0;
constexpr int kTuneTrueColourPlanes = 24;
constexpr int kTunePanelH = 210, kTunePanelColourW = 624, kTunePanelGreyW = 320;
constexpr int kPreviewX0 = 20, kPreviewY0 = 53;
constexpr int kTuneRecord = 0x3F00;  // a display record of its own, drawing into memory
// The toggle's rectangle, also the control area's limit on a grey image.
constexpr int kLockX0 = 481, kLockY1 = 76, kGreyLockX0 = 177, kGreyLockY1 = 38;
constexpr uint32_t kGreyGraphics = 0x888888;
constexpr int kTunePress = 1, kTuneClick = 2;  // button transitions
// The squares' words: drawn at (X, 183) in a 128 x 16 block; "contrast" turned to x X - 17
// .. X - 2, y 53..180; ticks 3 pixels past the square's edges.
constexpr int kTuneLabelY = 183, kTuneLabelW = 128, kTuneLabelH = 16, kTuneTurnedTop = 53, kTuneTick = 3;
constexpr char kContrastWord[] = "contrast", kBrightnessWord[] = "brightness";

bool tune_band_ok(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0 && band_holds_bytes(b); }

}  // namespace

// Squares are numbered from 1; numbers outside 1..3 are clamped, so 0 gives the first square's
// edge, 177.
int tune_square_x(int k) { return kTuneSquareLeft[std::clamp(k, 1, 3) - 1]; }

// A held coordinate keeps its old value. Clamping lets a drag run outside the square with the
// point resting on the edge: in square 2, x = 339 gives brightness 10 and x = 300 gives 0.
TunePoint tune_point_at(int k, int x, int y, TunePoint old, bool hold_brightness, bool hold_contrast) {
  TunePoint p = old;
  if (!hold_brightness) p.brightness = std::clamp(x - tune_square_x(k), 0, TUNE_BRIGHTNESS_MAX);
  if (!hold_contrast) p.contrast = std::clamp(y - TUNE_SQUARE_TOP, 0, TUNE_CONTRAST_MAX);
  return p;
}

// A coordinate is held when the press is farther than TUNE_HOLD_REACH from its line. A press near
// one line therefore drags that line alone, one near the crossing drags both, and one away from
// both moves nothing.
void tune_press_holds(int k, int x, int y, TunePoint p, bool* hold_brightness, bool* hold_contrast) {
  const int across = x - tune_square_x(k) - p.brightness, down = y - p.contrast - TUNE_SQUARE_TOP;
  *hold_brightness = across < -TUNE_HOLD_REACH || across > TUNE_HOLD_REACH;
  *hold_contrast = down < -TUNE_HOLD_REACH || down > TUNE_HOLD_REACH;
}

// Returns the square's number, or 0 outside them. Both edges are inside: square 1 covers x
// 177..304, 305 belongs to none, and square 2 starts at 329.
int tune_square_at(int x, int y, int squares) {
  if (y < TUNE_SQUARE_TOP || y > TUNE_SQUARE_BOTTOM) return 0;
  for (int k = 1; k <= squares; ++k) {
    const int X = tune_square_x(k);
    if (x >= X && x <= X + kTuneSquareWidth - 1) return k;
  }
  return 0;
}

void tune_levels(const int32_t* histogram, const int16_t* map, TunePoint p, int32_t* out_histogram,
                 int16_t* out_map) {
  // The work is done on copies, so the source tables stay as they are and repeated calls start
  // afresh instead of piling one adjustment on another.
  std::copy(histogram, histogram + RT_LEVELS, out_histogram);
  std::copy(map, map + RT_LEVELS, out_map);
  // Contrast counts downwards, so a point 10 pixels above neutral passes 10 * 0.025 = 0.25 and one
  // below passes a negative value.
  equalize_levels(out_histogram, out_map, (TUNE_CONTRAST_NEUTRAL - p.contrast) * kTunePowerStep, 0, 255, 0, 255);
  // This runs on the tables the previous step left, so the order matters. 31 pixels right of
  // neutral give 1.0; the divisor is a double, so smaller moves keep their fraction.
  apply_contrast_curve(out_histogram, out_map, (p.brightness - TUNE_BRIGHTNESS_NEUTRAL) / kTuneCurveStep);
}

void render_preview(int red, int green, int blue, int x0, int y0, int x1, int y1,
                    const uint16_t* const maps[3], int n, uint8_t* const buffers[3]) {
  Retoucher& r = rt();
  // Clearing comes before the checks, so an unusable band or an empty area leaves a zeroed buffer
  // and not the previous picture.
  for (int s = 0; s < 3; ++s)
    if (buffers[s]) std::memset(buffers[s], 0, size_t(n) * size_t(n));
  if (!tune_band_ok(red) || n < 1) return;
  // x1 and y1 are inside the area, hence the + 1; the sums are done in double so they cannot
  // overflow an int.
  const double w = double(x1) - x0 + 1, h = double(y1) - y0 + 1;
  if (w < 1 || h < 1) return;
  // The smaller ratio makes the whole area fit: 1000 x 500 into 128 gives min(0.128, 0.256) =
  // 0.128, a picture 128 wide and 64 high, centred with zeros above and below.
  const double c = std::min(n / w, n / h);
  const double tx = -x0 - std::floor(w / 2), ty = -y0 - std::floor(h / 2), half = std::floor(n / 2.0);
  const bool colour = r.display_mode & DM_COLOR;
  const int bands[3] = {red, green, blue};
  for (int s = 0; s < (colour ? 3 : 1); ++s) {
    // A band that cannot be drawn is passed over and its buffer stays zero, while the other
    // colours are still rendered.
    if (!tune_band_ok(bands[s]) || !buffers[s]) continue;
    const RtBand& b = r.bands[size_t(bands[s])];
    if (b.pixels.empty()) continue;
    // Screen = n/2 + c * B * (p - centre): the area's centre on the square's centre.
    double D[16];
    scaled_display_matrix(b.matrix, c, tx, ty, half, D);
    display_setup(kTuneRecord, 0, 0, n - 1, n - 1, RT_MODE_INDEX8, b.size_x, b.size_y, 8, maps[s], nullptr,
                  nullptr, D);
    // The buffer is attached just for this write and detached after it, so the display record
    // keeps no pointer to memory the caller owns.
    display_set_source(kTuneRecord, buffers[s]);
    DrawRequest q;
    // The stride equals the width: a band's rows follow each other without padding.
    q.data = b.pixels.data(), q.width = b.size_x, q.height = b.size_y, q.stride = b.size_x;
    display_write(kTuneRecord, &q);
    display_set_source(kTuneRecord, nullptr);
  }
}

// ---- The dialog ------------------------------------------------------------------------

namespace {

// The order is relied on: it indexes kLayout, and a grey panel links the items up to kTuSquare1
// only, so the items found on colour panels alone must come after it.
enum TuneItem { kTuFrame, kTuTitle, kTuCancel, kTuAccept, kTuPreview, kTuSquare1, kTuSquare2, kTuSquare3,
                kTuLock, kTuItems };

// Holds the state of one run of the dialog. The items point into texts, so the record must stay
// where it is, and the strings unchanged, once the panel is built.
struct TuneDialog {
  panel_item items[kTuItems] = {};
  std::string texts[kTuItems];
  int win = -1;
  bool colour = false;
  int bands[3] = {-1, -1, -1};
  TunePoint points[3];
  // Set at a point's first move and not cleared again; it decides which bands are written back on
  // accept.
  bool moved[3] = {false, false, false};
  // Set when a map has to be rebuilt, and cleared by update_tune_maps once that is done.
  bool changed[3] = {false, false, false};
  std::array<std::array<int32_t, RT_LEVELS>, 3> hist{};
  std::array<std::array<int16_t, RT_LEVELS>, 3> map{};
  // These point into the block kept in ToolState; the dialog does not own them.
  uint8_t* buffers[3] = {nullptr, nullptr, nullptr};
  int saved[kPanelColours] = {};
};

void draw_tune_panel(TuneDialog& d, bool first);

void draw_square(TuneDialog& d, int k) {
  const int X = tune_square_x(k), win = d.win;
  const uint32_t fill = !d.colour ? kGreyGraphics : k == 1 ? 0xFF0000u : k == 2 ? 0x00FF00u : 0x0000FFu;
  fill_rect_rgb(win, X, TUNE_SQUARE_TOP, X + kTuneSquareWidth - 1, TUNE_SQUARE_BOTTOM, int(fill >> 16 & 0xFF),
                int(fill >> 8 & 0xFF), int(fill & 0xFF), (rt().display_mode & DM_TC) ? RT_MODE_TRUE_COLOUR : RT_MODE_INDEX8);
  const TunePoint& p = d.points[k - 1];
  Set_line_weight(win, 0);
  // The black lines, one pixel right of and below the point, are drawn before the white ones, so
  // white wins where they cross.
  fill_rect_rgb(win, X + p.brightness + 1, TUNE_SQUARE_TOP, X + p.brightness + 1, TUNE_SQUARE_BOTTOM, 0, 0, 0,
                RT_MODE_TRUE_COLOUR);
  fill_rect_rgb(win, X, p.contrast + TUNE_SQUARE_TOP + 1, X + kTuneSquareWidth - 1, p.contrast + TUNE_SQUARE_TOP + 1, 0, 0,
                0, RT_MODE_TRUE_COLOUR);
  fill_rect_rgb(win, X + p.brightness, TUNE_SQUARE_TOP, X + p.brightness, TUNE_SQUARE_BOTTOM, 255, 255, 255,
                RT_MODE_TRUE_COLOUR);
  fill_rect_rgb(win, X, p.contrast + TUNE_SQUARE_TOP, X + kTuneSquareWidth - 1, p.contrast + TUNE_SQUARE_TOP, 255,
                255, 255, RT_MODE_TRUE_COLOUR);
}

// The preview through the working maps: true colour through the display gamma, else
// ordered-dithered into the colour table.
void draw_preview(TuneDialog& d) {
  const DisplayTables& t = display_tables();
  const bool tc = rt().display_mode & DM_TC;
  const int n = TUNE_PREVIEW;
  // True colour takes four bytes a pixel; the loop fills three, and the fourth stays at the zero
  // the vector starts with.
  std::vector<uint8_t> out(size_t(n) * n * (tc ? 4 : 1));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int i = y * n + x;
      int v[3];
      for (int s = 0; s < 3; ++s) {
        // A grey image has one working map and one band, so slot 0 supplies all three components.
        const int slot = d.colour ? s : 0;
        // Map entries are signed 16-bit values; the clamp keeps them within a byte before they
        // index the gamma table or are dithered.
        v[s] = std::clamp<int>(d.map[size_t(slot)][d.buffers[slot][i]], 0, 255);
      }
      if (tc) {
        for (int s = 0; s < 3; ++s) out[size_t(i) * 4 + size_t(s)] = t.gamma_table[size_t(v[s])];
      } else {
        out[size_t(i)] = uint8_t(d.colour ? dither_pixel(kPreviewX0 + x, kPreviewY0 + y, v[0], v[1], v[2])
                                          : dither_grey_pixel(kPreviewX0 + x, kPreviewY0 + y, v[0]));
      }
    }
  if (tc) Put_pixel_block(d.win, kPreviewX0, kPreviewY0, kPreviewX0 + n - 1, kPreviewY0 + n - 1, 0, out.data());
  else Put_index_block(d.win, RT_MODE_INDEX8, kPreviewX0, kPreviewY0, kPreviewX0 + n - 1, kPreviewY0 + n - 1, out.data());
}

void update_tune_maps(TuneDialog& d) {
  Retoucher& r = rt();
  bool any = false;
  for (int s = 0; s < (d.colour ? 3 : 1); ++s) {
    if (!d.changed[s] || !tune_band_ok(d.bands[s])) continue;
    const RtBand& b = r.bands[size_t(d.bands[s])];
    // The input is the band's stored tables, not the last working ones, so the result depends only
    // on where the point is now and not on the path it took.
    tune_levels(b.mapped_histogram.data(), b.band_map.data(), d.points[s], d.hist[size_t(s)].data(),
                d.map[size_t(s)].data());
    d.changed[s] = false;
    any = true;
  }
  if (any) draw_preview(d);
}

void set_tune_point(TuneDialog& d, int k, TunePoint p, bool lock) {
  const int squares = d.colour ? 3 : 1;
  // With the lock on, k is 1 and the loop gives all the squares the same point; without it just
  // square k is touched.
  for (int j = k; j <= (lock ? squares : k); ++j) {
    TunePoint& old = d.points[j - 1];
    // A point that stays put sets no flags and draws nothing, so a click exactly on the current
    // point does not count as a move.
    if (old.brightness == p.brightness && old.contrast == p.contrast) continue;
    old = p;
    d.changed[j - 1] = d.moved[j - 1] = true;
    draw_square(d, j);
  }
}

// A refresh redraws the panel over the refreshed screen; other events as any form takes them.
bool tune_other_event(TuneDialog& d) {
  uint32_t pending = 0;
  Inq_events(&pending);
  // A refresh is handled here only when no delete or user event is pending as well; those go to
  // the general handler, whose result ends the dialog without accepting.
  if ((pending & REFRESH_EVENT) && !(pending & (DELETE_EVENT | USER_EVENT))) {
    take_refresh_event();
    draw_tune_panel(d, false);
    return false;
  }
  return form_takes_other_event();
}

// A press or click in the control area; false when the event is the panel's.
bool take_control_press(TuneDialog& d) {
  uint32_t pending = 0;
  Inq_events(&pending);
  if (!(pending & BUTTON_EVENT)) return false;
  int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
  // The event is only peeked at, so one that belongs to the panel stays queued for
  // panel_get_event.
  Peek_button_data(&w, &x, &y, &b, &t, &time);
  const int lock_x0 = d.colour ? kLockX0 : kGreyLockX0, lock_y1 = d.colour ? kLockY1 : kGreyLockY1;
  // The control area is everything left of lock_x0 or below lock_y1. On a colour image that is x <
  // 481 or y > 76, which leaves the toggle and the two buttons to the panel.
  if (w != d.win || !(y > lock_y1 || x < lock_x0)) return false;
  Get_button_data(&w, &x, &y, &b, &t, &time);
  // Other buttons are consumed without effect; returning true keeps the caller from waiting on the
  // panel for an event that is already gone.
  if (b != kButtonLeft) return true;
  const bool lock = d.colour && d.items[kTuLock].state;
  const int pressed = tune_square_at(x, y, d.colour ? 3 : 1);
  if (!pressed) return true;
  // With Lock bands square 1's point takes the position within the square pressed.
  const int k = lock ? 1 : pressed;
  // Shifts the position into square k's coordinates. With the lock on, a press at x = 500 in
  // square 3 gives dx = 177 - 481 = -304, so x = 196 and brightness 19 in square 1. Without the
  // lock it is 0.
  const int dx = tune_square_x(k) - tune_square_x(pressed);
  if (t == kTuneClick) {
    // A click places the point outright, with neither coordinate held.
    set_tune_point(d, k, tune_point_at(k, x + dx, y, d.points[k - 1], false, false), lock);
  } else if (t == kTunePress) {
    bool hold_b = false, hold_c = false;
    // The holds are decided once, at the press, so a drag keeps hold of the same line however far
    // the pointer travels.
    tune_press_holds(k, x + dx, y, d.points[k - 1], &hold_b, &hold_c);
    Enable_events(MOTION_EVENT);
    Set_win_motion_mask(d.win, kMotionMove);
    for (;;) {
      uint32_t p2 = 0;
      Wait_for_events(BUTTON_EVENT | MOTION_EVENT, &p2);
      // Motion is taken first: when a button event is pending too, the next wait reports it and
      // ends the drag, so the last movement is not lost.
      if (p2 & MOTION_EVENT) {
        int mw = 0, mx = 0, my = 0, flag = 0, kind = 0;
        if (Get_motion_data(&mw, &mx, &my, &flag, &kind) == 0 && mw == d.win && kind != kMotionLeave)
          set_tune_point(d, k, tune_point_at(k, mx + dx, my, d.points[k - 1], hold_b, hold_c), lock);
        continue;
      }
      // Removes the event that ended the drag, so it is not read as a new press or click.
      Flush_button_events();
      break;
    }
    Set_win_motion_mask(d.win, 0);
    Disable_events(MOTION_EVENT);
  }
  // During the drag only the squares are redrawn; the maps and the preview are brought up to date
  // here, once it has ended.
  update_tune_maps(d);
  return true;
}

}  // namespace

namespace {

// The square's labels: "contrast" turned a quarter turn to read upwards along its left
// edge, "brightness" under it, and ticks at the neutral point.
void draw_tune_labels(TuneDialog& d, int k) {
  const Retoucher& r = rt();
  const int X = tune_square_x(k), win = d.win;
  // The window's own colour mode, not the display's, decides how ink is set and how many bytes a
  // pixel has when the block is read back.
  int mode = kLayerColourTable;
  Inq_win_color_mode(win, &mode);
  const bool tc = mode == kLayerTrueColour;
  const int planes = tc ? kTuneTrueColourPlanes : r.planes;
  const int font = r.fonts.small;
  auto ink = [&](GraphicsColour c) {
    if (tc) Set_fg_color(win, 0, graphics_colour(c, planes));
    else Set_fg_index(win, int(graphics_colour(c, planes)));
  };
  ink(GC_BLACK);
  // The word is first drawn level, in the place of the lower label, then read back as pixels,
  // erased and put down turned.
  Draw_symbol_string(win, font, X, kTuneLabelY, kContrastWord, int(sizeof kContrastWord - 1));
  const int bytes = tc ? 4 : 1;
  std::vector<uint8_t> block(size_t(kTuneLabelW) * kTuneLabelH * size_t(bytes)), turned(block.size());
  const int x1 = X + kTuneLabelW - 1, y1 = kTuneLabelY + kTuneLabelH - 1;
  const int got = tc ? Get_pixel_block(win, X, kTuneLabelY, x1, y1, 0, block.data())
                     : Get_index_block(win, 0, X, kTuneLabelY, x1, y1, block.data());
  ink(GC_LIGHT_GRAY);
  Fill_rect(win, X, kTuneLabelY, x1, y1);
  // When the block cannot be read, the word is simply left out; the rest of the labels are still
  // drawn.
  if (got == 0) {
    // Column c of row j goes to column j of row (width - 1 - c): the word reads upwards.
    for (int j = 0; j < kTuneLabelH; ++j)
      for (int c = 0; c < kTuneLabelW; ++c)
        std::memcpy(&turned[(size_t(kTuneLabelW - 1 - c) * kTuneLabelH + size_t(j)) * size_t(bytes)],
                    &block[(size_t(j) * kTuneLabelW + size_t(c)) * size_t(bytes)], size_t(bytes));
    const int tx = X - kTuneLabelH - 1, ty = kTuneTurnedTop;
    if (tc) Put_pixel_block(win, tx, ty, tx + kTuneLabelH - 1, ty + kTuneLabelW - 1, 0, turned.data());
    else Put_index_block(win, 0, tx, ty, tx + kTuneLabelH - 1, ty + kTuneLabelW - 1, turned.data());
  }
  ink(GC_BLACK);
  Draw_symbol_string(win, font, X, kTuneLabelY, kBrightnessWord, int(sizeof kBrightnessWord - 1));
  const int nx = X + TUNE_BRIGHTNESS_NEUTRAL, ny = TUNE_SQUARE_TOP + TUNE_CONTRAST_NEUTRAL;
  auto line = [&](int ax, int ay, int bx, int by) {
    // The corners are put in order first, because the top and left ticks are given from the square
    // outwards, with falling coordinates.
    Fill_rect(win, std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
  };
  line(nx, TUNE_SQUARE_TOP, nx, TUNE_SQUARE_TOP - kTuneTick);
  line(nx, TUNE_SQUARE_BOTTOM, nx, TUNE_SQUARE_BOTTOM + kTuneTick);
  line(X, ny, X - kTuneTick, ny);
  line(X + kTuneSquareWidth - 1, ny, X + kTuneSquareWidth - 1 + kTuneTick, ny);
}

// The panel's items (one square and no toggle on a grey image), and its window at the
// bottom middle of the screen, in the active window's colour mode on a true-colour display.
// The colour mode the window had before, or -1.
int build_tune_panel(TuneDialog& d) {
  Retoucher& r = rt();
  // The layout: grey images have one square and no toggle.
  struct Layout {
    int16_t type;
    const char* text;
    int x1, y1, x2, y2, cx1, cx2;  // grey x1, x2 and colour x1, x2
  };
  static const Layout kLayout[kTuItems] = {
      {PANEL_BOX, "", 0, 0, 319, 209, 0, 623},       {PANEL_LABEL, "Tune", 11, 10, 170, 38, 11, 170},
      {PANEL_BUTTON, "\x08", 251, 10, 279, 38, 555, 583}, {PANEL_BUTTON, "\x0b", 280, 10, 308, 38, 584, 612},
      {PANEL_BOX, "", 19, 52, 148, 181, 19, 148},     {PANEL_BOX, "", 176, 99, 305, 181, 176, 305},
      {PANEL_BOX, "", 328, 99, 457, 181, 328, 457},   {PANEL_BOX, "", 480, 99, 609, 181, 480, 609},
      {PANEL_SWITCH, "Lock bands", 481, 53, 608, 76, 481, 608},
  };
  // Items after last stay zeroed and unlinked: the next chain stops here, so a grey panel neither
  // draws them nor takes events for them.
  const int last = d.colour ? kTuLock : kTuSquare1;
  for (int i = 0; i <= last; ++i) {
    const Layout& l = kLayout[i];
    panel_item& it = d.items[i];
    it.type = l.type;
    it.x1 = int16_t(d.colour ? l.cx1 : l.x1), it.x2 = int16_t(d.colour ? l.cx2 : l.x2);
    it.y1 = int16_t(l.y1), it.y2 = int16_t(l.y2);
    d.texts[i] = l.text;
    // The item stores a bare pointer and a length; the string in d.texts keeps the characters
    // alive.
    it.text = d.texts[i].data();
    it.text_len = int16_t(d.texts[i].size());
    if (i == kTuLock) it.on_text = it.text, it.on_text_len = it.text_len;
    it.font = (i == kTuCancel || i == kTuAccept) ? r.symbol_font : i == kTuTitle ? r.fonts.small_bold : r.fonts.small;
    if (i < last) it.next = &d.items[i + 1];
  }
  const int pw = d.colour ? kTunePanelColourW : kTunePanelGreyW;
  const int px = (r.screen_w - pw) / 2, py = r.screen_h - Inq_msg_strip_height() - kTunePanelH;
  d.win = open_form_window(px, py, pw, kTunePanelH);
  for (panel_item& it : d.items) it.win = int16_t(d.win);
  // On a true-colour display the panel takes the active window's colour mode.
  int panel_mode = -1;
  if ((r.display_mode & DM_TC) && (r.display_mode & DM_STATIC_VLT)) {
    Inq_win_color_mode(d.win, &panel_mode);
    int mode = 0;
    Inq_win_color_mode(r.active, &mode);
    Set_win_color_mode(d.win, mode);
    // The panels take the true-colour graphics colours.
    set_graphics_colours(kTuneTrueColourPlanes);
  }
  std::memcpy(d.saved, panel_settings().colours, sizeof d.saved);
  // Input queued before the panel opened is dropped, so an earlier click or key cannot act on it.
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT);
  return panel_mode;
}

// The preview buffers: the whole image of the window's bands through the identity table.
void init_tune_preview(TuneDialog& d) {
  uint16_t identity[RT_LEVELS];
  // The identity table keeps raw pixel values in the buffers. The working maps are applied when
  // the preview is drawn, so moving a point needs no new rendering.
  for (int i = 0; i < RT_LEVELS; ++i) identity[i] = uint16_t(i);
  const uint16_t* const maps[3] = {identity, identity, identity};
  const RtBand& red = rt().bands[size_t(d.bands[0])];
  render_preview(d.bands[0], d.bands[1], d.bands[2], 0, 0, red.size_x - 1, red.size_y - 1, maps, TUNE_PREVIEW,
                 d.buffers);
}

// The panel drawn whole: on the first draw the points start neutral and the preview is
// rendered, on a redraw the stored points are drawn again; then the maps and preview.
void draw_tune_panel(TuneDialog& d, bool first) {
  panel_draw(&d.items[kTuFrame]);
  const int squares = d.colour ? 3 : 1;
  for (int k = 1; k <= squares; ++k) draw_tune_labels(d, k);
  if (first) {
    init_tune_preview(d);
    for (int k = 1; k <= squares; ++k) {
      d.points[k - 1] = TunePoint();
      // Forces the first build of the maps and the first preview. moved stays false, so this does
      // not count as a change on accept.
      d.changed[k - 1] = true;
    }
  }
  for (int k = 1; k <= squares; ++k) draw_square(d, k);
  if (first) update_tune_maps(d);
  else draw_preview(d);
}

}  // namespace

void cmd_tune() {
  Retoucher& r = rt();
  if (r.active < 0 || r.active >= RT_WINDOWS || !is_picture_window(r.windows[size_t(r.active)])) return;
  const RtWindow& w = r.windows[size_t(r.active)];
  if (!tune_band_ok(w.bands[0])) return;
  ToolState& ts = tool_state();
  try {
    // Allocated before any window is opened or setting changed, so a failure can simply return.
    // The block is kept for the next use.
    if (ts.tune_preview.empty()) ts.tune_preview.assign(size_t(3) * TUNE_PREVIEW * TUNE_PREVIEW, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  const float saved_scale = r.panel_scale;
  // The squares and hit tests use fixed pixel positions, so the panel runs at scale 1; the
  // previous scale is restored on the way out.
  r.panel_scale = 1.0f;
  ++r.picture_count;
  TuneDialog d;
  d.colour = r.display_mode & DM_COLOR;
  for (int s = 0; s < 3; ++s) {
    d.bands[s] = w.bands[s];
    d.buffers[s] = ts.tune_preview.data() + size_t(s) * TUNE_PREVIEW * TUNE_PREVIEW;
    // Slots without a usable band keep the zeroed tables they start with.
    if (tune_band_ok(d.bands[s])) {
      d.hist[size_t(s)] = r.bands[size_t(d.bands[s])].mapped_histogram;
      d.map[size_t(s)] = r.bands[size_t(d.bands[s])].band_map;
    }
  }
  const int panel_mode = build_tune_panel(d);
  draw_tune_panel(d, true);
  show_field(MSG_COMMAND, "Tune");
  bool accepted = false;
  for (bool done = false; !done;) {
    // This must come before panel_get_event, which would otherwise receive the presses made in the
    // squares.
    if (take_control_press(d)) continue;
    panel_item* hit = nullptr;
    panel_get_event(&d.items[kTuFrame], r.keyboard, &hit);
    if (!hit) {
      done = tune_other_event(d);
      continue;
    }
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    if (hit == &d.items[kTuCancel]) done = true;
    if (hit == &d.items[kTuAccept]) accepted = done = true;
  }
  Disable_events(KEYBOARD_EVENT);
  std::memcpy(panel_settings().colours, d.saved, sizeof d.saved);
  if (panel_mode >= 0) Set_win_color_mode(d.win, panel_mode);
  close_form_window(d.win);
  --r.picture_count;
  if (accepted) {
    bool any = false;
    int top[3], bottom[3];
    histogram_panel_limits(top, bottom);
    for (int s = 0; s < (d.colour ? 3 : 1); ++s) {
      // Only a band whose point moved takes its rebuilt tables.
      if (!d.moved[s] || !tune_band_ok(d.bands[s])) continue;
      RtBand& b = r.bands[size_t(d.bands[s])];
      // Only the tables change here. The pixels keep their values until the maps are written into
      // them, as cmd_apply does.
      b.mapped_histogram = d.hist[size_t(s)];
      b.band_map = d.map[size_t(s)];
      if (r.histogram_window >= 0) draw_histogram(20, top[s], 283, bottom[s]);
      any = true;
    }
    if (any) {
      set_window_modified(r.active, 1);
      const RtWindow& a = r.windows[size_t(r.active)];
      const int mask = band_mask(a.bands[0], a.bands[1], a.bands[2]);
      // In true colour without DM_STATIC_VLT the changed maps are reloaded; in the other modes the
      // windows have to be drawn again to show them.
      if ((r.display_mode & DM_TC) && !(r.display_mode & DM_STATIC_VLT)) reload_band_colour_maps(mask);
      else redraw_band_windows(mask);
    }
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  r.panel_scale = saved_scale;
}
