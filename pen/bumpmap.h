// Bump maps: raster images whose grey levels are heights, read once per name into a byte
// array with a wrapped border and shared by every material that names them; per sample,
// the normal that the height slopes at (s, t) give the surface. Opened while pen tables are
// loaded (one thread), looked up by every rendering thread at once (read only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/real.h"

// Codes of the bump-map operations, and their messages (bm_errlist).
enum : int {
  BM_OK = 0,
  BM_NO_MEMORY = 1,        // also: an image too large to hold
  BM_CANNOT_OPEN = 2,      // also: an image whose size or lines cannot be read
  BM_BAD_ID = 3,
  BM_ZERO_VECTOR = 4,      // a surface direction of length 0
  BM_COINCIDENT = 5        // the two surface directions are parallel
};

// One height image, shared by every id opened under its name.
struct BUMP_MAP {
  std::string name;              // the path that opened
  int uses = 0;                  // ids that refer to it
  std::vector<uint8_t> heights;  // (width + 3) x (height + 3), row after row
  int width = 0;
  int height = 0;
};

// Last code of this thread's bump-map operations (look-ups run on every rendering thread).
extern thread_local int bm_error;
extern const char* const bm_errlist[6];
// Debug messages to standard error: bm_debug for open, close and look-up, _bm_debug for
// loading. Both 0 unless a program sets them.
extern int bm_debug;
extern int _bm_debug;

// Opens the image (the name, its base name, then each directory of opt_bump_search_path)
// or finds it among those already open; 0 and a new id, else BM_NO_MEMORY or
// BM_CANNOT_OPEN (id untouched).
int Bump_map_open(const char* name, int* id);
// The unit normal of the surface whose s and t grow along Ts and Tt, bumped by the
// heights at (s, t) times amplitude. 0, or BM_BAD_ID, BM_ZERO_VECTOR or BM_COINCIDENT with
// the normal not written (the caller keeps its own).
int Bump_map_reference(int id, real s, real t, real amplitude, const real Ts[3], const real Tt[3],
                       real normal[3]);
// Gives up an id; the image is freed with its last id. 0, or BM_BAD_ID.
int Bump_map_close(int id);

struct GFILE;
// Reads the open image into the record's heights (width and height set); 0 or a code.
int load_bump_map(GFILE* image, BUMP_MAP* map);
// The grey level of each colour-table index (256 entries; indices the table lacks are 0);
// empty when the image has no colour table. 0 or a code.
int load_image_vlt(GFILE* image, std::vector<uint8_t>* grey);

// Closes every id (tests; a program keeps its bump maps until it ends).
void bump_map_reset();
