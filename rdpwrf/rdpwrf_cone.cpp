// Cones (element type 23): the surface between two parallel end circles, placed as one
// projected arc piece, and the end circles themselves as ellipses unless the element
// says it has no caps.
#include <algorithm>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

constexpr uint16_t kNoCaps = 0x8000;  // in the flags word
// A full turn as the single-precision value the receivers have always been given.
constexpr real kTurn = (real)6.2831855f;

// A full circle as an arc record: centre, both axis directions, radius twice, 0 to 2 pi.
void circle(const real* centre, const real* u, const real* v, real radius, pwrf_point* arc) {
  std::memcpy(arc[0], centre, sizeof(pwrf_point));
  std::memcpy(arc[1], u, sizeof(pwrf_point));
  std::memcpy(arc[2], v, sizeof(pwrf_point));
  arc[3][0] = arc[3][1] = radius;
  arc[3][2] = 0;
  arc[4][0] = 0;
  arc[4][1] = kTurn;
  arc[4][2] = 0;
}

void cone_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (!pwrf_el_has(el, 0, DGN_CONE_WORDS)) {
    qz_printf(2, "pwrf cone element too short, skipped\n");
    return;
  }
  // Both end circles lie in the plane of the first two columns of the orientation.
  real m[9];
  pwrf_graphic_get_quaternion(el->w + DGN_W_CONE_QUAT, m);
  pwrf_point entries[5];
  const char codes[5] = {'o', 'o', 'u', 'u', 's'};
  pwrf_graphic_get_vertice(el->w + DGN_W_CONE_CENTRE1, entries[0]);
  pwrf_graphic_get_vertice(el->w + DGN_W_CONE_CENTRE2, entries[1]);
  for (int i = 0; i < 3; i++) {
    entries[2][i] = m[3 * i];
    entries[3][i] = m[3 * i + 1];
  }
  entries[4][0] = pwrf_graphic_get_vfloat(el->w + DGN_W_CONE_RADIUS1);
  entries[4][1] = pwrf_graphic_get_vfloat(el->w + DGN_W_CONE_RADIUS2);
  entries[4][2] = 0;
  pwrf_xform_geometry(f, entries, codes, 5, pwrf_el_level(el));

  real r1 = entries[4][0], r2 = entries[4][1];
  pwrf_point arc1[5], arc2[5];
  circle(entries[0], entries[2], entries[3], r1, arc1);
  circle(entries[1], entries[2], entries[3], r2, arc2);
  real length = kTurn * std::max(r1, r2);

  PWRF_CPLXHEAD head = {};
  pwrf_cplx_head(el, f, &head);
  head.closure = 5;
  rd_place_projected_arc2(&head, 0, length, length, arc1, arc2);

  if (el->w[DGN_W_CONE_FLAGS] & kNoCaps) return;
  PWRF_PLACEHEAD h = {};
  pwrf_place_head(el, f, &h);
  rd_place_ellipse(h.level, h.color, h.rgb, h.rgb2, entries[0], entries[2], entries[3], r1, r1,
                   0, h.link, h.ref, h.symb);
  rd_place_ellipse(h.level, h.color, h.rgb, h.rgb2, entries[1], entries[2], entries[3], r2, r2,
                   0, h.link, h.ref, h.symb);
}

}  // namespace

void pwrf_cone_init() { pwrf_graphic_convert[DGN_CONE] = cone_convert; }
