// RGB images held in memory, shown in a rectangular pane of a window at power-of-two zoom
// levels with panning, and the primary view's background image. Image files are read
// through the raster file library; a name that does not exist as given is looked for in
// the current directory and in the suite's images directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image held in memory: lines of the kept width, top line first.
struct rgb_image {
  std::string name;  // as found
  int32_t width = 0, height = 0;
  std::vector<uint8_t> red, green, blue;
  uint8_t background[3] = {};  // header ids 11, 12 and 13
};

// One pane: the window, the inclusive rectangle in window pixels, the image pixel at its
// top-left corner and the zoom code (0 one to one, n > 0 magnified n times, n < 0 reduced
// by -n).
struct image_pane {
  int32_t win = 0;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t origin_x = 0, origin_y = 0;
  int32_t zoom = 0;
};

constexpr int IMAGE_ZOOM_LIMIT = 4096;
constexpr int IMAGE_PANE_LINE = 1675;  // pixels of the drawing line buffer
// The images directory under the suite root.
constexpr const char* IMAGE_DIRECTORY = "/images/";

// The pane of a panel item's rectangle: inset by 2 on every side, origin 0,0, zoom 0.
image_pane image_pane_for_item(int win, int x1, int y1, int x2, int y2);

// Keeps a path that exists, else its base name in the current directory, else in the
// suite's images directory; unchanged when none exists.
void find_image_file(std::string* path);
// The file's size after the name search: 0, or -1 with both sizes 0 after a message.
int image_file_size(const char* name, int* width, int* height);
// A new image cut to the limits (0 or less: none), or null after a message.
rgb_image* load_image(const char* name, int max_width, int max_height);
void free_rgb_image(rgb_image* image);

double image_zoom_scale(const image_pane* pane);
void window_to_image(const image_pane* pane, int x, int y, int* image_x, int* image_y);
void image_view_center(image_pane* pane, int x, int y);
// direction 1 zooms in, -1 out, keeping the pixel under the point in the middle.
void image_view_zoom(image_pane* pane, int x, int y, int direction);
void image_view_fit(const rgb_image* image, image_pane* pane);
void image_pane_draw(const rgb_image* image, const image_pane* pane);

// The primary view's background image from a file (empty: none); the second form also
// redraws the view.
void load_background_image(const char* name);
void show_background_image(const char* name);
