// Fuzz target of the dialog template reader: the bytes are read as a module's template,
// and a template that reads well is written back through the template writer and read
// again. Any outcome is fine except a crash, a read past the bytes or a runaway
// allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platwin::DialogTemplate t;
  std::string error;
  if (!platwin::read_dialog_template(data, size, &t, &error)) return 0;
  platwin::DialogTemplateWriter w(t.style, t.ex_style, t.x, t.y, t.cx, t.cy, t.title,
                                  t.has_font ? t.point_size : 0, t.face);
  for (const platwin::DialogItemTemplate& item : t.items) {
    const std::string text = platwin::item_window_text(item);
    const std::vector<uint8_t> extra(item.data, item.data + item.data_size);
    if (item.class_name.ordinal)
      w.add_item(item.style, item.ex_style, item.x, item.y, item.cx, item.cy, item.id,
                 item.class_name.number, text, extra);
    else
      w.add_item_named(item.style, item.ex_style, item.x, item.y, item.cx, item.cy, item.id,
                       item.class_name.text, text, extra);
  }
  platwin::DialogTemplate again;
  platwin::read_dialog_template(w.bytes().data(), w.bytes().size(), &again, &error);
  return 0;
}
