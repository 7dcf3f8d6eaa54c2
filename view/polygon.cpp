// Ear clipping of planar regions with holes: outline building, ordering and thinning,
// nesting and bridging of holes, and the ear clipper that writes triangle strips.
// Only plane coordinates are computed here; 3-D points are passed through as given.
#include "view/polygon.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The fill buffer of the ear clipper: strips of at most 99 points.
constexpr int kEarStrip = 100;
// Bridge candidates tried in x order before the hole is bridged along a ray.
constexpr int kBridgeTries = 16;
// Outlines of this many vertices or more are ordered by sorting (RINGORDER); smaller ones
// by inserting each vertex, which needs no scratch and gives the same lists.
constexpr int32_t kSortedOrder = 256;

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

bool SamePoint(const POLYVERT *a, const POLYVERT *b) { return a->x == b->x && a->y == b->y; }

// 1 when direction d lies strictly inside the angle at x spanned by the directions to y
// and z (the triangle's angle at that corner).
bool InsideCorner(const POLYVERT *x, const POLYVERT *y, const POLYVERT *z, double dx,
                  double dy) {
  const double yx = y->x - x->x, yy = y->y - x->y, zx = z->x - x->x, zy = z->y - x->y;
  const double turn = Cross(yx, yy, zx, zy);
  if (turn == 0) return false;
  const double c1 = Cross(yx, yy, dx, dy), c2 = Cross(dx, dy, zx, zy);
  return turn > 0 ? (c1 > 0 && c2 > 0) : (c1 < 0 && c2 < 0);
}

// A vertex s that sits exactly on corner x of the triangle (x, y, z), e.g. the copy made by
// a bridge or the point where two holes touch, blocks the ear when one of its ring edges
// runs into the triangle from there.
bool CornerTwinBlocks(const POLYVERT *s, const POLYVERT *x, const POLYVERT *y,
                      const POLYVERT *z) {
  // A twin running along both sides of the triangle folds the ring back on itself there:
  // the triangle holds no region.
  if ((SamePoint(s->prev, y) && SamePoint(s->next, z)) ||
      (SamePoint(s->prev, z) && SamePoint(s->next, y)))
    return true;
  const POLYVERT *w[2] = {s->next, s->prev};
  for (const POLYVERT *n : w) {
    const double dx = n->x - s->x, dy = n->y - s->y;
    if ((dx != 0 || dy != 0) && InsideCorner(x, y, z, dx, dy)) return true;
  }
  return false;
}

// Angle of d measured counter-clockwise from direction r, in [0, 2 pi).
double AngleFrom(double rx, double ry, double dx, double dy) {
  double a = std::atan2(Cross(rx, ry, dx, dy), rx * dx + ry * dy);
  if (a < 0) a += 2 * M_PI;
  return a;
}

// Links v into one of the outline's sorted lists (x or y, chosen by the members): down from
// the last insertion while v is strictly smaller, then up while strictly larger; v becomes
// the last insertion.
void InsertSorted(POLYVERT *v, double POLYVERT::*key, POLYVERT *POLYVERT::*prev,
                  POLYVERT *POLYVERT::*next, POLYVERT *&first, POLYVERT *&last,
                  POLYVERT *&lastInserted) {
  POLYVERT *a = lastInserted;
  while (a && v->*key < a->*key) a = a->*prev;
  POLYVERT *b = a ? a->*next : first;
  while (b && v->*key > b->*key) {
    a = b;
    b = b->*next;
  }
  v->*prev = a;
  v->*next = b;
  if (a) a->*next = v; else first = v;
  if (b) b->*prev = v; else last = v;
  lastInserted = v;
}

// The sorted lists of a ring as InsertSorted builds them when every vertex is inserted in
// ring order from the first, but by sorting. Inserted that way, a vertex equal to its
// predecessor in the ring goes right after it, so a run of equal keys stays together in
// ring order; a run entered from a larger key goes after the equal keys already there,
// one entered from a smaller key before them. Among equal keys there come first the runs
// entered from below, the latest first, then the run of the ring's first vertex, then
// the runs entered from above, the earliest first. The vertices already in the list (an
// outline before a hole was joined in) are in key order already: only the new ones are
// sorted and merged in, and then each set of equal keys. Inserting one vertex at a time
// walked the list past the holes joined before, so filling an outline with a few
// thousand holes took minutes.
class RINGORDER {
 public:
  // False when a coordinate is NaN (no order holds then) or the heap refuses the scratch.
  bool Build(POLYVERT *r, POLYVERT *&xFirst, POLYVERT *&xLast, POLYVERT *&yFirst,
             POLYVERT *&yLast) {
    try {
      ring_.clear();
      POLYVERT *v = r;
      do {
        if (std::isnan(v->x) || std::isnan(v->y)) return false;
        v->xRank = static_cast<int32_t>(ring_.size());  // the ring position meanwhile
        ring_.push_back(v);
        v = v->next;
      } while (v != r);
      List(&POLYVERT::x, &POLYVERT::xPrev, &POLYVERT::xNext, xFirst, xLast);
      List(&POLYVERT::y, &POLYVERT::yPrev, &POLYVERT::yNext, yFirst, yLast);
      return true;
    } catch (const std::bad_alloc &) {
      return false;
    }
  }

 private:
  struct Place {
    double key;
    int32_t run;  // the runs of one key: below 0 entered from below, 0 the first, above 0 from above
    int32_t at;   // ring position
  };

  void List(double POLYVERT::*key, POLYVERT *POLYVERT::*prev, POLYVERT *POLYVERT::*next,
            POLYVERT *&first, POLYVERT *&last) {
    const int32_t n = static_cast<int32_t>(ring_.size());
    places_.resize(ring_.size());
    int32_t run = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double k = ring_[i]->*key;
      if (i > 0 && k != places_[i - 1].key) run = k > places_[i - 1].key ? -i : i;
      places_[i] = {k, run, i};
      ring_[i]->yRank = 0;  // not yet met in the old list
    }
    // The old list's vertices that are still in the ring, in its order.
    order_.clear();
    bool sorted = true;
    for (POLYVERT *v = first; v && sorted; v = v->*next) {
      const int32_t at = v->xRank;
      if (at < 0 || at >= n || ring_[at] != v) continue;
      if (v->yRank) {
        sorted = false;  // met twice: no list to trust
        break;
      }
      v->yRank = 1;
      if (!order_.empty() && places_[order_.back()].key > places_[at].key) sorted = false;
      order_.push_back(at);
    }
    if (!sorted) order_.clear();
    const size_t old = order_.size();
    for (int32_t i = 0; i < n; ++i)
      if (!sorted || !ring_[i]->yRank) order_.push_back(i);
    const auto byKey = [this](int32_t a, int32_t b) { return places_[a].key < places_[b].key; };
    std::sort(order_.begin() + old, order_.end(), byKey);
    std::inplace_merge(order_.begin(), order_.begin() + old, order_.end(), byKey);
    const auto byRun = [this](int32_t a, int32_t b) {
      const Place &p = places_[a], &q = places_[b];
      return p.run != q.run ? p.run < q.run : p.at < q.at;
    };
    for (size_t i = 0; i < order_.size();) {
      size_t j = i + 1;
      while (j < order_.size() && places_[order_[j]].key == places_[order_[i]].key) ++j;
      if (j - i > 1) std::sort(order_.begin() + i, order_.begin() + j, byRun);
      i = j;
    }
    POLYVERT *before = nullptr;
    for (int32_t at : order_) {
      POLYVERT *v = ring_[at];
      v->*prev = before;
      if (before) before->*next = v; else first = v;
      before = v;
    }
    before->*next = nullptr;
    last = before;
  }

  std::vector<POLYVERT *> ring_;
  std::vector<Place> places_;
  std::vector<int32_t> order_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Pools

POLYVERT *POLYGON::NewPolyVert() { return verts_.New(); }
BOUNDARY *POLYGON::NewBoundary() { return boundaries_.New(); }
PNODE *POLYGON::NewNode() {
  ++nodeCount;
  return nodes_.New();
}

// ---------------------------------------------------------------------------------------
// Outline operations

void BOUNDARY::Order() {
  POLYVERT *r = ring;
  if (!r) return;
  int32_t n = 1;
  for (const POLYVERT *v = r->next; v != r && n < kSortedOrder; v = v->next) ++n;
  RINGORDER order;
  if (n < kSortedOrder || !order.Build(r, xFirst, xLast, yFirst, yLast)) {
    r->xNext = r->xPrev = r->yNext = r->yPrev = nullptr;
    xFirst = xLast = yFirst = yLast = r;
    POLYVERT *lastX = r, *lastY = r;
    for (POLYVERT *v = r->next; v != r; v = v->next) {
      InsertSorted(v, &POLYVERT::x, &POLYVERT::xPrev, &POLYVERT::xNext, xFirst, xLast, lastX);
      InsertSorted(v, &POLYVERT::y, &POLYVERT::yPrev, &POLYVERT::yNext, yFirst, yLast, lastY);
    }
  }
  int32_t rank = 0;
  for (POLYVERT *x = xFirst, *y = yFirst; x && y; x = x->xNext, y = y->yNext, ++rank) {
    x->xRank = rank;
    y->yRank = rank;
  }
}

int BOUNDARY::Thin() {
  if (!ring) return 0;
  // Squared distance below 1e-10 of the squared diagonal of the outline's box: a relative
  // tolerance, so that an outline keeps its shape at any scale.
  const double w = xLast->x - xFirst->x, h = yLast->y - yFirst->y;
  const double t = (w * w + h * h) * 1.0000000000000002e-10;
  POLYVERT *last = ring;
  int kept = 0;
  for (POLYVERT *v = ring->next; v != ring;) {
    POLYVERT *n = v->next;
    const double dx = v->x - last->x, dy = v->y - last->y;
    if (dx * dx + dy * dy < t) {
      UnLink(v);
    } else {
      last = v;
      ++kept;
    }
    v = n;
  }
  const double dx = ring->x - last->x, dy = ring->y - last->y;
  if (last != ring && dx * dx + dy * dy < t) UnLink(ring);
  else ++kept;
  return kept;
}

double BOUNDARY::Area() const {
  const POLYVERT *p = ring;
  if (!p || p->next == p || p->next->next == p) return 0;
  double sum = 0;
  for (const POLYVERT *q = p->next; q->next != p; q = q->next) {
    const POLYVERT *r = q->next;
    sum += (q->x - p->x) * (r->y - p->y) - (q->y - p->y) * (r->x - p->x);
  }
  return sum;
}

void BOUNDARY::Reverse() {
  POLYVERT *v = ring;
  if (!v) return;
  do {
    POLYVERT *n = v->next;
    v->next = v->prev;
    v->prev = n;
    v = n;
  } while (v != ring);
}

int BOUNDARY::Contains(const VECTOR2D &p) const {
  if (!xFirst) return 0;
  if (!(xFirst->x <= p.x && p.x < xLast->x && yFirst->y <= p.y && p.y < yLast->y)) return 0;
  int below = 0, above = 0;
  for (const POLYVERT *v = xFirst; v && v->x <= p.x; v = v->xNext) {
    const POLYVERT *w[2] = {v->next, v->prev};
    for (const POLYVERT *e : w) {
      if (!(e->x > p.x)) continue;
      const double y = v->y + (e->y - v->y) / (e->x - v->x) * (p.x - v->x);
      if (y < p.y) ++below;
      else if (y > p.y) ++above;
    }
  }
  return (below & 1) && (above & 1);
}

int BOUNDARY::Intersects(POLYVERT *from, const VECTOR2D &a, const VECTOR2D &b) const {
  const double minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
  const double minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
  const double dx = b.x - a.x, dy = b.y - a.y;
  for (const POLYVERT *e = from->next; e != from->prev && e != from; e = e->next) {
    const POLYVERT *f = e->next;
    if (!(maxX > (e->x < f->x ? e->x : f->x) && minX < (e->x < f->x ? f->x : e->x))) continue;
    if (!(maxY > (e->y < f->y ? e->y : f->y) && minY < (e->y < f->y ? f->y : e->y))) continue;
    const double ex = f->x - e->x, ey = f->y - e->y;
    const double den = Cross(dx, dy, ex, ey);
    if (den == 0) continue;
    const double ax = e->x - a.x, ay = e->y - a.y;
    const double s = Cross(ax, ay, ex, ey) / den;  // along a-b
    const double t = Cross(ax, ay, dx, dy) / den;  // along the edge
    if (s >= 0 && s <= 1 && t >= 0 && t <= 1) return 1;
  }
  return 0;
}

int BOUNDARY::Overlap(const BOUNDARY &o) const {
  if (o.xFirst->x >= xLast->x || xFirst->x >= o.xLast->x) return 0;
  if (o.yFirst->y >= yLast->y || yFirst->y >= o.yLast->y) return 0;
  return 1;
}

void BOUNDARY::UnLink(POLYVERT *v) {
  v->prev->next = v->next;
  v->next->prev = v->prev;
  if (v->xPrev) v->xPrev->xNext = v->xNext; else xFirst = v->xNext;
  if (v->xNext) v->xNext->xPrev = v->xPrev; else xLast = v->xPrev;
  if (v->yPrev) v->yPrev->yNext = v->yNext; else yFirst = v->yNext;
  if (v->yNext) v->yNext->yPrev = v->yPrev; else yLast = v->yPrev;
  if (ring == v) ring = v->next != v ? v->next : nullptr;
  v->next = v->prev = v;
  v->xNext = v->xPrev = v->yNext = v->yPrev = nullptr;
}

int EarBlocked(POLYVERT *prev, POLYVERT *corner, POLYVERT *next) {
  POLYVERT *c[3] = {prev, corner, next};
  auto spread = [&](bool byX) {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (POLYVERT *v : c) {
      const int32_t r = byX ? v->xRank : v->yRank;
      if (r < lo) lo = r;
      if (r > hi) hi = r;
    }
    return static_cast<int64_t>(hi) - lo;
  };
  const bool byX = spread(false) > spread(true);  // walk the axis with fewer vertices between
  auto rank = [byX](const POLYVERT *v) { return byX ? v->xRank : v->yRank; };
  auto coord = [byX](const POLYVERT *v) { return byX ? v->x : v->y; };
  auto step = [byX](POLYVERT *v) { return byX ? v->xNext : v->yNext; };
  auto back = [byX](POLYVERT *v) { return byX ? v->xPrev : v->yPrev; };
  POLYVERT *s[3] = {prev, corner, next};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2 - i; ++j)
      if (rank(s[j]) > rank(s[j + 1])) {
        POLYVERT *t = s[j];
        s[j] = s[j + 1];
        s[j + 1] = t;
      }
  POLYVERT *A = s[0], *B = s[1], *C = s[2];
  POLYVERT *v = A;
  while (back(v) && coord(back(v)) == coord(A)) v = back(v);
  const double end = coord(C);
  for (; v && coord(v) <= end; v = step(v)) {
    if (v == A || v == B || v == C) continue;
    const double c1 = Cross(v->x - A->x, v->y - A->y, B->x - A->x, B->y - A->y);
    const double c2 = Cross(v->x - B->x, v->y - B->y, C->x - B->x, C->y - B->y);
    const double c3 = Cross(v->x - C->x, v->y - C->y, A->x - C->x, A->y - C->y);
    const int zeros = (c1 == 0) + (c2 == 0) + (c3 == 0);
    if (zeros >= 2) {
      // On a corner: only a twin whose edges enter the triangle blocks it.
      for (int k = 0; k < 3; ++k)
        if (SamePoint(v, c[k]) && CornerTwinBlocks(v, c[k], c[(k + 1) % 3], c[(k + 2) % 3]))
          return 1;
      continue;
    }
    const bool neg = (c1 < 0 || c1 == 0) && (c2 < 0 || c2 == 0) && (c3 < 0 || c3 == 0);
    const bool pos = (c1 > 0 || c1 == 0) && (c2 > 0 || c2 == 0) && (c3 > 0 || c3 == 0);
    if (neg || pos) return 1;
  }
  return 0;
}

// Cuts the ring into ears, zig-zagging between the two sides of the shrinking ring so
// that consecutive ears continue one strip. `put` copies a vertex into the strip buffer.
template <class PT, class FN, class PUT>
static void ClipEars(BOUNDARY &b, FN fn, void *user, PUT put) {
  if (!b.ring || !b.xFirst || !b.xLast) return;
  int64_t n = static_cast<int64_t>(b.xLast->xRank) + 1;
  PT buf[kEarStrip];
  int a = 0;
  int64_t m = 0;
  POLYVERT *p = b.xFirst;
  for (;;) {
    POLYVERT *pv = p->prev, *nx = p->next;
    if (nx == pv) break;
    if (p->convex == 0) {
      const double c = (p->x - pv->x) * (nx->y - p->y) - (p->y - pv->y) * (nx->x - p->x);
      p->convex = c > 0 ? 1 : -1;
    }
    if (p->convex == 1 && p->blocked == 0) p->blocked = EarBlocked(pv, p, nx) ? 1 : -1;
    if (p->convex != 1 || p->blocked != -1) {
      p = nx;
      if (++m > n) break;
      continue;
    }
    b.UnLink(p);
    pv->convex = pv->blocked = nx->convex = nx->blocked = 0;
    if (a + 1 >= kEarStrip || (m != 0 && a != 0)) {
      fn(static_cast<short>(a), buf, user);
      a = 0;
    }
    if (a == 0) {
      put(buf[0], p);
      put(buf[1], nx);
      put(buf[2], pv);
      a = 3;
    } else {
      put(buf[a], (a & 1) ? nx : pv);
      ++a;
    }
    p = (a & 1) ? nx : pv;
    m = 0;
    if (--n < 3) break;
  }
  if (a >= 3) fn(static_cast<short>(a), buf, user);
}

void BOUNDARY::Convert(POLYSTRIPFUNC fn, void *user) {
  ClipEars<VECTOR>(*this, fn, user, [](VECTOR &d, const POLYVERT *v) {
    if (v->source) d = *v->source;
    else d = {v->x, v->y, 0};
  });
}

void BOUNDARY::Convert2D(POLYSTRIPFUNC2D fn, void *user) {
  ClipEars<VECTOR2D>(*this, fn, user, [](VECTOR2D &d, const POLYVERT *v) { d = {v->x, v->y}; });
}

// ---------------------------------------------------------------------------------------
// Building outlines

BOUNDARY *POLYGON::StartBoundary(int n) {
  if (n < 3) return nullptr;
  BOUNDARY *b = NewBoundary();
  if (!b) return nullptr;
  *b = BOUNDARY{};
  return b;
}

// Links a new vertex at the end of b's ring.
void AppendVert(BOUNDARY *b, POLYVERT *v) {
  v->xNext = v->xPrev = v->yNext = v->yPrev = nullptr;
  v->xRank = v->yRank = 0;
  v->convex = v->blocked = 0;
  if (!b->ring) {
    b->ring = v;
    v->next = v->prev = v;
    return;
  }
  POLYVERT *last = b->ring->prev;
  v->prev = last;
  v->next = b->ring;
  last->next = v;
  b->ring->prev = v;
}

void POLYGON::FinishBoundary(BOUNDARY *b) {
  b->Order();
  if (b->Thin() < 3) return;  // given up: its vertices stay in the pool until the end
  b->next = bounds;
  bounds = b;
}

void POLYGON::AddBoundary(int n, VECTOR *points, short axis) {
  BOUNDARY *b = StartBoundary(n);
  if (!b || !points) return;
  for (int i = 0; i < n; ++i) {
    POLYVERT *v = NewPolyVert();
    if (!v) return;
    VECTOR *p = &points[i];
    v->x = axis == 0 || axis == 1 ? p->x : p->y;
    v->y = axis == 0 ? p->y : p->z;
    v->source = p;
    AppendVert(b, v);
  }
  FinishBoundary(b);
}

void POLYGON::AddBoundary2D(int n, VECTOR2D *points) {
  BOUNDARY *b = StartBoundary(n);
  if (!b || !points) return;
  for (int i = 0; i < n; ++i) {
    POLYVERT *v = NewPolyVert();
    if (!v) return;
    v->x = points[i].x;
    v->y = points[i].y;
    v->source = nullptr;
    AppendVert(b, v);
  }
  FinishBoundary(b);
}

// ---------------------------------------------------------------------------------------
// Nesting and bridging

static VECTOR2D At(const POLYVERT *v) { return {v->x, v->y}; }

void POLYGON::ReorderBounds() {
  // 1. Nesting: each outline goes into a tree decided by one vertex per outline.
  BOUNDARY *list = bounds;
  bounds = nullptr;
  while (list) {
    BOUNDARY *q = list;
    list = list->next;
    q->next = nullptr;
    q->holes = nullptr;
    BOUNDARY **level = &bounds;
    bool placed = false;
    while (!placed) {
      BOUNDARY *pred = nullptr, *descend = nullptr;
      for (BOUNDARY *r = *level; r; pred = r, r = r->next) {
        if (!r->Overlap(*q)) continue;
        if (r->Contains(At(q->xFirst))) {
          if (r->holes) {
            descend = r;
          } else {
            r->holes = q;
            placed = true;
          }
          break;
        }
        if (q->Contains(At(r->xFirst))) {
          // q surrounds r: q takes r's place, r and every later outline q contains go
          // inside q, the rest stay in the level after q.
          BOUNDARY *rest = r->next;
          if (pred) pred->next = q; else *level = q;
          r->next = nullptr;
          q->holes = r;
          BOUNDARY *tail = q;
          while (rest) {
            BOUNDARY *f = rest;
            rest = rest->next;
            if (q->Contains(At(f->xFirst))) {
              f->next = q->holes;
              q->holes = f;
            } else {
              f->next = nullptr;
              tail->next = f;
              tail = f;
            }
          }
          placed = true;
          break;
        }
      }
      if (placed) break;
      if (descend) {
        level = &descend->holes;
        continue;
      }
      q->next = *level;
      *level = q;
      placed = true;
    }
  }

  // 2. Flattening: islands inside holes become outer outlines right after their outline.
  for (BOUNDARY *s = bounds; s; s = s->next) {
    for (BOUNDARY *h = s->holes; h; h = h->next) {
      if (!h->holes) continue;
      BOUNDARY *last = h->holes;
      while (last->next) last = last->next;
      last->next = s->next;
      s->next = h->holes;
      h->holes = nullptr;
    }
  }

  // 3. Orientation and bridging, holes from left to right.
  for (BOUNDARY *s = bounds; s; s = s->next) {
    if (s->Area() < 0) s->Reverse();
    BOUNDARY *sorted = nullptr;
    while (s->holes) {
      BOUNDARY *h = s->holes;
      s->holes = h->next;
      if (h->Area() > 0) h->Reverse();
      BOUNDARY **at = &sorted;
      while (*at && (*at)->xFirst->x < h->xFirst->x) at = &(*at)->next;
      h->next = *at;
      *at = h;
    }
    for (BOUNDARY *h = sorted; h;) {
      BOUNDARY *n = h->next;
      h->next = nullptr;
      Merge(*s, *h);
      h = n;
    }
    SplitPinches(s);
  }
}

// Whether the corners of u and w, two occurrences of one point, cover separate angles:
// counter-clockwise from u's outgoing edge come u's incoming edge, then w's outgoing and
// w's incoming edge.
static bool CornersApart(const POLYVERT *u, const POLYVERT *w) {
  const double rx = u->next->x - u->x, ry = u->next->y - u->y;
  const double a1 = AngleFrom(rx, ry, u->prev->x - u->x, u->prev->y - u->y);
  const double a2 = AngleFrom(rx, ry, w->next->x - w->x, w->next->y - w->y);
  const double a3 = AngleFrom(rx, ry, w->prev->x - w->x, w->prev->y - w->y);
  return a1 <= a2 && a2 <= a3;
}

static void SwapSuccessors(POLYVERT *u, POLYVERT *w) {
  POLYVERT *un = u->next, *wn = w->next;
  u->next = wn;
  wn->prev = u;
  w->next = un;
  un->prev = w;
}

// Where the outline passes a point twice with overlapping corners (a hole that touches
// the outline away from its bridge), the two passes are reconnected so that each keeps
// its own side; the outline may fall apart into separate outlines there, which follow s.
void POLYGON::SplitPinches(BOUNDARY *s) {
  if (!s->ring) return;
  std::vector<POLYVERT *> all;
  for (POLYVERT *v = s->xFirst; v; v = v->xNext) all.push_back(v);
  std::sort(all.begin(), all.end(), [](const POLYVERT *a, const POLYVERT *b) {
    return a->x != b->x ? a->x < b->x : a->y < b->y;
  });
  auto degenerate = [](const POLYVERT *v) {
    return SamePoint(v, v->next) || SamePoint(v, v->prev);
  };
  bool changed = false;
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size() && SamePoint(all[i], all[j]); ++j) {
      POLYVERT *u = all[i], *w = all[j];
      if (degenerate(u) || degenerate(w)) continue;
      if (CornersApart(u, w) || CornersApart(w, u)) continue;
      SwapSuccessors(u, w);
      if (CornersApart(u, w) || CornersApart(w, u)) {
        changed = true;
      } else {
        SwapSuccessors(u, w);
      }
    }
  }
  if (!changed) return;
  // Each loop becomes an outline of its own; `convex` marks visited vertices meanwhile.
  BOUNDARY *after = s;
  POLYVERT *v = s->ring;
  do {
    v->convex = 1;
    v = v->next;
  } while (v != s->ring);
  s->Order();
  for (POLYVERT *start : all) {
    if (start->convex) continue;
    v = start;
    do {
      v->convex = 1;
      v = v->next;
    } while (v != start);
    BOUNDARY *b = NewBoundary();
    if (!b) continue;  // no memory: that loop is not filled
    *b = BOUNDARY{};
    b->ring = start;
    b->Order();
    if (b->Area() <= 0) continue;  // a fold holds no region
    b->next = after->next;
    after->next = b;
    after = b;
  }
  for (POLYVERT *x : all) x->convex = 0;
  if (s->Area() <= 0) s->ring = s->xFirst = s->xLast = s->yFirst = s->yLast = nullptr;
}

// The bridge joins q -> p -> (hole) -> p' -> q' -> (q's old successor), with q' and p'
// fresh copies of q and p.
static void JoinBridge(POLYVERT *q, POLYVERT *p, POLYVERT *q2, POLYVERT *p2) {
  *q2 = *q;
  *p2 = *p;
  POLYVERT *qn = q->next, *pp = p->prev;
  q->next = p;
  p->prev = q;
  pp->next = p2;
  p2->prev = pp;
  p2->next = q2;
  q2->prev = p2;
  q2->next = qn;
  qn->prev = q2;
}

// Whether segment a-b (a an outline vertex) crosses the outline anywhere but at b itself.
// Used for holes that touch an outline already joined in.
static bool CrossesBeforeEnd(POLYVERT *from, const VECTOR2D &a,
                             const VECTOR2D &p) {
  const double dx = p.x - a.x, dy = p.y - a.y;
  for (const POLYVERT *e = from->next; e != from->prev && e != from; e = e->next) {
    const POLYVERT *f = e->next;
    if ((e->x == p.x && e->y == p.y) || (f->x == p.x && f->y == p.y)) continue;
    const double ex = f->x - e->x, ey = f->y - e->y;
    const double den = Cross(dx, dy, ex, ey);
    if (den == 0) {
      // Collinear overlap also blocks the bridge.
      if (Cross(e->x - a.x, e->y - a.y, dx, dy) != 0) continue;
      const double len = dx * dx + dy * dy;
      const double t0 = ((e->x - a.x) * dx + (e->y - a.y) * dy) / len;
      const double t1 = ((f->x - a.x) * dx + (f->y - a.y) * dy) / len;
      if ((t0 > 0 && t0 < 1) || (t1 > 0 && t1 < 1) || (t0 <= 0 && t1 >= 1) ||
          (t1 <= 0 && t0 >= 1))
        return true;
      continue;
    }
    const double ax = e->x - a.x, ay = e->y - a.y;
    const double s = Cross(ax, ay, ex, ey) / den;
    const double t = Cross(ax, ay, dx, dy) / den;
    if (s >= 0 && s < 1 && t >= 0 && t <= 1) return true;
  }
  return false;
}

// Whether direction d leaves vertex c into the region on its inner side (counter-clockwise
// from its outgoing edge to its incoming edge).
static bool InsideWedge(const POLYVERT *c, double dx, double dy) {
  const double ax = c->next->x - c->x, ay = c->next->y - c->y;
  const double bx = c->prev->x - c->x, by = c->prev->y - c->y;
  const double ca = Cross(ax, ay, dx, dy), cb = Cross(dx, dy, bx, by);
  if (Cross(ax, ay, bx, by) > 0) return ca > 0 && cb > 0;
  return ca > 0 || cb > 0;
}

// The occurrence of q's point that a bridge to p leaves from. A point that an earlier
// bridge left from occurs twice in the outline (its copy lies beside it in the x list), and
// a second bridge spliced in at the occurrence whose corner does not hold the direction to
// p crosses the first: the ring then folds over itself and the ear clipper filled the hole
// (holes in rows, whose leftmost and rightmost points lie on one line, met this).
static POLYVERT *BridgeEnd(POLYVERT *q, const POLYVERT *p) {
  const double dx = p->x - q->x, dy = p->y - q->y;
  if (InsideWedge(q, dx, dy)) return q;
  for (POLYVERT *POLYVERT::*step : {&POLYVERT::xPrev, &POLYVERT::xNext})
    for (POLYVERT *v = q->*step; v && v->x == q->x; v = v->*step)
      if (v->y == q->y && InsideWedge(v, dx, dy)) return v;
  return q;
}

// A bridge to the vertex that the hole's leftmost vertex sees first to its left: the
// nearest edge that a leftward ray meets gives a candidate, and a reflex vertex in the
// triangle between the ray and the candidate, seen at the smallest angle, replaces it.
// Used when no vertex left of the hole passes the plain crossing test, typically because
// an earlier long bridge walls the hole off.
bool POLYGON::BridgeByRay(BOUNDARY &outer, BOUNDARY &hole) {
  POLYVERT *p = hole.xFirst;
  POLYVERT *ring = outer.ring;
  if (!ring) return false;
  double bestX = 0;
  POLYVERT *hit = nullptr;
  POLYVERT *v = ring;
  do {
    const POLYVERT *w = v->next;
    if (v->y != w->y && ((v->y <= p->y && w->y >= p->y) || (v->y >= p->y && w->y <= p->y))) {
      const double x = v->x + (p->y - v->y) * (w->x - v->x) / (w->y - v->y);
      if (x < p->x && (!hit || x > bestX)) {
        bestX = x;
        hit = v;
      }
    }
    v = v->next;
  } while (v != ring);
  if (!hit) return false;
  POLYVERT *a = hit, *b = hit->next;
  POLYVERT *target = a->y == p->y ? a : b->y == p->y ? b : (a->x < b->x ? a : b);
  if (target->y != p->y) {
    // Triangle p, I, target; reflex vertices inside it hide the target.
    const double ix = bestX, iy = p->y;
    const double tx = target->x, ty = target->y;
    double bestTan = std::fabs(ty - iy) / (p->x - tx), bestD = 0;
    POLYVERT *best = target;
    const double turn = Cross(ix - p->x, iy - p->y, tx - p->x, ty - p->y);
    v = ring;
    do {
      if (v->x < p->x && !(v->x == tx && v->y == ty)) {
        const double c1 = Cross(ix - p->x, iy - p->y, v->x - p->x, v->y - p->y);
        const double c2 = Cross(tx - ix, ty - iy, v->x - ix, v->y - iy);
        const double c3 = Cross(p->x - tx, p->y - ty, v->x - tx, v->y - ty);
        const bool inside = turn > 0 ? (c1 >= 0 && c2 >= 0 && c3 >= 0)
                                     : (c1 <= 0 && c2 <= 0 && c3 <= 0);
        const double reflex =
            Cross(v->x - v->prev->x, v->y - v->prev->y, v->next->x - v->x, v->next->y - v->y);
        if (inside && reflex <= 0) {
          const double tan = std::fabs(v->y - p->y) / (p->x - v->x);
          const double d = (v->x - p->x) * (v->x - p->x) + (v->y - p->y) * (v->y - p->y);
          if (tan < bestTan || (tan == bestTan && d < bestD)) {
            bestTan = tan;
            bestD = d;
            best = v;
          }
        }
      }
      v = v->next;
    } while (v != ring);
    target = best;
  }
  // The vertex may occur more than once (bridge copies): take the occurrence whose
  // corner the bridge leaves into.
  POLYVERT *use = nullptr;
  v = ring;
  do {
    if (v->x == target->x && v->y == target->y &&
        InsideWedge(v, p->x - v->x, p->y - v->y)) {
      use = v;
      break;
    }
    v = v->next;
  } while (v != ring);
  if (!use) return false;
  POLYVERT *q2 = NewPolyVert(), *p2 = q2 ? NewPolyVert() : nullptr;
  if (!p2) return true;  // no memory: the hole is left out
  JoinBridge(use, p, q2, p2);
  return true;
}

// A hole that touches the outline (or a hole already joined in) at its leftmost vertex:
// splice the hole in at the touching vertex itself, or else bridge to a vertex that sees
// it past the touching point.
bool POLYGON::BridgeTouching(BOUNDARY &outer, BOUNDARY &hole) {
  POLYVERT *p = hole.xFirst;
  // Splice at a coincident vertex whose corner holds the hole: going counter-clockwise
  // from the corner's outgoing edge, the hole's last edge, its first edge and the corner's
  // incoming edge follow in this order.
  POLYVERT *v = outer.xFirst;
  while (v && v->x < p->x) v = v->xNext;
  for (; v && v->x == p->x; v = v->xNext) {
    if (v->y != p->y) continue;
    const POLYVERT *w = v->next, *u = v->prev;
    const double rx = w->x - v->x, ry = w->y - v->y;
    if (rx == 0 && ry == 0) continue;
    const double aLast = AngleFrom(rx, ry, p->prev->x - p->x, p->prev->y - p->y);
    const double aFirst = AngleFrom(rx, ry, p->next->x - p->x, p->next->y - p->y);
    double aIn = AngleFrom(rx, ry, u->x - v->x, u->y - v->y);
    if (aIn == 0) aIn = 2 * M_PI;
    if (!(aLast <= aFirst && aFirst <= aIn)) continue;
    POLYVERT *vn = v->next, *hn = p->next;
    v->next = hn;
    hn->prev = v;
    p->next = vn;
    vn->prev = p;
    return true;
  }
  const VECTOR2D pp = At(p);
  POLYVERT *q = outer.xFirst;
  if (!q || !(q->x < p->x)) q = nullptr;
  else
    while (q->xNext && q->xNext->x < p->x) q = q->xNext;
  for (; q; q = q->xPrev) {
    const VECTOR2D qq = At(q);
    if (CrossesBeforeEnd(q, qq, pp)) continue;
    const VECTOR2D mid = {(qq.x + pp.x) / 2, (qq.y + pp.y) / 2};
    if (!outer.Contains(mid)) continue;
    POLYVERT *q2 = NewPolyVert(), *p2 = q2 ? NewPolyVert() : nullptr;
    if (!p2) return true;  // no memory: the hole is left out
    JoinBridge(q, p, q2, p2);
    return true;
  }
  return false;
}

void POLYGON::Merge(BOUNDARY &outer, BOUNDARY &hole) {
  POLYVERT *p = hole.xFirst;
  if (!p || !outer.xFirst) return;
  // A hole whose leftmost vertex touches a vertex already in the outline (an outer
  // vertex or one of a hole joined before) is joined at or past that point.
  bool touching = false;
  for (POLYVERT *v = outer.xFirst; v && v->x <= p->x && !touching; v = v->xNext)
    touching = v->x == p->x && v->y == p->y;
  bool joined = false;
  if (touching) {
    joined = BridgeTouching(outer, hole) || BridgeByRay(outer, hole);
  } else {
    const VECTOR2D pp = At(p);
    POLYVERT *q = outer.xFirst;
    while (q->xNext && q->xNext->x < p->x) q = q->xNext;
    // With no outline vertex left of the hole, the hole lies against the outline's
    // leftmost side, and a bridge from there would run along the outline.
    if (!(q->x < p->x)) q = nullptr;
    // Each test walks the whole ring, so only the nearest few candidates are tried; past
    // them the ray below finds a visible vertex in one walk.
    int tries = 0;
    while (q && outer.Intersects(q, At(q), pp)) q = ++tries < kBridgeTries ? q->xPrev : nullptr;
    if (q) {
      q = BridgeEnd(q, p);
      POLYVERT *q2 = NewPolyVert(), *p2 = q2 ? NewPolyVert() : nullptr;
      if (!p2) return;  // no memory: the hole is left out
      JoinBridge(q, p, q2, p2);
      joined = true;
    } else {
      // Walled off by an earlier bridge or behind a ragged outline: the vertex seen along a
      // leftward ray.
      joined = BridgeByRay(outer, hole) || BridgeTouching(outer, hole);
    }
  }
  if (!joined) return;  // no bridge: the hole is left out, its area filled
  outer.Order();
}

// ---------------------------------------------------------------------------------------
// Entry points

static bool SizesValid(int count, const short *sizes) {
  if (count <= 0 || !sizes) return false;
  for (int i = 0; i < count; ++i)
    if (sizes[i] < 0) return false;
  return true;
}

static void ConvertAll(POLYGON &poly, POLYSTRIPFUNC fn, POLYSTRIPFUNC2D fn2, void *user) {
  poly.ReorderBounds();
  for (BOUNDARY *b = poly.bounds; b; b = b->next) {
    if (fn) b->Convert(fn, user);
    else b->Convert2D(fn2, user);
  }
}

void PolyConvert(int count, short *sizes, VECTOR *points, VECTOR *normal, POLYSTRIPFUNC fn,
                 void *user) {
  if (!points || !fn || !SizesValid(count, sizes)) return;
  short axis = 0;
  if (normal) {
    const double ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
    if (az >= ax && az >= ay) axis = 0;
    else if (ay >= ax && ay >= az) axis = 1;
    else axis = 2;
  }
  POLYGON poly;
  VECTOR *p = points;
  for (int i = 0; i < count; ++i) {
    poly.AddBoundary(sizes[i], p, axis);
    p += sizes[i];
  }
  ConvertAll(poly, fn, nullptr, user);
}

void PolyConvert2D(int count, short *sizes, VECTOR2D *points, POLYSTRIPFUNC2D fn, void *user) {
  if (!points || !fn || !SizesValid(count, sizes)) return;
  POLYGON poly;
  VECTOR2D *p = points;
  for (int i = 0; i < count; ++i) {
    poly.AddBoundary2D(sizes[i], p);
    p += sizes[i];
  }
  ConvertAll(poly, nullptr, fn, user);
}
