// The colour mixer's panel (mixer.h): six bars (red, green, blue, hue, "sat", "int") with
// their markers, the red, green and blue fields, the swatch, and the loop in which a drag on
// a bar, a typed value or a button chooses the colour. The red, green, blue and hue bars'
// gradients are computed once for a display state and copied on later draws.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/display.h"
#include "retoucher/formkit.h"
#include "retoucher/mixer.h"
#include "retoucher/retoucher.h"
#include "scout/panel/panel.h"

namespace {

constexpr int kMixItems = 18;  // items 1..18; index 0 unused
constexpr int kMixX = 10, kMixY = 10, kMixDesignW = 270, kMixDesignH = 446, kMixBorder = 9;
constexpr int kMixFieldChars = 4;
constexpr int kMixMaxRows = 1024;   // rows a bar's gradient and marker reach
constexpr int kMixDitherCells = 4;  // the ordered dither repeats every four pixels
constexpr int kMixTop = 255;
constexpr double kMixLevelSlack = 1e-7;
constexpr int kMixFourPlanes = 4, kMixNinePlanes = 9;
constexpr int kMixTrueColourPlanes = 24;
constexpr int kMixBarSlack = 2;  // presses this far above or below the bars still hit them
constexpr int kMixPress = 1, kMixClick = 2;
constexpr char kMixArrowPageUp = 4, kMixArrowLineUp = 5, kMixArrowPageDown = 7, kMixArrowLineDown = 6;

enum MixItem {
  kMxBackground = 1, kMxTitle, kMxCancel, kMxAccept, kMxSelect, kMxSwatch, kMxRedBar, kMxRedField,
  kMxGreenBar, kMxGreenField, kMxBlueBar, kMxBlueField, kMxHueBar, kMxHueLabel, kMxSatBar, kMxSatLabel,
  kMxIntBar, kMxIntLabel
};
// Bars and channels in the order a press finds them.
enum MixChannel { kChRed, kChGreen, kChBlue, kChHue, kChSat, kChInt, kChannels };
constexpr int kBarItem[kChannels] = {kMxRedBar, kMxGreenBar, kMxBlueBar, kMxHueBar, kMxSatBar, kMxIntBar};

constexpr FormLayout kMixLayout[kMixItems] = {
    {PANEL_BOX, "", nullptr, 0, 0, 269, 445},
    {PANEL_LABEL, "Mix Color", nullptr, 11, 10, 170, 38},
    {PANEL_BUTTON, "\x08", nullptr, 201, 10, 229, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 230, 10, 258, 38},
    {PANEL_BUTTON, "Select from image", nullptr, 118, 40, 258, 63},
    {PANEL_BOX, "", nullptr, 19, 79, 251, 141},
    {PANEL_BOX, "", nullptr, 19, 149, 41, 406},
    {PANEL_TEXT, nullptr, nullptr, 14, 409, 46, 427},
    {PANEL_BOX, "", nullptr, 59, 149, 81, 406},
    {PANEL_TEXT, nullptr, nullptr, 54, 409, 86, 427},
    {PANEL_BOX, "", nullptr, 99, 149, 121, 406},
    {PANEL_TEXT, nullptr, nullptr, 94, 409, 126, 427},
    {PANEL_BOX, "", nullptr, 149, 149, 171, 406},
    {PANEL_LABEL, "hue", nullptr, 150, 409, 180, 427},
    {PANEL_BOX, "", nullptr, 189, 149, 211, 406},
    {PANEL_LABEL, "sat", nullptr, 190, 409, 220, 427},
    {PANEL_BOX, "", nullptr, 229, 149, 251, 406},
    {PANEL_LABEL, "int", nullptr, 230, 409, 260, 427},
};

// How the mixer's pixels reach the screen.
enum MixFormat { kMixRgb, kMixIndex16, kMixIndex8 };

// A bar's usable span: one pixel in from its box.
struct BarSpan {
  int x0, x1, top, bottom;
  int width() const { return x1 - x0 + 1; }
  int height() const { return bottom - top + 1; }
};

struct MixerState {
  double R = 0, G = 0, B = 0, hue = 0, sat = 0, intensity = 0;
  double markers[kChannels] = {-1, -1, -1, -1, -1, -1};
  bool hue_mode = false;
  bool built = false;
  int mode = 0;
  int win = -1;
  panel_item items[kMixItems + 1] = {};
  char fields[3][kMixFieldChars + 1] = {};
  std::string title;
  // The red, green, blue and hue bars' pixels, and the display state they were made for.
  std::array<std::vector<uint8_t>, 4> gradients;
  int cache_format = -1, cache_planes = -1;
  double cache_gamma = -1;
};

// A component 0..1 as a level: 255 times it, cut, but not below the level it was made
// from (v / 255 times 255 comes out just under v for some levels).
int mixer_level(double component) { return int(std::trunc(kMixTop * component + kMixLevelSlack)); }

MixerState& mixer() {
  static MixerState state;
  return state;
}

// The pixels the open mixer window takes: RGB in a true-colour window, else colour-table
// slots of two bytes with 9 planes in use, one byte otherwise.
MixFormat mix_format() {
  const Retoucher& r = rt();
  int mode = kLayerColourTable;
  if (mixer().win >= 0) Inq_win_color_mode(mixer().win, &mode);
  if (mode == kLayerTrueColour) return kMixRgb;
  return r.planes == kMixNinePlanes ? kMixIndex16 : kMixIndex8;
}

int mix_pixel_bytes(MixFormat f) { return f == kMixRgb ? 4 : f == kMixIndex16 ? 2 : 1; }

int mix_fill_mode(MixFormat f) {
  return f == kMixRgb ? RT_MODE_TRUE_COLOUR : f == kMixIndex16 ? RT_MODE_INDEX16 : RT_MODE_INDEX8;
}

BarSpan bar_span(int item) {
  const panel_item& it = mixer().items[item];
  return BarSpan{it.x1 + 1, it.x2 - 1, it.y1 + 1, it.y2 - 1};
}

// Draws a block of pixels in the mixer's format.
void put_mixer_block(int x0, int y0, int x1, int y1, const uint8_t* pixels, MixFormat f) {
  const int win = mixer().win;
  if (f == kMixRgb) Put_pixel_block(win, x0, y0, x1, y1, 0, pixels);
  else Put_index_block_n(win, x0, y0, x1, y1, pixels, mix_pixel_bytes(f));
}

}  // namespace

// Fills `out` with a bar's gradient from the top colour to the bottom one (components
// 0..1): row i takes trunc(255 t) + i (trunc(255 u) - trunc(255 t)) / rows, made a pure
// hue when asked; true colour passes it through the gamma table, colour tables dither it.
void fill_gradient_bar(int x0, int x1, int top, int bottom, const double t[3], const double u[3], bool pure,
                       std::vector<uint8_t>* out) {
  const MixFormat f = mix_format();
  const DisplayTables& tables = display_tables();
  const int width = x1 - x0 + 1, rows = std::min(bottom - top + 1, kMixMaxRows);
  const int bytes = mix_pixel_bytes(f);
  out->assign(size_t(std::max(width, 0)) * size_t(std::max(rows, 0)) * size_t(bytes), 0);
  if (width <= 0 || rows <= 0) return;
  int a[3], z[3];
  for (int k = 0; k < 3; ++k) a[k] = mixer_level(t[k]), z[k] = mixer_level(u[k]);
  for (int i = 0; i < rows; ++i) {
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = a[k] + (i * (z[k] - a[k])) / rows;
    if (pure) pure_hue(&c[0], &c[1], &c[2], kMixTop);
    for (int& v : c) v = std::clamp(v, 0, kMixTop);
    uint8_t* row = out->data() + size_t(i) * size_t(width) * size_t(bytes);
    if (f == kMixRgb) {
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k) row[size_t(x) * 4 + size_t(k)] = tables.gamma_table[size_t(c[k])];
      continue;
    }
    const int y = top + i;
    for (int x = 0; x < width; ++x) {
      int slot = 0;
      if (x < kMixDitherCells) {
        const int px = x0 + x;
        slot = rt().screen_planes == kMixFourPlanes ? dither_pixel_inverse_map(px, y, c[0], c[1], c[2])
                                                    : dither_pixel(px, y, c[0], c[1], c[2]);
      } else {
        slot = bytes == 2 ? (row[size_t(x - kMixDitherCells) * 2] | row[size_t(x - kMixDitherCells) * 2 + 1] << 8)
                          : row[size_t(x - kMixDitherCells)];
      }
      row[size_t(x) * size_t(bytes)] = uint8_t(slot & 0xFF);
      if (bytes == 2) row[size_t(x) * 2 + 1] = uint8_t(slot >> 8 & 0xFF);
    }
  }
}

// Draws a bar's marker at `value` (1 at the top, 0 at the bottom), erasing the one at `old`
// from the bar's retained pixels (the red, green, blue and hue bars; the others are drawn
// whole before their marker). A negative value draws nothing.
void move_bar_marker(int item, double old_value, double new_value) {
  MixerState& m = mixer();
  const BarSpan s = bar_span(item);
  const int f = std::min(s.height(), kMixMaxRows), d = s.bottom - s.top;
  auto row_of = [&](double value) {
    int p = int(std::trunc(value * d));
    if (p == 0) p = 1;
    return s.bottom - std::min(p, f - 2);
  };
  const MixFormat format = mix_format();
  const int bytes = mix_pixel_bytes(format);
  int cache = -1;
  for (int c = 0; c < 4; ++c)
    if (kBarItem[c] == item) cache = c;
  if (old_value >= 0 && cache >= 0 && !m.gradients[size_t(cache)].empty()) {
    const int y = row_of(old_value);
    const int rows = int(m.gradients[size_t(cache)].size() / size_t(s.width() * bytes));
    for (int yy = std::max(y - 1, s.top); yy <= std::min(y + 1, s.top + rows - 1); ++yy)
      put_mixer_block(s.x0, yy, s.x1, yy,
                      m.gradients[size_t(cache)].data() + size_t(yy - s.top) * size_t(s.width()) * size_t(bytes),
                      format);
  }
  if (new_value >= 0 && f >= 2) {
    const int y = row_of(new_value);
    const int planes = format == kMixRgb ? kMixTrueColourPlanes : rt().planes;
    const uint32_t black = graphics_colour(GC_BLACK, planes), white = graphics_colour(GC_WHITE, planes);
    auto line = [&](int yy, uint32_t colour) {
      if (format == kMixRgb) Set_fg_color(m.win, 0, colour);
      else Set_fg_index(m.win, int(colour));
      Fill_rect(m.win, s.x0, yy, s.x1, yy);
    };
    line(y - 1, black);
    line(y + 1, black);
    line(y, white);
  }
}

namespace {

void draw_bar_pixels(int item, const std::vector<uint8_t>& pixels) {
  const BarSpan s = bar_span(item);
  const int bytes = mix_pixel_bytes(mix_format());
  if (pixels.empty() || s.width() <= 0) return;
  const int rows = int(pixels.size() / size_t(s.width() * bytes));
  put_mixer_block(s.x0, s.top, s.x1, s.top + rows - 1, pixels.data(), mix_format());
}

// The red, green, blue and hue bars' gradients for the display state in force.
void make_gradients() {
  MixerState& m = mixer();
  const MixFormat f = mix_format();
  const double gamma = display_tables().gamma;
  if (m.cache_format == int(f) && m.cache_planes == rt().planes && m.cache_gamma == gamma && !m.gradients[0].empty())
    return;
  const double black[3] = {0, 0, 0};
  const double tops[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int c = 0; c < 3; ++c) {
    const BarSpan s = bar_span(kBarItem[c]);
    fill_gradient_bar(s.x0, s.x1, s.top, s.bottom, tops[c], black, false, &m.gradients[size_t(c)]);
  }
  // The hue bar in three parts: red to blue, blue to green, green to red (to the bottom).
  const BarSpan s = bar_span(kMxHueBar);
  const int n = s.height(), part = n / 3, bytes = mix_pixel_bytes(f);
  const double red[3] = {1, 0, 0}, green[3] = {0, 1, 0}, blue[3] = {0, 0, 1};
  const double* ends[4] = {red, blue, green, red};
  std::vector<uint8_t>& hue = m.gradients[3];
  hue.clear();
  for (int k = 0; k < 3; ++k) {
    const int top = s.top + k * part, bottom = k == 2 ? s.bottom : top + part - 1;
    std::vector<uint8_t> piece;
    fill_gradient_bar(s.x0, s.x1, top, bottom, ends[k], ends[k + 1], true, &piece);
    hue.insert(hue.end(), piece.begin(), piece.end());
  }
  const size_t most = size_t(std::min(n, kMixMaxRows)) * size_t(s.width()) * size_t(bytes);
  if (hue.size() > most) hue.resize(most);
  m.cache_format = int(f), m.cache_planes = rt().planes, m.cache_gamma = gamma;
}

void show_channel_field(int channel, int value) {
  MixerState& m = mixer();
  const int item = channel == kChRed ? kMxRedField : channel == kChGreen ? kMxGreenField : kMxBlueField;
  std::snprintf(m.fields[channel], sizeof m.fields[channel], "%3d", value);
  m.items[item].len = int16_t(std::strlen(m.fields[channel]));
  panel_draw_item(&m.items[item]);
}

double channel_value(int channel) {
  const MixerState& m = mixer();
  switch (channel) {
    case kChRed: return m.R;
    case kChGreen: return m.G;
    case kChBlue: return m.B;
    case kChHue: return m.hue;
    case kChSat: return m.sat;
    default: return m.intensity;
  }
}

void model_from_rgb() {
  MixerState& m = mixer();
  mixer_rgb_to_hsi(m.R, m.G, m.B, &m.hue, &m.sat, &m.intensity);
  if (m.hue_mode) m.sat = 0, m.intensity = 1;
}

int32_t packed_colour() {
  const MixerState& m = mixer();
  return int32_t(mixer_level(m.B)) + int32_t(mixer_level(m.G)) * 256 +
         int32_t(mixer_level(m.R)) * 65536;
}

}  // namespace

// Draws what changed since the markers were last drawn: the swatch always, the bars and
// fields whose values moved.
void draw_mixer(int32_t colour) {
  MixerState& m = mixer();
  const MixFormat f = mix_format();
  const DisplayTables& tables = display_tables();
  // The swatch.
  int c[3] = {colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF};
  if (m.hue_mode) {
    double r = 0, g = 0, b = 0;
    mixer_hsi_to_rgb(m.hue, 0, 1, &r, &g, &b);
    c[0] = mixer_level(r), c[1] = mixer_level(g), c[2] = mixer_level(b);
  }
  if (f == kMixRgb)
    for (int& v : c) v = tables.gamma_table[size_t(std::clamp(v, 0, kMixTop))];
  const panel_item& sw = m.items[kMxSwatch];
  fill_rect_rgb(m.win, sw.x1 + 1, sw.y1 + 1, sw.x2 - 1, sw.y2 - 1, c[0], c[1], c[2], mix_fill_mode(f));
  // First draw since the markers were reset: the fixed bars.
  bool fresh = true;
  for (double v : m.markers) fresh = fresh && v < 0;
  if (fresh) {
    make_gradients();
    for (int ch = kChRed; ch <= kChHue; ++ch) draw_bar_pixels(kBarItem[ch], m.gradients[size_t(ch)]);
  }
  const int components[3] = {colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF};
  for (int ch = kChRed; ch <= kChHue; ++ch) {
    const double v = channel_value(ch);
    if (m.markers[ch] == v) continue;
    move_bar_marker(kBarItem[ch], m.markers[ch], v);
    m.markers[ch] = v;
    if (ch == kChHue) m.markers[kChSat] = -1;
    else show_channel_field(ch, components[ch]);
  }
  double pure[3] = {0, 0, 0};
  mixer_hsi_to_rgb(m.hue, 0, 1, &pure[0], &pure[1], &pure[2]);
  std::vector<uint8_t> pixels;
  if (m.markers[kChSat] != m.sat) {
    const BarSpan s = bar_span(kMxSatBar);
    const double white[3] = {1, 1, 1};
    fill_gradient_bar(s.x0, s.x1, s.top, s.bottom, white, pure, false, &pixels);
    draw_bar_pixels(kMxSatBar, pixels);
    move_bar_marker(kMxSatBar, -1, m.sat);
    m.markers[kChSat] = m.sat;
    m.markers[kChInt] = -1;
  }
  if (m.markers[kChInt] != m.intensity) {
    const BarSpan s = bar_span(kMxIntBar);
    double top[3] = {0, 0, 0};
    mixer_hsi_to_rgb(m.hue, m.sat, 1, &top[0], &top[1], &top[2]);
    const double black[3] = {0, 0, 0};
    fill_gradient_bar(s.x0, s.x1, s.top, s.bottom, top, black, false, &pixels);
    draw_bar_pixels(kMxIntBar, pixels);
    move_bar_marker(kMxIntBar, -1, m.intensity);
    m.markers[kChInt] = m.intensity;
  }
  Flush_draw(m.win);
}

// Sets one channel (0..1, clamped): red, green or blue recompute the model, hue, sat or int
// the red, green and blue; then the mixer is drawn.
void set_mixer_channel(int channel, double value) {
  MixerState& m = mixer();
  value = std::clamp(value, 0.0, 1.0);
  switch (channel) {
    case kChRed: m.R = value; break;
    case kChGreen: m.G = value; break;
    case kChBlue: m.B = value; break;
    case kChHue: m.hue = value; break;
    case kChSat: m.sat = value; break;
    case kChInt: m.intensity = value; break;
    default: return;
  }
  if (channel <= kChBlue) model_from_rgb();
  else mixer_hsi_to_rgb(m.hue, m.sat, m.intensity, &m.R, &m.G, &m.B);
  draw_mixer(packed_colour());
}

// Lays the panel's items out once (design units times the panel scale), and sets the title
// and the chain for the mode at every opening.
void build_mixer_panel() {
  Retoucher& r = rt();
  MixerState& m = mixer();
  if (!m.built) {
    lay_out_form_items(m.items, kMixLayout, kMixItems, r.fonts.small);
    m.items[kMxTitle].font = r.fonts.small_bold;
    m.items[kMxCancel].font = m.items[kMxAccept].font = r.symbol_font;
    const int fields[3] = {kMxRedField, kMxGreenField, kMxBlueField};
    for (int c = 0; c < 3; ++c) {
      m.items[fields[c]].text = m.fields[c];
      m.items[fields[c]].text_len = kMixFieldChars + 1;  // with the terminating zero
    }
    m.built = true;
  }
  m.title = m.hue_mode ? "Select Hue" : "Mix Color";
  set_item_text(&m.items[kMxTitle], m.title.c_str());
  for (int i = kMxBackground; i < kMixItems; ++i) m.items[i].next = &m.items[i + 1];
  m.items[kMixItems].next = nullptr;
  if (m.mode & MIX_OVER_POPUP) m.items[kMxAccept].next = &m.items[kMxSwatch];
}

namespace {

// The bar a press at x finds: red, green, blue, hue, then sat and int outside hue mode.
int channel_at(int x) {
  const MixerState& m = mixer();
  for (int ch = kChRed; ch < kChannels; ++ch) {
    if (m.hue_mode && ch >= kChSat) break;
    const panel_item& it = m.items[kBarItem[ch]];
    if (x >= it.x1 && x <= it.x2) return ch;
  }
  return -1;
}

double value_at(int y) {
  const BarSpan s = bar_span(kMxRedBar);
  return double(s.bottom - y) / double(std::max(s.bottom - s.top, 1));
}

// A press or click on the bars' rows; false when the event is the panel's.
bool take_bar_press() {
  MixerState& m = mixer();
  uint32_t pending = 0;
  Inq_events(&pending);
  if (!(pending & BUTTON_EVENT)) return false;
  int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
  Peek_button_data(&w, &x, &y, &b, &t, &time);
  const panel_item& red = m.items[kMxRedBar];
  if (w != m.win || y < red.y1 - kMixBarSlack || y > red.y2 + kMixBarSlack) return false;
  Get_button_data(&w, &x, &y, &b, &t, &time);
  if (b != kButtonLeft) return true;
  const int channel = channel_at(x);
  if (channel < 0) return true;
  if (t == kMixClick) {
    set_mixer_channel(channel, value_at(y));
  } else if (t == kMixPress) {
    Enable_events(MOTION_EVENT);
    Set_win_motion_mask(m.win, kMotionMove);
    int last_y = -1;
    for (;;) {
      uint32_t p2 = 0;
      Wait_for_events(BUTTON_EVENT | MOTION_EVENT, &p2);
      if (p2 & BUTTON_EVENT) {
        Flush_button_events();
        break;
      }
      int mw = 0, mx = 0, my = 0, flag = 0, kind = 0;
      if (Get_motion_data(&mw, &mx, &my, &flag, &kind) == 0 && mw == m.win && kind != kMotionLeave && my != last_y) {
        last_y = my;
        set_mixer_channel(channel, value_at(my));
      }
    }
    Set_win_motion_mask(m.win, 0);
    if (!(rt().event_mask & MOTION_EVENT)) Disable_events(MOTION_EVENT);
    Flush_motion_events();
  }
  return true;
}

void open_mixer_window(int window) {
  Retoucher& r = rt();
  MixerState& m = mixer();
  const float s = r.panel_scale;
  const int w = int(std::trunc(kMixDesignW * s)) + kMixBorder, h = int(std::trunc(kMixDesignH * s)) + kMixBorder;
  if ((m.mode & MIX_OVER_POPUP) && r.popup_panels) {
    Create_popup_win(0, kMixX, kMixY, kMixX + w - 1, kMixY + h - 1);
    m.win = 0;
  } else {
    m.win = open_form_window(kMixX, kMixY, w, h);
  }
  for (panel_item& it : m.items) it.win = int16_t(m.win);
  if ((r.display_mode & DM_TC) && (r.display_mode & DM_STATIC_VLT)) {
    int mode = 0;
    if (Inq_win_color_mode(r.active >= 0 ? r.active : window, &mode) == 0) Set_win_color_mode(m.win, mode);
    set_graphics_colours(kMixTrueColourPlanes);
  } else {
    set_graphics_colours(r.planes);
  }
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT);
  panel_set_symbols(r.symbol_font, kMixArrowPageUp, kMixArrowLineUp, kMixArrowPageDown, kMixArrowLineDown);
}

void close_mixer_window() {
  Retoucher& r = rt();
  MixerState& m = mixer();
  if (!(m.mode & MIX_OVER_POPUP)) Disable_events(KEYBOARD_EVENT);
  if ((m.mode & MIX_OVER_POPUP) && r.popup_panels) Delete_popup_win(0);
  else close_form_window(m.win);
  m.win = -1;
}

void reset_markers() {
  for (double& v : mixer().markers) v = -1;
}

}  // namespace

int mix_colour(int32_t* colour, int mode, int window) {
  Retoucher& r = rt();
  MixerState& m = mixer();
  if (!colour) return 0;
  const uint32_t saved_mode = r.display_mode;
  int saved_colours[kPanelColours];
  std::memcpy(saved_colours, panel_settings().colours, sizeof saved_colours);
  m.mode = mode;
  m.hue_mode = mode & MIX_SELECT_HUE;
  init_reciprocal_table();
  build_mixer_panel();
  open_mixer_window(window);
  panel_draw(&m.items[kMxBackground]);
  set_open_panel(m.items, kMixItems, m.title.c_str());
  const int32_t start = *colour < 0 ? 0 : *colour;
  constexpr double kUnit = 1.0 / 255.0;
  m.R = (start >> 16 & 0xFF) * kUnit, m.G = (start >> 8 & 0xFF) * kUnit, m.B = (start & 0xFF) * kUnit;
  model_from_rgb();
  reset_markers();
  draw_mixer(start);
  int result = -1;
  int32_t chosen = *colour;
  panel_item* last = nullptr;
  const panel_item* field_item[3] = {&m.items[kMxRedField], &m.items[kMxGreenField], &m.items[kMxBlueField]};
  while (result < 0) {
    if (take_bar_press()) continue;
    panel_item* hit = nullptr;
    panel_get_event(&m.items[kMxBackground], r.keyboard, &hit);
    if (!hit) {
      uint32_t pending = 0;
      Inq_events(&pending);
      if ((pending & REFRESH_EVENT) && !(pending & (DELETE_EVENT | USER_EVENT))) {
        take_refresh_event();
        panel_draw(&m.items[kMxBackground]);
        reset_markers();
        draw_mixer(packed_colour());
      } else if (form_takes_other_event()) {
        result = 0;
      }
      continue;
    }
    last = hit;
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    if (hit == &m.items[kMxCancel]) {
      result = 0;
    } else if (hit == &m.items[kMxAccept]) {
      int c[3] = {mixer_level(m.R), mixer_level(m.G), mixer_level(m.B)};
      if (m.hue_mode) pure_hue(&c[0], &c[1], &c[2], kMixTop);
      chosen = c[0] << 16 | c[1] << 8 | c[2];
      result = 1;
    } else if (hit == &m.items[kMxSelect] && !(mode & MIX_OVER_POPUP)) {
      chosen = MIX_PICK_FROM_IMAGE;
      result = 1;
    } else {
      for (int ch = kChRed; ch <= kChBlue; ++ch)
        if (hit == field_item[ch]) set_mixer_channel(ch, mixer_field_value(m.fields[ch]) * kUnit);
    }
  }
  if (last) panel_draw_item(last);
  clear_open_panel(m.items);
  close_mixer_window();
  std::memcpy(panel_settings().colours, saved_colours, sizeof saved_colours);
  if (result == 1) *colour = chosen;
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  // A command run meanwhile that changed the display state: the caller's state and its
  // colour map come back.
  if (r.display_mode != saved_mode) {
    r.display_mode = saved_mode;
    set_display_colour_map();
  }
  return result;
}
