// The kept region of one trimmed patch: trimming runs mapped into the patch's unit square
// and clipped to it; closed ones are outlines as they are, open ones end in nodes on the
// square's border, and a walk around the border joins them and the kept corners into the
// region's outlines, which are then filled like any polygon.
#include <cmath>

#include "view/patch.h"
#include "view/polygon.h"

namespace {

constexpr double kEdge = 1e-12;
constexpr double kEdgeHigh = 0.999999999999;
constexpr double kTouch = 1e-9;  // extent of a clipped run that encloses nothing
constexpr double kMeet2 = 1.0000000000000002e-10;  // squared distance at which ends meet

double PolyDistance2(const POLYVERT *a, const POLYVERT *b) {
  const double dx = a->x - b->x, dy = a->y - b->y;
  return dx * dx + dy * dy;
}

// Reverses an open chain held as a ring: its last vertex becomes its first.
void ReverseChain(BOUNDARY *b) {
  b->Reverse();
  b->ring = b->ring->next;
}

// Links chain a (head ha) and chain b (head hb) into one ring a then b; returns its head.
POLYVERT *Splice(POLYVERT *ha, POLYVERT *hb) {
  POLYVERT *ta = ha->prev, *tb = hb->prev;
  ta->next = hb;
  hb->prev = ta;
  tb->next = ha;
  ha->prev = tb;
  return ha;
}

// The slot of n that refers to `to` (and holds outline b when b is given): 1, 2 or 0.
int SlotOf(const PNODE *n, const PNODE *to, const BOUNDARY *b) {
  if (n->partner == to && (!b || n->boundary == b)) return 1;
  if (n->partner2 == to && (!b || n->boundary2 == b)) return 2;
  return 0;
}

void SetSlot(PNODE *n, int slot, PNODE *partner, BOUNDARY *b, int8_t atTail) {
  if (slot == 1) {
    n->partner = partner;
    n->boundary = b;
    n->atTail = atTail;
  } else if (slot == 2) {
    n->partner2 = partner;
    n->boundary2 = b;
    n->atTail2 = atTail;
  }
}

// Empties a slot; the second moves into the first.
void ClearSlot(PNODE *n, int slot) {
  if (slot == 1) SetSlot(n, 1, n->partner2, n->boundary2, n->atTail2);
  if (slot == 1 || slot == 2) SetSlot(n, 2, nullptr, nullptr, 0);
}

void Redirect(PNODE *partner, PNODE *from, PNODE *to) {
  if (!partner) return;
  if (partner->partner == from) partner->partner = to;
  else if (partner->partner2 == from) partner->partner2 = to;
}

// Direction into an outline from the end a node holds.
VECTOR2D Into(const BOUNDARY *b, int8_t atTail) {
  const POLYVERT *f = b->ring;
  const POLYVERT *a = atTail ? f->prev : f;
  const POLYVERT *c = atTail ? a->prev : a->next;
  return {c->x - a->x, c->y - a->y};
}

// A chain of vertices being traced into an outline.
struct Chain {
  POLYVERT *first = nullptr;
  int count = 0;

  void Add(POLYVERT *head) {
    int n = 0;
    POLYVERT *v = head;
    do {
      ++n;
      v = v->next;
    } while (v != head);
    first = first ? Splice(first, head) : head;
    count += n;
  }
  void AddPoint(POLYVERT *v) {
    v->next = v->prev = v;
    Add(v);
  }
};

// A closed run that starts and ends on the border and leaves it: the border walk places
// it like a run leaving the point and coming back.
bool ThroughBorder(const BOUNDARY *b) {
  const POLYVERT *f = b->ring;
  if (!EdgeCode(f) || f->x != f->prev->x || f->y != f->prev->y) return false;
  for (const POLYVERT *v = f->next; v != f; v = v->next)
    if (!EdgeCode(v)) return true;
  return false;
}

}  // namespace

int ClipUnitInterval(double a, double b, double *tIn, double *tOut) {
  *tIn = 0;
  *tOut = 1;
  if ((a < 0 && b < 0) || (a > 1 && b > 1)) return 0;
  if (a < 0) *tIn = a / (a - b);
  else if (a > 1) *tIn = (a - 1) / (a - b);
  if (b < 0) *tOut = a / (a - b);
  else if (b > 1) *tOut = (1 - a) / (b - a);
  return 1;
}

double PerimeterParam(double u, double v) {
  if (u > kEdge && u < kEdgeHigh && v > kEdge && v < kEdgeHigh) return -1;
  // Places wrap round at corner 0: a point there (within kEdge, which clipping may leave
  // on either side of the diagonal) is at 0.
  if (u < kEdge && v < kEdge) return 0;
  return u >= v ? u + v : 4 - u - v;
}

short EdgeCode(const POLYVERT *v) {
  short code = 0;
  if (v->x < kEdge) code |= 1;
  if (v->x > kEdgeHigh) code |= 2;
  if (v->y < kEdge) code |= 4;
  if (v->y > kEdgeHigh) code |= 8;
  return code;
}

int IsClosed(const BOUNDARY *b) {
  const POLYVERT *f = b->ring, *l = f->prev;
  if (l == f->next) return 0;
  if (f->x == l->x && f->y == l->y) return 1;
  if (EdgeCode(f) && EdgeCode(l)) return 0;
  return PolyDistance2(f, l) < kMeet2;
}

void POLYGON::AddBoundaryUV(double uMin, double vMin, double su, double sv, int n,
                            VECTOR2D *points) {
  if (n < 2 || !points) return;
  BOUNDARY *b = NewBoundary();
  if (!b) return;
  *b = BOUNDARY{};
  auto add = [&](double u, double v) {
    POLYVERT *p = NewPolyVert();
    if (!p) return false;
    p->x = u;
    p->y = v;
    p->source = nullptr;
    AppendVert(b, p);
    return true;
  };
  auto outside = [](double u, double v) { return u < 0 || u > 1 || v < 0 || v > 1; };
  double u0 = (points[0].x - uMin) * su, v0 = (points[0].y - vMin) * sv;
  bool out0 = outside(u0, v0);
  bool ok = out0 || add(u0, v0);
  for (int i = 1; i < n && ok; ++i) {
    const double u1 = (points[i].x - uMin) * su, v1 = (points[i].y - vMin) * sv;
    const bool out1 = outside(u1, v1);
    if (out0 || out1) {
      double inU, outU, inV, outV;
      if (ClipUnitInterval(u0, u1, &inU, &outU) && ClipUnitInterval(v0, v1, &inV, &outV)) {
        const double tIn = std::fmax(inU, inV), tOut = std::fmin(outU, outV);
        if (tOut > tIn) {
          if (out0) ok = add(u0 + (u1 - u0) * tIn, v0 + (v1 - v0) * tIn);
          if (out1 && ok) ok = add(u0 + (u1 - u0) * tOut, v0 + (v1 - v0) * tOut);
        }
      }
    }
    if (!out1 && ok) ok = add(u1, v1);
    u0 = u1;
    v0 = v1;
    out0 = out1;
  }
  if (!b->ring) return;
  // A run that only touches the square (at a corner, or along a border) encloses nothing.
  double loU = 2, hiU = -1, loV = 2, hiV = -1;
  const POLYVERT *v = b->ring;
  do {
    loU = std::fmin(loU, v->x), hiU = std::fmax(hiU, v->x);
    loV = std::fmin(loV, v->y), hiV = std::fmax(hiV, v->y);
    v = v->next;
  } while (v != b->ring);
  if (hiU - loU <= kTouch && hiV - loV <= kTouch) return;
  b->next = bounds;
  bounds = b;
}

void POLYGON::PointNode(double u, double v, short side) {
  POLYVERT *p = NewPolyVert();
  if (!p) return;
  *p = POLYVERT{};
  p->x = u;
  p->y = v;
  PNODE *n = NewNode();
  if (!n) return;
  *n = PNODE{};
  n->param = PerimeterParam(u, v);
  n->point = p;
  n->sideOff = side == 0;
  InsertNode(n);
}

void POLYGON::BridgeNodes(BOUNDARY *b) {
  PNODE *first = NewNode();
  if (!first) return;
  PNODE *last = NewNode();
  if (!last) return;
  POLYVERT *f = b->ring, *l = f->prev;
  *first = PNODE{};
  *last = PNODE{};
  first->param = PerimeterParam(f->x, f->y);
  last->param = PerimeterParam(l->x, l->y);
  if (first->param < 0) first->point = f;
  if (last->param < 0) last->point = l;
  first->boundary = last->boundary = b;
  first->partner = last;
  last->partner = first;
  last->atTail = 1;
  InsertNode(first);
  InsertNode(last);
}

void POLYGON::InsertNode(PNODE *p) {
  if (p->param < 0) {
    if (!p->point) return;
    for (PNODE **at = &nodes; *at && (*at)->param < 0; at = &(*at)->next) {
      PNODE *q = *at;
      if (q->point && PolyDistance2(q->point, p->point) < kMeet2) {
        *at = q->next;
        JoinNodes(p, q);
        return;
      }
    }
    p->next = nodes;
    nodes = p;
    return;
  }
  PNODE **at = &nodes;
  for (; *at && (*at)->param <= p->param + kEdge; at = &(*at)->next) {
    PNODE *q = *at;
    if (std::fabs(q->param - p->param) > kEdge) continue;
    if (!q->boundary) {
      q->point = nullptr;
      SetSlot(q, 1, p->partner, p->boundary, p->atTail);
    } else if (!q->boundary2) {
      q->point = nullptr;
      if (q->partner == p->partner) return;
      SetSlot(q, 2, p->partner, p->boundary, p->atTail);
    } else {
      continue;
    }
    Redirect(p->partner, p, q);
    return;
  }
  p->next = *at;
  *at = p;
}

void JoinNodes(PNODE *p, PNODE *q) {
  BOUNDARY *a = p->boundary, *b = q->boundary;
  if (!a || !b || a == b) return;
  if (p->atTail == q->atTail) ReverseChain(b);
  // p at A's last vertex: A then B; at its first: B then A.
  a->ring = p->atTail ? Splice(a->ring, b->ring) : Splice(b->ring, a->ring);
  PNODE *farP = p->partner, *farQ = q->partner;
  if (farP == farQ) {
    if (!farP) return;
    SetSlot(farP, 1, farP, a, 0);
    SetSlot(farP, 2, farP, a, 1);
    return;
  }
  const int8_t tail = p->atTail ? 0 : 1;
  if (farP) SetSlot(farP, SlotOf(farP, p, nullptr), farQ, a, tail);
  if (farQ) SetSlot(farQ, SlotOf(farQ, q, nullptr), farP, a, tail ? 0 : 1);
}

void POLYGON::ConvertNodes(bool insideAtStart) {
  if (nodeCount == 0) return;
  // Open runs whose end stays inside the square are dropped.
  while (nodes && nodes->param < 0) {
    PNODE *n = nodes;
    nodes = n->next;
    if (n->partner) n->partner->dead = 1;
    if (n->partner2) n->partner2->dead = 1;
  }
  Chain chain;
  // 0 outside the kept region, 1 inside, 2 tracing. Where a run ends at corner 0 the walk
  // starts on the u-low side's end there, so a kept state there makes the run's end a
  // way out of the region, not in.
  int state = insideAtStart ? 1 : 0;
  int32_t step = -nodeCount;
  PNODE *q = nodes;
  PNODE **link = &nodes;  // the link that holds q, or null after a jump to a partner
  while (nodes && step < nodeCount) {
    if (!q) {
      q = nodes;
      link = &nodes;
    }
    ++step;
    if (q->dead) {
      if (link) *link = q->next;
      q = q->next;
      continue;
    }
    if (q->chainStart) {
      q->chainStart = 0;
      if (!q->boundary) q->dead = 1;
      if (chain.count >= 3) {
        BOUNDARY *b = NewBoundary();
        if (!b) return;
        *b = BOUNDARY{};
        b->ring = chain.first;
        b->next = bounds;
        bounds = b;
        step = -nodeCount;
      }
      chain = Chain{};
      state = 0;
    }
    if (q->point) {
      POLYVERT *p = q->point;
      if (state < 2) {
        q->point = nullptr;
        q->chainStart = 1;
        state = 2;
      } else {
        q->dead = 1;
      }
      chain.AddPoint(p);
    }
    if (q->boundary && q->boundary2) {
      const VECTOR2D d1 = Into(q->boundary, q->atTail), d2 = Into(q->boundary2, q->atTail2);
      if ((d2.x * d1.y - d1.x * d2.y > 0) != (state != 0)) {
        PNODE *p = q->partner;
        BOUNDARY *b = q->boundary;
        const int8_t t = q->atTail;
        SetSlot(q, 1, q->partner2, q->boundary2, q->atTail2);
        SetSlot(q, 2, p, b, t);
      }
      if (state == 0) state = 1;
    }
    if (q->boundary) {
      if (state == 0) {
        if (!q->sideOff) state = 1;
      } else {
        BOUNDARY *b = q->boundary;
        PNODE *r = q->partner;
        if (q->atTail) ReverseChain(b);
        const VECTOR2D out = Into(b, 0);
        const VECTOR2D back = Into(b, 1);  // from the run's far end back along it
        chain.Add(b->ring);
        ClearSlot(q, 1);
        if (r && r != q) {
          ClearSlot(r, SlotOf(r, q, b));
          if (!r->boundary && !r->chainStart) r->dead = 1;
        } else if (r) {
          ClearSlot(q, SlotOf(q, q, b));  // both ends of the run here
        }
        if (state < 2) {
          q->chainStart = 1;
          state = 2;
        } else if (!q->boundary && !q->chainStart) {
          q->dead = 1;
        }
        if (r) {
          // Where another run meets this one's far end, the region kept lies left of the
          // run just followed: the trace goes on along the other run when that turns
          // clockwise from it, else along the border (the walk takes the other run when
          // it comes round to the point). A run back to its own start is taken the same
          // way, its first segment as the other run.
          bool along = false;
          if (!r->dead && r != q && r->boundary && !r->chainStart) {
            const VECTOR2D d = Into(r->boundary, r->atTail);
            along = back.x * d.y - back.y * d.x > 0;
          } else if (r == q) {
            along = back.x * out.y - back.y * out.x > 0;
          }
          q = r->dead || along ? r->next : r;
          link = nullptr;
          continue;
        }
      }
    }
    link = &q->next;
    q = q->next;
  }
}

void PatchConvert(double uMin, double vMin, double uMax, double vMax, const short *corners,
                  TRIM *trims, POLYSTRIPFUNC2D fn, void *user) {
  if (!fn || !corners || !(uMax > uMin) || !(vMax > vMin)) return;
  const double su = 1 / (uMax - uMin), sv = 1 / (vMax - vMin);
  POLYGON poly;
  static const struct {
    int entry;
    double u, v;
    short bit;
  } kCorners[8] = {{7, 0, 0.5, 1}, {6, 0, 1, 1},   {5, 0.5, 1, 4}, {4, 1, 1, 4},
                   {3, 1, 0.5, 2}, {2, 1, 0, 2}, {1, 0.5, 0, 8}, {0, 0, 0, 8}};
  for (const auto &c : kCorners)
    if (corners[c.entry]) poly.PointNode(c.u, c.v, corners[c.entry] & c.bit);
  for (TRIM *t = trims; t; t = t->next)
    poly.AddBoundaryUV(uMin, vMin, su, sv, t->count, t->points);
  BOUNDARY *all = poly.bounds;
  poly.bounds = nullptr;
  while (all) {
    BOUNDARY *b = all;
    all = b->next;
    if (IsClosed(b) && !ThroughBorder(b)) {
      b->next = poly.bounds;
      poly.bounds = b;
    } else {
      poly.BridgeNodes(b);
    }
  }
  poly.ConvertNodes((corners[0] & 2) != 0);
  BOUNDARY *traced = poly.bounds;
  poly.bounds = nullptr;
  while (traced) {
    BOUNDARY *b = traced;
    traced = b->next;
    b->Order();
    if (b->Thin() > 2) {
      b->next = poly.bounds;
      poly.bounds = b;
    }
  }
  poly.ReorderBounds();
  for (BOUNDARY *b = poly.bounds; b; b = b->next) b->Convert2D(fn, user);
}
