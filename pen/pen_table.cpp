// Pen tables and pen atoms: one table per design file, the stack of current tables while
// reference files are read, the 97-bucket atom cache, and the effective symbology of an
// atom at a sample.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "util/util.h"

PEN_TABLE* pen_table_stack = nullptr;
int pen_table_force_ms_map = 0;
int pen_table_valid = 0;
int Pen_raster_noload = 0;

namespace {

// The key, bucket and search behind pen_key, pen_bucket and pen_atom_find, which every
// drawn element's lookup makes: here they are inlined (the library is position
// independent, so calls to the exported ones stay calls).
inline int key_of(int level, int colour) { return ((colour & 0xFF) << 6) + (level & 0x3F); }

inline int bucket_of(int key) {
  return static_cast<int>((static_cast<uint32_t>(key) * 56473u) % PEN_BUCKETS);
}

inline PEN_ATOM* find_in(PEN_ATOM* list, int id) {
  for (; list; list = list->next)
    if (list->id == id) return list;
  return nullptr;
}

PEN_TABLE* first_table = nullptr;  // the list of all tables, in order of opening
// The stack of current tables, kept apart from the tables so that the same table may be
// pushed twice and two pops still return to the one before.
std::vector<PEN_TABLE*> stack;

void set_current() { pen_table_stack = stack.empty() ? nullptr : stack.back(); }

void push(PEN_TABLE* table) {
  stack.push_back(table);
  set_current();
}

void default_symbology(int32_t rgb, SYMBOLOGY* s) {
  std::memset(s, 0, sizeof *s);
  uint32_t c = static_cast<uint32_t>(rgb) & 0xFFFFFFu;
  s->color[0] = static_cast<real>((c >> 16) & 0xFF) / real(255);
  s->color[1] = static_cast<real>((c >> 8) & 0xFF) / real(255);
  s->color[2] = static_cast<real>(c & 0xFF) / real(255);
  for (real& v : s->specular_color) v = 1;
  s->transmit = 0;
  s->reflect = 0;
  s->finish = real(0.9);
  s->refract = 1;
  s->ambient = real(0.1);
  s->diffuse = real(0.6);
  s->specular = real(0.4);
  s->tex_matrix[0] = s->tex_matrix[4] = s->tex_matrix[8] = 1;
  s->tex_weight = 1;
  s->raster = nullptr;
  s->bump_id = -1;
  s->bump_amplitude = 1;
  s->pen = -1;
  s->flags = pen_table_force_ms_map ? SYMB_FILE_FORM : 0;
}

PEN_ATOM* table_atom(PEN_TABLE* table, int level, int colour) {
  int key = key_of(level, colour);
  return find_in(table->buckets[bucket_of(key)], key);
}

// Fresnel: surfaces seen edge-on reflect more and let less through.
void apply_fresnel(SYMBOLOGY* s, real cos) {
  if (!(s->flags & SYMB_FRESNEL)) return;
  real c = std::fabs(cos);
  s->transmit *= c;
  s->reflect *= 1 - c;
  s->specular *= 1 - c;
}

void cut_out(SYMBOLOGY* s) {
  for (real& v : s->color) v = 1;
  s->transmit = 1;
  s->reflect = s->ambient = s->diffuse = s->specular = 0;
}

}  // namespace

int pen_key(int level, int colour) { return key_of(level, colour); }

int pen_bucket(int key) { return bucket_of(key); }

void sup_filename(char* name, const char* extension) {
  char* mark = nullptr;
  for (char* p = name; *p; p++)
    if (*p == '.' || *p == '/' || *p == '\\') mark = p;
  if (mark && *mark == '.') {
    std::strcpy(mark + 1, extension);
  } else {
    std::strcat(name, ".");
    std::strcat(name, extension);
  }
}

PEN_TABLE* pen_table_open(const char* name) {
  if (!name) return nullptr;
  size_t room = std::strlen(name) + 6;  // '.', up to four characters, terminator
  char* mat_name = static_cast<char*>(check_malloc("mat file name", room));
  std::strcpy(mat_name, name);
  sup_filename(mat_name, "mat");

  PEN_TABLE* table = first_table;
  PEN_TABLE* last = nullptr;
  for (; table; last = table, table = table->list_next)
    if (std::strcmp(table->name, mat_name) == 0) break;
  if (!table) {
    table = static_cast<PEN_TABLE*>(check_malloc("pen table", sizeof(PEN_TABLE)));
    for (PEN_ATOM*& b : table->buckets) b = nullptr;
    table->name = static_cast<char*>(check_malloc("pen tble name", std::strlen(mat_name) + 1));
    std::strcpy(table->name, mat_name);
    table->list_next = nullptr;
    if (last) last->list_next = table;
    else first_table = table;
    table->assignments = read_assignments(table->name);
    if (table->assignments) mtrnd_globals(table->assignments);
    else qz_printf(2, "Could not find %s\n", table->name);
  }
  std::free(mat_name);
  push(table);
  return table;
}

void pen_table_pop() {
  if (stack.empty()) return;
  stack.pop_back();
  set_current();
}

void pen_table_load() {
  for (PEN_TABLE* t = first_table; t; t = t->list_next) {
    stack.assign(1, t);
    set_current();
    if (mtrnd_is_assign(t->name)) pen_table_valid = 1;
    else qz_printf(2, "Error using %s\n", t->name);
  }
  // The tables' own sets keep their palettes (and so their materials) alive, so a pair
  // first met after this still finds its material.
  if (pen_table_valid) mater_cleanup();
  stack.clear();
  if (first_table) stack.push_back(first_table);
  set_current();
}

PEN_ATOM* pen_table_lookup(int level, int colour, int32_t rgb, int32_t, PEN_ATOM** atom) {
  PEN_ATOM* found = nullptr;
  if (PEN_TABLE* table = pen_table_stack) {
    int key = key_of(level, colour);
    PEN_ATOM** head = &table->buckets[bucket_of(key)];
    found = find_in(*head, key);
    if (!found) {
      SYMBOLOGY s;
      // The atom answers for every pair of its key, so the material is the key's pair's:
      // a level or colour beyond its range must not cache the default under a key that
      // an assigned pair shares.
      if (MATERIAL* m = assign_get_assignment(table->assignments, level & 0x3F, colour & 0xFF))
        mtrnd_hammer(m, &s);
      else
        default_symbology(rgb, &s);
      found = pen_atom_create(head, key, &s);
    }
  }
  if (atom) *atom = found;
  return found;
}

PEN_ATOM* pen_table_get_atom(int colour, int level, PEN_ATOM** atom) {
  PEN_ATOM* found = pen_table_stack ? table_atom(pen_table_stack, level, colour) : nullptr;
  if (atom) *atom = found;
  return found;
}

PEN_ATOM* pen_atom_create(PEN_ATOM** head, int id, const SYMBOLOGY* symbology) {
  PEN_ATOM* atom = static_cast<PEN_ATOM*>(check_malloc("pen atom", sizeof(PEN_ATOM)));
  atom->id = id;
  atom->symbology = *symbology;
  atom->next = *head;
  *head = atom;
  return atom;
}

PEN_ATOM* pen_atom_find(PEN_ATOM* list, int id) { return find_in(list, id); }

void pen_atom_set_symb(PEN_ATOM* atom, const SYMBOLOGY* symbology) { atom->symbology = *symbology; }

void pen_atom_get_symb(const PEN_ATOM* atom, SYMBOLOGY* symbology) { *symbology = atom->symbology; }

int pen_texture_needed(const PEN_ATOM* atom) {
  const SYMBOLOGY& s = atom->symbology;
  return s.raster || s.bump_id != -1 || (s.flags & SYMB_PENTONE_PATTERN);
}

int pen_atom_refer_1(const PEN_ATOM* atom, int32_t, int32_t, int32_t, real a, real b, real cos,
                     SYMBOLOGY* out) {
  *out = atom->symbology;
  apply_fresnel(out, cos);
  if (out->flags & SYMB_PENTONE_PATTERN) {
    out->tex_pos[0] = a;
    out->tex_pos[1] = b;
    return 0;
  }
  if ((out->flags & SYMB_PENTONE_COLOR) || !out->raster) return 0;
  out->tex_pos[0] = a;
  out->tex_pos[1] = b;
  const real* m = out->tex_matrix;
  real s = m[0] * a + m[1] * b + m[2];
  real t = m[3] * a + m[4] * b + m[5];
  int32_t texel = 0;
  if (raster_lookup2(out->raster, s, t, &texel) && (out->flags & SYMB_DECAL)) {
    cut_out(out);
    return 1;
  }
  out->color[0] = static_cast<real>((texel >> 16) & 0xFF) / real(255);
  out->color[1] = static_cast<real>((texel >> 8) & 0xFF) / real(255);
  out->color[2] = static_cast<real>(texel & 0xFF) / real(255);
  return 0;
}

namespace {

// The texel at texture coordinates (s, t) blended into the colour by the texture weight;
// 1 when a decal texel cuts the surface out. Pen-coded atoms and atoms without a raster
// texture keep their colour.
int blend_texel(SYMBOLOGY* out, real s, real t) {
  if ((out->flags & (SYMB_PENTONE_PATTERN | SYMB_PENTONE_COLOR)) || !out->raster) return 0;
  int32_t texel = 0;
  if (raster_lookup2(out->raster, s, t, &texel) && (out->flags & SYMB_DECAL)) {
    cut_out(out);
    return 1;
  }
  real w = out->tex_weight;
  for (int i = 0; i < 3; i++) {
    real texel_i = static_cast<real>((texel >> (16 - 8 * i)) & 0xFF) / real(255);
    out->color[i] = (1 - w) * out->color[i] + w * texel_i;
  }
  return 0;
}

}  // namespace

int pen_atom_refer_2(const PEN_ATOM* atom, int32_t, int32_t, int32_t, real a, real b, real s,
                     real t, real cos, SYMBOLOGY* out) {
  *out = atom->symbology;
  apply_fresnel(out, cos);
  out->tex_pos[0] = a;
  out->tex_pos[1] = b;
  out->tex_pos2[0] = s;
  out->tex_pos2[1] = t;
  return blend_texel(out, s, t);
}

int pen_atom_refer_2a(const PEN_ATOM* atom, real s, real t, real cos, SYMBOLOGY* out) {
  *out = atom->symbology;
  apply_fresnel(out, cos);
  return blend_texel(out, s, t);
}

void mtrnd_exec(PEN_TABLE* table) {
  if (!table) return;
  ASSIGNMENTS* set = read_assignments(table->name);
  if (!set) {
    qz_printf(2, "Could not find %s\n", table->name);
    return;
  }
  mtrnd_globals(set);
  for (int level = 1; level <= 63; level++)
    for (int colour = 0; colour <= 255; colour++) {
      MATERIAL* m = assign_get_assignment(set, level, colour);
      if (!m) continue;
      if (PEN_ATOM* atom = table_atom(table, level, colour)) mtrnd_hammer(m, &atom->symbology);
    }
  // The table now answers from the file as it is; the earlier set goes.
  assign_remove(table->assignments);
  table->assignments = set;
}

void mtrnd_forget_globals();  // mtrnd.cpp

void pen_reset() {
  for (PEN_TABLE* t = first_table; t;) {
    PEN_TABLE* next = t->list_next;
    for (PEN_ATOM* head : t->buckets)
      while (head) {
        PEN_ATOM* n = head->next;
        std::free(head);
        head = n;
      }
    assign_remove(t->assignments);
    std::free(t->name);
    std::free(t);
    t = next;
  }
  first_table = nullptr;
  stack.clear();
  set_current();
  pen_table_valid = 0;
  mtrnd_forget_globals();
  enviro_reset();
  raster_textures_reset();
}
