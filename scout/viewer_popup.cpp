// The viewer's panel popup: opened at (10, 10) with the panel colours of the screen, true
// colour (black, white, light grey, grey, black, yellow, white, dark grey) or the widgets'
// colour-index set, and closed with the colours that were set before.

#include "scout/viewer_popup.h"

#include <cmath>
#include <cstring>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/viewer_state.h"

namespace {
// Opens and closes the popup window of a panel, places the panel's items and deals with events the
// panel did not take. Window 0 and the panel colours are shared by the whole program, so opening
// saves the colours before replacing them and closing puts them back; the open flag makes a
// repeated open or close do nothing.
constexpr int kPopupLeft = 10, kPopupTop = 10;
constexpr int kPopupIndexColours[kPanelColours] = {0, 7, 5, 2, 0, 4, 7, 6};
constexpr int kPopupWindow = 0;
constexpr uint32_t kPopupDropped = TIMER_EVENT | MOTION_EVENT | COLLAPSE_EVENT | KEYIN_EVENT |
                                   USER_EVENT | CHANNEL_EVENT | REGION_EVENT;
}  // namespace

// Layout entries may come in any order, since the id picks the slot; an id used twice keeps its
// last entry. The items point at the layout's strings without copying them, so those must outlive
// the panel. Truncation turns 105 * 1.5 = 157.5 into 157.
void lay_out_popup_items(panel_item* items, const popup_item_layout* layout, size_t count,
                         float scale, int32_t font) {
  for (size_t i = 0; i < count; ++i) {
    const popup_item_layout& l = layout[i];
    panel_item* it = &items[l.id];
    *it = panel_item{};
    it->type = l.type;
    it->x1 = int16_t(std::trunc(l.x1 * scale)), it->y1 = int16_t(std::trunc(l.y1 * scale));
    it->x2 = int16_t(std::trunc(l.x2 * scale)), it->y2 = int16_t(std::trunc(l.y2 * scale));
    it->font = font;
    it->text = const_cast<char*>(l.text);
    it->text_len = int16_t(l.text ? std::strlen(l.text) : 0);
    if (l.on_text) {
      it->on_text = const_cast<char*>(l.on_text);
      it->on_text_len = int16_t(std::strlen(l.on_text));
    }
  }
}

void open_viewer_popup(viewer_popup* p, int width, int height) {
  // A second opening would save the popup's own colours over the ones to be restored.
  if (p->open) return;
  const viewer_state& s = viewer();
  const float scale = panel_scale();
  int window = 0;
  Begin_popup(0, 0, &window);
  // The far corner is inclusive: a width of 300 at scale 1 spans 10 to 309.
  Create_popup_win(0, kPopupLeft, kPopupTop, int(std::trunc(width * scale)) + kPopupLeft - 1,
                   int(std::trunc(height * scale)) + kPopupTop - 1);
  std::memcpy(p->saved_colours, panel_settings().colours, sizeof p->saved_colours);
  if (s.true_color) {
    Set_win_color_mode(0, s.true_color_mode);
    panel_set_colors(int(s.col_black), int(s.col_white), int(s.col_light_grey), int(s.col_grey),
                     int(s.col_black), int(s.col_yellow), int(s.col_white), int(s.col_dark_grey));
  } else {
    const int* c = kPopupIndexColours;
    panel_set_colors(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
  p->open = true;
}

void close_viewer_popup(viewer_popup* p) {
  if (!p->open) return;
  std::memcpy(panel_settings().colours, p->saved_colours, sizeof p->saved_colours);
  Delete_popup_win(0);
  End_popup(0);
  p->open = false;
}

bool popup_leftover_event(panel_item* panel) {
  uint32_t mask = 0;
  Inq_events(&mask);
  // Tested before any read, so the other waiting events also stay queued for the command loop.
  if (mask & DELETE_EVENT) return true;
  if (mask & BUTTON_EVENT) {
    int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
    // Reading the button takes it off the queue; its values are not used.
    Get_button_data(&w, &x, &y, &b, &t, &time);
  }
  if (mask & REFRESH_EVENT) {
    int win = 0, screen = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0,
        flags = 0;
    if (Get_refresh_area_data(&win, &screen, &x0, &y0, &x1, &y1, &ax0, &ay0, &ax1, &ay1, &flags) == 0) {
      if (win == kPopupWindow) {
        panel_draw(panel);
      } else {
        // The area was removed by the read above, so it is posted again for refresh_window to
        // find.
        Post_refresh_area(win, screen, x0, y0, x1, y1, ax0, ay0, ax1, ay1, flags);
        refresh_window(nullptr);
      }
    }
  }
  // One of these kinds in the mask is enough to empty the queues of all seven.
  if (mask & kPopupDropped) {
    Flush_timer_events();
    Flush_motion_events();
    Flush_collapse_events();
    Flush_keyin_events();
    Flush_user_events();
    Flush_channel_events();
    Flush_kind13_events();
  }
  return false;
}
