// Photo match: the camera placed so that the model lines up with a photograph behind it,
// by space resection (the least-squares solution of the linearised collinearity
// equations, iterated from the current camera) over pairs of image pixels and model
// points; the pairing in the primary view and the applying of a view's photo-match data.
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"

struct menu_entry;
struct viewer_view;

constexpr int PHOTO_MATCH_MOST_PAIRS = 8;

// The starting angles (radians) for a view direction and up vector.
void photo_match_start_angles(const float direction[3], const float up[3], double* omega,
                              double* phi, double* kappa);
// Solves for the camera: position, direction (unit) and up vector in and out. 1 on
// success, 0 when it fails (angles beyond 10 radians, 40 iterations without converging,
// a singular system, or fewer than 3 or more than the storage's points).
int photo_match_solve(float position[3], float direction[3], float up[3], int count,
                      const float (*model)[3], float focal, const int* image_x,
                      const int* image_y, int image_width, int image_height);
// The view pixel of an image pixel when the image is stretched over the view.
int photo_match_view_pixel(int view_size, int image_size, int pixel);
// The focal distance in pixels of a lens in millimetres for a view of that height.
float photo_match_lens_focal(int view_height, double lens_mm);
// Moves a view's camera to a solution, keeping its eye-to-target distance.
void photo_match_move_camera(viewer_view* v, const float position[3], const float direction[3],
                             const float up[3], float distance);

void cmd_at_photo_match(menu_entry* entry);
// The photo-match panel: the image, its control rows and the lens, applied on accept.
void cmd_photo_match(menu_entry* entry);
void photo_match_apply(PHOTO_MATCH* data);
