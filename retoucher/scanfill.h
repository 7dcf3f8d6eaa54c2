// The even-odd row fill the shape masks and the text bitmaps share: edges of integer end
// points are sampled at each row's centre, and a row sets every pixel between a pair of
// crossings and every pixel that holds a crossing. Rows are 1-bit, least significant bit
// first; crossings outside the row count at its first or last column.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// One edge, its upper end (the smaller y) first.
struct ScanEdge {
  int32_t xa, ya, xb, yb;
};

// An edge between two points, or false when both ends lie on one row (no crossing).
inline bool make_scan_edge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ScanEdge* e) {
  if (y0 == y1) return false;
  *e = y0 < y1 ? ScanEdge{x0, y0, x1, y1} : ScanEdge{x1, y1, x0, y0};
  return true;
}

// ORs the even-odd fill of the edges on row r (sampled at r + 0.5) into a row of `bits`
// pixels. `xs` is scratch.
inline void fill_scan_row(const std::vector<ScanEdge>& edges, int64_t r, int64_t bits,
                          uint8_t* row, std::vector<int64_t>& xs) {
  if (bits <= 0) return;
  xs.clear();
  const int64_t mid = 2 * r + 1;
  for (const ScanEdge& e : edges) {
    const int64_t top = 2 * int64_t(e.ya), bottom = 2 * int64_t(e.yb);
    if (!(top < mid && mid < bottom)) continue;
    int64_t x = int64_t(e.xa) + (int64_t(e.xb) - e.xa) * (mid - top) / (bottom - top);
    xs.push_back(std::clamp<int64_t>(x, 0, bits - 1));
  }
  if (xs.empty()) return;
  std::sort(xs.begin(), xs.end());
  auto set_span = [&](int64_t a, int64_t b) {
    for (int64_t j = a; j <= b; ++j) row[j >> 3] |= uint8_t(1u << (j & 7));
  };
  size_t i = 0;
  for (; i + 1 < xs.size(); i += 2) set_span(xs[i], xs[i + 1]);
  // A crossing left over keeps the running count odd to the row's end.
  if (i < xs.size()) set_span(xs[i], bits - 1);
}
