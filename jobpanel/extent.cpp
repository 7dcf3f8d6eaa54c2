// The view file's extent and frames, and the image size, region and preview geometry of
// the render job form.
#include "jobpanel/extent.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace {

constexpr char kXMax[] = "X_max", kYMax[] = "Y_max", kName[] = "Name", kFrame[] = "Frame";
constexpr char kHiddenViewMark = '$';
constexpr int kFrameNumberColumns = 6, kViewNameColumns = 30;

// One line of at most VIEW_LINE_MAX characters; a longer one is read to its end and
// given as too long. False at the end of the stream.
bool read_line(FILE* in, std::string* line, bool* too_long) {
  line->clear();
  *too_long = false;
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line->size() < VIEW_LINE_MAX) line->push_back(char(c));
    else *too_long = true;
  }
  return any;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::strchr(" \t\r\n", line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !std::strchr(" \t\r\n", line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A whole decimal number of the text, within the range.
std::optional<long> decimal(const std::string& text, long low, long high) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return std::nullopt;
  return v;
}

// "KEY = VALUE": the value word when the line is that key's.
const std::string* value_of(const std::vector<std::string>& words, const char* key) {
  if (words.size() < 3 || words[0] != key || words[1] != "=") return nullptr;
  return &words[2];
}

int whole_to_nearest(double v) { return int(std::floor(v + 0.5)); }

int clamp_to(int v, int low, int high) { return std::min(std::max(v, low), high); }

// The whole numbers of the region, to the nearest and kept inside the image: the size is
// cut where the far edges are taken to the nearest, and a scale that shrinks the image
// below a pixel would put them at -1, which the renderers refuse. The doubles stay as
// computed, so that scaling back gives the region again.
void set_whole(ImageExtent* e) {
  Region& r = e->region;
  r.ileft = clamp_to(whole_to_nearest(r.left), 0, e->width - 1);
  r.itop = clamp_to(whole_to_nearest(r.top), 0, e->height - 1);
  r.iright = clamp_to(whole_to_nearest(r.right), 0, e->width - 1);
  r.ibottom = clamp_to(whole_to_nearest(r.bottom), 0, e->height - 1);
}

int scaled_size(int max, double scale) {
  const double size = (double(max) + 1) * scale;
  return size < 1 ? 1 : int(size);
}

}  // namespace

ViewFileInfo read_view_stream(FILE* in, bool want_frames) {
  ViewFileInfo info;
  bool x_seen = false, y_seen = false;
  std::string line, pending_view;
  bool have_view = false;  // the line before was a listed view's Name line
  bool too_long = false;
  while (read_line(in, &line, &too_long)) {
    if (too_long) {
      have_view = false;
      continue;
    }
    const std::vector<std::string> words = words_of(line);
    if (const std::string* v = value_of(words, kXMax); v && !x_seen) {
      x_seen = true;
      if (auto n = decimal(*v, 0, VIEW_EXTENT_MAX)) info.x_max = int(*n);
    } else if (const std::string* v = value_of(words, kYMax); v && !y_seen) {
      y_seen = true;
      if (auto n = decimal(*v, 0, VIEW_EXTENT_MAX)) info.y_max = int(*n);
    }
    if (!want_frames) {
      if (x_seen && y_seen) break;
      continue;
    }
    if (have_view) {
      have_view = false;
      if (const std::string* v = value_of(words, kFrame)) {
        if (auto n = decimal(*v, -2147483647L, 2147483647L); n && info.frames.size() < VIEW_FRAMES_MAX)
          info.frames.push_back(ViewFrame{int(*n), *v, pending_view});
        continue;
      }
    }
    if (const std::string* v = value_of(words, kName); v && (*v)[0] != kHiddenViewMark) {
      pending_view = *v;
      have_view = true;
    }
  }
  return info;
}

std::optional<ViewFileInfo> read_view_file(const std::string& path, bool want_frames) {
  FILE* in = plat_fopen_regular(path.c_str());
  if (!in) return std::nullopt;
  ViewFileInfo info = read_view_stream(in, want_frames);
  std::fclose(in);
  return info;
}

std::string frame_row_text(const ViewFrame& frame) {
  char row[VIEW_LINE_MAX * 2 + 64];
  std::snprintf(row, sizeof row, "%*s%*s", kFrameNumberColumns, frame.text.c_str(),
                kViewNameColumns, frame.view.c_str());
  return row;
}

ImageExtent make_extent(int x_max, int y_max, double scale) {
  ImageExtent e;
  e.x_max = x_max;
  e.y_max = y_max;
  e.scale = scale;
  e.width = scaled_size(x_max, scale);
  e.height = scaled_size(y_max, scale);
  e.region.left = e.region.top = 0;
  e.region.right = (double(x_max) + 1) * scale - 1;
  e.region.bottom = (double(y_max) + 1) * scale - 1;
  set_whole(&e);
  return e;
}

std::string extent_text(const ImageExtent& e) {
  return "(" + std::to_string(e.width - 1) + "," + std::to_string(e.height - 1) + ")";
}

void rescale(ImageExtent* e, double new_scale) {
  const double old_scale = e->scale;
  const double ratio = new_scale / old_scale;
  Region& r = e->region;
  r.left *= ratio;
  r.top *= ratio;
  r.right = (r.right + 1) / old_scale * new_scale - 1;
  r.bottom = (r.bottom + 1) / old_scale * new_scale - 1;
  e->scale = new_scale;
  e->width = scaled_size(e->x_max, new_scale);
  e->height = scaled_size(e->y_max, new_scale);
  set_whole(e);
  // A region scaled down to less than a pixel keeps the pixel it begins at.
  r.iright = std::max(r.iright, r.ileft);
  r.ibottom = std::max(r.ibottom, r.itop);
}

bool set_region_value(ImageExtent* e, RegionSide side, long value) {
  const long limit = side == REGION_LEFT || side == REGION_RIGHT ? e->width : e->height;
  if (value <= -1 || value >= limit) return false;
  Region& r = e->region;
  const double v = double(value);
  switch (side) {
    case REGION_LEFT: r.left = v; break;
    case REGION_TOP: r.top = v; break;
    case REGION_RIGHT: r.right = v; break;
    case REGION_BOTTOM: r.bottom = v; break;
  }
  set_whole(e);
  if (r.ileft > r.iright) std::swap(r.left, r.right), std::swap(r.ileft, r.iright);
  if (r.itop > r.ibottom) std::swap(r.top, r.bottom), std::swap(r.itop, r.ibottom);
  return true;
}

bool in_preview(int x, int y) {
  return x >= PREVIEW_CLICK_X1 && x <= PREVIEW_X2 && y >= PREVIEW_CLICK_Y1 && y <= PREVIEW_Y2;
}

std::vector<int> grid_columns(int n) {
  std::vector<int> xs;
  for (int k = 1; k < n; ++k) xs.push_back(PREVIEW_X1 + k * PREVIEW_GRID_WIDTH / n);
  return xs;
}

std::vector<int> grid_rows(int n) {
  std::vector<int> ys;
  for (int k = 1; k < n; ++k) ys.push_back(PREVIEW_Y1 + k * PREVIEW_GRID_HEIGHT / n);
  return ys;
}

Outline region_outline(const ImageExtent& e) {
  const Region& r = e.region;
  auto x = [&](double v) {
    return clamp_to(int(v / e.width * PREVIEW_WIDTH + PREVIEW_CLICK_X1 + 0.5), PREVIEW_X1, PREVIEW_X2);
  };
  auto y = [&](double v) {
    return clamp_to(int(v / e.height * PREVIEW_HEIGHT + PREVIEW_CLICK_Y1 + 0.5), PREVIEW_Y1, PREVIEW_Y2);
  };
  return Outline{x(r.ileft), y(r.itop), x(r.iright), y(r.ibottom)};
}

void set_region_to_cell(ImageExtent* e, int n, int x, int y) {
  n = clamp_to(n, GRID_DIVISIONS_MIN, GRID_DIVISIONS_MAX);
  const int c = clamp_to((x - PREVIEW_CLICK_X1) * n / PREVIEW_WIDTH, 0, n - 1);
  const int row = clamp_to((y - PREVIEW_CLICK_Y1) * n / PREVIEW_HEIGHT, 0, n - 1);
  Region& r = e->region;
  r.left = int(double(c) / n * e->width);
  r.right = int(double(c + 1) / n * e->width - 1);
  r.top = int(double(row) / n * e->height);
  r.bottom = int(double(row + 1) / n * e->height - 1);
  // A cell narrower than a pixel of the image still holds one.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  set_whole(e);
}

int preview_column(const ImageExtent& e, int x) {
  const double v = double(x - PREVIEW_CLICK_X1) / PREVIEW_WIDTH * e.width;
  return clamp_to(whole_to_nearest(v), 0, e.width - 1);
}

int preview_row(const ImageExtent& e, int y) {
  const double v = double(y - PREVIEW_CLICK_Y1) / PREVIEW_HEIGHT * e.height;
  return clamp_to(whole_to_nearest(v), 0, e.height - 1);
}

void set_region_corners(ImageExtent* e, int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  Region& r = e->region;
  r.left = left, r.top = top, r.right = right, r.bottom = bottom;
  set_whole(e);
}
