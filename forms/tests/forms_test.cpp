// Forms, their events and their placement: displaying, moving, resizing, save-under
// popups and deletion with the window events they send; which events FI_process_event
// takes and what stays queued; the gadget under a point; the place a form gets beside the
// forms already shown.

#include <vector>

#include "forms/fi_internal.h"
#include "forms/tests/forms_harness.h"
#include "forms/symbol_font.h"

namespace {

using namespace formstest;

// Each body goes through run_forms, which sets up the layer and the library before the first form
// is made.
class Forms : public FormsTest {};

// The callbacks are plain functions without captures, so they reach a test's locals through these
// globals. A test points them at its vector before the first event can arrive, since the callbacks
// do not check for null.
std::vector<int>* g_codes = nullptr;
FI_form* g_watched = nullptr;
int g_window_at_delete = 0;
int record_event(intptr_t, int code, FI_form* f) {
  g_codes->push_back(code);
  // The window is copied while the form can still be read; once FIf_delete has returned, the test
  // must not touch the form.
  if (code == FI_DELETE) g_window_at_delete = f->window;
  return 0;
}

std::vector<int>* g_forms_notified = nullptr;
int forms_record_notify(intptr_t, int label, double, FI_form*) {
  g_forms_notified->push_back(label);
  return 0;
}

int g_outside = 0;
// Counts presses that hit no gadget, which is how the hit test tells a miss from a press that did
// nothing.
int outside(intptr_t, int, int, int, int, int, FI_form*) {
  ++g_outside;
  return 1;
}

TEST_F(Forms, DisplayMoveResize) {
  run_forms([&] {
    std::vector<int> codes;
    g_codes = &codes;
    FI_form* f = blank_form(100, 100, 200, 100);
    FIf_set_window_event_routine(f, record_event);
    int window = 0;
    EXPECT_EQ(FIf_get_window(f, &window), FI_FORM_NOT_DISPLAYED);
    // The call reports an error and still writes -1 to the output.
    EXPECT_EQ(window, -1);
    ASSERT_EQ(FIf_display(f), 0);
    FIf_get_window(f, &window);
    ASSERT_GE(window, 0);
    ASSERT_EQ(FIf_display(f), 0);
    int again = -1;
    FIf_get_window(f, &again);
    EXPECT_EQ(again, window) << "no second window";
    // Displaying a shown form again keeps its window but sends a second FI_DISPLAY.
    EXPECT_EQ(codes, (std::vector<int>{FI_DISPLAY, FI_DISPLAY}));
    EXPECT_EQ(FIf_set_screen(f, 0), FI_FORM_DISPLAYED);
    // The refused call leaves the selector as it was.
    EXPECT_EQ(f->screen_selector, 1);

    // Past the right edge: screen width - width - 1; the placed location is what was asked.
    ASSERT_EQ(FIf_set_location(f, 900, 50), 0);
    int x = 0, y = 0;
    FIf_get_location(f, &x, &y);
    EXPECT_EQ(x, 1024 - 200 - 1);
    EXPECT_EQ(y, 50);
    // The clamped 823 and the requested 900 are kept apart: x1 holds where the form is, placed_x
    // what the caller asked for.
    EXPECT_EQ(f->placed_x, 900);
    int x0, y0, x1, y1;
    Inq_win_region(window, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 823);
    EXPECT_EQ(x1, 1023);

    // Resizing scales the gadgets, unless the form says not to; the same size does nothing.
    FI_gadget* g = add_gadget(f, FI_BEZEL, 12, 10, 10, 50, 30);
    codes.clear();
    ASSERT_EQ(FIf_set_size(f, 200, 100), 0);
    EXPECT_TRUE(codes.empty());
    ASSERT_EQ(FIf_set_size(f, 400, 200), 0);
    // The width doubles from 200 to 400, so x2 goes from 50 to 100; the height doubles too, taking
    // y2 from 30 to 60.
    EXPECT_EQ(g->x2, 100);
    EXPECT_EQ(g->y2, 60);
    f->attrs |= FI_NOT_SCALABLE;
    ASSERT_EQ(FIf_set_size(f, 200, 100), 0);
    // The form halves, yet x2 stays at 100 instead of going back to 50.
    EXPECT_EQ(g->x2, 100);

    // Deleting a displayed form: code 5 when its window is gone.
    codes.clear();
    ASSERT_EQ(FIf_delete(f), 0);
    EXPECT_EQ(codes, (std::vector<int>{FI_DELETE}));
    EXPECT_EQ(g_window_at_delete, -1);
    EXPECT_EQ(FIf_is_valid(f), FI_NO_SUCH_FORM);
    g_codes = nullptr;
  });
}

TEST_F(Forms, SaveUnderForms) {
  run_forms([&] {
    FI_form* forms[3];
    for (int i = 0; i < 3; ++i) {
      forms[i] = blank_form(100 + 50 * i, 100, 200, 100);
      // The attribute is set before the display call, which is where the form becomes a popup
      // sharing the base window.
      forms[i]->attrs |= FI_SAVE_RESTORE;
      ASSERT_EQ(FIf_display(forms[i]), 0);
    }
    EXPECT_EQ(forms[0]->window, forms[1]->window) << "one base window";
    FI_form* top = nullptr;
    EXPECT_EQ(FI_get_form_by_window(7, &top), 0);
    // With three popups in one window, the lookup gives the one displayed last.
    EXPECT_EQ(top, forms[2]);
    // The newest erased: the others stay, popup mode stays on.
    ASSERT_EQ(FIf_erase(forms[2]), 0);
    EXPECT_EQ(forms[2]->window, -1);
    EXPECT_GE(forms[1]->window, 0);
    EXPECT_TRUE(fi::S().popup_mode);
    // The older of two: the newer goes first, then it; popup mode ends.
    ASSERT_EQ(FIf_display(forms[2]), 0);
    ASSERT_EQ(FIf_erase(forms[1]), 0);
    EXPECT_EQ(forms[2]->window, -1);
    EXPECT_EQ(forms[1]->window, -1);
    EXPECT_GE(forms[0]->window, 0);
    // A popup whose attributes changed while shown is still erased as a popup.
    forms[0]->attrs &= ~FI_SAVE_RESTORE;
    // Erasing has to go by how the form was shown, not by its present attributes, or popup mode
    // and the count would stay behind.
    ASSERT_EQ(FIf_erase(forms[0]), 0);
    EXPECT_FALSE(fi::S().popup_mode);
    EXPECT_EQ(fi::S().popup_count, 0);
    EXPECT_NE(Inq_win_hwnd(0), nullptr) << "window 0 stays";
    for (FI_form* f : forms) FIf_delete(f);
  });
}

TEST_F(Forms, WhichEventsAreTaken) {
  run_forms([&] {
    Enable_events(BUTTON_EVENT | USER_EVENT | REFRESH_EVENT);
    int value = 0;
    // No form displayed: nothing taken.
    Post_user_event(kFiStartInputBase);
    // A result of 0 must also leave the event alone: the peek below returns 0, meaning that the
    // value is still queued for the program.
    EXPECT_EQ(FI_process_event(USER_EVENT), 0);
    EXPECT_EQ(Peek_user_data(&value), 0);
    Flush_user_events();

    std::vector<int> notified;
    g_forms_notified = &notified;
    FI_form* f = blank_form(100, 100, 200, 100, forms_record_notify);
    ASSERT_EQ(FIf_display(f), 0);
    // A start request is the base value plus the form's window number, so the cases need the
    // number given at display.
    const int w = f->window;
    struct Case {
      const char* what;
      int user;                 // a user value to post, or 0
      int button, transition;   // a button event to post (button -1: none)
      uint32_t mask;
      int result;
      bool user_left, button_left;
    };
    const Case cases[] = {
        {"user 77776 is not the library's", kFiStartInputBase - 1, -1, 0, USER_EVENT, 0, true,
         false},
        {"user 77777 + 41 is not the library's", kFiStartInputBase + 41, -1, 0, USER_EVENT, 0,
         true, false},
        {"a user event without a request is taken", kFiStartInputBase + w, -1, 0, USER_EVENT, 1,
         false, false},
        {"USER and BUTTON: only the user event", kFiStartInputBase + w, 1, 1,
         USER_EVENT | BUTTON_EVENT, 1, false, true},
        {"button 0 stays queued", 0, 0, 1, BUTTON_EVENT, 0, false, true},
        {"button 2 stays queued", 0, 2, 1, BUTTON_EVENT, 0, false, true},
        {"a release is taken", 0, 1, 0, BUTTON_EVENT, 1, false, false},
        {"no kind of the library's", 0, 1, 1, KEYBOARD_EVENT, 0, false, true},
    };
    for (const Case& c : cases) {
      // Some cases leave their event queued on purpose, so both queues are emptied before the next
      // one posts.
      Flush_user_events();
      Flush_button_events();
      if (c.user) Post_user_event(c.user);
      if (c.button >= 0) Post_button_event(w, 5, 5, c.button, c.transition, 0);
      EXPECT_EQ(FI_process_event(c.mask), c.result) << c.what;
      // Peek returns 0 when an event is waiting, hence the comparison with 0 to get "left in the
      // queue".
      EXPECT_EQ(Peek_user_data(&value) == 0, c.user_left) << c.what;
      int v[6];
      EXPECT_EQ(Peek_button_data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 0, c.button_left)
          << c.what;
    }
    // The form has no gadgets, so even the events that were taken must notify nothing.
    EXPECT_TRUE(notified.empty());
    Flush_button_events();
    FIf_delete(f);
    g_forms_notified = nullptr;
  });
}

TEST_F(Forms, TheGadgetUnderAPoint) {
  run_forms([&] {
    std::vector<int> notified;
    g_forms_notified = &notified;
    FI_form* f = blank_form(100, 100, 300, 200, forms_record_notify);
    f->outside_button = outside;
    add_gadget(f, FI_GAUGE, 12, 10, 10, 60, 30)->value = 3;
    add_gadget(f, FI_BUTTON, 13, 70, 10, 120, 30)->attrs |= FI_DISABLED;
    add_gadget(f, FI_RECT, 14, 10, 50, 60, 90)->depth_style = 1;
    add_gadget(f, FI_RECT, 15, 70, 50, 120, 90)->depth_style = 2;
    FI_gadget* text = add_gadget(f, FI_TEXT, 16, 130, 10, 290, 150);
    text->text = "a long first line\nab";
    int actual = 0;
    // The font is loaded here so that the test can measure with the same font the gadget is hit
    // with.
    ASSERT_EQ(FI_load_font("mono821", 15, &actual, &text->font), 0);
    int short_width = 0, height = 0, width = 0, baseline = 0;
    Inq_symbol_string_width(text->font, "ab", 2, &short_width);
    Inq_symbol_font_size(text->font, &height, &width, &baseline);
    ASSERT_GT(short_width, 0);
    ASSERT_EQ(FIf_display(f), 0);
    struct Case {
      const char* what;
      int x, y;
      int label;  // notified, or 0 for a press outside every gadget
    };
    // Half a font height into the second line: a height of 16 gives 10 + 16 + 8 = 34.
    const int second_line = 10 + height + height / 2;
    // The text cases show that a hit goes by the width of the line under the point, not by the
    // gadget's box: 10 pixels past "ab" misses on the second line, while the same x hits on the
    // longer first line.
    const Case cases[] = {
        {"the gauge, without an input step, completes", 20, 20, 12},
        {"a disabled gadget counts as outside", 80, 20, 0},
        {"a rectangle of style 1 is never hit", 20, 60, 0},
        {"a rectangle of style 2 is", 80, 60, 15},
        {"the second line's text", 132, second_line, 16},
        {"right of the shorter line", 130 + short_width + 10, second_line, 0},
        {"the longer line at that x", 130 + short_width + 10, 12, 16},
    };
    for (const Case& c : cases) {
      notified.clear();
      g_outside = 0;
      // The call returns 0 for a hit and for a miss alike, so the two recorders have to tell them
      // apart.
      EXPECT_EQ(FIf_process_button(f, c.x, c.y, kFiSelectButton, 1, 0), 0);
      if (c.label) {
        EXPECT_EQ(notified, std::vector<int>{c.label}) << c.what;
      } else {
        EXPECT_TRUE(notified.empty()) << c.what;
        EXPECT_EQ(g_outside, 1) << c.what;
      }
    }
    // The point lies on the gauge, so it is the button number that is refused.
    EXPECT_EQ(FIf_process_button(f, 20, 20, 2, 1, 0), FI_VALUE_OUT_OF_RANGE);
    FIf_delete(f);
    g_forms_notified = nullptr;
  });
}

TEST_F(Forms, StartRequestsOfLargeLabels) {
  run_forms([&] {
    FI_form* f = nullptr;
    ASSERT_EQ(FIf_new(0, fixture("labels5").c_str(), nullptr, &f), 0);
    // Enabled before the display call, because displaying the form posts the start request that is
    // peeked at below.
    Enable_events(USER_EVENT);
    ASSERT_EQ(FIf_display(f), 0);
    // The value is -2147483657, below the least 32-bit int, so the sum is made in 64 bits and the
    // field has to hold more than 32.
    EXPECT_EQ(f->start_gadget, -int64_t(2147483647) - 10);
    int value = 0;
    ASSERT_EQ(Peek_user_data(&value), 0);
    // The event carries the window alone; the gadget to start is kept in the form's start_gadget,
    // which goes back to -1 once the request is taken.
    EXPECT_EQ(value, kFiStartInputBase + f->window);
    // The request is taken with its event and starts nothing for a gauge.
    EXPECT_EQ(FI_process_event(USER_EVENT), 1);
    EXPECT_EQ(f->start_gadget, -1);
    EXPECT_EQ(FIg_start_input(f, 12345), FI_NO_SUCH_GADGET);
    FIf_delete(f);
  });
}

TEST_F(Forms, ResizeFromNothingKeepsTheGadgets) {
  run_forms([&] {
    std::vector<int> codes;
    g_codes = &codes;
    // A width of 0 would make the scale factor 200 / 0 when the window grows to 200.
    FI_form* f = blank_form(100, 100, 0, 50);
    FIf_set_window_event_routine(f, record_event);
    FI_gadget* g = add_gadget(f, FI_BEZEL, 12, 0, 0, 0, 10);
    ASSERT_EQ(FIf_display(f), 0);
    Enable_events(REFRESH_EVENT);
    // Drops refreshes queued by the display, so that the event processed below is the posted one.
    Flush_refresh_events();
    codes.clear();
    // The area runs from 100, 100 to 300, 150, which makes the form 200 wide and keeps its height
    // of 50.
    Post_refresh_area(f->window, 0, 100, 100, 300, 150, 0, 0, 200, 50, 0x20);
    EXPECT_EQ(FI_process_event(REFRESH_EVENT), 1);
    EXPECT_EQ(f->x2 - f->x1, 200);
    EXPECT_EQ(g->x2, 0) << "no factor from a width of 0";
    EXPECT_EQ(g->y2, 10);
    // The order matters: the form takes its new size first, is then displayed again, and the
    // refresh is reported last.
    EXPECT_EQ(codes, (std::vector<int>{FI_CHANGED_SIZE, FI_DISPLAY, FI_REFRESH}));
    FIf_delete(f);
    g_codes = nullptr;
  });
}

TEST_F(Forms, Placement) {
  run_forms([&] {
    FI_form* f = blank_form(0, 0, 200, 100);
    ASSERT_EQ(FIf_place_on_screen(f, FI_PLACE_SCREEN_CENTRE), 0);
    int x = 0, y = 0;
    FIf_get_location(f, &x, &y);
    // Centred on 1024 x 768: (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334.
    EXPECT_EQ(x, 412);
    EXPECT_EQ(y, 334);
    struct Case {
      const char* side;
      int x, y, w, h;    // the form shown over the centre
      int px, py;        // where the new one goes
    };
    // The new form keeps a gap of 3 pixels: above gives 234 - 100 - 3 = 131, below 500 + 3 = 503,
    // left 312 - 200 - 3 = 109. In the first case there is room below as well and in the last
    // there is room to the right, so above goes before below and left before right.
    const Case cases[] = {
        {"above", 312, 234, 400, 300, 412, 131},
        {"below", 312, 0, 400, 500, 412, 503},
        {"left", 312, 0, 400, 766, 109, 334},
    };
    for (const Case& c : cases) {
      FI_form* centre = blank_form(c.x, c.y, c.w, c.h);
      ASSERT_EQ(FIf_display(centre), 0);
      // The form being placed is never displayed, so it does not count as an obstacle to itself.
      ASSERT_EQ(FIf_place_on_screen(f, FI_PLACE_SCREEN_CENTRE), 0);
      FIf_get_location(f, &x, &y);
      EXPECT_EQ(x, c.px) << c.side;
      EXPECT_EQ(y, c.py) << c.side;
      // Removed before the next case, which expects a single form on the screen.
      FIf_delete(centre);
    }
    FIf_delete(f);
  });
}

}  // namespace
