// Slab decomposition of planar polygons with holes: the outlines are cut into chains that
// run one way along the sweep axis, the region is swept in slabs between the chains'
// start and end positions, and each slab is filled with trapezoids between pairs of chains
// (even-odd rule). Vertices of neighbouring slabs that fall on a trapezoid's side are put
// into its strip, so that no cracks open between slabs.
#pragma once

#include <vector>

#include "view/polygon.h"
#include "view/vector.h"

// One stretch of outline from a vertex to the next, as a member of a chain.
struct BUSTEDGE {
  BUSTEDGE *next;       // following edge of the same chain (chains run towards larger u)
  BUSTEDGE *link;       // link in the list of chains while the chains are built
  BUSTEDGE *chainLast;  // last edge of the chain
  VECTOR *startSource;  // 3-D point at the start (the caller's, or `cut`)
  VECTOR *endSource;    // 3-D point at the end
  VECTOR cut;           // the start after the sweep has cut the edge
  double uStart, vStart;
  double uEnd, vEnd;
};

// A strip point with its plane coordinates (the winding of each triangle is checked in
// the plane before it is written).
struct BUSTPOINT {
  VECTOR p;
  double u, v;
};

// The state of one decomposition.
class POLYBUST {
 public:
  POLYBUST(int count, short *sizes, VECTOR *points, VECTOR *normal, POLYSTRIPFUNC output,
           void *user);
  void Begin();  // the sweep

 private:
  void Sweep(BUSTEDGE *chains);
  void webout(const BUSTPOINT &low, const BUSTPOINT &high);
  void RungStep(const BUSTPOINT &low, const BUSTPOINT &high);
  bool OneBand(const BUSTPOINT &low, const BUSTPOINT &high) const;
  static double GridCrossing(double x0, double x1, double t, double eps);
  static bool GridScale(double x);
  static BUSTPOINT Between(const BUSTPOINT &a, const BUSTPOINT &b, double t);
  void trapout(const BUSTPOINT quad[4]);
  void webflush();
  void webflip();
  void Add(const BUSTPOINT &w, int side);
  void Emit(const BUSTPOINT *pts, int n);
  double Turn(const BUSTPOINT &a, const BUSTPOINT &b, const BUSTPOINT &c) const;

  int count;
  short *sizes;
  VECTOR *points;
  VECTOR *normal;  // null selects (x, y) as the plane
  POLYSTRIPFUNC output;
  void *user;

  BUSTPOINT *strip = nullptr;  // 300 points, in the sweep's frame
  signed char *stripSide = nullptr;
  VECTOR *emitBuffer = nullptr;
  short stripCount = 0;
  short gridMode = 0;
  short startsNew = 0;
  short endsSlab = 0;
  double winding = 1;  // +1: triangles turn counter-clockwise in (u, v); -1 clockwise
  double lowStart = 0, highStart = 0, lowEnd = 0, highEnd = 0;
  BUSTPOINT lastLow{}, lastHigh{};
  // Chain ends at the slab's start and chain starts at its end, ascending in v; the
  // cursors move on as the pairs are filled from low to high.
  BUSTEDGE **endedHere = nullptr;
  int endedCount = 0, endedNext = 0;
  BUSTEDGE **startHere = nullptr;
  int startCount = 0, startNext = 0;
  std::vector<BUSTPOINT> rungPoints[2];  // trapezoid scratch, kept between trapezoids
  std::vector<double> rungPos[2];
};

// Fills `count` outlines (vertex counts in `sizes`, points one outline after another; each
// closes on its own first point) by the even-odd rule, whatever their direction and order.
// The plane is chosen from the largest component of `normal`. Without a normal the region
// is filled in (x, y) on a grid: strips end where x or y passes a whole number. Strips are
// of the caller's points (and points cut on its edges), every triangle wound
// counter-clockwise seen from the side the normal points to (in (x, y) without a normal).
// A negative count or size draws nothing.
void PolyBust(int count, short *sizes, VECTOR *points, VECTOR *normal, POLYSTRIPFUNC output,
              void *user);
