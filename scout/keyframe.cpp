// Key views of the animation: saving and loading the primary view as a named view of the
// design file with its field of view given for the render size, frame numbers, stepping,
// jumping and playing through the frames the design-file reader interpolates, and the
// camera path drawn in the plan and elevation views.

#include "scout/keyframe.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/display_tree.h"
#include "scout/messages.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// Moves camera settings between the primary view and the views of the design file, and steps
// through the frames interpolated between them. apply_key_view copies a stored or interpolated
// view into the primary view, and redraw_after_view_change must follow to show it. The stepping,
// playing and goto commands set the shared frame_step for one call of show_next_frame and then put
// it back. The interpolation is prepared once and reused, so save_keyframe and cmd_frame_number
// clear tween_ready to have it prepared anew.
constexpr int kKeyframeLeft = 3;
constexpr int kNumberField = 2;
constexpr int kTweenField = 3;
constexpr int kPathColour = 1;
// Digits beyond this size are not taken into a frame number (it stays within 32 bits).
constexpr long kLongestFrameNumber = 100000000L;
constexpr const char* kKeyBlank = " ";

// A typed line at the prompt, asked again until it is not empty; false on a reset or a
// deleted window.
bool prompt_line(const char* prompt, char line[COMMAND_BUFFER]) {
  // A point given in a view is not a typed line, so it asks again, as an empty line does.
  for (;;) {
    viewer_view* view = nullptr;
    int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
    get_data_point(&view, &x, &y, &dbl, &reset, &deleted, prompt, line);
    if (reset || deleted) return false;
    if (!view && line[0]) return true;
  }
}

// Prepares the interpolation on first use after tween_ready was cleared. Code that changes a key
// view must clear that flag, or the frames shown still follow the old keys.
void prepare_tween(PWRF_FILE* f) {
  keyframe_state& k = keyframes();
  if (!k.tween_ready) {
    pwrf_tween_init(f, TWEEN_FIRST_FRAME, TWEEN_LAST_FRAME);
    k.tween_ready = 1;
  }
}

}  // namespace

keyframe_state& keyframes() {
  static keyframe_state k;
  return k;
}

bool keyframe_name_fits(const char* name) {
  // The array also holds the closing zero, hence less than and not equal. The name must not be
  // null.
  return std::strlen(name) < sizeof(PWRF_VIEW::name);
}

// The view's frame number is stored with the camera, so the saved view takes its place in the
// animation at the frame now shown.
PWRF_VIEW* save_keyframe(const char* name) {
  viewer_state& s = viewer();
  viewer_view* v = s.primary_view;
  if (!v || !s.design || !name || !keyframe_name_fits(name)) return nullptr;
  keyframes().tween_ready = 0;
  PWRF_VIEW* saved = nullptr;
  pwrf_loc_create_view(s.design, name, &saved);
  if (!saved) return nullptr;
  store_view_descr(v, saved, focal_to_save(v), v->frame);
  return saved;
}

// Overwrites the camera, lights, fog and frame number of the primary view, and draws nothing. A
// null view or no primary view leaves things as they are.
void apply_key_view(PWRF_VIEW* saved) {
  viewer_view* v = viewer().primary_view;
  if (!v || !saved) return;
  real eye[3], target[3], up[3], tilt[3], bp[3], bx[3], by[3], sun[3];
  real aspect = 0, focal = 0, ambient = 0, bright = 0, fog = 0;
  int w = 0, h = 0, persp = 0, fixed = 0, frame = 0;
  pwrf_view_get_descr(saved, eye, target, up, tilt, &w, &h, &aspect, &focal, &persp, &fixed, bp,
                      bx, by, sun, &frame, &ambient, &bright, &fog);
  vec3::copy(v->eye, eye);
  vec3::copy(v->target, target);
  vec3::copy(v->up, up);
  vec3::copy(v->tilt, tilt);
  vec3::copy(v->base_point, bp);
  vec3::copy(v->base_x, bx);
  vec3::copy(v->base_y, by);
  vec3::copy(v->sun, sun);
  v->frame = frame;
  v->ambient = float(ambient);
  v->bright = float(bright);
  v->fog = float(fog);
  // Clears just the two camera flags before setting them from the saved view; the other bits of
  // the view's flags survive.
  v->flags = (v->flags & ~(VIEW_PERSPECTIVE | VIEW_FIXED_TARGET)) | (persp ? VIEW_PERSPECTIVE : 0) |
             (fixed ? VIEW_FIXED_TARGET : 0);
  // The view owns its match data, so the old one is released before a new one is put in its place
  // and filled from the saved view.
  if (PHOTO_MATCH* old = v->vazerivudu.data) {
    delete_photo_match(&v->vazerivudu.data);
    delete old;
  }
  v->vazerivudu.data = new PHOTO_MATCH{};
  pwrf_view_get_vazerivudu(saved, v->vazerivudu.data);
  // A view stored without a pixel width keeps its focal distance for the window.
  if (w > 0)
    load_view_focal(v, focal, w, aspect);
  else
    load_view_focal(v, focal, v->width, 1);
}

void redraw_after_view_change(bool others) {
  viewer_state& s = viewer();
  // The flag is cleared and the primary view drawn first, because the test below looks at whether
  // that drawing set it. The other views are then redrawn only if it did.
  display_tree().level_xform_drawn = 0;
  if (s.primary_view) update_view(s.primary_view);
  if (others && display_tree().level_xform_drawn)
    for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i)
      if (s.views[i]) update_view(s.views[i]);
}

// Moves the interpolation to the wanted frame, shows it and redraws. The sum of frame and step is
// taken in 64 bits and clamped, so a large step cannot overflow.
bool show_next_frame() {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p || !s.design) return false;
  prepare_tween(s.design);
  // Beyond the 32-bit range a frame is as far outside the keyframes as at its end.
  pwrf_view_wrap_tween(
      int32_t(std::clamp<int64_t>(int64_t(p->frame) + keyframes().frame_step, INT32_MIN, INT32_MAX)));
  PWRF_VIEW* frame = nullptr;
  pwrf_view_next_tween(&frame);
  // Running off the end starts again from the beginning. If there is still no frame, there is
  // nothing to play, and clearing repeat ends a running playback.
  if (!frame) {
    pwrf_view_restart_tween();
    pwrf_view_next_tween(&frame);
  }
  if (!frame) {
    p->repeat = 0;
    return false;
  }
  apply_key_view(frame);
  // While the view repeats, the other views are left out of the redraw.
  redraw_after_view_change(p->repeat == 0);
  return true;
}

void cmd_frame_show_next(menu_entry*) { show_next_frame(); }

// Expresses the target as a step from the present frame: going from 10 to 25 uses a step of 15
// once. A step of 0 means the frame is already current, so nothing is drawn.
void goto_frame(int n) {
  keyframe_state& k = keyframes();
  viewer_view* p = viewer().primary_view;
  if (!p) return;
  const int kept = k.frame_step;
  k.frame_step = int32_t(std::clamp<int64_t>(int64_t(n) - p->frame, -INT32_MAX, INT32_MAX));
  if (k.frame_step != 0) show_next_frame();
  k.frame_step = kept;
}

void set_frame_step(int step) { keyframes().frame_step = step; }

// Shows one frame forwards whatever the sign of the set step: -5 is used as 5, and 0 as 1. The set
// step is restored afterwards.
void cmd_play_f(menu_entry*) {
  keyframe_state& k = keyframes();
  const int kept = k.frame_step;
  if (k.frame_step == 0) k.frame_step = 1;
  else if (k.frame_step < 0) k.frame_step = -k.frame_step;
  show_next_frame();
  k.frame_step = kept;
}

// The mirror of cmd_play_f: 5 is used as -5, and 0 as -1.
void cmd_play_r(menu_entry*) {
  keyframe_state& k = keyframes();
  const int kept = k.frame_step;
  if (k.frame_step == 0) k.frame_step = -1;
  else if (k.frame_step > 0) k.frame_step = -k.frame_step;
  show_next_frame();
  k.frame_step = kept;
}

void cmd_s_frame_show_next(menu_entry* entry) {
  keyframe_state& k = keyframes();
  float value = 0.0f;
  // A value given with the entry also becomes the lasting step; otherwise the value serves this
  // call and the old step returns.
  const int given = get_menu_value(entry, &value);
  int kept = k.frame_step;
  if (given) kept = trunc_to_int32(value);
  k.frame_step = trunc_to_int32(value);
  if (k.frame_step != 0) show_next_frame();
  k.frame_step = kept;
}

// Views with a name starting with '$' or with frame 0 do not count. Frames 0, 30 and 10 give 10
// and 30. Both results stay 0 when no view counts or there is no design file.
void get_keyframe_range(int* first, int* last) {
  *first = *last = 0;
  PWRF_FILE* f = viewer().design;
  if (!f) return;
  PWRF_VIEW* v = nullptr;
  for (pwrf_first_view(f, &v); v; pwrf_view_get_next(v, &v)) {
    char* name = nullptr;
    pwrf_view_get_name(v, &name);
    if (name && name[0] == '$') continue;
    int frame = 0;
    pwrf_view_get_frame(v, &frame);
    if (frame == 0) continue;
    if (*first == 0 || frame < *first) *first = frame;
    if (frame > *last) *last = frame;
  }
}

// Rewrites the stored views for the current render size, with the focal distance scaled so that
// the field of view stays the same.
void rescale_key_views() {
  viewer_state& s = viewer();
  if (!s.design) return;
  PWRF_VIEW* v = nullptr;
  pwrf_view_push_plist();
  for (pwrf_first_view(s.design, &v); v; pwrf_view_get_next(v, &v)) {
    real eye[3], target[3], up[3], tilt[3], bp[3], bx[3], by[3], sun[3];
    real aspect = 0, focal = 0, ambient = 0, bright = 0, fog = 0;
    int w = 0, h = 0, persp = 0, fixed = 0, frame = 0;
    pwrf_view_get_descr(v, eye, target, up, tilt, &w, &h, &aspect, &focal, &persp, &fixed, bp, bx,
                        by, sun, &frame, &ambient, &bright, &fog);
    // A missing aspect counts as 1, which also keeps the division below away from zero. With focal
    // 500 at width 1000 and a render width of 2000, both aspects 1, the new focal is 500 * 2000 /
    // 1000 = 1000.
    const double a = aspect != 0 ? double(aspect) : 1.0;
    // A view stored without a pixel width has no field of view to keep: its focal stays.
    // Worked in double, so that a view already at the render size keeps its focal exactly.
    const real scaled =
        w > 0 ? real(double(focal) * (s.saved_width * double(s.saved_aspect)) / (w * a)) : focal;
    pwrf_view_set_descr(v, eye, target, up, tilt, s.saved_width, s.saved_height, s.saved_aspect,
                        scaled, persp, fixed, bp, bx, by, sun, frame, ambient, bright, fog);
  }
  pwrf_view_pop_plist();
}

void cmd_frame_save(menu_entry*) {
  char line[COMMAND_BUFFER] = "";
  if (!prompt_line("frame id>", line)) return;
  // A name that does not fit is refused with a message, and no view is touched.
  if (!keyframe_name_fits(line)) {
    char shown[96];
    std::snprintf(shown, sizeof shown, lookup_format("frame id longer than %d characters: not saved"),
                  int(sizeof(PWRF_VIEW::name) - 1));
    Set_msg_field(kNumberField, kKeyframeLeft, shown);
    return;
  }
  save_keyframe(line);
}

void cmd_frame_load(menu_entry*) {
  viewer_state& s = viewer();
  char line[COMMAND_BUFFER] = "";
  if (!s.design || !prompt_line("frame id>", line)) return;
  PWRF_VIEW* v = nullptr;
  pwrf_locate_view(s.design, line, &v);
  // An unknown name ends the command without a change.
  if (!v) return;
  apply_key_view(v);
  redraw_after_view_change(true);
}

void cmd_frame_number(menu_entry*) {
  viewer_state& s = viewer();
  char line[COMMAND_BUFFER] = "";
  if (!s.design || !prompt_line("frame id>", line)) return;
  PWRF_VIEW* v = nullptr;
  pwrf_locate_view(s.design, line, &v);
  if (!v) return;
  int frame = 0;
  pwrf_view_get_frame(v, &frame);
  char shown[64];
  std::snprintf(shown, sizeof shown, "frame number = %d\n", frame);
  Set_msg_field(kNumberField, kKeyframeLeft, shown);
  char reply[COMMAND_BUFFER] = "";
  const bool answered = prompt_line("frame number>", reply);
  // The message is blanked before the answer is looked at, so it also goes away on a reset.
  Set_msg_field(kNumberField, kKeyframeLeft, kKeyBlank);
  if (!answered) return;
  int number = 0;
  if (!read_frame_number(reply, &number)) return;
  // Renumbering moves the view in the animation, so the interpolation is prepared again at the
  // next step.
  keyframes().tween_ready = 0;
  pwrf_view_set_frame(v, number);
}

// "f-0042b7" gives 42, and "-5" gives 5. The number is left alone when there is no digit.
bool read_frame_number(const char* reply, int* number) {
  const char* c = reply;
  while (*c && !std::isdigit(static_cast<unsigned char>(*c))) ++c;
  if (!*c) return false;
  long n = 0;
  // Digits are taken while the number is below 100000000, so the result has at most nine:
  // 123456789012 gives 123456789. The remaining digits are read past.
  for (; std::isdigit(static_cast<unsigned char>(*c)); ++c)
    if (n < kLongestFrameNumber) n = n * 10 + (*c - '0');
  *number = int(n);
  return true;
}

void cmd_frame_goto(menu_entry*) {
  char reply[COMMAND_BUFFER] = "";
  if (!prompt_line("frame number >", reply)) return;
  int number = 0;
  // A sign counts here, unlike in read_frame_number, so "-5" goes to frame -5. A reply without a
  // number is dropped.
  if (std::sscanf(reply, " %d", &number) == 1) goto_frame(number);
}

// Shows a frame before each wait, so the first appears without a click.
void cmd_frame_tween(menu_entry*) {
  Set_msg_field(kTweenField, kKeyframeLeft, "press data to continue,reset to exit");
  for (;;) {
    show_next_frame();
    viewer_view* view = nullptr;
    int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
    get_data_point(&view, &x, &y, &dbl, &reset, &deleted, nullptr, nullptr);
    if (reset || deleted) break;
  }
  Set_msg_field(kTweenField, kKeyframeLeft, kKeyBlank);
}

void cmd_frame_show_path(menu_entry*) {
  viewer_state& s = viewer();
  if (!s.design) return;
  // The path goes into views 1 and 2. Either may be null, and the loops below pass over it.
  viewer_view* others[2] = {s.view_count > 1 ? s.views[1] : nullptr,
                            s.view_count > 2 ? s.views[2] : nullptr};
  for (viewer_view* v : others)
    if (v) begin_temp_drawing(v);
  // The walk must begin at the first frame, so an interpolation already in use is restarted rather
  // than prepared again.
  if (keyframes().tween_ready)
    pwrf_view_restart_tween();
  else
    prepare_tween(s.design);
  float last[3] = {0, 0, 0};
  int last_frame = 0;
  bool first = true;
  for (;;) {
    PWRF_VIEW* frame = nullptr;
    pwrf_view_next_tween(&frame);
    if (!frame) break;
    int number = 0;
    pwrf_view_get_frame(frame, &number);
    // A frame number lower than the last one means the walk has turned back; stopping here avoids
    // a line from the end of the path to its start.
    if (!first && number < last_frame) break;
    real eye[3], target[3], up[3], tilt[3], bp[3], bx[3], by[3], sun[3];
    real aspect = 0, focal = 0, ambient = 0, bright = 0, fog = 0;
    int w = 0, h = 0, persp = 0, fixed = 0, f = 0;
    pwrf_view_get_descr(frame, eye, target, up, tilt, &w, &h, &aspect, &focal, &persp, &fixed, bp,
                        bx, by, sun, &f, &ambient, &bright, &fog);
    // The first eye point has nothing to join to and just becomes the start of the next segment.
    if (!first) {
      float points[6] = {last[0], last[1], last[2], float(eye[0]), float(eye[1]), float(eye[2])};
      for (viewer_view* v : others)
        if (v && v->zb) ZBpolyline(v->zb, kPathColour, 2, points);
    }
    vec3::copy(last, eye);
    last_frame = number;
    first = false;
  }
  for (viewer_view* v : others)
    if (v) end_temp_drawing(v);
}
