// A design file of a given range for the viewer's tests, which the viewer does not own:
// no saved views, 10 sub units a master unit, 1000 positional units a sub unit. It is the
// viewer's open design file while it lives.
#pragma once

#include <cstdlib>

#include "rdpwrf/rdpwrf.h"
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

