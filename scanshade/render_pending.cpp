// Stand-ins for the parts of the renderer the band renderer and illumination call but
// that do not exist yet: the environment cube. Each
// does nothing and says so by its result, so a render runs with plain materials until
// the real ones replace them.
#include "scanshade/zbuffer.h"

// Environment off: no background image is loaded.
void enviro_view_back(const char*, const float[3], const float[3][3], int, int, int, float) {}
// Environment off: the caller's colour stays.
int enviro_illum(const float[3], float[3]) { return 0; }
