// The viewer's program hooks that the window layer's test harness does not define: the
// design-file reader's tags do nothing and questions are never answered yes.

#include <cstdint>

struct PWRF_FILE;

void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
