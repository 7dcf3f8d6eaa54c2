// Fixtures of the viewer's tests: a design file (design_fixture.h) and an empty display
// tree with the display classes registered, reset between tests.
#pragma once

#include <cstdlib>

#include "scout/display_tree.h"
#include "scout/tests/design_fixture.h"
#include "scout/viewer_state.h"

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
