// Control-point merge pieces (merge.h). The scan conversion walks each row of the polygon,
// takes every edge's run of pixels on it with a flag saying whether the outline crosses the
// row there, and emits the pixels between an entering and a leaving run.
#include "retoucher/merge.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"

namespace {

constexpr int kMaxRuns = 98;
constexpr size_t kTokenMax = 15;
constexpr int kSpanEnd = -1;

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
    i = (i + step + ring) % ring;
  }
  return row;
}

int side_flag(int a, int b, int row) { return (a < row && b > row) || (a > row && b < row) ? 1 : 0; }

}  // namespace

void edge_run(int r0, int c0, int r1, int c1, int row, int* start, int* width) {
  int ya = r0, xa = c0, yb = r1, xb = c1;
  if (ya > yb) std::swap(ya, yb), std::swap(xa, xb);
  const int dy = yb - ya, dx = std::abs(xb - xa), k = row - ya;
  int offset = 0, w = 1;
  if (dx < dy) {
    offset = int(double(k) * dx / dy + 0.5);
  } else {
    const double n = dx + 1, m = dy + 1;
    offset = int(k * n / m + 0.5);
    w = int((k + 1) * n / m - offset + 0.5);
  }
  *start = xb < xa ? xa - offset - w + 1 : xa + offset;
  *width = w;
}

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
          const int before = next_other_row(v, ring, ring - 1, -1, y);
          const int after = next_other_row(v, ring, 0, 1, y);
          run.flag = side_flag(before, after, y);
        } else {
          merge_last = true;
        }
      } else if (y == r1) {
        if (i == count - 2) merge_first = true;
        else run.flag = side_flag(next_other_row(v, ring, (i + 1) % ring, 1, y), r0, y);
      }
      if ((merge_last || merge_first) && !runs.empty()) {
        EdgeRun& into = merge_last ? runs.back() : runs.front();
        into.start = std::min(into.start, run.start);
        into.width = std::max(into.width, run.width);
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
      if (!merged.empty() && merged.back().start + merged.back().width >= r.start) {
        EdgeRun& m = merged.back();
        const int end = std::max(m.start + m.width, r.start + r.width);
        m.width = end - m.start;
        m.flag = m.flag != r.flag ? 1 : 0;
      } else {
        merged.push_back(r);
      }
    }
    bool inside = false;
    for (size_t j = 0; j + 1 < merged.size(); ++j) {
      if ((merged[j].flag == 1 && !inside) || (merged[j].flag == 0 && inside)) {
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
      if (len < kTokenMax) token[len++] = *p;
      ++p;
    }
    token[len] = '\0';
    const long value = std::strtol(token, nullptr, 10);
    list[n++] = int(std::clamp<long>(value, INT_MIN, INT_MAX));
    while (is_separator(*p)) ++p;
  }
  return n;
}

void delete_points(double* input_points, double* output_points, double* weights, int* numbers, int* observations,
                   const int* list, int count) {
  for (int k = count - 1; k >= 0; --k) {
    const int points = *observations / 2;
    int at = -1;
    for (int i = 0; i < points && at < 0; ++i)
      if (numbers[i] == list[k]) at = i;
    if (at < 0) continue;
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
