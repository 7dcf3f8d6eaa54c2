// The view file reader of the render form and its size and region arithmetic.
#include "qzx/viewfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"

namespace {

// The preview's largest size in design pixels, and the screen those are given for.
constexpr int kPreviewWidth = 125, kPreviewHeight = 72;
// The width the frame lists' rows right-align a frame's name in.
constexpr size_t kRowNameWidth = 18;
constexpr int kDesignScreenWidth = 973, kDesignScreenHeight = 730;
constexpr char kViewFileExtension[] = ".kxa";
// A view file is read up to this size; what follows is not looked at.
constexpr size_t kViewFileMax = 16u << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

// "KEY = " at the start of the line (blanks optional); the rest after it.
bool take_key(std::string_view line, std::string_view key, std::string_view* rest) {
  line = skip_blanks(line);
  if (line.substr(0, key.size()) != key) return false;
  line = skip_blanks(line.substr(key.size()));
  if (line.empty() || line.front() != '=') return false;
  *rest = skip_blanks(line.substr(1));
  return true;
}

// A decimal number with an optional sign at the start of the text; false when there is
// none or it does not fit a long.
bool take_number(std::string_view s, long* value) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  long v = 0;
  for (; !s.empty() && s.front() >= '0' && s.front() <= '9'; s.remove_prefix(1)) {
    if (v > (VIEW_COORD_MAX + 1) * 1000) return false;  // far outside every range used
    v = v * 10 + (s.front() - '0');
  }
  *value = negative ? -v : v;
  return true;
}

bool keyed_number(std::string_view line, std::string_view key, long* value) {
  std::string_view rest;
  return take_key(line, key, &rest) && take_number(rest, value);
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.size() > VIEW_LINE_MAX) line = line.substr(0, VIEW_LINE_MAX);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool blank_line(std::string_view line) { return skip_blanks(line).empty(); }

}  // namespace

void parse_view_file(std::string_view text, ViewFileResult* result) {
  const std::vector<std::string_view> lines = lines_of(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    long value = 0;
    std::string_view rest;
    if (keyed_number(lines[i], "X_max", &value)) {
      if (value >= 0 && value <= VIEW_COORD_MAX) result->width = int(value) + 1;
    } else if (keyed_number(lines[i], "Y_max", &value)) {
      if (value >= 0 && value <= VIEW_COORD_MAX) result->height = int(value) + 1;
    } else if (take_key(lines[i], "Name", &rest)) {
      while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
      if (rest.empty()) continue;
      std::string name(rest.substr(0, VIEW_NAME_READ).substr(0, VIEW_NAME_KEPT));
      // Its frame is the next line that holds anything.
      size_t next = i + 1;
      while (next < lines.size() && blank_line(lines[next])) ++next;
      if (next < lines.size() && keyed_number(lines[next], "Frame", &value)) {
        i = next;
        if (value != 0 && value >= -VIEW_COORD_MAX * 1000 && value <= VIEW_COORD_MAX * 1000)
          result->frames.push_back(ViewFrame{int(value), std::move(name)});
      }
    }
  }
  // Ordered once at the end: frames put in their place one by one cost a move of all
  // those after it each, which made a long file in falling order minutes of work.
  std::stable_sort(result->frames.begin(), result->frames.end(),
                   [](const ViewFrame& a, const ViewFrame& b) { return a.number < b.number; });
}

ViewFileResult read_view_file(const std::string& path) {
  ViewFileResult result;
  FILE* f = plat_fopen_regular(path.c_str());
  if (!f) return result;
  result.found = true;
  std::string text;
  char buffer[8192];
  size_t n = 0;
  while (text.size() < kViewFileMax && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  std::fclose(f);
  parse_view_file(text, &result);
  return result;
}

std::string view_file_of(const std::string& design_dir, const std::string& design_name) {
  const size_t dot = design_name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? design_name : design_name.substr(0, dot);
  return design_dir + "/" + stem + kViewFileExtension;
}

std::string frame_row(const ViewFrame& frame) {
  char head[32];
  std::snprintf(head, sizeof head, " %5d", frame.number);
  std::string row = head;
  // A long name still gets a blank before it: one that begins with a digit would
  // otherwise run into the number and the row would name another frame.
  row.append(frame.name.size() < kRowNameWidth ? kRowNameWidth - frame.name.size() : 1, ' ');
  return row + frame.name;
}

bool frame_of_row(std::string_view row, int* number) {
  long value = 0;
  if (!take_number(skip_blanks(row), &value)) return false;
  *number = int(value);
  return true;
}

int scaled_size(int unscaled, double scale) {
  const double scaled = double(unscaled) * scale;
  if (!(scaled >= 1)) return 1;
  if (scaled > double(VIEW_COORD_MAX + 1) * 10) return (VIEW_COORD_MAX + 1) * 10;
  return int(scaled);
}

int rescale_coordinate(int value, int old_size, int new_size) {
  if (value <= 0 || old_size <= 0) return value;
  const long long scaled = (long long)value * new_size / old_size;
  return int(std::min<long long>(scaled, new_size - 1));
}

PreviewSize preview_size(int screen_width, int screen_height, int w0, int h0) {
  const int sw = std::min(screen_width, kDesignScreenWidth);
  const int sh = std::min(screen_height, kDesignScreenHeight);
  const int largest_w = kPreviewWidth * sw / kDesignScreenWidth;
  const int largest_h = kPreviewHeight * sh / kDesignScreenHeight;
  w0 = std::max(w0, 1);
  h0 = std::max(h0, 1);
  PreviewSize p;
  p.width = largest_w;
  p.height = int((long long)largest_w * h0 / w0);
  if (p.height > largest_h) {
    p.height = largest_h;
    p.width = int((long long)w0 * largest_h / h0);
  }
  return p;
}

int preview_to_image(int offset, int extent, int size) {
  if (extent <= 0 || size <= 0) return 0;
  const long long v = (long long)size * offset / extent;
  return int(std::clamp<long long>(v, 0, size - 1));
}

CellSpan grid_cell(int pixel, int size, int divisions) {
  divisions = std::max(divisions, 1);
  for (int k = 0; k < divisions; ++k) {
    const int end = int((long long)(k + 1) * size / divisions);
    if (pixel < end || k == divisions - 1) {
      CellSpan c;
      c.first = int((long long)k * size / divisions);
      c.last = k == divisions - 1 ? size - 1 : end - 1;
      return c;
    }
  }
  return {};
}

PreviewArea preview_area(int x, int y, int width, int height) {
  PreviewArea a;
  a.left = x + 1;
  a.top = y + 1;
  a.right = x + width - 1;
  a.bottom = y + height - 1;
  return a;
}

std::vector<int> grid_lines(int first, int extent, int divisions) {
  std::vector<int> lines;
  for (int i = 1; i < divisions; ++i) lines.push_back(first + int((long long)i * extent / divisions));
  return lines;
}

PreviewRect region_on_preview(const PreviewArea& area, int w, int h, int x1, int y1, int x2,
                              int y2) {
  auto on = [](int v, int first, int last, int extent, int size) {
    const long long p = first + (size > 0 ? (long long)v * extent / size : 0);
    return int(std::max<long long>(first, std::min<long long>(p, last)));
  };
  PreviewRect r;
  r.x1 = on(std::min(x1, x2), area.left, area.right, area.width(), w);
  r.x2 = on(std::max(x1, x2), area.left, area.right, area.width(), w);
  r.y1 = on(std::min(y1, y2), area.top, area.bottom, area.height(), h);
  r.y2 = on(std::max(y1, y2), area.top, area.bottom, area.height(), h);
  return r;
}

bool near_preview(const PreviewArea& area, int x, int y) {
  return x >= area.left - PREVIEW_PICK_MARGIN && x <= area.right + PREVIEW_PICK_MARGIN &&
         y >= area.top - PREVIEW_PICK_MARGIN && y <= area.bottom + PREVIEW_PICK_MARGIN;
}
