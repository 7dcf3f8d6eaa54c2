// drain_events: the pending events of the kinds asked for reach the forms (a press on a
// gadget notifies it), those no form takes are discarded, other kinds stay queued.
#include "mated/events.h"

#include <vector>

#include "forms/tests/forms_harness.h"

namespace {

using namespace formstest;

std::vector<int>* g_notified = nullptr;
int record_notify(intptr_t, int label, double, FI_form*) {
  if (g_notified) g_notified->push_back(label);
  return 0;
}

class DrainEvents : public FormsTest {};

TEST_F(DrainEvents, FormsTakeTheirsTheRestIsDiscarded) {
  run_forms([&] {
    std::vector<int> notified;
    g_notified = &notified;
    FI_form* f = blank_form(100, 100, 300, 200, record_notify);
    add_gadget(f, FI_GAUGE, 12, 10, 10, 60, 30)->value = 3;
    ASSERT_EQ(FIf_display(f), 0);
    Enable_events(KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT);
    const int w = f->window;
    Post_button_event(w, 20, 20, kFiSelectButton, 1, 10);  // on the gauge
    Post_button_event(0, 5, 5, kFiSelectButton, 1, 11);    // on no form
    Post_button_event(w, 20, 20, kButtonRight, 1, 12);     // a button the forms leave
    Post_keyboard_event(1, "x");
    drain_events(BUTTON_EVENT | REFRESH_EVENT);
    EXPECT_EQ(notified, std::vector<int>{12});
    uint32_t pending = 0;
    Inq_events(&pending);
    EXPECT_EQ(pending & (BUTTON_EVENT | REFRESH_EVENT), 0u);
    EXPECT_TRUE(pending & KEYBOARD_EVENT);
    drain_events(0);
    Inq_events(&pending);
    EXPECT_TRUE(pending & KEYBOARD_EVENT);
    FIf_delete(f);
    g_notified = nullptr;
  });
}

}  // namespace
