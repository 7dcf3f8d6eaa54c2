// Small versions of the view-file and photo-match entry points the passes call, until
// that code is in: no view file is read or written, no control points are collected.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

int afile_read(PWRF_FILE*, const char* name) {
  qz_printf(0, "no view file for <%s>\n", name ? name : "");
  return 0;
}

void afile_write(PWRF_FILE*, const char*) {}
void afile_kxaname(const char*) {}

void AccumulateControlPoints(PWRF_FILE*) {}
