// Helpers shared by the tiler's sources: the hand-out of tessellated tiles; vector
// arithmetic in the real type comes from util/vec3.h.
#pragma once

#include <cmath>

#include "tiler/tiler.h"
#include "util/vec3.h"

void tile_send_strip_tile(PEN_ATOM* atom, TILE_VERTEX* v0, TILE_VERTEX* v1, TILE_VERTEX* v2);
