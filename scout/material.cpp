// Material symbology of the viewer: display materials found through the design file's
// assignment file or made from an element's colour, kept by name (and their pattern
// placements by image and numbers) for the life of the program; the hand-over to a view's
// drawing context; the environment cube; the rendering parameters; and the material
// editor's host hooks.

#include "scout/material.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "mated/editor.h"
#include "mated/host_hooks.h"
#include "mated/lookups.h"
#include "mater/mater.h"
#include "platform/paths.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/commands.h"
#include "scout/display_tree.h"
#include "scout/messages.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

constexpr float kSymFullByte = 255.0f;
constexpr float kSymFinishScale = 10.0f;
constexpr float kSymSyntheticAmbient = 0.1f;
// The material the editor's reassignment gives elements left without one.
constexpr int kSymDefaultRefractByte = 230;
constexpr float kSymDefaultRefract = 0.9f, kSymDefaultSpecular = 0.4f;
constexpr const char* kSymSyntheticName = "pwrf~r%03dg%03db%03dt%03dr%03ds%03d";
constexpr const char* kSymAssignmentMagic = "QZ_AS--0";
constexpr const char* kSymAssignmentExtension = ".mat";
// Longest design-file path the lookups take from the reader.
constexpr int kSymPathBuffer = 4096;
constexpr int kSymStatusField = 3, kSymPromptField = 2, kSymLeft = 3;
constexpr const char* kSymBlank = " ";
constexpr const char* kSymPickPrompt = "select color/level by object";
// Button transitions that do not stop the environment drawing (releases).
constexpr int kSymTransitionUp = 0, kSymTransitionUpAfterHold = 6;
// Cells along each edge of an environment face.
constexpr int kSymEnvironmentCells = 8;
constexpr int kSymSideClipPlanes = 4;
constexpr int kSymAmbientFull = 255;

// The loaded assignment data of one design file and the last lookup in it.
struct material_lookup {
  std::string path;       // the design file's assignment file
  bool is_assignment = false;
  int file_index = -1;
  int level = -1, colour = -1;
  display_material* result = nullptr;
  // What set_view_material last handed to a context.
  const ZBcontext* last_context = nullptr;
  const display_material* last_material = nullptr;
  int last_pattern = 0;
};

struct symbology_state {
  material_lookup lookup;
  std::map<std::string, std::unique_ptr<display_material>> materials;
  std::map<std::string, std::unique_ptr<pattern_desc>> patterns;
  int patterns_on = 0;
  uint32_t render_background = 0;
  uint32_t viewer_background = 0;
  std::string environment[ENVIRONMENT_FACES];
};

symbology_state& symbology() {
  static symbology_state s;
  return s;
}

uint8_t sym_byte(float v, float scale) {
  const float scaled = v * scale;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= kSymFullByte ? 255 : uint8_t(scaled);
}

// Names are told apart by their first 32 characters, as strncmp of 32 does.
std::string sym_name_key(const char* name) {
  return name ? std::string(name, strnlen(name, DISPLAY_MATERIAL_NAME)) : std::string();
}

float sym_unit_factor(int scale_mode) {
  if (scale_mode == MAT_SCALE_SUB) return float(design_uors_per_sub());
  if (scale_mode == MAT_SCALE_MASTER) return float(design_uors_per_master());
  return 1.0f;
}

// The image name, then the bytes of the numeric fields.
std::string sym_pattern_key(const pattern_desc& p) {
  std::string key = p.name;
  key += '\0';
  auto add = [&key](const void* bytes, size_t n) {
    key.append(static_cast<const char*>(bytes), n);
  };
  add(p.size, sizeof p.size);
  for (float v : {p.u_offset, p.v_offset, p.angle, p.u_scale, p.v_scale, p.weight,
                  p.unit_factor})
    add(&v, sizeof v);
  add(&p.flags, sizeof p.flags);
  return key;
}

// The shared descriptor of the material's pattern placement, made on first use; null
// without a pattern.
pattern_desc* sym_pattern_of(const MATERIAL_PROPERTIES& m) {
  if (!m.pattern || !*m.pattern) return nullptr;
  pattern_desc p{};
  p.size[0] = int16_t(m.pattern_size[0]);
  p.size[1] = int16_t(m.pattern_size[1]);
  p.u_offset = m.pattern_offset[0];
  p.v_offset = m.pattern_offset[1];
  p.angle = m.pattern_angle;
  p.unit_factor = sym_unit_factor(m.pattern_scalemode);
  p.u_scale = m.pattern_scale[0] * p.unit_factor;
  p.v_scale = m.pattern_scale[1] * p.unit_factor;
  p.weight = m.pattern_weight;
  p.flags = m.flags & (PATTERN_DESC_TRANSPARENT | PATTERN_DESC_FLIPPED);
  if (m.pattern_scalemode != MAT_SCALE_RELATIVE) p.flags |= PATTERN_DESC_IN_UNITS;
  p.name = m.pattern;
  auto& patterns = symbology().patterns;
  const std::string key = sym_pattern_key(p);
  auto it = patterns.find(key);
  if (it != patterns.end()) return it->second.get();
  auto made = std::make_unique<pattern_desc>(std::move(p));
  pattern_desc* out = made.get();
  patterns.emplace(key, std::move(made));
  return out;
}

// The material's values in the display material's units (every value truncated toward
// zero and held to a byte); the name is left alone.
void sym_fill(display_material* d, const MATERIAL_PROPERTIES& m) {
  d->red = sym_byte(m.color[0], kSymFullByte);
  d->green = sym_byte(m.color[1], kSymFullByte);
  d->blue = sym_byte(m.color[2], kSymFullByte);
  d->spec_red = sym_byte(m.specular_color[0], kSymFullByte);
  d->spec_green = sym_byte(m.specular_color[1], kSymFullByte);
  d->spec_blue = sym_byte(m.specular_color[2], kSymFullByte);
  d->reflect = sym_byte(m.reflect, kSymFullByte);
  d->transmit = sym_byte(m.transmit, kSymFullByte);
  d->finish = sym_byte(m.finish, kSymFinishScale);
  d->diffuse = sym_byte(m.diffuse, kSymFullByte);
  d->specular = sym_byte(m.specular, kSymFullByte);
  d->refract = sym_byte(m.refract, kSymFullByte);
  d->ambient = sym_byte(m.ambient, kSymFullByte);
  d->fresnel = (m.flags & MAT_FRESNEL) ? 1 : 0;
  d->pattern = sym_pattern_of(m);
}

// The display material of that name: the one kept already (the first definition of a name
// stays until redefine_material), else a new one made from the material. Null when no
// memory is left.
display_material* make_display_material(const MATERIAL_PROPERTIES& m, const char* name) {
  try {
    auto& materials = symbology().materials;
    const std::string key = sym_name_key(name);
    auto it = materials.find(key);
    if (it != materials.end()) return it->second.get();
    auto d = std::make_unique<display_material>();
    std::memset(d.get(), 0, sizeof(display_material));
    std::memcpy(d->name, key.data(), key.size());
    sym_fill(d.get(), m);
    display_material* out = d.get();
    materials.emplace(key, std::move(d));
    return out;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The material made from an element's colour (R, G, B) and surface bytes (t, r, s).
MATERIAL_PROPERTIES sym_synthetic(uint32_t rgb, uint32_t trs, char (&name)[64]) {
  const int R = (rgb >> 16) & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb & 0xFF;
  const int t = (trs >> 16) & 0xFF, r = (trs >> 8) & 0xFF, s = trs & 0xFF;
  std::snprintf(name, sizeof name, kSymSyntheticName, R, G, B, t, r, s);
  MATERIAL_PROPERTIES m{};
  m.color[0] = float(R) / kSymFullByte;
  m.color[1] = float(G) / kSymFullByte;
  m.color[2] = float(B) / kSymFullByte;
  m.specular_color[0] = m.specular_color[1] = m.specular_color[2] = 1.0f;
  m.transmit = float(t) / kSymFullByte;
  m.reflect = float(r) / kSymFullByte;
  m.refract = float(s) / kSymFullByte;
  m.finish = 0.0f;
  m.diffuse = 1.0f - float(r) / kSymFullByte;
  m.specular = float(r) / kSymFullByte;
  m.ambient = kSymSyntheticAmbient;
  return m;
}

bool sym_named(const PWRF_CPLXHEAD* element) {
  return element && strnlen(element->material, sizeof element->material) > 0;
}

std::string sym_design_path(int file_index) {
  char buffer[kSymPathBuffer] = "";
  PWRF_FILE* f = design_file_of_index(file_index);
  if (!f || !pwrf_get_fname(f, buffer, kSymPathBuffer)) {
    if (f) return f->file_name;
    return std::string();
  }
  return buffer;
}

// The file name after the last '/' or '\'.
const char* sym_base_name(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

bool sym_primary_shaded() {
  const viewer_view* p = viewer().primary_view;
  return p && (p->flags & VIEW_SHADED);
}

void sym_redraw_primary() {
  if (sym_primary_shaded()) update_view(viewer().primary_view);
}

// ---- Environment ----

// Four corners on the unit cube of each face, in the viewer's slot order.
constexpr float kSymFaces[ENVIRONMENT_FACES][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},      // top, z = +1
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},  // bottom, z = -1
    {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}},  // left, x = -1
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},      // right, x = +1
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},      // front, y = +1
    {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},  // back, y = -1
};

// Whether one of the view's first four side planes has all four directions behind it.
bool sym_outside_view(const viewer_view* v, const float (&d)[4][3]) {
  for (int p = 0; p < kSymSideClipPlanes; ++p) {
    bool all_behind = true;
    for (int c = 0; c < 4 && all_behind; ++c)
      if (!(vec3::dot(v->clip_normal[p], d[c]) < 0.0f)) all_behind = false;
    if (all_behind) return true;
  }
  return false;
}

// False when the drawing is to stop: a deleted window, or a button pressed.
bool sym_environment_goes_on() {
  uint32_t pending = 0;
  Inq_events(&pending);
  if (pending & DELETE_EVENT) return false;
  if (pending & BUTTON_EVENT) {
    int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
    if (Peek_button_data(&win, &x, &y, &button, &transition, &time) == 0 &&
        transition != kSymTransitionUp && transition != kSymTransitionUpAfterHold)
      return false;
    Flush_button_events();
  }
  return true;
}

// One cell of a face, placed at the middle of the view's depth range in front of the eye
// (a cell reaching the eye's plane is left out).
void sym_draw_cell(viewer_view* v, const std::string& image, const float (&d)[4][3],
                   const float w[3], const float e1[3], const float e2[3]) {
  ZBcontext* ctx = v->zb;
  const float D = (v->near + v->far) / 2.0f;
  float points[4][3], normals[4][3], u[4], vv[4];
  for (int c = 0; c < 4; ++c) {
    const float along = vec3::dot(d[c], w);
    if (!(along > 0.0f)) return;  // a direction at or behind the eye's plane has no point
    const float t = D / along;
    for (int k = 0; k < 3; ++k) {
      points[c][k] = v->eye[k] + d[c][k] * t;
      normals[c][k] = -w[k];
    }
    u[c] = 0.5f + 0.5f * vec3::dot(d[c], e1);
    vv[c] = 0.5f - 0.5f * vec3::dot(d[c], e2);
  }
  ZBproperties(ctx, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSymAmbientFull, 0);
  ZBpattern(ctx, image.c_str(), 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0);
  ZBfacet(ctx, 0, 4, &points[0][0], &normals[0][0], u, vv);
}

// Draws the face's cells; false when the user stopped the drawing.
bool sym_draw_face(viewer_view* v, int face, const float w[3]) {
  const float (&c)[4][3] = kSymFaces[face];
  if (sym_outside_view(v, c)) return true;
  float e1[3], e2[3], step1[3], step2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = (c[1][k] - c[0][k]) / 2.0f;
    e2[k] = (c[2][k] - c[1][k]) / 2.0f;
    step1[k] = (c[1][k] - c[0][k]) / float(kSymEnvironmentCells);
    step2[k] = (c[2][k] - c[1][k]) / float(kSymEnvironmentCells);
  }
  const std::string& image = symbology().environment[face];
  for (int i = 0; i < kSymEnvironmentCells; ++i) {
    for (int j = 0; j < kSymEnvironmentCells; ++j) {
      float cell[4][3];
      const int at[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 3; ++k)
          cell[q][k] = c[0][k] + step1[k] * float(at[q][0]) + step2[k] * float(at[q][1]);
      if (!sym_outside_view(v, cell)) sym_draw_cell(v, image, cell, w, e1, e2);
      if (!sym_environment_goes_on()) return false;
    }
  }
  return true;
}

}  // namespace

// ---- Lookups ----

std::string assignment_file_name(const std::string& design_path) {
  const size_t base = design_path.find_last_of("/\\");
  const size_t from = base == std::string::npos ? 0 : base + 1;
  const size_t dot = design_path.rfind('.');
  if (dot == std::string::npos || dot < from) return design_path + kSymAssignmentExtension;
  return design_path.substr(0, dot) + kSymAssignmentExtension;
}

bool is_assignment_file(const char* path) {
  if (!path || !*path) return false;
  FILE* f = plat_fopen(path, "rb");
  if (!f) return false;
  // The first word, as a "%s" scan would take it, compared within a buffer one longer
  // than the word sought: a longer word cannot match, and nothing past the buffer is read.
  char word[16] = {};
  const size_t want = std::strlen(kSymAssignmentMagic);
  int ch = 0;
  do ch = std::fgetc(f);
  while (ch != EOF && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
                       ch == '\f'));
  size_t n = 0;
  while (ch != EOF && !(ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
                        ch == '\f') &&
         n <= want) {
    word[n++] = char(ch);
    ch = std::fgetc(f);
  }
  std::fclose(f);
  return n == want && std::memcmp(word, kSymAssignmentMagic, want) == 0;
}

display_material* lookup_material(int level, int colour_index, int file_index, uint32_t rgb,
                                  uint32_t trs, const PWRF_CPLXHEAD* element) {
  material_lookup& L = symbology().lookup;
  if (file_index != L.file_index) {
    if (L.file_index >= 0 && L.is_assignment) mater_cleanup();
    L.file_index = -1;
    L.is_assignment = false;
    L.result = nullptr;
    if (file_index < 0) return nullptr;
    L.path = assignment_file_name(sym_design_path(file_index));
    L.is_assignment = is_assignment_file(L.path.c_str());
    L.file_index = file_index;
    L.level = L.colour = -1;
  }
  if (file_index < 0) return nullptr;
  const bool named = sym_named(element);
  if (!named && level == L.level && colour_index == L.colour && L.result) return L.result;

  std::string name = named ? sym_name_key(element->material) : std::string();
  MATERIAL_PROPERTIES found{};
  bool have = false;
  if (L.is_assignment) {
    if (named) {
      have = read_assigned_definition(L.path.c_str(), name.c_str(), &found) == 1;
    } else {
      std::string palette;
      if (find_assigned_material(L.path.c_str(), level, colour_index, &palette, &name) == 1)
        have = read_palette_material(palette.c_str(), name.c_str(), &found) == 1;
    }
  }
  display_material* d = nullptr;
  if (have) {
    d = make_display_material(found, name.c_str());
    material_free_properties(&found);
  } else {
    char synthetic[64];
    const MATERIAL_PROPERTIES m = sym_synthetic(rgb, trs, synthetic);
    d = make_display_material(m, named ? name.c_str() : synthetic);
  }
  if (named) {
    L.level = L.colour = -1;
    L.result = nullptr;
  } else {
    L.level = level;
    L.colour = colour_index;
    L.result = d;
  }
  return d;
}

display_material* element_material(const PWRF_CPLXHEAD* e) {
  if (!e) return nullptr;
  return lookup_material(e->level, e->color, e->ref, uint32_t(e->rgb), uint32_t(e->rgb2), e);
}

void reset_material_lookup() { lookup_material(0, 0, -1, 0, 0, nullptr); }

// ---- Hand-over to the drawing context ----

void forget_view_material() {
  material_lookup& L = symbology().lookup;
  L.last_context = nullptr;
  L.last_material = nullptr;
  L.last_pattern = 0;
}

void set_view_material(viewer_view* view, display_material* m, uint32_t extra) {
  symbology_state& S = symbology();
  material_lookup& L = S.lookup;
  ZBcontext* ctx = view ? view->zb : nullptr;
  if (!ctx || !m) return;
  const bool textured_gl = ctx->zbtype == ZB_OPENGL && ZBtexture_objects(ctx);
  const int use_pattern = S.patterns_on && m->pattern && (textured_gl || !view->repeat);
  if (ctx == L.last_context && m == L.last_material && use_pattern == L.last_pattern) return;
  L.last_context = ctx;
  L.last_material = m;
  L.last_pattern = use_pattern;
  // The context keeps the element's level (the low byte) for the lights' level test.
  ZBproperties(ctx, m->red, m->green, m->blue, m->spec_red, m->spec_green, m->spec_blue,
               m->reflect, m->transmit, m->finish, m->diffuse, m->specular, m->refract,
               m->ambient, int(extra & 0xFF));
  if (use_pattern) {
    const pattern_desc& p = *m->pattern;
    ZBpattern(ctx, p.name.c_str(), p.u_offset, p.v_offset, p.angle, p.u_scale, p.v_scale,
              p.weight, p.flags & PATTERN_DESC_FLIPPED, p.flags & PATTERN_DESC_TRANSPARENT,
              p.flags & PATTERN_DESC_IN_UNITS);
  }
}

int material_is_transparent(const display_material* m) { return m && m->transmit != 0; }

int material_pattern_in_units(const display_material* m) {
  return m && m->pattern &&
         (m->pattern->flags & ~(PATTERN_DESC_TRANSPARENT | PATTERN_DESC_FLIPPED)) != 0;
}

void draw_environment(viewer_view* v) {
  symbology_state& S = symbology();
  if (!v || !v->zb || !S.patterns_on || v->repeat || !(v->flags & VIEW_PERSPECTIVE) ||
      v->clip_count < kSymSideClipPlanes)
    return;
  bool any = false;
  for (const std::string& path : S.environment) any = any || !path.empty();
  if (!any) return;
  Flush_button_events();
  float w[3];
  vec3::sub(w, v->target, v->eye);
  if (vec3::is_zero(w)) {
    w[0] = 0.0f;
    w[1] = 1.0f;
    w[2] = 0.0f;
  } else {
    vec3::normalize(w);
  }
  for (int face = 0; face < ENVIRONMENT_FACES; ++face) {
    if (S.environment[face].empty()) continue;
    if (!sym_draw_face(v, face, w)) break;
  }
  ZBreset(v->zb);
  // The faces left their properties in the context: the next element hands its own over.
  forget_view_material();
}

// ---- Rendering parameters ----

void apply_render_params(const RENDER_PARAMS* params) {
  symbology_state& S = symbology();
  for (std::string& path : S.environment) path.clear();
  if (!params) {
    S.render_background = S.viewer_background;
    return;
  }
  uint32_t packed = 0;
  for (int k = 0; k < 3; ++k)
    packed = (packed << 8) | sym_byte(params->background[k], kSymFullByte);
  if (params->flags & RENDER_OVERRIDE_BACKGROUND) {
    S.render_background = packed;
    S.viewer_background = packed;
  } else {
    S.render_background = S.viewer_background;
  }
  if (!(params->flags & RENDER_ENVIRONMENT)) return;
  // The record holds the faces as top, bottom, right, left, front, back.
  const struct {
    const char* path;
    int slot;
  } faces[] = {{params->top, ENVIRONMENT_TOP},     {params->bottom, ENVIRONMENT_BOTTOM},
               {params->right, ENVIRONMENT_RIGHT}, {params->left, ENVIRONMENT_LEFT},
               {params->front, ENVIRONMENT_FRONT}, {params->back, ENVIRONMENT_BACK}};
  for (const auto& f : faces)
    if (f.path) S.environment[f.slot] = f.path;
}

void load_render_params(uint32_t default_background) {
  symbology_state& S = symbology();
  S.viewer_background = default_background & 0xFFFFFF;
  RENDER_PARAMS* params = nullptr;
  const std::string design = sym_design_path(0);
  // A missing file, or one that is no assignment file, gives the defaults silently, as
  // the lookups pass it over (reading it would warn of its first word at every start).
  const std::string path = design.empty() ? std::string() : assignment_file_name(design);
  if (!path.empty() && is_assignment_file(path.c_str()))
    params = read_assignment_params(path.c_str());
  if (params) {
    apply_render_params(params);
    render_params_free(params);
    return;
  }
  S.render_background = S.viewer_background;
  for (std::string& path : S.environment) path.clear();
}

uint32_t background_colour() { return symbology().render_background; }

uint32_t viewer_background() { return symbology().viewer_background; }

const std::string& environment_image(int slot) {
  static const std::string none;
  if (slot < 0 || slot >= ENVIRONMENT_FACES) return none;
  return symbology().environment[slot];
}

// ---- Keyins ----

int patterns_enabled() { return symbology().patterns_on; }

void cmd_pattern_on(menu_entry*) {
  symbology().patterns_on = 1;
  Set_msg_field(kSymStatusField, kSymLeft, lookup_message("pattern_enabled"));
}

void cmd_pattern_off(menu_entry*) {
  symbology().patterns_on = 0;
  Set_msg_field(kSymStatusField, kSymLeft, lookup_message("pattern_disabled"));
}

// ---- The material editor ----

// "mat editor" and "surfacer": the editor on the design file's directory (where the
// assignment files lie beside their design files), the suite's palettes, images, bump
// maps and editor resources, with the base names of the loaded design files. The viewer
// picks elements; a true-colour display gets the editor's true-colour forms.
void cmd_mat_editor(menu_entry*) {
  const viewer_state& s = viewer();
  std::vector<std::string> names;
  for (int i = 0; i < int(std::size(pwrf_references)); ++i) {
    PWRF_FILE* f = design_file_of_index(i);
    if (!f) continue;
    char path[kSymPathBuffer] = "";
    names.push_back(sym_base_name(pwrf_get_fname(f, path, kSymPathBuffer) ? path : f->file_name));
  }
  std::vector<const char*> list;
  for (const std::string& n : names) list.push_back(n.c_str());
  const std::string root = s.root_dir + "/";
  const int options = MAT_EDITOR_SAVE_UNDER | MAT_EDITOR_CAN_PICK |
                      (s.true_color ? MAT_EDITOR_TRUE_COLOUR : 0);
  if (!mat_editor_open(s.dgn_dir.c_str(), (root + "palettes/").c_str(),
                       (root + "images/").c_str(), (root + "bumps/").c_str(),
                       (root + "mat/").c_str(), s.true_color_mode,
                       list.empty() ? nullptr : list.data(), int(list.size()), options))
    return;
  mat_editor_run();
}

// ---- Host hooks of the material editor ----

int find_design_file(const char* name, int* index) {
  int found = -1;
  if (name) {
    for (int i = 0; i < int(std::size(pwrf_references)) && found < 0; ++i) {
      PWRF_FILE* f = design_file_of_index(i);
      if (!f) continue;
      char path[kSymPathBuffer] = "";
      const char* full = pwrf_get_fname(f, path, kSymPathBuffer) ? path : f->file_name;
      if (std::strcmp(sym_base_name(full), name) == 0) found = i;
    }
  }
  if (index) *index = found;
  return found;
}

namespace {

struct sym_reassignment {
  const uint8_t* mask;
  display_material* material;  // null: each element gets its own default
};

bool sym_selected(const uint8_t* mask, const display_object* o) {
  return (mask[object_file_index(o)] & HOST_MASK_FILE) &&
         (mask[object_level(o)] & HOST_MASK_LEVEL) &&
         (mask[object_colour_index(o)] & HOST_MASK_COLOUR);
}

// The editor's default for an element without an assignment: its own colour, no
// transparency or reflection, refraction 0.9, specular 0.4.
display_material* sym_default_material(uint32_t rgb) {
  const int R = (rgb >> 16) & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb & 0xFF;
  char name[64];
  std::snprintf(name, sizeof name, kSymSyntheticName, R, G, B, 0, 0, kSymDefaultRefractByte);
  MATERIAL_PROPERTIES m{};
  m.color[0] = float(R) / kSymFullByte;
  m.color[1] = float(G) / kSymFullByte;
  m.color[2] = float(B) / kSymFullByte;
  m.specular_color[0] = m.specular_color[1] = m.specular_color[2] = 1.0f;
  m.refract = kSymDefaultRefract;
  m.diffuse = 1.0f;
  m.specular = kSymDefaultSpecular;
  m.ambient = kSymSyntheticAmbient;
  return make_display_material(m, name);
}

int sym_reassign_one(display_object* o, void* user) {
  const auto* r = static_cast<const sym_reassignment*>(user);
  if (o->class_id == RTREE || !sym_selected(r->mask, o)) return 0;
  if (r->material) {
    o->material = r->material;
    if (material_is_transparent(r->material))
      o->symbology |= SYMB_TRANSPARENT;
    else
      o->symbology &= ~SYMB_TRANSPARENT;
  } else if (display_material* d = sym_default_material(o->color)) {
    o->material = d;
  }
  return 0;
}

}  // namespace

void reassign_material(const uint8_t* mask, const MATERIAL_PROPERTIES* material,
                       const uint32_t*, const char* name) {
  if (!mask) return;
  sym_reassignment r{mask, nullptr};
  if (material) {
    r.material = make_display_material(*material, name ? name : "");
    if (!r.material) return;
  }
  if (display_object* root = display_tree().display_root)
    rtree_walk(root, sym_reassign_one, &r);
  forget_view_material();
  sym_redraw_primary();
}

void redefine_material(const MATERIAL_PROPERTIES* material, const char* name, int redraw) {
  if (material && name) {
    auto& materials = symbology().materials;
    auto it = materials.find(sym_name_key(name));
    if (it != materials.end()) {
      try {
        sym_fill(it->second.get(), *material);
      } catch (const std::bad_alloc&) {
        it->second->pattern = nullptr;
      }
      forget_view_material();
    }
  }
  if (redraw) sym_redraw_primary();
}

int pick_element_symbology(std::string* file_name, int* level, int* colour,
                           MATERIAL_PROPERTIES* material) {
  Set_msg_field(kSymPromptField, kSymLeft, lookup_message(kSymPickPrompt));
  viewer_view* view = nullptr;
  int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
  get_data_point(&view, &x, &y, &dbl, &reset, &deleted, nullptr, nullptr);
  if (reset || deleted || !view) {
    Set_msg_field(kSymPromptField, kSymLeft, kSymBlank);
    return 0;
  }
  display_object* found = nullptr;
  float hit[3] = {0, 0, 0};
  locate_element(view, x, y, &found, hit);
  Set_msg_field(kSymPromptField, kSymLeft, kSymBlank);
  if (!found) return 0;
  if (file_name) {
    file_name->clear();
    if (PWRF_FILE* f = design_file_of_index(object_file_index(found))) {
      char path[kSymPathBuffer] = "";
      *file_name = sym_base_name(pwrf_get_fname(f, path, kSymPathBuffer) ? path : f->file_name);
    }
  }
  if (level) *level = object_level(found);
  if (colour) *colour = object_colour_index(found);
  const display_material* d = found->material;
  if (material && d) {
    material->color[0] = float(d->red) / kSymFullByte;
    material->color[1] = float(d->green) / kSymFullByte;
    material->color[2] = float(d->blue) / kSymFullByte;
    material->specular_color[0] = float(d->spec_red) / kSymFullByte;
    material->specular_color[1] = float(d->spec_green) / kSymFullByte;
    material->specular_color[2] = float(d->spec_blue) / kSymFullByte;
    material->reflect = float(d->reflect) / kSymFullByte;
    material->transmit = float(d->transmit) / kSymFullByte;
    material->diffuse = float(d->diffuse) / kSymFullByte;
    material->specular = float(d->specular) / kSymFullByte;
    material->refract = float(d->refract) / kSymFullByte;
    material->ambient = float(d->ambient) / kSymFullByte;
    material->finish = float(d->finish) / kSymFinishScale;
    if (d->fresnel)
      material->flags |= MAT_FRESNEL;
    else
      material->flags &= ~MAT_FRESNEL;
    const pattern_desc* p = d->pattern;
    material->pattern_size[0] = p ? p->size[0] : 0;
    material->pattern_size[1] = p ? p->size[1] : 0;
    material->pattern_offset[0] = p ? p->u_offset : 0.0f;
    material->pattern_offset[1] = p ? p->v_offset : 0.0f;
    material->pattern_angle = p ? p->angle : 0.0f;
    material->pattern_scale[0] = p && p->unit_factor != 0.0f ? p->u_scale / p->unit_factor : 0.0f;
    material->pattern_scale[1] = p && p->unit_factor != 0.0f ? p->v_scale / p->unit_factor : 0.0f;
    material->pattern = p ? strdup(p->name.c_str()) : nullptr;
  }
  return 1;
}

int refresh_if_expose(uint32_t event_mask) {
  if (!(event_mask & REFRESH_EVENT)) return 0;
  refresh_window(nullptr);
  return 1;
}
