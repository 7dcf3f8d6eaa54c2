// The object system's tables and registration, the calls through the tables, the class
// name lookup and the abstract root class `univ`, whose methods only report that a
// class has to supply them. The grid, the drawable base class and the primitives live in
// files of their own.
#include "ray/mos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"

namespace {

// One flat table for all methods: the entry of a method for a class sits at
// mos_table_position[method] + class id. Until register_object_classes has run, the static storage
// holds null pointers, and a call through the tables then does nothing and prints nothing.
mos_generic_method method_array[MOS_TABLE_ENTRIES];

struct class_name_entry {
  const char* name;
  // 0 must stay unused as an id: mos_class_id answers it for an unknown name, and mos_method_entry
  // treats it as out of range.
  uint8_t id;
};
// Sorted by name for the binary search.
constexpr class_name_entry class_names[] = {
    {"complex_shape", MOS_CLASS_COMPLEX_SHAPE},
    {"cone", MOS_CLASS_CONE},
    {"ellipse", MOS_CLASS_ELLIPSE},
    {"graphic", MOS_CLASS_GRAPHIC},
    {"line", MOS_CLASS_LINE},
    {"rectangle", MOS_CLASS_RECTANGLE},
    {"revolved_ellipse", MOS_CLASS_REVOLVED_ELLIPSE},
    {"s_grid", MOS_CLASS_S_GRID},
    {"shape", MOS_CLASS_SHAPE},
    {"sphere", MOS_CLASS_SPHERE},
    {"sphere_section", MOS_CLASS_SPHERE_SECTION},
    {"tile", MOS_CLASS_TILE},
    {"torus", MOS_CLASS_TORUS},
    {"univ", MOS_CLASS_UNIV},
};

// Only reports: control returns to the caller, so the arguments of an abstract method keep the
// values they came in with.
void report_abstract(const char* method, int class_id) {
  qz_printf(3,
            "univ.%s --- class=%d\n        univ is an abstract class\n"
            "        this method must be overriden if used.\n",
            method, class_id);
}

// No object exists yet, so the class reported is the one asked for, and the caller's object
// pointer is left unset.
void univ_create(mos_object**, int class_id, const double*, const double*, int) {
  report_abstract("create", class_id);
}
void univ_intersect(mos_object* self, double*, double*, const double*, const double*,
                    mos_object**, mos_hit*) {
  report_abstract("intersect", self->class_id);
}
void univ_illuminate(mos_object* self, double*, const double*, const double*, mos_hit*) {
  report_abstract("illuminate", self->class_id);
}
void univ_shadow(mos_object* self, double, double, const double*, const double*, double*) {
  report_abstract("shadow", self->class_id);
}
void univ_add_me(mos_object* self) { report_abstract("add_me", self->class_id); }
// `link_object` takes the new object as well; it reports the same text and keeps nothing.
int univ_link_object(mos_object* self, mos_object*) {
  // The 0 tells mos_give_to_scene that the object was not kept, which makes it free the object.
  univ_add_me(self);
  return 0;
}
void univ_diag(mos_object* self) { report_abstract("diag", self->class_id); }

// The entry of `method` for class_id cast to the method's shape, or null when no class
// filled it (the caller then reports the uninitialized method).
template <class Fn>
Fn entry(mos_method method, int class_id) {
  const mos_generic_method fn = mos_method_entry(method, class_id);
  // The filler function doubles as the marker of an empty entry. The message is printed right here
  // and null returned, so the wrappers below merely skip the call.
  if (fn == &mos_uninitialized_method) {
    mos_uninitialized_method();
    return nullptr;
  }
  // The table has lost the real signature, so Fn must be the exact type the method was registered
  // with; calling through another type is undefined.
  return reinterpret_cast<Fn>(fn);
}

}  // namespace

// light_contribution tests this for null before tracing a shadow ray, but mos_give_to_scene does
// not, so a root must be in place before objects are handed over.
mos_object* scene_root = nullptr;

void mos_uninitialized_method() { std::printf("MOS error - Call to uninitialized method\n"); }

void mos_register_method(mos_method method, int class_id, int count, mos_generic_method fn) {
  // The upper bound is inclusive: count is the number of further classes after class_id, so class
  // 2 with count 3 fills 2, 3, 4 and 5, and count 0 fills one entry. Ids outside the table are
  // skipped silently.
  for (int id = class_id; id <= class_id + count; ++id) {
    const int at = mos_table_position[method] + id;
    if (id >= 1 && id <= MOS_CLASS_LAST && at >= 0 && at < MOS_TABLE_ENTRIES) method_array[at] = fn;
  }
}

mos_generic_method mos_method_entry(mos_method method, int class_id) {
  // Objects are made only by this program, but a stray id must not index past the array.
  if (class_id < 1 || class_id > MOS_CLASS_LAST) return &mos_uninitialized_method;
  return method_array[mos_table_position[method] + class_id];
}

void univ_register(int count) {
  mos_register(MOS_CREATE, MOS_CLASS_UNIV, count, &univ_create);
  mos_register(MOS_INTERSECT, MOS_CLASS_UNIV, count, &univ_intersect);
  mos_register(MOS_ILLUMINATE, MOS_CLASS_UNIV, count, &univ_illuminate);
  mos_register(MOS_SHADOW, MOS_CLASS_UNIV, count, &univ_shadow);
  mos_register(MOS_LINK_OBJECT, MOS_CLASS_UNIV, count, &univ_link_object);
  // An object whose class has no preprocess method of its own is therefore reported under the name
  // add_me.
  mos_register(MOS_PREPROCESS, MOS_CLASS_UNIV, count, &univ_add_me);
  mos_register(MOS_DIAG, MOS_CLASS_UNIV, count, &univ_diag);
}

// Has to run before the first call through the tables. Order matters, because a later registration
// overwrites an earlier one: univ covers its whole range, graphic then replaces its share, and the
// single classes put their own methods on top. Registering a base after its derived classes would
// wipe out their methods.
void register_object_classes() {
  for (mos_generic_method& fn : method_array) fn = &mos_uninitialized_method;
  univ_register(13);
  s_grid_register(0);
  graphic_register(11);
  tile_register(0);
  complex_shape_register(0);
  r_e_register(0);
  sphere_section_register(0);
  line_register(0);
  torus_register(0);
  sphere_register(0);
  cone_register(0);
  rectangle_register(0);
  shape_register(0);
  ellipse_register(0);
}

// Binary search over the half-open range lo to hi. For "cone", 14 names give mid 7 (s_grid), then
// 3 (graphic), then 1, the match. New names must be inserted in strcmp order, where an underscore
// sorts before the lowercase letters, as s_grid before shape shows.
uint8_t mos_class_id(const char* name) {
  size_t lo = 0;
  size_t hi = sizeof class_names / sizeof class_names[0];
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = std::strcmp(name, class_names[mid].name);
    if (c == 0) return class_names[mid].id;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0;
}

uint8_t mos_method_lookup(const char*) { return 0; }

// ---- Calls through the tables ----

void mos_diag(mos_object* self) {
  if (auto fn = entry<mos_diag_method>(MOS_DIAG, self->class_id)) fn(self);
}
void mos_illuminate(mos_object* self, double colour[3], const double origin[3],
                    const double direction[3], mos_hit* hit) {
  if (auto fn = entry<mos_illuminate_method>(MOS_ILLUMINATE, self->class_id))
    fn(self, colour, origin, direction, hit);
}
// The filter is changed in place: light_contribution passes its light intensity here. When the
// class has no entry, the intensity stays as it was and the light arrives in full.
void mos_shadow(mos_object* self, double t0, double t1, const double origin[3],
                const double direction[3], double filter[3]) {
  if (auto fn = entry<mos_shadow_method>(MOS_SHADOW, self->class_id))
    fn(self, t0, t1, origin, direction, filter);
}
void mos_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                   const double direction[3], mos_object** hit_object, mos_hit* hit) {
  if (auto fn = entry<mos_intersect_method>(MOS_INTERSECT, self->class_id))
    fn(self, t_min, t_best, origin, direction, hit_object, hit);
}
void mos_preprocess(mos_object* self) {
  if (auto fn = entry<mos_preprocess_method>(MOS_PREPROCESS, self->class_id)) fn(self);
}
// The root's class picks the method, not the class of the object being linked.
int mos_link_object(mos_object* root, mos_object* object) {
  if (auto fn = entry<mos_link_object_method>(MOS_LINK_OBJECT, root->class_id)) return fn(root, object);
  return 0;
}
// Takes ownership in either case. After false the object is already freed and must not be touched;
// it has to come from malloc, and nothing it points to is released.
bool mos_give_to_scene(mos_object* object) {
  if (mos_link_object(scene_root, object)) return true;
  std::free(object);
  return false;
}
// The class comes from the argument, as there is no object to ask. Set *out to null beforehand,
// since neither a missing entry nor univ's method writes it.
void mos_create(int class_id, mos_object** out, const double lo[3], const double hi[3], int flag) {
  if (auto fn = entry<mos_create_method>(MOS_CREATE, class_id)) fn(out, class_id, lo, hi, flag);
}
void mos_add(mos_object* grid, mos_object* object) {
  if (auto fn = entry<mos_add_method>(MOS_ADD, grid->class_id)) fn(grid, object);
}
void mos_add_me(mos_object* self) {
  if (auto fn = entry<mos_add_me_method>(MOS_ADD, self->class_id)) fn(self);
}
// The hit is passed by value, so the method cannot alter the caller's record, unlike in
// mos_texture_map. univ registers nothing for this method, so a class without one gets the
// uninitialized message and u, v and flag stay unset.
void mos_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                int* flag) {
  if (auto fn = entry<mos_get_uv_method>(MOS_GET_UV, self->class_id)) fn(self, hit, point, u, v, flag);
}
void mos_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u, double* v,
                     double pu[3], double pv[3], double ng[3]) {
  if (auto fn = entry<mos_texture_map_method>(MOS_TEXTURE_MAP, self->class_id))
    fn(self, hit, point, u, v, pu, pv, ng);
}
void mos_texture_color(mos_object* self, uint32_t* colour, const double origin[3],
                       const double direction[3], mos_hit* hit) {
  if (auto fn = entry<mos_texture_color_method>(MOS_TEXTURE_COLOR, self->class_id))
    fn(self, colour, origin, direction, hit);
}
void mos_no_method(mos_object* self) {
  if (auto fn = entry<mos_no_method_method>(MOS_NO_METHOD, self->class_id)) fn(self);
}
void mos_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                const double direction[3], mos_hit* hit) {
  if (auto fn = entry<mos_normal_method>(MOS_NORMAL, self->class_id))
    fn(self, normal, normal2, origin, direction, hit);
}
// With no entry for the class *overlaps is not written, so it needs a value before the call.
void mos_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  if (auto fn = entry<mos_bin_method>(MOS_BIN, self->class_id)) fn(self, lo, hi, overlaps);
}
void mos_calc_range(mos_object* self, double lo[3], double hi[3]) {
  if (auto fn = entry<mos_calc_range_method>(MOS_CALC_RANGE, self->class_id)) fn(self, lo, hi);
}
