// The kit's two drawing slots: what one open drawing holds while it is read (its bytes,
// the validated section bounds, the table and entity positions) or written (the records
// gathered until terminatewrite lays the file out). Internal to the kit.
#pragma once

#include "platform/dwgkit/dwgkit_format.h"

#include <cstdio>
#include <vector>

namespace dwgkit {

struct Drawing {
  // ---- reading ----
  bool reading = false;
  bool header_ok = false;
  std::vector<unsigned char> data;
  int version = -1;
  size_t ent_start = 0, ent_end = 0, blk_start = 0, blk_end = 0, ext_start = 0, ext_end = 0;
  int table_count[dwg_table::count] = {};
  int table_size[dwg_table::count] = {};
  size_t table_address[dwg_table::count] = {};
  int table_next[dwg_table::count] = {};
  long block_offset = -1;          // definition offset of the block header last read
  // entity walk
  bool in_section = false;
  bool in_blockdef = false;
  bool blockdef_done = false;
  size_t pos = 0, region_end = 0, steps = 0;
  size_t ent_at = 0, ent_len = 0, body_at = 0, body_len = 0;
  size_t xdata_at = 0, xdata_len = 0, xdata_pos = 0;
  bool entity_pending = false;

  // ---- writing ----
  FILE* out = nullptr;
  DWG_HEADER whdr{};
  bool header_written = false;
  std::vector<DWG_TABLE_ENTRY> tables[dwg_table::count];
  int writing_table = -1;
  Out entities, blocks;
  bool in_blocks = false;          // entities go to the block section
  std::vector<long> block_def;     // offset of each block's definition, -1 when none
  DWG_ENTITY_HEADER wenthdr{};
  Out xdata;
  Out pending;                     // the entity encoded by writeentity2, until emitentity
  bool pending_ok = false;
  long last_owner = 0;             // POLYLINE/INSERT a following SEQEND ends

  void close_read() {
    reading = header_ok = false;
    data.clear();
    data.shrink_to_fit();
    in_section = in_blockdef = blockdef_done = entity_pending = false;
  }
};

Drawing& current();
extern DWG_FOPEN opener;
FILE* open_file(const char* path, const char* mode);

}  // namespace dwgkit
