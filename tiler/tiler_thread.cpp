// Per-thread tiler state: the thread's tessellation context set up with the current
// view, its strip output buffer and the conversion arrays of surfaces, and the
// end-of-strip function that turns the library's strips into tiles.
#include <algorithm>
#include <cstdlib>

#include "qzprintf/qzprintf.h"
#include "tiler/tiler_int.h"
#include "util/qzvals.h"
#include "view/view.h"

namespace {

thread_local TILE_THREAD thread_state{};

void free_array(TILE_ARRAY* a) {
  std::free(a->data);
  a->data = nullptr;
  a->capacity = 0;
}

VECTOR to_vector(const float v[3]) { return VECTOR{v[0], v[1], v[2]}; }

// Reads n floats from the strip when they are there.
struct STRIP_READER {
  const float* at;
  const float* end;
  bool take(int n, const float** out) {
    if (end - at < n) return false;
    *out = at;
    at += n;
    return true;
  }
};

void unit3(const float* src, real dst[3]) {
  vec3::copy(dst, src);
  vec3::normalize(dst);
}

}  // namespace

TILE_THREAD* tile_thread() { return &thread_state; }

int tile_array_reserve(TILE_ARRAY* array, size_t count) {
  if (count <= array->capacity) return 1;
  free_array(array);
  if (count > SIZE_MAX / sizeof(double)) return 0;
  array->data = (double*)std::malloc(count * sizeof(double));
  if (!array->data) return 0;
  array->capacity = count;
  return 1;
}

void tile_thread_init() {
  TILE_THREAD* t = &thread_state;
  if (!t->context) {
    t->context = ViewAllocateContext(VIEW_CONTEXT_TANGENTS);
    if (!t->context) {
      qz_printf(1, "Failed to allocate tiler context.\n");
      return;
    }
  }
  double d[3];
  vec3::copy(d, QZ_clip_n);
  vec3::normalize(d);
  VECTOR dir{d[0], d[1], d[2]};
  VECTOR eye = to_vector(QZ_eye);
  VECTOR up = to_vector(QZ_up);
  VECTOR pixels = to_vector(QZ_eyedit);
  // The library takes the picture size as 16-bit counts.
  const short xsize = (short)std::clamp(QZ_xsize, 0, 32767);
  const short ysize = (short)std::clamp(QZ_ysize, 0, 32767);

  ViewSetOutputBuffer(t->context, t->output, TILE_OUTPUT_FLOATS);
  ViewSetTexture(t->context, 1);
  if (QZ_perspect) {
    ViewSetPerspective(t->context, &eye, &dir, &up, 1.0, 5.0e9, &pixels, xsize, ysize,
                       1.0);
  } else {
    double centre[3], eye_at[3], to_centre[3];
    vec3::copy(centre, QZ_center);
    vec3::copy(eye_at, QZ_eye);
    vec3::sub(to_centre, centre, eye_at);
    const double distance = vec3::length(to_centre);
    ViewSetOrthographic(t->context, &eye, &dir, &up, 1.0, 5.0e9, &pixels, xsize, ysize,
                        QZ_dist / distance, 1.0);
  }
}

void tile_thread_shutdown() {
  TILE_THREAD* t = &thread_state;
  if (t->context) ViewFreeContext(t->context);
  t->context = nullptr;
  free_array(&t->poles);
  free_array(&t->uknots);
  free_array(&t->vknots);
  free_array(&t->weights);
  free_array(&t->boundary);
  free_array(&t->profile);
}

void tile_strip_out(sVIEWCONTEXT*, int nFloats, int nVerts, int flags, void* user) {
  // Polylines have no area.
  if (flags & VIEW_STRIP_POLYLINE) return;
  PEN_ATOM* atom = (PEN_ATOM*)user;
  TILE_THREAD* t = &thread_state;
  if (nFloats > TILE_OUTPUT_FLOATS) nFloats = TILE_OUTPUT_FLOATS;
  if (nFloats <= 0 || nVerts <= 0) return;
  STRIP_READER in{t->output, t->output + nFloats};
  const float* f;

  real U[3] = {0, 0, 0}, V[3] = {0, 0, 0}, N[3] = {0, 0, 0};
  // A tangent pair: U and V at unit length, N = U x V.
  const auto take_tangents = [&]() {
    if (!in.take(6, &f)) return false;
    unit3(f, U);
    unit3(f + 3, V);
    vec3::cross(U, V, N);
    vec3::normalize(N);
    return true;
  };
  if ((flags & VIEW_STRIP_PLANE_TANGENT) && !take_tangents()) return;
  if (flags & VIEW_STRIP_NORMAL) {
    if (!in.take(3, &f)) return;
    unit3(f, N);
  }
  TILE_VERTEX record[3];
  for (int k = 0; k < nVerts; ++k) {
    TILE_VERTEX& r = record[k % 3];
    real uv[2] = {0, 0};
    if (flags & VIEW_STRIP_TEXTURE) {
      if (!in.take(2, &f)) return;
      uv[0] = f[0];
      uv[1] = f[1];
    }
    if (flags & VIEW_STRIP_TANGENTS) {
      if (!take_tangents()) return;
      // A vertex normal written beside the tangents is not needed.
      if ((flags & VIEW_STRIP_VERTEX_NORMAL) && !in.take(3, &f)) return;
    } else if (flags & VIEW_STRIP_VERTEX_NORMAL) {
      if (!in.take(3, &f)) return;
      unit3(f, N);
    }
    if (!in.take(3, &f)) return;
    r.u = uv[0];
    r.v = uv[1];
    vec3::copy(r.pos, f);
    vec3::copy(r.normal, N);
    vec3::copy(r.udir, U);
    vec3::copy(r.vdir, V);
    if (k >= 2) tile_send_strip_tile(atom, &record[0], &record[1], &record[2]);
  }
}
