// View records for the command tests, with no windows or drawing contexts: the primary
// view looking along +y from (0, -100, 0) at the origin (perspective, 640 x 480, focal
// 640) and a plan and an elevation view in parallel projection, all three the viewer's
// views. A redraw of any view sets the viewer's change count, which the tests read.
#pragma once

#include "scout/tests/design_fixture.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

struct TestViews {
  viewer_view views[VIEWER_VIEWS] = {};
  TestViews() {
    viewer_state& s = viewer();
    const float eyes[VIEWER_VIEWS][3] = {{0, -100, 0}, {0, 0, 300}, {0, -300, 0}};
    const float ups[VIEWER_VIEWS][3] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < VIEWER_VIEWS; ++i) {
      viewer_view& v = views[i];
      v.view_number = i;
      v.win = -1;
      for (int k = 0; k < 3; ++k) v.eye[k] = eyes[i][k], v.up[k] = ups[i][k];
      v.width = v.win_width = 640;
      v.height = v.win_height = 480;
      v.focal = 640;
      v.flags = i == 0 ? VIEW_PERSPECTIVE : 0;
      for (int k = 0; k < 3; ++k) v.base_point[k] = v.eye[k];
      v.base_x[0] = 1;
      v.base_y[2] = 1;
      setup_view_projection(&v);
      s.views[i] = &v;
    }
    s.view_count = VIEWER_VIEWS;
    s.primary_view = &views[0];
    s.primary = &views[0];
    s.saved_width = 640;
    s.saved_height = 480;
    s.saved_aspect = 1.0f;
  }
  // The photo-match data a command gave a view goes with it, as when a view closes.
  ~TestViews() {
    for (viewer_view& v : views)
      if (PHOTO_MATCH* data = v.vazerivudu.data) {
        delete_photo_match(&v.vazerivudu.data);
        delete data;
      }
  }
  viewer_view& primary() { return views[0]; }
  // Whether a command redrew a view: runs it with the change count cleared.
  template <class F>
  bool redraws(F&& command) {
    viewer().view_changes = 0;
    command();
    return viewer().view_changes != 0;
  }
};
