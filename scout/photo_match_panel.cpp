// The photo-match panel ("photo match", "Photo Match", "pm", "background"): the image
// name and its pane with zoom, centre and fit, eight control rows pairing model control
// points with image pixels, the model's control points, and the lens; on accept the
// view's photo-match data is refilled from the rows and applied.

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "forms/filepick.h"
#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/image_pane.h"
#include "scout/messages.h"
#include "scout/overlays.h"
#include "scout/panel/panel.h"
#include "scout/photo_match.h"
#include "scout/pick_ray.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_popup.h"
#include "scout/viewer_state.h"

namespace {

constexpr int kPpRows = 8;
constexpr int kPpWidth = 490, kPpHeight = 410;
constexpr int kPpRowStep = 22;
constexpr int kPpNameChars = 11;      // a row's name; names compare on their first 10
constexpr size_t kPpNameCompare = 10;
constexpr int kPpImageChars = 255;
constexpr int kPpLeft = 3;
constexpr const char* kPpBlank = " ";
constexpr double kPpPixelMost = 32767, kPpPixelLeast = -32768, kPpLensMost = 32767;
constexpr int kPpListRows = 8;
// The two 2s are unrelated: the first is a button number, while kPpClick and kPpDoubleClick are
// transition codes, as delivered in separate arguments of the button calls.
constexpr int kPpButtonReset = 2, kPpClick = 2, kPpDoubleClick = 4;
constexpr char kPpGlyphCancel = 8, kPpGlyphAccept = 11;
constexpr int kPpMinControls = 3;  // fewer points than this in the model: a warning
const char kPpCancelText[] = {kPpGlyphCancel, 0}, kPpAcceptText[] = {kPpGlyphAccept, 0};
const char* const kPpFilters[] = {"all raster files    (*.rgb,*.tif,*.bmp,*.tga,*.gif,*.jpg,*.pcx)",
                                  "(*.rgb)", "(*.tif)", "(*.bmp)", "(*.tga)", "(*.gif)",
                                  "(*.jpg)", "(*.pcx)"};

// Each value is also the item's index in PhotoPanel::items and its place in the linked item list.
// The lock, control, X and Y runs hold one id per row, so a row's item is the run's first id plus
// the row: with eight rows kPpLock0 is 9, kPpControl0 18, kPpX0 27 and kPpY0 36. A new id must not
// be put inside a run.
enum PpItem {
  kPpBackground, kPpTitle, kPpCancel, kPpAccept, kPpImageLabel, kPpImageName, kPpBrowse,
  kPpClear, kPpLockHead, kPpLock0, kPpControlHead = kPpLock0 + kPpRows,
  kPpControl0, kPpXHead = kPpControl0 + kPpRows, kPpX0, kPpYHead = kPpX0 + kPpRows, kPpY0,
  kPpSelect = kPpY0 + kPpRows, kPpLoad, kPpList, kPpImageArea, kPpZoomIn, kPpZoomOut,
  kPpCenter, kPpFit, kPpControls, kPpLensLabel, kPpLens, kPpItemCount
};

// Holds the items that occur once; pp_build lays out the four items of each control row itself.
// Coordinates are unscaled panel units.
const popup_item_layout kPpLayout[] = {
    {kPpBackground, PANEL_BOX, 0, 0, 489, 409, nullptr, nullptr},
    {kPpTitle, PANEL_LABEL, 10, 10, 420, 38, "Photo Match / Load Background Image", nullptr},
    {kPpCancel, PANEL_BUTTON, 422, 10, 450, 38, kPpCancelText, nullptr},
    {kPpAccept, PANEL_BUTTON, 451, 10, 479, 38, kPpAcceptText, nullptr},
    {kPpImageLabel, PANEL_LABEL, 10, 40, 55, 61, "Image:", nullptr},
    {kPpImageName, PANEL_TEXT, 56, 40, 277, 61, nullptr, nullptr},
    {kPpBrowse, PANEL_BUTTON, 282, 40, 342, 61, "browse", nullptr},
    {kPpClear, PANEL_BUTTON, 343, 40, 404, 61, "clear", nullptr},
    {kPpLockHead, PANEL_LABEL, 282, 68, 301, 83, "L", nullptr},
    {kPpControlHead, PANEL_LABEL, 304, 68, 391, 83, " Control", nullptr},
    {kPpXHead, PANEL_LABEL, 399, 68, 435, 83, " X", nullptr},
    {kPpYHead, PANEL_LABEL, 443, 68, 479, 83, " Y", nullptr},
    {kPpSelect, PANEL_BUTTON, 282, 264, 347, 285, "select", nullptr},
    {kPpLoad, PANEL_BUTTON, 414, 264, 479, 285, "load", nullptr},
    {kPpList, PANEL_LIST, 282, 288, 479, 399, nullptr, nullptr},
    {kPpImageArea, PANEL_FIELD, 10, 65, 277, 341, nullptr, nullptr},
    {kPpZoomIn, PANEL_BUTTON, 10, 346, 75, 367, "zoom in", nullptr},
    {kPpZoomOut, PANEL_BUTTON, 76, 346, 141, 367, "zoom out", nullptr},
    {kPpCenter, PANEL_BUTTON, 146, 346, 211, 367, "center", nullptr},
    {kPpFit, PANEL_BUTTON, 212, 346, 277, 367, "fit", nullptr},
    {kPpControls, PANEL_SWITCH, 10, 378, 130, 399, "Controls Off", "Controls On"},
    {kPpLensLabel, PANEL_LABEL, 180, 378, 236, 399, "Lens mm", nullptr},
    {kPpLens, PANEL_VALUE, 237, 378, 277, 399, nullptr, nullptr},
};

struct PpRow {
  char name[kPpNameChars + 1] = {};
};

// The items point into this same object (row names, image name, entries, chosen), so it must not
// be moved or copied once pp_build has run. The command keeps it on the heap and works through a
// reference.
struct PhotoPanel {
  panel_item items[kPpItemCount] = {};
  viewer_popup popup;
  PpRow rows[kPpRows];
  char image_name[kPpImageChars + 1] = {};
  // Also records a name whose loading gave no image, so the same name is not tried again after
  // each panel event.
  std::string loaded_name;  // the name the pane's image was read from
  rgb_image* image = nullptr;
  image_pane pane;
  int selected = -1, previous = -1;
  PHOTO_MATCH work{};  // the working copy
  std::vector<std::string> control_names;
  // The entries point at the characters of control_names, so that vector must stay unchanged while
  // the panel is in use.
  std::vector<const char*> entries, chosen;
  bool show_controls = false;
};

// The draw callback takes no arguments, so the panel in use is reached through this pointer. It is
// set only while cmd_photo_match runs; pp() dereferences it without a test.
PhotoPanel*& pp_current() {
  static PhotoPanel* p = nullptr;
  return p;
}
PhotoPanel& pp() { return *pp_current(); }
panel_item* pp_item(int id) { return &pp().items[id]; }

void pp_msg(int field, const char* text) { Set_msg_field(field, kPpLeft, text); }
void pp_clear(int field) { pp_msg(field, kPpBlank); }

// An empty name matches nothing, not even another empty one, so blank rows do not count as
// duplicates. Names that differ only in their eleventh character count as the same.
bool pp_same_name(const char* a, const char* b) {
  return a[0] && b[0] && std::strncmp(a, b, kPpNameCompare) == 0;
}

// Returns the first match in the working copy, or null. The point stays owned by that copy.
const PWRF_CONTROL* pp_control(const char* name) {
  for (const PWRF_CONTROL* c = pp().work.controls; c; c = c->next)
    if (pp_same_name(c->name, name)) return c;
  return nullptr;
}

void pp_draw(int id) {
  panel_item* it = pp_item(id);
  panel_begin(it->win);
  panel_draw_item(it);
  panel_end(it->win);
}

void pp_draw_image() {
  PhotoPanel& p = pp();
  image_pane_draw(p.image, &p.pane);
}

// Cuts the name to 11 characters and takes null as empty. The item's len must follow the text on
// each change; drawing is left to the caller.
void pp_set_name(int row, const char* name) {
  PhotoPanel& p = pp();
  std::snprintf(p.rows[row].name, sizeof p.rows[row].name, "%s", name ? name : "");
  panel_item* it = pp_item(kPpControl0 + row);
  it->len = int16_t(std::strlen(p.rows[row].name));
}

// Selecting the row already selected returns at once and redraws nothing. Otherwise every name is
// recoloured, which also clears the highlight of the row left behind.
void pp_select(int row) {
  PhotoPanel& p = pp();
  if (row == p.selected) return;
  p.previous = p.selected;
  p.selected = row;
  const viewer_state& s = viewer();
  for (int r = 0; r < kPpRows; ++r) {
    pp_item(kPpControl0 + r)->color = r == row ? s.col_yellow : s.col_black;
    pp_draw(kPpControl0 + r);
  }
}

// A locked row is one whose pair goes to the view on accept; pp_store skips the unlocked ones.
void pp_lock(int row, bool on) {
  panel_item* it = pp_item(kPpLock0 + row);
  it->state = int16_t(on ? 1 : 0);
  pp_draw(kPpLock0 + row);
}

void pp_unlock_all() {
  for (int r = 0; r < kPpRows; ++r) pp_lock(r, false);
}

// Needs the rows, image name, entries and chosen to be filled already, because their lengths and
// addresses are taken here.
void pp_build(PhotoPanel& p) {
  const viewer_state& s = viewer();
  const float scale = panel_scale();
  lay_out_popup_items(p.items, kPpLayout, std::size(kPpLayout), scale, s.font_medium);
  for (int r = 0; r < kPpRows; ++r) {
    const int dy = kPpRowStep * r;
    // Row 3, for example, has dy = 66 and spans 150 to 171; the last row, with dy = 154, ends at
    // 259, just above the select button at 264.
    const popup_item_layout row[] = {
        {kPpLock0 + r, PANEL_SWITCH, 282, 84 + dy, 301, 105 + dy, " ", "x"},
        {kPpControl0 + r, PANEL_TEXT, 306, 84 + dy, 391, 105 + dy, nullptr, nullptr},
        {kPpX0 + r, PANEL_VALUE, 396, 84 + dy, 435, 105 + dy, nullptr, nullptr},
        {kPpY0 + r, PANEL_VALUE, 440, 84 + dy, 479, 105 + dy, nullptr, nullptr}};
    lay_out_popup_items(p.items, row, std::size(row), scale, s.font_medium);
    // The item edits the row's buffer in place, so a typed name is in rows[r].name without any
    // copying back. The limit of 11 leaves the twelfth byte for the terminator.
    p.items[kPpControl0 + r].text = p.rows[r].name;
    p.items[kPpControl0 + r].text_len = kPpNameChars;
    p.items[kPpControl0 + r].len = int16_t(std::strlen(p.rows[r].name));
    for (int id : {kPpX0 + r, kPpY0 + r}) {
      p.items[id].min = kPpPixelLeast;
      p.items[id].max = kPpPixelMost;
      p.items[id].step = 1;
    }
  }
  p.items[kPpTitle].font = s.font_big;
  p.items[kPpCancel].font = p.items[kPpAccept].font = s.font_symbols;
  panel_item* name = &p.items[kPpImageName];
  name->text = p.image_name;
  name->text_len = kPpImageChars;
  name->len = int16_t(std::strlen(p.image_name));
  panel_item* lens = &p.items[kPpLens];
  lens->min = 0;
  lens->max = kPpLensMost;
  lens->step = 1;
  panel_item* list = &p.items[kPpList];
  // These are raw addresses of the vectors' storage; adding to either vector afterwards could
  // leave the list pointing at freed memory.
  list->entries = p.entries.data();
  list->selected = p.chosen.data();
  list->text_len = int16_t(p.entries.size());
  list->on_text_len = 1;
  list->rows = kPpListRows;
  p.items[kPpImageArea].callback = pp_draw_image;
  // Links the items in enum order, which puts the background at the head of the list that the draw
  // and event calls are given. The loop stops one short so that the last item is not linked past
  // the array.
  for (int i = 0; i + 1 < kPpItemCount; ++i) p.items[i].next = &p.items[i + 1];
  // Uses the item's corners after layout, not the table's numbers, so the pane agrees with the
  // scaled panel.
  p.pane = image_pane_for_item(0, p.items[kPpImageArea].x1, p.items[kPpImageArea].y1,
                               p.items[kPpImageArea].x2, p.items[kPpImageArea].y2);
}

// Also reopens the panel after the file picker or a pick in a view. Names, values and locks live
// in the items and rows, so they outlast the closing.
void pp_open(PhotoPanel& p) {
  open_viewer_popup(&p.popup, kPpWidth, kPpHeight);
  for (panel_item& it : p.items) it.win = 0;
  // Only the window is reset; the pane's zoom and origin are kept across a reopening.
  p.pane.win = 0;
  Set_win_motion_mask(0, kMotionEnter | kMotionMove);
  // Input queued before the panel appeared is dropped, so that it is not taken for input to the
  // panel.
  Flush_button_events();
  Flush_keyboard_events();
  panel_draw(&p.items[kPpBackground]);
}

// Reads the image of the name field when it is not the one shown; the pane starts over.
void pp_load_image() {
  PhotoPanel& p = pp();
  if (p.loaded_name == p.image_name) return;
  // The old image is released and its pointer cleared first, so an empty name leaves no image and
  // no dangling pointer.
  free_rgb_image(p.image);
  p.image = nullptr;
  p.loaded_name = p.image_name;
  if (p.image_name[0]) p.image = load_image(p.image_name, 0, 0);
  const panel_item& a = p.items[kPpImageArea];
  p.pane = image_pane_for_item(0, a.x1, a.y1, a.x2, a.y2);  // origin 0, 0 at zoom 0
  pp_draw_image();
}

// Puts a control point's name into the row holding it, else the first empty row, else
// the first unlocked one, and locks it.
void pp_put_control(const char* name) {
  // Each search runs only while no row has been found. Looking for the name itself first keeps one
  // control from filling two rows; an unlocked row is overwritten only when no row is empty.
  PhotoPanel& p = pp();
  int row = -1;
  for (int r = 0; r < kPpRows && row < 0; ++r)
    if (pp_same_name(p.rows[r].name, name)) row = r;
  for (int r = 0; r < kPpRows && row < 0; ++r)
    if (!p.rows[r].name[0]) row = r;
  for (int r = 0; r < kPpRows && row < 0; ++r)
    if (!pp_item(kPpLock0 + r)->state) row = r;
  // Reached when all rows are filled and locked and none holds this name; nothing is changed.
  if (row < 0) {
    pp_msg(1, lookup_message("ERROR - Control Not Found."));
    return;
  }
  pp_set_name(row, name);
  pp_draw(kPpControl0 + row);
  pp_select(row);
  pp_lock(row, true);
}

// A zoom, centre mode: each data click in the image area acts; a double click acts once
// and ends; anything else ends.
void pp_image_mode(int kind) {
  // The kind is 0 to zoom in, 1 to zoom out and 2 to centre, and also indexes the names.
  PhotoPanel& p = pp();
  const char* names[] = {"Zoom In", "Zoom Out", "Center"};
  pp_msg(2, lookup_message(names[kind]));
  for (;;) {
    uint32_t pending = 0;
    Wait_for_events(BUTTON_EVENT | KEYBOARD_EVENT | REFRESH_EVENT | DELETE_EVENT, &pending);
    // The keyboard, refresh or delete event is not read here, but left to the caller's loop.
    if (!(pending & BUTTON_EVENT)) break;
    int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
    // Peeking leaves the event queued until it is known whose it is.
    Peek_button_data(&win, &x, &y, &button, &transition, &time);
    const bool inside = win == p.pane.win && x >= p.pane.x1 && x <= p.pane.x2 &&
                        y >= p.pane.y1 && y <= p.pane.y2;
    if (transition == 0 || transition == 1) {  // the press and release of a click
      Get_button_data(&win, &x, &y, &button, &transition, &time);
      continue;
    }
    // A click outside the pane ends the mode but stays queued, so pressing another panel button
    // works with that same click. A reset inside the pane is consumed, as it has no further use.
    if (!inside || button == kPpButtonReset) {
      if (inside) Get_button_data(&win, &x, &y, &button, &transition, &time);
      break;
    }
    Get_button_data(&win, &x, &y, &button, &transition, &time);
    if (kind == 2)
      image_view_center(&p.pane, x, y);
    else
      image_view_zoom(&p.pane, x, y, kind == 0 ? 1 : -1);
    pp_draw_image();
    // A single click goes round again, so several zoom steps can be made in a row.
    if (transition == kPpDoubleClick) break;
    if (transition != kPpClick) break;
  }
  pp_clear(2);
}

// The control point nearest to a data point's pick ray in a view.
void pp_pick_control() {
  // The caller closes the popup before this and reopens it afterwards, which leaves the views
  // clear for the pick.
  PhotoPanel& p = pp();
  pp_msg(1, lookup_message("Select a control point."));
  if (!p.work.controls) {
    pp_msg(1, lookup_message("ERROR - No Control Points"));
    return;
  }
  viewer_view* view = nullptr;
  int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
  draw_picking_control_points();
  get_data_point(&view, &x, &y, &dbl, &reset, &deleted, nullptr, nullptr);
  // The second call pairs with the one before the pick. It stands ahead of the early return so
  // that a reset or a deleted view is covered too.
  draw_picking_control_points();
  if (!view || reset || deleted) return;
  float o[3], d[3];
  screen_to_world_ray(view, x, y, o, d);
  const PWRF_CONTROL* best = nullptr;
  double best_distance = 0;
  for (const PWRF_CONTROL* c = p.work.controls; c; c = c->next) {
    const double v[3] = {c->location[0] - o[0], c->location[1] - o[1], c->location[2] - o[2]};
    // t is the distance along the ray to the foot of the perpendicular, which holds for a
    // direction of unit length. With o = (0,0,0), d = (0,0,1) and a point at (3,4,10), t is 10, q
    // is (3,4,0) and dist is 25. Squared distances are enough for comparing.
    const double t = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
    const double q[3] = {v[0] - t * d[0], v[1] - t * d[1], v[2] - t * d[2]};
    const double dist = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    // The first point is taken whatever its distance, and on a tie the earlier one in the list
    // stays.
    if (!best || dist < best_distance) best = c, best_distance = dist;
  }
  if (best) pp_put_control(best->name);
}

// A name typed into row r: refused when another row holds it or the model has no such
// control point.
void pp_name_edited(int row) {
  PhotoPanel& p = pp();
  char text[96];
  pp_select(row);
  const char* name = p.rows[row].name;
  // Erasing the name is allowed and simply takes the row out of use.
  if (!name[0]) {
    pp_lock(row, false);
    return;
  }
  for (int r = 0; r < kPpRows; ++r) {
    if (r == row || !pp_same_name(p.rows[r].name, name)) continue;
    // The name points into the row's own buffer, so the message must be formatted before
    // pp_set_name empties it.
    std::snprintf(text, sizeof text, lookup_format("ERROR - %s is already in use."), name);
    pp_msg(1, text);
    pp_set_name(row, "");
    pp_draw(kPpControl0 + row);
    pp_lock(row, false);
    // The selection moves to the row already holding the name. If row 0 has P1 and P1 is typed
    // into row 3, row 3 is emptied and unlocked, and row 0 is selected and locked.
    pp_select(r);
    pp_lock(r, true);
    return;
  }
  if (pp_control(name)) {
    pp_lock(row, true);
    return;
  }
  std::snprintf(text, sizeof text, lookup_format("ERROR - %s is not a control."), name);
  pp_msg(1, text);
  pp_set_name(row, "");
  pp_draw(kPpControl0 + row);
  pp_lock(row, false);
}

// The pairs stored with the view come first, locked, up to eight of them.
void pp_fill_rows(PhotoPanel& p) {
  int r = 0;
  for (const PWRF_MONUMENT* m = p.work.monuments; m && r < kPpRows; m = m->next, ++r) {
    std::snprintf(p.rows[r].name, sizeof p.rows[r].name, "%.11s", m->name);
    p.items[kPpLock0 + r].state = 1;
    p.items[kPpX0 + r].value = double(m->pixel[0]);
    p.items[kPpY0 + r].value = double(m->pixel[1]);
  }
  // Without stored pairs the control names are offered, unlocked, but only if all of them fit: a
  // model with 8 fills every row, one with 9 leaves the rows blank for the user to choose. The
  // count also keeps the second loop within the array.
  if (r == 0) {
    int n = 0;
    for (const PWRF_CONTROL* c = p.work.controls; c; c = c->next) ++n;
    if (n <= kPpRows)
      for (const PWRF_CONTROL* c = p.work.controls; c; c = c->next, ++r)
        std::snprintf(p.rows[r].name, sizeof p.rows[r].name, "%.11s", c->name);
  }
  for (int i = 0; i < kPpRows; ++i) p.items[kPpControl0 + i].len = int16_t(std::strlen(p.rows[i].name));
}

// The accepted rows into the view's photo-match data.
void pp_store(PhotoPanel& p, viewer_view* v) {
  if (!v->vazerivudu.data) v->vazerivudu.data = new PHOTO_MATCH{};
  PHOTO_MATCH* data = v->vazerivudu.data;
  // The delete call takes the address of a pointer, so it gets a local one and the view's own
  // pointer cannot be altered by it.
  PHOTO_MATCH* emptied = data;
  delete_photo_match(&emptied);  // empties the record, which stays the view's
  background_picture& bg = view_update().background_image;
  if (p.image_name[0]) {
    data->image_file = strdup(p.image_name);  // the reader frees it with free
    bg.on = 1;
  } else {
    // An empty image name puts the background back to its default state.
    bg = background_picture{};
  }
  // The rows become monument points against a copy of the control points, which gives
  // each its location; only the monuments go to the view.
  PHOTO_MATCH points{};
  copy_photo_match(&points, &p.work);
  // The monuments that came with the copy are dropped so that only the rows decide what is stored.
  // The next pointer is read before its node is freed.
  for (PWRF_MONUMENT* m = points.monuments; m;) {
    PWRF_MONUMENT* next = m->next;
    std::free(m);
    m = next;
  }
  points.monuments = nullptr;
  for (int r = 0; r < kPpRows; ++r) {
    // Both tests are needed: entering a pixel locks a row even when it has no name.
    if (!p.items[kPpLock0 + r].state || !p.rows[r].name[0]) continue;
    PWRF_MONUMENT m{};
    std::snprintf(m.name, sizeof m.name, "%s", p.rows[r].name);
    m.pixel[0] = real(p.items[kPpX0 + r].value);
    m.pixel[1] = real(p.items[kPpY0 + r].value);
    add_monument_point(&points, &m);
  }
  // The list passes to the view here. Clearing the pointer keeps the delete below from freeing
  // monuments the view now owns.
  data->monuments = points.monuments;
  points.monuments = nullptr;
  // This record is on the stack, so the call must empty it without freeing the record itself; the
  // same holds for the working copy at the end of the command.
  PHOTO_MATCH* rest = &points;
  delete_photo_match(&rest);
}

// Called with 1 when the panel opens and 0 when it closes. It starts at index 1 and stays within
// both the array size and the current view count.
void pp_cones(int colour) {
  viewer_state& s = viewer();
  for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i)
    if (s.views[i] && s.primary_view) draw_viewcone(s.views[i], s.primary_view, colour);
}

}  // namespace

// The rows, image name and lens are edited in the panel's own storage and reach the view only on
// accept. The loop takes motion first, then deletion, then clicks in the image pane, and hands the
// rest to the panel items.
void cmd_photo_match(menu_entry*) {
  viewer_state& s = viewer();
  viewer_view* v = s.primary_view;
  if (!v) return;
  std::unique_ptr<PhotoPanel> holder = std::make_unique<PhotoPanel>();
  PhotoPanel& p = *holder;
  // Must precede the first helper that uses pp(), and be cleared again before the panel is
  // destroyed.
  pp_current() = &p;
  pp_msg(1, lookup_message("Photo Match / Load Background Image"));
  for (int f : {2, 3, 4}) pp_clear(f);
  pp_cones(1);
  PHOTO_MATCH* model = nullptr;
  pwrf_get_photo_match(s.design, &model);
  int controls = 0;
  for (const PWRF_CONTROL* c = model ? model->controls : nullptr; c; c = c->next) ++controls;
  // Three is also the least number of points photo_match_solve accepts. With fewer, the working
  // copy stays empty and a warning is shown, but the panel still opens, so a background image can
  // be chosen.
  if (controls >= kPpMinControls) {
    copy_photo_match(&p.work, model);
    if (v->vazerivudu.data) {
      for (PWRF_MONUMENT* m = v->vazerivudu.data->monuments; m; m = m->next) {
        PWRF_MONUMENT copy = *m;
        // The copy is cut from the view's list before it is passed on, so it does not carry the
        // view's following nodes with it.
        copy.next = nullptr;
        add_monument_point(&p.work, &copy);
      }
    }
  } else {
    char text[96];
    std::snprintf(text, sizeof text, lookup_format("Photo Match Warning - The model contains %d control points"), controls);
    pp_msg(1, text);
  }
  // The view's own image file takes precedence; the shared background picture's name serves when
  // the view has none.
  const char* start_name = v->vazerivudu.data && v->vazerivudu.data->image_file
                               ? v->vazerivudu.data->image_file
                               : view_update().background_image.name.c_str();
  std::snprintf(p.image_name, sizeof p.image_name, "%s", start_name);
  for (const PWRF_CONTROL* c = p.work.controls; c; c = c->next) p.control_names.push_back(c->name);
  // A separate pass after all names are in, because a growing vector moves its strings and would
  // invalidate pointers taken earlier.
  for (const std::string& n : p.control_names) p.entries.push_back(n.c_str());
  // One element more than the entries, so there is a null at the end and storage exists even for
  // an empty list.
  p.chosen.assign(p.entries.size() + 1, nullptr);
  pp_fill_rows(p);
  float lens_mm = 0;
  view_lens_mm(v, &lens_mm);
  pp_build(p);
  p.items[kPpLens].value = std::trunc(double(lens_mm));
  p.show_controls = control_display() != 0;
  p.items[kPpControls].state = int16_t(p.show_controls ? 1 : 0);
  // Taken after truncation, so it equals the field's untouched value. A lens of 35.7 shows as 35
  // and compares equal on accept, which leaves the view's more exact focal distance alone.
  const double start_lens = p.items[kPpLens].value;
  pp_open(p);
  pp_load_image();
  // Remembers which events were enabled, so that the end of the command turns motion off only if
  // it was off before.
  uint32_t kept = 0;
  Inq_enabled_events(&kept);
  Enable_events(MOTION_EVENT);
  bool accepted = false;
  // Starting values that no pixel is expected to have, so the first position in the pane is
  // reported.
  int last_px = INT32_MIN, last_py = INT32_MIN;
  for (bool done = false; !done;) {
    uint32_t pending = 0;
    Wait_for_events(MOTION_EVENT | BUTTON_EVENT | KEYBOARD_EVENT | REFRESH_EVENT | DELETE_EVENT, &pending);
    if (pending & MOTION_EVENT) {
      int win = 0, x = 0, y = 0, flag = 0, kind = 0;
      if (Get_motion_data(&win, &x, &y, &flag, &kind) != 0) continue;
      if (p.selected >= 0 && p.image && win == p.pane.win && x >= p.pane.x1 && x <= p.pane.x2 &&
          y >= p.pane.y1 && y <= p.pane.y2) {
        int ix = 0, iy = 0;
        window_to_image(&p.pane, x, y, &ix, &iy);
        // On an enlarged image several window positions fall on one image pixel; the message is
        // rewritten only when the pixel changes.
        if (ix != last_px || iy != last_py) {
          last_px = ix, last_py = iy;
          char text[64];
          std::snprintf(text, sizeof text, lookup_format("Pixel (%d,%d)"), ix, iy);
          pp_msg(3, text);
        }
      }
      continue;
    }
    // Leaves with accepted still false, so deletion ends like a cancel.
    if (pending & DELETE_EVENT) break;
    if (pending & BUTTON_EVENT) {
      int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
      // A click outside the pane must stay queued for panel_get_event below, hence the peek.
      Peek_button_data(&win, &x, &y, &button, &transition, &time);
      if (win == p.pane.win && x >= p.pane.x1 && x <= p.pane.x2 && y >= p.pane.y1 && y <= p.pane.y2) {
        // Clicks in the pane are consumed whether or not they are used. Only a single click with a
        // button other than reset, with a row selected and an image loaded, sets that row's pixel
        // and locks it.
        Get_button_data(&win, &x, &y, &button, &transition, &time);
        if (p.selected >= 0 && p.image && transition == kPpClick && button != kPpButtonReset) {
          int ix = 0, iy = 0;
          window_to_image(&p.pane, x, y, &ix, &iy);
          panel_set_value(pp_item(kPpX0 + p.selected), ix);
          panel_set_value(pp_item(kPpY0 + p.selected), iy);
          pp_draw(kPpX0 + p.selected);
          pp_draw(kPpY0 + p.selected);
          pp_lock(p.selected, true);
        }
        continue;
      }
    }
    panel_item* hit = nullptr;
    panel_get_event(&p.items[kPpBackground], s.keyboard_buffer, &hit);
    if (!hit) {
      if (popup_leftover_event(&p.items[kPpBackground])) break;
      continue;
    }
    // The hit item lies in p.items, so its offset from the start is its PpItem value.
    const int id = int(hit - p.items);
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    if (id == kPpCancel) {
      done = true;
    } else if (id == kPpAccept) {
      accepted = done = true;
    } else if (id == kPpImageName || id == kPpClear) {
      // The pixels belong to the previous image, so no pair stays locked when the name changes.
      // Names and values remain and can be locked again.
      pp_unlock_all();
      if (id == kPpClear) {
        p.image_name[0] = 0;
        pp_item(kPpImageName)->len = 0;
        pp_draw(kPpImageName);
      }
    } else if (id == kPpBrowse) {
      close_viewer_popup(&p.popup);
      const std::unique_ptr<File_picker_names> names =
          file_picker_select("Photo Match Image", s.img_dir.c_str(), FILE_PICKER_SAVE_UNDER,
                             kPpFilters, int(std::size(kPpFilters)));
      // Leaving the picker without a name keeps the present image and the locks.
      if (names && !names->empty() && !names->front().empty()) {
        std::snprintf(p.image_name, sizeof p.image_name, "%s", names->front().c_str());
        pp_item(kPpImageName)->len = int16_t(std::strlen(p.image_name));
        pp_unlock_all();
      }
      pp_open(p);
    } else if (id >= kPpControl0 && id < kPpControl0 + kPpRows) {
      pp_name_edited(id - kPpControl0);
    } else if (id >= kPpLock0 && id < kPpLock0 + kPpRows) {
      const int row = id - kPpLock0;
      pp_select(row);
      // The switch has already changed state by now, so a lock on a nameless row is taken back.
      if (hit->state && !p.rows[row].name[0]) {
        pp_msg(1, lookup_message("ERROR - Cannot lock an empty control"));
        pp_lock(row, false);
      }
    } else if ((id >= kPpX0 && id < kPpX0 + kPpRows) || (id >= kPpY0 && id < kPpY0 + kPpRows)) {
      // The X and Y runs start 9 ids apart, eight rows and one heading, so the remainder gives the
      // row for both. For row 5, X is 32 - 27 = 5, and Y is 41 - 27 = 14, which leaves 5.
      const int row = (id - kPpX0) % (kPpY0 - kPpX0);
      pp_select(row);
      pp_lock(row, true);
    } else if (id == kPpSelect) {
      close_viewer_popup(&p.popup);
      pp_pick_control();
      pp_open(p);
    } else if (id == kPpLoad) {
      const panel_item* list = pp_item(kPpList);
      if (list->len > 0 && list->selected && list->selected[0])
        pp_put_control(list->selected[0]);
      else
        pp_msg(1, lookup_message("Select a control first."));
    } else if (id == kPpZoomIn || id == kPpZoomOut || id == kPpCenter) {
      if (p.image)
        pp_image_mode(id == kPpZoomIn ? 0 : id == kPpZoomOut ? 1 : 2);
      else
        pp_msg(1, lookup_message("Select image file first."));
    } else if (id == kPpFit) {
      if (p.image) {
        image_view_fit(p.image, &p.pane);
        pp_draw_image();
      } else {
        pp_msg(1, lookup_message("Select image file first."));
      }
    } else if (id == kPpControls) {
      // Only noted here; the display itself is switched when the panel closes.
      p.show_controls = hit->state != 0;
    }
    // One call serves typing, browsing and clearing alike, since it does nothing while the name is
    // unchanged.
    pp_load_image();
  }
  Disable_events(MOTION_EVENT & ~kept);
  close_viewer_popup(&p.popup);
  pp_cones(0);
  // Stands outside the accept branch, so the switch takes effect after a cancel as well.
  set_control_display(p.show_controls ? 1 : 0);
  if (accepted) {
    // Comes before the apply call because it creates the view's data if there was none and fills
    // it from the rows. The lens is also set before applying, so the new focal distance is in
    // place by then.
    pp_store(p, v);
    if (p.items[kPpLens].value != start_lens)
      v->focal = photo_match_lens_focal(v->height, p.items[kPpLens].value);
    photo_match_apply(v->vazerivudu.data);
  }
  free_rgb_image(p.image);
  PHOTO_MATCH* work = &p.work;
  delete_photo_match(&work);
  pp_current() = nullptr;
}
