// An exact area of a window made of rectangles that do not overlap: the update region.
// Adding and taking away keep it exact, so validating part of an invalid area leaves the
// rest.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win/window.h"

namespace platwin {

class Region {
 public:
  // More pieces than this become their bounding box: more is painted, never less.
  static constexpr size_t kMostParts = 256;

  bool empty() const { return parts_.empty(); }
  const std::vector<RECT>& parts() const { return parts_; }
  void clear() { parts_.clear(); }
  // Adds a rectangle (an empty one adds nothing).
  void add(const RECT& r);
  // Takes a rectangle away.
  void subtract(const RECT& r);
  // Moves the area by (dx, dy) and keeps what lies inside `clip`.
  void offset_clip(int dx, int dy, const RECT& clip);
  // Smallest rectangle holding the area; all zero when empty.
  RECT bounds() const;
  bool intersects(const RECT& r) const;

 private:
  std::vector<RECT> parts_;
};

bool rect_empty(const RECT& r);
RECT rect_intersection(const RECT& a, const RECT& b);
// Smallest rectangle holding all of `rects`; all zero for none.
RECT rects_bounds(const std::vector<RECT>& rects);

}  // namespace platwin
