// B-spline surfaces: the header element, then its knot and boundary elements, then one
// pole element (and, for a rational surface, one weight element) per row. The surface
// is placed whole or not at all; memory grows only with the rows the file really holds.
#include <vector>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

// A pole row element holds at most this many poles.
constexpr int kMaxRowPoles = (PWRF_MAX_WORDS - DGN_W_BS_POLE_VALUES) / 6;

real bsurf_fixed31(const uint16_t* w) { return (real)((double)pwrf_get_i32(w) / 2147483648.0); }

bool bsurf_is_type(const PWRF_ELEMENT* el, int type) {
  return el->code != PWRF_END && pwrf_el_type(el) == type;
}

void bsurf_warn_corrupt(long number, const char* why) {
  qz_printf(2, "pwrf bsurf element %ld corrupt (%s), skipped\n", number, why);
}

// A closed direction whose stored knots start at 0 drops that knot and ends with 1.
void shift_closed_knots(std::vector<real>& knots, int count) {
  if (count < 1 || knots[0] != 0) return;
  for (int i = 0; i + 1 < count; i++) knots[i] = knots[i + 1];
  knots[count - 1] = 1;
}

struct Surface {
  int uorder, vorder, upoles, vrows, nuknots, nvknots;
  bool uclosed, vclosed, rational, solid;
  std::vector<real> uknots, vknots, bound, poles, weights;
  int last_boundary = -1;
};

// Knots and boundaries: the elements of types 26 and 25 after the header. Leaves the
// first other element in el. False (after its message) when the surface is skipped.
bool read_knots_and_boundaries(PWRF_FILE* f, Surface& s, PWRF_ELEMENT* el, long number) {
  for (pwrf_read_next(f, el); bsurf_is_type(el, DGN_BS_KNOT) || bsurf_is_type(el, DGN_BS_BOUNDARY);
       pwrf_read_next(f, el)) {
    if (bsurf_is_type(el, DGN_BS_KNOT)) {
      if (!pwrf_el_has(el, DGN_W_BS_KNOT_VALUES, 2L * (s.nuknots + s.nvknots))) {
        bsurf_warn_corrupt(number, "knots missing");
        return false;
      }
      for (int i = 0; i < s.nuknots; i++)
        s.uknots[i] = bsurf_fixed31(&el->w[DGN_W_BS_KNOT_VALUES + 2 * i]);
      for (int i = 0; i < s.nvknots; i++)
        s.vknots[i] = bsurf_fixed31(&el->w[DGN_W_BS_KNOT_VALUES + 2 * (s.nuknots + i)]);
      if (s.uclosed) shift_closed_knots(s.uknots, s.nuknots);
      if (s.vclosed) shift_closed_knots(s.vknots, s.nvknots);
      continue;
    }
    if (!pwrf_el_has(el, DGN_W_BS_BOUNDARY_NUMBER, 2) ||
        !pwrf_el_has(el, DGN_W_BS_BOUNDARY_VALUES, 4L * el->w[DGN_W_BS_BOUNDARY_PAIRS])) {
      bsurf_warn_corrupt(number, "boundary points missing");
      return false;
    }
    int boundary = el->w[DGN_W_BS_BOUNDARY_NUMBER], pairs = el->w[DGN_W_BS_BOUNDARY_PAIRS];
    try {
      if (!s.bound.empty() && boundary != s.last_boundary) {
        s.bound.push_back(-1);
        s.bound.push_back(-1);
      }
      for (int i = 0; i < 2 * pairs; i++)
        s.bound.push_back(bsurf_fixed31(&el->w[DGN_W_BS_BOUNDARY_VALUES + 2 * i]));
    } catch (...) {
      qz_printf(2, "RDpwrf_bspline boundary malloc limit exceeded\n");
      return false;
    }
    s.last_boundary = boundary;
  }
  return true;
}

// The pole rows (with their weights); the first row is the element already in el.
bool read_rows(PWRF_FILE* f, Surface& s, PWRF_ELEMENT* el, long number) {
  for (int row = 0; row < s.vrows; row++) {
    if (row > 0) pwrf_read_next(f, el);
    if (!bsurf_is_type(el, DGN_BS_POLE)) {
      qz_printf(2, "RDpwrf bsurf expected B_spline poles\n");
      pwrf_unread(f, el);
      return false;
    }
    if (!pwrf_el_has(el, DGN_W_BS_POLE_VALUES, 6L * s.upoles)) {
      bsurf_warn_corrupt(number, "poles do not fit their row");
      return false;
    }
    try {
      size_t at = s.poles.size();
      s.poles.resize(at + 3 * (size_t)s.upoles);
      for (int i = 0; i < s.upoles; i++)
        pwrf_graphic_get_point(&el->w[DGN_W_BS_POLE_VALUES + 6 * i], &s.poles[at + 3 * i]);
    } catch (...) {
      qz_printf(2, "RDpwrf_bspline malloc limit exceeded\n");
      return false;
    }
    if (!s.rational) continue;
    pwrf_read_next(f, el);
    if (!bsurf_is_type(el, DGN_BS_WEIGHT)) {
      qz_printf(2, "RDpwrf bsurf expected B_spline weights\n");
      pwrf_unread(f, el);
      return false;
    }
    if (!pwrf_el_has(el, DGN_W_BS_WEIGHT_VALUES, 2L * s.upoles)) {
      bsurf_warn_corrupt(number, "weights missing");
      return false;
    }
    try {
      for (int i = 0; i < s.upoles; i++)
        s.weights.push_back(bsurf_fixed31(&el->w[DGN_W_BS_WEIGHT_VALUES + 2 * i]));
    } catch (...) {
      qz_printf(2, "RDpwrf_bspline malloc limit exceeded\n");
      return false;
    }
  }
  return true;
}

void bsurf_convert(PWRF_ELEMENT* hdr, PWRF_FILE* f) {
  const long number = pwrf_element_count;
  if (!pwrf_el_has(hdr, DGN_W_PROPERTIES, DGN_BS_SURFACE_WORDS - DGN_W_PROPERTIES)) {
    bsurf_warn_corrupt(number, "too short");
    return;
  }
  PWRF_PLACEHEAD h;
  pwrf_place_head(hdr, f, &h);
  uint16_t link[4];
  for (int i = 0; i < 4; i++) link[i] = pwrf_link_dat[i];
  const bool have_link = h.link != nullptr;

  Surface s;
  s.uorder = (hdr->w[DGN_W_BS_ORDER] + 2) & 15;
  s.uclosed = (hdr->w[DGN_W_BS_ORDER] & 0x80) != 0;
  s.rational = (hdr->w[DGN_W_BS_ORDER] & 0x40) != 0;
  s.upoles = hdr->w[DGN_W_BS_POLES];
  s.nuknots = hdr->w[DGN_W_BS_KNOTS];
  s.vorder = (hdr->w[DGN_W_BS_V_ORDER] + 2) & 15;
  s.vclosed = (hdr->w[DGN_W_BS_V_ORDER] & 0x80) != 0;
  s.vrows = hdr->w[DGN_W_BS_V_ROWS];
  s.nvknots = hdr->w[DGN_W_BS_V_KNOTS];
  s.solid = (hdr->w[DGN_W_PROPERTIES] & 0x8000) == 0;
  if (s.upoles < 1 || s.upoles > kMaxRowPoles || s.vrows < 1) {
    bsurf_warn_corrupt(number, "pole counts");
    return;
  }
  // a knot element holds both knot vectors, so their counts are bounded by its words
  if (s.nuknots + s.nvknots > (PWRF_MAX_WORDS - DGN_W_BS_KNOT_VALUES) / 2) {
    bsurf_warn_corrupt(number, "knot counts");
    return;
  }
  s.uknots.assign(s.nuknots > 0 ? s.nuknots : 1, 0);
  s.vknots.assign(s.nvknots > 0 ? s.nvknots : 1, 0);

  PWRF_ELEMENT el;
  if (!read_knots_and_boundaries(f, s, &el, number)) return;
  if (!read_rows(f, s, &el, number)) return;

  // Stored knots are the interior ones: a direction's receivers read its pole count less
  // its order (less 1 when closed). A direction storing none, or another number, is
  // handed on without knots (uniform).
  const bool u_knots = s.nuknots > 0 && s.nuknots == s.upoles - (s.uclosed ? 1 : s.uorder);
  const bool v_knots = s.nvknots > 0 && s.nvknots == s.vrows - (s.vclosed ? 1 : s.vorder);
  if ((s.nuknots > 0 && !u_knots) || (s.nvknots > 0 && !v_knots))
    qz_printf(2, "pwrf bsurf element %ld knot count does not match its poles, uniform knots used\n",
              number);

  pwrf_point* poles = reinterpret_cast<pwrf_point*>(s.poles.data());
  const int npoles = s.upoles * s.vrows;
  pwrf_xform_geometry(f, poles, nullptr, npoles, h.level);
  rd_place_bsurf(h.level, h.color, h.rgb, h.rgb2, s.uorder, s.vorder, s.upoles, s.vrows, poles,
                 u_knots ? s.uknots.data() : nullptr, v_knots ? s.vknots.data() : nullptr,
                 s.rational ? s.weights.data() : nullptr,
                 (int)(s.bound.size() / 2), s.bound.empty() ? nullptr : s.bound.data(),
                 s.uclosed ? 0x80 : 0, s.vclosed ? 0x80 : 0, s.solid ? 1 : 0,
                 have_link ? link : nullptr, h.ref, h.symb);
}

}  // namespace

void pwrf_bsurf_init() { pwrf_graphic_convert[DGN_BS_SURFACE] = bsurf_convert; }
