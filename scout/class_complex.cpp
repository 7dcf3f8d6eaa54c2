// The display classes of B-spline surfaces and of complex surfaces of revolution and
// projection. Boundaries of points and arcs are cut into pieces of the simpler classes
// (ruled and revolved arc surfaces, four-point faces); boundaries holding B-spline
// entries are kept whole and tessellated by the drawing layer, as are B-spline surfaces.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "scout/arc_surfaces.h"
#include "scout/classes.h"
#include "scout/material.h"
#include "scout/placement.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// The message level handed to qz_printf when a surface cannot be stored.
constexpr int kComplexWarning = 2;
// The element type of a solid of revolution.
constexpr int kSolidElementType = 19;
// Flag words of the pieces of a cut boundary.
constexpr int kPieceFlags = 2;
// Given to the last point pair of an open boundary: the ordinary piece flags 2 plus the bit 8.
constexpr int kLastOpenPieceFlags = 10;
// Bits of the kept complex surfaces' flags.
constexpr int kComplexClosedBit = 2;
constexpr int kComplexSolidBit = 1;
constexpr int kComplexFullTurnBit = 4;
// Twelve bytes with four-byte floats. Together with its one-byte code an entry takes 13, the
// factor used when the blocks of the kept surfaces are sized.
constexpr int kEntryBytes = 3 * sizeof(float);

// The object and its arrays form one block, and the pointers lead into that same block. Copying
// the bytes elsewhere would leave them pointing at the original. Weights, knots or boundary that
// were not supplied are null.
struct bsurf_object {
  display_object head;
  int16_t u_order, v_order;
  int16_t u_poles, v_poles;
  int16_t u_closed, v_closed;
  int16_t flags;
  int16_t boundary_count;
  float* weights;
  float* u_knots;
  float* v_knots;
  float* boundary;
  float* poles;
  // Then the poles, weights, knots and boundary values.
};

// The entries and codes belong to the block of the object holding this record and are not freed on
// their own.
struct complex_boundary {
  int32_t count;
  float (*entries)[3];
  char* codes;
};

struct rev_complex_object {
  display_object head;
  int32_t flags;
  complex_boundary boundary;
  float origin[3], u[3], v[3];
  // Despite the names, these receive the two radii of the axis arc.
  float angle_a, angle_b;
  float start, sweep;
};

struct proj_complex_object {
  display_object head;
  int32_t flags;
  complex_boundary a, b;
};

bool has_bspline(const PWRF_GEOMBUF* g) {
  // A single 'b' code is enough to keep a whole boundary from being cut.
  for (int i = 0; i < g->count; ++i)
    if (g->codes[i] == 'b') return true;
  return false;
}

bool usable(const PWRF_GEOMBUF* g) { return g && g->count > 0 && g->points && g->codes; }

// A copy of a boundary the cutting may write its arc lengths into.
struct boundary_copy {
  // The buffer points into these two vectors. A copied or resized instance would leave it pointing
  // at the wrong storage, so the struct is meant to be built once and used in place.
  std::vector<float> points;
  std::vector<char> codes;
  PWRF_GEOMBUF buffer{};
  explicit boundary_copy(const PWRF_GEOMBUF* g)
      : points(3 * size_t(g->count)), codes(g->codes, g->codes + g->count) {
    std::memcpy(points.data(), g->points, sizeof(float) * points.size());
    // Capacity equals the count, so the buffer has no spare room for further entries.
    buffer.count = buffer.capacity = g->count;
    buffer.points = reinterpret_cast<pwrf_point*>(points.data());
    buffer.codes = codes.data();
  }
};

// Copies a boundary into the block at *at, advancing it.
void copy_boundary(const PWRF_GEOMBUF* g, complex_boundary* out, char** at) {
  out->count = g->count;
  out->entries = reinterpret_cast<float (*)[3]>(*at);
  std::memcpy(out->entries, g->points, size_t(g->count) * kEntryBytes);
  *at += size_t(g->count) * kEntryBytes;
  // The codes follow directly after the entries. After the call *at stands just past them, where
  // the next boundary of the same block begins.
  out->codes = *at;
  std::memcpy(out->codes, g->codes, size_t(g->count));
  *at += size_t(g->count);
}

// Expects the range to be filled in already, since the tree is given the box as it stands now.
void file_object(display_object* o) {
  rtree_insert(display_tree().display_root, o, o->range_min[0], o->range_min[1],
               o->range_min[2], o->range_max[0], o->range_max[1], o->range_max[2]);
}

float distance3(const float a[3], const float b[3]) {
  float d[3];
  vec3::sub(d, b, a);
  return vec3::length(d);
}

// ---- B-spline surfaces ----

void draw_bsurf(display_object* o, viewer_view* view) {
  const bsurf_object* s = reinterpret_cast<const bsurf_object*>(o);
  ZBbsurf(view->zb, s->u_order, s->v_order, s->u_knots, s->v_knots, s->u_poles, s->v_poles,
          s->poles, s->weights, s->boundary_count, s->boundary, s->u_closed, s->v_closed,
          s->flags);
}

void draw_bsurf_wire(display_object* o, viewer_view* view) {
  // The surface call carries no colour, so it has to be set first. The shaded method sets the
  // material in its place.
  ZBcolor(view->zb, int32_t(o->color));
  draw_bsurf(o, view);
}

void draw_bsurf_shaded(display_object* o, viewer_view* view) {
  set_view_material(view, o->material, o->symbology);
  draw_bsurf(o, view);
}

// The knots a direction keeps: poles - 1 when closed, else poles - order.
int knot_count(int order, int poles, int closed) { return closed ? poles - 1 : poles - order; }

// ---- Complex surfaces ----

void draw_rev_complex(display_object* o, viewer_view* view) {
  const rev_complex_object* r = reinterpret_cast<const rev_complex_object*>(o);
  // The masks pass on the bits themselves, so a set flag arrives as 2, 4 or 1 in this order, not
  // as a uniform 1.
  ZBrevcomplex(view->zb, r->boundary.count, &r->boundary.entries[0][0], r->boundary.codes,
               r->origin, r->u, r->v, r->angle_a, r->angle_b, r->sweep,
               r->flags & kComplexClosedBit, r->flags & kComplexFullTurnBit,
               r->flags & kComplexSolidBit);
}

void draw_rev_complex_wire(display_object* o, viewer_view* view) {
  ZBcolor(view->zb, int32_t(o->color));
  draw_rev_complex(o, view);
}

void draw_rev_complex_shaded(display_object* o, viewer_view* view) {
  set_view_material(view, o->material, o->symbology);
  draw_rev_complex(o, view);
}

void draw_proj_complex(display_object* o, viewer_view* view) {
  const proj_complex_object* p = reinterpret_cast<const proj_complex_object*>(o);
  ZBprojcomplex(view->zb, p->a.count, &p->a.entries[0][0], p->a.codes, p->b.count,
                &p->b.entries[0][0], p->flags & kComplexClosedBit);
}

void draw_proj_complex_wire(display_object* o, viewer_view* view) {
  ZBcolor(view->zb, int32_t(o->color));
  draw_proj_complex(o, view);
}

void draw_proj_complex_shaded(display_object* o, viewer_view* view) {
  set_view_material(view, o->material, o->symbology);
  draw_proj_complex(o, view);
}

// The flag word of a point pair's piece.
int piece_flags(int closed, bool last) { return !closed && last ? kLastOpenPieceFlags : kPieceFlags; }

void cut_revolved(const PWRF_CPLXHEAD* head, int closed, const PWRF_GEOMBUF* given,
                  const pwrf_point* axis) {
  boundary_copy copy(given);
  PWRF_GEOMBUF* g = &copy.buffer;
  // Besides returning the total length, this writes each arc's length into the third value of its
  // fifth entry, which the loop reads back. That is why the cutting works on a copy.
  const float total = measure_boundary(g);
  real h1 = 0, h2 = 0;
  const float r = extrema_of_rev_cplx(g, axis, &h1, &h2);
  const arc_record R = arc_from_entries(axis);
  // The distance covered so far along the boundary. It carries the pattern on from piece to piece.
  float d = 0.0f;
  // There is no step in the loop header, so each branch has to move i on itself.
  for (int i = 0; i < g->count;) {
    const char code = g->codes[i];
    if (code == 'p' && i + 1 < g->count && g->codes[i + 1] == 'p') {
      // The closure word differs from piece to piece, so it is set in a copy of the head.
      PWRF_CPLXHEAD piece = *head;
      piece.closure = piece_flags(closed, i + 2 == g->count);
      const float d2 = d + distance3(g->points[i], g->points[i + 1]);
      // Pairs that add no length are left out, and d stays as it was.
      if (d2 != d) {
        add_revolved_line(&piece, d, d2, total, r, R, g->points[i], g->points[i + 1]);
        d = d2;
      }
      // Moves on by one point only, because the pair's second point may begin the next one: the
      // codes "ppp" give the segments 0-1 and 1-2.
      ++i;
    } else if (code == 'o') {
      // An arc whose entries are cut short by the end of the boundary ends the loop, instead of
      // being read beyond the buffer.
      if (i + GEOMBUF_ARC_ENTRIES > g->count) break;
      const float length = g->points[i + 4][2];
      add_revolved_arc(head, d, d + length, total, r, R, arc_from_entries(g->points + i));
      d += length;
      i += GEOMBUF_ARC_ENTRIES;
    } else {
      ++i;
    }
  }
}

// Sets a's start so that its point there lies in the direction of b's start (b's start
// becoming 0) when both arcs are full turns; b's v turns over when the two normals are
// opposed.
void align_full_turns(pwrf_point* a, pwrf_point* b) {
  float na[3], nb[3];
  // In an arc's entries, 1 and 2 are the axes u and v, and entry 4 holds the start, the sweep and
  // the measured length.
  vec3::cross(a[1], a[2], na);
  vec3::cross(b[1], b[2], nb);
  if (vec3::dot(na, nb) < 0.0f) vec3::scale(b[2], b[2], -1.0f);
  float dir[3];
  const float cb = std::cos(b[4][0]), sb = std::sin(b[4][0]);
  for (int k = 0; k < 3; ++k) dir[k] = cb * b[1][k] + sb * b[2][k];
  a[4][0] = std::atan2(vec3::dot(dir, a[2]), vec3::dot(dir, a[1]));
  b[4][0] = 0.0f;
}

void cut_projected(const PWRF_CPLXHEAD* head, int closed, const PWRF_GEOMBUF* ga,
                   const PWRF_GEOMBUF* gb) {
  // Boundaries of different shapes are not shown.
  if (ga->count != gb->count || std::memcmp(ga->codes, gb->codes, size_t(ga->count)) != 0)
    return;
  // Both boundaries are copied, as measuring them writes into their arc entries and the caller's
  // are const.
  boundary_copy ca(ga), cb(gb);
  PWRF_GEOMBUF* A = &ca.buffer;
  PWRF_GEOMBUF* B = &cb.buffer;
  const float total = measure_boundary(A);
  measure_boundary(B);
  float d = 0.0f;
  for (int i = 0; i < B->count;) {
    const char code = B->codes[i];
    if (code == 'o') {
      if (i + GEOMBUF_ARC_ENTRIES > B->count) break;
      // The alignment below changes axes and start angles, so it gets separate copies of the two
      // arcs.
      pwrf_point ra[GEOMBUF_ARC_ENTRIES], rb[GEOMBUF_ARC_ENTRIES];
      std::memcpy(ra, A->points + i, sizeof(ra));
      std::memcpy(rb, B->points + i, sizeof(rb));
      if (std::fabs(ra[4][1]) > ARC_FULL_TURN && std::fabs(rb[4][1]) > ARC_FULL_TURN)
        align_full_turns(ra, rb);
      // Lengths come from the first boundary alone, so both ends of a generator share the same
      // pattern position.
      const float length = A->points[i + 4][2];
      add_projected_surface(head, d, d + length, total, arc_from_entries(ra),
                            arc_from_entries(rb));
      d += length;
      i += GEOMBUF_ARC_ENTRIES;
    } else if (code == 'p' && i + 1 < B->count && B->codes[i + 1] == 'p') {
      PWRF_CPLXHEAD piece = *head;
      piece.closure = piece_flags(closed, i + 2 == B->count);
      // Unlike in cut_revolved, a pair without length is still placed, since the matching points
      // of B may lie apart.
      const float d2 = d + distance3(A->points[i], A->points[i + 1]);
      projected_line_placement(&piece, d, d2, total, A->points + i, B->points + i);
      d = d2;
      ++i;
    } else {
      ++i;
    }
  }
}

}  // namespace

void rev_complex_placement(const PWRF_CPLXHEAD* head, int type, int closed,
                       const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                       const pwrf_point* axis) {
  if (!head || !usable(start) || !axis) return;
  // A solid with its closure set also gets its end faces, built from the start boundary and, if
  // usable, the end one. The head is copied for them so that the surface itself keeps its closure.
  if (head->closure != 0 && type == kSolidElementType) {
    PWRF_CPLXHEAD cap = *head;
    cap.closure = 0;
    cshape_build(&cap, start);
    if (usable(end)) cshape_build(&cap, end);
  }
  // Without B-spline entries the surface becomes separate simpler objects and no REV_COMPLEX
  // object is made.
  if (!has_bspline(start)) {
    cut_revolved(head, closed, start, axis);
    return;
  }
  const size_t bytes = sizeof(rev_complex_object) + 13 * size_t(start->count);
  display_object* o = new_element_object(REV_COMPLEX, bytes, head);
  if (!o) return;
  rev_complex_object* r = reinterpret_cast<rev_complex_object*>(o);
  const arc_record R = arc_from_entries(axis);
  vec3::copy(r->origin, R.centre);
  vec3::copy(r->u, R.u);
  vec3::copy(r->v, R.v);
  r->angle_a = R.radius_u;
  r->angle_b = R.radius_v;
  r->start = R.start;
  r->sweep = R.sweep;
  r->flags = (closed ? kComplexClosedBit : 0) | (type == kSolidElementType ? kComplexSolidBit : 0) |
             (std::fabs(R.sweep) >= ARC_FULL_TURN ? kComplexFullTurnBit : 0);
  // The boundary's data begins right behind the struct, in the space counted in bytes.
  char* at = reinterpret_cast<char*>(r + 1);
  copy_boundary(start, &r->boundary, &at);
  real h1 = 0, h2 = 0;
  // Gives the largest radius about the axis, and the two extreme heights along it, measured from
  // the axis centre.
  const float radius = extrema_of_rev_cplx(start, axis, &h1, &h2);
  float n[3];
  vec3::cross(R.u, R.v, n);
  float c1[3], c2[3], lo1[3], hi1[3], lo2[3], hi2[3];
  for (int k = 0; k < 3; ++k) {
    c1[k] = R.centre[k] + float(h1) * n[k];
    c2[k] = R.centre[k] + float(h2) * n[k];
  }
  // The range is the union of two arc boxes, one at each extreme height, both with the largest
  // radius and the turn's own sweep.
  arc_box(c1, R.u, R.v, radius, radius, R.start, R.sweep, lo1, hi1);
  arc_box(c2, R.u, R.v, radius, radius, R.start, R.sweep, lo2, hi2);
  for (int k = 0; k < 3; ++k) {
    o->range_min[k] = std::fmin(lo1[k], lo2[k]);
    o->range_max[k] = std::fmax(hi1[k], hi2[k]);
  }
  file_object(o);
}

void proj_complex_placement(const PWRF_CPLXHEAD* head, int closed, const PWRF_GEOMBUF* a,
                        const PWRF_GEOMBUF* b) {
  if (!head || !usable(a) || !usable(b)) return;
  // One B-spline entry in either boundary keeps both whole.
  if (!has_bspline(a) && !has_bspline(b)) {
    cut_projected(head, closed, a, b);
    return;
  }
  const size_t bytes = sizeof(proj_complex_object) + 13 * (size_t(a->count) + size_t(b->count));
  display_object* o = new_element_object(PROJ_COMPLEX, bytes, head);
  if (!o) return;
  proj_complex_object* p = reinterpret_cast<proj_complex_object*>(o);
  p->flags = closed ? kComplexClosedBit : 0;
  char* at = reinterpret_cast<char*>(p + 1);
  copy_boundary(a, &p->a, &at);
  copy_boundary(b, &p->b, &at);
  float lo[3], hi[3], lo2[3], hi2[3];
  const bool has_a = geombuf_box(a, lo, hi), has_b = geombuf_box(b, lo2, hi2);
  // With no box for either boundary the object cannot be filed. It is not in the tree yet, so
  // freeing its block is enough.
  if (!has_a && !has_b) {
    std::free(o);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    // A boundary without a box leaves its lo and hi unused, and the other one alone decides the
    // range.
    o->range_min[k] = !has_a ? lo2[k] : !has_b ? lo[k] : std::fmin(lo[k], lo2[k]);
    o->range_max[k] = !has_a ? hi2[k] : !has_b ? hi[k] : std::fmax(hi[k], hi2[k]);
  }
  file_object(o);
}


void place_bsurf(int level, int color, int32_t rgb, int32_t rgb2, int u_order, int v_order,
                 int u_poles, int v_poles, const pwrf_point* poles, const real* u_knots,
                 const real* v_knots, const real* weights, int boundary_count,
                 const real* boundary, int u_closed, int v_closed, int boundary_flags,
                 const uint16_t* link, int ref, int symb) {
  constexpr int kMost = std::numeric_limits<int16_t>::max();
  // Pole counts are stored in 16 bits, so larger ones are refused instead of being cut off.
  if (!poles || u_poles < 1 || v_poles < 1 || u_poles > kMost || v_poles > kMost) return;
  // An order above its pole count leaves no knots to count.
  if (u_order < 1 || v_order < 1 || u_order > u_poles || v_order > v_poles) return;
  // An unusable boundary does not stop the surface; it is placed without one.
  if (boundary_count < 0 || boundary_count > kMost || !boundary) boundary_count = 0;
  const size_t n_poles = size_t(u_poles) * size_t(v_poles);
  const size_t n_weights = weights ? n_poles : 0;
  const size_t n_u = u_knots ? size_t(knot_count(u_order, u_poles, u_closed)) : 0;
  const size_t n_v = v_knots ? size_t(knot_count(v_order, v_poles, v_closed)) : 0;
  const size_t n_bound = 2 * size_t(boundary_count);
  // Has to equal the sum of what take copies below. With 4 x 4 poles of order 4, open both ways,
  // weights and no boundary, it is 48 + 16 = 64, because no knots remain.
  const size_t floats = 3 * n_poles + n_weights + n_u + n_v + n_bound;
  const PWRF_CPLXHEAD head = element_header(level, color, rgb, rgb2, 0, link, ref, symb);
  display_object* o = new_element_object(BSURF, sizeof(bsurf_object) + sizeof(float) * floats,
                                         &head);
  if (!o) {
    qz_printf(kComplexWarning, "place_bsurf out of memory\n");
    return;
  }
  bsurf_object* s = reinterpret_cast<bsurf_object*>(o);
  s->u_order = int16_t(u_order);
  s->v_order = int16_t(v_order);
  s->u_poles = int16_t(u_poles);
  s->v_poles = int16_t(v_poles);
  s->u_closed = int16_t(u_closed);
  s->v_closed = int16_t(v_closed);
  // A surface without boundaries always gets the flag value 1, whatever the reader passed.
  s->flags = int16_t(boundary_count > 0 ? boundary_flags : 1);
  s->boundary_count = int16_t(boundary_count);
  float* at = reinterpret_cast<float*>(s + 1);
  auto take = [&](const float* from, size_t count) -> float* {
    // An empty array gives null, which is how the drawing call and bsurf_of see that weights or
    // knots are absent.
    if (!count) return nullptr;
    float* here = at;
    std::memcpy(here, from, sizeof(float) * count);
    at += count;
    return here;
  };
  s->poles = take(&poles[0][0], 3 * n_poles);
  s->weights = take(weights, n_weights);
  s->u_knots = take(u_knots, n_u);
  s->v_knots = take(v_knots, n_v);
  s->boundary = take(boundary, n_bound);
  // The range is that of the poles, so the surface need not be tessellated to be filed.
  points_range(int(n_poles), s->poles, o->range_min, o->range_max);
  file_object(o);
}

bsurf_data bsurf_of(const display_object* o) {
  // A null object or another class gives a zeroed record. Otherwise the pointers lead into the
  // object's own block and are valid only as long as it is.
  bsurf_data d{};
  if (!o || o->class_id != BSURF) return d;
  const bsurf_object* s = reinterpret_cast<const bsurf_object*>(o);
  d.u_order = s->u_order, d.v_order = s->v_order;
  d.u_poles = s->u_poles, d.v_poles = s->v_poles;
  d.flags = s->flags;
  d.u_knots = s->u_knots, d.v_knots = s->v_knots;
  d.u_knot_count = s->u_knots ? knot_count(s->u_order, s->u_poles, s->u_closed) : 0;
  d.v_knot_count = s->v_knots ? knot_count(s->v_order, s->v_poles, s->v_closed) : 0;
  d.weights = s->weights;
  return d;
}

int complex_surface_flags(const display_object* o) {
  if (o && o->class_id == REV_COMPLEX) return reinterpret_cast<const rev_complex_object*>(o)->flags;
  if (o && o->class_id == PROJ_COMPLEX) return reinterpret_cast<const proj_complex_object*>(o)->flags;
  // Objects of other classes give 0, the same value as an open projected surface.
  return 0;
}

void register_bsurf_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[BSURF] = draw_bsurf_wire;
  m.draw_shaded[BSURF] = draw_bsurf_shaded;
  // The reader hands its B-spline surfaces to place_bsurf from here on.
  rdpwrf_bsurf(place_bsurf);
}

void register_rev_complex_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[REV_COMPLEX] = draw_rev_complex_wire;
  m.draw_shaded[REV_COMPLEX] = draw_rev_complex_shaded;
  rdpwrf_rev_cplx(rev_complex_placement);
}

void register_proj_complex_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[PROJ_COMPLEX] = draw_proj_complex_wire;
  m.draw_shaded[PROJ_COMPLEX] = draw_proj_complex_shaded;
  rdpwrf_proj_cplx(proj_complex_placement);
}
