// Stand-ins for the register functions of the primitive classes that are not built yet:
// each registers nothing, so its class keeps the drawable base class's methods (and
// reports a missing intersect or calc_range if an object of it were ever made). A class's
// own file replaces its line here when it lands.
#include "ray/mos.h"

void line_register(int) {}
void rectangle_register(int) {}
