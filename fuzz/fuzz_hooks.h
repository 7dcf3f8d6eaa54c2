// The hooks a program of the suite defines, as the fuzz targets define them: messages go
// nowhere, the design-file reader's tags do nothing and search-path questions are never
// answered yes.
#pragma once

#include <cstdint>

struct PWRF_FILE;

int qz_printf_ui(int, const char*) { return 0; }
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
