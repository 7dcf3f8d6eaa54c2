// Shared harness of the design-file reader fuzz targets: the program's hooks, receivers
// of every placement kind that look at every value they are given (so that a value read
// from outside an element shows up under the sanitizers), and one read of the input as a
// master file: opened, given the first pass and a geometry pass. Any outcome is fine
// except a crash, a hang or a runaway allocation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_hooks.h"
#include "fuzz/fuzz_scratch.h"
#include "mater/mater.h"
#include "rdpwrf/rdpwrf_int.h"

// The receivers take every argument of their kind and use only some.
#pragma GCC diagnostic ignored "-Wunused-parameter"


namespace {

// Receivers that look at every value they are given, so that a value read from outside
// the element shows up under the sanitizers.
thread_local volatile double sink;  // each thread's own: a pass may run on several
void touch(const pwrf_point* p, int n) {
  for (int i = 0; i < n; ++i) sink = sink + p[i][0] + p[i][1] + p[i][2];
}
void touch(const real* v, int n) {
  for (int i = 0; i < n; ++i) sink = sink + v[i];
}

void lstring(PWRF_HEAD, int count, const pwrf_point* p, PWRF_TAIL) { touch(p, count); }
void shape(PWRF_HEAD, int count, const pwrf_point* p, int, PWRF_TAIL) { touch(p, count); }
void ellipse(PWRF_HEAD, const real* c, const real* x, const real* y, real, real, int,
             PWRF_TAIL) {
  touch(c, 3), touch(x, 3), touch(y, 3);
}
void arc(PWRF_HEAD, const real* c, const real* x, const real* y, real, real, real, real,
         PWRF_TAIL) {
  touch(c, 3), touch(x, 3), touch(y, 3);
}
void text(PWRF_HEAD, const real* o, const real*, const real*, real, real, int count,
          const char* chars, int, PWRF_TAIL) {
  touch(o, 3);
  for (int i = 0; i < count; ++i) sink = sink + chars[i];
}
void bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows, const pwrf_point* poles,
           const real*, const real*, const real* weights, int nbound, const real* bound, int,
           int, int, PWRF_TAIL) {
  (void)uorder, (void)vorder;
  touch(poles, upoles * vrows);
  if (weights) touch(weights, upoles * vrows);
  if (bound) touch(bound, 2 * nbound);
}
void facet(PWRF_HEAD, int count, const pwrf_point* p, const pwrf_point* n, const real* u,
           const real* v, int, int) {
  touch(p, count), touch(n, count), touch(u, count), touch(v, count);
}
void cshape(PWRF_HEAD, int count, const pwrf_point* p, const char*, int, PWRF_TAIL) {
  touch(p, count);
}
void csurf(PWRF_HEAD, int n1, const pwrf_point* p1, const char*, int n2, const pwrf_point* p2,
           const char*, int, PWRF_TAIL) {
  touch(p1, n1), touch(p2, n2);
}
void arcs(PWRF_HEAD, const real* a, const real* b, int, PWRF_TAIL) { touch(a, 13), touch(b, 13); }
void light(PWRF_HEAD, const PWRF_LIGHT* l) { touch(l->location, 3); }
void control(PWRF_HEAD, const char* name, const real* p) {
  touch(p, 3);
  for (; *name; ++name) sink = sink + *name;
}
void rev_line(PWRF_HEAD, const real* s, const real* axis, int, PWRF_TAIL) {
  touch(s, 6), touch(axis, 13);
}
void bspline(int, int, int, int32_t, int, int nknots, const real* knots, int npoles,
             const pwrf_point* poles, const real* weights, int) {
  touch(knots, nknots), touch(poles, npoles);
  if (weights) touch(weights, npoles);
}

// Registers a receiver for every placement kind.
void register_all() {
  rdpwrf_lstring(lstring);
  rdpwrf_shape(shape);
  rdpwrf_ellipse(ellipse);
  rdpwrf_arc(arc);
  rdpwrf_text(text);
  rdpwrf_bsurf(bsurf);
  rdpwrf_facet(facet);
  rdpwrf_cshape(cshape);
  rdpwrf_csurf(csurf);
  rdpwrf_proj_arc(arcs);
  rdpwrf_rev_arc(arcs);
  rdpwrf_rev_line(rev_line);
  rdpwrf_bspline(bspline);
  rdpwrf_light(light);
  rdpwrf_control(control);
}

}  // namespace


constexpr long kFuzzInsertedGroupLimit = 50000;

// Writes the input to a file with the given extension (which selects the reader) and
// reads it as a master design file, with passes that may be cut into ranges on up to
// pass_threads threads.
inline int fuzz_read_design(const uint8_t* data, size_t size, const char* extension,
                            int pass_threads = 1) {
  static const std::string path = fuzz_scratch_dir("fuzz_design") + "/design" + extension;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  pwrf_reset();
  register_all();
  // A large array of insertions is legal and bounded, but at the full limit one input can
  // take a minute under the sanitizers; the limit's handling is what is fuzzed here.
  dxf_inserted_group_limit = kFuzzInsertedGroupLimit;
  pwrf_set_pass_threads(pass_threads);
  PWRF_FILE* master = nullptr;
  if (pwrf_open(&master, path.c_str()) && master) {
    real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
    int32_t width, height, background;
    pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
               &background);
    pwrf_load_geometry_split(master);
  }
  pwrf_reset();
  return 0;
}
