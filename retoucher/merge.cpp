// Control-point merge pieces (merge.h). The scan conversion walks each row of the polygon,
// takes every edge's run of pixels on it with a flag saying whether the outline crosses the
// row there, and emits the pixels between an entering and a leaving run.
#include "retoucher/merge.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "retoucher/commands.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

namespace {

// Edge runs that one row may hold, counted after runs sharing a vertex are joined; one more makes
// poly_to_rast fail.
constexpr int kMaxRuns = 98;
constexpr size_t kTokenMax = 15;
constexpr int kSpanEnd = -1;
constexpr int kMarkColour = 9;      // reserved colour of the point marks
constexpr int kOutlineColour = -1;  // the polygon's lines
constexpr int kMinVertices = 3;

// The columns one edge covers on a row, start to start + width - 1. The flag is 1 where the
// outline passes from one side of the row to the other, 0 where it touches the row and turns back.
struct EdgeRun {
  int start, width, flag;
};

bool is_separator(char c) { return c == ' ' || c == ',' || c == ';' || c == '\t'; }

// The row of the nearest vertex from `from` (stepping by `step`, wrapping) not on `row`;
// `row` itself when every vertex lies on it.
int next_other_row(const int* v, int ring, int from, int step, int row) {
  int i = from;
  for (int n = 0; n < ring; ++n) {
    if (v[2 * i] != row) return v[2 * i];
    // Adding ring keeps the index from going negative on a backward step: with 4 vertices, 0 steps
    // to 3.
    i = (i + step + ring) % ring;
  }
  return row;
}

// Neighbours on rows 2 and 8 cross row 5 and give 1; neighbours on 2 and 2 make a tip there and
// give 0. A neighbour on the row itself, which next_other_row returns for a wholly flat polygon,
// also gives 0.
int side_flag(int a, int b, int row) { return (a < row && b > row) || (a > row && b < row) ? 1 : 0; }

}  // namespace

// The row must lie between the two ends. Ordering the ends by row first makes an edge cover the
// same pixels whichever way it is walked, unless it is horizontal, where the ends stay as given.
void edge_run(int r0, int c0, int r1, int c1, int row, int* start, int* width) {
  int ya = r0, xa = c0, yb = r1, xb = c1;
  if (ya > yb) std::swap(ya, yb), std::swap(xa, xb);
  const int dy = yb - ya, dx = std::abs(xb - xa), k = row - ya;
  int offset = 0, w = 1;
  if (dx < dy) {
    offset = int(double(k) * dx / dy + 0.5);
  } else {
    // A shallow edge shares its dx + 1 columns out among its dy + 1 rows without gap or overlap:
    // from (0, 0) to (1, 5), row 0 takes columns 0 to 2 and row 1 takes 3 to 5. A horizontal edge
    // lands here too, so dy = 0 never divides.
    const double n = dx + 1, m = dy + 1;
    offset = int(k * n / m + 0.5);
    w = int((k + 1) * n / m - offset + 0.5);
  }
  *start = xb < xa ? xa - offset - w + 1 : xa + offset;
  *width = w;
}

// Success always leaves the end marker in the list, even for fewer than two vertices; failure
// leaves the list empty, without a marker, so the result has to be checked before the spans are
// walked.
int poly_to_rast(const int* v, int count, std::vector<int>* spans) {
  spans->clear();
  if (count < 2) {
    spans->push_back(kSpanEnd);
    return 0;
  }
  // The ring of distinct vertices (the closing one repeats the first).
  const int ring = count - 1;
  int top = v[0], bottom = v[0];
  for (int i = 0; i < count; ++i) top = std::min(top, v[2 * i]), bottom = std::max(bottom, v[2 * i]);
  std::vector<EdgeRun> runs;
  runs.reserve(kMaxRuns + 1);
  for (int y = top; y <= bottom; ++y) {
    runs.clear();
    for (int i = 0; i + 1 < count; ++i) {
      const int r0 = v[2 * i], c0 = v[2 * i + 1], r1 = v[2 * i + 2], c1 = v[2 * i + 3];
      if (y < std::min(r0, r1) || y > std::max(r0, r1)) continue;
      EdgeRun run{0, 0, 1};
      edge_run(r0, c0, r1, c1, y, &run.start, &run.width);
      bool merge_last = false, merge_first = false;
      if (y == r0) {
        if (i == 0) {
          // Edge 0 has no earlier run to join, so it settles the crossing at vertex 0 itself,
          // looking back and ahead past any vertices on this same row. The last edge, arriving at
          // that vertex later, joins the front run.
          const int before = next_other_row(v, ring, ring - 1, -1, y);
          const int after = next_other_row(v, ring, 0, 1, y);
          run.flag = side_flag(before, after, y);
        } else {
          merge_last = true;
        }
      } else if (y == r1) {
        // The flag is decided where an edge arrives at a vertex; the edge leaving it then only
        // widens that run. Were both to carry a flag, one crossing would be counted twice.
        if (i == count - 2) merge_first = true;
        else run.flag = side_flag(next_other_row(v, ring, (i + 1) % ring, 1, y), r0, y);
      }
      if ((merge_last || merge_first) && !runs.empty()) {
        // The two edges meet at the vertex: one run covering both, so that none of the
        // outline's pixels is left for the interior.
        EdgeRun& into = merge_last ? runs.back() : runs.front();
        const int end = std::max(into.start + into.width, run.start + run.width);
        into.start = std::min(into.start, run.start);
        into.width = end - into.start;
        continue;
      }
      if (int(runs.size()) == kMaxRuns) {
        qz_printf(2, "poly_to_rast(): Intersection interval buffer overflow\n");
        spans->clear();
        return -1;
      }
      runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(), [](const EdgeRun& a, const EdgeRun& b) { return a.start < b.start; });
    std::vector<EdgeRun> merged;
    for (const EdgeRun& r : runs) {
      // Runs that overlap or merely touch become one, so a gap of at least one pixel remains
      // between merged runs and no span comes out empty.
      if (!merged.empty() && merged.back().start + merged.back().width >= r.start) {
        EdgeRun& m = merged.back();
        const int end = std::max(m.start + m.width, r.start + r.width);
        m.width = end - m.start;
        // Two crossings in one merged run cancel out: columns 3 to 4 and 5 to 5, both flagged 1,
        // become 3 to 5 with flag 0.
        m.flag = m.flag != r.flag ? 1 : 0;
      } else {
        merged.push_back(r);
      }
    }
    bool inside = false;
    for (size_t j = 0; j + 1 < merged.size(); ++j) {
      // A crossing run toggles inside and a touching run keeps it, so the gap after the run is
      // interior exactly when this test holds. The last run is not visited, having no gap after
      // it.
      if ((merged[j].flag == 1 && !inside) || (merged[j].flag == 0 && inside)) {
        // The end column is exclusive: runs at columns 2 and 6 give the span 3 to 6, that is
        // pixels 3, 4 and 5.
        spans->insert(spans->end(), {y, merged[j].start + merged[j].width, merged[j + 1].start});
        inside = true;
      } else {
        inside = false;
      }
    }
  }
  spans->push_back(kSpanEnd);
  return 0;
}

int parse_int_list(const char* text, int* list, int maximum) {
  int n = 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p && n < maximum) {
    char token[kTokenMax + 1];
    size_t len = 0;
    while (*p && !is_separator(*p)) {
      // Characters past the fifteenth are dropped but still consumed, so a long token yields one
      // number instead of spilling into a second.
      if (len < kTokenMax) token[len++] = *p;
      ++p;
    }
    token[len] = '\0';
    const long value = std::strtol(token, nullptr, 10);
    // A token that does not start with a number is stored as 0 and still counted.
    list[n++] = int(std::clamp<long>(value, INT_MIN, INT_MAX));
    while (is_separator(*p)) ++p;
  }
  return n;
}

void delete_points(double* input_points, double* output_points, double* weights, int* numbers, int* observations,
                   const int* list, int count) {
  for (int k = count - 1; k >= 0; --k) {
    // Each point holds two observations, one for each coordinate. The count is read afresh for
    // every listed number because the previous removal lowered it.
    const int points = *observations / 2;
    int at = -1;
    for (int i = 0; i < points && at < 0; ++i)
      if (numbers[i] == list[k]) at = i;
    if (at < 0) continue;
    // Closes the gap in all four arrays together, so coordinates, weights and number stay at one
    // index and the order of the remaining points is kept.
    for (int i = at; i + 1 < points; ++i) {
      for (int c = 0; c < 2; ++c) {
        input_points[2 * i + c] = input_points[2 * i + 2 + c];
        output_points[2 * i + c] = output_points[2 * i + 2 + c];
        weights[2 * i + c] = weights[2 * i + 2 + c];
      }
      numbers[i] = numbers[i + 1];
    }
    *observations -= 2;
  }
}

namespace {

// Redraws the active window over the polygon's bounding box, one pixel more to the right
// and below, so that its lines are gone.
void erase_polygon(int window, const int* v, int n) {
  if (n <= 0) return;
  int r0 = v[0], r1 = v[0], c0 = v[1], c1 = v[1];
  for (int i = 1; i < n; ++i) {
    r0 = std::min(r0, v[2 * i]), r1 = std::max(r1, v[2 * i]);
    c0 = std::min(c0, v[2 * i + 1]), c1 = std::max(c1, v[2 * i + 1]);
  }
  Retoucher& r = rt();
  // The last click may have selected another window than the polygon's, so the selection is
  // switched for these calls and then restored.
  const int keep = r.selected;
  r.selected = window;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  image_to_window_pixel(c0, r0, &x0, &y0);
  image_to_window_pixel(c1 + 1, r1 + 1, &x1, &y1);
  draw_window_area(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  r.selected = keep;
}

}  // namespace

int input_polygon(const char* title, int* v, int* count, int maximum, const char* label) {
  Retoucher& r = rt();
  show_field(MSG_COMMAND, title);
  *count = 0;
  const int window = r.active;
  if (maximum < kMinVertices || window < 0 || window >= RT_WINDOWS) return 0;
  int n = 0;
  for (;;) {
    if (n == 0) show_field(MSG_STATUS, "Reset to quit");
    else if (n >= kMinVertices) show_field(MSG_STATUS, "Reset to close the polygon");
    char prompt[RT_KEYIN_SIZE + 32];
    std::snprintf(prompt, sizeof prompt, "%s Enter a point[%d]", label, n);
    const int kind = wait_for_input(title, prompt, WAIT_TRACK_PIXELS);
    if (kind == IN_RESET || kind == IN_QUIT) {
      clear_field(MSG_STATUS);
      break;
    }
    if (kind != IN_DATA) continue;
    if (r.selected != window) {
      // The message beep, not a bell character on standard output (where the fit report
      // goes).
      beep(0);
      continue;
    }
    clear_field(MSG_STATUS);
    int x = 0, y = 0;
    window_to_image_pixel(r.last_x, r.last_y, &x, &y);
    // Vertices are stored row first, so 2n - 1 is the previous column and 2n - 2 the previous row.
    // The first point has no predecessor and draws a line onto itself.
    const int from_x = n ? v[2 * n - 1] : x, from_y = n ? v[2 * n - 2] : y;
    draw_image_line(window, kOutlineColour, from_x, from_y, x, y, 1);
    v[2 * n] = y, v[2 * n + 1] = x;
    // Stops one short of the maximum to leave room for the repeated first vertex: with 512 pairs,
    // 511 points can be entered.
    if (++n == maximum - 1) break;
  }
  if (n >= kMinVertices) {
    draw_image_line(window, kOutlineColour, v[2 * n - 1], v[2 * n - 2], v[1], v[0], 1);
    v[2 * n] = v[0], v[2 * n + 1] = v[1];
    *count = n + 1;
    for (;;) {
      const int kind = wait_for_input(title, "Accept/Reject", 0);
      if (kind == IN_DATA) return 1;
      // A quit rejects as a reset does.
      if (kind == IN_RESET || kind == IN_QUIT) break;
    }
    *count = 0;
  }
  // Reached with too few points or after a rejection; an accepted polygon returned earlier and
  // keeps its lines on screen.
  erase_polygon(window, v, n);
  return 0;
}

// An arrowhead with its tip one pixel right of and below the point, which itself stays uncovered.
void draw_refine_mark(int window, int column, int row) {
  const int x = column + 1, y = row + 1;
  draw_image_line(window, kMarkColour, x, y, column + 3, row + 1, 0);
  draw_image_line(window, kMarkColour, x, y, column + 1, row + 3, 0);
  draw_image_line(window, kMarkColour, x, y, column + 4, row + 4, 0);
}

void draw_cross_mark(int window, int column, int row) {
  // The arms run from 2 to 6 pixels out, leaving the point and its immediate neighbours visible.
  constexpr int kNear = 2, kFar = 6;
  draw_image_line(window, kMarkColour, column - kNear, row, column - kFar, row, 0);
  draw_image_line(window, kMarkColour, column + kNear, row, column + kFar, row, 0);
  draw_image_line(window, kMarkColour, column, row - kNear, column, row - kFar, 0);
  draw_image_line(window, kMarkColour, column, row + kNear, column, row + kFar, 0);
}
