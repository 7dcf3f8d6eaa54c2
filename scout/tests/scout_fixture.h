// Fixtures of the viewer's tests: a design file of a given range that the viewer does not
// own (no saved views, 10 sub units a master unit, 1000 positional units a sub unit), and
// an empty display tree with the display classes registered, reset between tests.
#pragma once

#include <cstdlib>

#include "scout/display_tree.h"
#include "scout/viewer_state.h"

struct TestDesign {
  PWRF_FILE* f = static_cast<PWRF_FILE*>(calloc(1, sizeof(PWRF_FILE)));
  TestDesign(float x0, float y0, float z0, float x1, float y1, float z1) {
    f->range_flags = PWRF_RANGE_CURRENT;
    f->cur_min[0] = x0, f->cur_min[1] = y0, f->cur_min[2] = z0;
    f->cur_max[0] = x1, f->cur_max[1] = y1, f->cur_max[2] = z1;
    f->sub_per_master = 10;
    f->uor_per_sub = 1000;
    viewer() = viewer_state{};
    viewer().design = f;
  }
  ~TestDesign() {
    while (f->views) pwrf_view_delete(&f->views, f->views);
    free(f);
    viewer() = viewer_state{};
  }
};

// An empty tree over the cell lo..hi, no views; freed with everything filed in it.
struct TestTree {
  TestTree(float lo, float hi) {
    init_display_classes();
    display_tree() = display_tree_state{};
    rtree_new_node(&display_tree().display_root, lo, lo, lo, hi, hi, hi);
    viewer().view_count = 0;
  }
  ~TestTree() {
    free_deferred_list();
    rtree_free(display_tree().display_root);
    display_tree() = display_tree_state{};
  }
  display_object* root() const { return display_tree().display_root; }
};

inline rtree_node* node_of(display_object* o) { return reinterpret_cast<rtree_node*>(o); }

// The objects of a node's own list.
inline int list_length(const display_object* node) {
  int n = 0;
  for (const display_object* o = node->next; o; o = o->next) ++n;
  return n;
}
