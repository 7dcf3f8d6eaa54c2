/*
 * Does the arithmetic of half-open rectangles and keeps a region as a list of non-empty pieces
 * that never overlap. Every change goes through that list: adding first cuts the new rectangle out
 * of the old pieces and then appends it whole, while cutting replaces each piece with what is left
 * of it. Emptiness tests and intersections underlie all of it, so a rectangle without area never
 * becomes a piece.
 */
#include "platform/win/region.h"

#include <algorithm>

namespace platwin {

bool rect_empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT rect_intersection(const RECT& a, const RECT& b) {
  RECT r;
  r.left = std::max(a.left, b.left);
  r.top = std::max(a.top, b.top);
  r.right = std::min(a.right, b.right);
  r.bottom = std::min(a.bottom, b.bottom);
  // Rectangles that only touch, such as columns 0 to 5 and 5 to 9, end here with left equal to
  // right and come back as all zeros.
  if (rect_empty(r)) r = RECT();
  return r;
}

namespace {

// The pieces of `from` outside `cut` (at most four: above, below, left, right).
void difference(const RECT& from, const RECT& cut, std::vector<RECT>* out) {
  const RECT common = rect_intersection(from, cut);
  if (rect_empty(common)) {
    out->push_back(from);
    return;
  }
  auto keep = [out](int left, int top, int right, int bottom) {
    RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    if (!rect_empty(r)) out->push_back(r);
  };
  // The strips above and below take the full width and the side pieces only the common rows, so no
  // pixel lands in two pieces. Cutting (4,4,6,6) from (0,0,10,10) leaves (0,0,10,4), (0,6,10,10),
  // (0,4,4,6) and (6,4,10,6).
  keep(from.left, from.top, from.right, common.top);
  keep(from.left, common.bottom, from.right, from.bottom);
  keep(from.left, common.top, common.left, common.bottom);
  keep(common.right, common.top, from.right, common.bottom);
}

}  // namespace

void Region::add(const RECT& r) {
  if (rect_empty(r)) return;
  // The new rectangle stays whole; what it covers of the old pieces goes.
  subtract(r);
  parts_.push_back(r);
  if (parts_.size() > kMostParts) {
    // Scattered invalidations: paint their bounding box rather than keep them all.
    const RECT all = bounds();
    parts_.assign(1, all);
  }
}

void Region::subtract(const RECT& r) {
  if (rect_empty(r)) return;
  std::vector<RECT> left;
  for (const RECT& have : parts_) difference(have, r, &left);
  parts_.swap(left);
}

// One shift for all pieces and a clip that only shrinks them cannot make them overlap.
void Region::offset_clip(int dx, int dy, const RECT& clip) {
  std::vector<RECT> moved;
  for (RECT r : parts_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    r = rect_intersection(r, clip);
    if (!rect_empty(r)) moved.push_back(r);
  }
  parts_.swap(moved);
}

RECT rects_bounds(const std::vector<RECT>& rects) {
  if (rects.empty()) return RECT();
  RECT b = rects.front();
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

RECT Region::bounds() const { return rects_bounds(parts_); }

bool Region::intersects(const RECT& r) const {
  return std::any_of(parts_.begin(), parts_.end(),
                     [&r](const RECT& p) { return !rect_empty(rect_intersection(p, r)); });
}

}  // namespace platwin
