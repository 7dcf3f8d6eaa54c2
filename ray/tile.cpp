// The tile class: triangles made from the tiler's construction vertices, their shared
// single-precision vertex table, the flat intersection with interpolated normals and
// texture values, the cell test, and the receiver that turns revolved complex shapes into
// tiles or revolved pieces. Tiles and vertices are made on the reading thread and only
// read afterwards; nothing is freed.
#include "ray/tile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ray/grid.h"
#include "ray/overlap.h"
#include "ray/placement.h"
#include "ray/vectors.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/util.h"
#include "util/vec3.h"

namespace {

// The fifth header word of a piece of a split profile: the piece's flag, and the flag of
// the last piece of an open profile.
constexpr int32_t kPieceFlag = 2;
constexpr int32_t kLastPieceFlag = 10;
// Element type of revolved solids, whose partial revolutions get end caps.
constexpr int kSolidType = 19;
// A revolution or arc turning at least 0.9995 of a full turn counts as full.
constexpr double kFullTurn = 6.280043714525997;

// One entry of a bucket's chain: the link, then the eleven values.
struct vertex_entry {
  vertex_entry* next;
  tile_vertex vertex;
};
static_assert(sizeof(tile_vertex) == 11 * sizeof(float), "a shared vertex is 44 bytes");

// The shared-vertex table: chains of entries in buckets whose count doubles when the
// entries outnumber them, so that a chain stays about one entry long (a vertex that is
// not there yet is looked for along its whole chain, which from a fixed few thousand
// buckets grew to tens of entries on a large mesh, each a miss of the cache). Entries come
// from blocks of kVertexBlock, so that the vertices of a mesh lie close together.
constexpr size_t kFirstVertexBuckets = 4096;
constexpr size_t kVertexBlock = 4096;

struct vertex_table {
  std::vector<vertex_entry*> buckets = std::vector<vertex_entry*>(kFirstVertexBuckets, nullptr);
  int shift = 64 - 12;  // 64 - log2 of the bucket count
  size_t entries = 0;
  vertex_entry* block = nullptr;
  size_t used = kVertexBlock;
};

vertex_table& shared_vertices() {
  static vertex_table* table = new vertex_table;  // process-wide; vertices are never freed
  return *table;
}

// The bucket of the eleven values for a table of 2^(64 - shift) buckets.
size_t vertex_bucket(const tile_vertex& v, int shift) {
  uint32_t words[11];
  std::memcpy(words, &v, sizeof words);
  uint64_t key = 0;
  for (uint32_t w : words) key = (key ^ w) * 0x9E3779B97F4A7C15ull;
  return size_t(key >> shift);
}

void grow(vertex_table& table) {
  std::vector<vertex_entry*> buckets(table.buckets.size() * 2, nullptr);
  const int shift = table.shift - 1;
  for (vertex_entry* head : table.buckets)
    while (head) {
      vertex_entry* e = head;
      head = e->next;
      vertex_entry*& to = buckets[vertex_bucket(e->vertex, shift)];
      e->next = to;
      to = e;
    }
  table.buckets.swap(buckets);
  table.shift = shift;
}

tile* as_tile(mos_object* object) { return static_cast<tile*>(object); }

void corner_position(const tile_vertex* v, double p[3]) { vec3::set<double>(p, v->x, v->y, v->z); }

// The weights of a hit: c toward the edge P1-P2, w along it.
struct hit_weights {
  double c, w;
};
hit_weights weights_of(const mos_hit& hit) { return {hit.extra[0], hit.extra[1]}; }

// (1 - c) a0 + c ((1 - w) a1 + w a2), per component.
void interpolate(const float a0[3], const float a1[3], const float a2[3], hit_weights h,
                 double out[3]) {
  for (int k = 0; k < 3; ++k)
    out[k] = (1 - h.c) * a0[k] + h.c * ((1 - h.w) * a1[k] + h.w * a2[k]);
}

void interpolate_uv(const tile* t, hit_weights h, double* u, double* v) {
  const tile_vertex *a = t->corner0, *b = t->corner1, *c = t->corner2;
  *u = h.c * (h.w * c->u + (1 - h.w) * b->u) + (1 - h.c) * a->u;
  *v = h.c * (h.w * c->v + (1 - h.w) * b->v) + (1 - h.c) * a->v;
}

bool has_bspline_pieces(const PWRF_GEOMBUF* boundary) {
  if (!boundary || !boundary->codes) return false;
  for (int i = 0; i < boundary->count; ++i)
    if (boundary->codes[i] == 'b') return true;
  return false;
}

}  // namespace

// ---- Construction ----

tile_vertex* intern_tile_vertex(const TILE_VERTEX* c) {
  tile_vertex key;
  key.u = float(c->u);
  key.v = float(c->v);
  key.x = float(c->pos[0]);
  key.y = float(c->pos[1]);
  key.z = float(c->pos[2]);
  vec3::copy(key.A, c->udir);
  vec3::copy(key.B, c->vdir);
  vertex_table& table = shared_vertices();
  vertex_entry** head = &table.buckets[vertex_bucket(key, table.shift)];
  for (vertex_entry* e = *head; e; e = e->next)
    if (std::memcmp(&e->vertex, &key, sizeof key) == 0) return &e->vertex;
  if (table.entries >= table.buckets.size()) {
    grow(table);
    head = &table.buckets[vertex_bucket(key, table.shift)];
  }
  if (table.used == kVertexBlock) {
    table.block = static_cast<vertex_entry*>(check_malloc("cv8", sizeof(vertex_entry) * kVertexBlock));
    table.used = 0;
  }
  vertex_entry* e = &table.block[table.used++];
  ++table.entries;
  e->vertex = key;
  e->next = *head;
  *head = e;
  return &e->vertex;
}

void make_tile(void*, PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2) {
  double e1[3], e2[3], n[3];
  vec3::sub(e1, v1->pos, v0->pos);
  vec3::sub(e2, v2->pos, v0->pos);
  vec3::cross(e1, e2, n);
  if (!(vec3::normalize(n) > 0.0)) return;
  auto* t = static_cast<tile*>(check_malloc("tile", sizeof(tile)));
  t->class_id = MOS_CLASS_TILE;
  t->material = atom;
  t->corner0 = intern_tile_vertex(v0);
  t->corner1 = intern_tile_vertex(v1);
  t->corner2 = intern_tile_vertex(v2);
  vec3::copy(t->normal, n);
  tile_set_box(t);
  mos_give_to_scene(t);
}

// ---- Revolved complex shapes ----

void tile_place_rev_cplx(const PWRF_CPLXHEAD* head, int type, int value,
                         const PWRF_GEOMBUF* start, const PWRF_GEOMBUF* end,
                         const pwrf_point* axis) {
  if (!head) return;
  // A solid that does not turn all the way round is closed by its two profiles, placed as
  // complex shapes; the header copy says that the caps themselves need none.
  if (head->closure != 0 && type == kSolidType) {
    PWRF_CPLXHEAD cap = *head;
    cap.closure = 0;
    for (const PWRF_GEOMBUF* profile : {start, end})
      if (profile && profile->count > 0) rd_place_complex_shape2(&cap, profile);
  }
  if (!has_bspline_pieces(start) || !ray_tessellation_context()) {
    tile_split_rev_cplx(head, value, start, axis);
    return;
  }
  // Texture dimensions as for B-spline surfaces: (1, -1) for absolute-scale materials.
  tile_revolved_complex(tile_resolve_atom(head->level, head->color, head->rgb, head->rgb2),
                        value, start, axis, -1.0);
}

void tile_split_rev_cplx(const PWRF_CPLXHEAD* head, int value, const PWRF_GEOMBUF* boundary,
                         const pwrf_point* axis) {
  if (!head || !boundary || !boundary->points || !boundary->codes || !axis) return;
  const int n = boundary->count;
  // measure_boundary writes each arc's length into its record, which the walk reads.
  const real total = measure_boundary(const_cast<PWRF_GEOMBUF*>(boundary));
  real axial_min = 0, axial_max = 0;
  const real radius = extrema_of_rev_cplx(boundary, axis, &axial_min, &axial_max);
  const pwrf_point* p = boundary->points;
  const char* codes = boundary->codes;
  real length = 0;
  for (int i = 0; i < n;) {
    PWRF_CPLXHEAD piece = *head;
    if (codes[i] == 'p' && i + 1 < n && codes[i + 1] == 'p') {
      piece.closure |= value == 0 && i + 1 == n - 1 ? kLastPieceFlag : kPieceFlag;
      real d[3];
      vec3::sub(d, p[i + 1], p[i]);
      const real next = length + vec3::length(d);
      if (next != length) {
        cone_place_revolved_line2(&piece, length, next, total, radius, axis, &p[i]);
        length = next;
      }
      i += 1;
    } else if (codes[i] == 'o' && i + 5 <= n) {
      const real* angles = p[i + 4];  // start, sweep, length
      if (std::fabs(angles[1]) < kFullTurn)
        piece.closure |= value == 0 && i + 4 == n - 1 ? kLastPieceFlag : kPieceFlag;
      const real next = length + angles[2];
      classify_revolved_arc(&piece, length, next, total, radius, axis, &p[i]);
      length = next;
      i += 5;
    } else {
      i += 1;
    }
  }
}

// ---- Methods ----

void tile_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                    const double direction[3], mos_object** hit_object, mos_hit* hit) {
  const tile* t = as_tile(self);
  double p0[3], to_plane[3];
  corner_position(t->corner0, p0);
  vec3::sub(to_plane, p0, origin);
  const double d = vec3::dot(t->normal, to_plane);
  if (d == 0) return;  // the ray starts in the tile's plane
  const double e = vec3::dot(t->normal, direction);
  if (e == 0) return;  // the ray runs along the plane
  const double at = d / e;
  if (!(at >= *t_min && at <= *t_best)) return;
  double q[3];
  for (int k = 0; k < 3; ++k) q[k] = origin[k] + at * direction[k] - p0[k];
  double c = 0, w = 0;
  if (q[0] != 0 || q[1] != 0 || q[2] != 0) {
    // The line from P0 through the hit meets the edge line P1-P2 at P0 + s q and
    // P1 + w (P2 - P1): the hit lies inside when s >= 1 and w is in [0, 1].
    // The closest points of the two lines, written out so that a hit ruled out by s
    // costs no second division (the same operations as closest_points_of_lines).
    double p1[3], p2[3], edge[3], from_p1[3];
    corner_position(t->corner1, p1);
    corner_position(t->corner2, p2);
    vec3::sub(edge, p2, p1);
    vec3::sub(from_p1, p0, p1);
    const double qq = vec3::dot(q, q), qe = vec3::dot(q, edge), ee = vec3::dot(edge, edge);
    const double qf = vec3::dot(q, from_p1), ef = vec3::dot(edge, from_p1);
    const double den = qq * ee - qe * qe;
    if (den == 0) return;
    const double s = (qe * ef - ee * qf) / den;
    if (!(s >= 1)) return;
    w = (qq * ef - qe * qf) / den;
    if (!(w >= 0 && w <= 1)) return;
    c = 1 / s;
  }
  *t_best = at;
  *hit_object = self;
  hit->t = at;
  hit->extra[0] = c;
  hit->extra[1] = w;
}

void tile_normal(mos_object* self, double normal[3], double normal2[3], const double*,
                 const double*, mos_hit* hit) {
  const tile* t = as_tile(self);
  const hit_weights h = weights_of(*hit);
  double a[3], b[3];
  interpolate(t->corner0->A, t->corner1->A, t->corner2->A, h, a);
  interpolate(t->corner0->B, t->corner1->B, t->corner2->B, h, b);
  vec3::cross(b, a, normal);
  vec3::normalize(normal);
  vec3::copy(normal2, t->normal);
}

void tile_get_uv(mos_object* self, mos_hit hit, const double*, double* u, double* v, int* flag) {
  interpolate_uv(as_tile(self), weights_of(hit), u, v);
  *flag = 1;
}

void tile_texture_map(mos_object* self, mos_hit* hit, const double*, double* u, double* v,
                      double pu[3], double pv[3], double ng[3]) {
  const tile* t = as_tile(self);
  const hit_weights h = weights_of(*hit);
  interpolate_uv(t, h, u, v);
  interpolate(t->corner0->A, t->corner1->A, t->corner2->A, h, pu);
  interpolate(t->corner0->B, t->corner1->B, t->corner2->B, h, pv);
  vec3::copy(ng, t->normal);
}

void tile_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const tile* t = as_tile(self);
  for (const tile_vertex* v : {t->corner0, t->corner1, t->corner2}) {
    double p[3];
    corner_position(v, p);
    for (int k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
}

void tile_set_box(tile* t) {
  const tile_vertex* const v[3] = {t->corner0, t->corner1, t->corner2};
  for (int i = 0; i < 3; ++i) {
    const float p[3] = {v[i]->x, v[i]->y, v[i]->z};
    for (int k = 0; k < 3; ++k) {
      if (i == 0 || p[k] < t->box_lo[k]) t->box_lo[k] = p[k];
      if (i == 0 || p[k] > t->box_hi[k]) t->box_hi[k] = p[k];
    }
  }
}

namespace {

// The cell's four space diagonals, each from a corner of the low z face (given by whether
// it takes the high x and the high y) to the opposite corner.
constexpr int kDiagonalFrom[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// The tile's edges, by corner.
constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// Whether a diagonal of the cell, cast through the tile over [0, 1], meets it.
bool diagonals_meet(mos_object* self, const double lo[3], const double hi[3]) {
  for (const auto& from : kDiagonalFrom) {
    const double start[3] = {from[0] ? hi[0] : lo[0], from[1] ? hi[1] : lo[1], lo[2]};
    const double stop[3] = {from[0] ? lo[0] : hi[0], from[1] ? lo[1] : hi[1], hi[2]};
    double direction[3];
    vec3::sub(direction, stop, start);
    double t_min = 0, t_best = 1;
    mos_object* hit_object = nullptr;
    mos_hit hit{};
    tile_intersect(self, &t_min, &t_best, start, direction, &hit_object, &hit);
    if (hit_object) return true;
  }
  return false;
}

// Whether an edge of the tile meets the cell.
bool edges_meet(const tile* t, const double lo[3], const double hi[3]) {
  double p[3][3];
  corner_position(t->corner0, p[0]);
  corner_position(t->corner1, p[1]);
  corner_position(t->corner2, p[2]);
  for (const auto& edge : kEdges) {
    double direction[3];
    vec3::sub(direction, p[edge[1]], p[edge[0]]);
    double t0 = 0, t1 = 1;
    if (clip_segment_to_box(lo, hi, p[edge[0]], direction, &t0, &t1)) return true;
  }
  return false;
}

#ifdef RAY_HAVE_AVX2_PATHS
// diagonals_meet with the four diagonals in the lanes of one vector: each lane does the
// tile's intersect for its diagonal.
RAY_AVX2 bool diagonals_meet_vectors(const tile* t, const double lo[3], const double hi[3]) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  // Starts: (lo, lo), (hi, lo), (hi, hi), (lo, hi) in x and y, all at lo in z.
  const __m256d sx = _mm256_setr_pd(lo[0], hi[0], hi[0], lo[0]);
  const __m256d sy = _mm256_setr_pd(lo[1], lo[1], hi[1], hi[1]);
  const __m256d sz = _mm256_set1_pd(lo[2]);
  const __m256d dx = _mm256_sub_pd(_mm256_setr_pd(hi[0], lo[0], lo[0], hi[0]), sx);
  const __m256d dy = _mm256_sub_pd(_mm256_setr_pd(hi[1], hi[1], lo[1], lo[1]), sy);
  const __m256d dz = _mm256_sub_pd(_mm256_set1_pd(hi[2]), sz);
  const tile_vertex *a = t->corner0, *b = t->corner1, *c = t->corner2;
  const __m256d p0x = _mm256_set1_pd(a->x), p0y = _mm256_set1_pd(a->y), p0z = _mm256_set1_pd(a->z);
  const __m256d nx = _mm256_set1_pd(t->normal[0]), ny = _mm256_set1_pd(t->normal[1]),
                nz = _mm256_set1_pd(t->normal[2]);
  const __m256d d = dot4(nx, ny, nz, _mm256_sub_pd(p0x, sx), _mm256_sub_pd(p0y, sy),
                         _mm256_sub_pd(p0z, sz));
  const __m256d e = dot4(nx, ny, nz, dx, dy, dz);
  const __m256d at = _mm256_div_pd(d, e);
  const int met = _mm256_movemask_pd(_mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(d, zero, _CMP_NEQ_OQ), _mm256_cmp_pd(e, zero, _CMP_NEQ_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(at, zero, _CMP_GE_OQ), _mm256_cmp_pd(at, one, _CMP_LE_OQ))));
  if (!met) return false;
  const __m256d qx = _mm256_sub_pd(_mm256_add_pd(sx, _mm256_mul_pd(at, dx)), p0x);
  const __m256d qy = _mm256_sub_pd(_mm256_add_pd(sy, _mm256_mul_pd(at, dy)), p0y);
  const __m256d qz = _mm256_sub_pd(_mm256_add_pd(sz, _mm256_mul_pd(at, dz)), p0z);
  const int apart = _mm256_movemask_pd(_mm256_or_pd(
      _mm256_or_pd(_mm256_cmp_pd(qx, zero, _CMP_NEQ_UQ), _mm256_cmp_pd(qy, zero, _CMP_NEQ_UQ)),
      _mm256_cmp_pd(qz, zero, _CMP_NEQ_UQ)));
  if (met & ~apart) return true;  // a diagonal through P0
  // The edge line P1-P2 and P0 from P1 are the same for every lane.
  const double ex = double(c->x) - double(b->x), ey = double(c->y) - double(b->y),
               ez = double(c->z) - double(b->z);
  const double fx = double(a->x) - double(b->x), fy = double(a->y) - double(b->y),
               fz = double(a->z) - double(b->z);
  const __m256d eex = _mm256_set1_pd(ex), eey = _mm256_set1_pd(ey), eez = _mm256_set1_pd(ez);
  const __m256d qq = dot4(qx, qy, qz, qx, qy, qz), qe = dot4(qx, qy, qz, eex, eey, eez);
  const __m256d ee = _mm256_set1_pd(vec3::dot(ex, ey, ez, ex, ey, ez));
  const __m256d qf = dot4(qx, qy, qz, _mm256_set1_pd(fx), _mm256_set1_pd(fy), _mm256_set1_pd(fz));
  const __m256d ef = _mm256_set1_pd(vec3::dot(ex, ey, ez, fx, fy, fz));
  const __m256d den = _mm256_sub_pd(_mm256_mul_pd(qq, ee), _mm256_mul_pd(qe, qe));
  const __m256d s = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(qe, ef), _mm256_mul_pd(ee, qf)), den);
  const __m256d w = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(qq, ef), _mm256_mul_pd(qe, qf)), den);
  const int inside = _mm256_movemask_pd(_mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(den, zero, _CMP_NEQ_OQ), _mm256_cmp_pd(s, one, _CMP_GE_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(w, zero, _CMP_GE_OQ), _mm256_cmp_pd(w, one, _CMP_LE_OQ))));
  return (met & inside) != 0;
}

// std::max and std::min of each lane (the second value where the comparison says so, so
// that a value that is not a number is passed over as they pass it over).
RAY_AVX2 inline __m256d lane_max(__m256d a, __m256d b) {
  return _mm256_blendv_pd(a, b, _mm256_cmp_pd(a, b, _CMP_LT_OQ));
}
RAY_AVX2 inline __m256d lane_min(__m256d a, __m256d b) {
  return _mm256_blendv_pd(a, b, _mm256_cmp_pd(b, a, _CMP_LT_OQ));
}

// edges_meet with the three edges in the lanes of one vector, each doing
// clip_segment_to_box axis after axis; a lane stays alive while the clip would go on.
RAY_AVX2 bool edges_meet_vectors(const tile* t, const double lo[3], const double hi[3]) {
  const __m256d zero = _mm256_setzero_pd();
  const tile_vertex *a = t->corner0, *b = t->corner1, *c = t->corner2;
  const float start[3][3] = {{a->x, a->x, b->x}, {a->y, a->y, b->y}, {a->z, a->z, b->z}};
  const float stop[3][3] = {{b->x, c->x, c->x}, {b->y, c->y, c->y}, {b->z, c->z, c->z}};
  __m256d t0 = zero, t1 = _mm256_set1_pd(1.0);
  __m256d alive = _mm256_castsi256_pd(_mm256_setr_epi64x(-1, -1, -1, 0));
  for (int k = 0; k < 3; ++k) {
    const __m256d p = _mm256_setr_pd(start[k][0], start[k][1], start[k][2], 0.0);
    const __m256d d = _mm256_sub_pd(_mm256_setr_pd(stop[k][0], stop[k][1], stop[k][2], 0.0), p);
    const __m256d low = _mm256_set1_pd(lo[k]), high = _mm256_set1_pd(hi[k]);
    const __m256d away = _mm256_or_pd(
        _mm256_and_pd(_mm256_cmp_pd(p, high, _CMP_GT_OQ), _mm256_cmp_pd(d, zero, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(p, low, _CMP_LT_OQ), _mm256_cmp_pd(d, zero, _CMP_LE_OQ)));
    alive = _mm256_andnot_pd(away, alive);
    const __m256d moving = _mm256_cmp_pd(d, zero, _CMP_NEQ_UQ);
    const __m256d t_lo = _mm256_div_pd(_mm256_sub_pd(low, p), d);
    const __m256d t_hi = _mm256_div_pd(_mm256_sub_pd(high, p), d);
    const __m256d ordered = _mm256_cmp_pd(t_lo, t_hi, _CMP_LE_OQ);
    t0 = _mm256_blendv_pd(t0, lane_max(t0, _mm256_blendv_pd(t_hi, t_lo, ordered)), moving);
    t1 = _mm256_blendv_pd(t1, lane_min(t1, _mm256_blendv_pd(t_lo, t_hi, ordered)), moving);
    alive = _mm256_andnot_pd(_mm256_cmp_pd(t1, t0, _CMP_LT_OQ), alive);
  }
  return _mm256_movemask_pd(alive) != 0;
}
#endif

}  // namespace

int tile_cell_meets(const tile* t, const double lo[3], const double hi[3]) {
  // P0 or P1 inside the cell answers at once: the clip of an edge that starts there meets
  // the cell (its start lies inside; a clip's rounding can lose an edge's end, so P2,
  // which begins no edge, is left to the tests).
  for (const tile_vertex* v : {t->corner0, t->corner1}) {
    const double p[3] = {v->x, v->y, v->z};
    if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] &&
        p[2] <= hi[2])
      return 1;
  }
#ifdef RAY_HAVE_AVX2_PATHS
  if (ray_vectors_on()) return diagonals_meet_vectors(t, lo, hi) || edges_meet_vectors(t, lo, hi);
#endif
  return diagonals_meet(const_cast<tile*>(t), lo, hi) || edges_meet(t, lo, hi);
}

void tile_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  const tile* t = as_tile(self);
  const int box = tile_box_test(t, lo, hi);
  // The cell's diagonals through the tile, then the tile's edges through the cell.
  *overlaps = box >= 0 ? box : tile_cell_meets(t, lo, hi);
}

void tile_add_me(mos_object* self) { s_grid_add(scene_root, self); }

void tile_diag(mos_object* self) { std::printf("tile %d\n", (int)(intptr_t)self); }

void tile_register(int count) {
  mos_register(MOS_INTERSECT, MOS_CLASS_TILE, count, &tile_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_TILE, count, &tile_calc_range);
  mos_register(MOS_NORMAL, MOS_CLASS_TILE, count, &tile_normal);
  mos_register(MOS_BIN, MOS_CLASS_TILE, count, &tile_bin);
  mos_register(MOS_ADD, MOS_CLASS_TILE, count, &tile_add_me);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_TILE, count, &tile_texture_map);
  mos_register(MOS_GET_UV, MOS_CLASS_TILE, count, &tile_get_uv);
  mos_register(MOS_DIAG, MOS_CLASS_TILE, count, &tile_diag);
  rdpwrf_rev_cplx(tile_place_rev_cplx);
}
