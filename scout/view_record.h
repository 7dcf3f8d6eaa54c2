// View records of the viewer: one per view window, holding the window, its drawing
// context, the camera and the projection made from it, the display flags and the view's
// lighting; their creation from the design file's saved views, the projection set-up,
// the flat pixel view, saving back into the design file and the lens equivalent.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"
#include "scout/zb/zb.h"

constexpr uint32_t VIEW_PERSPECTIVE = 1u << 0;
constexpr uint32_t VIEW_OUTLINE = 1u << 1;
constexpr uint32_t VIEW_SHADED = 1u << 2;
constexpr uint32_t VIEW_PLAN = 1u << 3;
constexpr uint32_t VIEW_ELEVATION = 1u << 4;
constexpr uint32_t VIEW_FIXED_TARGET = 1u << 5;

constexpr int VIEW_CLIP_PLANES = 6;

struct viewer_view {
  int32_t view_number;
  int32_t screen;
  int32_t win;
  ZBcontext* zb;
  int32_t org_x, org_y;
  float eye[3];
  float target[3];
  float up[3];
  float tilt[3];
  int32_t width, height;
  float aspect;
  float focal;  // pixels
  float scale;  // 1 in perspective; pixels per design unit in parallel projection
  float centre[3];
  float rot[9];  // rows: right, down, forward
  float clip_point[VIEW_CLIP_PLANES][3];
  float clip_normal[VIEW_CLIP_PLANES][3];
  int32_t clip_count;
  float base_point[3], base_x[3], base_y[3];
  float step;
  float near, far;
  uint32_t flags;
  int32_t colours;
  int32_t update_count;
  float sun[3];
  float ambient, bright, fog;
  uint32_t background;
  int32_t repeat;
  int32_t temp_depth;
  int32_t frame;
  int32_t marks_valid;
  int32_t win_x, win_y, win_width, win_height;
  // The focal distance read from a saved view with the pixel width and aspect it was
  // converted from, and the window width and focal distance that gave: a view saved with
  // none of them changed gives back the value read.
  struct {
    float focal;
    int32_t width;
    float aspect;
    int32_t view_width;
    float view_focal;
  } loaded;
  // Photo-match data of the view and the two values that travel with it.
  struct {
    PHOTO_MATCH* data;
    int32_t values[2];
  } vazerivudu;
};

void create_view(viewer_view* v, int x, int y, int width, int height, const char* name);
void setup_view_projection(viewer_view* v);
void view_box_to_view_space(const viewer_view* v, float lo[3], float hi[3]);
void set_view_clip_planes(viewer_view* v);
void reset_view(viewer_view* v);
void save_view_to_design(viewer_view* v, const char* name);
// Sets the view's focal distance from a saved one for a frame of the given pixel width and
// aspect, keeping the saved values with it.
void load_view_focal(viewer_view* v, real focal, int saved_width, real aspect);
// The focal distance to store for the view at the viewer's saved width and aspect.
float focal_to_save(const viewer_view* v);
// Writes the view's camera, flags and lighting into a saved view with the focal distance
// and frame given, then its photo-match data.
void store_view_descr(const viewer_view* v, PWRF_VIEW* saved, float focal, int frame);
void close_view(viewer_view* v, const char* name);
void view_lens_mm(const viewer_view* v, float* mm);
int design_uors_per_master();
int design_uors_per_sub();
