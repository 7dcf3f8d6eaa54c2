// The panels of pixel editing: the seven-colour choice of the grid and highlight colours.
// A panel is laid out from design units times the panel scale, opens at (10, 10) of the
// screen (a popup, or a plain window under -C) and ends on accept, cancel or a close.
#include <cmath>
#include <cstring>
#include <string>

#include "forms/layer.h"
#include "retoucher/commands.h"
#include "retoucher/edit.h"
#include "retoucher/formkit.h"
#include "retoucher/retoucher.h"
#include "scout/panel/panel.h"

namespace {

// A modal panel offers up to seven colours as radio buttons and returns the chosen one in the form
// its caller needs. The items come from a fixed layout, those the title does not offer are left
// out of the linked list, and the event loop runs until accept, cancel or another event that
// closes the form. The title also decides whether the result is a highlight or a grid colour.
constexpr int kChoicePanelX = 10, kChoicePanelY = 10;
constexpr int kChoicePanelW = 200, kChoicePanelH = 150;
constexpr char kChoiceCancelSymbol[] = "\x08", kChoiceAcceptSymbol[] = "\x0b";

// Corners in design units, multiplied by the panel scale when the items are built.
struct ChoiceItem {
  int16_t type;
  const char* text;
  int x1, y1, x2, y2;
};

// Frame, title, cancel, accept, then the choices in ColourChoice order.
constexpr int kChoiceFrame = 0, kChoiceTitle = 1, kChoiceCancel = 2, kChoiceAccept = 3,
              kChoiceFirst = 4, kChoiceItems = kChoiceFirst + CHOICE_COUNT;
// From kChoiceFirst on, a row's index minus kChoiceFirst is its ColourChoice, so the rows must
// keep the order of that enum.
constexpr ChoiceItem kChoiceLayout[kChoiceItems] = {
    {PANEL_BOX, "", 0, 0, 199, 149},
    {PANEL_LABEL, "", 11, 10, 128, 38},
    {PANEL_BUTTON, kChoiceCancelSymbol, 131, 10, 159, 38},
    {PANEL_BUTTON, kChoiceAcceptSymbol, 160, 10, 188, 38},
    {PANEL_RADIO, "white", 36, 50, 99, 71},
    {PANEL_RADIO, "gray", 36, 72, 99, 93},
    {PANEL_RADIO, "black", 36, 94, 99, 115},
    {PANEL_RADIO, "red", 100, 50, 163, 71},
    {PANEL_RADIO, "green", 100, 72, 163, 93},
    {PANEL_RADIO, "blue", 100, 94, 163, 115},
    {PANEL_RADIO, "yellow", 100, 116, 163, 137},
};

// Cuts towards zero: 199 at a scale of 1.25 gives 248.
int16_t scaled(int v, float s) { return int16_t(std::trunc(v * s)); }


}  // namespace

// Returns 1 with *colour replaced, or 0 with it untouched. On entry *colour must hold the present
// colour, since it presets the radio button.
int colour_choice_panel(const char* title, int32_t* colour) {
  Retoucher& r = rt();
  const float s = r.panel_scale;
  panel_item items[kChoiceItems] = {};
  std::string title_text = title;
  std::string texts[kChoiceItems];
  for (int i = 0; i < kChoiceItems; ++i) {
    const ChoiceItem& l = kChoiceLayout[i];
    panel_item& it = items[i];
    it.type = l.type;
    it.x1 = scaled(l.x1, s), it.y1 = scaled(l.y1, s), it.x2 = scaled(l.x2, s), it.y2 = scaled(l.y2, s);
    // The layout has an empty title, filled here from the argument. The strings own the text the
    // items point to and must outlive the event loop.
    texts[i] = i == kChoiceTitle ? title_text : l.text;
    it.text = texts[i].data();
    it.text_len = int16_t(texts[i].size());
    it.font = i == kChoiceTitle ? r.fonts.small_bold
              : (i == kChoiceCancel || i == kChoiceAccept) ? r.symbol_font
                                                            : r.fonts.small;
  }
  const bool rgb = (r.display_mode & DM_TC) || r.overlay;
  const bool highlight = std::strcmp(title, "Highlight") == 0;
  // Only a highlight colour can be an RGB value; a grid colour is read as an index.
  const int current = choice_of_colour(*colour, highlight && rgb);
  items[kChoiceFirst + current].state = 1;
  panel_item* last = nullptr;
  for (int i = 0; i < kChoiceItems; ++i) {
    // An item not offered keeps its place in the array but gets no link: without gray, white is
    // followed directly by black.
    if (i >= kChoiceFirst && !colour_choice_offered(title, i - kChoiceFirst)) continue;
    if (last) last->next = &items[i];
    last = &items[i];
  }
  const int w = scaled(kChoicePanelW, s), h = scaled(kChoicePanelH, s);
  const int win = open_form_window(kChoicePanelX, kChoicePanelY, w, h);
  for (panel_item& it : items) it.win = int16_t(win);
  const int saved_colours_size = kPanelColours;
  int saved[kPanelColours];
  std::memcpy(saved, panel_settings().colours, sizeof(int) * size_t(saved_colours_size));
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT);
  panel_draw(&items[kChoiceFrame]);
  int result = 0;
  for (bool done = false; !done;) {
    panel_item* hit = nullptr;
    panel_get_event(&items[kChoiceFrame], r.keyboard, &hit);
    // Other input may close the panel; result is then still 0, the same as a cancel.
    if (!hit) {
      done = form_takes_other_event();
      continue;
    }
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    if (hit == &items[kChoiceCancel]) done = true;
    if (hit == &items[kChoiceAccept]) result = 1, done = true;
  }
  // The clean-up comes before the result is looked at, so accept and cancel both restore the
  // keyboard events and the panel colours.
  Disable_events(KEYBOARD_EVENT);
  std::memcpy(panel_settings().colours, saved, sizeof(int) * size_t(saved_colours_size));
  close_form_window(win);
  if (!result) return 0;
  // White stands if no radio button is set.
  int choice = CHOICE_WHITE;
  for (int i = 0; i < CHOICE_COUNT; ++i)
    if (items[kChoiceFirst + i].state) choice = i;
  *colour = highlight ? highlight_colour_of_choice(choice, rgb, r.planes)
                      : grid_colour_of_choice(choice, r.display_mode & DM_TC, r.planes);
  return 1;
}
