// Readers of the simple elements: line strings (with curves and conics), shapes,
// ellipses, arcs and texts. Each decodes its element's words, transforms the values and
// calls the placement function of its kind; the get-geometry routines also let complex
// elements collect these elements as their components. Every count is checked against
// the words the element buffer really holds before a word is read.
#include <cstdio>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

constexpr int kLstringEntries = 256;
constexpr int kShapeEntries = 101;
constexpr int kArcEntries = 5;

// Degrees to radians with the constant the placement values have always used.
real degrees_to_radians(real degrees) { return degrees * (real)3.1415927 / (real)180; }

void set_point(pwrf_point p, real x, real y, real z) {
  p[0] = x;
  p[1] = y;
  p[2] = z;
}

void simple_warn_corrupt(const char* kind, const char* why) {
  qz_printf(2, "pwrf %s element %ld corrupt (%s), skipped\n", kind, pwrf_element_count, why);
}

// The vertices of a line string or shape: count at word 18, triples from word 19. A
// count the element cannot hold is corrupt, unless the element was longer than the
// element buffer: then the vertices held are taken. Returns false when nothing is to be
// taken; *held_all tells whether the last stored vertex is among those taken.
bool vertex_run(const PWRF_ELEMENT* el, const char* kind, int* n, bool* held_all) {
  if (!pwrf_el_has(el, DGN_W_VERTEX_COUNT, 1)) {
    simple_warn_corrupt(kind, "no vertex count");
    return false;
  }
  int count = el->w[DGN_W_VERTEX_COUNT];
  int held = el->nwords > DGN_W_VERTICES ? (el->nwords - DGN_W_VERTICES) / 6 : 0;
  *held_all = true;
  if (count > held) {
    if (!el->cut) {
      simple_warn_corrupt(kind, "more vertices than words");
      return false;
    }
    qz_printf(2, "pwrf %s element %ld longer than the element buffer, cut to %d vertices\n",
              kind, pwrf_element_count, held);
    count = held;
    *held_all = false;
  }
  *n = count;
  return true;
}

// How many of n vertices fit after count entries: all, or as many as fit after the
// buffer-full message; none when fewer than 2 would.
int vertices_fitting(int n, int capacity, int count, const char* full_message) {
  int room = capacity - count;
  if (n > room) {
    qz_printf(2, "%s", full_message);
    n = room;
  }
  return n < 2 ? 0 : n;
}

// Appends vertices first .. first+n-1 as points; when they do not all fit, as many as
// fit (none when fewer than 2 fit) after the buffer-full message.
void append_vertices(const PWRF_ELEMENT* el, int first, int n, int capacity,
                     pwrf_point* points, char* codes, int* count, const char* full_message) {
  n = vertices_fitting(n, capacity, *count, full_message);
  for (int j = 0; j < n; j++) {
    pwrf_graphic_get_point(&el->w[DGN_W_VERTICES + 6 * (first + j)], points[*count]);
    codes[*count] = 'p';
    ++*count;
  }
}

const char kLstringFull[] = "pwrf lstring get geometry buffer full, element truncated\n";
const char kShapeFull[] = "pwrf shape get geometry buffer full, element truncated\n";

// The vertices a line string, curve or conic places: the first one's index and their
// number (which may be below 2). False when the element has none to take.
bool lstring_span(const PWRF_ELEMENT* el, int* first, int* n) {
  bool held_all;
  if (!vertex_run(el, "lstring", n, &held_all)) return false;
  *first = 0;
  int type = pwrf_el_type(el);
  if (type == DGN_CURVE || type == DGN_CONIC) {
    // curves and conics carry two guide vertices at each end
    *first = 2;
    *n -= held_all ? 4 : 2;
  }
  return true;
}

void lstring_get_geometry(PWRF_ELEMENT* el, PWRF_FILE*, int capacity, pwrf_point* points,
                          char* codes, int* count, int* closed) {
  *closed = 0;
  int first, n;
  if (!lstring_span(el, &first, &n)) return;
  append_vertices(el, first, n, capacity, points, codes, count, kLstringFull);
}

void shape_get_geometry(PWRF_ELEMENT* el, PWRF_FILE*, int capacity, pwrf_point* points,
                        char* codes, int* count, int* closed) {
  *closed = 1;
  int n;
  bool held_all;
  if (!vertex_run(el, "shape", &n, &held_all)) return;
  append_vertices(el, 0, n, capacity, points, codes, count, kShapeFull);
}


// The number of vertices a line string places, with the checks and messages of
// lstring_get_geometry, but no vertex decoded; 0 when none is placed.
int lstring_vertex_count(const PWRF_ELEMENT* el) {
  int first, n;
  if (!lstring_span(el, &first, &n)) return 0;
  return vertices_fitting(n, kLstringEntries, 0, kLstringFull);
}

// The same for a shape (its closing vertex still counted).
int shape_vertex_count(const PWRF_ELEMENT* el) {
  int n;
  bool held_all;
  if (!vertex_run(el, "shape", &n, &held_all)) return 0;
  return vertices_fitting(n, kShapeEntries, 0, kShapeFull);
}

// The five entries of an ellipse or arc: centre, axes, radii and angles.
void append_conic(const PWRF_ELEMENT* el, int first, real start, real sweep,
                  pwrf_point* points, char* codes, int* count) {
  real m[9];
  pwrf_point* p = points + *count;
  char* c = codes + *count;
  real primary = pwrf_graphic_get_vfloat(&el->w[first + DGN_CONIC_PRIMARY]);
  real secondary = pwrf_graphic_get_vfloat(&el->w[first + DGN_CONIC_SECONDARY]);
  pwrf_graphic_get_quaternion(&el->w[first + DGN_CONIC_QUAT], m);
  pwrf_graphic_get_vertice(&el->w[first + DGN_CONIC_CENTRE], p[0]);
  set_point(p[1], m[0], m[3], m[6]);
  set_point(p[2], m[1], m[4], m[7]);
  set_point(p[3], primary, secondary, 0);
  set_point(p[4], start, sweep, 0);
  c[0] = 'o';
  c[1] = 'u';
  c[2] = 'u';
  c[3] = 's';
  c[4] = 'a';
  *count += 5;
}

void ellipse_get_geometry(PWRF_ELEMENT* el, PWRF_FILE*, int capacity, pwrf_point* points,
                          char* codes, int* count, int* closed) {
  *closed = 1;
  if (!pwrf_el_has(el, DGN_W_ELLIPSE_CONIC, DGN_CONIC_WORDS)) {
    simple_warn_corrupt("ellipse", "too short");
    return;
  }
  if (capacity - *count < 5) {
    qz_printf(2, "pwrf ellipse get geometry buffer full, element truncated\n");
    return;
  }
  append_conic(el, DGN_W_ELLIPSE_CONIC, 0, degrees_to_radians(360), points, codes, count);
}

// Start or sweep angle: sign in bit 31, magnitude in 1/360000 degree.
real arc_angle(const uint16_t* w, uint32_t* magnitude) {
  uint32_t v = (uint32_t)pwrf_get_i32(w);
  *magnitude = v & 0x7FFFFFFFu;
  real degrees = (real)((double)*magnitude / 360000.0);
  return (v & 0x80000000u) ? -degrees : degrees;
}

void arc_get_geometry(PWRF_ELEMENT* el, PWRF_FILE*, int capacity, pwrf_point* points,
                      char* codes, int* count, int* closed) {
  *closed = 0;
  if (!pwrf_el_has(el, DGN_W_ARC_START,
                   DGN_W_ARC_CONIC - DGN_W_ARC_START + DGN_CONIC_WORDS)) {
    simple_warn_corrupt("arc", "too short");
    return;
  }
  if (capacity - *count < 5) {
    printf("pwrf arc get geometry buffer full, element truncated\n");
    return;
  }
  uint32_t start_mag, sweep_mag;
  real start = arc_angle(&el->w[DGN_W_ARC_START], &start_mag);
  real sweep = arc_angle(&el->w[DGN_W_ARC_SWEEP], &sweep_mag);
  const uint32_t full_turn = 360u * 360000u;
  // 0 stands for a full turn
  if (sweep_mag == 0) sweep = (el->w[DGN_W_ARC_SWEEP] & 0x8000) ? -360 : 360;
  if (sweep_mag == 0 || sweep_mag >= full_turn) *closed = 1;
  append_conic(el, DGN_W_ARC_CONIC, degrees_to_radians(start), degrees_to_radians(sweep),
               points, codes, count);
}

// ---- Handlers ----

void lstring_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (rd_lstring_heads_only) {
    const int count = lstring_vertex_count(el);
    if (count < 2) return;
    PWRF_PLACEHEAD h;
    pwrf_place_head(el, f, &h);
    rd_place_lstring(h.level, h.color, h.rgb, h.rgb2, count, nullptr, h.link, h.ref, h.symb);
    return;
  }
  pwrf_point points[kLstringEntries];
  char codes[kLstringEntries];
  int count = 0, closed;
  lstring_get_geometry(el, f, kLstringEntries, points, codes, &count, &closed);
  if (count < 2) return;
  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  pwrf_xform_geometry(f, points, codes, count, h.level);
  rd_place_lstring(h.level, h.color, h.rgb, h.rgb2, count, points, h.link, h.ref, h.symb);
}

void shape_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  // a terrain mesh collects the triangles' vertices
  if (rd_shape_heads_only && pwrf_mesh != 1 &&
      pwrf_mesh != 2) {
    const int count = shape_vertex_count(el) - 1;  // the closing vertex repeats the first
    if (count < 1) return;
    PWRF_PLACEHEAD h;
    pwrf_place_head(el, f, &h);
    rd_place_shape(h.level, h.color, h.rgb, h.rgb2, count, nullptr, 15, h.link, h.ref, h.symb);
    return;
  }
  pwrf_point points[kShapeEntries];
  char codes[kShapeEntries];
  int count = 0, closed;
  shape_get_geometry(el, f, kShapeEntries, points, codes, &count, &closed);
  if (count < 2) return;
  count--;  // the closing vertex repeats the first
  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  pwrf_xform_geometry(f, points, codes, count, h.level);
  if ((pwrf_mesh == 1 || pwrf_mesh == 2) && count == 3) {
    pwrf_mesh_add(h.level, h.color, h.rgb, h.rgb2, points, h.ref, h.symb);
    return;
  }
  rd_place_shape(h.level, h.color, h.rgb, h.rgb2, count, points, 15, h.link, h.ref, h.symb);
}

void ellipse_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  pwrf_point p[kArcEntries];
  char codes[kArcEntries];
  int count = 0, closed;
  ellipse_get_geometry(el, f, kArcEntries, p, codes, &count, &closed);
  if (count < kArcEntries) return;
  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  pwrf_xform_geometry(f, p, codes, count, h.level);
  rd_place_ellipse(h.level, h.color, h.rgb, h.rgb2, p[0], p[1], p[2], p[3][0], p[3][1], 15,
                   h.link, h.ref, h.symb);
}

void arc_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  pwrf_point p[kArcEntries];
  char codes[kArcEntries];
  int count = 0, closed;
  arc_get_geometry(el, f, kArcEntries, p, codes, &count, &closed);
  if (count < kArcEntries) return;
  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  pwrf_xform_geometry(f, p, codes, count, h.level);
  rd_place_arc(h.level, h.color, h.rgb, h.rgb2, p[0], p[1], p[2], p[3][0], p[3][1], p[4][0],
               p[4][1], h.link, h.ref, h.symb);
}

void text_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (!pwrf_el_has(el, DGN_W_TEXT_FONT, DGN_W_TEXT_CHARS - DGN_W_TEXT_FONT)) {
    simple_warn_corrupt("text", "too short");
    return;
  }
  int nchars = el->w[DGN_W_TEXT_COUNT] & 0xFF;
  if (!pwrf_el_has(el, DGN_W_TEXT_CHARS, (nchars + 1) / 2)) {
    simple_warn_corrupt("text", "more characters than words");
    return;
  }
  char chars[256];
  for (int j = 0; j < nchars; j++)
    chars[j] = (char)((el->w[DGN_W_TEXT_CHARS + j / 2] >> (8 * (j & 1))) & 0xFF);
  chars[nchars] = 0;

  real m[9];
  pwrf_point p[4];
  const char codes[4] = {'o', 'u', 'u', 's'};
  pwrf_graphic_get_point(&el->w[DGN_W_TEXT_ORIGIN], p[0]);
  pwrf_graphic_get_quaternion(&el->w[DGN_W_TEXT_QUAT], m);
  set_point(p[1], m[0], m[3], m[6]);
  set_point(p[2], m[1], m[4], m[7]);
  set_point(p[3], (real)pwrf_get_i32(&el->w[DGN_W_TEXT_SIZE]),
            (real)pwrf_get_i32(&el->w[DGN_W_TEXT_SIZE + 2]), 0);

  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  pwrf_xform_geometry(f, p, codes, 4, h.level);
  real width = p[3][0] * (real)0.006;
  real height = p[3][1] * (real)0.006;
  rd_place_text(h.level, h.color, h.rgb, h.rgb2, p[0], p[1], p[2], width, height, nchars, chars,
                el->w[DGN_W_TEXT_FONT] & 0xFF, h.link, h.ref, h.symb);
}

}  // namespace

void pwrf_lstring_init() {
  pwrf_graphic_convert[DGN_LINE_STRING] = lstring_convert;
  pwrf_graphic_get_geometry[DGN_LINE_STRING] = lstring_get_geometry;
}

void pwrf_shape_init() {
  pwrf_graphic_convert[DGN_SHAPE] = shape_convert;
  pwrf_graphic_get_geometry[DGN_SHAPE] = shape_get_geometry;
}

void pwrf_ellipse_init() {
  pwrf_graphic_convert[DGN_ELLIPSE] = ellipse_convert;
  pwrf_graphic_get_geometry[DGN_ELLIPSE] = ellipse_get_geometry;
}

void pwrf_arc_init() {
  pwrf_graphic_convert[DGN_ARC] = arc_convert;
  pwrf_graphic_get_geometry[DGN_ARC] = arc_get_geometry;
}

void pwrf_text_init() { pwrf_graphic_convert[DGN_TEXT] = text_convert; }
