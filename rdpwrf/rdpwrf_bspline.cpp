// B-spline curves: the header element with its knot, pole and weight elements, placed
// through the B-spline receiver or collected into a complex element's geometry buffer.
// Also the axis of a cone, taken from the cone's stored centres. A curve reads only its
// first pole element; a curve whose poles do not all fit in it is skipped with a warning.
#include <cmath>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

// A pole element holds at most this many poles, a knot element this many knots.
constexpr int kMaxPoles = (PWRF_MAX_WORDS - DGN_W_BS_POLE_VALUES) / 6;
constexpr int kMaxStoredKnots = (PWRF_MAX_WORDS - DGN_W_BS_KNOT_VALUES) / 2;
constexpr int kMaxOrder = 17;
constexpr int kMaxKnots = kMaxStoredKnots + 2 * kMaxOrder;

struct Curve {
  int order = 0;
  int npoles = 0;
  int nknots = 0;
  bool closed = false;
  bool rational = false;
  pwrf_point poles[kMaxPoles];  // origin-relative, not transformed
  real weights[kMaxPoles];
  real knots[kMaxKnots];
};

real fixed31(const uint16_t* w) { return (real)((double)pwrf_get_i32(w) / 2147483648.0); }

void warn_corrupt(const char* why) {
  qz_printf(2, "pwrf bspline element %ld corrupt (%s), skipped\n", pwrf_element_count, why);
}

// Reads the next element of the curve; counts its words against the stream.
void next_component(PWRF_FILE* f, PWRF_ELEMENT* el) {
  pwrf_read_next(f, el);
  if (el->code != PWRF_END && f && f->reader)
    f->reader->bscurve_words += (long)pwrf_el_follow(el) + 2;
}

bool is_type(const PWRF_ELEMENT* el, int type) {
  return el->code != PWRF_END && pwrf_el_type(el) == type;
}

// Knot vector of a curve without usable stored knots: open curves are clamped and
// uniform, closed curves uniform and periodic.
void default_knots(Curve& c) {
  const int n = c.npoles, k = c.order;
  if (c.closed) {
    c.nknots = n + 2 * k;
    for (int i = 0; i < c.nknots; i++) c.knots[i] = (real)(i - k + 1) / (real)n;
    return;
  }
  c.nknots = n + k;
  for (int i = 0; i < k; i++) c.knots[i] = 0;
  for (int i = k; i < n; i++) c.knots[i] = (real)(i - k + 1) / (real)(n - k + 1);
  for (int i = n; i < n + k; i++) c.knots[i] = 1;
}

// Full knot vector from the stored knots: order zeros, the stored knots, order ones.
// A closed curve's base period [0, 1] starts at index order - 1 (one place lower when
// the stored knots begin with 0) and the knots outside it repeat it shifted by -1 / +1.
void stored_knots(Curve& c, const PWRF_ELEMENT* el, int stored) {
  const int k = c.order, n = c.npoles;
  c.nknots = stored + 2 * k;
  for (int i = 0; i < k; i++) c.knots[i] = 0;
  for (int i = 0; i < stored; i++) c.knots[k + i] = fixed31(&el->w[DGN_W_BS_KNOT_VALUES + 2 * i]);
  for (int i = k + stored; i < c.nknots; i++) c.knots[i] = 1;
  if (!c.closed) return;
  if (stored > 0 && c.knots[k] == 0) {
    for (int i = 0; i + 1 < c.nknots; i++) c.knots[i] = c.knots[i + 1];
  }
  const int base = k - 1;
  for (int i = base - 1; i >= 0; i--) c.knots[i] = c.knots[i + n] - 1;
  for (int i = base + n + 1; i < c.nknots; i++) c.knots[i] = c.knots[i - n] + 1;
}

// Reads a curve from its header and the elements that follow it. An element that is
// not the one expected is handed back to the stream. False when the curve is skipped.
bool read_curve(PWRF_ELEMENT* hdr, PWRF_FILE* f, Curve& c) {
  if (PWRF_READER* rd = pwrf_reader(f)) rd->bscurve_words = 0;
  if (!pwrf_el_has(hdr, DGN_W_BS_ORDER, 3)) {
    warn_corrupt("too short");
    return false;
  }
  c.order = (hdr->w[DGN_W_BS_ORDER] & 15) + 2;
  c.closed = (hdr->w[DGN_W_BS_ORDER] & 0x80) != 0;
  c.rational = (hdr->w[DGN_W_BS_ORDER] & 0x40) != 0;
  c.npoles = hdr->w[DGN_W_BS_POLES];
  const int stored = hdr->w[DGN_W_BS_KNOTS];
  if (c.npoles < c.order || c.npoles > kMaxPoles) {
    warn_corrupt("pole count");
    return false;
  }
  bool use_stored = false;
  if (stored != 0) {
    use_stored = stored == (c.closed ? c.npoles - 1 : c.npoles - c.order);
    if (!use_stored) qz_printf(2, "pwrf bspline #knots inconsistant with #poles");
  }

  PWRF_ELEMENT el;
  bool have_knots = false;
  next_component(f, &el);
  while (is_type(&el, DGN_BS_KNOT)) {
    if (use_stored) {
      if (!pwrf_el_has(&el, DGN_W_BS_KNOT_VALUES, 2L * stored)) {
        warn_corrupt("knots missing");
        return false;
      }
      stored_knots(c, &el, stored);
      have_knots = true;
    }
    next_component(f, &el);
  }
  if (!is_type(&el, DGN_BS_POLE)) {
    qz_printf(2, "RDpwrf bspline expected B_spline poles\n");
    pwrf_unread(f, &el);
    return false;
  }
  if (!pwrf_el_has(&el, DGN_W_BS_POLE_VALUES, 6L * c.npoles)) {
    warn_corrupt("poles do not fit their element");
    return false;
  }
  for (int i = 0; i < c.npoles; i++)
    pwrf_graphic_get_point(&el.w[DGN_W_BS_POLE_VALUES + 6 * i], c.poles[i]);

  if (c.rational) {
    next_component(f, &el);
    if (!is_type(&el, DGN_BS_WEIGHT)) {
      qz_printf(2, "RDpwrf bspline expected B_spline weights\n");
      pwrf_unread(f, &el);
      return false;
    }
    if (!pwrf_el_has(&el, DGN_W_BS_WEIGHT_VALUES, 2L * c.npoles)) {
      warn_corrupt("weights missing");
      return false;
    }
    for (int i = 0; i < c.npoles; i++)
      c.weights[i] = fixed31(&el.w[DGN_W_BS_WEIGHT_VALUES + 2 * i]);
  }
  if (!have_knots) default_knots(c);
  return true;
}

void bspline_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  static Curve c;  // large; the reader is single-threaded and never re-entered here
  if (!read_curve(el, f, c)) return;
  pwrf_xform_geometry(f, c.poles, nullptr, c.npoles, h.level);
  rd_place_bspline(h.ref, h.level, h.symb, h.rgb, c.order, c.nknots, c.knots, c.npoles,
                   c.poles, c.rational ? c.weights : nullptr, c.closed ? 0x80 : 0);
}

// Appends values three to an entry under one code.
void append_packed(const real* values, int n, char code, pwrf_point* points, char* codes,
                   int* count) {
  for (int i = 0; i < n; i += 3) {
    for (int j = 0; j < 3; j++) points[*count][j] = i + j < n ? values[i + j] : 0;
    codes[*count] = code;
    ++*count;
  }
}

void bspline_get_geometry(PWRF_ELEMENT* el, PWRF_FILE* f, int capacity, pwrf_point* points,
                          char* codes, int* count, int* closed) {
  static Curve c;
  *closed = 0;
  if (!read_curve(el, f, c)) return;
  *closed = c.closed ? 1 : 0;
  const int n = c.npoles;
  int need = 1 + n + (c.rational ? n / 3 + 1 : 0) + ((n + 2 * c.order) / 3 + 1);
  if (capacity - *count < need) {
    qz_printf(2, "pwrf bspline get geometry buffer full, element truncated\n");
    return;
  }
  points[*count][0] = (real)c.order;
  points[*count][1] = (real)n;
  points[*count][2] = (real)c.nknots;
  codes[*count] = 'b';
  ++*count;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < 3; j++) points[*count][j] = c.poles[i][j];
    codes[*count] = 'p';
    ++*count;
  }
  if (c.rational) append_packed(c.weights, n, 'w', points, codes, count);
  append_packed(c.knots, c.nknots, 'k', points, codes, count);
}

}  // namespace

pwrf_place_bspline_fn rd_place_bspline = pwrf_place_bspline;

void pwrf_place_bspline(int, int, int, int32_t, int, int, const real*, int, const pwrf_point*,
                        const real*, int) {}

void rdpwrf_bspline(pwrf_place_bspline_fn fn) { rd_place_bspline = fn ? fn : pwrf_place_bspline; }

long pwrf_bscurve_component_words(PWRF_FILE* f) {
  return f && f->reader ? f->reader->bscurve_words : 0;
}

void pwrf_bscurve_init() {
  pwrf_graphic_convert[DGN_BS_CURVE] = bspline_convert;
  pwrf_graphic_get_geometry[DGN_BS_CURVE] = bspline_get_geometry;
}

// Unit vector from the cone's first centre to its second, as
// stored; the zero vector when they coincide or the element is too short.
void pwrf_get_cone_axis(PWRF_ELEMENT* el, real axis[3]) {
  axis[0] = axis[1] = axis[2] = 0;
  if (!el || !pwrf_el_has(el, DGN_W_CONE_CENTRE1, DGN_W_CONE_RADIUS2 - DGN_W_CONE_CENTRE1)) return;
  double d[3];
  for (int k = 0; k < 3; k++)
    d[k] = pwrf_graphic_get_double(&el->w[DGN_W_CONE_CENTRE2 + 4 * k]) -
           pwrf_graphic_get_double(&el->w[DGN_W_CONE_CENTRE1 + 4 * k]);
  double len = vec3::length(d);
  if (!(len > 0)) return;
  for (int k = 0; k < 3; k++) axis[k] = (real)(d[k] / len);
}
