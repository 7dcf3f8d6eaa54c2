// The viewer's hooks beyond the window layer's, for tests that run under the layer
// harness (which has the layer's own): the design-file reader's tags do nothing and
// search-path questions are never answered yes.

#include <cstdint>

struct PWRF_FILE;

void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
