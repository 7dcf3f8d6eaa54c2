// The ray tracer's run: the job from the command line to the last output file, the view
// and frames of the design file, and the steps the run calls (scene, camera, image).
#pragma once

#include <cstdint>
#include <string>

#include "rdpwrf/rdpwrf.h"

// Eyes of setup_camera and process_image.
enum : int { RAY_EYE_CENTRE = 0, RAY_EYE_LEFT = 1, RAY_EYE_RIGHT = 2 };

// The design file and its current view: opened by locate_start_view and kept for the
// run; the animation step replaces the view for every frame.
struct RayDesign {
  PWRF_FILE* file = nullptr;
  PWRF_VIEW* view = nullptr;
  int animating = 0;
  int frame = 0;       // current frame number (0 for a single image)
  int end_frame = 0;
  int32_t background = 0;  // 0x00RRGGBB from the first pass
};
extern RayDesign ray_design;

// The image geometry of the current frame and eye (setup_camera).
struct RayImage {
  int width = 0;
  int height = 0;
};
extern RayImage ray_image;

// ---- The run (run.cpp) --------------------------------------------------------------------

// The whole job: argv[0] is the program path, the other words the command line. 0 when
// the job ran to its end, 1 when the command line was refused or the job failed (a
// message names why); the progress dialog reports 1 as an error.
int ray_main(int argc, char** argv, char** envp);
// Makes the raster library, the design-file readers and the material files open every
// file through the file-open library (local mode and the dependency list cover them).
void ray_use_qzfile();
// Renders one frame into name: one image, or a stereo pair through two temporary images
// merged into name. 0 on failure.
int process_image(const char* name);
// The scene box: the design file's range widened on each axis by 0.001 of its extent,
// at least 0.5.
void ray_scene_box(double low[3], double high[3]);

// ---- Design file, view and frames (view.cpp) ------------------------------------------------

// Opens the design file, runs the first pass and selects the view of the first frame
// (-M: the animation's start frame; -V: the named view; else "$scout"); sets the camera up
// for the centre eye. 1 on success; 0 when the design file cannot be opened or the start
// frame does not exist. Ends the process with status 1 when a named view is missing.
int locate_start_view(const char* path);
// The next animation frame: 1 and the camera set up for it while its number does not pass
// the last frame; 0 (with the reason at level 3) at the end or for a single image.
int QZ_view_next();

// ---- Scene root (scene.cpp) -----------------------------------------------------------------

// Creates the scene root (scene_root, a two-level grid) over the box with the object
// window of -q / -Q; 0 when no root results.
int ray_create_scene(const double low[3], const double high[3]);
// Bins the scene's objects: worker threads from the processor count and -T (none with one
// processor, -t b or -P), progress through the dialog.
void ray_preprocess_scene();

// ---- Camera (camera.cpp, more in camera.h) --------------------------------------------------

// Sets the camera of the current view up for an eye (RAY_EYE_...) and half the stereo
// angle in radians; fills ray_image.
void setup_camera(int eye, double half_angle);

// ---- Object system (mos.cpp) ------------------------------------------------------------

// Fills the method tables of the object classes.
void register_object_classes();

// ---- Image loop (image.cpp, more in image.h) ----------------------------------------------

// Renders the current camera's image over the window into the file name. 0 when it
// cannot (the camera gives no rays, the output cannot be created or written, or a kill
// took the image over).
int trace_image(const char* name, int first_column, int first_row, int last_column,
                int last_row);
// After a kill, on the kill's thread: stops the workers, writes the row that was current
// and closes the output, so the file keeps every row finished so far.
void trace_image_abort();
