// The design-element adapters: coded point lists become typed-curve lists, boundary sets,
// plane, revolution and ruled records, and array arguments become B-spline curve and
// surface records, which go to the element operations. Every temporary record lives in
// the call's CHUNK. What the adapters read of a coded list is checked against the list,
// so a malformed list builds fewer curves and never reads past its entries.
#include "view/adapters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "view/view_int.h"

// ---- CHUNK ----

namespace {

constexpr int kChunkWords = 2000;  // words of an ordinary block (8000 bytes)

}  // namespace

CHUNK::~CHUNK() {
  ::operator delete(block);
  // The chain is released in a loop so that a long chain needs no deep recursion.
  CHUNK* c = next;
  while (c) {
    CHUNK* following = c->next;
    c->next = nullptr;
    delete c;
    c = following;
  }
}

void* CHUNK::Get(int32_t bytes) {
  if (bytes <= 0) return nullptr;
  int words = (bytes - 1) / 4 + 1;
  // Whole 8-byte units keep every record the adapters take (doubles, pointers) aligned.
  words += words & 1;
  for (CHUNK* c = this;; c = c->next) {
    if (!c->block) {
      const int n = bytes < 7997 ? kChunkWords : words;
      c->block = static_cast<uint32_t*>(
          ::operator new(static_cast<size_t>(n) * sizeof(uint32_t), std::nothrow));
      if (!c->block) return nullptr;
      c->cursor = c->block;
      c->size = c->free = n;
    }
    if (c->free >= words) {
      void* p = c->cursor;
      c->cursor += words;
      c->free -= words;
      return p;
    }
    if (!c->next) {
      c->next = new (std::nothrow) CHUNK;
      if (!c->next) return nullptr;
    }
  }
}

void CHUNK::UnGetAll() {
  for (CHUNK* c = this; c; c = c->next) {
    c->cursor = c->block;
    c->free = c->size;
  }
}

namespace {

// n records of type T from the chunk, zeroed; null when the heap fails.
template <class T>
T* Take(CHUNK& chunk, long long n) {
  if (n <= 0 || n > INT32_MAX / static_cast<long long>(sizeof(T))) return nullptr;
  const int32_t bytes = static_cast<int32_t>(n * static_cast<long long>(sizeof(T)));
  void* p = chunk.Get(bytes);
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return static_cast<T*>(p);
}

static_assert(sizeof(VECTOR) == 3 * sizeof(double), "weights and knots pack three to a VECTOR");

// ---- Coded point lists ----

// Length of the run of entries coded `code` starting at i.
int RunLength(int count, const char* codes, int i, char code) {
  int n = 0;
  while (i + n < count && codes[i + n] == code) ++n;
  return n;
}

// A header number of a B-spline piece as a whole count in [0, max], or -1.
int HeaderCount(double value, int max) {
  if (!(value >= 0) || value >= max + 1.0) return -1;
  return static_cast<int>(value);  // truncates, as the reader's integer fields do
}

// The doubles packed across `entries` entries from first, copied into the chunk; null
// when fewer than n are there or the chunk fails.
double* PackedDoubles(CHUNK& chunk, const VECTOR* entries, int first, int entriesInRun, int n) {
  if (n < 1 || static_cast<long long>(entriesInRun) * 3 < n) return nullptr;
  double* values = Take<double>(chunk, n);
  if (values) std::memcpy(values, entries + first, static_cast<size_t>(n) * sizeof(double));
  return values;
}

bool Finite(const VECTOR& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool AllFinite(const VECTOR* v, int n) {
  for (int k = 0; k < n; ++k)
    if (!Finite(v[k])) return false;
  return true;
}

// What became of one piece of a coded list. Pieces whose numbers are not finite, and
// pieces that would read past the list, are left out: the element operations would turn
// them into strips of NaN.
enum class Built { kYes, kSkipped, kNoMemory };

// An arc entry whose numbers are all finite (the third values of e[3] and e[4] are not
// read).
bool ArcFinite(const VECTOR* e) {
  return Finite(e[0]) && Finite(e[1]) && Finite(e[2]) && std::isfinite(e[3].x) &&
         std::isfinite(e[3].y) && std::isfinite(e[4].x) && std::isfinite(e[4].y);
}

// Elliptical arc or full ellipse of the five entries e[0..4].
Built BuildArc(CHUNK& chunk, const VECTOR* e, tagGTypedCurve* out) {
  if (!ArcFinite(e)) return Built::kSkipped;
  const double a = e[3].x, b = e[3].y;
  const double ratio = a == 0 ? 0 : b / a;
  VECTOR normal = e[1] * e[2];
  double start = e[4].x, sweep = e[4].y;
  if (sweep < 0) {
    normal = VECTOR{0, 0, 0} - normal;
    start = -start;
    sweep = -sweep;
  }
  const VECTOR major{a * e[1].x, a * e[1].y, a * e[1].z};
  if (sweep > 6.2830853071795865) {  // 2 pi - 0.0001: a full turn
    tagGEllipse* ellipse = Take<tagGEllipse>(chunk, 1);
    if (!ellipse) return Built::kNoMemory;
    *ellipse = {e[0], normal, major, ratio};
    *out = {ellipse, VIEW_CURVE_ELLIPSE};
  } else {
    tagGArc* arc = Take<tagGArc>(chunk, 1);
    if (!arc) return Built::kNoMemory;
    *arc = {e[0], normal, major, ratio, start, start + sweep};
    *out = {arc, VIEW_CURVE_ARC};
  }
  return Built::kYes;
}

// Line string of the run of n points at p, copied into the chunk.
Built BuildLineString(CHUNK& chunk, const VECTOR* p, int n, tagGTypedCurve* out) {
  if (!AllFinite(p, n)) return Built::kSkipped;
  tagGLineString* ls = Take<tagGLineString>(chunk, 1);
  VECTOR* points = ls ? Take<VECTOR>(chunk, n) : nullptr;
  if (!points) return Built::kNoMemory;
  std::copy(p, p + n, points);
  *ls = {points, n, 0};
  *out = {ls, VIEW_CURVE_LINESTRING};
  return Built::kYes;
}

// Where the runs of one 'b' piece lie: header at i, then poles, weights, knots.
struct BsplineRuns {
  int poles, numPoles, weights, numWeights, knots, numKnots, end;
};

BsplineRuns FindBsplineRuns(int count, const char* codes, int i) {
  BsplineRuns r{};
  r.poles = i + 1;
  r.numPoles = RunLength(count, codes, r.poles, 'p');
  r.weights = r.poles + r.numPoles;
  r.numWeights = RunLength(count, codes, r.weights, 'w');
  r.knots = r.weights + r.numWeights;
  r.numKnots = RunLength(count, codes, r.knots, 'k');
  r.end = r.knots + r.numKnots;
  return r;
}

// B-spline curve of the header at entry i. A header whose numbers are not counts, runs
// that hold fewer poles, weights or knots than it names, poles that are not finite and
// weights that are not positive and finite build nothing; what else is wrong (orders,
// knot counts and values) the curve operation reports.

Built BuildBspline(CHUNK& chunk, VECTOR* entries, const char* codes, int count, int i,
                   tagGTypedCurve* out) {
  const BsplineRuns r = FindBsplineRuns(count, codes, i);
  const VECTOR& h = entries[i];
  const int order = HeaderCount(h.x, 255);
  const int numPoles = HeaderCount(h.y, SHRT_MAX);
  const int numKnots = HeaderCount(h.z, SHRT_MAX);
  if (order < 0 || numPoles < 0 || numKnots < 0 || r.numPoles < numPoles) return Built::kSkipped;
  if (r.numWeights > 0 && static_cast<long long>(r.numWeights) * 3 < numPoles)
    return Built::kSkipped;
  if (static_cast<long long>(r.numKnots) * 3 < numKnots) return Built::kSkipped;
  if (!AllFinite(entries + r.poles, numPoles)) return Built::kSkipped;

  tagGBspCurve* curve = Take<tagGBspCurve>(chunk, 1);
  if (!curve) return Built::kNoMemory;
  curve->m_poles = r.numPoles > 0 ? entries + r.poles : nullptr;
  if (r.numWeights > 0 && numPoles > 0) {
    curve->m_weights = PackedDoubles(chunk, entries, r.weights, r.numWeights, numPoles);
    if (!curve->m_weights) return Built::kNoMemory;
    for (int k = 0; k < numPoles; ++k)
      if (!(curve->m_weights[k] > 0) || !std::isfinite(curve->m_weights[k])) return Built::kSkipped;
  }
  if (r.numKnots > 0 && numKnots > 0) {
    curve->m_knots = PackedDoubles(chunk, entries, r.knots, r.numKnots, numKnots);
    if (!curve->m_knots) return Built::kNoMemory;
  }
  curve->m_reservedDouble = -1.0;
  curve->m_numPoles = numPoles;
  curve->m_numKnots = numKnots;
  curve->m_rational = r.numWeights > 0;
  curve->m_order = static_cast<unsigned char>(order);
  curve->m_fill = order + numPoles < numKnots ? 2 : 0;  // more knots: a closed curve
  *out = {curve, VIEW_CURVE_BSPLINE};
  return Built::kYes;
}

}  // namespace

int CodedCurveList(CHUNK& chunk, int count, VECTOR* entries, const char* codes, int start,
                   tagGTypedCurve** curves, int* stop) {
  int n = 0;
  int i = start;
  while (i < count && codes[i] != 'd') {
    switch (codes[i]) {
      case 'o':
        if (i + 5 > count) {
          i = count;  // an arc cut short by the end of the list
          break;
        }
        ++n;
        i += 5;
        break;
      case 'p':
        ++n;
        i += RunLength(count, codes, i, 'p');
        break;
      case 'b':
        ++n;
        i = FindBsplineRuns(count, codes, i).end;
        break;
      default:
        ++i;
    }
  }
  *stop = i;
  *curves = nullptr;
  if (n == 0) return 0;
  tagGTypedCurve* list = Take<tagGTypedCurve>(chunk, n);
  if (!list) return 0;

  int built = 0;
  i = start;
  while (i < *stop && built < n) {
    Built b = Built::kSkipped;
    switch (codes[i]) {
      case 'o':
        if (i + 5 > count) {
          i = *stop;
          continue;
        }
        b = BuildArc(chunk, entries + i, &list[built]);
        i += 5;
        break;
      case 'p': {
        const int run = RunLength(count, codes, i, 'p');
        b = BuildLineString(chunk, entries + i, run, &list[built]);
        i += run;
        break;
      }
      case 'b':
        b = BuildBspline(chunk, entries, codes, count, i, &list[built]);
        i = FindBsplineRuns(count, codes, i).end;
        break;
      default:
        ++i;
    }
    if (b == Built::kNoMemory) break;
    if (b == Built::kYes) ++built;
  }
  *curves = list;
  return built;
}

namespace {

// The typed curve that stands for a whole list: its single curve, or a compound curve.
tagGTypedCurve* AsOneCurve(CHUNK& chunk, int n, tagGTypedCurve* curves) {
  if (n == 1) return curves;
  tagGComplexString* cs = Take<tagGComplexString>(chunk, 1);
  tagGTypedCurve* typed = cs ? Take<tagGTypedCurve>(chunk, 1) : nullptr;
  if (!typed) return nullptr;
  *cs = {curves, n, 0};
  *typed = {cs, VIEW_CURVE_COMPLEX};
  return typed;
}

// A coded list the adapters can read: some entries, and both arrays.
bool HasEntries(short count, const VECTOR* entries, const char* codes) {
  return count > 0 && entries && codes;
}

// ---- Plane basis ----

// The basis walk over consecutive point pairs: the first edge of non-zero length gives
// origin and x axis, the first later edge not parallel to it the normal.
class BasisWalk {
 public:
  // Takes the edge from p to next; true once the normal is known. Edges with points that
  // are not finite are passed over.
  bool Edge(const VECTOR& p, const VECTOR& next) {
    if (!Finite(p) || !Finite(next)) return false;
    const VECTOR e = next - p;
    if (!haveX_) {
      if (IsZero(e)) return false;
      origin_ = p;
      xAxis_ = e;
      haveX_ = true;
      return false;
    }
    normal_ = xAxis_ * e;
    return !IsZero(normal_);
  }
  // The basis after `found`, or the default one.
  void Result(bool found, VECTOR* origin, VECTOR* normal, VECTOR* xAxis) const {
    if (found) {
      *origin = origin_;
      *normal = normal_;
      *xAxis = xAxis_;
    } else {
      *origin = {0, 0, 0};
      *normal = {0, 0, 1};
      *xAxis = {1, 0, 0};
    }
  }

 private:
  static bool IsZero(const VECTOR& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
  bool haveX_ = false;
  VECTOR origin_{}, xAxis_{}, normal_{};
};

}  // namespace

void CodedBasis(int count, const VECTOR* entries, const char* codes, VECTOR* origin, VECTOR* normal,
                VECTOR* xAxis) {
  BasisWalk walk;
  bool found = false;
  for (int i = 0; i < count && codes[i] != 'd' && !found; ++i) {
    if (codes[i] == 'o') {
      if (i + 5 > count) break;
      if (!ArcFinite(entries + i)) continue;  // left out of the outline as well
      *origin = entries[i];
      *xAxis = entries[i + 1];
      *normal = entries[i + 1] * entries[i + 2];
      return;
    }
    const int next = i + 1 < count ? i + 1 : 0;
    if (codes[i] == 'p' && codes[next] == 'p') found = walk.Edge(entries[i], entries[next]);
  }
  walk.Result(found, origin, normal, xAxis);
}

// ---- Knot vectors of a surface ----

int BsurfKnotCount(int order, int numPoles, bool closed) {
  return closed ? numPoles + 2 * order - 1 : numPoles + order;
}

namespace {

// Uniform knots: clamped at 0 and 1 when open, spaced 1 / numPoles when closed.
void UniformKnots(int order, int numPoles, bool closed, double* k) {
  const int n = BsurfKnotCount(order, numPoles, closed);
  for (int i = 0; i < n; ++i) {
    if (closed)
      k[i] = static_cast<double>(i - order + 1) / numPoles;
    else
      k[i] = i < order       ? 0.0
             : i >= numPoles ? 1.0
                             : static_cast<double>(i - order + 1) / (numPoles - order + 1);
  }
}

// The full vector of the given interior knots: order zeros, the interior knots, order
// ones; a closed direction then drops leading zero interior knots and is made periodic.
void FullKnots(int order, int numPoles, bool closed, const double* given, double* k) {
  const int n = BsurfKnotCount(order, numPoles, closed);
  const int interior = closed ? numPoles - 1 : numPoles - order;
  // With fewer poles than the order the ones begin before the zeros end; the record check
  // then refuses the range.
  for (int i = 0; i < n; ++i)
    k[i] = i >= order + interior ? 1.0 : i < order ? 0.0 : given[i - order];
  if (!closed) return;
  for (int shifts = 0; shifts < n && k[order] == 0; ++shifts) {
    std::copy(k + 1, k + n, k);  // the last value repeats
  }
  for (int i = 0; i < order; ++i)
    k[order - 1 + numPoles + i] = k[order - 1 + i % numPoles] + 1 + i / numPoles;
  // Value order - 1 - i lies ceil(i / numPoles) periods below value order - 1 + r.
  for (int i = 1; i < order; ++i) {
    const int r = ((-i) % numPoles + numPoles) % numPoles;
    k[order - 1 - i] = k[order - 1 + r] - 1 - (i - 1) / numPoles;
  }
}

}  // namespace

void BsurfKnots(int order, int numPoles, bool closed, const double* given, double* k) {
  if (given)
    FullKnots(order, numPoles, closed, given, k);
  else
    UniformKnots(order, numPoles, closed, k);
}

namespace {

// Order of a surface direction as the record holds it: a byte; orders that a byte cannot
// hold become 255, which the surface checks refuse (a wrapped value could pass them).
unsigned char OrderByte(short order) {
  return order < 0 || order > 255 ? 255 : static_cast<unsigned char>(order);
}

// Knot storage of one surface: the local array while it lasts, then the heap.
class KnotStore {
 public:
  // n doubles, or null when the heap fails.
  double* Take(int n) {
    if (used_ + n <= kLocal) {
      double* p = local_ + used_;
      used_ += n;
      return p;
    }
    heap_[heaps_].reset(new (std::nothrow) double[static_cast<size_t>(n)]);
    return heap_[heaps_++].get();
  }

 private:
  static constexpr int kLocal = 1200;
  double local_[kLocal];
  int used_ = 0;
  std::unique_ptr<double[]> heap_[2];
  int heaps_ = 0;
};

// The knot vector of one direction into the record's fields; false when it cannot be
// had. Orders the curve code cannot evaluate and directions without poles get no
// knots: the surface checks report them, and meshes need none.
bool DirectionKnots(KnotStore& store, short order, short numPoles, bool closed, const double* given,
                    double** knots, int* numKnots) {
  *knots = nullptr;
  *numKnots = 0;
  if (order < 1 || order > VIEW_MAX_ORDER || numPoles < 1) return true;
  const int n = BsurfKnotCount(order, numPoles, closed);
  double* k = store.Take(n);
  if (!k) return false;
  BsurfKnots(order, numPoles, closed, given, k);
  *knots = k;
  *numKnots = n;
  return true;
}

}  // namespace

bool BsurfBoundaries(CHUNK& chunk, int n, VECTOR2D* points, short outerSquare,
                     tagGBoundaries* out) {
  *out = {};
  int runs = outerSquare ? 1 : 0;
  for (int i = 0; i < n;) {
    int len = 0;
    while (i + len < n && !(points[i + len].x < 0)) ++len;
    if (len > 2) ++runs;
    i += len + 1;
  }
  if (runs == 0) return true;
  tagGBoundary* bounds = Take<tagGBoundary>(chunk, runs);
  if (!bounds) return false;

  int made = 0;
  auto add = [&](VECTOR2D* p, int count) {
    tagGLineString2d* ls = Take<tagGLineString2d>(chunk, 1);
    tagGTypedCurve2d* typed = ls ? Take<tagGTypedCurve2d>(chunk, 1) : nullptr;
    if (!typed) return false;
    *ls = {p, count};
    *typed = {ls, VIEW_CURVE_LINESTRING + VIEW_CURVE_2D};
    bounds[made].m_curves2d = typed;
    bounds[made].m_numCurves = 1;
    ++made;
    return true;
  };
  if (outerSquare) {
    VECTOR2D* square = Take<VECTOR2D>(chunk, 5);
    if (!square) return false;
    const VECTOR2D corners[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    std::copy(corners, corners + 5, square);
    if (!add(square, 5)) return false;
  }
  for (int i = 0; i < n;) {
    int len = 0;
    while (i + len < n && !(points[i + len].x < 0)) ++len;
    if (len > 2 && !add(points + i, len)) return false;
    i += len + 1;
  }
  out->m_bounds = bounds;
  out->m_numBounds = made;
  return true;
}

// ---- The adapters ----

void view_bspline(sVIEWCONTEXT* context, char order, short numKnots, double* knots, short numPoles,
                  VECTOR* poles, double* weights, short closed) {
  tagGBspCurve curve{};
  curve.m_poles = poles;
  curve.m_weights = weights;
  curve.m_knots = knots;
  curve.m_reservedDouble = -1.0;
  curve.m_numPoles = numPoles;
  curve.m_numKnots = numKnots;
  curve.m_rational = weights != nullptr;
  curve.m_order = static_cast<unsigned char>(order);
  curve.m_fill = closed ? 2 : 0;
  ViewGBspCurve(context, &curve);
}

void view_cstring(sVIEWCONTEXT* context, short count, VECTOR* entries, const char* codes) {
  if (!HasEntries(count, entries, codes)) return;
  CHUNK chunk;
  tagGTypedCurve* curves;
  int stop;
  const int n = CodedCurveList(chunk, count, entries, codes, 0, &curves, &stop);
  if (n < 1) return;
  tagGComplexString cs{curves, n, 0};
  ViewGComplexString(context, &cs);
}

void view_cshape(sVIEWCONTEXT* context, short count, VECTOR* entries, const char* codes) {
  if (!HasEntries(count, entries, codes)) return;
  CHUNK chunk;
  const int separators = static_cast<int>(std::count(codes, codes + count, 'd'));
  tagGBoundary* bounds = Take<tagGBoundary>(chunk, separators + 1);
  if (!bounds) return;
  int numBounds = 0;
  for (int i = 0; i < count && numBounds <= separators;) {
    while (i < count && codes[i] == 'd') ++i;
    if (i >= count) break;
    tagGTypedCurve* curves;
    const int n = CodedCurveList(chunk, count, entries, codes, i, &curves, &i);
    if (n > 0) bounds[numBounds++] = {{curves}, n, 0, 0};
  }
  if (numBounds == 0) return;
  tagGPlane plane{};
  CodedBasis(count, entries, codes, &plane.m_origin, &plane.m_normal, &plane.m_xAxis);
  plane.m_boundaries = {bounds, numBounds, 0};
  ViewGPlane(context, &plane);
}

void view_revolved_complex(sVIEWCONTEXT* context, short count, VECTOR* entries, const char* codes,
                           VECTOR origin, VECTOR axisX, VECTOR axisY, double /*radiusX*/,
                           double /*radiusY*/, double sweep, int32_t /*value*/, int32_t /*closed*/,
                           short caps) {
  if (!HasEntries(count, entries, codes)) return;
  CHUNK chunk;
  tagGTypedCurve* curves;
  int stop;
  const int n = CodedCurveList(chunk, count, entries, codes, 0, &curves, &stop);
  if (n < 1) return;
  tagGTypedCurve* profile = AsOneCurve(chunk, n, curves);
  if (!profile) return;
  tagGRevolution revolution{origin, axisX * axisY, sweep, profile};
  ViewSetCaps(context, caps);
  ViewGRevolution(context, &revolution);
}

void view_proj_complex(sVIEWCONTEXT* context, short count, VECTOR* baseEntries, VECTOR* topEntries,
                       const char* codes, int32_t /*value*/, short caps) {
  if (!HasEntries(count, baseEntries, codes) || !topEntries) return;
  CHUNK chunk;
  tagGTypedCurve *baseCurves, *topCurves;
  int stop;
  const int nBase = CodedCurveList(chunk, count, baseEntries, codes, 0, &baseCurves, &stop);
  const int nTop = CodedCurveList(chunk, count, topEntries, codes, 0, &topCurves, &stop);
  if (nBase < 1 || nTop < 1) return;
  tagGTypedCurve* base = AsOneCurve(chunk, nBase, baseCurves);
  tagGTypedCurve* top = AsOneCurve(chunk, nTop, topCurves);
  if (!base || !top) return;
  tagGRuled ruled{base, top};
  ViewSetCaps(context, caps);
  ViewGRuled(context, &ruled);
}

void view_bsurf(sVIEWCONTEXT* context, short orderU, short orderV, double* knotsU, double* knotsV,
                short numPolesU, short numPolesV, VECTOR* poles, double* weights,
                int numBoundaryPoints, VECTOR2D* boundaryPoints, short closedU, short closedV,
                short outerSquare) {
  KnotStore store;
  tagGBspSurface s{};
  if (!DirectionKnots(store, orderU, numPolesU, closedU != 0, knotsU, &s.m_knotsU,
                      &s.m_numKnotsU) ||
      !DirectionKnots(store, orderV, numPolesV, closedV != 0, knotsV, &s.m_knotsV, &s.m_numKnotsV))
    return;
  s.m_poles = poles;
  s.m_weights = weights;
  s.m_reservedDouble = -1.0;
  s.m_numPolesU = numPolesU;
  s.m_numPolesV = numPolesV;
  s.m_rational = weights != nullptr;
  s.m_orderU = OrderByte(orderU);
  s.m_orderV = OrderByte(orderV);
  s.m_reservedByte = 1;
  s.m_closedU = closedU ? 2 : 0;
  s.m_closedV = closedV ? 2 : 0;

  CHUNK chunk;
  if (boundaryPoints && numBoundaryPoints > 0 &&
      !BsurfBoundaries(chunk, numBoundaryPoints, boundaryPoints, outerSquare, &s.m_boundaries))
    return;
  ViewGBspSurface(context, &s);
}

void GetBasis(int count, VECTOR* points, VECTOR* origin, VECTOR* normal, VECTOR* xAxis) {
  BasisWalk walk;
  bool found = false;
  for (int i = 0; points && i < count && !found; ++i)
    found = walk.Edge(points[i], points[i + 1 < count ? i + 1 : 0]);
  walk.Result(found, origin, normal, xAxis);
}
