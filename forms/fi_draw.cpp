// Gadget drawing services: the per-type routine tables the gadget types fill in, drawing,
// erasing, showing, highlighting, disabling and enabling a gadget, the bevel box, the
// contrast colour, the clip reset, font rescaling, and the linked-gadget walk by which a
// gadget hands each new value on to another gadget of its form.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/fi_field.h"
#include "forms/fi_internal.h"

// Keeps one routine table per gadget type and wraps the calls through it with the work the types
// share: hidden and displayed flags, begin and end of drawing, and recursion into groups, parts
// and lists. A routine left empty in a table means a default action or none. Values pass between
// linked gadgets as text in FI_value_text: FIg_notify_linked writes the source's text there, and
// FIg_set_from_text reads it into the target and may carry the walk further. The buffer is shared,
// so its text lasts just until the next value is formatted.
char FI_value_text[kFiValueTextSize];

namespace fi {
namespace {

constexpr int kBevelWeight = 2;
constexpr int kChamfer = 3;
constexpr int kColourfulTable = 16;

// Filled by the first call of FI_routines_of, so code here reaches the tables through that
// function.
FI_type_routines g_routines[kFiTypeCount];

bool draw_is_group(const FI_gadget* g) { return g->type == FI_GROUP; }

// The member pointers are copied first, so a callback that changes the slots does not upset the
// loop. The copies own nothing: a callback must not delete a member still to come.
template <typename F>
void each(FI_gadget* g, F fn) {
  std::vector<FI_gadget*> members;
  for (auto& slot : g->slots)
    if (slot) members.push_back(slot.get());
  for (FI_gadget* m : members) fn(m);
}

// A negative erase colour means the form's own colour, so g->form must be set.
int erase_slot(FI_gadget* g) {
  const FI_form* form = g->form;
  const int colour = g->erase_colour < 0 ? form->colour : g->erase_colour;
  return FI_translate_color(form, colour);
}

// Changes flags without painting, and reaches down into lists, parts, scroll bars and the members
// of a multi-column field.
void mark_hidden(FI_gadget* g) {
  g->attrs |= FI_NOT_DISPLAYED;
  g->displayed = 0;
  if (g->list) mark_hidden(g->list.get());
  for (auto& p : g->parts)
    if (p) mark_hidden(p.get());
  for (FI_gadget* p : {g->vscroll.get(), g->hscroll[0].get(), g->hscroll[1].get(), g->hbar.get()})
    if (p) mark_hidden(p);
  if (g->type == FI_MULTI_COL) each(g, [](FI_gadget* m) { mark_hidden(m); });
}

void draw_again(FI_gadget* g) {
  if (g->form && g->form->window >= 0) FIg_draw_record(g, g->form->window);
}

}  // namespace

int form_width(const FI_form* f) { return f->x2 - f->x1; }
int form_height(const FI_form* f) { return f->y2 - f->y1; }

}  // namespace fi

using namespace fi;

FI_type_routines& FI_routines_of(int type) {
  static FI_type_routines none;
  // A static local is initialised once, on the first call, so the tables are filled before the
  // first lookup whatever the order of start-up.
  static const bool installed = (install_gadget_types(g_routines), true);
  (void)installed;
  // The spare table is emptied on each bad type, so something stored through an earlier reference
  // does not turn up as a routine.
  if (type < 0 || type >= kFiTypeCount) return none = FI_type_routines{};
  return g_routines[type];
}

int FI_translate_color(const FI_form* form, int colour) {
  const int screen = form && form->screen >= 0 ? form->screen : 0;
  return routine<FI_color_routine_t>(FI_COLOR_ROUTINE)(screen, colour);
}

// The format must take exactly one double; text too long for the buffer is cut off.
void FI_format_value(const char* format, double value) {
  std::snprintf(FI_value_text, sizeof FI_value_text, format, value);
}

void FIg_draw_record(FI_gadget* g, int window) {
  if (!g) return;
  if (!draw_is_group(g) && (g->attrs & FI_NOT_DISPLAYED)) return;
  // The gadget counts as displayed even when there is no window yet. A group's own hidden flag is
  // not consulted, since its members carry their own.
  if (!draw_is_group(g)) g->displayed = 1;
  if (window < 0) {
    if (draw_is_group(g)) each(g, [&](FI_gadget* m) { FIg_draw_record(m, window); });
    return;
  }
  if (draw_is_group(g)) {
    each(g, [&](FI_gadget* m) { FIg_draw_record(m, window); });
    return;
  }
  e_begin(window);
  if (auto draw = FI_routines_of(g->type).draw) draw(g, window, 1);
  e_end(window);
  e_flush(window);
}

void FIg_erase_record(FI_gadget* g) {
  if (!g) return;
  if (draw_is_group(g)) {
    each(g, [](FI_gadget* m) { FIg_erase_record(m); });
    g->attrs |= FI_NOT_DISPLAYED;
    g->displayed = 0;
    return;
  }
  if (!g->displayed) {
    mark_hidden(g);
    return;
  }
  const FI_form* form = g->form;
  if (form && form->window >= 0 && !(g->attrs & FI_NOT_DISPLAYED)) {
    const int w = form->window;
    e_begin(w);
    // The colour is set before the erase routine because FIg_erase_extent fills with whatever
    // foreground is current.
    e_fg(w, erase_slot(g));
    if (auto erase = FI_routines_of(g->type).erase) erase(g, w);
    else FIg_erase_extent(g, w);
    e_end(w);
    e_flush(w);
  }
  // The hidden flag is set after the painting, because FIg_erase_extent returns at once for a
  // gadget that already carries it.
  g->attrs |= FI_NOT_DISPLAYED;
  g->displayed = 0;
}

// Lifts the hidden flag without painting; the displayed flag comes back with the next
// FIg_draw_record.
void FIg_show_record(FI_gadget* g) {
  if (!g) return;
  g->attrs &= ~FI_NOT_DISPLAYED;
  if (draw_is_group(g)) each(g, [](FI_gadget* m) { FIg_show_record(m); });
  // A multi-column field shows the columns its layout gives room.
  if (g->type == FI_MULTI_COL) FImcf_layout_columns(g);
}

namespace {
void set_hilite(FI_gadget* g, bool on) {
  if (draw_is_group(g)) {
    each(g, [&](FI_gadget* m) { set_hilite(m, on); });
    return;
  }
  if (g->type == FI_MULTI_COL) {
    if (on) FImcf_hilite(g);
    else FImcf_unhilite(g);
    return;
  }
  // A gadget already in the wanted state is not painted again, and its parts are not visited.
  if (bool(g->attrs & FI_HILITED) == on) return;
  if (on) g->attrs |= FI_HILITED;
  else g->attrs &= ~FI_HILITED;
  draw_again(g);
  // A type with a follow routine looks after its own parts; the loop below serves the types
  // without one.
  if (auto follow = FI_routines_of(g->type).follow) {
    follow(g, on ? FI_FOLLOW_HILITE : FI_FOLLOW_UNHILITE);
    return;
  }
  for (auto& p : g->parts)
    if (p) set_hilite(p.get(), on);
  if (g->list) set_hilite(g->list.get(), on);
}
}  // namespace

void FIg_hilite_record(FI_gadget* g) { set_hilite(g, true); }
void FIg_unhilite_record(FI_gadget* g) { set_hilite(g, false); }

void FIg_disable_record(FI_gadget* g) {
  if (draw_is_group(g)) {
    each(g, [](FI_gadget* m) { FIg_disable_record(m); });
    return;
  }
  if (g->type == FI_MULTI_COL) {
    FImcf_disable(g);
    return;
  }
  if (g->attrs & FI_DISABLED) return;
  g->attrs |= FI_DISABLED;
  // These types take the flag but are not redrawn.
  if (g->type == FI_LINE || g->type == FI_RECT || g->type == FI_BEZEL) return;
  // The parts of a scroll gadget are flagged directly, with no redraw and no descent into their
  // own parts.
  if (g->type == FI_SCROLL) {
    for (auto& p : g->parts)
      if (p) p->attrs |= FI_DISABLED;
    return;
  }
  draw_again(g);
  if (auto follow = FI_routines_of(g->type).follow) follow(g, FI_FOLLOW_DISABLE);
  else if (g->list) FIg_disable_record(g->list.get());
}

void FIg_enable_record(FI_gadget* g) {
  if (draw_is_group(g)) {
    each(g, [](FI_gadget* m) { FIg_enable_record(m); });
    return;
  }
  if (g->type == FI_MULTI_COL) {
    FImcf_enable(g);
    return;
  }
  if (!(g->attrs & FI_DISABLED)) return;
  g->attrs &= ~FI_DISABLED;
  draw_again(g);
  if (auto follow = FI_routines_of(g->type).follow) {
    follow(g, FI_FOLLOW_ENABLE);
    return;
  }
  if (g->list) FIg_enable_record(g->list.get());
  // Also clears the flag that disabling a scroll gadget set on its parts.
  for (auto& p : g->parts)
    if (p) FIg_enable_record(p.get());
}

void FIg_erase_extent(FI_gadget* g, int window) {
  if (g->attrs & FI_NOT_DISPLAYED) return;
  e_fill(window, int(g->x1), int(g->y1), int(g->x2), int(g->y2));
}

void FIg_scale_extent(FI_gadget* g, double fx, double fy) {
  g->x1 = float(g->x1 * fx);
  g->x2 = float(g->x2 * fx);
  g->y1 = float(g->y1 * fy);
  g->y2 = float(g->y2 * fy);
  // A line may be level or upright, so a zero width or height is proper for it. Other gadgets are
  // kept one unit wide and high, since a zero size could not be scaled up again.
  if (g->type == FI_LINE) return;
  if (g->x2 - g->x1 == 0) g->x2 = g->x1 + 1;
  if (g->y2 - g->y1 == 0) g->y2 = g->y1 + 1;
}

// Returns a colour index that can be told from the background. A shared map or a table of 16 or
// more entries returns the wanted colour even when the two are equal.
int FI_contrast_color(int screen, int wanted, int background) {
  const State& s = S();
  // The table size is the highest index plus one, and 0 for a screen number out of range.
  const int table = screen >= 0 && screen < kScreenCount
                        ? s.screens[screen].words[kInfoHighestIndex] + 1
                        : 0;
  if (s.shared_map_on || table >= kColourfulTable) return wanted;
  if (wanted != background) return wanted;
  for (int c = 0; c < s.std_count; ++c) {
    const int index = routine<FI_color_routine_t>(FI_COLOR_ROUTINE)(screen, c);
    if (index != background) return index;
  }
  // Reached when each standard colour maps to the background: with a two-entry table, background 0
  // gives 1 and background 1 gives 0.
  return background == 0 ? table - 1 : 0;
}

// The box looks raised with a light top_left and a dark bottom_right, and sunken with the two
// swapped. The depth d is the width of the sloping edge.
void FI_draw_bevel(int w, int x1, int y1, int x2, int y2, int d, int top_left, int face,
                   int bottom_right, int outline, int corner_style) {
  e_style(w, kSolidStyle);
  e_weight(w, kBevelWeight);
  e_fg(w, face);
  e_fill(w, x1 + d, y1 + d, x2 - d, y2 - d);
  e_fg(w, top_left);
  e_fill(w, x1, y1, x1 + d, y2);
  e_fg(w, bottom_right);
  e_fill(w, x2 - d, y1, x2, y2);
  // The left and right strips were filled to their full height; this slanted piece and the one for
  // the top cover their ends, which gives mitred corners.
  e_quad(w, y2 - d, y2, x1 + d, x1, x2 - d, x2);
  e_fg(w, top_left);
  e_quad(w, y1, y1 + d, x1, x1 + d, x2, x2 - d);
  e_weight(w, 0);
  e_bg_mode(w, kTransparentMode);
  e_fg(w, outline);
  auto pt = [](int v) { return int16_t(v); };
  const int16_t frame[] = {pt(x1), pt(y1), pt(x2), pt(y1), pt(x2), pt(y2),
                           pt(x1), pt(y2), pt(x1), pt(y1)};
  e_polyline(w, frame, 5);
  if (d == 0) return;
  const int ix1 = x1 + d, iy1 = y1 + d, ix2 = x2 - d, iy2 = y2 - d;
  if (corner_style == 0) {
    // Starting at the outer corner draws the top-left diagonal and the inner rectangle in one
    // stroke.
    const int16_t inner[] = {pt(x1),  pt(y1),  pt(ix1), pt(iy1), pt(ix2), pt(iy1),
                             pt(ix2), pt(iy2), pt(ix1), pt(iy2), pt(ix1), pt(iy1)};
    e_polyline(w, inner, 6);
  } else {
    const int c = kChamfer;
    // The inner rectangle with 3 pixels cut from each corner; the ninth point repeats the first to
    // close it.
    const int16_t octagon[] = {pt(ix1 + c), pt(iy1),     pt(ix2 - c), pt(iy1),
                               pt(ix2),     pt(iy1 + c), pt(ix2),     pt(iy2 - c),
                               pt(ix2 - c), pt(iy2),     pt(ix1 + c), pt(iy2),
                               pt(ix1),     pt(iy2 - c), pt(ix1),     pt(iy1 + c),
                               pt(ix1 + c), pt(iy1)};
    e_polyline(w, octagon, 9);
    // The octagon does not touch the top-left corner, so that diagonal needs a line of its own
    // here.
    const int16_t tl[] = {pt(x1), pt(y1), pt(ix1), pt(iy1)};
    e_polyline(w, tl, 2);
    env<int (*)(int, int, int)>(kPoint)(w, ix1 + 1, iy1 + 1);
    env<int (*)(int, int, int)>(kPoint)(w, ix2 - 1, iy1 + 1);
    env<int (*)(int, int, int)>(kPoint)(w, ix2 - 1, iy2 - 1);
    env<int (*)(int, int, int)>(kPoint)(w, ix1 + 1, iy2 - 1);
  }
  const int16_t tr[] = {pt(x2), pt(y1), pt(ix2), pt(iy1)};
  const int16_t br[] = {pt(x2), pt(y2), pt(ix2), pt(iy2)};
  const int16_t bl[] = {pt(x1), pt(y2), pt(ix1), pt(iy2)};
  e_polyline(w, tr, 2);
  e_polyline(w, br, 2);
  e_polyline(w, bl, 2);
}

void FI_reset_clip(FI_gadget* g) {
  if (!g || !g->form || g->form->window < 0) return;
  const State& s = S();
  const int w = g->form->window;
  // While a refresh is under way the clip goes back to the refresh area, so later gadgets stay
  // inside it; otherwise it is the whole window, from 0, 0.
  if (s.refresh_area) e_clip(w, s.area_x1, s.area_y1, s.area_x2, s.area_y2);
  else e_clip(w, 0, 0, form_width(g->form), form_height(g->form));
}

void FIg_rescale_font(FI_gadget* g, float factor) {
  // The size is scaled even if the lookup then fails; the gadget keeps its old font in that case,
  // and the next call scales from the new size.
  g->font_size *= factor;
  int font = -1, mode = 0;
  float actual = 0;
  if (routine<FI_find_font_t>(FI_FIND_FONT_ID)(g->font_name.c_str(), g->font_size, &font,
                                               &actual, g->type, &mode) != 0)
    return;
  g->font = font;
  if (!g->text.empty()) measure_text(g);
}

// The width is cut to whole units: an extent from 10.5 to 30.2 moves as 19 wide. Scaling by 1 then
// lets the type rebuild positions it derives from the extent, such as a dial's centre.
void FIg_move_to_x(FI_gadget* g, double x) {
  if (!g) return;
  const int width = int(g->x2 - g->x1);
  g->x2 = float(x + width);
  g->x1 = float(x);
  if (auto scale = FI_routines_of(g->type).scale) scale(g, 1.0, 1.0);
  else FIg_scale_extent(g, 1.0, 1.0);
}

// With A linked to B and B to A, a change of A sets B, B sets A once, and the walk stops because B
// is already in the visited list.
void FIg_notify_linked(FI_gadget* g) {
  if (!g || g->linked < 0 || !g->form) return;
  State& s = S();
  for (int seen : s.visited)
    if (seen == g->linked) return;
  // The walk along a chain of links is one step: the labels it met stay in the visited
  // list until the outermost call returns, so a cycle is walked once.
  s.visited.push_back(g->linked);
  ++s.link_depth;
  FI_gadget* target = FIf_find_gadget(g->form, g->linked);
  if (target) {
    // The type's own text comes first, so a dial hands on its snapped value; after that fields and
    // texts give their text and other types their plain number.
    if (auto text = FI_routines_of(g->type).value_text) {
      text(g);
    } else if (g->type == FI_FIELD || g->type == FI_MULTI_COL) {
      char buffer[kFiValueTextSize];
      FIg_get_text(g->form, g->label, buffer, int(sizeof buffer));
      std::snprintf(FI_value_text, sizeof FI_value_text, "%.200s", buffer);
    } else if (g->type == FI_TEXT) {
      std::snprintf(FI_value_text, sizeof FI_value_text, "%.200s", g->text.c_str());
    } else {
      FI_format_value("%lf", g->value);
    }
    FIg_set_from_text(target);
  }
  // Cleared by the outermost call alone; clearing earlier would let a cycle run on.
  if (--s.link_depth == 0) s.visited.clear();
}

void FIg_set_from_text(FI_gadget* g) {
  // Text that is not a number gives 0, which turns toggles and buttons off.
  const double v = std::atof(FI_value_text);
  switch (g->type) {
    case FI_GROUP:
      each(g, [](FI_gadget* m) { FIg_set_from_text(m); });
      break;
    case FI_SLIDER: case FI_DIAL: case FI_GAUGE: case FI_SCROLL:
      // set_value may limit the number, so the next link hears what the gadget took rather than
      // what it was sent.
      if (auto step = FI_routines_of(g->type).set_value) step(g, v);
      else g->value = v;
      FIg_notify_linked(g);
      break;
    case FI_TOGGLE: case FI_CHECKLIST: case FI_BUTTON:
      g->value = v > 0 ? 1 : 0;
      if (g->displayed) draw_again(g);
      FIg_notify_linked(g);
      break;
    case FI_FIELD:
      if (g->value_type == 1 || g->value_type == 2) FIg_set_value(g->form, g->label, v);
      else FIg_set_text(g->form, g->label, FI_value_text);
      break;
    case FI_TEXT: {
      // Copied out of the shared buffer, so a later write to that buffer cannot change the text
      // being set.
      const std::string text = FI_value_text;
      // The old text is erased while the gadget still has its old extent. Showing it afterwards
      // means that a hidden text gadget becomes visible here.
      FIg_erase_record(g);
      FIg_set_text(g->form, g->label, text.c_str());
      FIg_show_record(g);
      draw_again(g);
      break;
    }
    default: break;
  }
}

const int32_t FI_checker_stipple[kPatternRows] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
const int32_t FI_sparse_stipple[kPatternRows] = {0x11, 0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00};
const int32_t FI_dense_stipple[kPatternRows] = {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};

void FI_draw_stipple(int w, const int32_t* rows, int slot, int x1, int y1, int x2, int y2) {
  // The colour and fill pattern are put back by the pop at the end, so later fills do not come out
  // stippled.
  env<int (*)(int)>(kPushAttrs)(w);
  e_fg(w, slot);
  Set_fill_pattern(w, rows);
  e_fill(w, x1, y1, x2, y2);
  env<int (*)(int)>(kPopAttrs)(w);
}
