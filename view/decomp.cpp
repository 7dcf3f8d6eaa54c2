// Slab decomposition: set-up of the edge records and chains, the sweep from slab to slab,
// and the strip writers that turn rungs and trapezoids into triangle strips of one winding.
// Outlines are assumed not to cross; crossing ones give overlapping triangles, never a
// fault.
#include "view/decomp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kStackEdges = 300;
constexpr int kStripPoints = 300;
constexpr int kStripFlush = 298;  // a strip is written out when it reaches this length

BUSTPOINT StartPoint(const BUSTEDGE *e) { return {*e->startSource, e->uStart, e->vStart}; }
BUSTPOINT EndPoint(const BUSTEDGE *e) { return {*e->endSource, e->uEnd, e->vEnd}; }

// Moves the start of e to u = c on the edge.
void CutEdge(BUSTEDGE *e, double c) {
  const double t = (c - e->uStart) / (e->uEnd - e->uStart);
  const VECTOR a = *e->startSource, b = *e->endSource;
  e->vStart = e->vStart + t * (e->vEnd - e->vStart);
  e->uStart = c;
  e->cut = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
  e->startSource = &e->cut;
}

// Chains sort by their start in v, then by where their first edge goes.
bool ChainBefore(const BUSTEDGE *a, const BUSTEDGE *b) {
  if (a->vStart != b->vStart) return a->vStart < b->vStart;
  return a->vEnd < b->vEnd;
}

}  // namespace

POLYBUST::POLYBUST(int count_, short *sizes_, VECTOR *points_, VECTOR *normal_,
                   POLYSTRIPFUNC output_, void *user_)
    : count(count_), sizes(sizes_), points(points_), normal(normal_), output(output_),
      user(user_) {}

void PolyBust(int count, short *sizes, VECTOR *points, VECTOR *normal, POLYSTRIPFUNC output,
              void *user) {
  POLYBUST bust(count, sizes, points, normal, output, user);
  bust.Begin();
}

// ---------------------------------------------------------------------------------------
// Set-up

void POLYBUST::Begin() {
  BUSTPOINT stripBuf[kStripPoints];
  signed char sideBuf[kStripPoints];
  VECTOR emitBuf[kStripPoints];
  strip = stripBuf;
  stripSide = sideBuf;
  emitBuffer = emitBuf;
  stripCount = 0;
  gridMode = normal == nullptr;
  if (count <= 0 || !sizes || !points || !output) return;
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (sizes[i] < 0) return;  // the caller's counts do not describe its points
    total += sizes[i];
  }
  if (total == 0) return;

  BUSTEDGE stackEdges[kStackEdges];
  std::unique_ptr<BUSTEDGE[]> heapEdges;
  BUSTEDGE *edges = stackEdges;
  int used = count;
  if (total > kStackEdges) {
    heapEdges.reset(new (std::nothrow) BUSTEDGE[static_cast<size_t>(total)]);
    if (heapEdges) {
      edges = heapEdges.get();
    } else {
      // Only the leading outlines that fit the stack array.
      total = 0;
      used = 0;
      while (used < count && total + sizes[used] < kStackEdges) total += sizes[used++];
      if (total == 0) return;
    }
  }

  // Plane and winding: triangles turn counter-clockwise seen from the normal's side.
  int plane = 2;  // 0: (y, z), 1: (z, x), 2: (x, y)
  winding = 1;
  if (normal) {
    const double ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
    if (ax >= ay && ax >= az) {
      plane = 0;
      winding = normal->x < 0 ? -1 : 1;
    } else if (ay >= ax && ay >= az) {
      plane = 1;
      winding = normal->y < 0 ? -1 : 1;
    } else {
      winding = normal->z < 0 ? -1 : 1;
    }
  }

  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  for (int64_t i = 0; i < total; ++i) {
    BUSTEDGE &e = edges[i];
    e = BUSTEDGE{};
    VECTOR *p = &points[i];
    e.startSource = p;
    e.uStart = plane == 0 ? p->y : plane == 1 ? p->z : p->x;
    e.vStart = plane == 0 ? p->z : plane == 1 ? p->x : p->y;
    if (i == 0 || e.uStart < uMin) uMin = e.uStart;
    if (i == 0 || e.uStart > uMax) uMax = e.uStart;
    if (i == 0 || e.vStart < vMin) vMin = e.vStart;
    if (i == 0 || e.vStart > vMax) vMax = e.vStart;
  }
  const double du = uMax - uMin, dv = vMax - vMin;
  const double tol = 1e-6 * std::sqrt(du * du + dv * dv);
  const double tol2 = tol * tol;
  if (!gridMode && dv > du) {
    // Sweep along the longer side; the swap mirrors the plane.
    for (int64_t i = 0; i < total; ++i) std::swap(edges[i].uStart, edges[i].vStart);
    winding = -winding;
  }

  // Ends of the edges; edges shorter than the tolerance collapse and the gap closes.
  int64_t base = 0;
  for (int o = 0; o < used; ++o) {
    const int n = sizes[o];
    BUSTEDGE *kept = nullptr;
    for (int i = 0; i < n; ++i) {
      BUSTEDGE *r = &edges[base + i], *nx = &edges[base + (i + 1) % n];
      const double du2 = r->uStart - nx->uStart, dv2 = r->vStart - nx->vStart;
      if (nx != r && du2 * du2 + dv2 * dv2 < tol2) {
        r->uEnd = r->uStart;
        r->vEnd = r->vStart;
        r->endSource = r->startSource;
        if (!kept) {
          nx->uStart = r->uStart;
          nx->vStart = r->vStart;
          nx->startSource = r->startSource;
        } else {
          kept->uEnd = nx->uStart;
          kept->vEnd = nx->vStart;
          kept->endSource = nx->startSource;
        }
      } else {
        r->uEnd = nx->uStart;
        r->vEnd = nx->vStart;
        r->endSource = nx->startSource;
        kept = r;
      }
    }
    for (int i = 0; i < n; ++i) {
      BUSTEDGE *r = &edges[base + i];
      if (r->uEnd < r->uStart) {
        std::swap(r->uStart, r->uEnd);
        std::swap(r->vStart, r->vEnd);
        std::swap(r->startSource, r->endSource);
      }
    }
    base += n;
  }

  // Chains: runs of edges towards larger u, recognised by shared source points.
  BUSTEDGE *chains = nullptr;
  base = 0;
  for (int o = 0; o < used; ++o) {
    const int n = sizes[o];
    int first = 0;
    for (int i = 1; i < n; ++i)
      if (edges[base + i].uStart < edges[base + first].uStart) first = i;
    BUSTEDGE *placed = nullptr;
    for (int k = 0; k < n; ++k) {
      BUSTEDGE *r = &edges[base + (first + k) % n];
      if (r->uEnd == r->uStart) continue;
      r->next = nullptr;
      r->link = nullptr;
      if (placed && placed->next == nullptr && r->startSource == placed->endSource) {
        placed->next = r;
      } else {
        BUSTEDGE **c = &chains;
        while (*c && (*c)->startSource != r->endSource) c = &(*c)->link;
        if (*c) {
          r->next = *c;
          r->link = (*c)->link;
          (*c)->link = nullptr;
          *c = r;
        } else {
          r->link = chains;
          chains = r;
        }
      }
      placed = r;
    }
    base += n;
  }
  if (!chains || !chains->link) return;
  for (BUSTEDGE *c = chains; c; c = c->link) {
    for (;;) {
      BUSTEDGE *last = c;
      while (last->next) last = last->next;
      BUSTEDGE **d = &chains;
      while (*d && (*d == c || (*d)->startSource != last->endSource)) d = &(*d)->link;
      if (!*d) break;
      BUSTEDGE *joined = *d;
      *d = joined->link;
      joined->link = nullptr;
      last->next = joined;
    }
  }
  if (!chains->link) return;
  for (BUSTEDGE *c = chains; c; c = c->link) {
    BUSTEDGE *last = c;
    while (last->next) last = last->next;
    for (BUSTEDGE *e = c; e; e = e->next) e->chainLast = last;
  }
  Sweep(chains);
}

// ---------------------------------------------------------------------------------------
// Sweep

void POLYBUST::Sweep(BUSTEDGE *chains) {
  std::vector<BUSTEDGE *> pending, active, ended, endedList, startList, starting;
  for (BUSTEDGE *c = chains; c; c = c->link) pending.push_back(c);
  double prevStop = 0;
  bool first = true;
  // Each pass fills the slab from one event position to the next, and the positions
  // strictly increase; the pass count is bounded by the edge count all the same.
  size_t passes = 0, maxPasses = 0;
  for (BUSTEDGE *c : pending)
    for (BUSTEDGE *e = c; e; e = e->next) maxPasses += 2;
  while (pending.size() >= 2 && passes++ <= maxPasses) {
    double s = pending[0]->uStart;
    for (BUSTEDGE *c : pending) s = std::min(s, c->uStart);
    if (first || prevStop < s) ended.clear();
    first = false;
    active.clear();
    for (size_t i = 0; i < pending.size();) {
      if (pending[i]->uStart <= s) {
        active.push_back(pending[i]);
        pending[i] = pending.back();
        pending.pop_back();
      } else {
        ++i;
      }
    }
    // Chains at positions that are not numbers never become active: nothing is left to
    // fill.
    if (active.empty()) break;
    double stop = active[0]->chainLast->uEnd;
    for (BUSTEDGE *c : active) stop = std::min(stop, c->chainLast->uEnd);
    for (BUSTEDGE *c : pending) stop = std::min(stop, c->uStart);

    endedList.swap(ended);
    ended.clear();
    starting.clear();
    for (size_t i = 0; i < pending.size();) {
      if (pending[i]->uStart <= stop) {
        starting.push_back(pending[i]);
        pending[i] = pending.back();
        pending.pop_back();
      } else {
        ++i;
      }
    }
    std::stable_sort(starting.begin(), starting.end(), ChainBefore);
    std::stable_sort(active.begin(), active.end(), ChainBefore);
    // An odd chain left over cannot bound a region (crossing or unclosed input): dropped.
    if (active.size() & 1) active.pop_back();

    endedHere = endedList.data();
    endedCount = static_cast<int>(endedList.size());
    endedNext = 0;
    startHere = starting.data();
    startCount = static_cast<int>(starting.size());
    startNext = 0;

    for (size_t i = 0; i + 1 < active.size(); i += 2) {
      BUSTEDGE *low = active[i], *high = active[i + 1];
      lowStart = low->vStart;
      highStart = high->vStart;
      startsNew = 1;
      endsSlab = 0;
      stripCount = 0;
      webout(StartPoint(low), StartPoint(high));
      auto advance = [&](BUSTEDGE *e) -> BUSTEDGE * {
        if (e->next) return e->next;
        if (e->uEnd == stop) ended.push_back(e);
        return nullptr;
      };
      while (low && high) {
        if (low->uEnd > stop && high->uEnd > stop) {
          CutEdge(low, stop);
          CutEdge(high, stop);
          lowEnd = low->vStart;
          highEnd = high->vStart;
          endsSlab = 1;
          webout(StartPoint(low), StartPoint(high));
          pending.push_back(high);
          pending.push_back(low);
          low = high = nullptr;
        } else if (low->uEnd == high->uEnd) {
          lowEnd = low->vEnd;
          highEnd = high->vEnd;
          endsSlab = low->uEnd == stop;
          webout(EndPoint(low), EndPoint(high));
          low = advance(low);
          high = advance(high);
        } else if (low->uEnd < high->uEnd) {
          CutEdge(high, low->uEnd);
          lowEnd = low->vEnd;
          highEnd = high->vStart;
          endsSlab = low->uEnd == stop;
          webout(EndPoint(low), StartPoint(high));
          low = advance(low);
        } else {
          CutEdge(low, high->uEnd);
          lowEnd = low->vStart;
          highEnd = high->vEnd;
          endsSlab = high->uEnd == stop;
          webout(StartPoint(low), EndPoint(high));
          high = advance(high);
        }
      }
      if (low) pending.push_back(low);
      if (high) pending.push_back(high);
      webflush();
      stripCount = 0;
    }
    for (BUSTEDGE *c : starting) pending.push_back(c);
    prevStop = stop;
  }
}

// ---------------------------------------------------------------------------------------
// Strip writers

double POLYBUST::Turn(const BUSTPOINT &a, const BUSTPOINT &b, const BUSTPOINT &c) const {
  return winding * ((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u));
}

void POLYBUST::Emit(const BUSTPOINT *pts, int n) {
  if (n < 3) return;
  // A strip of nothing but flat triangles (collinear outlines) covers no area: dropped.
  bool flat = true;
  for (int k = 0; k + 2 < n && flat; ++k) flat = Turn(pts[k], pts[k + 1], pts[k + 2]) == 0;
  if (flat) return;
  for (int i = 0; i < n; ++i) emitBuffer[i] = pts[i].p;
  output(static_cast<short>(n), emitBuffer, user);
}

// Writes the strip so far and keeps its last two points as the start of the next one.
void POLYBUST::webflush() {
  if (stripCount <= 2) return;
  Emit(strip, stripCount);
  strip[0] = strip[stripCount - 2];
  strip[1] = strip[stripCount - 1];
  stripSide[0] = stripSide[stripCount - 2];
  stripSide[1] = stripSide[stripCount - 1];
  stripCount = 2;
}

// Writes the strip so far as webflush does and restarts it from its last two points in
// swapped order.
void POLYBUST::webflip() {
  webflush();
  std::swap(strip[0], strip[1]);
  std::swap(stripSide[0], stripSide[1]);
}

// Adds point w on one side (0 or 1) of the band being filled: the new triangle is w with
// the latest point of each side. The strip goes on when w follows the zig-zag and the
// triangle keeps the winding; otherwise it restarts from its last two points, in the order
// that gives the winding (a lone triangle when no order does).
void POLYBUST::Add(const BUSTPOINT &w, int side) {
  if (stripCount < 2) {
    strip[stripCount] = w;
    stripSide[stripCount] = static_cast<signed char>(side);
    ++stripCount;
    return;
  }
  const int k = stripCount - 2;
  if (stripCount >= 3) {
    const double turn = Turn(strip[k], strip[k + 1], w) * ((k & 1) ? -1 : 1);
    if (stripSide[k] == side && turn >= 0) {
      strip[stripCount] = w;
      stripSide[stripCount] = static_cast<signed char>(side);
      ++stripCount;
      if (stripCount >= kStripFlush) webflush();
      return;
    }
  }
  // Restart from the last two points, the one on w's side first (sides alternate, so it
  // takes a flip when that point is the later one).
  if (stripSide[k] == side)
    webflush();
  else
    webflip();
  if (Turn(strip[0], strip[1], w) >= 0) {
    strip[2] = w;
    stripSide[2] = static_cast<signed char>(side);
    stripCount = 3;
    return;
  }
  const BUSTPOINT lone[3] = {strip[1], strip[0], w};
  Emit(lone, 3);
  strip[0] = strip[1];
  stripSide[0] = stripSide[1];
  strip[1] = w;
  stripSide[1] = static_cast<signed char>(side);
  stripCount = 2;
}

// Adds the next rung (a pair of points at one sweep position on the pair's two sides).
// In grid mode the step from the previous rung is taken in pieces that end where the low
// side's x or either side's y passes a whole number.
void POLYBUST::webout(const BUSTPOINT &a, const BUSTPOINT &b) {
  if (stripCount == 0) {
    if (!startsNew) return;
    strip[0] = a;
    strip[1] = b;
    stripSide[0] = 0;
    stripSide[1] = 1;
    stripCount = 2;
    lastLow = a;
    lastHigh = b;
    return;
  }
  if (!gridMode) {
    RungStep(a, b);
  } else {
    const BUSTPOINT L = lastLow, R = lastHigh;
    const double dx = a.u - L.u;
    const double eps = dx != 0 ? std::fabs(0.001 / dx) : 2;
    const short ends = endsSlab;
    double t = 0;
    while (t < 1) {
      double next = std::min({GridCrossing(L.u, a.u, t, eps), GridCrossing(L.v, a.v, t, eps),
                              GridCrossing(R.v, b.v, t, eps)});
      if (next > 1 - eps) next = 1;
      endsSlab = next == 1 ? ends : 0;
      if (next == 1)
        RungStep(a, b);
      else
        RungStep(Between(L, a, next), Between(R, b, next));
      t = next;
    }
    endsSlab = ends;
  }
  if (endsSlab) stripCount = 0;
}

// The parameter after t at which x0 + t (x1 - x0) next passes a whole number, or 1 when
// it passes none before x1 (ending exactly on one counts as none). Crossings closer than
// eps to t are stepped over.
double POLYBUST::GridCrossing(double x0, double x1, double t, double eps) {
  if (!GridScale(x0) || !GridScale(x1) || x1 == x0) return 1;
  const double x = x0 + t * (x1 - x0);
  const double dir = x1 > x0 ? 1 : -1;
  double k = x1 > x0 ? std::floor(x) + 1 : std::ceil(x) - 1;
  for (;;) {
    if ((k - x1) * dir >= 0) return 1;
    const double tc = (k - x0) / (x1 - x0);
    if (tc - t >= eps) return tc;
    k += dir;
  }
}

BUSTPOINT POLYBUST::Between(const BUSTPOINT &a, const BUSTPOINT &b, double t) {
  return {{a.p.x + t * (b.p.x - a.p.x), a.p.y + t * (b.p.y - a.p.y), a.p.z + t * (b.p.z - a.p.z)},
          a.u + t * (b.u - a.u),
          a.v + t * (b.v - a.v)};
}

// True for values whose whole numbers are all representable (finite and below 2^52):
// beyond that no grid line can be stepped to and none is placed.
bool POLYBUST::GridScale(double x) { return std::fabs(x) < 4503599627370496.0; }

// True when both rungs lie in one unit band of y (grid mode), ends on its lines included.
bool POLYBUST::OneBand(const BUSTPOINT &a, const BUSTPOINT &b) const {
  const double lo = std::min({lastLow.v, lastHigh.v, a.v, b.v});
  const double hi = std::max({lastLow.v, lastHigh.v, a.v, b.v});
  return !(hi > std::floor(lo) + 1) || !GridScale(lo) || !GridScale(hi);
}

// One step from the previous rung to the rung (a, b): appended to the strip, or, for the
// first and last trapezoid of a slab (and in grid mode one that spans more than a band of
// y), written through trapout.
void POLYBUST::RungStep(const BUSTPOINT &a, const BUSTPOINT &b) {
  if (startsNew || endsSlab || (gridMode && !OneBand(a, b))) {
    webflush();
    stripCount = 0;
    const BUSTPOINT quad[4] = {lastLow, lastHigh, a, b};
    trapout(quad);
    strip[0] = a;
    strip[1] = b;
    stripSide[0] = 0;
    stripSide[1] = 1;
    stripCount = 2;
    startsNew = 0;
  } else if (winding > 0) {
    Add(b, 1);
    Add(a, 0);
  } else {
    Add(a, 0);
    Add(b, 1);
  }
  lastLow = a;
  lastHigh = b;
}

// One trapezoid (previous rung low, high; new rung low, high) as its own strip, with the
// chain ends that lie on its previous rung (first trapezoid of a slab) and the chain starts
// that lie on its new rung (last trapezoid of a slab) put in, so that the neighbouring
// slabs share those vertices.
void POLYBUST::trapout(const BUSTPOINT quad[4]) {
  std::vector<BUSTPOINT> *rung = rungPoints;
  std::vector<double> *pos = rungPos;
  for (int k = 0; k < 2; ++k) {
    rung[k].clear();
    pos[k].clear();
  }
  auto collect = [&](int side, const BUSTPOINT &lo, const BUSTPOINT &hi, bool use,
                     BUSTEDGE **list, int n, int &next, double vLo, double vHi, bool atEnd) {
    rung[side].push_back(lo);
    pos[side].push_back(0);
    const bool flat = lo.u == hi.u && lo.v == hi.v;
    if (use && vHi > vLo) {
      while (next < n) {
        const BUSTEDGE *e = list[next];
        const double v = atEnd ? e->vEnd : e->vStart;
        const double t = (v - vLo) / (vHi - vLo);
        if (t <= 0) {
          ++next;
          continue;
        }
        if (t >= 1) break;
        rung[side].push_back(atEnd ? EndPoint(e) : StartPoint(e));
        pos[side].push_back(t);
        ++next;
      }
    }
    if (gridMode && hi.v > lo.v && GridScale(lo.v) && GridScale(hi.v)) {
      // Points where the rung crosses whole values of y, merged in order of position.
      const size_t listed = pos[side].size();
      for (double k = std::trunc(lo.v) + (lo.v >= 0 ? 1 : 0); k < hi.v; ++k) {
        if (k <= lo.v) continue;
        bool known = false;
        for (size_t m = 0; m < listed && !known; ++m) known = rung[side][m].v == k;
        if (known) continue;
        const double t = (k - lo.v) / (hi.v - lo.v);
        rung[side].push_back(Between(lo, hi, t));
        pos[side].push_back(t);
      }
      if (pos[side].size() > listed) {
        std::vector<size_t> order(pos[side].size());
        for (size_t m = 0; m < order.size(); ++m) order[m] = m;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return pos[side][x] < pos[side][y]; });
        std::vector<BUSTPOINT> r;
        std::vector<double> q;
        for (size_t m : order) {
          r.push_back(rung[side][m]);
          q.push_back(pos[side][m]);
        }
        rung[side].swap(r);
        pos[side].swap(q);
      }
    }
    if (!flat) {
      rung[side].push_back(hi);
      pos[side].push_back(1);
    }
  };
  collect(0, quad[0], quad[1], startsNew, endedHere, endedCount, endedNext, lowStart, highStart,
          true);
  collect(1, quad[2], quad[3], endsSlab, startHere, startCount, startNext, lowEnd, highEnd,
          false);
  if (winding < 0) {
    // Fill from the high side down, so that the first triangle keeps the winding.
    for (int k = 0; k < 2; ++k) {
      std::reverse(rung[k].begin(), rung[k].end());
      std::reverse(pos[k].begin(), pos[k].end());
      for (double &p : pos[k]) p = 1 - p;
    }
  }
  stripCount = 0;
  Add(rung[0][0], 0);
  Add(rung[1][0], 1);
  size_t i = 1, j = 1;
  double s = rung[0].size() == 1 ? 1 : 0, t = rung[1].size() == 1 ? 1 : 0;
  int lastSide = 1;
  while (i < rung[0].size() || j < rung[1].size()) {
    const bool sDone = i >= rung[0].size(), tDone = j >= rung[1].size();
    const double ns = sDone ? 1 : pos[0][i], nt = tDone ? 1 : pos[1][j];
    double dPrev = std::fabs(ns - t), dNew = std::fabs(nt - s);
    if (gridMode) {
      // The side whose next point is lower in y.
      dPrev = sDone ? HUGE_VAL : rung[0][i].v;
      dNew = tDone ? HUGE_VAL : rung[1][j].v;
    }
    const bool takeNew = sDone || (!tDone && (dNew < dPrev || (dNew == dPrev && lastSide == 0)));
    if (takeNew) {
      Add(rung[1][j++], 1);
      t = nt;
      lastSide = 1;
    } else {
      Add(rung[0][i++], 0);
      s = ns;
      lastSide = 0;
    }
  }
  Emit(strip, stripCount);
  stripCount = 0;
}
