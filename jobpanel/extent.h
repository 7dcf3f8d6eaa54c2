// The render job form's view of the design's view file: the image extent (X_max, Y_max)
// and the animation frames it lists, read over a bounded line reader; the image size and
// region that follow from the extent and the scale; the region set by value, by grid
// cells or by two corners clicked in the preview; and where the preview draws.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Lines of the view file are read up to this many characters; a longer line is passed
// over whole.
constexpr size_t VIEW_LINE_MAX = 254;
// An extent value outside 0 to this takes the screen's default.
constexpr long VIEW_EXTENT_MAX = 65535;
// At most this many frames are listed.
constexpr size_t VIEW_FRAMES_MAX = 65536;

struct ViewFrame {
  int number = 0;
  std::string text;  // the number as the file writes it
  std::string view;  // the view's name
};
struct ViewFileInfo {
  std::optional<int> x_max, y_max;  // the first X_max and Y_max lines, when in range
  std::vector<ViewFrame> frames;    // the animation views in file order ("$" views left out)
};
// Reads the stream to its end (or until both extent values are known, when frames are
// not wanted).
ViewFileInfo read_view_stream(FILE* in, bool want_frames);
// The view file at `path` (its case found as any existing file's); nothing when it
// cannot be opened or is no regular file (a pipe is not waited on), and errno then says
// why.
std::optional<ViewFileInfo> read_view_file(const std::string& path, bool want_frames);

// The row a frame shows in the frame lists: "%6s%30s" of the text and the view name.
std::string frame_row_text(const ViewFrame& frame);

// The image size and region.
struct Region {
  double left = 0, top = 0, right = 0, bottom = 0;
  int ileft = 0, itop = 0, iright = 0, ibottom = 0;
};
struct ImageExtent {
  int x_max = 0, y_max = 0;
  double scale = 1;
  int width = 1, height = 1;  // (X_max + 1) x scale, cut, at least 1
  Region region;
};
// The extent and the whole image as the region. Here and below, the region's whole
// numbers are kept inside the image.
ImageExtent make_extent(int x_max, int y_max, double scale);
// The text of the size gadget: "(W-1,H-1)".
std::string extent_text(const ImageExtent& e);
// The scale changed: the region scaled with it (at least one pixel) and the size
// recomputed.
void rescale(ImageExtent* e, double new_scale);

enum RegionSide { REGION_LEFT, REGION_TOP, REGION_RIGHT, REGION_BOTTOM };
// A typed region value: taken when above -1 and inside the image (below the width for
// left and right, below the height for top and bottom); left and right (top and bottom)
// exchanged when the value puts them the wrong way round. Whether it was taken.
bool set_region_value(ImageExtent* e, RegionSide side, long value);

// The preview: the rectangle of the form's window that stands for the whole image, and
// the pixels counted for the width and the height.
constexpr int PREVIEW_X1 = 306, PREVIEW_Y1 = 245, PREVIEW_X2 = 433, PREVIEW_Y2 = 340;
constexpr int PREVIEW_CLICK_X1 = 305, PREVIEW_CLICK_Y1 = 244;
constexpr int PREVIEW_WIDTH = 129, PREVIEW_HEIGHT = 97;
constexpr int PREVIEW_GRID_WIDTH = 127, PREVIEW_GRID_HEIGHT = 95;
constexpr int GRID_DIVISIONS_MIN = 1, GRID_DIVISIONS_MAX = 16;
// Whether a click at x, y of the form's window falls into the preview.
bool in_preview(int x, int y);
// The grid's lines: x of the vertical ones, y of the horizontal ones.
std::vector<int> grid_columns(int divisions);
std::vector<int> grid_rows(int divisions);
// The region's outline in the preview.
struct Outline {
  int x1, y1, x2, y2;
};
Outline region_outline(const ImageExtent& e);
// A click with the grid on: the clicked cell becomes the region.
void set_region_to_cell(ImageExtent* e, int divisions, int x, int y);
// A corner clicked without the grid: the image column and row of the point, each to the
// nearest whole number and kept inside the image.
int preview_column(const ImageExtent& e, int x);
int preview_row(const ImageExtent& e, int y);
// The two corners clicked: the region from one to the other, exchanged where needed.
void set_region_corners(ImageExtent* e, int left, int top, int right, int bottom);
