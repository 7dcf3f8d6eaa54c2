// The MRG module's own record, the layout of its files and the map description it
// answers. Callers outside rqx/MRG/ reach the module through its registration, the
// GFILE's slots and header id 730.
//
// An MRG map is a text header file (its name ends "h.mrg", "p.mrg" or "241.mrg") with the
// image size, the number of bit planes, the colour table and the georeference, and a data
// file of bit planes in columns of 256 pixels: column c holds B planes one after another,
// each as many rows of 32 bytes as the image has lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rqx/rqx_module.h"

constexpr size_t MRG_HEADER_KIND1 = 218;       // header names ending "241.mrg"
constexpr size_t MRG_HEADER_KIND2 = 459;
constexpr int MRG_TILE = 256;
constexpr size_t MRG_ROW_BYTES = 32;           // one line of a column: 256 pixels
constexpr size_t MRG_PLANE_BYTES = 8192;       // one plane of a full tile
constexpr int MRG_MAX_PLANES = 8;
constexpr size_t MRG_COLOUR_RECORD = 9;        // three 3-digit numbers
constexpr int MRG_MAX_COLOURS = 99;            // two digits
constexpr int MRG_HDR_DESCRIPTION = 730;

// The map description of header id 730.
struct MRG_MAP_DESCRIPTION {
  char name[32];
  char projection[4];
  char code2[4];
  char code3[4];
  double coordinates[4];       // degrees
  int32_t zone;                // set for kind 2 and for kind 1 with projection "TC"
  char hemisphere;             // 's' or 'n'
};

struct MRG_INFO {
  int32_t kind;                // 1 or 2
  int32_t planes;              // bits per pixel B
  int32_t colours;             // K
  unsigned char header[MRG_HEADER_KIND2];
  unsigned char colour_records[MRG_MAX_COLOURS * MRG_COLOUR_RECORD];
  unsigned char plane[MRG_PLANE_BYTES];
};

inline MRG_INFO* mrg_info(GFILE* f) { return static_cast<MRG_INFO*>(f->specs); }

GFILE* RQX_open_MRG_r(GFILE* file, const char* name, int modify);
int RQX_MRG_gettile(GFILE* file, int count, void** planes);
int MRG_get_tile(GFILE* file, unsigned char* tile);
int RQX_MRG_seek(GFILE* file, int tile);
void RQX_MRG_rewind(GFILE* file);
int RQX_MRG_gethdr(GFILE* file, int id, void* value);
int RQX_MRG_getstat(GFILE* file, GSTAT* stat);
int RQX_MRG_getvlt(GFILE* file, GVLT* vlt);
int RQX_MRG_getformat(GFILE* file);
int64_t RQX_MRG_getimageoffset(GFILE* file);
int RQX_MRG_randomize(GFILE* file);
void RQX_MRG_close(GFILE* file);
void RQX_MRG_freespecs(GFILE* file);
void RQX_MRG_getmatrix(GFILE* file, double* matrix);
void RQX_MRG_getstruct(GFILE* file, MRG_MAP_DESCRIPTION* description);

// A header field's decimal number (blanks, sign, digits; 0 for none) and real number.
int64_t mrg_int(const unsigned char* header, size_t at, size_t width);
double mrg_real(const unsigned char* header, size_t at, size_t width);
// Degrees of a DMS value (degrees x 10000 + minutes x 100 + seconds).
double mrg_dms_degrees(double v);
