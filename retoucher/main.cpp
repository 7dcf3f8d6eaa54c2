// retoucher, the raster image editor: the window layer's entry calls app_main, which runs
// the editor until it quits.
#include "forms/layer.h"
#include "retoucher/retoucher.h"

int app_main(int argc, char** argv, char**) { return retoucher_main(argc, argv); }
