// Stand-ins for the services of the pen library that come with pattern substitution and
// bump maps. Each does nothing and says so by its result, so materials render with their
// plain colours until those land and replace this file's functions one by one.
#include "pen/pen.h"

// No pen-coded output yet: no pen is given out.
int patter_named_allocate(const char*, int) { return -1; }

// No bump map is read yet: the opening fails and the material is drawn smooth.
int Bump_map_open(const char*) { return -1; }

