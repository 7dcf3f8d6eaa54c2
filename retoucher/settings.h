// The file settings keyins: the path prefix of typed names, the tile store's memory limit
// and tile size, and the output range, tile dimension and increment of written files.
#pragma once

#include <string>

// An existing directory named whole (no blanks): what set_path_name takes as the prefix.
bool acceptable_path_prefix(const std::string& path);

void cmd_set_path_name();
void cmd_set_mem_limit();
void cmd_set_tile_size();
void cmd_set_fwrite_range();
void cmd_set_fwrite_tile_size();
void cmd_set_fwrite_incr();
