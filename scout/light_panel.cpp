// The light editor's panel: a popup of panel widgets over the views in which the edited
// light's type, shadow, cone, spread, intensity, colour, fall-off and name are set, with
// its beam diagram, and from which lights are created, chosen, placed, copied and deleted.
// The panel's items are built on first use and kept; the edited light lives while the
// panel is open.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/light_editor.h"
#include "scout/messages.h"
#include "scout/panel/panel.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_popup.h"
#include "scout/viewer_state.h"

namespace {

constexpr double kLpDegree = 0.017453292519943295;
constexpr double kLpInversePi = 0.3183098861837907;
// Turns a panel component of 0..255 into a share of the intensity; lp_set_colour multiplies by it.
constexpr double kLpByte = 0.00392156862745098;  // 1 / 255
constexpr int kLpWidth = 460, kLpHeight = 410;
constexpr int kLpDiagramInset = 2;
// The field accepts one character more than a light stores: set_light_name keeps the first 31.
constexpr int kLpNameCapacity = 33;  // 32 characters and the zero
constexpr int kLpField1 = 1, kLpField2 = 2, kLpLeft = 3;
constexpr const char* kLpBlank = " ";
constexpr char kLpGlyphCancel = 8, kLpGlyphPlace = 10, kLpGlyphAccept = 11;
constexpr uint16_t kLpTypeBits = LIGHT_POINT | LIGHT_DIRECTIONAL | LIGHT_SPOT | LIGHT_MS_SPOT;
constexpr uint16_t kLpFalloffBits = LIGHT_SLOW | LIGHT_FAST | LIGHT_MS_FALLOFF;
constexpr uint16_t kLpShadowBits = LIGHT_NO_SHADOW | LIGHT_AMBIENT;
// Covers the type, fall-off and off bits; the two shadow bits are left out, so changing the shadow
// setting does not recompute the picture.
constexpr uint16_t kLpDiagramFlags = 0x0E7C;  // the flags the beam picture depends on
constexpr uint32_t kLpIndexBlack = 0;  // black text on a colour-index screen

// The values index LightPanel::items, and cmd_lights gets the id back from an item's position in
// that array. kLpItemCount sizes the array and must stay last.
enum LpItem {
  kBackground, kTitle, kCancel, kPlace, kAccept, kNameLabel, kName, kDelete, kCopy, kSelect,
  kOnOff, kShadowOn, kShadowOff, kAmbient, kSpot, kPoint, kDirectional, kMsSpot, kConeFrame,
  kConeLabel, kConeValue, kConeSlider, kSpreadLabel, kSpreadValue, kSpreadSlider,
  kIntensityLabel, kIntensityValue, kIntensitySlider, kWheel, kFallLabel, kFallNone,
  kFallSlow, kFallFast, kFallMs, kRLabel, kRValue, kGLabel, kGValue, kBLabel, kBValue,
  kDiagram, kIconLabel, kIconOff, kIconBrief, kIconFull, kFallCover, kLpItemCount
};

// Coordinates are for an unscaled panel of 460 by 410; lp_build multiplies them by the panel
// scale. on_text is the second caption of a switch, null for items with one caption.
struct LpLayout {
  LpItem id;
  PanelItemType type;
  int x1, y1, x2, y2;
  const char* text;
  const char* on_text;
};

const char kLpCancelText[] = {kLpGlyphCancel, 0}, kLpPlaceText[] = {kLpGlyphPlace, 0},
           kLpAcceptText[] = {kLpGlyphAccept, 0};

// Entries are placed by id, so their order here does not set the drawing order; the lists below
// do. kConeFrame and kFallCover are blank labels lying over the cone rows and the fall-off group,
// drawn when the light's type has no use for those items.
const LpLayout kLpLayout[] = {
    {kBackground, PANEL_BOX, 0, 0, 459, 409, nullptr, nullptr},
    {kTitle, PANEL_LABEL, 10, 10, 362, 38, "New Light", nullptr},
    {kCancel, PANEL_BUTTON, 363, 10, 391, 38, kLpCancelText, nullptr},
    {kPlace, PANEL_BUTTON, 392, 10, 420, 38, kLpPlaceText, nullptr},
    {kAccept, PANEL_BUTTON, 421, 10, 449, 38, kLpAcceptText, nullptr},
    {kNameLabel, PANEL_LABEL, 10, 50, 59, 71, "  name", nullptr},
    {kName, PANEL_TEXT, 60, 50, 340, 71, nullptr, nullptr},
    {kDelete, PANEL_BUTTON, 10, 80, 80, 101, "delete", nullptr},
    {kCopy, PANEL_BUTTON, 90, 80, 160, 101, "copy", nullptr},
    {kSelect, PANEL_BUTTON, 180, 80, 250, 101, "select", nullptr},
    {kOnOff, PANEL_SWITCH, 270, 80, 340, 101, "off", "on"},
    {kShadowOn, PANEL_RADIO, 350, 50, 449, 69, "shadow on", nullptr},
    {kShadowOff, PANEL_RADIO, 350, 70, 449, 89, "shadow off", nullptr},
    {kAmbient, PANEL_RADIO, 350, 90, 449, 109, "ambient", nullptr},
    {kSpot, PANEL_RADIO, 350, 121, 449, 140, "spot", nullptr},
    {kPoint, PANEL_RADIO, 350, 141, 449, 160, "point", nullptr},
    {kDirectional, PANEL_RADIO, 350, 161, 449, 180, "directional", nullptr},
    {kMsSpot, PANEL_RADIO, 350, 181, 449, 200, "MS Spot", nullptr},
    {kConeFrame, PANEL_LABEL, 10, 114, 349, 173, nullptr, nullptr},
    {kConeLabel, PANEL_LABEL, 10, 114, 79, 135, "     clip", nullptr},
    {kConeValue, PANEL_VALUE, 80, 114, 130, 135, nullptr, nullptr},
    {kConeSlider, PANEL_SLIDER, 140, 114, 340, 135, nullptr, nullptr},
    {kSpreadLabel, PANEL_LABEL, 10, 144, 79, 165, "   spread", nullptr},
    {kSpreadValue, PANEL_VALUE, 80, 144, 130, 165, nullptr, nullptr},
    {kSpreadSlider, PANEL_SLIDER, 140, 144, 340, 165, nullptr, nullptr},
    {kIntensityLabel, PANEL_LABEL, 10, 174, 79, 195, "intensity", nullptr},
    {kIntensityValue, PANEL_VALUE, 80, 174, 130, 195, nullptr, nullptr},
    {kIntensitySlider, PANEL_SLIDER, 140, 174, 340, 195, nullptr, nullptr},
    {kWheel, PANEL_WHEEL, 20, 210, 180, 370, nullptr, nullptr},
    {kFallLabel, PANEL_LABEL, 190, 200, 270, 221, "  Fall off", nullptr},
    {kFallNone, PANEL_RADIO, 190, 222, 270, 240, "none", nullptr},
    {kFallSlow, PANEL_RADIO, 190, 241, 270, 258, "slow", nullptr},
    {kFallFast, PANEL_RADIO, 190, 259, 270, 277, "fast", nullptr},
    {kFallMs, PANEL_RADIO, 190, 278, 270, 296, "MS", nullptr},
    {kRLabel, PANEL_LABEL, 190, 304, 219, 325, "  r", nullptr},
    {kRValue, PANEL_VALUE, 220, 304, 255, 325, nullptr, nullptr},
    {kGLabel, PANEL_LABEL, 190, 326, 219, 347, "  g", nullptr},
    {kGValue, PANEL_VALUE, 220, 326, 255, 347, nullptr, nullptr},
    {kBLabel, PANEL_LABEL, 190, 348, 219, 369, "  b", nullptr},
    {kBValue, PANEL_VALUE, 220, 348, 255, 369, nullptr, nullptr},
    {kDiagram, PANEL_FIELD, 280, 210, 439, 370, nullptr, nullptr},
    {kIconLabel, PANEL_LABEL, 10, 380, 100, 399, "Icon display", nullptr},
    {kIconOff, PANEL_RADIO, 101, 380, 149, 399, "off", nullptr},
    {kIconBrief, PANEL_RADIO, 150, 380, 198, 399, "brief", nullptr},
    {kIconFull, PANEL_RADIO, 199, 380, 247, 399, "full", nullptr},
    {kFallCover, PANEL_LABEL, 190, 200, 270, 296, nullptr, nullptr},
};

// The main list's order and the child lists.
constexpr LpItem kLpMain[] = {kBackground, kCancel, kAccept, kPlace, kNameLabel, kName,
                              kDelete, kCopy, kSelect, kOnOff, kSpot, kPoint, kDirectional,
                              kMsSpot, kIntensityLabel, kIntensityValue, kIntensitySlider,
                              kWheel, kRLabel, kRValue, kGLabel, kGValue, kBLabel, kBValue,
                              kDiagram, kIconLabel, kTitle};
// These lists are kept out of the main one because they hang from parent items, which lp_build
// gives them as off_items or on_items.
constexpr LpItem kLpShadowList[] = {kShadowOn, kShadowOff, kAmbient};
constexpr LpItem kLpConeList[] = {kConeLabel, kConeValue, kConeSlider,
                                  kSpreadLabel, kSpreadValue, kSpreadSlider};
constexpr LpItem kLpFallList[] = {kFallNone, kFallSlow, kFallFast, kFallMs};
constexpr LpItem kLpIconList[] = {kIconOff, kIconBrief, kIconFull};

// One instance serves all runs of the editor. Items and their radio states outlive the popup,
// which is why the icon mode can still be read after it has closed.
struct LightPanel {
  bool built = false;
  // Tells set_cone_items whether it may draw or should just store values.
  bool open = false;
  panel_item items[kLpItemCount] = {};
  char name[kLpNameCapacity] = {};
  char title[16] = {};
  PWRF_LIGHT light{};   // the edited light
  // Serves the comparison in lp_diagram_stale. It is a plain copy, so its snapshot pointer owns
  // nothing and must not be freed.
  PWRF_LIGHT backup{};  // its values when the diagram was last drawn
  light_diagram* diagram = nullptr;
  viewer_popup popup;
  bool edit_name = false;  // a copy asks for the name to be typed next
};

LightPanel& lp() {
  static LightPanel p;
  return p;
}

panel_item* lp_item(LpItem id) { return &lp().items[id]; }

// Links the items in the order given and ends the list with null. n must be at least 1, since the
// last element is reached as n - 1.
void lp_chain(const LpItem* ids, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i) lp_item(ids[i])->next = lp_item(ids[i + 1]);
  lp_item(ids[n - 1])->next = nullptr;
}

void lp_range(LpItem id, double min, double max, double step) {
  panel_item* it = lp_item(id);
  it->min = min, it->max = max, it->step = step;
}

void lp_redraw_diagram() { redraw_light_diagram(lp().diagram); }

// The item keeps the pointer, not a copy, so the text has to live as long as the panel: string
// constants or the panel's own buffers.
void lp_set_text(panel_item* it, const char* text) {
  it->text = const_cast<char*>(text);
  it->text_len = int16_t(text ? std::strlen(text) : 0);
}

uint32_t lp_black() {
  const viewer_state& s = viewer();
  return s.true_color ? s.col_black : kLpIndexBlack;
}

// Runs once, on the first use of the editor; the scale and fonts are those of that moment. Values
// that depend on the light are filled in later by load_light_panel.
void lp_build() {
  LightPanel& p = lp();
  if (p.built) return;
  const viewer_state& s = viewer();
  const float scale = panel_scale();
  for (const LpLayout& l : kLpLayout) {
    panel_item* it = lp_item(l.id);
    *it = panel_item{};
    it->type = l.type;
    // Both corners are truncated after scaling, so items sharing a coordinate in the table still
    // share it on the screen.
    it->x1 = int16_t(std::trunc(l.x1 * scale)), it->y1 = int16_t(std::trunc(l.y1 * scale));
    it->x2 = int16_t(std::trunc(l.x2 * scale)), it->y2 = int16_t(std::trunc(l.y2 * scale));
    it->font = s.font_medium;
    lp_set_text(it, l.text);
    if (l.on_text) {
      it->on_text = const_cast<char*>(l.on_text);
      it->on_text_len = int16_t(std::strlen(l.on_text));
    }
  }
  lp_item(kTitle)->font = s.font_big;
  for (LpItem id : {kCancel, kPlace, kAccept}) lp_item(id)->font = s.font_symbols;
  panel_item* name = lp_item(kName);
  // The name item edits p.name in place: text_len holds the buffer's capacity here, while len, set
  // by load_light_panel, is the length of the current name.
  name->text = p.name;
  name->text_len = kLpNameCapacity;
  // The title points at a buffer because it changes between "New Light" and "Edit Light";
  // load_light_panel fills it and sets the matching length.
  lp_item(kTitle)->text = p.title;
  lp_item(kDiagram)->callback = lp_redraw_diagram;
  lp_chain(kLpMain, std::size(kLpMain));
  lp_chain(kLpShadowList, std::size(kLpShadowList));
  lp_chain(kLpConeList, std::size(kLpConeList));
  lp_chain(kLpFallList, std::size(kLpFallList));
  lp_chain(kLpIconList, std::size(kLpIconList));
  // Giving a label the same list for both states shows its children whatever its own state is. The
  // fall-off and icon labels do likewise.
  lp_item(kNameLabel)->off_items = lp_item(kNameLabel)->on_items = lp_item(kShadowOn);
  // With spot on the cone rows are shown, with it off the blank frame covers them. MS Spot has the
  // cone rows for its on state but no off list, so when it is off it does not disturb what spot
  // has drawn.
  lp_item(kSpot)->off_items = lp_item(kConeFrame);
  lp_item(kSpot)->on_items = lp_item(kConeLabel);
  lp_item(kMsSpot)->on_items = lp_item(kConeLabel);
  // A directional light has no fall-off in the beam picture, so turning it on puts the blank cover
  // over the fall-off group; turning it off brings the group back.
  lp_item(kDirectional)->off_items = lp_item(kFallLabel);
  lp_item(kDirectional)->on_items = lp_item(kFallCover);
  lp_item(kFallLabel)->off_items = lp_item(kFallLabel)->on_items = lp_item(kFallNone);
  lp_item(kIconLabel)->off_items = lp_item(kIconLabel)->on_items = lp_item(kIconOff);
  // Linked pairs and the wheel's components.
  const LpItem pairs[][2] = {{kConeValue, kConeSlider}, {kSpreadValue, kSpreadSlider},
                             {kIntensityValue, kIntensitySlider}};
  // Value and slider point at each other. cmd_lights reads the value item whichever of the two was
  // used, so it depends on the pair being kept equal.
  for (const auto& pr : pairs) {
    lp_item(pr[0])->link = lp_item(pr[1]);
    lp_item(pr[1])->link = lp_item(pr[0]);
  }
  panel_item* wheel = lp_item(kWheel);
  wheel->link = lp_item(kRValue);
  wheel->link_green = lp_item(kGValue);
  wheel->link_blue = lp_item(kBValue);
  for (LpItem id : {kRValue, kGValue, kBValue}) {
    lp_item(id)->link = wheel;
    lp_range(id, 0, 255, 1);
  }
  lp_range(kConeValue, 1, 180, 1);
  lp_range(kConeSlider, 1, 180, 0);
  lp_range(kSpreadValue, 1, 180, 1);
  lp_range(kSpreadSlider, 1, 180, 0);
  // Intensity can be typed well above 1 while the slider covers 0 to 1; for stronger lights the
  // code that loads the slider holds it at its end.
  lp_range(kIntensityValue, 0, 9999, 0);
  lp_range(kIntensitySlider, 0, 1, 0);
  for (LpItem id : {kConeSlider, kSpreadSlider, kIntensitySlider}) lp_item(id)->color = lp_black();
  p.built = true;
}

// Called again each time the popup comes back after work in the views. Pending clicks and keys are
// dropped so that input meant for the views does not reach the panel.
void lp_open() {
  LightPanel& p = lp();
  open_viewer_popup(&p.popup, kLpWidth, kLpHeight);
  for (panel_item& it : p.items) it.win = 0;
  p.open = true;
  Flush_button_events();
  Flush_keyboard_events();
}

void lp_close() {
  LightPanel& p = lp();
  close_viewer_popup(&p.popup);
  p.open = false;
}

bool lp_is_ms_spot(const PWRF_LIGHT* l) { return (l->type_flags & LIGHT_MS_SPOT) != 0; }
bool lp_is_spot(const PWRF_LIGHT* l) { return (l->type_flags & (LIGHT_POINT | LIGHT_DIRECTIONAL | LIGHT_MS_SPOT)) == 0; }

// The edited light given up: its own snapshot record goes with it.
void lp_release(PWRF_LIGHT* l) {
  // Pairs with the malloc in select_light. Freeing null is harmless, and clearing the pointer
  // makes a second release harmless too.
  std::free(l->snapshot);
  l->snapshot = nullptr;
}

void lp_new_light(PWRF_LIGHT* l) {
  // The release has to come first, because new_light overwrites the snapshot pointer.
  lp_release(l);
  new_light(l);
}

// Turns a radio list's item on and the others off, without drawing.
void lp_radio(const LpItem* ids, size_t n, LpItem on) {
  for (size_t i = 0; i < n; ++i) lp_item(ids[i])->state = ids[i] == on ? 1 : 0;
}

}  // namespace

// Switches the second row between two meanings. For an MS Spot it is the soft edge in degrees,
// from 0 to half the cone, so a 120-degree cone gives 0 to 60. Otherwise it is the spread derived
// from the exponent, 1 to 180; the default exponent of 10 shows as 96. For an MS Spot the light
// itself may change here, as its edge is cut to fit.
void set_cone_items(PWRF_LIGHT* l) {
  LightPanel& p = lp();
  panel_item* label = lp_item(kConeLabel);
  panel_item* spread_label = lp_item(kSpreadLabel);
  panel_item* value = lp_item(kSpreadValue);
  panel_item* slider = lp_item(kSpreadSlider);
  double shown;
  if (lp_is_ms_spot(l)) {
    lp_set_text(label, "     cone");
    lp_set_text(spread_label, "    delta");
    limit_ms_spot_delta(l);
    const double half = double(l->cone_angle) * 0.5 / kLpDegree;
    value->min = slider->min = 0;
    value->max = slider->max = half;
    value->step = slider->step = 0;
    shown = double(l->delta_angle) / kLpDegree;
  } else {
    lp_set_text(label, "     clip");
    lp_set_text(spread_label, "   spread");
    value->min = slider->min = 1;
    value->max = slider->max = 180;
    value->step = 1;
    slider->step = 0;
    shown = spread_from_exponent(l->dispersion, LIGHT_VISIBLE_SHARE);
  }
  // Drawing is right only when the popup is up and the type shows these rows; for a point or
  // directional light it would paint over the blank frame. In the other cases the values are just
  // stored.
  if (p.open && (lp_is_spot(l) || lp_is_ms_spot(l))) {
    panel_set_value(value, shown);
    panel_set_value(slider, shown);
  } else {
    // std::clamp requires a lower bound no greater than the upper one, which the inner max
    // ensures.
    value->value = std::clamp(shown, value->min, std::max(value->min, value->max));
    slider->value = value->value;
  }
}

// Fills the items from the light. It should be followed by drawing the panel or by
// show_light_values, because apart from the cone rows the items are set without being drawn.
void load_light_panel(PWRF_LIGHT* l) {
  LightPanel& p = lp();
  const uint32_t normal = lp_black();
  const uint32_t disabled = uint32_t(panel_settings().colours[kPanelFaceOn]);
  std::memset(p.name, 0, sizeof p.name);
  // strnlen stops at 31 characters even if the stored name has no zero, and the cleared buffer
  // supplies the terminator.
  std::memcpy(p.name, l->name, strnlen(l->name, LIGHT_NAME_KEPT));
  lp_item(kName)->len = int16_t(std::strlen(p.name));
  const bool home = l->source != nullptr;
  // The greyed states follow the tests in cmd_lights: delete needs a source record and no
  // snapshot, copy needs a source record.
  lp_item(kDelete)->color = l->snapshot || !home ? disabled : normal;
  lp_item(kCopy)->color = home ? normal : disabled;
  std::strcpy(p.title, home ? "Edit Light" : "New Light");
  lp_item(kTitle)->text_len = int16_t(std::strlen(p.title));
  double intensity = 0, rgb[3] = {0, 0, 0};
  light_panel_colour(l, &intensity, rgb);
  lp_item(kIntensityValue)->value = std::min(intensity, lp_item(kIntensityValue)->max);
  lp_item(kIntensitySlider)->value = std::min(intensity, 1.0);
  const LpItem comps[3] = {kRValue, kGValue, kBValue};
  // Components are shown as whole numbers, so 127.5 becomes 127; the light's own colour keeps its
  // precision until a colour item is used.
  for (int k = 0; k < 3; ++k) lp_item(comps[k])->value = std::clamp(std::trunc(rgb[k]), 0.0, 255.0);
  panel_item* wheel = lp_item(kWheel);
  wheel->value = lp_item(kRValue)->value;
  wheel->green = lp_item(kGValue)->value;
  wheel->blue = lp_item(kBValue)->value;
  const double cone = std::clamp(double(l->cone_angle) * 180.0 * kLpInversePi, 1.0, 180.0);
  // The angle is a float in radians, so 120 degrees comes back a hair off; rounding shows the
  // whole number without touching the light.
  lp_item(kConeValue)->value = lp_item(kConeSlider)->value = std::round(cone);
  const uint16_t f = l->type_flags;
  // If several fall-off bits are set, slow wins over fast and fast over MS, the order
  // compute_light_diagram uses.
  lp_radio(kLpFallList, std::size(kLpFallList),
           f & LIGHT_SLOW ? kFallSlow : f & LIGHT_FAST ? kFallFast : f & LIGHT_MS_FALLOFF ? kFallMs : kFallNone);
  const LpItem types[] = {kSpot, kPoint, kDirectional, kMsSpot};
  // Spot is the remainder when no other type bit is set, in step with lp_is_spot.
  lp_radio(types, std::size(types),
           f & LIGHT_POINT ? kPoint : f & LIGHT_DIRECTIONAL ? kDirectional : f & LIGHT_MS_SPOT ? kMsSpot : kSpot);
  // Ambient is tested first because choosing it sets both shadow bits; testing LIGHT_NO_SHADOW
  // first would show such a light as "shadow off".
  lp_radio(kLpShadowList, std::size(kLpShadowList),
           f & LIGHT_AMBIENT ? kAmbient : f & LIGHT_NO_SHADOW ? kShadowOff : kShadowOn);
  lp_item(kOnOff)->state = (f & LIGHT_OFF) ? 0 : 1;
  set_cone_items(l);
}

void redraw_cone_items() {
  // The spot and "MS Spot" items draw the cone items (or the blank frame) as the type shows.
  panel_draw_item(lp_item(kSpot));
  // Must follow the spot item: for an MS Spot, spot is off and draws the blank frame, and this
  // then draws the cone rows over it. In the other order the rows would vanish.
  panel_draw_item(lp_item(kMsSpot));
  for (LpItem id : {kCopy, kDelete, kTitle}) panel_draw_item(lp_item(id));
}

// Setting the sliders through panel_set_value brings the stored values onto the screen. The copy,
// delete and title items are redrawn only after a change of light, since their colours and text
// depend on where the light came from.
void show_light_values(PWRF_LIGHT* l, int after_change) {
  if (lp_is_spot(l) || lp_is_ms_spot(l)) {
    panel_set_value(lp_item(kConeSlider), lp_item(kConeValue)->value);
    panel_set_value(lp_item(kSpreadSlider), lp_item(kSpreadValue)->value);
  } else {
    panel_draw_item(lp_item(kConeFrame));
  }
  panel_set_value(lp_item(kIntensitySlider), std::min(lp_item(kIntensityValue)->value, 1.0));
  panel_draw_item(lp_item(kWheel));
  if (after_change) redraw_cone_items();
}

namespace {

// The reverse of light_panel_colour: a component of 255 at intensity 0.5 gives 0.5. At intensity 0
// all three become 0, so the hue is not kept in the light.
void lp_set_colour(PWRF_LIGHT* l) {
  const double intensity = lp_item(kIntensityValue)->value;
  l->red = real(lp_item(kRValue)->value * intensity * kLpByte);
  l->green = real(lp_item(kGValue)->value * intensity * kLpByte);
  l->blue = real(lp_item(kBValue)->value * intensity * kLpByte);
}

bool lp_diagram_stale(const PWRF_LIGHT* l, const PWRF_LIGHT* b) {
  // The exclusive-or leaves the bits that differ, and the mask keeps those that affect the
  // picture.
  if ((l->type_flags ^ b->type_flags) & kLpDiagramFlags) return true;
  if (l->cone_angle != b->cone_angle || l->red != b->red || l->green != b->green || l->blue != b->blue)
    return true;
  // The soft edge counts for an MS Spot and the exponent for a plain spot, as in
  // compute_light_diagram; a change to the one not in use causes no redraw.
  if (lp_is_ms_spot(l) && l->delta_angle != b->delta_angle) return true;
  return lp_is_spot(l) && l->dispersion != b->dispersion;
}

// Runs after each handled event, so the picture follows the values without each case asking for
// it. The backup is renewed after drawing, ready for the next comparison.
void lp_refresh_diagram() {
  LightPanel& p = lp();
  if (!lp_diagram_stale(&p.light, &p.backup)) return;
  Set_busy_cursor(0);
  draw_light_diagram(p.diagram, &p.light);
  Set_normal_cursor(0);
  p.backup = p.light;
}

// A radio list left with none on gets its default back; the item that is on.
LpItem lp_radio_event(const LpItem* ids, size_t n, LpItem fallback) {
  // Handles a click that turned off the item that was on: the list must not stay empty, so the
  // fallback is switched on and returned.
  for (size_t i = 0; i < n; ++i)
    if (lp_item(ids[i])->state) return ids[i];
  panel_redraw_on(lp_item(fallback));
  return fallback;
}

int lp_chosen_mode() {
  return lp_item(kIconFull)->state ? ICONS_FULL : lp_item(kIconBrief)->state ? ICONS_BRIEF : ICONS_OFF;
}

// The background heads the main list, so drawing from it takes in the chained items and their
// child lists.
void lp_draw_all() { panel_draw(lp_item(kBackground)); }

void lp_open_and_draw(bool after_change) {
  lp_open();
  lp_draw_all();
  show_light_values(&lp().light, after_change ? 1 : 0);
}

// The symbol of the edited light erased in every wireframe view.
void lp_erase_symbol(const PWRF_LIGHT* l) {
  // Needs the light's old values and the current icon mode, since erasing repeats the drawing in
  // colour 0. The delete case calls it before the record goes, with the popup closed.
  viewer_state& s = viewer();
  for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
    if (viewer_view* v = s.views[i])
      if ((v->flags & (VIEW_OUTLINE | VIEW_SHADED)) == 0) {
        Begin_draw(v->win);
        draw_light_symbol(v, l, 0, 0);
        End_draw(v->win);
      }
}

// The primary view's cone in the views that show it, taken out (colour 0) or drawn again.
void lp_cone(int colour) {
  viewer_state& s = viewer();
  // Starts at 1, leaving out the first view. cmd_lights calls this with 0 at its start and 1 at
  // its end, and the two must stay paired or the cone is left missing.
  for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i)
    if (viewer_view* v = s.views[i])
      if (v->temp_depth > 0 && s.primary_view) draw_viewcone(v, s.primary_view, colour);
}

}  // namespace

// Runs the editor to its end: builds and opens the panel with a new light, then handles one item
// per pass until cancel, accept or an event outside the panel. Edits go into p.light; the design
// file changes only through place_light and the delete case. Whatever needs the views closes the
// popup first and reloads the panel afterwards.
void cmd_lights(menu_entry*) {
  LightPanel& p = lp();
  light_editor_state& e = light_editor();
  viewer_state& s = viewer();
  char* keys = s.keyboard_buffer;
  const int start_mode = e.icon_display;
  lp_cone(0);
  lp_build();
  lp_open();
  lp_radio(kLpIconList, std::size(kLpIconList),
           start_mode == ICONS_FULL ? kIconFull : start_mode == ICONS_BRIEF ? kIconBrief : kIconOff);
  lp_new_light(&p.light);
  load_light_panel(&p.light);
  lp_draw_all();
  show_light_values(&p.light, 0);
  const panel_item* d = lp_item(kDiagram);
  // The item's corners are already scaled; the inset keeps the picture 2 pixels inside the field's
  // border.
  p.diagram = OpenLightDiagram(0, d->x1 + kLpDiagramInset, d->y1 + kLpDiagramInset,
                               d->x2 - kLpDiagramInset, d->y2 - kLpDiagramInset);
  draw_light_diagram(p.diagram, &p.light);
  p.backup = p.light;
  bool accepted = false;
  panel_item* last = nullptr;
  for (bool done = false; !done;) {
    panel_item* hit = nullptr;
    // After a copy the name field is entered at once, without waiting for a click. It is then
    // handled as a normal hit on the name, which stores what was typed.
    if (p.edit_name) {
      p.edit_name = false;
      panel_edit_field(lp_item(kName), keys);
      hit = lp_item(kName);
    } else {
      panel_get_event(lp_item(kBackground), keys, &hit);
    }
    if (!hit) {
      // An event that hit no item may end the editor; accepted stays false, so the light is
      // dropped as with cancel.
      if (popup_leftover_event(lp_item(kBackground))) break;
      continue;
    }
    last = hit;
    Set_msg_field(kLpField1, kLpLeft, kLpBlank);
    Set_msg_field(kLpField2, kLpLeft, kLpBlank);
    PWRF_LIGHT* l = &p.light;
    const LpItem id = LpItem(hit - p.items);
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    switch (id) {
      case kCancel:
        done = true;
        break;
      case kAccept:
        accepted = true;
        done = true;
        break;
      case kPlace: {
        lp_close();
        // Read before place_light, which may write the light into the design file. A light that
        // had no source record gives way to fresh defaults afterwards, while an existing one stays
        // loaded for more editing.
        const bool had_home = l->source != nullptr;
        if (l->name[0])
          place_light(l);
        else
          light_name_error(1);
        // Done while the popup is closed, so the symbols are drawn in uncovered views. It also
        // drops the symbol list, so the next copy includes the light just placed.
        set_icon_display(lp_chosen_mode());
        if (!had_home) lp_new_light(l);
        lp_open();
        load_light_panel(l);
        lp_draw_all();
        show_light_values(l, 1);
        break;
      }
      case kName:
        set_light_name(l, p.name);
        break;
      case kDelete:
        // The greyed button still delivers events, so the condition is checked again here.
        if (l->source && !l->snapshot) {
          // The symbol must go while l still holds the deleted light's position, and the popup has
          // to be closed for the views to be drawn in.
          if (e.icon_display != ICONS_OFF) {
            lp_close();
            lp_erase_symbol(l);
            lp_open_and_draw(false);
          }
          delete_original_light(l);
          free_light_symbols();
          lp_new_light(l);
          load_light_panel(l);
          show_light_values(l, 1);
        }
        break;
      case kCopy:
        if (l->source) {
          lp_release(l);
          // Without a source record the light counts as new, so place_light will insert it instead
          // of changing the original. All other values carry over; the name is cleared and asked
          // for next, because a light without one is refused.
          l->source = nullptr;
          std::memset(l->name, 0, sizeof l->name);
          load_light_panel(l);
          show_light_values(l, 1);
          p.edit_name = true;
        }
        break;
      case kSelect: {
        lp_close();
        PWRF_LIGHT chosen{};
        if (select_light(&chosen)) {
          // The old snapshot is released before the record is overwritten. The assignment then
          // hands the chosen light's snapshot to the panel, and the local copy simply goes out of
          // use.
          lp_release(l);
          *l = chosen;
        }
        lp_open();
        load_light_panel(l);
        lp_draw_all();
        show_light_values(l, 1);
        // The picture is drawn without asking whether it is stale, and the backup is set to match,
        // so the refresh after the switch does nothing.
        draw_light_diagram(p.diagram, l);
        p.backup = *l;
        break;
      }
      case kOnOff:
        if (hit->state)
          l->type_flags &= uint16_t(~LIGHT_OFF);
        else
          l->type_flags |= LIGHT_OFF;
        break;
      case kShadowOn: case kShadowOff: case kAmbient: {
        const LpItem on = lp_radio_event(kLpShadowList, std::size(kLpShadowList), kShadowOn);
        l->type_flags &= uint16_t(~kLpShadowBits);
        if (on == kShadowOff) l->type_flags |= LIGHT_NO_SHADOW;
        // Ambient sets both bits, so an ambient light also carries LIGHT_NO_SHADOW.
        if (on == kAmbient) l->type_flags |= kLpShadowBits;
        break;
      }
      case kSpot: case kPoint: case kDirectional: case kMsSpot: {
        const LpItem types[] = {kSpot, kPoint, kDirectional, kMsSpot};
        const LpItem on = lp_radio_event(types, std::size(types), kSpot);
        l->type_flags &= uint16_t(~kLpTypeBits);
        l->type_flags |= on == kPoint ? LIGHT_POINT : on == kDirectional ? LIGHT_DIRECTIONAL
                         : on == kMsSpot ? LIGHT_MS_SPOT : LIGHT_SPOT;
        // Has to follow the flag change, since the labels, range and shown value depend on the new
        // type.
        set_cone_items(l);
        show_light_values(l, 0);
        break;
      }
      case kConeValue: case kConeSlider:
        l->cone_angle = real(lp_item(kConeValue)->value * kLpDegree);
        // The cone limits an MS Spot's soft edge: narrowing it from 120 to 60 degrees cuts an edge
        // of 60 to 30 and the slider's range with it. A plain spot's spread does not depend on its
        // cone.
        if (lp_is_ms_spot(l)) set_cone_items(l);
        break;
      case kSpreadValue: case kSpreadSlider:
        // The spread is stored as an angle for an MS Spot and as an exponent for a spot, where 96
        // degrees becomes 10. Other types ignore it.
        if (lp_is_ms_spot(l))
          l->delta_angle = real(lp_item(kSpreadValue)->value * kLpDegree);
        else if (lp_is_spot(l))
          l->dispersion = int16_t(exponent_from_spread(lp_item(kSpreadValue)->value, LIGHT_VISIBLE_SHARE));
        break;
      case kIntensityValue: case kIntensitySlider: case kWheel: case kRValue: case kGValue: case kBValue:
        lp_set_colour(l);
        break;
      case kFallNone: case kFallSlow: case kFallFast: case kFallMs: {
        // The fallback is fast, the fall-off a new light starts with; "none" is the state with all
        // three bits clear.
        const LpItem on = lp_radio_event(kLpFallList, std::size(kLpFallList), kFallFast);
        l->type_flags &= uint16_t(~kLpFalloffBits);
        if (on == kFallSlow) l->type_flags |= LIGHT_SLOW;
        if (on == kFallFast) l->type_flags |= LIGHT_FAST;
        if (on == kFallMs) l->type_flags |= LIGHT_MS_FALLOFF;
        break;
      }
      case kIconOff: case kIconBrief: case kIconFull:
        // Just the radio state changes here. The views lie under the popup, so the mode is applied
        // by set_icon_display once the popup is closed.
        lp_radio_event(kLpIconList, std::size(kLpIconList), kIconOff);
        break;
      default:
        break;
    }
    lp_refresh_diagram();
  }
  if (last && last->type == PANEL_BUTTON) panel_draw_item(last);
  close_light_diagram(&p.diagram);
  lp_close();
  // Comes after lp_close because the user picks the points in the views. An unnamed light is not
  // written.
  if (accepted) {
    if (p.light.name[0])
      place_light(&p.light);
    else
      light_name_error(1);
  }
  // Follows place_light, which erases and draws its symbol in the mode the views are showing until
  // then.
  set_icon_display(lp_chosen_mode());
  lp_release(&p.light);
  lp_cone(1);
}
