// Level display of the views: which of the 63 levels of each loaded design file (the
// master and its references) each view shows. The masks are taken from the design-file
// reader when a drawing loads, kept here and handed back when the reader needs them; the
// "Level Display" panel of "set levels" edits them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rdpwrf/rdpwrf.h"

struct menu_entry;

constexpr int LEVEL_VIEWS = 3;
constexpr int LEVEL_COUNT = 63;
constexpr uint32_t LEVEL_ZERO_BIT = 1u << 31;  // level 0: bit 31 of the high word
constexpr int LEVEL_NAME_BYTES = 32;

// The masks of one loaded design file.
struct level_record {
  PWRF_FILE* file = nullptr;
  char name[LEVEL_NAME_BYTES] = {};  // the file's base name
  int index = 0;                     // 0 the master, 1 and up its references
  uint32_t low[LEVEL_VIEWS] = {}, high[LEVEL_VIEWS] = {};
};

struct level_state {
  std::vector<level_record> records;  // the most recently added last
  std::vector<level_record*> by_index;  // the record of each file position (null: none)
  int masks_built = 0;
  int files_at_build = 0;
};
level_state& levels();

int level_displayed(int level, int file_index, int view_number);
void build_level_masks();
void reload_level_masks();
void apply_level_masks();
// Adds a file's record (its masks as given, level 0 set in each view) and lays out the
// lookup by position again; build_level_masks makes every record so.
void add_level_record(PWRF_FILE* file, const char* path, int index,
                      const uint32_t low[LEVEL_VIEWS], const uint32_t high[LEVEL_VIEWS]);
void free_level_masks();
// The "set levels" keyin: the Level Display panel.
void cmd_set_levels(menu_entry* entry);
// Where level button n (1..63) lies in the panel before scaling: x1, y1, x2, y2.
void level_button_rect(int n, int rect[4]);
