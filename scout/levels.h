// Level display of the views: which levels of which design file each view shows. Every
// level of every file is shown until the set-levels panel exists, and no level mask goes
// back to the design-file reader.
#pragma once

int level_displayed(int level, int file_index, int view_number);
void build_level_masks();
void reload_level_masks();
void apply_level_masks();
