// Boundary sets through a context: curve counts, point counts and stroking of all
// outlines of a shape, and the wire frame of a trimmed surface (its trimming loops and
// the iso-parameter lines clipped to the kept region) on the context's current surface.
#include <climits>

#include "view/boundary.h"
#include "view/view_int.h"

namespace {

constexpr int kDrawMaxCrossings = 300;
constexpr int kDrawMaxLoopPoints = 32767;  // boundary totals are 16-bit counts

// Curves of one boundary that can be read: none when the array is missing.
int CurvesOf(const tagGBoundary& b) { return b.m_curves && b.m_numCurves > 0 ? b.m_numCurves : 0; }

bool HasBoundaries(const tagGBoundaries* set) {
  return set && set->m_bounds && set->m_numBounds > 0;
}

bool DrawMarked(const VECTOR2D& p) { return p.x >= 2 || p.y >= 2; }
double DrawUnmark(double c) { return c >= 2 ? c - 2 : c; }
int DrawLoopSize(short size) { return size < 0 ? -static_cast<int>(size) : size; }

}  // namespace

int ViewBoundaryCurveCount(tagGBoundaries* boundaries) {
  if (!HasBoundaries(boundaries)) return 0;
  long long sum = 0;
  for (int i = 0; i < boundaries->m_numBounds; ++i) sum += CurvesOf(boundaries->m_bounds[i]);
  return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

int ViewToleranceBoundary(sVIEWCONTEXT* context, tagGBoundaries* boundaries,
                          short* curveCounts, short* boundaryCounts) {
  if (!HasBoundaries(boundaries) || !curveCounts || !boundaryCounts) return 0;
  long long total = 0;
  for (int i = 0; i < boundaries->m_numBounds; ++i) {
    const tagGBoundary& b = boundaries->m_bounds[i];
    const int n = CurvesOf(b);
    const int points = n ? ViewToleranceGCurve(context, n, b.m_curves, curveCounts, 0) : 0;
    // A boundary's points are counted in 16 bits by every later stage.
    if (points < 0 || points > kDrawMaxLoopPoints) return 0;
    boundaryCounts[i] = static_cast<short>(points);
    total += points;
    if (total > INT_MAX) return 0;
    curveCounts += n;
  }
  return static_cast<int>(total);
}

void ViewStrokeBoundary(sVIEWCONTEXT* context, tagGBoundaries* boundaries, short* curveCounts,
                        short* boundaryCounts, VECTOR* points) {
  if (!HasBoundaries(boundaries) || !curveCounts || !boundaryCounts || !points) return;
  for (int i = 0; i < boundaries->m_numBounds; ++i) {
    const tagGBoundary& b = boundaries->m_bounds[i];
    const int n = CurvesOf(b);
    if (n) ViewStrokeGCurve(context, n, b.m_curves, curveCounts, points, nullptr);
    points += boundaryCounts[i] > 0 ? boundaryCounts[i] : 0;
    curveCounts += n;
  }
}

namespace {

void SurfacePoint(sVIEWCONTEXT* context, double u, double v) {
  VECTOR p;
  context->currentSurface->UVToPointTan(u, v, &p, nullptr, nullptr);
  context->OutputPoint(p);
}

// One polyline along the line whose crossings are values[0 .. n-1], taken in pairs;
// at(c) gives the (u, v) of crossing value c. Points are added so that no step is longer
// than step.
template <class At>
void DrawIntervals(sVIEWCONTEXT* context, int n, const double* values, double step, At at) {
  for (int j = 0; j + 1 < n; j += 2) {
    const double a = values[j], b = values[j + 1];
    if (a == b) continue;
    VECTOR2D q = at(a);
    SurfacePoint(context, q.x, q.y);
    if (b - a > step) {
      const double r = (b - a) / step;
      // Crossings far outside the square would ask for endless points.
      const int k = r < kDrawMaxLoopPoints ? static_cast<int>(r) : kDrawMaxLoopPoints;
      const double d = (b - a) / (k + 1);
      for (int m = 1; m <= k; ++m) {
        q = at(a + m * d);
        SurfacePoint(context, q.x, q.y);
      }
    }
    q = at(b);
    SurfacePoint(context, q.x, q.y);
    context->OutputBufferFlush();
  }
}

double LongestStep(short divisions) { return 1.0 / ((divisions > 2 ? divisions : 2) - 1); }

}  // namespace

void ViewBoundaryDraw(sVIEWCONTEXT* context, short vDivisions, short uDivisions, short vLines,
                      double vStep, short uLines, double uStep, int count, short* sizes,
                      VECTOR2D* points, short reverse) {
  // Only the surface drawer calls this, with its surface installed; without one there is
  // nothing to evaluate.
  if (!ViewContextValid(context) || !context->currentSurface) return;
  if (count < 0 || (count > 0 && (!sizes || !points))) return;
  context->StartStrip((context->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0, 2);

  VECTOR2D* p = points;
  for (int l = 0; l < count; ++l) {
    const int n = DrawLoopSize(sizes[l]);
    for (int k = 0; k < n; ++k) {
      if (DrawMarked(p[k])) context->OutputBufferFlush();  // the seam is not drawn
      SurfacePoint(context, DrawUnmark(p[k].x), DrawUnmark(p[k].y));
    }
    context->OutputBufferFlush();
    p += n;
  }

  ViewBoundaryThin(count, sizes, points);

  double values[kDrawMaxCrossings];
  const double uLineStep = LongestStep(uDivisions);
  for (int i = 0; i < uLines; ++i) {
    const double x = uLines == 1 ? uStep : i * uStep + 0.0001;
    const int n = CrossingsAtU(x, kDrawMaxCrossings, values, count, sizes, points, reverse);
    DrawIntervals(context, n, values, uLineStep, [x](double c) { return VECTOR2D{x, c}; });
  }
  const double vLineStep = LongestStep(vDivisions);
  for (int i = 0; i < vLines; ++i) {
    const double y = vLines == 1 ? vStep : i * vStep + 0.0001;
    const int n = CrossingsAtV(y, kDrawMaxCrossings, values, count, sizes, points, reverse);
    DrawIntervals(context, n, values, vLineStep, [y](double c) { return VECTOR2D{c, y}; });
  }
}
