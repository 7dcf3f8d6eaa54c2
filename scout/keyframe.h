// Key views of the animation: the primary view saved under a name in the design file.
#pragma once

#include "rdpwrf/rdpwrf.h"

// Saves the primary view as the design file's view `name` (made when absent); the view,
// or null when it cannot be made.
PWRF_VIEW* save_keyframe(const char* name);
