// The readout panel as panel items in a window of its own under "$plan": labels with the
// viewer's symbols and fields filled from the primary view on every projection set-up,
// and the view-command parameters in a list when the drawing has them.

#include "scout/readout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "forms/layer.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/commands.h"
#include "scout/panel/panel.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

// Shows the primary view's camera as text in a window at the foot of the plan view's place and
// keeps it current. One static ReadoutState holds the window, the panel items and the buffers
// those items point into. readout_open makes room, creates the window, lays out the items and
// fills them; update_readout then refills and redraws the fields, and readout_close gives the room
// back. Layout has to come before the first fill, because it resets the items and gives them their
// window, rectangle and font. While the panel is hidden, layout, update and polling return at
// once.
constexpr int kReadoutItems = 18;
constexpr int kReadoutListItem = 17;
// The list starts at row 158 of the panel, so the lower height ends just above it and the doubled
// one leaves 158 rows for it.
constexpr int kReadoutHeight = 158, kReadoutCommandHeight = 316;
constexpr int kReadoutUnitsMax = 10;
constexpr int kReadoutNameBytes = 22;  // a key view's name: 21 characters
constexpr int kReadoutBackgroundMax = 34;
// A parameter row is a name padded to 20 columns plus at most 12 characters of value, which makes
// the end column 32.
constexpr int kReadoutParamValue = 12, kReadoutParamEnd = 32;
constexpr int kReadoutRowPixels = 16;
constexpr int kReadoutLabelColour = 8, kReadoutFrameColour = 10;
constexpr uint32_t kReadoutPlanes = 0xFFFFFF;
constexpr double kReadoutDegrees = 180.0 / 3.14159265358979323846;
constexpr char kReadoutSymbols[] = {45, 46, 47, 48, 49, 50, 51};

// The items hold bare pointers into texts, entries and selected, and entries points into the
// strings of params. Whoever changes one of these vectors must rebuild the ones that depend on it
// and set the list item's pointers again.
struct ReadoutState {
  int shown = 0;
  int readout_win = -1;
  panel_item items[kReadoutItems] = {};
  char texts[kReadoutItems][96] = {};
  int16_t param_count = 0;
  std::vector<std::string> params;   // 36-byte parameter strings
  std::vector<const char*> entries;  // the list's rows
  std::vector<const char*> selected;
  bool params_built = false;
  // The frame that last_name was looked up for; -1 goes with the blank name set below.
  int last_frame = -1;
  char last_name[kReadoutNameBytes] = " ";
};

ReadoutState& readout() {
  static ReadoutState r;
  return r;
}

bool have_commands() { return viewer().level_xforms_active != 0; }

// Builds one list row. A value of kind 't' goes through the drawing's unit conversion as a whole
// number, other kinds are printed as decimals. A name longer than 20 characters is not cut but
// pushes the value right: 25 characters leave 7 for the value before the cut at column 32.
std::string param_string(const char* name, char kind, double value) {
  char value_text[64] = "";
  if (kind == 't' && viewer().design)
    pwrf_int_to_ascii(viewer().design, int32_t(value), value_text);
  else
    std::snprintf(value_text, sizeof value_text, "%f", value);
  char text[READOUT_PARAM_BYTES + 64];
  std::snprintf(text, sizeof text, "%-20s%.*s", name ? name : "", kReadoutParamValue, value_text);
  text[kReadoutParamEnd] = '\0';
  return text;
}

// Copies the text into the item's own buffer, so the caller's string may be a temporary. Text
// beyond 95 characters is cut, and the length is measured on the copy so that it matches what is
// stored.
void set_field(int item, const char* text) {
  ReadoutState& R = readout();
  std::snprintf(R.texts[item], sizeof R.texts[item], "%s", text);
  R.items[item].text = R.texts[item];
  R.items[item].text_len = int16_t(std::strlen(R.texts[item]));
}

std::string point_text(const float p[3]) {
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  std::string out;
  for (int k = 0; k < 3; ++k) {
    char t[64];
    // The coordinate loses its fraction towards zero before the drawing's origin is added: -2.7
    // with an origin of 1000 gives 998, not 997.
    short_units_text(int(std::trunc(p[k])) + origin[k], t);
    if (k) out += ' ';
    out += t;
  }
  return out;
}

// Walks the drawing's views and takes the name of the first whose frame matches; without a match,
// or without a drawing, the name is a single blank. The result is kept for the last frame asked
// for, so repeated updates on one frame skip the walk. The pointer returned is to the shared
// buffer, which the next call for another frame overwrites.
const char* key_view_name(int frame) {
  ReadoutState& R = readout();
  if (frame == R.last_frame) return R.last_name;
  R.last_frame = frame;
  std::snprintf(R.last_name, sizeof R.last_name, " ");
  PWRF_VIEW* v = nullptr;
  if (viewer().design) pwrf_first_view(viewer().design, &v);
  while (v) {
    int f = 0;
    pwrf_view_get_frame(v, &f);
    if (f == frame) {
      char* name = nullptr;
      pwrf_view_get_name(v, &name);
      std::snprintf(R.last_name, sizeof R.last_name, "%s", name ? name : " ");
      break;
    }
    PWRF_VIEW* next = nullptr;
    pwrf_view_get_next(v, &next);
    v = next;
  }
  return R.last_name;
}

}  // namespace

// Fits a path into size bytes, terminator included, by replacing its middle with dots and keeping
// the file name whole. With size 21, "/projects/alpha/drawings/plan.dgn" has room for 20
// characters: 8 go to the name, 3 to the dots and 9 to the head, giving "/projects...plan.dgn". A
// size of 1 or less leaves dst untouched.
void abbreviate_path(char* dst, int size, const char* path) {
  if (!dst || !path || size <= 1) return;
  const int length = int(std::strlen(path));
  if (length < size) {
    std::memcpy(dst, path, size_t(length) + 1);
    return;
  }
  const int room = size - 1;
  const char* last = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') last = c + 1;
  const int component = int(std::strlen(last));
  // A file name that is too long by itself loses its beginning, so its ending and extension stay
  // readable.
  if (component > room) {
    std::memcpy(dst, path + length - room, size_t(room));
    dst[room] = '\0';
    return;
  }
  // Fewer than three dots are used when the name nearly fills the room; a name of exactly that
  // length gets neither dots nor head.
  const int dots = std::min(3, room - component);
  const int head = room - component - dots;
  std::memcpy(dst, path, size_t(head));
  std::memset(dst + head, '.', size_t(dots));
  std::memcpy(dst + head + dots, last, size_t(component));
  dst[room] = '\0';
}

// Drops the finest units first: "1234:5:67.89" has 12 characters and becomes "1234:5". Text
// without a colon stays as long as it is.
void shorten_units_text(char* text) {
  while (std::strlen(text) > size_t(kReadoutUnitsMax)) {
    char* colon = std::strrchr(text, ':');
    if (!colon) break;
    *colon = '\0';
  }
}

// The caller provides the buffer and its size is not checked; point_text passes 64 bytes. Without
// a drawing the plain number has no colon, so it is never shortened.
void short_units_text(int value, char* text) {
  text[0] = '\0';
  if (viewer().design)
    pwrf_int_to_ascii(viewer().design, value, text);
  else
    std::sprintf(text, "%d", value);
  shorten_units_text(text);
}

// Heading is measured from the x axis in the xy plane and pitch from that plane. For roll, a level
// right vector r and the matching upright vector u are built around the line of sight, and the
// angle of up between them is taken. Looking along +x with up (0,0,1) gives u = (0,0,1), an angle
// of 90 and a roll of 0; up (0,-1,0) lies along r and gives -90.
void camera_angles(const float eye[3], const float target[3], const float up[3],
                   double* heading, double* pitch, double* roll) {
  const double D[3] = {double(target[0]) - eye[0], double(target[1]) - eye[1],
                       double(target[2]) - eye[2]};
  // Less than one unit of offset in both x and y counts as looking straight up or down. Heading
  // and roll are then 0, and the early return keeps rl below from being a zero divisor.
  const bool vertical = std::trunc(D[0]) == 0.0 && std::trunc(D[1]) == 0.0;
  *heading = vertical ? 0.0 : std::atan2(D[1], D[0]) * kReadoutDegrees;
  *pitch = std::atan2(D[2], std::sqrt(D[0] * D[0] + D[1] * D[1])) * kReadoutDegrees;
  *roll = 0.0;
  if (vertical) return;
  const double l = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  const double f[3] = {D[0] / l, D[1] / l, D[2] / l};
  const double rl = std::hypot(f[1], f[0]);
  const double r[3] = {f[1] / rl, -f[0] / rl, 0.0};
  double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& c : u) c /= ul;
  // Only the ratio of the two projections matters, so up need not be of unit length or square to
  // the line of sight.
  const double pu = up[0] * u[0] + up[1] * u[1] + up[2] * u[2];
  const double pr = up[0] * r[0] + up[1] * r[1] + up[2] * r[2];
  *roll = std::atan2(pu, pr) * kReadoutDegrees - 90.0;
}

int readout_shown() { return readout().shown; }
int readout_window() { return readout().readout_win; }

std::string readout_field(int item) {
  if (item < 0 || item >= kReadoutItems) return {};
  return readout().texts[item];
}

void build_param_list() {
  ReadoutState& R = readout();
  R.params.clear();
  PWRF_FILE* design = viewer().design;
  if (design) {
    PWRF_QZXCMD* node = nullptr;
    // The cap keeps the number of rows within the 16-bit count that the panel item takes.
    while (R.params.size() < size_t(INT16_MAX)) {
      const char* name = nullptr;
      real value = 0;
      PWRF_QZXCMD* next = nullptr;
      PWRF_QZXCMD* at = node;
      pwrf_next_qzxcmd(design, &at, &name, &value, &next);
      // Neither a node nor a name means the drawing has no parameter to give, so no empty row is
      // added.
      if (!at && !name) break;
      R.params.push_back(param_string(name, at ? at->kind : 0, value));
      if (!next) break;
      node = next;
    }
  }
  R.entries.clear();
  // Row pointers are taken only once params is complete, since growing the vector moves its
  // strings and would leave earlier pointers dangling.
  for (const std::string& p : R.params) R.entries.push_back(p.c_str());
  // A rebuild clears the selection. The extra slot means there is an element to point at even with
  // no rows.
  R.selected.assign(R.entries.size() + 1, nullptr);
  R.param_count = int16_t(std::min<size_t>(R.params.size(), INT16_MAX));
  R.params_built = true;
}

void refresh_param_values() {
  ReadoutState& R = readout();
  // Before the first layout with view commands there is no list to refresh, and building one is
  // left to that layout.
  if (!R.params_built) return;
  const std::vector<std::string> before = R.params;
  build_param_list();
  if (R.params.size() != before.size()) return;
}

void free_param_list() {
  ReadoutState& R = readout();
  R.params.clear();
  R.entries.clear();
  R.selected.clear();
  R.param_count = 0;
  // Clearing this makes the next layout read the parameters anew.
  R.params_built = false;
}

void layout_readout_panel(int a, int b) {
  ReadoutState& R = readout();
  if (!R.shown) return;
  const viewer_state& s = viewer();
  // Three columns of width c stand between four gaps of width d. A panel 308 wide gives c = 100
  // and d = 2, so the columns start at 2, 104 and 206. A field shares its label's rectangle but
  // starts 22 pixels further right, leaving the symbol visible.
  const int c = (a - 8) / 3, d = (a - 3 * c) / 4;
  const int rects[kReadoutItems][4] = {
      {0, 0, a - 1, b - 1},
      {d, 2, c + d - 1, 23},
      {d + 22, 2, c + d - 1, 23},
      {c + 2 * d, 2, a - d - 1, 23},
      {d, 28, a - d - 1, 49},
      {d + 22, 28, a - d - 1, 49},
      {d, 54, a - d - 1, 75},
      {d + 22, 54, a - d - 1, 75},
      {d, 80, c + d - 1, 101},
      {c + 2 * d, 80, 2 * c + 2 * d - 1, 101},
      {2 * c + 3 * d, 80, 3 * c + 3 * d - 1, 101},
      {d, 106, c + d - 1, 127},
      {d + 22, 80, c + d - 1, 101},
      {c + 2 * d + 22, 80, 2 * c + 2 * d - 1, 101},
      {2 * c + 3 * d + 22, 80, 3 * c + 3 * d - 1, 101},
      {d + 22, 106, 3 * c + 3 * d - 1, 127},
      {d, 132, a - d - 1, 153},
      {d, 158, a - d - 1, b - 2},
  };
  // Item kinds: labels 0, 1, 4, 6, 8-11; the list 17; the rest fields.
  const int labels[] = {1, 4, 6, 8, 9, 10, 11};
  // The rectangles are in window pixels, so the shared panel scale is held at 1 until panel_draw
  // is done and then put back.
  const float kept_scale = panel_scale();
  panel_scale() = 1.0f;
  const int count = have_commands() ? kReadoutItems : kReadoutItems - 1;
  for (int i = 0; i < count; ++i) {
    panel_item& it = R.items[i];
    // The buffer outlives the reset of the item, so a new layout shows the values already filled
    // in.
    char* kept_text = R.texts[i];
    it = panel_item{};
    it.win = int16_t(R.readout_win);
    it.x1 = int16_t(rects[i][0]);
    it.y1 = int16_t(rects[i][1]);
    it.x2 = int16_t(rects[i][2]);
    it.y2 = int16_t(rects[i][3]);
    it.type = PANEL_FIELD;
    it.font = s.font_small;
    it.text = kept_text;
    it.text_len = int16_t(std::strlen(kept_text));
    // The items form a chain for the panel code. Without view commands it ends at item 16, and the
    // list item is left out.
    it.next = i + 1 < count ? &R.items[i + 1] : nullptr;
  }
  R.items[0].type = PANEL_LABEL;
  R.items[0].text_len = 0;
  for (int k = 0; k < 7; ++k) {
    panel_item& it = R.items[labels[k]];
    it.type = PANEL_LABEL;
    it.font = s.font_symbols;
    R.texts[labels[k]][0] = kReadoutSymbols[k];
    R.texts[labels[k]][1] = '\0';
    it.text_len = 1;
    it.color = uint32_t(labels[k] == 1 || labels[k] == 11 ? kReadoutFrameColour : kReadoutLabelColour);
  }
  if (have_commands()) {
    if (!R.params_built) build_param_list();
    panel_item& list = R.items[kReadoutListItem];
    list.type = PANEL_LIST;
    list.text = nullptr;
    list.entries = R.entries.data();
    list.selected = R.selected.data();
    list.text_len = R.param_count;
    list.on_text_len = 1;
    // The list takes the height left below row 158: a panel 316 high gives 156 / 16 = 9 rows, and
    // a lower one still gets one.
    list.rows = int16_t(std::max(1, (b - 2 - 158) / kReadoutRowPixels));
  }
  panel_scale() = kept_scale;
  panel_draw(R.items);
}

void update_readout(viewer_view* v) {
  ReadoutState& R = readout();
  if (!R.shown || !v) return;
  set_field(5, point_text(v->eye).c_str());
  set_field(7, point_text(v->target).c_str());
  char text[96];
  std::snprintf(text, sizeof text, "%d", int(v->frame));
  set_field(2, text);
  const double h = v->height;
  // The angle across the diagonal of a picture 1.5 times as wide as high, hence 2.25 h² for the
  // squared width. A height of 24 with a focal length of 50 gives a diagonal of 43.27 and a cone
  // of about 46.8 degrees.
  const double cone = 2.0 * std::atan((std::sqrt(h * h + 2.25 * h * h) / 2.0) / v->focal);
  float mm = 0.0f;
  view_lens_mm(v, &mm);
  std::snprintf(text, sizeof text, "%-.3fdeg (%-2gmm) (%-.3grad)", cone * kReadoutDegrees,
                double(mm), cone);
  set_field(15, text);
  double heading = 0, pitch = 0, roll = 0;
  camera_angles(v->eye, v->target, v->up, &heading, &pitch, &roll);
  std::snprintf(text, sizeof text, "%-8.3f", heading);
  set_field(12, text);
  std::snprintf(text, sizeof text, "%-8.3f", pitch);
  set_field(13, text);
  std::snprintf(text, sizeof text, "%-8.3f", roll);
  set_field(14, text);
  set_field(3, key_view_name(v->frame));
  const PHOTO_MATCH* pm = v->vazerivudu.data;
  if (pm && pm->image_file) {
    char shortened[kReadoutBackgroundMax + 1];
    abbreviate_path(shortened, kReadoutBackgroundMax + 1, pm->image_file);
    set_field(16, shortened);
  } else {
    set_field(16, "(No Background)");
  }
  // Only the items filled above are redrawn; the symbols and the frame do not change between
  // layouts.
  for (int item : {2, 3, 5, 7, 12, 13, 14, 15, 16}) panel_draw_item(&R.items[item]);
  if (have_commands()) {
    refresh_param_values();
    panel_item& list = R.items[kReadoutListItem];
    // The refresh has rebuilt the vectors, so the pointers stored at layout time may be stale and
    // must be set before drawing.
    list.entries = R.entries.data();
    list.selected = R.selected.data();
    list.text_len = R.param_count;
    panel_draw_item(&list);
  }
}

void readout_open() {
  ReadoutState& R = readout();
  viewer_state& s = viewer();
  if (R.shown) return;
  viewer_view* p = s.primary_view;
  viewer_view* plan = s.views[1];
  if (!p || !plan) return;
  const int F = Inq_frame_width();
  const int h = have_commands() ? kReadoutCommandHeight : kReadoutHeight;
  const int x = plan->win_x, width = plan->win_width;
  const int bottom = plan->win_y + plan->win_height - 1;
  // Room is made only while both views stand in their home places. m is half the panel's outer
  // height: h = 158 and F = 5 give 84. The primary view loses 84 rows at the bottom, the plan view
  // moves up by 84 and becomes 84 lower, which frees the 168 rows the framed panel needs.
  if (p->org_x == p->win_x && p->org_y == p->win_y && plan->org_x == plan->win_x &&
      plan->org_y == plan->win_y) {
    const int m = (h + 2 * F) / 2;
    Modify_win_region(p->win, p->win_x, p->win_y, p->win_x + p->win_width - 1,
                      p->win_y + p->win_height - m - 1);
    const int plan_y = plan->win_y - m, plan_h = plan->win_height - 2 * F - h + m;
    Modify_win_region(plan->win, plan->win_x, plan_y, plan->win_x + plan->win_width - 1,
                      plan_y + plan_h - 1);
    update_view(p);
    update_view(plan);
  }
  int win = -1;
  if (Create_framed_win(p->screen, x, bottom - h + 1, x + width - 1, bottom, &win) != 0) return;
  R.readout_win = win;
  Set_win_min_max_size(win, width, h, 2 * width, 3 * h);
  Set_win_plane_mask(win, 0, kReadoutPlanes);
  Set_win_plane_mask(win, 1, 0);
  Set_win_plane_mask(win, 2, 0);
  Display_win(win);
  // Has to be set before the next two calls, which do nothing while the panel counts as hidden.
  R.shown = 1;
  layout_readout_panel(width, h);
  update_readout(p);
}

void readout_close() {
  ReadoutState& R = readout();
  viewer_state& s = viewer();
  if (!R.shown) return;
  R.shown = 0;
  Delete_win(R.readout_win);
  R.readout_win = -1;
  if (have_commands()) free_param_list();
  viewer_view* p = s.primary_view;
  viewer_view* plan = s.views[1];
  // Only the x origins are compared, because opening the panel shifts the plan view vertically. A
  // view moved sideways since then stops both from being put back.
  if (p && plan && p->org_x == p->win_x && plan->org_x == plan->win_x) {
    for (viewer_view* v : {p, plan}) {
      Modify_win_region(v->win, v->win_x, v->win_y, v->win_x + v->win_width - 1,
                        v->win_y + v->win_height - 1);
      update_view(v);
    }
  }
}

void cmd_readout(menu_entry*) {
  if (readout().shown)
    readout_close();
  else
    readout_open();
}

void poll_readout_panel() {
  ReadoutState& R = readout();
  // After closing, the items still name the deleted window, so they must not be polled.
  if (!R.shown) return;
  panel_item* hit = nullptr;
  panel_get_event(R.items, viewer().keyboard_buffer, &hit);
}
