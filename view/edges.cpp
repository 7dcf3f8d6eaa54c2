// Edge lists of the outline context type: the silhouette rungs and row segments found
// strip by strip on a surface given as rows of points, chained across strips into long
// polylines, and the boundary rows. All chain memory is one fixed block of nodes; when
// it runs out the chains are written early and go on from their newest point.
#include <cstdlib>

#include "view/traverse.h"
#include "view/view_int.h"

// ---- Chains ----

void VLISTS::Init(sVIEWCONTEXT* c, short poolSize, VLIST* pool) {
  context = c;
  newCount = oldCount = 0;
  for (int k = 0; k < VLIST_MAX_CHAINS; ++k) {
    newLists[k] = oldLists[k] = nullptr;
    newEndA[k] = newEndB[k] = oldIndex[k] = -1;
  }
  poolLeft = poolSize;
  poolNext = pool;
  freeList = nullptr;
}

VLIST* VLISTS::NewVLIST() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (freeList) {
      VLIST* node = freeList;
      freeList = node->next;
      node->next = nullptr;
      return node;
    }
    if (poolLeft > 0) {
      --poolLeft;
      VLIST* node = poolNext++;
      node->next = nullptr;
      return node;
    }
    if (attempt == 0) ListFull();
  }
  return nullptr;
}

void VLISTS::WriteChain(VLIST* chain) {
  for (VLIST* v = chain; v; v = v->next) context->OutputPoint(v->point);
  context->OutputBufferFlush();
}

void VLISTS::FreeChain(VLIST* chain) {
  while (chain) {
    VLIST* next = chain->next;
    chain->next = freeList;
    freeList = chain;
    chain = next;
  }
}

// The pool is empty: every chain of two or more nodes is written now and keeps only its
// newest node, from which it goes on.
void VLISTS::ListFull() {
  const auto cut = [this](VLIST* chain) {
    if (!chain || !chain->next) return;
    WriteChain(chain);
    FreeChain(chain->next);
    chain->next = nullptr;
  };
  for (int k = 0; k < oldCount; ++k) cut(oldLists[k]);
  for (int k = 0; k < newCount; ++k) cut(newLists[k]);
}

void VLISTS::AddSegment(short indexA, VECTOR& pointA, short indexB, VECTOR& pointB) {
  if (newCount >= VLIST_MAX_CHAINS) return;
  VLIST* node = NewVLIST();
  if (!node) return;
  node->point = pointB;
  const int k = newCount++;
  newLists[k] = node;
  newEndB[k] = indexB;
  newEndA[k] = -1;
  for (int i = 0; i < oldCount; ++i) {
    if (oldLists[i] && oldIndex[i] == indexA) {
      node->next = oldLists[i];
      oldLists[i] = nullptr;
      oldIndex[i] = -1;
      return;
    }
  }
  VLIST* other = NewVLIST();
  if (!other) return;
  other->point = pointA;
  node->next = other;
  newEndA[k] = indexA;
}

void VLISTS::Bridge(unsigned char* rowFlags, VECTOR* rowA) {
  if (!rowFlags) return;
  for (int i = 0; i < oldCount; ++i) {
    const int d = oldIndex[i];
    if (!oldLists[i] || d < 0) continue;
    int best = -1;
    for (int k = 0; k < newCount; ++k) {
      if (newEndA[k] < 0) continue;
      if (best < 0 || std::abs(newEndA[k] - d) < std::abs(newEndA[best] - d)) best = k;
    }
    if (best < 0) continue;
    const int e = newEndA[best];
    const int lo = d < e ? d : e, hi = d < e ? e : d;
    bool flagged = true;
    for (int s = lo; s < hi && flagged; ++s) flagged = rowFlags[s] != 0;
    if (!flagged || !newLists[best]->next) continue;
    // The row points strictly between the two ends go in front of the old chain.
    const int step = e > d ? 1 : -1;
    for (int s = d + step; s != e; s += step) {
      VLIST* node = NewVLIST();
      if (!node) return;
      node->point = rowA[s];
      node->next = oldLists[i];
      oldLists[i] = node;
    }
    // Taking nodes may have written the new chain early and cut it to one node.
    VLIST* second = newLists[best]->next;
    if (!second) continue;
    second->next = oldLists[i];
    oldLists[i] = nullptr;
    oldIndex[i] = -1;
    newEndA[best] = -1;
  }
}

int VLISTS::PurgeOld() {
  for (int i = 0; i < oldCount; ++i) {
    if (!oldLists[i]) continue;
    WriteChain(oldLists[i]);
    FreeChain(oldLists[i]);
    oldLists[i] = nullptr;
  }
  for (int k = 0; k < newCount; ++k) {
    oldLists[k] = newLists[k];
    oldIndex[k] = newEndB[k];
    newLists[k] = nullptr;
  }
  oldCount = newCount;
  newCount = 0;
  return oldCount;
}

// ---- Strips ----

void VSTRIP::InitEdges(sVIEWCONTEXT* c, short isClosed, short everyRow) {
  context = c;
  lists.Init(c, VLIST_POOL, pool);
  c->StartStrip((c->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0, 2);
  closed = isClosed;
  allRows = everyRow;
  drawBoundaryRows = (allRows != 0 || closed == 0);
}

namespace {

// A silhouette candidate between row A's point a and row B's point b.
struct RUNG {
  short a, b;
};

// Facing of the triangle (P, Q, R) to the viewer; the reference point gives the eye
// ray of a perspective view.
double Facing(const sVIEWCONTEXT* c, const VECTOR& P, const VECTOR& Q, const VECTOR& R,
              const VECTOR& reference) {
  const VECTOR V = (c->stateFlags & VIEW_STATE_PERSPECTIVE) ? reference - c->eyePoint
                                                           : c->viewDirection;
  return ((Q - P) * (R - P)) / V;
}

bool Positive(double f) { return f >= 0; }

void WriteRow(sVIEWCONTEXT* c, int count, const VECTOR* points) {
  for (int k = 0; k < count; ++k) c->OutputPoint(points[k]);
  c->OutputBufferFlush();
}

}  // namespace

void VSTRIP::OutputEdges(short wrap, short uniform, short countA, VECTOR* pointsA,
                         double* facingA, short countB, VECTOR* pointsB, double* facingB) {
  if (countA < 1 || countB < 1) return;
  sVIEWCONTEXT* c = context;
  unsigned char* flags = reinterpret_cast<unsigned char*>(facingA);

  RUNG rungs[VLIST_MAX_CHAINS];
  int nRungs = 0;
  const auto record = [&](int a, int b) {
    if (nRungs < VLIST_MAX_CHAINS) rungs[nRungs++] = {static_cast<short>(a), static_cast<short>(b)};
  };
  // Row A's flag of segment s: the facing there changes sign between the two strips.
  // facingA[s] is read before byte s is written; bytes only move forward.
  const auto flagA = [&](int s, double f) {
    if (!facingA) return;
    const bool change = Positive(f) != Positive(facingA[s]);
    flags[s] = change ? 1 : 0;
  };

  TRAVERSE tr;
  tr.Start(false, uniform, countA, pointsA, countB, pointsB);
  // With wrap the facet that closes the rows comes first, so that the rung at index 0
  // is judged against it. A row of fewer than two points has no closing facet.
  int pA = (wrap && countA >= 2) ? countA - 2 : 0;
  int pB = (wrap && countB >= 2) ? countB - 2 : 0;
  bool first = true;
  double trailing = 0;
  do {
    const int cA = tr.i, cB = tr.j;
    const bool advA = cA != pA, advB = cB != pB;
    const VECTOR &Ap = pointsA[pA], &Ac = pointsA[cA], &Bp = pointsB[pB], &Bc = pointsB[cB];
    if (advA || advB) {
      double side, lead;  // facing towards rung (pA, pB), and the trailing one
      bool test;
      if (!advA) {
        const double f = Facing(c, Ac, Bc, Bp, Bc);
        if (facingB && cB != 0) facingB[pB] = f;
        side = lead = f;
        test = cB != 0;
      } else if (!advB) {
        const double f = Facing(c, Ap, Ac, Bc, Ac);
        if (cA != 0) flagA(pA, f);
        side = lead = f;
        test = cA != 0;
      } else {
        const VECTOR m = Scaled(Ap + Ac + Bc + Bp, 0.25);
        const double tA = Facing(c, m, Ap, Ac, m), s = Facing(c, m, Ac, Bc, m);
        const double tB = Facing(c, m, Bc, Bp, m), r = Facing(c, m, Bp, Ap, m);
        if (Positive(tA) != Positive(s) || Positive(r) != Positive(tB)) record(cA, pB);
        if (Positive(tA) != Positive(r) || Positive(s) != Positive(tB)) record(pA, cB);
        if (cA != 0) flagA(pA, tA);
        if (facingB && cB != 0) facingB[pB] = tB;
        side = r;
        lead = s;
        test = cA != 0 || cB != 0;
      }
      if (!first && test && Positive(side) != Positive(trailing)) record(pA, pB);
      if (lead != 0) trailing = lead;
      first = false;
    }
    pA = cA;
    pB = cB;
  } while (tr.Step());

  if (!(facingB == nullptr && closed)) {
    for (int k = 0; k < nRungs; ++k)
      lists.AddSegment(rungs[k].a, pointsA[rungs[k].a], rungs[k].b, pointsB[rungs[k].b]);
    if (!wrap) {
      lists.AddSegment(0, pointsA[0], 0, pointsB[0]);
      lists.AddSegment(static_cast<short>(countA - 1), pointsA[countA - 1],
                       static_cast<short>(countB - 1), pointsB[countB - 1]);
    }
    lists.Bridge(flags, pointsA);
    lists.PurgeOld();
  }

  if (allRows || (drawBoundaryRows && !facingA)) {
    WriteRow(c, countA, pointsA);
  } else if (facingA) {
    // Runs of flagged segments of row A.
    bool open = false;
    for (int s = 0; s + 1 < countA; ++s) {
      if (flags[s]) {
        if (!open) c->OutputPoint(pointsA[s]);
        c->OutputPoint(pointsA[s + 1]);
        open = true;
      } else if (open) {
        c->OutputBufferFlush();
        open = false;
      }
    }
    if (open) c->OutputBufferFlush();
  }
  if (drawBoundaryRows && !facingB) WriteRow(c, countB, pointsB);
}
