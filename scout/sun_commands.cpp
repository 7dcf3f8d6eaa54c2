// The keyins that light the primary view: the sun computed from the design file's time
// and location ("pl sun" and its north arrow), the sun set by pointing into a window
// ("pl light"), and the ambient, fog and brightness sliders.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/light_editor.h"
#include "scout/messages.h"
#include "scout/sun.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

// The computed bit is set when the sun is worked out from time and place. Pointing a light by hand
// masks the flags down to the location bit, which marks longitude and latitude as set.
constexpr int32_t kSunFlagLocation = 1, kSunFlagComputed = 2;
enum SunTimeLoc { kTlFlags, kTlTime, kTlZone, kTlLongitude, kTlLatitude, kTlNorth };
constexpr int kSunLeft = 3;
constexpr const char* kSunBlank = " ";
constexpr float kSunPiF = 3.1415927f;
// Arc seconds times this times pi give radians: 45 degrees are 162000 arc seconds, a quarter of
// 648000, so pi / 4.
constexpr double kSunPerArcSecondOfPi = 1.5432098765432098e-06;  // one over 648000
constexpr float kSunSliderOn = 0.5f;

struct SunLighting {
  int night = 0;
};
SunLighting& sun_lighting() {
  static SunLighting s;
  return s;
}

void sun_clear(int field) { Set_msg_field(field, kSunLeft, kSunBlank); }

// Design file and primary view each keep the light vector, so both are written together; whichever
// is absent is skipped.
void sun_store_light(const float v[3]) {
  viewer_state& s = viewer();
  if (s.design) pwrf_set_light(s.design, v[0], v[1], v[2]);
  if (s.primary_view) std::memcpy(s.primary_view->sun, v, sizeof s.primary_view->sun);
}

void sun_redraw_if_shaded() {
  viewer_view* p = viewer().primary_view;
  if (p && (p->flags & VIEW_SHADED)) update_view(p);
}

}  // namespace

int sun_night() { return sun_lighting().night; }

// Reads time and place back from the design file, so a caller must store its changes there first.
// It sets the light but does not redraw; that is left to the caller.
void update_sun_light() {
  viewer_state& s = viewer();
  int32_t tl[6] = {};
  pwrf_get_time_loc(s.design, tl);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  minutes_to_date(tl[kTlTime], &year, &month, &day, &hour, &minute);
  tl[kTlFlags] |= kSunFlagComputed;
  pwrf_set_time_loc(s.design, tl);
  const double to_radians = double(kSunPiF) * kSunPerArcSecondOfPi;
  float enu[3] = {};
  // The month from minutes_to_date counts from 0, hence the + 1. The stored time already has the
  // zone taken off, so no zone is applied here.
  sun_direction(month + 1, day, year, hour, minute, 0, tl[kTlLongitude] * to_radians,
                tl[kTlLatitude] * to_radians, enu);
  float v[3] = {};
  const bool day_time = sun_to_model(enu, tl[kTlNorth], v);
  sun_lighting().night = day_time ? 0 : 1;
  Set_msg_field(2, kSunLeft, lookup_message(day_time ? "Day" : "Night"));
  sun_store_light(v);
}

// Keeps asking for points while the primary view is shaded, redrawing after each; without a shaded
// primary view it ends after one point.
void cmd_pl_light(menu_entry*) {
  viewer_state& s = viewer();
  for (;;) {
    Set_msg_field(2, kSunLeft, lookup_message("establish window relative lighting"));
    Set_msg_field(3, kSunLeft, lookup_message("enter point in any window"));
    Set_msg_field(4, kSunLeft, lookup_message("reset to exit"));
    viewer_view* view = nullptr;
    int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
    char buffer[COMMAND_BUFFER] = "";
    get_data_point(&view, &x, &y, &dbl, &reset, &deleted, nullptr, buffer);
    sun_clear(2);
    sun_clear(3);
    sun_clear(4);
    // A zero width or height must leave here, since both divide the point below.
    if (reset || deleted || !view || view->width <= 0 || view->height <= 0) return;
    const float u = float(x) / float(view->width) * 2 - 1;
    const float v = float(y) / float(view->height) * 2 - 1;
    // The point is read as lying on a unit hemisphere over the window: u = 0.6, v = 0 gives r =
    // 0.64 and w = -0.8. Outside the circle r is negative and w becomes 0.
    const float r = 1 - (u * u + v * v);
    const float w = r >= 0 ? -std::sqrt(r) : 0.0f;
    const float* m = view->rot;
    // Multiplying by the transpose of rot turns the view vector back into model axes.
    const float sun[3] = {m[0] * u + m[3] * v + m[6] * w, m[1] * u + m[4] * v + m[7] * w,
                          m[2] * u + m[5] * v + m[8] * w};
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g", double(sun[0]), double(sun[1]), double(sun[2]));
    Set_msg_field(1, kSunLeft, text);
    sun_store_light(sun);
    int32_t tl[6] = {};
    pwrf_get_time_loc(s.design, tl);
    tl[kTlFlags] &= kSunFlagLocation;
    pwrf_set_time_loc(s.design, tl);
    viewer_view* p = s.primary_view;
    if (!p || !(p->flags & VIEW_SHADED)) return;
    update_view(p);
  }
}

void cmd_s_pl_light(menu_entry* entry) {
  float value = 0;
  get_menu_value(entry, &value);
  if (value >= kSunSliderOn)
    cmd_pl_light(entry);
  else
    cmd_lights(entry);
}

void cmd_s_ambient(menu_entry* entry) {
  float value = 0;
  get_menu_value(entry, &value);
  if (viewer_view* p = viewer().primary_view) p->ambient = value;
  sun_redraw_if_shaded();
}

void cmd_s_fog(menu_entry* entry) {
  float value = 0;
  get_menu_value(entry, &value);
  if (viewer_view* p = viewer().primary_view) p->fog = value;
  sun_redraw_if_shaded();
}

void cmd_s_bright(menu_entry* entry) {
  float value = 0;
  get_menu_value(entry, &value);
  // The slider's middle, 0.5, stores 1.
  if (viewer_view* p = viewer().primary_view) p->bright = 2 * value;
  sun_redraw_if_shaded();
}
