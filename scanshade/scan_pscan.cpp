// PSCAN, the plain scan converter: every pixel is sampled once at its centre (column,
// row) and is inside when the even-odd rule says so. Edges wait in a table by start row
// and move to an active list that is kept sorted by x from row to row.
#include "scanshade/scan.h"

#include <cmath>
#include <cstdlib>

struct PSCAN_EDGE {
  float x0, y0;  // end with the smaller y (of two equal y, the second given)
  float x1, y1;
  double slope;  // x step per row
  double x;      // x on the current row
  PSCAN_EDGE* next;
};

namespace {

void free_list(SCAN_CONVERTER* sc, PSCAN_EDGE* e) {
  while (e) {
    PSCAN_EDGE* next = e->next;
    scan_edge_give(sc, e);
    e = next;
  }
}

void reset_table(SCAN_CONVERTER* sc) {
  // Edges wait only at rows between the first and last seen: the rest of the table is
  // empty already, however tall the window.
  const int r0 = sc->first_row_seen > sc->y_min ? sc->first_row_seen : sc->y_min;
  const int r1 = sc->last_row_seen < sc->y_max ? sc->last_row_seen : sc->y_max;
  for (int r = r0; r <= r1; ++r) {
    free_list(sc, sc->pscan_table[r - sc->y_min]);
    sc->pscan_table[r - sc->y_min] = nullptr;
  }
  sc->first_row_seen = sc->y_max;
  sc->last_row_seen = sc->y_min;
  sc->out_of_memory = 0;
}

// The edge covers the rows r with y0 < r <= y1.
void add_edge(SCAN_CONVERTER* sc, float xa, float ya, float xb, float yb) {
  const bool a_first = ya < yb;
  const float x0 = a_first ? xa : xb, y0 = a_first ? ya : yb;
  const float x1 = a_first ? xb : xa, y1 = a_first ? yb : ya;
  const int first = scan_floor_within(y0, sc->y_min - 1, sc->y_max + 1) + 1;
  const int last = scan_floor_within(y1, sc->y_min - 1, sc->y_max + 1);
  if (first > last || last < sc->y_min || first > sc->y_max) return;

  auto* e = static_cast<PSCAN_EDGE*>(scan_edge_take(sc, sizeof(PSCAN_EDGE), nullptr));
  if (!e) {
    sc->out_of_memory = 1;
    return;
  }
  e->x0 = x0;
  e->y0 = y0;
  e->x1 = x1;
  e->y1 = y1;
  e->slope = y1 - y0 > 0.0f ? ((double)x1 - x0) / ((double)y1 - y0) : (double)x1 - x0;
  e->x = x0;
  if (first < sc->first_row_seen) sc->first_row_seen = first;
  if (last > sc->last_row_seen) sc->last_row_seen = last;
  PSCAN_EDGE** head = &sc->pscan_table[(first > sc->y_min ? first : sc->y_min) - sc->y_min];
  e->next = *head;
  *head = e;
}

// Neighbour swaps until a pass swaps nothing: the list is nearly sorted from the row
// before.
PSCAN_EDGE* sort_by_x(PSCAN_EDGE* list) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (PSCAN_EDGE** link = &list; *link && (*link)->next; link = &(*link)->next) {
      PSCAN_EDGE* a = *link;
      PSCAN_EDGE* b = a->next;
      if (b->x < a->x) {
        a->next = b->next;
        b->next = a;
        *link = b;
        swapped = true;
      }
    }
  }
  return list;
}

// The edge's x on row r, from its first end point. On the row of its other end point it
// is that point's x exactly: the product of the row distance and the slope can miss it
// by a rounding, and where the edges of several primitives meet at a pixel centre each
// must put it on the same side, or the pixel is drawn by more than one of them.
double edge_x(const PSCAN_EDGE* e, int r) {
  if ((float)r == e->y1) return e->x1;
  return ((double)r - e->y0) * e->slope + e->x0;
}

int emit(SCAN_CONVERTER* sc, int row, int first, int last) {
  for (int c = first; c <= last; ++c) {
    const int k = c - first;
    sc->xs[k] = (float)c;
    sc->ys[k] = (float)row;
    sc->flags[k] = 'h';
  }
  return sc->span(sc->user, row, first, last, sc->xs, sc->ys, sc->flags);
}

// Even-odd spans of one row over the active list sorted by x: between an edge x_left
// that starts an inside stretch and the edge x_right that ends it, the columns c with
// x_left < c <= x_right are inside. The rule holds at the window's first column too.
int fill_row(SCAN_CONVERTER* sc, PSCAN_EDGE* e, int row) {
  int parity = 0;
  int b = sc->x_min;
  for (; e && e->x < sc->x_min; e = e->next) parity ^= 1;
  for (; e && e->x <= sc->x_max; e = e->next) {
    const int c = (int)std::floor(e->x);
    if (parity && c >= b && emit(sc, row, b, c)) return 1;
    if (c + 1 > b) b = c + 1;
    parity ^= 1;
  }
  if (parity && b <= sc->x_max) return emit(sc, row, b, sc->x_max);
  return 0;
}

}  // namespace

SCAN_CONVERTER* pscan_open(int x_min, int y_min, int x_max, int y_max, SPAN_FN span, void* user) {
  if (x_max < x_min || y_max < y_min || !span) return nullptr;
  SCAN_CONVERTER* sc = scan_storage_take(SCAN_PSCAN, x_min, y_min, x_max, y_max, nullptr, nullptr);
  if (!sc) return nullptr;
  sc->span = span;
  sc->user = user;
  return sc;
}

void pscan_add_polygon(SCAN_CONVERTER* sc, int count, const float* points) {
  if (sc) scan_add_loops(sc, count, points, nullptr, add_edge);
}

int pscan_polygon(SCAN_CONVERTER* sc, int count, const float* points, const char* codes) {
  if (!sc) return 0;
  reset_table(sc);
  scan_add_loops(sc, count, points, codes, add_edge);
  return pscan_rasterise(sc);
}

int pscan_rasterise(SCAN_CONVERTER* sc) {
  if (!sc) return 0;
  int stopped = 0;
  PSCAN_EDGE* active = nullptr;
  const int r0 = sc->first_row_seen > sc->y_min ? sc->first_row_seen : sc->y_min;
  const int r1 = sc->last_row_seen < sc->y_max ? sc->last_row_seen : sc->y_max;
  // A primitive that lost an edge would come out with wrong spans: it draws nothing.
  for (int r = r0; r <= r1 && !sc->out_of_memory; ++r) {
    if (active) {
      for (PSCAN_EDGE** link = &active; *link;) {
        PSCAN_EDGE* e = *link;
        if (e->y1 < (float)r) {
          *link = e->next;
          scan_edge_give(sc, e);
        } else {
          e->x = edge_x(e, r);
          link = &e->next;
        }
      }
    }
    PSCAN_EDGE*& waiting = sc->pscan_table[r - sc->y_min];
    while (waiting) {
      PSCAN_EDGE* e = waiting;
      waiting = e->next;
      e->x = edge_x(e, r);
      e->next = active;
      active = e;
    }
    if (active) {
      active = sort_by_x(active);
      if (band_row_drawn_here(r) && fill_row(sc, active, r)) {
        stopped = 1;
        break;
      }
    }
  }
  free_list(sc, active);
  reset_table(sc);
  return stopped;
}

void pscan_close(SCAN_CONVERTER* sc) {
  if (!sc) return;
  reset_table(sc);
  scan_storage_give(sc);
}
