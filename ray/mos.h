// The object system of the ray tracer: class ids, the packed method tables and the typed
// calls through them, the common object header, the hit record and the list node. An
// object carries only its class id; every operation is looked up in the table of that
// method by the id. Classes fill the tables in their register functions, ancestors
// first, so that a descendant overwrites what it implements itself.
#pragma once

#include <cstdint>

struct PEN_ATOM;

// Class ids, in the order in which descendants follow their ancestor.
enum : int16_t {
  MOS_CLASS_UNIV = 1,
  MOS_CLASS_S_GRID = 2,
  MOS_CLASS_GRAPHIC = 3,
  MOS_CLASS_TILE = 4,
  MOS_CLASS_COMPLEX_SHAPE = 5,
  MOS_CLASS_REVOLVED_ELLIPSE = 6,
  MOS_CLASS_SPHERE_SECTION = 7,
  MOS_CLASS_LINE = 8,
  MOS_CLASS_TORUS = 9,
  MOS_CLASS_SPHERE = 10,
  MOS_CLASS_CONE = 11,
  MOS_CLASS_RECTANGLE = 12,
  MOS_CLASS_SHAPE = 13,
  MOS_CLASS_ELLIPSE = 14,
};
constexpr int MOS_CLASS_LAST = MOS_CLASS_ELLIPSE;

// The header that begins every object record.
struct mos_object {
  int16_t class_id;
  PEN_ATOM* material;  // the element's material; grids have none
};

// What an intersect call leaves for the later calls on the same hit: the ray parameter t
// of the hit, then two values of the class's own.
struct mos_hit {
  double t;
  double extra[2];
};

// A node of the scene root's object list and of the grid's cell lists. `order` is the
// object's number on the root's list; cell lists are kept sorted by it, so that they come
// out the same whether one thread or many did the binning.
struct mos_link {
  mos_object* data;
  mos_link* next;
  int64_t order;
};

// Methods, in the order of their tables in the packed array.
enum mos_method {
  MOS_DIAG,
  MOS_ILLUMINATE,
  MOS_SHADOW,
  MOS_INTERSECT,
  MOS_PREPROCESS,  // `preprocess`
  MOS_LINK_OBJECT,
  MOS_CREATE,
  MOS_S_GRID_FINE_BOX,
  MOS_S_GRID_FINE_LOOKUP,
  MOS_S_GRID_FINE_INSERT,
  MOS_S_GRID_FINE_INDEX,
  MOS_ADD,  // answered as `add` by the grid and as `add_me` by the drawable classes
  MOS_GET_UV,         // `get_uv`
  MOS_TEXTURE_MAP,    // `texture_map`
  MOS_TEXTURE_COLOR,  // `texture_color`
  MOS_NO_METHOD,  // a table that no class fills
  MOS_NORMAL,
  MOS_BIN,
  MOS_CALC_RANGE,
  MOS_METHOD_COUNT
};

// All tables lie in one array; a table starts at its position for class id 0 (which no
// class uses). Tables overlap only where the ids that reach them never meet.
constexpr int MOS_TABLE_ENTRIES = 199;
constexpr int mos_table_position[MOS_METHOD_COUNT] = {-1,  13,  27,  41,  55,  69,  83,
                                                      96,  97,  98,  99,  100, 112, 124,
                                                      136, 148, 160, 172, 184};

// The calling shapes of the methods. Points and directions are three doubles.
typedef void (*mos_generic_method)();
typedef void (*mos_diag_method)(mos_object* self);
typedef void (*mos_illuminate_method)(mos_object* self, double colour[3], const double origin[3],
                                      const double direction[3], mos_hit* hit);
typedef void (*mos_shadow_method)(mos_object* self, double t0, double t1, const double origin[3],
                                  const double direction[3], double filter[3]);
typedef void (*mos_intersect_method)(mos_object* self, double* t_min, double* t_best,
                                     const double origin[3], const double direction[3],
                                     mos_object** hit_object, mos_hit* hit);
typedef void (*mos_preprocess_method)(mos_object* self);
// Returns 1 when the root keeps the object, 0 when it leaves it to the caller.
typedef int (*mos_link_object_method)(mos_object* self, mos_object* object);
// `create` gets the id of the class it was called for, since the object does not exist yet.
typedef int (*mos_create_method)(mos_object** out, int class_id, const double lo[3],
                                 const double hi[3], int flag);
typedef void (*mos_add_method)(mos_object* grid, mos_object* object);
typedef void (*mos_add_me_method)(mos_object* self);
typedef void (*mos_get_uv_method)(mos_object* self, mos_hit hit, const double point[3], double* u,
                                  double* v, int* flag);
typedef void (*mos_texture_map_method)(mos_object* self, mos_hit* hit, const double point[3],
                                       double* u, double* v, double pu[3], double pv[3],
                                       double ng[3]);
typedef void (*mos_texture_color_method)(mos_object* self, uint32_t* colour, const double origin[3],
                                         const double direction[3], mos_hit* hit);
typedef void (*mos_no_method_method)(mos_object* self);
typedef void (*mos_normal_method)(mos_object* self, double normal[3], double normal2[3],
                                  const double origin[3], const double direction[3], mos_hit* hit);
typedef void (*mos_bin_method)(mos_object* self, const double lo[3], const double hi[3],
                               int* overlaps);
typedef void (*mos_calc_range_method)(mos_object* self, double lo[3], double hi[3]);

// ---- Registration ----
// Fills every entry with the uninitialized-method routine, then registers the classes in
// their fixed order. Called once before the command line is read.
void register_object_classes();
// Stores fn in the table of `method` for the ids class_id .. class_id + count.
void mos_register_method(mos_method method, int class_id, int count, mos_generic_method fn);
template <class Fn>
inline void mos_register(mos_method method, int class_id, int count, Fn fn) {
  mos_register_method(method, class_id, count, reinterpret_cast<mos_generic_method>(fn));
}
// The entry of `method` for class_id; the uninitialized-method routine for an id outside
// the classes.
mos_generic_method mos_method_entry(mos_method method, int class_id);

// What every entry holds until a class fills it: prints
// "MOS error - Call to uninitialized method\n" on standard output and returns.
void mos_uninitialized_method();

// The id of a class name (exact comparison), 0 when there is no such class.
uint8_t mos_class_id(const char* name);
// The method-name table is empty: always 0.
uint8_t mos_method_lookup(const char* name);

// Register functions of the classes, each storing its methods for its own id .. id + count.
void univ_register(int count);
void s_grid_register(int count);
void graphic_register(int count);
void tile_register(int count);
void complex_shape_register(int count);
void r_e_register(int count);
void sphere_section_register(int count);
void line_register(int count);
void torus_register(int count);
void sphere_register(int count);
void cone_register(int count);
void rectangle_register(int count);
void shape_register(int count);
void ellipse_register(int count);

// ---- Calls through the tables ----
// Each looks up the entry of the object's class (for mos_create, of class_id) and calls it;
// an unfilled entry prints the uninitialized-method text and leaves the outputs alone.
void mos_diag(mos_object* self);
void mos_illuminate(mos_object* self, double colour[3], const double origin[3],
                    const double direction[3], mos_hit* hit);
void mos_shadow(mos_object* self, double t0, double t1, const double origin[3],
                const double direction[3], double filter[3]);
void mos_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                   const double direction[3], mos_object** hit_object, mos_hit* hit);
void mos_preprocess(mos_object* self);
// 1 when the root keeps the object (for the rest of the run), 0 when it does not (an
// object outside the scene root's object window): the object stays the caller's.
int mos_link_object(mos_object* root, mos_object* object);
// Hands an object made in one block by check_malloc to the scene root; an object the root
// does not keep is freed. True when kept.
bool mos_give_to_scene(mos_object* object);
void mos_create(int class_id, mos_object** out, const double lo[3], const double hi[3], int flag);
void mos_add(mos_object* grid, mos_object* object);
void mos_add_me(mos_object* self);
void mos_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                int* flag);
void mos_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u, double* v,
                     double pu[3], double pv[3], double ng[3]);
void mos_texture_color(mos_object* self, uint32_t* colour, const double origin[3],
                       const double direction[3], mos_hit* hit);
void mos_no_method(mos_object* self);
void mos_normal(mos_object* self, double normal[3], double normal2[3], const double origin[3],
                const double direction[3], mos_hit* hit);
void mos_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
void mos_calc_range(mos_object* self, double lo[3], double hi[3]);

// The scene root: the top-level grid that every constructor links its object to.
extern mos_object* scene_root;
