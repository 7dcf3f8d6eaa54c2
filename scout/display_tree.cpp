// The display tree: an octree of display objects whose root grows by doubling towards new
// objects, the draw walks (front to back, with per-view marks, culling once the marks are
// valid, an abort check after every object and deferral of transparent objects), the
// transparency passes, fitting, pick-ray location, the method tables and the element
// information of a located object.

#include "scout/display_tree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "forms/layer.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/levels.h"
#include "scout/material.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// The square of the icon-menu window's lower right corner whose press halts loading.
constexpr int kHaltCorner = 100;
// A button event with either of these transitions is flushed by check_update_abort and lets the
// draw go on; other transitions stop it.
constexpr int kTransitionUp = 0, kTransitionUpAfterHold = 6;
constexpr int kFileNameSize = 260;
// Axis bit values of a child index.
constexpr int kBitX = 4, kBitY = 2, kBitZ = 1;

// Indexed by class_id, so the order must follow display_class_id. The last two classes, 12 and 13,
// have empty names, which show_element_info replaces by a blank.
const char* const kClassNames[DISPLAY_CLASSES] = {
    "GRAPHIC", "ARC",   "BSURF", "CSHAPE", "ELLIPSE", "LSTRING", "PROJ_ARC",
    "REV_ARC", "RTREE", "SHAPE", "FACET",  "TEXT",    "",        ""};

// Valid because head is the first member of rtree_node, so both pointers have the same address.
// The object must be of class RTREE; other classes have no children behind their head.
rtree_node* as_node(display_object* o) { return reinterpret_cast<rtree_node*>(o); }

void draw_nothing(display_object*, viewer_view*) {}

bool finite3(const float v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Range and centre must change together: insert_into picks the child from the centre and cuts the
// child's cell from the range.
void set_cell(rtree_node* n, const float lo[3], const float hi[3]) {
  for (int k = 0; k < 3; ++k) {
    n->head.range_min[k] = lo[k];
    n->head.range_max[k] = hi[k];
    n->centre[k] = (lo[k] + hi[k]) / 2.0f;
  }
}

rtree_node* new_node(const float lo[3], const float hi[3]) {
  display_object* o = nullptr;
  rtree_new_node(&o, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  return as_node(o);
}

bool draws_shaded(const viewer_view* v) { return (v->flags & (VIEW_OUTLINE | VIEW_SHADED)) != 0; }

// View 0 uses bit 24, view 1 bit 25 and so on. Bit 31 is SYMB_TRANSPARENT, so a view number has to
// stay below 7.
uint32_t mark_of(const viewer_view* v) { return 1u << (SYMB_MARK_SHIFT + v->view_number); }

const float (*planes_point(const viewer_view* v))[3] { return v->clip_point; }
const float (*planes_normal(const viewer_view* v))[3] { return v->clip_normal; }

bool meets(const display_object* o, const viewer_view* v) {
  return box_meets_planes(o, v->clip_count, planes_point(v), planes_normal(v)) != 0;
}
bool inside(const display_object* o, const viewer_view* v) {
  return box_inside_planes(o, v->clip_count, planes_point(v), planes_normal(v)) != 0;
}

// One step of growth: the root keeps its address and becomes the doubled cell; its old
// contents move into a new record, its child `child`. False when the new cell would not
// be finite or no memory is left (the root is then left as it was).
bool double_root(rtree_node* root, bool downwards) {
  // All three axes grow the same way, each by its own size. Downwards, a cell of 0 to 10 becomes
  // -10 to 10 with centre 0, so the old cell is exactly the upper half on each axis, child 7 (4 +
  // 2 + 1). Upwards it becomes 0 to 20 and the old cell is child 0.
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const float size = root->head.range_max[k] - root->head.range_min[k];
    lo[k] = root->head.range_min[k];
    hi[k] = root->head.range_max[k];
    // A side of no extent would stay the same however often it doubled, and grow_root would never
    // end. The negated test also turns away a NaN size.
    if (!(size > 0.0f)) return false;
    if (downwards)
      lo[k] -= size;
    else
      hi[k] += size;
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]) || !std::isfinite(hi[k] - lo[k]))
      return false;
  }
  rtree_node* old = static_cast<rtree_node*>(std::malloc(sizeof(rtree_node)));
  if (!old) return false;
  *old = *root;
  // The record `old` now owns the former children and object list; leaving them in the root too
  // would make each object reachable twice.
  std::memset(root->children, 0, sizeof(root->children));
  root->head.next = nullptr;
  set_cell(root, lo, hi);
  root->children[downwards ? 7 : 0] = &old->head;
  return true;
}

// Grows the root until its cell holds the box; false when it cannot.
bool grow_root(rtree_node* root, const float lo[3], const float hi[3]) {
  auto below = [&] {
    for (int k = 0; k < 3; ++k)
      if (lo[k] < root->head.range_min[k]) return true;
    return false;
  };
  auto above = [&] {
    for (int k = 0; k < 3; ++k)
      if (hi[k] > root->head.range_max[k]) return true;
    return false;
  };
  // Downward steps come first, then upward ones; growth upwards leaves the minimum alone, so the
  // first loop's result still holds. A cell of 0 to 10 and a box of -5 to 12 give -10 to 10, then
  // -10 to 30. Both loops end at the latest when double_root refuses a cell that is not finite;
  // steps already made are kept.
  while (below())
    if (!double_root(root, true)) return false;
  while (above())
    if (!double_root(root, false)) return false;
  return true;
}

// A press in the icon menu's lower right corner, or a closed window, stops loading.
void look_for_halt() {
  uint32_t mask = 0;
  Inq_events(&mask);
  if (mask & DELETE_EVENT) pwrf_halt();
  if (!(mask & BUTTON_EVENT)) return;
  // Without an icon menu there is no corner to aim at, so any button event halts the load.
  const viewer_view* menu = viewer().menu_view;
  if (!menu) {
    pwrf_halt();
    return;
  }
  int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
  if (Get_button_data(&win, &x, &y, &button, &transition, &time) != 0) return;
  // Both comparisons are strict: in a menu 400 wide, x must be 301 or more.
  if (win == menu->win && x > menu->width - kHaltCorner && y > menu->height - kHaltCorner)
    pwrf_halt();
}

// Shows a newly filed object at once, so a drawing appears while it loads. This path tests the
// level directly instead of the display marks, and draws transparent objects straight away instead
// of deferring them.
void draw_in_views(display_object* o) {
  viewer_state& s = viewer();
  for (int i = 0; i < s.view_count && i < VIEWER_VIEWS; ++i) {
    viewer_view* v = s.views[i];
    if (!v || !v->zb) continue;
    if (!level_displayed(object_level(o), object_file_index(o), i) || !meets(o, v)) continue;
    if (draws_shaded(v))
      display_methods().draw_shaded[o->class_id](o, v);
    else
      display_methods().draw_wire[o->class_id](o, v);
    object_finished(v);
  }
}

void file_here(rtree_node* node, display_object* o) {
  o->next = node->head.next;
  node->head.next = o;
  // SYMB_MARKS covers the transparency bit as well, so the clearing must come before that bit is
  // set from the material.
  o->symbology &= ~SYMB_MARKS;
  if (material_is_transparent(o->material)) o->symbology |= SYMB_TRANSPARENT;
  draw_in_views(o);
}

// Goes down to the smallest cell that holds the box whole. insert_depth is raised on entry and
// lowered on each way out; rtree_insert takes depth 0 as the sign of an outermost call, so an
// unbalanced exit would stop the root from growing.
void insert_into(rtree_node* node, display_object* o, const float lo[3], const float hi[3]) {
  display_tree_state& T = display_tree();
  ++T.insert_depth;
  bool straddles = false;
  int child = 0;
  const int bits[3] = {kBitX, kBitY, kBitZ};
  for (int k = 0; k < 3; ++k) {
    const float c = node->centre[k];
    // The box must lie wholly on one side of the centre on each axis. With centre (0,0,0), a box
    // from (1,1,-3) to (2,2,-1) goes to child 4 + 2 + 0 = 6. A flat box lying exactly on the
    // centre plane counts as lower; a thicker one that starts there straddles and stays in this
    // node.
    if (c < lo[k])
      child += bits[k];
    else if (!(hi[k] <= c))
      straddles = true;
  }
  // The root counts as level 1, so an object reaching level 13 is filed there however small it is.
  // This bounds the recursion for tiny or point-like boxes.
  if (straddles || T.insert_depth >= RTREE_LEVELS) {
    file_here(node, o);
    --T.insert_depth;
    return;
  }
  // Cells are made on first use. An upper bit takes centre to maximum on its axis, a lower one
  // minimum to centre, matching the choice of child above.
  if (!node->children[child]) {
    float clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
      const bool upper = child & bits[k];
      clo[k] = upper ? node->centre[k] : node->head.range_min[k];
      chi[k] = upper ? node->head.range_max[k] : node->centre[k];
    }
    node->children[child] = &new_node(clo, chi)->head;
  }
  if (!node->children[child]) {
    // No memory for the child: the object stays in this node.
    file_here(node, o);
  } else {
    insert_into(as_node(node->children[child]), o, lo, hi);
  }
  --T.insert_depth;
}

// Draws one object of a walk: shaded walks defer transparent objects. True when it was
// drawn (so the abort check follows).
bool walk_draw(display_object* o, viewer_view* v, bool shaded) {
  if (!shaded) {
    display_methods().draw_wire[o->class_id](o, v);
    return true;
  }
  if (material_is_transparent(o->material)) {
    deferred_cell* cell = static_cast<deferred_cell*>(std::malloc(sizeof(deferred_cell)));
    if (cell) {
      cell->object = o;
      // Cells go on the front of the list, so the transparency pass meets the objects in the
      // reverse of the walk's order, roughly back to front.
      cell->next = display_tree().deferred_list;
      display_tree().deferred_list = cell;
    }
    return false;
  }
  display_methods().draw_shaded[o->class_id](o, v);
  object_finished(v);
  return true;
}

// Has two modes. With valid marks, a node outside the clip planes is skipped with its whole
// subtree, and one wholly inside spares its objects the box test. Without them, each object's mark
// for this view is worked out from its level on the way, so no node may be culled: an object
// passed over would keep a stale mark.
void walk_node(display_object* node_obj, viewer_view* v, bool shaded) {
  display_tree_state& T = display_tree();
  rtree_node* node = as_node(node_obj);
  const uint32_t mark = mark_of(v);
  if (v->marks_valid) {
    if (!meets(node_obj, v)) return;
    if (inside(node_obj, v)) {
      for (display_object* o = node->head.next; o; o = o->next) {
        if (!(o->symbology & mark)) continue;
        if (T.update_abort) break;
        if (walk_draw(o, v, shaded)) check_update_abort(v);
      }
    } else {
      for (display_object* o = node->head.next; o; o = o->next) {
        if (!(o->symbology & mark)) continue;
        if (T.update_abort) break;
        if (meets(o, v)) walk_draw(o, v, shaded);
        check_update_abort(v);
      }
    }
  } else {
    for (display_object* o = node->head.next; o; o = o->next) {
      if (level_displayed(object_level(o), object_file_index(o), v->view_number))
        o->symbology |= mark;
      else
        o->symbology &= ~mark;
      if (!(o->symbology & mark)) continue;
      if (T.update_abort) break;
      if (meets(o, v)) walk_draw(o, v, shaded);
      check_update_abort(v);
    }
  }
  // The abort flag is tested before each child, so once it is set the whole recursion unwinds
  // without drawing more.
  for (int i = 0; i < RTREE_CHILDREN; ++i) {
    if (T.update_abort) break;
    display_object* c = node->children[T.child_order[i]];
    if (c) {
      check_update_abort(v);
      ++T.insert_depth;
      walk_node(c, v, shaded);
      --T.insert_depth;
    }
  }
}

// Done once for an outermost walk: the child order depends on the view direction alone, so it
// serves all nodes alike.
void begin_walk(viewer_view* v) {
  display_tree_state& T = display_tree();
  T.draw_view_bit = 1u << v->view_number;
  compute_child_order(v, T.child_order);
}

void free_nodes(display_object* node_obj, bool objects) {
  if (!node_obj) return;
  rtree_node* node = as_node(node_obj);
  if (objects) {
    for (display_object* o = node->head.next; o;) {
      // The link is read before the object holding it is freed.
      display_object* next = o->next;
      std::free(o);
      o = next;
    }
  }
  for (display_object* c : node->children) free_nodes(c, objects);
  std::free(node);
}

// Moves objects with a level transform from this subtree to the root's own list. `link` points at
// the pointer that leads to the current object, so unlinking needs no special case for the first
// one; after an unlink it stays put, since it already leads to the next object.
void isolate_from(rtree_node* root, display_object* node_obj) {
  rtree_node* node = as_node(node_obj);
  display_object** link = &node->head.next;
  while (*link) {
    display_object* o = *link;
    if (object_has_level_xform(o)) {
      *link = o->next;
      o->next = root->head.next;
      root->head.next = o;
    } else {
      link = &o->next;
    }
  }
  for (display_object* c : node->children)
    if (c) isolate_from(root, c);
}

// The next link is read after fn returns, so fn must not free the object it is given. A non-zero
// result sets walk_stop, which ends the loops at all levels of the recursion.
bool walk_objects(display_object* node_obj, int (*fn)(display_object*, void*), void* user) {
  display_tree_state& T = display_tree();
  rtree_node* node = as_node(node_obj);
  for (display_object* o = node->head.next; o && !T.walk_stop; o = o->next)
    if (fn(o, user)) T.walk_stop = 1;
  for (display_object* c : node->children) {
    if (T.walk_stop) break;
    if (c) {
      ++T.walk_depth;
      walk_objects(c, fn, user);
      --T.walk_depth;
    }
  }
  return T.walk_stop != 0;
}

// The corner of the box lowest (or highest) along n.
void corner_for(const display_object* o, const float n[3], bool high, float out[3]) {
  // Picks per axis the end that makes the dot product with n least, or greatest for `high`. For n
  // = (1, 0, -1) the lowest corner is (min x, max y, max z); on an axis where n is 0 either end
  // gives the same product.
  for (int k = 0; k < 3; ++k) {
    const bool non_positive = n[k] <= 0.0f;
    out[k] = (non_positive != high) ? o->range_max[k] : o->range_min[k];
  }
}

}  // namespace

display_class_methods& display_methods() {
  // The tables start as null pointers and the walks call through them unchecked, so
  // init_display_classes has to run before anything is inserted, drawn, fitted or picked.
  static display_class_methods methods{};
  return methods;
}

display_tree_state& display_tree() {
  static display_tree_state state;
  return state;
}

void set_object_symbology(display_object* o, int level, int colour_index, int file_index) {
  // Each value is cut to 8 bits, so level 256 would be stored as 0. Level 5, colour 3 and file 2
  // give 0x020305 in the lower bits, while marks and transparency stay as they were.
  o->symbology = (o->symbology & ~SYMB_ELEMENT_BITS) | (uint32_t(level) & 0xFF) |
                 ((uint32_t(colour_index) & 0xFF) << SYMB_COLOUR_SHIFT) |
                 ((uint32_t(file_index) & 0xFF) << SYMB_FILE_SHIFT);
}

const char* display_class_name(int class_id) {
  return class_id >= 0 && class_id < DISPLAY_CLASSES ? kClassNames[class_id] : "";
}

void init_display_classes() {
  display_class_methods& m = display_methods();
  // The defaults must go in before the classes register, or they would overwrite the registered
  // methods. They also leave something callable in slots that a class does not fill.
  for (int c = 0; c < DISPLAY_CLASSES; ++c) {
    m.draw_shaded[c] = draw_nothing;
    m.draw_wire[c] = draw_nothing;
    m.fit[c] = default_fit;
    m.locate[c] = default_locate;
  }
  register_arc_class();
  register_bsurf_class();
  register_cshape_class();
  register_ellipse_class();
  register_lstring_class();
  register_proj_arc_class();
  register_rev_arc_class();
  register_rtree_class();
  register_shape_facet_classes();
  register_text_class();
  register_rev_complex_class();
  register_proj_complex_class();
}

void register_rtree_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[RTREE] = rtree_draw_wire;
  m.draw_shaded[RTREE] = rtree_draw_shaded;
  m.locate[RTREE] = rtree_locate;
  m.fit[RTREE] = rtree_fit;
}

void rtree_new_node(display_object** result, float min_x, float min_y, float min_z, float max_x,
                    float max_y, float max_z) {
  // The zeroed block gives a node with no children, an empty object list and no material.
  rtree_node* n = static_cast<rtree_node*>(std::calloc(1, sizeof(rtree_node)));
  *result = nullptr;
  if (!n) return;
  n->head.class_id = RTREE;
  const float lo[3] = {min_x, min_y, min_z}, hi[3] = {max_x, max_y, max_z};
  set_cell(n, lo, hi);
  *result = &n->head;
}

void rtree_new_design_root(PWRF_FILE* design) {
  real lo[3], hi[3];
  pwrf_get_range(design, lo, hi);
  for (int k = 0; k < 3; ++k)
    if (hi[k] == lo[k]) {
      // A flat drawing often has no z extent, and double_root refuses a cell with an empty side,
      // so such a root could never grow. A z range of 0 to 0 becomes -1 to 2.
      lo[k] -= 1.0f;
      hi[k] += 2.0f;
    }
  rtree_new_node(&display_tree().display_root, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

// The box passed in decides the node, while culling, fitting and picking read the object's own
// range. The two should agree: an object reaching outside its node's cell can vanish when that
// cell is culled.
void rtree_insert(display_object* node_obj, display_object* object, float min_x, float min_y,
                  float min_z, float max_x, float max_y, float max_z) {
  if (!object) return;
  display_tree_state& T = display_tree();
  const float lo[3] = {min_x, min_y, min_z}, hi[3] = {max_x, max_y, max_z};
  if (!node_obj || !finite3(lo) || !finite3(hi)) {
    // A box that is not finite would make the root double forever.
    std::free(object);
    return;
  }
  rtree_node* node = as_node(node_obj);
  // Growth and the look for a halt belong to an outermost call, where node_obj is the root of the
  // tree.
  if (T.insert_depth == 0) {
    look_for_halt();
    if (!grow_root(node, lo, hi)) {
      // Past the largest cell a float holds: kept in the root's own list.
      ++T.insert_depth;
      file_here(node, object);
      --T.insert_depth;
      return;
    }
  }
  insert_into(node, object, lo, hi);
}

// Node culling uses cells in untransformed coordinates, so an object that a level transform moves
// elsewhere could be lost along with its cell. In the root's own list it is tested singly, and
// box_meets_planes lets it through. rtree_locate also relies on this, as it applies level
// transforms to the root's list alone. When no memory is left the tree stays as it was.
void rtree_isolate_transformed(display_object* root_obj) {
  if (!root_obj) return;
  rtree_node* root = as_node(root_obj);
  rtree_node* old = static_cast<rtree_node*>(std::malloc(sizeof(rtree_node)));
  if (!old) return;
  *old = *root;
  std::memset(root->children, 0, sizeof(root->children));
  root->head.next = nullptr;
  const float lo[3] = {-RTREE_ISOLATION_EXTENT, -RTREE_ISOLATION_EXTENT, -RTREE_ISOLATION_EXTENT};
  const float hi[3] = {RTREE_ISOLATION_EXTENT, RTREE_ISOLATION_EXTENT, RTREE_ISOLATION_EXTENT};
  set_cell(root, lo, hi);
  // Child 0 is merely a holder here: the old cell keeps its own range, which need not be the lower
  // octant of the new root.
  root->children[0] = &old->head;
  isolate_from(root, &old->head);
}

void rtree_walk(display_object* node, int (*fn)(display_object*, void*), void* user) {
  if (!node || !fn) return;
  display_tree_state& T = display_tree();
  // The outermost call clears the stop flag before and after, so a walk that was stopped does not
  // cut the next one short.
  const bool outer = T.walk_depth == 0;
  if (outer) T.walk_stop = 0;
  walk_objects(node, fn, user);
  if (outer) T.walk_stop = 0;
}

// Ranks the axes by how strongly the view runs along them, then counts i from 0 to 7 with the
// strongest axis as the slowest bit. For eye - target = (1, -3, 2) the ranking is y, z, x, the
// near halves are lower y, upper z and upper x, and the order is 5, 1, 4, 0, 7, 3, 6, 2.
void compute_child_order(const viewer_view* v, int order[RTREE_CHILDREN]) {
  float D[3];
  vec3::sub(D, v->eye, v->target);
  const int bit[3] = {kBitX, kBitY, kBitZ};
  auto mag = [&](int axis) { return std::fabs(D[axis]); };
  // Axes x 0, y 1, z 2.
  int major = 2, other = 1;
  if (mag(1) > mag(2)) {
    major = 1;
    other = 2;
  }
  int third = 0;
  // x displaces the leader, which then competes with `other` for the middle place. For (5, 1, 2),
  // z leads y at first; x takes over and z becomes the middle axis.
  if (mag(0) > mag(major)) {
    third = major;
    major = 0;
  }
  int middle = other, minor = third;
  if (mag(third) > mag(other)) {
    middle = third;
    minor = other;
  }
  auto near_of = [&](int axis) { return D[axis] >= 0.0f ? bit[axis] : 0; };
  auto far_of = [&](int axis) { return D[axis] >= 0.0f ? 0 : bit[axis]; };
  for (int i = 0; i < RTREE_CHILDREN; ++i)
    order[i] = ((i & 4) ? far_of(major) : near_of(major)) +
               ((i & 2) ? far_of(middle) : near_of(middle)) +
               ((i & 1) ? far_of(minor) : near_of(minor));
}

void rtree_draw_wire(display_object* node, viewer_view* view) {
  display_tree_state& T = display_tree();
  check_update_abort(view);
  const bool outer = T.insert_depth == 0;
  if (outer) begin_walk(view);
  ++T.insert_depth;
  walk_node(node, view, false);
  --T.insert_depth;
  if (outer) {
    // Marks become valid after a complete walk only. A stopped one has not reached all objects,
    // and culling by its marks would hide those it missed.
    if (!T.update_abort) view->marks_valid = 1;
    T.update_abort = 0;
  }
}

void rtree_draw_shaded(display_object* node, viewer_view* view) {
  display_tree_state& T = display_tree();
  check_update_abort(view);
  const bool outer = T.insert_depth == 0;
  if (outer) {
    begin_walk(view);
    // Cells left from an earlier walk point at objects deferred for another picture, so they go
    // before new ones are collected.
    free_deferred_list();
  }
  ++T.insert_depth;
  walk_node(node, view, true);
  --T.insert_depth;
  if (!outer) return;
  if (T.update_abort) {
    free_deferred_list();
    T.update_abort = 0;
    return;
  }
  view->marks_valid = 1;
  // With transparent objects waiting, the next depth layer is prepared for draw_deferred_pass.
  if (T.deferred_list && view->zb) ZBznxtcreate(view->zb);
}

// Draws the deferred objects once and returns how many need a further pass; 0 means finished or
// stopped. Objects that are done leave the list, so each pass works on a shorter or equal list.
int draw_deferred_pass(viewer_view* view) {
  display_tree_state& T = display_tree();
  T.update_abort = 0;
  int kept = 0;
  deferred_cell** link = &T.deferred_list;
  while (*link && !T.update_abort) {
    deferred_cell* cell = *link;
    // Reset for each object, so that the test after drawing speaks of this object alone. A flag
    // set again keeps its cell for the next pass; without a z-buffer the cell is always released.
    if (view->zb) view->zb->layer_pending = 0;
    display_methods().draw_shaded[cell->object->class_id](cell->object, view);
    object_finished(view);
    check_update_abort(view);
    if (view->zb && view->zb->layer_pending) {
      ++kept;
      link = &cell->next;
    } else {
      *link = cell->next;
      std::free(cell);
    }
  }
  if (T.update_abort) {
    free_deferred_list();
    T.update_abort = 0;
    return 0;
  }
  // The layers change places when something remains for another pass, and not after the last one.
  if (kept && view->zb) ZBznxtswap(view->zb);
  return kept;
}

void free_deferred_list() {
  display_tree_state& T = display_tree();
  while (T.deferred_list) {
    deferred_cell* next = T.deferred_list->next;
    std::free(T.deferred_list);
    T.deferred_list = next;
  }
}

void check_update_abort(viewer_view* view) {
  // A view with `repeat` set is drawn without polling for events, so its walk cannot be stopped
  // from here.
  if (view && view->repeat) return;
  uint32_t mask = 0;
  Inq_events(&mask);
  if (mask & DELETE_EVENT) display_tree().update_abort = 1;
  if (!(mask & BUTTON_EVENT)) return;
  int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
  if (Peek_button_data(&win, &x, &y, &button, &transition, &time) != 0) return;
  if (transition == kTransitionUp || transition == kTransitionUpAfterHold)
    Flush_button_events();
  else
    display_tree().update_abort = 1;
}

void object_finished(viewer_view* v) {
  if (!draws_shaded(v)) return;
  if (v->zb) ZBprogress(v->zb);
  if (v->flags & VIEW_OUTLINE) ++v->update_count;
}

int object_has_level_xform(const display_object* o) {
  // The active flag is tested first, which spares the lookup for each object while no level
  // transforms are in use.
  return viewer().level_xforms_active && pwrf_qzxcmd_level(object_file_index(o), object_level(o));
}

// The normals point into the view volume. If the corner lowest along a normal is not behind its
// plane, no part of the box is. For a plane at x = 0 facing +x, a box from 1 to 4 is inside, while
// one from -1 to 4 is not but still meets. A transformed object is never reported inside, because
// its stored range is not where it is drawn.
int box_inside_planes(const display_object* o, int n, const float (*points)[3],
                      const float (*normals)[3]) {
  if (object_has_level_xform(o)) return 0;
  for (int i = 0; i < n; ++i) {
    float c[3], d[3];
    corner_for(o, normals[i], false, c);
    vec3::sub(d, c, points[i]);
    if (vec3::dot(normals[i], d) < 0.0f) return 0;
  }
  return 1;
}

// Rejects a box only when its highest corner lies behind some plane. This is cautious: a box near
// an edge of the volume can pass though it lies outside, which costs a needless draw but loses
// nothing.
int box_meets_planes(const display_object* o, int n, const float (*points)[3],
                     const float (*normals)[3]) {
  if (object_has_level_xform(o)) return 1;
  for (int i = 0; i < n; ++i) {
    float c[3], d[3];
    corner_for(o, normals[i], true, c);
    vec3::sub(d, c, points[i]);
    if (vec3::dot(normals[i], d) < 0.0f) return 0;
  }
  return 1;
}

// Pushes each plane outwards until the box lies in front of it. The first object sets the points
// outright, since their initial values mean nothing. With normal +x, a box from 3 to 8 puts the
// point at 3, one from 1 to 5 moves it to 1, and one from 4 to 9 leaves it there.
void default_fit(display_object* o, viewer_view*, int n, float (*points)[3],
                 const float (*normals)[3], int* count) {
  for (int i = 0; i < n; ++i) {
    float c[3], d[3];
    corner_for(o, normals[i], false, c);
    vec3::sub(d, c, points[i]);
    if (*count == 0 || vec3::dot(normals[i], d) < 0.0f) vec3::copy(points[i], c);
  }
  ++*count;
}

void rtree_fit(display_object* node_obj, viewer_view* view, int n, float (*points)[3],
               const float (*normals)[3], int* count) {
  // A cell already within the planes cannot move them, so its subtree is skipped. This holds once
  // an object has been counted; before that the points are not yet a result.
  if (*count != 0 && box_inside_planes(node_obj, n, points, normals)) return;
  rtree_node* node = as_node(node_obj);
  const int number = view ? view->view_number : 0;
  for (display_object* o = node->head.next; o; o = o->next)
    if (level_displayed(object_level(o), object_file_index(o), number))
      display_methods().fit[o->class_id](o, view, n, points, normals, count);
  for (display_object* c : node->children)
    if (c) rtree_fit(c, view, n, points, normals, count);
}

// Intersects the ray's parameter intervals for the three pairs of faces. The results are in units
// of the direction's length. A ray starting inside enters at 0, a box wholly behind the origin is
// a miss, and a miss leaves both results 0.
int ray_box_intersect(const display_object* o, float ox, float oy, float oz, float dx, float dy,
                      float dz, float* t_enter, float* t_exit) {
  *t_enter = *t_exit = 0.0f;
  const float O[3] = {ox, oy, oz}, V[3] = {dx, dy, dz};
  bool have = false;
  float enter = 0.0f, leave = 0.0f;
  for (int k = 0; k < 3; ++k) {
    if (V[k] != 0.0f) {
      const float a = (o->range_max[k] - O[k]) / V[k], b = (o->range_min[k] - O[k]) / V[k];
      const float lo = a < b ? a : b, hi = a < b ? b : a;
      if (!have) {
        enter = lo;
        leave = hi;
        have = true;
      } else {
        if (lo > enter) enter = lo;
        if (hi < leave) leave = hi;
      }
      if (enter > leave) return 0;
    } else if (O[k] < o->range_min[k] || O[k] > o->range_max[k]) {
      return 0;
    }
  }
  if (enter < 0.0f) enter = 0.0f;
  if (enter > leave) return 0;
  *t_enter = enter;
  *t_exit = leave;
  return 1;
}

// Keeps the nearest max_hits hits in ascending order; both arrays need room for that many. A full
// list of 2, 5, 9 offered 4 drops the 9 and becomes 2, 4, 5. Objects at equal distance keep their
// order of arrival, except that a tie with the last entry of a full list replaces it.
void insert_sorted_hit(display_object* object, float distance, int max_hits,
                       display_object** hits, float* distances, int* hit_count) {
  if (max_hits <= 0) return;
  int at;
  if (*hit_count < max_hits) {
    at = (*hit_count)++;
  } else {
    at = max_hits - 1;
    if (!(distance <= distances[at])) return;
  }
  hits[at] = object;
  distances[at] = distance;
  while (at > 0 && distances[at - 1] > distance) {
    hits[at] = hits[at - 1];
    distances[at] = distances[at - 1];
    hits[at - 1] = object;
    distances[at - 1] = distance;
    --at;
  }
}

void default_locate(display_object* o, float ox, float oy, float oz, float dx, float dy, float dz,
                    int max_hits, display_object** hits, float* distances, int* hit_count,
                    viewer_view*) {
  float enter = 0, leave = 0;
  if (ray_box_intersect(o, ox, oy, oz, dx, dy, dz, &enter, &leave))
    insert_sorted_hit(o, enter, max_hits, hits, distances, hit_count);
}

// Cells the ray misses are skipped with their subtrees. The children need no order, because
// insert_sorted_hit sorts the hits as they come.
void rtree_locate(display_object* node_obj, float ox, float oy, float oz, float dx, float dy,
                  float dz, int max_hits, display_object** hits, float* distances,
                  int* hit_count, viewer_view* view) {
  float enter = 0, leave = 0;
  if (!ray_box_intersect(node_obj, ox, oy, oz, dx, dy, dz, &enter, &leave)) return;
  display_tree_state& T = display_tree();
  rtree_node* node = as_node(node_obj);
  const int number = view ? view->view_number : 0;
  for (display_object* o = node->head.next; o; o = o->next) {
    if (!level_displayed(object_level(o), object_file_index(o), number)) continue;
    // The ray is transformed instead of the object, in a copy, so the next object starts from the
    // original ray. locate_depth is 0 in the root's own list, where rtree_isolate_transformed
    // gathers these objects.
    if (viewer().level_xforms_active && T.locate_depth == 0 && object_has_level_xform(o)) {
      pwrf_point ray[2] = {{ox, oy, oz}, {dx, dy, dz}};
      pwrf_qzxcmd_lvlxform(object_file_index(o), object_level(o), 2, ray, "eu");
      display_methods().locate[o->class_id](o, ray[0][0], ray[0][1], ray[0][2], ray[1][0],
                                            ray[1][1], ray[1][2], max_hits, hits, distances,
                                            hit_count, view);
    } else {
      display_methods().locate[o->class_id](o, ox, oy, oz, dx, dy, dz, max_hits, hits, distances,
                                            hit_count, view);
    }
  }
  ++T.locate_depth;
  for (display_object* c : node->children)
    if (c) rtree_locate(c, ox, oy, oz, dx, dy, dz, max_hits, hits, distances, hit_count, view);
  --T.locate_depth;
}

void rtree_free(display_object* node) { free_nodes(node, true); }

// Finds s and t so that P + s d and Q + t e are the closest points of two infinite lines. With P =
// (0,0,0), d = (1,0,0), Q = (3,-2,5) and e = (0,1,0) they are s = 3 and t = 2, giving (3,0,0) and
// (3,0,5). Parallel lines or a zero direction make den 0 and return 0.
int line_closest_params(const float P[3], const float d[3], const float Q[3], const float e[3],
                        float* s, float* t) {
  const float a = vec3::dot(d, d), c = vec3::dot(e, e), b = vec3::dot(d, e);
  const float den = c * a - b * b;
  if (den == 0.0f) {
    *s = *t = 0.0f;
    return 0;
  }
  float w[3];
  vec3::sub(w, P, Q);
  const float u = vec3::dot(e, w), f = vec3::dot(d, w);
  *s = (b * u - c * f) / den;
  *t = (a * u - b * f) / den;
  return 1;
}

// The length of the cross product is the distance only when d has unit length; otherwise it comes
// out multiplied by the length of d.
float point_line_distance(const float P[3], const float d[3], const float X[3]) {
  float w[3], c[3];
  vec3::sub(w, X, P);
  vec3::cross(d, w, c);
  return vec3::length(c);
}

// W is the vector from S to the segment's other end, not that end itself, and `closest` may be
// null. Since the end distances come from point_line_distance, d must have unit length here too.
// The line through P counts in both directions, as s is not limited.
float ray_segment_distance(const float P[3], const float d[3], const float S[3], const float W[3],
                           float closest[3]) {
  float s = 0, t = 0;
  if (line_closest_params(P, d, S, W, &s, &t) && t >= 0.0f && t <= 1.0f) {
    float c[3], q[3], diff[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = S[k] + t * W[k];
      q[k] = P[k] + s * d[k];
    }
    vec3::sub(diff, c, q);
    if (closest) vec3::copy(closest, c);
    return vec3::length(diff);
  }
  // Reached when the closest point falls beyond an end, or the lines are parallel, or the segment
  // has no length. One of the ends is then nearest, and S wins a tie.
  float end[3];
  vec3::add(end, S, W);
  const float ds = point_line_distance(P, d, S), de = point_line_distance(P, d, end);
  if (de < ds) {
    if (closest) vec3::copy(closest, end);
    return de;
  }
  if (closest) vec3::copy(closest, S);
  return ds;
}

PWRF_FILE* design_file_of_index(int index) {
  if (index == 0) return viewer().design;
  if (index > 0 && index < int(std::size(pwrf_references))) return pwrf_references[index];
  return nullptr;
}

void show_element_info(const display_object* o) {
  char name[kFileNameSize] = "";
  // An index without a design file leaves the name empty, and the message then ends after "file=".
  if (PWRF_FILE* f = design_file_of_index(object_file_index(o)))
    pwrf_get_fname(f, name, kFileNameSize);
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // The three numbers and the whole base name; no cut of the name.
  const size_t size = std::strlen(base) + 64;
  char* text = static_cast<char*>(std::malloc(size));
  if (text) {
    std::snprintf(text, size, "level=%d, vlt_index=%d, file=%s", object_level(o),
                  object_colour_index(o), base);
    Set_msg_field(2, 3, text);
    std::free(text);
  }
  const char* cls = display_class_name(o->class_id);
  Set_msg_field(3, 3, *cls ? cls : " ");
}
