// Drawing element records and their placement: the record fields kept in the element
// buffer, and the handlers of kinds 29 (drawable entities), 135 (view commands), 136
// (lights) and 138 (control points) that hand a record's geometry to the placement
// functions through the same transforms as DGN elements.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

// ---- Record fields ----

namespace {

// Copies the struct byte for byte into the element's words from PWRF_DRAWING_WORD on. The words
// before that index are left as they are, so the caller fills in level and symbology itself.
// Members such as points, reals and faces are stored as pointers, so what they point to must stay
// alive until the record has been placed.
template <typename T>
void put_fields(PWRF_ELEMENT* el, const T* fields) {
  // Rounds up so that a struct of odd size still gets its last byte counted: 7 bytes take 4 words.
  constexpr int words = (int)((sizeof(T) + 1) / 2);
  // A struct that outgrows the element buffer stops the build here instead of overrunning the
  // buffer at run time.
  static_assert(PWRF_DRAWING_WORD + words <= PWRF_MAX_WORDS);
  std::memcpy(&el->w[PWRF_DRAWING_WORD], fields, sizeof(T));
  el->nwords = PWRF_DRAWING_WORD + words;
  el->cut = false;
}

// Mirror of put_fields: it copies out only when the element holds the whole struct, and leaves the
// caller's struct untouched when it returns false.
template <typename T>
bool get_fields(const PWRF_ELEMENT* el, T* fields) {
  constexpr int words = (int)((sizeof(T) + 1) / 2);
  if (!pwrf_el_has(el, PWRF_DRAWING_WORD, words)) return false;
  std::memcpy(fields, &el->w[PWRF_DRAWING_WORD], sizeof(T));
  return true;
}

}  // namespace

void pwrf_drawing_put(PWRF_ELEMENT* el, const PWRF_DRAWING_ELEMENT* d) { put_fields(el, d); }
bool pwrf_drawing_get(const PWRF_ELEMENT* el, PWRF_DRAWING_ELEMENT* d) {
  return get_fields(el, d);
}

// Clears the words ahead of the record, since put_fields does not write them, and then sets the
// level to 1. The element's code is not set here, yet pwrf_drawing_view_get insists on
// PWRF_DXF_VIEWPORT, so the caller has to set it.
void pwrf_drawing_view_put(PWRF_ELEMENT* el, const PWRF_DRAWING_VIEW* v) {
  std::memset(el->w, 0, PWRF_DRAWING_WORD * sizeof el->w[0]);
  level_word(el) = 1;
  put_fields(el, v);
}
bool pwrf_drawing_view_get(const PWRF_ELEMENT* el, PWRF_DRAWING_VIEW* v) {
  return el->code == PWRF_DXF_VIEWPORT && get_fields(el, v);
}

// Reads the range straight from its offsets, so it works on an element that holds the record only
// as far as range_max, where pwrf_drawing_get would refuse. The word count is taken from the end
// of range_max, so that field must stay behind range_min in the struct.
bool pwrf_drawing_range(const PWRF_ELEMENT* el, real lo[3], real hi[3]) {
  constexpr size_t low = offsetof(PWRF_DRAWING_ELEMENT, range_min);
  constexpr size_t high = offsetof(PWRF_DRAWING_ELEMENT, range_max);
  constexpr size_t bytes = 3 * sizeof(real);
  constexpr int words = (int)((high + bytes + 1) / 2);
  if (!pwrf_el_has(el, PWRF_DRAWING_WORD, words)) return false;
  const auto* fields = reinterpret_cast<const unsigned char*>(&el->w[PWRF_DRAWING_WORD]);
  std::memcpy(lo, fields + low, bytes);
  std::memcpy(hi, fields + high, bytes);
  return true;
}

// ---- Level lists ----

void pwrf_parse_level_list(const char* text, uint32_t* lo, uint32_t* hi,
                           int (*bit_of)(const char* name)) {
  // Bits are only ever added to lo and hi, so the caller sets their starting value. Text that is
  // null or does not begin with an opening parenthesis changes nothing.
  if (!text || *text != '(') return;
  const char* s = text + 1;
  for (;;) {
    char name[21];
    int n = 0;
    const char* start = s;
    while (*s && *s != ' ' && *s != ',' && *s != ')') {
      // Characters past the twentieth are skipped but still consumed, so an overlong name is
      // looked up by its first 20 characters and the scan goes on at the next separator.
      if (n < 20) name[n++] = *s;
      s++;
    }
    name[n] = '\0';
    // Two separators in a row, as in "(A, B)", give an empty name, which is not looked up.
    if (s > start) {
      // A negative result means an unknown name, which is ignored. Bits 0 to 31 go to lo and 32 to
      // 63 to hi, so bit 40 becomes bit 8 of hi; larger numbers wrap round within hi.
      int b = bit_of(name);
      if (b >= 0 && b < 32)
        *lo |= 1u << b;
      else if (b >= 32)
        *hi |= 1u << ((b - 32) % 32);
    }
    if (*s == '\0' || *s == ')') return;
    s++;
  }
}

// Level 1 is bit 0, level 33 is bit 32 (the lowest bit of hi), and level 0 takes the last place,
// bit 63.
void dxf_parse_level_list(const char* text, uint32_t* lo, uint32_t* hi) {
  pwrf_parse_level_list(text, lo, hi, [](const char* name) {
    const DXF_LAYER* layer = dxf_find_layer(name);
    if (!layer) return -1;
    return layer->level == 0 ? 63 : layer->level - 1;
  });
}

// ---- Placement ----

namespace {

constexpr int LOCAL = 100;  // arrays up to this size live on the stack
constexpr int CLOSURE = 15;
constexpr long BULGE_SLOTS = 100;

void load(const real* p, double out[3]) {
  for (int k = 0; k < 3; k++) out[k] = p[k];
}

// A record's level, colour and head, after its layer.
struct Head {
  int level;
  int colour;
  int32_t rgb, rgb2;
  int ref, symb;
};

// The layer of the record's entity: false when it is frozen. Sets the level and, when
// asked, the colour the layer gives; by layer on layer 0 of an inserted block is by the
// layer the insertion lends it.
bool apply_layer(int* level, int* colour, bool colour_given) {
  if (!dxf_layer_name[0]) return true;
  const DXF_LAYER* layer = dxf_find_layer(dxf_layer_name);
  const DXF_LAYER* lent = dxf_stack && std::strcmp(dxf_layer_name, "0") == 0
                              ? dxf_stack->insert_layer : nullptr;
  if (!layer && !lent) return true;
  if (layer) {
    // Bit 0 of the flags marks a frozen layer. It is tested on the record's own layer before any
    // lent colour is considered, so a frozen layer 0 hides the record whatever layer the insertion
    // has.
    if (layer->flags & 1) return false;
    *level = layer->level;
  }
  // Colour 0 and a colour that was never given both mean by layer here. The value may come back
  // negative, which prologue takes as a layer that is off.
  if (colour && (*colour == 0 || !colour_given)) *colour = (lent ? lent : layer)->colour;
  return true;
}

// DWG records come with their level and colour resolved; a DXF record's layer still
// has its say.
bool prologue(PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_DRAWING_ELEMENT* d, Head* h, bool dwg) {
  if (!pwrf_drawing_get(el, d)) return false;
  // Only the low six bits of the level word are the level; the colour sits in the high byte of the
  // symbology word.
  h->level = level_word(el) & 63;
  h->colour = el->w[DGN_W_SYMBOLOGY] >> 8;
  if (!dwg) {
    // by block (0) takes the insertion's colour; by layer the layer's
    if (h->colour == 0 && d->colour_given && dxf_stack) h->colour = dxf_stack->insert_colour;
    // Runs after the insertion's colour has been put in, so an insertion colour that is itself 0
    // still falls through to the layer's colour.
    if (!apply_layer(&h->level, &h->colour, d->colour_given != 0)) return false;
    // a layer that is off has its colour negated: what takes that colour is not drawn
    if (h->colour < 0) return false;
  }
  if (d->count < 0 || !d->points) return false;
  // This changes the point array that the record refers to, not a copy, so running the same record
  // through here twice would transform its points twice. Only the first count entries are touched;
  // anything stored behind them is left to the sub-kind's own function.
  pwrf_xform_geometry(f, d->points, nullptr, d->count, h->level);
  // The extrusion goes through as a direction and the thickness as a size, so neither is shifted
  // by the transform's origin as a point would be. With no thickness only the first entry is sent.
  pwrf_point extra[2] = {{d->extrusion[0], d->extrusion[1], d->extrusion[2]},
                         {d->thickness, 0, 0}};
  const char codes[2] = {'u', 's'};
  pwrf_xform_geometry(f, extra, codes, d->thickness != 0 ? 2 : 1, h->level);
  for (int k = 0; k < 3; k++) d->extrusion[k] = extra[0][k];
  if (d->thickness != 0) d->thickness = extra[1][0];
  pwrf_map_color(f, h->colour, &h->rgb, &h->rgb2);
  h->ref = el->ref;
  h->symb = el->w[DGN_W_SYMBOLOGY];
  return true;
}

// Points on the stack up to LOCAL, else on the heap; `ok` is false when that failed.
template <typename T>
struct Area {
  // data points either into this very object or at the heap block, which is why copying is
  // deleted. Both kinds of storage start out zeroed.
  explicit Area(long n) {
    data = n <= LOCAL ? local : heap = (T*)std::calloc((size_t)n, sizeof(T));
    ok = data != nullptr;
  }
  ~Area() { std::free(heap); }
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  T local[LOCAL] = {};
  T* heap = nullptr;
  T* data;
  bool ok;
};

// ---- Polyface meshes ----

// The corners of a face that name points of the record (at most four); a face naming a
// vertex the record does not hold is passed over.
int face_corners(const uint16_t face[4], long count, int out[4]) {
  int n = 0;
  for (int i = 0; i < 4; i++) {
    // Vertex numbers count from 1 and 0 marks an unused slot, so {3, 0, 5, 7} gives the indices 2,
    // 4, 6 and a count of 3.
    if (face[i] == 0) continue;
    // One number out of range discards the whole face, since the callers skip counts below 3.
    if (face[i] > count) return 0;
    out[n++] = face[i] - 1;
  }
  return n;
}

// Sums the cross products of the edges meeting at each corner, turning each one to the side of the
// sum so far. Without the turn, the corners of a concave or crossed quadrilateral would partly
// cancel. The first corner that is not degenerate therefore decides which way the normal points.
// Needs at least three corners.
void face_normal(const pwrf_point* p, const int* corners, int n, double out[3]) {
  double sum[3] = {0, 0, 0};
  for (int i = 0; i < n; i++) {
    double e0[3], e1[3], term[3];
    const real* a = p[corners[i]];
    const real* b = p[corners[(i + 1) % n]];
    const real* c = p[corners[(i + 2) % n]];
    for (int k = 0; k < 3; k++) {
      e0[k] = (double)b[k] - a[k];
      e1[k] = (double)c[k] - b[k];
    }
    vec3::cross(e1, e0, term);
    if (vec3::dot(term, sum) < 0)
      for (double& t : term) t = -t;
    for (int k = 0; k < 3; k++) sum[k] += term[k];
  }
  vec3::normalize(sum);
  for (int k = 0; k < 3; k++) out[k] = sum[k];
}

// Works in two passes. The first gathers a smooth normal for each vertex from the faces that share
// it; the second places each face with those normals. Both passes must skip the same faces, so
// both rely on face_corners and the test for fewer than three corners.
void place_polyface(const PWRF_DRAWING_ELEMENT& d, const Head& h) {
  if (!d.faces || d.face_count <= 0) return;
  Area<pwrf_point> normals(d.count);
  if (!normals.ok) return;
  pwrf_point* nv = normals.data;
  for (long i = 0; i < d.count; i++) nv[i][0] = nv[i][1] = nv[i][2] = 0;
  for (long f = 0; f < d.face_count; f++) {
    int corners[4];
    int n = face_corners(d.faces[f], d.count, corners);
    if (n < 3) continue;
    double fn[3], c[3] = {0, 0, 0};
    face_normal(d.points, corners, n, fn);
    for (int i = 0; i < n; i++)
      for (int k = 0; k < 3; k++) c[k] += d.points[corners[i]][k] / (double)n;
    for (int i = 0; i < n; i++) {
      double dv[3], w[3], have[3];
      for (int k = 0; k < 3; k++) dv[k] = d.points[corners[i]][k] - c[k];
      double len2 = vec3::dot(dv, dv);
      // A face counts for more at corners near its centre: at distance 2 its normal is weighted by
      // 1/4. A corner that coincides with the centre takes the plain normal, which avoids a
      // division by zero.
      for (int k = 0; k < 3; k++) w[k] = len2 > 0 ? fn[k] / len2 : fn[k];
      load(nv[corners[i]], have);
      // Neighbouring faces may be wound in opposite directions, so each contribution is turned
      // towards what the vertex already has; otherwise opposite normals would cancel.
      double sign = vec3::dot(w, have) < 0 ? -1 : 1;
      for (int k = 0; k < 3; k++) nv[corners[i]][k] = (real)(have[k] + sign * w[k]);
    }
  }
  for (long i = 0; i < d.count; i++) {
    double v[3];
    load(nv[i], v);
    vec3::normalize(v);
    for (int k = 0; k < 3; k++) nv[i][k] = (real)v[k];
  }
  // planar texture coordinates on the plane across the record's thinnest extent
  double ext[3];
  for (int k = 0; k < 3; k++) ext[k] = (double)d.range_max[k] - d.range_min[k];
  // The default drops z, and it also stands when extents tie. Extents of 0.1, 5 and 4 make x the
  // thinnest, so u follows y and v follows z.
  int ua = 0, va = 1;  // axes of u and v
  if (ext[0] < ext[1] && ext[0] < ext[2])
    ua = 1, va = 2;
  else if (ext[1] < ext[0] && ext[1] < ext[2])
    ua = 0, va = 2;
  // A record that is flat along a texture axis has zero extent there, and the coordinate becomes 0
  // instead of a division by zero.
  auto ratio = [](double num, double den) { return den != 0 ? num / den : 0.0; };
  for (long f = 0; f < d.face_count; f++) {
    int corners[4];
    int n = face_corners(d.faces[f], d.count, corners);
    if (n < 3) continue;
    double fn[3];
    face_normal(d.points, corners, n, fn);
    pwrf_point p[4], nn[4];
    real u[4], v[4];
    for (int i = 0; i < n; i++) {
      const real* q = d.points[corners[i]];
      double nvd[3];
      load(nv[corners[i]], nvd);
      // The shared normal may have ended up on the far side of this face, so it is turned to the
      // side of the face's own normal before use.
      double sign = vec3::dot(nvd, fn) < 0 ? -1 : 1;
      for (int k = 0; k < 3; k++) {
        p[i][k] = q[k];
        nn[i][k] = (real)(sign * nvd[k]);
      }
      u[i] = (real)ratio((double)q[ua] - d.range_min[ua], ext[ua]);
      v[i] = (real)ratio((double)d.range_max[va] - q[va], ext[va]);
    }
    rd_place_facet(h.level, h.colour, h.rgb, h.rgb2, n, p, nn, u, v, h.ref, h.symb);
  }
}

// ---- Polylines and lines ----

void place_walls(const pwrf_point& a, const pwrf_point& b, const double e[3], const Head& h) {
  // The corners run around the wall: along the segment at the base, then back along the raised
  // edge. Swapping the last two would give a crossed shape.
  pwrf_point q[4];
  for (int k = 0; k < 3; k++) {
    q[0][k] = a[k];
    q[1][k] = b[k];
    q[2][k] = (real)(b[k] + e[k]);
    q[3][k] = (real)(a[k] + e[k]);
  }
  rd_place_shape(h.level, h.colour, h.rgb, h.rgb2, 4, q, CLOSURE, nullptr, h.ref, h.symb);
}

// Uses the extrusion and thickness as they stand in d, so the placement functions get the values
// that prologue has already transformed.
void thickness_vector(const PWRF_DRAWING_ELEMENT& d, double e[3]) {
  for (int k = 0; k < 3; k++) e[k] = (double)d.thickness * d.extrusion[k];
}

void place_polyline(const PWRF_DRAWING_ELEMENT& d, const Head& h) {
  if (d.count < 2) return;
  if (d.thickness != 0) {
    double e[3];
    thickness_vector(d, e);
    // A closed record has one more segment, from the last point back to the first: four points
    // give four walls when closed and three when open. The modulo in the loop makes that wrap.
    long segments = d.closed ? d.count : d.count - 1;
    for (long i = 0; i < segments; i++)
      place_walls(d.points[i], d.points[(i + 1) % d.count], e, h);
  } else if (d.closed && d.count >= 3) {
    // Closing needs at least three points; a closed record with only two is placed as a line
    // string.
    rd_place_shape(h.level, h.colour, h.rgb, h.rgb2, d.count, d.points, CLOSURE, nullptr,
                   h.ref, h.symb);
  } else {
    rd_place_lstring(h.level, h.colour, h.rgb, h.rgb2, d.count, d.points, nullptr, h.ref,
                     h.symb);
  }
}

// ---- Arcs: circles, arcs and polylines with bulges ----

struct List {
  pwrf_point* p;
  char* codes;
  long capacity;
  long n = 0;
  bool room(long entries) const { return n + entries <= capacity; }
  void add(char code, double x, double y, double z) {
    // A full list drops the entry silently, so whoever adds a group that must stay whole checks
    // room for it first.
    if (!room(1)) return;
    p[n][0] = (real)x;
    p[n][1] = (real)y;
    p[n][2] = (real)z;
    codes[n++] = code;
  }
  void add(char code, const double v[3]) { add(code, v[0], v[1], v[2]); }
};

void circle_list(PWRF_DRAWING_ELEMENT& d, PWRF_FILE* f, const Head& h, List* list) {
  // A circle record has a count of 1, so prologue transformed only its centre. The two axes in the
  // points behind it and the radius are transformed here, on copies.
  pwrf_point axes[3] = {{d.points[1][0], d.points[1][1], d.points[1][2]},
                        {d.points[2][0], d.points[2][1], d.points[2][2]},
                        {d.reals[0], d.reals[0], 0}};
  const char codes[3] = {'u', 'u', 's'};
  pwrf_xform_geometry(f, axes, codes, 3, h.level);
  double a1[3], a2[3];
  load(axes[0], a1);
  load(axes[1], a2);
  // The lengths the axes have after the transform go into the radii before the axes are made unit
  // length. Should the size come back as 2 with axis lengths of 1 and 3, the radii are 2 and 6, so
  // uneven scaling turns a circle into an ellipse.
  double r1 = axes[2][0] * vec3::length(a1), r2 = axes[2][1] * vec3::length(a2);
  vec3::normalize(a1);
  vec3::normalize(a2);
  double centre[3];
  load(d.points[0], centre);
  list->add('o', centre);
  list->add('u', a1);
  list->add('u', a2);
  list->add('s', r1, r2, 0);
  list->add('a', d.reals[1], d.reals[2], 0);
}

// Writes each point as 'p' and, when the segment leaving it is bent, the five arc entries right
// after it. A straight segment is thus two 'p' entries in a row, which place_arcs relies on to
// tell where walls go.
void bulge_list(const PWRF_DRAWING_ELEMENT& d, List* list) {
  double n[3];
  load(d.extrusion, n);
  for (long i = 0; i < d.count; i++) {
    double pi[3];
    load(d.points[i], pi);
    list->add('p', pi);
    // one bulge slot per point: the reader keeps bulges only for polylines that fit its
    // array of BULGE_SLOTS reals; the last point of an open polyline has no segment to bend
    double b = i < BULGE_SLOTS ? (double)d.reals[i] : 0;
    if (!d.closed && i == d.count - 1) b = 0;
    // Besides the five arc entries, room is kept for all the points still to come: with 4 points
    // at i = 1 that is 5 + 2 = 7. When space runs short a segment loses its bend, not a later
    // vertex.
    if (b == 0 || !list->room(5 + d.count - i - 1)) continue;
    double pj[3], dv[3], side[3], mid[3];
    load(d.points[(i + 1) % d.count], pj);
    for (int k = 0; k < 3; k++) {
      dv[k] = pj[k] - pi[k];
      mid[k] = (pi[k] + pj[k]) / 2;
    }
    // A bulge is the tangent of a quarter of the arc's angle. For a chord of 4 and a bulge of 0.5,
    // theta is about 1.855, the radius is 2 / 0.8 = 2.5 and the arc's height is 1, so the centre
    // lies 1.5 from the chord's middle.
    double theta = 4 * std::atan(std::fabs(b)), len = vec3::length(dv);
    double radius = len / 2 / std::sin(theta / 2);
    vec3::cross(n, dv, side);
    vec3::normalize(side);
    // Beyond a half circle (bulge above 1) this turns negative and puts the centre on the other
    // side of the chord, as a larger arc needs. A bulge of exactly 1 gives 0, the middle of the
    // chord.
    double offset = radius - len * std::fabs(b) / 2;
    if (b < 0) offset = -offset;
    double centre[3], a1[3], a2[3];
    for (int k = 0; k < 3; k++) {
      centre[k] = mid[k] + side[k] * offset;
      // The first axis points from the centre to the segment's start, so the arc begins at angle 0
      // and only the sweep carries the bulge's sign.
      a1[k] = pi[k] - centre[k];
    }
    vec3::normalize(a1);
    vec3::cross(n, a1, a2);
    vec3::normalize(a2);
    list->add('o', centre);
    list->add('u', a1);
    list->add('u', a2);
    list->add('s', radius, radius, 0);
    list->add('a', 0, b > 0 ? theta : -theta, 0);
  }
}

// Flattens the five entries at at into 13 reals: centre, two axes, two radii, start and sweep. The
// shift moves the centre alone, so the same arc can be written once for the base and once for the
// raised end. The caller makes sure that all five entries exist.
void dxf_unpack_arc(const List& list, long at, const double shift[3], real out[13]) {
  for (int k = 0; k < 3; k++) {
    out[k] = (real)(list.p[at][k] + shift[k]);
    out[3 + k] = list.p[at + 1][k];
    out[6 + k] = list.p[at + 2][k];
  }
  out[9] = list.p[at + 3][0];
  out[10] = list.p[at + 3][1];
  out[11] = list.p[at + 4][0];
  out[12] = list.p[at + 4][1];
}

void place_arcs(PWRF_DRAWING_ELEMENT& d, PWRF_FILE* f, const Head& h) {
  // One point with exactly three reals is a circle or arc; two or more points are a polyline with
  // bulges.
  bool circle = d.count == 1 && d.real_count == 3;
  if (!d.reals || (!circle && d.count < 2)) return;
  // Allows five arc entries for each real plus one entry for each point.
  long capacity = (long)d.real_count * 5 + d.count;
  Area<pwrf_point> points(capacity);
  Area<char> codes(capacity);
  if (!points.ok || !codes.ok) return;
  List list{points.data, codes.data, capacity};
  if (circle)
    circle_list(d, f, h, &list);
  else
    bulge_list(d, &list);
  if (d.thickness != 0) {
    double e[3], none[3] = {0, 0, 0};
    thickness_vector(d, e);
    for (long i = 0; i < list.n;) {
      if (list.codes[i] == 'o' && i + 5 <= list.n) {
        real bottom[13], top[13];
        dxf_unpack_arc(list, i, none, bottom);
        // The top is the same arc moved by the thickness vector, and the surface is spanned
        // between the two.
        dxf_unpack_arc(list, i, e, top);
        rd_place_proj_arc(h.level, h.colour, h.rgb, h.rgb2, bottom, top, CLOSURE, nullptr,
                          h.ref, h.symb);
        i += 5;
        continue;
      }
      if (list.codes[i] == 'p') {
        // A wall is built only where another vertex follows directly; an arc in between has its
        // own surface. For a closed triangle bent on its second segment the list is p, p, arc, p,
        // which gives one wall, the arc surface, and a wall from the last point back to the first.
        long j = i + 1;
        if (j == list.n && d.closed) j = 0;
        if (j < list.n && j != i && list.codes[j] == 'p') place_walls(list.p[i], list.p[j], e, h);
      }
      i++;
    }
  } else if (d.closed && list.n >= 3) {
    rd_place_cshape(h.level, h.colour, h.rgb, h.rgb2, (int)list.n, list.p, list.codes, CLOSURE,
                    nullptr, h.ref, h.symb);
  }
}

// ---- Meshes and faces ----

void place_mesh(const PWRF_DRAWING_ELEMENT& d, const Head& h) {
  // A small mesh is tested for flatness first. If its four corners lie in one plane it is placed
  // as a plain shape; otherwise it goes on to the surface call below.
  if (d.mesh_rows <= 2 && d.mesh_columns <= 2) {
    if (d.count < 4) return;
    double p0[3], v[3][3], len[3];
    load(d.points[0], p0);
    for (int i = 0; i < 3; i++) {
      for (int k = 0; k < 3; k++) v[i][k] = (double)d.points[i + 1][k] - p0[k];
      len[i] = vec3::length(v[i]);
    }
    // s is the shortest of the three vectors from the first corner, the third one on a tie. The
    // plane is spanned by the other two.
    int s = 2;
    if (len[0] < len[1] && len[0] < len[2])
      s = 0;
    else if (len[1] < len[0] && len[2] > len[1])
      s = 1;
    int o1 = s == 0 ? 1 : 0, o2 = s == 2 ? 1 : 2;
    double n[3];
    vec3::cross(v[o1], v[o2], n);
    vec3::normalize(n);
    // The end of the shortest vector may lie off the plane by at most a hundredth of that vector's
    // length.
    if (std::fabs(vec3::dot(n, v[s])) <= len[s] / 100) {
      // Mesh points are stored row by row, while a shape wants them in order around its edge,
      // hence 0, 1, 3, 2.
      const pwrf_point q[4] = {{d.points[0][0], d.points[0][1], d.points[0][2]},
                               {d.points[1][0], d.points[1][1], d.points[1][2]},
                               {d.points[3][0], d.points[3][1], d.points[3][2]},
                               {d.points[2][0], d.points[2][1], d.points[2][2]}};
      rd_place_shape(h.level, h.colour, h.rgb, h.rgb2, 4, q, CLOSURE, nullptr, h.ref, h.symb);
      return;
    }
  }
  // The surface call is given only the dimensions, so they must not ask for more points than the
  // record holds. Multiplying as long keeps the product from overflowing int where long is wider.
  if (d.mesh_rows < 1 || d.mesh_columns < 1 ||
      (long)d.mesh_rows * d.mesh_columns > (long)d.count) {
    qz_printf(2, "dxf mesh of %d x %d vertices holds %d, skipped\n", (int)d.mesh_rows,
              (int)d.mesh_columns, (int)d.count);
    return;
  }
  rd_place_bsurf(h.level, h.colour, h.rgb, h.rgb2, 2, 2, d.mesh_columns, d.mesh_rows, d.points,
                 nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 1, nullptr, h.ref, h.symb);
}

// ---- Texts ----

// The characters of a text record, after its third point.
// DWG texts may fill the rest of the point buffer.
const char* record_text(const PWRF_DRAWING_ELEMENT& d, int* count) {
  // The characters share the buffer with the points, starting where a fourth point would be. A
  // record with text must therefore keep its count at 3 or less, or prologue would transform the
  // characters as if they were coordinates.
  const char* text = (const char*)(d.points + 3);
  *count = (int)strnlen(text, pwrf_converting_dwg ? DWG_RECORD_TEXT_MAX : DXF_VALUE_LEN - 1);
  return text;
}

void place_text(PWRF_DRAWING_ELEMENT& d, PWRF_FILE* f, const Head& h) {
  if (d.count < 1 || d.real_count < 2 || !d.reals) return;
  // directions and sizes go through the insertion too, as a DGN text's do
  pwrf_point p[3] = {{d.points[1][0], d.points[1][1], d.points[1][2]},
                     {d.points[2][0], d.points[2][1], d.points[2][2]},
                     {d.reals[0], d.reals[1], 0}};
  const char codes[3] = {'u', 'u', 's'};
  pwrf_xform_geometry(f, p, codes, 3, h.level);
  int count = 0;
  const char* text = record_text(d, &count);
  rd_place_text(h.level, h.colour, h.rgb, h.rgb2, d.points[0], p[0], p[1], p[2][0], p[2][1],
                count, text, 0, nullptr, h.ref, h.symb);
}

// Picks the placement function by sub_kind; an unknown one is ignored. d is a copy of the record's
// fields, but its pointers still lead to the record's own arrays.
void place_record(PWRF_ELEMENT* el, PWRF_FILE* f, bool dwg) {
  PWRF_DRAWING_ELEMENT d{};
  Head h{};
  if (prologue(el, f, &d, &h, dwg)) {
    switch (d.sub_kind) {
      case 1: place_polyface(d, h); break;
      case 2: place_polyline(d, h); break;
      case 3: place_arcs(d, f, h); break;
      case 4: place_mesh(d, h); break;
      case 5: place_text(d, f, h); break;
      default: break;
    }
  }
}

void dxf_polyline_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  place_record(el, f, false);
  // Runs even when place_record turned the record down, so a record on a frozen layer does not
  // skip the release.
  if (dxf_stack) dxf_release_heap(dxf_stack->reading);
}

void dwg_polyline_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  place_record(el, f, true);
  dwg_release_heap();
}

// ---- View commands, lights and control points ----

// The record's level after its layer; false on a frozen layer.
// For DWG view commands (frozen_test), the level word taken as a layer number must not
// name a frozen layer; DWG lights and control points take no such test.
bool command_record(PWRF_ELEMENT* el, PWRF_DRAWING_ELEMENT* d, int* level, bool dwg,
                    bool frozen_test) {
  // Unlike prologue, this does not transform the points; each command handler transforms its own
  // copies.
  if (!pwrf_drawing_get(el, d) || !d->points || d->count < 1) return false;
  *level = level_word(el) & 63;
  // With no colour passed, the layer can only set the level or reject the record. A layer that is
  // merely off, marked by its negative colour, does not stop a command.
  if (!dwg) return apply_layer(level, nullptr, true);
  // The length is tested before the table is indexed, so a level beyond the table counts as not
  // frozen.
  return !(frozen_test && *level < dwg_layertbllen && (dwg_layertbl[*level].flags & 1));
}

void parse_level_list(const char* text, uint32_t* lo, uint32_t* hi, bool dwg) {
  if (dwg)
    dwg_parse_level_list(text, lo, hi);
  else
    dxf_parse_level_list(text, lo, hi);
}

// A whitespace-delimited word of at most 19 characters; false when there is none or it
// is longer.
bool take_word(const char** s, char out[20]) {
  const char* p = *s;
  while (*p == ' ' || *p == '\t') p++;
  const char* start = p;
  while (*p && *p != ' ' && *p != '\t') p++;
  // The limit leaves room for the terminator in the 20 characters of out. The caller's position
  // moves only on success.
  if (p == start || p - start > 19) return false;
  std::memcpy(out, start, (size_t)(p - start));
  out[p - start] = '\0';
  *s = p;
  return true;
}

// A number in the C locale, as scanf's %lf would take it.
bool take_number(const char** s, double* out) {
  const char* p = *s;
  while (*p == ' ' || *p == '\t') p++;
  // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
  if (*p == '+') p++;
  auto r = std::from_chars(p, p + std::strlen(p), *out);
  if (r.ec != std::errc()) return false;
  *s = r.ptr;
  return true;
}

// Expects text made of two words, three numbers and a level list in parentheses, such as "a b 1
// 2.5 0 (X,Y)". If any part is missing the text is reported and nothing is placed.
void qzxcmd_convert(PWRF_ELEMENT* el, PWRF_FILE* f, bool dwg) {
  PWRF_DRAWING_ELEMENT d{};
  int level = 0;
  if (!command_record(el, &d, &level, dwg, true)) return;
  pwrf_point p[3] = {{d.points[0][0], d.points[0][1], d.points[0][2]},
                     {d.points[1][0], d.points[1][1], d.points[1][2]},
                     {d.points[2][0], d.points[2][1], d.points[2][2]}};
  const char codes[3] = {'p', 'u', 'u'};
  pwrf_xform_geometry(f, p, codes, 3, 0);
  int count = 0;
  const char* text = record_text(d, &count);
  const char* s = text;
  char word[20], name[20];
  double v[3];
  const char* paren = std::strchr(text, '(');
  // The order of the calls is the grammar: each one moves s past what it read, and the first
  // failure stops the rest.
  if (take_word(&s, word) && take_word(&s, name) && take_number(&s, &v[0]) &&
      take_number(&s, &v[1]) && take_number(&s, &v[2]) && paren) {
    uint32_t lo = 0, hi = 0;
    parse_level_list(paren, &lo, &hi, dwg);
    pwrf_qzxcmd_place(f, level, p[0], p[1], p[2], word, name, v[0], v[1], v[2], lo, hi,
                      el->ref);
  } else {
    qz_printf(2, "error, qzxcmd=<%s>\n", text);
  }
}

// Lights and control points pass no frozen-layer test on DWG records.
void light_convert(PWRF_ELEMENT* el, PWRF_FILE* f, bool dwg) {
  PWRF_DRAWING_ELEMENT d{};
  int level = 0;
  if (!command_record(el, &d, &level, dwg, false)) return;
  pwrf_point p[2] = {{d.points[0][0], d.points[0][1], d.points[0][2]},
                     {d.points[1][0], d.points[1][1], d.points[1][2]}};
  const char codes[2] = {'p', 'u'};
  pwrf_xform_geometry(f, p, codes, 2, 0);
  int count = 0;
  const char* text = record_text(d, &count);
  // Without a list the light applies to all 64 levels. Once "levels(" is found both masks start
  // from zero, so only the levels named there remain.
  uint32_t levels[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  if (const char* list = std::strstr(text, "levels(")) {
    levels[0] = levels[1] = 0;
    // Skips the six letters of "levels" and lands on the parenthesis, which the list parser
    // requires as its first character.
    parse_level_list(list + 6, &levels[0], &levels[1], dwg);
  }
  real width = d.reals && d.real_count > 0 ? d.reals[0] : 0;
  // The width is the character count times the first real, so 12 characters at 0.5 give 6; without
  // reals it is 0. The text is passed whole, level list included.
  add_new_light(f, level, p[0], p[1], (real)count * width, text, levels);
}

void control_convert(PWRF_ELEMENT* el, PWRF_FILE* f, bool dwg) {
  PWRF_DRAWING_ELEMENT d{};
  int level = 0;
  if (!command_record(el, &d, &level, dwg, false)) return;
  pwrf_point p[1] = {{d.points[0][0], d.points[0][1], d.points[0][2]}};
  pwrf_xform_geometry(f, p, nullptr, 1, 0);
  int count = 0;
  add_new_control(f, level, p[0], record_text(d, &count));
}

void dxf_qzxcmd_convert(PWRF_ELEMENT* el, PWRF_FILE* f) { qzxcmd_convert(el, f, false); }
void dxf_light_convert(PWRF_ELEMENT* el, PWRF_FILE* f) { light_convert(el, f, false); }
void dxf_control_convert(PWRF_ELEMENT* el, PWRF_FILE* f) { control_convert(el, f, false); }
void dwg_qzxcmd_convert(PWRF_ELEMENT* el, PWRF_FILE* f) { qzxcmd_convert(el, f, true); }
void dwg_light_convert(PWRF_ELEMENT* el, PWRF_FILE* f) { light_convert(el, f, true); }
void dwg_control_convert(PWRF_ELEMENT* el, PWRF_FILE* f) { control_convert(el, f, true); }

}  // namespace

// Only ever widens lo and hi, so they must already hold the box of the record's points. The bulges
// come before the thickness because the raised copy of a bowed arc has to be covered too.
void pwrf_drawing_reach(const PWRF_DRAWING_ELEMENT& d, double lo[3], double hi[3]) {
  // A bulge bows its segment out to an arc whose points all lie within the larger of half
  // the chord and the arc's height from the chord's middle.
  if (d.sub_kind == 3 && d.count >= 2 && d.reals) {
    const long segments = d.closed ? d.count : d.count - 1;
    for (long i = 0; i < segments && i < BULGE_SLOTS; i++) {
      const double b = d.reals[i];
      // A bulge that is not finite would make the reach infinite or undefined and spoil the box,
      // so it is left out, as a thickness component is below.
      if (b == 0 || !std::isfinite(b)) continue;
      double p[3], q[3], chord[3];
      load(d.points[i], p);
      load(d.points[(i + 1) % d.count], q);
      vec3::sub(chord, q, p);
      // The arc's height is half the chord times the bulge. A chord of 4 with a bulge of 2 reaches
      // 4 from its middle; with a bulge of 0.5, half the chord, 2, is the larger.
      const double reach = vec3::length(chord) / 2 * std::fmax(1.0, std::fabs(b));
      for (int k = 0; k < 3; k++) {
        const double mid = (p[k] + q[k]) / 2;
        lo[k] = std::fmin(lo[k], mid - reach);
        hi[k] = std::fmax(hi[k], mid + reach);
      }
    }
  }
  if (d.thickness != 0) {
    double e[3];
    thickness_vector(d, e);
    for (int k = 0; k < 3; k++) {
      if (!std::isfinite(e[k])) continue;
      // The thickness may point either way: a box from 0 to 10 with a component of -3 becomes -3
      // to 10, and with +3 it becomes 0 to 13.
      lo[k] = std::fmin(lo[k], lo[k] + e[k]);
      hi[k] = std::fmax(hi[k], hi[k] + e[k]);
    }
  }
}

// Fills the same four table entries as dxf_polyline_init, so whichever ran last handles the
// records, and the matching one must run before a file is converted. The text length limit in
// record_text follows pwrf_converting_dwg, which is not set here.
void dwg_polyline_init() {
  pwrf_graphic_convert[PWRF_DRAWING_KIND] = dwg_polyline_convert;
  pwrf_graphic_convert[PWRF_DXF_VIEW_CMD] = dwg_qzxcmd_convert;
  pwrf_graphic_convert[PWRF_DXF_LIGHT_CMD] = dwg_light_convert;
  pwrf_graphic_convert[PWRF_DXF_CONTROL_CMD] = dwg_control_convert;
}

void dxf_polyline_init() {
  pwrf_graphic_convert[PWRF_DRAWING_KIND] = dxf_polyline_convert;
  pwrf_graphic_convert[PWRF_DXF_VIEW_CMD] = dxf_qzxcmd_convert;
  pwrf_graphic_convert[PWRF_DXF_LIGHT_CMD] = dxf_light_convert;
  pwrf_graphic_convert[PWRF_DXF_CONTROL_CMD] = dxf_control_convert;
}
