// B-spline curves (rational or not, open or periodic) and typed curves, the tagged
// pieces of complex strings and boundaries: basis values, point counts, stroking in
// model space and in a surface's parameter plane, and the two element entry points.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "view/view_int.h"

namespace {

// Poles transformed on the stack up to this count, beyond it on the heap.
constexpr int kLocalPoles = 300;

// An open curve has exactly order + numPoles knots, and any more mark it as periodic: with order 4
// and 7 poles, 11 knots are open and 12 or more periodic. The sum is taken in long long so that
// large counts cannot overflow.
bool Closed(int order, int numPoles, int numKnots) {
  return static_cast<long long>(order) + numPoles < numKnots;
}

// Point and (when wanted) derivative of the curve at normalised parameter t; poles are
// 3-D here, the 2d form passes its points with z = 0.
template <typename POLE>
void EvaluateAt(double t, int order, int numPoles, int numKnots, const double* knots,
                const POLE* poles, const double* weights, VECTOR* point, VECTOR* tangent) {
  double N[VIEW_MAX_ORDER], D[VIEW_MAX_ORDER];
  // The periodic flag goes in as inKnotUnits, so t is rescaled to the knot range only for an open
  // curve. A periodic one takes t itself as a knot value.
  const int i = ViewBlend(t, numKnots, knots, static_cast<short>(order),
                          Closed(order, numPoles, numKnots), N, D);
  const auto pole = [&](int k) {
    const POLE& p = poles[k];
    if constexpr (std::is_same_v<POLE, VECTOR>)
      return VECTOR{p.x, p.y, p.z};
    else
      return VECTOR{p.x, p.y, 0.0};
  };
  // Orders below 3 never get here and a real span index is at least order - 1, so 0 can only mean
  // that no span was found. The first pole then stands in for the point.
  if (i == 0) {
    *point = pole(0);
    if (tangent) *tangent = {0, 0, 0};
    return;
  }
  VECTOR A{0, 0, 0}, Ad{0, 0, 0};
  double W = 0, Wd = 0;
  for (int k = 0; k < order; ++k) {
    // N[k] belongs to pole i - k. The remainder brings the span indices of a periodic curve, which
    // run past the last pole, back to the first ones.
    const int q = (i - k) % numPoles;
    const VECTOR p = pole(q);
    const double w = weights ? weights[q] : 1.0;
    A = A + Scaled(p, w * N[k]);
    Ad = Ad + Scaled(p, w * D[k]);
    W += w * N[k];
    Wd += w * D[k];
  }
  // A and W are the weighted sum and its denominator, so the tangent follows from the quotient
  // rule: (A' - point * W') / W. It is a derivative by knot value, not by t, and its length
  // depends on the knot spacing.
  if (weights) {
    *point = A / W;
    if (tangent) *tangent = Ad / W - Scaled(*point, Wd / W);
  } else {
    *point = A;
    if (tangent) *tangent = Ad;
  }
}

// count points at uniform parameters from 0 to 1.
template <typename POLE>
void EvaluateUniform(int order, int numPoles, int numKnots, const double* knots,
                     const POLE* poles, const double* weights, int count, VECTOR* points,
                     VECTOR* tangents) {
  // The first point lies at t = 0 and the steps divide the range evenly: 5 points give a step of
  // 0.25. A single point avoids the division by zero and stays at the start.
  const double step = count > 1 ? 1.0 / (count - 1) : 0.0;
  double t = 0;
  for (int p = 0; p < count; ++p) {
    EvaluateAt(t, order, numPoles, numKnots, knots, poles, weights, &points[p],
               tangents ? &tangents[p] : nullptr);
    // Repeated addition gathers rounding errors that could carry t past the end, where an open
    // curve has no poles of its own, hence the limit that follows.
    t += step;
    if (t > 1) t = 1;
  }
}

// Strokes a 3-D curve; false when the transformed poles could not be had (then nothing
// sensible was written).
bool StrokeBspCurve(sVIEWCONTEXT* c, tagGBspCurve* curve, int count, VECTOR* points,
                    VECTOR* tangents) {
  const int order = curve->m_order, numPoles = curve->m_numPoles;
  if (count < 1) return true;
  if (!ViewBspCurveValid(order, numPoles, curve->m_numKnots, curve->m_poles,
                         curve->m_knots, curve->m_weights)) {
    // ViewStrokeGBspCurve drops the result, so its callers see only the arrays. Filling them keeps
    // uninitialised values from being drawn.
    std::fill(points, points + count, VECTOR{0, 0, 0});
    if (tangents) std::fill(tangents, tangents + count, VECTOR{0, 0, 0});
    return false;
  }
  // Orders 1 and 2 are stroked as the control polygon. Knots and weights play no part, which is
  // why the validity test lets them through unchecked.
  if (order < 3) {
    tagGLineString polygon{curve->m_poles, numPoles, 0};
    ViewStrokeGLineString(c, &polygon, count, points, tangents);
    return true;
  }
  VECTOR local[kLocalPoles];
  VECTOR* poles = curve->m_poles;
  VECTOR* heap = nullptr;
  if (c->stateFlags & VIEW_STATE_TRANSFORM) {
    if (numPoles > kLocalPoles) {
      heap = static_cast<VECTOR*>(std::malloc(static_cast<size_t>(numPoles) * sizeof(VECTOR)));
      if (!heap) {
        ViewWarning("ViewStrokeGBspCurve, out of memory");
        std::fill(points, points + count, VECTOR{0, 0, 0});
        if (tangents) std::fill(tangents, tangents + count, VECTOR{0, 0, 0});
        return false;
      }
      poles = heap;
    } else {
      poles = local;
    }
    // The transform works in place, so it gets a copy and the caller's poles keep their values for
    // the next draw.
    std::copy(curve->m_poles, curve->m_poles + numPoles, poles);
    ViewTransformVertices(c, numPoles, poles);
  }
  EvaluateUniform(order, numPoles, curve->m_numKnots, curve->m_knots, poles,
                  curve->m_weights, count, points, tangents);
  // Only directions are handed out. Normalising here also removes the dependence on knot spacing
  // that the raw derivatives have.
  if (tangents)
    for (int p = 0; p < count; ++p) tangents[p] = Unit(tangents[p]);
  // heap is still null when the poles were local or not transformed, and free accepts null.
  std::free(heap);
  return true;
}

// NaN fails both comparisons and comes back as NaN.
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Shifts by the map's origin, scales, then limits to the unit square. With origin 2 and scale
// 0.25, x = 4 becomes 0.5, while x = 7 gives 1.25 and ends at 1.
VECTOR2D MapClamped(const sVIEWCONTEXT* c, VECTOR2D p) {
  return {Clamp01((p.x - c->mapOrigin.x) * c->mapScaleU),
          Clamp01((p.y - c->mapOrigin.y) * c->mapScaleV)};
}

// Counts fit the 16-bit count arrays of compound curves; a piece that needs more is
// left out rather than overflowing them.
int FitCount(int n) { return (n < 0 || n > SHRT_MAX) ? 0 : n; }

void Reverse(VECTOR2D* points, int n) { std::reverse(points, points + n); }

// Squared distances order the same way as distances, and they are only compared, so no root is
// taken.
double Distance2(VECTOR2D a, VECTOR2D b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// The common gate for counting and stroking. Both sides must use it, so that a curve which counts
// as 0 points is never evaluated. Null weights are valid and mean a non-rational curve.
bool ViewBspCurveValid(int order, int numPoles, int numKnots, const void* poles,
                       const double* knots, const double* weights) {
  if (numPoles < 1 || !poles) return false;
  // The control polygon of orders 1 and 2 needs no knots.
  if (order < 3) return true;
  // The basis arrays on the stack hold VIEW_MAX_ORDER entries, so a higher order must stop here.
  if (order > VIEW_MAX_ORDER || !knots) return false;
  const long long lo = static_cast<long long>(order) + numPoles;
  // From order + numPoles (open) up to order more (periodic): order 4 with 7 poles accepts 11 to
  // 15 knots.
  if (numKnots < lo || numKnots > lo + order) return false;
  return ViewKnotsValid(order, numKnots, knots) && ViewWeightsValid(weights, numPoles);
}

// Strictly positive weights keep the denominator of the rational form above zero. The test is
// written as a negated comparison so that NaN fails it too.
bool ViewWeightsValid(const double* weights, long long count) {
  if (weights)
    for (long long k = 0; k < count; ++k)
      if (!(weights[k] > 0) || !std::isfinite(weights[k])) return false;
  return true;
}

// Knots must be finite and must not decrease. Equal neighbours are allowed, since repeated knots
// are how a curve is clamped to its end poles.
bool ViewKnotsValid(int order, int numKnots, const double* knots) {
  // order <= numKnots keeps both range ends, knots[order - 1] and knots[numKnots - order], inside
  // the array.
  if (!knots || order < 1 || order > numKnots) return false;
  for (int k = 0; k < numKnots; ++k)
    if (!std::isfinite(knots[k]) || (k > 0 && knots[k] < knots[k - 1])) return false;
  // Finite knots can still lie so far apart that their differences overflow: the range
  // scales every parameter, and the basis divides by the spans of order - 1 knot steps,
  // so an infinite one gives NaN points.
  for (int k = 0; k + order - 1 < numKnots; ++k)
    if (!std::isfinite(knots[k + order - 1] - knots[k])) return false;
  // The usable range must not be empty. For order 3 and knots 0 0 0 1 1 1 it runs from knots[2] =
  // 0 to knots[3] = 1.
  return knots[order - 1] < knots[numKnots - order] &&
         std::isfinite(knots[numKnots - order] - knots[order - 1]);
}

// Finds the knot span i that holds the parameter and fills order basis values and derivatives,
// where entry k belongs to pole i - k. Both arrays are required. A return of 0 means no usable
// span, and the arrays must then not be read. Derivatives are by knot value even when t is
// normalised.
int ViewBlend(double t, int numKnots, const double* knots, short order, short inKnotUnits,
              double* basis, double* derivatives) {
  if (order < 1 || order > VIEW_MAX_ORDER || numKnots <= order || !knots) return 0;
  if (!std::isfinite(t)) return 0;
  const double u =
      inKnotUnits ? t
                  : knots[order - 1] + t * (knots[numKnots - order] - knots[order - 1]);

  // Only a first guess, exact for evenly spaced knots starting at index 0. The loops below correct
  // it in either direction. Limiting it as a double comes before the cast because in knot units t
  // can be far beyond the int range.
  double start = std::trunc((numKnots - 1) * t);
  start = std::clamp(start, 0.0, static_cast<double>(numKnots - 1));
  // The walk ends at the last knot not above u, which skips empty spans between equal knots. The
  // third loop steps back from the final knot value so that the curve's end uses the last span
  // with a length: for order 3, knots 0 0 0 1 1 1 and t = 1, i goes from 5 back to 2.
  int i = static_cast<int>(start);
  while (i + 1 < numKnots && u >= knots[i + 1]) ++i;
  while (i > 0 && knots[i] > u) --i;
  while (i > 0 && knots[i] == knots[numKnots - 1]) --i;
  if (i < order - 1) return 0;
  // The recurrence reads knots up to i + order - 1; a span nearer the end than that has
  // no full set of basis functions.
  if (i + order - 1 > numKnots - 1) return 0;

  // Raises the order one step at a time in place, starting from the constant 1 of order 1. For
  // knots 0 0 0 1 1 1, u = 0.5 and order 3, N goes from {1} to {0.5, 0.5} to {0.25, 0.5, 0.25}.
  double* N = basis;
  double* D = derivatives;
  N[0] = 1;
  D[0] = 0;
  double c = 0, d = 0;
  for (int j = 2; j <= order; ++j) {
    // k must run downwards: N[k - 1] and D[k - 1] are read as values of the lower order before
    // they are overwritten. c and d carry the quotient from one k to the next, because
    // neighbouring functions share it.
    for (int k = j - 1; k >= 0; --k) {
      const int a = i - k;
      if (k == j - 1) {
        N[k] = 0;
        D[k] = 0;
      } else {
        N[k] = (u - knots[a]) * c;
        // Product rule on the line above, with d as the derivative of c.
        D[k] = c + (u - knots[a]) * d;
      }
      if (k > 0) {
        // This difference always covers the span from knots[i] to knots[i + 1], which the search
        // left with a positive length, so repeated knots elsewhere cannot make it zero.
        const double den = knots[a + j] - knots[a + 1];
        c = N[k - 1] / den;
        d = D[k - 1] / den;
        N[k] += (knots[a + j] - u) * c;
        D[k] += (knots[a + j] - u) * d - c;
      }
    }
  }
  return i;
}

// Estimates the count by treating the curve as an arc: the radius is half the diagonal of the
// poles' box and the sweep is the polygon's length divided by that radius. The mask lets the
// caller choose whether the context's transform is applied to the estimate.
int ViewToleranceBspline(sVIEWCONTEXT* context, int order, int numPoles, VECTOR* poles,
                         short transformMask) {
  if (order < 3) return numPoles;
  if (numPoles < 1) return 0;
  VECTOR lo = poles[0], hi = poles[0];
  double L = 0;
  for (int k = 0; k < numPoles; ++k) {
    const VECTOR p = poles[k];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    if (k > 0) {
      const VECTOR e = p - poles[k - 1];
      L += Length(e);
    }
  }
  const VECTOR diag = hi - lo;
  double R = 0.5 * Length(diag);
  VECTOR center = Scaled(lo + hi, 0.5);
  if (transformMask & context->stateFlags) {
    VECTOR two[2] = {center, hi};
    ViewTransformVertices(context, 2, two);
    center = two[0];
    const VECTOR e = two[1] - two[0];
    // With R = 10 and L = 31.4, a doubling transform gives R = 20 and L = 62.8, and the sweep
    // stays 3.14.
    const double transformed = Length(e);
    // The polygon's length grows with the box, so that L / R, the angle the curve is
    // taken to sweep, does not change with the transform's scale.
    if (R > 0) L *= transformed / R;
    R = transformed;
  }
  const int n = ViewToleranceArc(context, &center, R, R, L / R);
  // Always odd, so uniform stroking puts a point at the middle parameter: n = 8 gives 17 points.
  return 2 * n + 1;
}

int ViewToleranceGBspCurve(sVIEWCONTEXT* context, tagGBspCurve* curve, short split) {
  if (!ViewBspCurveValid(curve->m_order, curve->m_numPoles, curve->m_numKnots,
                         curve->m_poles, curve->m_knots, curve->m_weights))
    return 0;
  const int n = ViewToleranceBspline(context, curve->m_order, curve->m_numPoles,
                                     curve->m_poles, VIEW_STATE_TRANSFORM);
  // Split polygons count two points per segment, so every inner pole counts twice: 5 poles make 4
  // segments and 8 points. The product is formed in long long and limited to the int range.
  if (split && curve->m_order < 3 && n > 2)
    return static_cast<int>(std::min<long long>(2LL * n - 2, INT_MAX));
  return n;
}

// The poles are parameter pairs, so the size that matters is that of their images on the current
// surface. Without a surface, orders from 3 up count as 0 points; lower orders need none, as their
// poles are the points.
int ViewToleranceGBspCurve2d(sVIEWCONTEXT* context, tagGBspCurve2d* curve) {
  if (!ViewBspCurveValid(curve->m_order, curve->m_numPoles, curve->m_numKnots,
                         curve->m_poles, curve->m_knots, curve->m_weights))
    return 0;
  if (curve->m_order < 3) return curve->m_numPoles;
  VSURFACE* surface = context->currentSurface;
  if (!surface) return 0;
  VECTOR lo{}, hi{};
  for (int k = 0; k < curve->m_numPoles; ++k) {
    VECTOR2D uv = curve->m_poles[k];
    if (context->mapActive) uv = MapClamped(context, uv);
    VECTOR p{};
    surface->UVToPointTan(uv.x, uv.y, &p, nullptr, nullptr);
    if (k == 0) lo = hi = p;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const double L = surface->MeshLength(curve->m_numPoles, curve->m_poles);
  const VECTOR diag = hi - lo;
  const double R = 0.5 * Length(diag);
  VECTOR center = Scaled(lo + hi, 0.5);
  return ViewToleranceArc(context, &center, R, R, L / R);
}

void ViewStrokeGBspCurve(sVIEWCONTEXT* context, tagGBspCurve* curve, int count,
                         VECTOR* points, VECTOR* tangents) {
  StrokeBspCurve(context, curve, count, points, tangents);
}

// Evaluates in the parameter plane and leaves the surface out of it. Orders below 3 copy the
// poles, and a count smaller than the number of poles leaves the array as it was.
void ViewStrokeGBspCurve2d(sVIEWCONTEXT* context, tagGBspCurve2d* curve, int count,
                           VECTOR2D* points) {
  const int order = curve->m_order, numPoles = curve->m_numPoles;
  if (count < 1) return;
  if (!ViewBspCurveValid(order, numPoles, curve->m_numKnots, curve->m_poles,
                         curve->m_knots, curve->m_weights)) {
    std::fill(points, points + count, VECTOR2D{0, 0});
    return;
  }
  // Tracks how many entries really hold points, since the polygon branch may fill fewer than count
  // and the mapping below must not touch the rest.
  int written = count;
  if (order >= 3) {
    const double step = count > 1 ? 1.0 / (count - 1) : 0.0;
    double t = 0;
    for (int p = 0; p < count; ++p) {
      VECTOR q;
      EvaluateAt(t, order, numPoles, curve->m_numKnots, curve->m_knots, curve->m_poles,
                 curve->m_weights, &q, nullptr);
      points[p] = {q.x, q.y};
      t += step;
      if (t > 1) t = 1;
    }
  } else {
    if (count < numPoles) return;
    std::copy(curve->m_poles, curve->m_poles + numPoles, points);
    written = numPoles;
  }
  // Mapping comes after evaluation because limiting to the unit square is not linear: poles
  // limited beforehand would bend the parts of the curve that lie inside.
  if (context->mapActive)
    for (int p = 0; p < written; ++p) points[p] = MapClamped(context, points[p]);
}

// ---- Typed curves ----

int ViewToleranceGCurve(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve* curves,
                        short* counts, short split) {
  // One count per piece goes into counts, if given, and the sum is returned. Unknown and nested
  // complex pieces count 0, which makes the stroking functions skip them without losing their
  // place.
  long long total = 0;
  for (int i = 0; i < numCurves; ++i) {
    void* record = curves[i].m_curve;
    const unsigned char type = curves[i].m_type;
    int n = 0;
    switch (type) {
      case VIEW_CURVE_LINE:
        n = 2;
        break;
      case VIEW_CURVE_LINESTRING:
        n = ViewToleranceGLineString(context, static_cast<tagGLineString*>(record), split);
        break;
      case VIEW_CURVE_COMPLEX:
        ViewWarning("ViewToleranceGCurve, nested complex not expected");
        break;
      case VIEW_CURVE_ELLIPSE:
        n = ViewToleranceGEllipse(context, static_cast<tagGEllipse*>(record));
        break;
      case VIEW_CURVE_ARC:
        n = ViewToleranceGArc(context, static_cast<tagGArc*>(record));
        break;
      case VIEW_CURVE_BSPLINE:
        n = ViewToleranceGBspCurve(context, static_cast<tagGBspCurve*>(record), split);
        break;
      default:
        break;
    }
    // An ellipse of 10 points has 9 chords, rounded up to 12, so 13 points; one of 9 points stays.
    // An arc of 10 points becomes 11.
    if (context->contextType == 0 && n > 0) {
      // Full ellipses get a multiple of 4 chords, arcs an even number.
      if (type == VIEW_CURVE_ELLIPSE) n = ((n - 1 + 3) / 4) * 4 + 1;
      if (type == VIEW_CURVE_ARC && n % 2 == 0) n += 1;
    }
    // Must follow the rounding, which can push a count over the 16-bit limit. The total adds the
    // fitted value, so it matches what the stroking will write.
    n = FitCount(n);
    if (counts) counts[i] = static_cast<short>(n);
    total += n;
  }
  return static_cast<int>(std::min<long long>(total, INT_MAX));
}

// As ViewToleranceGCurve, but with type tags shifted by VIEW_CURVE_2D and no rounding of ellipses
// and arcs. A 3-D tag in this list matches no case and counts 0.
int ViewToleranceGCurve2d(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve2d* curves,
                          short* counts) {
  long long total = 0;
  for (int i = 0; i < numCurves; ++i) {
    void* record = curves[i].m_curve;
    int n = 0;
    switch (curves[i].m_type) {
      case VIEW_CURVE_2D + VIEW_CURVE_LINE:
        n = 2;
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_LINESTRING:
        n = ViewToleranceGLineString2d(context, static_cast<tagGLineString2d*>(record));
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_COMPLEX:
        ViewWarning("ViewToleranceGCurve2d, nested complex not expected");
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_ELLIPSE:
        n = ViewToleranceGEllipse2d(context, static_cast<tagGEllipse2d*>(record));
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_ARC:
        n = ViewToleranceGArc2d(context, static_cast<tagGArc2d*>(record));
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_BSPLINE:
        n = ViewToleranceGBspCurve2d(context, static_cast<tagGBspCurve2d*>(record));
        break;
      default:
        break;
    }
    n = FitCount(n);
    if (counts) counts[i] = static_cast<short>(n);
    total += n;
  }
  return static_cast<int>(std::min<long long>(total, INT_MAX));
}

// counts must be those from ViewToleranceGCurve for the same pieces, and points must have room for
// their sum. Pieces are written back to back in list order and keep their own direction, so a
// shared joint appears twice.
void ViewStrokeGCurve(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve* curves,
                      short* counts, VECTOR* points, VECTOR* tangents) {
  for (int i = 0; i < numCurves; ++i) {
    const int n = counts[i];
    if (n <= 0) continue;
    void* record = curves[i].m_curve;
    switch (curves[i].m_type) {
      case VIEW_CURVE_LINE:
        ViewStrokeGLine(context, static_cast<tagGLine*>(record), n, points, tangents);
        break;
      case VIEW_CURVE_LINESTRING:
        ViewStrokeGLineString(context, static_cast<tagGLineString*>(record), n, points,
                              tangents);
        break;
      case VIEW_CURVE_ELLIPSE:
        ViewStrokeGEllipse(context, static_cast<tagGEllipse*>(record), n, points, tangents);
        break;
      case VIEW_CURVE_ARC:
        ViewStrokeGArc(context, static_cast<tagGArc*>(record), n, points, tangents);
        break;
      case VIEW_CURVE_BSPLINE:
        ViewStrokeGBspCurve(context, static_cast<tagGBspCurve*>(record), n, points, tangents);
        break;
      default:
        break;
    }
    // Advances by the planned count, not by what was written, to keep each piece at the offset
    // that the counts imply.
    points += n;
    if (tangents) tangents += n;
  }
}

void ViewStrokeGCurve2d(sVIEWCONTEXT* context, int numCurves, tagGTypedCurve2d* curves,
                        short* counts, VECTOR2D* points) {
  VECTOR2D* start = points;
  for (int i = 0; i < numCurves; ++i) {
    const int n = counts[i];
    if (n <= 0) continue;
    void* record = curves[i].m_curve;
    switch (curves[i].m_type) {
      case VIEW_CURVE_2D + VIEW_CURVE_LINE:
        ViewStrokeGLine2d(context, static_cast<tagGLine2d*>(record), n, points);
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_LINESTRING:
        ViewStrokeGLineString2d(context, static_cast<tagGLineString2d*>(record), n, points);
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_ELLIPSE:
        ViewStrokeGEllipse2d(context, static_cast<tagGEllipse2d*>(record), n, points);
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_ARC:
        ViewStrokeGArc2d(context, static_cast<tagGArc2d*>(record), n, points);
        break;
      case VIEW_CURVE_2D + VIEW_CURVE_BSPLINE:
        ViewStrokeGBspCurve2d(context, static_cast<tagGBspCurve2d*>(record), n, points);
        break;
      default:
        break;
    }
    points += n;
  }

  // Orient the pieces into one chain: the first piece runs away from the second, every
  // later piece starts at the end nearer to where the previous one stopped. Pieces
  // without points take no part.
  VECTOR2D* piece = start;
  VECTOR2D* first = nullptr;
  int firstCount = 0;
  VECTOR2D last{};
  bool haveLast = false;
  for (int i = 0; i < numCurves; ++i) {
    const int n = counts[i];
    if (n <= 0) continue;
    if (!first) {
      first = piece;
      firstCount = n;
    } else {
      if (!haveLast) {
        // Runs once, when the second piece with points is met. If the first runs (0,0) to (1,0)
        // and the second (0,0) to (0,1), the first one's start is nearer, so it is reversed and
        // ends at (0,0). A tie keeps the direction, and a lone piece is never turned.
        const VECTOR2D F0 = first[0], L0 = first[firstCount - 1];
        const VECTOR2D F1 = piece[0], L1 = piece[n - 1];
        if (std::min(Distance2(F0, F1), Distance2(F0, L1)) <
            std::min(Distance2(L0, F1), Distance2(L0, L1)))
          Reverse(first, firstCount);
        last = first[firstCount - 1];
        haveLast = true;
      }
      // Only the stroked points are reversed; the curve records stay as they are. last is read
      // after the possible reversal, so the next piece is measured from the true end of the chain.
      if (Distance2(piece[0], last) > Distance2(piece[n - 1], last)) Reverse(piece, n);
      last = piece[n - 1];
    }
    piece += n;
  }
}

// ---- Elements ----

void ViewGBspCurve(sVIEWCONTEXT* context, tagGBspCurve* curve) {
  if (!ViewElementReady(context, "viewGBspCurve")) return;
  // The knot count is checked here for every order, including 1 and 2, for which ViewBspCurveValid
  // would not look at it.
  const long long lo = static_cast<long long>(curve->m_order) + curve->m_numPoles;
  if (curve->m_numPoles < 1 || curve->m_numKnots < lo ||
      curve->m_numKnots > lo + curve->m_order) {
    ViewWarning("viewGBspCurve, invalid m_numKnots");
    return;
  }
  if (curve->m_order > VIEW_MAX_ORDER) {
    ViewWarning("viewGBspCurve, invalid m_numKnots");
    return;
  }
  if (curve->m_order >= 3 && curve->m_knots &&
      !ViewKnotsValid(curve->m_order, curve->m_numKnots, curve->m_knots)) {
    ViewWarning("viewGBspCurve, invalid m_knots");
    return;
  }
  if (curve->m_order >= 3 && !ViewWeightsValid(curve->m_weights, curve->m_numPoles)) {
    ViewWarning("viewGBspCurve, invalid m_weights");
    return;
  }
  // Catches what the checks above pass over, such as null poles or null knots, and leaves without
  // a warning.
  if (!ViewBspCurveValid(curve->m_order, curve->m_numPoles, curve->m_numKnots,
                         curve->m_poles, curve->m_knots, curve->m_weights))
    return;
  const int n = ViewToleranceGBspCurve(context, curve, 0);
  // A result below the request means the buffer could not be had, and stroking would then write
  // past its end.
  if (n < 1 || context->SetMaxVertices(n) < n) return;
  if (!StrokeBspCurve(context, curve, n, context->vertices, nullptr)) return;
  // In context types above 1 a curve is either filled, when m_fill is 2 or more, or drawn as a
  // line only if VIEW_OPTION_LINEAR is set. Lower types always get the line.
  if (context->contextType > 1) {
    if (curve->m_fill >= 2) {
      // The shape's size is passed as a short, so a longer outline is dropped rather than cut to a
      // wrong count.
      if (n > SHRT_MAX || context->SetMaxCounts(1) < 1) return;
      short size = static_cast<short>(n);
      tagGTypedCurve typed{curve, VIEW_CURVE_BSPLINE};
      VECTOR zero{0, 0, 0};
      ViewFacetShape(context, 1, &size, context->vertices, &typed, zero);
      return;
    }
    if (!(context->optionFlags & VIEW_OPTION_LINEAR)) return;
  }
  ViewEmitLineStrip(context, n, context->vertices);
}

// The order of steps matters: room for the counts, then the counts, then room for their sum, then
// the stroking that relies on both.
void ViewGComplexString(sVIEWCONTEXT* context, tagGComplexString* complexString) {
  if (!ViewElementReady(context, "viewGComplexString")) return;
  const int numCurves = complexString->m_numCurves;
  if (numCurves < 1 || context->SetMaxCounts(numCurves) < numCurves) return;
  const int total = ViewToleranceGCurve(context, numCurves, complexString->m_curves,
                                        context->counts, 0);
  if (total < 2 || context->SetMaxVertices(total) < total) return;
  ViewStrokeGCurve(context, numCurves, complexString->m_curves, context->counts,
                   context->vertices, nullptr);
  if (context->contextType > 1) {
    if (complexString->m_fill >= 2) {
      VECTOR zero{0, 0, 0};
      ViewFacetShape(context, numCurves, context->counts, context->vertices,
                     complexString->m_curves, zero);
      return;
    }
    if (!(context->optionFlags & VIEW_OPTION_LINEAR)) return;
  }
  // All pieces go out as one strip, so a gap between two pieces is bridged by a straight segment.
  ViewEmitLineStrip(context, total, context->vertices);
}
