// The ASRP module's record and the pieces its source files share. An ASRP image is a
// tiled raster of 8-bit colour indices, stored uncompressed or run-length coded, whose
// layout comes from the product's general information file and whose colour table comes
// from its quality file (ISO 8211 records, rqx/ADRG/adrg.h).
#pragma once

#include <cstdint>
#include <vector>

#include "rqx/ADRG/adrg.h"

// Compression codes of the general information record.
enum : int32_t { ASRP_STORED = 0, ASRP_NIBBLE_RUNS = 4, ASRP_BYTE_RUNS = 8 };
constexpr int ASRP_COLOURS = 256;
// The image record's field that holds the pixels.
constexpr const char* ASRP_PIXEL_TAG = "SCN";
// A row of tiles is held whole while lines are cut from it: its size is bounded so that
// a damaged record cannot ask for a huge buffer.
constexpr int64_t ASRP_MAX_ROW_PIXELS = int64_t(1) << 26;
// Characters of one tile index map entry.
constexpr int ASRP_MAP_ENTRY = 11;

// The module's record behind GFILE::specs.
struct ASRP_INFO {
  int32_t product_kind;       // 1 (entry map 4, 4, 3) or 2 (3, 3); 0 none read
  int32_t tiles_down;
  int32_t tiles_across;
  int32_t tile_width;
  int32_t tile_height;
  int32_t compression;        // ASRP_STORED, ASRP_NIBBLE_RUNS or ASRP_BYTE_RUNS
  int32_t bits;               // 0 or 8
  int64_t* map;               // tiles down x tiles across position values; 0 or less blank
  int32_t colours;            // entries of the colour table
  int32_t current_tile;
  int32_t data_type;          // RQX_DT_BYTE
  void* stream;               // the image file, opened again by name
  int64_t data_start;         // file offset of the first pixel byte
};

// The layout and the tile index map of a general information data record (whole, in
// memory); false when the record does not have the expected shape.
bool asrp_read_gen_record(const std::vector<unsigned char>& record, ASRP_INFO* info, std::vector<int64_t>* map);
// Whether one of the source graphics data records (after the first) describes the legend
// of that name: each must be a data record of entry map 4, 4, 3.
bool asrp_find_source_record(const std::vector<std::vector<unsigned char>>& records, const char* name, bool lower);
// Fills the file's colour table from a quality data record; false when it is not one.
bool do_quality(GFILE* file, const std::vector<unsigned char>& record, ASRP_INFO* info);

int RQX_asrp_open(const char* name, GFILE* file);
int RQX_asrp_inquire(GFILE* file, int what, int32_t* out);
int RQX_asrp_seek(GFILE* file, int index);
void RQX_asrp_rewind(GFILE* file);
int RQX_asrp_tell(GFILE* file);
int RQX_asrp_eof(GFILE* file);
void RQX_asrp_close(GFILE* file);
int RQX_asrp_get_tile(GFILE* file, int count, void** planes);
int RQX_asrp_gethdrdata(GFILE* file, int id, void* value);
int RQX_asrp_getstat(GFILE* file, GSTAT* stat);
int RQX_asrp_get_format(GFILE* file);
int RQX_asrp_get_vlt(GFILE* file, GVLT* vlt);
