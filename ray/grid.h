// The scene root of the ray tracer, class `s_grid` (id 2): a two-level uniform grid. The
// top level splits the padded scene box into 512 cells, the number along each axis a power
// of two chosen from the box's proportions; every top-level cell that receives an object
// holds an inner grid of 8 x 8 x 8 cells, and only inner cells list objects. Every ray
// enters the scene through the root's intersect or shadow method.
#pragma once

#include <cstdint>

#include "ray/mos.h"
#include "ray/tile_cells.h"

// Grid set-up constants.
constexpr int S_GRID_CAPACITY = 512;
constexpr int S_GRID_OCCUPANCY_WORDS = S_GRID_CAPACITY / 64;
constexpr int S_GRID_TOTAL_BITS = 9;
constexpr int S_GRID_INNER_BITS = 3;
// Binning widens each tested box by this share of its largest side.
constexpr double S_GRID_BIN_MARGIN = 0.025;
// The ray walk widens each cell's parameter interval by this much at both ends.
constexpr double S_GRID_T_EPSILON = 1e-8;
// The walks' packed tiles of a cell are those that meet the cell widened by this share of
// its largest side (a fifth of the binning margin, far more than the walk's widening).
constexpr double S_GRID_PACK_MARGIN = 0.005;

// A packed cell of an inner grid: its tiles, and a box around what of them lies in the cell
// (the tiles' boxes cut to the cell widened by S_GRID_PACK_MARGIN, then widened by that
// margin again, beyond any rounding of a hit). A ray whose stretch of the cell keeps apart
// from the box meets none of the cell's tiles there.
struct alignas(32) packed_cell {
  float lo[3], hi[3];  // each read with the four bytes after it, which the vectors leave idle
  tile_cell tiles;
};
static_assert(sizeof(packed_cell) == 32, "two to a cache line");

struct s_grid : mos_object {
  double lo[3];     // lower corner of the grid box
  double hi[3];     // upper corner
  double delta[3];  // cell size along each axis
  int bits[3];      // index bits along each axis
  int mask[3];      // all ones above the index bits: an index with one of them set is outside
  int shift[3];     // shift of each axis index in the cell number (x major, z minor)
  int cells[3];     // 1 << bits
  double last_cell[4];  // cells - 1 along each axis and a fourth 0, for the vector set-up
  int capacity;     // entries of the cell array: 512
  int total_bits;   // index bits the set-up spreads over a top-level grid's axes: 9
  int two_level;    // 1: the cells hold inner grids; 0: the cells hold objects
  mos_link** cell;  // `capacity` list heads
  // Inner grids after binning: per cell, its tiles packed for the walks (count 0 where the
  // cell is walked through its list) and their box, null before; and a bit for each cell
  // the walks must look at (cell n: bit n % 64 of word n / 64): a cell whose list is not
  // empty, unless its packing kept no tile.
  packed_cell* packs;
  tile_groups groups;
  uint64_t occupied[S_GRID_OCCUPANCY_WORDS];
  // Set by packing: a box around every cell with its bit set, half a cell beyond them on
  // each side (empty when no bit is set). A walk ends once it leaves it, and a ray that
  // misses it meets nothing in the grid. Cleared when a cell gets an object afterwards.
  int fenced;
  double fence_lo[4], fence_hi[4];
  // What the objects binned into the grid (or, for a top-level grid, offered to it) tell
  // its shadow walks. zero_filter_ends: 1 while every one leaves a zero filter as it is
  // (graphic_shadow_keeps_zero), so that a walk ends once its filter is zero; the first
  // other object clears it. shadowing: 0 while none casts a shadow (each is
  // graphic_casts_no_shadow), so that a walk has nothing to do; the first other sets it.
  int zero_filter_ends;
  int shadowing;
  // The scene root's object list: every object offered to link_object is counted; those
  // whose number lies in [min_object, max_object] are listed, the latest first.
  mos_link* objects;
  int64_t object_count;
  int64_t min_object;
  int64_t max_object;
};

// Makes a grid over [lo, hi] (two_level != 0: a top-level grid) and stores it through out;
// returns 0.
int s_grid_create(mos_object** out, int class_id, const double lo[3], const double hi[3],
                  int two_level);
// Fixes the box, the bits per axis, masks, shifts, cell counts and cell size.
void s_grid_setup(s_grid* grid, const double lo[3], const double hi[3]);
// Sets the object-number window of the root (defaults 0 and the largest int).
void s_grid_set_window(s_grid* root, int64_t min_object, int64_t max_object);
// Numbers the object and lists it on the root unless its number lies outside the window;
// 1 when listed, 0 when not (the root does not keep it).
int s_grid_link_object(mos_object* root, mos_object* object);
// Bins every listed object (through each object's add_me, on worker threads when on).
void s_grid_preprocess(mos_object* root);
// Bins the object into the grid's cells, starting from the grid's whole box.
void s_grid_add(mos_object* grid, mos_object* object);
// The nearest hit along the ray between *t_min and *t_best (neither is written).
void s_grid_intersect(mos_object* grid, double* t_min, double* t_best, const double origin[3],
                      const double direction[3], mos_object** hit_object, mos_hit* hit);
// Lets every object the segment t_min < t < t_max meets attenuate the filter.
void s_grid_shadow(mos_object* grid, double t_min, double t_max, const double origin[3],
                   const double direction[3], double filter[3]);
// Prints the grid on standard output.
void s_grid_diag(mos_object* grid);

// Fine cells: 8 per top-level cell along each axis (inner-grid cells). Registered for the
// grid; nothing in the renderer calls them.
void s_grid_fine_box(mos_object* grid, int i, int j, int k, double lo[3], double hi[3]);
// *out: 0 when an index lies outside the grid, 1 when the cell is empty, else the first
// object listed in it.
void s_grid_fine_lookup(mos_object* grid, intptr_t* out, int i, int j, int k);
void s_grid_fine_insert(mos_object* grid, mos_object* object, int i, int j, int k);
void s_grid_fine_index(mos_object* grid, double x, double y, double z, int* i, int* j, int* k);

// A list node from the link heap (blocks of 100, never freed), both pointers null. Callers
// hold the grid lock or run on one thread.
mos_link* link_alloc();
