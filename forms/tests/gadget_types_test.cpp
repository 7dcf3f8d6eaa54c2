// The button, toggle, check list, text, line, rectangle, symbol and bezel gadgets: their
// input through presses (groups of one pressed member, three-state and set-only check
// lists, buttons that pop up or reset the form, named buttons), text layout and scaling,
// gadget symbols, and pixels of their drawings read from the screen at 24 bits, where the
// standard colours show as the layer's table gives them.

#include <map>
#include <vector>

#include "forms/fi_internal.h"
#include "forms/fi_look.h"
#include "forms/tests/forms_harness.h"

namespace {

using namespace formstest;
using layertest::origin_of;
using layertest::screen_pixel;
using layertest::screen_pixels;

class GadgetTypes : public FormsTest {};

// The layer's standard colours as a 24-bit screen shows them.
constexpr uint32_t kBlack = 0x000000, kLtGrey = 0xBBBBBB,
                   kWhite = 0xFFFFFF, kRed = 0xFF0000;

struct Notice {
  int label;
  double value;
  double value_then;  // the gadget's value as the routine ran
};
std::vector<Notice>* g_notices = nullptr;
int record(intptr_t, int label, double value, FI_form* f) {
  FI_gadget* g = FIf_find_gadget(f, label);
  g_notices->push_back({label, value, g ? g->value : -1});
  return 0;
}
int delete_form(intptr_t, int, double, FI_form* f) {
  FIf_delete(f);
  return 0;
}

// A displayed form of 300 x 200 at 50, 50 that notifies `notify`.
FI_form* shown_form(FI_notify_routine notify = record) {
  FI_form* f = blank_form(50, 50, 300, 200, notify);
  return f;
}

void press(FI_form* f, int x, int y) { FIf_process_button(f, x, y, kFiSelectButton, 1, 0); }

uint32_t pixel(FI_form* f, int x, int y) {
  const POINT o = origin_of(f->window);
  return screen_pixel(screen_pixels(), o.x + x, o.y + y);
}

TEST_F(GadgetTypes, PressesAndStates) {
  run_forms([&] {
    std::vector<Notice> notices;
    g_notices = &notices;
    FI_form* f = shown_form();
    // A single-select group of three toggles, 12 on.
    ASSERT_EQ(FIg_new(f, FI_GROUP, 30), 0);
    for (int i = 0; i < 3; ++i) {
      add_gadget(f, FI_TOGGLE, 12 + i, 10, 10 + 30.f * i, 90, 35 + 30.f * i);
      FIg_add_to_group(f, 12 + i, 30);
    }
    FIg_set_group_single_select_on(f, 30);
    FIg_set_state_on(f, 12);
    // Check lists: two states, three states, set-only (modes in the justification byte).
    const struct {
      int label;
      uint8_t mode;
    } lists[] = {{20, 0}, {21, 0x2}, {22, 0x4}};
    for (const auto& c : lists) {
      FI_gadget* g = add_gadget(f, FI_CHECKLIST, c.label, 150, 10 + 30.f * (c.label - 20), 170,
                                30 + 30.f * (c.label - 20));
      g->justification = c.mode;
      FIg_recompute_record(g);
    }
    ASSERT_EQ(FIf_display(f), 0);

    struct Press {
      const char* what;
      int label;
      std::vector<int> states;  // of 12, 13, 14 or of the check list, after the press
    };
    const Press presses[] = {
        {"the pressed toggle stays pressed", 12, {1, 0, 0}},
        {"another toggle takes over", 13, {0, 1, 0}},
        {"two states flip", 20, {1}},
        {"and flip back", 20, {0}},
        {"three states: 1", 21, {1}},
        {"three states: 2", 21, {2}},
        {"three states: back to 0", 21, {0}},
        {"set-only sets", 22, {1}},
        {"set-only stays set", 22, {1}},
    };
    for (const Press& p : presses) {
      FI_gadget* g = FIf_find_gadget(f, p.label);
      notices.clear();
      press(f, int(g->x1) + 2, int(g->y1) + 2);
      ASSERT_EQ(notices.size(), 1u) << p.what;
      EXPECT_EQ(notices[0].label, p.label) << p.what;
      EXPECT_EQ(notices[0].value, p.states.size() == 3 ? 1 : p.states[0]) << p.what;
      if (p.states.size() == 3) {
        for (int i = 0; i < 3; ++i)
          EXPECT_EQ(FIf_find_gadget(f, 12 + i)->value, p.states[size_t(i)]) << p.what << i;
      } else {
        EXPECT_EQ(g->value, p.states[0]) << p.what;
      }
      if (p.label == 21)
        EXPECT_EQ(g->symbols[2].index, g->value == 2 ? 36 : 16) << "the mark of state "
                                                                << g->value;
    }
    EXPECT_FALSE(FIf_find_gadget(f, 21)->symbols[2].picture.bitmap.empty()) << "FIsym is found";

    // A check list whose label is taller than its box is hit above its box too.
    FI_gadget* tall = add_gadget(f, FI_CHECKLIST, 23, 200, 150, 210, 160);
    tall->box_size = 4;
    tall->attrs |= FI_TEXT_GADGET;
    tall->text = "tall\nlabel";
    tall->font_name = "dutch801";
    tall->font_size = 15;
    FIg_recompute_record(tall);
    FIg_display(f, 23);
    // Two lines of h: a block of 2h - h/8, centred on the box's middle at 152.
    const int h = tall->line_height, top = 150 + 2 - (2 * h - h / 8) / 2;
    ASSERT_LT(top, 150);
    FI_gadget* hit = nullptr;
    EXPECT_TRUE(FIg_find_at_point(f->group.get(), 201, top, &hit));
    EXPECT_EQ(hit, tall);
    EXPECT_FALSE(FIg_find_at_point(f->group.get(), 201, top - 1, &hit));
    FIf_delete(f);
  });
}

TEST_F(GadgetTypes, Buttons) {
  run_forms([&] {
    std::vector<Notice> notices;
    g_notices = &notices;
    FI_form* f = shown_form();
    FI_gadget* pop = add_gadget(f, FI_BUTTON, 12, 10, 10, 60, 40);
    pop->auto_pop = 1;
    FI_gadget* reset = add_gadget(f, FI_BUTTON, 3, 70, 10, 120, 40);
    reset->auto_pop = 1;
    FI_gadget* named = add_gadget(f, FI_BUTTON, 14, 130, 10, 180, 40);
    named->named = 1;
    FI_gadget* plain = add_gadget(f, FI_BUTTON, 15, 190, 10, 240, 40);
    FI_gadget* toggle = add_gadget(f, FI_TOGGLE, 16, 10, 100, 90, 130);
    toggle->default_value = 0;
    ASSERT_EQ(FIf_display(f), 0);
    FIg_set_state_on(f, 16);

    struct Case {
      const char* what;
      FI_gadget* g;
      std::vector<Notice> notices;
      double after;
    };
    const Case cases[] = {
        {"auto pop-up: notifies 1 while pressed, then shows released", pop, {{12, 1, 1}}, 0},
        // The reset runs before the notification and leaves the button as it made it.
        {"reset: the form is reset, then notified", reset, {{3, 0, 0}}, 0},
        {"named: its value unchanged", named, {{14, 0, 0}}, 0},
        {"plain: flips and notifies", plain, {{15, 1, 1}}, 1},
        {"plain: flips back", plain, {{15, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
      notices.clear();
      press(f, int(c.g->x1) + 5, int(c.g->y1) + 5);
      ASSERT_EQ(notices.size(), c.notices.size()) << c.what;
      for (size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].label, c.notices[i].label) << c.what;
        EXPECT_EQ(notices[i].value, c.notices[i].value) << c.what;
        EXPECT_EQ(notices[i].value_then, c.notices[i].value_then) << c.what;
      }
      EXPECT_EQ(c.g->value, c.after) << c.what;
    }
    EXPECT_EQ(toggle->value, 0) << "the reset button reset the toggle";

    // Label 6 asks for help after its press; label 5 makes the only save-under form an
    // ordinary window and disables itself.
    static int helped = 0;
    FI_set_routine(FI_ACTIVATE_HELP, reinterpret_cast<FI_routine>(+[](FI_form*) {
                     ++helped;
                     return 0;
                   }));
    FI_form* popup = shown_form();
    popup->attrs |= FI_SAVE_RESTORE;
    FI_gadget* help = add_gadget(popup, FI_BUTTON, 6, 10, 10, 60, 40);
    FI_gadget* convert = add_gadget(popup, FI_BUTTON, 5, 70, 10, 120, 40);
    ASSERT_EQ(FIf_display(popup), 0);
    press(popup, 15, 15);
    EXPECT_EQ(helped, 1);
    EXPECT_EQ(help->value, 1);
    press(popup, 75, 15);
    EXPECT_EQ(popup->attrs & FI_SAVE_RESTORE, 0u);
    EXPECT_TRUE(convert->attrs & FI_DISABLED);
    int shown = 0;
    FIf_is_displayed(popup, &shown);
    EXPECT_TRUE(shown);
    FIf_delete(popup);

    // A routine that deletes the form ends the input with the form gone.
    FI_form* g = shown_form(delete_form);
    FI_gadget* b = add_gadget(g, FI_BUTTON, 12, 10, 10, 60, 40);
    b->auto_pop = 1;
    ASSERT_EQ(FIf_display(g), 0);
    int complete = 0;
    double value = 0;
    EXPECT_EQ(FIg_process_input(b, g->window, 15, 15, 1, &complete, &value), FI_NO_SUCH_FORM);
    EXPECT_EQ(FIf_is_valid(g), FI_NO_SUCH_FORM);
    FIf_delete(f);
  });
}

TEST_F(GadgetTypes, TextLayout) {
  run_forms([&] {
    struct Case {
      const char* text;
      std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\nb\n\nc", {"a", "b", "", "c"}},
        {"a\\\nb\n\nc", {"a\\\nb", "", "c"}},
        {"", {}},
        {"one", {"one"}},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(fi::text_lines(c.text, 0), c.lines) << c.text;
      int lines = -1, widest = 0;
      fi::FItext_measure(c.text, &lines, &widest, 0, 0);
      EXPECT_EQ(lines, int(c.lines.size())) << c.text;
    }
    // In two-byte mode the second byte of a character never ends a line.
    EXPECT_EQ(fi::text_lines("\x81\n\nz", 2), (std::vector<std::string>{"\x81\n", "z"}));

    FI_form* f = shown_form();
    FI_gadget* empty = add_gadget(f, FI_TEXT, 12, 40, 40, 90, 90);
    empty->font_name = "dutch801";
    empty->font_size = 15;
    FIg_recompute_record(empty);
    EXPECT_EQ(empty->x2 - empty->x1, 0);
    EXPECT_EQ(empty->y2 - empty->y1, 0);

    FI_gadget* t = add_gadget(f, FI_TEXT, 13, 40, 40, 90, 60);
    t->font_name = "dutch801";
    t->font_size = 15;
    t->text = "two\nlines";
    FIg_recompute_record(t);
    const int h = t->line_height;
    ASSERT_GT(h, 0);
    EXPECT_EQ(t->y2 - t->y1, 2 * h + h / 5);
    t->justification = 2;
    const double centre = (t->x1 + t->x2) / 2;
    FIg_scale(t, 2, 2);
    EXPECT_NEAR((t->x1 + t->x2) / 2, 2 * centre, 1.0);
    FIf_delete(f);
  });
}

// The text routine's calls, by text and place.
struct Drawn {
  std::string text;
  int x, y;
  bool operator==(const Drawn&) const = default;
};
std::vector<Drawn>* g_drawn = nullptr;
int record_text(int, int, const char* text, int length, int x, int y) {
  g_drawn->push_back({std::string(text, size_t(length)), x, y});
  return 0;
}
// Every text width is 10 pixels a character, every line 16 high.
int fixed_extent(int, const char*, int length, int* height, int* width, int* line, int) {
  *height = *line = 16;
  *width = 10 * length;
  return 0;
}

TEST_F(GadgetTypes, TextBlocks) {
  run_forms([&] {
    std::vector<Drawn> drawn;
    g_drawn = &drawn;
    FI_set_routine(FI_DRAW_TEXT, reinterpret_cast<FI_routine>(&record_text));
    FI_set_routine(FI_TEXT_EXTENT, reinterpret_cast<FI_routine>(&fixed_extent));
    FI_form* f = shown_form();
    ASSERT_EQ(FIf_display(f), 0);
    FI_gadget* t = add_gadget(f, FI_TEXT, 12, 20, 30, 100, 80);
    FI_gadget* b = add_gadget(f, FI_BUTTON, 13, 20, 100, 120, 140);
    b->attrs |= FI_TEXT_GADGET;
    // Lines advance by 16 - 16/8 = 14; a kept newline's backslash shows as a blank.
    struct Case {
      const char* what;
      FI_gadget* g;
      const char* text;
      uint8_t style, justification;
      uint32_t attrs;
      std::vector<Drawn> calls;
    };
    const Case cases[] = {
        {"flat, left", t, "ab\\\nc\n\nd", 0, 0, 0,
         {{"ab \nc", 20, 30}, {"d", 20, 58}}},
        {"engraved: six copies around, none in place", t, "d", 1, 0, 0,
         {{"d", 21, 30}, {"d", 21, 31}, {"d", 20, 31}, {"d", 19, 30}, {"d", 19, 29},
          {"d", 20, 29}}},
        {"highlighted engraved: once, flat", t, "d", 1, 0, FI_HILITED, {{"d", 20, 30}}},
        {"right", t, "ab\nd", 0, 1, 0, {{"ab", 80, 30}, {"d", 90, 44}}},
        {"centred", t, "ab", 0, 2, 0, {{"ab", 50, 30}}},
        // A button centres its block in its height: (100 + 140) / 2 - (2 * 16 - 2) / 2.
        {"button, left: 8 from the side", b, "ab\nd", 0, 0, 0, {{"ab", 28, 105}, {"d", 28, 119}}},
        {"button, right: 8 from the side", b, "ab", 0, 1, 0, {{"ab", 92, 112}}},
        {"empty: nothing", t, "", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
      c.g->text = c.text;
      c.g->depth_style = c.style;
      c.g->justification = c.justification;
      c.g->attrs = (c.g->attrs & FI_TEXT_GADGET) | c.attrs;
      c.g->line_height = 16;
      drawn.clear();
      FIg_draw_record(c.g, f->window);
      EXPECT_EQ(drawn, c.calls) << c.what;
    }
    FIf_delete(f);
  });
}

TEST_F(GadgetTypes, Symbols) {
  run_forms([&] {
    FI_form* f = shown_form();
    FI_gadget* s = add_gadget(f, FI_SYM, 12, 20, 20, 40, 40);
    s->font_name = "FIsym";
    s->symbols[0].index = 16;
    s->sym_x_scale = s->sym_y_scale = 1;
    FIg_recompute_record(s);
    ASSERT_FALSE(s->symbols[0].picture.bitmap.empty());
    const int w = s->symbols[0].picture.total_width, h = s->symbols[0].picture.total_height;
    EXPECT_EQ(s->ref_width, w);
    EXPECT_EQ(s->x2 - s->x1, w);
    EXPECT_EQ(s->y2 - s->y1, h);
    FIg_scale(s, 2, 0.5);
    EXPECT_EQ(s->x1, 40);
    EXPECT_EQ(s->text_width, 2 * w);
    EXPECT_EQ(s->text_height, h / 2);

    // Fitting: the corners over the reference size; a reference of 0 keeps the factor 1.
    struct Fit {
      float x2, y2, ref_w, ref_h;
      float sx, sy;
    };
    for (const Fit& c : {Fit{60.9f, 40, 20, 10, 2, 2}, Fit{60, 40, 0, -5, 1, 1}}) {
      FI_gadget* b = add_gadget(f, FI_BUTTON, 13, 20, 20, c.x2, c.y2);
      b->ref_width = c.ref_w;
      b->ref_height = c.ref_h;
      b->font_name = "FIsym";
      b->symbols[0].index = 16;
      FIg_fit_symbol(b);
      EXPECT_EQ(b->sym_x_scale, c.sx) << c.ref_w;
      EXPECT_EQ(b->sym_y_scale, c.sy) << c.ref_h;
      FIg_free(b, 1);
    }
    // A code without a symbol loads nothing.
    s->symbols[0].index = 0;
    FIg_load_symbol(s);
    EXPECT_TRUE(s->symbols[0].picture.bitmap.empty());
    FIf_delete(f);
  }, 24);
}

TEST_F(GadgetTypes, Pixels) {
  run_forms([&] {
    FI_form* f = shown_form();
    struct LineCase {
      const char* what;
      float x1, y1, x2, y2;
      int weight, style;
      int px, py;        // a pixel of the line's side or shadow
      uint32_t colour;
    };
    // Level lines at y 20, 40, 60 and a vertical one at x 200 from y 20 to 80.
    const LineCase lines[] = {
        {"shadow of a level line, one pixel below", 20, 20, 120, 20, 0, 2, 70, 21, kWhite},
        {"the level line itself in the off colour", 20, 20, 120, 20, 0, 2, 70, 20, kRed},
        {"shadow of a vertical line, one pixel right", 200, 20, 200, 80, 0, 2, 201, 50, kWhite},
        {"engraved, weight 3: white side 1 above", 20, 40, 120, 40, 3, 1, 70, 39, kWhite},
        {"engraved, weight 3: black side 1 below", 20, 40, 120, 40, 3, 1, 70, 41, kBlack},
        {"engraved, weight 5: white side 2 above", 20, 60, 120, 60, 5, 1, 70, 58, kWhite},
        {"engraved, weight 5: black side 2 below", 20, 60, 120, 60, 5, 1, 70, 62, kBlack},
    };
    int label = 12;
    for (const LineCase& c : lines) {
      FI_gadget* g = add_gadget(f, FI_LINE, label++, c.x1, c.y1, c.x2, c.y2);
      g->line_weight = uint8_t(c.weight);
      g->depth_style = uint8_t(c.style);
      g->off_colour = FI_RED;
    }
    // A button of 8 pixels high: no bevel edges, its face to the outline.
    FI_gadget* small = add_gadget(f, FI_BUTTON, 40, 20, 100, 80, 108);
    // A narrow low toggle: the 10-pixel switch at x1 + 4 of depth 1.
    add_gadget(f, FI_TOGGLE, 41, 100, 100, 160, 115);
    // A bezel: raised, then set to 1 and sunken only once redrawn.
    FI_gadget* bezel = add_gadget(f, FI_BEZEL, 42, 180, 100, 240, 140);
    bezel->off_colour = FI_LT_GREY;
    // A highlighted engraved text is drawn once, flat, in white.
    FI_gadget* text = add_gadget(f, FI_TEXT, 43, 20, 150, 100, 170);
    text->text = "III";
    text->font_name = "dutch801";
    text->font_size = 15;
    text->depth_style = 1;
    text->attrs |= FI_HILITED;
    FIg_recompute_record(text);
    ASSERT_EQ(FIf_display(f), 0);

    for (const LineCase& c : lines) EXPECT_EQ(pixel(f, c.px, c.py), c.colour) << c.what;
    EXPECT_EQ(pixel(f, 20 + 1, 100 + 1), kLtGrey) << "the small button's face inside the outline";
    EXPECT_EQ(pixel(f, 20, 104), kBlack) << "its outline";
    EXPECT_EQ(small->value, 0);
    EXPECT_EQ(pixel(f, 104, 107), kBlack) << "the switch's outline at x1 + 4";
    EXPECT_EQ(pixel(f, 105, 109), kWhite) << "its left edge, one pixel deep";
    EXPECT_EQ(pixel(f, 110, 108), kLtGrey) << "and its face";
    EXPECT_EQ(pixel(f, 114, 107), kBlack) << "its right outline at x1 + 4 + 10";
    EXPECT_EQ(pixel(f, 181, 120), kWhite) << "the raised bezel's left edge";
    FIg_set_value(f, 42, 1);
    EXPECT_EQ(pixel(f, 181, 120), kWhite) << "no redraw on set value";
    FIg_display(f, 42);
    EXPECT_EQ(pixel(f, 181, 120), kBlack) << "sunken once drawn";
    std::map<uint32_t, int> colours;
    const std::vector<uint32_t> shown = screen_pixels();
    const POINT o = origin_of(f->window);
    for (int y = 145; y < 175; ++y)
      for (int x = 15; x < 105; ++x) ++colours[screen_pixel(shown, o.x + x, o.y + y)];
    EXPECT_GT(colours[kWhite], 0);
    EXPECT_EQ(colours.count(kBlack), 0u) << "no black copies";

    // Disabling a line, a rectangle or a bezel changes nothing, even when redrawn.
    FI_gadget* rect = add_gadget(f, FI_RECT, 44, 250, 20, 290, 60);
    rect->depth_style = 1;
    rect->line_weight = 1;
    FIg_display(f, 44);
    const std::vector<uint32_t> before = screen_pixels();
    for (int l : {12, 15, 42, 44}) {
      FIg_disable(f, l);
      FIg_display(f, l);
    }
    EXPECT_EQ(screen_pixels(), before);
    FIf_delete(f);
  }, 24);
}

}  // namespace
