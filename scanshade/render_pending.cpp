// Stand-ins for the parts of the renderer the band renderer and illumination call but
// that do not exist yet: the scan converter's entry points, the FIFO workers, the environment cube,
// bump maps and the pen-coded image. Each does nothing and says so by its result, so a
// render runs single-threaded with plain materials until the real ones replace them.
#include "scanshade/zbuffer.h"

int patter_x = 0, patter_y = 0;

// No scan converter yet: the tiler gets no entry points.
TILER_DISPATCH* scan_converter_table() { return nullptr; }
// No workers: every element is drawn on the reading thread.
void fifo_start_threads() {}
// No workers to wait for.
void fifo_stop_threads() {}
// Environment off: no background image is loaded.
void enviro_view_back(const char*, const float[3], const float[3][3], int, int, int, float) {}
// Environment off: the caller's colour stays.
int enviro_illum(const float[3], float[3]) { return 0; }
// No pen-coded image yet.
void patter_open(const char*, const char*) {}
// No pen-coded image yet.
void patter_on() {}
// No pen-coded image yet.
void patter_close() {}
// No pen-coded image yet: nothing is written.
int patter_dot(int, float, float, float, float, float) { return 0; }

// The texture matrix's rows give s and t; the directions of growing s and t follow from
// the inverse of its 2 x 2 part (not normalised).
void parametric_to_texture(const float U[3], const float V[3], const real m[9], float u,
                           float v, float* s, float* t, float Ts[3], float Tt[3]) {
  *s = m[0] * u + m[1] * v + m[2];
  *t = m[3] * u + m[4] * v + m[5];
  for (int i = 0; i < 3; ++i) {
    Ts[i] = m[4] * U[i] - m[1] * V[i];
    Tt[i] = m[0] * V[i] - m[3] * U[i];
  }
}

// No bump map is open yet: every id is invalid and the surface stays smooth.
int Bump_map_reference(int, float, float, float, const float[3], const float[3], float[3]) {
  return 3;
}
