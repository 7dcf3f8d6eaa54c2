// The tiles of a grid cell packed for the walks: four tiles a group, each of their values
// beside the same value of the other three (32-byte aligned), so that the plane and
// inside tests of a group run as one on processors with 256-bit vectors, and on one tile
// after the other elsewhere. Both give exactly the hits of the tiles' own intersect, in
// the cell list's order. What the first test reads lies apart from the rest, so that the
// groups it rules out cost only their planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pen/pen.h"
#include "ray/mos.h"

struct tile;

constexpr int TILE_GROUP_LANES = 4;

// What the first test of four tiles reads (where the ray meets their planes); a lane
// without a tile has a zero normal and never hits.
struct alignas(32) tile_planes {
  double nx[TILE_GROUP_LANES], ny[TILE_GROUP_LANES], nz[TILE_GROUP_LANES];  // flat normals
  float p0x[TILE_GROUP_LANES], p0y[TILE_GROUP_LANES], p0z[TILE_GROUP_LANES];
  // The material of the group's first tile (in a cell of one material, every tile's), where
  // the alignment leaves room: a shadow walk reads it beside the planes instead of from the
  // tile, which lies elsewhere in memory.
  const PEN_ATOM* material;
};
static_assert(sizeof(tile_planes) == 5 * 32, "the material takes no room of its own");
// The rest of the four, read for the inside test and the hit.
struct alignas(32) tile_corners {
  float p1x[TILE_GROUP_LANES], p1y[TILE_GROUP_LANES], p1z[TILE_GROUP_LANES];
  float p2x[TILE_GROUP_LANES], p2y[TILE_GROUP_LANES], p2z[TILE_GROUP_LANES];
  tile* object[TILE_GROUP_LANES];
};

// The groups of a grid's packed cells, cell after cell, in two arrays of the same length.
struct tile_groups {
  const tile_planes* planes;
  const tile_corners* corners;
};

// A cell whose list holds tiles only, packed in list order from group `first` on; count 0:
// the cell is walked through its list.
struct tile_cell {
  uint32_t first;
  uint32_t count : 31;        // tiles
  uint32_t one_material : 1;  // every tile of the cell has the same material
};

// The groups a cell list needs: 0 unless every object on it is a tile that walks through
// the tile class's own intersect and the drawable class's shadow.
size_t tile_cell_groups(const mos_link* list);
// Packs the list (for which tile_cell_groups gave a count) into the groups from `first` on.
tile_cell tile_cell_pack(const mos_link* list, tile_planes* planes, tile_corners* corners,
                         uint32_t first);
// Packs `count` tiles (a cell list's tiles or some of them, in list order) likewise.
tile_cell tile_cell_pack(const tile* const* tiles, uint32_t count, tile_planes* planes,
                         tile_corners* corners, uint32_t first);

// The cell's part of a nearest-hit walk: what the tiles' intersect, called one after the
// other in list order with t_min and *t_best, would leave in *t_best, *hit_object and *hit.
typedef void (*tile_cell_intersect_fn)(const tile_groups& groups, tile_cell cell, double t_min,
                                       double* t_best, const double origin[3],
                                       const double direction[3], mos_object** hit_object,
                                       mos_hit* hit);
// The way to run it now (with the processor's vectors or without), for a walk to keep;
// or the way for a choice the walk has already made (ray_vectors_on()).
tile_cell_intersect_fn tile_cell_intersector();
tile_cell_intersect_fn tile_cell_intersector(bool vectors);
// The cell's part of a shadow walk: the tiles' shadow over [t0, t1], in list order; with
// zero_ends, only until the filter is zero (see s_grid's zero_filter_ends).
typedef void (*tile_cell_shadow_fn)(const tile_groups& groups, tile_cell cell, double t0,
                                    double t1, const double origin[3], const double direction[3],
                                    double filter[3], bool zero_ends);
// The way to run it for a walk that has made its choice of vectors (ray_vectors_on()).
tile_cell_shadow_fn tile_cell_shadower(bool vectors);
// The same, run the way ray_vectors_on() says now.
void tile_cell_shadow(const tile_groups& groups, tile_cell cell, double t0, double t1,
                      const double origin[3], const double direction[3], double filter[3],
                      bool zero_ends);
