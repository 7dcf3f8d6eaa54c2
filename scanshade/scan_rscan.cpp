// RSCAN, the jittered scan converter: every pixel is sampled once at a position jittered
// inside it by a fixed hash of pixel and frame number. Columns between edges are filled
// without tests; only in the columns an edge crosses within the row is each sample
// tested against the edges, which gives the exact even-odd coverage of the jittered
// point.
//
// Internally the converter works half a pixel down and to the right of the screen, so
// that pixel (c, r) is the unit square from (c, r) and its samples, handed out in screen
// coordinates, lie in the square of side 1 centred on (c, r) -- the same square the band's
// clip planes bound.
#include "scanshade/scan.h"

#include <cmath>
#include <cstring>

#include "util/qzvals.h"
#include "util/util.h"

namespace {

constexpr float HALF_PIXEL = 0.5f;

// The jitter of a pixel: a hash of column, row and frame in 32-bit arithmetic picks two
// entries of the random table.
void jitter(int column, int row, float* jx, float* jy) {
  const uint32_t h = (uint32_t)(-2101) * (uint32_t)column ^ (uint32_t)(-1771) * (uint32_t)row ^
                     (uint32_t)(-533) * (uint32_t)QZ_frame_number;
  *jx = f_random_numbers[((h ^ 0xFFFFF68Fu) & 0x1FF0u) >> 4];
  *jy = f_random_numbers[((h ^ 0xFFFFF13Fu) & 0x1FF0u) >> 4];
}

// Gives vectors back: to the converter's pool when they came from it (add_vector), else
// to the heap (new_vector).
void give_vector(SCAN_CONVERTER* pool, RSCAN_VECTOR* v) {
  if (pool)
    scan_edge_give(pool, v);
  else
    delete_vector(v);
}

void rscan_free_list(SCAN_CONVERTER* pool, RSCAN_VECTOR* v) {
  while (v) {
    RSCAN_VECTOR* next = v->next;
    give_vector(pool, v);
    v = next;
  }
}

RSCAN_VECTOR* purge_into(SCAN_CONVERTER* pool, RSCAN_VECTOR* list, int row) {
  for (RSCAN_VECTOR** link = &list; *link;) {
    RSCAN_VECTOR* v = *link;
    if (v->y1 < (float)row) {
      *link = v->next;
      give_vector(pool, v);
    } else {
      link = &v->next;
    }
  }
  return list;
}

// Fills a vector from its two end points.
void set_vector(RSCAN_VECTOR* v, float xa, float ya, float xb, float yb) {
  std::memset(v, 0, sizeof *v);
  const bool a_first = ya < yb;
  v->x0 = a_first ? xa : xb;
  v->y0 = a_first ? ya : yb;
  v->x1 = a_first ? xb : xa;
  v->y1 = a_first ? yb : ya;
  v->slope = v->y1 - v->y0 > 0.0f ? (v->x1 - v->x0) / (v->y1 - v->y0) : v->x1 - v->x0;
  v->intercept = v->x0 - v->y0 * v->slope;
}

// Low and high x and columns from x top and x bottom, columns held near the window.
void set_range(const SCAN_CONVERTER* sc, RSCAN_VECTOR* v) {
  if (v->slope > 0.0f) {
    v->x_low = v->x_top;
    v->x_high = v->x_bottom;
  } else {
    v->x_low = v->x_bottom;
    v->x_high = v->x_top;
  }
  v->column_low = scan_floor_within(v->x_low, sc->x_min - 1, sc->x_max + 1);
  v->column_high = scan_floor_within(v->x_high, sc->x_min - 1, sc->x_max + 1);
}

// Edge x at height y, from the end point rather than the intercept: for a shallow edge
// far from the origin the intercept is large and loses the fraction.
inline float x_at(const RSCAN_VECTOR* v, float y) { return (y - v->y0) * v->slope + v->x0; }

}  // namespace

void rscan_sample_position(int column, int row, float* x, float* y) {
  float jx, jy;
  jitter(column, row, &jx, &jy);
  *x = (float)column + jx - HALF_PIXEL;
  *y = (float)row + jy - HALF_PIXEL;
}

// ---- Vectors --------------------------------------------------------------------------

RSCAN_VECTOR* new_vector(float xa, float ya, float xb, float yb) {
  auto* v = static_cast<RSCAN_VECTOR*>(check_malloc("Scan converter", sizeof(RSCAN_VECTOR)));
  set_vector(v, xa, ya, xb, yb);
  return v;
}

void add_vector(SCAN_CONVERTER* sc, float xa, float ya, float xb, float yb) {
  auto* v = static_cast<RSCAN_VECTOR*>(scan_edge_take(sc, sizeof(RSCAN_VECTOR), "Scan converter"));
  set_vector(v, xa + HALF_PIXEL, ya + HALF_PIXEL, xb + HALF_PIXEL, yb + HALF_PIXEL);
  const int first = scan_floor_within(v->y0, sc->y_min - 1, sc->y_max + 1);
  const int last = scan_floor_within(v->y1, sc->y_min - 1, sc->y_max + 1);
  if (last < sc->y_min || first > sc->y_max) {
    scan_edge_give(sc, v);
    return;
  }
  if (first < sc->first_row_seen) sc->first_row_seen = first;
  if (last > sc->last_row_seen) sc->last_row_seen = last;
  RSCAN_VECTOR** head = &sc->rscan_table[(first > sc->y_min ? first : sc->y_min) - sc->y_min];
  v->next = *head;
  *head = v;
}

void delete_vector(RSCAN_VECTOR* v) { std::free(v); }

// ---- Row operations -------------------------------------------------------------------
// seek and step take the converter for its window, which the columns are held near.

void seek(const SCAN_CONVERTER* sc, RSCAN_VECTOR* list, int row) {
  const float top = (float)row, bottom = (float)row + 1.0f;
  for (RSCAN_VECTOR* v = list; v; v = v->next) {
    v->continues = 1;
    v->x_top = top < v->y0 ? v->x0 : top <= v->y1 ? x_at(v, top) : v->x1;
    if (bottom < v->y0) {
      v->x_bottom = v->x0;
    } else if (bottom <= v->y1) {
      v->x_bottom = x_at(v, bottom);
    } else {
      v->x_bottom = v->x1;
      v->continues = 0;
    }
    set_range(sc, v);
  }
}

void step(const SCAN_CONVERTER* sc, RSCAN_VECTOR* list, int row) {
  for (RSCAN_VECTOR* v = list; v; v = v->next) {
    v->continues = 1;
    v->x_top = v->x_bottom;
    if ((float)row + 1.0f > v->y1) {
      v->x_bottom = v->x1;
      v->continues = 0;
    } else {
      v->x_bottom = v->x_top + v->slope;
    }
    set_range(sc, v);
  }
}

RSCAN_VECTOR* purge(RSCAN_VECTOR* list, int row) { return purge_into(nullptr, list, row); }

// Neighbour swaps by column low until a pass swaps nothing: the list is nearly sorted
// from the row before.
RSCAN_VECTOR* sort(RSCAN_VECTOR* list) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (RSCAN_VECTOR** link = &list; *link && (*link)->next; link = &(*link)->next) {
      RSCAN_VECTOR* a = *link;
      RSCAN_VECTOR* b = a->next;
      if (b->column_low < a->column_low) {
        a->next = b->next;
        b->next = a;
        *link = b;
        swapped = true;
      }
    }
  }
  return list;
}

RSCAN_VECTOR* merge(RSCAN_VECTOR* entering, RSCAN_VECTOR* active) {
  if (!entering) return active;
  RSCAN_VECTOR* tail = entering;
  while (tail->next) tail = tail->next;
  tail->next = active;
  return entering;
}

// ---- Samplers -------------------------------------------------------------------------

int fast_sample(SCAN_CONVERTER* sc, int row, int first, int last) {
  for (int c = first; c <= last; ++c) {
    const int k = c - first;
    rscan_sample_position(c, row, &sc->xs[k], &sc->ys[k]);
    sc->flags[k] = 'h';
  }
  return sc->span(sc->user, row, first, last, sc->xs, sc->ys, sc->flags);
}

// Counts, for each sample, the edges crossed by a path from the sample straight down to
// the bottom of the row and from there along it to the left; parity holds the edges left
// of the span that continue below the row.
int slow_sample(SCAN_CONVERTER* sc, int row, int first, int last, RSCAN_VECTOR* from,
                RSCAN_VECTOR* to, int parity) {
  for (int c = first; c <= last; ++c) {
    const int k = c - first;
    float jx, jy;
    jitter(c, row, &jx, &jy);
    const float sx = (float)c + jx, sy = (float)row + jy;
    int count = parity;
    for (const RSCAN_VECTOR* v = from; v != to; v = v->next) {
      if (v->continues && sx > v->x_bottom) ++count;
      if (v->y1 >= sy && v->x_low <= sx && sx <= v->x_high) {
        const float xe = x_at(v, sy);
        if ((xe < sx && sx < v->x_bottom) || (xe >= sx && sx > v->x_bottom)) ++count;
      }
    }
    sc->xs[k] = sx - HALF_PIXEL;
    sc->ys[k] = sy - HALF_PIXEL;
    sc->flags[k] = (count & 1) ? 'h' : 'm';
  }
  return sc->span(sc->user, row, first, last, sc->xs, sc->ys, sc->flags);
}

// One row over the active list sorted by column low. Edges wholly left of the window
// only count; an edge that reaches into the window's first column is sampled there.
int scan(SCAN_CONVERTER* sc, RSCAN_VECTOR* list, int row) {
  int parity = 0;
  RSCAN_VECTOR* e = list;
  for (; e && e->column_high < sc->x_min; e = e->next) parity ^= e->continues;
  int b = sc->x_min;
  while (e && e->column_low <= sc->x_max) {
    if (parity && b < e->column_low) {
      if (fast_sample(sc, row, b, e->column_low - 1)) return 1;
      b = e->column_low;
    } else if (!parity && b < e->column_low - 1) {
      // Outside, and short of every edge of the cluster: no crossing is counted for these
      // samples, so they would all come out 'm'. Only the column just before the cluster
      // is tested, where a jittered point may round up onto the first column.
      b = e->column_low - 1;
    }
    // The cluster of edges overlapping e's columns.
    RSCAN_VECTOR* f = e->next;
    while (f && f->column_low <= e->column_high) f = f->next;
    const int last = e->column_high < sc->x_max ? e->column_high : sc->x_max;
    if (b <= last && slow_sample(sc, row, b, last, e, f, parity)) return 1;
    b = e->column_high + 1;
    for (; e && e->column_high < b; e = e->next) parity ^= e->continues;
  }
  if (parity && b <= sc->x_max) return fast_sample(sc, row, b, sc->x_max);
  return 0;
}

// ---- Converter ------------------------------------------------------------------------

SCAN_CONVERTER* rscan_open(int x_min, int y_min, int x_max, int y_max, SPAN_FN span, void* user) {
  if (x_max < x_min || y_max < y_min || !span) return nullptr;
  SCAN_CONVERTER* sc = scan_storage_take(SCAN_RSCAN, x_min, y_min, x_max, y_max,
                                         "Rscan structure", "Rscan data");
  sc->span = span;
  sc->user = user;
  return sc;
}

void rscan_init(SCAN_CONVERTER* sc) {
  if (!sc) return;
  // Edges wait only at rows between the first and last seen: the rest of the table is
  // empty already, however tall the window.
  const int r0 = sc->first_row_seen > sc->y_min ? sc->first_row_seen : sc->y_min;
  const int r1 = sc->last_row_seen < sc->y_max ? sc->last_row_seen : sc->y_max;
  for (int r = r0; r <= r1; ++r) {
    rscan_free_list(sc, sc->rscan_table[r - sc->y_min]);
    sc->rscan_table[r - sc->y_min] = nullptr;
  }
  sc->first_row_seen = sc->y_max;
  sc->last_row_seen = sc->y_min;
}

void rscan_add_polygon(SCAN_CONVERTER* sc, int count, const float* points) {
  if (sc) scan_add_loops(sc, count, points, nullptr, add_vector);
}

int rscan_polygon(SCAN_CONVERTER* sc, int count, const float* points, const char* codes) {
  if (!sc) return 0;
  rscan_init(sc);
  scan_add_loops(sc, count, points, codes, add_vector);
  return rscan_rasterise(sc);
}

int rscan_rasterise(SCAN_CONVERTER* sc) {
  if (!sc) return 0;
  int stopped = 0;
  RSCAN_VECTOR* active = nullptr;
  const int r0 = sc->first_row_seen > sc->y_min ? sc->first_row_seen : sc->y_min;
  const int r1 = sc->last_row_seen < sc->y_max ? sc->last_row_seen : sc->y_max;
  for (int r = r0; r <= r1; ++r) {
    RSCAN_VECTOR*& waiting = sc->rscan_table[r - sc->y_min];
    seek(sc, waiting, r);
    active = merge(waiting, active);
    waiting = nullptr;
    if (active) {
      active = sort(active);
      if (band_row_drawn_here(r) && scan(sc, active, r)) {
        stopped = 1;
        break;
      }
    }
    if (r < r1) {
      step(sc, active, r + 1);
      active = purge_into(sc, active, r + 1);
    }
  }
  rscan_free_list(sc, active);
  rscan_init(sc);
  return stopped;
}

void rscan_close(SCAN_CONVERTER* sc) {
  if (!sc) return;
  rscan_init(sc);
  scan_storage_give(sc);
}
