// The design's view file as the render form reads it (the image size of the views and
// the named views that are keyframes), and the render form's image size, scale and
// region arithmetic: the preview's size, a click on it as an image pixel, grid cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The image size the form starts with and keeps when the view file gives none.
constexpr int VIEW_DEFAULT_WIDTH = 1024, VIEW_DEFAULT_HEIGHT = 768;
// X_max and Y_max are taken only within this range; others leave the size as it was.
constexpr long VIEW_COORD_MAX = 65535;
// A keyframe keeps this many characters of its view's name (read up to VIEW_NAME_READ).
constexpr size_t VIEW_NAME_KEPT = 31, VIEW_NAME_READ = 99;
// Lines are read up to this length; the rest of a longer line is passed over.
constexpr size_t VIEW_LINE_MAX = 4096;

struct ViewFrame {
  int number = 0;
  std::string name;
  bool operator==(const ViewFrame&) const = default;
};

struct ViewFileResult {
  bool found = false;          // the file could be opened
  int width = VIEW_DEFAULT_WIDTH, height = VIEW_DEFAULT_HEIGHT;
  std::vector<ViewFrame> frames;  // ascending frame number; equal numbers in file order
};

// Reads the text of a view file: "X_max = N" and "Y_max = N" give the size (N + 1),
// each "Name = TEXT" directly followed by "Frame = N" with N other than 0 a keyframe.
// Every other line is passed over. `width` and `height` start as given.
void parse_view_file(std::string_view text, ViewFileResult* result);
// The file at `path` (found in any letter case); found is false when it cannot be opened
// or is no regular file (a folder, a pipe, a device).
ViewFileResult read_view_file(const std::string& path);
// The view file of a design: the design's name up to its last '.', then ".kxa", in the
// design directory.
std::string view_file_of(const std::string& design_dir, const std::string& design_name);
// A row of the keyframe and frame lists: " %5d%18s", with at least one blank before the
// name.
std::string frame_row(const ViewFrame& frame);
// The frame number at the start of such a row; false when it holds none.
bool frame_of_row(std::string_view row, int* number);

// ---- Image size, scale and region --------------------------------------------------------
// The unscaled size times the scale, fractions dropped, and never below 1.
int scaled_size(int unscaled, double scale);
// A region coordinate after the size changed from `old_size` to `new_size`: one above 0 is
// multiplied by the new size, divided by the old and kept below the new size; -1 (unset)
// and 0 stay.
int rescale_coordinate(int value, int old_size, int new_size);

struct PreviewSize {
  int width = 0, height = 0;
};
// The preview for an image of w0 x h0 on a screen: 125 x 72 design pixels at most (times
// the screen's width / 973 and height / 730, the screen taken as at most 973 x 730), of the
// image's aspect.
PreviewSize preview_size(int screen_width, int screen_height, int w0, int h0);

// A click at `offset` pixels into a drawing `extent` pixels long, as an image pixel of an
// image `size` pixels long: size * offset / extent, within 0 .. size - 1.
int preview_to_image(int offset, int extent, int size);
// The grid cell of a pixel: the first k with pixel < (k + 1) * size / n gives the first
// pixel k * size / n and the last (k + 1) * size / n - 1, or size - 1 for the last cell.
struct CellSpan {
  int first = 0, last = 0;
};
CellSpan grid_cell(int pixel, int size, int divisions);

// The preview's drawing area: one pixel inside the edges of the rectangle gadget whose
// left and top are x, y and whose right and bottom are x + width, y + height.
struct PreviewArea {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
PreviewArea preview_area(int x, int y, int width, int height);
// The n - 1 grid lines across `extent` pixels from `first`: first + i * extent / n.
std::vector<int> grid_lines(int first, int extent, int divisions);
// A rectangle in preview pixels, x1 <= x2 and y1 <= y2.
struct PreviewRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// The region x1, y1 - x2, y2 of an image of w x h on the preview: each corner at
// left + x * width / w and top + y * height / h, put in order and kept in the area.
PreviewRect region_on_preview(const PreviewArea& area, int w, int h, int x1, int y1, int x2,
                              int y2);
// A click counts when it falls within this many pixels of the drawing area.
constexpr int PREVIEW_PICK_MARGIN = 10;
bool near_preview(const PreviewArea& area, int x, int y);
