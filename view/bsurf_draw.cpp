// Drawing one B-spline surface record: the entry checks, meshes handed to the mesh
// drawer, then the surface installed as the context's current surface and drawn as
// iso-parameter lines (line contexts) or as patch-subdivided strips (facet contexts).
// A surface with trimming boundaries strokes them into its unit parameter square,
// rebuilds them into the loops of the kept region and thins them; the facet contexts
// then trim the patch tree by them, the line contexts draw them on the surface together
// with the iso-parameter lines clipped to their inside.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "view/boundary.h"
#include "view/bsurf.h"
#include "view/patch.h"

namespace {

constexpr int kMaxLoops = 100;      // loops the rebuild of the boundaries may write
constexpr int kIsoMaxCrossings = 300;  // crossings of one iso-line with the boundaries
constexpr int kIsoMaxLoopPoints = SHRT_MAX;  // point counts of loops are 16-bit

// Knot range [lo, hi] of one direction: [0, 1] when periodic.
void KnotRange(const double* knots, int numKnots, short order, short periodic, double* lo,
               double* hi) {
  if (periodic) {
    *lo = 0;
    *hi = 1;
    return;
  }
  *lo = knots[order - 1];
  *hi = knots[numKnots - order];
}

// The iso-lines of one direction: constant u (columns) or constant v (rows). Line i lies
// at i * step, i = first ... lines - 1.
struct IsoSpacing {
  int first, lines;
  double step;
};

IsoSpacing Spacing(const sVIEWCONTEXT* context, const VBSURF& s, bool rows) {
  const short segments = rows ? context->vSegments : context->uSegments;
  const int poles = rows ? s.numPolesV : s.numPolesU;
  const bool periodic = rows ? s.periodicV : s.periodicU;
  const bool closed = rows ? s.closedV : s.closedU;
  IsoSpacing l{closed ? 1 : 0, 0, 0};
  if (segments != 0) {
    l.lines = segments + 1;
    l.step = 1.0 / segments;
  } else {
    l.lines = poles;
    l.step = periodic ? 1.0 / poles : 1.0 / (poles - 1);
  }
  return l;
}

void IsoLines(sVIEWCONTEXT* context, VBSURF& s, bool rows) {
  const IsoSpacing l = Spacing(context, s, rows);
  VECTOR points[VIEW_MAX_ROW_POINTS];
  for (int i = l.first; i < l.lines; ++i) {
    const double t = i * l.step;
    const int n = rows ? s.TolStrokeRow(t, points) : s.TolStrokeColumn(t, points);
    ViewEmitLineStrip(context, n, points);
  }
}

// ---- Trimming boundaries ----

// The context's scratch arrays are VECTORs; the trimmed drawer keeps parameter points in
// them, so each holds half as many points again as it holds vertices.
VECTOR2D* ScratchPoints(VECTOR* scratch) { return reinterpret_cast<VECTOR2D*>(scratch); }
int ScratchPointCapacity(const sVIEWCONTEXT* context) {
  const long long n = static_cast<long long>(context->maxVertices) * sizeof(VECTOR) /
                      sizeof(VECTOR2D);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

VECTOR SurfaceAt(VBSURF& s, VECTOR2D p) {
  VECTOR S;
  s.UVToPointTan(p.x, p.y, &S, nullptr, nullptr);
  return S;
}

bool OnSquareEdge(VECTOR2D p) { return p.x == 0 || p.x == 1 || p.y == 0 || p.y == 1; }

// Squared distance of p from the line through a with direction d (from a when d is zero).
double LineDistance2(VECTOR2D p, VECTOR2D a, VECTOR2D d) {
  const double x = p.x - a.x, y = p.y - a.y;
  double d2 = x * x + y * y;
  const double dd = d.x * d.x + d.y * d.y;
  if (dd > 0) {
    const double along = x * d.x + y * d.y;
    d2 -= along * along / dd;
  }
  return d2;
}

// Thins `count` loops of sizes[i] points from `in` into `out`, rewriting the sizes:
// points that stay within a hundredth of the parameter square and a half pixel of a
// straight run are merged into it, and points within one pixel of the point before them
// are dropped. Points on the square's edges, and each loop's first and last point, stay.
// uvMin and uvMax receive the box of all input points.
void ThinBoundaries(VBSURF& s, int count, short* sizes, const VECTOR2D* in, VECTOR2D* out,
                    VECTOR2D* uvMin, VECTOR2D* uvMax) {
  s.SetPixelMeasure();
  *uvMin = *uvMax = in[0];
  for (int i = 0; i < count; ++i) {
    const int n = sizes[i];
    int kept = 0;
    bool run = false, havePrevious = false;
    VECTOR2D runStart{}, runDir{}, previous{};
    VECTOR runStartS{}, runNextS{}, previousS{};
    for (int k = 0; k < n; ++k) {
      const VECTOR2D p = in[k];
      uvMin->x = std::min(uvMin->x, p.x);
      uvMin->y = std::min(uvMin->y, p.y);
      uvMax->x = std::max(uvMax->x, p.x);
      uvMax->y = std::max(uvMax->y, p.y);
      const VECTOR S = SurfaceAt(s, p);
      bool replace = false;
      if (OnSquareEdge(p)) {
        run = false;
      } else if (run) {
        if (LineDistance2(p, runStart, runDir) > 0.0001 ||
            s.Deviation2(S, runStartS, runNextS) >= 0.25)
          run = false;
        else
          replace = true;
      } else if (havePrevious && k != n - 1) {
        if (s.Deviation2(S, previousS, previousS) < 1) continue;
        run = true;
        runStart = previous;
        runDir = {p.x - previous.x, p.y - previous.y};
        runStartS = previousS;
        runNextS = S;
      }
      if (replace)
        out[kept - 1] = p;
      else
        out[kept++] = p;
      previous = p;
      previousS = S;
      havePrevious = true;
    }
    sizes[i] = static_cast<short>(kept);
    in += n;
    out += kept;
  }
}

// Points a line needs between the parameter points a and b on the surface.
int SegmentCount(sVIEWCONTEXT* context, VBSURF& s, VECTOR2D a, VECTOR2D b) {
  const double du = b.x - a.x, dv = b.y - a.y;
  if (std::fabs(du) > 0.9 || std::fabs(dv) > 0.9)
    return std::fabs(dv) >= std::fabs(du) ? s.TolCol(b.x) : s.TolRow(b.y);
  VECTOR2D ends[2] = {a, b};
  const double m = s.MeshLength(2, ends);
  const VECTOR Sa = SurfaceAt(s, a), Sb = SurfaceAt(s, b);
  double C = Length(Sb - Sa);
  if (C * 10 < m) C = m * 0.1;
  // Two points on one surface point need nothing between them (m / C would be 0 / 0).
  if (!(C > 0)) return 0;
  VECTOR middle = Scaled(Sa + Sb, 0.5);
  return ViewToleranceArc(context, &middle, C, C, m / C);
}

int LineFlags(const sVIEWCONTEXT* context) {
  return (context->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0;
}

// Each loop as a line strip on the surface, with points between its parameter points
// where the surface bends.
void DrawBoundaries(sVIEWCONTEXT* context, VBSURF& s, int count, const short* sizes,
                    const VECTOR2D* points) {
  for (int i = 0; i < count; points += sizes[i], ++i) {
    context->StartStrip(LineFlags(context), 2);
    for (int k = 0; k < sizes[i]; ++k) {
      if (k > 0) {
        const VECTOR2D a = points[k - 1], b = points[k];
        const int l = SegmentCount(context, s, a, b);
        for (int j = 1; j <= l - 2; ++j) {
          const double f = static_cast<double>(j) / (l - 1);
          context->OutputPoint(SurfaceAt(s, {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}));
        }
      }
      context->OutputPoint(SurfaceAt(s, points[k]));
    }
    context->OutputBufferFlush();
  }
}

// Crossings of the line x = c with the loops, sorted ascending; at most kIsoMaxCrossings.
int IsoCrossings(double c, int count, const short* sizes, const VECTOR2D* points, double* out) {
  const auto side = [c](double x) { return x < c ? -1 : (x > c ? 1 : 0); };
  int n = 0;
  for (int i = 0; i < count; points += sizes[i], ++i) {
    const int m = sizes[i];
    int first = 0;
    for (int k = 0; k < m && !first; ++k) first = side(points[k].x);
    if (!first) continue;
    int state = first;
    for (int k = 0; k < m; ++k) {
      int q = side(points[k].x);
      if (q == 0 && k == m - 1) q = first;
      if (q == 0 || q == state) continue;
      state = q;
      if (n >= kIsoMaxCrossings) continue;
      const VECTOR2D a = points[k - 1], b = points[k];
      // A last point on the line after another on it: the boundary reaches the line
      // there, and the slope between them would be 0 / 0.
      out[n++] = b.x == a.x ? b.y : a.y + (b.y - a.y) / (b.x - a.x) * (c - a.x);
    }
  }
  for (int i = 0; i + 1 < n; ++i) {
    int least = i;
    for (int k = i + 1; k < n; ++k)
      if (out[k] < out[least]) least = k;
    std::swap(out[i], out[least]);
  }
  return n;
}

// The iso-lines of one direction clipped to the inside of the loops. For rows (lines of
// constant v) the loops come transposed, u and v exchanged; lo and hi bound the loops in
// the lines' direction.
void TrimmedIsoLines(sVIEWCONTEXT* context, VBSURF& s, bool rows, int count,
                     const short* sizes, const VECTOR2D* points, double lo, double hi) {
  const IsoSpacing l = Spacing(context, s, rows);
  double values[kIsoMaxCrossings];
  for (int i = l.first; i < l.lines; ++i) {
    const double t = i * l.step;
    if (!(lo < t && t < hi)) continue;
    const int points1 = std::max(2, rows ? s.TolRow(t) : s.TolCol(t));
    const double step = 1.0 / (points1 - 1);
    int n = IsoCrossings(t, count, sizes, points, values);
    n &= ~1;  // an open boundary leaves an interval without its end
    const auto emit = [&](double x) {
      context->OutputPoint(SurfaceAt(s, rows ? VECTOR2D{x, t} : VECTOR2D{t, x}));
    };
    for (int j = 0; j + 1 < n; j += 2) {
      const double a = values[j], b = values[j + 1];
      if (b == a) continue;
      context->StartStrip(LineFlags(context), 2);
      emit(a);
      if (b - a > step) {
        // Crossings far outside the square would ask for endless points.
        const double r = std::trunc((b - a) / step);
        const int k = r < kIsoMaxLoopPoints ? static_cast<int>(r) : kIsoMaxLoopPoints;
        for (int m = 1; m <= k; ++m) emit(a + m * (b - a) / (k + 1));
      }
      emit(b);
      context->OutputBufferFlush();
    }
  }
}

bool FinitePoint(VECTOR2D p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A closed curve strokes back to its start only up to rounding (a full ellipse ends at
// sin 2 pi, not 0), but the rebuild of the loops and the trimmer join a loop's ends only
// where they are equal: an end within the trimmer's closing distance of the start is
// made the start.
void CloseLoop(int n, VECTOR2D* points) {
  if (n < 2) return;
  const VECTOR2D a = points[0], b = points[n - 1];
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (dx * dx + dy * dy < 1.0000000000000002e-10) points[n - 1] = a;
}

// The part of a polygon on the kept side of one border line of the unit square
// (coordinate c at most `edge` when below, else at least); crossing points lie on the line.
void ClipLoopToLine(const std::vector<VECTOR2D>& in, std::vector<VECTOR2D>& out,
                    double VECTOR2D::*c, double edge, bool below) {
  out.clear();
  const auto inside = [&](const VECTOR2D& q) { return below ? q.*c <= edge : q.*c >= edge; };
  for (size_t i = 0; i < in.size(); ++i) {
    const VECTOR2D& a = in[i == 0 ? in.size() - 1 : i - 1];
    const VECTOR2D& b = in[i];
    if (inside(a) != inside(b)) {
      const double t = (edge - a.*c) / (b.*c - a.*c);
      VECTOR2D q{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
      q.*c = edge;
      out.push_back(q);
    }
    if (inside(b)) out.push_back(b);
  }
}

// Closed loops that leave the unit square are cut to it, the parts outside replaced by
// the border they pass beyond: the rebuild of the loops and the trimmer take loop points
// to lie in the square (a point beyond it counted on the border where it lay, and a
// loop poking out through a side lost or gained surface there). Loops inside the square
// stay as they are, and all stay so when the cut loops would not fit in the scratch
// (capacity points) or in 16-bit counts, or the heap fails.
void ClipLoopsToSquare(int count, short* sizes, VECTOR2D* points, int capacity, long long* F) {
  const auto out = [](const VECTOR2D& q) { return q.x < 0 || q.x > 1 || q.y < 0 || q.y > 1; };
  if (std::none_of(points, points + *F, out)) return;
  try {
    std::vector<VECTOR2D> all, a, b;
    std::vector<short> cut(count);
    const VECTOR2D* loop = points;
    for (int i = 0; i < count; loop += sizes[i], ++i) {
      const int n = sizes[i];
      const bool closed = n >= 4 && loop[0].x == loop[n - 1].x && loop[0].y == loop[n - 1].y;
      if (!closed || std::none_of(loop, loop + n, out)) {
        all.insert(all.end(), loop, loop + n);
        cut[i] = static_cast<short>(n);
        continue;
      }
      a.assign(loop, loop + n - 1);
      ClipLoopToLine(a, b, &VECTOR2D::x, 0, false);
      ClipLoopToLine(b, a, &VECTOR2D::x, 1, true);
      ClipLoopToLine(a, b, &VECTOR2D::y, 0, false);
      ClipLoopToLine(b, a, &VECTOR2D::y, 1, true);
      if (a.size() < 3) {
        cut[i] = 0;
        continue;
      }
      if (a.size() + 1 > static_cast<size_t>(kIsoMaxLoopPoints)) return;
      a.push_back(a[0]);
      all.insert(all.end(), a.begin(), a.end());
      cut[i] = static_cast<short>(a.size());
    }
    if (all.size() > static_cast<size_t>(capacity)) return;
    std::copy(all.begin(), all.end(), points);
    std::copy(cut.begin(), cut.end(), sizes);
    *F = static_cast<long long>(all.size());
  } catch (const std::bad_alloc&) {
  }
}

// The trimmed roads. Nothing is drawn when the scratch arrays cannot grow, or when the
// boundaries stroke to 2 points or fewer.
void DrawTrimmed(sVIEWCONTEXT* context, VBSURF& s, tagGBoundaries* boundaries, int countU,
                 int countV) {
  if (!boundaries->m_bounds) return;
  const int numBounds = boundaries->m_numBounds;
  const int numCurves = ViewBoundaryCurveCount(boundaries);
  const long long counts = static_cast<long long>(numBounds) + numCurves;
  if (counts > INT_MAX || context->SetMaxCounts(static_cast<int>(counts)) < counts) return;
  short* curveCounts = context->counts;
  short* totals = context->counts + numCurves;

  long long F = 0;
  short* at = curveCounts;
  for (int i = 0; i < numBounds; ++i) {
    const tagGBoundary& b = boundaries->m_bounds[i];
    const int n = b.m_curves2d && b.m_numCurves > 0 ? b.m_numCurves : 0;
    const int total = n ? ViewToleranceGCurve2d(context, n, b.m_curves2d, at) : 0;
    // Every later stage counts a loop's points in 16 bits.
    if (total > kIsoMaxLoopPoints) return;
    totals[i] = static_cast<short>(total);
    F += total;
    at += n;
  }
  if (F <= 2 || F > INT_MAX || context->SetMaxVertices(static_cast<int>(F)) < F) return;
  VECTOR2D* first = ScratchPoints(context->vertices);
  VECTOR2D* second = ScratchPoints(context->tangents);
  const int capacity = ScratchPointCapacity(context);

  VECTOR2D* p = second;
  at = curveCounts;
  for (int i = 0; i < numBounds; ++i) {
    const tagGBoundary& b = boundaries->m_bounds[i];
    const int n = b.m_curves2d && b.m_numCurves > 0 ? b.m_numCurves : 0;
    if (n) ViewStrokeGCurve2d(context, n, b.m_curves2d, at, p);
    CloseLoop(totals[i], p);
    p += totals[i];
    at += n;
  }
  if (!std::all_of(second, second + F, FinitePoint)) {
    ViewWarning("viewGBspSurface, invalid m_boundaries");
    return;
  }
  ClipLoopsToSquare(numBounds, totals, second, capacity, &F);
  if (F <= 2) return;

  short loopSizes[kMaxLoops];
  int loops = ViewReorderBoundary(numBounds, totals, second, kMaxLoops, capacity, loopSizes,
                                  first);
  short* sizes = loopSizes;
  if (loops == 0) {
    std::copy(second, second + F, first);
    loops = numBounds;
    sizes = totals;
  }
  VECTOR2D uvMin, uvMax;
  ThinBoundaries(s, loops, sizes, first, second, &uvMin, &uvMax);

  if (context->contextType >= 2) {
    if (uvMin.x > 0.001) uvMin.x -= 0.001;
    if (uvMin.y > 0.001) uvMin.y -= 0.001;
    if (uvMax.x < 0.999) uvMax.x += 0.001;
    if (uvMax.y < 0.999) uvMax.y += 0.001;
    // Boundaries that leave the square trim only the surface that exists.
    const auto clamp = [](double t) { return std::clamp(t, 0.0, 1.0); };
    uvMin = {clamp(uvMin.x), clamp(uvMin.y)};
    uvMax = {clamp(uvMax.x), clamp(uvMax.y)};
    const auto divisions = [](double extent, int count) {
      return std::max(2, static_cast<int>(std::trunc(extent * count + 0.5)));
    };
    context->patches.evenSpacing = 1;
    context->patches.TolDivideCurrentSurface(context, divisions(uvMax.x - uvMin.x, countU),
                                             divisions(uvMax.y - uvMin.y, countV), s.orderU,
                                             s.orderV, uvMin, uvMax);
    context->patches.evenSpacing = 0;
    context->patches.ClosedTrimSurface(loops, sizes, second);
    context->patches.Draw(context);
    return;
  }

  DrawBoundaries(context, s, loops, sizes, second);
  TrimmedIsoLines(context, s, false, loops, sizes, second, uvMin.x, uvMax.x);
  int total = 0;
  for (int i = 0; i < loops; ++i) total += sizes[i];
  for (int k = 0; k < total; ++k) std::swap(second[k].x, second[k].y);
  TrimmedIsoLines(context, s, true, loops, sizes, second, uvMin.y, uvMax.y);
}

}  // namespace

void ViewGBspSurface(sVIEWCONTEXT* context, tagGBspSurface* surface) {
  if (!ViewElementReady(context, "viewGBspSurface")) return;
  if (!surface) return;
  if (surface->m_orderU < 2 || surface->m_orderV < 2) {
    ViewMesh(context, surface);
    return;
  }
  if (const char* fault = ViewBspSurfaceFault(surface)) {
    ViewWarning(fault);
    return;
  }

  VBSURF s;
  if (!s.Setup(context, surface)) return;

  double u0, u1, v0, v1;
  KnotRange(s.knotsU, s.numKnotsU, s.orderU, s.periodicU, &u0, &u1);
  KnotRange(s.knotsV, s.numKnotsV, s.orderV, s.periodicV, &v0, &v1);
  context->currentSurface = &s;
  context->mapActive = 0;
  if (u0 != 0 || u1 != 1 || v0 != 0 || v1 != 1) {
    context->mapActive = 1;
    context->mapOrigin = {u0, v0};
    context->mapScaleU = 1 / (u1 - u0);
    context->mapScaleV = 1 / (v1 - v0);
  }

  const int countU = s.numPolesU <= 3 ? s.numPolesU : s.TolRow(s.longestRow);
  const int countV = s.numPolesV <= 3 ? s.numPolesV : s.TolCol(s.longestColumn);

  if (surface->m_boundaries.m_numBounds > 0) {
    DrawTrimmed(context, s, &surface->m_boundaries, countU, countV);
  } else if (context->contextType >= 2) {
    context->patches.TolDivideCurrentSurface(context, countU, countV, s.orderU, s.orderV,
                                             VECTOR2D{0, 0}, VECTOR2D{1, 1});
    context->patches.Draw(context);
  } else {
    IsoLines(context, s, false);
    IsoLines(context, s, true);
  }

  context->currentSurface = nullptr;
  context->mapActive = 0;
}
