// Display objects and the display tree: every element the design-file reader hands to the
// viewer is kept as a display object of a display class, filed in an octree whose nodes
// are display objects of the class RTREE. The four method tables dispatch drawing, fitting
// and location by class. The tree draws views front to back with per-view display marks
// and culling, defers transparent objects to later passes, stops on a press, and answers
// pick rays with the nearest hits.
#pragma once

#include <cstdint>

struct viewer_view;
struct display_material;

// Display classes.
enum display_class_id : int16_t {
  GRAPHIC = 0,
  ARC = 1,
  BSURF = 2,
  CSHAPE = 3,
  ELLIPSE = 4,
  LSTRING = 5,
  PROJ_ARC = 6,
  REV_ARC = 7,
  RTREE = 8,
  SHAPE = 9,
  FACET = 10,
  TEXT = 11,
  REV_COMPLEX = 12,
  PROJ_COMPLEX = 13,
};
constexpr int DISPLAY_CLASSES = 14;

// Bits of display_object::symbology.
constexpr uint32_t SYMB_LEVEL_MASK = 0xFF;
constexpr int SYMB_COLOUR_SHIFT = 8;
constexpr int SYMB_FILE_SHIFT = 16;
constexpr int SYMB_MARK_SHIFT = 24;  // + view number: the object is displayed in that view
constexpr uint32_t SYMB_ELEMENT_BITS = 0x00FFFFFF;
constexpr uint32_t SYMB_MARKS = 0xFF000000;  // display marks and the transparency bit
constexpr uint32_t SYMB_TRANSPARENT = 0x80000000;

// The common head of every display object; a class's data follows it in the same block,
// which malloc gives and free releases.
struct display_object {
  int16_t class_id;
  uint32_t symbology;
  uint32_t color;  // 0x00RRGGBB
  display_material* material;
  display_object* next;  // the next object of the same tree node
  float range_min[3];
  float range_max[3];
};

inline int object_level(const display_object* o) { return int(o->symbology & SYMB_LEVEL_MASK); }
inline int object_colour_index(const display_object* o) {
  return int((o->symbology >> SYMB_COLOUR_SHIFT) & 0xFF);
}
inline int object_file_index(const display_object* o) {
  return int((o->symbology >> SYMB_FILE_SHIFT) & 0xFF);
}
// Level, colour index and design-file index into bits 0-23; the upper byte is kept.
void set_object_symbology(display_object* o, int level, int colour_index, int file_index);

// A tree node: `next` of the head leads its own object list; the range is its cell.
constexpr int RTREE_CHILDREN = 8;
struct rtree_node {
  display_object head;
  display_object* children[RTREE_CHILDREN];
  float centre[3];
};

// The greatest depth of the tree (the root is level 1).
constexpr int RTREE_LEVELS = 13;
// The cell the root takes when level-transformed objects are isolated.
constexpr float RTREE_ISOLATION_EXTENT = 2.0e9f;
// Hits the locate command asks for.
constexpr int LOCATE_MAX_HITS = 10;

// ---- Method tables ----
using draw_method = void (*)(display_object* object, viewer_view* view);
using fit_method = void (*)(display_object* object, viewer_view* view, int n, float (*points)[3],
                            const float (*normals)[3], int* count);
using locate_method = void (*)(display_object* object, float ox, float oy, float oz, float dx,
                               float dy, float dz, int max_hits, display_object** hits,
                               float* distances, int* hit_count, viewer_view* view);
struct display_class_methods {
  draw_method draw_shaded[DISPLAY_CLASSES];
  fit_method fit[DISPLAY_CLASSES];
  locate_method locate[DISPLAY_CLASSES];
  draw_method draw_wire[DISPLAY_CLASSES];
};
display_class_methods& display_methods();

// One cell of the list of transparent objects deferred to the transparency passes.
struct deferred_cell {
  deferred_cell* next;
  display_object* object;
};

// The tree and the state of its walks.
struct display_tree_state {
  display_object* display_root = nullptr;
  int level_xform_drawn = 0;  // a draw method drew an object through its level transform
  int update_abort = 0;       // the walk in progress stops
  deferred_cell* deferred_list = nullptr;
  int insert_depth = 0;       // recursion depth of insertion and the draw walks
  int walk_depth = 0;
  int walk_stop = 0;
  int locate_depth = 0;
  int child_order[RTREE_CHILDREN] = {0, 1, 2, 3, 4, 5, 6, 7};
  uint32_t draw_view_bit = 0;
};
display_tree_state& display_tree();

// ---- Classes ----
// Fills the tables with the defaults, then registers every class (and their placement
// functions with the design-file reader).
void init_display_classes();
void register_rtree_class();
void register_arc_class();
void register_lstring_class();
void register_ellipse_class();
void register_shape_facet_classes();
// B-spline surfaces, complex shapes, arc surfaces, text and complex surfaces.
void register_bsurf_class();
void register_cshape_class();
void register_proj_arc_class();
void register_rev_arc_class();
void register_text_class();
void register_rev_complex_class();
void register_proj_complex_class();
// A shape of count points (3 to 101 kept) whose pattern u runs from u_start to u_end of
// u_total across it (0, 1, 1 for a plain shape); dropped when its points give no normal.
void shape_build(float u_start, float u_end, float u_total, int level, int colour_index,
                 int32_t rgb, int32_t trs, int count, const float* points, int file_index);
// The class name the element information shows; "" for classes without one.
const char* display_class_name(int class_id);

// ---- The tree ----
// A new node of the box (null when it cannot be allocated).
void rtree_new_node(display_object** result, float min_x, float min_y, float min_z, float max_x,
                    float max_y, float max_z);
// The display root over the design file's range, every axis of no extent widened to
// [min - 1, max + 2]; display_root is null when it cannot be made.
struct PWRF_FILE;
void rtree_new_design_root(PWRF_FILE* design);
// Files a new object (the tree owns it from here) and draws it in every view that shows
// it. An object whose box is not finite is freed and not filed.
void rtree_insert(display_object* node, display_object* object, float min_x, float min_y,
                  float min_z, float max_x, float max_y, float max_z);
void rtree_isolate_transformed(display_object* root);
// Calls fn for every object below node until fn gives non-zero.
void rtree_walk(display_object* node, int (*fn)(display_object* object, void* user), void* user);
void rtree_draw_wire(display_object* node, viewer_view* view);
void rtree_draw_shaded(display_object* node, viewer_view* view);
int draw_deferred_pass(viewer_view* view);
void free_deferred_list();
void check_update_abort(viewer_view* view);
void rtree_fit(display_object* node, viewer_view* view, int n, float (*points)[3],
               const float (*normals)[3], int* count);
void rtree_locate(display_object* node, float ox, float oy, float oz, float dx, float dy, float dz,
                  int max_hits, display_object** hits, float* distances, int* hit_count,
                  viewer_view* view);
// Frees every node and object (the viewer itself leaves that to the end of the process).
void rtree_free(display_object* node);
// The child order of the draw walks for a view (nearest octant first).
void compute_child_order(const viewer_view* view, int order[RTREE_CHILDREN]);

// ---- Boxes, rays and hits ----
int ray_box_intersect(const display_object* object, float ox, float oy, float oz, float dx,
                      float dy, float dz, float* t_enter, float* t_exit);
void insert_sorted_hit(display_object* object, float distance, int max_hits,
                       display_object** hits, float* distances, int* hit_count);
int box_inside_planes(const display_object* object, int n, const float (*points)[3],
                      const float (*normals)[3]);
int box_meets_planes(const display_object* object, int n, const float (*points)[3],
                     const float (*normals)[3]);
void default_fit(display_object* object, viewer_view* view, int n, float (*points)[3],
                 const float (*normals)[3], int* count);
void default_locate(display_object* object, float ox, float oy, float oz, float dx, float dy,
                    float dz, int max_hits, display_object** hits, float* distances,
                    int* hit_count, viewer_view* view);

// ---- Geometry shared with the commands ----
int line_closest_params(const float P[3], const float d[3], const float Q[3], const float e[3],
                        float* s, float* t);
float point_line_distance(const float P[3], const float d[3], const float X[3]);
float ray_segment_distance(const float P[3], const float d[3], const float S[3],
                           const float W[3], float closest[3]);

// Message fields 2 and 3: the located object's level, colour index and file, and its
// class.
void show_element_info(const display_object* object);
// The design file of an index of the reader's table (0 the master), or none.
struct PWRF_FILE;
PWRF_FILE* design_file_of_index(int index);

// The object-finished step after an object was drawn into a view.
void object_finished(viewer_view* view);
// Level-transform support of the draw methods: whether the object is drawn through its
// level's transform.
int object_has_level_xform(const display_object* o);
