// Gadgets and groups: creation, values and states, texts, the group rules (pass-on, single
// select, moving members), the type checks of the common operations, freeing with label
// bookkeeping, and the linked-gadget walk (missing labels, toggles, cycles).

#include <cstring>
#include <map>

#include "forms/fi_internal.h"
#include "forms/tests/forms_harness.h"

namespace {

using namespace formstest;

class Gadgets : public FormsTest {};

TEST_F(Gadgets, CommonOperations) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 300, 200);
    EXPECT_EQ(FIg_new(f, FI_TOGGLE, 0), FI_LABEL_IN_USE);
    EXPECT_EQ(FIg_new(f, 15, 12), FI_INVALID_GADGET_TYPE);
    add_gadget(f, FI_TOGGLE, 12, 0, 0, 10, 10);
    EXPECT_EQ(FIg_new(f, FI_BUTTON, 12), FI_LABEL_IN_USE);
    int state = -1;
    struct ValueCase {
      double value;
      int state;
    };
    for (const ValueCase& c : {ValueCase{0.7, 0}, {1.9, 1}, {0.2, 0}}) {
      EXPECT_EQ(FIg_set_value(f, 12, c.value), 0);
      FIg_get_state(f, 12, &state);
      EXPECT_EQ(state, c.state) << c.value;
    }
    add_gadget(f, FI_BUTTON, 13, 0, 0, 10, 10);
    add_gadget(f, FI_LINE, 14, 0, 0, 10, 10);
    add_gadget(f, FI_SLIDER, 15, 0, 0, 10, 10);
    struct TypeCase {
      const char* what;
      int status;
    };
    const TypeCase checks[] = {
        {"line weight on a button", FIg_set_line_weight(f, 13, 2)},
        {"line weight on a line", FIg_set_line_weight(f, 14, 2)},
        {"auto-pop on a toggle", FIg_set_auto_pop_on(f, 12)},
        {"format width 16", gadget_set_format(f, 15, 16, 2)},
        {"format width 15, 99 decimals", gadget_set_format(f, 15, 15, 99)},
        {"single select on a button", FIg_set_group_single_select_on(f, 13)},
        {"on text of a button", FIg_set_on_text(f, 13, "x")},
        {"a label nobody has", FIg_set_value(f, 99, 1)},
    };
    const int expected[] = {FI_NO_SUCH_GADGET, 0, FI_INVALID_GADGET_TYPE, FI_VALUE_OUT_OF_RANGE,
                            0, FI_NO_SUCH_GROUP, FI_INVALID_GADGET_TYPE, FI_NO_SUCH_GADGET};
    for (size_t i = 0; i < std::size(checks); ++i)
      EXPECT_EQ(checks[i].status, expected[i]) << checks[i].what;
    FI_gadget* slider = FIf_find_gadget(f, 15);
    EXPECT_EQ(slider->field_width, 15);
    EXPECT_EQ(slider->decimals, 99);
    gadget_set_increment(f, 15, -2.5);
    EXPECT_FLOAT_EQ(slider->increment, 2.5f);
    gadget_set_increment(f, 15, 0);
    EXPECT_FLOAT_EQ(slider->increment, 1.0f);

    // Texts: the copy is bounded by the buffer; the same text changes nothing.
    EXPECT_EQ(FIg_set_text(f, 13, "a longer text"), 0);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(FIg_get_text(f, 13, small, sizeof small), 0);
    EXPECT_STREQ(small, "a lo");
    FIf_delete(f);
  });
}

TEST_F(Gadgets, Groups) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 300, 200);
    ASSERT_EQ(FIg_new(f, FI_GROUP, 30), 0);
    FI_gadget* group = FIf_find_gadget(f, 30);
    int x = -1, y = -1;
    EXPECT_EQ(FIg_get_location(f, 30, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    for (int label : {12, 13, 14}) {
      add_gadget(f, FI_TOGGLE, label, 10.0f * label, 5, 10.0f * label + 8, 15);
      ASSERT_EQ(FIg_add_to_group(f, label, 30), 0);
    }
    EXPECT_EQ(FIf_find_gadget(f, 13)->parent, group);
    FIg_get_location(f, 30, &x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 5);

    // Single select: turning one on releases the one that was on, only that one.
    ASSERT_EQ(FIg_set_group_single_select_on(f, 30), 0);
    FIg_set_state_on(f, 12);
    FIg_set_state_on(f, 13);
    int s12 = -1, s13 = -1, s14 = -1;
    FIg_get_state(f, 12, &s12);
    FIg_get_state(f, 13, &s13);
    FIg_get_state(f, 14, &s14);
    EXPECT_EQ(s12, 0);
    EXPECT_EQ(s13, 1);
    EXPECT_EQ(s14, 0);

    // Pass-on off: the group's label reaches no member; its own style changes.
    group->pass_on_off = 1;
    EXPECT_EQ(FIg_set_depth(f, 30, 2), 0);
    EXPECT_EQ(FIf_find_gadget(f, 12)->depth_style, 0);
    EXPECT_EQ(FIg_set_line_depth(f, 30, 2), 0);
    EXPECT_EQ(group->depth_style, 2);
    EXPECT_EQ(FIg_set_group_pass_on(f, 30), 0);
    FIg_set_depth(f, 30, 1);
    EXPECT_EQ(FIf_find_gadget(f, 14)->depth_style, 1);

    // Adding a group to another moves its members, not the group.
    ASSERT_EQ(FIg_new(f, FI_GROUP, 40), 0);
    EXPECT_EQ(FIg_add_to_group(f, 30, 40), 0);
    EXPECT_EQ(FIf_find_gadget(f, 30)->parent, f->group.get());
    EXPECT_EQ(FIf_find_gadget(f, 12)->parent, FIf_find_gadget(f, 40));
    EXPECT_EQ(FIg_add_to_group(f, 12, 99), FI_NO_SUCH_GROUP);
    // A group never goes inside itself.
    EXPECT_EQ(FIg_move_to_group(FIf_find_gadget(f, 40), 40, 1), FI_NO_SUCH_GROUP);
    FIf_delete(f);
  });
}

TEST_F(Gadgets, FreeingKeepsTheNextLabel) {
  run_forms([&] {
    struct Case {
      int freed, next_before, next_after;
    };
    for (const Case& c : {Case{12, 20, 12}, {5, 20, 11}, {25, 20, 20}}) {
      FI_form* f = blank_form(0, 0, 100, 100);
      add_gadget(f, FI_BUTTON, c.freed, 0, 0, 5, 5);
      f->next_label = c.next_before;
      FIg_free(FIf_find_gadget(f, c.freed), 1);
      EXPECT_EQ(FIf_find_gadget(f, c.freed), nullptr);
      EXPECT_EQ(f->next_label, c.next_after) << c.freed;
      FIf_delete(f);
    }
  });
}

// The labels the linked walk applies a value to, and how often.
std::map<int, int>* g_applied = nullptr;
void count_draw(FI_gadget* g, int, int) { ++(*g_applied)[g->label]; }

TEST_F(Gadgets, LinkedGadgets) {
  run_forms([&] {
    std::map<int, int> applied;
    g_applied = &applied;
    FI_type_routines& toggles = FI_routines_of(FI_TOGGLE);
    const FI_type_routines saved = toggles;
    toggles.draw = count_draw;
    FI_form* f = blank_form(0, 0, 300, 200);
    ASSERT_EQ(FIf_display(f), 0);
    auto toggle = [&](int label, int linked) {
      FI_gadget* g = add_gadget(f, FI_TOGGLE, label, 0, 0, 10, 10);
      g->linked = linked;
      g->displayed = 1;
      return g;
    };
    // A linked label that names no gadget is ignored.
    toggle(12, 99);
    EXPECT_EQ(FIg_set_state_on(f, 12), 0);

    // Texts the toggle gets: above 0 on, else off.
    FI_gadget* t = toggle(13, -1);
    struct TextCase {
      const char* text;
      double value;
    };
    for (const TextCase& c : {TextCase{"0.5", 1}, {"-1", 0}, {"2", 1}, {"0", 0}}) {
      std::snprintf(FI_value_text, sizeof FI_value_text, "%s", c.text);
      FIg_set_from_text(t);
      EXPECT_EQ(t->value, c.value) << c.text;
    }

    // Cycles of two and of three: each member gets the value once.
    for (const std::vector<int>& cycle : {std::vector<int>{20, 21}, {30, 31, 32}}) {
      for (size_t i = 0; i < cycle.size(); ++i) toggle(cycle[i], cycle[(i + 1) % cycle.size()]);
      applied.clear();
      FIg_set_state_on(f, cycle[0]);
      for (size_t i = 1; i < cycle.size(); ++i) {
        EXPECT_EQ(applied[cycle[i]], 1) << "label " << cycle[i] << " of a cycle of "
                                        << cycle.size();
        EXPECT_EQ(FIf_find_gadget(f, cycle[i])->value, 1.0);
      }
      // The source is redrawn by its own change and gets the value back once.
      EXPECT_EQ(applied[cycle[0]], 2);
      EXPECT_TRUE(fi::S().visited.empty());
    }
    // The text a gadget already shows is no change: nobody hears of it; a field's always is.
    FI_gadget* source = add_gadget(f, FI_TEXT, 40, 0, 0, 10, 10);
    FI_gadget* field = add_gadget(f, FI_FIELD, 41, 0, 0, 10, 10);
    FI_gadget* shown = add_gadget(f, FI_TEXT, 42, 0, 0, 10, 10);
    source->linked = field->linked = 42;
    for (FI_gadget* from : {source, field}) {
      EXPECT_EQ(FIg_set_text(f, from->label, "same"), 0);
      EXPECT_EQ(shown->text, "same");
      shown->text = "changed";
      EXPECT_EQ(FIg_set_text(f, from->label, "same"), 0);
      EXPECT_EQ(shown->text, from == field ? "same" : "changed") << from->label;
    }
    toggles = saved;
    g_applied = nullptr;
    FIf_delete(f);
  });
}

}  // namespace
