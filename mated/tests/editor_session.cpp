// The material editor's test host: its hooks and the input that drives its sessions.

#include "mated/tests/editor_session.h"

#include <cstring>

#include "forms/tests/layer_harness.h"
#include "mated/editor_files.h"
#include "mated/host_hooks.h"
#include "mated/preview.h"
#include "platform/paths.h"

namespace editortest {

// The one Host is created on first use and lives as long as the process, so records and unrun
// steps carry over from one editor run to the next. A test that checks new records compares with
// the count it took before the run.
Host& host() {
  static Host h;
  return h;
}

}  // namespace editortest

using editortest::host;

// The index is both stored and returned: 0 for plan.dgn, 1 for ref.dgn, -1 for any other name.
int find_design_file(const char* name, int* index) {
  *index = std::strcmp(name, "plan.dgn") == 0 ? 0 : std::strcmp(name, "ref.dgn") == 0 ? 1 : -1;
  return *index;
}
// The element the test host's user points at: ref.dgn, level 3, colour 9, diffuse 0.2.
int pick_element_symbology(std::string* file, int* level, int* colour, MATERIAL_PROPERTIES* material) {
  *file = "ref.dgn";
  *level = 3;
  *colour = 9;
  *material = editor_default_material();
  material->diffuse = 0.2f;
  // With this flag cleared the material counts as having a colour, so the red of 0.9 set below is
  // used.
  material->flags &= ~MAT_NO_COLOR;
  material->color[0] = 0.9f;
  return 1;
}
void reassign_material(const uint8_t* mask, const MATERIAL_PROPERTIES*, const uint32_t* colours,
                       const char*) {
  // Only nonzero mask bytes are written, as index:value. Bytes 0, 1, 2 and 7 holding 5, 2, 2 and
  // 4, with a null colour list, give "0:5 1:2 2:2 7:4 none".
  std::string s;
  for (int i = 0; i < HOST_MASK_BYTES; ++i)
    if (mask[i]) s += std::to_string(i) + ":" + std::to_string(mask[i]) + " ";
  s += colours ? "colours" : "none";
  host().reassigned.push_back(s);
}
void redefine_material(const MATERIAL_PROPERTIES* material, const char* name, int redraw) {
  host().redefined.push_back((material ? std::string("material ") : std::string("none ")) +
                             (name ? name : "-") + " " + std::to_string(redraw));
}
void apply_render_params(const RENDER_PARAMS* params) {
  host().applied.push_back(params ? params->reflect_bounce : -1);
}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
// The event is peeked at first and taken from the queue only when it is a right-button one, so a
// return of 0 leaves other input to the forms. A right click with no step waiting is still
// consumed.
int refresh_if_expose(uint32_t kind) {
  if (kind != BUTTON_EVENT) return 0;
  int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
  if (Peek_button_data(&w, &x, &y, &b, &t, &time) != 0 || b != kButtonRight) return 0;
  // Escape also posts a right-button click of window 0 at 0, 0: that one is not a step.
  if (w == 0 && x == 0 && y == 0) return 0;
  Get_button_data(&w, &x, &y, &b, &t, &time);
  if (!host().steps.empty()) {
    // The step leaves the queue before it runs, because it may queue another step itself, as
    // chained steps do.
    auto step = std::move(host().steps.front());
    host().steps.pop_front();
    step();
  }
  return 1;
}


namespace editortest {

using namespace layertest;

FI_form* centred_form(bool move) {
  if (move) {
    int sw = 0, sh = 0;
    plat_screen_size(&sw, &sh);
    Set_mouse_position(sw / 2, sh / 2);
  }
  int w = 0, x = 0, y = 0, inside = 0;
  Inq_mouse_on_screen(&w, &x, &y, &inside);
  FI_form* form = nullptr;
  FI_get_form_by_window(w, &form);
  return form;
}

// The release comes one tick after the press, and both follow the move. A missing form fails the
// test but returns only from this helper, so the caller carries on.
void click_gadget(int label, FI_form* form) {
  if (!form) form = centred_form();
  ASSERT_TRUE(form);
  int x = 0, y = 0, w = 0;
  FIg_get_location(form, label, &x, &y);
  FIf_get_window(form, &w);
  const POINT o = origin_of(w);
  const DWORD t = GetTickCount() + 300;
  plat_schedule_mouse_move(t, o.x + x + 5, o.y + y + 5);
  plat_schedule_button(t + 1, PLAT_BUTTON_LEFT, true);
  plat_schedule_button(t + 2, PLAT_BUTTON_LEFT, false);
}

void type_into(int label, const std::vector<WPARAM>& keys, FI_form* form, WPARAM end) {
  if (!form) form = centred_form();
  ASSERT_TRUE(form);
  FIg_set_text(form, label, "");
  FIg_start_input(form, label);
  DWORD t = GetTickCount() + 300;
  std::vector<WPARAM> all = keys;
  all.push_back(end);
  for (WPARAM vk : all) {
    // '_' has no key of its own here, so it is sent as Shift with the minus key. From t = 1000:
    // Shift down 1000, minus down 1001 and up 1002, Shift up 1003, next key 1051.
    const bool shifted = vk == '_';
    if (shifted) plat_schedule_key(t++, VK_SHIFT, true);
    plat_schedule_key(t, shifted ? WPARAM(VK_OEM_MINUS) : vk, true);
    plat_schedule_key(t + 1, shifted ? WPARAM(VK_OEM_MINUS) : vk, false);
    if (shifted) plat_schedule_key(t + 2, VK_SHIFT, false);
    t += 50;
  }
}

std::vector<WPARAM> keys_of(const std::string& text) {
  std::vector<WPARAM> keys;
  for (char c : text) {
    // Virtual key codes of letters equal their upper-case ASCII codes, so 'a' becomes 'A'.
    if (c >= 'a' && c <= 'z') keys.push_back(WPARAM(c - 'a' + 'A'));
    else if (c == '.') keys.push_back(VK_OEM_PERIOD);
    else if (c == '/') keys.push_back(VK_OEM_2);
    else keys.push_back(WPARAM(c));  // digits, '_' (shifted by type_into)
  }
  return keys;
}

void key_after(DWORD ms, WPARAM vk) {
  const DWORD t = GetTickCount() + ms;
  plat_schedule_key(t, vk, true);
  plat_schedule_key(t + 1, vk, false);
}

// Clicks carry no link to their step: each runs the front of the queue. Steps must therefore be
// queued in the order of their due times.
void step_after(DWORD ms, std::function<void()> step) {
  host().steps.push_back(std::move(step));
  int w = 0, h = 0;
  plat_screen_size(&w, &h);
  const DWORD t = GetTickCount() + ms;
  plat_schedule_mouse_move(t, w / 2, h / 2);
  plat_schedule_button(t + 1, PLAT_BUTTON_RIGHT, true);
  plat_schedule_button(t + 2, PLAT_BUTTON_RIGHT, false);
}

namespace {

void arm_next() {
  Host& h = host();
  if (h.chain.empty()) {
    h.chain_armed = false;
    return;
  }
  Host::Chained next = std::move(h.chain.front());
  h.chain.pop_front();
  h.chain_armed = true;
  auto step = std::move(next.step);
  // The next step is armed only after this one returns, so its delay starts there. chain_armed
  // stays true meanwhile, so a chain_after call inside the step only queues.
  step_after(next.ms, [step] {
    step();
    arm_next();
  });
}

}  // namespace

void chain_after(DWORD ms, std::function<void()> step) {
  Host& h = host();
  h.chain.push_back({ms, std::move(step)});
  if (!h.chain_armed) arm_next();
}

std::string row_of(FI_form* form, int label, int row) {
  char text[1024] = {};
  int flag = 0, position = 0;
  FIg_get_row_text(form, label, row, 0, int(sizeof text), text, &flag, &position);
  return text;
}

}  // namespace editortest
