// Stitching order of two rows of points into one triangle strip: TRAVERSE walks an index
// into each row and decides at each step which row (or both) advances.
#pragma once

#include "view/vector.h"

struct TRAVERSE {
  short i = 0, j = 0;  // current index in row A and row B
  int (TRAVERSE::*step)() = nullptr;
  const VECTOR* pointsA = nullptr;  // read by the distance steppers only
  const VECTOR* pointsB = nullptr;
  int lastA = 0, lastB = 0;  // last index of each row
  int error = 0;             // error term of the uniform steppers

  // Sets both rows up for a forward (indices from 0) or reverse (from the last index)
  // walk, uniform or by distance.
  void Start(bool reverse, bool uniform, int countA, const VECTOR* a, int countB,
             const VECTOR* b);
  int Step() { return (this->*step)(); }

  // Each advances i and/or j; 1 when something advanced, 0 when both rows are done.
  // Distance stepping takes the shorter new diagonal.
  int StepForward();
  int StepReverse();
  // Uniform stepping spreads the steps of the shorter row evenly over the longer one.
  int StepUForward();
  int StepUReverse();
};

// The join walk of two point lists of P and L points (rings of a surface of revolution,
// pieces of a ruled surface): equal counts pair point to point, unequal counts spread the
// shorter list evenly along the longer one. Pairs (k, j) come out while More(); the last
// pair repeats once when the counts differ.
struct JOINWALK {
  int P, L;
  int k = 0, j = 0;  // current index in the first and second list
  int rp, rl;        // points of each list not yet passed
  int e = 0;         // error term

  JOINWALK(int countP, int countL) : P(countP), L(countL), rp(countP), rl(countL) {}
  bool More() const { return rp > 0 || rl > 0; }
  void Step();
};

struct sVIEWCONTEXT;

// A node of a silhouette chain.
struct VLIST {
  VLIST* next;
  VECTOR point;
};

constexpr int VLIST_MAX_CHAINS = 50;  // chains and rungs kept per strip
constexpr int VLIST_POOL = 300;       // nodes of one surface

// Chains the silhouette segments of successive strips into long polylines. Each chain
// is held newest point first; all nodes come from one fixed block.
struct VLISTS {
  sVIEWCONTEXT* context;
  short newCount, oldCount;
  VLIST* newLists[VLIST_MAX_CHAINS];  // chains started or continued in this strip
  short newEndB[VLIST_MAX_CHAINS];    // row-B index of each new chain's newest point
  short newEndA[VLIST_MAX_CHAINS];    // row-A index of its other end, -1 when continued
  VLIST* oldLists[VLIST_MAX_CHAINS];  // chains of the previous strip
  short oldIndex[VLIST_MAX_CHAINS];   // row index each is open at, -1 once continued
  short poolLeft;
  VLIST* poolNext;
  VLIST* freeList;

  void Init(sVIEWCONTEXT* context, short poolSize, VLIST* pool);
  // A silhouette segment from row A's point indexA to row B's point indexB; continues
  // the old chain open at indexA. Dropped when 50 chains are already open.
  void AddSegment(short indexA, VECTOR& pointA, short indexB, VECTOR& pointB);
  // Joins old chains to new chains that start on row A through flagged row segments.
  void Bridge(unsigned char* rowFlags, VECTOR* rowA);
  // Writes the old chains that were not continued; the new chains become the old ones.
  // Returns the new oldCount.
  int PurgeOld();

 private:
  VLIST* NewVLIST();
  void ListFull();
  void WriteChain(VLIST* chain);
  void FreeChain(VLIST* chain);
};

// Silhouette and boundary edges of a surface given row by row, for the outline context
// type: lives on the caller's stack for one surface.
struct VSTRIP {
  sVIEWCONTEXT* context;
  short closed;            // the rows run round a closed profile
  short allRows;           // every row is an edge
  short drawBoundaryRows;  // the first and last rows are edges
  VLISTS lists;
  VLIST pool[VLIST_POOL];

  void InitEdges(sVIEWCONTEXT* context, short closed, short allRows);
  // One pair of consecutive rows. facingA is the facingB array of the previous call
  // (null for the first pair) and comes back holding row A's flags in its first bytes;
  // facingB (countB doubles, null for the last pair) receives row B's facings. wrap: the
  // rows run round and repeat their first point at the end.
  void OutputEdges(short wrap, short uniform, short countA, VECTOR* pointsA, double* facingA,
                   short countB, VECTOR* pointsB, double* facingB);
};
