// The uniform grid: set-up of the cell division, the root's object list, binning of
// objects into cells by recursive halving of the grid box, and the walks of rays and
// shadow rays through the cells in the order the ray crosses them. The link heap that
// feeds the object and cell lists lives here too.
#include "ray/grid.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/sync.h"
#include "ray/binning.h"
#include "ray/graphic.h"
#include "ray/overlap.h"
#include "ray/tile.h"
#include "ray/vectors.h"
#include "util/util.h"

namespace {

constexpr int LINK_BLOCK = 100;
constexpr double NO_BOUNDARY = 1e38;  // t of a boundary the ray never reaches
constexpr double LOG2_E = 1.4426950408889634;
constexpr int FINE = 8;  // fine cells per top-level cell along each axis

// Each thread takes its links from blocks of its own, so binning workers share no heap.
thread_local mos_link* link_block = nullptr;
thread_local int link_used = LINK_BLOCK;

// Every block and packed run of the link heap, which frees nothing while the program runs:
// once the cell lists are packed, no link points into the blocks they came from.
struct LinkHeap {
  std::mutex lock;
  std::vector<void*> blocks;
};
LinkHeap& link_heap() {
  static LinkHeap* heap = new LinkHeap;  // never destroyed: threads may still walk at exit
  return *heap;
}
void keep_block(void* block) {
  LinkHeap& heap = link_heap();
  std::lock_guard<std::mutex> hold(heap.lock);
  heap.blocks.push_back(block);
}
mos_link* heap_block(size_t links) {
  auto* block = static_cast<mos_link*>(check_malloc("Link Heap", sizeof(mos_link) * links));
  keep_block(block);
  return block;
}
// `bytes` of the heap, aligned for the packed cells' vectors.
void* heap_aligned(size_t bytes) {
  constexpr size_t align = alignof(tile_planes);
  auto* block = static_cast<unsigned char*>(check_malloc("Link Heap", bytes + align));
  keep_block(block);
  return block + (align - reinterpret_cast<uintptr_t>(block) % align);
}

s_grid* as_grid(mos_object* object) { return static_cast<s_grid*>(object); }

int cell_number(const s_grid* grid, int ix, int iy, int iz) {
  return ix << grid->shift[0] | iy << grid->shift[1] | iz;
}

// The fence of a grid whose cells with their bit set lie in [first, last] along each axis
// (first above last along one: none).
void set_fence(s_grid* grid, int first_x, int last_x, int first_y, int last_y, int first_z,
               int last_z) {
  const int first[3] = {first_x, first_y, first_z}, last[3] = {last_x, last_y, last_z};
  for (int k = 0; k < 3; ++k) {
    grid->fence_lo[k] = grid->lo[k] + (first[k] - 0.5) * grid->delta[k];
    grid->fence_hi[k] = grid->lo[k] + (last[k] + 1.5) * grid->delta[k];
  }
  grid->fence_lo[3] = grid->fence_hi[3] = 0;
  grid->fenced = 1;
}

// A cell of a packed grid that gets a new object: walked through its list, and the grid
// without its fence, until the grid is packed again.
void mark_unpacked(s_grid* grid, int n) {
  grid->packs[n].tiles.count = 0;
  // Binning threads holding the locks of other cells may set bits of the same word, and
  // clear the fence, at once.
  __atomic_fetch_or(&grid->occupied[n / 64], uint64_t(1) << (n % 64), __ATOMIC_RELAXED);
  __atomic_store_n(&grid->fenced, 0, __ATOMIC_RELAXED);
}

bool occupied(const s_grid* grid, unsigned n) { return grid->occupied[n / 64] >> (n % 64) & 1; }

// Puts the object on the cell's list, keeping the list in object-list order (the order in
// which one thread would leave it), so that equal-t hits resolve the same way however many
// threads did the binning. Called under the cell's grid lock.
void insert_in_order(mos_link** head, mos_object* object, int64_t order) {
  mos_link* node = link_alloc();
  node->data = object;
  node->order = order;
  mos_link** at = head;
  while (*at && (*at)->order < order) at = &(*at)->next;
  node->next = *at;
  *at = node;
}

// Bit choice of a top-level grid: trim bits from the axes with the smallest fractions until
// 9 remain, or add bits to those with the largest until there are 9.
void spread_bits(s_grid* grid, const double size[3]) {
  double l[3];
  for (int k = 0; k < 3; ++k) l[k] = std::log(size[k]) * LOG2_E;
  const double least = std::fmin(l[0], std::fmin(l[1], l[2]));
  double frac[3];
  for (int k = 0; k < 3; ++k) {
    l[k] -= least;
    grid->bits[k] = (int)l[k];
    frac[k] = l[k] - grid->bits[k];
  }
  auto sum = [grid] { return grid->bits[0] + grid->bits[1] + grid->bits[2]; };
  while (sum() > grid->total_bits) {
    const bool x_ok = grid->bits[0] >= 1, y_ok = grid->bits[1] >= 1, z_ok = grid->bits[2] >= 1;
    int axis;
    if (x_ok && (!y_ok || frac[0] < frac[1]) && (!z_ok || frac[0] < frac[2]))
      axis = 0;
    else if (y_ok && (!z_ok || frac[1] < frac[2]))
      axis = 1;
    else
      axis = 2;
    --grid->bits[axis];
    frac[axis] = l[axis] - grid->bits[axis];
  }
  while (sum() < grid->total_bits) {
    int axis;
    if (frac[0] > frac[1])
      axis = frac[2] >= frac[0] ? 2 : 0;
    else
      axis = frac[2] >= frac[1] ? 2 : 1;
    ++grid->bits[axis];
    frac[axis] = l[axis] - grid->bits[axis];
  }
}

// The larger of a and b, the one that is a number when the other is not (as std::fmax,
// which the compiler leaves to a library call).
inline double larger(double a, double b) { return a >= b || b != b ? a : b; }

// What the binning of one object into one grid asks: the object's cell test, looked up
// once (null when its class has none: mos_bin then reports that at every test, as before).
// A tile's test is the tile class's own, called without the table: most boxes of the
// halving are decided by the tile's box alone.
struct bin_job {
  s_grid* grid;
  mos_object* object;
  mos_bin_method bin;
  const tile* as_tile;  // the object when its cell test is tile_bin, else null
  double tile_lo[3], tile_hi[3];  // as_tile's box (tile_box_bounds)
  bool keeps_zero;  // graphic_shadow_keeps_zero of the object
  bool shadows;     // !graphic_casts_no_shadow of the object
};

// What the object of a job tells the shadow walks of a grid it is binned into; binning
// threads may write the same grid's words at once.
void note_shadows(s_grid* grid, bool keeps_zero, bool shadows) {
  if (!keeps_zero) __atomic_store_n(&grid->zero_filter_ends, 0, __ATOMIC_RELAXED);
  if (shadows) __atomic_store_n(&grid->shadowing, 1, __ATOMIC_RELAXED);
}

void cell_test(const bin_job& job, const double lo[3], const double hi[3], int* overlaps) {
  if (job.as_tile) {
    const int box = tile_box_test(job.tile_lo, job.tile_hi, lo, hi);
    *overlaps = box >= 0 ? box : tile_cell_meets(job.as_tile, lo, hi);
  } else if (job.bin) {
    job.bin(job.object, lo, hi, overlaps);
  } else {
    mos_bin(job.object, lo, hi, overlaps);
  }
}

// Whether the job's object meets the box [b_lo, b_hi] widened by S_GRID_BIN_MARGIN of its
// largest side.
bool meets_widened(const bin_job& job, const double b_lo[3], const double b_hi[3]) {
  const double m = S_GRID_BIN_MARGIN * larger(b_hi[0] - b_lo[0],
                                              larger(b_hi[1] - b_lo[1], b_hi[2] - b_lo[2]));
  const double lo[3] = {b_lo[0] - m, b_lo[1] - m, b_lo[2] - m};
  const double hi[3] = {b_hi[0] + m, b_hi[1] + m, b_hi[2] + m};
  int overlaps = 0;
  cell_test(job, lo, hi, &overlaps);
  return overlaps != 0;
}

// Bins the job's object into its grid below the box [b_lo, b_hi], which the object meets
// (widened) and which covers the cells whose index begins with (ix, iy, iz) after
// (dx, dy, dz) halvings. Each half is tested here, before the call for it, so that the
// many halves the object misses cost only their test.
void bin_below(const bin_job& job, const double b_lo[3], const double b_hi[3], int ix, int iy,
               int iz, int dx, int dy, int dz) {
  s_grid* grid = job.grid;
  const int depth[3] = {dx, dy, dz};
  for (int k = 0; k < 3; ++k) {
    if (depth[k] >= grid->bits[k]) continue;
    const double mid = (b_lo[k] + b_hi[k]) / 2;
    double half_lo[3] = {b_lo[0], b_lo[1], b_lo[2]};
    double half_hi[3] = {b_hi[0], b_hi[1], b_hi[2]};
    half_hi[k] = mid;
    int index[3] = {ix, iy, iz};
    int next[3] = {dx, dy, dz};
    index[k] *= 2;
    ++next[k];
    // A half's margin is at most this box's, so a tile whose box lies beyond the split
    // by more than this box's margin misses that half's widened box: its box test would
    // answer 0.
    bool lower = true, upper = true;
    if (job.as_tile) {
      const double m = S_GRID_BIN_MARGIN * larger(b_hi[0] - b_lo[0],
                                                  larger(b_hi[1] - b_lo[1], b_hi[2] - b_lo[2]));
      lower = !(job.tile_lo[k] > mid + m);
      upper = !(job.tile_hi[k] < mid - m);
    }
    if (lower && meets_widened(job, half_lo, half_hi))
      bin_below(job, half_lo, half_hi, index[0], index[1], index[2], next[0], next[1], next[2]);
    half_lo[k] = mid;
    half_hi[k] = b_hi[k];
    ++index[k];
    if (upper && meets_widened(job, half_lo, half_hi))
      bin_below(job, half_lo, half_hi, index[0], index[1], index[2], next[0], next[1], next[2]);
    return;
  }
  const int n = cell_number(grid, ix, iy, iz);
  mos_link** cell = &grid->cell[n];
  if (!grid->two_level) {
    note_shadows(grid, job.keeps_zero, job.shadows);
    grid_lock(cell);
    if (grid->packs) mark_unpacked(grid, n);
    insert_in_order(cell, job.object, binning_current_order());
    grid_unlock(cell);
    return;
  }
  if (!binning_threaded()) binning_progress(grid->object_count);
  grid_lock(cell);
  if (!grid->cell[n]) {
    const int at[3] = {ix, iy, iz};
    double inner_lo[3];
    double inner_hi[3];
    for (int k = 0; k < 3; ++k) {
      inner_lo[k] = grid->lo[k] + at[k] * grid->delta[k];
      inner_hi[k] = inner_lo[k] + grid->delta[k];
    }
    mos_object* inner = nullptr;
    s_grid_create(&inner, MOS_CLASS_S_GRID, inner_lo, inner_hi, 0);
    mos_link* node = link_alloc();
    node->data = inner;
    grid->cell[n] = node;
  }
  s_grid* inner = as_grid(grid->cell[n]->data);
  grid_unlock(cell);
  bin_job below = job;
  below.grid = inner;
  if (meets_widened(below, inner->lo, inner->hi))
    bin_below(below, inner->lo, inner->hi, 0, 0, 0, 0, 0, 0);
}

// Index of the cell holding coordinate `at` along axis k, kept inside the grid: a ray that
// starts on the far face, or a hair outside after rounding, enters the nearest cell.
int entry_index(const s_grid* grid, int k, double at) {
  const double v = (at - grid->lo[k]) / grid->delta[k];
  if (!(v >= 0)) return 0;
  if (v >= grid->cells[k]) return grid->cells[k] - 1;
  return (int)v;
}

// The state of a walk through the cells of one grid.
struct cell_walk {
  int index[3];
  // Four each, so that the vector set-up stores them whole (the fourth is not used).
  int step[4];
  int cell_step[4];
  alignas(32) double t_next[4];
  alignas(32) double t_delta[4];
  int n;
};

void start_walk(const s_grid* grid, const double o[3], const double d[3], double t0,
                cell_walk* w) {
  for (int k = 0; k < 3; ++k) w->index[k] = entry_index(grid, k, o[k] + t0 * d[k]);
  w->n = cell_number(grid, w->index[0], w->index[1], w->index[2]);
  for (int k = 0; k < 3; ++k) {
    w->step[k] = 0;
    w->t_delta[k] = 0;
    w->t_next[k] = NO_BOUNDARY;
    if (d[k] > 0) {
      w->step[k] = 1;
      w->t_delta[k] = grid->delta[k] / d[k];
      w->t_next[k] = (grid->delta[k] * (w->index[k] + 1) - o[k] + grid->lo[k]) / d[k];
    } else if (d[k] < 0) {
      w->step[k] = -1;
      w->t_delta[k] = -grid->delta[k] / d[k];
      w->t_next[k] = (grid->delta[k] * w->index[k] - o[k] + grid->lo[k]) / d[k];
    }
    w->cell_step[k] = w->step[k] * (1 << grid->shift[k]);
  }
}

#ifdef RAY_HAVE_AVX2_PATHS
// What the vector set-up of a walk takes from the ray alone, the same in every grid the ray
// enters: its origin and direction three axes to a vector (the fourth lane idle, with
// direction 1), the lanes it rises, falls or stays along, and its steps.
struct ray_lanes {
  __m256d po, pd;
  __m256d up, down;          // pd > 0, pd < 0
  __m256d not_down, not_up;  // pd >= 0, pd <= 0
  __m256d idle;              // pd == 0, and the fourth lane
  __m128i step;              // +1 rising, -1 falling, 0 still
};

RAY_AVX2 void set_lanes(ray_lanes* lanes, const double o[3], const double d[3]) {
  const __m256d zero = _mm256_setzero_pd();
  ray_lanes& r = *lanes;
  r.po = _mm256_setr_pd(o[0], o[1], o[2], 0.0);
  r.pd = _mm256_setr_pd(d[0], d[1], d[2], 1.0);
  r.up = _mm256_cmp_pd(r.pd, zero, _CMP_GT_OQ);
  r.down = _mm256_cmp_pd(r.pd, zero, _CMP_LT_OQ);
  r.not_down = _mm256_cmp_pd(r.pd, zero, _CMP_GE_OQ);
  r.not_up = _mm256_cmp_pd(r.pd, zero, _CMP_LE_OQ);
  r.idle = _mm256_or_pd(_mm256_cmp_pd(r.pd, zero, _CMP_EQ_OQ),
                        _mm256_castsi256_pd(_mm256_setr_epi64x(0, 0, 0, -1)));
  // The steps from the lane masks (all ones is -1).
  const __m256i step64 = _mm256_sub_epi64(_mm256_castpd_si256(r.down), _mm256_castpd_si256(r.up));
  r.step = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(step64, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// clip_segment_to_box of the ray against [lo, hi]: the same divisions, each in its axis's
// lane, the interval narrowed axis by axis as clip_segment_to_box does. False when the ray
// misses the box.
RAY_AVX2 inline bool clip_vectors(__m256d lo, __m256d hi, const ray_lanes& r, double* t0,
                                  double* t1) {
  // Above the slab and not going down, or below it and not going up: no meeting.
  const __m256d away = _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(r.po, hi, _CMP_GT_OQ), r.not_down),
                                    _mm256_and_pd(_mm256_cmp_pd(r.po, lo, _CMP_LT_OQ), r.not_up));
  if (_mm256_movemask_pd(away) & 0x7) return false;
  // The boundaries' t.
  const __m256d t_lo = _mm256_div_pd(_mm256_sub_pd(lo, r.po), r.pd);
  const __m256d t_hi = _mm256_div_pd(_mm256_sub_pd(hi, r.po), r.pd);
  const __m256d ordered = _mm256_cmp_pd(t_lo, t_hi, _CMP_LE_OQ);
  // Each axis narrows the interval in turn; once it is empty it stays so (t0 only grows,
  // t1 only shrinks), so one test at the end answers as a test after every axis. An axis
  // the ray does not move along (and the idle lane) narrows nothing: -inf and +inf.
  // max_sd(e, t) is std::max(t, e) and min_sd(l, t) std::min(t, l), not-a-number included.
  const __m256d infinity = _mm256_set1_pd(HUGE_VAL);
  const __m256d enter = _mm256_blendv_pd(_mm256_blendv_pd(t_hi, t_lo, ordered),
                                         _mm256_sub_pd(_mm256_setzero_pd(), infinity), r.idle);
  const __m256d leave = _mm256_blendv_pd(_mm256_blendv_pd(t_lo, t_hi, ordered), infinity, r.idle);
  const __m128d enter_xy = _mm256_castpd256_pd128(enter), leave_xy = _mm256_castpd256_pd128(leave);
  __m128d from = _mm_set_sd(*t0), to = _mm_set_sd(*t1);
  from = _mm_max_sd(enter_xy, from);
  to = _mm_min_sd(leave_xy, to);
  from = _mm_max_sd(_mm_unpackhi_pd(enter_xy, enter_xy), from);
  to = _mm_min_sd(_mm_unpackhi_pd(leave_xy, leave_xy), to);
  from = _mm_max_sd(_mm256_extractf128_pd(enter, 1), from);
  to = _mm_min_sd(_mm256_extractf128_pd(leave, 1), to);
  *t0 = _mm_cvtsd_f64(from);
  *t1 = _mm_cvtsd_f64(to);
  return !(*t1 < *t0);
}

// The clip to the grid's box and start_walk, three axes to a vector (the fourth lane idle):
// the same divisions, each in its axis's lane; the clip's interval is narrowed axis by
// axis as clip_segment_to_box does. False when the ray misses the box.
RAY_AVX2 bool start_walk_vectors(const s_grid* grid, const ray_lanes& r, double* t0, double* t1,
                                 cell_walk* w) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d lo = _mm256_setr_pd(grid->lo[0], grid->lo[1], grid->lo[2], 0.0);
  const __m256d hi = _mm256_setr_pd(grid->hi[0], grid->hi[1], grid->hi[2], 0.0);
  const __m256d delta = _mm256_setr_pd(grid->delta[0], grid->delta[1], grid->delta[2], 1.0);
  // The cell steps' t, which do not wait for the entry cell.
  const __m256d signed_delta = _mm256_blendv_pd(delta, _mm256_sub_pd(zero, delta), r.down);
  const __m256d t_delta = _mm256_div_pd(signed_delta, r.pd);
  if (!clip_vectors(lo, hi, r, t0, t1)) return false;
  // The entry cell: below the grid (or not a number) 0, from the last cell on the last.
  const __m256d at = _mm256_add_pd(r.po, _mm256_mul_pd(_mm256_set1_pd(*t0), r.pd));
  const __m256d v = _mm256_div_pd(_mm256_sub_pd(at, lo), delta);
  const __m256d last = _mm256_loadu_pd(grid->last_cell);
  const __m128i cell = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, zero), last));
  w->index[0] = _mm_cvtsi128_si32(cell);
  w->index[1] = _mm_extract_epi32(cell, 1);
  w->index[2] = _mm_extract_epi32(cell, 2);
  w->n = cell_number(grid, w->index[0], w->index[1], w->index[2]);
  // The next boundary along each axis: the entry cell's far side in the ray's direction.
  const __m256d side = _mm256_add_pd(_mm256_cvtepi32_pd(cell), _mm256_and_pd(r.up, one));
  const __m256d boundary = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(delta, side), r.po), lo);
  const __m256d moving = _mm256_or_pd(r.up, r.down);
  _mm256_store_pd(w->t_next, _mm256_blendv_pd(_mm256_set1_pd(NO_BOUNDARY),
                                              _mm256_div_pd(boundary, r.pd), moving));
  _mm256_store_pd(w->t_delta, _mm256_and_pd(t_delta, moving));
  // The steps and the cell-number steps: each step times 1 << its axis's shift.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w->step), r.step);
  const __m128i shift = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grid->shift));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w->cell_step), _mm_sllv_epi32(r.step, shift));
  return true;
}

// reach_fence's clip on vectors.
RAY_AVX2 bool clip_fence_vectors(const s_grid* grid, const ray_lanes& r, double t0, double* t1) {
  return clip_vectors(_mm256_loadu_pd(grid->fence_lo), _mm256_loadu_pd(grid->fence_hi), r, &t0, t1);
}

#else
struct ray_lanes {};
#endif

// The ray's lanes, worked out in `storage`, when the walk takes the vector paths; else null.
const ray_lanes* walk_lanes([[maybe_unused]] bool vectors, [[maybe_unused]] ray_lanes* storage,
                            [[maybe_unused]] const double o[3],
                            [[maybe_unused]] const double d[3]) {
#ifdef RAY_HAVE_AVX2_PATHS
  if (vectors) {
    set_lanes(storage, o, d);
    return storage;
  }
#endif
  return nullptr;
}

// Clips [t0, t1] to the grid's box and starts the walk there; false when the ray misses
// the box. `lanes`: the ray's lanes when the walk takes the vector paths, else null.
bool enter_grid(const s_grid* grid, [[maybe_unused]] const ray_lanes* lanes, const double o[3],
                const double d[3], double* t0, double* t1, cell_walk* w) {
#ifdef RAY_HAVE_AVX2_PATHS
  if (lanes) return start_walk_vectors(grid, *lanes, t0, t1, w);
#endif
  if (!clip_segment_to_box(grid->lo, grid->hi, o, d, t0, t1)) return false;
  start_walk(grid, o, d, *t0, w);
  return true;
}

// Where the ray leaves the fence of a packed grid: false when [t0, *t1] misses it (no
// cell with its bit set lies on the way), else *t1 no later than the exit (left alone
// without a fence). Every cell with its bit set lies half a cell inside the fence, so the
// walk's stretch of each such cell is the same however far past the fence the ray goes.
bool reach_fence(const s_grid* grid, [[maybe_unused]] const ray_lanes* lanes, const double o[3],
                 const double d[3], double t0, double* t1) {
  if (!grid->fenced) return true;
  if (grid->fence_lo[0] > grid->fence_hi[0]) return false;
#ifdef RAY_HAVE_AVX2_PATHS
  if (lanes) return clip_fence_vectors(grid, *lanes, t0, t1);
#endif
  return clip_segment_to_box(grid->fence_lo, grid->fence_hi, o, d, &t0, t1) != 0;
}

// How far, along each axis, the ray's points in a cell's stretch may lie beyond the cell
// itself: the walk's widening of the stretch by S_GRID_T_EPSILON at both ends. A direction
// that is not finite everywhere gets no limit, so that no box rules a cell out for it.
struct cell_reach {
  alignas(32) double along[4];
};

cell_reach reach_of(const double d[3]) {
  const bool finite = std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]);
  cell_reach r;
  for (int k = 0; k < 3; ++k) r.along[k] = finite ? S_GRID_T_EPSILON * std::fabs(d[k]) : HUGE_VAL;
  r.along[3] = 0;
  return r;
}

// The smaller and the larger of a and b, each b when either is not a number (as the
// vectors' min and max).
inline double smaller_or_b(double a, double b) { return a < b ? a : b; }
inline double larger_or_b(double a, double b) { return a > b ? a : b; }

#ifdef RAY_HAVE_AVX2_PATHS
RAY_AVX2 inline bool keeps_apart_vectors(const packed_cell& pack, const ray_lanes& r,
                                         const cell_reach& reach, double t0, double t1) {
  const __m256d at0 = _mm256_add_pd(r.po, _mm256_mul_pd(_mm256_set1_pd(t0), r.pd));
  const __m256d at1 = _mm256_add_pd(r.po, _mm256_mul_pd(_mm256_set1_pd(t1), r.pd));
  const __m256d along = _mm256_load_pd(reach.along);
  const __m256d low = _mm256_sub_pd(_mm256_min_pd(at0, at1), along);
  const __m256d high = _mm256_add_pd(_mm256_max_pd(at0, at1), along);
  const __m256d lo = _mm256_cvtps_pd(_mm_loadu_ps(pack.lo));
  const __m256d hi = _mm256_cvtps_pd(_mm_loadu_ps(pack.hi));
  const __m256d apart =
      _mm256_or_pd(_mm256_cmp_pd(high, lo, _CMP_LT_OQ), _mm256_cmp_pd(low, hi, _CMP_GT_OQ));
  return (_mm256_movemask_pd(apart) & 0x7) != 0;
}
#endif

// Whether the points of the ray over [t0, t1] keep apart from the packed cell's box: the
// box of the stretch's ends, widened by the reach, misses it along some axis. Not a
// number anywhere answers false.
bool keeps_apart(const packed_cell& pack, [[maybe_unused]] const ray_lanes* lanes,
                 const double o[3], const double d[3], const cell_reach& reach, double t0,
                 double t1) {
#ifdef RAY_HAVE_AVX2_PATHS
  if (lanes) return keeps_apart_vectors(pack, *lanes, reach, t0, t1);
#endif
  for (int k = 0; k < 3; ++k) {
    const double at0 = o[k] + t0 * d[k], at1 = o[k] + t1 * d[k];
    if (larger_or_b(at0, at1) + reach.along[k] < pack.lo[k] ||
        smaller_or_b(at0, at1) - reach.along[k] > pack.hi[k])
      return true;
  }
  return false;
}

// The axis whose boundary the ray reaches first: y before x on a tie, z only when strictly
// first.
int next_axis(const cell_walk& w) {
  // Worked out without branches: which axis comes next is seldom foreseeable.
  const int y = w.t_next[1] <= w.t_next[0];
  const double first = w.t_next[y];
  const int z = w.t_next[2] < first;
  return z << 1 | (y & (z ^ 1));
}

// Walks the cells the ray crosses between t0 and t1, in order, calling
// visit(cell number, t at the cell's entry, t at its exit) until visit answers true or the
// ray leaves the grid or passes t1. A ray that moves along no axis (a direction of zeros,
// or not a number) stays in its entry cell, whose stretch is all of [t0, t1]: its
// boundaries never come, and a t1 beyond them would keep the loop going for ever.
template <class Visit>
void walk_cells(const s_grid* grid, const ray_lanes* lanes, const double o[3], const double d[3],
                double t0, double t1, Visit visit) {
  cell_walk w;
  if (!enter_grid(grid, lanes, o, d, &t0, &t1, &w)) return;
  if ((w.step[0] | w.step[1] | w.step[2]) == 0) {
    visit(w.n, t0, t1);
    return;
  }
  for (;;) {
    const int axis = next_axis(w);
    const double boundary = w.t_next[axis];
    w.index[axis] += w.step[axis];
    const bool past = boundary > t1;
    const bool out = ((w.index[axis] & grid->mask[axis]) != 0) | past;
    if (visit(w.n, t0, past ? t1 : boundary) || out) return;
    t0 = boundary;
    w.n += w.cell_step[axis];
    w.t_next[axis] = boundary + w.t_delta[axis];
  }
}

// Cell c of an inner grid widened by S_GRID_PACK_MARGIN of its largest side.
void packed_cell_box(const s_grid* inner, int c, double lo[3], double hi[3]) {
  const int at[3] = {c >> inner->shift[0], (c >> inner->shift[1]) & (inner->cells[1] - 1),
                     c & (inner->cells[2] - 1)};
  const double m =
      S_GRID_PACK_MARGIN * larger(inner->delta[0], larger(inner->delta[1], inner->delta[2]));
  for (int k = 0; k < 3; ++k) {
    const double cell_lo = inner->lo[k] + at[k] * inner->delta[k];
    lo[k] = cell_lo - m;
    hi[k] = cell_lo + inner->delta[k] + m;
  }
}

// The box of packed cell c of an inner grid, whose kept tiles lie in `tiles` (count of
// them): their boxes cut to the cell widened by S_GRID_PACK_MARGIN, widened by that margin
// again, and rounded outwards to floats.
void set_pack_box(const s_grid* inner, int c, const tile* const* tiles, uint32_t count,
                  packed_cell* pack) {
  double lo[3], hi[3];
  packed_cell_box(inner, c, lo, hi);
  const double m =
      S_GRID_PACK_MARGIN * larger(inner->delta[0], larger(inner->delta[1], inner->delta[2]));
  for (int k = 0; k < 3; ++k) {
    double least = HUGE_VAL, most = -HUGE_VAL;
    for (uint32_t i = 0; i < count; ++i) {
      least = std::min(least, double(tiles[i]->box_lo[k]));
      most = std::max(most, double(tiles[i]->box_hi[k]));
    }
    const double from = std::max(least, lo[k]) - m, to = std::min(most, hi[k]) + m;
    pack->lo[k] = float(from);
    if (pack->lo[k] > from) pack->lo[k] = std::nextafter(pack->lo[k], -HUGE_VALF);
    pack->hi[k] = float(to);
    if (pack->hi[k] < to) pack->hi[k] = std::nextafter(pack->hi[k], HUGE_VALF);
  }
}

// Packs the tiles of every cell of an inner grid that holds tiles only into one run of
// groups, cell after cell. A cell's groups keep, in list order, the tiles that meet the
// cell's box widened by S_GRID_PACK_MARGIN: the walk accepts a hit in a cell only within
// the cell's stretch of the ray (widened by S_GRID_T_EPSILON), so the tiles binned there
// for the binning margin's band alone never give the cell a hit. A packed cell that keeps
// no tile is passed by as an empty one.
void pack_tiles(s_grid* inner) {
  const int cells = inner->capacity;
  std::vector<const tile*> kept;
  std::vector<uint32_t> start(cells + 1, 0);
  std::vector<char> packable(cells, 0);
  for (int c = 0; c < cells; ++c) {
    start[c] = uint32_t(kept.size());
    if (!tile_cell_groups(inner->cell[c])) continue;
    packable[c] = 1;
    double lo[3], hi[3];
    packed_cell_box(inner, c, lo, hi);
    for (const mos_link* node = inner->cell[c]; node; node = node->next) {
      const tile* t = static_cast<const tile*>(node->data);
      const int box = tile_box_test(t, lo, hi);
      if (box > 0 || (box < 0 && tile_cell_meets(t, lo, hi))) kept.push_back(t);
    }
  }
  start[cells] = uint32_t(kept.size());
  auto groups_of = [&](int c) {
    return (start[c + 1] - start[c] + TILE_GROUP_LANES - 1) / TILE_GROUP_LANES;
  };
  size_t groups = 0;
  for (int c = 0; c < cells; ++c) groups += groups_of(c);
  if (!inner->packs)
    inner->packs = static_cast<packed_cell*>(heap_aligned(sizeof(packed_cell) * cells));
  tile_planes* planes =
      groups ? static_cast<tile_planes*>(heap_aligned(sizeof(tile_planes) * groups)) : nullptr;
  tile_corners* corners =
      groups ? static_cast<tile_corners*>(heap_aligned(sizeof(tile_corners) * groups)) : nullptr;
  inner->groups = {planes, corners};
  for (uint64_t& word : inner->occupied) word = 0;
  uint32_t first = 0;
  int least[3] = {INT_MAX, INT_MAX, INT_MAX}, most[3] = {-1, -1, -1};
  for (int c = 0; c < cells; ++c) {
    const uint32_t count = start[c + 1] - start[c];
    inner->packs[c] = packed_cell{};
    if (packable[c] && count) {
      inner->packs[c].tiles = tile_cell_pack(&kept[start[c]], count, planes, corners, first);
      set_pack_box(inner, c, &kept[start[c]], count, &inner->packs[c]);
      first += groups_of(c);
    }
    if (packable[c] ? count != 0 : inner->cell[c] != nullptr) {
      inner->occupied[c / 64] |= uint64_t(1) << (c % 64);
      const int at[3] = {c >> inner->shift[0], (c >> inner->shift[1]) & (inner->cells[1] - 1),
                         c & (inner->cells[2] - 1)};
      for (int k = 0; k < 3; ++k) {
        least[k] = std::min(least[k], at[k]);
        most[k] = std::max(most[k], at[k]);
      }
    }
  }
  set_fence(inner, least[0], most[0], least[1], most[1], least[2], most[2]);
}

// Re-lays the lists of every inner cell of `root` into one run of consecutive links per
// inner grid, cell after cell, each list in its own order: binning leaves a cell's nodes
// scattered over the blocks of all the threads, and the walks read them in order. The old
// nodes stay in the link heap, which frees nothing.
void pack_inner(s_grid* inner) {
  size_t total = 0;
  for (int c = 0; c < inner->capacity; ++c)
    for (const mos_link* node = inner->cell[c]; node; node = node->next) ++total;
  if (total == 0) return;
  mos_link* run = heap_block(total);
  size_t at = 0;
  for (int c = 0; c < inner->capacity; ++c) {
    const mos_link* node = inner->cell[c];
    if (!node) continue;
    inner->cell[c] = &run[at];
    for (; node; node = node->next, ++at) {
      run[at] = *node;
      run[at].next = node->next ? &run[at + 1] : nullptr;
    }
  }
  pack_tiles(inner);
}

// The top-level cells whose inner grids are packed, handed out one at a time to the
// binning's threads.
struct pack_job {
  s_grid* root;
  std::atomic<int> next{0};
};

uint32_t pack_worker(void* argument) {
  auto* job = static_cast<pack_job*>(argument);
  for (int n; (n = job->next.fetch_add(1)) < job->root->capacity;)
    if (job->root->cell[n]) pack_inner(as_grid(job->root->cell[n]->data));
  return 0;
}

void pack_cell_lists(s_grid* root) {
  if (!root->two_level) return;
  // Each inner grid is packed by one thread; the heap hands out its blocks under its lock.
  pack_job job{root};
  std::vector<HTHREAD> helpers;
  for (int i = 1; i < binning_thread_count(); ++i)
    if (HTHREAD thread = CreateThread(0, pack_worker, &job)) helpers.push_back(thread);
  pack_worker(&job);
  for (HTHREAD thread : helpers) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

// The method of one kind for the objects of a cell list, looked up again only when the
// class changes from one object to the next (a mesh's cells hold one class).
template <class Fn>
struct method_cache {
  mos_method method;
  int class_id = -1;
  mos_generic_method entry = nullptr;
  // The method for `object`, or null (the missing method reported) when its class has none.
  Fn of(const mos_object* object) {
    if (object->class_id != class_id) {
      class_id = object->class_id;
      entry = mos_method_entry(method, class_id);
    }
    if (entry == &mos_uninitialized_method) {
      mos_uninitialized_method();
      return nullptr;
    }
    return reinterpret_cast<Fn>(entry);
  }
};

}  // namespace

mos_link* link_alloc() {
  if (link_used == LINK_BLOCK) {
    link_block = heap_block(LINK_BLOCK);
    link_used = 0;
  }
  mos_link* node = &link_block[link_used++];
  node->data = nullptr;
  node->next = nullptr;
  node->order = 0;
  return node;
}

void s_grid_setup(s_grid* grid, const double lo[3], const double hi[3]) {
  double size[3];
  for (int k = 0; k < 3; ++k) {
    grid->lo[k] = lo[k];
    grid->hi[k] = hi[k];
    size[k] = hi[k] - lo[k];
    // A side that overflowed a double is treated like one that is not a number: a cell
    // size of infinity would leave the walks without a next boundary.
    if (!(size[k] >= 1.0) || !std::isfinite(size[k])) {
      size[k] = 1.0;
      grid->hi[k] = lo[k] + 1.0;
    }
  }
  if (!grid->two_level) {
    for (int& b : grid->bits) b = S_GRID_INNER_BITS;
  } else {
    spread_bits(grid, size);
  }
  for (int k = 0; k < 3; ++k) {
    grid->cells[k] = 1 << grid->bits[k];
    grid->mask[k] = ~0u << grid->bits[k];
    grid->delta[k] = size[k] / grid->cells[k];
    grid->last_cell[k] = grid->cells[k] - 1;
  }
  grid->last_cell[3] = 0;
  grid->shift[0] = grid->bits[1] + grid->bits[2];
  grid->shift[1] = grid->bits[2];
  grid->shift[2] = 0;
}

int s_grid_create(mos_object** out, int, const double lo[3], const double hi[3], int two_level) {
  auto* grid = static_cast<s_grid*>(check_malloc("3D grid handle", sizeof(s_grid)));
  grid->class_id = MOS_CLASS_S_GRID;
  grid->material = nullptr;
  grid->capacity = S_GRID_CAPACITY;
  grid->total_bits = S_GRID_TOTAL_BITS;
  grid->two_level = two_level != 0;
  grid->packs = nullptr;
  grid->groups = {nullptr, nullptr};
  for (uint64_t& word : grid->occupied) word = 0;
  grid->objects = nullptr;
  grid->object_count = 0;
  grid->min_object = 0;
  grid->max_object = INT_MAX;
  s_grid_setup(grid, lo, hi);
  grid->fenced = 0;
  grid->zero_filter_ends = 1;
  grid->shadowing = 0;
  grid->cell = static_cast<mos_link**>(check_malloc("3d grid", sizeof(mos_link*) * grid->capacity));
  for (int i = 0; i < grid->capacity; ++i) grid->cell[i] = nullptr;
  *out = grid;
  return 0;
}

void s_grid_set_window(s_grid* root, int64_t min_object, int64_t max_object) {
  root->min_object = min_object;
  root->max_object = max_object;
}

int s_grid_link_object(mos_object* root_object, mos_object* object) {
  s_grid* root = as_grid(root_object);
  ++root->object_count;
  binning_progress(root->object_count);
  if (root->object_count > root->max_object || root->object_count < root->min_object) return 0;
  mos_link* node = link_alloc();
  node->data = object;
  node->order = root->object_count;
  node->next = root->objects;
  root->objects = node;
  return 1;
}

void s_grid_preprocess(mos_object* root_object) {
  s_grid* root = as_grid(root_object);
  binning_set_stage("Binning", "Objects Binned", "Total Objects");
  std::fflush(stdout);
  run_in_worker_threads(root->objects, root->object_count);
  pack_cell_lists(root);
}

void s_grid_add(mos_object* grid_object, mos_object* object) {
  s_grid* grid = as_grid(grid_object);
  const mos_generic_method bin = mos_method_entry(MOS_BIN, object->class_id);
  const bool tile_test = bin == reinterpret_cast<mos_generic_method>(&tile_bin);
  bin_job job{grid, object,
              bin == &mos_uninitialized_method ? nullptr : reinterpret_cast<mos_bin_method>(bin),
              tile_test ? static_cast<const tile*>(object) : nullptr, {}, {},
              graphic_shadow_keeps_zero(object), !graphic_casts_no_shadow(object)};
  note_shadows(grid, job.keeps_zero, job.shadows);
  if (job.as_tile) tile_box_bounds(job.as_tile, job.tile_lo, job.tile_hi);
  if (meets_widened(job, grid->lo, grid->hi)) bin_below(job, grid->lo, grid->hi, 0, 0, 0, 0, 0, 0);
}

namespace {

// What a ray looking for its nearest hit carries into every grid it walks through: the
// ray and where its hit goes, the choices a walk makes once, and with vectors the ray's
// lanes, worked out once for all the grids (null without vectors).
struct nearest_ray {
  const double* origin;
  const double* direction;
  mos_object** hit_object;
  mos_hit* hit;
  tile_cell_intersect_fn tiles;
  const ray_lanes* lanes;
  cell_reach reach;
};

void nearest_walk(const s_grid* grid, const nearest_ray& ray, double t_min, double t_best);

// The objects of a cell list, one after the other, through their class's intersect; an
// inner grid is walked at once with what the ray carries (its intersect reads the interval
// and leaves it alone).
__attribute__((noinline)) void intersect_list(const mos_link* node,
                                              method_cache<mos_intersect_method>& intersect,
                                              double t_min, double t_best, const nearest_ray& ray) {
  for (; node; node = node->next)
    if (auto fn = intersect.of(node->data)) {
      if (fn == &s_grid_intersect)
        nearest_walk(as_grid(node->data), ray, t_min, t_best);
      else
        fn(node->data, &t_min, &t_best, ray.origin, ray.direction, ray.hit_object, ray.hit);
    }
}

// The walk for the nearest hit through one grid over [t_min, t_best]. Hits are accepted
// only inside the cell's interval (widened a hair at both ends), so the first cell with a
// hit holds the nearest one. A packed grid's walk passes its empty cells by and tests the
// tiles of a packed cell as groups; its other cells, and every cell of a grid that is not
// packed, go through their lists.
void nearest_walk(const s_grid* grid, const nearest_ray& ray, double t_min, double t_best) {
  method_cache<mos_intersect_method> intersect{MOS_INTERSECT};
  if (!grid->packs) {
    walk_cells(grid, ray.lanes, ray.origin, ray.direction, t_min, t_best,
               [&](int n, double t0, double end) {
                 if (grid->cell[n])
                   intersect_list(grid->cell[n], intersect, t0 - S_GRID_T_EPSILON,
                                  end + S_GRID_T_EPSILON, ray);
                 return *ray.hit_object != nullptr;
               });
    return;
  }
  double t_end = t_best;
  if (!reach_fence(grid, ray.lanes, ray.origin, ray.direction, t_min, &t_end)) return;
  walk_cells(grid, ray.lanes, ray.origin, ray.direction, t_min, t_end,
             [&](int n, double t0, double end) {
               if (!occupied(grid, n)) return false;
               const double cell_t_min = t0 - S_GRID_T_EPSILON;
               double cell_t_best = end + S_GRID_T_EPSILON;
               const packed_cell& pack = grid->packs[n];
               if (pack.tiles.count) {
                 if (!keeps_apart(pack, ray.lanes, ray.origin, ray.direction, ray.reach,
                                  cell_t_min, cell_t_best))
                   ray.tiles(grid->groups, pack.tiles, cell_t_min, &cell_t_best, ray.origin,
                             ray.direction, ray.hit_object, ray.hit);
               } else
                 intersect_list(grid->cell[n], intersect, cell_t_min, cell_t_best, ray);
               return *ray.hit_object != nullptr;
             });
}

}  // namespace

void s_grid_intersect(mos_object* grid_object, double* t_min, double* t_best,
                      const double origin[3], const double direction[3], mos_object** hit_object,
                      mos_hit* hit) {
  const bool vectors = ray_vectors_on();
  ray_lanes lanes;
  const nearest_ray ray{origin, direction, hit_object, hit, tile_cell_intersector(vectors),
                        walk_lanes(vectors, &lanes, origin, direction), reach_of(direction)};
  nearest_walk(as_grid(grid_object), ray, *t_min, *t_best);
}

namespace {

// What a shadow ray carries into every grid it walks through: the ray and its filter, the
// choices a walk makes once, and with vectors the ray's lanes, worked out once for all the
// grids (null without vectors).
struct shadow_ray {
  const double* origin;
  const double* direction;
  double* filter;
  tile_cell_shadow_fn tiles;
  const ray_lanes* lanes;
  cell_reach reach;
};

// The shadow walk through one grid over [t_min, t_max]. A cell's inner grid is walked
// here at once, with what the ray carries, rather than through its class's shadow.
void shadow_walk(const s_grid* grid, const shadow_ray& ray, double t_min, double t_max) {
  if (!grid->shadowing) return;
  method_cache<mos_shadow_method> shadow{MOS_SHADOW};
  // Once the filter is zero, nothing behind can change it where every object keeps a zero
  // filter zero: the walk then ends there.
  const bool zero_ends = grid->zero_filter_ends != 0;
  if (grid->packs && !reach_fence(grid, ray.lanes, ray.origin, ray.direction, t_min, &t_max))
    return;
  walk_cells(grid, ray.lanes, ray.origin, ray.direction, t_min, t_max,
             [&](int n, double t0, double end) __attribute__((always_inline)) {
               if (grid->packs && !occupied(grid, n)) return false;
               if (grid->packs && grid->packs[n].tiles.count) {
                 const packed_cell& pack = grid->packs[n];
                 if (!keeps_apart(pack, ray.lanes, ray.origin, ray.direction, ray.reach, t0, end))
                   ray.tiles(grid->groups, pack.tiles, t0, end, ray.origin, ray.direction,
                             ray.filter, zero_ends);
               } else {
                 for (const mos_link* node = grid->cell[n]; node; node = node->next) {
                   if (auto fn = shadow.of(node->data)) {
                     if (fn == &s_grid_shadow)
                       shadow_walk(as_grid(node->data), ray, t0, end);
                     else
                       fn(node->data, t0, end, ray.origin, ray.direction, ray.filter);
                   }
                   if (zero_ends && shadow_filter_zero(ray.filter)) return true;
                 }
               }
               return zero_ends && shadow_filter_zero(ray.filter);
             });
}

}  // namespace

void s_grid_shadow(mos_object* grid_object, double t_min, double t_max, const double origin[3],
                   const double direction[3], double filter[3]) {
  const bool vectors = ray_vectors_on();
  ray_lanes lanes;
  const shadow_ray ray{origin, direction, filter, tile_cell_shadower(vectors),
                       walk_lanes(vectors, &lanes, origin, direction), reach_of(direction)};
  shadow_walk(as_grid(grid_object), ray, t_min, t_max);
}

void s_grid_diag(mos_object* grid_object) {
  const s_grid* g = as_grid(grid_object);
  std::printf("s_grid diag %d\n", (int)(intptr_t)g);
  std::printf(" lo %g %g %g\n", g->lo[0], g->lo[1], g->lo[2]);
  std::printf(" hi %g %g %g\n", g->hi[0], g->hi[1], g->hi[2]);
  std::printf(" delta %g %g %g\n", g->delta[0], g->delta[1], g->delta[2]);
  std::printf(" bits %d %d %d\n", g->bits[0], g->bits[1], g->bits[2]);
  std::printf(" shift %d %d %d\n", g->shift[0], g->shift[1], g->shift[2]);
  std::printf(" cells %d %d %d\n", g->cells[0], g->cells[1], g->cells[2]);
  std::printf(" bits %d  cells %d\n", g->total_bits, g->capacity);
}

// ---- Fine cells ----

void s_grid_fine_box(mos_object* grid_object, int i, int j, int k, double lo[3], double hi[3]) {
  const s_grid* g = as_grid(grid_object);
  const int at[3] = {i, j, k};
  for (int a = 0; a < 3; ++a) {
    lo[a] = g->lo[a] + at[a] * g->delta[a] / FINE;
    hi[a] = lo[a] + g->delta[a] / FINE;
  }
}

namespace {
bool fine_inside(const s_grid* g, const int at[3]) {
  for (int a = 0; a < 3; ++a)
    if (at[a] < 0 || at[a] >= FINE * g->cells[a]) return false;
  return true;
}
}  // namespace

void s_grid_fine_lookup(mos_object* grid_object, intptr_t* out, int i, int j, int k) {
  const s_grid* g = as_grid(grid_object);
  const int at[3] = {i, j, k};
  if (!fine_inside(g, at)) {
    *out = 0;
    return;
  }
  const mos_link* top = g->cell[cell_number(g, i / FINE, j / FINE, k / FINE)];
  if (!top) {
    *out = 1;
    return;
  }
  const s_grid* inner = as_grid(top->data);
  const mos_link* first = inner->cell[cell_number(inner, i % FINE, j % FINE, k % FINE)];
  *out = first ? (intptr_t)first->data : 1;
}

void s_grid_fine_insert(mos_object* grid_object, mos_object* object, int i, int j, int k) {
  s_grid* g = as_grid(grid_object);
  const int at[3] = {i, j, k};
  if (!fine_inside(g, at)) return;
  const int n = cell_number(g, i / FINE, j / FINE, k / FINE);
  if (!g->cell[n]) {
    double inner_lo[3];
    double inner_hi[3];
    for (int a = 0; a < 3; ++a) {
      inner_lo[a] = g->lo[a] + at[a] / FINE * g->delta[a];
      inner_hi[a] = inner_lo[a] + g->delta[a];
    }
    mos_object* inner = nullptr;
    s_grid_create(&inner, MOS_CLASS_S_GRID, inner_lo, inner_hi, 0);
    g->cell[n] = link_alloc();
    g->cell[n]->data = inner;
  }
  s_grid* inner = as_grid(g->cell[n]->data);
  mos_link* node = link_alloc();
  const int m = cell_number(inner, i % FINE, j % FINE, k % FINE);
  if (inner->packs) mark_unpacked(inner, m);
  const bool keeps_zero = graphic_shadow_keeps_zero(object);
  const bool shadows = !graphic_casts_no_shadow(object);
  note_shadows(g, keeps_zero, shadows);
  note_shadows(inner, keeps_zero, shadows);
  mos_link** head = &inner->cell[m];
  node->data = object;
  node->next = *head;
  *head = node;
}

void s_grid_fine_index(mos_object* grid_object, double x, double y, double z, int* i, int* j,
                       int* k) {
  const s_grid* g = as_grid(grid_object);
  const double p[3] = {x, y, z};
  int* out[3] = {i, j, k};
  for (int a = 0; a < 3; ++a) {
    const double v = (p[a] - g->lo[a]) * FINE / g->delta[a];
    const double limit = FINE * g->cells[a];
    *out[a] = !(v >= -1) ? -1 : v > limit ? (int)limit : (int)v;
  }
}

void s_grid_register(int count) {
  mos_register(MOS_CREATE, MOS_CLASS_S_GRID, count, &s_grid_create);
  mos_register(MOS_LINK_OBJECT, MOS_CLASS_S_GRID, count, &s_grid_link_object);
  mos_register(MOS_PREPROCESS, MOS_CLASS_S_GRID, count, &s_grid_preprocess);
  mos_register(MOS_ADD, MOS_CLASS_S_GRID, count, &s_grid_add);
  mos_register(MOS_INTERSECT, MOS_CLASS_S_GRID, count, &s_grid_intersect);
  mos_register(MOS_SHADOW, MOS_CLASS_S_GRID, count, &s_grid_shadow);
  mos_register(MOS_DIAG, MOS_CLASS_S_GRID, count, &s_grid_diag);
  mos_register(MOS_S_GRID_FINE_BOX, MOS_CLASS_S_GRID, count, &s_grid_fine_box);
  mos_register(MOS_S_GRID_FINE_LOOKUP, MOS_CLASS_S_GRID, count, &s_grid_fine_lookup);
  mos_register(MOS_S_GRID_FINE_INSERT, MOS_CLASS_S_GRID, count, &s_grid_fine_insert);
  mos_register(MOS_S_GRID_FINE_INDEX, MOS_CLASS_S_GRID, count, &s_grid_fine_index);
}
