// Registration of the placement functions with the design-file reader. init_geo binds the
// twelve names that the program defines (the scanline renderer registers its capture
// functions instead, which replay into its own); t2_init the library's piece receivers.
#include "tiler/tiler.h"

void tiler_init() { init_geo(); }

void init_geo() {
  rdpwrf_arc(place_arc);
  rdpwrf_bsurf(place_bsurf);
  rdpwrf_cshape(place_complex_shape);
  rdpwrf_ellipse(place_ellipse);
  rdpwrf_light(place_light);
  rdpwrf_lstring(place_line_string);
  rdpwrf_facet(place_facet);
  rdpwrf_shape(place_shape);
  rdpwrf_rev_arc(place_revolved_arc);
  rdpwrf_rev_line(place_revolved_line);
  rdpwrf_proj_arc(place_projected_arc);
  rdpwrf_text(place_text);
}

void t2_init() {
  rdpwrf_projected_arc2(place_projected_arc2);
  rdpwrf_projected_line2(place_projected_line2);
  rdpwrf_revolved_line2(place_revolved_line2);
  rdpwrf_revolved_arc2(place_revolved_arc2);
}
