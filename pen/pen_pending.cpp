// Stand-ins for the services of the pen library that come with the raster textures, the
// environment cube. Each does nothing and says so by
// its result, so materials render with their plain colours until those land and replace
// this file's functions one by one.
#include "pen/pen.h"

// No image is read yet: every material is drawn without its pattern.
RASTER_TEXTURE* get_raster_file(const char*, int, int) { return nullptr; }

// Never reached without a texture; a texel of black that is not the key colour.
int raster_lookup2(RASTER_TEXTURE*, real, real, int32_t* texel) {
  if (texel) *texel = 0;
  return 0;
}

// The environment cube is not drawn yet; the faces are not loaded.
void enviro_top(const char*) {}
void enviro_bottom(const char*) {}
void enviro_left(const char*) {}
void enviro_right(const char*) {}
void enviro_front(const char*) {}
void enviro_back(const char*) {}
