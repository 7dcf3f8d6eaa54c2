// The environment: six images on the faces of a cube around the scene and a view
// background image that fills the view, giving the colour seen along a direction. The
// faces are set once per run and the background between frames, both on the driving
// thread; the rendering threads only look colours up.
#include <cmath>

#include "pen/pen.h"
#include "util/qzvals.h"
#include "util/vec3.h"

namespace {

enum Face { TOP, BOTTOM, LEFT, RIGHT, FRONT, BACK, FACES };

RASTER_TEXTURE* faces[FACES] = {};

// The view background and the camera it was set with.
struct ViewBack {
  RASTER_TEXTURE* image = nullptr;
  float eye[3] = {0, 0, 0};
  float rows[3][3] = {};  // the view's X, Y and Z
  float a = 0, b = 0;     // image width and height
  float two_d = 0;        // twice the view distance
} back;

void set_face(Face face, const char* path) {
  if (!faces[face]) faces[face] = get_raster_file(path, 0, 0);
}

void texel_colour(RASTER_TEXTURE* texture, float s, float t, float rgb[3]) {
  int32_t texel = 0;
  raster_lookup2(texture, s, t, &texel);
  rgb[0] = (float)((texel >> 16) & 0xFF);
  rgb[1] = (float)((texel >> 8) & 0xFF);
  rgb[2] = (float)(texel & 0xFF);
}

// The eye rays of the first row and column of the view lie exactly on the background's
// edge; rounding put about half of them outside, leaving a speckled edge of background
// colour. The rectangle is widened by this share of w to take them in.
constexpr float kEdgeMargin = 1e-5f;

// The background texel seen along D, false when D misses the view's rectangle.
bool background_hit(const float D[3], float rgb[3]) {
  if (!back.image || back.two_d == 0.0f) return false;
  const float w = vec3::dot(D, back.rows[2]) / back.two_d;
  if (!(w > 0.0f)) return false;
  const float x = vec3::dot(D, back.rows[0]) / back.a;
  const float y = vec3::dot(D, back.rows[1]) / back.b;
  const float edge = w + w * kEdgeMargin;
  if (!(std::fabs(x) <= edge && std::fabs(y) <= edge)) return false;
  texel_colour(back.image, (x / w + 1.0f) * 0.5f, (y / w + 1.0f) * 0.5f, rgb);
  return true;
}

void background_colour(float rgb[3]) {
  rgb[0] = (float)((QZ_bg >> 16) & 0xFF);
  rgb[1] = (float)((QZ_bg >> 8) & 0xFF);
  rgb[2] = (float)(QZ_bg & 0xFF);
}

}  // namespace

void enviro_top(const char* path) { set_face(TOP, path); }
void enviro_bottom(const char* path) { set_face(BOTTOM, path); }
void enviro_left(const char* path) { set_face(LEFT, path); }
void enviro_right(const char* path) { set_face(RIGHT, path); }
void enviro_front(const char* path) { set_face(FRONT, path); }
void enviro_back(const char* path) { set_face(BACK, path); }

// A frame without an image of its own has no background: the previous frame's is released
// either way, so that it never shows in a view that does not name it.
void enviro_view_back(const char* path, const float eye[3], const float view[3][3], int,
                      int width, int height, float distance) {
  vec3::copy(back.eye, eye);
  for (int i = 0; i < 3; ++i) vec3::copy(back.rows[i], view[i]);
  back.a = (float)width;
  back.b = (float)height;
  back.two_d = 2.0f * distance;
  RASTER_TEXTURE* previous = back.image;
  back.image = path && *path ? get_raster_file(path, 0, 0) : nullptr;
  raster_close(previous);
}

void enviro_illum(const float D[3], float rgb[3]) {
  if (background_hit(D, rgb)) return;
  if (!QZ_envir_on) {
    background_colour(rgb);
    return;
  }
  const float ax = std::fabs(D[0]), ay = std::fabs(D[1]), az = std::fabs(D[2]);
  Face face;
  float u, v, m;
  if (ax > ay && ax > az) {
    m = ax;
    v = D[2];
    face = D[0] > 0.0f ? RIGHT : LEFT;
    u = D[0] > 0.0f ? -D[1] : D[1];
  } else if (ay > az) {
    m = ay;
    v = D[2];
    face = D[1] > 0.0f ? FRONT : BACK;
    u = D[1] > 0.0f ? D[0] : -D[0];
  } else {
    m = az;
    u = D[0];
    face = D[2] > 0.0f ? TOP : BOTTOM;
    v = D[2] > 0.0f ? -D[1] : D[1];
  }
  if (!faces[face]) {
    background_colour(rgb);
    return;
  }
  texel_colour(faces[face], (u / m + 1.0f) * 0.5f, (1.0f - v / m) * 0.5f, rgb);
}

void enviro_reset() {
  for (RASTER_TEXTURE*& face : faces) {
    raster_close(face);
    face = nullptr;
  }
  raster_close(back.image);
  back = ViewBack{};
}
