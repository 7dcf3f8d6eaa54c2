// Trimming boundaries of the tessellation library: the boundary-set record through which
// planar shapes and trimmed surfaces hand their outlines in, the operations that count,
// stroke, thin and rebuild stroked loops in a surface's unit parameter square, and the
// wire-frame drawing of a trimmed surface. The node list is the working store of the
// rebuild and lives for one call.
#pragma once

#include "view/vector.h"

struct sVIEWCONTEXT;
struct tagGTypedCurve;
struct tagGTypedCurve2d;

// ---- Boundary sets ----

// One closed outline or trimming loop, made of consecutive curves. The pieces are 3-D
// (tagGTypedCurve, outlines of a planar shape) or lie in a surface's parameter plane
// (tagGTypedCurve2d, trimming loops); the record holds one pointer, read through the
// member that matches the owner: m_curves for planes, m_curves2d for surfaces.
struct tagGBoundary {
  union {
    tagGTypedCurve* m_curves;
    tagGTypedCurve2d* m_curves2d;
  };
  int m_numCurves;
  unsigned char m_flag0, m_flag1;  // cleared by the builders; not read here
};

// A set of boundaries; for a planar shape the first is the outer outline, the others
// holes. m_bounds is not owned.
struct tagGBoundaries {
  tagGBoundary* m_bounds;
  int m_numBounds;       // 0 or less: none
  unsigned char m_flag;  // cleared by the builders; not read here
};

// Sum of the curve counts of all boundaries (0 when there are none).
int ViewBoundaryCurveCount(tagGBoundaries* boundaries);
// Point counts at the context's view: curveCounts receives one count per curve (all
// boundaries one after another), boundaryCounts one total per boundary. Returns the
// grand total, or 0 when a boundary would need more points than a 16-bit count holds.
int ViewToleranceBoundary(sVIEWCONTEXT* context, tagGBoundaries* boundaries,
                          short* curveCounts, short* boundaryCounts);
// Strokes every boundary with the counts ViewToleranceBoundary gave, boundary after
// boundary, into points.
void ViewStrokeBoundary(sVIEWCONTEXT* context, tagGBoundaries* boundaries, short* curveCounts,
                        short* boundaryCounts, VECTOR* points);

// ---- Loops in the unit parameter square ----
// A loop set is a count of loops, their 16-bit point counts and one array of points,
// loop after loop. A coordinate of 2 or more marks its point: the real coordinate is the
// value minus 2, and the segment ending at a marked point is a seam, neither drawn nor
// counted as a crossing.

// Side bits of (u, v): 1 left (u = 0), 2 right (u = 1), 4 bottom (v = 0), 8 top (v = 1);
// *position receives the position on the square's perimeter, running counter-clockwise
// from (0, 0): [0, 1) bottom, [1, 2) right, [2, 3) top, [3, 4) left; -1 off the border.
int BorderCode(double u, double v, double* position);
// Makes every size positive again.
void RestoreSizes(int count, short* sizes);

// Rebuilds closed trimming loops into the loops of the kept region, following the
// square's border where a loop runs along it or leaves through it. Writes the traced
// loops, then every loop left untouched, to outSizes/outPoints and returns their number;
// the sizes of the loops it cut stay negated in sizes. Returns 0 (sizes restored) when
// nothing was traced, the input is malformed, or more than maxLoops loops or maxPoints
// points would be written; the caller then uses its input as it is. End points of
// bridges that meet the border close together may be moved in points.
int ViewReorderBoundary(int count, short* sizes, VECTOR2D* points, int maxLoops, int maxPoints,
                        short* outSizes, VECTOR2D* outPoints);
// Drops near-duplicate points and the middles of axis-parallel runs in place, rewriting
// the sizes; a full-height line of constant u becomes two points.
void ViewBoundaryThin(int count, short* sizes, VECTOR2D* points);

// Sorts n values ascending and merges values closer than 0.0001; returns the new count.
int SortCrossings(int n, double* values);
// Crossings of the line u = x (CrossingsAtU) or v = y (CrossingsAtV) with the loops,
// sorted: taken in pairs they are the inside intervals of the line. At most max values
// are written to out; returns their number. A nonzero reverse means the loops run the
// other way round the kept region.
int CrossingsAtU(double x, int max, double* out, int count, short* sizes, VECTOR2D* points,
                 short reverse);
int CrossingsAtV(double y, int max, double* out, int count, short* sizes, VECTOR2D* points,
                 short reverse);

// Wire frame of a trimmed surface on the context's current surface: the loops (seams left
// out), then uLines lines of constant u and vLines of constant v clipped to the kept
// region, each with enough points for the surface's divisions. Thins the loops in place.
void ViewBoundaryDraw(sVIEWCONTEXT* context, short vDivisions, short uDivisions, short vLines,
                      double vStep, short uLines, double uStep, int count, short* sizes,
                      VECTOR2D* points, short reverse);

// ---- Node list of the rebuild ----

// An event on the square's perimeter (param 0 <= p < 4) or an inner joint where two
// bridges of one loop meet (param -1 seen once, -2 seen twice). A bridge is a run of the
// caller's points from one node to another.
struct NODE {
  NODE* next;          // next node of the list that holds it
  double param;
  short cover;         // border runs covering the perimeter from here to the next node
  short pointCount;    // points of the bridge leaving this node
  VECTOR2D* points;    // first point of that bridge, in the caller's array
  NODE* to;            // node where the bridge leaving here arrives
  NODE* from;          // node where the bridge arriving here leaves
};

// A block of nodes, handed out from its end.
struct NODES {
  NODES* next;  // the block before
  NODE* items;
  int free;     // nodes not yet handed out
};

constexpr int NODE_BLOCK_SIZE = 100;

// Perimeter nodes in ascending param and inner joints. The first block is part of the
// list itself, so ordinary trimming needs no heap memory; nodes are never freed singly.
class NODELIST {
 public:
  NODES* blocks;     // current block
  NODE* perimeter;   // nodes with param >= 0, ascending
  NODE* inner;       // inner joints

  NODELIST();
  ~NODELIST();
  NODELIST(const NODELIST&) = delete;
  NODELIST& operator=(const NODELIST&) = delete;

  // A cleared node, or null when memory is short.
  NODE* Allocate();
  // The perimeter node at param (4 is 0), inserted when none lies within 1e-5.
  NODE* LocateInsert(double param);
  // Records a border run between perimeter positions a and b.
  void InsertSegment(double a, double b);
  // The inner joint at point: an existing one (then marked as seen twice) or a new one.
  NODE* LocateInsertBridge(VECTOR2D* point);
  // Records a bridge of n points from position a to position b (negative: inner joints
  // at the bridge's first or last point).
  void InsertBridge(double a, double b, short n, VECTOR2D* points);

 private:
  NODES first;
  NODE firstItems[NODE_BLOCK_SIZE];
};
