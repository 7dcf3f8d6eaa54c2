// The drawing element records of DXF and DWG drawings are not read by this build: no
// handlers are installed for them.
#include "rdpwrf/rdpwrf_int.h"

void dxf_polyline_init() {}
