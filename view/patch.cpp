// Patch subdivision: the four sides of the parameter rectangle are halved until every
// segment's midpoint lies within half a pixel of its chord, then the rectangle is split
// into a binary tree of patches along lines that are divided the same way. Patches share
// their sides' trees with their neighbours, so each surface point is evaluated once and
// neighbours of different depth meet at the same vertices.
#include <algorithm>
#include <cmath>

#include "view/view_int.h"

namespace {

// Deepest level of a side tree: a side is halved at most 9 times.
constexpr short kMaxSideDepth = 10;
// Deepest minimum depth that the callers' point counts may ask for.
constexpr short kMaxMinDepth = 10;
// Points the division of one surface may evaluate before the tolerance tests stop
// halving sides beyond their minimum depth. A side ending at a tangent break (a breakpoint
// of a polygon mesh, a cusp) has the neighbouring span's tangent there, so the tangent
// test fails at every halving towards it and only the depth cap ends the chain; chains of
// both directions then split the patches between them, and a small non-planar mesh takes
// a hundred thousand points and more. The samples' surfaces use a few thousand at most.
constexpr int32_t kDivisionPoints = 16384;

// Bit length of (count - 1) / 2: the depth to which division always looks.
short MinDepth(int32_t count) {
  short depth = 0;
  for (int32_t q = count >= 1 ? (count - 1) / 2 : 0; q > 0; q /= 2) ++depth;
  return std::min(depth, kMaxMinDepth);
}

// Upper end of a linear direction's range: f / (count - 1), f the smallest power of two
// not below count - 1, so that halving meets the breakpoints i / (count - 1).
double LinearRangeEnd(int32_t count) {
  if (count <= 2) return 1.0;
  int64_t f = 1;
  while (f < count - 1) f *= 2;
  return static_cast<double>(f) / (count - 1);
}

void Average(VERTEX* out, const VERTEX* a, const VERTEX* b) {
  out->u = (a->u + b->u) * 0.5;
  out->v = (a->v + b->v) * 0.5;
}

void ClearSide(SIDE* s) {
  s->low = s->high = nullptr;
  s->lowLength = s->highLength = 0;
  s->code = 0;
  s->crossLow = s->crossHigh = 0;
  s->onFlags = 0;
  s->s = s->t = 0;
}

void ClearPatch(PATCH* p) {
  p->low = p->high = nullptr;
  p->trimsLow = p->trimsHigh = nullptr;
  p->mid = nullptr;
  p->splitU = p->splitV = 0;
}

bool HasChild(const SIDE* s) { return s && (s->low || s->high); }

// The chord tests' verdict on a squared pixel distance. A measure that is not finite
// comes from points whose squares overflow (or are not numbers): no halving within the
// depth cap brings such a segment within tolerance, so it would only fill the tree to
// the cap, and it is left to the minimum depth instead.
bool BeyondHalfPixel(double pixels2) { return std::isfinite(pixels2) && pixels2 > 0.25; }

}  // namespace

void PATCHZERO::Init() {
  patchPool_.Init();
  sidePool_.Init();
  trimPool_.Init();
  overtPool_.Init();
  ForgetTree();
}

void PATCHZERO::Reset() {
  patchPool_.Release();
  sidePool_.Release();
  trimPool_.Release();
  overtPool_.Release();
  ForgetTree();
}

void PATCHZERO::ForgetTree() {
  root = nullptr;
  evaluations = 0;
  tiny = trimmed = 0;
  uSplits = vSplits = 0;
  repairs = 0;
  maxDepthU = maxDepthV = 0;
}

void PATCHZERO::Evaluate(VERTEX* vertex) {
  ++evaluations;
  vertex->s = vertex->t = 0;
  surface->UVToPointTan(std::min(vertex->u, 1.0), std::min(vertex->v, 1.0), &vertex->point,
                        &vertex->tanU, &vertex->tanV);
}

double PATCHZERO::Pixels2(double l2, VECTOR p) const {
  l2 *= scale2;
  if (perspective) {
    const double depth = (p - eye) / viewDir;
    l2 /= depth * depth;
  }
  return l2;
}

void PATCHZERO::TolDivideCurrentSurface(sVIEWCONTEXT* ctx, int32_t countU, int32_t countV,
                                        short orderU, short orderV, VECTOR2D uvMin,
                                        VECTOR2D uvMax) {
  // Records of an earlier surface, or of a build that the heap cut short, go back first.
  Reset();
  context = ctx;
  surface = ctx ? ctx->currentSurface : nullptr;
  revisit = 0;
  if (!surface) return;

  if (ctx->stateFlags & VIEW_STATE_PERSPECTIVE) {
    perspective = 1;
    scale2 = ctx->eyePointPixels.z * ctx->eyePointPixels.z;
    viewDir = Unit(ctx->viewDirection);
    eye = ctx->eyePoint;
  } else {
    perspective = 0;
    scale2 = ctx->scaleWorldToPixels * ctx->scaleWorldToPixels;
  }
  minDepthU = MinDepth(countU);
  minDepthV = MinDepth(countV);
  linearU = orderU <= 2;
  linearV = orderV <= 2;

  double u0 = uvMin.x, u1 = uvMax.x, v0 = uvMin.y, v1 = uvMax.y;
  if (linearU) {
    u0 = 0;
    u1 = LinearRangeEnd(countU);
  }
  if (linearV) {
    v0 = 0;
    v1 = LinearRangeEnd(countV);
  }
  c0.u = u0, c0.v = v0;
  c1.u = u1, c1.v = v0;
  c2.u = u0, c2.v = v1;
  c3.u = u1, c3.v = v1;
  Evaluate(&c0);
  Evaluate(&c1);
  Evaluate(&c2);
  Evaluate(&c3);
  for (short& code : cornerCodes) code = 15;

  root = NewPatch();
  for (SIDE*& s : box) s = NewSide();
  if (!root || !box[0] || !box[1] || !box[2] || !box[3]) {
    root = nullptr;
  } else {
    // The root's sides always keep their midpoints, whatever the division finds.
    KeepSide(box[0], 0, &c0, &c1, true);
    KeepSide(box[1], 0, &c2, &c3, true);
    KeepSide(box[3], 0, &c0, &c2, false);
    KeepSide(box[2], 0, &c1, &c3, false);
    DivideSurface(root, 0, 0, box, &c0, &c1, &c2, &c3);
    // A repair divides new sides that neighbours already walked may share, so the walk
    // repeats until it splits nothing. Each pass that changes the tree splits a leaf for
    // good, and sides stop at the depth cap, so the passes end.
    if (revisit) {
      do {
        repairs = 0;
        root = NormalizeSurf(root, 0, 0, box, &c0, &c1, &c2, &c3);
      } while (repairs && root);
    }
    if (root && !root->low && !root->high) {
      const VECTOR d03 = c0.point - c3.point, d21 = c2.point - c1.point;
      double e = scale2 * std::max(d03 / d03, d21 / d21);
      if (perspective) {
        const VECTOR m = Scaled(c0.point + c3.point, 0.5);
        const double depth = (m - eye) / viewDir;
        e /= depth * depth;
      }
      tiny = e < 8.0;
    }
  }

  // A linear direction's overshooting range ends at 1.0 on its high border.
  if (linearU) {
    c1.u = std::min(c1.u, 1.0);
    c3.u = std::min(c3.u, 1.0);
    if (root) ClampSide(box[2]);
  }
  if (linearV) {
    c2.v = std::min(c2.v, 1.0);
    c3.v = std::min(c3.v, 1.0);
    if (root) ClampSide(box[1]);
  }
}

void PATCHZERO::ClampSide(SIDE* side) {
  for (; side; side = side->high) {
    side->u = std::min(side->u, 1.0);
    side->v = std::min(side->v, 1.0);
    ClampSide(side->low);
  }
}

int32_t PATCHZERO::DivideSideU(SIDE* node, short depth, VERTEX* start, VERTEX* end) {
  return DivideSide(node, depth, start, end, true);
}

int32_t PATCHZERO::DivideSideV(SIDE* node, short depth, VERTEX* start, VERTEX* end) {
  return DivideSide(node, depth, start, end, false);
}

int32_t PATCHZERO::DivideSide(SIDE* node, short depth, VERTEX* a, VERTEX* b, bool alongU) {
  ++depth;
  if (depth >= kMaxSideDepth || PastPointLimit(depth, alongU)) return 0;
  ClearSide(node);
  Average(node, a, b);
  Evaluate(node);

  // Past the surface's point limit only the minimum depth is still divided.
  const bool tested = evaluations <= kDivisionPoints;
  // Chord test: the midpoint more than half a pixel off the chord line.
  const VECTOR d = b->point - a->point, m = node->point - a->point;
  const double d2 = d / d;
  double D = m / m;
  if (d2 != 0) {
    const double along = d / m;
    D -= along * along / d2;
  }
  bool split = tested && BeyondHalfPixel(Pixels2(D, node->point));
  if (tested && !split && evenSpacing) {
    const VECTOR off = m - Scaled(d, 0.5);
    split = BeyondHalfPixel(Pixels2(off / off, node->point));
  }
  // Tangent test on chords longer than one unit: the midpoint's tangent turned more than
  // about 12.9 degrees from the mean of the end tangents.
  if (tested && !split && d2 > 1.0) {
    const VECTOR S = alongU ? a->tanU + b->tanU : a->tanV + b->tanV;
    const VECTOR t = alongU ? node->tanU : node->tanV;
    const double st = S / t;
    split = st * st / (S / S) < 0.95;
  }
  if (!split && depth >= (alongU ? minDepthU : minDepthV)) return 0;

  // Below the minimum depth the halves are looked at even where the midpoint passed.
  return split + DivideHalves(node, depth, a, b, alongU);
}

int32_t PATCHZERO::DivideHalves(SIDE* node, short depth, VERTEX* a, VERTEX* b, bool alongU) {
  SIDE* child = NewSide();
  if (!child) return 0;
  int32_t result = 0;
  if (DivideSide(child, depth, a, node, alongU)) {
    node->low = child;
    ++result;
    child = NewSide();
  }
  if (child) {
    if (DivideSide(child, depth, node, b, alongU)) {
      node->high = child;
      ++result;
    } else {
      FreeSide(child);
    }
  }
  return result;
}

// Past the surface's point limit, a side at or beyond its minimum depth is no longer
// divided (nor, kept, looked at further).
bool PATCHZERO::PastPointLimit(short depth, bool alongU) const {
  return evaluations > kDivisionPoints && depth >= (alongU ? minDepthU : minDepthV);
}

// A side that keeps its midpoint whatever its division finds: its halves are looked at
// too, so that each of them is within tolerance.
// Beyond the depth cap, and past the point limit, it is only evaluated.
void PATCHZERO::KeepSide(SIDE* node, short depth, VERTEX* a, VERTEX* b, bool alongU) {
  if (depth + 1 >= kMaxSideDepth || PastPointLimit(short(depth + 1), alongU)) {
    ClearSide(node);
    Average(node, a, b);
    Evaluate(node);
    return;
  }
  if (!DivideSide(node, depth, a, b, alongU)) DivideHalves(node, depth + 1, a, b, alongU);
}

int32_t PATCHZERO::DivideSurface(PATCH* patch, short du, short dv, BOX& box, VERTEX* c0,
                                 VERTEX* c1, VERTEX* c2, VERTEX* c3) {
  ClearPatch(patch);
  bool U = box[0] && box[1], V = box[2] && box[3], forced = false;
  if (!U && !V) {
    U = HasChild(box[0]) || HasChild(box[1]);
    V = HasChild(box[2]) || HasChild(box[3]);
    forced = U || V;
  }
  if (!U && !V && (du < minDepthU || dv < minDepthV)) {
    U = box[0] || box[1];
    V = box[2] || box[3];
  }
  if (!U && !V) {
    U = du < minDepthU;
    V = dv < minDepthV;
  }
  if (U && V) {
    if (minDepthU - du < minDepthV - dv)
      U = false;
    else
      V = false;
  }
  int32_t result = 0;
  if (U || V) {
    result = SplitSurface(patch, U, forced, du, dv, box, c0, c1, c2, c3);
    if (result < 0) return 0;  // the pools ran dry
  }
  if (result == 0) {
    // Both opposite sides carry midpoints: two halves that use them. The line between
    // the midpoints is divided first unless the split just tried ran along it.
    const bool pairU = box[0] && box[1], pairV = !pairU && box[2] && box[3];
    if ((pairU && !U) || (pairV && !V)) {
      result = SplitSurface(patch, pairU, false, du, dv, box, c0, c1, c2, c3);
      if (result < 0) return 0;
    }
    if (result == 0 && pairU) {
      patch->splitU = 1;
      result = 1;
    } else if (result == 0 && pairV) {
      patch->splitV = 1;
      result = 1;
    }
  }
  CountSplit(patch, du, dv);
  return result;
}

void PATCHZERO::CountSplit(const PATCH* patch, short du, short dv) {
  if (patch->splitU) {
    ++uSplits;
    maxDepthU = std::max<short>(maxDepthU, du + 1);
  }
  if (patch->splitV) {
    ++vSplits;
    maxDepthV = std::max<short>(maxDepthV, dv + 1);
  }
}

// One split of DivideSurface: in u (the interior line runs in v from the midpoint of the
// v-low side to that of the v-high side) or in v. -1 when a record could not be had.
int32_t PATCHZERO::SplitSurface(PATCH* patch, bool inU, bool forced, short du, short dv,
                                BOX& box, VERTEX* c0, VERTEX* c1, VERTEX* c2, VERTEX* c3) {
  SIDE* n = NewSide();
  PATCH* P1 = NewPatch();
  PATCH* P2 = NewPatch();
  if (!n || !P1 || !P2) {
    if (n) FreeSide(n);
    if (P1) FreePatch(P1);
    if (P2) FreePatch(P2);
    return -1;
  }
  // g and f: the sides whose midpoints the interior line joins (in u: v-low and v-high;
  // in v: u-high and u-low). A missing one is made at its corners' average and its halves
  // divided like any side's.
  const int gi = inU ? 0 : 2, fi = inU ? 1 : 3;
  const bool lowSideWasNull = inU ? !box[0] : !box[3];
  SIDE* g = box[gi];
  SIDE* f = box[fi];
  if (!g && (g = NewSide())) {
    if (inU)
      KeepSide(g, du, c0, c1, true);
    else
      KeepSide(g, dv, c1, c3, false);
  }
  if (!f && (f = NewSide())) {
    if (inU)
      KeepSide(f, du, c2, c3, true);
    else
      KeepSide(f, dv, c0, c2, false);
  }
  if (!g || !f) {
    FreeSide(n);
    FreePatch(P1);
    FreePatch(P2);
    return -1;
  }
  int32_t e = forced + 1;
  const int32_t divided = inU ? DivideSideV(n, dv, g, f) : DivideSideU(n, du, f, g);
  if (!divided) {
    FreeSide(n);
    n = nullptr;
    e = forced;
  }
  if (inU) {
    BOX lo = {g->low, f->low, n, box[3]};
    if (DivideSurface(P1, du + 1, dv, lo, c0, g, c2, f)) {
      g->low = lo[0], f->low = lo[1], n = lo[2], box[3] = lo[3];
      ++e;
    } else {
      FreePatch(P1);
      P1 = nullptr;
    }
    BOX hi = {g->high, f->high, box[2], n};
    if (DivideSurface(P2, du + 1, dv, hi, g, c1, f, c3)) {
      g->high = hi[0], f->high = hi[1], box[2] = hi[2], n = hi[3];
      ++e;
    } else {
      FreePatch(P2);
      P2 = nullptr;
    }
  } else {
    BOX lo = {box[0], n, g->low, f->low};
    if (DivideSurface(P1, du, dv + 1, lo, c0, c1, f, g)) {
      box[0] = lo[0], n = lo[1], g->low = lo[2], f->low = lo[3];
      ++e;
    } else {
      FreePatch(P1);
      P1 = nullptr;
    }
    BOX hi = {n, box[1], g->high, f->high};
    if (DivideSurface(P2, du, dv + 1, hi, f, g, c2, c3)) {
      n = hi[0], box[1] = hi[1], g->high = hi[2], f->high = hi[3];
      ++e;
    } else {
      FreePatch(P2);
      P2 = nullptr;
    }
  }
  if (!e) {
    if (n) FreeSide(n);
    return 0;
  }
  patch->mid = n;
  patch->low = P1;
  patch->high = P2;
  if (inU)
    patch->splitU = 1;
  else
    patch->splitV = 1;
  if (lowSideWasNull) revisit = 1;
  box[gi] = g;
  box[fi] = f;
  return e;
}

// Crack repair: a leaf that the division of a neighbour left with a side divided more
// than one level, or with midpoints on both sides of a pair, is split the way division
// splits a patch: missing sides and the split line are divided to the tolerance, and
// the halves divided in turn. `repairs` counts the leaves split.
PATCH* PATCHZERO::NormalizeSurf(PATCH* patch, short du, short dv, BOX& box, VERTEX* c0,
                                VERTEX* c1, VERTEX* c2, VERTEX* c3) {
  if (!patch || (!patch->splitU && !patch->splitV)) {
    // A leaf is drawn with at most one midpoint on each side and one per pair.
    const bool inU = HasChild(box[0]) || HasChild(box[1]) || (box[0] && box[1]);
    const bool inV = HasChild(box[2]) || HasChild(box[3]) || (box[2] && box[3]);
    if (!inU && !inV) return patch;
    PATCH* leaf = patch;
    if (!leaf) {
      if (!(leaf = NewPatch())) return nullptr;
    }
    ClearPatch(leaf);
    if (SplitSurface(leaf, inU, true, du, dv, box, c0, c1, c2, c3) < 0) {
      // The pools ran dry: the leaf stays as it was.
      if (!patch) FreePatch(leaf);
      return patch;
    }
    CountSplit(leaf, du, dv);
    ++repairs;
    return leaf;
  }
  if (patch->splitU) {
    BOX hi = {box[0]->high, box[1]->high, box[2], patch->mid};
    patch->high = NormalizeSurf(patch->high, du + 1, dv, hi, box[0], c1, box[1], c3);
    box[0]->high = hi[0];
    box[1]->high = hi[1];
    box[2] = hi[2];
    patch->mid = hi[3];
    BOX lo = {box[0]->low, box[1]->low, patch->mid, box[3]};
    patch->low = NormalizeSurf(patch->low, du + 1, dv, lo, c0, box[0], c2, box[1]);
    box[0]->low = lo[0];
    box[1]->low = lo[1];
    patch->mid = lo[2];
    box[3] = lo[3];
  } else {
    BOX hi = {patch->mid, box[1], box[2]->high, box[3]->high};
    patch->high = NormalizeSurf(patch->high, du, dv + 1, hi, box[3], box[2], c2, c3);
    patch->mid = hi[0];
    box[1] = hi[1];
    box[2]->high = hi[2];
    box[3]->high = hi[3];
    BOX lo = {box[0], patch->mid, box[2]->low, box[3]->low};
    patch->low = NormalizeSurf(patch->low, du, dv + 1, lo, c0, c1, box[3], box[2]);
    box[0] = lo[0];
    patch->mid = lo[1];
    box[2]->low = lo[2];
    box[3]->low = lo[3];
  }
  return patch;
}
