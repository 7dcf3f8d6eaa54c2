// The pixel rules of the drawing primitives (docs/rasterisation.md). Everything is
// computed with exact integer arithmetic from the primitive's own coordinates, row by row
// inside the clip rectangle: nothing walks pixels outside it, so a line a hundred million
// pixels long costs no more than one across the clip.
#include "platform/win/raster.h"

#include <algorithm>
#include <cstdlib>

namespace platwin {

namespace {

bool in_limit(int v) { return v >= -kRasterLimit && v <= kRasterLimit; }
bool in_limit(POINT p) { return in_limit(p.x) && in_limit(p.y); }
bool in_limit(const RECT& r) {
  return in_limit(r.left) && in_limit(r.top) && in_limit(r.right) && in_limit(r.bottom);
}

// Floor and ceiling of n / d for d > 0.
int64_t floor_div(int64_t n, int64_t d) {
  int64_t q = n / d;
  if ((n % d != 0) && (n < 0)) --q;
  return q;
}
int64_t ceil_div(int64_t n, int64_t d) { return -floor_div(-n, d); }

void push_clipped(int y, int64_t x0, int64_t x1, const RECT& clip, Spans* out) {
  if (y < clip.top || y >= clip.bottom) return;
  x0 = std::max<int64_t>(x0, clip.left);
  x1 = std::min<int64_t>(x1, clip.right);
  if (x0 < x1) out->push_back(Span{y, static_cast<int>(x0), static_cast<int>(x1)});
}

// The one-pixel walk from a towards b. Pixel k (0 <= k < n) steps k along the major axis
// (x when |dx| >= |dy|); its minor coordinate is the exact one rounded to the nearest
// pixel, a half going to the smaller coordinate, so the walk from b to a covers the same
// pixels (with a in place of b).
class Walk {
 public:
  Walk(POINT a, POINT b) : x0_(a.x), y0_(a.y) {
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    x_major_ = std::llabs(dx) >= std::llabs(dy);
    n_ = x_major_ ? std::llabs(dx) : std::llabs(dy);
    step_ = x_major_ ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
    minor_ = x_major_ ? dy : dx;
  }
  int64_t length() const { return n_; }
  int64_t x(int64_t k) const { return x_major_ ? x0_ + step_ * k : x0_ + minor(k); }
  int64_t y(int64_t k) const { return x_major_ ? y0_ + minor(k) : y0_ + step_ * k; }
  // Pixels k in [first, last) whose y lies in [top, bottom] (both monotone in k).
  void rows(int64_t top, int64_t bottom, int64_t* first, int64_t* last) const {
    range([this](int64_t k) { return y(k); }, top, bottom, first, last);
  }
  void columns(int64_t left, int64_t right, int64_t* first, int64_t* last) const {
    range([this](int64_t k) { return x(k); }, left, right, first, last);
  }

 private:
  // ceil(k * minor / n - 1/2): the nearest pixel, halves to the smaller coordinate.
  int64_t minor(int64_t k) const { return ceil_div(2 * k * minor_ - n_, 2 * n_); }

  template <typename F>
  void range(F coord, int64_t lo, int64_t hi, int64_t* first, int64_t* last) const {
    const bool rising = coord(n_ - 1) >= coord(0);
    // First k at which `past(k)` holds, for a predicate false then true along the walk.
    auto search = [this](auto past) {
      int64_t a = 0, b = n_;
      while (a < b) {
        const int64_t m = a + (b - a) / 2;
        if (past(m))
          b = m;
        else
          a = m + 1;
      }
      return a;
    };
    if (rising) {
      *first = search([&](int64_t k) { return coord(k) >= lo; });
      *last = search([&](int64_t k) { return coord(k) > hi; });
    } else {
      *first = search([&](int64_t k) { return coord(k) <= hi; });
      *last = search([&](int64_t k) { return coord(k) < lo; });
    }
    if (*last < *first) *last = *first;
  }

  int64_t x0_, y0_;
  bool x_major_ = true;
  int64_t n_ = 0;
  int64_t step_ = 1;
  int64_t minor_ = 0;
};

// The pixels k of the walk in [first, last) on row `y`, clipped: one run of columns.
void walk_row(const Walk& walk, int64_t first, int64_t last, int y, const RECT& clip,
              Spans* out) {
  if (first >= last) return;
  const int64_t xa = walk.x(first), xb = walk.x(last - 1);
  push_clipped(y, std::min(xa, xb), std::max(xa, xb) + 1, clip, out);
}

// Rows of `clip` the walk may touch, with the pixels [kx0, kx1) that lie in its columns.
bool walk_window(const Walk& walk, const RECT& clip, int64_t* kx0, int64_t* kx1) {
  if (walk.length() == 0 || clip.left >= clip.right || clip.top >= clip.bottom) return false;
  walk.columns(clip.left, int64_t(clip.right) - 1, kx0, kx1);
  return *kx0 < *kx1;
}

// Calls row(y, first, last) for each row of the clip that steps [kx0, kx1) of the walk
// reach, with the steps [first, last) that lie on that row.
template <typename Row>
void each_walk_row(const Walk& walk, const RECT& clip, int64_t kx0, int64_t kx1, Row row) {
  const int64_t ya = walk.y(kx0), yb = walk.y(kx1 - 1);
  const int64_t top = std::max<int64_t>(std::min(ya, yb), clip.top);
  const int64_t bottom = std::min<int64_t>(std::max(ya, yb), int64_t(clip.bottom) - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    int64_t first = 0, last = 0;
    walk.rows(y, y, &first, &last);
    row(static_cast<int>(y), std::max(first, kx0), std::min(last, kx1));
  }
}

}  // namespace

void raster_line(POINT a, POINT b, const RECT& clip, Spans* out) {
  if (!in_limit(a) || !in_limit(b)) return;
  const Walk walk(a, b);
  int64_t kx0 = 0, kx1 = 0;
  if (!walk_window(walk, clip, &kx0, &kx1)) return;
  each_walk_row(walk, clip, kx0, kx1, [&](int y, int64_t first, int64_t last) {
    walk_row(walk, first, last, y, clip, out);
  });
}

void raster_dotted_line(POINT a, POINT b, const RECT& clip, int64_t* phase, Spans* on,
                        Spans* gaps) {
  if (!in_limit(a) || !in_limit(b)) return;
  const Walk walk(a, b);
  constexpr int64_t kPeriod = kDotOn + kDotOff;
  const int64_t start = ((*phase % kPeriod) + kPeriod) % kPeriod;
  *phase = start + walk.length() % kPeriod;
  int64_t kx0 = 0, kx1 = 0;
  if (!walk_window(walk, clip, &kx0, &kx1)) return;
  each_walk_row(walk, clip, kx0, kx1, [&](int y, int64_t first, int64_t last) {
    // Runs of equal state along the walk (pixels k on one row have adjacent columns).
    for (int64_t k = first; k < last;) {
      const int64_t at = (start + k) % kPeriod;
      const bool drawn = at < kDotOn;
      const int64_t run_end = std::min(last, k + (drawn ? kDotOn - at : kPeriod - at));
      walk_row(walk, k, run_end, y, clip, drawn ? on : gaps);
      k = run_end;
    }
  });
}

void raster_wide_polyline(const POINT* points, int count, bool closed, int width,
                          const RECT& clip, Spans* out) {
  if (!points || count < 2 || width < 1) return;
  for (int i = 0; i < count; ++i)
    if (!in_limit(points[i])) return;
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  // The nib at pixel (x, y) covers [x - before, x - before + width) and the same rows.
  const int64_t before = width / 2, after = int64_t(width) - 1 - before;
  Spans spans;
  const int segments = closed ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    const Walk walk(points[i], points[(i + 1) % count]);
    if (walk.length() == 0) continue;
    // Pixels whose nib can reach the clip's columns.
    int64_t kx0 = 0, kx1 = 0;
    walk.columns(clip.left - after, int64_t(clip.right) - 1 + before, &kx0, &kx1);
    if (kx0 >= kx1) continue;
    const int64_t ya = walk.y(kx0), yb = walk.y(kx1 - 1);
    const int64_t top = std::max<int64_t>(std::min(ya, yb) - before, clip.top);
    const int64_t bottom =
        std::min<int64_t>(std::max(ya, yb) + after, int64_t(clip.bottom) - 1);
    for (int64_t y = top; y <= bottom; ++y) {
      // The pixels whose nib covers row y, and the columns their nibs cover together.
      int64_t first = 0, last = 0;
      walk.rows(y - after, y + before, &first, &last);
      first = std::max(first, kx0);
      last = std::min(last, kx1);
      if (first >= last) continue;
      const int64_t xa = walk.x(first), xb = walk.x(last - 1);
      push_clipped(static_cast<int>(y), std::min(xa, xb) - before,
                   std::max(xa, xb) + after + 1, clip, &spans);
    }
  }
  raster_normalise(&spans);
  out->insert(out->end(), spans.begin(), spans.end());
}

void raster_rect(const RECT& r, const RECT& clip, Spans* out) {
  const int top = std::max(r.top, clip.top), bottom = std::min(r.bottom, clip.bottom);
  for (int y = top; y < bottom; ++y) push_clipped(y, r.left, r.right, clip, out);
}

void raster_rect_frame(const RECT& r, int width, const RECT& clip, Spans* out) {
  if (width < 1 || r.left >= r.right || r.top >= r.bottom) return;
  const int64_t inner_left = int64_t(r.left) + width, inner_right = int64_t(r.right) - width;
  const int64_t inner_top = int64_t(r.top) + width, inner_bottom = int64_t(r.bottom) - width;
  const bool hollow = inner_left < inner_right && inner_top < inner_bottom;
  const int top = std::max(r.top, clip.top), bottom = std::min(r.bottom, clip.bottom);
  for (int y = top; y < bottom; ++y) {
    if (!hollow || y < inner_top || y >= inner_bottom) {
      push_clipped(y, r.left, r.right, clip, out);
    } else {
      push_clipped(y, r.left, inner_left, clip, out);
      push_clipped(y, inner_right, r.right, clip, out);
    }
  }
}

void raster_focus_frame(const RECT& r, const RECT& clip, Spans* out) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  auto even = [](int64_t x, int64_t y) { return ((x + y) & 1) == 0; };
  auto dotted_row = [&](int y) {
    const int64_t left = std::max(r.left, clip.left), right = std::min(r.right, clip.right);
    for (int64_t x = left; x < right; ++x)
      if (even(x, y)) push_clipped(y, x, x + 1, clip, out);
  };
  const int top = std::max(r.top, clip.top), bottom = std::min(r.bottom, clip.bottom);
  for (int y = top; y < bottom; ++y) {
    if (y == r.top || y == r.bottom - 1) {
      dotted_row(y);
      continue;
    }
    if (even(r.left, y)) push_clipped(y, r.left, int64_t(r.left) + 1, clip, out);
    if (r.right - 1 > r.left && even(int64_t(r.right) - 1, y))
      push_clipped(y, int64_t(r.right) - 1, r.right, clip, out);
  }
}

// ---- Ellipses ------------------------------------------------------------------------

namespace {

uint64_t isqrt(uint64_t v) {
  uint64_t r = 0;
  for (uint64_t bit = uint64_t(1) << 62; bit != 0; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// The row spans of the ellipse inscribed in a box. In doubled coordinates about the
// box's centre a pixel's centre is u = 2x + 1 - (left + right), v = 2y + 1 - (top +
// bottom), and it is inside when u^2 H^2 + v^2 W^2 <= W^2 H^2. The middle row(s) and
// column(s) reach the edges of the box, so that a thin ellipse still touches all four.
class EllipseRows {
 public:
  explicit EllipseRows(const RECT& box) : box_(box) {
    w_ = int64_t(box.right) - box.left;
    h_ = int64_t(box.bottom) - box.top;
    if (w_ < 1 || h_ < 1) w_ = h_ = 0;
  }
  bool empty() const { return w_ == 0; }
  // Columns [*x0, *x1) of row y; false when the row holds no pixel.
  bool row(int64_t y, int64_t* x0, int64_t* x1) const {
    if (empty() || y < box_.top || y >= box_.bottom) return false;
    const int64_t v = 2 * y + 1 - (int64_t(box_.top) + box_.bottom);
    const int64_t sum = int64_t(box_.left) + box_.right - 1;
    // The middle row (two rows when the height is even) spans the whole width.
    if (std::llabs(v) <= (h_ & 1 ? 0 : 1)) {
      *x0 = box_.left;
      *x1 = box_.right;
      return true;
    }
    using U = unsigned __int128;
    const U limit = U(w_ * w_) * U(h_ * h_ - v * v) / U(h_ * h_);
    int64_t u = static_cast<int64_t>(isqrt(static_cast<uint64_t>(limit)));
    // u has the parity of w + 1 (pixel centres lie on half pixels when w is even).
    if (((u + w_ + 1) & 1) != 0) --u;
    // The middle column (two when the width is even) spans the whole height.
    u = std::max<int64_t>(u, w_ & 1 ? 0 : 1);
    *x0 = (sum - u) / 2;
    *x1 = (sum + u) / 2 + 1;
    return true;
  }

 private:
  RECT box_;
  int64_t w_ = 0, h_ = 0;
};

// Columns of row y that belong to the outline: the row less its inner part.
void frame_row(int y, int64_t x0, int64_t x1, int64_t in0, int64_t in1, const RECT& clip,
               Spans* out) {
  if (in0 >= in1) {
    push_clipped(y, x0, x1, clip, out);
    return;
  }
  push_clipped(y, x0, in0, clip, out);
  push_clipped(y, in1, x1, clip, out);
}

// The outline rows of raster_ellipse_frame, handed to `emit(y, x0, x1, in0, in1)`.
template <typename Emit>
void ellipse_frame_rows(const RECT& box, int width, const RECT& clip, Emit emit) {
  if (width < 1 || !in_limit(box)) return;
  const EllipseRows outer(box);
  if (outer.empty()) return;
  RECT inset = box;
  inset.left = box.left + std::min(width, kRasterLimit);
  inset.top = box.top + std::min(width, kRasterLimit);
  inset.right = box.right - std::min(width, kRasterLimit);
  inset.bottom = box.bottom - std::min(width, kRasterLimit);
  const EllipseRows inner(inset);
  const int top = std::max(box.top, clip.top), bottom = std::min(box.bottom, clip.bottom);
  for (int y = top; y < bottom; ++y) {
    int64_t x0 = 0, x1 = 0;
    if (!outer.row(y, &x0, &x1)) continue;
    int64_t in0 = 0, in1 = 0;
    if (width == 1) {
      // Inner pixels have all four neighbours inside the ellipse.
      int64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
      if (outer.row(int64_t(y) - 1, &a0, &a1) && outer.row(int64_t(y) + 1, &b0, &b1)) {
        in0 = std::max({x0 + 1, a0, b0});
        in1 = std::min({x1 - 1, a1, b1});
      }
    } else if (!inner.row(y, &in0, &in1)) {
      in0 = in1 = 0;
    }
    emit(y, x0, x1, in0, in1);
  }
}

// Angles counter-clockwise from a start direction, compared exactly. Vectors are in
// doubled pixel units with y pointing up.
struct Vec {
  int64_t x = 0, y = 0;
};
int64_t cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
int64_t dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
// 0 for angles in [0, pi) from `from`, 1 for [pi, 2 pi).
int half(Vec from, Vec v) {
  const int64_t c = cross(from, v);
  return (c > 0 || (c == 0 && dot(from, v) > 0)) ? 0 : 1;
}
// Whether the angle from `from` to a is at most the angle from `from` to b.
bool angle_le(Vec from, Vec a, Vec b) {
  const int ha = half(from, a), hb = half(from, b);
  if (ha != hb) return ha < hb;
  return cross(a, b) >= 0;
}

}  // namespace

void raster_ellipse(const RECT& box, const RECT& clip, Spans* out) {
  if (!in_limit(box)) return;
  const EllipseRows rows(box);
  const int top = std::max(box.top, clip.top), bottom = std::min(box.bottom, clip.bottom);
  for (int y = top; y < bottom; ++y) {
    int64_t x0 = 0, x1 = 0;
    if (rows.row(y, &x0, &x1)) push_clipped(y, x0, x1, clip, out);
  }
}

void raster_ellipse_frame(const RECT& box, int width, const RECT& clip, Spans* out) {
  ellipse_frame_rows(box, width, clip,
                     [&](int y, int64_t x0, int64_t x1, int64_t in0, int64_t in1) {
                       frame_row(y, x0, x1, in0, in1, clip, out);
                     });
}

void raster_arc(const RECT& box, POINT start, POINT end, int width, const RECT& clip,
                Spans* out) {
  if (!in_limit(box) || !in_limit(start) || !in_limit(end)) return;
  const int64_t sx = int64_t(box.left) + box.right, sy = int64_t(box.top) + box.bottom;
  auto direction = [&](POINT p) {
    Vec v{2 * int64_t(p.x) - sx, sy - 2 * int64_t(p.y)};
    if (v.x == 0 && v.y == 0) v.x = 1;  // a point at the centre: the ray to the right
    return v;
  };
  const Vec from = direction(start), to = direction(end);
  const bool whole = cross(from, to) == 0 && dot(from, to) > 0;
  Spans frame;
  raster_ellipse_frame(box, width, clip, &frame);
  for (const Span& s : frame) {
    int64_t run = s.x0;
    for (int64_t x = s.x0; x <= s.x1; ++x) {
      bool inside = false;
      if (x < s.x1) {
        const Vec p{2 * int64_t(x) + 1 - sx, sy - 2 * int64_t(s.y) - 1};
        inside = whole || (p.x == 0 && p.y == 0) || angle_le(from, p, to);
      }
      if (!inside) {
        if (run < x) out->push_back(Span{s.y, static_cast<int>(run), static_cast<int>(x)});
        run = x + 1;
      }
    }
  }
}

void raster_ellipse_dots(const RECT& box, const Spans& outline, Spans* dots, Spans* gaps) {
  if (!in_limit(box)) return;
  const int64_t w = int64_t(box.right) - box.left, h = int64_t(box.bottom) - box.top;
  const int64_t sx = int64_t(box.left) + box.right, sy = int64_t(box.top) + box.bottom;
  for (const Span& s : outline) {
    for (int64_t x = s.x0; x < s.x1; ++x) {
      // The outline runs across where the normal (u / w^2, v / h^2) is steeper than
      // diagonal: |v| w^2 >= |u| h^2.
      const int64_t u = 2 * x + 1 - sx, v = 2 * int64_t(s.y) + 1 - sy;
      using I = __int128;
      const bool across = I(v < 0 ? -v : v) * w * w >= I(u < 0 ? -u : u) * h * h;
      const int64_t step = across ? x - box.left : int64_t(s.y) - box.top;
      Spans* to = (step & 1) == 0 ? dots : gaps;
      if (!to->empty() && to->back().y == s.y && to->back().x1 == x)
        ++to->back().x1;
      else
        to->push_back(Span{s.y, static_cast<int>(x), static_cast<int>(x) + 1});
    }
  }
}

void raster_subtract(const Spans& shape, const Spans& outline, Spans* out) {
  size_t cut = 0;
  for (const Span& s : shape) {
    while (cut < outline.size() &&
           (outline[cut].y < s.y || (outline[cut].y == s.y && outline[cut].x1 <= s.x0)))
      ++cut;
    int x = s.x0;
    for (size_t i = cut; i < outline.size() && outline[i].y == s.y && outline[i].x0 < s.x1;
         ++i) {
      if (outline[i].x0 > x) out->push_back(Span{s.y, x, outline[i].x0});
      x = std::max(x, outline[i].x1);
    }
    if (x < s.x1) out->push_back(Span{s.y, x, s.x1});
  }
}

RECT raster_pen_box(const RECT& box, int width) {
  RECT r = box;
  if (width <= 1) return r;
  const int64_t before = width / 2, after = (int64_t(width) - 1) / 2;
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kRasterLimit, kRasterLimit));
  };
  r.left = clamp(box.left - before);
  r.top = clamp(box.top - before);
  r.right = clamp(box.right + after);
  r.bottom = clamp(box.bottom + after);
  return r;
}

// ---- Polygons ------------------------------------------------------------------------

namespace {

struct Edge {
  int64_t x0, y0, x1, y1;  // y0 < y1
  int direction;           // +1 drawn downwards, -1 upwards
};

// First column whose centre is at or right of the edge on row y: ceil(x - 1/2) where x
// is where the edge crosses the row's centre line y + 1/2.
int64_t crossing(const Edge& e, int64_t y) {
  const int64_t dy = e.y1 - e.y0;
  const int64_t n = (2 * e.x0 - 1) * dy + (2 * y + 1 - 2 * e.y0) * (e.x1 - e.x0);
  return ceil_div(n, 2 * dy);
}

}  // namespace

void raster_polygon(const POINT* points, int count, FillRule rule, const RECT& clip,
                    Spans* out) {
  if (!points || count < 3 || clip.left >= clip.right || clip.top >= clip.bottom) return;
  std::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const POINT a = points[i], b = points[(i + 1) % count];
    if (!in_limit(a) || !in_limit(b)) return;
    if (a.y == b.y) continue;  // a row's centre line never crosses a level edge
    if (a.y < b.y)
      edges.push_back(Edge{a.x, a.y, b.x, b.y, 1});
    else
      edges.push_back(Edge{b.x, b.y, a.x, a.y, -1});
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  int64_t top = edges.front().y0, bottom = top;
  for (const Edge& e : edges) bottom = std::max(bottom, e.y1);
  top = std::max<int64_t>(top, clip.top);
  bottom = std::min<int64_t>(bottom, clip.bottom);

  // An edge covers the rows y0 <= y < y1: the centre line y + 1/2 lies within it.
  std::vector<const Edge*> active;
  std::vector<std::pair<int64_t, int>> cross_at;
  size_t next = 0;
  for (int64_t y = top; y < bottom; ++y) {
    while (next < edges.size() && edges[next].y0 <= y) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [y](const Edge* e) { return e->y1 <= y; }),
                 active.end());
    cross_at.clear();
    for (const Edge* e : active) cross_at.emplace_back(crossing(*e, y), e->direction);
    std::sort(cross_at.begin(), cross_at.end());
    // Sweep left to right: a pixel x is inside by the crossings at or left of it.
    int winding = 0;
    for (size_t i = 0; i < cross_at.size();) {
      const int64_t x = cross_at[i].first;
      while (i < cross_at.size() && cross_at[i].first == x) {
        winding += rule == FillRule::kWinding ? cross_at[i].second : 1;
        ++i;
      }
      const bool inside = rule == FillRule::kWinding ? winding != 0 : (winding & 1) != 0;
      if (inside && i < cross_at.size())
        push_clipped(static_cast<int>(y), x, cross_at[i].first, clip, out);
    }
  }
}

void raster_normalise(Spans* spans) {
  std::sort(spans->begin(), spans->end(), [](const Span& a, const Span& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  size_t kept = 0;
  for (const Span& s : *spans) {
    if (s.x0 >= s.x1) continue;
    if (kept > 0 && (*spans)[kept - 1].y == s.y && (*spans)[kept - 1].x1 >= s.x0) {
      (*spans)[kept - 1].x1 = std::max((*spans)[kept - 1].x1, s.x1);
      continue;
    }
    (*spans)[kept++] = s;
  }
  spans->resize(kept);
}

}  // namespace platwin
