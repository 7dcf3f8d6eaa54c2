// ray: ray-traces a view of a design file, a stereo pair or the frames of an animation
// into raster files. The progress dialog runs the job (ray_main).
#include "ray/ray.h"
#include "scanshade/dialog.h"

int main(int argc, char** argv) {
  ray_use_qzfile();
  return rgui_run(argc, argv, ray_main, "Lumenfold");
}
