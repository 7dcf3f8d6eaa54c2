// Display materials made from an element's own colour and surface word (the assignment
// file of the design file is not read yet), kept by name for the life of the program;
// handing the current material to a view's drawing context only when it changed; the
// background colour of shaded views.

#include "scout/material.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "scout/commands.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "forms/layer.h"

namespace {

constexpr float kFullByte = 255.0f;
constexpr float kFinishScale = 10.0f;
constexpr float kSyntheticAmbient = 0.1f;

// What the viewer remembers between lookups and between material hand-overs.
struct MaterialState {
  std::map<std::string, std::unique_ptr<display_material>> by_name;
  int file_index = -1;
  int level = -1, colour = -1;
  display_material* cached = nullptr;
  const ZBcontext* last_context = nullptr;
  const display_material* last_material = nullptr;
  int last_pattern = 0;
  uint32_t background = 0;
};

MaterialState& state() {
  static MaterialState s;
  return s;
}

uint8_t byte_of(float v) {
  const float scaled = v * kFullByte;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= kFullByte ? 255 : uint8_t(scaled);
}

// The material made from the element's colour (R, G, B) and surface bytes (t, r, s).
display_material* synthetic_material(uint32_t rgb, uint32_t trs) {
  const int R = (rgb >> 16) & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb & 0xFF;
  const int t = (trs >> 16) & 0xFF, r = (trs >> 8) & 0xFF, s = trs & 0xFF;
  char name[64];
  std::snprintf(name, sizeof name, "pwrf~r%03dg%03db%03dt%03dr%03ds%03d", R, G, B, t, r, s);
  const std::string key(name, strnlen(name, DISPLAY_MATERIAL_NAME));
  MaterialState& S = state();
  auto it = S.by_name.find(key);
  if (it != S.by_name.end()) return it->second.get();
  auto m = std::make_unique<display_material>();
  std::memset(m.get(), 0, sizeof(display_material));
  std::memcpy(m->name, key.data(), key.size());
  m->red = byte_of(float(R) / kFullByte);
  m->green = byte_of(float(G) / kFullByte);
  m->blue = byte_of(float(B) / kFullByte);
  m->spec_red = m->spec_green = m->spec_blue = byte_of(1.0f);
  m->transmit = byte_of(float(t) / kFullByte);
  m->reflect = byte_of(float(r) / kFullByte);
  m->refract = byte_of(float(s) / kFullByte);
  m->finish = uint8_t(0.0f * kFinishScale);
  m->diffuse = byte_of(1.0f - float(r) / kFullByte);
  m->specular = byte_of(float(r) / kFullByte);
  m->ambient = byte_of(kSyntheticAmbient);
  display_material* out = m.get();
  S.by_name.emplace(key, std::move(m));
  return out;
}

}  // namespace

display_material* lookup_material(int level, int colour_index, int file_index, uint32_t rgb,
                                  uint32_t trs, const void*) {
  MaterialState& S = state();
  if (file_index != S.file_index) {
    S.file_index = -1;
    if (file_index < 0) return nullptr;
    S.file_index = file_index;
    S.level = S.colour = -1;
  }
  if (level == S.level && colour_index == S.colour && S.cached) return S.cached;
  display_material* m = synthetic_material(rgb, trs);
  S.level = level;
  S.colour = colour_index;
  S.cached = m;
  return m;
}

void reset_material_lookup() {
  lookup_material(0, 0, -1, 0, 0, nullptr);
  state().cached = nullptr;
}

void forget_view_material() {
  state().last_context = nullptr;
  state().last_material = nullptr;
}

void set_view_material(viewer_view* view, display_material* m, uint32_t extra) {
  MaterialState& S = state();
  ZBcontext* ctx = view ? view->zb : nullptr;
  if (!ctx || !m) return;
  const int use_pattern = 0;
  if (ctx == S.last_context && m == S.last_material && use_pattern == S.last_pattern) return;
  S.last_context = ctx;
  S.last_material = m;
  S.last_pattern = use_pattern;
  // The context keeps the element's level (the low byte) for the lights' level test.
  ZBproperties(ctx, m->red, m->green, m->blue, m->spec_red, m->spec_green, m->spec_blue,
               m->reflect, m->transmit, m->finish, m->diffuse, m->specular, m->refract,
               m->ambient, int(extra & 0xFF));
}

int material_is_transparent(const display_material* m) { return m && m->transmit != 0; }

int material_pattern_in_units(const display_material*) { return 0; }

void draw_environment(viewer_view*) {}

void load_render_params(uint32_t default_background) {
  state().background = default_background & 0xFFFFFF;
}

uint32_t background_colour() { return state().background; }

int refresh_if_expose(uint32_t event_mask) {
  if (!(event_mask & REFRESH_EVENT)) return 0;
  refresh_window(nullptr);
  return 1;
}
