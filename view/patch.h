// The context's patch subdivider: a parametric surface cut into a tree of patches that
// are flat to half a pixel at the current view, with the side trees that neighbouring
// patches share so that they meet without cracks, and the strip writer that turns the
// tree into triangle strips. Records come from pools that stay with the context from one
// surface to the next.
#pragma once

#include <cstdint>
#include <new>

#include "view/vector.h"

struct sVIEWCONTEXT;
class VSURFACE;

// One evaluated surface point. u and v are stored unclamped; the evaluator is called
// with each clamped to at most 1.0.
struct VERTEX {
  VECTOR point;
  VECTOR tanU, tanV;  // unit tangents, or chord vectors in a linear direction
  double u, v;
  float s, t;  // texture coordinates (s holds an arc-length fraction during the pass)
};

// A node of a side tree: the midpoint of the segment it stands for. A side runs from its
// lower parameter end to its higher one; a null SIDE pointer is an undivided segment.
struct SIDE : VERTEX {
  SIDE* low;   // the half toward the start vertex, divided
  SIDE* high;  // the half toward the end vertex, divided
  double lowLength, highLength;
  uint8_t code;                 // trimming state of the vertex
  uint8_t crossLow, crossHigh;  // trimming crossings registered in each half
  uint8_t onFlags;              // how a trimming curve passes through the vertex
};

struct TRIM;

// A node of the patch tree. A split patch may lack a child: that half is then a leaf.
struct PATCH {
  PATCH* low;
  PATCH* high;
  TRIM* trimsLow;
  TRIM* trimsHigh;
  SIDE* mid;  // the interior split line, or null when it needs no midpoint
  uint8_t splitU, splitV;
};

// One run of a trimming polyline over the caller's points.
struct TRIM {
  TRIM* next;
  int32_t count;
  VECTOR2D* points;
  double uMin, uMax, vMin, vMax;
};

// One rung of a strip; both vertices null is a break.
struct OVERT {
  OVERT* next;
  VERTEX* first;
  VERTEX* second;
};

// The four sides of a patch: [0] v-low (corner 0 to 1), [1] v-high (2 to 3), [2] u-high
// (1 to 3), [3] u-low (0 to 2). Corners: 0 (u-low, v-low), 1 (u-high, v-low), 2 (u-low,
// v-high), 3 (u-high, v-high).
using BOX = SIDE* [4];

// A chain of blocks of records; the first block is part of the owner. Records are taken
// from the end of the current block toward its start; freed ones go on a list threaded
// through their first link field.
template <class T, int N, T* T::*Link>
class VPOOL {
 public:
  VPOOL() = default;
  VPOOL(const VPOOL&) = delete;
  VPOOL& operator=(const VPOOL&) = delete;
  ~VPOOL() { Release(); }

  // Only the first block, full again.
  void Init() {
    Release();
    first_.remaining = N;
  }
  // Gives back the heap blocks; the first block keeps what it has left.
  void Release() {
    while (current_ && current_ != &first_) {
      Block* next = current_->next;
      delete current_;
      current_ = next;
    }
    current_ = &first_;
    first_.next = nullptr;
    free_ = nullptr;
  }
  // A record (contents not cleared), or null when the heap is exhausted. heapBlocks is
  // how many more heap blocks may be taken (negative: no limit).
  T* New(int& heapBlocks) {
    if (free_) {
      T* r = free_;
      free_ = r->*Link;
      return r;
    }
    if (!current_) current_ = &first_;
    if (current_->remaining <= 0) {
      if (heapBlocks == 0) return nullptr;
      Block* b = new (std::nothrow) Block;
      if (!b) return nullptr;
      if (heapBlocks > 0) --heapBlocks;
      b->remaining = N;
      b->next = current_;
      current_ = b;
    }
    return &current_->records[--current_->remaining];
  }
  void Free(T* r) {
    r->*Link = free_;
    free_ = r;
  }

 private:
  struct Block {
    int32_t remaining;
    Block* next;
    T records[N];
  };
  Block first_{};
  Block* current_ = &first_;
  T* free_ = nullptr;
};

class PATCHZERO {
 public:
  PATCHZERO() { Init(); }
  PATCHZERO(const PATCHZERO&) = delete;
  PATCHZERO& operator=(const PATCHZERO&) = delete;

  // Empties the four pools to their first blocks, full, and forgets the tree.
  void Init();
  // Gives back the pools' heap blocks and forgets the tree.
  void Reset();

  PATCH* NewPatch() { return patchPool_.New(heapBlocks); }
  SIDE* NewSide() { return sidePool_.New(heapBlocks); }
  TRIM* NewTrim() { return trimPool_.New(heapBlocks); }
  OVERT* NewOVert() { return overtPool_.New(heapBlocks); }
  void FreePatch(PATCH* p) { patchPool_.Free(p); }
  void FreeSide(SIDE* s) { sidePool_.Free(s); }
  void FreeTrim(TRIM* t) { trimPool_.Free(t); }

  // Builds the patch tree of the context's current surface over the parameter rectangle
  // uvMin ... uvMax; countU, countV are the point counts the caller would use along each
  // direction (2 or more), orderU, orderV the surface's orders.
  void TolDivideCurrentSurface(sVIEWCONTEXT* context, int32_t countU, int32_t countV,
                               short orderU, short orderV, VECTOR2D uvMin, VECTOR2D uvMax);
  // Writes the tree as triangle strips (or, in the outline type, leaf outlines) into the
  // context's output buffer.
  void Draw(sVIEWCONTEXT* context);
  // Trims the tree built by TolDivideCurrentSurface by `count` closed loops in parameter
  // space, loop i of counts[i] points (its first point repeated at its end), stored one
  // after the other in `points`. The points must stay valid until Draw.
  void ClosedTrimSurface(int32_t count, const short* counts, VECTOR2D* points);
  // The same with loops oriented so that the kept region lies on their left; a coordinate
  // of 2 or more marks its point (2 is taken off in place) and the segment ending there
  // is no boundary edge. invert swaps inside and outside at the corners.
  void DirectedTrimSurface(int32_t count, const short* counts, VECTOR2D* points,
                           short invert);
  // Writes one strip of unit-square points of the trimmed leaf in `grid`.
  void OutputStrip(short count, VECTOR2D* points);
  // Writes one vertex, or the two vertices of a rung, in the current layout.
  void OutputVertex(VERTEX* vertex);
  void OutputOVert(OVERT* rung);
  // The rung's vertices second first, each with the derivatives OutputOVert gives it.
  void OutputOVertBackwards(OVERT* rung);

  // The tree of the current surface.
  PATCH* root = nullptr;
  BOX box{};
  VERTEX c0{}, c1{}, c2{}, c3{};
  short cornerCodes[4]{};
  sVIEWCONTEXT* context = nullptr;
  VSURFACE* surface = nullptr;
  // Tolerance: a squared length L2 measures L2 * scale2 squared pixels, divided in
  // perspective by the squared depth (p - eye) . viewDir.
  double scale2 = 0;
  short perspective = 0;
  VECTOR eye{}, viewDir{};
  short minDepthU = 0, minDepthV = 0;
  short linearU = 0, linearV = 0;
  short revisit = 0;
  // Leaves split by the last pass of crack repair.
  int32_t repairs = 0;
  // Points evaluated since the division of the current surface began (see
  // kDivisionPoints in patch.cpp).
  int32_t evaluations = 0;
  int32_t uSplits = 0, vSplits = 0;
  short maxDepthU = 0, maxDepthV = 0;
  short tiny = 0;
  short trimmed = 0;
  // Set by the caller around TolDivideCurrentSurface when the surface will be trimmed: a
  // trimmed leaf places boundary points along its chords by their parameters, so every
  // side midpoint must also lie within half a pixel of its chord's middle.
  short evenSpacing = 0;
  // Output state of Draw.
  short outputTangents = 0, outputNormals = 0, outputTexture = 0, scaleTexture = 0;
  double texScaleU = 1, texScaleV = 1;
  double extentU = 0, extentV = 0;
  short rowsByV = 0;
  int32_t queueCount = 0;
  OVERT** queueHeads = nullptr;
  OVERT** queueTails = nullptr;
  // The nine vertices of a trimmed leaf while it is written.
  VERTEX* grid[9]{};
  // Heap blocks the pools may still take; negative: no limit. Lowered only to act out a
  // heap that runs dry.
  int heapBlocks = -1;

 private:
  void ForgetTree();
  void Evaluate(VERTEX* vertex);
  // Squared pixel size of the squared length l2 seen at point p.
  double Pixels2(double l2, VECTOR p) const;
  int32_t DivideSideU(SIDE* node, short depth, VERTEX* start, VERTEX* end);
  int32_t DivideSideV(SIDE* node, short depth, VERTEX* start, VERTEX* end);
  int32_t DivideSide(SIDE* node, short depth, VERTEX* start, VERTEX* end, bool alongU);
  int32_t DivideHalves(SIDE* node, short depth, VERTEX* start, VERTEX* end, bool alongU);
  void KeepSide(SIDE* node, short depth, VERTEX* start, VERTEX* end, bool alongU);
  bool PastPointLimit(short depth, bool alongU) const;
  int32_t DivideSurface(PATCH* patch, short du, short dv, BOX& box, VERTEX* c0, VERTEX* c1,
                        VERTEX* c2, VERTEX* c3);
  int32_t SplitSurface(PATCH* patch, bool inU, bool forced, short du, short dv, BOX& box,
                       VERTEX* c0, VERTEX* c1, VERTEX* c2, VERTEX* c3);
  PATCH* NormalizeSurf(PATCH* patch, short du, short dv, BOX& box, VERTEX* c0, VERTEX* c1,
                       VERTEX* c2, VERTEX* c3);
  // Split statistics of a patch at depths du, dv.
  void CountSplit(const PATCH* patch, short du, short dv);
  void ClampSide(SIDE* side);

  void QueuePatch(PATCH* patch, int32_t row, const short codes[4], VERTEX* c0, VERTEX* c1,
                  VERTEX* c2, VERTEX* c3, SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB);
  void QueueLeaf(int32_t row, const short codes[4], VERTEX* c0, VERTEX* c1, VERTEX* c2,
                 VERTEX* c3, SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB);
  void Queue(int32_t row, short joined, VERTEX* first, VERTEX* second);
  void DrawQueue();
  void WriteVertex(const VERTEX& v, VECTOR tanU, VECTOR tanV);
  void TextureCurrentSurface();
  void DrawPatchOutline(PATCH* patch, VERTEX* c0, VERTEX* c1, VERTEX* c2, VERTEX* c3,
                        SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB);
  void OutlineLeaf(VERTEX* a, VERTEX* b, VERTEX* c, VERTEX* d, TRIM* trims, VERTEX* q0,
                   VERTEX* q1, VERTEX* q2, VERTEX* q3);
  // Trimming (patch_trim.cpp).
  short OnSide(VECTOR2D p) const;
  // Side masks from the corner masks, then the runs pushed down the tree.
  void FinishTrim(TRIM* trims);
  void TrimSurface(PATCH* patch, TRIM* trims, VERTEX* c0, VERTEX* c1, VERTEX* c2,
                   VERTEX* c3, SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB);
  // A trimmed leaf: the part its runs keep, mapped over its nine grid vertices.
  void TrimPatch(const short codes[4], VERTEX* c0, VERTEX* c1, VERTEX* c2, VERTEX* c3,
                 SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB, TRIM* trims);
  void DrawTrimLines(TRIM* trims, VERTEX* q0, VERTEX* q1, VERTEX* q2, VERTEX* q3);

  VPOOL<PATCH, 512, &PATCH::low> patchPool_;
  VPOOL<SIDE, 512, &SIDE::low> sidePool_;
  VPOOL<TRIM, 512, &TRIM::next> trimPool_;
  VPOOL<OVERT, 300, &OVERT::next> overtPool_;
};

// Side trees of a trimmed surface: crossings registered along a side, and the masks of
// its vertices from them (1 toward lower v, 2 higher v, 4 lower u, 8 higher u: the
// directions that lie in the kept region).
void AddCrossingU(SIDE* node, double u, double slope);
void AddCrossingV(SIDE* node, double v, double slope);
void SetSideCodesU(SIDE* node, short a, short b);
void SetSideCodesV(SIDE* node, short a, short b);
// Minus twice the counter-clockwise area of a closed loop (its last point repeating the
// first): positive for a clockwise loop.
double TrimArea(int32_t count, const VECTOR2D* points);
// The strip function of trimmed leaves; user is the PATCHZERO.
void PatchCallback(short count, VECTOR2D* points, void* user);
