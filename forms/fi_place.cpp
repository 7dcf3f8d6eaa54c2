// Placement of a form on a free part of the screen: the rectangles of the displayed forms
// are obstacles, a depth-first search narrows the screen to a region that holds the form
// beside all of them, and the form is put in that region centred or against its sides.

#include <climits>
#include <cstdint>
#include <vector>

#include "forms/fi_internal.h"

namespace fi {
namespace {

// Widens an obstacle on all four sides: a form at x1 = 100, 50 wide, blocks 98 to 152.
constexpr int kObstacleMargin = 2;
constexpr int kPlacementMargin = 2;  // searched room around the form: 1 pixel each side

struct Region {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Depth in the recursion equals the index of the obstacle being avoided. The list is held by
// reference, so it must outlive the search.
class Search {
 public:
  Search(const std::vector<Region>& obstacles, int flags, int w, int h)
      : obstacles_(obstacles), flags_(flags), w_(w), h_(h) {}

  bool run(size_t i, Region* r) {
    if (i == obstacles_.size()) {
      if (!(flags_ & FI_PLACE_SMALLEST)) return true;
      const int64_t area = int64_t(r->bottom - r->top) * (r->right - r->left);
      if (area <= best_area) {
        best = *r;
        best_area = area;
        found_best = true;
        return false;  // look on for a smaller one
      }
      return true;
    }
    const Region& o = obstacles_[i];
    // Each side must be tried against the region as it came in; without this copy, a failed branch
    // would leave its narrower bounds to the next test.
    const Region saved = *r;
    // With r->top 0, o.top 98 and h 80 the strip above fits, so bottom becomes at most 98. The min
    // keeps a bottom that an earlier obstacle already pulled higher.
    if (o.top - r->top >= h_) {
      r->bottom = std::min(r->bottom, o.top);
      if (run(i + 1, r)) return true;
      *r = saved;
    }
    if (r->bottom - o.bottom >= h_) {
      r->top = std::max(r->top, o.bottom);
      if (run(i + 1, r)) return true;
      *r = saved;
    }
    if (o.left - r->left >= w_) {
      r->right = std::min(r->right, o.left);
      if (run(i + 1, r)) return true;
      *r = saved;
    }
    if (r->right - o.right >= w_) {
      r->left = std::max(r->left, o.right);
      if (run(i + 1, r)) return true;
      *r = saved;
    }
    return false;
  }

  Region best;
  int64_t best_area = INT32_MAX;
  bool found_best = false;

 private:
  const std::vector<Region>& obstacles_;
  int flags_, w_, h_;
};

std::vector<Region> obstacles() {
  std::vector<Region> list;
  // Several window records can yield the same form; a repeat would only add another level to the
  // recursion.
  std::vector<const FI_form*> seen;
  for (int w = 0; w < kWindowRecords; ++w) {
    FI_form* f = nullptr;
    if (FI_get_form_by_window(w, &f) != 0 || !f || f->window < 0) continue;
    bool again = false;
    for (const FI_form* s : seen) again = again || s == f;
    if (again) continue;
    int collapsed = 0;
    env<int (*)(int, int*)>(kInqCollapse)(f->window, &collapsed);
    if (collapsed) continue;
    seen.push_back(f);
    list.push_back({f->x1 - kObstacleMargin, f->y1 - kObstacleMargin,
                    f->x1 + form_width(f) + kObstacleMargin,
                    f->y1 + form_height(f) + kObstacleMargin});
  }
  return list;
}

}  // namespace
}  // namespace fi

using namespace fi;

// Returns 0 even when no free region exists: the whole screen then serves as the region, and the
// result may overlap other forms.
int Find_free_place(int flags, int w, int h, int* x1, int* y1, int* x2, int* y2) {
  const State& s = S();
  int active = 0;
  env<int (*)(int*)>(kActiveScreen)(&active);
  if (active < 0 || active >= kScreenCount) active = 0;
  const int sw = s.screens[active].words[kInfoWidth], sh = s.screens[active].words[kInfoHeight];
  const Region screen{0, 0, sw, sh};
  const std::vector<Region> list = obstacles();
  Search search(list, flags, w, h);
  Region r = screen;
  const bool ended = search.run(0, &r);
  // Under this flag run() can return false after recording a region, so found_best decides instead
  // of ended.
  if (flags & FI_PLACE_SMALLEST) r = search.found_best ? search.best : screen;
  else if (!ended) r = screen;
  int x = 0, y = 0;
  if (flags & FI_PLACE_SCREEN_CENTRE) {
    // Centre on the screen, then shift just enough to enter the region: sw 1000 and w 200 give
    // 400, which a region starting at 500 moves to 500.
    x = (sw - w) / 2;
    if (x < r.left) x = r.left;
    else if (x + w > r.right) x = r.right - w;
    y = (sh - h) / 2;
    if (y < r.top) y = r.top;
    else if (y + h > r.bottom) y = r.bottom - h;
  } else {
    x = (r.left + r.right - w) / 2;
    y = (r.top + r.bottom - h) / 2;
    if (!(flags & FI_PLACE_CENTRED)) {
      if ((flags & FI_PLACE_BOTTOM) && y + h < r.bottom) y = r.bottom - h;
      // Tested after bottom, so top wins when both flags are set; left likewise overrides right.
      if ((flags & FI_PLACE_TOP) && y > r.top) y = r.top;
      if (flags & FI_PLACE_RIGHT) x = r.right - w;
      if (flags & FI_PLACE_LEFT) x = r.left;
    }
  }
  *x1 = x;
  *y1 = y;
  *x2 = x + w;
  *y2 = y + h;
  return 0;
}

int FIf_place_on_screen(FI_form* f, int flags) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Find_free_place(flags, form_width(f) + kPlacementMargin, form_height(f) + kPlacementMargin,
                  &x1, &y1, &x2, &y2);
  // Skips the margin's first pixel: a form 200 wide searches for 202, and a place at 300 puts it
  // at 301 to 501 within 300 to 502.
  return FIf_set_location(f, x1 + 1, y1 + 1);
}
