// Stand-ins for the steps of the run that are not built yet; each says what it does
// instead. They go when the scene building arrives.
//   ray_register_placement, ray_load_scene: nothing (no object is made: the scene root
//   stays empty and every image is background).
#include "ray/ray.h"

void ray_register_placement() {}

void ray_load_scene(PWRF_FILE* /*file*/) {}
