// The Targa probe. The format has no magic number: only the colour map type and the image
// type of the header are tested, and the probe tries Targa after every other format.
#include "rqx/TARGA/tga.h"

int targa_file(GFILE*, const char*, const unsigned char* b) { return b[1] <= 1 && tga_known_type(b[2]); }
