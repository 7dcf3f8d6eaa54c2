// Scene building: the placement functions the reader calls element by element (bound by
// the tiler's registration under their names), the tiler's output table that turns its
// triangles into tiles, and the tessellation context that cuts curved surfaces into
// tiles in the image geometry of the current camera.
#pragma once

#include "tiler/tiler.h"

// The element header of the complex-record receivers, from the leading values the plain
// placement functions are given.
PWRF_CPLXHEAD ray_placement_header(int level, int color, int32_t rgb, int32_t rgb2, int closure,
                                   const uint16_t* link, int ref, int symb);
// The reader's five-entry arc record (centre, x axis, y axis, the radii, start and sweep)
// from the thirteen values of the plain placement functions.
void ray_arc_record(const real v[13], pwrf_point rec[5]);

// The tiler's output table of the ray tracer: slot 0 makes a tile of every triangle,
// slot 1 (planar polygons) is empty.
extern TILER_DISPATCH ray_tiler_dispatch;

// Registers the placement functions with the reader (tiler_init) and installs the
// tiler's output table.
void ray_register_placement();
// The receiver of light elements: makes nothing (the lights come from the view's list).
void ray_place_light(PWRF_HEAD, const PWRF_LIGHT* light);

// Aims the tessellation context (the reading thread's tiler context, with its output
// buffer of TILE_OUTPUT_FLOATS floats) at the current camera; allocates it on first use.
// Prints "Failed to allocate tiler context." when that fails; a later call tries again.
// A camera that defines no image geometry (no viewing direction, the up vector along it,
// no picture, no focal length or parallel scale) cannot aim it: the context then counts
// as absent until a camera can.
void setup_tessellation_context();
// The tessellation context when it is aimed at the current camera, else null.
sVIEWCONTEXT* ray_tessellation_context();
