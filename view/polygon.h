// Planar regions bounded by closed outlines (outer outlines, holes, islands in holes)
// turned into triangle strips by ear clipping. The outlines are nested, oriented and their
// holes bridged into the outer outline, then each outline is clipped ear by ear.
// The slab decomposition of the same kind of region is in decomp.h.
#pragma once

#include <cstdint>
#include <new>

#include "view/vector.h"

// Strip functions of the polygon fillers: one triangle strip of `count` points (at least
// 3; triangle k is points k, k+1, k+2, every odd one listed in reverse). The array is
// valid only during the call; `user` is passed through unchanged.
typedef void (*POLYSTRIPFUNC)(short count, VECTOR *points, void *user);
typedef void (*POLYSTRIPFUNC2D)(short count, VECTOR2D *points, void *user);

// One vertex of an outline: a member of the outline's ring and of its x- and y-sorted
// lists. Ranks are positions in the sorted lists when the outline was last ordered; they
// are held in 32 bits so that merged outlines of any size keep them ordered.
struct POLYVERT {
  double x, y;
  VECTOR *source;  // the caller's point this vertex was projected from (3-D input only)
  POLYVERT *next, *prev;
  POLYVERT *xNext, *xPrev;
  POLYVERT *yNext, *yPrev;
  int32_t xRank, yRank;
  int8_t convex;   // 0 unknown, +1 the corner turns left, -1 it does not
  int8_t blocked;  // 0 unknown, +1 a vertex lies in the corner's triangle, -1 none does
};

struct POLYGON;

// One closed outline.
struct BOUNDARY {
  BOUNDARY *next;   // next outline of the list that holds it
  BOUNDARY *holes;  // first outline nested directly inside this one
  POLYVERT *ring;
  POLYVERT *xFirst, *xLast, *yFirst, *yLast;

  void Order();                // builds both sorted lists, ranks and extremes
  int Thin();                  // drops vertices too close to their predecessor; returns the count left
  double Area() const;         // twice the signed area, positive counter-clockwise
  void Reverse();              // reverses the ring; `ring` stays the same vertex
  int Contains(const VECTOR2D &p) const;  // 1 when p lies inside (points on an edge normally outside)
  // 1 when segment a-b crosses an edge of the ring that does not touch `from`.
  int Intersects(POLYVERT *from, const VECTOR2D &a, const VECTOR2D &b) const;
  int Overlap(const BOUNDARY &other) const;  // 1 when the open bounding boxes overlap
  void UnLink(POLYVERT *v);
  void Convert(POLYSTRIPFUNC fn, void *user);
  void Convert2D(POLYSTRIPFUNC2D fn, void *user);
};

// A point where trimming meets the border of a patch's unit square, or an open trimming
// end inside it. The trimmed-patch filler owns the meaning of the fields; the polygon only
// keeps the pool they come from.
struct PNODE {
  double param;
  PNODE *next;
  PNODE *partner, *partner2;
  BOUNDARY *boundary, *boundary2;
  POLYVERT *point;
  int8_t atTail, atTail2;
  int8_t chainStart;
  int8_t dead;
  int8_t sideOff;
};

// A chain of blocks of N items; the first block is embedded, further blocks come from the
// heap and are pushed in front. Items are handed out from the end of the current block and
// are released only all together.
template <class T, int N>
class POLYPOOL {
 public:
  POLYPOOL() : current_(&first_) {
    first_.free = N;
    first_.prev = nullptr;
  }
  ~POLYPOOL() {
    while (current_ != &first_) {
      Block *b = current_;
      current_ = b->prev;
      delete b;
    }
  }
  POLYPOOL(const POLYPOOL &) = delete;
  POLYPOOL &operator=(const POLYPOOL &) = delete;

  T *New() {
    if (current_->free == 0) {
      Block *b = new (std::nothrow) Block;
      if (!b) return nullptr;
      b->free = N;
      b->prev = current_;
      current_ = b;
    }
    return &current_->items[--current_->free];
  }

 private:
  struct Block {
    int32_t free;
    Block *prev;
    T items[N];
  };
  Block first_;
  Block *current_;
};

// The state of one fill: the outlines and the pools they are built from. Lives on the
// caller's stack for one call.
struct POLYGON {
  BOUNDARY *bounds = nullptr;  // outlines; after ReorderBounds the outer outlines
  PNODE *nodes = nullptr;      // perimeter nodes of a trimmed patch
  int32_t nodeCount = 0;       // nodes ever asked for

  POLYGON() = default;
  POLYGON(const POLYGON &) = delete;
  POLYGON &operator=(const POLYGON &) = delete;

  POLYVERT *NewPolyVert();
  BOUNDARY *NewBoundary();
  PNODE *NewNode();  // counts nodeCount up, also when it fails

  // Adds an outline of n >= 3 points projected by dropping one coordinate: axis 0 keeps
  // (x, y), 1 keeps (x, z), any other value (y, z). Dropped when thinning leaves < 3.
  void AddBoundary(int n, VECTOR *points, short axis);
  void AddBoundary2D(int n, VECTOR2D *points);
  // Nests, flattens, orients and bridges the outlines: afterwards `bounds` holds only
  // outer outlines with their holes joined in.
  void ReorderBounds();
  void Merge(BOUNDARY &outer, BOUNDARY &hole);  // joins one hole into one outer outline

  // Trimmed patches (patch_region.cpp). Maps n >= 2 points into the unit square,
  // u = (x - uMin) * su, v = (y - vMin) * sv, clips the polyline to the square and pushes
  // the result, unordered and unthinned, at the front of `bounds`.
  void AddBoundaryUV(double uMin, double vMin, double su, double sv, int n, VECTOR2D *points);
  // A node with its own one-vertex point; side 0 marks it sideOff.
  void PointNode(double u, double v, short side);
  // The two end nodes of an open outline.
  void BridgeNodes(BOUNDARY *b);
  // Puts a node into `nodes`: merged with a node at the same perimeter place, or joined
  // with an inner end it meets.
  void InsertNode(PNODE *p);
  // Walks the perimeter nodes and adds the traced outlines of the kept region to `bounds`.
  // insideAtStart: the border just before perimeter place 0 (the u-low side at corner 0)
  // lies in the kept region.
  void ConvertNodes(bool insideAtStart = false);

 private:
  BOUNDARY *StartBoundary(int n);
  void FinishBoundary(BOUNDARY *b);
  bool BridgeByRay(BOUNDARY &outer, BOUNDARY &hole);
  void SplitPinches(BOUNDARY *s);
  bool BridgeTouching(BOUNDARY &outer, BOUNDARY &hole);

  POLYPOOL<POLYVERT, 300> verts_;
  POLYPOOL<BOUNDARY, 30> boundaries_;
  POLYPOOL<PNODE, 30> nodes_;
};

// Links a new vertex at the end of b's ring.
void AppendVert(BOUNDARY *b, POLYVERT *v);

// 1 when a vertex of the outline lies in the triangle prev, corner, next (on an edge
// counts as inside).
int EarBlocked(POLYVERT *prev, POLYVERT *corner, POLYVERT *next);

// Fills `count` outlines whose vertex counts stand in `sizes`, their points one outline
// after another in `points`. The plane is chosen from the largest component of `normal`
// (z when null); strips are of the caller's own points, wound counter-clockwise in the
// projected plane. A negative count or size draws nothing; outlines of fewer than 3 points
// are skipped.
void PolyConvert(int count, short *sizes, VECTOR *points, VECTOR *normal, POLYSTRIPFUNC fn,
                 void *user);
void PolyConvert2D(int count, short *sizes, VECTOR2D *points, POLYSTRIPFUNC2D fn, void *user);

// Trimmed patches (patch_region.cpp).
struct TRIM;
// Fills the part of the patch [uMin, uMax] x [vMin, vMax] that its trimming runs keep.
// `corners` holds the side codes of the square's corners and edge midpoints,
// counter-clockwise from (0, 0); strips come out in unit-square coordinates.
void PatchConvert(double uMin, double vMin, double uMax, double vMax, const short *corners,
                  TRIM *trims, POLYSTRIPFUNC2D fn, void *user);
// Clips a segment's coordinate running from a to b to [0, 1]: entry and exit parameters;
// 0 when the segment lies wholly on one side.
int ClipUnitInterval(double a, double b, double *tIn, double *tOut);
// Counter-clockwise position of a unit-square point on the square's border from (0, 0),
// 0 to 4, or -1 for a point strictly inside.
double PerimeterParam(double u, double v);
// Borders of the unit square a vertex touches: 1 u = 0, 2 u = 1, 4 v = 0, 8 v = 1.
short EdgeCode(const POLYVERT *v);
// 1 when a clipped trimming outline is closed.
int IsClosed(const BOUNDARY *b);
// Joins the open outlines of two inner ends that meet.
void JoinNodes(PNODE *p, PNODE *q);
