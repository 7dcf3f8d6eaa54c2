// Loops in a surface's unit parameter square: border codes, the node list and the rebuild
// of trimming loops into loops of the kept region, thinning, and the crossings of
// iso-parameter lines with the loops. Nothing here touches a context; the drawing of
// boundaries lives in boundary_draw.cpp.
#include "view/boundary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr double kBorderLow = 1e-12;
constexpr double kBorderHigh = 0.999999999999;
constexpr double kSameParam = 1e-5;   // perimeter nodes closer than this are one node
constexpr double kSnapParam = 0.002;  // bridges meeting the border closer than this may snap
constexpr double kThinTol = 0.0001;
constexpr int kMaxLoopPoints = 32767;  // a loop's size is a 16-bit count

bool IsCorner(int bits) { return (bits & 3) && (bits & 12); }

bool Marked(const VECTOR2D& p) { return p.x >= 2 || p.y >= 2; }
double Unmark(double c) { return c >= 2 ? c - 2 : c; }

int LoopSize(short size) { return size < 0 ? -static_cast<int>(size) : size; }

VECTOR2D PerimeterPoint(double p) {
  if (p < 1) return {p, 0};
  if (p < 2) return {1, p - 1};
  if (p < 3) return {3 - p, 1};
  if (p < 4) return {0, 4 - p};
  return {0, 0};
}

}  // namespace

int BorderCode(double u, double v, double* position) {
  // A point beyond the border lies on it for the walk round the square, at the nearest
  // border point: a loop that leaves the square past a corner then runs round that corner
  // (its coordinates as given put it on the square's perimeter at a place past 4 or below
  // 0, and the rebuilt loop cut the surface wrongly or left it out).
  u = std::clamp(u, 0.0, 1.0);
  v = std::clamp(v, 0.0, 1.0);
  int bits = 0;
  *position = -1;
  if (u < kBorderLow) {
    bits |= 1;
    *position = 4 - v;
  } else if (u > kBorderHigh) {
    bits |= 2;
    *position = v + 1;
  }
  if (v < kBorderLow) {
    bits |= 4;
    *position = u;
  } else if (v > kBorderHigh) {
    bits |= 8;
    *position = 3 - u;
  }
  if (bits == 5) *position = 0;
  return bits;
}

void RestoreSizes(int count, short* sizes) {
  for (int i = 0; i < count; ++i)
    if (sizes[i] < 0) sizes[i] = static_cast<short>(-sizes[i]);
}

// ---- NODELIST ----

NODELIST::NODELIST() : blocks(&first), perimeter(nullptr), inner(nullptr) {
  first.next = nullptr;
  first.items = firstItems;
  first.free = NODE_BLOCK_SIZE;
}

NODELIST::~NODELIST() {
  // The embedded block's items are part of this object: clear the pointer so that the
  // walk below frees heap blocks only.
  first.items = nullptr;
  NODES* b = blocks;
  while (b) {
    NODES* before = b->next;
    if (b != &first) {
      delete[] b->items;
      delete b;
    }
    b = before;
  }
}

NODE* NODELIST::Allocate() {
  if (blocks->free <= 0) {
    NODES* b = new (std::nothrow) NODES;
    if (!b) return nullptr;
    b->items = new (std::nothrow) NODE[NODE_BLOCK_SIZE];
    if (!b->items) {
      delete b;
      return nullptr;
    }
    b->free = NODE_BLOCK_SIZE;
    b->next = blocks;
    blocks = b;
  }
  NODE* n = &blocks->items[--blocks->free];
  *n = NODE{};
  return n;
}

NODE* NODELIST::LocateInsert(double param) {
  if (param == 4) param = 0;
  NODE** link = &perimeter;
  NODE* before = nullptr;
  while (*link) {
    NODE* n = *link;
    if (std::fabs(n->param - param) < kSameParam) return n;
    if (n->param > param) break;
    before = n;
    link = &n->next;
  }
  NODE* n = Allocate();
  if (!n) return nullptr;
  n->param = param;
  n->cover = before ? before->cover : 0;  // the stretch it splits keeps its cover
  n->next = *link;
  *link = n;
  return n;
}

void NODELIST::InsertSegment(double a, double b) {
  if (a == 0 && b > 1) a = 4;
  if (b == 0 && a > 1) b = 4;
  NODE* na = LocateInsert(a);
  NODE* nb = LocateInsert(b);
  if (!na || !nb) return;
  // The range is taken between the nodes found, so that a node that stands for an end
  // (within 1e-5 of it, on either side) is covered as the end itself would be.
  double pa = a >= 4 ? 4 : na->param;
  double pb = b >= 4 ? 4 : nb->param;
  double lo = pa < pb ? pa : pb, hi = pa < pb ? pb : pa;
  for (NODE* n = perimeter; n; n = n->next)
    if (n->param >= lo && n->param < hi) ++n->cover;
}

NODE* NODELIST::LocateInsertBridge(VECTOR2D* point) {
  for (NODE** link = &inner; *link; link = &(*link)->next) {
    NODE* n = *link;
    if (n->points && n->points->x == point->x && n->points->y == point->y) {
      *link = n->next;
      n->next = nullptr;
      n->param = -2;
      return n;
    }
  }
  NODE* n = Allocate();
  if (!n) return nullptr;
  n->param = -1;
  n->points = point;
  n->next = inner;
  inner = n;
  return n;
}

namespace {

// A node with the same place on the perimeter, inserted right after n.
NODE* Twin(NODELIST& list, NODE* n) {
  NODE* t = list.Allocate();
  if (!t) return nullptr;
  t->param = n->param;
  t->cover = n->cover;
  t->next = n->next;
  n->next = t;
  return t;
}

}  // namespace

void NODELIST::InsertBridge(double a, double b, short n, VECTOR2D* points) {
  if (n < 1) return;
  NODE* start;
  if (a < 0) {
    start = LocateInsertBridge(&points[0]);
  } else {
    start = LocateInsert(a);
    if (start && start->to) start = Twin(*this, start);
  }
  if (!start) return;
  NODE* end;
  if (b < 0) {
    end = LocateInsertBridge(&points[n - 1]);
  } else {
    end = LocateInsert(b);
    if (end && end->from) end = Twin(*this, end);
  }
  if (!end) return;
  start->points = points;
  start->pointCount = n;
  start->to = end;
  end->from = start;
}

// ---- Rebuilding loops ----

namespace {

// Cuts one closed loop of n points into border runs and bridges recorded in the list.
// bits and pos are scratch of n entries. Returns false when the loop never changes
// between border and inside (it is left as it is).
bool CutLoop(NODELIST& list, int n, VECTOR2D* p, int* bits, double* pos) {
  const int d = n - 1;
  for (int i = 0; i <= d; ++i) bits[i] = BorderCode(p[i].x, p[i].y, &pos[i]);
  // A point is on the border only when it shares a side with a neighbour; the preceding
  // point is taken as already settled (for the first point: the last-but-one, raw).
  for (int i = 0; i <= d; ++i) {
    int following = bits[i == d ? 1 : i + 1];
    int preceding = bits[i == 0 ? d - 1 : i - 1];
    if (!(bits[i] & following) && !(bits[i] & preceding)) {
      bits[i] = 0;
      pos[i] = -1;
    }
  }

  bool changed = false;
  int e = 0;
  double startPos = pos[0];
  auto run = [&](int end) {
    if (end != e) list.InsertSegment(startPos, pos[end]);
  };
  auto bridge = [&](int end) {
    if (end != e) list.InsertBridge(startPos, pos[end], static_cast<short>(end - e + 1), &p[e]);
  };
  for (int i = 1; i <= d; ++i) {
    const int pb = bits[i - 1], cb = bits[i];
    if (cb == pb) continue;
    if (pb == 0) {  // inside to border: the bridge ends here
      changed = true;
      bridge(i);
      e = i;
    } else if (cb == 0) {  // border to inside: the run ended at the point before
      changed = true;
      run(i - 1);
      e = i - 1;
    } else if (pb & cb) {  // along the border onto a neighbouring side
      if (!IsCorner(cb)) continue;  // left a corner: the run goes on
      changed = true;
      run(i);
      e = i;
    } else {  // to a side the previous point does not touch: the segment cuts across
      changed = true;
      run(i - 1);
      e = i - 1;
      startPos = pos[e];
      bridge(i);
      e = i;
    }
    startPos = pos[e];
  }
  if (changed && d != e) {
    if (bits[d] == 0)
      bridge(d);
    else
      run(d);
  }
  return changed;
}

// Direction from a perimeter node into its curve, and the bridge end point lying there.
bool IntoCurve(NODE* n, VECTOR2D* dir, VECTOR2D** end) {
  if (n->to && n->pointCount >= 2) {
    *dir = {n->points[1].x - n->points[0].x, n->points[1].y - n->points[0].y};
    *end = &n->points[0];
    return true;
  }
  if (n->from && n->from->pointCount >= 2) {
    VECTOR2D* q = n->from->points;
    int m = n->from->pointCount;
    *dir = {q[m - 2].x - q[m - 1].x, q[m - 2].y - q[m - 1].y};
    *end = &q[m - 1];
    return true;
  }
  return false;
}

// Two curves that reach the border within kSnapParam of each other and cross there are
// joined at one common point, their order along the perimeter swapped.
void SnapCrossings(NODELIST& list) {
  NODE** link = &list.perimeter;
  while (*link && (*link)->next) {
    NODE* e = *link;
    NODE* d = e->next;
    VECTOR2D de, dd, *pe, *pd;
    if (std::fabs(d->param - e->param) < kSnapParam && IntoCurve(e, &de, &pe) &&
        IntoCurve(d, &dd, &pd) && dd.y * de.x - dd.x * de.y > 0) {
      double mean = (e->param + d->param) / 2;
      e->param = d->param = mean;
      VECTOR2D mid = {(pe->x + pd->x) / 2, (pe->y + pd->y) / 2};
      *pe = mid;
      *pd = mid;
      e->next = d->next;
      d->next = e;
      *link = d;
      short c = e->cover;
      e->cover = d->cover;
      d->cover = c;
      link = &d->next;  // go on with e, now second of the pair
      continue;
    }
    link = &e->next;
  }
}

// Writes traced loops; fails (returns false) when the caller's arrays or a 16-bit loop
// size would overflow.
struct LoopWriter {
  int maxLoops, maxPoints;
  short* sizes;
  VECTOR2D* points;
  int loops = 0, total = 0, loopStart = 0;
  bool failed = false;

  void Begin() { loopStart = total; }
  void Add(const VECTOR2D& q) {
    if (failed) return;
    if (total >= maxPoints || total - loopStart >= kMaxLoopPoints) {
      failed = true;
      return;
    }
    points[total++] = q;
  }
  void End() {
    if (failed || total == loopStart) return;
    if (loops >= maxLoops) {
      failed = true;
      return;
    }
    sizes[loops++] = static_cast<short>(total - loopStart);
  }
};

void TraceLoops(NODELIST& list, LoopWriter& out) {
  for (NODE* start = list.perimeter; start && !out.failed; start = start->next) {
    out.Begin();
    NODE* node = start;
    bool begun = false;
    for (;;) {
      bool followed = false;
      if (begun) {
        for (;;) {
          if (node->to) {
            NODE* t = node->to;
            for (int k = 0; k < node->pointCount; ++k) out.Add(node->points[k]);
            node->to = nullptr;
            t->from = nullptr;
            node = t;
          } else if (node->from) {
            NODE* f = node->from;
            for (int k = f->pointCount - 1; k >= 0; --k) out.Add(f->points[k]);
            f->to = nullptr;
            node->from = nullptr;
            node = f;
          } else {
            break;
          }
          followed = true;
        }
      }
      if (!followed && ((node->cover & 1) || begun) && node->param >= 0)
        out.Add(PerimeterPoint(node->param));
      if (!(node->cover & 1)) break;
      node->cover = 0;  // each covered stretch is walked once, so the walk ends
      begun = true;
      node = node->next ? node->next : list.perimeter;
    }
    out.End();
  }
}

}  // namespace

int ViewReorderBoundary(int count, short* sizes, VECTOR2D* points, int maxLoops, int maxPoints,
                        short* outSizes, VECTOR2D* outPoints) {
  if (count <= 0 || !sizes || !points || !outSizes || !outPoints) return 0;
  int longest = 0;
  for (int l = 0; l < count; ++l) {
    if (sizes[l] < 0) return 0;  // negative sizes mark loops already cut
    if (sizes[l] > longest) longest = sizes[l];
  }
  int* bits = new (std::nothrow) int[longest + 1];
  double* pos = new (std::nothrow) double[longest + 1];
  if (!bits || !pos) {
    delete[] bits;
    delete[] pos;
    return 0;
  }

  NODELIST list;
  VECTOR2D* p = points;
  for (int l = 0; l < count; ++l) {
    int n = sizes[l];
    list.inner = nullptr;  // inner joints join pieces of one loop only
    if (n >= 3 && CutLoop(list, n, p, bits, pos)) sizes[l] = static_cast<short>(-n);
    p += n;
  }
  delete[] bits;
  delete[] pos;

  SnapCrossings(list);

  LoopWriter out{maxLoops, maxPoints, outSizes, outPoints};
  TraceLoops(list, out);
  const int traced = out.loops;
  p = points;
  for (int l = 0; l < count && !out.failed; ++l) {
    int n = LoopSize(sizes[l]);
    if (sizes[l] > 0) {
      out.Begin();
      for (int k = 0; k < n; ++k) out.Add(p[k]);
      out.End();
    }
    p += n;
  }
  if (out.failed || traced == 0) {
    RestoreSizes(count, sizes);
    return 0;
  }
  return out.loops;
}

// ---- Thinning ----

void ViewBoundaryThin(int count, short* sizes, VECTOR2D* points) {
  if (count <= 0 || !sizes || !points) return;
  VECTOR2D* src = points;
  VECTOR2D* dst = points;
  for (int l = 0; l < count; ++l) {
    const int n = LoopSize(sizes[l]);
    if (n == 0) {
      sizes[l] = 0;
      continue;
    }
    VECTOR2D* loop = dst;
    VECTOR2D last = src[0];
    *dst++ = last;
    double sumU = 0, sumV = 0, sumDV = 0;
    for (int j = 1; j < n; ++j) {
      const VECTOR2D q = src[j];
      const bool keep = j == n - 1 || Marked(q) || Marked(src[j + 1]);
      const double du = q.x - last.x, dv = q.y - last.y;
      if (!Marked(q)) {
        sumU += std::fabs(du);
        sumV += std::fabs(dv);
        sumDV += dv;
      }
      if (!keep) {
        const bool nearU = std::fabs(du) < kThinTol, nearV = std::fabs(dv) < kThinTol;
        const VECTOR2D& after = src[j + 1];
        if ((nearU && nearV) || (nearU && std::fabs(after.x - last.x) < kThinTol) ||
            (nearV && std::fabs(after.y - last.y) < kThinTol))
          continue;
      }
      *dst++ = q;
      last = q;
    }
    int kept = static_cast<int>(dst - loop);
    if (sumU < kThinTol && sumV > 1 - kThinTol && kept >= 2) {
      loop[0].y = sumDV > 0 ? 0 : 1;
      loop[1].y = sumDV > 0 ? 1 : 0;
      kept = 2;
      dst = loop + 2;
    }
    sizes[l] = static_cast<short>(kept);
    src += n;
  }
}

// ---- Crossings ----

int SortCrossings(int n, double* values) {
  for (int i = 0; i + 1 < n; ++i) {
    int m = i;
    for (int j = i + 1; j < n; ++j)
      if (values[j] < values[m]) m = j;
    double t = values[i];
    values[i] = values[m];
    values[m] = t;
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (kept > 0 && std::fabs(values[i] - values[kept - 1]) < kThinTol)
      values[kept - 1] = values[i];
    else
      values[kept++] = values[i];
  }
  return kept;
}

namespace {

// The crossings of the line a = at with the loops, a being u (uAxis) or v. Crossing
// values are in the other coordinate b.
int Crossings(bool uAxis, double at, int max, double* out, int count, short* sizes,
              VECTOR2D* points, short reverse) {
  if (max <= 0 || !out) return 0;
  auto A = [uAxis](const VECTOR2D& p) { return Unmark(uAxis ? p.x : p.y); };
  auto B = [uAxis](const VECTOR2D& p) { return Unmark(uAxis ? p.y : p.x); };
  auto sideOf = [at](double a) { return a < at ? -1 : a > at ? 1 : 0; };

  int n = 0;
  double lowest = HUGE_VAL;
  bool insideBelow = false;
  double bestNear = HUGE_VAL, bestFar = HUGE_VAL;
  VECTOR2D* p = points;
  for (int l = 0; l < count && sizes && points; ++l) {
    const int size = LoopSize(sizes[l]);
    if (size == 0) continue;
    // A point lying on the line takes the side of the point before it, so that the line
    // passing through a vertex is seen as one crossing (at that vertex) or as a touch.
    // The first point's predecessor is the last off-line point of the (closed) loop.
    int side = 0;
    for (int k = size - 1; k > 0 && side == 0; --k) side = sideOf(A(p[k]));
    int startSide = sideOf(A(p[0]));
    if (startSide == 0) startSide = side;
    int lastSide = startSide;
    for (int k = 1; k < size; ++k) {
      const VECTOR2D& s = p[k - 1];
      const VECTOR2D& e = p[k];
      int endSide = sideOf(A(e));
      if (endSide == 0) endSide = startSide;
      if (startSide != 0 && endSide != 0 && !Marked(e)) {
        const double a0 = A(s), a1 = A(e), b0 = B(s), b1 = B(e);
        if (endSide != lastSide) {
          if (n < max) {
            const double c = b0 + (b1 - b0) * (at - a0) / (a1 - a0);
            out[n++] = c;
            if (c < lowest) {
              lowest = c;
              insideBelow = uAxis ? a1 < a0 : a1 > a0;
            }
          }
        } else if (n == 0 && b1 != b0) {
          double d0 = std::fabs(a0 - at), d1 = std::fabs(a1 - at);
          double nearer = d0 < d1 ? d0 : d1, farther = d0 < d1 ? d1 : d0;
          if (nearer <= bestNear && farther <= bestFar) {
            bestNear = nearer;
            bestFar = farther;
            // Exchanging u and v mirrors the square, so along v the sense is the
            // opposite one, as for the crossings above.
            const bool up = uAxis ? b1 > b0 : b1 < b0;
            insideBelow = (a1 >= at && up) || (a1 < at && !up);
          }
        }
      }
      if (endSide != 0) lastSide = endSide;
      startSide = endSide;
    }
    p += size;
  }
  if (reverse) insideBelow = !insideBelow;
  if (insideBelow && lowest > 0 && n < max) out[n++] = 0;
  if (n > 1) n = SortCrossings(n, out);
  if ((n & 1) && n < max) out[n++] = 1;
  return n;
}

}  // namespace

int CrossingsAtU(double x, int max, double* out, int count, short* sizes, VECTOR2D* points,
                 short reverse) {
  return Crossings(true, x, max, out, count, sizes, points, reverse);
}

int CrossingsAtV(double y, int max, double* out, int count, short* sizes, VECTOR2D* points,
                 short reverse) {
  return Crossings(false, y, max, out, count, sizes, points, reverse);
}
