// Arcs, ellipses, lines and line strings in model space and in a surface's parameter
// plane: how many points each needs at the current view, stroking them, and drawing
// them as elements. Also the geometry transform of points and arcs that every element
// operation applies to its input.
#include <algorithm>
#include <climits>
#include <cmath>

#include "view/view_int.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kHalfPi = 1.5707963267948966192313216916398;
// No counting rule asks for more points than this, whatever the element's numbers.
constexpr double kMaxPoints = 1 << 20;

// Chords a full circle of radius r pixels needs so that none lies farther than half a
// pixel from it: ceil(pi / acos(1 - 0.5 / r)), at least 4, for r = 1 ... 200; entries
// 201 to 231 hold the rule's values for radii 210, 220 ... 510.
const unsigned char ViewChordCount[232] = {
    3,  4,  5,  6,  7,  7,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 13, 14, 14, 15, 15,
    15, 16, 16, 16, 16, 17, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 21, 21, 21,
    21, 22, 22, 22, 22, 22, 23, 23, 23, 23, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 26, 26,
    26, 26, 26, 27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 28, 29, 29, 29, 29, 29, 29, 30, 30,
    30, 30, 30, 30, 31, 31, 31, 31, 31, 31, 32, 32, 32, 32, 32, 32, 33, 33, 33, 33, 33, 33,
    33, 34, 34, 34, 34, 34, 34, 34, 35, 35, 35, 35, 35, 35, 35, 36, 36, 36, 36, 36, 36, 36,
    37, 37, 37, 37, 37, 37, 37, 38, 38, 38, 38, 38, 38, 38, 38, 39, 39, 39, 39, 39, 39, 39,
    39, 40, 40, 40, 40, 40, 40, 40, 40, 41, 41, 41, 41, 41, 41, 41, 41, 42, 42, 42, 42, 42,
    42, 42, 42, 43, 43, 43, 43, 43, 43, 43, 43, 43, 44, 44, 44, 44, 44, 44, 44, 44, 44, 45,
    45, 45, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 58, 59, 60, 61, 62, 63,
    63, 64, 65, 66, 66, 67, 68, 69, 69, 70, 71, 71};

VECTOR Apply(const MATRIX& m, VECTOR p) { return {m.r0() / p, m.r1() / p, m.r2() / p}; }

double ArcSweep(double start, double end) {
  double sweep = end - start;
  if (sweep < 0) sweep += kTwoPi;
  return sweep;
}

// Parameter-space mapping of the surface being drawn, when active.
VECTOR2D MapToSurface(const sVIEWCONTEXT* c, VECTOR2D p) {
  if (!c->mapActive) return p;
  return {(p.x - c->mapOrigin.x) * c->mapScaleU, (p.y - c->mapOrigin.y) * c->mapScaleV};
}

void MapPoints(const sVIEWCONTEXT* c, int count, VECTOR2D* points) {
  if (!c->mapActive) return;
  for (int i = 0; i < count; ++i) points[i] = MapToSurface(c, points[i]);
}

// Counts of a 2d arc or ellipse: a circle whose diameter is the surface length of the
// parameter box's diagonal, seen at the surface point under its center.
int Tolerance2d(sVIEWCONTEXT* c, VECTOR2D center, VECTOR2D majorAxis, double ratio,
                double sweep) {
  if (!c->currentSurface) return 0;
  double a = std::sqrt(majorAxis.x * majorAxis.x + majorAxis.y * majorAxis.y);
  double b = a * ratio;
  if (c->mapActive) {
    center = MapToSurface(c, center);
    a *= c->mapScaleU;
    b *= c->mapScaleV;
  }
  VECTOR P{};
  c->currentSurface->UVToPointTan(center.x, center.y, &P, nullptr, nullptr);
  VECTOR2D box[2] = {{center.x - a, center.y - b}, {center.x + a, center.y + b}};
  const double d = 0.5 * c->currentSurface->MeshLength(2, box);
  return ViewToleranceArc(c, &P, d, d, sweep);
}

void Axes2d(VECTOR2D majorAxis, double ratio, unsigned char ccw, VECTOR2D* U, VECTOR2D* V,
            double* a, double* b) {
  *a = std::sqrt(majorAxis.x * majorAxis.x + majorAxis.y * majorAxis.y);
  *b = *a * ratio;
  *U = *a > 0 ? VECTOR2D{majorAxis.x / *a, majorAxis.y / *a} : VECTOR2D{0, 0};
  *V = ccw ? VECTOR2D{-U->y, U->x} : VECTOR2D{U->y, -U->x};
}

// Center, unit axes and radii of a 3-D ellipse record in output coordinates.
void Axes3d(sVIEWCONTEXT* c, const tagGEllipse& e, VECTOR* center, VECTOR* U, VECTOR* V,
            double* a, double* b) {
  *a = Length(e.m_majorAxis);
  *b = *a * e.m_axisRatio;
  *U = *a > 0 ? e.m_majorAxis / *a : VECTOR{0, 0, 0};
  *V = e.m_normal * *U;
  *center = e.m_center;
  ViewTransformArc(c, center, U, V, a, b);
}

void StrokeEllipseRecord(sVIEWCONTEXT* c, const tagGEllipse& e, double start, double sweep,
                         int count, VECTOR* points, VECTOR* tangents) {
  VECTOR center, U, V;
  double a, b;
  Axes3d(c, e, &center, &U, &V, &a, &b);
  ViewStrokeArc(&center, &U, &V, a, b, start, sweep, count, points, tangents);
}

int ToleranceEllipseRecord(sVIEWCONTEXT* c, const tagGEllipse& e, double sweep) {
  double a = Length(e.m_majorAxis);
  double b = a * e.m_axisRatio;
  VECTOR center = e.m_center;
  ViewTransformArc(c, &center, nullptr, nullptr, &a, &b);
  return ViewToleranceArc(c, &center, a, b, sweep);
}

tagGEllipse EllipseOf(const tagGArc& arc) {
  return {arc.m_center, arc.m_normal, arc.m_majorAxis, arc.m_axisRatio};
}

// Draws the ellipse as a filled zig-zag strip across it.
void FillEllipse(sVIEWCONTEXT* c, const tagGEllipse& e, int n, const VECTOR* points) {
  const double a0 = Length(e.m_majorAxis);
  const VECTOR U0 = a0 > 0 ? e.m_majorAxis / a0 : VECTOR{0, 0, 0};
  const VECTOR N = e.m_normal;
  VECTOR C = e.m_center, U = U0, V = Unit(N * U0);
  double a = a0, b = a0 * e.m_axisRatio;
  ViewTransformArc(c, &C, &U, &V, &a, &b);

  const bool textured = c->stateFlags & VIEW_STATE_TEXTURE;
  c->StartStrip(textured ? VIEW_STRIP_TEXTURE : 0, 3);
  if (c->contextType == 4) {
    c->OutputPlaneTangent(U0, Unit(U0 * N));
  } else if (c->contextType != 2) {
    c->OutputPoint(VECTOR{-N.x, -N.y, -N.z});
    c->stripFlags |= VIEW_STRIP_NORMAL;
    c->nFloats = 3;
    c->nVerts = 0;
  }
  const double F = (c->stateFlags & VIEW_STATE_TEXTURE_DIMS) ? 1.0 / c->textureHeight
                                                             : 1.0 / (2.0 * b);
  int front = 0, back = n - 1;
  for (int k = 0; k < n; ++k) {
    const VECTOR P = points[(k & 1) ? back-- : front++];
    if (textured) {
      const VECTOR d = P - C;
      c->OutputPoint(F * ((d / U) + a), F * ((d / V) + b), P);
    } else {
      c->OutputPoint(P);
    }
  }
  c->OutputBufferFlush();
}

// A filled outline of n points handed to the planar facetter. Its sizes are 16-bit.
void FacetOutline(sVIEWCONTEXT* c, int n, void* record, unsigned char type) {
  if (n > SHRT_MAX || c->SetMaxCounts(1) < 1) return;
  short size = static_cast<short>(n);
  tagGTypedCurve curve{record, type};
  VECTOR zero{0, 0, 0};
  ViewFacetShape(c, 1, &size, c->vertices, &curve, zero);
}

}  // namespace

// ---- Sizes and transforms ----

int ViewToleranceArc(sVIEWCONTEXT* context, VECTOR* center, double a, double b,
                     double sweep) {
  a = std::fabs(a);
  b = std::fabs(b);
  sweep = std::fabs(sweep);
  const double r = std::max(a, b);
  if (r == 0) return 1;
  double scale;
  if (context->stateFlags & VIEW_STATE_PERSPECTIVE) {
    const double depth = (*center - context->eyePoint) / context->viewMatrix.r2();
    if (depth <= 0) return 100;
    scale = -context->eyePointPixels.z / depth;
  } else {
    scale = context->scaleWorldToPixels;
  }
  const double R = scale * r;
  if (!(R > 0.5)) return 1;  // also for a NaN radius
  // A sweep that is no number or infinite (a measure that overflowed, an end angle of
  // infinity) bends nothing that can be drawn: it would otherwise ask for the most points
  // there are, and its step between them is no number either.
  if (!std::isfinite(sweep)) return 1;
  const double k = std::floor(R + 0.5);
  if (k < 232) {
    // The fraction of a turn first: a full turn is then exactly 1 and every table entry
    // comes out whole.
    const double n = std::trunc(ViewChordCount[static_cast<int>(k)] * (sweep / kTwoPi)) + 1;
    if (!(n < kMaxPoints)) return static_cast<int>(kMaxPoints);
    return std::max(2, static_cast<int>(n));
  }
  double g = std::ceil(sweep / (2.0 * std::acos(1.0 - 0.5 / R)));
  if (g < 4) g = std::max(g, std::ceil(sweep * 2.0 / M_PI));
  if (!(g <= 100)) g = 100;
  return static_cast<int>(g) + 1;
}

void ViewTransformArc(sVIEWCONTEXT* context, VECTOR* center, VECTOR* U, VECTOR* V, double* a,
                      double* b) {
  const uint8_t f = context->stateFlags;
  if (f & VIEW_STATE_TRANSLATE) *center = *center - context->geometryOrigin;
  if (f & VIEW_STATE_ROTATE) {
    const MATRIX& m = context->geometryRotation;
    *center = Apply(m, *center);
    if (U) *U = Apply(m, *U);
    if (V) *V = Apply(m, *V);
  }
  if (f & VIEW_STATE_SCALE) {
    const double s = context->geometryScale;
    *center = Scaled(*center, s);
    *a *= s;
    *b *= s;
  }
  if (f & VIEW_STATE_TRANSLATE) *center = *center + context->geometryDestination;
}

void ViewTransformVertices(sVIEWCONTEXT* context, int count, VECTOR* points) {
  const uint8_t f = context->stateFlags;
  if (f & (VIEW_STATE_ROTATE | VIEW_STATE_SCALE)) {
    const MATRIX& m = context->geometryRotation;
    const double s = context->geometryScale;
    for (int i = 0; i < count; ++i) {
      VECTOR p = points[i];
      if (f & VIEW_STATE_TRANSLATE) p = p - context->geometryOrigin;
      if (f & VIEW_STATE_ROTATE) p = Apply(m, p);
      if (f & VIEW_STATE_SCALE) p = Scaled(p, s);
      if (f & VIEW_STATE_TRANSLATE) p = p + context->geometryDestination;
      points[i] = p;
    }
  } else if (f & VIEW_STATE_TRANSLATE) {
    const VECTOR move = context->geometryDestination - context->geometryOrigin;
    for (int i = 0; i < count; ++i) points[i] = points[i] + move;
  }
}

int ViewToleranceGArc(sVIEWCONTEXT* context, tagGArc* arc) {
  return ToleranceEllipseRecord(context, EllipseOf(*arc),
                                ArcSweep(arc->m_startAngle, arc->m_endAngle));
}

int ViewToleranceGEllipse(sVIEWCONTEXT* context, tagGEllipse* ellipse) {
  return ToleranceEllipseRecord(context, *ellipse, kTwoPi);
}

int ViewToleranceGArc2d(sVIEWCONTEXT* context, tagGArc2d* arc) {
  return Tolerance2d(context, arc->m_center, arc->m_majorAxis, arc->m_axisRatio,
                     ArcSweep(arc->m_startAngle, arc->m_endAngle));
}

int ViewToleranceGEllipse2d(sVIEWCONTEXT* context, tagGEllipse2d* ellipse) {
  return Tolerance2d(context, ellipse->m_center, ellipse->m_majorAxis, ellipse->m_axisRatio,
                     kTwoPi);
}

int ViewToleranceGLineString(sVIEWCONTEXT*, tagGLineString* lineString, short split) {
  const long long n = lineString->m_numPoints;
  if (split && n > 2) return static_cast<int>(std::min<long long>(2 * n - 2, INT_MAX));
  return static_cast<int>(n);
}

int ViewToleranceGLineString2d(sVIEWCONTEXT*, tagGLineString2d* lineString) {
  return lineString->m_numPoints;
}

// ---- Stroking ----

namespace {

// The arithmetic of the arc stroker on 3-D and parameter-space points.
VECTOR Combine(const VECTOR& U, double cu, const VECTOR& V, double cv) {
  return Scaled(U, cu) + Scaled(V, cv);
}
VECTOR2D Combine(const VECTOR2D& U, double cu, const VECTOR2D& V, double cv) {
  return {cu * U.x + cv * V.x, cu * U.y + cv * V.y};
}
VECTOR Offset(const VECTOR& c, const VECTOR& d) { return c + d; }
VECTOR2D Offset(const VECTOR2D& c, const VECTOR2D& d) { return {c.x + d.x, c.y + d.y}; }
// k q - p, the recurrence's next point.
VECTOR Recur(const VECTOR& q, double k, const VECTOR& p) { return Scaled(q, k) - p; }
VECTOR2D Recur(const VECTOR2D& q, double k, const VECTOR2D& p) {
  return {k * q.x - p.x, k * q.y - p.y};
}

// count points center + a cos t U + b sin t V over the sweep, and their tangents (scaled
// to a larger radius of 1) when asked. Only the seeds use sine and cosine; each later
// point comes from the recurrence q(t + step) = 2 cos(step) q(t) - q(t - step).
template <typename P>
void StrokeArc(const P& center, const P& U, const P& V, double a, double b, double start,
               double sweep, int count, P* points, P* tangents) {
  if (count < 1) return;
  double step = 0;
  if (count >= 2) {
    step = sweep / (count - 1);
  } else if (a == 0 && b == 0) {
    points[0] = center;
    if (tangents) tangents[0] = P{};
    return;
  }
  const auto q = [&](double ca, double cb, double t) {
    return Combine(U, ca * std::cos(t), V, cb * std::sin(t));
  };
  const double k = 2.0 * std::cos(step);
  const auto run = [&](P prev, P cur, const P* base, P* out) {
    for (int i = 0; i < count; ++i) {
      out[i] = base ? Offset(*base, cur) : cur;
      const P next = Recur(cur, k, prev);
      prev = cur;
      cur = next;
    }
  };
  run(q(a, b, start - step), q(a, b, start), &center, points);
  if (!tangents) return;
  const double m = std::max(std::fabs(a), std::fabs(b));
  if (m == 0) {
    for (int i = 0; i < count; ++i) tangents[i] = P{};
    return;
  }
  const double seed = sweep > 0 ? start + kHalfPi : start - kHalfPi;
  run(q(a / m, b / m, seed - step), q(a / m, b / m, seed), nullptr, tangents);
}

}  // namespace

void ViewStrokeArc(VECTOR* center, VECTOR* U, VECTOR* V, double a, double b, double start,
                   double sweep, int count, VECTOR* points, VECTOR* tangents) {
  StrokeArc(*center, *U, *V, a, b, start, sweep, count, points, tangents);
}

void ViewStrokeArc2d(VECTOR2D* center, VECTOR2D* U, VECTOR2D* V, double a, double b,
                     double start, double sweep, int count, VECTOR2D* points) {
  StrokeArc<VECTOR2D>(*center, *U, *V, a, b, start, sweep, count, points, nullptr);
}

void ViewStrokeGArc(sVIEWCONTEXT* context, tagGArc* arc, int count, VECTOR* points,
                    VECTOR* tangents) {
  StrokeEllipseRecord(context, EllipseOf(*arc), arc->m_startAngle,
                      ArcSweep(arc->m_startAngle, arc->m_endAngle), count, points, tangents);
}

void ViewStrokeGEllipse(sVIEWCONTEXT* context, tagGEllipse* ellipse, int count,
                        VECTOR* points, VECTOR* tangents) {
  StrokeEllipseRecord(context, *ellipse, 0.0, kTwoPi, count, points, tangents);
}

void ViewStrokeGArc2d(sVIEWCONTEXT* context, tagGArc2d* arc, int count, VECTOR2D* points) {
  VECTOR2D U, V;
  double a, b;
  Axes2d(arc->m_majorAxis, arc->m_axisRatio, arc->m_counterClockwise, &U, &V, &a, &b);
  ViewStrokeArc2d(&arc->m_center, &U, &V, a, b, arc->m_startAngle,
                  ArcSweep(arc->m_startAngle, arc->m_endAngle), count, points);
  MapPoints(context, count, points);
}

void ViewStrokeGEllipse2d(sVIEWCONTEXT* context, tagGEllipse2d* ellipse, int count,
                          VECTOR2D* points) {
  VECTOR2D U, V;
  double a, b;
  Axes2d(ellipse->m_majorAxis, ellipse->m_axisRatio, ellipse->m_counterClockwise, &U, &V, &a,
         &b);
  ViewStrokeArc2d(&ellipse->m_center, &U, &V, a, b, 0.0, kTwoPi, count, points);
  MapPoints(context, count, points);
}

void ViewStrokeGLine(sVIEWCONTEXT* context, tagGLine* line, int count, VECTOR* points,
                     VECTOR* tangents) {
  if (count < 2) return;
  points[0] = line->m_origin + Scaled(line->m_direction, line->m_startParam);
  points[1] = line->m_origin + Scaled(line->m_direction, line->m_endParam);
  ViewTransformVertices(context, 2, points);
  if (tangents) tangents[0] = tangents[1] = Unit(points[1] - points[0]);
}

void ViewStrokeGLine2d(sVIEWCONTEXT* context, tagGLine2d* line, int count, VECTOR2D* points) {
  if (count < 2) return;
  const VECTOR2D P = line->m_origin, D = line->m_direction;
  points[0] = {P.x + line->m_startParam * D.x, P.y + line->m_startParam * D.y};
  points[1] = {P.x + line->m_endParam * D.x, P.y + line->m_endParam * D.y};
  MapPoints(context, 2, points);
}

void ViewStrokeGLineString(sVIEWCONTEXT* context, tagGLineString* lineString, int count,
                           VECTOR* points, VECTOR* tangents) {
  const int n = lineString->m_numPoints;
  if (n < 1 || n > count) return;
  std::copy(lineString->m_points, lineString->m_points + n, points);
  ViewTransformVertices(context, n, points);
  if (!tangents) return;
  const int m = n > 2 ? 2 * n - 2 : n;
  if (m > count) return;
  if (m > n) {
    // Spread from the back so that every interior point occurs twice: each consecutive
    // pair is then one segment with its own tangent at a shared corner.
    for (int k = n - 1; k >= 1; --k) {
      points[2 * k - 1] = points[k];
      if (k < n - 1) points[2 * k] = points[k];
    }
  }
  if (m == 1) tangents[0] = {0, 0, 0};
  for (int k = 0; k + 1 < m; k += 2) tangents[k] = tangents[k + 1] = Unit(points[k + 1] - points[k]);
}

void ViewStrokeGLineString2d(sVIEWCONTEXT* context, tagGLineString2d* lineString, int count,
                             VECTOR2D* points) {
  const int n = lineString->m_numPoints;
  if (n < 1 || n > count) return;
  std::copy(lineString->m_points, lineString->m_points + n, points);
  MapPoints(context, n, points);
}

// ---- Elements ----

void ViewEmitLineStrip(sVIEWCONTEXT* context, int count, const VECTOR* points) {
  const int flags = (context->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0;
  context->StartStrip(flags, 2);
  for (int i = 0; i < count; ++i) context->OutputPoint(points[i]);
  context->OutputBufferFlush();
}

namespace {

bool LinesWanted(const sVIEWCONTEXT* c) {
  return c->contextType <= 1 || (c->optionFlags & VIEW_OPTION_LINEAR);
}

}  // namespace

void ViewGArc(sVIEWCONTEXT* context, tagGArc* arc) {
  if (!ViewElementReady(context, "viewGArc")) return;
  if (!LinesWanted(context)) return;
  int n = ViewToleranceGArc(context, arc);
  n = std::min(n, context->SetMaxVertices(n));
  if (n < 2) return;
  ViewStrokeGArc(context, arc, n, context->vertices, nullptr);
  ViewEmitLineStrip(context, n, context->vertices);
}

void ViewGLine(sVIEWCONTEXT* context, tagGLine* line) {
  if (!ViewElementReady(context, "viewGLine")) return;
  if (!LinesWanted(context)) return;
  if (context->SetMaxVertices(2) < 2) return;
  ViewStrokeGLine(context, line, 2, context->vertices, nullptr);
  ViewEmitLineStrip(context, 2, context->vertices);
}

void ViewGLineString(sVIEWCONTEXT* context, tagGLineString* lineString) {
  if (!ViewElementReady(context, "viewGLineString")) return;
  const int n = ViewToleranceGLineString(context, lineString, 0);
  if (n < 2 || context->SetMaxVertices(n) < n) return;
  ViewStrokeGLineString(context, lineString, n, context->vertices, nullptr);
  if (context->contextType > 1 && lineString->m_fill >= 2) {
    FacetOutline(context, n, lineString, VIEW_CURVE_LINESTRING);
    return;
  }
  if (LinesWanted(context)) ViewEmitLineStrip(context, n, context->vertices);
}

void ViewGEllipse(sVIEWCONTEXT* context, tagGEllipse* ellipse) {
  if (!ViewElementReady(context, "viewGEllipse")) return;
  int n = ViewToleranceGEllipse(context, ellipse);
  n = std::min(n, context->SetMaxVertices(n));
  if (n < 3) return;
  ViewStrokeGEllipse(context, ellipse, n, context->vertices, nullptr);
  if (context->contextType <= 1)
    ViewEmitLineStrip(context, n, context->vertices);
  else
    FillEllipse(context, *ellipse, n, context->vertices);
}
