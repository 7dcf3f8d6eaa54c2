// Level display until the set-levels panel exists: every level of every design file is
// shown in every view, and no mask is handed back to the design-file reader.

#include "scout/levels.h"

int level_displayed(int, int, int) { return 1; }
void build_level_masks() {}
void reload_level_masks() {}
void apply_level_masks() {}
