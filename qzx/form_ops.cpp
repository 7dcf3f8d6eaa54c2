// The menu program's additions to the forms library, on the library's own records and
// record-level operations.
#include "qzx/form_ops.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kPlatformName[] = "PC";

void copy_name(char* buffer, int size) {
  if (!buffer || size <= 1) return;
  const size_t n = std::min(std::strlen(kPlatformName), size_t(size - 1));
  std::memcpy(buffer, kPlatformName, n);
  buffer[n] = '\0';
}

}  // namespace

int gadget_set_location(FI_form* form, int label, int x, int y) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type == FI_GROUP) FIg_compute_group_extent(g);
  const double dx = x - g->x1, dy = y - g->y1;
  if (dx == 0 && dy == 0) return 0;
  FIg_move_by(g, dx, dy);
  return 0;
}

int gadget_at_point(FI_form* form, int group_label, int x, int y, int* label) {
  FI_gadget* group = FIf_find_gadget(form, group_label);
  if (!group || group->type != FI_GROUP) return FI_NO_SUCH_GADGET;
  FI_gadget* hit = nullptr;
  if (!FIg_find_at_point(group, x, y, &hit) || !hit) return FI_NO_SUCH_GROUP;
  *label = hit->label;
  return 0;
}

int form_set_window_level(FI_form* form, int level) {
  if (FIf_is_valid(form) != 0) return FI_NO_SUCH_FORM;
  int displayed = 0;
  FIf_is_displayed(form, &displayed);
  if (displayed) return FI_FORM_DISPLAYED;
  form->level = level;
  return 0;
}

void get_host_name(char* buffer, int size) { copy_name(buffer, size); }
void get_user_name(char* buffer, int size) { copy_name(buffer, size); }
