// Packed tile cells (see tile_cells.h). The vector tests are the tile's own intersect
// written for four lanes: the same double operations in the same order (the build keeps
// multiplies and adds apart), so each lane gives the bits the tile's scalar test gives.
// The first part (where the ray meets each plane) rules most tiles of a cell out; the
// inside test runs only for groups with a candidate, and the candidates are then taken
// lane by lane in list order against the narrowing t_best, as one tile after the other.
#include "ray/tile_cells.h"

#include <vector>

#include "ray/graphic.h"
#include "ray/tile.h"
#include "ray/vectors.h"

namespace {

bool packable(const mos_object* object, int* class_seen, bool* class_ok) {
  if (object->class_id != *class_seen) {
    *class_seen = object->class_id;
    *class_ok = mos_method_entry(MOS_INTERSECT, object->class_id) ==
                    reinterpret_cast<mos_generic_method>(&tile_intersect) &&
                mos_method_entry(MOS_SHADOW, object->class_id) ==
                    reinterpret_cast<mos_generic_method>(&graphic_shadow);
  }
  return *class_ok;
}

bool casts_shadows(const PEN_ATOM* material) {
  if (!material) material = graphic_default_material();
  return (material->symbology.flags & SYMB_SHADOWS) != 0;
}

// ---- One tile after the other ----

tile* object_of(const tile_groups& groups, tile_cell cell, uint32_t i) {
  return groups.corners[cell.first + i / TILE_GROUP_LANES].object[i % TILE_GROUP_LANES];
}

void intersect_each(const tile_groups& groups, tile_cell cell, double t_min, double* t_best,
                    const double origin[3], const double direction[3], mos_object** hit_object,
                    mos_hit* hit) {
  for (uint32_t i = 0; i < cell.count; ++i)
    tile_intersect(object_of(groups, cell, i), &t_min, t_best, origin, direction, hit_object, hit);
}

// A cell of one material that casts no shadow is passed by as a whole.
bool passed_by(const tile_groups& groups, tile_cell cell) {
  return cell.one_material && !casts_shadows(groups.planes[cell.first].material);
}

void shadow_each(const tile_groups& groups, tile_cell cell, double t0, double t1,
                 const double origin[3], const double direction[3], double filter[3],
                 bool zero_ends) {
  if (passed_by(groups, cell)) return;
  for (uint32_t i = 0; i < cell.count; ++i) {
    graphic_shadow(object_of(groups, cell, i), t0, t1, origin, direction, filter);
    if (zero_ends && shadow_filter_zero(filter)) return;
  }
}

#ifdef RAY_HAVE_AVX2_PATHS

struct ray4 {
  __m256d ox, oy, oz, dx, dy, dz;
};

RAY_AVX2 inline ray4 broadcast(const double origin[3], const double direction[3]) {
  return {_mm256_set1_pd(origin[0]),    _mm256_set1_pd(origin[1]),
          _mm256_set1_pd(origin[2]),    _mm256_set1_pd(direction[0]),
          _mm256_set1_pd(direction[1]), _mm256_set1_pd(direction[2])};
}

RAY_AVX2 inline __m256d widen(const float* four) { return _mm256_cvtps_pd(_mm_load_ps(four)); }

// Where the ray meets the four planes: t in `at`, and the lanes whose t lies in
// [t_min, t_max] (a ray in a plane, or along it, meets none). Most lanes fall outside the
// window, so the plane tests wait for a lane inside it.
RAY_AVX2 inline int meet_planes(const tile_planes& g, const ray4& r, __m256d t_min, __m256d t_max,
                                __m256d* at) {
  const __m256d p0x = widen(g.p0x), p0y = widen(g.p0y), p0z = widen(g.p0z);
  const __m256d nx = _mm256_load_pd(g.nx), ny = _mm256_load_pd(g.ny), nz = _mm256_load_pd(g.nz);
  const __m256d d = dot4(nx, ny, nz, _mm256_sub_pd(p0x, r.ox), _mm256_sub_pd(p0y, r.oy),
                         _mm256_sub_pd(p0z, r.oz));
  const __m256d e = dot4(nx, ny, nz, r.dx, r.dy, r.dz);
  *at = _mm256_div_pd(d, e);
  const int within = _mm256_movemask_pd(
      _mm256_and_pd(_mm256_cmp_pd(*at, t_min, _CMP_GE_OQ), _mm256_cmp_pd(*at, t_max, _CMP_LE_OQ)));
  if (!within) return 0;
  const __m256d zero = _mm256_setzero_pd();
  return within & _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(d, zero, _CMP_NEQ_OQ),
                                                   _mm256_cmp_pd(e, zero, _CMP_NEQ_OQ)));
}

// What the inside test gives for a group's lanes.
struct inside_lanes {
  int inside;  // lanes whose hit lies inside their tile (among those asked about)
  int at_p0;   // lanes whose hit is P0 itself
  __m256d s, w;
};

// The inside test of the lanes in `met`, whose planes the ray meets at `at`: the line from
// P0 through the hit q meets the edge line P1-P2 at P0 + s q and P1 + w (P2 - P1); inside
// when s >= 1 and w lies in [0, 1], or when the hit is P0 itself.
RAY_AVX2 inline inside_lanes test_inside(const tile_planes& g, const tile_corners& k,
                                         const ray4& r, int met, __m256d at) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d p0x = widen(g.p0x), p0y = widen(g.p0y), p0z = widen(g.p0z);
  const __m256d qx = _mm256_sub_pd(_mm256_add_pd(r.ox, _mm256_mul_pd(at, r.dx)), p0x);
  const __m256d qy = _mm256_sub_pd(_mm256_add_pd(r.oy, _mm256_mul_pd(at, r.dy)), p0y);
  const __m256d qz = _mm256_sub_pd(_mm256_add_pd(r.oz, _mm256_mul_pd(at, r.dz)), p0z);
  const __m256d p1x = widen(k.p1x), p1y = widen(k.p1y), p1z = widen(k.p1z);
  const __m256d ex = _mm256_sub_pd(widen(k.p2x), p1x), ey = _mm256_sub_pd(widen(k.p2y), p1y),
                ez = _mm256_sub_pd(widen(k.p2z), p1z);
  const __m256d fx = _mm256_sub_pd(p0x, p1x), fy = _mm256_sub_pd(p0y, p1y),
                fz = _mm256_sub_pd(p0z, p1z);
  const __m256d qq = dot4(qx, qy, qz, qx, qy, qz), qe = dot4(qx, qy, qz, ex, ey, ez);
  const __m256d ee = dot4(ex, ey, ez, ex, ey, ez);
  const __m256d qf = dot4(qx, qy, qz, fx, fy, fz), ef = dot4(ex, ey, ez, fx, fy, fz);
  const __m256d den = _mm256_sub_pd(_mm256_mul_pd(qq, ee), _mm256_mul_pd(qe, qe));
  inside_lanes result;
  result.s = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(qe, ef), _mm256_mul_pd(ee, qf)), den);
  result.w = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(qq, ef), _mm256_mul_pd(qe, qf)), den);
  const __m256d apart = _mm256_or_pd(
      _mm256_or_pd(_mm256_cmp_pd(qx, zero, _CMP_NEQ_UQ), _mm256_cmp_pd(qy, zero, _CMP_NEQ_UQ)),
      _mm256_cmp_pd(qz, zero, _CMP_NEQ_UQ));
  const __m256d within = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(den, zero, _CMP_NEQ_OQ), _mm256_cmp_pd(result.s, one, _CMP_GE_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(result.w, zero, _CMP_GE_OQ),
                    _mm256_cmp_pd(result.w, one, _CMP_LE_OQ)));
  result.at_p0 = ~_mm256_movemask_pd(apart) & 0xF;
  result.inside = met & (result.at_p0 | _mm256_movemask_pd(within));
  return result;
}

// The lanes of `met` inside their tiles, taken in order, each while it is not beyond the
// nearest hit so far (*best). Inline in the plane tests' loop: a call there would make
// the loop store and reload the ray's vectors around it.
RAY_AVX2 inline void take_inside(const tile_planes& g, const tile_corners& k, const ray4& r,
                                 int met, __m256d at, double* best, mos_object** hit_object,
                                 mos_hit* hit) {
  const inside_lanes in = test_inside(g, k, r, met, at);
  if (!in.inside) return;
  alignas(32) double at_lane[TILE_GROUP_LANES], s_lane[TILE_GROUP_LANES],
      w_lane[TILE_GROUP_LANES];
  _mm256_store_pd(at_lane, at);
  _mm256_store_pd(s_lane, in.s);
  _mm256_store_pd(w_lane, in.w);
  for (int lane = 0; lane < TILE_GROUP_LANES; ++lane) {
    if (!(in.inside >> lane & 1) || !(at_lane[lane] <= *best)) continue;
    const bool corner = in.at_p0 >> lane & 1;
    *best = at_lane[lane];
    *hit_object = k.object[lane];
    hit->t = at_lane[lane];
    hit->extra[0] = corner ? 0.0 : 1 / s_lane[lane];
    hit->extra[1] = corner ? 0.0 : w_lane[lane];
  }
}

RAY_AVX2 void intersect_vectors(const tile_groups& groups, tile_cell cell, double t_min,
                                double* t_best, const double origin[3],
                                const double direction[3], mos_object** hit_object,
                                mos_hit* hit) {
  const ray4 r = broadcast(origin, direction);
  const __m256d low = _mm256_set1_pd(t_min);
  const uint32_t end = cell.first + (cell.count + TILE_GROUP_LANES - 1) / TILE_GROUP_LANES;
  __m256d high = _mm256_set1_pd(*t_best);  // narrowed only by a hit
  for (uint32_t gi = cell.first; gi < end; ++gi) {
    __m256d at;
    const int met = meet_planes(groups.planes[gi], r, low, high, &at);
    if (!met) continue;
    take_inside(groups.planes[gi], groups.corners[gi], r, met, at, t_best, hit_object, hit);
    high = _mm256_set1_pd(*t_best);
  }
}

// A tile that the ray does not hit inside [t0, t1] leaves the filter alone (its shadow's
// first intersect finds nothing); the others, in list order, get their shadow call, or
// its one product where the material's factors are the same at every hit: a tile's
// shadow finds the hit the lane found and no second one (its plane is met once).
RAY_AVX2 void shadow_vectors(const tile_groups& groups, tile_cell cell, double t0, double t1,
                             const double origin[3], const double direction[3],
                             double filter[3], bool zero_ends) {
  if (passed_by(groups, cell)) return;
  const ray4 r = broadcast(origin, direction);
  const __m256d low = _mm256_set1_pd(t0), high = _mm256_set1_pd(t1);
  const uint32_t end = cell.first + (cell.count + TILE_GROUP_LANES - 1) / TILE_GROUP_LANES;
  for (uint32_t gi = cell.first; gi < end; ++gi) {
    __m256d at;
    const int met = meet_planes(groups.planes[gi], r, low, high, &at);
    if (!met) continue;
    const tile_corners& k = groups.corners[gi];
    const int hit = test_inside(groups.planes[gi], k, r, met, at).inside;
    for (int lane = 0; lane < TILE_GROUP_LANES; ++lane) {
      if (!(hit >> lane & 1)) continue;
      double factor[3];
      const PEN_ATOM* material =
          cell.one_material ? groups.planes[gi].material : k.object[lane]->material;
      if (t1 > t0 && graphic_shadow_factors(material, factor)) {
        for (int c = 0; c < 3; ++c) filter[c] *= factor[c];
      } else {
        graphic_shadow(k.object[lane], t0, t1, origin, direction, filter);
      }
      if (zero_ends && shadow_filter_zero(filter)) return;
    }
  }
}

#endif  // RAY_HAVE_AVX2_PATHS

}  // namespace

size_t tile_cell_groups(const mos_link* list) {
  size_t count = 0;
  int class_seen = -1;
  bool class_ok = false;
  for (const mos_link* node = list; node; node = node->next) {
    if (!packable(node->data, &class_seen, &class_ok)) return 0;
    ++count;
  }
  return (count + TILE_GROUP_LANES - 1) / TILE_GROUP_LANES;
}

tile_cell tile_cell_pack(const mos_link* list, tile_planes* planes, tile_corners* corners,
                         uint32_t first) {
  std::vector<const tile*> tiles;
  for (const mos_link* node = list; node; node = node->next)
    tiles.push_back(static_cast<const tile*>(node->data));
  return tile_cell_pack(tiles.data(), uint32_t(tiles.size()), planes, corners, first);
}

tile_cell tile_cell_pack(const tile* const* tiles, uint32_t count, tile_planes* planes,
                         tile_corners* corners, uint32_t first) {
  tile_cell cell{first, 0, 1};
  const PEN_ATOM* material = count ? tiles[0]->material : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const tile* t = tiles[i];
    tile_planes& p = planes[first + i / TILE_GROUP_LANES];
    tile_corners& k = corners[first + i / TILE_GROUP_LANES];
    const int lane = i % TILE_GROUP_LANES;
    if (lane == 0) {
      p = tile_planes{};
      k = tile_corners{};
    }
    p.nx[lane] = t->normal[0];
    p.ny[lane] = t->normal[1];
    p.nz[lane] = t->normal[2];
    p.p0x[lane] = t->corner0->x;
    p.p0y[lane] = t->corner0->y;
    p.p0z[lane] = t->corner0->z;
    k.p1x[lane] = t->corner1->x;
    k.p1y[lane] = t->corner1->y;
    k.p1z[lane] = t->corner1->z;
    k.p2x[lane] = t->corner2->x;
    k.p2y[lane] = t->corner2->y;
    k.p2z[lane] = t->corner2->z;
    k.object[lane] = const_cast<tile*>(t);
    if (lane == 0) p.material = t->material;
    if (t->material != material) cell.one_material = 0;
  }
  cell.count = count;
  return cell;
}

tile_cell_intersect_fn tile_cell_intersector() { return tile_cell_intersector(ray_vectors_on()); }

tile_cell_intersect_fn tile_cell_intersector([[maybe_unused]] bool vectors) {
#ifdef RAY_HAVE_AVX2_PATHS
  if (vectors) return &intersect_vectors;
#endif
  return &intersect_each;
}

tile_cell_shadow_fn tile_cell_shadower([[maybe_unused]] bool vectors) {
#ifdef RAY_HAVE_AVX2_PATHS
  if (vectors) return &shadow_vectors;
#endif
  return &shadow_each;
}

void tile_cell_shadow(const tile_groups& groups, tile_cell cell, double t0, double t1,
                      const double origin[3], const double direction[3], double filter[3],
                      bool zero_ends) {
  tile_cell_shadower(ray_vectors_on())(groups, cell, t0, t1, origin, direction, filter, zero_ends);
}
