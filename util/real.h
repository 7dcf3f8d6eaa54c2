// The real type of the libraries that are built twice: single precision for the
// scanline renderer and the viewer, double precision (ORVANTA_REAL_DOUBLE) for the ray
// tracer. Each variant of a library is compiled with its own definition.
#pragma once

#ifdef ORVANTA_REAL_DOUBLE
typedef double real;
#else
typedef float real;
#endif
