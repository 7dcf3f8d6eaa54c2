// The Sun Position panel ("pl sun"): a place picked on the world map (or typed), a date
// and a local time; on accept the zone comes from the map, the time and location are
// stored in the design file and the sun recomputed, and the north arrow is turned in the
// plan view.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/layer.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "qzprintf/qzprintf.h"
#include "scout/commands.h"
#include "scout/messages.h"
#include "scout/panel/panel.h"
#include "scout/sun.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_popup.h"
#include "scout/viewer_state.h"

namespace {

// These ids index SunPanel::items, and sun_panel_event recovers the id from an item's position
// there, so the count must stay last.
enum SpItem { kSpBackground, kSpTitle, kSpCancel, kSpAccept, kSpMap, kSpLatitude, kSpLongitude,
              kSpMonth, kSpMonthUp, kSpMonthDown, kSpDay, kSpTime, kSpItemCount };
// Positions in the time and location record: time and zone are in minutes, longitude, latitude and
// north in arc seconds. Local time is kSpUniversal plus kSpZone.
enum SpTimeLoc { kSpFlags, kSpUniversal, kSpZone, kSpLongitudeValue, kSpLatitudeValue, kSpNorth };
constexpr int32_t kSpFlagLocation = 1;
constexpr int kSpWidth = 400, kSpHeight = 400;
constexpr int kSpMapInset = 4;
// Exactly fits a three-digit number, a space and a letter, as in "180 W".
constexpr int kSpLocationChars = 5;
constexpr int kSpTextCapacity = 16;
constexpr int kSpLeft = 3;
constexpr const char* kSpBlank = " ";
constexpr int kSpRunning = 0, kSpAccepted = 1, kSpCancelled = 2;
constexpr int kSpButtonReset = 2;
constexpr int kSpReleased = 0, kSpPressed = 1, kSpClick = 2;
constexpr int kSpArcSeconds = 3600;
constexpr int kSpMinutesPerHalfHour = 30;
constexpr char kSpGlyphCancel = 8, kSpGlyphAccept = 11, kSpGlyphUp = 5, kSpGlyphDown = 6;
const char kSpCancelText[] = {kSpGlyphCancel, 0}, kSpAcceptText[] = {kSpGlyphAccept, 0},
           kSpUpText[] = {kSpGlyphUp, 0}, kSpDownText[] = {kSpGlyphDown, 0};

const popup_item_layout kSpLayout[] = {
    {kSpBackground, PANEL_BOX, 0, 0, 400, 399, nullptr, nullptr},
    {kSpTitle, PANEL_LABEL, 11, 10, 311, 38, "Sun Position", nullptr},
    {kSpCancel, PANEL_BUTTON, 332, 10, 360, 38, kSpCancelText, nullptr},
    {kSpAccept, PANEL_BUTTON, 361, 10, 389, 38, kSpAcceptText, nullptr},
    {kSpMap, PANEL_BOX, 11, 50, 389, 326, nullptr, nullptr},
    {kSpLatitude, PANEL_TEXT, 11, 336, 81, 359, nullptr, nullptr},
    {kSpLongitude, PANEL_TEXT, 11, 366, 81, 389, nullptr, nullptr},
    {kSpMonth, PANEL_FIELD, 240, 336, 374, 359, nullptr, nullptr},
    {kSpMonthUp, PANEL_BUTTON, 375, 336, 389, 347, kSpUpText, nullptr},
    {kSpMonthDown, PANEL_BUTTON, 375, 348, 389, 359, kSpDownText, nullptr},
    {kSpDay, PANEL_TEXT, 160, 336, 230, 359, nullptr, nullptr},
    {kSpTime, PANEL_TEXT, 160, 366, 230, 389, nullptr, nullptr},
};

// One static instance serves each showing of the panel. The items point into its text buffers, so
// it must not be copied or moved once built.
struct SunPanel {
  bool built = false;
  panel_item items[kSpItemCount] = {};
  viewer_popup popup;
  // Becomes 1 through a stored location, a click on the map or a typed coordinate. The reset
  // button on the map sets it back to 0, and accepting with 0 stores no location.
  int fixed = 0;         // 0: the location follows the pointer
  int result = kSpRunning;
  int32_t local = 0;     // local time, minutes since 1970
  // West is kept as 360 minus the degrees, so 75 W is 285.
  int longitude = 0;     // degrees, 0-359 east
  int latitude = 0;
  char latitude_text[kSpTextCapacity] = {};
  char longitude_text[kSpTextCapacity] = {};
  char day_text[kSpTextCapacity] = {};
  char time_text[kSpTextCapacity] = {};
  char month_text[kSpTextCapacity] = {};
};
SunPanel& sp() {
  static SunPanel p;
  return p;
}
panel_item* sp_item(SpItem id) { return &sp().items[id]; }

std::string sp_map_path() { return viewer().root_dir + WORLD_MAP_FILE; }

// Text longer than 15 characters is cut. It must not point into buffer, because snprintf may not
// read from where it writes; the callers format into a local array first.
void sp_set_text(panel_item* it, char* buffer, const char* text) {
  std::snprintf(buffer, kSpTextCapacity, "%s", text);
  it->text = buffer;
  it->len = int16_t(std::strlen(buffer));
}

// The inset used here must match the one in sp_map_pixel, or a click would pick a different place
// from the one drawn under it.
void sp_draw_map() {
  const panel_item* m = sp_item(kSpMap);
  draw_world_map(m->win, m->x1 + kSpMapInset, m->y1 + kSpMapInset);
}

// Lays the items out once for the life of the program; later showings reuse them. The caller holds
// the panel scale at 1 meanwhile.
void sp_build() {
  SunPanel& p = sp();
  if (p.built) return;
  const viewer_state& s = viewer();
  lay_out_popup_items(p.items, kSpLayout, std::size(kSpLayout), 1.0f, s.font_medium);
  sp_item(kSpTitle)->font = s.font_big;
  for (SpItem id : {kSpCancel, kSpAccept, kSpMonthUp, kSpMonthDown}) sp_item(id)->font = s.font_symbols;
  for (int i = 0; i + 1 < kSpItemCount; ++i) p.items[i].next = &p.items[i + 1];
  sp_item(kSpMap)->callback = sp_draw_map;
  struct {
    SpItem id;
    char* buffer;
    int capacity;
  } texts[] = {{kSpLatitude, p.latitude_text, kSpLocationChars},
               {kSpLongitude, p.longitude_text, kSpLocationChars},
               {kSpDay, p.day_text, kSpTextCapacity - 1},
               {kSpTime, p.time_text, kSpTextCapacity - 1}};
  // Typed items get their capacity here and their current length in sp_set_text. Day and time stop
  // one short of the buffer to leave room for the terminator.
  for (const auto& t : texts) {
    panel_item* it = sp_item(t.id);
    it->text = t.buffer;
    it->text_len = int16_t(t.capacity);
  }
  sp_item(kSpMonth)->text = p.month_text;
  p.built = true;
}

void sp_redraw(SpItem id) {
  panel_item* it = sp_item(id);
  panel_begin(it->win);
  panel_draw_item(it);
  panel_end(it->win);
}

// The three fields are written from p.local, so after an edit they show the time the panel really
// holds rather than what was typed. The windows must already exist, as sp_redraw draws into them.
void show_sun_date() {
  SunPanel& p = sp();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  minutes_to_date(p.local, &year, &month, &day, &hour, &minute);
  std::snprintf(p.month_text, kSpTextCapacity, "%s", SUN_MONTH_NAMES[month]);
  // The month name is chosen with the buttons instead of typed, so its length follows the current
  // name.
  sp_item(kSpMonth)->text_len = int16_t(std::strlen(p.month_text));
  char text[kSpTextCapacity];
  std::snprintf(text, sizeof text, "%d", day);
  sp_set_text(sp_item(kSpDay), p.day_text, text);
  std::snprintf(text, sizeof text, "%2d:%02d", hour, minute);
  sp_set_text(sp_item(kSpTime), p.time_text, text);
  for (SpItem id : {kSpMonth, kSpDay, kSpTime}) sp_redraw(id);
}

// Signs become letters: longitude 285 reads " 75 W", exactly 180 reads "180 E", and latitude -33
// reads " 33 S".
void show_sun_location() {
  SunPanel& p = sp();
  char text[kSpTextCapacity];
  if (p.longitude <= 180)
    std::snprintf(text, sizeof text, "%3d E", p.longitude);
  else
    std::snprintf(text, sizeof text, "%3d W", 360 - p.longitude);
  sp_set_text(sp_item(kSpLongitude), p.longitude_text, text);
  if (p.latitude > 0)
    std::snprintf(text, sizeof text, "%3d N", p.latitude);
  else
    std::snprintf(text, sizeof text, "%3d S", -p.latitude);
  sp_set_text(sp_item(kSpLatitude), p.latitude_text, text);
  sp_redraw(kSpLatitude);
  sp_redraw(kSpLongitude);
}

// Parts whose flag is false keep their value from p.local, and the matching arguments are ignored.
void sp_set_date_part(int day, int hour, int minute, bool set_day, bool set_time) {
  SunPanel& p = sp();
  int year = 0, month = 0, d = 0, h = 0, m = 0;
  minutes_to_date(p.local, &year, &month, &d, &h, &m);
  if (set_day) d = day;
  if (set_time) h = hour, m = minute;
  p.local = date_to_minutes(year, month, d, h, m);
  show_sun_date();
}

void sp_step_month(int step) {
  SunPanel& p = sp();
  int year = 0, month = 0, d = 0, h = 0, m = 0;
  minutes_to_date(p.local, &year, &month, &d, &h, &m);
  // Adding 12 keeps the remainder from going negative: January (0) stepped down gives 11, December
  // stepped up gives 0. The year does not change with the wrap.
  month = (month + step + 12) % 12;
  p.local = date_to_minutes(year, month, d, h, m);
  show_sun_date();
}

// Lets the panel code take one event and acts on the item it reports. With no item hit,
// popup_leftover_event decides whether the panel is cancelled. The outcome goes back through
// p.result, which ends the loop in sun_position_panel.
void sun_panel_event() {
  SunPanel& p = sp();
  panel_item* hit = nullptr;
  panel_get_event(sp_item(kSpBackground), viewer().keyboard_buffer, &hit);
  if (!hit) {
    if (popup_leftover_event(sp_item(kSpBackground))) p.result = kSpCancelled;
    return;
  }
  // The subtraction gives the id because the items chained from the background all lie in p.items.
  const SpItem id = SpItem(hit - p.items);
  int first = 0, second = 0;
  switch (id) {
    case kSpCancel:
    case kSpAccept:
      panel_redraw_changed(hit);
      p.result = id == kSpAccept ? kSpAccepted : kSpCancelled;
      break;
    case kSpMonthUp:
    case kSpMonthDown:
      sp_step_month(id == kSpMonthUp ? 1 : -1);
      panel_redraw_changed(hit);
      break;
    case kSpDay:
      parse_panel_number(p.day_text, &first, &second);
      sp_set_date_part(first, 0, 0, true, false);
      break;
    case kSpTime:
      parse_panel_number(p.time_text, &first, &second);
      sp_set_date_part(0, first, second, false, true);
      break;
    case kSpLongitude:
      parse_panel_number(p.longitude_text, &first, &second);
      first = first < 0 ? 0 : first > 180 ? 180 : first;
      // 75 with W becomes 285. Zero is left alone, since 360 would fall outside the 0-359 range; a
      // letter other than W counts as east.
      p.longitude = first != 0 && second == 'W' ? 360 - first : first;
      // Fixing the location stops pointer motion from overwriting what was typed.
      p.fixed = 1;
      show_sun_location();
      break;
    case kSpLatitude:
      parse_panel_number(p.latitude_text, &first, &second);
      // Degrees are limited to 0-90 before the letter gives the sign, so 33 with S is stored as
      // -33.
      first = first < 0 ? 0 : first > 90 ? 90 : first;
      p.latitude = second == 'S' ? -first : first;
      p.fixed = 1;
      show_sun_location();
      break;
    default:
      break;
  }
}

// Where the map's pixel (mx, my) lies for a point of the popup, false off the map.
bool sp_map_pixel(int x, int y, int* mx, int* my) {
  const panel_item* m = sp_item(kSpMap);
  *mx = x - (m->x1 + kSpMapInset);
  *my = y - (m->y1 + kSpMapInset);
  // Both outputs are written before this test, so they mean something only when the result is
  // true.
  return *mx >= 0 && *mx <= WORLD_MAP_COLUMNS && *my >= 0 && *my <= WORLD_MAP_ROWS;
}

void sp_clear(int field) { Set_msg_field(field, kSpLeft, kSpBlank); }

}  // namespace

namespace {
struct SpMapDraw {
  int win, x, y;
};
void sp_draw_run(void* context, int row, int first, int last, bool on) {
  const auto* d = static_cast<const SpMapDraw*>(context);
  // Runs that are off are left undrawn, so the panel's background shows through.
  if (!on) return;
  // A run covers its first and last column both (a line would leave out its end).
  Fill_rect(d->win, d->x + first, d->y + row, d->x + last, d->y + row);
}
}  // namespace

// The map is read from its file at each call and no picture is kept. The colour is set once before
// reading, since the runs are filled without naming one.
void draw_world_map(int win, int x, int y) {
  const std::string path = sp_map_path();
  FILE* f = plat_fopen(path.c_str(), "rb");
  if (!f) {
    qz_printf(2, "failed to open file <%s>\n", path.c_str());
    return;
  }
  Set_fg_color(win, 0, viewer().col_black);
  SpMapDraw d{win, x, y};
  read_world_map_plane(f, sp_draw_run, &d);
  std::fclose(f);
}

// Loads the stored or default time and place, runs the panel's own event loop, and writes to the
// design file after an accept with a fixed location. Until then changes stay in SunPanel and the
// local record, so cancelling leaves the stored location as it was.
void sun_position_panel() {
  viewer_state& s = viewer();
  SunPanel& p = sp();
  for (int f : {2, 3, 4}) sp_clear(f);
  int32_t tl[6] = {};
  pwrf_get_time_loc(s.design, tl);
  // With a stored location the panel starts from it, cut to whole degrees (270000 arc seconds give
  // 75). Otherwise it starts at the current time with zone and north at 0, and the pointer picks
  // the place.
  if (tl[kSpFlags] & kSpFlagLocation) {
    p.longitude = tl[kSpLongitudeValue] / kSpArcSeconds;
    p.latitude = tl[kSpLatitudeValue] / kSpArcSeconds;
    p.fixed = 1;
  } else {
    tl[kSpZone] = 0;
    tl[kSpUniversal] = int32_t(plat_time_seconds() / 60);
    tl[kSpNorth] = 0;
    p.longitude = p.latitude = 0;
    p.fixed = 0;
  }
  p.local = tl[kSpUniversal] + tl[kSpZone];
  p.result = kSpRunning;
  // The scale is held by reference, so it is put back as soon as the popup is open.
  float& scale = panel_scale();
  const float kept_scale = scale;
  scale = 1;  // this panel is never scaled
  sp_build();
  open_viewer_popup(&p.popup, kSpWidth, kSpHeight);
  scale = kept_scale;
  // The items outlive the popup, so window numbers from an earlier showing are dropped before the
  // panel is drawn.
  for (panel_item& it : p.items) it.win = 0;
  Flush_button_events();
  Flush_keyboard_events();
  const std::string path = sp_map_path();
  // Opened just to find out whether the map is there. Without it neither the picture nor the zone
  // lookup could work, so the popup closes before anything is changed.
  FILE* map = plat_fopen(path.c_str(), "rb");
  if (!map) {
    qz_printf(2, "failed to open file <%s>\n", path.c_str());
    close_viewer_popup(&p.popup);
    return;
  }
  std::fclose(map);
  panel_draw(sp_item(kSpBackground));
  // Must follow panel_draw, because redrawing single items needs their windows. A location that is
  // not fixed is shown at the first motion over the map.
  show_sun_date();
  if (p.fixed) show_sun_location();
  // Remembers which events were enabled, so that motion is switched off at the end only if this
  // panel switched it on.
  uint32_t kept = 0;
  Inq_enabled_events(&kept);
  Enable_events(MOTION_EVENT);
  Set_win_motion_mask(sp_item(kSpMap)->win, kMotionEnter | kMotionMove);
  // No map pixel is negative, so the first motion on the map counts as a change.
  int last_mx = -1, last_my = -1;
  while (p.result == kSpRunning) {
    uint32_t pending = 0;
    Wait_for_events(MOTION_EVENT | REFRESH_EVENT | DELETE_EVENT | BUTTON_EVENT | KEYBOARD_EVENT, &pending);
    // Motion is taken from the queue even when the location is fixed, and otherwise used only when
    // the map pixel changes, which avoids needless redraws.
    if (pending & MOTION_EVENT) {
      int win = 0, x = 0, y = 0, flag = 0, kind = 0, mx = 0, my = 0;
      if (Get_motion_data(&win, &x, &y, &flag, &kind) != 0) continue;
      if (!p.fixed && win == sp_item(kSpMap)->win && sp_map_pixel(x, y, &mx, &my) &&
          (mx != last_mx || my != last_my)) {
        last_mx = mx, last_my = my;
        map_pixel_to_location(mx, my, &p.longitude, &p.latitude);
        show_sun_location();
      }
      continue;
    }
    if (pending & REFRESH_EVENT) {
      sun_panel_event();  // the panel's own refresh redraws it; another goes to its window
      continue;
    }
    // Leaves p.result at running, which the code below treats as not accepted.
    if (pending & DELETE_EVENT) break;
    if (pending & BUTTON_EVENT) {
      int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0, mx = 0, my = 0;
      // Peeking leaves the event in the queue. Clicks on the map are then taken here, while others
      // stay for sun_panel_event to read.
      Peek_button_data(&win, &x, &y, &button, &transition, &time);
      if (win == sp_item(kSpMap)->win && sp_map_pixel(x, y, &mx, &my)) {
        Get_button_data(&win, &x, &y, &button, &transition, &time);
        if (button == kSpButtonReset) {
          p.fixed = 0;
        } else if (transition == kSpPressed || transition == kSpClick) {
          p.fixed = 1;
          map_pixel_to_location(mx, my, &p.longitude, &p.latitude);
          show_sun_location();
        }
        continue;
      }
    }
    sun_panel_event();
  }
  Disable_events(MOTION_EVENT & ~kept);
  if (p.fixed && p.result == kSpAccepted) {
    int half_hours = 0;
    // The zone comes back in half hours: 11 means 5:30, or 330 minutes. A local time of 1000
    // minutes is then stored as 670, so the clock time the user chose is kept.
    world_map_file_zone(path.c_str(), p.longitude, p.latitude, &half_hours);
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d) %d:%02d", p.latitude, p.longitude, half_hours / 2,
                  half_hours % 2 ? 30 : 0);
    Set_msg_field(3, kSpLeft, text);
    tl[kSpZone] = half_hours * kSpMinutesPerHalfHour;
    tl[kSpUniversal] = p.local - tl[kSpZone];
    tl[kSpLongitudeValue] = p.longitude * kSpArcSeconds;
    tl[kSpLatitudeValue] = p.latitude * kSpArcSeconds;
    // Replaces the whole flag word, so the computed bit drops out until update_sun_light sets it
    // again. The record must be stored before that call, which reads it back.
    tl[kSpFlags] = kSpFlagLocation;
    pwrf_set_time_loc(s.design, tl);
    update_sun_light();
  } else {
    sp_clear(3);
  }
  // The popup goes before the north arrow is placed, as that runs its own event loop in another
  // view. The redraw follows both, because placing the arrow computes the sun again.
  close_viewer_popup(&p.popup);
  sp_clear(2);
  sp_clear(4);
  if (p.result == kSpAccepted) {
    if (s.view_count > 1 && s.views[1]) place_north_arrow(s.views[1]);
    if (s.primary_view && (s.primary_view->flags & VIEW_SHADED)) update_view(s.primary_view);
  }
  Set_msg_field(2, kSpLeft, sun_night() ? "Night" : "Day");
}

void cmd_pl_sun(menu_entry*) { sun_position_panel(); }

// ---- The north arrow ----

namespace {
constexpr int kNaPoints = 13;
// Pairs of distance along and across the arrow, in units, with the tip at 8 and the tail at -8.
// The last point repeats the first to close the outline.
constexpr int kNaOutline[kNaPoints][2] = {{8, 0},   {4, -2}, {4, -1}, {-3, -1}, {-4, -2},
                                          {-8, -2}, {-6, 0}, {-8, 2}, {-4, 2},  {-3, 1},
                                          {4, 1},   {4, 2},  {8, 0}};
constexpr int kNaRopXor = 2;
constexpr double kNaDegrees = 57.29577951308232;
constexpr float kNaDegreePerArcSecond = 0.00027777778f;
// The starting angle is turned into a far-off point to aim at, so that rounding to whole pixels
// hardly alters the direction.
constexpr int kNaFar = 100000;

// Draws (or, drawn again, erases) the arrow pointing from the centre towards (x, y).
void na_draw(viewer_view* v, int cx, int cy, int unit, int x, int y) {
  const double dx = x - cx, dy = y - cy, len = std::sqrt(dx * dx + dy * dy);
  // At the centre there is no direction, and the division below would fail.
  if (len == 0) return;
  const double ux = unit * dx / len, uy = unit * dy / len;
  int32_t pts[kNaPoints * 2];
  for (int i = 0; i < kNaPoints; ++i) {
    const int m = kNaOutline[i][0], o = kNaOutline[i][1];
    // Turns each outline point into the arrow's direction. Pointing right with unit 20, the tip
    // (8, 0) lands 160 pixels right of the centre and (4, -2) lands 80 right and 40 up.
    pts[2 * i] = int32_t(cx + (m * ux - o * uy));
    pts[2 * i + 1] = int32_t(cy + (m * uy + o * ux));
  }
  Set_fg_color(v->win, 0, viewer().col_white);
  Draw_polyline_rop(v->win, kNaRopXor, pts, kNaPoints, kPointsInt32);
}
}  // namespace

// Turns the arrow with the pointer until a button or a delete ends it. Only an accept changes the
// stored north, but the sun is computed again either way.
void place_north_arrow(viewer_view* v) {
  viewer_state& s = viewer();
  int32_t tl[6] = {};
  pwrf_get_time_loc(s.design, tl);
  if (!v) return;
  if (!(tl[kSpFlags] & kSpFlagLocation)) {
    Set_msg_field(4, kSpLeft, lookup_message("Need to set longitude and latitude first"));
    return;
  }
  Set_msg_field(2, kSpLeft, lookup_message("Position north arrow, data to accept, reset to exit"));
  float angle = float(tl[kSpNorth]) * kNaDegreePerArcSecond;
  const int cx = v->width / 2, cy = v->height / 2;
  // A view of 800 by 600 gives 300 / 10 = 30, so the tip lies 240 pixels from the centre and stays
  // inside the window.
  const int unit = std::min(v->width / 2, v->height / 2) / 10;
  begin_temp_drawing(v);
  int ax = int(cx + kNaFar * std::sin(angle / kNaDegrees));
  // Window y grows downwards, so north is the negative direction.
  int ay = int(cy - kNaFar * std::cos(angle / kNaDegrees));
  na_draw(v, cx, cy, unit, ax, ay);
  bool accepted = false;
  uint32_t kept = 0;
  Inq_enabled_events(&kept);
  Enable_events(MOTION_EVENT | BUTTON_EVENT | DELETE_EVENT);
  for (bool done = false; !done;) {
    uint32_t bit = 0;
    Wait_for_next_event(MOTION_EVENT | BUTTON_EVENT | DELETE_EVENT | REFRESH_EVENT, &bit);
    if (bit & REFRESH_EVENT) {
      refresh_window(nullptr);
    } else if (bit & DELETE_EVENT) {
      done = true;
    } else if (bit & BUTTON_EVENT) {
      int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
      if (Get_button_data(&win, &x, &y, &button, &transition, &time) != 0) continue;
      if (button == kSpButtonReset) {
        // The reset button ends the loop from any window; accepting needs a release or click in
        // this view, and a plain press is passed over.
        done = true;
      } else if (win == v->win && (transition == kSpReleased || transition == kSpClick)) {
        accepted = done = true;
      }
    } else if (bit & MOTION_EVENT) {
      int win = 0, x = 0, y = 0, flag = 0, kind = 0;
      if (Get_motion_data(&win, &x, &y, &flag, &kind) != 0 || win != v->win) continue;
      if (x < 0 || y < 0 || x >= v->width || y >= v->height || (x == ax && y == ay)) continue;
      if (x == cx && y == cy) continue;  // no direction: the angle stays
      // The arguments are ordered so that the angle runs clockwise from up: a point to the right
      // gives 90, one to the left gives -90, which becomes 270.
      double a = std::atan2(double(x - cx), double(cy - y)) * kNaDegrees;
      if (a < 0) a += 360;
      angle = float(a);
      char text[32];
      std::snprintf(text, sizeof text, "%7.2f", a);
      Set_msg_field(4, kSpLeft, text);
      // Erases by drawing the same arrow again, so it must come before ax and ay change.
      na_draw(v, cx, cy, unit, ax, ay);
      ax = x, ay = y;
      na_draw(v, cx, cy, unit, ax, ay);
    }
  }
  Disable_events(MOTION_EVENT & ~kept);
  // Takes the last arrow away while the temporary drawing mode still holds.
  na_draw(v, cx, cy, unit, ax, ay);
  end_temp_drawing(v);
  for (int f : {2, 3, 4}) sp_clear(f);
  // Degrees go back to arc seconds: 12.5 becomes 45000.
  if (accepted) tl[kSpNorth] = int32_t(std::trunc(double(angle) * kSpArcSeconds));
  pwrf_set_time_loc(s.design, tl);
  update_sun_light();
}
