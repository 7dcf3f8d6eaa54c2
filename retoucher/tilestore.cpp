// The tile store without a store (tilestore.h): every operation answers "nothing there".
#include "retoucher/tilestore.h"

// Answers the tile store's calls with no tiles behind them: each function ignores its inputs,
// zeroes the outputs it was given and returns 0, or null where an address is asked for. Output
// pointers may be null, so a caller can ask for a width without a height. Nothing is remembered
// between calls, so their order does not matter.
int stile_open_file(int, int, const char*, int* handle) {
  if (handle) *handle = 0;
  return 0;
}
// One null test covers the three handles, since they arrive as a single array.
int stile_open_file_rgb(int, int, const char*, int handles[3]) {
  if (handles) handles[0] = handles[1] = handles[2] = 0;
  return 0;
}
int stile_size(int, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return 0;
}
int stile_data_kind(int, int* kind) {
  if (kind) *kind = 0;
  return 0;
}
int stile_load_mode(int) { return 0; }
int stile_set_mem_limit(int) { return 0; }
int stile_create(int, int, int, int, int, int* handle) {
  if (handle) *handle = 0;
  return 0;
}
int stile_copy(int, int, int, int, int, int, int) { return 0; }
int stile_release(int) { return 0; }
int stile_pass(int) { return 0; }
int stile_read_area(int, int, int, int, int, StileCallback, int) { return 0; }
int stile_read_area_rgb(int, int, int, int, int, int, int, StileCallback, int) { return 0; }
unsigned char* stile_pixel_address(int, int, int) { return nullptr; }
int stile_put_pixel(int, int, int, int) { return 0; }
int stile_write_file(int, const char*) { return 0; }
int stile_write_area(int, int, int, int, int, const char*) { return 0; }
int stile_write_rgb_file(int, int, int, int, int, int, int, const char*) { return 0; }
int stile_write_cot(int, int, const char*) { return 0; }
int stile_hue_query(int, int* a, int* b, int* c) {
  if (a) *a = 0;
  if (b) *b = 0;
  if (c) *c = 0;
  return 0;
}
