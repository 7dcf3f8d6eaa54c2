// Lines (two points): placed as line strings of two points, and collected as two points
// into the geometry of complex elements.
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

// Both points, words 18-23 and 24-29. False when the element is too short to hold them.
bool line_points(const PWRF_ELEMENT* el, pwrf_point out[2]) {
  if (!pwrf_el_has(el, DGN_W_LINE_START, DGN_W_LINE_END + 6 - DGN_W_LINE_START)) {
    qz_printf(2, "pwrf line element %ld corrupt (too short), skipped\n", pwrf_element_count);
    return false;
  }
  pwrf_graphic_get_point(&el->w[DGN_W_LINE_START], out[0]);
  pwrf_graphic_get_point(&el->w[DGN_W_LINE_END], out[1]);
  return true;
}

void line_get_geometry(PWRF_ELEMENT* el, PWRF_FILE*, int capacity, pwrf_point* points,
                       char* codes, int* count, int* closed) {
  *closed = 0;
  if (capacity - *count < 2) {
    qz_printf(2, "pwrf line get geometery buffer full, element truncated\n");
    return;
  }
  if (!line_points(el, points + *count)) return;
  codes[*count] = codes[*count + 1] = 'p';
  *count += 2;
}

void line_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  pwrf_point p[2];
  if (!line_points(el, p)) return;
  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  pwrf_xform_geometry(f, p, nullptr, 2, h.level);
  rd_place_lstring(h.level, h.color, h.rgb, h.rgb2, 2, p, h.link, h.ref, h.symb);
}

}  // namespace

void pwrf_line_init() {
  pwrf_graphic_convert[DGN_LINE] = line_convert;
  pwrf_graphic_get_geometry[DGN_LINE] = line_get_geometry;
}
