// Design-element adapters: the renderers hand the elements that the design-file reader
// delivers (coded point lists converted to doubles, or a few arrays and scalars) to these
// functions, which build the library's geometry records and call the matching element
// operation. The adapters check only what they must read themselves; the element
// operations report invalid contexts and data. Nothing is kept after a call.
#pragma once

#include <cstdint>

#include "view/view.h"

// ---- Coded point lists ----
// A coded point list is n entries (VECTOR) with one letter code each:
//   'p'  a point; a run of consecutive 'p' entries is one line string
//   'o'  an elliptical arc of 5 entries: centre, unit major-axis direction, unit
//        minor-axis direction, (major radius, minor radius, -), (start, sweep, -); radians,
//        a negative sweep running the other way
//   'b'  a B-spline curve header (order, poles, knots), followed by its poles as 'p'
//        entries, optional 'w' entries (weights) and 'k' entries (knots); weights and knots
//        are packed three to an entry
//   'd'  separator between the outlines of one element
// Other codes are skipped.

// A B-spline curve from its arrays; weights may be null. A nonzero closed fills the curve
// in the surface context types.
void view_bspline(sVIEWCONTEXT* context, char order, short numKnots, double* knots, short numPoles,
                  VECTOR* poles, double* weights, short closed);
// The curves of a coded list up to its first 'd', as one compound curve.
void view_cstring(sVIEWCONTEXT* context, short count, VECTOR* entries, const char* codes);
// A planar shape: the pieces between 'd' codes are its outer outline and holes.
void view_cshape(sVIEWCONTEXT* context, short count, VECTOR* entries, const char* codes);
// The profile of a coded list (up to its first 'd') turned by sweep radians about the axis
// through origin along axisX x axisY. radiusX, radiusY and the two values are accepted
// for the renderer's convenience and not read. caps switches the context's end caps.
void view_revolved_complex(sVIEWCONTEXT* context, short count, VECTOR* entries, const char* codes,
                           VECTOR origin, VECTOR axisX, VECTOR axisY, double radiusX,
                           double radiusY, double sweep, int32_t value, int32_t closed, short caps);
// The ruled surface between two coded lists of the same codes (base and top).
void view_proj_complex(sVIEWCONTEXT* context, short count, VECTOR* baseEntries, VECTOR* topEntries,
                       const char* codes, int32_t value, short caps);

// ---- B-spline surfaces ----

// A B-spline surface from its arrays. Poles row by row (numPolesU a row). Knots, when
// given, are the interior knots of a direction: numPoles - 1 of them when it is closed,
// numPoles - order when open; null gives uniform knots. Weights may be null. Boundary
// points (u, v in [0, 1]) are trimming loops separated by points of negative u; loops of
// fewer than 3 points are dropped. With outerSquare the unit square comes first and the
// loops cut holes out of it.
void view_bsurf(sVIEWCONTEXT* context, short orderU, short orderV, double* knotsU, double* knotsV,
                short numPolesU, short numPolesV, VECTOR* poles, double* weights,
                int numBoundaryPoints, VECTOR2D* boundaryPoints, short closedU, short closedV,
                short outerSquare);

// ---- Plane basis ----

// Plane basis of a closed point list (the edge after the last point returns to the
// first): origin and x axis from the first edge of non-zero length, normal from the x
// axis and the first later edge not parallel to it. Without such an edge: origin 0,
// normal (0, 0, 1), x axis (1, 0, 0). Neither vector is made unit length.
void GetBasis(int count, VECTOR* points, VECTOR* origin, VECTOR* normal, VECTOR* xAxis);

// ---- Inside of the library ----

// Chained block allocator of one adapter call: records are taken from blocks of 2000
// 4-byte words (larger requests get a block of their own) and all released together.
struct CHUNK {
  CHUNK* next = nullptr;       // next record of the chain, or null
  uint32_t* block = nullptr;   // this record's memory, or null before the first request
  uint32_t* cursor = nullptr;  // next free word
  int size = 0;                // words in block
  int free = 0;                // words left after cursor

  CHUNK() = default;
  ~CHUNK();
  CHUNK(const CHUNK&) = delete;
  CHUNK& operator=(const CHUNK&) = delete;

  // bytes of memory aligned for any record of the library, or null when the heap fails
  // (or bytes is not positive).
  void* Get(int32_t bytes);
  // Makes every block's memory free again, keeping the blocks.
  void UnGetAll();
};

// The curves of a coded list from entry `start` up to the next 'd' or the end, as typed
// curves in the chunk. Returns their number (0: none, or no memory for the array); *stop
// receives the index where the pass ended. When the chunk fails the list ends early with
// the curves built so far. Pieces that would read past the list are left out.
int CodedCurveList(CHUNK& chunk, int count, VECTOR* entries, const char* codes, int start,
                   tagGTypedCurve** curves, int* stop);
// Plane basis of a coded list, from its entries up to the first 'd': an arc's own plane
// (centre, major axis, major x minor axis), or the GetBasis walk over consecutive 'p'
// entries (the last entry's next is entry 0).
void CodedBasis(int count, const VECTOR* entries, const char* codes, VECTOR* origin, VECTOR* normal,
                VECTOR* xAxis);
// Knots of one surface direction (order and numPoles at least 1): numPoles + order values
// when open, numPoles + 2 order - 1 when closed (periodic with period 1).
int BsurfKnotCount(int order, int numPoles, bool closed);
// The knot vector into k: uniform without given knots, else the given interior knots
// between order zeros and order ones (a closed direction then made periodic).
void BsurfKnots(int order, int numPoles, bool closed, const double* given, double* k);
// Trimming boundaries of view_bsurf from n (u, v) points, in the chunk. False when the
// chunk fails: the surface is then not drawn, as a missing loop would show what it cuts
// away.
bool BsurfBoundaries(CHUNK& chunk, int n, VECTOR2D* points, short outerSquare, tagGBoundaries* out);
