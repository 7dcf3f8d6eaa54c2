// The register functions of the line and rectangle classes. The class table registers
// both, but no element ever makes an object of either (line strings are ignored), so
// neither fills a method: each keeps the drawable base class's methods.
#include "ray/mos.h"

void line_register(int) {}
void rectangle_register(int) {}
