// qzx's main form: its activities and the switching of sub-forms, its button intercept
// and window events, the main loop, the end of the program and the fatal signals.
#include <csignal>
#include <string>

#include "forms/layer.h"
#include "platform/fatal.h"
#include "qzx/form_ops.h"
#include "qzx/qzx.h"
#include "qzx/subforms.h"

namespace {

// Ties an activity to its button on the main form. Activities with starts_program set get no
// sub-form entry, so sub_form_of gives null for them.
struct ActivityGadget {
  int activity, gadget;
  bool starts_program;
};
constexpr ActivityGadget kActivities[] = {
    {QZX_SCENE_VIEWER, 100, true},  {QZX_RENDER, 101, false},
    {QZX_DISPLAY, 102, false},      {QZX_CONFIGURATION, 105, false},
    {QZX_IMAGE_UTILITIES, 103, false}, {QZX_PROJECT, 104, false},
    {QZX_VIDEO, 106, true},
};
// main_form_notify drops labels outside this range before it looks at the table, so a gadget added
// to the table must lie within it.
constexpr int kFirstActivityGadget = 100, kLastActivityGadget = 106;

int gadget_of(int activity) {
  for (const ActivityGadget& a : kActivities)
    if (a.activity == activity) return a.gadget;
  return 0;
}

const ActivityGadget* activity_of_gadget(int gadget) {
  for (const ActivityGadget& a : kActivities)
    if (a.gadget == gadget) return &a;
  return nullptr;
}

// Starts one of the suite's programs from the root, as its activity.
void start_program(int activity, const char* name) {
  Qzx& q = qzx();
  // Closes the open sub-form and makes this the active activity. The switch to QZX_NONE at the end
  // then finds it active and sets its gadget off again.
  switch_sub_form(activity);
  enter_program_dir(q.root);
  launch_program({program_path(name)});
  switch_sub_form(QZX_NONE);
}

struct FatalSignal {
  int number;
  const char* text;
};
const FatalSignal kFatalSignals[] = {
    {SIGINT, "Interrupt process. Exiting..."},       {SIGILL, "Illegal instruction. Exiting..."},
    {SIGFPE, "Floating point exception. Exiting..."}, {SIGSEGV, "Segmentation violation. Exiting..."},
    {SIGBUS, "Bus error. Exiting..."},
};

}  // namespace

namespace {

Qzx fresh_state() {
  Qzx q;
  for (const ActivityGadget& a : kActivities) {
    if (a.starts_program) continue;
    QzxSubForm s;
    s.activity = a.activity;
    s.gadget = a.gadget;
    // Only the configuration form has its accept and cancel gadgets set off when it is closed.
    s.reset_on_close = a.activity == QZX_CONFIGURATION;
    q.sub_forms.push_back(s);
  }
  return q;
}

}  // namespace

Qzx& qzx() {
  static Qzx state = fresh_state();
  return state;
}

// Replaces the sub-form list as well, so pointers obtained from sub_form_of before this call must
// not be used afterwards.
void qzx_reset_state() { qzx() = fresh_state(); }

QzxSubForm* sub_form_of(int activity) {
  for (QzxSubForm& s : qzx().sub_forms)
    if (s.activity == activity) return &s;
  return nullptr;
}

// Closes what is open and records the new activity, but opens nothing: showing the new sub-form is
// left to the caller. Asking for the activity already active changes nothing, so a repeated call
// is harmless.
void switch_sub_form(int activity) {
  Qzx& q = qzx();
  if (activity == q.active) return;
  if (QzxSubForm* open = sub_form_of(q.active)) {
    // Runs before the form itself is erased, and also when the form is not displayed, as while the
    // main window is collapsed.
    if (open->close_others) open->close_others();
    if (form_displayed(open->form)) FIf_erase(open->form);
    if (open->reset_on_close && open->form) {
      FIg_set_state_off(open->form, QZX_ACCEPT_GADGET);
      FIg_set_state_off(open->form, QZX_CANCEL_GADGET);
    }
  }
  if (q.active != QZX_NONE && q.main) FIg_set_state_off(q.main, gadget_of(q.active));
  q.active = activity;
}

int main_form_notify(intptr_t, int label, double value, FI_form* form) {
  Qzx& q = qzx();
  if (label == QZX_EXIT_GADGET) {
    switch_sub_form(QZX_NONE);
    FIf_erase(form);
    // Only asks for the end: run_main_loop sees the flag once the current event is done.
    q.exit_requested = true;
    return 0;
  }
  if (label == QZX_HELP_GADGET) {
    show_help();
    return 0;
  }
  if (label < kFirstActivityGadget || label > kLastActivityGadget) return 0;
  // The gadgets stay set while their activity is open: un-setting one sets it again.
  if (value == 0) {
    // A press on the button of the open activity arrives with value 0. Setting it on again keeps
    // the button in step with q.active, which does not change.
    FIg_set_state_on(form, label);
    return 0;
  }
  const ActivityGadget* a = activity_of_gadget(label);
  if (!a) return 0;
  if (a->activity == QZX_SCENE_VIEWER) {
    start_program(a->activity, "scout");
    return 0;
  }
  if (a->activity == QZX_VIDEO) {
    start_program(a->activity, "video");
    return 0;
  }
  // The switch comes first so that the previous sub-form is gone before the new one opens. For
  // gadget 101 that closes, say, the display form and then opens the render form.
  switch_sub_form(a->activity);
  QzxSubForm* s = sub_form_of(a->activity);
  if (s && !form_displayed(s->form) && s->open) s->open();
  return 0;
}

// A press goes to the gadget under it; on no gadget it is dropped, except on the main
// form while no sub-form is open.
int button_intercept(FI_form* form, int x, int y, int button, int transition, int time) {
  int label = 0;
  // gadget_at_point returns 0 when it finds a gadget, so zero means a hit.
  const bool on_gadget = gadget_at_point(form, 0, x, y, &label) == 0;
  if (on_gadget || (form == qzx().main && qzx().active == QZX_NONE))
    FIf_process_button(form, x, y, button, transition, time);
  return 0;
}

// Collapsing erases the sub-form but leaves q.active alone, which is how uncollapsing knows the
// form to display again.
int main_window_event(intptr_t, int code, FI_form*) {
  Qzx& q = qzx();
  QzxSubForm* s = sub_form_of(q.active);
  if (code == FI_UNCOLLAPSE && s && s->form) FIf_display(s->form);
  if (code == FI_COLLAPSE && s && form_displayed(s->form)) FIf_erase(s->form);
  if (code == FI_REFRESH || code == FI_UNCOLLAPSE) draw_logo();
  return 0;
}

void install_fatal_signal_notices(const std::string& program) {
  for (const FatalSignal& f : kFatalSignals) plat_on_fatal_signal(f.number, program + ": " + f.text);
}

// The logo and the tools are released before the jump, which carries the status out.
void qzx_exit(int status) {
  free_logo();
  Exit_tools();
  Jump_to_exit_with(status);
}

void run_main_loop() {
  Qzx& q = qzx();
  while (!q.exit_requested) {
    uint32_t kind = 0;
    Wait_for_next_event(QZX_EVENT_MASK, &kind);
    if (kind != KEYBOARD_EVENT) {
      // An event the forms do not take is cleared here, so that the loop can move on to the next
      // one.
      if (!FI_process_event(kind)) FI_clear_event(kind);
      continue;
    }
    const int key = next_loop_key();
    QzxSubForm* open = sub_form_of(q.active);
    // Leaves directly with status 0, without pressing the exit gadget or setting exit_requested.
    if (key == QZX_KEY_INTERRUPT) qzx_exit(0);
    if (key == QZX_KEY_ENTER) {
      // With no sub-form open, Enter does nothing.
      if (open) press_gadget(open->form, QZX_ACCEPT_GADGET);
    } else if (key == QZX_KEY_ESCAPE) {
      if (q.active != QZX_NONE) {
        if (open) press_gadget(open->form, QZX_CANCEL_GADGET);
        // Makes sure the activity ends whatever the cancel gadget did. If its handler already
        // switched to QZX_NONE, this call returns at once.
        switch_sub_form(QZX_NONE);
      } else {
        // With nothing left to cancel, Escape acts as the exit button, so a first Escape closes
        // the sub-form and a second one leaves the program.
        press_gadget(q.main, QZX_EXIT_GADGET);
      }
    }
  }
}
