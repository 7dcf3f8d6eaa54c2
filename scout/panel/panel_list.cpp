// The panel's scrolling list: a column of entries with a scroll bar of four arrow buttons
// and a thumb at its right, its drawing, its scrolling by block moves and the tracking of
// a press that scrolls or selects entries.

#include <string>

#include "forms/layer.h"
#include "forms/symbol_font.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "scout/panel/panel.h"

namespace {

// Derives every position from one Geometry, rebuilt on each call from the caller's rectangle, rows
// and count. A full draw loads the arrow symbols and paints entries and bar; tracking changes the
// caller's top and selection in place and paints over what is there, so the list must already be
// on screen. The panel settings are shared with other panel code, so the bevel is set to 1 for bar
// work and then put back.
constexpr int kBarWidth = 25;     // the scroll bar's share of the item
constexpr int kArrowHeight = 14;  // each arrow button
constexpr int kMinThumb = 14;
constexpr char kSymbolFile[] = "fisym";
constexpr char kSuiteSymbolFile[] = "/orvant/FIsym";  // under the suite root

struct Geometry {
  int x1, y1, x2, y2, rows, count, left;  // left: the entries' right edge (L)
  int h, r0;
  int track_len;  // A
};

Geometry geometry(int x1, int y1, int x2, int y2, int rows, int count) {
  Geometry g{x1, y1, x2, y2, rows < 1 ? 1 : rows, count, x2 - kBarWidth, 0, 0, 0};
  // Half of the division's remainder goes above the first row: y1 0, y2 82 and 5 rows give 79 / 5
  // = 15 pixels a row, remainder 4, so r0 is 4.
  g.h = (y2 - y1 - 3) / g.rows;
  g.r0 = y1 + 2 + ((y2 - y1 - 3) % g.rows) / 2;
  // The track runs from y1 + 4 to y2 - 64 inclusive; panel_draw_thumb repeats both ends, so change
  // them together.
  g.track_len = y2 - y1 - 67;
  return g;
}

// The thumb takes the visible share of the track: 5 of 12 entries on 133 pixels give 55. When all
// entries fit it fills the track, which also keeps a zero count from the division.
int thumb_len(const Geometry& g) {
  const int t = g.rows < g.count ? g.track_len * g.rows / g.count : g.track_len;
  return t < kMinThumb ? kMinThumb : t;
}

// Top runs to count - 1, not count - rows, so the last entry can reach the first row. With a track
// of 133, thumb 55 and 12 entries, top 4 gives 78 * 4 / 11 = 28.
int thumb_offset(const Geometry& g, int top) {
  const int t = thumb_len(g);
  if (t == g.track_len || g.count <= 1) return 0;
  const int off = (g.track_len - t) * top / (g.count - 1);
  return off < 0 ? 0 : off;
}

void list_colour(int win, int n) { Set_fg_color(win, 0, uint32_t(panel_settings().colours[n])); }

// Compares pointers, not text: equal strings at different addresses are separate entries.
bool is_selected(const char* e, const char** selected, int selected_count) {
  for (int k = 0; k < selected_count; ++k)
    if (selected[k] == e) return true;
  return false;
}

// Draws row i's entry (and, with `fill`, its background first).
void draw_row(int win, const Geometry& g, int font, const char** entries,
              const char** selected, int selected_count, int top, int i, bool fill) {
  int adv, cell, xo, yo, bw, bh;
  if (Inq_symbol_attr(font, 'A', &adv, &cell, &xo, &yo, &bw, &bh) != 0) return;
  const int index = top + i;
  if (index < 0 || index >= g.count || !entries) return;
  const char* e = entries[index];
  const bool sel = selected && is_selected(e, selected, selected_count);
  const int row_top = g.r0 + i * g.h;
  if (sel || fill) {
    list_colour(win, sel ? kPanelFaceOn : kPanelFaceOff);
    Fill_rect(win, g.x1 + 2, row_top, g.left - 2, row_top + g.h - 1);
  }
  list_colour(win, sel ? kPanelOnText : kPanelListText);
  if (!e) return;
  // Characters are dropped from the end until the text fits left - x1 - 3, the exact width of the
  // filled strip.
  int n = int(std::char_traits<char>::length(e)), width = 0;
  while (n > 0 && (Inq_symbol_string_width(font, e, n, &width), width > g.left - g.x1 - 3)) --n;
  if (n > 0) Draw_symbol_string(win, font, g.x1 + 2, row_top + (g.h - bh) / 2 - yo, e, n);
}

// Draws rows from up to but not including to; a negative to means all the rest. It stops at the
// last entry, so blank rows below keep their old pixels even with fill set and have to be cleared
// separately.
void panel_draw_list_rows(int win, const Geometry& g, int font, const char** entries,
               const char** selected, int selected_count, int top, bool fill, int from = 0,
               int to = -1) {
  if (to < 0) to = g.rows;
  for (int i = from; i < to && top + i < g.count; ++i)
    draw_row(win, g, font, entries, selected, selected_count, top, i, fill);
}

void fill_rows(int win, const Geometry& g, int from, int to) {
  if (from >= to) return;
  list_colour(win, kPanelFaceOff);
  Fill_rect(win, g.x1 + 2, g.r0 + from * g.h, g.left - 2, g.r0 + to * g.h - 1);
}

void panel_fill_list(int win, const Geometry& g, int font, const char** entries,
                     const char** selected, int top, int selected_count) {
  list_colour(win, kPanelFaceOff);
  Fill_rect(win, g.x1 + 2, g.y1 + 2, g.left - 2, g.y2 - 2);
  panel_draw_list_rows(win, g, font, entries, selected, selected_count, top, false);
  panel_draw_groove(win, g.x1, g.y1, g.left, g.y2);
}

// Moves the pixels of rows common to both positions and draws just the uncovered ones, so the
// screen must still show old_top.
void panel_scroll_list_rows(int win, const Geometry& g, int font, const char** entries,
                            const char** selected, int selected_count, int new_top,
                            int old_top) {
  if (new_top == old_top) return;
  const int k = new_top - old_top;
  const int ak = k < 0 ? -k : k;
  if (ak >= g.rows) {
    fill_rows(win, g, 0, g.rows);
    panel_draw_list_rows(win, g, font, entries, selected, selected_count, new_top, false);
    return;
  }
  const int rx1 = g.x1 + 2, rx2 = g.left - 2;
  if (k < 0) {  // moving down: the upper rows - k rows drop by k rows
    Block_move(win, rx1, g.r0, rx2, g.r0 + (g.rows - ak) * g.h - 1, rx1, g.r0 + ak * g.h);
    panel_draw_list_rows(win, g, font, entries, selected, selected_count, new_top, true, 0, ak);
  } else {
    Block_move(win, rx1, g.r0 + ak * g.h, rx2, g.r0 + g.rows * g.h - 1, rx1, g.r0);
    // Rows uncovered at the bottom may lie past the last entry: going from 7 to 11 with 12 entries
    // and 5 rows uncovers four empty ones, which the drawing would skip.
    fill_rows(win, g, g.rows - ak, g.rows);
    panel_draw_list_rows(win, g, font, entries, selected, selected_count, new_top, false, g.rows - ak);
  }
}

// The arrow buttons from the bottom: page down, line down, line up, page up.
struct Arrow {
  int bottom_gap;  // y2 - the button's bottom
  int step_sign;   // direction of the step
  bool page;
  int symbol;      // index into the settings' arrows
};
// The gaps step by 15 for buttons 14 high; the topmost starts at y2 - 62, the limit for track
// presses in panel_track_list.
constexpr Arrow kArrows[4] = {{4, 1, true, 3}, {19, 1, false, 2}, {34, -1, false, 1},
                              {49, -1, true, 0}};

void panel_draw_thumb(int win, const Geometry& g, int top) {
  const int bx1 = g.x2 - (kBarWidth - 1);
  const int t = thumb_len(g), off = thumb_offset(g, top);
  const int ty1 = g.y1 + 4 + off, ty2 = ty1 + t - 1;
  list_colour(win, kPanelFaceOff);
  Fill_rect(win, bx1 + 4, ty1, g.x2 - 4, ty2);
  panel_draw_bevel(win, bx1 + 4, ty1, g.x2 - 4, ty2, 0);
  list_colour(win, kPanelFaceOn);
  const int track_bottom = g.y2 - 64;
  if (ty1 > g.y1 + 4) Fill_rect(win, bx1 + 4, g.y1 + 4, g.x2 - 4, ty1 - 1);
  if (ty2 < track_bottom) Fill_rect(win, bx1 + 4, ty2 + 1, g.x2 - 4, track_bottom);
}

void draw_arrow(int win, const Geometry& g, const Arrow& a, int pressed) {
  const PanelSettings& s = panel_settings();
  const char symbol = s.arrows[a.symbol];
  const int font = s.list_font_loaded ? s.list_font : -1;
  panel_draw_button(win, g.x2 - 20, g.y2 - a.bottom_gap - (kArrowHeight - 1), g.x2 - 4,
                    g.y2 - a.bottom_gap, pressed, font, 1, &symbol, 0);
}

void panel_draw_scroll_bar(int win, const Geometry& g, int top) {
  PanelSettings& s = panel_settings();
  const int bevel = s.bevel;
  s.bevel = 1;
  const int bx1 = g.x2 - (kBarWidth - 1);
  list_colour(win, kPanelFaceOn);
  Fill_rect(win, bx1, g.y1, g.x2, g.y2);
  for (const Arrow& a : kArrows) draw_arrow(win, g, a, 0);
  const int t = thumb_len(g), off = thumb_offset(g, top);
  list_colour(win, kPanelFaceOff);
  Fill_rect(win, bx1 + 4, g.y1 + 4 + off, g.x2 - 4, g.y1 + 4 + off + t - 1);
  panel_draw_bevel(win, bx1 + 4, g.y1 + 4 + off, g.x2 - 4, g.y1 + 4 + off + t - 1, 0);
  panel_draw_bevel(win, bx1, g.y1, g.x2, g.y2, 1);
  s.bevel = bevel;
}

void load_symbols() {
  PanelSettings& s = panel_settings();
  // A failed load leaves the flag unset, so the next panel_draw_list tries both places again.
  if (s.list_font_loaded) return;
  int font = -1;
  if (Load_symbol_file(kSymbolFile, &font) != 0) {
    const std::string suite = plat_suite_root() + kSuiteSymbolFile;
    if (Load_symbol_file(suite.c_str(), &font) != 0) {
      qz_printf(2, "failed to open fisym\n");
      return;
    }
  }
  s.list_font = font;
  s.list_font_loaded = true;
}

}  // namespace

void panel_draw_list(int win, int x1, int y1, int x2, int y2, int font, const char** entries,
                     const char** selected, int count, int rows, int top, int selected_count) {
  panel_begin(win);
  load_symbols();
  const Geometry g = geometry(x1, y1, x2, y2, rows, count);
  panel_fill_list(win, g, font, entries, selected, top, selected_count);
  panel_draw_scroll_bar(win, g, top);
  panel_end(win);
}

void panel_redraw_list_rows(int win, int x1, int y1, int x2, int y2, int font,
                            const char** entries, const char** selected, int count, int rows,
                            int top, int selected_count) {
  panel_begin(win);
  const Geometry g = geometry(x1, y1, x2, y2, rows, count);
  panel_draw_list_rows(win, g, font, entries, selected, selected_count, top, true);
  panel_end(win);
}

// Handles the given position, then each further one while bit 0 of transition is set. The test
// follows the work, so a click (transition 2) gets one pass and a release position still counts.
// The loop is left only by break, so the bevel is restored.
void panel_track_list(int win, int x1, int y1, int x2, int y2, int font, const char** entries,
                      const char** selected, int most_selected, int count, int rows, int* top,
                      int* selected_count, int transition, int x, int y) {
  if (count <= 0 || !top || !selected_count) return;
  panel_begin(win);
  PanelSettings& s = panel_settings();
  const int bevel = s.bevel;
  s.bevel = 1;
  const Geometry g = geometry(x1, y1, x2, y2, rows, count);
  bool scrolling = false, may_select = most_selected > 0 && selected && entries;
  int mode = -1;  // 1 select, 0 deselect, -1 not yet fixed
  int last = *top;
  auto clamp_top = [&](int t) { return t < 0 ? 0 : t > count - 1 ? count - 1 : t; };
  for (;;) {
    if (y >= y1 && y <= y2) {
      if (x >= x2 - (kBarWidth - 1) && x <= x2) {
        const Arrow* hit = nullptr;
        for (const Arrow& a : kArrows)
          if (x >= x2 - 20 && x <= x2 - 4 && y >= y2 - a.bottom_gap - (kArrowHeight - 1) &&
              y <= y2 - a.bottom_gap)
            hit = &a;
        // Once a drag has begun in the track the arrows are ignored, so ending it on page down
        // does not page.
        if (hit && !scrolling) {
          draw_arrow(win, g, *hit, 1);
          *top = clamp_top(*top + hit->step_sign * (hit->page ? g.rows : 1));
          panel_draw_thumb(win, g, *top);
          if (*top != last) {
            panel_scroll_list_rows(win, g, font, entries, selected, *selected_count, *top, last);
            last = *top;
          }
          draw_arrow(win, g, *hit, 0);
        } else if (!hit && y < y2 - 62) {
          scrolling = true;
          const int t = thumb_len(g);
          int nt = 0;
          if (t < g.track_len) {
            // The thumb's middle follows the pointer: y 60, y1 0, thumb 55, track 133 and 12
            // entries give 60 - 27 - 4 = 29, then 11 * 29 / 78 = 4. The test above keeps the
            // divisor from being zero.
            const int along = y - t / 2 - y1 - 4;
            nt = (count - 1) * (along < 0 ? 0 : along) / (g.track_len - t);
          }
          *top = clamp_top(nt);
          if (*top != last) {
            panel_draw_thumb(win, g, *top);
            panel_scroll_list_rows(win, g, font, entries, selected, *selected_count, *top, last);
            last = *top;
          }
        }
        may_select = false;
      } else if (x >= x1 && x <= g.left && may_select && g.h > 0) {
        int row = (y - ((y2 - y1 - 3) % g.rows) / 2 - y1 - 2) / g.h;
        row = row < 0 ? 0 : row > g.rows - 1 ? g.rows - 1 : row;
        if (*top + row < count) {
          const char* e = entries[*top + row];
          const bool sel = is_selected(e, selected, *selected_count);
          // The first entry touched decides whether the whole drag selects or deselects, so
          // repeated positions on one row do not flip it.
          if (mode < 0) mode = sel ? 0 : 1;
          if (int(sel) != mode) {
            if (mode == 0) {
              int k = 0;
              while (k < *selected_count && selected[k] != e) ++k;
              for (; k + 1 < *selected_count; ++k) selected[k] = selected[k + 1];
              --*selected_count;
            } else {
              // A full selection gives up its last entry: with room for 2, f and g become f and h.
              // That entry may be on another row, which is why all rows are then redrawn with
              // their backgrounds.
              if (*selected_count >= most_selected) *selected_count = most_selected - 1;
              selected[(*selected_count)++] = e;
            }
            panel_draw_list_rows(win, g, font, entries, selected, *selected_count, *top, true);
          }
        }
      }
    }
    if (!(transition & 1)) break;
    if (!panel_next_position(win, &x, &y, &transition)) break;
  }
  s.bevel = bevel;
  panel_end(win);
}
