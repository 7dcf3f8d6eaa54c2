// The camera: the current view turned into the image geometry (size, window centre,
// focal length, eye point) and the primary ray of any image position.
#pragma once

#include <cstdint>

// A camera function: the ray through image position (x, y) in pixels; writes its origin
// and unit direction.
typedef void (*RayCameraFunction)(double x, double y, double origin[3], double direction[3]);

struct RayCamera {
  double rotation[3][3] = {};  // rows X, Y, Z of the view; Z looks from the eye to the scene
  double eye[3] = {}, target[3] = {}, up[3] = {}, tilt[3] = {};
  double window[3] = {};        // window centre wx, wy and focal length wz, in pixels
  int32_t width = 0, height = 0;
  double aspect = 1.0;
  double distance = 0.0;        // eye-to-screen distance
  int32_t perspective = 0;
  int fix_target = 0;
  double base_point[3] = {}, base_x[3] = {}, base_y[3] = {}, sun[3] = {};
  int frame = 0;
  double ambient = 0.0, brightness = 0.0, fog = 0.0;
  int32_t fit = 1;              // 1: the aspect applies across (x); 0: down (y)
  double eye_offset[3] = {}, window_offset[3] = {};  // the stereo construction
  double p0[3] = {}, u[3] = {}, v[3] = {}, d[3] = {};  // the parallel frame
  RayCameraFunction function = nullptr;
};
extern RayCamera ray_camera;

// setup_camera (ray.h) fills ray_camera from the current view for an eye and half the
// stereo angle; it ends the process with status 1 when a stereo eye cannot be placed (the
// up vector along the line of sight).
// Moves the eye and the window of the centre camera to the left (1) or right (2) eye;
// eye 0 changes nothing.
void construct_eyepoint(int eye, double half_angle);
// Builds the view transforms from the camera's window, aspect, fit, perspective flag,
// eye-to-screen distance, rotation and eye.
void camera_gen_xform();
// The transforms: a pixel-space point (x, y, depth) to a world point, and a pixel-space
// vector to a world vector from the eye, in place.
void camera_screen_to_world(double p[3]);
void camera_screen_to_eyeworld(double p[3]);

void perspective_ray(double x, double y, double origin[3], double direction[3]);
void parallel_ray(double x, double y, double origin[3], double direction[3]);

// Picks the camera function of the image: perspective_ray for a perspective view, else
// parallel_ray over the parallel frame built here. 0, after "Ray: error initializing
// parallel view" at level 2, when the parallel view has no viewing direction or frame;
// 0 after "Ray: error initializing perspective view" when the perspective view gives no
// rays (no focal length, as from an eye-to-screen distance of 0, or no view frame): no
// ray that is not a number ever reaches the tracing.
int camera_select_function();
