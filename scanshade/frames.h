// View transforms and animation frames of the scanline renderer: the named view (or each
// frame of an animation) becomes the QZ_ view values of util/qzvals.h, the matrices
// between world, view and screen space, the tessellation tolerance and, for stereo
// pairs, the displaced eye of each image.
#pragma once

// Opens the design file into QZ_pwrffile and sets up the first view (the -V view, the
// "$scout" view, or the first frame of the -M range). Returns 1, or 0 when the file does
// not open, the named or scout view is missing ("Could not locate view %s.", "Could not
// locate scout view.") or the first frame does not exist.
int QZ_view_init(const char* design_file);
// Advances to the next animation frame; 1 when there is one to render.
int QZ_view_next();
// Loads the current view for eye 0 (centre), 1 (left) or 2 (right); angle is half the
// eye angle in radians. Always starts again from the view's stored values. 1, or 0 when
// the view has no view direction or the stereo eye cannot be made (QZ_3d).
int QZ_load_data(int eye, float angle);
// Displaces the eye for one stereo image (eye 0 changes nothing). 1, or 0 after "Error
// constructing 3D eyepoint" when the eye is degenerate (the up vector along the line of
// sight); the view values are then left half made and must be loaded again.
int QZ_3d(int eye, float angle);
// Builds the transform matrices from the view values, then scales the screen values by
// the antialiasing factor.
void QZ_gen_xform();

// Transform one point in place (homogeneous product, divided by the fourth component).
// Screen points are (sample x, sample y, depth).
void QZ_world_to_screen(float p[3]);
void QZ_screen_to_eyeworld(float p[3]);
// Rows a polygon through these points can cover once it is clipped and projected:
// *first..*last hold every row whose sample at the row's own height (as the plain
// converter takes them) may lie inside it. Points with code 'd' (loop separators) do not
// count; codes may be null. 0 when the rows cannot be bounded this way (no point, a code
// other than 'p' or 'd', a point at the eye's plane or on both sides of it, a value that
// is not finite).
int QZ_screen_rows(int count, const float (*points)[3], const char* codes, int* first,
                   int* last);
void QZ_screen_to_view_aligned(float p[3]);

// World distance one tessellation step may deviate at a world point; at least 0.5.
float View_tolerance(float x, float y, float z);
// Number of points for stroking an arc about a centre (radii and sweep in absolute
// value); at least 2. The tessellation context is passed through and not used.
int view_arc_segments(void* context, float x, float y, float z, float r1, float r2,
                      float sweep);
// Fog attenuation at a distance: 1.0 without fog.
float QZ_fog_factor(float distance);
