// qzx's configuration form: the overwrite warning, the raster output and the printer port
// (a port number or an I/O address) of setup.txt. OK closes it and rewrites the file with
// the image size and project as they stand (a file that cannot be written is reported and
// the settings read again); Cancel reads the settings again.
#include <cstdlib>
#include <string>

#include "forms/layer.h"
#include "qzx/qzx.h"
#include "qzx/setup.h"
#include "qzx/subforms.h"
#include "qzx/viewers.h"

namespace {

constexpr int kConfigUserValue = 105;
constexpr float kConfigX = 250, kConfigY = 100;
constexpr size_t kPortEntryMax = 12;
enum : int {
  C_OK = 1, C_CANCEL = 4, C_WARNING = 13, C_RASTER = 15, C_PORT_NUMBERS = 17, C_ADDRESS_KIND = 18,
  C_ADDRESS = 19, C_ADDRESSES = 20,
};

FI_form* config_form() { return qzx().config_form; }

std::string setting(const char* key) {
  const char* v = get_setup_value(key);
  return v ? v : "";
}

// The configuration state from setup.txt.
void read_configuration() {
  Qzx& q = qzx();
  q.warning = setting(SETUP_WARNING);
  q.raster_output = setting(SETUP_RASTER_OUTPUT);
  q.port = port_from_setting(setting(SETUP_PORT));
  q.project = q.loaded_project = setting(SETUP_PROJECT);
  qzx().config_row = raster_output_row(q.raster_output);
}

void select_only(int label, int rows, int row) {
  for (int r = 0; r < rows; ++r) FIg_set_row_select(config_form(), label, r, 0, r == row ? 1 : 0);
  if (form_displayed(config_form())) FIg_display(config_form(), label);
}

void show_address() {
  select_only(C_ADDRESSES, int(std::size(PORT_ADDRESSES)), port_address_row(qzx().port));
}

void show_port() {
  Qzx& q = qzx();
  if (q.port.rfind("0x", 0) == 0) {
    FIg_erase(config_form(), C_PORT_NUMBERS);
    FIg_display(config_form(), C_ADDRESS);
    FIg_display(config_form(), C_ADDRESSES);
    FIg_set_state_on(config_form(), C_ADDRESS_KIND);
    show_gadget_text(config_form(), C_ADDRESS, q.port);
    show_address();
  } else {
    FIg_erase(config_form(), C_ADDRESS);
    FIg_erase(config_form(), C_ADDRESSES);
    FIg_set_state_off(config_form(), C_ADDRESS_KIND);
    select_only(C_PORT_NUMBERS, PORT_NUMBERS, port_number_row(q.port));
    FIg_display(config_form(), C_PORT_NUMBERS);
  }
}

void show_configuration() {
  FIg_set_state(config_form(), C_WARNING, qzx().warning == "on" ? 1 : 0);
  select_only(C_RASTER, OUTPUT_TYPE_ROWS, qzx().config_row);
  show_port();
}

void accept() {
  Qzx& q = qzx();
  switch_sub_form(QZX_NONE);
  q.raster_output = raster_output_of_row(qzx().config_row);
  if (write_setup_file(q.warning == "on" ? "on" : "off", q.raster_output, q.port,
                       setting(SETUP_IMAGE_WIDTH), setting(SETUP_IMAGE_HEIGHT), q.loaded_project))
    return;
  // What the renderers and image programs read is the file: the values go back to it, and
  // the user learns that the change was not kept.
  read_configuration();
  notice_box("Could not write " + setup_file_in_settings() + "!\nThe settings stay as they were.", "Note");
}

int config_notify(intptr_t, int label, double value, FI_form*) {
  Qzx& q = qzx();
  switch (label) {
    case C_OK: accept(); break;
    case C_CANCEL:
      switch_sub_form(QZX_NONE);
      read_configuration();
      break;
    case C_WARNING: q.warning = value != 0 ? "on" : "off"; break;
    case C_RASTER:
      if (value >= 0 && value < OUTPUT_TYPE_ROWS) qzx().config_row = int(value);
      select_only(C_RASTER, OUTPUT_TYPE_ROWS, qzx().config_row);
      break;
    case C_PORT_NUMBERS:
      if (value >= 0 && value < PORT_NUMBERS) q.port = std::to_string(int(value) + 1);
      select_only(C_PORT_NUMBERS, PORT_NUMBERS, port_number_row(q.port));
      break;
    case C_ADDRESS_KIND:
      q.port = value != 0 ? PORT_ADDRESSES[0] : "1";
      show_port();
      break;
    case C_ADDRESS: {
      const std::string typed = gadget_text(config_form(), C_ADDRESS);
      q.port = port_from_entry(typed.substr(0, std::min(typed.size(), kPortEntryMax)));
      show_gadget_text(config_form(), C_ADDRESS, q.port);
      show_address();
      break;
    }
    case C_ADDRESSES:
      if (value >= 0 && value < int(std::size(PORT_ADDRESSES))) q.port = PORT_ADDRESSES[int(value)];
      show_gadget_text(config_form(), C_ADDRESS, q.port);
      show_address();
      break;
    default: break;
  }
  return 0;
}

void open_config_form() {
  Qzx& q = qzx();
  if (!q.config_form) {
    load_sub_form(&q.config_form, kConfigUserValue, "config.frm", config_notify);
    if (QzxSubForm* s = sub_form_of(QZX_CONFIGURATION)) s->form = q.config_form;
  }
  show_configuration();
  place_from_main(q.config_form, kConfigX, kConfigY);
  FIf_display(q.config_form);
}

}  // namespace

void install_config_form() {
  read_configuration();
  if (QzxSubForm* s = sub_form_of(QZX_CONFIGURATION)) s->open = open_config_form;
}
