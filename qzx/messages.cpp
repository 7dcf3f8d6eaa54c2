// qzx's message line, its two message boxes (confirm.frm, and confirm2.frm for longer
// lines), the modal loop they and the dialogs run in, and help.
#include <cstdio>
#include <memory>
#include <string>

#include "forms/filepick.h"
#include "forms/layer.h"
#include "mated/events.h"
#include "platform/win/dialog.h"
#include "qzprintf/qzprintf.h"
#include "qzx/form_ops.h"
#include "qzx/qzx.h"

namespace {

constexpr int kFlashTicks = 90;       // 1.5 s of 1/60 s
constexpr size_t kNarrowLineMax = 30;  // longer lines take the wide box
// Gadgets of the message boxes: the title and the text.
constexpr int kTitleGadget = 12, kTextGadget = 14;
// Places of the boxes from the main form's corner, in design pixels.
constexpr float kNarrowX = 275, kWideX = 200, kBoxY = 200;
constexpr char kHelpFile[] = "orvant.hlp";

void show_on_message_line(const std::string& text) {
  FI_form* main = qzx().main;
  if (!main) return;
  FIg_erase(main, QZX_MESSAGE_LINE);
  FIg_set_text(main, QZX_MESSAGE_LINE, text.c_str());
  FIg_display(main, QZX_MESSAGE_LINE);
  // Without a display no one reads the line: its texts go to standard error too, as the
  // message boxes' do.
  if (!text.empty() && !plat_dialog_presenter()) {
    std::string shown = text;
    if (shown.back() == '\n') shown.pop_back();
    std::fprintf(stderr, "Message line: %s\n", shown.c_str());
    std::fflush(stderr);
  }
}

bool displayed(FI_form* form) {
  int flag = 0;
  return form && FIf_is_displayed(form, &flag) == 0 && flag;
}

int message_box_notify(intptr_t, int label, double, FI_form* form) {
  if (label == QZX_ACCEPT_GADGET) {
    qzx().confirmed = true;
    FIf_erase(form);
  } else if (label == QZX_CANCEL_GADGET) {
    FIf_erase(form);
  }
  return 0;
}

// The message form, loaded and given the topmost level on first use; a form that cannot
// be loaded ends the program, after the box's own title and text were shown another way
// (what it had to say, often another form that could not be loaded, is not lost).
FI_form* message_form(bool wide, const std::string& title, const std::string& text) {
  Qzx& q = qzx();
  FI_form*& form = wide ? q.confirm2 : q.confirm;
  if (form) return form;
  const char* name = wide ? "confirm2.frm" : "confirm.frm";
  const int status = FIf_new(0, name, message_box_notify, &form);
  if (status != 0) {
    form = nullptr;
    const std::string said = !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
    qz_printf(1, "%s: %s\n", title.c_str(), said.c_str());
    qz_printf(1, "%s: Unable to load form \"%s\" \t\t\t\t    status = %d\n", q.program.c_str(), name,
              status);
    qzx_exit(-1);
  }
  form_set_window_level(form, kTopmostLevel);
  return form;
}

// Sets a text of the box, centred across the form (a text's box is as wide as its widest
// line, from its left edge).
void set_centred_text(FI_form* form, int label, const std::string& text) {
  FIg_set_text(form, label, text.c_str());
  int form_width = 0, form_height = 0, width = 0, height = 0, x = 0, y = 0;
  FIf_get_size(form, &form_width, &form_height);
  FIg_get_size(form, label, &width, &height);
  FIg_get_location(form, label, &x, &y);
  gadget_set_location(form, label, (form_width - width) / 2, y);
}

void set_shown(FI_form* form, int label, bool shown) {
  uint32_t attrs = 0;
  if (FIg_get_attr(form, label, &attrs) != 0) return;
  FIg_set_attr(form, label, shown ? attrs & ~FI_NOT_DISPLAYED : attrs | FI_NOT_DISPLAYED);
}

int message_box(const std::string& text, const std::string& title, bool notice) {
  Qzx& q = qzx();
  const size_t split = text.rfind('\n');
  const size_t first = split == std::string::npos ? text.size() : split;
  const size_t second = split == std::string::npos ? 0 : text.size() - split - 1;
  const bool wide = first > kNarrowLineMax || second > kNarrowLineMax;
  FI_form* form = message_form(wide, title, text);
  place_from_main(form, wide ? kWideX : kNarrowX, kBoxY);
  set_centred_text(form, kTitleGadget, title);
  set_centred_text(form, kTextGadget, text);
  int cancel_x = 0, cancel_y = 0;
  if (notice) {
    int ok_x = 0, ok_y = 0;
    FIg_get_location(form, QZX_ACCEPT_GADGET, &ok_x, &ok_y);
    FIg_get_location(form, QZX_CANCEL_GADGET, &cancel_x, &cancel_y);
    set_shown(form, QZX_ACCEPT_GADGET, false);
    gadget_set_location(form, QZX_CANCEL_GADGET, ok_x, ok_y);
  }
  // Without a display no one sees the box: what it says goes to standard error too, as
  // the window system's own message boxes do.
  if (!plat_dialog_presenter()) {
    std::string shown = text;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    std::fprintf(stderr, "%s: %s\n", title.c_str(), shown.c_str());
    std::fflush(stderr);
  }
  q.confirmed = false;
  drain_events(REFRESH_EVENT);
  FIf_display(form);
  run_modal(form);
  if (notice) {
    gadget_set_location(form, QZX_CANCEL_GADGET, cancel_x, cancel_y);
    set_shown(form, QZX_ACCEPT_GADGET, true);
  }
  return q.confirmed ? 1 : 0;
}

}  // namespace

void press_gadget(FI_form* form, int label) {
  if (!form || FIf_find_gadget(form, label) == nullptr) return;
  FIg_set_state_on(form, label);
  if (form->notify) form->notify(form->user_value, label, 1, form);
}

void place_from_main(FI_form* form, float dx, float dy) {
  Qzx& q = qzx();
  int x = 0, y = 0;
  if (q.main) FIf_get_location(q.main, &x, &y);
  FIf_set_location(form, x + int(dx * q.scale.sx), y + int(dy * q.scale.sy));
}

void flash_message(const std::string& text) {
  show_on_message_line(text);
  Wait_ticks(kFlashTicks);
  show_on_message_line("");
}

std::string gadget_text(FI_form* form, int label) {
  int length = 0;
  if (FIg_get_text_length(form, label, &length) != 0 || length <= 0) return {};
  std::string text(size_t(length), '\0');
  FIg_get_text(form, label, text.data(), length);
  text.resize(size_t(length - 1));
  return text;
}

PickerChoice run_picker(const std::string& title, const std::string& start, unsigned options,
                        const FilterList& filters) {
  std::vector<const char*> labels;
  for (const std::string& label : filters.labels) labels.push_back(label.c_str());
  PickerChoice choice;
  std::unique_ptr<File_picker_names> names =
      file_picker_select_ex(title.c_str(), start.c_str(), options, labels.data(),
                            int(labels.size()), &choice.directory, &choice.filter);
  if (names) choice.names = std::move(*names);
  return choice;
}

void prompt(const std::string& text) { show_on_message_line(text); }

int confirm_box(const std::string& text, const std::string& title) {
  return message_box(text, title, false);
}

int notice_box(const std::string& text, const std::string& title) {
  message_box(text, title, true);
  return 0;
}

int take_key() {
  int count = 0;
  char* buffer = nullptr;
  int size = 0;
  if (Get_keyboard_data(&count) != 0 || count <= 0) return -1;
  if (Inq_keyboard_buffer(&buffer, &size) != 0 || !buffer || size <= 0) return -1;
  return static_cast<unsigned char>(buffer[0]);
}

int next_loop_key() {
  drain_events(USER_EVENT);
  uint32_t pending = 0;
  Inq_events(&pending);
  if (!(pending & KEYBOARD_EVENT)) return -1;
  return take_key();
}

void run_modal(FI_form* form) {
  while (displayed(form)) {
    uint32_t kind = 0;
    Wait_for_next_event(QZX_EVENT_MASK, &kind);
    if (kind == KEYBOARD_EVENT) {
      const int key = next_loop_key();
      if (key == QZX_KEY_INTERRUPT) qzx_exit(0);
      if (key == QZX_KEY_ENTER) press_gadget(form, QZX_ACCEPT_GADGET);
      else if (key == QZX_KEY_ESCAPE) press_gadget(form, QZX_CANCEL_GADGET);
      continue;
    }
    if (!FI_process_event(kind)) FI_clear_event(kind);
  }
}

void show_help() {
  Qzx& q = qzx();
  if (!q.help_registered) {
    const std::string dir = q.root + "/orvant";
    const char* dirs[] = {dir.c_str()};
    Set_help_file(1, dirs, kHelpFile);
    q.help_registered = true;
  }
  Show_help_contents();
}
