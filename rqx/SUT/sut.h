// Super-tile catalogues: a text file that makes many ordinary raster files (sub-files)
// appear as one large tiled image. Private to the module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rqx/rqx_module.h"

// One level of the catalogue: the full-resolution image (number -1) or an overview.
struct SUT_LEVEL {
  int32_t number = -1;         // -1: level 0; else the overview number
  int32_t imagex = 0;
  int32_t imagey = 0;
  int32_t subfile_width = 0;   // of every column but the last
  int32_t subfile_height = 0;  // of every row but the last
  int32_t tiles_across = 0;
  int32_t tiles_down = 0;
  int32_t tilesx = 0;          // tiles across in one sub-file
  int32_t tilesy = 0;
  int32_t subfiles_across = 0;
  int32_t subfiles_down = 0;
  int32_t subfiles = 0;
  int32_t tilesize = 0;
  int32_t data_type = RQX_DT_BYTE;
  int32_t standard = 0;
  int32_t current = -1;        // current sub-file
  int32_t open_count = 0;
  int32_t open_limit = 100;
  bool tilesize_given = false;
  bool format_given = false;
  bool files_read = false;     // "FILES" read in full
  std::vector<GFILE*> open;    // open sub-files by index
  std::vector<std::string> names;
};

// The catalogue's private record, kept behind GFILE::specs.
struct SUT_STATE {
  std::vector<std::unique_ptr<SUT_LEVEL>> levels;  // level 0 first, then by number
  SUT_LEVEL* active = nullptr;                       // the level tile access goes to
  SUT_LEVEL* parsing = nullptr;                      // the level keywords apply to
  int64_t catalogue_bytes = 0;                       // length of the catalogue text
  bool pushed = false;                               // a token was pushed back
  std::string pushed_token;
  int overviews() const { return int(levels.size()) - 1; }
};

// The block GFILE::specs points at (allocated with calloc, freed by the core).
struct SUT_SPECS {
  SUT_STATE* state;
};

constexpr size_t SUT_LINE_CHARS = 512;     // longest token the catalogue may hold
constexpr size_t SUT_LINE_BUFFER = 516;    // GFILE::text_line
constexpr int32_t SUT_OPEN_LIMIT = 100;

SUT_STATE* sut_state(const GFILE* file);

// Catalogue reading (sut_catalogue.cpp).
// The next token in file->text_line (taking a pushed-back token first); 1 at the end of
// the text, -1 with the status set for a token longer than a line.
int RQX_sut_get_next_tok(GFILE* file);
void RQX_sut_unprocessed_token(GFILE* file);
// Acts on the keyword in file->text_line; 0 on success, 1 with the status set.
int RQX_sut_process_tokens(GFILE* file);
int RQX_sut_get_fnames(GFILE* file);
// Rewinds the catalogue and parses it to its end, then checks that the levels are
// numbered 0, 1, 2 ... and each names its sub-files; 0 on success.
int RQX_sut_parse(GFILE* file);

// Opens and sub-files (sut_open.cpp).
GFILE* RQX_open_su_tile_r(GFILE* file, const char* name, int modify, int probe_result);
int RQX_open_su_tile_w(GFILE* file);
int RQX_sutile_create_subfiles(GFILE* file, SUT_LEVEL* level);
// Makes the sub-file of the current tile of the active level current and positions it
// at that tile; the sub-file, or null with the status set.
GFILE* RQX_get_subfile(GFILE* file);
// The sub-file that holds tile 0 of the active level (the current tile is kept).
GFILE* RQX_sut_first_subfile(GFILE* file);
void RQX_sut_get_major_subfile(GFILE** file);
// Where tile t of a level lies: its sub-file and the tile within it; false past the end.
bool RQX_sut_locate(const SUT_LEVEL& level, int64_t tile, int32_t* subfile, int32_t* within);
// Width and height of sub-file k of a level.
void RQX_sut_subfile_size(const SUT_LEVEL& level, int32_t k, int32_t* width, int32_t* height);
void close_sut(GFILE* file);
void freespecs_sut(GFILE* file);

// Slots and the copy (sut_slots.cpp).
void RQX_sut_set_slots(GFILE* file);
int RQX_sut_copy_data(GFILE* source, GFILE* destination);
// Selects a level for tile access: its size, tile geometry; drops the tile buffers.
void RQX_sut_select_level(GFILE* file, SUT_LEVEL* level);
