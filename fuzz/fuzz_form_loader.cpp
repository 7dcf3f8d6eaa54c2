// Fuzz target of the forms library's form loader: the bytes are a form file parsed from
// memory as FIf_new parses the file it reads. A form that loads is walked (every gadget
// found again by its label, groups' extents computed) and deleted; a refused file leaves
// no form behind. Any outcome is fine except a crash, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "forms/fi.h"

// The window layer's program hooks, which this target never runs.
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }
int qz_printf_ui(int, const char*) { return 0; }

namespace {
// Every member of a group or multi-column field is found by its label (a gadget of that
// label, the first when the file gives one twice).
void walk(FI_form* form, FI_gadget* g) {
  for (auto& slot : g->slots) {
    if (!slot) continue;
    if (!FIf_find_gadget(form, slot->label)) std::abort();
    walk(form, slot.get());
  }
  if (g->type == FI_GROUP) FIg_compute_group_extent(g);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FI_form* form = reinterpret_cast<FI_form*>(1);
  const int status = FIf_load_image(0, "fuzz.frm", data, size, nullptr, &form);
  if (status != 0) {
    if (form) std::abort();
    return 0;
  }
  if (!form || FIf_is_valid(form) != 0) std::abort();
  walk(form, form->group.get());
  FIf_delete(form);
  if (FIf_is_valid(form) == 0) std::abort();
  return 0;
}
