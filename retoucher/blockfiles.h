// Block descriptor files: each line names a rectangle of the active image and the 8-bit
// files its first band (and, with three names, its second and third bands) are written to.
#pragma once

#include <string>

// 0 when the file was read (bad lines are reported and skipped), -1 when it cannot be opened.
int write_cot_block_files(const std::string& path);
void cmd_write_cot_blocks();
