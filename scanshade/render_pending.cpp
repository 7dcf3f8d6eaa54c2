// Stand-ins for the parts of the renderer the band renderer and illumination call but
// that do not exist yet: bump maps and the pen-coded image. Each does nothing and says so
// by its result, so a render runs with plain materials until the real ones replace them.
#include "scanshade/zbuffer.h"

int patter_x = 0, patter_y = 0;

// No pen-coded image yet.
void patter_open(const char*, const char*) {}
// No pen-coded image yet.
void patter_on() {}
// No pen-coded image yet.
void patter_close() {}
// No pen-coded image yet: nothing is written.
int patter_dot(int, float, float, float, float, float) { return 0; }

// No bump map is open yet: every id is invalid and the surface stays smooth.
int Bump_map_reference(int, float, float, float, const float[3], const float[3], float[3]) {
  return 3;
}
