// Gadget records: allocation with each type's creation defaults, lookup by label, freeing,
// groups (member slots, moving between groups, single select and pass-on), the iteration
// helpers, the type-dispatched scale, move, recompute and reset steps, and the common FIg_
// operations that set and read gadgets by label.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "forms/fi_field.h"
#include "forms/fi_internal.h"

namespace fi {
namespace {

constexpr float kSliderIncrement = 1e-7f;
constexpr float kDialIncrement = 1.0f;
constexpr uint8_t kDialDirection = uint8_t(-1);
constexpr uint8_t kCentred = 2;
constexpr uint8_t kCheckBoxSize = 20;
constexpr int16_t kSolidLine = -1;
constexpr char kSymbolFile[] = "FIsym";
constexpr int kScrollParts = 5;
constexpr int kArrowOffColour = FI_BLACK, kArrowOnColour = FI_WHITE;
constexpr int kExtentStart = 5000;
constexpr int kMcfExtentLeft = 12, kMcfExtentVertical = 2;
constexpr int kFormatWidthMax = 15, kFormatWidthSet = 17;

bool is_group(const FI_gadget* g) { return g->type == FI_GROUP; }
bool has_members(const FI_gadget* g) { return g->type == FI_GROUP || g->type == FI_MULTI_COL; }

// Runs `fn` on each member record present now (a member freed on the way is skipped).
void each_member(FI_gadget* g, bool honour_pass_on, const std::function<void(FI_gadget*)>& fn) {
  if (honour_pass_on && g->pass_on_off) return;
  std::vector<FI_gadget*> members;
  for (auto& slot : g->slots)
    if (slot) members.push_back(slot.get());
  for (FI_gadget* m : members) {
    bool present = false;
    for (auto& slot : g->slots)
      if (slot.get() == m) present = true;
    if (present) fn(m);
  }
}

// The slot that owns a gadget: in its parent, the form's loose gadgets, or none.
std::unique_ptr<FI_gadget>* owner_slot(FI_gadget* g) {
  if (g->parent) {
    for (auto& slot : g->parent->slots)
      if (slot.get() == g) return &slot;
    return nullptr;
  }
  if (g->form) {
    for (auto& slot : g->form->loose)
      if (slot.get() == g) return &slot;
  }
  return nullptr;
}

// Takes a gadget out of its parent (or the loose list): the owner of the record.
std::unique_ptr<FI_gadget> detach(FI_gadget* g) {
  std::unique_ptr<FI_gadget>* slot = owner_slot(g);
  if (!slot) return nullptr;
  std::unique_ptr<FI_gadget> owned = std::move(*slot);
  if (g->parent) {
    FI_group* p = g->parent;
    const int index = int(slot - p->slots.data());
    if (index < p->next_free) p->next_free = index;
  } else if (g->form) {
    std::erase(g->form->loose, nullptr);
  }
  g->parent = nullptr;
  return owned;
}

// Puts a gadget into the first free slot of a group, growing it when full.
void attach(FI_group* group, std::unique_ptr<FI_gadget> g) {
  size_t at = 0;
  while (at < group->slots.size() && group->slots[at]) ++at;
  if (at == group->slots.size()) group->slots.resize(group->slots.size() + size_t(kGroupGrowth));
  g->parent = group;
  group->slots[at] = std::move(g);
  group->next_free = int(at + 1);
}

bool contains(FI_gadget* outer, const FI_gadget* inner) {
  for (const FI_gadget* p = inner; p; p = p->parent)
    if (p == outer) return true;
  return false;
}

void redraw(FI_gadget* g) {
  if (g->displayed && g->form && g->form->window >= 0) FIg_draw_record(g, g->form->window);
}

// The form's gadget of the label, or null.
FI_gadget* find(FI_form* form, int label) { return FIf_find_gadget(form, label); }

FI_gadget* find_in(FI_gadget* group, int label) {
  for (auto& slot : group->slots) {
    FI_gadget* g = slot.get();
    if (!g) continue;
    if (g->label == label) return g;
    if (has_members(g))
      if (FI_gadget* found = find_in(g, label)) return found;
  }
  return nullptr;
}

// The common shape of an operation that a group hands on to its members.
template <typename F>
int by_label(FI_form* form, int label, F op) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  std::function<int(FI_gadget*)> apply = [&](FI_gadget* x) -> int {
    if (is_group(x)) {
      each_member(x, true, [&](FI_gadget* m) { apply(m); });
      return 0;
    }
    return op(x);
  };
  return apply(g);
}

}  // namespace

void measure_text(FI_gadget* g) {
  int height = 0, width = 0, line = 0, widest = 0, lines = 0;
  size_t start = 0;
  const std::string& t = g->text;
  for (;;) {
    const size_t end = t.find('\n', start);
    const std::string part = t.substr(start, end == std::string::npos ? std::string::npos
                                                                       : end - start);
    routine<FI_text_extent_t>(FI_TEXT_EXTENT)(g->font, part.c_str(), int(part.size()), &height,
                                              &width, &line, g->text_mode);
    widest = std::max(widest, width);
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  g->text_width = widest;
  g->line_height = int16_t(line);
  g->text_height = line * lines;
}

}  // namespace fi

using namespace fi;

FI_gadget* FIf_find_gadget(FI_form* form, int label) {
  if (!form || !form->group) return nullptr;
  if (label == 0) return form->group.get();
  return find_in(form->group.get(), label);
}

bool FIg_label_in_use(FI_group* group, int label) {
  if (!group) return false;
  return group->label == label || find_in(group, label) != nullptr;
}

int FIg_alloc_record(FI_form* form, int type, int label, std::unique_ptr<FI_gadget>* out) {
  out->reset();
  if (type < 0 || type >= kFiTypeCount) return FI_INVALID_GADGET_TYPE;
  if (!form || !form->group) return FI_NO_SUCH_FORM;
  try {
    auto g = std::make_unique<FI_gadget>();
    g->type = uint8_t(type);
    g->label = label;
    g->form = form;
    g->erase_colour = -1;
    g->linked = kFiNoLabel;
    switch (type) {
      case FI_GROUP: g->slots.resize(size_t(kGroupSlots)); break;
      case FI_SLIDER: g->increment = kSliderIncrement; break;
      case FI_TOGGLE: case FI_BUTTON: g->justification = kCentred; break;
      case FI_CHECKLIST: g->box_size = kCheckBoxSize; break;
      case FI_DIAL:
        g->increment = kDialIncrement;
        g->orientation = kDialDirection;
        break;
      case FI_LINE: case FI_RECT: g->line_style = kSolidLine; break;
      case FI_SCROLL:
        for (int i = 0; i < kScrollParts; ++i) {
          auto p = std::make_unique<FI_gadget>();
          p->type = FI_BUTTON;
          p->label = kFiNoLabel;
          p->linked = kFiNoLabel;
          p->erase_colour = -1;
          p->font_name = kSymbolFile;
          p->sym_x_scale = p->sym_y_scale = 1.0f;
          p->form = form;
          if (i > 0) {
            p->off_colour = kArrowOffColour;
            p->on_colour = kArrowOnColour;
          } else {
            p->symbols[0].index = 0;
          }
          g->parts[i] = std::move(p);
        }
        break;
      default: break;
    }
    *out = std::move(g);
    return 0;
  } catch (const std::bad_alloc&) {
    return FI_NO_MEMORY;
  }
}

int FIg_alloc(FI_form* form, int type, int label, FI_gadget** out) {
  if (out) *out = nullptr;
  std::unique_ptr<FI_gadget> g;
  if (const int status = FIg_alloc_record(form, type, label, &g)) return status;
  try {
    FI_gadget* raw = g.get();
    if (type == FI_GROUP || label >= 0) attach(form->group.get(), std::move(g));
    else form->loose.push_back(std::move(g));
    if (out) *out = raw;
    return 0;
  } catch (const std::bad_alloc&) {
    return FI_NO_MEMORY;
  }
}

int FIg_new(FI_form* form, int type, int label) {
  if (!form || !form->group) return FI_NO_SUCH_FORM;
  if (FIg_label_in_use(form->group.get(), label)) return FI_LABEL_IN_USE;
  return FIg_alloc(form, type, label, nullptr);
}

void FIg_free(FI_gadget* g, int flag) {
  if (!g) return;
  if (is_group(g)) {
    if (flag) {
      each_member(g, true, [&](FI_gadget* m) { FIg_free(m, flag); });
      return;
    }
    each_member(g, false, [&](FI_gadget* m) { FIg_free(m, 0); });
    FIg_free_group(g);
    return;
  }
  FI_form* form = g->form;
  if (form && form->window >= 0) FIg_erase_record(g);
  if (auto parts = FI_routines_of(g->type).free_parts) parts(g);
  FI_group* parent = g->parent;
  std::unique_ptr<FI_gadget>* slot = owner_slot(g);
  const int label = g->label;
  if (slot) {
    const int index = parent ? int(slot - parent->slots.data()) : -1;
    slot->reset();
    if (!parent && form) std::erase(form->loose, nullptr);
    if (flag && parent && index < parent->next_free) parent->next_free = index;
  }
  if (flag && form) {
    if (label > 0 && label < form->next_label)
      form->next_label = std::max(label, kFiFirstFreeLabel);
    if (label < 0 && label > form->next_negative) form->next_negative = label;
  }
}

int FIg_add_to_group(FI_form* form, int label, int group_label) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  return FIg_move_to_group(g, group_label, 0);
}

int FIg_move_to_group(FI_gadget* g, int group_label, int forced) {
  if (!g || !g->form) return FI_NO_SUCH_GADGET;
  if (is_group(g) && !forced) {
    each_member(g, true, [&](FI_gadget* m) { FIg_move_to_group(m, group_label, 0); });
    return 0;
  }
  FI_gadget* target = find(g->form, group_label);
  if (!target || !is_group(target)) return FI_NO_SUCH_GROUP;
  if (g->parent == target) return 0;
  if (contains(g, target)) return FI_NO_SUCH_GROUP;  // a group never goes inside itself
  std::unique_ptr<FI_gadget> owned = detach(g);
  if (!owned) return FI_NO_SUCH_GADGET;
  attach(target, std::move(owned));
  if (g->value != 0) FIg_release_group_others(g);
  return 0;
}

int FIg_set_group_single_select_on(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g || !has_members(g)) return FI_NO_SUCH_GROUP;
  g->single_select = 1;
  return 0;
}

int FIg_set_group_single_select_off(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g || !has_members(g)) return FI_NO_SUCH_GROUP;
  g->single_select = 0;
  return 0;
}

int FIg_set_group_pass_on(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g || !is_group(g)) return FI_NO_SUCH_GROUP;
  g->pass_on_off = 0;
  return 0;
}

int FIg_grow_group(FI_group* group, int n) {
  if (!group || n <= 0) return 0;
  try {
    group->slots.resize(group->slots.size() + size_t(n));
  } catch (const std::bad_alloc&) {
    return FI_NO_MEMORY;
  }
  return 0;
}

void FIg_free_group(FI_group* group) {
  if (!group || !group->form) return;
  FI_group* top = group->form->group.get();
  if (group == top) return;
  each_member(group, false, [&](FI_gadget* m) {
    std::unique_ptr<FI_gadget> owned = detach(m);
    if (owned) attach(top, std::move(owned));
  });
  std::unique_ptr<FI_gadget> self = detach(group);
  // `self` frees the record here.
}

void FIg_compute_group_extent(FI_group* group) {
  int x1 = kExtentStart, y1 = kExtentStart, x2 = 0, y2 = 0;
  for (auto& slot : group->slots) {
    FI_gadget* m = slot.get();
    if (!m) continue;
    if (is_group(m)) FIg_compute_group_extent(m);
    x1 = std::min(x1, int(m->x1));
    y1 = std::min(y1, int(m->y1));
    x2 = std::max(x2, int(m->x2));
    y2 = std::max(y2, int(m->y2));
  }
  if (group->type == FI_MULTI_COL) {
    x1 -= kMcfExtentLeft;
    y1 -= kMcfExtentVertical;
    y2 += kMcfExtentVertical;
  }
  group->x1 = float(x1 == kExtentStart ? 0 : x1);
  group->y1 = float(y1 == kExtentStart ? 0 : y1);
  group->x2 = float(x2 == kExtentStart ? 0 : x2);
  group->y2 = float(y2 == kExtentStart ? 0 : y2);
}

int FIg_for_each_in_group(FI_group* group, FI_label_fn fn, int a, int b) {
  if (!group) return 0;
  each_member(group, true, [&](FI_gadget* m) { fn(m->form, m->label, a, b); });
  return 0;
}

int FIg_apply_to_group(FI_group* group, FI_label_fn fn, double v) {
  int halves[2];
  static_assert(sizeof halves == sizeof v);
  std::memcpy(halves, &v, sizeof v);
  return FIg_for_each_in_group(group, fn, halves[0], halves[1]);
}

int FIg_for_each_in_group_double(FI_group* group, FI_label_double_fn fn, double v) {
  if (!group) return 0;
  each_member(group, true, [&](FI_gadget* m) { fn(m->form, m->label, v); });
  return 0;
}

int FIg_for_each_member_record(FI_group* group, FI_record_fn fn, int a, int b) {
  if (!group) return 0;
  each_member(group, true, [&](FI_gadget* m) { fn(m, a, b); });
  return 0;
}

int FIg_for_each_member_record_double(FI_group* group, FI_record_double_fn fn, double a,
                                      double b) {
  if (!group) return 0;
  each_member(group, true, [&](FI_gadget* m) { fn(m, a, b); });
  return 0;
}

int FIg_for_each_member_record_args(FI_group* group, FI_record_args_fn fn, double v, int a,
                                    int b) {
  if (!group) return 0;
  each_member(group, true, [&](FI_gadget* m) { fn(m, v, a, b); });
  return 0;
}

int FIg_for_all_member_records(FI_group* group, FI_record_fn fn, int a, int b) {
  if (!group) return 0;
  each_member(group, false, [&](FI_gadget* m) { fn(m, a, b); });
  return 0;
}

// ---- Record steps ------------------------------------------------------------------------

void FIg_release_group_others(FI_gadget* g) {
  if (!g || is_group(g) || !g->parent || !g->parent->single_select) return;
  each_member(g->parent, false, [&](FI_gadget* m) {
    if (m == g || m->value != 1.0) return;
    m->value = 0;
    FI_format_value("%lf", g->value);
    FIg_notify_linked(g);
    if (m->displayed && m->form && m->form->window >= 0) FIg_draw_record(m, m->form->window);
  });
}

void FIg_set_state_record(FI_gadget* g, int state) {
  if (has_members(g)) {
    each_member(g, true, [&](FI_gadget* m) { FIg_set_state_record(m, state); });
    return;
  }
  if (int(g->value) == state) return;
  g->value = state;
  redraw(g);
  if (state != 0) FIg_release_group_others(g);
  FI_format_value("%lf", g->value);
  FIg_notify_linked(g);
}

void FIg_reset_record(FI_gadget* g) {
  if (is_group(g)) {
    each_member(g, true, [&](FI_gadget* m) { FIg_reset_record(m); });
    return;
  }
  if (auto reset = FI_routines_of(g->type).reset) {
    reset(g);
    return;
  }
  if (g->type == FI_MULTI_COL || g->type == FI_FIELD) {
    if (g->type == FI_MULTI_COL)
      each_member(g, true, [&](FI_gadget* m) { FIg_reset_record(m); });
    else
      g->rows = g->default_rows;
    if (g->displayed && (g->default_attrs & FI_NOT_DISPLAYED)) FIg_erase_record(g);
    g->attrs = g->default_attrs;
    if (g->type == FI_FIELD) g->value = g->default_value;
    redraw(g);
    return;
  }
  if (g->type == FI_SCROLL)
    for (auto& p : g->parts)
      if (p) FIg_reset_record(p.get());
  const bool continuous = g->type == FI_SLIDER || g->type == FI_DIAL || g->type == FI_SCROLL;
  if ((g->type == FI_SLIDER || g->type == FI_DIAL) && g->continuous && g->form) {
    FI_form* f = g->form;
    const int label = g->label;
    g->continuous(f->user_value, label, g->value, f);
    if (FIf_check_gadget(f, label) != 0) return;
  }
  if (g->label == kFiConvertButton && g->form && !(g->form->attrs & FI_SAVE_RESTORE)) return;
  if (g->value == g->default_value && g->attrs == g->default_attrs) return;
  if (g->displayed && (g->default_attrs & FI_NOT_DISPLAYED)) FIg_erase_record(g);
  g->value = g->default_value;
  g->attrs = g->default_attrs;
  if (continuous) FIg_notify_linked(g);
  redraw(g);
}

void FIg_move_by(FI_gadget* g, double dx, double dy) {
  g->x1 = float(g->x1 + dx);
  g->x2 = float(g->x2 + dx);
  g->y1 = float(g->y1 + dy);
  g->y2 = float(g->y2 + dy);
  if (is_group(g) || g->type == FI_MULTI_COL)
    each_member(g, true, [&](FI_gadget* m) { FIg_move_by(m, dx, dy); });
  for (auto& p : g->parts)
    if (p) FIg_move_by(p.get(), dx, dy);
  for (FI_gadget* p : {g->vscroll.get(), g->hscroll[0].get(), g->hscroll[1].get(), g->hbar.get()})
    if (p) FIg_move_by(p, dx, dy);
  if (g->list) FIg_move_by(g->list.get(), dx, dy);
  if (g->type == FI_DIAL || g->type == FI_SCROLL) {
    if (auto scale = FI_routines_of(g->type).scale) scale(g, 1.0, 1.0);
  }
}

void FIg_scale(FI_gadget* g, double fx, double fy) {
  if (is_group(g)) {
    each_member(g, true, [&](FI_gadget* m) { FIg_scale(m, fx, fy); });
    return;
  }
  if (auto scale = FI_routines_of(g->type).scale) scale(g, fx, fy);
  else FIg_scale_extent(g, fx, fy);
}

void FIg_recompute_record(FI_gadget* g) {
  if (is_group(g)) {
    each_member(g, false, [&](FI_gadget* m) { FIg_recompute_record(m); });
    return;
  }
  if (auto recompute = FI_routines_of(g->type).recompute) recompute(g);
}

void FIg_apply_standard_attrs(FI_gadget* g, const FI_standard_attrs* r) {
  g->x1 = r->x1;
  g->y1 = r->y1;
  g->x2 = r->x2;
  g->y2 = r->y2;
  g->ref_width = float(uint16_t(r->x2 - r->x1));
  g->ref_height = float(uint16_t(r->y2 - r->y1));
  g->attrs = g->default_attrs = r->attrs;
  double value = r->value;
  if (g->type == FI_SLIDER && (g->display_mode & 0x8)) value = g->low + g->high - value;
  g->value = g->default_value = value;
  if (r->text) {
    g->text = r->text;
    g->text_length = int(g->text.size());
  }
  if (r->command1) g->command1 = r->command1;
  if (r->command2) g->command2 = r->command2;
  if (r->font_name) g->font_name = r->font_name;
  g->font_size = r->font_size;
  g->owner = r->owner;
  g->off_colour = r->off_colour;
  g->on_colour = r->on_colour;
  g->extra_a = r->extra_a;
  g->extra_b = r->extra_b;
  g->symbols[0].index = r->off_symbol;
  g->symbols[2].index = r->on_symbol;
  g->sym_x_scale = g->sym_y_scale = 1.0f;
  g->next = r->next;
  g->previous = 0;
  if (g->type == FI_FIELD) g->selected_row = -1;
  if (g->type == FI_TEXT) {
    float actual = 0;
    int mode = 0;
    routine<FI_find_font_t>(FI_FIND_FONT_ID)(g->font_name.c_str(), g->font_size, &g->font,
                                            &actual, g->type, &mode);
    measure_text(g);
  }
}

// ---- Common operations --------------------------------------------------------------------

int FIg_get_type(FI_form* form, int label, int* type) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  *type = g->type;
  return 0;
}

int FIg_get_attr(FI_form* form, int label, uint32_t* attrs) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  *attrs = g->attrs;
  return 0;
}

int FIg_set_attr(FI_form* form, int label, uint32_t attrs) {
  return by_label(form, label, [&](FI_gadget* g) {
    g->attrs = attrs;
    if (g->type == FI_MULTI_COL)
      each_member(g, false, [&](FI_gadget* m) { m->attrs = attrs; });
    return 0;
  });
}

int FIg_enable(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  FIg_enable_record(g);
  return 0;
}

int FIg_disable(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  FIg_disable_record(g);
  return 0;
}

int FIg_display(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  FIg_show_record(g);
  FIg_draw_record(g, form->window);
  return 0;
}

int FIg_erase(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  FIg_erase_record(g);
  return 0;
}

int FIg_set_value(FI_form* form, int label, double value) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  std::function<void(FI_gadget*)> set = [&](FI_gadget* x) {
    switch (x->type) {
      case FI_GROUP: case FI_MULTI_COL:
        each_member(x, true, set);
        return;
      case FI_SLIDER: case FI_DIAL: case FI_GAUGE: case FI_SCROLL:
        if (auto step = FI_routines_of(x->type).set_value) step(x, value);
        else x->value = value;
        break;
      case FI_FIELD:
        // Row 0 gets the value as the field prints numbers.
        FIg_set_row_value(x->form, x->label, 0, 0, value, 0);
        x->value = value;
        break;
      case FI_TOGGLE: case FI_CHECKLIST: case FI_BUTTON:
        FIg_set_state_record(x, int(value));
        return;
      default:
        x->value = value;
        break;
    }
    FIg_notify_linked(x);
  };
  set(g);
  return 0;
}

int FIg_get_state(FI_form* form, int label, int* state) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  *state = int(g->value);
  return 0;
}

int FIg_set_state(FI_form* form, int label, int state) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  FIg_set_state_record(g, state ? 1 : 0);
  return 0;
}
int FIg_set_state_on(FI_form* form, int label) { return FIg_set_state(form, label, 1); }
int FIg_set_state_off(FI_form* form, int label) { return FIg_set_state(form, label, 0); }

namespace {
const std::string& text_of(FI_gadget* g) {
  static const std::string kEmpty;
  if (g->type == FI_MULTI_COL) {
    FI_gadget* column = nullptr;
    int n = 0;
    for (auto& slot : g->slots)
      if (slot && n++ == g->active_column) column = slot.get();
    return column ? text_of(column) : kEmpty;
  }
  if (g->type == FI_FIELD) {
    if (g->active_row < 0 || size_t(g->active_row) >= g->rows.size()) return kEmpty;
    return g->rows[size_t(g->active_row)].text;
  }
  return g->text;
}
}  // namespace

int FIg_get_text(FI_form* form, int label, char* buffer, int size) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (!buffer || size <= 0) return 0;
  const std::string& t = text_of(g);
  const size_t n = std::min(t.size(), size_t(size - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return 0;
}
int FIg_fetch_text(FI_form* form, int label, char* buffer, int size) {
  return FIg_get_text(form, label, buffer, size);
}

int FIg_set_text(FI_form* form, int label, const char* text) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  const std::string t = text ? text : "";
  if (g->type == FI_FIELD) {
    // The active row takes the text and keeps its selection.
    const int row = std::max(g->active_row, 0);
    const int flag = size_t(row) < g->rows.size() ? g->rows[size_t(row)].flags & 1 : 0;
    FIg_set_row_text(g->form, g->label, row, 0, t.c_str(), flag);
  } else {
    if (g->text == t) return 0;
    g->text = t;
    g->text_length = routine<FI_strlen_t>(FI_STRLEN)(g->text.c_str(), g->text_mode);
    if (g->type == FI_TEXT) measure_text(g);
    FIg_recompute_record(g);
  }
  FIg_notify_linked(g);
  return 0;
}
int FIg_put_text(FI_form* form, int label, const char* text) {
  return FIg_set_text(form, label, text);
}

int FIg_reset(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  FIg_reset_record(g);
  return 0;
}

int FIg_recompute(FI_form* form, int label) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (is_group(g)) each_member(g, true, [&](FI_gadget* m) { FIg_recompute_record(m); });
  else FIg_recompute_record(g);
  return 0;
}

int FIg_set_standard_attrs(FI_form* form, int label, const FI_standard_attrs* record) {
  return by_label(form, label, [&](FI_gadget* g) {
    FIg_apply_standard_attrs(g, record);
    return 0;
  });
}

int FIg_get_location(FI_form* form, int label, int* x, int* y) {
  double rx = 0, ry = 0;
  const int status = FIg_get_location_real(form, label, &rx, &ry);
  if (status == 0) {
    *x = int(rx);
    *y = int(ry);
  }
  return status;
}

int FIg_get_location_real(FI_form* form, int label, double* x, double* y) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (is_group(g)) FIg_compute_group_extent(g);
  *x = g->x1;
  *y = g->y1;
  return 0;
}

int FIg_get_size(FI_form* form, int label, int* width, int* height) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (is_group(g)) FIg_compute_group_extent(g);
  *width = int(g->x2 - g->x1);
  *height = int(g->y2 - g->y1);
  return 0;
}

namespace {
int set_colour(FI_form* form, int label, int colour, int32_t FI_gadget::*field) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type == FI_MULTI_COL) FImcf_set_color(g, colour, field == &FI_gadget::on_colour);
    else g->*field = colour;
    return 0;
  });
}
}  // namespace

int FIg_set_off_color(FI_form* form, int label, int colour) {
  return set_colour(form, label, colour, &FI_gadget::off_colour);
}
int FIg_set_color(FI_form* form, int label, int colour) {
  return FIg_set_off_color(form, label, colour);
}
int FIg_set_on_color(FI_form* form, int label, int colour) {
  return set_colour(form, label, colour, &FI_gadget::on_colour);
}
int FIg_set_erase_color(FI_form* form, int label, int colour) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (auto own = FI_routines_of(g->type).set_erase_colour) {
      own(g, colour);
      return 0;
    }
    g->erase_colour = colour;
    for (auto& p : g->parts)
      if (p) p->erase_colour = colour;
    if (g->list) g->list->erase_colour = colour;
    if (g->type == FI_MULTI_COL)
      each_member(g, false, [&](FI_gadget* m) { m->erase_colour = colour; });
    return 0;
  });
}

int FIg_set_depth(FI_form* form, int label, int style) {
  return by_label(form, label, [&](FI_gadget* g) {
    g->depth_style = uint8_t(style);
    return 0;
  });
}

int FIg_set_line_depth(FI_form* form, int label, int style) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  g->depth_style = uint8_t(style);
  return 0;
}

int FIg_set_justification(FI_form* form, int label, int justification) {
  return by_label(form, label, [&](FI_gadget* g) {
    g->justification = uint8_t(justification);
    return 0;
  });
}

int FIg_set_auto_pop_on(FI_form* form, int label) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_BUTTON) return int(FI_INVALID_GADGET_TYPE);
    g->auto_pop = 1;
    return 0;
  });
}
int FIg_set_auto_pop_off(FI_form* form, int label) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_BUTTON) return int(FI_INVALID_GADGET_TYPE);
    g->auto_pop = 0;
    return 0;
  });
}

int FIg_set_line_weight(FI_form* form, int label, int weight) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_LINE && g->type != FI_RECT) return int(FI_NO_SUCH_GADGET);
    g->line_weight = uint8_t(weight);
    return 0;
  });
}

int gadget_set_line_style(FI_form* form, int label, int style) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_LINE && g->type != FI_RECT) return int(FI_NO_SUCH_GADGET);
    g->line_style = int16_t(style);
    return 0;
  });
}

int FIg_set_on_text(FI_form* form, int label, const char* text) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type != FI_TOGGLE) return FI_INVALID_GADGET_TYPE;
  g->on_text = text ? text : "";
  g->on_text_bytes = int(g->on_text.size());
  FIg_recompute_record(g);
  redraw(g);
  return 0;
}

int FIg_set_high_value(FI_form* form, int label, double value) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  switch (g->type) {
    case FI_SLIDER: case FI_GAUGE: case FI_SCROLL:
      g->high = value;
      if (g->value > value) g->value = value;
      if (g->type == FI_SLIDER) FIg_recompute_record(g);
      return 0;
    case FI_FIELD: g->high = value; return 0;
    case FI_DIAL:
      g->units_per_radian = float(value * 0.15915494309189535);
      FIg_show_record(g);
      redraw(g);
      return 0;
    default: return FI_INVALID_GADGET_TYPE;
  }
}

int FIg_set_low_value(FI_form* form, int label, double value) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  switch (g->type) {
    case FI_SLIDER: case FI_DIAL: case FI_GAUGE: case FI_SCROLL:
      g->low = value;
      if (g->value < value) g->value = value;
      if (g->type == FI_SLIDER) FIg_recompute_record(g);
      return 0;
    case FI_FIELD: g->low = value; return 0;
    default: return FI_INVALID_GADGET_TYPE;
  }
}

int gadget_set_format(FI_form* form, int label, int width, int decimals) {
  int result = 0;
  const int status = by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_SLIDER && g->type != FI_DIAL) return int(FI_INVALID_GADGET_TYPE);
    g->field_width = uint8_t(width > kFormatWidthMax ? kFormatWidthSet : width);
    g->decimals = uint8_t(decimals);
    if (width > kFormatWidthMax) result = FI_VALUE_OUT_OF_RANGE;
    return result;
  });
  return status;
}

int gadget_set_increment(FI_form* form, int label, double increment) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_SLIDER && g->type != FI_DIAL) return int(FI_INVALID_GADGET_TYPE);
    g->increment = increment == 0 ? 1.0f : float(std::fabs(increment));
    return 0;
  });
}

int gadget_set_display_mode(FI_form* form, int label, int mode) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_SLIDER && g->type != FI_DIAL && g->type != FI_GAUGE && g->type != FI_SCROLL)
      return int(FI_INVALID_GADGET_TYPE);
    g->display_mode = uint8_t(mode);
    return 0;
  });
}

int gadget_set_orientation(FI_form* form, int label, int orientation) {
  return by_label(form, label, [&](FI_gadget* g) {
    if (g->type != FI_SLIDER && g->type != FI_DIAL && g->type != FI_GAUGE && g->type != FI_SCROLL)
      return int(FI_INVALID_GADGET_TYPE);
    g->orientation = uint8_t(orientation);
    return 0;
  });
}

int gadget_column_count(FI_form* form, int label, int* count) {
  FI_gadget* g = find(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type != FI_MULTI_COL) return FI_INVALID_GADGET_TYPE;
  *count = g->columns;
  return 0;
}

