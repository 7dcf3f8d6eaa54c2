// Unnamed cells that group a planar region with its holes: the shapes, complex shapes,
// ellipses and B-spline curves of the cell become one complex shape whose loops are
// separated by breaks. A cell whose loops do not lie in one plane is discarded.
#include <cmath>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

constexpr int kOrphanEntries = 220;

bool is_region_kind(int code) {
  return code == DGN_SHAPE || code == DGN_COMPLEX_SHAPE || code == DGN_ELLIPSE ||
         code == DGN_BS_CURVE;
}

bool is_hole(const PWRF_ELEMENT* el) {
  return pwrf_el_has(el, DGN_W_PROPERTIES, 1) && (el->w[DGN_W_PROPERTIES] & 0x8000);
}

// Words of the cell's components: its description length counts from the word after it.
long component_words(const PWRF_ELEMENT* el) {
  if (!pwrf_el_has(el, DGN_W_CELL_LENGTH, 1)) return 0;
  return (long)el->w[DGN_W_CELL_LENGTH] -
         ((long)pwrf_el_follow(el) + 2 - (DGN_W_CELL_LENGTH + 1));
}

struct Plane {
  double n[3] = {0, 0, 0};

  void add(const double c[3]) {
    double s = vec3::dot(c, n) < 0 ? -1 : 1;
    for (int k = 0; k < 3; k++) n[k] += s * c[k];
  }
};


// The loops are planar when the normal built from the buffer is not zero, every point
// lies near the plane through the first point, and every arc turns in that plane.
bool planar(const pwrf_point* p, const char* codes, int count) {
  int first = -1;
  for (int i = 0; i < count && first < 0; i++)
    if (codes[i] == 'p' || codes[i] == 'o') first = i;
  if (first < 0) return false;
  auto offset = [&](int i, double out[3]) {
    for (int k = 0; k < 3; k++) out[k] = (double)p[i][k] - (double)p[first][k];
  };

  Plane plane;
  double a[3], b[3], c[3];
  int prev = -1;
  for (int i = 0; i < count; i++) {
    if (codes[i] == 'p') {
      if (prev >= 0) {
        offset(prev, a);
        offset(i, b);
        vec3::cross(a, b, c);
        plane.add(c);
      }
      prev = i;
    } else if (codes[i] == 'o' && i + 5 <= count) {
      for (int k = 0; k < 3; k++) {
        a[k] = (double)p[i + 1][k] * p[i + 3][0];
        b[k] = (double)p[i + 2][k] * p[i + 3][1];
      }
      vec3::cross(a, b, c);
      plane.add(c);
      i += 4;
    }
  }
  double len = vec3::length(plane.n);
  if (!(len > 0)) return false;
  double n[3] = {plane.n[0] / len, plane.n[1] / len, plane.n[2] / len};

  for (int i = 0; i < count; i++) {
    if (codes[i] != 'p' && codes[i] != 'o') continue;
    double d[3];
    offset(i, d);
    double limit = vec3::length(d) / 10;
    if (limit < 5) limit = 5;
    if (!(std::fabs(vec3::dot(d, n)) <= limit)) return false;
    if (codes[i] == 'o' && i + 5 <= count) {
      for (int j = 1; j <= 2; j++) {
        double u[3] = {p[i + j][0], p[i + j][1], p[i + j][2]};
        if (!(std::fabs(vec3::dot(u, n)) <= 0.1)) return false;
      }
      i += 4;
    }
  }
  return true;
}

// Runs the handler of an element that a cell met but does not own.
void hand_to_own_handler(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (el->code == PWRF_UNNAMED_CELL) {
    // back to the stream rather than a nested call: a run of such cells must not nest
    pwrf_unread(f, el);
    return;
  }
  if (el->code >= PWRF_KINDS || !pwrf_graphic_convert[el->code]) return;
  int saved = pwrf_current_type;
  pwrf_current_type = pwrf_el_type(el);
  pwrf_graphic_convert[el->code](el, f);
  pwrf_current_type = saved;
}

void orphan_convert(PWRF_ELEMENT* cell, PWRF_FILE* f) {
  // the cell's attribute data; reading past the cell replaces the reader-wide copy
  uint16_t link[4];
  const bool have_link = pwrf_have_link != 0;
  for (int i = 0; i < 4; i++) link[i] = pwrf_link_dat[i];

  int capacity = kOrphanEntries;
  if (pwrf_el_has(cell, DGN_W_CELL_LENGTH, 1) && 2 * (cell->w[DGN_W_CELL_LENGTH] / 6) > capacity)
    capacity = 2 * (cell->w[DGN_W_CELL_LENGTH] / 6);
  std::vector<real> point_store;
  std::vector<char> codes;
  try {
    point_store.resize(3 * (size_t)capacity);
    codes.resize(capacity);
  } catch (...) {
    capacity = kOrphanEntries;
    point_store.resize(3 * (size_t)capacity);
    codes.resize(capacity);
  }
  pwrf_point* points = reinterpret_cast<pwrf_point*>(point_store.data());

  PWRF_ELEMENT el;
  PWRF_PLACEHEAD h{};
  bool have_first = false, hand_off = false;
  int count = 0;
  for (long budget = component_words(cell); budget > 0;) {
    int visible = pwrf_read_next(f, &el);
    if (el.code == PWRF_END || !pwrf_el_complex(&el)) {
      pwrf_unread(f, &el);  // the cell ended early; the element is not its own
      break;
    }
    if (!is_region_kind(el.code) || (have_first && !is_hole(&el))) {
      hand_off = visible != 0;
      break;
    }
    if (!have_first) {
      pwrf_place_head(&el, f, &h);
      have_first = true;
    } else if (count > 0 && codes[count - 1] != 'd' && count < capacity) {
      points[count][0] = points[count][1] = points[count][2] = 0;
      codes[count++] = 'd';
    }
    budget -= (long)pwrf_el_follow(&el) + 2;
    if (el.code == DGN_COMPLEX_SHAPE) budget -= component_words(&el);
    int closed;
    pwrf_graphic_get_geometry[el.code](&el, f, capacity, points, codes.data(), &count, &closed);
    if (el.code == DGN_BS_CURVE) budget -= pwrf_bscurve_component_words(f);
  }
  while (count > 0 && codes[count - 1] == 'd') count--;

  if (have_first && count > 0) {
    if (planar(points, codes.data(), count)) {
      pwrf_xform_geometry(f, points, codes.data(), count, h.level);
      rd_place_cshape(h.level, h.color, h.rgb, h.rgb2, count, points, codes.data(), 15,
                      have_link ? link : nullptr, h.ref, h.symb);
    } else {
      qz_printf(2, "discarding un-named orphan cell, elements not planar\n");
    }
  }
  if (hand_off) hand_to_own_handler(&el, f);
}

}  // namespace

void pwrf_orphan_init() { pwrf_graphic_convert[PWRF_UNNAMED_CELL] = orphan_convert; }
