// Ray tracing of a region: a rectangle picked in the primary view is rendered by the
// suite's ray tracer ray (<suite root>/bin/ray, started from an argument vector) from the
// views written into the drawing's view file, and its render replaces the rectangle in
// the window; the user's own view file is set aside meanwhile and put back unchanged.
// The flash light ray adds at the eye.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct menu_entry;
struct viewer_view;

struct ray_flash_settings {
  int32_t flash_on = 0;
  uint8_t flash_power = 127;
};
ray_flash_settings& ray_flash();

// The codes ray_range gives besides ray's own exit code.
constexpr int RAY_BAD_REGION = -2, RAY_NO_TEMPORARY = -3;
// The views could not be written for ray: no drawing, or its view file could not be set
// aside.
constexpr int RAY_NO_VIEW_FILE = -4;

// The view file of a design file: the extension of its file name (from the last ".")
// replaced by ".kxa", or ".kxa" appended.
std::string ray_view_file_path(const std::string& design);
// ray's argument vector for the region of a view of width x height pixels.
std::vector<std::string> ray_arguments(const std::string& program, int x0, int y0, int x1, int y1,
                                       int width, int height, const ray_flash_settings& flash,
                                       const std::string& design, const std::string& output);

// Writes the views, runs ray over the region and gives its exit code, RAY_BAD_REGION or
// RAY_NO_TEMPORARY; *output names the image ray wrote (to be deleted by the caller).
int ray_range(viewer_view* v, int x0, int y0, int x1, int y1, std::string* output);
bool write_views_for_ray();
// restore 0: the view file is moved aside; 1: the one written for ray goes and the
// user's comes back. False when the move fails.
bool swap_view_file_backup(int restore);
// Starts the program and waits for it, painting exposed windows meanwhile; its exit code,
// or 1 when it cannot be started.
int run_and_wait(const std::vector<std::string>& args);
void pump_refreshes();
void load_ray_result(viewer_view* v, const char* path, int x0, int y0, int x1, int y1);
// Removes the rectangle shown and draws the new one; all zeros just remove it. False when
// the window's strips under it cannot be kept (the command then ends).
bool draw_region_rect(viewer_view* v, int x0, int y0, int x1, int y1);

void cmd_ray_range(menu_entry* entry);
void cmd_s_rrb(menu_entry* entry);
void cmd_flash(menu_entry* entry);
